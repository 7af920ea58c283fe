#pragma once
// Tfrm_MainFrame: the portal's main window, with the members start-up reads and sets.
#include <QMainWindow>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "hosting/mainframeservices.h"
#include "menu/menubarpresenter.h"
#include "menu/menupresenter.h"
#include "mainwindow/appbanner.h"
#include "mainwindow/chromerules.h"
#include "mainwindow/mainframelayout.h"
#include "mainwindow/mainframemsgs.h"
#include "win/window.h"

class QAction;
class QCloseEvent;
class QFrame;
class QLabel;
class QMenu;
class QMenuBar;
class QPushButton;
class QSplitter;
class QTimer;
class QToolButton;
class QWidget;
class QResizeEvent;
class QShowEvent;
class QEvent;
class QObject;

namespace corvell {
class IAppBannerIntf;
class TObject;
class TRealTime;
class IBannerBars;
class TTavrinPopupMenu;
class TTvMenuItem;
class TZoomForm;
class TTabStrip;
class TWorkFormTabs;
}

// The class lies outside the namespace: the layer names its window class after the C++
// class as Qt knows it, "Tfrm_MainFrame".
class Tfrm_MainFrame;

namespace corvell {

// Message 1366 (in-process only): with WParam 0 the core library's main-thread call
// (brantle::DLLRunMainThreadProc, LParam its call record); otherwise WParam is a routine
// `LRESULT (*)(LPARAM)` and LParam its argument. The routine runs on the main thread and its
// result is the answer.
inline constexpr win::UINT WM_RUN_MAIN_THREAD_PROC = CONST_WM_USER_RUN_IN_MAIN_THREAD;
using TMainThreadProc = win::LRESULT (*)(win::LPARAM);

}  // namespace corvell

namespace corvell {



}  // namespace corvell

class Tfrm_MainFrame : public QMainWindow, public corvell::IMainFrameServices {
  Q_OBJECT

 public:
  explicit Tfrm_MainFrame(QWidget* parent = nullptr);
  ~Tfrm_MainFrame() override;

  win::HWND Handle();

  // The banner of the type; until the banner registry exists, always the standard one.
  corvell::IAppBannerIntf* GetAppBanner(const std::string& typeName = {});

  // Flags start-up reads and sets.
  std::uint8_t firstStart = 0;
  std::uint8_t postStartDone = 0;
  bool menuEnabled = true;
  std::string inParam;

  // Controls.
  QTimer* tm_LoadDefault = nullptr;
  QWidget* pnl_Client = nullptr;
  QWidget* pnlBroswer = nullptr;
  QWidget* pnlTools = nullptr;
  QWidget* pnl_ListBox = nullptr;
  corvell::TTabStrip* pcWindows = nullptr;
  QMenuBar* mu_Main = nullptr;
  QLabel* lblNavHome = nullptr;
  QLabel* lbl_qymc_bottom = nullptr;
  QLabel* imgFootLogo = nullptr;
  QLabel* lblAppStatusBar = nullptr;
  QLabel* lblMenuCaption = nullptr;
  QPushButton* pngbtnPageClose = nullptr;
  QWidget* vuskpnlMenuBodybkg = nullptr;  // the menu body around the left menu
  corvell::TMenuBar* mnbrLeftMenu = nullptr;

