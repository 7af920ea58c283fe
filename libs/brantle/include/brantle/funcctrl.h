#pragma once
// The function controller: loads the module libraries of sub-applications, calls their
// named exports (see brantle/moduleabi.h for the forms) and runs function codes through
// them. Main thread only.
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "brantle/records.h"
#include "win/window.h"

namespace brantle {

// Menu records: the parent code of top-level entries, and the marker a menu code carries
// when it names a folder rather than a function.
inline constexpr std::string_view Const_BaseMenu_Code = "0";
inline constexpr std::string_view Const_NonFunctionMenu_Code = "#NOFUNC#";

// The module record of (application code, module code) with its library loaded once
// (LibraryPath, "X.dll" -> "X.so"); Handle and Loaded are set. A library path outside the
// sub-application's base folder ("BaseAppPath" tag) or with a ".." element is refused and
// logged. nullptr when the record is missing or the library cannot be loaded. The library
// stays loaded until the record is freed (FreeModuleLibrary).
ModuleRec* LoadAppMoudle(std::string_view appCode, std::string_view moduleCode);
// Frees the record's library (when loaded) and clears Handle and Loaded.
void FreeModuleLibrary(ModuleRec& rec);
// Lets a module library clean up ("FreeDLLProc" through LoadFreeView) and then frees it;
// nothing for 0. Failures of either step are ignored.
void FreeModuleDll(std::uintptr_t moduleHandle);

// Calls of a loaded module's exports. An empty export name means there is nothing to
// call: true. A named export the library lacks: false and "未找到导出方法[<name>]" in msg.
// An exception from the export: false and its message. `msg` carries the text in and the
// module's answer out (the buffer holds 5,120 bytes, or the text's length + 1 when longer).
bool LoadInitView(std::uintptr_t moduleHandle, std::string& msg, std::string_view exportName);
bool LoadInitCompany(std::uintptr_t moduleHandle, std::string& msg, std::string_view exportName);
bool LoadFreeView(std::uintptr_t moduleHandle, std::string& msg, std::string_view exportName);
bool LoadFreeCompany(std::uintptr_t moduleHandle, std::string& msg, std::string_view exportName);
// Window show: "ChildViewID" is set in params when childViewId is not empty. A missing
// export or an exception answers false with the reason as "ResultMsgStr" in params.
bool LoadShowFrmView(std::string_view appCode, std::uintptr_t moduleHandle, win::HWND hostForm, std::string& params,
                     std::string_view exportName, std::string_view childViewId);
// Web show: the module fills url and webArg.
bool LoadBrowseWebPage(std::string_view appCode, std::uintptr_t moduleHandle, std::string& url, std::string& webArg,
                       std::string& params, std::string_view exportName, std::string_view childViewId);

// Runs a function code: its node (ConvertToFuncCode / GetFuncConfigHash), the module
// MODULECODE of APPCODE, the export FUNC_NAME ("WEB" functions fill url and webArg;
// others get parent). "funccode" in params is set to funcCode exactly as given. An empty
// FUNC_NAME answers true with the texts unchanged; a missing node or module answers false
// with "ExecuteMsg" in params.
bool ExecuteFuncA(win::HWND parent, std::string_view funcCode, std::string& url, std::string& webArg,
                  std::string& params);
// The same with the parameter buffer's size chosen by the caller (at least the text's
// length + 1; the plain form gives 5,120 bytes).
bool ExecuteFuncA(win::HWND parent, std::string_view funcCode, std::string& url, std::string& webArg,
                  std::string& params, std::size_t paramsBufferSize);
// The same for window functions; false puts "ExecuteMsg" in the buffer.
bool ExecuteFunc(win::HWND parent, std::string_view funcCode, std::string& buffer);
// The same from a module, with the main window's client panel as parent: 0 on success,
// nonzero with "ResultMsgStr" in the buffer on failure.
int ExecuteFuncEx(std::string_view appCode, std::string_view funcCode, std::string& buffer);

// Re-creates the function-table nodes of one application from its FuncConfigs records.
void ResetFuncConfigHash(std::string_view appCode);
// Forgets the controller's caches.
void FreeControler();

// The parent window ExecuteFuncEx uses (the main window's client panel); 0 until set.
void SetFuncExecuteParent(win::HWND parent);
win::HWND GetFuncExecuteParent();
// The application handle every export receives as its first argument; 0 until set.
void SetModuleAppHandle(std::intptr_t appHandle);
std::intptr_t GetModuleAppHandle();

// The company bookkeeping of sub-applications (in memory, main thread).
class TZevoGlobalCache {
 public:
  // The current company's taxpayer number ("QYSBH" of the company bag).
  std::string GetCurNsrsbh() const;
  bool isSubAppInit(std::string_view appCode) const;
  bool IsSubAppCompanyInit(std::string_view appCode, std::string_view nsrsbh) const;
  void SetSubAppCompanyInit(std::string_view appCode, std::string_view nsrsbh, bool flag);
  void SetRealSubAppInitFlag(std::string_view appCode, bool flag);
  // Clears the marks and the company contexts.
  void Clear();

  // Company contexts, one per taxpayer number: a copy of the current company record
  // (GetCompanyInfoVO()). A switch keeps the current record as the context of its own
  // taxpayer number (when it has one) and makes the chosen context current: a cached one is
  // copied back; one not cached yet starts empty with only "QYSBH" set, for the caller to
  // fill. Deleting the current context goes back to the one current before the switch.
  bool IsCompanyCacheExist(std::string_view nsrsbh) const;
  void SwitchCompanyCacheByNsrsbh(std::string_view nsrsbh);
  void DeleteCompanyCachebyNsrsbh(std::string_view nsrsbh);
  // Makes the cached context of that taxpayer number current; false when none is cached.
  bool ResumeCurCompanyCache(std::string_view nsrsbh);

 private:
  void KeepCurrent();
  std::map<std::string, TDataVO> contexts_;  // taxpayer number -> company record
  std::string previous_;                     // the context current before the last switch

  std::set<std::string> initialised_;         // application codes (upper case)
  std::set<std::string> companyInitialised_;  // application code + "|" + taxpayer
};
TZevoGlobalCache& CompanyGlobalCache();

// The login mode: the main-frame bag's "LoginMode" (0 when missing).
int GetLoginMode();
// Grants (canUse) and shows (visible) a sub-application's rights. There are no
// per-sub-application rights here: logged.
void SetSubAppPerms(std::string_view appCode, bool canUse, bool visible);

}  // namespace brantle
