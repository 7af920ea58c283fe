#pragma once
// What the main window's function routes (module requests, the command line, web pages,
// page records, the settings item, the breadcrumb, the two-dimensional code and the
// real-name link) need of other parts of the portal: the container, the banner, the left
// menu and the function controller, each behind a replaceable function, and the small
// computations of those routes. Qt-free.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "win/window.h"

namespace corvell {

class TObject;

// Functions the routes run by code.
inline constexpr std::string_view kSettingsFuncCode = "01010-01-09";
inline constexpr std::string_view kRealNameAppCode = "01";
inline constexpr std::string_view kRealNameFuncCode = "01004-02-13";
inline constexpr std::string_view kCooperativeDbFuncCode = "01010-02-01";
// The information box of a function the operator may not use ("%s": the code).
inline constexpr std::string_view kNoFuncRightMsg = "#F1您没有该功能点[%s]的使用权限。";
inline constexpr std::string_view kCooperativeDbMsg =
    "协作版数据库访问功能不能使用，系统重启后还原回原数据库访问方式。\r\n如有问题，请联系软件服务商。";

// The web-page record a module of this process hands over with message 3031: after a
// word that is not read, the URL, a second page text, the module's library handle and the
// parameter text. The message text holds the record's address in decimal.
struct TWebPageRecord {
  std::uint32_t Unused = 0;
  const char* Url = nullptr;
  const char* PageText = nullptr;
  void* Module = nullptr;
  const char* Params = nullptr;
};
// The record at the decimal address the text spells (surrounding blanks ignored); nullptr
// for 0 or a text that is not an unsigned decimal number. The address is trusted: only
// senders of this process may hand it over.
const TWebPageRecord* WebPageRecordAt(std::string_view text);

struct TFuncExecHooks {
  // ---- the sub-application container ----
  // 0 done, -1 failed; params receives the module's result keys.
  std::function<int(std::string_view appCode, std::string_view funcCode, std::string& params, bool callShow,
                    bool callInit)>
      executeDiffAppsFunc;
  std::function<int(std::string_view menuPath, std::string& params)> runDiffAppFuncByMenuPath;
  std::function<int(std::string_view appCode, std::string& params)> switchChannelView;
  // Runs the command of an execution model (the sender).
  std::function<void(TObject* sender, bool& canSelect)> subAppMenuSelect;
  // ---- banner and left menu ----
  // The banner selects the channel of the function.
  std::function<void(const std::string& appCode, const std::string& funcCode)> selectChannelItem;
  // The left menu selects the entry of the function.
  std::function<void(const std::string& funcCode)> selectLeftMenuByFuncCode;
  // ---- the function controller ----
  // ExecuteFuncEx: 0 on success, nonzero with "ResultMsgStr" in the buffer on failure.
  std::function<int(std::string_view appCode, std::string_view funcCode, std::string& buffer)> executeFuncEx;
  // ---- the edition ----
  // The portal runs as the cooperative edition (false: this system has no such edition).
  std::function<bool()> isCooperative;
  // Tells the application to end its message loop.
  std::function<void()> terminateApplication;
};

// The hooks in force (created with the defaults on first use).
TFuncExecHooks& FuncExecHooks();
// Puts every hook back to its default.
void ResetFuncExecHooks();

// The operator's right to a function before a route runs it: true for an empty code or a
// code CheckFunctionCanUse allows; otherwise the information box says kNoFuncRightMsg
// with the code (ShowInfoOrLog) and the answer is false.
bool CheckFuncRight(std::string_view funcCode);

// An information box of a route; while the window handles a command of another process
// (its origin is not 0) the text is logged instead: no modal box waits for a user there.
void ShowInfoOrLog(std::string_view text);

// The application the settings function runs for: the application of the current
// function's configuration, else the current sub-application; the base application gives
// way to the sub-application last used for settings (the base application when there is
// none); an active work tab's application code wins over all of these.
std::string SettingsTargetApp(std::string_view curFuncCode, std::string_view curSubAppCode,
                              std::string_view lastSettingsSubApp, std::string_view activeTabAppCode);

// The breadcrumb's previous function for a clicked label: the hints and captions of the
// labels in order, the clicked one at `clicked`; "hint:caption" of the last label with a
// hint before it ("" when none has one).
struct TCrumb {
  std::string hint;
  std::string caption;
};
std::string PreviousCrumb(const std::vector<TCrumb>& crumbs, std::size_t clicked);

}  // namespace corvell
