/*
 * Carries a navigator view model over to the widgets of the main window: bar items, popup entries,
 * dividers, panels and the logo. BindActionList handles a whole bar: nav::SkipRule drops actions,
 * BindItem styles and wires the others, and nav::ApplyGrouping then corrects their visibility as a
 * group. Commands are copied into commands_, which owns them, and clicks end in OnSelected,
 * OnClick or a function of the hook table. That table is shared by the process; handlers made by
 * WireFixed look it up on each click, while other hooks are already called during binding and must
 * be installed before it.
 */
#include "navigation/navdispatch.h"

#include <algorithm>
#include <array>
#include <exception>

#include <QColor>
#include <QPalette>
#include <QPoint>
#include <QWidget>

#include "brantle/log.h"
#include "brantle/params.h"
#include "brantle/frame.h"
#include "brantle/copydata.h"
#include "brantle/records.h"
#include "brantle/balloon.h"
#include "listmenu/ListMenu.h"
#include "listmenu/ListMenuItems.h"
#include "mainframemsgs.h"
#include "menubar/MenuBar.h"
#include "menubar/TvMenus.h"
#include "panel/VuskPanel.h"
#include "startup/corbelle.h"
#include "startup/eventbus.h"
#include "win/paths.h"
#include "win/text.h"

