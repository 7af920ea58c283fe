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
// True while the process exists and has not ended (a process that ended but was not yet
// reaped by its parent counts as ended).
bool ProcessIsRunning(DWORD pid);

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
