#include "browser/processhelpers.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <exception>
#include <thread>

#include "startup/cmdline.h"
#include "win/paths.h"
#include "win/process.h"
#include "win/text.h"
#include "win/window.h"

namespace corvell {
namespace {

std::string BaseName(std::string_view path) {
  const size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

bool ValidPid(win::DWORD pid) { return pid != 0 && pid <= static_cast<win::DWORD>(INT_MAX); }

}  // namespace

namespace {

bool HasAnyText(const std::vector<std::string>& texts) {
  for (const auto& t : texts)
    if (!t.empty()) return true;
  return false;
}

}  // namespace

bool FindProcessByCmdLineEx(std::string_view imagePath, win::DWORD& pid, win::DWORD parentId,
                            const std::vector<std::string>& excluded, const std::vector<std::string>& required) {
  const std::string target = win::ProgramFileName(win::Trim(imagePath));
  if (target.empty()) return false;
  const std::string name = BaseName(target);
  const bool needRequired = HasAnyText(required);
  const win::DWORD self = win::GetCurrentProcessId();
  for (win::DWORD p : win::ListProcessIds()) {
    if (p == self) continue;
    const auto exe = win::ProcessExePath(p);
    if (!exe || !win::SameTextAscii(BaseName(*exe), name) || !win::SameTextAscii(*exe, target)) continue;
    if (parentId != 0 && win::ParentProcessId(p) != parentId) continue;
    auto args = win::ProcessArguments(p);
    if (!args || !win::ProcessIsRunning(p)) continue;
    if (args->empty())
      args->push_back(*exe);
    else
      (*args)[0] = *exe;
    const std::string line = JoinCommandLine(*args);
    bool ok = !needRequired;
    for (const auto& t : required)
      if (!t.empty() && line.find(t) != std::string::npos) ok = true;
    for (const auto& t : excluded)
      if (!t.empty() && line.find(t) != std::string::npos) ok = false;
    if (!ok) continue;
    pid = p;
    return true;
  }
  return false;
}

bool FindProcessByCmdLine(std::string_view imagePath, win::DWORD& pid, std::string_view required,
                          std::string_view excluded, win::DWORD parentId) {
  return FindProcessByCmdLineEx(imagePath, pid, parentId, {std::string(excluded)}, {std::string(required)});
}

int KillProcessesByCmdLineEx(std::string_view imagePath, win::DWORD parentId,
                             const std::vector<std::string>& excluded, const std::vector<std::string>& required) {
  int ended = 0;
  win::DWORD last = 0;
  win::DWORD pid = 0;
  while (FindProcessByCmdLineEx(imagePath, pid, parentId, excluded, required)) {
    if (pid == last) break;  // it could not be ended: the pass stops here
    last = pid;
    if (WaitForKillProcess(pid, 1000) == 0) ++ended;
  }
  return ended;
}

bool GetSameNameProcessList(std::string_view fileName, win::TStringList& list, const win::TStringList* skipIds) {
  list.Clear();
  const std::string name = BaseName(win::ProgramFileName(win::Trim(fileName)));
  if (name.empty()) return false;
  const win::DWORD self = win::GetCurrentProcessId();
  for (win::DWORD p : win::ListProcessIds()) {
    if (p == self || (skipIds && skipIds->IndexOf(std::to_string(p)) >= 0)) continue;
    const auto exe = win::ProcessExePath(p);
    if (!exe || !win::SameTextAscii(BaseName(*exe), name) || !win::ProcessIsRunning(p)) continue;
    auto args = win::ProcessArguments(p);
    if (!args) continue;
    if (args->empty())
      args->push_back(*exe);
    else
      (*args)[0] = *exe;
    list.Add(std::to_string(p) + "=" + JoinCommandLine(*args));
  }
  return list.Count() > 0;
}

std::vector<std::string> SplitCommandLine(std::string_view line) {
  std::vector<std::string> args;
  size_t i = 0;
  while (true) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size()) break;
    std::string arg;
    bool quoted = false;
    while (i < line.size()) {
      const char c = line[i];
      if (!quoted && (c == ' ' || c == '\t')) break;
      if (c == '\\' && i + 1 < line.size() && line[i + 1] == '"') {
        arg += '"';
        i += 2;
      } else if (c == '"') {
        quoted = !quoted;
        ++i;
      } else {
        arg += c;
        ++i;
      }
    }
    args.push_back(std::move(arg));
  }
  return args;
}

