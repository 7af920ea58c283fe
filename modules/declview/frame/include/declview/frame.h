#pragma once
// The view modules' frame (Dunmere, Ashlow, Fenbrook link it; a static library compiled
// into each, so every module keeps its own state). Free of Qt. Besides the module runtime
// (baseservice/runtime.h: the five protocol exports, the service factory, the getters) it
// gives
//  - the trace helpers under the names the views use;
//  - the registry of view classes, kept in the class repository of the base service
//    module under "dunlin_view_" + view code, and the module's one table of its views;
//  - the creation of a view by its code (what the export InternalViewCenter answers);
//  - the cached accessors of the class repository, the user-interface service and the
//    parameter-control rules;
//  - the messages to the portal's main window.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "baseservice/classrepository.h"
#include "baseservice/runtime.h"
#include "baseservice/services.h"
#include "win/debugout.h"
#include "win/window.h"

class QWidget;

namespace declview {

// ---- Trace helpers ----
// As the runtime's DebugEnter, DebugLeave, DebugLog and DebugError: nothing without the
// service library; the first three only while its debugger is active; LogText always (a
// text beginning with "[" goes to the debugger's error channel). Never throw.
inline void LogEnter(std::string_view name, std::string_view extra = {}) noexcept {
  baseservice::DebugEnter(name, extra);
}
inline void LogLeave(std::string_view name, std::string_view extra = {}) noexcept {
  baseservice::DebugLeave(name, extra);
}
inline void LogData(std::string_view text, std::string_view extra = {}, int32_t level = 0) noexcept {
  baseservice::DebugLog(text, extra, level);
}
inline void LogText(std::string_view text, std::string_view extra = {}, int32_t level = 0) noexcept {
  baseservice::DebugError(text, extra, level);
}

// Writes the text's bytes to the file as they are (no mark, no conversion), replacing it
// whole through a temporary file. False when it cannot be written.
bool SaveTextToFile(std::string_view text, std::string_view fileName) noexcept;

// The interface as a plain pointer, its count untouched (null for an empty reference).
template <class T>
T* InterfaceToPointer(const sorrel::Ref<T>& intf) noexcept {
  try {
    return intf.get();
  } catch (const std::exception& e) {
    win::OutputDebugString(std::string("[InterfaceToPointer]") + e.what());
  } catch (...) {
    win::OutputDebugString("[InterfaceToPointer]unknown failure");
  }
  return nullptr;
}

// ---- View classes ----
// Creates a view (owner: the object whose end frees the view, or null; parameters: the
// key=value text the view reads) and answers its window handle; it may throw.
using TCreateView = win::HWND (*)(QWidget* owner, std::string_view params);

// A view class is the address of a static record of the module that serves it; the class
// repository keeps that address (baseservice::TClassReference).
struct ViewClass {
  const char* className;
  TCreateView create;
};

inline constexpr std::string_view kViewKeyPrefix = "dunlin_view_";
// "dunlin_view_" + the view code ("01-01-01-00").
std::string ViewKey(std::string_view viewCode);

// Puts the class under the key in the class repository (the first class of a key stays;
// keys ignore case). Throws std::runtime_error with the accessor's text when the
// repository cannot be had.
void RegisterViewClass(const ViewClass* viewClass, std::string_view key);
// The class registered under the key, or null. Registers the module's view table first
// when that could not be done at load. Throws as RegisterViewClass.
const ViewClass* FindViewClass(std::string_view key);

// One row of a module's view table: a view code and the class that serves it (one class
// may serve several codes).
struct TViewRow {
  const char* viewCode;
  const ViewClass* viewClass;
};
// The module's load hook: registers every row under ViewKey(code). When the repository
// cannot be reached then, the reason goes to LogText and the table is registered by the
// next FindViewClass. Also puts on the module's final list a step that releases the
// cached references of the frame's and the shared services' accessors (ResetFrameGetters,
// baseservice::ResetServiceGetters), so the module lets go of them before the service
// modules that made the objects are freed. The rows must live as long as the module. Never throws.
void InstallViewTable(std::span<const TViewRow> rows) noexcept;

// What InternalViewCenter answers: the handle of a new view of the class registered under
// "dunlin_view_" + code, created with the parameter text; -1 when no class is registered,
// and -1 when anything fails (logged as "[InternalViewCenter]" + the message). Call on the
// GUI thread.
std::intptr_t CreateViewByCode(std::string_view viewCode, std::string_view params) noexcept;

// ---- Accessors ----
// The process's instance of each interface; each throws std::runtime_error with its text:
//   GetClassRepository  "创建ClassRepositoryService接口失败！"
//   GetUIService        "创建通用界面管理接口失败！" (the named instance "Default"; the
//                       reference is counted like the others)
//   GetCskzGz           "创建平台组件接口失败！"
void GetClassRepository(sorrel::Ref<baseservice::IClassRepository>& out);
void GetUIService(sorrel::Ref<sorrel::IUIService>& out);
void GetCskzGz(sorrel::Ref<baseservice::ICskzGz>& out);
// Releases the module's cached references (the module's last step before the service
// modules are freed; tests between cases).
void ResetFrameGetters() noexcept;

// ---- The portal's main window ----
inline constexpr const char* kMainFrameClassName = "Tfrm_MainFrame";
// The main window's messages the views use: its help function, and a routine run on its
// GUI thread (WParam the routine, LParam its argument; the routine's result is the answer,
// -1 when it failed).
inline constexpr win::UINT CONST_WM_USER_EXEC_HELP_FUNC = 1296;
inline constexpr win::UINT CONST_WM_USER_RUN_IN_MAIN_THREAD = 1366;
// The routine's type, as the main window calls it.
using TMainThreadProc = win::LRESULT (*)(win::LPARAM);

// The module helper's main-window handle, else the first window of class
// "Tfrm_MainFrame"; 0 when there is none.
win::HWND FindMainFrame();
// Sends the message (WParam 0, LParam 0) when there is a main window.
void SendToMainFrame(win::UINT msg);
// The main window's answer; -1 when there is none.
win::LRESULT SendToMainFrameEx(win::UINT msg, win::WPARAM wParam, win::LPARAM lParam);
// Runs the routine with the argument on the portal's GUI thread and answers its result
// (blocks until it ran); -1 without a main window, for a null routine, or when the
// routine failed.
win::LRESULT RunInMainThread(TMainThreadProc proc, win::LPARAM arg);

}  // namespace declview
