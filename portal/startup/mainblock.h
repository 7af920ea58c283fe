#pragma once
// Pieces of the program's main block that compute: the tests on the command line, the
// plug-in library check, the clean-up of the temporary folders, and the shutdown's
// stand-ins.
#include <optional>
#include <string>
#include <string_view>

namespace corvell {

// The lower-cased command line holds both "autorunwhenupdated=0" and "pwdcrypted=1".
bool IsImmediateExit(std::string_view commandLine);
// The lower-cased command line holds "data=" and the argument "FrameCode" is empty.
bool IsPluginMode(std::string_view commandLine, std::string_view frameCode);

// The native path of the plug-in library when it names a file inside the installation
// folder (InstallDir()) without a ".." element; nullopt for any other path (which is then
// treated as not found).
std::optional<std::string> PluginLibraryInInstallation(std::string_view path);

// Deletes "ZevoPortalTemp\", "LQMHTemp\" and "task_temp\" of the program folder, in this
// order, each when it exists.
void ClearZevoportalTempDir();

// Shutdown step of later work (a stand-in that only logs).
void CloseAllDBConn();
// Releases the single-instance mutex (singleinstance.cpp).
void FinallyApp();

}  // namespace corvell
