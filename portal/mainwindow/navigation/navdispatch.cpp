#include "navigation/navdispatch.h"

#include <exception>

#include "brantle/log.h"
#include "brantle/params.h"
#include "brantle/frame.h"
#include "brantle/records.h"
#include "menubar/MenuBar.h"
#include "menubar/TvMenus.h"
#include "startup/corbelle.h"
#include "startup/eventbus.h"
#include "win/paths.h"
#include "win/text.h"

namespace corvell {

namespace {

std::function<void(TTvMenuItem*)> StandIn(const char* name) {
  return [name](TTvMenuItem*) { brantle::WriteLog(std::string("stand-in: ") + name); };
}

TNavigationHooks DefaultHooks() {
  TNavigationHooks h;
  h.minimizeApp = StandIn("MinimizeApp");
  h.closeMainFrame = StandIn("CloseMainFrame");
  h.toggleMaximized = StandIn("ToggleMaximized");
  h.moreChannelItemClick = StandIn("MoreChannelItemClick");
  h.showSystemMenu = StandIn("ShowSystemMenu");
  h.reLoginWithGDAccount = StandIn("ReLoginWithGDAccount");
  h.gotoA01Frame = StandIn("GotoA01Frame");
  h.showQelvarDataTool = StandIn("ShowQelvarDataTool");
  h.changeCompany = StandIn("ChangeCompany");
  h.executeSettingFunc = StandIn("ExecuteSettingFunc");
  h.showMessagePopupAtItem = StandIn("ShowMessagePopupAtItem");
  h.needAppTobeInstalled = [](std::string_view) { return false; };
  h.rememberItem = [](const std::string&, TTvMenuItem*) {};
  h.isMaximized = [] { return false; };
  h.isCloudEnabled = [] { return false; };
  h.changeIndustry = [](std::string_view id, std::string_view code, std::string_view name) {
    return GetCorbelle().ChangeIndustry(id, code, name);
  };
  h.markTipsRead = [] {
    const brantle::TSubAppInfo* micro = brantle::FrameTables().gsMicroPortalInfo;
    if (micro) brantle::SetSubAppUserConfigParam(micro->SubAppCode.str(), "learnCenter", "HasRead", nav::TodayYmd());
  };
  h.publish = [](const std::string& name, const std::string& params) {
    kernow::Ref<kernow::IEventBus> bus;
    GetEventBus(bus);
    if (bus) bus->Publish(params.c_str(), name.c_str(), 0);
  };
  return h;
}

TGlyphLayout GlyphOf(std::uint8_t value) {
  switch (ReadGlyphLayout(value)) {
    case kGlyphLeft: return glGlyphLeft;
    case kGlyphBelow: return glGlyphBottom;
    case kGlyphRight: return glGlyphRight;
    default: return glGlyphTop;
  }
}

nav::TSkipContext SkipContextOfRun() {
  nav::TSkipContext c;
  c.verTypeCode = brantle::FrameTables().gsAppVerTypeCode;
  c.authMode = brantle::GetUserInfoVO().getStringParameter("AuthMode");
  c.runAtQelvar = brantle::ISRunAtQelvar() && brantle::ISRunAtQelvar5();
  c.cloudEnabled = NavigationHooks().isCloudEnabled && NavigationHooks().isCloudEnabled();
  c.excludeMenus = brantle::GetCustomSkinConfigParam("individuation", "ExcludeMenus", "");
  return c;
}

bool Is(const std::string& id, std::string_view fixed) { return nav::SameId(id, fixed); }

}  // namespace

TNavigationHooks& NavigationHooks() {
  static TNavigationHooks hooks = DefaultHooks();
  return hooks;
}

void ResetNavigationHooks() { NavigationHooks() = DefaultHooks(); }

TNavigateDispatch::TNavigateDispatch() = default;

// The model is not released here: the dispatch lives until the program ends, when the
// module that made the model may be gone already.
TNavigateDispatch::~TNavigateDispatch() = default;

void TNavigateDispatch::SetViewModel(INavigatorViewModel* view) {
  if (view == model_) return;
  if (view) view->AddRef();
  INavigatorViewModel* old = std::exchange(model_, view);
  if (old) old->Release();
}

bool TNavigateDispatch::CheckMenuVisible(IAction* action) {
  if (!action) return false;
  return nav::CheckMenuVisible(*action, NavigationHooks().needAppTobeInstalled);
}

TExecPropModel* TNavigateDispatch::CreateCommand(const IExecPropModel* model, TObject* owner) {
  auto command = std::make_unique<TExecPropModel>();
  if (model) {
    command->EventType = model->GetEventType();
    command->AppType = model->GetAppType();
    command->AppCode = model->GetAppCode();
    command->ExecMode = model->GetExecMode();
    command->Params = model->GetParams();
  }
  command->SetOwner(owner);
  commands_.push_back(std::move(command));
  return commands_.back().get();
}

void TNavigateDispatch::BindItem(TTvMenuItem* item, IAction* action, int padding) {
  if (!item || !action) return;
  item->SetVisible(false);
  const std::string id = action->GetId();
  item->SetName(id);
  item->SetTitle(action->GetCaption());
  item->SetHint(action->GetHint());
  TExecPropModel* command = CreateCommand(action->GetExecProp(), item);
  item->SetData(command);
  item->SetEnabled(action->GetEnabled());
  item->SetShowDivider(action->GetShowDivider());
  const int size = std::max(action->GetWidth(), action->GetHeight());
  TMenuStyles& styles = item->Styles();
  for (TBarMenuStyle* st : {&styles.NormalStyle(), &styles.SelectedStyle(), &styles.FocusedStyle(),
                            &styles.DisableStyle()}) {
    st->Icon().BackgroundImage().SetHorzAlign(haCenter);
    st->Icon().BackgroundImage().SetVertAlign(vaCenter);
    st->Border().SetWidth(0);
    st->Title().SetLayout(tlCenter);
    st->Title().SetAlignment(taCenter);
    st->Title().Margins().SetTop(0);
    st->SetGlyphLayout(GlyphOf(action->GetGlyphLayout()));
    st->SetSize(size);
    st->Margins().SetLeft(action->GetMarginLeft());
    st->Margins().SetTop(action->GetMarginTop());
    st->Margins().SetRight(action->GetMarginRight());
    st->Margins().SetBottom(action->GetMarginBottom());
    st->Title().Margins().SetLeft(action->GetTitleMarginLeft());
    st->Title().Margins().SetTop(action->GetTitleMarginTop());
    st->Title().Margins().SetRight(action->GetTitleMarginRight());
    st->Title().Margins().SetBottom(action->GetTitleMarginBottom());
    st->Padding().SetTop(padding);
    st->Padding().SetBottom(padding);
  }
  item->OnMouseEnter = nullptr;
  item->OnMouseLeave = nullptr;
  if (command->EventType == kEventSelect) {
    item->SetCanSelected(true);
    item->OnSelected = [this](TObject* sender, bool& allowed) {
      if (OnSelected) OnSelected(sender, allowed);
    };
  } else {
    item->SetCanSelected(false);
    WireFixed(item, id);
  }
  if (Is(id, "ZEVO-MESSAGE") || Is(id, "ZEVO-NAVMORE") || Is(id, "ZEVO-MAX") || Is(id, "ZEVO-RESTORE"))
    NavigationHooks().rememberItem(win::Trim(id), item);
  if (Is(id, "ZEVO-MAX") || Is(id, "ZEVO-RESTORE")) {
    const bool maximized = NavigationHooks().isMaximized && NavigationHooks().isMaximized();
    item->SetVisible(Is(id, "ZEVO-MAX") ? !maximized : maximized);
    return;
  }
  action->SetVisible(CheckMenuVisible(action));
  item->SetVisible(Is(id, "ZEVO-NAVMORE") ? false : action->GetVisible());
}

void TNavigateDispatch::WireFixed(TTvMenuItem* item, const std::string& id) {
  TNavigationHooks& h = NavigationHooks();
  const auto hook = [](std::function<void(TTvMenuItem*)> TNavigationHooks::*member) {
    return [member](TObject* sender) {
      auto& f = NavigationHooks().*member;
      if (f) f(dynamic_cast<TTvMenuItem*>(sender));
    };
  };
  const auto click = [this](TObject* sender) {
    if (OnClick) OnClick(sender);
  };
  if (Is(id, "ZEVO-HOME")) {
    item->OnClick = [click](TObject* sender) {
      click(sender);
      if (auto* it = dynamic_cast<TTvMenuItem*>(sender); it && it->Collection()) it->Collection()->ClearSelection();
    };
  } else if (Is(id, "ZEVO-MESSAGE")) {
    TExecPropModel* command = dynamic_cast<TExecPropModel*>(item->Data());
    const std::uint8_t event = command ? command->EventType : kEventClick;
    if (event == kEventMouseEnter)
      item->OnMouseEnter = hook(&TNavigationHooks::showMessagePopupAtItem);
    else
      item->OnClick = hook(&TNavigationHooks::showMessagePopupAtItem);
  } else if (Is(id, "ZEVO-LEARNXXZX")) {
    item->OnClick = [click](TObject* sender) {
      click(sender);
      if (NavigationHooks().markTipsRead) NavigationHooks().markTipsRead();
    };
  } else if (Is(id, "ZEVO-MIN")) {
    item->OnClick = hook(&TNavigationHooks::minimizeApp);
  } else if (Is(id, "ZEVO-GDDZFPReLogin")) {
    item->OnClick = hook(&TNavigationHooks::reLoginWithGDAccount);
  } else if (Is(id, "ZEVO-CHANGECOMPANY") && brantle::FrameTables().gsAppVerTypeCode != "10") {
    item->OnClick = hook(&TNavigationHooks::changeCompany);
  } else if (Is(id, "ZEVO-TAVRINQELVAR")) {
    item->OnClick = hook(&TNavigationHooks::showQelvarDataTool);
  } else if (Is(id, "ZEVO-MAX") || Is(id, "ZEVO-RESTORE")) {
    item->OnClick = hook(&TNavigationHooks::toggleMaximized);
  } else if (Is(id, "ZEVO-CLOSE")) {
    item->OnClick = hook(&TNavigationHooks::closeMainFrame);
  } else if (Is(id, "ZEVO-NAVMORE")) {
    item->OnClick = hook(&TNavigationHooks::moreChannelItemClick);
  } else if (Is(id, "ZEVO-MAINMENU")) {
    item->OnClick = hook(&TNavigationHooks::showSystemMenu);
  } else if (Is(id, "ZEVO-MAINMENU-2")) {
    item->OnClick = nullptr;
  } else if (Is(id, "ZEVO-GOTOA01")) {
    item->OnClick = hook(&TNavigationHooks::gotoA01Frame);
  } else if (Is(id, "ZEVO-SETTING")) {
    item->OnClick = hook(&TNavigationHooks::executeSettingFunc);
  } else {
    item->OnClick = click;
  }
  (void)h;
}

void TNavigateDispatch::BindActionList(TMenuBar* bar, IActionList* list, int padding) {
  if (!bar || !list) return;
  TTvMenus& menus = bar->Menus();
  menus.MenuContainer().SetItemAlign(list->GetAlign() == 2 ? miaRight : miaLeft);
  const nav::TSkipContext context = SkipContext ? SkipContext() : SkipContextOfRun();
  menus.BeginUpdate();
  try {
    std::vector<nav::TGroupEntry> entries;
    std::vector<TTvMenuItem*> items;
    for (int i = 0; i < list->GetCount(); ++i) {
      IAction* action = list->GetItem(i);
      if (!action) continue;
      const std::string id = action->GetId();
      switch (nav::SkipRule(id, action->GetAlwaysVisible(), context)) {
        case nav::TSkip::kSkip: continue;
        case nav::TSkip::kSkipHideModel: action->SetVisible(false); continue;
        default: break;
      }
      TTvMenuItem* item = menus.Add();
      BindItem(item, action, padding);
      const IExecPropModel* exec = action->GetExecProp();
      const std::string params = exec ? exec->GetParams() : std::string();
      nav::TGroupEntry entry;
      entry.defCodes = brantle::GetFuncParamsValue(params, "defunccodes");
      entry.refCodes = brantle::GetFuncParamsValue(params, "reffunccodes");
      entry.visible = item->Visible();
      const std::string appCode = exec ? win::Trim(exec->GetAppCode()) : std::string();
      entry.appKnown = !appCode.empty() && brantle::GetpSubAppInfo(appCode) != nullptr;
      entries.push_back(std::move(entry));
      items.push_back(item);
    }
    const std::vector<bool> visible = nav::ApplyGrouping(entries);
    for (std::size_t i = 0; i < items.size(); ++i)
      if ((entries[i].defCodes.size() || entries[i].refCodes.size()) && items[i]->Visible() != visible[i])
        items[i]->SetVisible(visible[i]);
    bar->SetVisible(list->GetVisible());
    bar->SetEnabled(list->GetEnabled());
  } catch (const std::exception& e) {
    brantle::WriteLog(std::string("TNavigateDispatch.BindActionList err :") + e.what());
  }
  menus.EndUpdate();
}

bool TNavigateDispatch::LoadIndustries(std::vector<nav::TIndustry>& list) const {
  list = nav::LoadIndustryFile(win::ProgramDir());
  return !list.empty();
}

bool TNavigateDispatch::SetCompanyIndustry(const nav::TIndustry& entry) {
  brantle::TDataVO& company = brantle::GetCompanyInfoVO();
  const std::string companyId = brantle::GetMainFrameDataVO().getStringParameter("QYID");
  const bool changed = company.getStringParameter("HYDM") != entry.code || company.getStringParameter("HYMC") != entry.name;
  if (changed && NavigationHooks().changeIndustry(companyId, entry.code, entry.name) != 0) return false;
  if (company.getStringParameter("QYID") != companyId) return !changed;
  company.setStringParameter("HYMC", entry.name);
  company.setStringParameter("HYDM", entry.code);
  if (changed) NavigationHooks().publish("OnHYChanged", "HYMC=" + entry.name + ";HYDM=" + entry.code);
  return true;
}

std::optional<nav::TIndustry> TNavigateDispatch::FindCompanyIndustry(const std::vector<nav::TIndustry>& list,
                                                                     const std::string& programDir) const {
  sorrel::Ref<ICompanyInterface> service;
  if (!GetCorbelleService(programDir.empty() ? win::ProgramDir() : programDir, service)) return std::nullopt;
  std::string code;
  try {
    if (!service->GetCompanyIndustryCode(code)) return std::nullopt;
  } catch (const std::exception& e) {
    brantle::WriteLog(std::string("TNavigateDispatch.FindCompanyIndustry err :") + e.what());
    return std::nullopt;
  }
  for (const nav::TIndustry& entry : list)
    if (entry.code == code) return entry;
  return std::nullopt;
}

TNavigateDispatch* GetNavigateDispatch() {
  static TNavigateDispatch dispatch;
  return &dispatch;
}

}  // namespace corvell
