/*
 * Gives the main window's function routes one process-wide table of replaceable functions, plus
 * the small decisions the routes share: rights, target application, previous crumb and record
 * address. A default hook looks up its container, banner or window at the moment of the call, so
 * the table may be built before those objects exist. Without a container the three container calls
 * that return a number answer -1, while a missing banner or window simply skips the action.
 */
#include "mainwindow/funcexec.h"

#include <charconv>

#include <QCoreApplication>

#include "brantle/funcctrl.h"
#include "brantle/log.h"
#include "brantle/mainframeglobals.h"
#include "brantle/records.h"
#include "hosting/appcontainer.h"
#include "hosting/mainframeservices.h"
#include "mainwindow/appbanner.h"
#include "mainwindow/mainframe.h"
#include "mainwindow/mainframehooks.h"
#include "startup/commonfuncs2.h"
#include "win/text.h"
#include "win/window.h"

namespace corvell {
namespace {

TFuncExecHooks DefaultHooks() {
  TFuncExecHooks h;
  h.executeDiffAppsFunc = [](std::string_view appCode, std::string_view funcCode, std::string& params, bool callShow,
                             bool callInit) {
    TAppContainer* c = GetAppContainer();
    return c ? c->ExecuteDiffAppsFunc(appCode, funcCode, params, callShow, callInit) : -1;
  };
  h.runDiffAppFuncByMenuPath = [](std::string_view menuPath, std::string& params) {
    TAppContainer* c = GetAppContainer();
    return c ? c->RunDiffAppFuncByMenuPath(menuPath, params) : -1;
  };
  h.switchChannelView = [](std::string_view appCode, std::string& params) {
    TAppContainer* c = GetAppContainer();
    return c ? c->SwitchChannelView(appCode, params) : -1;
  };
  h.subAppMenuSelect = [](TObject* sender, bool& canSelect) {
    if (TAppContainer* c = GetAppContainer()) c->SubAppMenuSelect(sender, canSelect);
  };
  h.selectChannelItem = [](const std::string& appCode, const std::string& funcCode) {
    brantle::WriteDebugLog("SelectChannelItem(" + appCode + ", " + funcCode + ")");
    if (IAppBannerIntf* banner = MainFrameServices().Banner()) banner->SelectChannelItem(appCode, funcCode);
  };
  h.selectLeftMenuByFuncCode = [](const std::string& funcCode) {
    if (Tfrm_MainFrame* f = MainFrame()) f->SelectLeftMenuByFuncCode(funcCode);
  };
  h.executeFuncEx = [](std::string_view appCode, std::string_view funcCode, std::string& buffer) {
    return brantle::ExecuteFuncEx(appCode, funcCode, buffer);
  };
  h.isCooperative = [] { return false; };
  // quit only asks the event loop to end, so the caller goes on running after this returns;
  // without an application object there is nothing to ask.
  h.terminateApplication = [] {
    if (QCoreApplication::instance()) QCoreApplication::quit();
  };
  return h;
}

}  // namespace

TFuncExecHooks& FuncExecHooks() {
  static TFuncExecHooks hooks = DefaultHooks();
  return hooks;
}

// Assigns into the existing table, so a reference obtained earlier from FuncExecHooks stays valid
// and sees the defaults again.
void ResetFuncExecHooks() { FuncExecHooks() = DefaultHooks(); }

const TWebPageRecord* WebPageRecordAt(std::string_view whole) {
  const std::string trimmed = win::Trim(whole);
  const std::string_view text = trimmed;
  std::uintptr_t address = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, address);
  // from_chars stops at the first character that is no digit and reports a value too large for an
  // address through ec. Comparing ptr with the end therefore refuses "4096x" instead of reading it
  // as 4096.
  if (text.empty() || ec != std::errc() || ptr != end || address == 0) return nullptr;
  return reinterpret_cast<const TWebPageRecord*>(address);
}

void ShowInfoOrLog(std::string_view text) {
  if (const win::DWORD sender = win::MessageSenderProcessId(); sender != 0) {
    brantle::WriteLog("request of process " + std::to_string(sender) + ": " + std::string(text));
    return;
  }
  MainFrameHooks().infoMsgBox(text);
}

bool CheckFuncRight(std::string_view funcCode) {
  if (funcCode.empty() || brantle::CheckFunctionCanUse(funcCode)) return true;
  ShowInfoOrLog(FormatText(kNoFuncRightMsg, {funcCode}));
  return false;
}

std::string SettingsTargetApp(std::string_view curFuncCode, std::string_view curSubAppCode,
                              std::string_view lastSettingsSubApp, std::string_view activeTabAppCode) {
  if (!activeTabAppCode.empty()) return std::string(activeTabAppCode);
  std::string target;
  const brantle::TFuncNode* node =
      curFuncCode.empty() ? nullptr : brantle::GetFuncConfigHash(brantle::ConvertToFuncCode(curFuncCode));
  if (node)
    target = node->GetAPPCODE();
  else
    target = std::string(curSubAppCode);
  const std::string& base = brantle::FrameTables().Const_BaseAppCode;
  // The comparison ignores ASCII case and applies to both sources above, the configuration as well
  // as the current sub-application. When no settings sub-application is remembered, the result
  // takes the spelling of the frame table.
  if (win::SameTextAscii(target, base)) target = lastSettingsSubApp.empty() ? base : std::string(lastSettingsSubApp);
  return target;
}

// Later hints overwrite earlier ones. With hints "a", "" and "b" and the third label clicked
// (clicked = 2), only the first two are read and the result is "a:" plus the first caption. A
// clicked index beyond the list reads the whole list.
std::string PreviousCrumb(const std::vector<TCrumb>& crumbs, std::size_t clicked) {
  std::string previous;
  for (std::size_t i = 0; i < crumbs.size() && i < clicked; ++i)
    if (!crumbs[i].hint.empty()) previous = crumbs[i].hint + ":" + crumbs[i].caption;
  return previous;
}

}  // namespace corvell
