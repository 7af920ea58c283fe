/*
 * Starts, watches, lists and ends processes through posix_spawn(), signals and the /proc file
 * system. CreateProcess() records each child in a shared table and starts a detached thread that
 * runs Reap(), which stores the exit code and wakes the waiters. WaitForProcess() takes the code
 * out of that table, so it works for children started here and hands out each code once. The
 * queries about other processes read /proc at the moment of the call, and their answer may be
 * outdated as soon as it is returned.
 */
#include "win/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "win/text.h"

extern char** environ;

namespace win {
namespace {

std::atomic<int> g_exitCode{0};

// Reads until end of file because /proc files don't report a usable size. No value means the file
// couldn't be opened, usually because the process is gone; a read error later returns what was
// read so far.
std::optional<std::string> ReadProcFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string out;
  char buf[4096];
  while (true) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return out;
}

// Process ids end up in a signed pid_t. Zero or a value that turns negative would make kill()
// address a whole process group, so both are refused here.
bool ValidPid(DWORD pid) { return pid != 0 && pid <= static_cast<DWORD>(INT_MAX); }

// _exit() skips destructors and exit handlers, so buffered output has to be flushed by hand first.
// The system keeps just the low 8 bits of the code: 256 becomes 0.
[[noreturn]] void EndNow(int code) {
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  _exit(code & 0xFF);
}

}  // namespace

DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }

std::string ProgramFileName(std::string_view name) {
  std::string s(name);
  for (char& c : s)
    if (c == '\\') c = '/';
  // "bin\Tool.EXE" becomes "bin/Tool". A name that is just ".exe" is kept, since cutting it would
  // leave an empty string.
  if (s.size() > 4 && SameTextAscii(std::string_view(s).substr(s.size() - 4), ".exe")) s.resize(s.size() - 4);
  return s;
}

std::vector<DWORD> ListProcessIds() {
  std::vector<DWORD> pids;
  DIR* d = opendir("/proc");
  if (!d) return pids;
  while (dirent* e = readdir(d)) {
    const char* n = e->d_name;
    if (!*n) continue;
    // /proc also holds entries such as "self" and "meminfo"; the process folders are the ones
    // named with digits alone.
    bool digits = true;
    for (const char* p = n; *p; ++p)
      if (*p < '0' || *p > '9') digits = false;
    if (!digits) continue;
    const unsigned long v = std::strtoul(n, nullptr, 10);
    if (v > 0 && v <= INT_MAX) pids.push_back(static_cast<DWORD>(v));
  }
  closedir(d);
  std::sort(pids.begin(), pids.end());
  return pids;
}

