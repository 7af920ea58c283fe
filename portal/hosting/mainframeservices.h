#pragma once
// What the container asks of the main window. The container cannot reach the window's
// class, so the program installs an implementation; until then every service does nothing
// (and the presenter is missing).
#include <functional>
#include <string>

#include "viewmodel/navmodel.h"
#include "win/window.h"

class QMenuBar;
class QWidget;

namespace corvell {

class IAppBannerIntf;
class IBaseBannerDeal;
class IMenuBarViewModel;
class INavigatorViewModel;
class TAppMenuNode;
class TMenuBar;
class TObject;
class TPicture;
class TTavrinPopupMenu;

// The left menu's presenter: the sub-application folder, the menu tree's root, the
// selection callback (the bar item, whether it may become selected: runs the item's
// command), the execution callback (runs the item's command) and a rebuild of the left menu.
class IMenuViewPresenter {
 public:
  using TSelectCallback = std::function<void(TObject* item, bool& allowed)>;
  using TExecuteCallback = std::function<void(TObject* item)>;
  virtual ~IMenuViewPresenter() = default;
  virtual void SetAppPath(const std::string& path) = 0;
  virtual void SetRoot(TAppMenuNode* root) = 0;
  virtual void SetOnMenuSelected(TSelectCallback callback) = 0;
  virtual void SetOnMenuClick(TExecuteCallback callback) = 0;
  virtual void Refresh() = 0;
};

// The dispatcher of the banner's navigation bar: the sub-application folder, the view, the
// container's selection and click callbacks, the banner's deal interface and the system
// buttons the micro portal's settings ask for.
class INavigateDispatch {
 public:
  using TSelectCallback = std::function<void(TObject* sender, bool& canSelect)>;
  using TClickCallback = std::function<void(TObject* sender)>;
  virtual ~INavigateDispatch() = default;
  virtual void SetAppPath(const std::string& path) = 0;
  virtual void SetViewModel(INavigatorViewModel* view) = 0;
  virtual void SetOnSelected(TSelectCallback callback) = 0;
  virtual void SetOnClick(TClickCallback callback) = 0;
  virtual IBaseBannerDeal* BannerDeal() = 0;
  virtual void ApplySysButtons() = 0;
  // The action's visibility decided from its parameters (by default the action's own).
  virtual bool CheckMenuVisible(IAction* action) { return action && action->GetVisible(); }
  // Fills the banner's "more" pop-up from the actions (padding as given).
  virtual void SetPopMenuMore(TTavrinPopupMenu* popup, IActionList* actions, int padding) {}
};

// The presenter of the main window's menu bar: the sub-application folder, the view, and a
// rebuild of the menu bar from them.
class IAppMenuBarPresenter {
 public:
  virtual ~IAppMenuBarPresenter() = default;
  virtual void SetAppPath(const std::string& path) = 0;
  virtual void SetViewModel(IMenuBarViewModel* view) = 0;
  virtual void Rebuild() = 0;
  // The title over the menu bar, its left offset in pixels and the picture beside it (the
  // chosen channel's icon, or an image file; nullptr or "" clears it).
  virtual void SetTitle(const std::string& title) {}
  virtual std::string Title() { return {}; }
  virtual void SetLeftMargin(int pixels) {}
  virtual void SetImage(const TPicture* picture) {}
  virtual void LoadImageFile(const std::string& file) {}
};

class IMainFrameServices {
 public:
  virtual ~IMainFrameServices() = default;
  // Clicks the menu command "关闭所有窗口" (each work form may refuse to close).
  virtual void CloseAllWorkForms() {}
  // Removes every work tab.
  virtual void CloseAllWorkTabs() {}
  // Shows the work form of a view again in the current parent form.
  virtual void ShowFormAgain(const std::string& viewKey, std::uintptr_t formHandle) {}
  // A sub-application was loaded.
  virtual void SubAppLoaded(const std::string& code) {}
  // Forgets the pending menu-refresh list.
  virtual void ClearPendingMenuRefresh() {}
  // Shows or hides the left menu box (hiding resets the navigation caption).
  virtual void SetLeftMenuVisible(bool visible) {}
  virtual void SetToolPanelVisible(bool visible) {}
  // Hides the pop-up area of the browse control.
  virtual void HideBrowsePopup() {}
  virtual void HideBrowserPanel() {}
  virtual void CloseBulletinWindow() {}
  virtual void RefreshLeftMenu() {}
  virtual void SetCaption(const std::string& caption) {}
  // The client panel's window (0 without a window).
  virtual win::HWND ClientPanelHandle() { return 0; }
  virtual IMenuViewPresenter* GetMenuViewPresenter() { return nullptr; }
  // The window's banner (nullptr without one).
  virtual IAppBannerIntf* Banner() { return nullptr; }
  // The banner of the registered class of that name, created in place of the current one
  // when its class differs (an empty name: the current banner).
  virtual IAppBannerIntf* GetAppBanner(const std::string& typeName) { return Banner(); }
  // Fits the channel items into the bar and moves the rest into the "more" pop-up.
  virtual void ArrangeChannelBar() {}
  virtual void ApplyMessageBadgeStyle() {}
  // The tool panel and the left menu list are visible.
  virtual bool IsLeftMenuShown() { return false; }
  // The browser panel's window (0 without a window).
  virtual win::HWND BrowserPanelHandle() { return 0; }
  // The window itself, its client panel (parent of the module forms) and its main menu.
  virtual win::HWND WindowHandle() { return 0; }
  virtual QWidget* ClientPanel() { return nullptr; }
  virtual QMenuBar* MainMenu() { return nullptr; }
  virtual void ShowWindow() {}
  virtual INavigateDispatch* GetNavigateDispatch() { return nullptr; }
  virtual IAppMenuBarPresenter* GetAppMenuBarPresenter() { return nullptr; }
  // ---- What menu commands use ----
  // The menu-enabled flag (cleared while a module has disabled the left menu).
  virtual bool MenuEnabled() { return true; }
  virtual void SetWindowEnabled(bool enabled) {}
  // Message 1330: 999 while the current work form is busy.
  virtual int QueryWorkFormBusy() { return 0; }
  virtual void RefreshWorkAreaBorder() {}
  // Work tabs: activate the tab of a key (empty: the home tab), the active tab's key and
  // index (-1: none), the number of tab pages, and hide and show the active tab's form
  // again (brings it to the front).
  virtual void ActivateWorkTab(const std::string& key) {}
  virtual std::string ActiveWorkTabKey() { return {}; }
  virtual int ActiveWorkTabIndex() { return -1; }
  virtual int WorkTabPageCount() { return 0; }
  virtual void ReshowActiveWorkForm() {}
  // Sets the caption of every work tab recorded under the name (empty name: nothing).
  virtual void SetFormTabCaption(const std::string& name, const std::string& caption) {}
  // The left menu's caption label: its text (set and read back) and its left edge in pixels.
  virtual void SetMenuCaption(const std::string& text) {}
  virtual std::string MenuCaption() { return {}; }
  virtual void SetMenuCaptionLeft(int left) {}
  // The home label's caption (empty: "首页").
  virtual void SetHomeCaption(const std::string& caption) {}
  virtual void SetPageCloseEnabled(bool enabled) {}
  // Refreshes the left menu from a command's parameter text ("RefreshMenuFunccode").
  virtual void RefreshLeftMenuFrom(const std::string& params) {}
  // "AppExit", "AppLogout" or "AppChangeCompany".
  virtual void SystemAction(const std::string& name) {}
  // The left menu (nullptr without a window).
  virtual TMenuBar* LeftMenu() { return nullptr; }
  // ---- What the company operations use ----
  // The first-start and post-start-done flags, and the stored "inParam".
  virtual void SetFirstStart(bool on) {}
  virtual void SetPostStartDone(bool on) {}
  virtual void SetInParam(const std::string& text) {}
  // Sets the timer tm_LoadDefault to the interval and starts it again.
  virtual void RestartLoadDefault(int milliseconds) {}
  virtual void RestartSubWindowTimer() {}
  // Ends the sub-process hosts of this instance.
  virtual void KillSubProcMainProcesses() {}
  // Sends the recorded page notices again, and clears the flag that sends the base
  // application's product data only once.
  virtual void ReplayNotices() {}
  virtual void ResetProductDataFlag() {}
  // Enables or disables the window of a view (its key) while a company is set.
  virtual void SetViewEnabled(const std::string& viewKey, bool enabled) {}
};

// The installed services (the do-nothing ones without an installation).
IMainFrameServices& MainFrameServices();
// Installs the services (nullptr restores the do-nothing ones); the caller keeps ownership.
void SetMainFrameServices(IMainFrameServices* services);

// The single host form on which the modules place their window views.
class IFrmViewHost {
 public:
  virtual ~IFrmViewHost() = default;
  virtual win::HWND Handle() = 0;
  virtual QWidget* Widget() = 0;
  virtual void ShowHost() = 0;
  // Frees the forms placed on the host (stops at the first failure, errors swallowed).
  virtual void FreeChildForms() = 0;
  // The number of controls placed directly on the host.
  virtual int ControlCount() { return 0; }
};
// The host form through the installed provider: created on first use when `create` is set,
// else only the existing one (nullptr once the window that held it is gone); nullptr without
// a provider.
IFrmViewHost* GetFrmViewHost(bool create = true);
void SetFrmViewProvider(std::function<IFrmViewHost*(bool create)> provider);

}  // namespace corvell