std::string CmdLineToParamStr(std::string_view commandLine) {
  const std::vector<std::string> args = SplitCommandLine(commandLine);
  std::string out = "ProcessFilePath=" + (args.empty() ? std::string() : args[0]) + ";";
  for (size_t i = 1; i < args.size(); ++i) out += args[i] + ";";
  return out;
}

bool AdjustProcessPrivilege(win::DWORD, std::string_view) { return true; }

int WaitForKillProcess(win::DWORD pid, win::DWORD milliseconds) {
  if (pid == win::GetCurrentProcessId()) win::ExitOwnProcess();
  if (!ValidPid(pid)) return static_cast<int>(win::ERROR_INVALID_PARAMETER);
  if (kill(static_cast<pid_t>(pid), SIGKILL) != 0) {
    const int err = errno;
    return static_cast<int>(err == ESRCH ? win::ERROR_INVALID_PARAMETER : win::ErrorFromErrno(err));
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (win::ProcessIsRunning(pid)) {
    if (std::chrono::steady_clock::now() >= deadline) return static_cast<int>(win::WAIT_TIMEOUT);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return 0;
}

int KillProcessByCmd(win::DWORD pid) {
  if (ValidPid(pid)) kill(static_cast<pid_t>(pid), SIGKILL);
  return 1;
}

bool KillProcessById(win::DWORD pid) {
  if (!ValidPid(pid)) return true;
  if (kill(static_cast<pid_t>(pid), SIGKILL) == 0) return true;
  return errno == ESRCH;
}

std::string GetProcessCommandLine(win::DWORD pid) {
  auto args = win::ProcessArguments(pid);
  if (!args || args->empty()) return {};
  return JoinCommandLine(*args);
}

std::string GetProcessImagePath(win::DWORD pid) {
  const auto exe = win::ProcessExePath(pid);
  return exe ? *exe : std::string();
}

std::string LastErrorText() {
  const int err = errno;
  return "[" + std::to_string(err) + "]" + std::strerror(err);
}

void LogWithProcessTimes(std::string_view) {}

int WinExecAndWait32(std::string_view program, std::string_view arguments, std::string& errorText, int showCommand) {
  std::vector<std::string> args;
  try {
    args = SplitCommandLine(arguments);
  } catch (const std::exception& e) {
    errorText = std::string("WinExecAndWait32 ERR:") + e.what();
    return -1;
  }
  return WinExecAndWait32(program, args, errorText, showCommand);
}

int WinExecAndWait32(std::string_view program, const std::vector<std::string>& arguments, std::string& errorText,
                     int) {
  try {
    const win::DWORD pid = win::CreateProcess(std::string(program), arguments, win::ProgramDir());
    if (pid == 0) {
      errno = static_cast<int>(win::GetLastError());
      errorText = LastErrorText();
      return -1;
    }
    int code = 0;
    win::DispatchSentMessages();
    while (!win::WaitForProcess(pid, 100, code)) {
      if (!win::ProcessIsRunning(pid)) {
        // An ended child is a zombie until the reaper has taken its code: give it time (a
        // process that is not ours answers at once). The code taken ends the wait.
        if (win::WaitForProcess(pid, 10000, code)) return code;
        // Not ours to wait for any more (reaped elsewhere): its code is lost.
        errorText = "WinExecAndWait32 ERR:the process ended without an exit code";
        return -1;
      }
      win::DispatchSentMessages();
    }
    return code;
  } catch (const std::exception& e) {
    errorText = std::string("WinExecAndWait32 ERR:") + e.what();
    return -1;
  }
}

}  // namespace corvell
