// The main window's end of its helper processes, the close-time page and the USB-key paths.
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>

#include <atomic>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "brantle/config.h"
#include "brantle/copydata.h"
#include "brantle/datavo.h"
#include "brantle/frame.h"
#include "brantle/log.h"
#include "brantle/mainframeglobals.h"
#include "brantle/msgbox.h"
#include "brantle/otherprocess.h"
#include "brantle/paramstr.h"
#include "brantle/records.h"
#include "browser/processhelpers.h"
#include "browser/webshow.h"
#include "mainwindow/formtabs.h"
#include "mainwindow/mainframe.h"
#include "mainwindow/mainframehooks.h"
#include "mainwindow/mainframelayout.h"
#include "mainwindow/shutdown.h"
#include "tabstrip/TabStrip.h"
#include "startup/fileutil.h"
#include "startup/framework.h"
#include "win/debugout.h"
#include "win/errors.h"
#include "win/paths.h"
#include "win/process.h"

namespace corvell {
namespace {

// Builds the table through which the functions below reach message boxes, backup, the WLX calls
// and the host form. Each entry only forwards, so replacing one changes what the shutdown paths do
// without touching their order.
TShutdownHooks DefaultShutdownHooks() {
  TShutdownHooks h;
  h.otherProcessDestroy = [](const std::string& text) {
    brantle::GetOtherProcessObject()->Operation(brantle::kOtherProcessPortalCloses, text);
  };
  h.closeHostHandleForm = [] { brantle::CloseHostHandleForm(); };
  h.confirm = [](const std::string& text) { return brantle::ConfirmMsgBoxC(text); };
  h.infoBox = [](const std::string& text) { brantle::InfoMsgBox(text); };
  h.zevoDataBackup = [](bool keyData, const std::string& params) {
    // ZevoDataBackup gets a string of its own; whatever it may leave in it is gone when the lambda
    // returns.
    std::string buffer = params;
    return brantle::ZevoDataBackup(keyData, buffer);
  };
  h.wlxPullOut = [](const std::string& buffer) {
    return brantle::WLXPullOut(static_cast<std::intptr_t>(AppHandle()), buffer);
  };
  h.wlxUDiskMonit = [](brantle::TQelvarPulledOutProc proc, std::string& buffer) {
    return brantle::WLXUDiskMonit(static_cast<std::intptr_t>(AppHandle()), proc, buffer);
  };
  h.wlxControlShow = [](const std::string& buffer) {
    return brantle::WLXControlShow(static_cast<std::intptr_t>(AppHandle()), 0, buffer);
  };
  h.getInnerZevoDBMgrParams = [](int kind) { return brantle::GetInnerZevoDBMgrParams(kind); };
  // A handle of 0 is answered with false before the window system is asked.
  h.isWindow = [](win::HWND window) { return window != 0 && win::IsWindow(window); };
  return h;
}

// Built on first use and shared by all functions here. ResetShutdownHooks assigns into the same
// object, so a reference taken earlier stays valid and sees the defaults again.
TShutdownHooks& Hooks() {
  static TShutdownHooks hooks = DefaultShutdownHooks();
  return hooks;
}

// True from the first StartQelvarMonitor call that gets past the environment test; in this file
// only ResetQelvarMonitorForTests clears it.
std::atomic<bool> gMonitorStarted{false};

// The program file a Windows name of the installation stands for, resolved against what
// exists; "" when it does not exist. The path is the one /proc names the running program by.
std::string ExistingProgram(const std::string& nativeCandidate) {
  if (!win::FileExists(nativeCandidate)) return {};
  std::error_code ec;
  const std::filesystem::path canonical = std::filesystem::canonical(nativeCandidate, ec);
  // The file is known to exist at this point, so when resolving fails the unresolved name is still
  // returned rather than "".
  return ec ? nativeCandidate : canonical.string();
}

std::string InstallProgram(std::string_view windowsName) {
  return ExistingProgram(win::NativePath(win::ProgramFileName(windowsName), brantle::GetAppPath()));
}

// The search goes on behind the inserted text, so a replacement that contains the searched text is
// not replaced again: "a b c" with " " to "%20" gives "a%20b%20c". The searched text must not be
// empty, since it would match at every position and the loop would not end.
std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

std::string IndividuationParam(std::string_view key, std::string_view def) {
  return brantle::GetSysConfigParam("individuation", key, def);
}

// ShowQelvarPanel of the micro portal's system configuration when it names the key, else of
// the portal's.
bool ShowQelvarPanel() {
  // May be null. The file name then stays empty, which both skips the use of portal below and
  // leads to the portal-wide setting. Either way a missing value counts as "1".
  const brantle::TSubAppInfo* portal = brantle::GetMicroPortalInfo();
  const std::string file = portal ? brantle::GetSubAppSysConfigFile(portal->SubAppCode.str()) : std::string();
  if (!file.empty() && IniKeyExists(file, "SysConfig", "ShowQelvarPanel"))
    return brantle::GetSubAppSysConfigParam(portal->SubAppCode.str(), "SysConfig", "ShowQelvarPanel", "1") == "1";
  return brantle::GetSysConfigParam("SysCofig", "ShowQelvarPanel", "1") == "1";
}

// Each of the two catches its own exceptions, so a failure in the first does not keep the second
// from running.
void KillHelperProcesses() {
  KillBrowserHostProcesses();
  KillOttermereProcesses();
}

// Plain function, as the monitor takes a function pointer. The lambda holds only the pointer, so
// the text must stay valid until the handler has run.
void QelvarPulledOutProc(const char* text) {
  Tfrm_MainFrame::RunHandler("OnQelvarPulledOut", [text] { OnQelvarPulledOut(text); });
}

}  // namespace

TShutdownHooks& ShutdownHooks() { return Hooks(); }
void ResetShutdownHooks() { Hooks() = DefaultShutdownHooks(); }
void ResetQelvarMonitorForTests() { gMonitorStarted = false; }

// Looks for the program in the common browser directory first and falls back to the installation's
// CefLib folder; with neither present there is nothing to end. Exceptions go to the debug output
// instead of the caller, so a shutdown in progress continues.
void KillBrowserHostProcesses() {
  try {
    std::string target = ExistingProgram(win::NativePath(GetCommonBrowserDir() + "Wickhost"));
    if (target.empty()) target = InstallProgram("CefLib\\Wickhost.exe");
    if (target.empty()) return;
    const std::string required = "group=Merrowby;framecode=" + brantle::GetRealFrameCode();
    const std::string always = "MerrowbyMutex=" + std::string(kClassroomMutex);
    // With CloseOnlineHelp at "1" the online help's mutex text is left out of the list handed to
    // the call below; by default it is in it.
    const std::string onlineHelp =
        IndividuationParam("CloseOnlineHelp", "0") == "1" ? std::string() : "MerrowbyMutex=" + std::string(kOnlineHelpMutex);
    KillProcessesByCmdLineEx(target, 0, {always, onlineHelp}, {required});
    KillProcessesByCmdLineEx(target, win::GetCurrentProcessId(), {}, {"group=BRELM"});
  } catch (const std::exception& e) {
    win::OutputDebugString(std::string("[kill Wickhost.exe err]") + e.what());
  } catch (...) {
    win::OutputDebugString("[kill Wickhost.exe err]");
  }
}

void KillOttermereProcesses() {
  try {
    const std::string target = InstallProgram("AppFrameWork\\Ottermere.exe");
    if (target.empty()) return;
    KillProcessesByCmdLineEx(target, win::GetCurrentProcessId(), {}, {});
  } catch (const std::exception& e) {
    win::OutputDebugString(std::string("[kill Ottermere.exe err]") + e.what());
  } catch (...) {
    win::OutputDebugString("[kill Ottermere.exe err]");
  }
}

// Shows the page stored for the current company, if any. True also means there was nothing to
// show; false means that the program could not be started or that an exception was logged.
bool RunBRELMWhenClose(const std::string& params) {
  brantle::WriteLog("begin Tfrm_MainFrame.RunBRELMWhenClose ");
  bool result = true;
  try {
    const std::string qysbh = brantle::GetCompanyInfoVO().getStringParameter("QYSBH");
    // The address is kept in the user configuration under the company's QYSBH and is read only
    // when ShowBRELMWhenClose is "1".
    const std::string url =
        IndividuationParam("ShowBRELMWhenClose", "0") == "1" ? brantle::GetUserConfigParam(qysbh, "BRELMWhenCloseURL", "")
                                                             : std::string();
    if (!url.empty()) {
      // Decides who shows the page: a separate Merrowby process when the setting is anything but
      // "1", otherwise IncMultiProcWebBrowser.
      if (IndividuationParam("ShowClientBtnInRELM", "1") != "1") {
        const std::string folder = brantle::GetAppPath();
        const std::string program = win::NativePath(win::ProgramFileName("Merrowby.exe"), folder);
        std::string p = params;
        p = brantle::SetParamValue(p, "act", "6");
        p = brantle::SetParamValue(p, "Title", "#blank");
        p = brantle::SetParamValue(p, "framecode", brantle::GetRealFrameCode());
        p = brantle::SetParamValue(p, "MerrowbyMutex",
                                   std::string(kClassroomMutex) + ReplaceAll(ReplaceAll(folder, " ", "%20"), "\\", "//"));
        p = brantle::SetParamValue(p, "LearnURL", url);
        p = brantle::SetParamValue(p, "ICO", "#blank");
        if (win::CreateProcess(program, {p}, folder) == 0) {
          brantle::WriteLog("ShellExecute Err File:[" + program + "],Cmd:[" + p + "],LastErr:[" +
                            std::to_string(win::GetLastError()) + "]");
          result = false;
        }
      } else {
        IncMultiProcWebBrowser(0, url.c_str(), 0, std::string(kBRELMPageOptions).c_str(), "", "");
      }
      // The address is used up once shown. After a failed start it is kept, so the next close
      // tries again.
      if (result) brantle::SetUserConfigParam(qysbh, "BRELMWhenCloseURL", "");
    }
  } catch (const std::exception& e) {
    brantle::WriteLog(std::string("Tfrm_MainFrame.RunBRELMWhenClose err :") + e.what());
    result = false;
  } catch (...) {
    brantle::WriteLog("Tfrm_MainFrame.RunBRELMWhenClose err :");
    result = false;
  }
  brantle::WriteLog("end Tfrm_MainFrame.RunBRELMWhenClose");
  return result;
}

// The tab control stops following its attached changes first, then the other process is told, the
// host form closed and the helpers ended. An exception from the notification is only logged, so
// the remaining steps still run. A null frame skips just the tab step.
void DoMyDestory(Tfrm_MainFrame* frame) {
  if (frame && frame->pcWindows) frame->pcWindows->SetChangeAttached(false);
  try {
    Hooks().otherProcessDestroy("");
  } catch (const std::exception& e) {
    win::OutputDebugString(std::string("[Tfrm_MainFrame.DoMyDestory]") + e.what());
  } catch (...) {
    win::OutputDebugString("[Tfrm_MainFrame.DoMyDestory]");
  }
  Hooks().closeHostHandleForm();
  KillHelperProcesses();
}

// The order matters: confirm, back up, end the helpers, then ask for the pull-out. A helper still
// running from the drive would keep its files in use. Refusing the question leaves everything as
// it was.
void lblPopQelvarClick() {
  auto& h = Hooks();
  if (!h.confirm("您确定要拔出U盘吗？")) return;
  const bool panel = ShowQelvarPanel();
  const std::string frame = brantle::GetFrameAppCode();
  // A02 and A03 back up in every case; A01 does so only when the panel setting is on and both
  // run-location tests hold. Other frame codes go straight on to the pull-out.
  if (frame == "A02" || frame == "A03" ||
      (frame == "A01" && panel && brantle::ISRunAtQelvar() && brantle::ISRunAtQelvar5()))
    h.zevoDataBackup(true, "NeedWait=1;ShowBackUpProgress=True");
  std::string buffer = "ProcessName=" + win::ProgramPath() + ";";
  KillHelperProcesses();
  h.wlxPullOut(buffer);
}

// True only for the call that really started the monitor with result 0. The environment test comes
// first, so a call outside that environment does not use up the flag.
bool StartQelvarMonitor() {
  if (!(brantle::ISRunAtQelvar() || brantle::ISRunAtQelvar4())) return false;
  // The exchange sets the flag and reads its old value in one step, so of two simultaneous callers
  // just one goes on. The flag stays set whatever wlxUDiskMonit returns, and later calls return
  // false.
  if (gMonitorStarted.exchange(true)) return false;
  std::string buffer;
  buffer.reserve(1024);
  return Hooks().wlxUDiskMonit(&QelvarPulledOutProc, buffer) == 0;
}

// Tells the user if possible, closes the host form, ends the helpers and finally terminates with
// -1. Termination comes last because the clean-up has to happen before it. A null or empty text is
// replaced by a default message with the configured display name.
void OnQelvarPulledOut(const char* text) {
  auto& h = Hooks();
  std::string message = text ? std::string(text) : std::string();
  if (message.empty())
    message = "您的" + brantle::GetSysConfigParam("SysCofig", "QelvarDisplayName", "凯瓦匣") + "已被拔出，程序即将关闭！";
  bool visible = !brantle::IsSilenceMode();
  // In silence mode the message appears only if DLCS_apphandle names a window that still exists; a
  // value that yields 0 or less keeps it hidden. The rest of the shutdown is the same either way.
  if (!visible) {
    const std::int64_t host = IntValueOf(brantle::GetMainFrameDataVO().getStringParameter("DLCS_apphandle"), 0);
    visible = host > 0 && h.isWindow(static_cast<win::HWND>(host));
  }
  if (visible) h.infoBox(message);
  h.closeHostHandleForm();
  KillHelperProcesses();
  MainFrameHooks().terminate(-1);
}

void ShowQelvarDataTool() {
  auto& h = Hooks();
  std::string buffer = h.getInnerZevoDBMgrParams(0);
  // Plain concatenation, so the application path has to end with a separator.
  buffer = brantle::SetParamValue(buffer, "DefendToolPath", brantle::GetAppPath() + win::ProgramFileName("Fennick.exe"));
  h.wlxControlShow(buffer);
}

namespace {

// Lets ordinary labels act as links without a subclass of QLabel: it watches their events from
// outside and starts lblPopQelvarClick through RunHandler.
class TQelvarLinkRelay : public QObject {
 public:
  explicit TQelvarLinkRelay(QObject* parent) : QObject(parent) {}

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    // The type is tested first because the cast to QMouseEvent is valid only for mouse events.
    // Other buttons are ignored.
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
      Tfrm_MainFrame::RunHandler("lblPopQelvarClick", [] { lblPopQelvarClick(); });
    // False passes the event on, so the label still handles it as usual.
    return false;
  }
};

}  // namespace

void BindShutdownControls(Tfrm_MainFrame& frame) {
  // The frame is the parent and deletes the relay with itself. Call this once per frame: a second
  // call would install a second relay, and one click would then run the handler twice.
  auto* relay = new TQelvarLinkRelay(&frame);
  for (QLabel* label : {frame.lblPopQelvar, frame.imgPopQelvar})
    if (label) label->installEventFilter(relay);
}

}  // namespace corvell
