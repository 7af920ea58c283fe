/*
 * Keeps one log file per process, with all state in a single object guarded by its mutex.
 * StartProcessLog decides once whether logging is on, WriteProcessLog masks secrets and hands the
 * text to WriteLine, and EndProcessLog closes the file for good. Messages before the start or
 * after the end are dropped. WriteLine opens the file when the first line is due, so a run without
 * the switch creates none.
 */
#include "startup/processlog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

#include "brantle/log.h"
#include "startup/cmdline.h"
#include "startup/pathutil.h"
#include "win/text.h"
#include "win/values.h"

namespace corvell {
namespace {

// The flags move one way, from false to true. fd stays at -1 while no file is open, and the mutex
// guards every field.
struct ProcessLog {
  std::mutex mutex;
  bool on = false;
  bool ended = false;
  bool started = false;
  int fd = -1;
  long mainThreadId = 0;
};

ProcessLog& Log() {
  static ProcessLog* log = new ProcessLog;  // never destroyed: it is used at exit
  return *log;
}

bool IsDebugSwitch(const std::string& arg) {
  // Six characters are one sign and the five letters, so "--DEBUG" does not match.
  return arg.size() == 6 && (arg[0] == '-' || arg[0] == '/') &&
         win::SameTextAscii(std::string_view(arg).substr(1), "DEBUG");
}

std::string LoggedCommandLine() {
  // Works on a copy, so masking does not alter the arguments the rest of the program sees. Item 0,
  // the program, is left as it is.
  std::vector<std::string> args = CommandLineArgs();
  // Items that carry passwords, login tokens or the plug-in cipher text are not written out.
  for (size_t i = 1; i < args.size(); ++i) args[i] = brantle::MaskSecrets(args[i]);
  return JoinCommandLine(args);
}

std::string LogFileName() {
  return GetModuleFolder() + GetModuleFileNameOnly() + "_" + std::to_string(getpid()) + ".log";
}

std::string TimeStamp() { return win::FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", win::Now()); }

// Caller holds the mutex.
void WriteLine(ProcessLog& log, std::string_view message) {
  if (!log.on || log.ended || message.empty()) return;
  if (log.fd < 0) {
    // Only the user may read what the process did.
    log.fd = ::open(LogFileName().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    // fd is still -1 here, so the next message tries to open the file again.
    if (log.fd < 0) return;
    ::fchmod(log.fd, 0600);
  }
  std::string line = "[" + TimeStamp() + "]  ";
  line.append(message);
  line += "\r\n";
  const char* p = line.data();
  size_t left = line.size();
  // write may take only part of the line, so the loop goes on with the remainder; on failure the
  // rest of the line is dropped.
  while (left > 0) {
    ssize_t n = ::write(log.fd, p, left);
    if (n <= 0) return;
    p += n;
    left -= static_cast<size_t>(n);
  }
}

void EndAtExit() { EndProcessLog(); }

}  // namespace

void StartProcessLog() {
  ProcessLog& log = Log();
  std::lock_guard lock(log.mutex);
  if (log.started) return;
  log.started = true;
  log.mainThreadId = static_cast<long>(gettid());
  // Registered even when the switch is absent; EndProcessLog then writes nothing. The started flag
  // above keeps a second call from registering it twice.
  std::atexit(EndAtExit);
  const auto& args = CommandLineArgs();
  for (size_t i = 1; i < args.size(); ++i)
    if (IsDebugSwitch(args[i])) log.on = true;
  if (!log.on) return;
  // Calls WriteLine directly because WriteProcessLog would lock the same non-recursive mutex
  // again.
  WriteLine(log, "Process begin;Name: " + GetModuleFileNameOnly() +
                     "; handle: " + std::to_string(getpid()) +
                     "; UIThreadID: " + std::to_string(log.mainThreadId) +
                     "; CommandLine: " + LoggedCommandLine() + ";");
}

void WriteProcessLog(std::string_view message) {
  ProcessLog& log = Log();
  std::lock_guard lock(log.mutex);
  WriteLine(log, brantle::MaskSecrets(message));
}

// Runs from main and again at exit, and the ended flag makes the second call do nothing. The
// closing line must come before that flag is set, since WriteLine refuses to write afterwards.
void EndProcessLog() {
  ProcessLog& log = Log();
  std::lock_guard lock(log.mutex);
  if (log.ended) return;
  WriteLine(log, "<<================================================>>");
  log.ended = true;
  if (log.fd >= 0) {
    ::close(log.fd);
    log.fd = -1;
  }
}

}  // namespace corvell
