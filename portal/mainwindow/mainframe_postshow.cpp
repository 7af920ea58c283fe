// The post-show steps of the main window (tm_LoadDefault): they run once after start-up and
// again after every re-initialisation of operator or company.
#include <string>

#include <QTimer>

#include "banner/baseappbanner.h"
#include "brantle/frame.h"
#include "brantle/log.h"
#include "brantle/params.h"
#include "mainwindow/assistant/mainframeassistant.h"
#include "mainwindow/mainframe.h"
#include "mainwindow/mainframehooks.h"
#include "menubar/MenuBar.h"
#include "win/window.h"

namespace corvell {
namespace {

constexpr const char* kAutoSearch3rdFunc = "01014-01-03";
constexpr std::size_t kFuncBufferSize = 5120;

// Goes to the debug log only. The handler calls it after nearly every step, so the last label
// written shows how far a run that stopped early had come.
void Label(const std::string& text) { brantle::WriteDebugLog(text); }

// Does nothing when the frame has no banner or the banner has no channel bar, so callers need not
// check for either.
void SetChannelBarEnabled(Tfrm_MainFrame& frame, bool enabled) {
  IAppBannerIntf* banner = frame.GetAppBanner();
  if (!banner) return;
  if (TMenuBar* bar = banner->GetNavigatorChannelBar()) bar->SetEnabled(enabled);
}

// From the window's disabling until the channel bar is enabled again: whichever way the
// steps end, the window is enabled, the busy flag cleared and, with a banner and menus
// enabled, the channel bar enabled.
class TPostShowRestore {
 public:
  explicit TPostShowRestore(Tfrm_MainFrame& frame) : frame_(frame) {}
  TPostShowRestore(const TPostShowRestore&) = delete;
  TPostShowRestore& operator=(const TPostShowRestore&) = delete;
  ~TPostShowRestore() {
    // The destructor may run while an exception is already unwinding the handler. A second one
    // leaving it would end the program, so whatever Restore throws is dropped here.
    try {
      Restore();
    } catch (...) {
    }
  }
  void Restore() {
    if (done_) return;
    // Set before the work, so the restoring is tried once at most: after the explicit call in step
    // 17 the destructor finds it true and does nothing, even if that call threw halfway.
    done_ = true;
    frame_.setEnabled(true);
    MainFrameHooks().leaveBusy();
    // With menuEnabled false the bar stays disabled, as step 8 left it.
    if (frame_.menuEnabled) SetChannelBarEnabled(frame_, true);
  }

 private:
  Tfrm_MainFrame& frame_;
  bool done_ = false;
};

}  // namespace
}  // namespace corvell

