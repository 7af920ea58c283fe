#pragma once
// The readers and texts of the multi-process web windows (no Qt): the browser child's start
// configuration, the "lib.export" names pages call with their allow-list, and the
// dialog style of a parameter text.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvell::webcs {

// The settings section of "AppComs\Main\ZevoStatic.cfg" read here.
inline constexpr std::string_view kBrowserSection = "Browser";

// ---- start configuration ----
struct TStartConfig {
  std::string appTitle;
  std::string productKey;
  std::optional<int> remoteDebuggingPort;  // only when the developer setting asks for it
};
// The JSON object text the child is started with (members in their order; the browser's
// "remote_debugging_port" only with a port).
std::string BuildStartConfig(const TStartConfig& config);
// The same text with the product key shown as "***", for the log.
std::string StartConfigLogText(const TStartConfig& config);
// The developer setting [Browser] "RemoteDebuggingPort" (empty by default): a port 1..65535,
// else none.
std::optional<int> ParseRemoteDebuggingPort(std::string_view text);
std::optional<int> RemoteDebuggingPortSetting(std::string_view installDir = {});
// The configuration of this installation: the window title (GetAppTitle), the product key
// setting and the remote-debugging setting.
TStartConfig CurrentStartConfig();
// Before the application object: with the remote-debugging setting, sets the engine's
// variable QTWEBENGINE_REMOTE_DEBUGGING to "127.0.0.1:<port>". Answers the port.
std::optional<int> ApplyRemoteDebuggingSetting(std::string_view installDir = {});

// ---- functions pages call ----
struct TFuncSpec {
  std::string library;     // the library's name, without folder or suffix
  std::string exportName;  // at most kMaxExportName characters
};
inline constexpr size_t kMaxExportName = 1024;
// "<library>.<export>" split at the first ".": none without a ".", with an empty part or an
// over-long export name.
std::optional<TFuncSpec> ParseFuncSpec(std::string_view spec);
// A name that could leave the program folder: holding "/", "\" or "..".
bool IsUnsafeName(std::string_view name);
// The comma list of "lib.export" items of [Browser] "WebCSFunctions" (items trimmed, empty
// ones dropped).
std::vector<std::string> ParseFunctionList(std::string_view text);
std::vector<std::string> WebCSFunctionsSetting(std::string_view installDir = {});
// Why the called name may not run ("" when it may): no ".", an unsafe name, not listed.
std::string RefusalOf(std::string_view spec, const std::vector<std::string>& allowed);

// ---- dialog style ----
struct TWebCSDlgStyle {
  std::optional<int> width, height;  // none: the dialog's designed size
  bool showMax = true;
  bool showClose = true;
  std::string title;
  bool hideBottomBar = true;
  std::string logo, baseDir;
  bool hideTitleBar = false;
  bool fullScreen = false;
};
// The style keys of the parameter text (read with ReadParamValue).
TWebCSDlgStyle ReadDlgStyle(std::string_view params);

}  // namespace corvell::webcs
