#pragma once
// What the container asks of the main window. The container cannot reach the window's
// class, so the program installs an implementation; until then every service does nothing
// (and the presenter is missing).
#include <functional>
#include <string>

#include "win/window.h"

class QWidget;

namespace corvell {

class IAppBannerIntf;
class TAppMenuNode;

// The left menu's presenter: the sub-application folder as its key, the menu tree's root,
// the selected and click callbacks, and a refresh that redraws the left menu.
class IMenuViewPresenter {
 public:
  using TMenuCallback = std::function<void(TAppMenuNode* node)>;
  virtual ~IMenuViewPresenter() = default;
  virtual void SetAppPath(const std::string& key) = 0;
  virtual void SetRoot(TAppMenuNode* root) = 0;
  virtual void SetOnMenuSelected(TMenuCallback callback) = 0;
  virtual void SetOnMenuClick(TMenuCallback callback) = 0;
  virtual void Refresh() = 0;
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
};
// The host form through the installed provider: created on first use when `create` is set,
// else only the existing one (nullptr once the window that held it is gone); nullptr without
// a provider.
IFrmViewHost* GetFrmViewHost(bool create = true);
void SetFrmViewProvider(std::function<IFrmViewHost*(bool create)> provider);

}  // namespace corvell
