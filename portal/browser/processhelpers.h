#pragma once
// The process helpers start-up relies on: finding and listing processes, splitting their
// command lines, and ending processes (the own one included). A Windows program name
// "X.exe" stands for the program file "X" (win::ProgramFileName).
#include <string>
#include <string_view>
#include <vector>

#include "win/errors.h"
#include "win/stringlist.h"

namespace corvell {

// True and the process id when a running process's program file (/proc/<pid>/exe) is the
// full path, ASCII case ignored ("<folder>/tolbrig.exe" finds "<folder>/Tolbrig").
bool FindProcessByCmdLine(std::string_view fullPath, win::DWORD& pid);

// Fills the list with "pid=command line" for every other running process of the user whose
// program file name matches the name's, ASCII case ignored; the command line is the program
// file's full path and the arguments, joined as JoinCommandLine joins them. True when at
// least one was found. The own process is never listed.
bool ListProcessesByName(std::string_view fileName, win::TStringList& list);

// Splits a command line as JoinCommandLine writes it: arguments end at blanks and tabs
// outside double quotes; quotes are dropped; \" stands for a quote; other backslashes stay.
std::vector<std::string> SplitCommandLine(std::string_view commandLine);
// "ProcessFilePath=" + the first argument + ";", then every further argument + ";".
std::string CmdLineToParams(std::string_view commandLine);

// Every process of the user may end processes of the user: always true.
bool AdjustProcessPrivilege(win::DWORD pid, std::string_view privilegeName);

// Ends the process and waits for it up to `milliseconds`: 0 when it ended, otherwise the
// error (WAIT_TIMEOUT, ERROR_INVALID_PARAMETER for a process that does not exist,
// ERROR_ACCESS_DENIED). The own process ends inside the call with the code set through
// win::SetExitCode (default 0).
int WaitForKillProcess(win::DWORD pid, win::DWORD milliseconds);

// Sends the process SIGKILL (no shell is involved); always 1.
int KillProcessByCmd(win::DWORD pid);

}  // namespace corvell
