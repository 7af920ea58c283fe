#pragma once
// The binding of the base application's tax-view module "01021": its six exports, offered
// to the container (child views, navigation bar, menu bar), to the sub-application views
// (menus of a child view) and to start-up (process list). Until the module exists every
// operation answers nil or -1.
#include <string>
#include <string_view>

namespace corvell {

class IMenusViewModel;

// A child view the tax-view module describes.
class IChildView {
 public:
  virtual long QueryInterface(const char* iid, void** out) = 0;
  virtual int AddRef() = 0;
  virtual int Release() = 0;
  virtual std::string GetID() = 0;
  virtual std::string GetViewModuleCode() = 0;
  virtual int GetDisplayType() = 0;  // 0 web, other window
  virtual bool GetMenuBarVisible() = 0;
  virtual bool GetToolBarVisible() = 0;
  virtual std::string GetDefaultMenuID() = 0;
  virtual std::string GetExportNameInit() = 0;
  virtual std::string GetExportNameShow() = 0;
  virtual std::string GetExportNameFree() = 0;
  virtual std::string GetExportNameInitCompany() = 0;
  virtual std::string GetExportNameFreeCompany() = 0;

 protected:
  ~IChildView() = default;
};

// The child-view list: the main view, the child view at an index and their number.
class IChildViewList {
 public:
  virtual long QueryInterface(const char* iid, void** out) = 0;
  virtual int AddRef() = 0;
  virtual int Release() = 0;
  virtual IChildView* GetMainView() = 0;
  virtual IChildView* GetChildView(int index) = 0;
  virtual int GetCount() = 0;

 protected:
  ~IChildViewList() = default;
};

class INavigatorViewModel;
class IMenuBarViewModel;
class ISysProcess;

class TZevoPolymer {
 public:
  TZevoPolymer();
  // Binds the exports of module "01021"; true when the module has a handle.
  bool Bind();
  int InitParams(std::string& params);
  IChildViewList* GetChildViews(std::string_view path);
  INavigatorViewModel* GetNavbarView(std::string_view path);
  IMenuBarViewModel* GetMenuBarView(std::string_view path);
  IMenusViewModel* GetMenusView(std::string_view path, std::string_view viewId);
  ISysProcess* GetSysProcess(std::string_view fileName);

  void* InitParamsProc = nullptr;
  void* ChildViewsProc = nullptr;
  void* NavbarViewProc = nullptr;
  void* MenuBarViewProc = nullptr;
  void* MenusViewProc = nullptr;
  void* SysProcessProc = nullptr;
};

// The one binder, created on first use.
TZevoPolymer* GetZevoPolymer();

}  // namespace corvell
