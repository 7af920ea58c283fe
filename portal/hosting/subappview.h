#pragma once
// The object that hosts one view of a sub-application (its main view or a child view): it
// loads the view's module, calls its init export once, its company export once per
// (sub-application, taxpayer), its show export, and its free exports. While it works it
// makes the view's sub-application current and restores the previous one on failure.
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "brantle/records.h"
#include "hosting/appcontainer.h"
#include "win/window.h"

namespace corvell {

class IFrmViewHost;
class TAppMenuNode;
class TAppViewMenuModelMaker;
class TSubAppView;

// Called by ShowView before the display: (user data, sender, the view).
using TMenuInitCallback = std::function<void(void* userData, void* sender, TSubAppView* view)>;

// The four current sub-application globals a view switches.
struct TCurSubAppState {
  brantle::TSubAppInfo* Info = nullptr;
  brantle::TDataVO* Vo = nullptr;
  std::string Path;
  std::string Code;
  static TCurSubAppState Save();
  void Restore() const;
  // The state of the record (nullptr: every field empty).
  static TCurSubAppState Of(brantle::TSubAppInfo* rec);
};

class TSubAppView : public TViewObject {
 public:
  TSubAppView(brantle::TSubAppInfo* subAppInfo, brantle::TAppViewEntity* viewEntity);
  ~TSubAppView() noexcept(false) override;
  TSubAppView(const TSubAppView&) = delete;
  TSubAppView& operator=(const TSubAppView&) = delete;

  // SubAppInfo is TViewObject's.
  brantle::TSubAppInfo* ModuleAppInfo = nullptr;
  std::string AppCode;
  brantle::TAppViewEntity* ViewEntity = nullptr;  // not owned
  brantle::ModuleRec* ModuleRec = nullptr;        // not owned
  IFrmViewHost* HostForm = nullptr;               // the single host form (may be missing)
  // The host form while it exists (it goes with the main window before the views do).
  IFrmViewHost* Host() const;
  std::uintptr_t FormHandle = 0;
  bool Initialised = false;
  bool Displayed = false;
  bool CanCallInit = true;
  bool CanCallShow = true;
  TAppMenuNode* MenuRoot = nullptr;                     // owned, freed with the view
  std::unique_ptr<TAppViewMenuModelMaker> MenuMaker;

  bool IsMainView() const;
  std::string ChildViewID() const;
  std::string ViewKey() const;

  bool ShowView(std::string& params, void* sender, std::string_view initCompanyText,
                const TMenuInitCallback& callBackMenuInit = {}, void* userData = nullptr);
  bool CallInitView();
  bool CallDisplayView(std::string& params);
  bool CallInitCompany(std::string_view initCompanyText);
  bool CallFreeView();
  bool CallFreeCompany();
  bool LoadAppModule(brantle::ModuleRec* rec);
  bool FreeView();
  void BuildMenuModel();
  std::string GetMenuPath(std::string_view funcCode) const;

 private:
  using TFreeLoader = bool (*)(std::uintptr_t, std::string&, std::string_view);
  bool CallFreeExport(TFreeLoader loader, std::string brantle::TAppViewEntity::*exportName);
  win::HWND HostHandle() const;
  bool EnsureModuleLoaded();
};

// The message of a caught exception ("unknown error" for one that is not a std::exception).
std::string ExceptionText(std::exception_ptr p);

// The view key of (code, child view id): the code, or the code, "-" and the id.
std::string SubAppViewKey(std::string_view code, std::string_view childViewId);

}  // namespace corvell