  // What the container asks of the main window.
  void CloseAllWorkForms() override;
  void CloseAllWorkTabs() override;
  void ShowFormAgain(const std::string& viewKey, std::uintptr_t formHandle) override;
  void SubAppLoaded(const std::string& code) override;
  // The container before a switch: the recorded visibility requests are forgotten.
  void ClearPendingMenuRefresh() override { ClearMenuVisibleInfo(); }
  // Hides the left menu panel ("首页" becomes the navigation caption) or shows it unless the
  // work area is maximised; the remembered left-menu state takes the panel's visibility.
  void SetLeftMenuVisible(bool visible) override;
  void SetToolPanelVisible(bool visible) override;
  void HideBrowsePopup() override;
  void HideBrowserPanel() override;
  // After a sub-application or child-view switch: the recorded requests are replayed.
  void RefreshLeftMenu() override;
  // After a menu command: the recorded requests are replayed, then the parameters'
  // "RefreshMenuFunccode" runs.
  void RefreshLeftMenuFrom(const std::string& params) override { SetDelayMenuVisible(params); }
  void SetCaption(const std::string& caption) override;
  win::HWND ClientPanelHandle() override;
  corvell::IMenuViewPresenter* GetMenuViewPresenter() override { return menuPresenter_.get(); }
  corvell::TMenuViewPresenter* MenuViewPresenter() { return menuPresenter_.get(); }
  corvell::IAppMenuBarPresenter* GetAppMenuBarPresenter() override { return menuBarPresenter_.get(); }
  // The process's navigation dispatch, its window actions bound to this window.
  corvell::INavigateDispatch* GetNavigateDispatch() override;
  // The identifiers of the "more" popup's visible items, as the dispatch filled them.
  std::vector<std::string>& GetChannelItemList() { return channelItemList_; }
  // The channel bar's "more" item, hidden at first (none until a bar was bound).
  corvell::TTvMenuItem* MoreMenuItem() const { return moreMenuItem_; }
  // The banner's "more" popup (owned by the window).
  corvell::TTavrinPopupMenu* PopMenuMore = nullptr;
  // The move and resize helper (owned by the window; created with it).
  corvell::TZoomForm* ZoomForm() const { return zoomForm_; }
  // Header and banner: a press starts a move, a double click toggles the window state.
  void Img_headMouseDown(QWidget* sender, int x, int y);
  void Img_headDblClick();
  // Maximised <-> normal (writes [MainView] "MaxWindowState", switches the helper).
  void ToggleMaximized();
  // A change of the form's window state; while the window shows: normal gives 1010 x 688
  // (720 for the frames "A02" and "A03") centred on the work area, minimised minimises the
  // window, maximised fits it to the work area.
  void SetWindowState(corvell::TWindowState state);
  corvell::TWindowState FormWindowState() const { return formWindowState_; }
  // The work area as the window's bounds; the banner takes the window's width.
  void FitToWorkArea();
  // The window centred on the work area with its present size.
  void CenterOnWorkArea();
  // The banner items "ZEVO-MIN" and "ZEVO-CLOSE".
  void MinimizeApp();
  void CloseMainFrame();
  // The application was minimised: the guide's trigger is armed with false.
  void ApplicationMinimize();
  // The caption links the hide settings name are hidden, each separator with its link
  // ("hideabout" is decided once per process).
  void HideCaptionLinks();
  // The caption links from the window's right edge.
  void LayoutCaptionLinks();
  // The home label of the navigation bar: every work tab but the home tab closes, the
  // breadcrumb empties and the tab change is handled.
  void lblNavHomeClick();
  // The browser panel takes the body panel's bounds.
  void pnl_BodyResize();
  // The home label's text ("首页" for an empty one).
  void SetCurNavCaption(const std::string& text);
  // "CurNavCaption" of the main-frame bag: the home label and the breadcrumb texts while the
  // left menu shows, else "首页" (logged).
  void UpdateCurNavCaption();
  // The post-show step: the deferred events run once.
  void RunTriggerEvents();
  // "ZEVO-MAX" shows in the normal state, "ZEVO-RESTORE" in the maximised one.
  void UpdateMaxRestoreItems();
  // With the micro portal's "ShowUserAndTime" "1": the user panel with the welcome text and
  // the clock, updated every second (tmrTime).
  void ShowUserAndTime();
  // The local time the clock shows.
  std::function<std::tm()> Now;
  QTimer* tmrTime = nullptr;
  // The work-area buttons: 1 shows the maximise button at top 9 and hides the restore button
  // at top -20, 2 the reverse; any other value is only stored (fields.workAreaMode).
  void SetPageButtonsState(int state);
  void pngbtnPageMaxClick();
  void pngbtnPageResetClick();
  // Message 1329: "max" maximises the work area, anything else restores it.
  void SetWorkAreaState(const std::string& text);
  // The events deferred until after start-up (fields.triggerEvents).
  corvell::chrome::TTriggerEventLst& TriggerEvents() { return triggerEvents_; }
  corvell::TAppMenuBarPresenter* AppMenuBarPresenter() { return menuBarPresenter_.get(); }
  corvell::TMenuBar* LeftMenu() override { return mnbrLeftMenu; }
  corvell::IAppBannerIntf* Banner() override { return GetAppBanner(); }
  bool IsLeftMenuShown() override;
  win::HWND BrowserPanelHandle() override;
  win::HWND WindowHandle() override { return Handle(); }
  QWidget* ClientPanel() override { return pnl_Client; }
  QMenuBar* MainMenu() override { return mu_Main; }
  void ShowWindow() override;
  bool MenuEnabled() override { return menuEnabled; }
  void SystemAction(const std::string& name) override { DoSystemMenuAction(name); }
  void SetHomeCaption(const std::string& caption) override;
  void SetMenuCaption(const std::string& text) override;
  std::string MenuCaption() override;
  void SetMenuCaptionLeft(int left) override;
  // The work tabs as the container sees them (formTabs).
  int QueryWorkFormBusy() override;
  void ActivateWorkTab(const std::string& key) override;
  std::string ActiveWorkTabKey() override;
  int ActiveWorkTabIndex() override;
  int WorkTabPageCount() override;
  void ReshowActiveWorkForm() override;
  void SetFormTabCaption(const std::string& name, const std::string& caption) override;
  void SetPageCloseEnabled(bool enabled) override;
  // A menu command disables the window while it runs and enables it at its end.
  void SetWindowEnabled(bool enabled) override;
  void RefreshWorkAreaBorder() override { UpdateClientBorder(); }
  void CloseBulletinWindow() override { CloseDockedBulletin(); }
  // The company operations' flags and timer.
  void SetFirstStart(bool on) override { firstStart = on ? 1 : 0; }
  void SetPostStartDone(bool on) override { postStartDone = on ? 1 : 0; }
  void SetInParam(const std::string& text) override { inParam = text; }
  void RestartLoadDefault(int milliseconds) override;
  void ResetProductDataFlag() override;
  // Ends, one after the other, the sub-process hosts ("AppFrameWork\Ottermere.exe" of the
  // program folder) this process started; hosts of other processes are left alone.
  void KillSubProcMainProcesses() override;
  // The page notices the environment updater recorded, sent again.
  void ReplayNotices() override;
  // The window hosts no windows of other processes: RestartSubWindowTimer (the default)
  // changes nothing.

