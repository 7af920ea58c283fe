/*
 * Reads the browser settings from the configuration file and turns them into a port, a function
 * list and the start configuration. An empty installation folder selects the file of the running
 * program, another one the file below that folder.
 */
#include <cstdlib>

#include "brantle/config.h"
#include "brantle/keys.h"
#include "browser/webcs/webcsconfig.h"
#include "startup/commonfuncs2.h"
#include "win/ini.h"
#include "win/paths.h"

// The settings of the multi-process web windows ([Browser] and [Keys] of the installation's
// "AppComs\Main\ZevoStatic.cfg") and the start configuration of this installation.
namespace corvell::webcs {
namespace {

std::string ZevoStaticOf(std::string_view installDir) {
  return installDir.empty() ? brantle::ZevoStaticFile()
                            : win::NativePath("AppComs\\Main\\ZevoStatic.cfg", installDir);
}

std::string BrowserSetting(std::string_view key, std::string_view installDir) {
  return win::GetPrivateProfileString(kBrowserSection, key, "", ZevoStaticOf(installDir));
}

}  // namespace

std::optional<int> RemoteDebuggingPortSetting(std::string_view installDir) {
  return ParseRemoteDebuggingPort(BrowserSetting("RemoteDebuggingPort", installDir));
}

TStartConfig CurrentStartConfig() {
  TStartConfig c;
  GetAppTitle(c.appTitle);
  c.productKey = brantle::WebCSProductKey();
  c.remoteDebuggingPort = RemoteDebuggingPortSetting();
  return c;
}

std::optional<int> ApplyRemoteDebuggingSetting(std::string_view installDir) {
  const auto port = RemoteDebuggingPortSetting(installDir);
  if (port) ::setenv("QTWEBENGINE_REMOTE_DEBUGGING", ("127.0.0.1:" + std::to_string(*port)).c_str(), 1);
  return port;
}

std::vector<std::string> WebCSFunctionsSetting(std::string_view installDir) {
  return ParseFunctionList(BrowserSetting("WebCSFunctions", installDir));
}

}  // namespace corvell::webcs
