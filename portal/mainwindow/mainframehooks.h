#pragma once
// The operations of other parts of the portal that the main window calls, each behind a
// replaceable function. The defaults call the portal's own operation where it exists and
// otherwise log and answer the neutral result; tests put recording fakes in their place.
#include <functional>
#include <string>
#include <string_view>

#include "win/geometry.h"
#include "win/window.h"

class QObject;
class Tfrm_MainFrame;

namespace corvell {

class TAppMenuNode;

struct TMainFrameHooks {
  // ---- close sequence ----
  // The close question (message 101001): the answer, 3 meaning "no".
  std::function<int()> closeQuestion;
  std::function<void()> releaseInstanceMutex;
  // The environment updater: one open page closes (tab index), the recorded notices are
  // replayed, the portal closes.
  std::function<void(int tabIndex)> envUpdaterPageClosed;
  std::function<void()> envUpdaterReplayNotices;
  std::function<void()> envUpdaterPortalCloses;
  // The USB key's certificate step; answers the buffer text.
  std::function<std::string(win::HWND)> wlxAppCABack;
  std::function<int()> checkAndAutoEnableCloud;
  std::function<int()> uploadModifiyData;
  std::function<int(int, int, int)> checkCloudRegister;
  std::function<void()> freeAllViews;
  std::function<void()> autoBackupLocalDB;
  std::function<void()> writeSubAppVerInfo;
  std::function<void()> runBRELMWhenClose;
  std::function<void()> doMyDestory;
  std::function<void()> menuSkinOff;
  std::function<void()> closeAssistant;
  std::function<void(int occasion)> doExcAppOnStartup;
  std::function<void(const std::string& params)> doSyncCompanyToTVCommon;
  std::function<void()> backUpMirrorToPrivate;
  std::function<void(std::string_view text)> splashText;
  std::function<void()> closeSplash;
  std::function<void()> closeAllDBConn;
  std::function<void()> clearTempDir;
  // [Login] "Nsrsbh" of the user configuration.
  std::function<void(const std::string& nsrsbh)> saveLoginNsrsbh;
  std::function<void()> freeZevoLog;
  // Ends the process with the exit code.
  std::function<void(int exitCode)> terminate;
  // Processes pending messages; a pause of the given milliseconds with messages.
  std::function<void()> processMessages;
  std::function<void(int ms)> pause;

  // ---- window and framework ----
  std::function<void(const std::string& text)> showStatusBarInfo;
  std::function<void(win::HWND)> forceForegroundWindow;
  // Skin file values ("AppComs\Skins\SysSkin.ini" under the base application's path) and
  // whether the skin file has a key at all.
  std::function<std::string(std::string_view section, std::string_view key, std::string_view def)> skinParam;
  std::function<bool(std::string_view section, std::string_view key)> skinHasKey;
  // The individuation parameters of the base application.
  std::function<std::string(std::string_view key, std::string_view def)> individuationParam;
  // The individuation parameters of the micro portal's sub-application (the default while
  // there is no micro portal).
  std::function<std::string(std::string_view key, std::string_view def)> microPortalParam;
  // The screen work area.
  std::function<win::TRect()> workArea;
  // Runs a function with a 5,120-byte buffer (false: "ExecuteMsg" in the buffer).
  std::function<bool(win::HWND parent, std::string_view funcCode, std::string& buffer)> executeFunc;
  std::function<void(std::string_view text)> infoMsgBox;
  // The company change with the login form (log-out); true when it succeeded.
  std::function<bool(std::string& params)> reInitCompany;
  std::function<void(const std::string& params)> tellOtherProcess;
  // The company change of the caption bar's "AppChangeCompany".
  std::function<void()> changeCompany;
  std::function<bool(std::string& params, std::string& out)> filterCompanyAuthrz;
  std::function<bool(std::string& params, std::string& out)> filterUserAuthrz;
  std::function<void()> resetFuncConfigHash;
  std::function<void()> loadAppNavBarView;
  // The menu root of the base application's view (nullptr without one) and the container's
  // system-menu click.
  std::function<TAppMenuNode*()> baseAppMenuRoot;
  std::function<void(QObject* sender)> containerMenuClick;
  std::function<bool(std::string& out)> importBulletin;
  std::function<bool(std::string& out)> showBulletin;
  std::function<std::string(const std::string& a, const std::string& b)> testNetSpeed;
  std::function<void(const std::string& url)> openUrl;
  // The steps of later parts of the window's creation.
  std::function<void(const std::string& areaCode)> envUpdaterAreaCode;
  std::function<void()> startQelvarMonitor;
  // [MainView] "MaxWindowState" = "1" at creation: toggles the window state (maximises).
  std::function<void(Tfrm_MainFrame& frame)> toggleMaximized;
  // The guide trigger on or off (minimise, restore, activation).
  std::function<void(bool on)> guideTrigger;

  // ---- the post-show steps (tm_LoadDefaultTimer) ----
  // "MainFormHandle_" + frame code in the shared-memory block.
  std::function<void(win::HWND)> setMainFormHandle;
  // The container's busy flag on (TryEnterBusyState) and off (LeaveBusyState).
  std::function<void()> enterBusy;
  std::function<void()> leaveBusy;
  // The frame code (core library GetRealFrameCode).
  std::function<std::string()> frameCode;
  // The base application opened: the container registers its view host, the view is shown
  // and builds its menu model.
  std::function<void()> openBaseApp;
  // The code of the default sub-application to open after the base application ("" none):
  // the active micro portal's, else the container's default when more than one is listed.
  std::function<std::string()> defaultSubAppCode;
  std::function<void(const std::string& code)> loadDefaultSubApp;
  // The first command-line argument after the program path ("" none).
  std::function<std::string()> firstCommandLineArg;
  // A function of the base application run through the core library (result 0 = success).
  std::function<int(std::string_view funcCode, std::string& buffer)> executeFuncEx;
  std::function<std::string(std::string_view section, std::string_view key, std::string_view def)> userConfigParam;
  std::function<void(std::string_view section, std::string_view key, std::string_view value)> setUserConfigParam;
  std::function<void()> checkUpgradeOnLogin;
  std::function<void()> pluginLoader;
  std::function<void()> appAutoSetCA;
  // The environment-updater flag (the window's [SysCofig] "NeedInstallerWendlow") and the
  // running-time usage event.
  std::function<bool()> envUpdaterFlag;
  std::function<void()> gatherRuningTime;
  std::function<void()> forceResetTXMM;
  std::function<void()> phoneVerify;
  // Whether a sub-application is installed (core library GetpSubAppInfo).
  std::function<bool(std::string_view code)> subAppInstalled;
  std::function<void()> gatherInstallInfo;
  std::function<void()> gatherCustomJSNoUsedFuncodes;
  std::function<void()> trackDecryptAppCfg;
};

// The hooks in force (created with the defaults on first use).
TMainFrameHooks& MainFrameHooks();
// Puts every hook back to its default.
void ResetMainFrameHooks();

}  // namespace corvell
