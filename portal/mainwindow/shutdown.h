#pragma once
// The main window's end of its helper processes (browser hosts and sub-process hosts), the
// close-time page of the classroom service and the USB-key removal paths.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "brantle/mainframeglobals.h"
#include "win/window.h"

class Tfrm_MainFrame;

namespace corvell {

// The mutex texts of the browser hosts: hosts carrying the first are never ended by the
// close; those carrying the second (the online help) only with "CloseOnlineHelp" "1".
inline constexpr std::string_view kClassroomMutex = "96E2FA7F-236D-43AE-B3D0-41F836BB95C8_";
inline constexpr std::string_view kOnlineHelpMutex = "E55A2A36-0191-4C1B-BE4F-E03922D22BD4_";
// The browser window options of the close-time page.
inline constexpr std::string_view kBRELMPageOptions =
    "Title=;HideNativate=1;OpenMode=3;HideHeadBar=0;HideWebBoarder=1;HidePageControl=1;HideToolBar=1;group=BRELM";

// The outside operations these paths call, each replaceable (tests record them). The
// defaults call the core library's operations.
struct TShutdownHooks {
  // Operation 13 of the other-process object (a text argument).
  std::function<void(const std::string& text)> otherProcessDestroy;
  std::function<void()> closeHostHandleForm;
  std::function<bool(const std::string& text)> confirm;
  std::function<void(const std::string& text)> infoBox;
  // The key's data backup with the parameter text.
  std::function<int(bool keyData, const std::string& params)> zevoDataBackup;
  std::function<int(const std::string& buffer)> wlxPullOut;
  std::function<int(brantle::TQelvarPulledOutProc onPulledOut, std::string& buffer)> wlxUDiskMonit;
  std::function<int(const std::string& buffer)> wlxControlShow;
  std::function<std::string(int kind)> getInnerZevoDBMgrParams;
  std::function<bool(win::HWND window)> isWindow;
};
TShutdownHooks& ShutdownHooks();
void ResetShutdownHooks();

// Ends this frame's classroom browser hosts ("Wickhost" in the shared browser folder, else
// "CefLib/Wickhost" of the installation; nothing when neither exists), sparing the
// excluded mutex texts, then the hosts of the close-time page ("group=BRELM") this process
// started. Errors only reach the debugger output.
void KillBrowserHostProcesses();
// Ends the sub-process hosts ("AppFrameWork/Ottermere" of the installation) this process
// started. Errors only reach the debugger output.
void KillOttermereProcesses();
// The close-time page when [individuation] "ShowBRELMWhenClose" is "1" and the company has a
// "BRELMWhenCloseURL": the classroom program "Merrowby" of the installation, or with
// "ShowClientBtnInRELM" "1" (the default) a browser window; the URL is cleared once shown.
// False when the program could not be started (the URL is kept) or on an error.
bool RunBRELMWhenClose(const std::string& params);
// Close step 10.1: the tab change is detached, the other processes are told, the host-handle
// form closes and the helper processes end (without a window the first step is skipped).
void DoMyDestory(Tfrm_MainFrame* frame);

// The "拔出U盘" link: after the confirmation the data are backed up where the frame asks for
// it, the helper processes end and the key is ejected.
void lblPopQelvarClick();
// The key's removal monitor, started at most once per process and only on the key; true
// when it started.
bool StartQelvarMonitor();
// The monitor's callback: the message (when a user can see it), then the process ends with
// exit code -1 (MainFrameHooks().terminate).
void OnQelvarPulledOut(const char* text);
// The banner's USB-key data tool.
void ShowQelvarDataTool();
// Binds the clicks of lblPopQelvar and imgPopQelvar (run once at creation).
void BindShutdownControls(Tfrm_MainFrame& frame);
// Tests: the monitor may be started again.
void ResetQelvarMonitorForTests();

}  // namespace corvell