namespace corvell {

namespace {

// The name is kept as a bare pointer, so it must be a string that lives as long as the function,
// such as a literal.
std::function<void(TTvMenuItem*)> StandIn(const char* name) {
  return [name](TTvMenuItem*) { brantle::WriteLog(std::string("stand-in: ") + name); };
}

// Actions that need the main window just write a log line until the window puts in its own
// functions. Others, such as the new login, the change of industry and the learn centre's tips,
// already do their work here.
TNavigationHooks DefaultHooks() {
  TNavigationHooks h;
  h.minimizeApp = StandIn("MinimizeApp");
  h.closeMainFrame = StandIn("CloseMainFrame");
  h.toggleMaximized = StandIn("ToggleMaximized");
  h.moreChannelItemClick = StandIn("MoreChannelItemClick");
  h.showSystemMenu = StandIn("ShowSystemMenu");
  // The user's parameters are read when the item is clicked, so the message carries the user of
  // that moment.
  h.reLoginWithGDAccount = [](TTvMenuItem*) {
    brantle::TDataVO& user = brantle::GetUserInfoVO();
    brantle::DLLSendMsgStr(CONST_WM_USER_RELOGIN,
                           nav::ReLoginParams(user.getStringParameter("GD_YHM"), user.getStringParameter("GD_YHM_XM")));
  };
  h.gotoA01Frame = StandIn("GotoA01Frame");
  h.showQelvarDataTool = StandIn("ShowQelvarDataTool");
  h.changeCompany = StandIn("ChangeCompany");
  h.executeSettingFunc = StandIn("ExecuteSettingFunc");
  h.showMessagePopupAtItem = StandIn("ShowMessagePopupAtItem");
  h.needAppTobeInstalled = [](std::string_view) { return false; };
  h.rememberItem = [](const std::string&, TTvMenuItem*) {};
  h.isMaximized = [] { return false; };
  h.isCloudEnabled = [] {
    std::string output;
    return GetCorbelle().IsTavrinCloudEnable("", output);
  };
  h.changeIndustry = [](std::string_view id, std::string_view code, std::string_view name) {
    return GetCorbelle().ChangeIndustry(id, code, name);
  };
  // Writes today's date under the same key that learnTipsImage reads, so the tips picture is not
  // offered again on the same day.
  h.markTipsRead = [] {
    const brantle::TSubAppInfo* micro = brantle::FrameTables().gsMicroPortalInfo;
    if (micro) brantle::SetSubAppUserConfigParam(micro->SubAppCode.str(), "learnCenter", "HasRead", nav::TodayYmd());
  };
  // The two strings change places: the hook takes the name first, the bus call passes the
  // parameters first. Without a bus the event is dropped.
  h.publish = [](const std::string& name, const std::string& params) {
    kernow::Ref<kernow::IEventBus> bus;
    GetEventBus(bus);
    if (bus) bus->Publish(params.c_str(), name.c_str(), 0);
  };
  h.setBannerAreaHeight = [](int) {};
  h.activeMainWindow = [] { return static_cast<QWidget*>(nullptr); };
  // Returned by reference, because SetPopMenuMore empties and fills the list in place.
  h.channelItemList = []() -> std::vector<std::string>& {
    static std::vector<std::string> list;
    return list;
  };
  // An empty result means that the item keeps its icons: no micro portal, tips already read today,
  // no picture configured, or a file that does not exist.
  h.learnTipsImage = [] {
    const brantle::TSubAppInfo* micro = brantle::FrameTables().gsMicroPortalInfo;
    if (!micro) return std::string();
    const std::string code = micro->SubAppCode.str();
    if (nav::TipsReadToday(brantle::GetSubAppUserConfigParam(code, "learnCenter", "HasRead"), nav::TodayYmd()))
      return std::string();
    const std::string name = win::Trim(brantle::GetSubAppIndividuationParam(code, "LearnCenterTipsImg"));
    if (name.empty()) return std::string();
    const std::string file = win::NativePath(name, brantle::GetSubAppPath(code));
    return win::FileExists(file) ? file : std::string();
  };
  h.setSysMenuButton = [](bool, bool) { brantle::WriteLog("stand-in: SetSysMenuButton"); };
  h.setQelvarButton = [](bool) {};
  h.bindBannerModel = [] {
    brantle::WriteLog("stand-in: SetViewModelToControls");
    return true;
  };
  h.sysButtonContext = [] { return nav::SysButtonContextOfRun(); };
  return h;
}

// Values other than left, below and right put the glyph on top.
TGlyphLayout GlyphOf(std::uint8_t value) {
  switch (ReadGlyphLayout(value)) {
    case kGlyphLeft: return glGlyphLeft;
    case kGlyphBelow: return glGlyphBottom;
    case kGlyphRight: return glGlyphRight;
    default: return glGlyphTop;
  }
}

// The facts of the running program that decide which actions are skipped. BindActionList reads
// them once per list, so all entries of a bar are judged by the same state.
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

// One alignment value serves both directions: kAlignEnd means right here and bottom in VertOf, and
// values other than centre and end mean left here and top there.
THorzAlign HorzOf(std::uint8_t value) {
  switch (ReadAlign(value)) {
    case kAlignCenter: return haCenter;
    case kAlignEnd: return haRight;
    default: return haLeft;
  }
}

TVertAlign VertOf(std::uint8_t value) {
  switch (ReadAlign(value)) {
    case kAlignCenter: return vaCenter;
    case kAlignEnd: return vaBottom;
    default: return vaTop;
  }
}

// Loads the file into the picture; a file that cannot be read leaves it empty.
bool LoadPicture(TPicture& picture, const std::string& file) {
  if (file.empty()) return false;
  try {
    picture.LoadFromFile(file);
    return true;
  } catch (const std::exception& e) {
    brantle::WriteLog("TNavigateDispatch.LoadPicture err :" + file + " " + e.what());
    picture.Clear();
    return false;
  }
}

// 0 stands for a missing model, a missing colour and plain black alike, so callers cannot tell
// these apart.
std::uint32_t FirstColor(const IBaseViewModel* model) {
  const IColorModel* color = model ? model->GetBackColor() : nullptr;
  return color ? color->GetColor() : 0;
}

// The state pictures of an image model in the bar's order: normal, selected, focused,
// disabled.
std::array<const IImageProperty*, 4> BarStates(const IImageModel* model) {
  // Four null pointers instead of an error, so callers test each state on its own.
  if (!model) return {nullptr, nullptr, nullptr, nullptr};
  return {model->GetNormal(), model->GetSelected(), model->GetFocused(), model->GetDisabled()};
}

// Same order as BarStates, so that one index pairs a model's picture with its style. The popup
// styles in BindPopupItem use a different order.
std::array<TBarMenuStyle*, 4> BarStyles(TTvMenuItem* item) {
  TMenuStyles& styles = item->Styles();
  return {&styles.NormalStyle(), &styles.SelectedStyle(), &styles.FocusedStyle(), &styles.DisableStyle()};
}

// The learn centre's item icons, normal, selected, focused and disabled, as bound.
struct TLearnIcons {
  std::array<TPicture, 4> pictures;
};

}  // namespace

// Name and colour are replaced, the size only when it is positive. Bold, italic and underline are
// added to what the font has; a model without them does not take them away. The mask keeps the low
// 24 bits of the colour.
void ApplyFontModel(const IFont* model, TFont& font) {
  if (!model) return;
  font.SetName(model->GetName());
  if (model->GetSize() > 0) font.SetSize(model->GetSize());
  font.SetColor(static_cast<TColor>(model->GetColor() & 0xFFFFFF));
  TFontStyles style = font.Style();
  if (model->GetBold()) style.Include(fsBold);
  if (model->GetItalic()) style.Include(fsItalic);
  if (model->GetUnderline()) style.Include(fsUnderline);
  font.SetStyle(style);
}

TNavigationHooks& NavigationHooks() {
  static TNavigationHooks hooks = DefaultHooks();
  return hooks;
}

// Assigns into the same object, so references to the table stay valid and items already bound use
// the defaults from their next click on.
void ResetNavigationHooks() { NavigationHooks() = DefaultHooks(); }

TNavigateDispatch::TNavigateDispatch() = default;

// The model is not released here: the dispatch lives until the program ends, when the
// module that made the model may be gone already.
TNavigateDispatch::~TNavigateDispatch() = default;

// The dispatch holds one reference on the current model. The new model is referenced before the
// old one is released, so a release that sets off further ones cannot destroy the model just taken
// over.
void TNavigateDispatch::SetViewModel(INavigatorViewModel* view) {
  if (view == model_) return;
  if (view) view->AddRef();
  INavigatorViewModel* old = std::exchange(model_, view);
  if (old) old->Release();
}

// A null id is read as an empty one. When no interface matches, the output is set to null, so the
// caller does not keep an old pointer.
long TNavigateDispatch::QueryInterface(const char* iid, void** out) {
  if (!out) return kInfNoInterface;
  const std::string_view id(iid ? iid : "");
  if (id == IBaseBannerDeal::kIID || id == IInfBase::kIID) {
    *out = static_cast<IBaseBannerDeal*>(this);
    return kInfOk;
  }
  *out = nullptr;
  return kInfNoInterface;
}

bool TNavigateDispatch::CheckMenuVisible(IAction* action) {
  if (!action) return false;
  return nav::CheckMenuVisible(*action, NavigationHooks().needAppTobeInstalled);
}

// Copies the fields, so the command does not depend on the view model after binding. commands_
// owns the object and the caller gets a plain pointer that must not be deleted. A null model still
// gives a command, with its default values.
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

// Fills one bar item from its action. The command is stored before WireFixed runs, since that
// reads its event type, and visibility is settled at the end.
void TNavigateDispatch::BindItem(TTvMenuItem* item, IAction* action, int padding) {
  if (!item || !action) return;
  // Hidden while it is being filled; each path at the end sets the final visibility.
  item->SetVisible(false);
  const std::string id = action->GetId();
  item->SetName(id);
  item->SetTitle(action->GetCaption());
  item->SetHint(action->GetHint());
  TExecPropModel* command = CreateCommand(action->GetExecProp(), item);
  item->SetData(command);
  item->SetEnabled(action->GetEnabled());
  item->SetShowDivider(action->GetShowDivider());
  // A style has a single size, so the larger side counts: 32 by 48 gives 48.
  const int size = std::max(action->GetWidth(), action->GetHeight());
  const IImageModel* icon = action->GetIcon();
  const IImageModel* back = action->GetBackImage();
  const std::array<const IImageProperty*, 4> icons = BarStates(icon);
  const std::array<const IImageProperty*, 4> backs = BarStates(back);
  const std::array<TBarMenuStyle*, 4> styles = BarStyles(item);
  // The disabled icon only when its file can be found; else the normal one.
  const IImageProperty* disabledIcon = icons[3];
  if (!disabledIcon || nav::ResolveImageFile(disabledIcon->GetFileName(), ImageDir, win::ProgramDir()).empty())
    disabledIcon = icons[0];
  const std::array<const IImageProperty*, 4> iconFiles = {icons[0], icons[1], icons[2], disabledIcon};
  for (std::size_t i = 0; i < styles.size(); ++i) {
    TBarMenuStyle* st = styles[i];
    st->Icon().BackgroundImage().SetHorzAlign(haCenter);
    st->Icon().BackgroundImage().SetVertAlign(vaCenter);
    st->Border().SetWidth(0);
    st->Title().SetLayout(tlCenter);
    st->Title().SetAlignment(taCenter);
    st->Title().Margins().SetTop(0);
    st->SetGlyphLayout(GlyphOf(action->GetGlyphLayout()));
    // Read from the state's own picture, even where the disabled state shows the normal icon
    // instead.
    if (icons[i]) st->SetTransparent(icons[i]->GetTransparent());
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
    ApplyIcon(st->Icon(), iconFiles[i]);
    ApplyFontModel(action->GetFont(), st->Title().Font());
    // Has to come before the alignments below: for a picture that is neither stretched nor
    // repeated, ApplyPicture sets centre and top itself.
    if (backs[i]) ApplyPicture(st->BackgroundImage(), backs[i]);
    // Has to follow ApplyIcon, which centres the picture vertically; set earlier, the model's
    // vertical alignment would be lost.
    if (icon) {
      st->Icon().BackgroundImage().SetHorzAlign(HorzOf(icon->GetHorzAlign()));
      st->Icon().BackgroundImage().SetVertAlign(VertOf(icon->GetVertAlign()));
    }
    if (back) {
      st->BackgroundImage().SetHorzAlign(HorzOf(back->GetHorzAlign()));
      st->BackgroundImage().SetVertAlign(VertOf(back->GetVertAlign()));
    }
  }
  item->OnMouseEnter = [this](TObject* sender) { ShowItemHint(sender); };
  item->OnMouseLeave = [this](TObject*) { HideItemHint(); };
  if (command->EventType == kEventSelect) {
    item->SetCanSelected(true);
    // OnSelected is looked up when the item is selected, so it may be assigned or replaced after
    // binding.
    item->OnSelected = [this](TObject* sender, bool& allowed) {
      if (OnSelected) OnSelected(sender, allowed);
    };
  } else {
    item->SetCanSelected(false);
    WireFixed(item, id);
  }
  if (Is(id, "ZEVO-MAINMENU-2")) {
    action->SetVisible(false);
    if (NavigationHooks().setSysMenuButton) NavigationHooks().setSysMenuButton(true, true);
  }
  // Comes after WireFixed because it replaces the click handler set there with one that also
  // restores the icons.
  if (Is(id, "ZEVO-LEARNXXZX")) ApplyLearnTips(item);
  // The window gets hold of these items here because their state changes after binding. The hook
  // is called without a test, so a table put in place of the defaults must fill it.
  if (Is(id, "ZEVO-MESSAGE") || Is(id, "ZEVO-NAVMORE") || Is(id, "ZEVO-MAX") || Is(id, "ZEVO-RESTORE"))
    NavigationHooks().rememberItem(win::Trim(id), item);
  if (Is(id, "ZEVO-MAX") || Is(id, "ZEVO-RESTORE")) {
    // Of the pair, one is shown at a time: when maximized, ZEVO-RESTORE is visible and ZEVO-MAX is
    // not. Without the hook the window counts as not maximized. The return leaves out the
    // visibility check that the other items go through.
    const bool maximized = NavigationHooks().isMaximized && NavigationHooks().isMaximized();
    item->SetVisible(Is(id, "ZEVO-MAX") ? !maximized : maximized);
    return;
  }
  // The result is stored in the model too, where BindPopupItem and SetPopMenuMore read it.
  // ZEVO-NAVMORE starts hidden whatever the check says.
  action->SetVisible(CheckMenuVisible(action));
  item->SetVisible(Is(id, "ZEVO-NAVMORE") ? false : action->GetVisible());
}

void TNavigateDispatch::ApplyLearnTips(TTvMenuItem* item) {
  // The icons as bound come back when the item is clicked.
  auto remembered = std::make_shared<TLearnIcons>();
  const std::array<TBarMenuStyle*, 4> styles = BarStyles(item);
  // Saved before the tips picture goes in; the other way round, the click would bring back the
  // tips picture.
  for (std::size_t i = 0; i < styles.size(); ++i) remembered->pictures[i].Assign(styles[i]->Icon().IconImage());
  const std::string tips = NavigationHooks().learnTipsImage ? NavigationHooks().learnTipsImage() : std::string();
  if (!tips.empty()) {
    TPicture picture;
    // Loaded once and copied into the four states; a file that cannot be read leaves the icons as
    // they were.
    if (LoadPicture(picture, tips))
      for (TBarMenuStyle* st : styles) st->Icon().IconImage().Assign(picture);
  }
  if (item->CanSelected()) return;  // selectable: its selection runs the container
  // The click itself is passed on first, then the saved icons return and the tips are marked as
  // read. From then on learnTipsImage gives nothing for the rest of the day.
  item->OnClick = [this, remembered](TObject* sender) {
    if (OnClick) OnClick(sender);
    if (auto* it = dynamic_cast<TTvMenuItem*>(sender)) {
      const std::array<TBarMenuStyle*, 4> st = BarStyles(it);
      for (std::size_t i = 0; i < st.size(); ++i) st[i]->Icon().IconImage().Assign(remembered->pictures[i]);
    }
    if (NavigationHooks().markTipsRead) NavigationHooks().markTipsRead();
  };
}

// Puts the picture into the icon's background layer and takes over its size and margins. Without a
// readable file these keep their values and just the visibility is applied.
void TNavigateDispatch::ApplyIcon(TMenuIcon& icon, const IImageProperty* picture) {
  if (!picture) return;
  const std::string file = nav::ResolveImageFile(picture->GetFileName(), ImageDir, win::ProgramDir());
  TBarBackgroundImage& layer = icon.BackgroundImage();
  if (!file.empty() && LoadPicture(layer.Picture(), file)) {
    layer.SetStretchEffect(picture->GetStretch() ? seStretchAll : seNone);
    layer.SetRepeatEffect(picture->GetRepeat() ? reRepeatAll : reNone);
    layer.SetVertAlign(vaCenter);
    layer.SetTransparent(picture->GetTransparent());
    int w = picture->GetWidth(), h = picture->GetHeight();
    // The file's own size counts only when the model gives neither side. A 16 by 20 picture with 0
    // by 0 in the model gives 20; with a height of 24 in the model the result is 24.
    if (w <= 0 && h <= 0) {
      w = layer.Picture().Width();
      h = layer.Picture().Height();
    }
    icon.SetSize(std::max(w, h));
    icon.Margins().SetLeft(picture->GetMarginLeft());
    icon.Margins().SetTop(picture->GetMarginTop());
    icon.Margins().SetRight(picture->GetMarginRight());
    icon.Margins().SetBottom(picture->GetMarginBottom());
  }
  icon.SetVisible(picture->GetVisible());
}

// Unlike ApplyIcon, this sets neither size, margins nor visibility, and a picture that cannot be
// loaded leaves the layer's options untouched.
void TNavigateDispatch::ApplyPicture(TPictureLayer& layer, const IImageProperty* picture) {
  if (!picture) return;
  const std::string file = nav::ResolveImageFile(picture->GetFileName(), ImageDir, {});
  if (file.empty() || !LoadPicture(layer.Picture(), file)) return;
  layer.SetStretchEffect(picture->GetStretch() ? seStretchAll : seNone);
  layer.SetRepeatEffect(picture->GetRepeat() ? reRepeatAll : reNone);
  // A picture shown once at its own size needs a place: centred at the top edge.
  if (!picture->GetStretch() && !picture->GetRepeat()) {
    layer.SetHorzAlign(haCenter);
    layer.SetVertAlign(vaTop);
  }
  layer.SetTransparent(picture->GetTransparent());
}

// Prefers a picture and falls back to a plain line in the divider colour. The result tells which
// it was: true for a picture, false for the line or a missing argument.
bool TNavigateDispatch::ApplyDivider(TMenuDivider* divider, IAction* action, int position) {
  if (!divider || !action) return false;
  divider->SetTransparent(true);
  divider->Border().SetWidth(0);
  divider->SetDividerPosion(position == 0 ? dpBegin : dpEnd);
  const IImageModel* back = action->GetBackImage();
  const IImageProperty* normal = back ? back->GetNormal() : nullptr;
  const std::string file = normal ? nav::ResolveImageFile(normal->GetFileName(), ImageDir, {}) : std::string();
  TBarBackgroundImage& layer = divider->BackgroundImage();
  bool loaded = false;
  if (!file.empty() && LoadPicture(layer.Picture(), file)) {
    layer.SetStretchEffect(seNone);
    layer.SetRepeatEffect(reNone);
    layer.SetHorzAlign(haCenter);
    layer.SetVertAlign(vaCenter);
    layer.SetTransparent(true);
    // The divider is as wide as its picture; the width in the model is used just for the plain
    // line.
    divider->SetSize(layer.Picture().Width());
    loaded = true;
  } else {
    // Takes back the transparency set above, so that the colour is painted.
    divider->SetTransparent(false);
    divider->SetSize(action->GetWidth());
    divider->SetColor(static_cast<TColor>(action->GetDividerColor() & 0xFFFFFF));
  }
  divider->Margins().SetLeft(action->GetMarginLeft());
  divider->Margins().SetTop(action->GetMarginTop());
  divider->Margins().SetRight(action->GetMarginRight());
  divider->Margins().SetBottom(action->GetMarginBottom());
  return loaded;
}

void TNavigateDispatch::PrepareBar(TMenuBar* bar) {
  if (bar) bar->Menus().MenuContainer().SetTransparent(true);
}

// Applies size, state and background colour to a panel or to any other widget. The banner height
// is reported to the window before the control itself changes.
void TNavigateDispatch::ApplyPanelModel(QWidget* control, IBaseViewModel* model) {
  if (!control || !model) return;
  if (NavigationHooks().setBannerAreaHeight) NavigationHooks().setBannerAreaHeight(model->GetHeight());
  // A control of a fixed height (a banner panel in its layout) takes it as its fixed height.
  if (control->minimumHeight() == control->maximumHeight()) control->setFixedHeight(std::max(0, model->GetHeight()));
  control->resize(model->GetWidth(), model->GetHeight());
  control->setEnabled(model->GetEnabled());
  control->setVisible(model->GetVisible());
  const std::uint32_t color = FirstColor(model);
  // 0 means that no colour was given and keeps the present background, so plain black cannot be
  // set this way.
  if (color == 0) return;
  // A TVuskPanel has a colour of its own. Another widget takes it through its palette, and Qt
  // fills a child widget with that colour only when automatic filling is switched on.
  if (auto* panel = dynamic_cast<TVuskPanel*>(control)) {
    panel->SetColor(static_cast<TColor>(color & 0xFFFFFF));
  } else {
    QPalette palette = control->palette();
    palette.setColor(QPalette::Window, ColorToQColor(static_cast<TColor>(color & 0xFFFFFF)));
    control->setPalette(palette);
    control->setAutoFillBackground(true);
  }
}

void TNavigateDispatch::ResolveLogoPath(const std::string& folder, const std::string& value, std::string& path) {
  path = nav::ResolveLogoPath(folder, value, nav::LogoContextOfRun());
}

// All or nothing: without an existing, readable file the image keeps its picture, size and
// visibility.
void TNavigateDispatch::ApplyLogo(TImage* image, IImageModel* model) {
  if (!image || !model || !model->GetNormal()) return;
  const IImageProperty* normal = model->GetNormal();
  std::string file;
  ResolveLogoPath(ImageDir, normal->GetFileName(), file);
  if (file.empty() || !win::FileExists(file) || !LoadPicture(image->Picture(), file)) return;
  image->SetTransparent(normal->GetTransparent());
  image->SetStretch(normal->GetStretch());
  image->setVisible(normal->GetVisible());
  // 999 collapses the logo area; the picture keeps its size.
  const int width = normal->GetWidth() == 999 ? 0 : normal->GetWidth();
  image->resize(width, normal->GetHeight());
  // The fixed width stops a layout from widening the image again, which resize alone would not
  // prevent.
  if (normal->GetWidth() == 999) image->setFixedWidth(0);
}

// Here, unlike in ApplyLogo, transparency, stretching and visibility are applied even when no
// picture file is found.
void TNavigateDispatch::ApplyPanelBackground(TVuskPanel* panel, IImageModel* model) {
  if (!panel || !model || !model->GetNormal()) return;
  const IImageProperty* normal = model->GetNormal();
  const std::string file = nav::ResolveImageFile(normal->GetFileName(), ImageDir, {});
  if (!file.empty()) LoadPicture(panel->BackgroundPicture(), file);
  panel->SetTransparent(normal->GetTransparent());
  panel->SetBackgroundStretch(normal->GetStretch());
  panel->setVisible(normal->GetVisible());
}

// The balloon is placed in coordinates of the main window, so each point goes from the item's host
// to the screen and from there into the window. The anchor is the middle of the lower edge: an
// item from 10 to 50 with its bottom at 30 gives 30, 30 before the mapping. Without a hint, a
// window or a host nothing is shown.
void TNavigateDispatch::ShowItemHint(TObject* sender) {
  auto* item = dynamic_cast<TTvMenuItem*>(sender);
  if (!item || win::Trim(item->Hint()).empty()) return;
  QWidget* window = NavigationHooks().activeMainWindow ? NavigationHooks().activeMainWindow() : nullptr;
  if (!window) return;
  TTvMenus* root = item->Collection() ? item->Collection()->Root() : nullptr;
  IMenuHost* host = root ? root->Host() : nullptr;
  if (!host) return;
  const TRect r = item->BodyRect();
  const TPoint topLeft = host->ClientToScreen(win::Point(r.Left, r.Top));
  const TPoint bottomRight = host->ClientToScreen(win::Point(r.Right, r.Bottom));
  const TPoint anchor = host->ClientToScreen(win::Point((r.Left + r.Right) / 2, r.Bottom));
  const QPoint a = window->mapFromGlobal(QPoint(anchor.X, anchor.Y));
  const QPoint tl = window->mapFromGlobal(QPoint(topLeft.X, topLeft.Y));
  const QPoint br = window->mapFromGlobal(QPoint(bottomRight.X, bottomRight.Y));
  brantle::ui::ShowBalloon(window, item->Hint(), a.x(), a.y(), tl.x(), tl.y(), br.x(), br.y(), 2000);
}

void TNavigateDispatch::HideItemHint() { brantle::ui::CloseBalloon(); }

// Rebuilds the popup and the shared list of channel ids together. Both are emptied even when there
// is no list, so no entry of an earlier binding survives. The ids are those of the visible
// actions, in list order.
void TNavigateDispatch::SetPopMenuMore(TTavrinPopupMenu* popup, IActionList* list, int padding) {
  if (!popup) return;
  std::vector<std::string>& ids = NavigationHooks().channelItemList();
  TTavrinMenus& menus = popup->Menus();
  menus.Clear();
  ids.clear();
  if (!list) return;
  menus.BeginUpdate();
  // An exception must not skip EndUpdate, which pairs with BeginUpdate above. It is logged, and
  // the entries added so far stay.
  try {
    menus.MenuOptions().SetAlign(miaLeft);
    for (int i = 0; i < list->GetCount(); ++i) {
      IAction* action = list->GetItem(i);
      if (!action) continue;
      TTavrinMenuItem& item = menus.Add();
      BindPopupItem(&item, action, padding);
      if (action->GetVisible()) ids.push_back(action->GetId());
    }
    menus.MenuOptions().SetSize(80);
    menus.MenuOptions().ContainerOptions().SetColor(static_cast<TColor>(kPopupColor));
    // With the regional banner, its channel bar's colour replaces the default popup colour set
    // just above, and the list's divider gives the border colour.
    const IActionList* channel = RegionalChannelBar();
    if (channel) {
      menus.MenuOptions().ContainerOptions().SetColor(static_cast<TColor>(FirstColor(channel) & 0xFFFFFF));
      if (const IAction* divider = list->GetDivider())
        menus.MenuOptions().ContainerOptions().BorderOptions().SetColor(
            static_cast<TColor>(divider->GetDividerColor() & 0xFFFFFF));
    }
  } catch (const std::exception& e) {
    brantle::WriteLog(std::string("[TNavigateDispatch.SetPopMenuMore]") + e.what());
  }
  menus.EndUpdate();
}

// Null for other banner classes or without a model, which makes the callers keep their default
// popup colours.
const IActionList* TNavigateDispatch::RegionalChannelBar() const {
  if (!model_ || !win::SameTextAscii(model_->GetBannerClassName(), "TMRWYAppBanner")) return nullptr;
  return model_->GetChannelBar();
}

// Fills one popup entry. The caption, visibility and command come from the action; the state
// colours come from the regional channel bar where there is one.
void TNavigateDispatch::BindPopupItem(TTavrinMenuItem* item, IAction* action, int) {
  if (!item || !action) return;
  item->SetCaption(action->GetCaption());
  item->SetVisible(action->GetVisible());
  const IImageModel* icon = action->GetIcon();
  const IImageModel* back = action->GetBackImage();
  const IActionList* channel = RegionalChannelBar();
  const IImageModel* channelBack = channel ? channel->GetBackImage() : nullptr;
  TStyles& styles = item->Styles();
  // The popup's state order: normal, disabled, focused, selected.
  const std::array<TMenuStyle*, 4> states = {&styles.NormalStyle(), &styles.DisableStyle(), &styles.FocusedStyle(),
                                             &styles.SelectedStyle()};
  // Translates the popup's state index into the matching picture, as these states are ordered
  // differently from BarStates. Index 1 is the disabled picture here, not the selected one.
  const auto pick = [](const IImageModel* m, std::size_t i) -> const IImageProperty* {
    if (!m) return nullptr;
    switch (i) {
      case 0: return m->GetNormal();
      case 1: return m->GetDisabled();
      case 2: return m->GetFocused();
      default: return m->GetSelected();
    }
  };
  for (std::size_t i = 0; i < states.size(); ++i) {
    TMenuStyle* st = states[i];
    if (const IImageProperty* picture = pick(icon, i)) {
      TIconOptions& options = st->IconOptions();
      const std::string file = nav::ResolveImageFile(picture->GetFileName(), ImageDir, {});
      if (!file.empty() && LoadPicture(options.Picture(), file)) {
        // The icon area is a square on the longer side: a 16 by 24 picture gets 24 by 24.
        const int side = std::max(options.Picture().Width(), options.Picture().Height());
        options.SetWidth(side);
        options.SetHeight(side);
      }
      options.SetHorzAlign(haCenter);
      options.SetVertAlign(vaTop);
    }
    ApplyFontModel(action->GetFont(), st->CaptionOptions().Font());
    st->CaptionOptions().SetLayout(tlCenter);
    st->CaptionOptions().SetAlignment(taCenter);
    const IImageProperty* stateBack = pick(channelBack, i);
    st->SetColor(static_cast<TColor>(channel && stateBack ? stateBack->GetColor() & 0xFFFFFF : kPopupColor));
    if (const IImageProperty* picture = pick(back, i)) {
      const std::string file = nav::ResolveImageFile(picture->GetFileName(), ImageDir, {});
      if (!file.empty() && LoadPicture(st->BackgroundOptions().Picture(), file))
        st->BackgroundOptions().SetStretchEffect(seStretchAll);
    }
  }
  TExecPropModel* command = CreateCommand(action->GetExecProp(), item);
  // Adds the entry's id to the copied parameters, so the receiver can tell which popup entry the
  // command came from.
  command->Params = brantle::SetFuncParamsValue(command->Params, "PopMenuId", action->GetId());
  item->SetData(command);
  item->SetCanSelected(true);
  // Passes the command as sender, not the menu item as BindItem does; a handler of OnSelected has
  // to cope with both. The plain pointer relies on commands_ keeping the command.
  item->OnSelected = [this, command](TObject* sender, bool& allowed) {
    if (OnSelected) OnSelected(command, allowed);
    if (auto* it = dynamic_cast<TTavrinMenuItem*>(sender); it && it->Collection()) {
      // Climbs from the entry's own menu through its parent items to the outermost one, so that
      // choosing an entry in a submenu closes the whole chain.
      TTavrinMenus* top = it->Collection();
      while (top->ParentItem() && top->ParentItem()->Collection()) top = top->ParentItem()->Collection();
      top->CloseMenu();
    }
  };
}

// The context is read once, so the system menu button and the Qelvar button are decided on the
// same facts. The result is that of binding the banner model, and false when there is no hook for
// it.
bool TNavigateDispatch::BindSysButtons() {
  TNavigationHooks& h = NavigationHooks();
  const nav::TSysButtonContext context = h.sysButtonContext ? h.sysButtonContext() : nav::SysButtonContextOfRun();
  if (nav::HideSysMenuButton(context) && h.setSysMenuButton) h.setSysMenuButton(false, false);
  const bool result = h.bindBannerModel ? h.bindBannerModel() : false;
  if (h.setQelvarButton) h.setQelvarButton(nav::ShowQelvarButton(context));
  return result;
}

// Chooses the click handler of an item that cannot be selected. The ids listed here run a function
// of the window; an id not listed ends in the plain click, which goes to OnClick.
void TNavigateDispatch::WireFixed(TTvMenuItem* item, const std::string& id) {
  TNavigationHooks& h = NavigationHooks();
  // Keeps the member pointer and not the function, so a hook replaced after binding still takes
  // effect on the next click. An empty hook does nothing.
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
    // The click is handled first, then the selection is cleared, so no other entry of the bar
    // stays marked.
    item->OnClick = [click](TObject* sender) {
      click(sender);
      if (auto* it = dynamic_cast<TTvMenuItem*>(sender); it && it->Collection()) it->Collection()->ClearSelection();
    };
  } else if (Is(id, "ZEVO-MESSAGE")) {
    // The message popup opens on hover or on a click, depending on the command's event type. In
    // the hover case the handler takes the place of the hint handler set by BindItem. Without a
    // command a click is assumed.
    TExecPropModel* command = dynamic_cast<TExecPropModel*>(item->Data());
    const std::uint8_t event = command ? command->EventType : kEventClick;
    if (event == kEventMouseEnter)
      item->OnMouseEnter = hook(&TNavigationHooks::showMessagePopupAtItem);
    else
      item->OnClick = hook(&TNavigationHooks::showMessagePopupAtItem);
  } else if (Is(id, "ZEVO-LEARNXXZX")) {
    item->OnClick = click;  // ApplyLearnTips adds the icons' return and the read mark
  } else if (Is(id, "ZEVO-MIN")) {
    item->OnClick = hook(&TNavigationHooks::minimizeApp);
  } else if (Is(id, "ZEVO-GDDZFPReLogin")) {
    item->OnClick = hook(&TNavigationHooks::reLoginWithGDAccount);
  } else if (Is(id, "ZEVO-CHANGECOMPANY") && brantle::FrameTables().gsAppVerTypeCode != "10") {
    // With version type code 10 the condition above fails, and the item gets the plain click at
    // the end of the chain.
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

// Adds the list's actions to the bar in two passes: the first binds each item and collects its
// group data, the second applies the grouping, which needs all entries at once. Existing items are
// not removed here.
void TNavigateDispatch::BindActionList(TMenuBar* bar, IActionList* list, int padding) {
  if (!bar || !list) return;
  PrepareBar(bar);
  TTvMenus& menus = bar->Menus();
  const bool right = list->GetAlign() == 2;
  menus.MenuContainer().SetItemAlign(right ? miaRight : miaLeft);
  // The divider goes to the opposite end of the alignment: at the beginning for a bar aligned
  // right, at the end for one aligned left.
  const int dividerPosition = right ? 0 : 1;
  const nav::TSkipContext context = SkipContext ? SkipContext() : SkipContextOfRun();
  menus.BeginUpdate();
  // As in SetPopMenuMore, an exception is logged here so that EndUpdate is still reached.
  try {
    std::vector<nav::TGroupEntry> entries;
    std::vector<TTvMenuItem*> items;
    for (int i = 0; i < list->GetCount(); ++i) {
      IAction* action = list->GetItem(i);
      if (!action) continue;
      const std::string id = action->GetId();
      // Both skip results continue with the next action and add no item; the second also hides the
      // action in the model. The third adds the item and switches the system menu button off.
      switch (nav::SkipRule(id, action->GetAlwaysVisible(), context)) {
        case nav::TSkip::kSkip: continue;
        case nav::TSkip::kSkipHideModel: action->SetVisible(false); continue;
        case nav::TSkip::kAddHideMenuButton:
          if (NavigationHooks().setSysMenuButton) NavigationHooks().setSysMenuButton(false, false);
          break;
        default: break;
      }
      TTvMenuItem* item = menus.Add();
      BindItem(item, action, padding);
      const IExecPropModel* exec = action->GetExecProp();
      const std::string params = exec ? exec->GetParams() : std::string();
      // entries and items are filled together and must stay in step, because the grouping result
      // is matched to the items by index. The visibility recorded is the one BindItem has just
      // settled.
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
    // Items with neither defunccodes nor reffunccodes take no part and keep the visibility from
    // BindItem.
    for (std::size_t i = 0; i < items.size(); ++i)
      if ((entries[i].defCodes.size() || entries[i].refCodes.size()) && items[i]->Visible() != visible[i])
        items[i]->SetVisible(visible[i]);
    if (IAction* divider = list->GetDivider()) ApplyDivider(&menus.MenuContainer().Divider(), divider, dividerPosition);
    bar->SetVisible(list->GetVisible());
    bar->SetEnabled(list->GetEnabled());
    menus.MenuContainer().SetColor(static_cast<TColor>(FirstColor(list) & 0xFFFFFF));
    if (const IImageModel* back = list->GetBackImage(); back && back->GetNormal())
      ApplyPicture(menus.MenuContainer().BackgroundImage(), back->GetNormal());
  } catch (const std::exception& e) {
    brantle::WriteLog(std::string("TNavigateDispatch.BindActionList err :") + e.what());
  }
  menus.EndUpdate();
}

// The list is replaced in any case; false means that no industry could be read.
bool TNavigateDispatch::LoadIndustries(std::vector<nav::TIndustry>& list) {
  list = nav::LoadIndustryFile(win::ProgramDir());
  return !list.empty();
}

// Stores the industry through the hook first and changes the company record after that has
// succeeded, so a failure leaves the record as it was.
bool TNavigateDispatch::SetCompanyIndustry(const nav::TIndustry& entry) {
  brantle::TDataVO& company = brantle::GetCompanyInfoVO();
  const std::string companyId = brantle::GetMainFrameDataVO().getStringParameter("QYID");
  // A difference in code or name is enough. When both agree, the hook is not called and no event
  // is published.
  const bool changed = company.getStringParameter("HYDM") != entry.code || company.getStringParameter("HYMC") != entry.name;
  if (changed && NavigationHooks().changeIndustry(companyId, entry.code, entry.name) != 0) return false;
  // The record in memory belongs to another company and is left alone. The result is then true
  // only if there was nothing to change.
  if (company.getStringParameter("QYID") != companyId) return !changed;
  company.setStringParameter("HYMC", entry.name);
  company.setStringParameter("HYDM", entry.code);
  // Published after the record is updated, so a subscriber that reads the company data finds the
  // new values.
  if (changed) NavigationHooks().publish("OnHYChanged", "HYMC=" + entry.name + ";HYDM=" + entry.code);
  return true;
}

// Asks the company service for the industry code and looks it up in the list. No service, a
// refused or failed call and a code that is not in the list all give an empty result; an empty
// directory means the program's own.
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
  // Codes are compared exactly, and the first match wins if a code occurs twice.
  for (const nav::TIndustry& entry : list)
    if (entry.code == code) return entry;
  return std::nullopt;
}

// found is written only on success, so the caller's value survives a false result.
bool TNavigateDispatch::FindCompanyIndustry(const std::vector<nav::TIndustry>& list, nav::TIndustry& found) {
  std::optional<nav::TIndustry> entry = FindCompanyIndustry(list, std::string());
  if (!entry) return false;
  found = *entry;
  return true;
}

// Created on the first call and kept until the program ends; callers share the one object and must
// not delete it.
TNavigateDispatch* GetNavigateDispatch() {
  static TNavigateDispatch dispatch;
  return &dispatch;
}

}  // namespace corvell

// An entry point with C linkage, so no exception may leave it: a failure shows as a null pointer
// in out. The pointer handed over refers to the shared dispatch and gives the caller no ownership.
extern "C" void GetNavDispatch(corvell::IBaseBannerDeal** out) {
  if (!out) return;
  try {
    *out = corvell::GetNavigateDispatch();
  } catch (...) {
    *out = nullptr;
  }
}
