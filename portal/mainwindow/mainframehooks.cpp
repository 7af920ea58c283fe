/*
 * Supplies the default behaviour behind the main window's hook table and holds the one table in
 * use. The defaults are small lambdas that forward to the core library, the container, the
 * framework, the start-up objects or Qt. They look these objects up when called, not when the
 * table is built, so the table can exist before the main window or container does; several then do
 * nothing or answer a default. Callers reach the table through MainFrameHooks and may replace
 * single entries, while ResetMainFrameHooks overwrites all of them.
 */
#include "mainwindow/mainframehooks.h"

#include <chrono>
#include <thread>

#include <QCoreApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QScreen>
#include <QUrl>

#include "brantle/config.h"
#include "brantle/frame.h"
#include "brantle/funcctrl.h"
#include "brantle/log.h"
#include "brantle/mainframeglobals.h"
#include "brantle/messages.h"
#include "brantle/msgbox.h"
#include "brantle/records.h"
#include "brantle/skin.h"
#include "cloud/cloud.h"
#include "hosting/appcontainer.h"
#include "hosting/subappview.h"
#include "hosting/usagereports.h"
#include "startup/cmdline.h"
#include "startup/compentmgr.h"
#include "startup/sharemem.h"
#include "mainwindow/assistant/pipkinhelper.h"
#include "mainwindow/guide/triggerswitch.h"
#include "mainwindow/envupdate.h"
#include "mainwindow/mainframe.h"
#include "mainwindow/shutdown.h"
#include "startup/appinitframe.h"
#include "startup/framework.h"
#include "startup/neighbours.h"
#include "startup/proxydetect.h"
#include "startup/mainblock.h"
#include "startup/singleinstance.h"
#include "startup/splashstatus.h"
#include "win/paths.h"
#include "win/process.h"

