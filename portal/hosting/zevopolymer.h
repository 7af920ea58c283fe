#pragma once
// The binding of the base application's tax-view module "01021": its six exports, offered
// to the container (child views, navigation bar, menu bar), to the sub-application views
// (menus of a child view) and to start-up (process list). Without the module or an export
// the operation answers nil or -1. A returned interface carries one reference for the
// caller.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace corvell {

class IMenusViewModel;

// A child view the tax-view module describes.
class IChildView {
 public:
  static constexpr const char* kIID = "{8624FDAD-C390-4039-B549-B36D12367C38}";
  virtual long QueryInterface(const char* iid, void** out) = 0;
  virtual int AddRef() = 0;
  virtual int Release() = 0;
  virtual void Reserved1() = 0;  // the module's own; the portal does not call it
  virtual std::string GetID() = 0;
  virtual std::string GetViewModuleCode() = 0;
  virtual int GetDisplayType() = 0;  // 0 web, other window
  virtual bool GetMenuBarVisible() = 0;
  virtual bool GetToolBarVisible() = 0;
  virtual std::string GetDefaultMenuID() = 0;
  virtual void Reserved2() = 0;  // the module's own
  virtual void Reserved3() = 0;  // the module's own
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

// The export forms of module "01021": the interface comes back through the first argument.
extern "C" {
using TInitParamsProc = int (*)(char** buffer);  // a 500-byte buffer
using TChildViewsProc = void (*)(IChildViewList** out, const char* path);
using TNavbarViewProc = void (*)(INavigatorViewModel** out, const char* path);
using TMenuBarViewProc = void (*)(IMenuBarViewModel** out, const char* path);
using TMenusViewProc = void (*)(IMenusViewModel** out, const char* path, const char* viewId);
using TSysProcessProc = void (*)(ISysProcess** out, const char* fileName);
}

inline constexpr std::string_view kTaxViewModuleCode = "01021";
inline constexpr std::size_t kInitParamsBufferSize = 500;

class TZevoPolymer {
 public:
  // Binds.
  TZevoPolymer();
  // Binds the exports of module "01021" of the base application afresh; true when the
  // module has a handle (missing exports stay nil).
  bool Bind();
  // Hands the parameter text to the module in a 500-byte buffer (cut to fit) and answers
  // the module's integer; -1 without the export.
  int InitParams(std::string& params);
  IChildViewList* GetChildViews(std::string_view path);
  INavigatorViewModel* GetNavbarView(std::string_view path);
  IMenuBarViewModel* GetMenuBarView(std::string_view path);
  IMenusViewModel* GetMenusView(std::string_view path, std::string_view viewId);
  ISysProcess* GetSysProcess(std::string_view fileName);

  std::uintptr_t ModuleHandle = 0;
  TInitParamsProc InitParamsProc = nullptr;
  TChildViewsProc ChildViewsProc = nullptr;
  TNavbarViewProc NavbarViewProc = nullptr;
  TMenuBarViewProc MenuBarViewProc = nullptr;
  TMenusViewProc MenusViewProc = nullptr;
  TSysProcessProc SysProcessProc = nullptr;
};

// The one binder, created (and bound) on first use.
TZevoPolymer* GetZevoPolymer();

// Gives back the caller's reference to an interface the module handed out when the scope
// ends (nothing for nil), errors of the module swallowed.
template <typename T>
struct TReleaseOnExit {
  T*& intf;
  ~TReleaseOnExit() {
    try {
      if (intf) intf->Release();
    } catch (...) {
    }
  }
};

}  // namespace corvell
