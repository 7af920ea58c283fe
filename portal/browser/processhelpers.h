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

// Fills the list with "pid=command line" for every other running process of the user whose
// program file name matches the name's, ASCII case ignored, and whose id (as text) is not a
// line of `skipIds` (may be null); the command line is the program file's full path and the
// arguments, joined as JoinCommandLine joins them. True when at least one was found. The
// own process is never listed.
bool GetSameNameProcessList(std::string_view fileName, win::TStringList& list,
                            const win::TStringList* skipIds = nullptr);

// The process's command line (its arguments joined by JoinCommandLine, the first as it was
// started); "" when it cannot be read.
std::string GetProcessCommandLine(win::DWORD pid);
// The full path of the process's program file (/proc/<pid>/exe); "" when it cannot be read.
std::string GetProcessImagePath(win::DWORD pid);

// Splits a command line as JoinCommandLine writes it: arguments end at blanks and tabs
// outside double quotes; quotes are dropped; \" stands for a quote; other backslashes stay.
std::vector<std::string> SplitCommandLine(std::string_view commandLine);
// "ProcessFilePath=" + the first argument + ";", then every further argument + ";".
std::string CmdLineToParamStr(std::string_view commandLine);

// The first running process (ascending ids, the own one never) that matches: its program
// file's name and full path equal the image path's (ASCII case ignored; a Windows name
// "X.exe" stands for "X"); with a nonzero parent id, its parent is that process; when any
// required text is not empty, one of the non-empty ones is a case-sensitive substring of its
// command line (joined as GetSameNameProcessList joins it); none of the non-empty excluded texts
// is. True and the process id when one matches.
bool FindProcessByCmdLineEx(std::string_view imagePath, win::DWORD& pid, win::DWORD parentId,
                            const std::vector<std::string>& excluded, const std::vector<std::string>& required);
// FindProcessByCmdLineEx with one required and one excluded text (empty: no filter).
bool FindProcessByCmdLine(std::string_view imagePath, win::DWORD& pid, std::string_view required = {},
                          std::string_view excluded = {}, win::DWORD parentId = 0);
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
// Sends the process SIGKILL. True when it was sent and also when the process cannot be
// reached (it does not exist, or the id is not one a process can have); false when the
// signal was refused.
bool KillProcessById(win::DWORD pid);

// "[" + errno + "]" + the system's text for it.
std::string LastErrorText();
// The browser timing log is switched off: writes nothing.
void LogWithProcessTimes(std::string_view message);

// Runs a program (no shell) with the portal's folder as working folder and waits for it to
// end, in steps of 100 ms between which the calling GUI thread serves the messages other
// threads send it. Answers the exit code (128 + signal when a signal ended it). A program
// that cannot be started answers -1 with LastErrorText() in errorText; any other failure
// answers -1 with "WinExecAndWait32 ERR:" + its message. The arguments text is split as
// SplitCommandLine splits it; the list form hands its items over as they are. The show
// command has no meaning here.
int WinExecAndWait32(std::string_view program, std::string_view arguments, std::string& errorText,
                     int showCommand = 1);
int WinExecAndWait32(std::string_view program, const std::vector<std::string>& arguments, std::string& errorText,
                     int showCommand = 1);

}  // namespace corvell