namespace corvell {
namespace {

// A field added to TMainFrameHooks needs a default here too, because calling an empty
// std::function throws std::bad_function_call. The lambdas capture nothing, so a table can be
// copied or assigned without tying it to an object's lifetime.
TMainFrameHooks DefaultHooks() {
  TMainFrameHooks h;
  h.closeQuestion = [] { return brantle::InforMsgQuestion(101001); };
  h.releaseInstanceMutex = [] { ReleaseInstanceMutex(); };
  h.envUpdaterPageClosed = [](int tabIndex) { NotifyEnvUpdateTab(tabIndex, true); };
  h.envUpdaterReplayNotices = [] { ReplayEnvUpdateNotices(); };
  h.envUpdaterPortalCloses = [] {
    brantle::WriteDebugLog("EnvUpdater: the portal closes");
    // Replays only when notices are still pending, whereas envUpdaterReplayNotices calls the
    // replay unconditionally.
    if (!EnvUpdatePendingNotices().empty()) ReplayEnvUpdateNotices();
  };
  h.wlxAppCABack = [](win::HWND window) {
    std::string buffer;
    // Sets the capacity, not the length: the callee receives an empty string with room for 5,120
    // bytes before it must reallocate.
    buffer.reserve(5120);
    brantle::WLXAppCABack(window, buffer);
    return buffer;
  };
  h.checkAndAutoEnableCloud = [] { return CheckAndAutoEnableCloud(); };
  h.uploadModifiyData = [] { return UploadModifiyData(); };
  // The check after a company switch (the export passes 0, 1, 0): Retry false, 1 or 0.
  h.checkCloudRegister = [](int, int, int) { return CheckCloudRegister(false) ? 1 : 0; };
  h.freeAllViews = [] {
    // Without a container there are no views to free, so the step is simply skipped.
    if (TAppContainer* c = GetAppContainer()) c->FreeAllViews();
  };
  h.autoBackupLocalDB = [] { AutoBackupLocalDB(); };
  h.writeSubAppVerInfo = [] { WriteSubAppVerInfo(); };
  h.runBRELMWhenClose = [] { RunBRELMWhenClose(""); };
  h.doMyDestory = [] { DoMyDestory(MainFrame()); };
  // Does nothing by default, but must still be assigned so that the call does not throw.
  h.menuSkinOff = [] {};
  h.closeAssistant = [] { GetPipkinHelper().CloseAgent(); };
  h.doExcAppOnStartup = [](int occasion) { DoExcAppOnStartup(occasion); };
  h.doSyncCompanyToTVCommon = [](const std::string& params) { DoSyncCompanyToTVCommon(params); };
  h.backUpMirrorToPrivate = [] { BackUpMirrorToPrivate(); };
  h.splashText = [](std::string_view text) { GetAppUniqInitStatus().ShowStatus(text); };
  h.closeSplash = [] { GetAppUniqInitStatus().CloseSplash(); };
  h.closeAllDBConn = [] { CloseAllDBConn(); };
  h.clearTempDir = [] { ClearZevoportalTempDir(); };
  h.saveLoginNsrsbh = [](const std::string& nsrsbh) { brantle::SetUserConfigParam("Login", "Nsrsbh", nsrsbh); };
  h.freeZevoLog = [] { brantle::FreeZevoLog(); };
  // The exit code has to be stored first, since the second call ends the process.
  h.terminate = [](int code) {
    win::SetExitCode(code);
    win::ExitOwnProcess();
  };
  // Qt events are processed only when an application object exists; sent window messages are
  // dispatched either way, so the hook also works without Qt running.
  h.processMessages = [] {
    if (QCoreApplication::instance()) QCoreApplication::processEvents();
    win::DispatchSentMessages();
  };
  // The steady clock keeps a change of the system time from stretching or cutting the wait.
  // Messages run through the hook table, so a replaced processMessages is used here too, and their
  // handlers may re-enter the caller during the pause. The sleep avoids a busy loop but makes the
  // wait a minimum: with instant handlers, 12 ms takes rounds at about 0, 5 and 10 and ends near
  // 15. Zero or a negative value returns without processing messages.
  h.pause = [](int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
      MainFrameHooks().processMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  };
  h.showStatusBarInfo = [](const std::string& text) { GetAppFrameWork().ShowStatusBarInfo(text); };
  h.forceForegroundWindow = [](win::HWND hwnd) { ForceForegroundWindow(hwnd); };
  h.skinParam = [](std::string_view section, std::string_view key, std::string_view def) {
    return brantle::GetSysSkinConfigParam(section, key, def);
  };
  h.skinHasKey = [](std::string_view section, std::string_view key) {
    return brantle::HasSysSkinConfigParam(section, key);
  };
  h.individuationParam = [](std::string_view key, std::string_view def) {
    return brantle::GetSubAppIndividuationParam(brantle::FrameTables().Const_BaseAppCode, key, def);
  };
  h.microPortalParam = [](std::string_view key, std::string_view def) {
    const brantle::TSubAppInfo* micro = brantle::GetMicroPortalInfo();
    return micro ? brantle::GetSubAppIndividuationParam(micro->SubAppCode.str(), key, def) : std::string(def);
  };
  // Falls back to 1280 by 800 at the origin when Qt reports no screen. Width and height are passed
  // instead of QRect's right() and bottom(), which lie one pixel short: x 0 with width 1920 has
  // right() 1919.
  h.workArea = [] {
    const QScreen* s = QGuiApplication::primaryScreen();
    if (!s) return win::Bounds(0, 0, 1280, 800);
    const QRect r = s->availableGeometry();
    return win::Bounds(r.x(), r.y(), r.width(), r.height());
  };
  h.executeFunc = [](win::HWND parent, std::string_view code, std::string& buffer) {
    return brantle::ExecuteFunc(parent, code, buffer);
  };
  h.infoMsgBox = [](std::string_view text) { brantle::InfoMsgBox(text); };
  h.reInitCompany = [](std::string& params) { return GetAppInitFrame().ReInitCompany(params, 1, 0, 1); };
  // Has no effect until it is replaced; the parameters are ignored.
  h.tellOtherProcess = [](const std::string&) {};
  h.changeCompany = [] {
    if (Tfrm_MainFrame* f = MainFrame()) f->DoChangeCompAction("");
  };
  h.filterCompanyAuthrz = [](std::string& params, std::string& out) {
    return GetAppCompentMgr().FilterCompanyAuthrz(params, out);
  };
  h.filterUserAuthrz = [](std::string& params, std::string& out) {
    return GetAppCompentMgr().FilterUserAuthrz(params, out);
  };
  h.resetFuncConfigHash = [] { brantle::ResetFuncConfigHash(brantle::FrameTables().Const_BaseAppCode); };
  h.loadAppNavBarView = [] {
    if (TAppContainer* c = GetAppContainer()) c->LoadAppNavBarView();
  };
  // Either the container or its base view may be missing, so callers must test the result for
  // nullptr.
  h.baseAppMenuRoot = []() -> TAppMenuNode* {
    TAppContainer* c = GetAppContainer();
    TSubAppView* view = c ? c->GetBaseAppView() : nullptr;
    return view ? view->MenuRoot : nullptr;
  };
  h.containerMenuClick = [](QObject* sender) {
    if (TAppContainer* c = GetAppContainer()) c->MainMenuItemClick(sender);
  };
  h.importBulletin = [](std::string& out) { return GetAppFrameWork().ImportBulletin(out); };
  h.showBulletin = [](std::string& out) {
    return GetAppFrameWork().ShowBulletin(brantle::GetMainFrameHandle(), out, true);
  };
  // What the call writes to out is dropped; only its return value goes back.
  h.testNetSpeed = [](const std::string& a, const std::string& b) {
    std::string out;
    return ChooseFasterUrl(a, b, out);
  };
  h.openUrl = [](const std::string& url) { QDesktopServices::openUrl(QUrl(QString::fromStdString(url))); };
  h.envUpdaterAreaCode = [](const std::string& areaCode) { StartEnvUpdater(areaCode); };
  h.startQelvarMonitor = [] { StartQelvarMonitor(); };
  h.toggleMaximized = [](Tfrm_MainFrame& frame) { frame.ToggleMaximized(); };
  h.guideTrigger = [](bool on) { GuideTrigger(on); };
  h.setMainFormHandle = [](win::HWND handle) { GetZevoShareMemory().SetMainFormHandle(handle); };
  // Entering while already busy does nothing, so enter calls are not counted here. The result of
  // TryEnterBusyState is dropped, and the caller does not learn whether the state was obtained.
  h.enterBusy = [] {
    if (!IsBusyState()) TryEnterBusyState();
  };
  h.leaveBusy = [] { LeaveBusyState(); };
  h.frameCode = [] { return brantle::GetRealFrameCode(); };
  // A failed load does not end the step: its error text, if there is one, is logged, and whether a
  // base view exists decides if anything is shown.
  h.openBaseApp = [] {
    TAppContainer* c = GetAppContainer();
    if (!c) return;
    std::string error;
    if (!c->LoadSubApp(brantle::FrameTables().Const_BaseAppCode, error) && !error.empty())
      brantle::WriteLog("tm_LoadDefaultTimer LoadSubApp: " + error);
    TSubAppView* view = c->GetBaseAppView();
    if (!view) return;
    // Both flags are cleared before ShowView, so it meets the view as neither initialised nor
    // displayed, even if loading or an earlier opening had set them.
    view->Initialised = false;
    view->Displayed = false;
    std::string params;
    view->ShowView(params, nullptr, "");
    // Comes last, after ShowView has returned.
    view->BuildMenuModel();
  };
  // The order matters: an active micro portal wins even when several sub-applications are listed.
  // With no micro portal and just one entry in the list the answer is empty. The return type is
  // written out because it cannot be deduced from the empty braces.
  h.defaultSubAppCode = []() -> std::string {
    TAppContainer* c = GetAppContainer();
    if (!c) return {};
    if (brantle::TSubAppInfo* micro = c->GetActiveMicroPortalInfo()) return micro->SubAppCode.str();
    if (brantle::FrameTables().gsSubAppInfoList.size() > 1) return c->GetDefaultSubAppCode();
    return {};
  };
  h.loadDefaultSubApp = [](const std::string& code) { GetAppFrameWork().LoadDefaultSubApp(code); };
  // The size test guards the index: a list holding only the program path has size 1 and gives an
  // empty string.
  h.firstCommandLineArg = []() -> std::string {
    const auto& args = CommandLineArgs();
    return args.size() > 1 ? args[1] : std::string();
  };
  h.executeFuncEx = [](std::string_view funcCode, std::string& buffer) {
    return brantle::ExecuteFuncEx(brantle::FrameTables().Const_BaseAppCode, funcCode, buffer);
  };
  h.userConfigParam = [](std::string_view section, std::string_view key, std::string_view def) {
    return brantle::GetUserConfigParam(section, key, def);
  };
  h.setUserConfigParam = [](std::string_view section, std::string_view key, std::string_view value) {
    brantle::SetUserConfigParam(section, key, value);
  };
  h.checkUpgradeOnLogin = [] { GetAppCompentMgr().CheckUpgradeOnLogin(); };
  h.pluginLoader = [] { GetAppFrameWork().PluginLoader(); };
  h.appAutoSetCA = [] { GetAppInitFrame().AppAutoSetCA(); };
  // Reads the window's field at each call, so a later change is seen; without a main window the
  // answer is false.
  h.envUpdaterFlag = [] {
    Tfrm_MainFrame* f = MainFrame();
    return f && f->fields.useEnvUpdater != 0;
  };
  h.gatherRuningTime = [] { GatherZevoPortalRuningTime(); };
  h.forceResetTXMM = [] { GetAppInitFrame().ForceResetTXMM(); };
  h.phoneVerify = [] { GetAppInitFrame().PhoneVerify(); };
  h.subAppInstalled = [](std::string_view code) { return brantle::GetpSubAppInfo(code) != nullptr; };
  h.gatherInstallInfo = [] { GatherZevoPortalInstallInfo(); };
  // The message text is required by the call but discarded afterwards.
  h.gatherCustomJSNoUsedFuncodes = [] {
    std::string msg;
    GetAppCompentMgr().GatherCustomJSNoUsedFuncodes(msg);
  };
  h.trackDecryptAppCfg = [] { TrackDecryptAppCfg(); };
  return h;
}

}  // namespace

// The table is built once, on the first call, and that step is thread-safe in C++. Replacing
// entries later takes no lock, so do it while no other thread is calling them. The returned
// reference stays valid after a reset, which assigns into the same object.
TMainFrameHooks& MainFrameHooks() {
  static TMainFrameHooks hooks = DefaultHooks();
  return hooks;
}

// Must not be called from inside a hook, because the assignment destroys the function object that
// is still running. Fakes installed earlier are all lost, including those a test did not mean to
// remove.
void ResetMainFrameHooks() { MainFrameHooks() = DefaultHooks(); }

}  // namespace corvell