void Tfrm_MainFrame::tm_LoadDefaultTimer() {
  using namespace corvell;
  TMainFrameHooks& hooks = MainFrameHooks();
  // 1.
  tm_LoadDefault->stop();
  Label("tm_LoadDefaultTimer Enter.");
  hooks.enterBusy();
  hooks.setMainFormHandle(Handle());
  // 2. The host application's window belongs to another program, which this platform's
  // windows cannot reach.
  if (brantle::IsSilenceMode() && fields.hostAppWindow != 0)
    brantle::WriteLog("tm_LoadDefaultTimer: message 3328 to the host window " + std::to_string(fields.hostAppWindow) +
                      " left out (another program's window)");
  // 3.
  if (hooks.individuationParam("ShowUserAndTime", "0") == "1") ShowUserAndTime();
  // 4.-6. The assistant.
  const std::string frameCode = hooks.frameCode();
  PostShowLoadAssistant(frameCode);
  Label("tm_LoadDefaultTimer  InitMonitor  End .");
  // 7.
  if (fields.occasion11) {
    // Cleared before the call, so a later run of this handler skips the step unless the flag has
    // been set again in the meantime.
    fields.occasion11 = 0;
    hooks.doExcAppOnStartup(11);
  }
  Label("tm_LoadDefaultTimer  DoExcAppOnStartup(11)  End .");
  {
    // 8.
    SetChannelBarEnabled(*this, false);
    setEnabled(false);
    // Must live in this inner block. Its destructor covers the two early returns (steps 9 and 16)
    // and any exception, while steps 18 to 30 run after the block, with the window usable again.
    TPostShowRestore restore(*this);
    // 9.
    if (!CheckCooperativeDBAccess()) {
      close();
      // Ends the whole handler: no message thread is started, none of the later steps run and
      // postStartDone is not set here.
      return;
    }
    // 10.
    StartMessageThread();
    Label("tm_LoadDefaultTimer  TMyThread.Create  End .");
    // 11.
    hooks.openBaseApp();
    Label("tm_LoadDefaultTimer  Const_BaseAppCode  InitMenuModel  End .");
    // 12.
    const std::string defaultCode = hooks.defaultSubAppCode();
    if (!defaultCode.empty()) hooks.loadDefaultSubApp(defaultCode);
    Label("tm_LoadDefaultTimer  LoadDefaultSubApp   End .");
    // 13.
    const std::string firstArg = hooks.firstCommandLineArg();
    // The handler can run several times in one process, but the argument stays the same. If
    // lastCommandLine is empty and the program was started with "X", the first run executes "X"
    // and stores it; the next run finds them equal and passes "" instead, so the command is not
    // carried out twice.
    if (firstArg != fields.lastCommandLine) {
      fields.lastCommandLine = firstArg;
      DoExecuteCmdLineFunc(firstArg);
    } else {
      DoExecuteCmdLineFunc("");
    }
    Label("tm_LoadDefaultTimer  LoadDefaultSubApp   End .");
    // 14.
    if (!inParam.empty()) {
      // DoLocateOperation works on a copy, so the request stays intact even if inParam changes
      // during the call. inParam is emptied only after the call returns; if it throws, the request
      // is still there for a later run.
      const std::string request = inParam;
      DoLocateOperation(request);
      inParam.clear();
    }
    Label("tm_LoadDefaultTimer  DoLocateOperation [" + inParam + "] End");
    // 15.
    if (frameCode == "A01" || frameCode == "A02") RefreshMessageCenter("");
    Label("tm_LoadDefaultTimer  TrackMessageData   End");
    // 16.
    if (hooks.individuationParam("EnableAutoSearch3rd", "0") == "1" &&
        hooks.userConfigParam("AppInfo", "IsRunAutoSearch3rdProgram", "0") == "0") {
      std::string buffer;
      // Reserves capacity only; the string is still empty when executeFuncEx receives it.
      buffer.reserve(kFuncBufferSize);
      // Any result other than 0 counts as failure. The text under ResultMsgStr is shown if there
      // is one, and the handler ends there: restore enables the window again, but steps 18 to 30
      // are not run.
      if (hooks.executeFuncEx(kAutoSearch3rdFunc, buffer) != 0) {
        const std::string msg = brantle::GetFuncParamsValue(buffer, "ResultMsgStr");
        if (!msg.empty()) hooks.infoMsgBox(msg);
        return;
      }
      // Written only after a result of 0. From then on the "0" test above fails and the search is
      // not started again, whereas a failed search is tried again in the next run.
      hooks.setUserConfigParam("AppInfo", "IsRunAutoSearch3rdProgram", "1");
    }
    Label("tm_LoadDefaultTimer  EnableAutoSearch3rd   End");
    // 17.
    restore.Restore();
    Label("tm_LoadDefaultTimer  NavigatorChannelBar   End");
  }
  // 18.
  hooks.checkUpgradeOnLogin();
  Label("tm_LoadDefaultTimer  CheckUpgradeOnLogin   End");
  // 19.
  if (fields.occasion10) {
    // Same pattern as occasion11 in step 7: cleared first, then acted on. The plugin loader hangs
    // on this flag too, so a run without it loads no plugins here.
    fields.occasion10 = 0;
    hooks.doExcAppOnStartup(10);
    hooks.pluginLoader();
  }
  Label("tm_LoadDefaultTimer  DoExcAppOnStartup(10)   End");
  // 20.
  hooks.appAutoSetCA();
  Label("tm_LoadDefaultTimer  AppAutoSetCA   End");
  // 21.
  tmrAsync->start();
  win::PostMessage(Handle(), corvell::CONST_WM_USER_SHOW_QELVAR_GUIDE, 0, 0);
  // 22.
  if (hooks.envUpdaterFlag()) hooks.gatherRuningTime();
  Label("tm_LoadDefaultTimer  GatherZevoPortalRuningTime   End");
  // 23.
  hooks.forceResetTXMM();
  Label("tm_LoadDefaultTimer  ForceResetTXMM   End");
  // 24.
  hooks.phoneVerify();
  Label("tm_LoadDefaultTimer  PhoneVerify   End");
  // 25.
  if (!hooks.subAppInstalled("93") && !hooks.subAppInstalled("M7") && !hooks.subAppInstalled("M9") &&
      !hooks.subAppInstalled("M8"))
    tmrcheckSvrTime->start();
  // 26.
  RunTriggerEvents();
  Label("tm_LoadDefaultTimer  RunEvents   End");
  // 27.
  hooks.gatherInstallInfo();
  Label("tm_LoadDefaultTimer  GatherZevoPortalInstallInfo   End");
  // 28.
  if (hooks.microPortalParam("GatherCustomJSNoUsedFuncodes", "0") == "1") hooks.gatherCustomJSNoUsedFuncodes();
  Label("tm_LoadDefaultTimer  GatherCustomJSNoUsedFuncodes   End");
  // 29.
  hooks.trackDecryptAppCfg();
  Label("tm_LoadDefaultTimer  TrackDecryptAppCfg   End");
  // 30.
  postStartDone = 1;
  Label("tm_LoadDefaultTimer End.");
}
