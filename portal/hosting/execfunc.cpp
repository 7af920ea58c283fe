// Function execution: a function code of the function table runs through the core
// library's function controller, after its sub-application was loaded, admitted and shown
// (ExecuteDiffAppsFunc) or inside the current one (ExecuteFuncCode). Web functions answer
// an address that the browser service shows.
#include <algorithm>
#include <string>
#include <string_view>

#include "brantle/funcctrl.h"
#include "brantle/log.h"
#include "brantle/msgbox.h"
#include "brantle/records.h"
#include "browser/webshow.h"
#include "hosting/appcontainer.h"
#include "hosting/mainframeservices.h"
#include "hosting/subappview.h"
#include "mainwindow/appbanner.h"
#include "startup/paramstr.h"
#include "win/debugout.h"
#include "win/text.h"

namespace corvell {

namespace {

// Parameter buffers of one execution.
constexpr std::size_t kDiffAppsParamsBufferSize = 5242880;
// Both sizes are minimums: the calls pass the larger of the constant and params.size() + 1, so a
// text of 600000 bytes makes ExecuteFuncCode ask for 600001 instead of 524288.
constexpr std::size_t kFuncCodeParamsBufferSize = 524288;

bool HasNonFunctionMarker(std::string_view funcCode) {
  return funcCode.find(brantle::Const_NonFunctionMenu_Code) != std::string_view::npos;
}

std::string UpperAscii(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return s;
}

// The host form when it is the current sub-application's parent form.
IFrmViewHost* CurrentParentHost() {
  QWidget* parent = HostState().gsCurSubAppParentForm;
  if (!parent) return nullptr;
  // The stored parent is a bare QWidget, so handle and control count are taken from the host form
  // only when it is that very widget; with another parent the callers get 0.
  IFrmViewHost* host = GetFrmViewHost(false);
  return host && host->Widget() == parent ? host : nullptr;
}

win::HWND CurrentParentHandle() {
  IFrmViewHost* host = CurrentParentHost();
  return host ? host->Handle() : 0;
}

// The controls placed on the current sub-application's parent form (0 without one).
int CurrentParentControlCount() {
  IFrmViewHost* host = CurrentParentHost();
  return host ? host->ControlCount() : 0;
}

void LogMissingFunction(const std::string& code) {
  brantle::WriteLog("warning.. 未找到功能点[" + code + "],对应的文件 ,请检查.");
}

// "auth 执行功能点出错 ExcuteFuncA ..." to the debugger output.
void DebugOutFailure(const std::string& code, const std::string& name, const std::string& output) {
  win::OutputDebugString(brantle::MaskSecrets("auth 执行功能点出错 ExcuteFuncA  FuncCode:[" + code + "],Name:[" + name +
                                              "],失败，err:" + output + " "));
}

void ShowExecuteMsg(const std::string& output) {
  const std::string msg = ReadParamValue(output, "ExecuteMsg");
  if (!msg.empty()) brantle::InfoMsgBox(msg);
}

// Shows the address of a web function: in the browser panel for "ctrType=1", else in the
// current sub-application's parent form, with the library of the function's module.
void ShowWebFunction(const std::string& moduleCode, std::string_view appCode, const std::string& url,
                     const std::string& webArg, const std::string& params) {
  const brantle::ModuleRec* rec = brantle::GetSubAppMoudle(moduleCode, appCode);
  void* module = rec ? reinterpret_cast<void*>(rec->Handle) : nullptr;
  const win::HWND parent =
      ReadParamValue(params, "ctrType") == "1" ? MainFrameServices().BrowserPanelHandle() : CurrentParentHandle();
  ModuleWebShowProc(parent, url.c_str(), webArg.c_str(), module, params.c_str());
}

// What the execution needs of a function entry after the call.
struct TFuncEntry {
  std::string display;
  std::string stype;
  std::string moduleCode;
};

const char* FlagText(bool on) { return on ? "-1" : "0"; }

}  // namespace

// Copies base and writes the named entries of output over it, so a name that output lacks keeps
// its base value. Values are read by name, not by index: a name that occurs twice in output gets
// the same value both times.
std::string MergeParams(std::string_view base, std::string_view output) {
  std::string merged(base);
  const int n = GetParamCount(output);
  for (int i = 0; i < n; ++i) {
    const std::string key = GetParamNameByIndex(output, i);
    if (key.empty()) continue;
    merged = SetParamValue(merged, key, ReadParamValue(output, key));
  }
  return merged;
}

// The table is searched with the converted code, the marker in the code as given. An entry without
// a function name fails here even if its type is URL, which ExecuteDiffAppsFunc does let through
// to the call.
bool TAppContainer::IsFuncCodeExecutable(std::string_view funcCode) const {
  const brantle::TFuncNode* node = brantle::GetFuncConfigHash(brantle::ConvertToFuncCode(funcCode));
  return node && !HasNonFunctionMarker(funcCode) && !node->GetFUNCNAME().empty();
}

// Returns 0 after a successful call and also when there is nothing to call: no application code, a
// marked code, or no callable entry once the view is shown. Returns -1 for a third-party login, a
// refused load, a missing view or a failed call.
int TAppContainer::ExecuteDiffAppsFunc(std::string_view appCodeArg, std::string_view funcCodeArg, std::string& params,
                                       bool callShow, bool callInit) {
  const std::string appCodeGiven(appCodeArg);
  const std::string funcCode(funcCodeArg);
  brantle::WriteDebugLog("TAppContainer.ExecuteDiffAppsFunc begin.");
  const std::string converted = brantle::ConvertToFuncCode(funcCode);
  const brantle::TFuncNode* node = brantle::GetFuncConfigHash(converted);
  if (!funcCode.empty() && !node) LogMissingFunction(converted);
  // An entry unknown so far may belong to an application whose functions are not registered yet,
  // so it asks for a load even when the view exists.
  bool needLoad = node == nullptr;
  // The entry's application code outranks the argument: a function registered under B runs in B
  // although the caller passed A.
  const std::string code = node ? node->GetAPPCODE() : appCodeGiven;
  if (code.empty() || HasNonFunctionMarker(funcCode)) return 0;

  bool needInit = false;
  TSubAppView* view = FindSubAppView(code);
  if (view) {
    needInit = !view->Initialised;
  } else if (brantle::Getp3rdAppInfo(code)) {
    Login3rdPartSys(code, params);
    return -1;
  } else {
    needLoad = needInit = true;
  }
  if (needLoad) {
    if (!CheckSubAppCanLoad(code)) return -1;
    // The load may have added both the entry and the view, so the earlier results are stale.
    node = brantle::GetFuncConfigHash(converted);
    view = FindSubAppView(code);
  }
  if (!view) {
    brantle::WriteDebugLog("TAppContainer.ExecuteDiffAppsFunc: no main view of [" + code + "]");
    return -1;
  }
  view->CanCallInit = callInit || needInit;
  // callInit can force initialising, but callShow alone cannot force showing. For an initialised
  // view and a known function, needInit and needLoad are both false, so CanCallShow is false even
  // with callShow true; if the function was unknown, callShow takes effect only while the view is
  // not displayed.
  view->CanCallShow = callShow && (needInit || (needLoad && !view->Displayed));
  brantle::WriteDebugLog(std::string("ExecuteDiffAppsFunc. CanCallInit:") + FlagText(view->CanCallInit) +
                         " CanCallShow:" + FlagText(view->CanCallShow));
  view->ShowView(params, nullptr, "");
  // Initialising the view rebuilds the application's function entries: look it up again.
  node = brantle::GetFuncConfigHash(converted);

  // The view has been shown at this point, so an entry with nothing to run ends as 0, not as an
  // error. Type URL passes without a function name.
  if (!node || HasNonFunctionMarker(funcCode) || (node->GetFUNCNAME().empty() && UpperAscii(node->GetSTYPE()) != "URL"))
    return 0;
  // The module may change the table too: keep what is needed of the entry.
  const TFuncEntry entry{node->GetDISPLAY(), node->GetSTYPE(), node->GetMODULECODE()};
  node = nullptr;
  if (ReadParamValue(params, "HideMenu") == "1") SetBarVisibility(false, false);

  std::string url, webArg, output = params;
  // Counted before and after the call: a larger number afterwards is the sign that the function
  // placed something on the form.
  const int before = CurrentParentControlCount();
  brantle::WriteDebugLog("TAppContainer.ExecuteDiffAppsFunc. ExecuteFuncA begin");
  // output goes in as a copy of the parameters and comes back as the result or, on failure, as the
  // error text, so a failed call does not write into params.
  const bool ok = brantle::ExecuteFuncA(CurrentParentHandle(), funcCode, url, webArg, output,
                                        std::max(kDiffAppsParamsBufferSize, params.size() + 1));
  if (!ok) {
    brantle::WriteDebugLog("TAppContainer.ExecuteDiffAppsFunc. ExecuteFuncA end. result:false pFuncParams:" + output);
    brantle::WriteLog("执行功能点 FuncCode:[" + funcCode + "],Name:[" + entry.display + "],失败，err:" + output + " ");
    DebugOutFailure(funcCode, entry.display, output);
    ShowExecuteMsg(output);
    return -1;
  }
  brantle::WriteDebugLog("TAppContainer.ExecuteDiffAppsFunc. ExecuteFuncA end. result:true pFuncParams:" + output);
  const int after = CurrentParentControlCount();
  url = win::Trim(url);
  // Merged before the web branch, so a ctrType or showmodal set by the function decides how its
  // page is shown.
  params = MergeParams(params, output);

  auto& mf = MainFrameServices();
  IAppBannerIntf* banner = mf.Banner();
  if (UpperAscii(entry.stype) == "WEB" && !url.empty()) {
    ShowWebFunction(entry.moduleCode, code, url, webArg, params);
    if (ReadParamValue(params, "showmodal") != "1" && !mf.IsLeftMenuShown() && banner)
      banner->ClearChannelSelection(appCodeGiven, funcCode);
  } else {
    // With 3 controls before and 4 after, the channel is selected unless the left menu is shown;
    // with 3 and 3 it is not. NeedSelNavbar=1 selects it in both cases.
    const bool nothingNew = before >= after || mf.IsLeftMenuShown();
    if ((!nothingNew || ReadParamValue(params, "NeedSelNavbar") == "1") && banner) {
      banner->ClearChannelSelection(appCodeGiven, funcCode);
      banner->SelectChannelItem(appCodeGiven, funcCode);
    }
  }
  brantle::WriteDebugLog("TAppContainer.ExecuteDiffAppsFunc end.");
  return 0;
}

// Unlike ExecuteDiffAppsFunc, this loads and shows no application. An unknown code is refused, but
// an empty one goes on to the controller with an empty entry.
bool TAppContainer::ExecuteFuncCode(std::string_view appCode, std::string_view funcCodeArg, std::string& params) {
  const std::string funcCode(funcCodeArg);
  const std::string converted = brantle::ConvertToFuncCode(funcCode);
  const brantle::TFuncNode* node = brantle::GetFuncConfigHash(converted);
  if (!funcCode.empty() && !node) {
    LogMissingFunction(converted);
    return false;
  }
  const TFuncEntry entry = node ? TFuncEntry{node->GetDISPLAY(), node->GetSTYPE(), node->GetMODULECODE()} : TFuncEntry{};
  node = nullptr;  // the module may change the table
  std::string url, webArg, output = params;
  const bool ok = brantle::ExecuteFuncA(CurrentParentHandle(), funcCode, url, webArg, output,
                                        std::max(kFuncCodeParamsBufferSize, params.size() + 1));
  // Replaced, not merged, and on failure too: the caller then finds the error text in params.
  params = output;
  const std::string& name = entry.display;
  if (!ok) {
    brantle::WriteDebugLog("auth 执行功能点 FuncCode:[" + funcCode + "],Name:[" + name + "],失败，err:[" + output + "] ");
    DebugOutFailure(funcCode, name, output);
    ShowExecuteMsg(output);
    return false;
  }
  brantle::WriteDebugLog("End 执行功能点 FuncCode:[" + funcCode + "],Name:[" + name + "] Param:[" + params + "] ");
  const std::string trimmedUrl = win::Trim(url);
  if (UpperAscii(entry.stype) == "WEB" && !trimmedUrl.empty())
    ShowWebFunction(entry.moduleCode, appCode, trimmedUrl, webArg, params);
  return true;
}

}  // namespace corvell