  // The command "关闭所有窗口": closes every work form that agrees to close.
  QAction* actCloseAllWindows = nullptr;
  // Sub-applications loaded since start (in order) and the codes whose menus wait for a
  // refresh.
  std::vector<std::string> loadedSubApps;
  std::vector<std::string> pendingMenuRefresh;

  // The post-show steps (mainframe_postshow.cpp): after start-up and after every
  // re-initialisation; occasions 10 and 11 and the plug-ins on the first pass only.
  void tm_LoadDefaultTimer();
  // Start-up's group 31: set the timer to 100 ms and start it.
  void EnableLoadDefault();

  // ---- the window's own data and controls ----
  corvell::TMainFrameFields fields;
  // The process-wide maximised state (kWindowStateNormal or kWindowStateMaximized).
  static int MaximizedState();
  static void SetMaximizedState(int state);

  QWidget* pnl_all = nullptr;
  QWidget* pnl_head = nullptr;
  QLabel* Img_head = nullptr;
  QLabel* lbl_xtmc = nullptr;
  QLabel* lbl_xtmc2 = nullptr;
  QWidget* pnlAppStatusBar = nullptr;
  QLabel* imgAppStatusBar = nullptr;
  QLabel* lblAbout = nullptr;
  QLabel* imgPopQelvar = nullptr;
  QLabel* lblPopQelvar = nullptr;
  QLabel* lblTelMe = nullptr;
  QLabel* lblReg = nullptr;
  QWidget* sbar = nullptr;
  QWidget* pnlBannerArea = nullptr;
  QFrame* pnlBoarder = nullptr;
  QWidget* pnlCompanyChange = nullptr;
  QWidget* pnlAppEdge = nullptr;
  QWidget* pnlAppCaption = nullptr;
  QLabel* imgAppCaption = nullptr;
  QLabel* lblAppUserInfo = nullptr;
  QLabel* lblPopupAffiche = nullptr;
  QLabel* lblLongOut = nullptr;
  QLabel* lblHelp = nullptr;
  QLabel* lblExit = nullptr;
  QLabel* lblDeveloperURL = nullptr;
  // The separators: lblLink with lblExit, lblSeparate4 with lblLongOut, lblSeparate2 with
  // lblHelp, lblSeparate with lblDeveloperURL (caption panel), lblSeparate3 with lblAbout
  // (status bar).
  QLabel* lblLink = nullptr;
  QLabel* lblSeparate = nullptr;
  QLabel* lblSeparate2 = nullptr;
  QLabel* lblSeparate3 = nullptr;
  QLabel* lblSeparate4 = nullptr;
  QWidget* pnl_Body = nullptr;
  QSplitter* AppSplitter = nullptr;
  QWidget* AppSplitterArrow = nullptr;
  QWidget* pnl_ClientParent = nullptr;
  QLabel* imgERWM = nullptr;
  QWidget* pnlMenuRightMergin = nullptr;
  // The left area around the left menu (styled by the menu-bar presenter).
  QWidget* pnlMenuHeader = nullptr;
  QWidget* pnlMenuCaption = nullptr;
  QLabel* imgMenuLogo = nullptr;
  QWidget* pngbtnMenuCaptionTip = nullptr;
  QLabel* imgMenuCaptionBottom = nullptr;
  QLabel* imgLeftBarBack = nullptr;
  QWidget* pnlMenuTempLeft = nullptr;
  corvell::TMenuBottomPanel* pnlMenuBottom = nullptr;
  QWidget* pnlMenuBottomClient = nullptr;
  QWidget* pngbtnMenuResize = nullptr;
  QWidget* vuskpnlERWM = nullptr;
  QWidget* pnl_MultTab = nullptr;
  QWidget* tsFirstPage = nullptr;
  QLabel* pnl_status = nullptr;
  QFrame* pnlNavBar = nullptr;
  QWidget* pnlNavFuncMenusArea = nullptr;
  QLabel* lblNavFuncMenuCaptions = nullptr;
  QPushButton* pngbtnPageMax = nullptr;
  QPushButton* pngbtnPageReset = nullptr;
  // The same two buttons beside the status panel of the tab strip.
  QPushButton* pngbtnStatusPageMax = nullptr;
  QPushButton* pngbtnStatusPageReset = nullptr;
  QWidget* pnlRightUser = nullptr;
  QLabel* lblUsr = nullptr;
  QLabel* lblCurTime = nullptr;
  QWidget* cbHelp = nullptr;
  QWidget* tbHelp = nullptr;
  QToolButton* tbtnHelp = nullptr;
  QWidget* pnlGuide = nullptr;
  QSplitter* HelpSplitter = nullptr;
  QWidget* pnlHelpInfo = nullptr;
  QWidget* wbHelp = nullptr;
  QLabel* pnlHelpTitle = nullptr;
  QWidget* pnl_Menu = nullptr;
  QWidget* pnl_MenuTop = nullptr;
  QWidget* tbMainMenu = nullptr;
  QTimer* tmrcheckSvrTime = nullptr;
  // The left list's width before the skin's right margin was added (its tag).
  int listBoxTag = 0;

