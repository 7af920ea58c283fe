// The sub-application views, the host-form and main-window service hooks, and the
// tax-view binder until its module exists.
#include "hosting/subappview.h"

#include <chrono>
#include <exception>
#include <thread>

#include "brantle/funcctrl.h"
#include "brantle/log.h"
#include "browser/webshow.h"
#include "hosting/mainframeservices.h"
#include "hosting/zevopolymer.h"
#include "startup/paramstr.h"
#include "veyra/veyra.h"
#include "menu/menumodel.h"
#include "win/text.h"

namespace corvell {
namespace {

// Stands in while no services are set, so that callers of MainFrameServices can use the reference
// without a null test.
IMainFrameServices gNoServices;
IMainFrameServices* gServices = nullptr;
std::function<IFrmViewHost*(bool create)> gFrmViewProvider;


}  // namespace

// Rethrowing is the way to look inside an exception_ptr. A null pointer and an exception not
// derived from std::exception both end at the fixed text.
std::string ExceptionText(std::exception_ptr p) {
  try {
    if (p) std::rethrow_exception(p);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
  }
  return "unknown error";
}

// ---- main-window services and the host form ----

IMainFrameServices& MainFrameServices() { return gServices ? *gServices : gNoServices; }
void SetMainFrameServices(IMainFrameServices* services) { gServices = services; }

IFrmViewHost* GetFrmViewHost(bool create) { return gFrmViewProvider ? gFrmViewProvider(create) : nullptr; }

void SetFrmViewProvider(std::function<IFrmViewHost*(bool create)> provider) { gFrmViewProvider = std::move(provider); }

// ---- the current sub-application globals ----

TCurSubAppState TCurSubAppState::Save() {
  // The snapshot holds pointers to the record and its parameters, not copies of them, so it may be
  // restored only while that record still exists.
  const auto& h = HostState();
  return {h.gsCurSubAppInfo, h.gsCurSubAppVo, h.gsCurSubAppPath, h.gsCurSubAppCode};
}

void TCurSubAppState::Restore() const {
  auto& h = HostState();
  h.gsCurSubAppInfo = Info;
  h.gsCurSubAppVo = Vo;
  h.gsCurSubAppPath = Path;
  h.gsCurSubAppCode = Code;
  // The helper library keeps its own current code; leaving this out would let it disagree with the
  // globals.
  veyra::SetCurSubAppCode(Code);
}

TCurSubAppState TCurSubAppState::Of(brantle::TSubAppInfo* rec) {
  // An empty state is a valid one: restoring it clears the current sub-application.
  if (!rec) return {};
  const std::string code = rec->SubAppCode;
  return {rec, &rec->ParamVO, brantle::GetSubAppPath(code), code};
}

// "A01" with child "7" gives "A01-7", and "A01" with no child gives "A01". ViewKey must build the
// same form, or a view would not match its key.
std::string SubAppViewKey(std::string_view code, std::string_view childViewId) {
  std::string key(code);
  if (!childViewId.empty()) key += "-" + std::string(childViewId);
  return key;
}

// ---- TSubAppView ----

TSubAppView::TSubAppView(brantle::TSubAppInfo* subAppInfo, brantle::TAppViewEntity* viewEntity)
    : ViewEntity(viewEntity) {
  SubAppInfo = subAppInfo;
  if (subAppInfo) {
    AppCode = subAppInfo->SubAppCode;
    // The module helper's table knows every sub-application the container has a view of.
    veyra::SetSubAppModule(AppCode, brantle::GetSubAppPath(AppCode));
  }
  // A view without an entity is treated like one without a module code: it has no module record.
  const std::string moduleCode = viewEntity ? viewEntity->ViewModuleCode : std::string();
  ModuleRec = moduleCode.empty() ? nullptr : brantle::GetSubAppMoudle(moduleCode);
  if (!ModuleRec) {
    // A missing module is logged but does not stop the construction; the calls into the module
    // test ModuleRec later and answer false.
    brantle::WriteDebugLog("未找到主视图模块[" + moduleCode + "],对应的配置信息，请检查注册文件的完整性");
  } else {
    // This is the sub-application that owns the module, which need not be the one the view belongs
    // to.
    ModuleAppInfo = brantle::GetpSubAppInfo(ModuleRec->AppCode.str());
  }
  MenuRoot = new TAppMenuNode();  // the view owns its menu root
  MenuRoot->SetLevel(-1);  // the root stands for the sub-application, not a menu level
  MenuMaker = std::make_unique<TAppViewMenuModelMaker>(subAppInfo);
  // The maker works on the root through a plain pointer, so the root has to outlive it; the
  // destructor keeps that order.
  MenuMaker->SetRoot(MenuRoot);
  HostForm = GetFrmViewHost();
}

TSubAppView::~TSubAppView() noexcept(false) {
  if (IFrmViewHost* host = Host()) {
    try {
      // A failure to free the child forms must not keep the rest of the view from being released.
      host->FreeChildForms();
    } catch (...) {
    }
  }
  // Runs between freeing the child forms and deleting the menu, so whatever is handled here still
  // finds the menu objects. The destructor is noexcept(false), so an exception from here can reach
  // the caller.
  PumpMessages(1);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  MenuMaker.reset();
  delete MenuRoot;
  MenuRoot = nullptr;
}

// A main view's entity carries the application code as its ID; with any other ID it is a child
// view.
bool TSubAppView::IsMainView() const { return ViewEntity && ViewEntity->ID == ViewEntity->AppCode; }

std::string TSubAppView::ChildViewID() const { return IsMainView() || !ViewEntity ? std::string() : ViewEntity->ID; }

std::string TSubAppView::ViewKey() const {
  if (!ViewEntity || IsMainView()) return AppCode;
  return AppCode + "-" + ViewEntity->ID;
}

// HostForm only records that there was a host at construction. The provider is asked again without
// creating one, so the stored pointer itself is never used.
IFrmViewHost* TSubAppView::Host() const { return HostForm ? GetFrmViewHost(false) : nullptr; }

win::HWND TSubAppView::HostHandle() const {
  IFrmViewHost* host = Host();
  return host ? host->Handle() : 0;
}

bool TSubAppView::LoadAppModule(brantle::ModuleRec* rec) {
  if (!rec) return false;
  const std::string app = rec->AppCode, module = rec->ModuleCode;
  brantle::WriteDebugLog("begin LoadAppMoudle AppCode:" + app + ",MODULECODE:" + module);
  const bool ok = brantle::LoadAppMoudle(app, module) != nullptr;
  brantle::WriteDebugLog("End LoadAppMoudle AppCode:" + app + ",MODULECODE:" + module +
                         ",Result:" + (ok ? "true" : "false"));
  return ok;
}

bool TSubAppView::EnsureModuleLoaded() {
  if (!ModuleRec) return false;
  // The load result is ignored on purpose of the next line: the record's Loaded flag decides, and
  // a module already loaded is not loaded again.
  if (!ModuleRec->Loaded) LoadAppModule(ModuleRec);
  return ModuleRec->Loaded;
}

bool TSubAppView::CallInitView() {
  try {
    // Stands ahead of the Initialised test so that it also happens when the view is shown again.
    if (ModuleAppInfo) brantle::ResetFuncConfigHash(ModuleAppInfo->SubAppCode.str());
    if (Initialised) return true;
    if (!ModuleRec || !ViewEntity) return false;
    // The default name is written into the entity, so the export call below and later calls see
    // it.
    if (IsMainView() && ViewEntity->ExportNameInit.empty()) ViewEntity->ExportNameInit = "InitSubApp";
    // A child view with the default export shares the main view's initialisation: when that view
    // has already initialised the same module, the export is not run a second time.
    if (!IsMainView() && ViewEntity->ExportNameInit == "InitSubApp") {
      const TSubAppView* main = GetAppContainer()->FindSubAppView(ModuleRec->AppCode.str());
      if (main && main->Initialised && main->ModuleRec &&
          main->ModuleRec->ModuleCode.str() == ModuleRec->ModuleCode.str()) {
        Initialised = true;
        return true;
      }
    }
    if (!EnsureModuleLoaded()) return false;
    std::string msg;
    if (!brantle::LoadInitView(ModuleRec->Handle, msg, ViewEntity->ExportNameInit)) {
      brantle::WriteDebugLog("Call Init View err  MODULEHANDLE :" + std::to_string(ModuleRec->Handle) +
                             ",InitExportName:" + ViewEntity->ExportNameInit + ",subAppcode:" + AppCode +
                             ",Msg:" + msg);
      return false;
    }
    // The flag is set for the module's application; ShowView asks for it before it initialises the
    // company.
    brantle::CompanyGlobalCache().SetRealSubAppInitFlag(ModuleRec->AppCode.str(), true);
    Initialised = true;
    return true;
  } catch (...) {
    return false;
  }
}

bool TSubAppView::CallInitCompany(std::string_view initCompanyText) {
  if (ModuleAppInfo) brantle::ResetFuncConfigHash(ModuleAppInfo->SubAppCode.str());
  if (!ModuleRec || !ViewEntity) return false;
  if (!EnsureModuleLoaded()) return false;
  // The export runs with the module's application as the current one. The catch below swallows
  // exceptions so that the previous state is restored on failure as well as on success.
  const TCurSubAppState saved = TCurSubAppState::Save();
  bool ok = false;
  try {
    TCurSubAppState::Of(brantle::GetpSubAppInfo(ModuleRec->AppCode.str())).Restore();
    brantle::WriteDebugLog("begin CallInitCompany  AppCode: " + std::string(ModuleRec->AppCode.str()) +
                           " initCompany: " + std::string(initCompanyText));
    // The loader takes a string it can write to, so it gets a copy and the caller's text stays as
    // it was.
    std::string msg(initCompanyText);
    ok = brantle::LoadInitCompany(ModuleRec->Handle, msg, ViewEntity->ExportNameInitCompany);
    brantle::WriteDebugLog(ok ? "end CallInitCompany  End.." : "调用企业初始化方法失败，请检查。");
  } catch (...) {
    ok = false;
  }
  saved.Restore();
  return ok;
}

bool TSubAppView::CallDisplayView(std::string& params) {
  if (!ModuleRec || !ViewEntity) return false;
  if (!EnsureModuleLoaded()) return false;
  try {
    brantle::WriteDebugLog(" begin  CallDisplayView  AppCode:" + AppCode + "; TabID:" + ViewKey());
    // Once displayed, the view is brought up again by its key and the module's show export is not
    // called.
    if (Displayed) {
      MainFrameServices().ShowFormAgain(ViewKey(), FormHandle);
      return true;
    }
    bool ok = false;
    // A window view is given the host's handle to show itself in; for the other types the module
    // only supplies an address and an argument, and the page is opened from here.
    if (ViewEntity->DisplayType == brantle::TViewDisplayType::Window) {
      ok = brantle::LoadShowFrmView(AppCode, ModuleRec->Handle, HostHandle(), params, ViewEntity->ExportNameShow,
                                    ChildViewID());
    } else {
      std::string url, webArg;
      ok = brantle::LoadBrowseWebPage(AppCode, ModuleRec->Handle, url, webArg, params, ViewEntity->ExportNameShow,
                                      ChildViewID());
      if (ok && !ViewEntity->ExportNameShow.empty())
        ModuleWebShowProc(HostHandle(), url.c_str(), webArg.c_str(), reinterpret_cast<void*>(ModuleRec->Handle),
                          params.c_str());
    }
    // Set only on success, so the next call after a failed export tries it again.
    if (ok) Displayed = true;
    brantle::WriteDebugLog("End  CallDisplayView AppCode:" + AppCode + "; TabID:" + ViewKey());
    return true;
  } catch (...) {
    brantle::WriteDebugLog("CallDisplayView AppCode:" + AppCode + ",ShowExportName:" + ViewEntity->ExportNameShow +
                           ", Err: " + ExceptionText(std::current_exception()));
    return false;
  }
}

// The member pointer selects which export name of the entity is used, so both free calls share the
// checks and the catch. A module that is not loaded is not loaded just to be freed.
bool TSubAppView::CallFreeExport(TFreeLoader loader, std::string brantle::TAppViewEntity::*exportName) {
  if (!ModuleRec || !ModuleRec->Loaded || !ViewEntity) return false;
  try {
    std::string msg;
    return loader(ModuleRec->Handle, msg, ViewEntity->*exportName);
  } catch (...) {
    return false;
  }
}

bool TSubAppView::CallFreeView() {
  return CallFreeExport(brantle::LoadFreeView, &brantle::TAppViewEntity::ExportNameFree);
}

bool TSubAppView::CallFreeCompany() {
  return CallFreeExport(brantle::LoadFreeCompany, &brantle::TAppViewEntity::ExportNameFreeCompany);
}

bool TSubAppView::FreeView() {
  if (!Initialised) return true;
  bool ok = true;
  try {
    ok = CallFreeView();
  } catch (...) {
    ok = true;
  }
  // Cleared whatever the export answered, so the next CallInitView initialises the view again and
  // a second FreeView does nothing.
  Initialised = false;
  return ok;
}

// Makes the module's application current, shows the host, then initialises the view, the company
// and the menu before displaying the view. The order matters: the exports expect the globals to be
// switched, and the company step relies on the flag set by CallInitView.
bool TSubAppView::ShowView(std::string& params, void* sender, std::string_view initCompanyText,
                           const TMenuInitCallback& callBackMenuInit, void* userData) {
  const bool other = AppCode != brantle::FrameTables().Const_BaseAppCode;
  // A view without its module's record cannot become the current one.
  if (!ModuleAppInfo) return false;
  const TCurSubAppState saved = TCurSubAppState::Save();
  // The switch stays in force after a successful show and is undone at the end when a step failed;
  // a view of the base application leaves the globals alone.
  if (other) TCurSubAppState::Of(ModuleAppInfo).Restore();
  if (IFrmViewHost* host = Host(); host && ViewEntity && !ViewEntity->ExportNameShow.empty()) host->ShowHost();
  // With CanCallInit off the step counts as passed, so the view can still be displayed.
  bool ok = CanCallInit ? CallInitView() : true;
  auto& cache = brantle::CompanyGlobalCache();
  const std::string taxpayer = cache.GetCurNsrsbh();
  if (ok && !taxpayer.empty() && ModuleRec) {
    const std::string moduleApp = ModuleRec->AppCode;
    // The company step runs once for each application and taxpayer. The mark is set only after
    // success, so a failure is tried again at the next show, and it does not stop the view from
    // being displayed.
    if (cache.isSubAppInit(moduleApp) && !cache.IsSubAppCompanyInit(moduleApp, taxpayer)) {
      if (CallInitCompany(initCompanyText))
        cache.SetSubAppCompanyInit(moduleApp, taxpayer, true);
      else
        brantle::WriteDebugLog("执行DoCallInitCompany  方法失败，请检查……");
    }
  }
  // The menu callback is called even when the initialisation failed. One that throws ends the call
  // before the display step.
  if (callBackMenuInit) {
    try {
      callBackMenuInit(userData, sender, this);
    } catch (...) {
      brantle::WriteDebugLog("执行aCallBackMenuInit 回调方法失败，err:" + ExceptionText(std::current_exception()));
      return ok;
    }
  }
  // "ForceCallShow" set to "1" in the parameters overrides a CanCallShow that is off, but not a
  // failed initialisation.
  if (ok && (ReadParamValue(params, "ForceCallShow") == "1" || CanCallShow)) ok = CallDisplayView(params);
  if (!ok && other) saved.Restore();
  return ok;
}

void TSubAppView::BuildMenuModel() {
  if (!MenuMaker) return;
  // The old nodes go first, so a build that fails leaves an empty menu and not a stale one.
  MenuMaker->Clear();
  if (IsMainView()) {
    MenuMaker->BuildFromMenuList();
    return;
  }
  try {
    IMenusViewModel* model =
        GetZevoPolymer()->GetMenusView(brantle::GetSubAppPath(ViewEntity ? ViewEntity->AppCode : AppCode), ChildViewID());
    // The maker takes its own reference (given back at the next build or with the view).
    TReleaseOnExit<IMenusViewModel> release{model};
    MenuMaker->SetMenusModel(model);
    MenuMaker->BuildFromViewModel();
  } catch (...) {
  }
}

std::string TSubAppView::GetMenuPath(std::string_view funcCode) const {
  if (!MenuMaker) return {};
  const TAppMenuNode* node = MenuMaker->FindNode(funcCode);
  if (!node) return {};
  std::string path = node->GetCaption() + "=" + node->GetId();
  // Walks up to the root, whose level of -1 ends the loop and keeps it out of the path. "Query"
  // with id 12 under "Reports" with id 3 gives " >> Reports=3 >> Query=12".
  for (const TAppMenuNode* p = node->GetParent(); p && p->GetLevel() >= 0; p = p->GetParent())
    path = p->GetCaption() + "=" + p->GetId() + " >> " + path;
  return " >> " + path;
}

}  // namespace corvell
