// The menu command dispatch: every entry of the banner's channel bar, its pop-up lists and
// the left menu ends here with its command model.
#include <exception>
#include <memory>
#include <string>

#include "brantle/frame.h"
#include "brantle/funcctrl.h"
#include "brantle/log.h"
#include "brantle/msgbox.h"
#include "browser/htmlcontrol.h"
#include "browser/webshow.h"
#include "hosting/appcontainer.h"
#include "hosting/mainframeservices.h"
#include "hosting/menucommand.h"
#include "hosting/subappview.h"
#include "listmenu/ListMenuItems.h"
#include "mainwindow/appbanner.h"
#include "menubar/MenuBar.h"
#include "menubar/TvMenus.h"
#include "startup/paramstr.h"
#include "viewmodel/execprop.h"
#include "menu/menumodel.h"
#include "win/text.h"
#include "win/values.h"

namespace corvell {
namespace {

// Runs one menu command from the click to the final selection state. SubAppMenuSelect finds the
// command behind the sender, takes the busy guard, disables the window and lets a TMenuRun carry
// out the link, switch or function. Finish then enables the window, settles the channel selection
// and releases the guard. The canSelect reference travels through all of these steps and tells the
// menu whether the item may become selected. Because a command can rebuild the menus it came from,
// the run works on copies and checks a life token before it touches the sender again.
constexpr int kDefaultIEVersion = 8;

// True when the parameter text has an item with that key (an empty value counts).
bool HasParam(std::string_view params, std::string_view key) {
  const int n = GetParamCount(params);
  for (int i = 0; i < n; ++i)
    if (win::SameTextAscii(GetParamNameByIndex(params, i), key)) return true;
  return false;
}

std::string FlagText(bool v) { return v ? "-1" : "0"; }

std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
  // The search goes on behind the inserted text, so a replacement that contains the searched text
  // is not expanded again. The searched text must not be empty, or the loop would not end.
  for (std::size_t p = text.find(from); p != std::string::npos; p = text.find(from, p + to.size()))
    text.replace(p, from.size(), to);
  return text;
}

std::string MicroPortalCode() {
  const brantle::TSubAppInfo* rec = brantle::GetMicroPortalInfo();
  return rec ? rec->SubAppCode.str() : std::string();
}

TMenuBar* ChannelBar() {
  IAppBannerIntf* banner = MainFrameServices().Banner();
  return banner ? banner->GetNavigatorChannelBar() : nullptr;
}

// True when the item is (still) a channel of the bar.
bool IsItemOf(const TMenuBar* bar, const void* item) {
  // Only addresses are compared, so a remembered pointer can be tested without reading the item
  // behind it.
  if (!bar) return false;
  const TTvMenus& menus = bar->Menus();
  for (int i = 0; i < menus.Count(); ++i)
    if (menus.Items(i) == item) return true;
  return false;
}

// One run of SubAppMenuSelect: the command, its sender and what its end restores.
struct TMenuRun {
  explicit TMenuRun(TAppContainer& container) : c(container) {}
  TAppContainer& c;
  TExecPropModel* cmd = nullptr;
  TObject* sender = nullptr;  // none for a bare command
  // At most one of channel and popup is set; both stay null for a bare command.
  TTvMenuItem* channel = nullptr;
  TTavrinMenuItem* popup = nullptr;
  // Changes made here do not reach the command itself; what must last until the next run is
  // written to cmd->Params.
  std::string working;  // the working copy of the parameters
  // Decides both whether the busy guard is taken and whether Finish releases it, so it must not
  // change during a run.
  bool noBusy = false;
  bool timing = false;
  std::uint32_t startTick = 0;
  std::string channelName, channelTitle;
  // A switch may rebuild the menus: the sender's collection tells whether it still lives,
  // and the command's code and parameters are kept for the end.
  std::weak_ptr<const char> senderLife;
  std::string appCode, params;
  // Taken from the command before it runs, so that later steps need not read a command that a
  // rebuild may have removed.
  bool ownerIsItem = false;
  TAppMenuNode* ownerNode = nullptr;

