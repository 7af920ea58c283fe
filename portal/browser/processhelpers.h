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

// The first running process (ascending ids, the own one never) that matches: its program
// file's name and full path equal the image path's (ASCII case ignored; a Windows name
// "X.exe" stands for "X"); with a nonzero parent id, its parent is that process; when any
// required text is not empty, one of the non-empty ones is a case-sensitive substring of its
// command line (joined as ListProcessesByName joins it); none of the non-empty excluded texts
// is. True and the process id when one matches.
bool FindProcessByCmdLineEx(std::string_view imagePath, win::DWORD& pid, win::DWORD parentId,
                            const std::vector<std::string>& excluded, const std::vector<std::string>& required);
// Ends matching processes one after the other (WaitForKillProcess with 1,000 ms each) until
// none matches; a process found again after it was ended ends the pass. Answers how many
// processes were ended.
int KillProcessesByCmdLineEx(std::string_view imagePath, win::DWORD parentId,
                             const std::vector<std::string>& excluded, const std::vector<std::string>& required);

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
