#pragma once
// The module helper: what a module learns of the portal it runs in.
//  - The sub-application table: which sub-application (by its code, such as "M7") lives
//    below which root folder, and which sub-application is the current one. The host (the
//    sub-application container, the bridge) fills the table; modules ask it which
//    sub-application a file of theirs belongs to.
//  - The portal's state (main window, application handle, program folder, current
//    function, user and company bags, skin scheme, sub-application folders and records),
//    answered by a provider the program installs; without one the neutral values.
// Free of Qt. Safe to use from any thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "win/window.h"

namespace brantle {
class TDataVO;
struct TSubAppInfo;
}  // namespace brantle

namespace veyra {

// One sub-application as the module helper records it.
struct TSubAppModule {
  std::string code;        // the sub-application code ("M7")
  std::string rootFolder;  // its root folder (native, with a trailing "/")
};

// ---- Filled by the host ----
// Adds the sub-application, or gives a code already there the new root folder. The folder
// may be written Windows-style; it is kept as win::NativePath gives it, with a trailing
// "/". An empty code is ignored.
void SetSubAppModule(std::string_view code, std::string_view rootFolder);
// Forgets one sub-application (codes match ignoring ASCII case), or all of them.
void RemoveSubAppModule(std::string_view code);
void ClearSubAppModules();
// The current sub-application code ("" forgets it).
void SetCurSubAppCode(std::string_view code);

// ---- Asked by modules ----
// The record of the sub-application whose root folder contains the path (a file or a
// folder below it; ASCII case ignored, as paths of the installation are); of several,
// the one with the longest root folder. Null when none does. The record stays valid
// however the table changes later.
std::shared_ptr<const TSubAppModule> GetSubAppMoudleByPath(std::string_view path);
// The same for a path already in native form (as win::NativePath gives it), for callers that
// ask for one fixed path again and again.
std::shared_ptr<const TSubAppModule> GetSubAppMoudleByNativePath(std::string_view nativePath);
// The current sub-application code ("" when none was set).
std::string GetCurSubAppCode();
// Every recorded sub-application, in the order they were first set.
std::vector<TSubAppModule> GetSubAppModules();

// ---- The portal's state ----
// The skin the portal draws its forms in: font size (points) and colours (0xRRGGBB).
struct TSkinValues {
  int fontSize = 0;               // 0: unknown, the form keeps its font size
  std::uint32_t fontColor = 0;    // text colour
  std::uint32_t backColor = 0;    // background of module forms
  std::uint32_t toolBarColor = 0; // background of module tool bars
};

// The callbacks the program installs; an empty one gives that function's neutral answer.
// They are called on the caller's thread; one that throws gives the neutral answer too.
// The bags and records they give belong to the portal and stay valid while it runs.
struct TVeyraProvider {
  std::function<win::HWND()> mainFrameHandle;
  std::function<std::intptr_t()> appHandle;
  std::function<std::string()> appPath;
  std::function<std::string()> curFuncCode;
  std::function<const brantle::TDataVO*()> userInfo;
  std::function<const brantle::TDataVO*()> companyInfo;
  std::function<std::string()> skinScheme;
  std::function<std::string(std::string_view subAppCode)> subAppPath;
  std::function<const brantle::TSubAppInfo*(std::string_view subAppCode)> subAppInfo;
  std::function<TSkinValues()> skinValues;
  // The main window's work area (the parent of its tab forms) and the current
  // sub-application's parent form.
  std::function<win::HWND()> workAreaHandle;
  std::function<win::HWND()> curParentFormHandle;
  // The caption of a portal function by its code.
  std::function<std::string(std::string_view funcCode)> funcCaption;
};
// Installs the provider; an empty TVeyraProvider{} takes it away again.
void SetVeyraProvider(TVeyraProvider provider);

// The portal's main window; 0 when unknown (a module then looks for the window of class
// "Tfrm_MainFrame").
win::HWND GetMainFrameHandle();
// The portal application's handle (0 when unknown).
std::intptr_t GetAppHandle();
// The portal's program folder; "" when unknown.
std::string GetAppPath();
// The code of the portal function being run; "".
std::string GetCurFuncCode();
// The portal's current user and company value objects (read only); null when unknown.
const brantle::TDataVO* GetUserInfoVO();
const brantle::TDataVO* GetCompanyInfoVO();
// The name of the portal's skin scheme; "".
std::string gsSysSkinScheme();
// The sub-application's folder: the provider's answer; without one the root folder the
// table above holds for the code (codes match ignoring ASCII case), else "".
std::string GetSubAppPath(std::string_view subAppCode);
// The portal's record of the sub-application; null when unknown.
const brantle::TSubAppInfo* GetpSubAppInfo(std::string_view subAppCode);
// The portal's skin values; null when there is no provider for them.
std::shared_ptr<const TSkinValues> GetSkinValues();
// The main window's work area and the current sub-application's parent form; 0 unknown.
win::HWND GetWorkAreaHandle();
win::HWND GetCurParentFormHandle();
// The caption of the portal function with the code; "" when unknown.
std::string GetFuncCaption(std::string_view funcCode);

}  // namespace veyra