  // Creation steps (run by the constructor) and the skin (also message 1303).
  void FormCreate();
  void ApplySkin();
  void FormShow();
  void FormResize();
  void FormActivate();
  void AppRestore();
  // The status bar: "n|text" (message 1304) and the user label (1328).
  void SetStatusText(const std::string& text);
  void SetUserInfoText(const std::string& text);
  std::string StatusPanelText(int index) const;
  void CollapseCompanyPanel();
  void MaxWorkArea(const std::string& mode);
  // Hides the bulletin window when it is docked on the work area (errors ignored).
  void CloseDockedBulletin();
  // The help pane.
  void ShowHelpPage(const std::string& page);
  void SetHelpPaneShown(bool shown);
  void ShowHelpPane(bool hasHelp, const std::string& page);
  std::string HelpPageUrl() const { return helpUrl_; }
  // The splitters: the left list's width (at most 300) and the help pane's size (below 173;
  // false when refused).
  void MoveAppSplitter(int listWidth);
  int LeftListWidth() const { return leftListWidth_; }
  bool MoveHelpSplitter(int size);
  void ToggleLeftList();
  // Window frame and state.
  int EdgeHitTest(int x, int y) const;
  void EdgeMouseDown(int x, int y);
  void CaptionMouseDown(bool rightButton);
  void CaptionDoubleClick();
  void MaximizeToWorkArea();
  void MarkNormalState();
  // WM_SYSCOMMAND: 61431 + hit code resizes from those edges, 61463 moves.
  void SysCommand(int command);
  // Caption-bar commands.
  void DoSystemMenuAction(const std::string& name);
  void AppLogout();
  void ExecHelpFunc();
  void ExecAboutFunc();
  void OpenDeveloperURL();
  void RefreshRights();
  void BulletinCommand(const std::string& text);
  void RefreshSkin();
  // The close sequence; canClose is the answer.
  void FormCloseQuery(bool& canClose);
  // The system commands sent to the window (recorded for inspection), the last one.
  int LastSysCommand() const { return lastSysCommand_; }
  // Runs an event handler of the window or its controls: an exception is logged as
  // "系统异常:" + message + ";ThreadId:" + thread id and goes no further.
  static void RunHandler(const char* name, const std::function<void()>& fn);