  // Only a channel sender has a life token; for pop-up entries and bare commands this is false.
  bool SenderGone() const { return channel && senderLife.expired(); }
  // Runs before the command and again in Finish, which picks up parameters changed on the way.
  // When the sender is gone the first copies stay.
  void KeepCommand() {
    if (SenderGone()) return;
    appCode = cmd->AppCode;
    params = cmd->Params;
  }

  bool OwnerIsItem() const { return ownerIsItem; }
  bool PopupWithoutSubMenus() const { return popup && popup->SubMenus().Count() == 0; }
  bool WorkTabActive() const { return MainFrameServices().ActiveWorkTabIndex() >= 0; }

  // Each answers false when the run goes straight to the end.
  bool Switch(bool& canSelect);
  void SetMenuBarTitle();
  bool IncludeSubAppMenu(bool& canSelect, const std::string& childViewId);
  bool Function(bool& canSelect);
  bool Link(bool& canSelect);
  void Finish(bool canSelect, bool normalRun, TMonitorWindowEnable& monitor);
};

// ExecMode 0.
bool TMenuRun::Switch(bool& canSelect) {
  IMainFrameServices& mf = MainFrameServices();
  const std::string switchMode = ReadParamValue(working, "switchmode");
  const std::string viewFrmVisible = ReadParamValue(working, "ViewFrmVisible");
  const std::string childViewId = ReadParamValue(working, "childViewID");
  const std::string needShowChannelView = ReadParamValue(working, "NeedShowChannelView");
  mf.ClearPendingMenuRefresh();
  // Without a child view the whole sub-application is switched, in one of three ways. With one,
  // NeedShowChannelView "0" switches nothing and canSelect keeps the value it came with.
  if (childViewId.empty()) {
    if (switchMode == "1") {
      c.SwitchSubApp(appCode, canSelect, !win::SameTextAscii(appCode, MicroPortalCode()));
    } else if (win::AsciiUpper(ReadParamValue(working, "isshowview")) == "1") {
      canSelect = c.ExecuteDiffAppsFunc(appCode, "", working, true, false) == 0;
    } else {
      const std::string funcCode = ReadParamValue(working, "funccode");
      canSelect = c.ExecuteDiffAppsFunc(appCode, funcCode, working, false, false) == 0;
      // A pop-up entry without sub-menus stays selectable only if its own function ended up in
      // front: with funccode "A1" and active tab key "B2" it is refused. Without an active tab the
      // result of the call stands.
      if (canSelect && PopupWithoutSubMenus() && WorkTabActive()) canSelect = mf.ActiveWorkTabKey() == funcCode;
    }
  } else if (needShowChannelView != "0") {
    c.SwitchChildView(appCode, childViewId, working, canSelect);
  }
  if (!canSelect) return false;

  SetMenuBarTitle();
  const std::string include = ReadParamValue(working, "include_appmenu");
  // A missing loadSubApp allows the merge. IncludeSubAppMenu then stores "0" in the command, so a
  // later run does not copy the same menu nodes again.
  if (ReadParamValue(working, "loadSubApp") != "0" && include == "1" && ownerNode) {
    if (!IncludeSubAppMenu(canSelect, childViewId)) return false;
  }
  if (viewFrmVisible == "1" && include == "1") {
    TSubAppView* view = c.FindChildView(appCode, childViewId);
    // The home tab is activated first; then the view's module application is run, and the view is
    // initialised before it is displayed.
    mf.ActivateWorkTab("");
    if (view && view->ModuleRec) {
      c.ExecuteDiffAppsFunc(view->ModuleRec->AppCode.str(), "", working, false, false);
      view->CallInitView();
      view->CallDisplayView(working);
    }
  }
  if (ReadParamValue(working, "NeedActiveHomePage") == "1") {
    mf.ActivateWorkTab("");
    mf.ReshowActiveWorkForm();
  }
  // Without the parameter this passes an empty text, which brings back the default caption instead
  // of leaving one from an earlier switch.
  mf.SetHomeCaption(ReadParamValue(working, "HomeCaption"));
  return true;
}

// Uses the sender only while it still lives and its command has an owner item. Otherwise the title
// comes from the parameters, "MenuBarTitle" before "Title", and the picture is left as it is.
void TMenuRun::SetMenuBarTitle() {
  IMainFrameServices& mf = MainFrameServices();
  IAppMenuBarPresenter* p = mf.GetAppMenuBarPresenter();
  if (!p) return;
  const int margin = StrToIntDef(ReadParamValue(working, "MenuBarTitleLeftMargin"), kDefaultTitleLeftMargin);
  if (sender && OwnerIsItem() && !SenderGone()) {
    const brantle::TAppViewEntity* main = brantle::GetAppMainViewCfgHash(appCode);
    if (main && !main->MenuBarCaption.empty()) {
      // A caption from the view configuration goes in without touching the left margin; only the
      // other titles set it.
      p->SetTitle(main->MenuBarCaption);
    } else {
      p->SetTitle(c.GetMenuBarTitle(sender));
      p->SetLeftMargin(margin);
    }
    p->SetImage(c.GetMenuItemIcon(sender));
    const std::string childViewId = ReadParamValue(working, "childViewID");
    // The tab name is the application code, joined with the child view if there is one: "0200" and
    // "12" give "0200-12". The caption is read back from the presenter.
    mf.SetFormTabCaption(childViewId.empty() ? appCode : appCode + "-" + childViewId, p->Title());
    return;
  }
  std::string title = ReadParamValue(working, "MenuBarTitle");
  if (title.empty()) title = ReadParamValue(working, "Title");
  p->SetTitle(title);
  p->SetLeftMargin(margin);
}

// Copies the menu of the sub-application or child view under the command's owner node. False ends
// the switch: canSelect is cleared when the view's configuration or module is missing, but stays
// as it was when no view object is found.
bool TMenuRun::IncludeSubAppMenu(bool& canSelect, const std::string& childViewId) {
  TSubAppView* view = nullptr;
  if (childViewId.empty()) {
    view = c.FindSubAppView(appCode);
  } else {
    c.ExecuteDiffAppsFunc(appCode, "", working, false, false);
    brantle::TAppViewEntity* entity = brantle::GetAppViewCfgHash(appCode, childViewId);
    if (!entity || !brantle::GetSubAppMoudle(entity->ViewModuleCode)) {
      canSelect = false;
      return false;
    }
    view = c.FindChildView(appCode, childViewId);
    if (!view && c.SubAppViews) {
      view = new TSubAppView(brantle::GetpSubAppInfo(appCode), entity);
      // From here the list holds the new view under its key, so the next FindChildView can find it
      // instead of creating a second one.
      c.SubAppViews->Add(SubAppViewKey(appCode, entity->ID), view);
    }
  }
  if (!view) return false;
  view->BuildMenuModel();
  // The steps above may have rebuilt the menus, and then neither ownerNode nor cmd may be touched.
  // The answer is still true, so that the switch carries on.
  if (SenderGone()) return true;
  c.CopyMenuNodes(view->MenuRoot, ownerNode);
  // Written to the command and not to the working copy, because it has to outlast this run.
  cmd->Params = SetParamValue(cmd->Params, "loadSubApp", "0");
  MainFrameServices().RefreshLeftMenuFrom(cmd->Params);
  return true;
}

// ExecMode 1.
bool TMenuRun::Function(bool& canSelect) {
  IMainFrameServices& mf = MainFrameServices();
  const std::string funcCode = ReadParamValue(working, "funccode");
  const brantle::TFuncNode* node = brantle::GetFuncConfigHash(brantle::ConvertToFuncCode(funcCode));
  // A function code without a configuration node is not a folder and still runs; only a node with
  // an empty name is. For a folder canSelect stays as it came in.
  if (funcCode.find(brantle::Const_NonFunctionMenu_Code) != std::string::npos ||
      (node && node->GetFUNCNAME().empty()))
    return false;  // a menu folder
  // Without multiple tabs a new function would take the place of the current work form, so a busy
  // form refuses the command before anything is opened.
  if (ownerNode && !c.MultiTab && mf.QueryWorkFormBusy() == kWorkFormBusyAnswer) {
    canSelect = false;
    return false;
  }
  // Recorded before the call, because opening the function may add a tab or activate another one.
  const int oldTab = mf.ActiveWorkTabIndex();
  const int oldPages = mf.WorkTabPageCount();
  working = SetParamValue(working, "CloseOldForm", "1");
  canSelect = c.ExecuteDiffAppsFunc(appCode, funcCode, working, false, false) == 0;
  brantle::WriteLog("TAppContainer.SubAppMenuSelect.ExecuteDiffAppsFunc: bCanLoad:" + FlagText(canSelect) +
                    " sFuncParams :" + working);
  // An explicit CanSelect outranks the result of the call, even a failed one. A value other than
  // "1", including an empty one, refuses.
  if (HasParam(working, "CanSelect")) {
    canSelect = ReadParamValue(working, "CanSelect") == "1";
  } else if (canSelect && WorkTabActive()) {
    // Index and page count both unchanged, such as tab 2 of 4 before and after, means that no tab
    // was visibly opened. The active key then tells whether the function was already in front or
    // something else still is.
    const bool sameTabs = mf.ActiveWorkTabIndex() == oldTab && mf.WorkTabPageCount() == oldPages;
    const bool onePageOfNode = mf.WorkTabPageCount() == 1 && ownerNode;
    if (PopupWithoutSubMenus() || (channel && c.HasNoVisibleSubItems(channel) && (sameTabs || onePageOfNode)))
      canSelect = mf.ActiveWorkTabKey() == funcCode;
  }
  brantle::WriteLog("TAppContainer.SubAppMenuSelect.ExecuteDiffAppsFunc 2: bCanLoad:" + FlagText(canSelect) +
                    " sFuncParams :" + working);
  const std::size_t caret = funcCode.find('^');
  // The text after the first '^' of the function code is read as a parameter text of its own.
  if (caret != std::string::npos && ReadParamValue(funcCode.substr(caret + 1), "disablePageClose") == "1")
    mf.SetPageCloseEnabled(false);
  return true;
}

// LinkKind 1 and 2.
bool TMenuRun::Link(bool& canSelect) {
  // Without the parameter canSelect is left alone. It must run after LoginExternalSystem, which
  // sets canSelect to true.
  auto takeCanSelect = [&] {
    if (HasParam(cmd->Params, "CanSelect")) canSelect = ReadParamValue(cmd->Params, "CanSelect") == "1";
  };
  if (cmd->LinkKind == kLinkExternalLogin) {
    c.LoginExternalSystem(*cmd, canSelect);
    takeCanSelect();
    return true;
  }
  if (cmd->LinkKind != kLinkWebAddress) return true;
  const std::string url = ReplaceAll(ReadParamValue(cmd->Params, "url"), "%ZevoPath%", brantle::GetAppPath());
  if (ReadParamValue(cmd->Params, "UseDefaultBrowser") == "1") {
    OpenInDefaultBrowser(url);
  } else {
    // With IEVer "11" and an installed version 9 the tip appears, and the run stops unless
    // IEVerLowCanContinue is "1". Without a readable IEVer the default of 8 is compared. Other
    // open modes skip the check.
    if (win::SameTextAscii(ReadParamValue(cmd->Params, "openMode"), "IE") &&
        StrToIntDef(ReadParamValue(cmd->Params, "IEVer"), kDefaultIEVersion) > GetIEMajorVersion()) {
      brantle::InfoMsgBox(ReadParamValue(cmd->Params, "IEVerTips"));
      if (ReadParamValue(cmd->Params, "IEVerLowCanContinue") != "1") return false;
    }
    ModuleWebShowProc(MainFrameServices().BrowserPanelHandle(), url.c_str(), "", nullptr, cmd->Params.c_str());
  }
  takeCanSelect();
  return true;
}

// What every run ends with, also after a refusal or an exception.
void TMenuRun::Finish(bool canSelect, bool normalRun, TMonitorWindowEnable& monitor) {
  KeepCommand();
  // Clearing channel makes SenderGone answer false from here on. KeepCommand therefore has to come
  // first, or it would read a command that may have gone with its item.
  if (SenderGone()) channel = nullptr;
  IMainFrameServices& mf = MainFrameServices();
  mf.RefreshWorkAreaBorder();
  mf.SetWindowEnabled(true);
  IAppBannerIntf* banner = mf.Banner();
  // A bare command was not clicked on the bar, so the bar's selection is set here from the
  // function code and the child view.
  if (!sender && banner) {
    banner->ClearChannelSelection("", "");
    const std::string funcCode = ReadParamValue(params, "funccode");
    const std::string childViewId = ReadParamValue(params, "childViewID");
    if (!funcCode.empty()) banner->SelectChannelItem(appCode, funcCode);
    if (!childViewId.empty()) banner->SelectChannelItem(appCode, childViewId);
  }
  // Fetched again instead of being kept from the start of the run, since the command may have
  // changed the banner or its bar.
  TMenuBar* bar = ChannelBar();
  // A module may have disabled the menu during the command; the bar then stays disabled.
  if (OwnerIsItem() && bar && mf.MenuEnabled()) bar->SetEnabled(true);
  if (OwnerIsItem() && channel && channel->CanSelected()) {
    if (canSelect) {
      c.CurChannelItem = channel;
    } else if (c.CurChannelItem && c.CurChannelItem != channel && IsItemOf(bar, c.CurChannelItem)) {
      // The previous channel is selected again without running its handler.
      auto* previous = static_cast<TTvMenuItem*>(c.CurChannelItem);
      // With its handler in place, selecting the previous channel could run that channel's command
      // again in the middle of this one.
      TOnSelectedEvent handler = std::move(previous->OnSelected);
      previous->OnSelected = nullptr;
      try {
        previous->SetSelected(true);
      } catch (...) {
        // Put back on the failing path too, or the channel would no longer react to being
        // selected.
        previous->OnSelected = std::move(handler);
        throw;
      }
      previous->OnSelected = std::move(handler);
    }
  }
  // A pop-up entry is not an item of the bar, so after a successful run no channel stays marked.
  if (popup && canSelect && bar) bar->Menus().ClearSelection();
  if (timing && canSelect) brantle::GetMainFrameDataVO().setStringParameter("CurChannelName", channelTitle);
  if (normalRun)
    brantle::WriteLog("SubAppMenuSelect End.bCanLoad:" + FlagText(canSelect) + " sFuncParams :" + working);
  if (ReadParamValue(working, "istrackevent") == "1") c.TrackMenuEvent(working);
  if (timing) {
    const std::int64_t elapsed = static_cast<std::int64_t>(win::GetTickCount() - startTick);
    // Reports the whole time and the time without the monitor's modal share: 5000 and 3000 give
    // 5000 and 2000. The share is read before the monitor is terminated.
    c.TrackChannelSelect(channelName, channelTitle, elapsed, elapsed - monitor.GetModalTime());
  }
  monitor.Terminate();
  // Released near the very end, so a command started by the steps above is still turned away by
  // the guard unless it carries NoCTRLBusy.
  if (!noBusy) LeaveBusyState();
  brantle::WriteLog("End  SubAppMenuSelect ExecProp.Params=" + params);
}

}  // namespace

