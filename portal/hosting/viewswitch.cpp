// The container's views, the switches between sub-applications and child views, and the
// admission check before a sub-application is opened.
#include <chrono>
#include <exception>
#include <thread>

#include "brantle/copydata.h"
#include "brantle/frame.h"
#include "brantle/funcctrl.h"
#include "brantle/log.h"
#include "brantle/messages.h"
#include "brantle/moduleabi.h"
#include "brantle/msgbox.h"
#include "deploy/performdeployment.h"
#include "hosting/appcontainer.h"
#include "hosting/containercfg.h"
#include "hosting/mainframeservices.h"
#include "hosting/subappconfig.h"
#include "hosting/subappview.h"
#include "hosting/zevopolymer.h"
#include "mainwindow/appbanner.h"
#include "startup/accessdb.h"
#include "startup/commonfuncs2.h"
#include "startup/paramstr.h"
#include "menu/menumodel.h"
#include "win/library.h"
#include "win/paths.h"
#include "win/text.h"
#include "veyra/veyra.h"

namespace corvell {
namespace {

// Tells the main window to enable its left menu again.
constexpr int kLeftMenuEnableMsg = 3074;
// Goes into the error log when a switch fails without a message. The user does not see it, since
// an empty message opens no box.
constexpr std::string_view kNoAnswerText = "没有返回信息，有可能是用户主动退出或等待用户关闭业务窗口。";

// When set, this replaces the built-in database connection in OpenSubAppDatabase.
TDatabaseOpener gDatabaseOpener;

// Reads the record that is current at the moment of the call, so its result changes once
// LoadSubAppSystem has set the new record. It is empty when there is no current sub-application.
std::string CurSubAppName() {
  const brantle::TSubAppInfo* rec = HostState().gsCurSubAppInfo;
  return rec ? rec->SubAppName.str() : std::string();
}

bool IsBaseCode(std::string_view code) { return win::SameTextAscii(code, brantle::FrameTables().Const_BaseAppCode); }

// Closes the work forms through the main window's command and lets the window work.
void CloseAllWorkForms() {
  // Closing needs the message loop to take effect, so messages are processed and a short pause
  // follows. Callers then check HasOtherWorkTabs to learn whether something stayed open.
  MainFrameServices().CloseAllWorkForms();
  PumpMessages(1);
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

bool AskCloseForms() { return brantle::ConfirmMsgBoxC(brantle::GetMsg(101028)); }

// Binds the menu-view presenter to the view's menu tree and callbacks and refreshes it.
void BindMenuPresenter(TAppContainer& c, TSubAppView* view, std::string_view code) {
  // The callbacks hold the container by reference and the presenter holds the view's menu root, so
  // both must outlive this binding or be replaced by a new one. Without a presenter or a view
  // nothing happens.
  IMenuViewPresenter* p = MainFrameServices().GetMenuViewPresenter();
  if (!p || !view) return;
  p->SetAppPath(brantle::GetSubAppPath(code));
  p->SetRoot(view->MenuRoot);
  p->SetOnMenuSelected([&c](TObject* item, bool& allowed) { c.OnMenuItemSelected(item, allowed); });
  p->SetOnMenuClick([&c](TObject* item) { c.SubAppMenuClick(item); });
  p->Refresh();
}

}  // namespace

void SetDatabaseOpener(TDatabaseOpener opener) { gDatabaseOpener = std::move(opener); }

// ---- lookups ----

TSubAppView* TAppContainer::FindSubAppView(std::string_view code) const {
  // The table exists only after the first LoadSubApp, hence the test. Main views are stored under
  // the plain code, child views under the key that SubAppViewKey makes.
  return SubAppViews ? dynamic_cast<TSubAppView*>(SubAppViews->Find(code)) : nullptr;
}

TSubAppView* TAppContainer::FindChildView(std::string_view code, std::string_view childViewId) const {
  return SubAppViews ? dynamic_cast<TSubAppView*>(SubAppViews->Find(SubAppViewKey(code, childViewId))) : nullptr;
}

// Records the form and whether it is shown. A view that has not been created is ignored.
void TAppContainer::SetViewShown(std::string_view code, std::string_view childViewId, bool shown,
                                 std::uintptr_t formHandle) {
  if (TSubAppView* v = FindChildView(code, childViewId)) {
    v->FormHandle = formHandle;
    v->Displayed = shown;
  }
}

TSubAppView* TAppContainer::GetBaseAppView() const { return FindSubAppView(brantle::FrameTables().Const_BaseAppCode); }

// ---- views ----

TSubAppView* TAppContainer::GetSubAppView(std::string_view code, std::string_view childViewId) {
  // The error text stays in this function: callers only see a null pointer when loading fails.
  std::string err;
  // Loading comes first because it registers the main view and reads the child view entities that
  // the lookups below rely on.
  if (!LoadSubApp(code, err)) return nullptr;
  if (TSubAppView* v = FindChildView(code, childViewId)) return v;
  brantle::TAppViewEntity* e = brantle::GetAppViewCfgHash(code, childViewId);
  if (!e) return nullptr;
  auto* view = new TSubAppView(brantle::GetpSubAppInfo(code), e);
  // The key uses the entity's own ID, the same ID from which LoadChildViewConfig and
  // SwitchChildView build theirs.
  const std::string key = childViewId.empty() ? std::string(code) : SubAppViewKey(code, e->ID);
  SubAppViews->Add(key, view);
  return view;
}

// Frees the views one after another. A false result or an exception from one view is remembered,
// but the remaining views still get their turn. Without a table the answer is true.
bool TAppContainer::FreeAllViews() {
  if (!SubAppViews) return true;
  bool all = true;
  for (int i = 0; i < SubAppViews->Count(); ++i) {
    auto* v = dynamic_cast<TSubAppView*>(SubAppViews->At(i));
    if (!v) continue;
    try {
      if (!v->FreeView()) all = false;
    } catch (...) {
      all = false;
    }
  }
  return all;
}

// Looks in the current view first and falls back to the base application's view when that gives no
// path, so functions of the base menu are found from any sub-application.
std::string TAppContainer::GetMenuPath(std::string_view funcCode) const {
  std::string path;
  if (auto* cur = dynamic_cast<TSubAppView*>(CurSubAppView)) path = cur->GetMenuPath(funcCode);
  if (path.empty())
    if (TSubAppView* base = GetBaseAppView()) path = base->GetMenuPath(funcCode);
  return path;
}

brantle::TAppViewEntity* TAppContainer::GetFirstTabViewEntity() const {
  const auto& tabs = HostState().gsFormTabsList;
  return tabs.empty() || !tabs.front() ? nullptr : tabs.front()->ViewEntity;
}

// ---- loading and switching ----

bool TAppContainer::OpenSubAppDatabase(std::string_view code, std::string& errorText) {
  const brantle::TSubAppInfo* rec = brantle::GetpSubAppInfo(code);
  // An unknown code is an error, while a record without a database configuration counts as opened
  // because there is nothing to connect.
  if (!rec) {
    errorText = brantle::GetMsg(101036, "70017034", 1);
    brantle::Error(errorText, "0");
    return false;
  }
  if (rec->DBConfig.empty()) return true;
  return gDatabaseOpener ? gDatabaseOpener(code, errorText) : brantle::InitADOCon(code, errorText);
}

// Makes a sub-application available: configuration, main view, database, child view entities, then
// the notice to the main window. The main view's entry in the table doubles as the "loaded" mark,
// so later calls return early and do not open the database again.
bool TAppContainer::LoadSubApp(std::string_view codeArg, std::string& errorText) {
  const std::string code(codeArg);
  if (LoadSubAppConfig(code, errorText) == 2) return false;
  if (!SubAppViews) SubAppViews = std::make_unique<TObjectHashTable>();
  if (SubAppViews->Find(code)) return true;
  // The view is registered before the database is opened and is taken out again if that fails.
  // Left in the table, it would make the next call report success.
  auto* view = new TSubAppView(brantle::GetpSubAppInfo(code), brantle::GetAppMainViewCfgHash(code));
  SubAppViews->Add(code, view);
  // For the base application this function opens no database, and further down it sends no notice
  // either.
  if (!IsBaseCode(code)) {
    bool opened = OpenSubAppDatabase(code, errorText);
    if (!opened) {
      std::string repairText;
      if (RepairAccessDB(code, repairText)) opened = OpenSubAppDatabase(code, errorText);
    }
    if (!opened) {
      // Without its database the sub-application is not loaded: the next attempt opens it
      // again.
      SubAppViews->Remove(code);
      return false;
    }
  }
  errorText.clear();
  // The result is ignored on purpose of the flow: a sub-application without a child view
  // configuration is loaded all the same.
  LoadChildViewConfig(code);
  if (!IsBaseCode(code)) MainFrameServices().SubAppLoaded(code);
  return true;
}

// Reads the child view list through the polymer module and registers one entity per child view. It
// returns false when no list is configured, when the list cannot be obtained, or when reading it
// throws; LoadSubApp carries on in each case.
bool TAppContainer::LoadChildViewConfig(std::string_view codeArg) {
  const std::string code(codeArg);
  brantle::TAppViewEntity* main = brantle::GetAppMainViewCfgHash(code);
  if (!main || main->ChildViewConfig.empty()) return false;
  IChildViewList* list = nullptr;
  try {
    list = GetZevoPolymer()->GetChildViews(brantle::GetSubAppPath(code) + main->ChildViewConfig);
  } catch (...) {
    list = nullptr;
  }
  if (!list) return false;
  // The entities copy what they need: the list goes back to the module afterwards.
  TReleaseOnExit<IChildViewList> release{list};
  try {
    // The list's main view overrides the registered settings only when its ID differs from the
    // registered one.
    if (IChildView* mv = list->GetMainView(); mv && mv->GetID() != main->ID) {
      main->ViewModuleCode = mv->GetViewModuleCode();
      const int type = mv->GetDisplayType();
      // Values other than 0 and 1 leave the main view's display type unchanged. For the child
      // views below, any value except 0 means a window.
      if (type == 0) main->DisplayType = brantle::TViewDisplayType::Web;
      if (type == 1) main->DisplayType = brantle::TViewDisplayType::Window;
      main->MenuBarVisible = mv->GetMenuBarVisible();
      main->ToolBarVisible = mv->GetToolBarVisible();
      main->DefaultMenuID = mv->GetDefaultMenuID();
      main->ExportNameInit = mv->GetExportNameInit();
      main->ExportNameShow = mv->GetExportNameShow();
      main->ExportNameFree = mv->GetExportNameFree();
    }
    auto& hash = brantle::FrameTables().gsAppMainViewCfgHash;
    for (int i = 0; i < list->GetCount(); ++i) {
      IChildView* cv = list->GetChildView(i);
      if (!cv) continue;
      auto e = std::make_unique<brantle::TAppViewEntity>();
      e->AppCode = code;
      e->ID = cv->GetID();
      e->ViewModuleCode = cv->GetViewModuleCode();
      e->ExportNameInit = cv->GetExportNameInit();
      e->ExportNameShow = cv->GetExportNameShow();
      e->ExportNameFree = cv->GetExportNameFree();
      e->ExportNameInitCompany = cv->GetExportNameInitCompany();
      e->ExportNameFreeCompany = cv->GetExportNameFreeCompany();
      e->ToolBarVisible = cv->GetToolBarVisible();
      e->DisplayType = cv->GetDisplayType() != 0 ? brantle::TViewDisplayType::Window : brantle::TViewDisplayType::Web;
      e->MenuBarVisible = cv->GetMenuBarVisible();
      e->DefaultMenuID = cv->GetDefaultMenuID();
      // The key has to be built before the next line, because the move hands the entity to the
      // table and leaves e empty.
      const std::string key = SubAppViewKey(code, e->ID);
      hash.Add(key, std::move(e));
    }
    return true;
  } catch (...) {
    return false;
  }
}

// Switches to another sub-application, or puts the previous one back when LoadSubAppSystem returns
// false. The outcome is reported through canSelect.
void TAppContainer::SwitchSubApp(std::string_view codeArg, bool& canSelect, bool ask) {
  const std::string code(codeArg);
  // The admission check runs before anything is saved or changed, so a refusal here needs no
  // undoing.
  canSelect = CheckSubAppCanLoad(code);
  if (!canSelect) return;
  auto& h = HostState();
  // The state, the parent form and the current view are kept separately and must be put back
  // together, since LoadSubAppSystem changes them step by step.
  const TCurSubAppState saved = TCurSubAppState::Save();
  QWidget* savedParent = h.gsCurSubAppParentForm;
  TViewObject* savedView = CurSubAppView;
  auto& mf = MainFrameServices();
  try {
    mf.CloseBulletinWindow();
    // The main window cannot be closed during the switch. The flag is set again on both ways out,
    // after the normal end and before an exception is passed on.
    h.gsMainCloseEnabled = false;
    mf.ClearPendingMenuRefresh();
    std::string err;
    if (LoadSubAppSystem(code, err, ask)) {
      mf.HideBrowserPanel();
      BindMenuPresenter(*this, dynamic_cast<TSubAppView*>(CurSubAppView), code);
      mf.RefreshLeftMenu();
    } else {
      canSelect = false;
      // An empty text is a normal case, for example when the user declines to close the open
      // forms. No box is shown then, and the log gets the substitute text.
      const std::string shown = win::Trim(err);
      if (!shown.empty())
        brantle::InfoMsgBox(err);
      else
        err = std::string(kNoAnswerText);
      // This line has to come before Restore, because CurSubAppName reads the record that the
      // attempt left behind.
      brantle::Error("进入业务系统[" + CurSubAppName() + "]失败：" + err, "1");
      saved.Restore();
      h.gsCurSubAppParentForm = savedParent;
      CurSubAppView = savedView;
    }
  } catch (...) {
    h.gsMainCloseEnabled = true;
    throw;
  }
  h.gsMainCloseEnabled = true;
}

// Does the switch itself: close the old work, set the global state, show the view, build its menu.
// A false result can leave the globals on the new sub-application, so the caller must hold a saved
// copy, as SwitchSubApp does.
bool TAppContainer::LoadSubAppSystem(std::string_view codeArg, std::string& errorText, bool ask) {
  const std::string code(codeArg);
  errorText.clear();
  auto& h = HostState();
  try {
    // The question appears only when a sub-application other than the base one is being left, the
    // caller allows asking, and other work tabs are open. "No" returns with an empty error text.
    if (IsCloseQueryOnSwitch() && ask && !brantle::FrameTables().gbAgencyVerExist && h.gsCurSubAppInfo &&
        !IsBaseCode(h.gsCurSubAppCode) && HasOtherWorkTabs()) {
      if (!AskCloseForms()) return false;
    }
    CloseAllWorkForms();
    brantle::WriteDebugLog("TAppContainer.LoadSubAppSystem Application.ProcessMessages..");
    // A form that refused to close stops the switch here, before any global has been changed.
    if (HasOtherWorkTabs()) return false;
    // The view is only looked up, not created, so the sub-application must have been loaded
    // before, as CheckSubAppCanLoad does.
    TSubAppView* view = FindSubAppView(code);
    brantle::TSubAppInfo* rec = brantle::GetpSubAppInfo(code);
    if (!view || !rec) return false;
    h.gsCurFuncCode.clear();
    // This pointer, like gsCurSubAppInfo below, refers into the record in the frame tables and
    // does not own it.
    h.gsCurSubAppVo = &rec->ParamVO;
    h.gsCurSubAppParentForm = view->Host() ? view->Host()->Widget() : nullptr;
    h.gsCurSubAppInfo = rec;
    CurSubAppView = view;
    h.gsCurSubAppPath = rec->TagVO.getStringParameter("BaseAppPath") + rec->RootPath.str();
    h.gsCurSubAppCode = rec->SubAppCode;
    // The module's path is registered under the code before that code is made current.
    veyra::SetSubAppModule(h.gsCurSubAppCode, h.gsCurSubAppPath);
    veyra::SetCurSubAppCode(h.gsCurSubAppCode);
    MainFrameServices().CloseAllWorkTabs();
    // ShowView follows these flags. They are turned on here, and the force parameter is added, so
    // that entering a sub-application reaches its show export even when the view was shown before.
    view->CanCallInit = true;
    view->CanCallShow = true;
    std::string params = SetParamValue("", "ForceCallShow", "1");
    if (!view->ShowView(params, this, {})) return false;
    // The menu, the bars and the title are set only after a successful show, so a failed one does
    // not alter them.
    view->BuildMenuModel();
    ApplyBarVisibility(view);
    PumpMessages(1);
    std::string title;
    GetAppTitle(title);
    MainFrameServices().SetCaption(title);
    return true;
  } catch (...) {
    errorText = brantle::GetMsg(101029, brantle::JoinMsgFields({"70017028", CurSubAppName()}), 1);
    brantle::Error(errorText + "\r\n原因：" + ExceptionText(std::current_exception()), "0");
    return false;
  }
}

// Closes the work forms before a child view is changed and tells whether the way is clear. The
// question is skipped when no child view is current, when the same one is opened again, or when
// the current ID contains "_WEB_"; the forms are closed in those cases too.
bool TAppContainer::CloseFormsForChildView(std::string_view code, std::string_view childViewId, bool ask) {
  (void)code;
  std::string curId;
  if (auto* cur = dynamic_cast<TSubAppView*>(CurChildView)) curId = cur->ChildViewID();
  if (IsCloseQueryOnSwitch() && ask && !brantle::FrameTables().gbAgencyVerExist && !curId.empty() &&
      curId != childViewId && curId.find("_WEB_") == std::string::npos && HasOtherWorkTabs()) {
    if (!AskCloseForms()) return false;
  }
  CloseAllWorkForms();
  return !HasOtherWorkTabs();
}

// Opens a child view in four steps: admission, finding its module, closing the old forms, then
// showing the view. The refusals on the way set canSelect to false and return false.
bool TAppContainer::SwitchChildView(std::string_view codeArg, std::string_view childViewId, std::string& params,
                                    bool& canSelect) {
  const std::string code(codeArg);
  const auto refuse = [&canSelect] {
    canSelect = false;
    return false;
  };
  brantle::TAppViewEntity* entity = nullptr;
  if (!CheckSubAppCanLoad(code) || !(entity = brantle::GetAppViewCfgHash(code, childViewId))) return refuse();
  // The child view's module, loading the sub-application that owns it when needed.
  const std::string moduleCode = entity->ViewModuleCode;
  bool ownerChecked = false;
  brantle::ModuleRec* module = moduleCode.empty() ? nullptr : brantle::GetSubAppMoudle(moduleCode);
  if (!module && !moduleCode.empty()) {
    // The first two characters of a module code name its owner: "0201" belongs to "02". Admitting
    // the owner loads it, so the module is looked up a second time afterwards.
    const std::string owner = moduleCode.substr(0, 2);
    if (!CheckSubAppCanLoad(owner)) return refuse();
    ownerChecked = true;
    module = brantle::GetSubAppMoudle(moduleCode);
  }
  if (!module) return refuse();
  const std::string moduleApp = module->AppCode;
  // The module can belong to another sub-application. That one must be admitted as well, unless
  // this was just done, and its main view initialised before the child view uses the module.
  if (!win::SameTextAscii(moduleApp, code)) {
    if (!ownerChecked && !CheckSubAppCanLoad(moduleApp)) return refuse();
    if (TSubAppView* ownerMain = FindSubAppView(moduleApp); ownerMain && !ownerMain->Initialised) {
      if (!ownerMain->CallInitView()) return refuse();
    }
  }
  if (!CloseFormsForChildView(code, childViewId, true)) return refuse();
  try {
    TSubAppView* view = FindChildView(code, childViewId);
    // Loading registers only the main view and the child entities, so the view object is created
    // the first time it is opened and reused afterwards.
    if (!view) {
      view = new TSubAppView(brantle::GetpSubAppInfo(code), entity);
      SubAppViews->Add(SubAppViewKey(code, entity->ID), view);
    }
    auto& h = HostState();
    auto& mf = MainFrameServices();
    mf.CloseAllWorkTabs();
    h.gsCurFuncCode.clear();
    TSubAppView* mainView = FindSubAppView(code);
    // The child view is hosted in the form of the sub-application's main view, when there is one.
    h.gsCurSubAppParentForm = mainView && mainView->Host() ? mainView->Host()->Widget() : nullptr;
    CurChildView = view;
    view->CanCallInit = true;
    view->CanCallShow = true;
    mf.ClearPendingMenuRefresh();
    // ShowView gets this text by reference and the caller's parameters separately. The text is
    // read again below for "DefNavSelFun", which names the channel item to select; without it, the
    // item for this code and child view is selected.
    std::string shownParams;
    if (!view->ShowView(shownParams, this, params)) return refuse();
    ApplyBarVisibility(view);
    if (IAppBannerIntf* banner = mf.Banner()) {
      banner->ClearChannelSelection({}, {});
      const std::string defNav = ReadParamValue(shownParams, "DefNavSelFun");
      if (!defNav.empty())
        banner->SelectChannelItem({}, defNav);
      else
        banner->SelectChannelItem(code, std::string(childViewId));
    }
    PumpMessages(1);
    mf.HideBrowserPanel();
    BindMenuPresenter(*this, view, code);
    view->BuildMenuModel();
    // Binding already refreshed the presenter, but before BuildMenuModel ran. This second refresh
    // makes it show the finished menu.
    if (IMenuViewPresenter* p = mf.GetMenuViewPresenter()) p->Refresh();
    mf.RefreshLeftMenu();
    canSelect = true;
    return true;
  } catch (...) {
    const std::string msg = brantle::GetMsg(101029, brantle::JoinMsgFields({"70017028", CurSubAppName()}), 1);
    brantle::Error("SwitchChildView Err:" + msg + "\r\n原因：" + ExceptionText(std::current_exception()), "0");
    return false;
  }
}

// Works on the current child view only; without one it does nothing.
void TAppContainer::RefreshCurAppMenus() {
  auto* view = dynamic_cast<TSubAppView*>(CurChildView);
  if (!view) return;
  view->BuildMenuModel();
  if (IMenuViewPresenter* p = MainFrameServices().GetMenuViewPresenter()) p->Refresh();
}

void SetBarVisibility(bool menuVisible, bool toolsVisible) {
  auto& mf = MainFrameServices();
  mf.SetLeftMenuVisible(menuVisible);
  // The micro portal's "AlwaysShowToolBar" setting can force the tool panel on. With "1" it is
  // shown even when toolsVisible is false; without a micro portal the setting counts as "0".
  std::string always = "0";
  if (const brantle::TSubAppInfo* mp = brantle::GetMicroPortalInfo())
    always = brantle::GetSubAppIndividuationParam(mp->SubAppCode.str(), "AlwaysShowToolBar", "0");
  mf.SetToolPanelVisible(toolsVisible || always == "1");
  mf.HideBrowsePopup();
}

void ApplyBarVisibility(const TSubAppView* view) {
  if (!view || !view->ViewEntity) return;
  const brantle::TAppViewEntity& e = *view->ViewEntity;
  const bool menu = e.MenuBarVisible;
  // The navigation tool bar counts only together with the menu bar. With the menu hidden,
  // NavToolBarVisible alone does not show the panel, whereas ToolBarVisible does.
  SetBarVisibility(menu, (menu && e.NavToolBarVisible) || e.ToolBarVisible);
}

// ---- admission ----

bool RepairAccessDB(std::string_view code, std::string& errorText) {
  errorText.clear();
  std::string file, kind, name, password;
  if (!GetAccessDBInfo(code, file, kind, name, password) || kind != "MSACCESS" || !win::FileExists(file))
    return false;
  // The outside database program that compacts and repairs the file does not exist here:
  // its automation object cannot be created, which ends the repair without a message.
  return false;
}

void TAppContainer::ExternalLogin(std::string_view code, bool& canContinue) {
  // Starts as a refusal, so a missing module, a missing export or an exception before the answer
  // is read keeps the sub-application closed.
  canContinue = false;
  const brantle::ModuleRec* m = brantle::LoadAppMoudle(brantle::FrameTables().Const_BaseAppCode, "01014");
  if (!m || !m->Handle) return;
  char* buffer = VuskGetMem(brantle::kModuleTextBufferSize);
  try {
    const std::string text = SetParamValue("", "AppCode", code);
    // The strict comparison leaves room for the terminating zero. A text that does not fit is not
    // sent, and the login counts as refused.
    if (buffer && text.size() < brantle::kModuleTextBufferSize) {
      std::copy(text.begin(), text.end(), buffer);
      buffer[text.size()] = '\0';
      auto proc = reinterpret_cast<TModuleShowProc>(
          win::GetProcAddress(reinterpret_cast<win::HMODULE>(m->Handle), "Login3rdPartSysEx"));
      if (proc) {
        // The module receives the address of the buffer pointer, so the answer is read through the
        // pointer as it stands after the call, which may be null.
        proc(0, MainFrameServices().ClientPanelHandle(), &buffer);
        canContinue = ReadParamValue(buffer ? buffer : "", "continue") == "1";
      }
    }
  } catch (...) {
    brantle::Error("[70017037]登录第三方软件发生异常：。Login3rdPartSysEx" + ExceptionText(std::current_exception()),
                   "0");
  }
  // Placed after the handler, so the buffer is released both after a normal call and after a
  // caught exception.
  VuskFreeMem(buffer);
}

// Decides whether a sub-application may be opened. The order matters: deployment runs before
// LoadSubApp, and the external login and the version check follow once it is loaded.
bool CheckSubAppCanLoad(std::string_view codeArg) {
  const std::string code = win::Trim(codeArg);
  // Each refusal also tells the main window to enable its left menu again; without that message
  // the menu could stay disabled after a failed click.
  auto refuse = [] {
    brantle::DLLSendMsgStr(kLeftMenuEnableMsg, "");
    return false;
  };
  if (code.empty()) return refuse();
  if (!PerformDeployment(code)) return refuse();
  TAppContainer* c = GetAppContainer();
  std::string err;
  if (!c->LoadSubApp(code, err)) {
    if (!err.empty()) brantle::InfoMsgBox(err);
    return refuse();
  }
  // Only sub-applications with "3rd" set to "1" in "thirdinfo" need the external login, and the
  // module must answer "continue=1" for the check to go on.
  if (brantle::GetSubAppSysConfigParam(code, "thirdinfo", "3rd") == "1") {
    bool canContinue = false;
    c->ExternalLogin(code, canContinue);
    if (!canContinue) return refuse();
  }
  std::string version, frameVersion, frameLowVersion;
  // The check also fills in the three version texts, which the log line below needs to show the
  // required version next to the current one.
  if (!c->CheckFrameVersion(code, version, frameVersion, frameLowVersion)) {
    brantle::InforMsg(101042, "70017036", 1);
    const std::string line = "70017036\r\n子系统编号：[" + code + "]版本：[" + version + "] 所需容器版本：[" +
                             frameLowVersion + "] 当前版本：[" + frameVersion + "]";
    brantle::Error(line, "0");
    brantle::WriteLog(line);
    return refuse();
  }
  return true;
}

}  // namespace corvell
