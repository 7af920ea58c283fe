// The container's life, its lookups, the micro-portal helpers and the busy guard.
#include "hosting/appcontainer.h"

#include <exception>
#include <stdexcept>

#include "brantle/config.h"
#include "brantle/frame.h"
#include "brantle/funcctrl.h"
#include "brantle/log.h"
#include "brantle/splash.h"
#include "brantle/versioncmp.h"
#include "startup/commonfuncs2.h"
#include "hosting/subappview.h"
#include "hosting/zevopolymer.h"
#include "menu/menumodel.h"
#include "win/debugout.h"
#include "win/paths.h"
#include "win/text.h"

namespace corvell {
namespace {

// Appended to a sub-application code to form the key of its main-view entity: code "X" is stored
// under "X_MainAPPView_Entity".
constexpr std::string_view kMainViewEntitySuffix = "_MainAPPView_Entity";

bool gBusy = false;
std::function<void()> gMessagePump;
std::function<void()> gWindowTeardown;
// Owned here: GetAppContainer creates the object and FreeAppContainer deletes it.
TAppContainer* gContainer = nullptr;

// Cuts after the last separator of either kind, so "a\b/c.exe" gives "c.exe". A path without a
// separator comes back whole, and one that ends in a separator gives "".
std::string FileNameOf(std::string_view path) {
  const std::size_t p = path.find_last_of("/\\");
  return std::string(p == std::string_view::npos ? path : path.substr(p + 1));
}

}  // namespace

// ---- TObjectHashTable ----

TObjectHashTable::~TObjectHashTable() {
  // A destructor is noexcept by default, so an exception that left it would end the program.
  // Callers who need to know of a failure call FreeObjects themselves first.
  try {
    FreeObjects();
  } catch (...) {
  }
}

// A replaced object keeps its place in the order. The slot gets the new pointer before the old
// object is deleted, so the table is already correct if that destructor raises, and storing the
// same pointer again frees nothing.
TViewObject* TObjectHashTable::Add(std::string_view key, TViewObject* object) {
  for (auto& item : items_) {
    if (item.first == key) {
      TViewObject* old = item.second;
      item.second = object;
      if (old != object) delete old;
      return object;
    }
  }
  items_.emplace_back(std::string(key), object);
  return object;
}

TViewObject* TObjectHashTable::Find(std::string_view key) const {
  for (const auto& item : items_)
    if (item.first == key) return item.second;
  return nullptr;
}

TViewObject* TObjectHashTable::At(int index) const {
  return index >= 0 && index < Count() ? items_[static_cast<std::size_t>(index)].second : nullptr;
}

void TObjectHashTable::Remove(std::string_view key) {
  for (auto it = items_.begin(); it != items_.end(); ++it) {
    if (it->first != key) continue;
    TViewObject* v = it->second;
    // The entry leaves the table before the delete, so a raising destructor cannot leave a
    // dangling pointer behind. The erase invalidates the iterator, which is why the loop ends
    // here.
    items_.erase(it);
    delete v;
    return;
  }
}

void TObjectHashTable::FreeObjects() {
  // The objects move to a local list first: a destructor that looks into the table finds it empty
  // and cannot disturb this loop. The clear is needed because a moved-from vector has no promised
  // content.
  auto items = std::move(items_);
  items_.clear();
  std::exception_ptr first;
  for (auto& item : items) {
    try {
      delete item.second;
    } catch (...) {
      if (!first) first = std::current_exception();
    }
  }
  if (first) std::rethrow_exception(first);
}

void TObjectHashTable::FreeObjectsOf(const brantle::TSubAppInfo* rec) {
  std::vector<TViewObject*> freed;
  // Only collects and removes; the deletes follow once the list is consistent again, so no
  // destructor runs in the middle of erase_if. Entries holding a null object stay.
  std::erase_if(items_, [&](const auto& item) {
    if (!item.second || item.second->SubAppInfo != rec) return false;
    freed.push_back(item.second);
    return true;
  });
  std::exception_ptr first;
  for (TViewObject* v : freed) {
    try {
      delete v;
    } catch (...) {
      if (!first) first = std::current_exception();
    }
  }
  if (first) std::rethrow_exception(first);
}

// ---- globals ----

THostState& HostState() {
  // Never deleted, so the reference stays valid even while static objects are destroyed at program
  // end.
  static THostState* state = new THostState();
  return *state;
}

bool TryEnterBusyState() {
  // The mark is a flag and not a count. A caller that got false must not call LeaveBusyState, or
  // it would end the busy state of the caller that holds it.
  if (gBusy) {
    brantle::SplashStatus("系统正忙，请稍候重试...");
    return false;
  }
  gBusy = true;
  return true;
}

void LeaveBusyState() {
  gBusy = false;
  brantle::CloseSplash();
}

bool IsBusyState() { return gBusy; }

void PumpMessages(int n) {
  if (!gMessagePump) return;
  for (int i = 0; i < n; ++i) gMessagePump();
}

void SetMessagePump(std::function<void()> pump) { gMessagePump = std::move(pump); }

void SetContainerWindowTeardown(std::function<void()> teardown) { gWindowTeardown = std::move(teardown); }

TAppContainer* GetAppContainer() {
  // The pointer is set only after the constructor returns, so nothing the constructor runs may
  // call this function: it would start a second container.
  if (!gContainer) gContainer = new TAppContainer();
  return gContainer;
}

void FreeAppContainer() {
  TAppContainer* c = gContainer;
  // Cleared before the delete, so code running during the destruction cannot reach the
  // half-destroyed container through the global.
  gContainer = nullptr;
  delete c;
}

// ---- life ----

TAppContainer::TAppContainer() {
  auto& t = brantle::FrameTables();
  auto& h = HostState();
  // 1, 2.
  Banners.clear();
  CurAppCfg.AppName = FileNameOf(win::ProgramPath());
  CurAppCfg.AppFrameCode = brantle::GetFrameAppCode();
  CurAppCfg.IsCurrent = true;
  BaseAppCode = t.Const_BaseAppCode;
  BaseAppProductCode = t.gsBaseAppProductCode;
  // 3.
  MultiTab = brantle::GetSysConfigParam("SysCofig", "MultiTab", "0") == "1";
  // 4. The main-frame handle is the window's: a window made before the container keeps it.
  h.gsCurSubAppVo = nullptr;
  h.gsCurSubAppParentForm = nullptr;
  h.gsMainFrameParentForm = nullptr;
  h.gsCurSubAppInfo = nullptr;
  t.gsMicroPortalInfo = nullptr;
  // These pointers refer to records owned by the list, so they are dropped before the list is
  // emptied below.
  t.gsDefaultMicroPortalInfo = nullptr;
  // 5: fresh tables.
  t.gsSubAppInfoList.clear();
  t.gs3rdAppInfoList.clear();
  t.gsAppFuncHash.Clear();
  t.gsAppMainViewCfgHash.Clear();
  h.gsFormTabsList.clear();
  h.gsActiveTabPageIndex = -1;
  t.gsSubInfoIndexs.clear();
  t.gs3rdInfoIndexs.clear();
  SubAppViews = std::make_unique<TObjectHashTable>();
  LoadedDescriptors.Clear();
  // 6.
  h.gsCurSubAppPath.clear();
  h.gsCurSubAppCode.clear();
  h.gsCurFuncCode.clear();
  h.gsPathEnvironment.clear();
  h.gbNetConnect = false;
  // 7: the main-frame, user and company bags are the core library's and live for the run.
  // The menu model's ways into the container: check functions and the flat menu.
  corvell::SetMenuRightsHooks({[this](std::string_view funcCode, std::string& params) {
                                 return ExecuteDiffAppsFunc("", funcCode, params, true, false);
                               },
                               [] {
                                 // The micro portal's "ProductType" parameter ("" without one).
                                 const brantle::TSubAppInfo* micro = brantle::FrameTables().gsMicroPortalInfo;
                                 return micro ? micro->ParamVO.getStringParameter("ProductType") : std::string();
                               }});
  corvell::CreateSimpleMenuMaker(
      {[this](std::string_view code, std::string_view viewId) -> brantle::TSubAppInfo* {
         TSubAppView* view = GetSubAppView(code, viewId);
         return view ? view->SubAppInfo : nullptr;
       },
       [](std::string_view folder, std::string_view viewId) { return GetZevoPolymer()->GetMenusView(folder, viewId); },
       [this](std::string& data) { return GetNavbarMenuData(data); }});
}

TAppContainer::~TAppContainer() {
  auto& t = brantle::FrameTables();
  auto& h = HostState();
  // The menu maker and the rights hooks hold callbacks that capture this container, so both are
  // withdrawn before anything they could reach is released.
  corvell::FreeSimpleMenuMaker();
  corvell::SetMenuRightsHooks({});
  // An exception from an unguarded step ends the sequence and is logged. Steps whose failure must
  // not keep the later ones from running have a guard of their own inside.
  try {
    // 1.
    Banners.clear();
    // 2, 3: the main window, its work forms and the bulletin window.
    if (gWindowTeardown) gWindowTeardown();
    // 4.
    if (!h.gsPathEnvironment.empty()) {
      std::vector<std::string> folders;
      SplitToList(h.gsPathEnvironment, ";", folders);
      for (const auto& f : folders)
        if (!win::Trim(f).empty()) RemoveFromPathEnv(win::Trim(f));
      h.gsPathEnvironment.clear();
    }
    // The views, the bar views and the menus they hold point into the records and into the
    // modules of the records: they go first, while both still exist.
    ReleaseBarViews();
    try {
      // A view that fails to free is only logged: FreeObjects has by then deleted the other views
      // too, and the records can still be released.
      FreeSubAppViewHash();
    } catch (const std::exception& e) {
      win::OutputDebugString(std::string("[FreeSubAppViewHash]") + e.what());
    } catch (...) {
      win::OutputDebugString("[FreeSubAppViewHash]");
    }
    // 5. The pointers into the list go with it.
    h.gsCurSubAppInfo = nullptr;
    h.gsCurSubAppVo = nullptr;
    t.gsMicroPortalInfo = nullptr;
    t.gsDefaultMicroPortalInfo = nullptr;
    if (t.gsMainFrameInfo) {
      // Cleared only when it points to a record of this list; a main-frame record held elsewhere
      // keeps its pointer.
      for (const auto& rec : t.gsSubAppInfoList)
        if (rec.get() == t.gsMainFrameInfo) t.gsMainFrameInfo = nullptr;
    }
    // Records go in reverse order of the list. Each call leaves a null pointer in its slot, and
    // the clear afterwards removes the empty slots.
    for (auto it = t.gsSubAppInfoList.rbegin(); it != t.gsSubAppInfoList.rend(); ++it) FreeSubAppInfo(*it);
    t.gsSubAppInfoList.clear();
    // 7.
    try {
      for (auto it = t.gs3rdAppInfoList.rbegin(); it != t.gs3rdAppInfoList.rend(); ++it) Free3rdAppInfo(*it);
    } catch (...) {
    }
    t.gs3rdAppInfoList.clear();
    // 8.
    t.gs3rdInfoIndexs.clear();
    t.gsSubInfoIndexs.clear();
    // 9.
    t.gsAppFuncHash.Clear();
    t.gsAppMainViewCfgHash.Clear();
    // 10.
    LoadedDescriptors.Clear();
    // 11: the function controller forgets its caches (the module records released in step
    // 5 closed their libraries).
    brantle::FreeControler();
    // 12.
    brantle::GetMainFrameDataVO().clear();
    // 13.
    h.gsFormTabsList.clear();
  } catch (const std::exception& e) {
    brantle::WriteDebugLog(std::string("[TAppContainer.Destroy]") + e.what());
  } catch (...) {
    brantle::WriteDebugLog("[TAppContainer.Destroy]");
  }
}

// Closes the library of each module before destroying the module's record, last module first, and
// leaves the caller's pointer null. Each stage has its own guard, so a failure in one does not
// keep the record from being freed. A null record is accepted.
void TAppContainer::FreeSubAppInfo(std::unique_ptr<brantle::TSubAppInfo>& rec) {
  if (!rec) return;
  try {
    for (auto it = rec->Modules.rbegin(); it != rec->Modules.rend(); ++it) {
      auto& m = *it;
      if (m) brantle::FreeModuleLibrary(*m);
      m.reset();
    }
  } catch (...) {
  }
  try {
    rec->Modules.clear();
  } catch (...) {
  }
  try {
    rec->FuncConfigs.clear();
  } catch (...) {
  }
  try {
    rec->MenuPosConfigs.clear();
  } catch (...) {
  }
  rec.reset();
}

void TAppContainer::Free3rdAppInfo(std::unique_ptr<brantle::TSubAppInfo>& rec) { rec.reset(); }

void TAppContainer::FreeSubAppViewHash() {
  // Both pointers refer to views about to be deleted, so they go first. SubAppViews is null from
  // the move onwards, also while the view destructors run, and this method does not create a new
  // table. An exception from a view passes to the caller.
  CurSubAppView = nullptr;
  CurChildView = nullptr;
  auto views = std::move(SubAppViews);
  if (views) views->FreeObjects();
}

// ---- lookups ----

bool TAppContainer::HasOtherWorkTabs() const { return HostState().gsFormTabsList.size() > 1; }

// Picks by falling preference: the first micro portal, whatever its Enabled and Visible say, then
// the first enabled and visible record other than the base, then the first merely visible one,
// then the base. With the base, a visible but disabled B and a visible and enabled C, the answer
// is C; without C it is B.
std::string TAppContainer::GetDefaultSubAppCode() const {
  const auto& t = brantle::FrameTables();
  const std::string base = t.Const_BaseAppCode;
  if (t.gsSubAppInfoList.size() == 1) return base;
  for (const auto& rec : t.gsSubAppInfoList)
    if (rec->MicroPortal) return rec->SubAppCode;
  for (const auto& rec : t.gsSubAppInfoList)
    if (rec->SubAppCode.str() != base && rec->Enabled && rec->Visible) return rec->SubAppCode;
  for (const auto& rec : t.gsSubAppInfoList)
    if (rec->SubAppCode.str() != base && rec->Visible) return rec->SubAppCode;
  return base;
}

bool TAppContainer::CheckFrameVersion(std::string_view codeArg, std::string& subAppVersion,
                                      std::string& frameVersion, std::string& frameLowVersion) const {
  const std::string code = win::Trim(codeArg);
  // A blank or unknown code answers false and leaves the three output texts as the caller passed
  // them.
  if (code.empty()) return false;
  const brantle::TSubAppInfo* rec = brantle::GetpSubAppInfo(code);
  if (!rec) return false;
  subAppVersion = rec->Version;
  frameLowVersion = win::Trim(rec->FrameLowVersion.str());
  const brantle::TSubAppInfo* own = brantle::GetMainFrameInfo();
  if (!own) own = brantle::GetPortalInfoByRTPosture(1);
  frameVersion = own ? win::Trim(own->Version.str()) : std::string();
  // A record that names no lowest version accepts any frame, even when no portal record was found
  // and frameVersion is empty.
  if (frameLowVersion.empty()) return true;
  return brantle::CompareVersions(frameVersion, frameLowVersion) >= 0;
}

// Takes the first candidate whose main-view entity names a view module or a default child view; a
// record without either has nothing to show and is passed over. The entity is only looked up
// (build is false), so asking changes no records.
brantle::TSubAppInfo* TAppContainer::GetActiveMicroPortalInfo() {
  auto& t = brantle::FrameTables();
  for (brantle::TSubAppInfo* rec :
       {t.gsMicroPortalInfo, t.gsDefaultMicroPortalInfo, brantle::GetPortalInfoByRTPosture(1)}) {
    if (!rec) continue;
    const brantle::TAppViewEntity* e = GetAppMainViewEntity(rec->SubAppCode.str(), false);
    if (e && (!e->ViewModuleCode.empty() || !e->DefaultChildViewID.empty())) return rec;
  }
  return nullptr;
}

// Without build, or for an unknown code, this is a plain lookup that may give nullptr. With build
// it reads the settings, creates a missing entity where one is due, and then fills it in two
// layers: first the values of the configured main view, then the settings, which win. The frame
// table owns the entity.
brantle::TAppViewEntity* TAppContainer::GetAppMainViewEntity(std::string_view codeArg, bool build) {
  auto& t = brantle::FrameTables();
  const std::string code(codeArg);
  const std::string key = code + std::string(kMainViewEntitySuffix);
  brantle::TAppViewEntity* result = t.gsAppMainViewCfgHash.Find(key);
  brantle::TSubAppInfo* rec = brantle::GetpSubAppInfo(code);
  if (!build || !rec) return result;

  bool hasSettings = false;
  // Also notes whether any setting had a value, so hasSettings is final only after the last call
  // below.
  auto setting = [&](std::string_view name) {
    std::string v = win::Trim(brantle::GetSubAppSysConfigParam(code, "MircoPortal", name));
    if (!v.empty()) hasSettings = true;
    return v;
  };
  brantle::TAppViewEntity temp;
  const std::string edition = t.gsAppVerTypeCode;
  std::string viewId;
  // The edition's own setting comes first and the general one fills in when it is blank: edition
  // "10" reads DefaultViewIDNormal, then DefaultViewID. Any other edition goes straight to the
  // general one.
  if (edition == "50") viewId = setting("DefaultViewIDMul");
  else if (edition == "10") viewId = setting("DefaultViewIDNormal");
  else if (edition == "100") viewId = setting("DefaultViewIDAgency");
  if (viewId.empty()) viewId = setting("DefaultViewID");
  temp.DefaultChildViewID = viewId;
  const std::string nav = setting("NavToolBarVisible");
  // The two bars differ when unset: the navigation tool bar is shown and the tool bar hidden. A
  // set value hides its bar only when it is "0".
  temp.NavToolBarVisible = nav.empty() ? true : nav != "0";
  const std::string tool = setting("ToolBarVisible");
  temp.ToolBarVisible = tool.empty() ? false : tool != "0";
  temp.ChildViewConfig = setting("CHILDVIEWCONFIG");
  temp.NavBarConfig = setting("NAVBARCONFIG");
  temp.MenuBarConfig = setting("MENUBARCONFIG");

  const bool microPortal = rec->Kind == 1;
  // A micro portal gets an entity even without settings; any other record needs at least one
  // setting, and its Kind changes to 4 when the entity is created.
  if (!result && (microPortal || hasSettings)) {
    auto e = std::make_unique<brantle::TAppViewEntity>();
    e->AppCode = code;
    e->ID = code;
    e->DisplayType = brantle::TViewDisplayType::Window;
    const std::string entityKey = e->ID + std::string(kMainViewEntitySuffix);
    result = t.gsAppMainViewCfgHash.Add(entityKey, std::move(e));
    if (!microPortal) rec->Kind = 4;
  }
  if (!result) return nullptr;
  brantle::TAppViewEntity* m = brantle::GetAppMainViewCfgHash(code);
  if (microPortal && m) {
    result->ViewModuleCode = m->ViewModuleCode;
    result->DisplayType = m->DisplayType;
    result->MenuBarVisible = m->MenuBarVisible;
    result->ExportNameInit = m->ExportNameInit;
    result->ExportNameShow = m->ExportNameShow;
    result->ExportNameFree = m->ExportNameFree;
    result->ExportNameInitCompany = m->ExportNameInitCompany;
    result->ExportNameFreeCompany = m->ExportNameFreeCompany;
    result->DefaultChildViewID = m->DefaultChildViewID;
    result->ChildViewConfig = m->ChildViewConfig;
    result->NavBarConfig = m->NavBarConfig;
    result->MenuBarConfig = m->MenuBarConfig;
  }
  if (hasSettings) {
    // One setting is enough to replace all six values, blanks and defaults included. With only
    // ToolBarVisible set to "1", the navigation tool bar becomes visible and the texts become
    // empty.
    result->DefaultChildViewID = temp.DefaultChildViewID;
    result->NavToolBarVisible = temp.NavToolBarVisible;
    result->ToolBarVisible = temp.ToolBarVisible;
    result->ChildViewConfig = temp.ChildViewConfig;
    result->NavBarConfig = temp.NavBarConfig;
    result->MenuBarConfig = temp.MenuBarConfig;
    if (m) {
      m->NavToolBarVisible = temp.NavToolBarVisible;
      m->ToolBarVisible = temp.ToolBarVisible;
      // The configured main view is treated more gently: blank configuration names leave its own
      // in place, and a blank default child view replaces the old one only outside a micro portal.
      if (!microPortal || !temp.DefaultChildViewID.empty()) m->DefaultChildViewID = temp.DefaultChildViewID;
      if (!temp.ChildViewConfig.empty()) m->ChildViewConfig = temp.ChildViewConfig;
      if (!temp.NavBarConfig.empty()) m->NavBarConfig = temp.NavBarConfig;
      if (!temp.MenuBarConfig.empty()) m->MenuBarConfig = temp.MenuBarConfig;
    }
  }
  return result;
}

}  // namespace corvell