// Accepts a channel item, a pop-up entry or a bare command. For other senders, and for items whose
// data is no command, it returns with canSelect unchanged and without taking the guard.
void TAppContainer::SubAppMenuSelect(TObject* sender, bool& canSelect) {
  // The command of the sender.
  if (!sender) return;
  TMenuRun run(*this);
  if (auto* item = dynamic_cast<TTvMenuItem*>(sender)) {
    run.channel = item;
    run.cmd = dynamic_cast<TExecPropModel*>(item->Data());
  } else if (auto* entry = dynamic_cast<TTavrinMenuItem*>(sender)) {
    run.popup = entry;
    run.cmd = dynamic_cast<TExecPropModel*>(entry->Data());
  } else if (std::string_view(sender->ClassName()) == "TExecPropModel") {
    run.cmd = dynamic_cast<TExecPropModel*>(sender);
    // The null sender marks a bare command for the rest of the run: no timing, a title from the
    // parameters, and a selection made by Finish.
    sender = nullptr;
  } else {
    return;
  }
  if (!run.cmd) return;
  run.sender = sender;
  // Taken before the command can rebuild the menus; afterwards the item may no longer be there to
  // ask.
  if (run.channel) run.senderLife = run.channel->Collection()->LifeToken();
  run.KeepCommand();
  run.ownerIsItem = run.cmd->OwnerItem() != nullptr;
  run.ownerNode = run.cmd->OwnerNode();
  TExecPropModel& cmd = *run.cmd;

  // The busy guard and the menu-enabled flag.
  run.noBusy = ReadParamValue(cmd.Params, "NoCTRLBusy") == "1";
  // A command that arrives while another runs is refused here. The guard belongs to the other run,
  // so nothing is released.
  if (!run.noBusy && !TryEnterBusyState()) {
    canSelect = false;
    return;
  }
  brantle::WriteLog("begin  SubAppMenuSelect ExecProp.Params=" + cmd.Params);
  IMainFrameServices& mf = MainFrameServices();
  if (!mf.MenuEnabled()) {
    brantle::WriteLog("当前不允许切换,所有消息不响应! ExecProp.Params=" + cmd.Params);
    // Finish does not run on this path, so the guard taken above has to be given back here.
    if (!run.noBusy) LeaveBusyState();
    return;
  }

  // The monitor, the disabled window and the channel's timing; then the command itself
  // and the end whatever happened.
  TMonitorWindowEnable monitor(brantle::GetMainFrameHandle());
  run.working = cmd.Params;
  bool normalRun = false;
  try {
    mf.SetWindowEnabled(false);
    if (run.OwnerIsItem())
      if (TMenuBar* bar = ChannelBar()) bar->SetEnabled(false);
    if (sender && run.OwnerIsItem()) {
      run.timing = true;
      run.startTick = win::GetTickCount();
      if (run.channel) {
        run.channelName = run.channel->Name();
        run.channelTitle = run.channel->Title().empty() ? run.channel->Hint() : run.channel->Title();
      } else if (run.popup) {
        run.channelName = ReadParamValue(cmd.Params, "PopMenuId");
        run.channelTitle = run.popup->Caption();
      }
    }
    // A link kind takes precedence over the execution mode. An unknown mode does nothing but still
    // counts as a normal run.
    if (cmd.LinkKind != kLinkNone) normalRun = run.Link(canSelect);
    else if (cmd.ExecMode == kExecSwitch) normalRun = run.Switch(canSelect);
    else if (cmd.ExecMode == kExecFunction) normalRun = run.Function(canSelect);
    else normalRun = true;
  } catch (...) {
    // False only leaves out the closing log line; the window, the bar and the guard are restored
    // as after a normal run.
    run.Finish(canSelect, false, monitor);
    throw;
  }
  run.Finish(canSelect, normalRun, monitor);
}

