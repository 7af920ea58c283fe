#include "win/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "win/text.h"

namespace win {
namespace {

std::atomic<int> g_exitCode{0};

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

bool ValidPid(DWORD pid) { return pid != 0 && pid <= static_cast<DWORD>(INT_MAX); }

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
  while (start < raw->size()) {
    size_t end = raw->find('\0', start);
    if (end == std::string::npos) end = raw->size();
    args.push_back(raw->substr(start, end - start));
    start = end + 1;
  }
  return args;
}

bool ProcessIsRunning(DWORD pid) {
  if (!ValidPid(pid)) return false;
  const auto stat = ReadProcFile("/proc/" + std::to_string(pid) + "/stat");
  if (!stat || stat->empty()) return false;
  // "pid (comm) S ...": the state follows the last ")".
  const size_t close = stat->rfind(')');
  if (close == std::string::npos || close + 2 >= stat->size()) return false;
  const char state = (*stat)[close + 2];
  return state != 'Z' && state != 'X' && state != 'x';
}

void SetExitCode(int code) { g_exitCode = code; }
int GetExitCode() { return g_exitCode; }

bool TerminateProcess(DWORD pid, UINT exitCode) {
  if (!ValidPid(pid)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  if (pid == GetCurrentProcessId()) EndNow(static_cast<int>(exitCode));
  if (kill(static_cast<pid_t>(pid), SIGKILL) != 0) {
    SetLastError(errno == ESRCH ? ERROR_INVALID_PARAMETER : ErrorFromErrno(errno));
    return false;
  }
  return true;
}

void ExitOwnProcess() { EndNow(g_exitCode); }

}  // namespace win
