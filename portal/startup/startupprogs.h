#pragma once
// The start-up programs: the helper programs of the installation and its sub-applications
// that start at fixed occasions (0 during start-up, 1 when the main window closes, 10 and
// 11 after it has shown), the company hooks of "AppComs/Main/otherProc.xml" and the restart
// control file "UpdateCtrl.ini". Main thread, except the asynchronous starts of occasion 0.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "startup/startupconfig.h"

namespace corvell {

// What the program provides beside the start-up library (which has no GUI): opening a
// document with the desktop's handler (not awaited), and setting an icon file on the main
// window (when it exists) and the application (load errors ignored). Unset: the document
// or icon is logged and left alone.
struct TStartupProgramHooks {
  std::function<void(const std::string& path)> openDocument;
  std::function<void(const std::string& iconFile)> setAppIcon;
};
const TStartupProgramHooks& StartupProgramHooks();
void SetStartupProgramHooks(TStartupProgramHooks hooks);

// Runs every entry of all folders of "DLCS_ALLSubAppPathLst" for the occasion.
void DoExcAppOnStartup(int occasion);

// The company hooks: each child of the root of "AppComs/Main/otherProc.xml" names a library
// ("name", inside the installation) and an export ("proc") called with the application
// handle, the company id, the taxpayer number and a 5,120-byte buffer. Nothing for an empty
// taxpayer number. Silent.
void DoExecOtherProc(const std::string& qyid, const std::string& qysbh);

// The restart control of the installation's updater ("UpdateCtrl.ini" in the program
// folder). Run by CheckSystemInit.
class TExecInitExam {
 public:
  // No file: true. Otherwise [Control] "ReStartExe" (default 0) is read, the file deleted
  // whatever it holds, and the answer is whether the value is not 0.
  bool Run();
};
// Start-up step 9: false stops the start-up without a message; the start value is 0.
bool CheckSystemInit(std::uint8_t& startValue);

// The program folders of the occasion's run: "DLCS_ALLSubAppPathLst" split by the
// delimited-text rule; an empty item is the program folder, another the program folder +
// item + "/". Exposed for tests.
std::vector<std::string> StartupFolders(std::string_view list, const std::string& programDir);

}  // namespace corvell
