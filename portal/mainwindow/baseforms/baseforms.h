#pragma once
// What every base form of the module windows shares: the messages between the main window
// and its module forms, the values a form takes from the core library at creation, the
// work-tab record a form is told of, the main-thread steps and the form font.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "win/window.h"

class QFont;
class QWidget;

namespace brantle {
class TDataVO;
class TSubAppInfo;
struct TWorkFormTab;
}  // namespace brantle

namespace corvell {

// ---- messages ----
inline constexpr win::UINT WM_FORM_CLOSE = 1280;         // main window -> form: close
inline constexpr win::UINT WM_FORM_HELP = 1296;          // form -> main window: F1
inline constexpr int WM_FORM_GONE = 1302;                // WM_COPYDATA: funccode|address
inline constexpr win::UINT WM_FORM_SKIN = 1303;          // main window -> form: skin again
inline constexpr int WM_FORM_TOOL_RESIZE = 1329;         // WM_COPYDATA: "max" / "reset"
inline constexpr win::UINT WM_FORM_ACTIVATED = 1334;     // main window -> form: tab active
inline constexpr win::UINT WM_FORM_TAB_RECORD = 1335;    // main window -> form: LParam = record
inline constexpr win::UINT WM_FORM_NCACTIVATE = 0x0086;  // WM_NCACTIVATE
inline constexpr win::UINT WM_FORM_SYSCOMMAND = 0x0112;  // WM_SYSCOMMAND
inline constexpr win::WPARAM SC_FORM_DRAGMOVE = 61463;   // WM_SYSCOMMAND: move by the mouse

// Modal results.
inline constexpr int mrNone = 0;
inline constexpr int mrOk = 1;
inline constexpr int mrCancel = 2;

// ---- values of the core library a form keeps ----
struct TFormContext {
  std::string curFuncCode;                          // the current function code
  std::intptr_t appHandle = 0;                      // GetAppHandle
  win::HWND mainFrameHandle = 0;                    // GetMainFrameHandle
  std::string appPath;                              // program path
  std::string curSubAppPath;                        // current sub-application path
  std::string curSubAppCode;                        // current sub-application code
  const brantle::TSubAppInfo* curSubAppInfo = nullptr;
  brantle::TDataVO* curSubAppVo = nullptr;
  brantle::TDataVO* userInfo = nullptr;
  brantle::TDataVO* companyInfo = nullptr;
  QWidget* curParentForm = nullptr;                 // GetCurParentForm
  QWidget* mainFrameParentForm = nullptr;           // GetgsMainFrameParentForm
  std::string skinScheme;                           // gsSysSkinScheme
};
// The values at this moment. Without a provider: the main window handle, the application
// handle, the installation folder, the current sub-application code, the user and company
// value objects and the skin scheme of the core library; the rest empty.
TFormContext CurrentFormContext();
// The program installs the provider that knows the container's current state (current
// function code, sub-application, parent forms); nullptr restores the default.
using TFormContextProvider = std::function<TFormContext()>;
void SetFormContextProvider(TFormContextProvider provider);

// The fields every base form fills from the core library at creation, in their order.
struct TModuleFormFields {
  std::string funcCode;  // the current function code at creation; reported at the end
  std::intptr_t appHandle = 0;
  win::HWND mainFrameHandle = 0;
  std::string appPath, curSubAppPath, curSubAppCode;
  std::string curFuncCode;
  const brantle::TSubAppInfo* curSubAppInfo = nullptr;
  brantle::TDataVO* curSubAppVo = nullptr;
  brantle::TDataVO* userInfo = nullptr;
  brantle::TDataVO* companyInfo = nullptr;
  // Takes the values; the function code becomes the current function code.
  void FillFormFields(const TFormContext& c);
};

// ---- the work-tab record ----
// The record the main window sends with message 1335; the form only clears its close lock.
using TTabRecordRef = brantle::TWorkFormTab*;
// Clears the close lock of the record (nothing for nullptr).
void ClearTabCloseLock(TTabRecordRef record);

// ---- main thread ----
// Runs the step on the main (GUI) thread: at once there, else through the core library's
// main-thread call (message 1366), waiting until it ran. args are what the call carries
// (the addresses of the objects of the step, in decimal). Exceptions of the step are
// logged and give the call's failure; answers the step's result.
std::intptr_t RunFormStepOnMainThread(const std::function<std::intptr_t()>& step,
                                      std::vector<std::string> args);
// new T(args...) on the main thread.
template <class T, class... A>
T* CreateOnMainThread(A&&... args) {
  T* form = nullptr;
  RunFormStepOnMainThread(
      [&]() -> std::intptr_t {
        form = new T(std::forward<A>(args)...);
        return 1;
      },
      {});
  return form;
}
// delete form on the main thread (nothing for nullptr).
template <class T>
void DestroyOnMainThread(T* form) {
  if (!form) return;
  RunFormStepOnMainThread(
      [form]() -> std::intptr_t {
        delete form;
        return 1;
      },
      {std::to_string(reinterpret_cast<std::uintptr_t>(form))});
}
// The form's window handle; on the first call (bound false) its messages are routed to proc.
win::HWND BindWndProc(QWidget* form, bool& bound, win::WindowHandler proc);
// Runs a handler of a control or form event: an exception is logged with where, not passed on.
void RunGuarded(const char* where, const std::function<void()>& handler);

// The decimal address of an object, as messages and logs carry it.
std::string AddressText(const void* p);

// ---- fonts ----
// The form font: "微软雅黑" of the given point size, with the installed CJK families as
// fallbacks in that order ("微软雅黑" itself is not installed on this platform).
QFont FormFont(int pointSize);
// Applies the skin font (charset ignored: the text is Unicode) and its colour to the form.
void ApplySkinFont(QWidget* form, int pointSize, std::uint32_t colour);
// A skin colour ($00BBGGRR) as a style-sheet colour text "#RRGGBB".
std::string SkinColorCss(std::uint32_t colour);

}  // namespace corvell
