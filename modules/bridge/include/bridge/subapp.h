#pragma once
// The bridge's start of the sub-application "M7": the service library, the platform host
// it asks for the portal's values, and the portal's process id.
#include <string>

#include "win/process.h"

namespace corvell {
class TCorbelle;
}

namespace bridge {

inline constexpr const char* kSubAppCode = "M7";
inline constexpr const char* kServiceLibFile = "AppModules/DUNLIN/Common/Sorrel.so";
inline constexpr const char* kServiceConfigFile = "AppModules/DUNLIN/ServiceConfig.app";
inline constexpr const char* kPortalProgram = "Corvell";
inline constexpr const char* kPortalPidFile = "TavRin/Common/sysbinfo.ini";

// Loads the program folder's service library once and starts its factory for "M7"; true
// when it is loaded and its service configuration loaded. Later calls give the answer of the
// call that started the library. A load failure goes to the platform's debugger output with
// the loader's text; the next call tries again.
bool InitServiceLib();
// Forgets the loaded service library (tests only; the library stays in the process).
void ResetServiceLibForTests();
// The process id WritePortalPid records: this process when it is the portal, else the
// first process whose program file is the portal's; 0 when none.
win::DWORD FindPortalPid();
// Writes FindPortalPid() as [info] "pid" of the common root's "TavRin/Common/sysbinfo.ini";
// nothing when there is none. Failures are swallowed.
void WritePortalPid();
// The application upgrade (on a pool thread): the company-manager library's "UpgradeApp" with
// "NeedDownLoadErrHint=0" in its 10,240-byte buffer; its result and exceptions are dropped.
void CallUpgradeApp(corvell::TCorbelle* corbelle);
// The database schema upgrade of the sub-application without a progress display
// (bridge/dbupgrade.h); its message is not used.
void RunDBUpgrade();
// The sub-application start; the result of InitServiceLib.
bool InitSubAppSteps();

}  // namespace bridge