  // ---- function execution (mainframe_funcexec.cpp) ----
  // BEGIN function execution
  // A function request of a module or another process (1360): 0 done, -1 failed or refused.
  int DoExecuteFuncEx(const std::string& request);
  // The command line's function (2313 and the post-show step); an empty text takes the
  // command line kept in the main-frame bag.
  void DoExecuteCmdLineFunc(const std::string& request);
  // The operation a second instance or a re-login asks for.
  void DoLocateOperation(const std::string& request);
  // A web page's function by address (3127); always 0.
  int DoExecuteURLFunc(const std::string& request);
  // 3031 from this process: the text holds the decimal address of a page record.
  void ShowWebPageRecord(const std::string& text);
  // The banner's settings item: a channel or menu-bar item, a pop-up item or a bare
  // execution model; any other sender does nothing.
  void ExecuteSettingFunc(corvell::TObject* sender);
  // The breadcrumb label, the two-dimensional-code picture and the real-name link.
  void lblNavFuncMenuClick(QLabel* label);
  void imgERWMClick();
  void imgERWMMouseMove();
  void lblRegClick();
  // Before the post-show steps: false ends the program.
  bool CheckCooperativeDBAccess();
  // The work area's border follows the left list (none while it is hidden).
  void UpdateClientBorder();
  // The sub-application the settings function last ran for ("" none).
  std::string lastSettingsSubApp;
  // Binds the clicks of the two-dimensional-code picture, the real-name link and the
  // breadcrumb labels to the handlers above (run once at creation).
  void BindFuncExecControls();
  // END function execution