std::optional<std::string> ProcessExePath(DWORD pid) {
  if (!ValidPid(pid)) return std::nullopt;
  const std::string link = "/proc/" + std::to_string(pid) + "/exe";
  char buf[PATH_MAX + 16];
  const ssize_t n = readlink(link.c_str(), buf, sizeof buf - 1);
  if (n <= 0) return std::nullopt;
  std::string path(buf, static_cast<size_t>(n));
  // Linux adds this suffix to the link target once the program file has been removed or replaced.
  // Cutting it gives the path the process was started from.
  const std::string deleted = " (deleted)";
  if (path.size() > deleted.size() && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
    path.resize(path.size() - deleted.size());
  return path;
}

std::optional<std::vector<std::string>> ProcessArguments(DWORD pid) {
  if (!ValidPid(pid)) return std::nullopt;
  const auto raw = ReadProcFile("/proc/" + std::to_string(pid) + "/cmdline");
  if (!raw) return std::nullopt;
  std::vector<std::string> args;
  size_t start = 0;
  // Each argument ends with a zero byte, so empty arguments survive: "a", zero, zero, "b", zero
  // gives "a", "" and "b". A process with an empty command line, such as a kernel thread, gives an
  // empty list and not a missing value.
  while (start < raw->size()) {
    size_t end = raw->find('\0', start);
    if (end == std::string::npos) end = raw->size();
    args.push_back(raw->substr(start, end - start));
    start = end + 1;
  }
  return args;
}

std::optional<DWORD> ParentProcessId(DWORD pid) {
  if (!ValidPid(pid)) return std::nullopt;
  const auto stat = ReadProcFile("/proc/" + std::to_string(pid) + "/stat");
  if (!stat) return std::nullopt;
  // "pid (comm) S ppid ...": the name may hold blanks and ")", so read after the last ")".
  const size_t close = stat->rfind(')');
  if (close == std::string::npos) return std::nullopt;
  unsigned long ppid = 0;
  char state = 0;
  if (std::sscanf(stat->c_str() + close + 1, " %c %lu", &state, &ppid) != 2) return std::nullopt;
  return static_cast<DWORD>(ppid);
}

bool ProcessIsRunning(DWORD pid) {
  if (!ValidPid(pid)) return false;
  const auto stat = ReadProcFile("/proc/" + std::to_string(pid) + "/stat");
  if (!stat || stat->empty()) return false;
  // "pid (comm) S ...": the state follows the last ")".
  const size_t close = stat->rfind(')');
  // The state letter is two characters after the bracket, past one blank.
  if (close == std::string::npos || close + 2 >= stat->size()) return false;
  const char state = (*stat)[close + 2];
  // A zombie has ended and merely waits for its parent to collect it, so it counts as not running.
  return state != 'Z' && state != 'X' && state != 'x';
}

void SetExitCode(int code) { g_exitCode = code; }
int GetExitCode() { return g_exitCode; }

namespace {

// Exit codes of started children, filled by one reaper thread per child.
struct TChildren {
  std::mutex mutex;
  std::condition_variable ended;
  std::map<DWORD, std::optional<int>> codes;  // started children; a value once ended
};
TChildren& Children() {
  // The object is never deleted, because a detached thread may still use the mutex while the
  // process shuts down.
  static TChildren* children = new TChildren;  // outlives the reaper threads
  return *children;
}

void Reap(pid_t pid) {
  int status = 0;
  pid_t r;
  do r = ::waitpid(pid, &status, 0);
  while (r < 0 && errno == EINTR);
  // Death by a signal is reported the way shells do it: signal 9 gives 128 + 9 = 137. A failed
  // waitpid() stores -1, so that waiters are released all the same.
  const int code = r < 0 ? -1 : WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  TChildren& c = Children();
  {
    std::lock_guard lock(c.mutex);
    c.codes[static_cast<DWORD>(pid)] = code;
  }
  c.ended.notify_all();
}

}  // namespace

DWORD CreateProcess(const std::string& program, const std::vector<std::string>& arguments,
                    const std::string& workingFolder) {
  std::vector<char*> argv;
  // By custom the first argument is the program itself. The pointers refer to the caller's
  // strings, which outlive the spawn call.
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  if (int rc = posix_spawn_file_actions_init(&actions); rc != 0) {
    SetLastError(static_cast<DWORD>(rc));
    return 0;
  }
  int rc = 0;
  // The folder change happens in the child before the program is loaded, so a relative program
  // path is looked up from the working folder.
  if (!workingFolder.empty()) rc = posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
  // The child keeps standard input, output and error; higher descriptors are closed so that it
  // doesn't hold the parent's files open.
  if (rc == 0) rc = posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  pid_t pid = 0;
  if (rc == 0) rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0 || pid <= 0) {
    SetLastError(static_cast<DWORD>(rc != 0 ? rc : EINVAL));
    return 0;
  }
  {
    TChildren& c = Children();
    std::lock_guard lock(c.mutex);
    // The entry must exist before the thread starts. Otherwise a quick child's exit code could be
    // stored first and then be overwritten with "still running". The assignment also replaces an
    // uncollected code left under a reused id.
    c.codes[static_cast<DWORD>(pid)] = std::nullopt;
  }
  std::thread(Reap, pid).detach();
  return static_cast<DWORD>(pid);
}

bool WaitForProcess(DWORD pid, DWORD milliseconds, int& exitCode) {
  TChildren& c = Children();
  std::unique_lock lock(c.mutex);
  auto done = [&] {
    auto it = c.codes.find(pid);
    // A missing entry also ends the wait: the id was never started here, or another waiter has
    // just taken the code. The function then returns false instead of blocking.
    return it == c.codes.end() || it->second.has_value();
  };
  if (milliseconds == INFINITE)
    c.ended.wait(lock, done);
  else if (!c.ended.wait_for(lock, std::chrono::milliseconds(milliseconds), done))
    return false;
  auto it = c.codes.find(pid);
  if (it == c.codes.end()) return false;
  exitCode = *it->second;
  c.codes.erase(it);
  return true;
}

bool TerminateProcess(DWORD pid, UINT exitCode) {
  if (!ValidPid(pid)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  // The exit code is used just for the own process. Another process is killed with SIGKILL and
  // can't report a chosen code; a child ended this way shows up as 137.
  if (pid == GetCurrentProcessId()) EndNow(static_cast<int>(exitCode));
  if (kill(static_cast<pid_t>(pid), SIGKILL) != 0) {
    SetLastError(errno == ESRCH ? ERROR_INVALID_PARAMETER : ErrorFromErrno(errno));
    return false;
  }
  return true;
}

void ExitOwnProcess() { EndNow(g_exitCode); }

}  // namespace win
