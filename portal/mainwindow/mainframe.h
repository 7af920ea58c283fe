#pragma once
// Tfrm_MainFrame: the portal's main window, with the members start-up reads and sets.
#include <QMainWindow>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "hosting/mainframeservices.h"
#include "mainwindow/appbanner.h"
#include "win/window.h"

class QAction;
class QLabel;
class QMenuBar;
class QPushButton;
class QTabWidget;
class QTimer;
class QWidget;

namespace corvell {
class IAppBannerIntf;
}

// The class lies outside the namespace: the layer names its window class after the C++
// class as Qt knows it, "Tfrm_MainFrame".
class Tfrm_MainFrame;

namespace corvell {

// Message 1366 (in-process only): WParam is a routine `LRESULT (*)(LPARAM)`, LParam its
// argument; the routine runs on the main thread and its result is the answer.
inline constexpr win::UINT WM_RUN_MAIN_THREAD_PROC = 1366;
using TMainThreadProc = win::LRESULT (*)(win::LPARAM);

}  // namespace corvell

namespace corvell {

// The left menu's presenter on the main window: the key (the sub-application folder), the
// menu tree and the two callbacks; a refresh lists the top-level captions in the left menu.
class TMenuViewPresenter : public IMenuViewPresenter {
 public:
  void SetAppPath(const std::string& key) override { key_ = key; }
  void SetRoot(TAppMenuNode* root) override { root_ = root; }
  void SetOnMenuSelected(TMenuCallback callback) override { onSelected_ = std::move(callback); }
  void SetOnMenuClick(TMenuCallback callback) override { onClick_ = std::move(callback); }
  void Refresh() override;
  const std::string& AppPath() const { return key_; }
  TAppMenuNode* Root() const { return root_; }
  // The captions shown since the last refresh (top level of the tree).
  const std::vector<std::string>& Items() const { return items_; }
  // The menu entry was selected / clicked (the left menu calls these).
  void MenuSelected(TAppMenuNode* node) const;
  void MenuClick(TAppMenuNode* node) const;

 private:
  std::string key_;
  TAppMenuNode* root_ = nullptr;
  TMenuCallback onSelected_, onClick_;
  std::vector<std::string> items_;
};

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
  QTabWidget* pcWindows = nullptr;
  QMenuBar* mu_Main = nullptr;
  QLabel* lblNavHome = nullptr;
  QLabel* lbl_qymc_bottom = nullptr;
  QLabel* imgFootLogo = nullptr;
  QLabel* lblAppStatusBar = nullptr;
  QLabel* lblMenuCaption = nullptr;
  QPushButton* pngbtnPageClose = nullptr;
  QWidget* mnbrLeftMenu = nullptr;

  // What the container asks of the main window.
  void CloseAllWorkForms() override;
  void CloseAllWorkTabs() override;
  void ShowFormAgain(const std::string& viewKey, std::uintptr_t formHandle) override;
  void SubAppLoaded(const std::string& code) override;
  void ClearPendingMenuRefresh() override { pendingMenuRefresh.clear(); }
  void SetLeftMenuVisible(bool visible) override;
  void SetToolPanelVisible(bool visible) override;
  void HideBrowsePopup() override;
  void HideBrowserPanel() override;
  void RefreshLeftMenu() override;
  void SetCaption(const std::string& caption) override;
  win::HWND ClientPanelHandle() override;
  corvell::IMenuViewPresenter* GetMenuViewPresenter() override { return &menuPresenter_; }
  corvell::IAppBannerIntf* Banner() override { return GetAppBanner(); }

  // The command "关闭所有窗口": closes every work form that agrees to close.
  QAction* actCloseAllWindows = nullptr;
  // Sub-applications loaded since start (in order) and the codes whose menus wait for a
  // refresh.
  std::vector<std::string> loadedSubApps;
  std::vector<std::string> pendingMenuRefresh;

  // The post-start actions; for now they only stop the timer and set postStartDone.
  void tm_LoadDefaultTimer();
  // Start-up's group 31: set the timer to 100 ms and start it.
  void EnableLoadDefault();

 private:
  win::LRESULT WndProc(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp);
  std::unique_ptr<corvell::IAppBannerIntf> banner_;
  bool handlerSet_ = false;
  corvell::TMenuViewPresenter menuPresenter_;
};

namespace corvell {

using ::Tfrm_MainFrame;

// The application's main form (frm_MainFrame); nullptr before start-up created it.
Tfrm_MainFrame* MainFrame();
// Creates the main form (start-up group 15.1), publishes its handle as the core library's
// gsMainFrameHandle and hands it to the pop-up panels of the shell controls.
Tfrm_MainFrame* CreateMainFrame();

// With True sets the named event "LQMH30_SafeExit" (created with manual reset, set,
// closed). The company-file step comes with the window-enable monitor's work; the USB-key
// step never applies here.
void InvokeWLXAPIOnClose(bool flag);
// The assistant sprite is not part of this system: false.
bool IsHelpAgentEnabled();

}  // namespace corvell