  // ---- menu visibility and the left menu (mainframe_menus.cpp) ----
  // BEGIN menu visibility
  // Message 1314: the request is recorded (pendingMenuRefresh) and applied to the shown
  // menu tree and the left menu bar ("code" + one character + state digit, ";"-separated).
  void SetMenuVisibleInfo(const std::string& text);
  void ClearMenuVisibleInfo() { pendingMenuRefresh.clear(); }
  // Replays the requests recorded at its start (the left menu bar hidden meanwhile), empties
  // the list, then runs "RefreshMenuFunccode" of the parameters when given.
  void SetDelayMenuVisible(const std::string& params);
  // Message 1362: the additional applications, the navigation bar, the message badge's style
  // and the current application's menus again.
  void ReloadAppMenus();
  // Selects the first visible left-menu item whose command runs that function (execution
  // mode 1, "funccode" ignoring case); hidden items are skipped with their sub-items.
  void SelectLeftMenuByFuncCode(const std::string& funcCode);
  // The first left-menu item whose name's first "|" column is the tab name; none for "".
  corvell::TTvMenuItem* FindLeftMenuItemByName(const std::string& tabName);
  // The left menu's maximum height from the body panel, less the bottom and code panels.
  void vuskpnlMenuBodybkgCanResize();
  // The system-menu button (a bar item of a TMenuBar or the banner's PNG button): the base
  // application's menu tree and the fixed actions, built at the first use.
  void ShowSystemMenu(corvell::TObject* sender);
  QMenu* pm_system = nullptr;
  // END menu visibility

  // ---- channel bar, badges and the message button (mainframe_channel.cpp,
  // mainframe_msgcenter.cpp) ----
  // Distributes the channel items between the bar and the "more" popup.
  void ArrangeChannelBar() override;
  // The "more" item: the popup shows when the banner allows it.
  void MoreChannelItemClick();
  void ShowMoreChannelPopup();
  // Every 1,500 ms while the popup shows: the cursor over another widget of this process
  // (not the popup, not the bar's parent) ends the popup as an outside click; over no widget
  // of this process the popup closes and the timer stops.
  void tmrSpyPopTimer();
  QTimer* tmrSpyPop = nullptr;
  // The widget under the mouse cursor (QApplication::widgetAt; replaceable by tests).
  std::function<QWidget*()> WidgetUnderCursor;
  // Message 1363: "MENUID", "MESSAGE", "VISIBLE" (only "1" acts).
  void SetChannelBadge(const std::string& params);
  // The message item's badge style from the navigation view's "ZEVO-MESSAGE" action.
  void ApplyMessageBadgeStyle() override;
  // The remembered message item ("ZEVO-MESSAGE") while it is still an item of a banner bar.
  corvell::TTvMenuItem* MessageMenuItem();
  // The badge picture file last chosen by ApplyMessageBadgeStyle ("" before).
  const std::string& BadgePictureFile() const { return badgePictureFile_; }
  // The unread-message popup under a bar item (the popup itself is not built yet: logged).
  void ShowMessagePopupAtItem(corvell::TTvMenuItem* item);
  // Messages 2312 and 3075, FormShow and the post-show step: the login values (operation 8)
  // and the parameters with "mainWnd" (operation 9) to the message centre.
  void RefreshMessageCenter(const std::string& params);
  // The post-show step's thread: registers the callbacks and sets the first unread count.
  void StartMessageThread();
  // The window's end: both callbacks are unregistered (operations 18 and 20).
  void UnregisterMessageCenter();

  // ---- company switch and second-instance commands (mainframe_company.cpp,
  // mainframe_locate.cpp) and the clock check (mainframe_clock.cpp) ----
  // The operator's company switch (system menu, banner, second instance): true when done or
  // nothing to do (also when the re-initialisation failed or was cancelled), false when the
  // container was busy or an exception was raised.
  bool DoChangeCompAction(const std::string& params);
  // A second instance's command line (3030, 3022): token, host handles, company, function.
  void LocateOperatorAction(const std::string& commandLine);
  // tmrAsync (1,000 ms, enabled by the post-show steps): the asynchronous company check of
  // message 2320.
  void tmrAsyncTimer();
  QTimer* tmrAsync = nullptr;
  // Message 2322: "RDCJNSRSBH" := the current company's taxpayer number; 0, -1 on exception.
  int GetCurNsrsbh(std::string& request);
  // The banner items "ZEVO-GDDZFPReLogin" and "ZEVO-GOTOA01".
  void ReLoginWithGDAccount();
  void GotoA01Frame();
  // A modal form of the application opens or closes (silent mode with a host window).
  void ApplicationModalBegin();
  void ApplicationModalEnd();
  // tmrcheckSvrTime: ends the program when the local date moved more than the check span
  // away from the real-time clock, which counts from the login time.
  void tmrcheckSvrTimeTimer();
  std::shared_ptr<corvell::TRealTime> realTime;
  // Creates tmrAsync, binds both company timers and the modal-form events (creation).
  void CreateCompanyTimers();

