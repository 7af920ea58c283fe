#pragma once
// Processes: the own id, listing other processes of the machine through /proc, their
// program files and arguments, ending processes, and the exit code the program ends with.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "win/errors.h"

namespace win {

DWORD GetCurrentProcessId();

// The program file a Windows-style name stands for: "\" becomes "/" and a final ".exe"
// (any case) is dropped, as "X.dll" stands for "X.so": "C:\p\Tolbrig.exe" -> "C:/p/Tolbrig".
std::string ProgramFileName(std::string_view name);

// Ids of the running processes, ascending.
std::vector<DWORD> ListProcessIds();
// The full path of the process's program file (/proc/<pid>/exe; " (deleted)" removed);
// nullopt when it cannot be read (another user's process, or it ended).
std::optional<std::string> ProcessExePath(DWORD pid);
// The process's arguments (/proc/<pid>/cmdline), the program as it was started first.
std::optional<std::vector<std::string>> ProcessArguments(DWORD pid);
// The id of the process's parent (/proc/<pid>/stat); nullopt when it cannot be read.
std::optional<DWORD> ParentProcessId(DWORD pid);
// True while the process exists and has not ended (a process that ended but was not yet
// reaped by its parent counts as ended).
bool ProcessIsRunning(DWORD pid);

// Starts a program: no shell, argv[0] the program and then the arguments as given, in the
// working folder (empty: the own one), the environment inherited, no descriptor of this
// process beyond 0-2 passed on. Answers the new process's id, or 0 with the errno of the
// failed start as last error (a program that is missing or not executable fails here, not
// in the child). The child is reaped by WaitForProcess; one nobody waits for is reaped
// when it ends (SIGCHLD is left alone: a reaper thread waits for it).
DWORD CreateProcess(const std::string& program, const std::vector<std::string>& arguments,
                    const std::string& workingFolder = {});
// Waits up to `milliseconds` (INFINITE: no limit) for a process this one started; true
// with its exit code (128 + signal when a signal ended it) once it ended, false on time-out
// or for a process that is not a child of this one.
bool WaitForProcess(DWORD pid, DWORD milliseconds, int& exitCode);

// The exit code the program ends with when it ends itself (WaitForKillProcess); 0 unless set.
void SetExitCode(int code);
int GetExitCode();

// Ends a process. The own process ends at once with _exit(exitCode & 0xFF) after the C
// streams are flushed (nothing of the program's clean-up runs); another process is sent
// SIGKILL. Process id 0 and ids beyond the range of process ids are refused
// (ERROR_INVALID_PARAMETER), so no group of processes is ever signalled.
bool TerminateProcess(DWORD pid, UINT exitCode);
// Ends the own process with GetExitCode(), as TerminateProcess does.
[[noreturn]] void ExitOwnProcess();

}  // namespace win