// The barrier for callbacks: exceptions from SubAppMenuSelect end here as a log line and a
// refusal.
void TAppContainer::OnMenuItemSelected(TObject* sender, bool& canSelect) noexcept {
  std::string point;  // the function point named when the command fails
  try {
    TExecPropModel* cmd = nullptr;
    if (auto* item = dynamic_cast<TTvMenuItem*>(sender)) cmd = dynamic_cast<TExecPropModel*>(item->Data());
    else if (auto* entry = dynamic_cast<TTavrinMenuItem*>(sender)) cmd = dynamic_cast<TExecPropModel*>(entry->Data());
    else cmd = dynamic_cast<TExecPropModel*>(sender);
    if (cmd) {
      // Copied before the run, because the command may no longer exist when the failure is logged.
      // Without a function code the application code names the point.
      point = ReadParamValue(cmd->Params, "funccode");
      if (point.empty()) point = cmd->AppCode;
    }
    SubAppMenuSelect(sender, canSelect);
  } catch (...) {
    // Building or writing the log text can throw as well, and an exception leaving a noexcept
    // function would end the program.
    try {
      brantle::WriteLog("执行功能点[" + point + "],出错[err:" + ExceptionText(std::current_exception()) + "]");
    } catch (...) {
    }
    canSelect = false;
  }
}

void TAppContainer::SubAppMenuClick(TObject* sender) noexcept {
  // A click has no one to answer to, so the value is only a starting point and the result is
  // dropped.
  bool canSelect = true;
  OnMenuItemSelected(sender, canSelect);
}

// SystemAction receives the name as spelled in the list, not as spelled in the hint. Another hint
// is run as a function code of the base application, and its result is ignored.
void TAppContainer::MainMenuCommand(const std::string& hint) {
  for (const char* action : {"AppExit", "AppLogout", "AppChangeCompany"}) {
    if (win::SameTextAscii(hint, action)) {
      MainFrameServices().SystemAction(action);
      return;
    }
  }
  std::string params;
  ExecuteDiffAppsFunc(brantle::FrameTables().Const_BaseAppCode, hint, params, false, false);
}

}  // namespace corvell