  // ---- the message interface (mainframe_msgs.cpp) ----
  // BEGIN message interface
  // Message 3074: menus-enabled, the left menu and the banner's channel bar follow.
  void SetMenusEnabled(bool enabled);
  // END message interface

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls();
  void ExecNamedFunc(const char* key);
  win::LRESULT WndProc(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp);
  std::string statusTexts_[5];
  std::string helpUrl_;
  int lastSysCommand_ = 0;
  bool resizing_ = false;
  int leftListWidth_ = 195;
  int arrowState_ = 0;  // the collapse arrow: 0 normal, 1 hover, 2 pressed
  std::unique_ptr<corvell::IAppBannerIntf> banner_;
  bool handlerSet_ = false;
  bool navHooksBound_ = false;  // the navigation hooks point at this window
  std::vector<std::string> channelItemList_;
  bool IsListedChannelItem(const std::string& name) const;
  bool IsMRWYBanner() const;
  std::string badgePictureFile_;
  corvell::TTvMenuItem* moreMenuItem_ = nullptr;
  class TBannerBarsOfFrame;
  void SetUpBanner();
  std::string bannerClassName_;
  std::unique_ptr<corvell::IBannerBars> bannerBars_;
  corvell::TZoomForm* zoomForm_ = nullptr;
  corvell::chrome::TTriggerEventLst triggerEvents_;
  bool forWorkAreaMessage_ = false;  // SetWorkAreaState runs a button handler
  corvell::TWindowState formWindowState_ = corvell::TWindowState::wsNormal;
  std::unique_ptr<corvell::TMenuViewPresenter> menuPresenter_;
  std::unique_ptr<corvell::TAppMenuBarPresenter> menuBarPresenter_;

 public:
  // The work-form tabs over pcWindows (created with the window).
  std::unique_ptr<corvell::TWorkFormTabs> formTabs;
};

namespace corvell {

using ::Tfrm_MainFrame;

// The application's main form (frm_MainFrame); nullptr before start-up created it.
Tfrm_MainFrame* MainFrame();
// Creates the main form (start-up group 15.1), publishes its handle as the core library's
// gsMainFrameHandle and hands it to the pop-up panels of the shell controls.
Tfrm_MainFrame* CreateMainFrame();

// With True runs the company writer with "RecordLoginNsr=0" and sets the named
// manual-reset event "LQMH30_SafeExit" (created or opened, set, closed); in every case,
// when the static "EXECDEVICETYPE" names the USB-key kind (the static "QelvarDeviceType",
// default "QELVARDEVICE", case ignored), runs the key's mirror backup.
void InvokeWLXAPIOnClose(bool flag);
// Clears the flag that makes the environment-updater notice send the base application's
// product data only once.
void ResetEnvUpdateBaseFlag();
bool EnvUpdateBaseFlag();
void SetEnvUpdateBaseFlag(bool on);
// Whether the assistant is enabled (mainwindow/assistant/pipkinhelper.h).
bool IsHelpAgentEnabled();
// The message item's own hint saved while a message title shows ("" none); tests reset it.
std::string SavedMessageHint();
void ResetSavedMessageHint();
// Forgets the process's decision on hiding the about link (tests: the next decision reads
// the settings again).
void ResetHideAboutDecision();

}  // namespace corvell
