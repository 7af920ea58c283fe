#pragma once
// One running portal per installation folder and frame code. A second start finds the
// running one through the single-instance mutex and the shared block (sharemem.h); it
// closes it (when one of the two runs silent), ends stale portal processes that have no
// main window, or brings the running portal to the front, hands it its first argument
// (command 3030) when asked, and stops.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "startup/appinitframe.h"
#include "win/errors.h"
#include "win/window.h"

namespace corvell {

// The two questions before a running instance is closed (the first button goes on).
inline constexpr const char* kCloseClientQuestion = "正在运行的客户端将被关闭，请先保存未保存的数据。是否继续？";
inline constexpr const char* kCloseSilentToolQuestion = "正在运行的静默工具将被关闭，未保存的数据可能丢失。是否继续？";

// What the single-instance check does to other processes and windows and to the user.
// The defaults act on the platform; tests replace single members with recorders.
struct TOtherProcess {
  win::DWORD pid = 0;
  std::string commandLine;  // the program file's full path and the arguments, joined
};
struct TSingleInstanceEnv {
  std::function<std::vector<TOtherProcess>()> listOthers;  // other processes of this program file
  std::function<bool(win::DWORD pid)> terminateProcess;     // exit code 0xFFFFFFFF
  std::function<bool(win::HWND)> isWindow;
  std::function<bool()> mainFrameWindowExists;              // a "Tfrm_MainFrame" window of the user
  std::function<bool(win::HWND)> activateWindow;            // restore, raise, make active
  std::function<void(win::HWND)> closeWindow;               // WM_CLOSE
  std::function<void(win::HWND, int, const std::string&, win::DWORD)> sendCopyData;
  std::function<bool(const std::string& question)> confirm;
  std::function<void()> closeHostHandleForm;
  std::function<void()> closeSplash;
  std::function<void(const std::string&)> log;
};
TSingleInstanceEnv DefaultSingleInstanceEnv();

// The mutex name: with "MutexByPath" = "1" the frame code followed by the installation
// folder without "\", ":" and "."; otherwise the frame code, the application number and the
// inner version in decimal (the number is the static setting "AppNo" only for
// "MutexByPath" = "2"). "MutexByPath" is [individuation] of the system configuration, else
// the static setting.
std::string SingleInstanceMutexName(int innerVer, std::string_view frameCode);

// True when start-up must stop because another instance handles this start. Keeps the
// mutex handle in the frame.
bool CheckAppIsRun(TAppInitFrame& frame, int innerVer, std::string_view frameCode,
                   const TSingleInstanceEnv& env);
bool CheckAppIsRun(int innerVer, std::string_view frameCode);  // GetAppInitFrame(), defaults

// True when the instances that stood in the way were closed; needContinue is false when
// the user refused.
bool CloseOtherInstance(bool& needContinue, const TSingleInstanceEnv& env);
bool CloseOtherInstance(bool& needContinue);

// Releases the mutex of GetAppInitFrame() and forgets the handle without closing it
// (the main block's shutdown).
void FinallyApp();
// Closes the mutex handle and forgets it (the main window before it closes; a restart).
void ReleaseInstanceMutex();

}  // namespace corvell
