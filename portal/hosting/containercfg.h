#pragma once
// Container configuration steps: the micro portal and the display order of the
// sub-applications.
#include <cstdint>
#include <string>
#include <string_view>

namespace corvell {

// Sets the micro-portal flag on the record of the code (clearing it on every other) and
// makes it the micro portal; [MircoPortal] DefaultApp of the system configuration names the
// default micro portal. False for an empty code or a code without record.
bool SetMicroPortal(std::string_view code);
// Puts the sub-application records in display order ("displayindex" of each record's tags):
// with [SysCofig] SysNameLast the micro portal first and the base application last, else
// the base application first and the micro portal second; the others by their individuation
// value AppIndex.
void SortSubApps();
// True when the micro portal's individuation value ShowCloseQueryWhenSwitch (default "1")
// is "1" (also without a micro portal).
bool IsCloseQueryOnSwitch();

// The micro portal's code: the first of the command line's MicroAppCode, the user's and the
// system's [MircoPortal] SubAppPriority and the system's [MircoPortal] DefaultApp (split at
// commas and blanks) that names a record whose main-view entity can be had; else the code
// of the current micro portal, else "".
std::string GetMicroPortalAppCode();
// Information for other programs: every enabled sub-application's and the portal's program
// file and version in the install-path file, the portal's area code, the micro portal's
// frame mark and section [LQMH31]; "RunEnvironment.ini" [RunEnv] in the program folder.
void WriteInstallPathInfo();
// Opens an external application's page: open mode 10 in a work tab of its own ("MuliTab"
// "1"), 20 in the multi-process browser window, 30 with the webkit engine, any other in the
// browser panel. Params gets modalCaption, ctrType, MuliTab, showmodal and openMode.
void ShowExternalPage(std::string_view url, std::string_view caption, int openMode, std::string_view params);
// Lets start-up read the micro portal's system configuration and code from the container
// (the micro-portal record, brantle::GetMicroPortalInfo).
void InstallMicroPortalHooks();
// The milliseconds the first regional-difference pass of start-up took.
std::uint32_t& DoFirstDiffTime();


}  // namespace corvell
