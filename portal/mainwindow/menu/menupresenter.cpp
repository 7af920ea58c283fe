// The left menu's presenter and its layout over the menu bar control.
#include "menu/menupresenter.h"

#include <QCoreApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QWidget>

#include <exception>
#include <mutex>

#include "brantle/balloon.h"
#include "menu/menubarpresenter.h"
#include "brantle/params.h"
#include "brantle/skin.h"
#include "brantle/records.h"
#include "viewmodel/execprop.h"
#include "win/debugout.h"

namespace corvell {

namespace {

// Serialises the click handling of selectable items; a click inside a modal run that a
// selection opened comes from the same thread and enters again.
std::recursive_mutex& SelectLock() {
  // A function-local static is built on first use, and C++ makes that initialisation thread-safe.
  static std::recursive_mutex lock;
  return lock;
}

std::string ParamOf(const TExecPropModel* cmd, std::string_view key) {
  return cmd ? brantle::GetFuncParamsValue(cmd->Params, key) : std::string();
}

void LoadPicture(TPictureLayer& layer, const TPicturePlan& p) {
  // An empty name returns before anything is set, so the layer keeps its earlier picture and
  // effects. The plan's Visible flag is not applied here; ApplyStyle passes it on for the icon
  // only.
  if (p.File.empty()) return;
  try {
    layer.Picture().LoadFromFile(p.File);
  } catch (const std::exception&) {
    return;  // an unreadable picture leaves the part as it was
  }
  layer.SetStretchEffect(p.Stretch ? seStretchAll : seNone);
  layer.SetRepeatEffect(p.Repeat ? reRepeatAll : reNone);
  layer.SetTransparent(p.Transparent);
}

TFontStyles StylesOf(const TItemStylePlan& p) {
  TFontStyles s;
  if (p.Bold) s.Include(fsBold);
  if (p.Italic) s.Include(fsItalic);
  if (p.Underline) s.Include(fsUnderline);
  return s;
}

TBarMenuStyle& StyleOf(TMenuStyles& styles, int state) {
  switch (state) {
    case isSelected: return styles.SelectedStyle();
    case isFocused: return styles.FocusedStyle();
    case isDisabled: return styles.DisableStyle();
    case isExpanded: return styles.ExpandedStyle();
    default: return styles.NormalStyle();
  }
}

// Copies one state's plan onto the control. Optional values that are unset leave the control's
// value alone, while plain fields such as margins and borders are written each time.
void ApplyStyle(TBarMenuStyle& st, const TItemStylePlan& p) {
  st.SetGlyphLayout(glGlyphLeft);
  st.SetTransparent(p.Transparent);
  if (p.Color) st.SetColor(static_cast<TColor>(*p.Color));
  st.SetSize(p.Height);
  st.SetHeight(p.Height);
  st.Border().SetBorderSides(TSides{sdBottom});
  st.Border().SetWidth(p.BottomBorderWidth);
  st.Border().SetColor(static_cast<TColor>(p.BottomBorderColor));
  st.Border().SetStyle(p.BottomBorderPen == kPenDot ? psDot : psSolid);
  st.Margins().SetLeft(p.MarginLeft);
  st.Margins().SetTop(p.MarginTop);
  st.Margins().SetRight(p.MarginRight);
  st.Margins().SetBottom(p.MarginBottom);
  // Zero padding counts as "keep", so a plan can't reset a padding that was set before.
  if (p.PaddingLeft) st.Padding().SetLeft(p.PaddingLeft);
  if (p.PaddingRight) st.Padding().SetRight(p.PaddingRight);
  TMenuTitle& title = st.Title();
  title.SetLayout(tlCenter);
  title.SetAlignment(taLeftJustify);
  if (p.TitleMarginLeft) title.Margins().SetLeft(*p.TitleMarginLeft);
  if (p.TitlePaddingRight) title.Padding().SetRight(*p.TitlePaddingRight);
  // Icon.
  TMenuIcon& icon = st.Icon();
  if (!p.Icon.File.empty()) {
    LoadPicture(icon.BackgroundImage(), p.Icon);
    icon.SetVisible(p.Icon.Visible);
  }
  if (p.IconCentered) {
    icon.BackgroundImage().SetHorzAlign(haCenter);
    icon.BackgroundImage().SetVertAlign(vaCenter);
  }
  // A size of 0 is a set value and is applied, which is how levels without an icon take up no
  // room; only an unset size is skipped.
  if (p.IconSize) icon.SetSize(*p.IconSize);
  if (p.IconLeftBorderWidth > 0) {
    icon.Border().SetBorderSides(TSides{sdLeft});
    icon.Border().SetWidth(p.IconLeftBorderWidth);
    icon.Border().SetColor(static_cast<TColor>(p.IconLeftBorderColor));
    icon.Border().SetStyle(p.IconLeftBorderPen == kPenDot ? psDot : psSolid);
  }
  // Caption font.
  TFont& font = title.Font();
  font.SetName(p.FontName);
  if (p.FontSize > 0) font.SetSize(p.FontSize);
  font.SetColor(static_cast<TColor>(p.FontColor));
  font.SetStyle(StylesOf(p));
  // Sub-menu sign.
  TSubMenuSign& sign = st.SubMenuSign();
  // Written even without a picture, so a style that has lost its sign goes back to size 0.
  sign.SetSize(p.SignSize);
  if (!p.SignFile.empty()) {
    TPicturePlan pic;
    pic.File = p.SignFile;
    pic.Transparent = true;
    LoadPicture(sign.BackgroundImage(), pic);
    sign.Margins().SetRight(p.SignRightMargin);
    sign.Border().SetWidth(0);
    sign.BackgroundImage().SetHorzAlign(haCenter);
    sign.BackgroundImage().SetVertAlign(vaCenter);
  }
  // Background.
  LoadPicture(st.BackgroundImage(), p.Background);
}

// Whether the item is one of the bar's items (depth-first).
bool Holds(const TTvMenus& menus, const void* item) {
  // Compares addresses only and never reads through item, so it may be called with a pointer to an
  // item that has already been deleted.
  for (int i = 0; i < menus.Count(); ++i) {
    const TTvMenuItem* it = menus.Items(i);
    if (it == item || Holds(it->SubMenus(), item)) return true;
  }
  return false;
}

// Checks an item before its sub-items and returns the first match, so with duplicate names the
// earlier one in depth-first order is found.
TTvMenuItem* FindIn(const TTvMenus& menus, const std::string& name) {
  for (int i = 0; i < menus.Count(); ++i) {
    TTvMenuItem* it = menus.Items(i);
    if (it->Name() == name) return it;
    if (TTvMenuItem* found = FindIn(it->SubMenus(), name)) return found;
  }
  return nullptr;
}

}  // namespace

TMenuSkin ReadMenuSkin() {
  const std::string scheme = brantle::SysSkinValues().gsSysSkinScheme;
  const auto value = [&](const char* key, const char* def) { return brantle::GetSysSkinConfigParam(scheme, key, def); };
  TMenuSkin s;
  s.ExpandedImg = value("ExpandedImg", "");
  // The default appears twice on purpose: as text for a key the skin doesn't have, and as a number
  // for a value that can't be read as a colour.
  s.SecondLevelSelectColor = brantle::ColorFromText(value("SecondLevelSelectColor", "16381424"), 16381424);
  s.LeftMenuLineColor = brantle::ColorFromText(value("LeftMenuLineColor", "15066597"), 15066597);
  s.PopMenuRootColor = brantle::ColorFromText(value("PopMenuRootColor", "15066597"), 15066597);
  s.BaseAppPath = brantle::GetSubAppPath(brantle::FrameTables().Const_BaseAppCode);
  // Without a micro portal its path stays empty. ImageDir is not filled here either; it arrives
  // through SetAppPath.
  if (const brantle::TSubAppInfo* micro = brantle::GetMicroPortalInfo())
    s.MicroPortalPath = brantle::GetSubAppPath(micro->SubAppCode.str());
  return s;
}

// ---- TMenuViewLayout ----

TMenuViewLayout::TMenuViewLayout(TMenuViewHost host, TMenuSkin skin)
    : host_(host), skin_(std::move(skin)), exists_(RegularFileExists) {
  if (!host_.bar) return;
  const std::string scheme = brantle::SysSkinValues().gsSysSkinScheme;
  // Only the exact value "0" removes the top and bottom lines; a missing key counts as "1".
  if (brantle::GetSysSkinConfigParam(scheme, "ShowLeftMenuTopBottomBorder", "1") == "0") {
    TBorder& b = host_.bar->Menus().MenuContainer().Border();
    b.SetBorderSides(b.BorderSides() - TSides{sdTop, sdBottom});
  }
}

TMenuViewLayout::~TMenuViewLayout() = default;

TExecPropModel* TMenuViewLayout::Command(const TTvMenuItem* item) {
  // Gives nullptr for a null item, for an item without data and for data of another type, so
  // callers need just one check.
  return item ? dynamic_cast<TExecPropModel*>(item->Data()) : nullptr;
}

// Each item gets its own copy, so later changes to its Params don't reach the node unless a
// handler writes them to both. The item holds a plain pointer; commands_ owns the object and keeps
// it until CreateRootMenuItems clears the list.
TExecPropModel* TMenuViewLayout::NewCommand(const IExecPropModel& from, TAppMenuNode* owner) {
  auto cmd = std::make_unique<TExecPropModel>();
  cmd->EventType = from.GetEventType();
  cmd->AppType = from.GetAppType();
  cmd->AppCode = from.GetAppCode();
  cmd->ExecMode = from.GetExecMode();
  cmd->Params = from.GetParams();
  cmd->SetOwner(owner);
  commands_.push_back(std::move(cmd));
  return commands_.back().get();
}

TTvMenuItem* TMenuViewLayout::FindItem(const std::string& name) const {
  return host_.bar ? FindIn(host_.bar->Menus(), name) : nullptr;
}

void TMenuViewLayout::CreateRootMenuItems(TAppMenuNode* root) {
  if (!host_.bar) return;
  TTvMenus& menus = host_.bar->Menus();
  try {
    menus.ClearMenus();
  } catch (...) {
  }
  // These point at items that ClearMenus removes, so they are reset before anything can use them
  // again.
  lastSelected_ = nullptr;
  if (host_.currentItem) *host_.currentItem = nullptr;
  if (host_.modalItem) *host_.modalItem = nullptr;
  // Follows ClearMenus because the old items' data points at these commands.
  commands_.clear();
  menus.MenuContainer().SetTransparent(true);
  menus.MenuContainer().SetItemAlign(miaTop);
  if (host_.bottomPanel) host_.bottomPanel->hide();
  // The bar stays hidden and its updates are held back while the items are built, so half-filled
  // states aren't shown.
  host_.bar->hide();
  menus.BeginUpdate();
  for (int i = 0; root && i < root->GetChildCount(); ++i) {
    // The try is inside the loop, so a node that fails is logged and the remaining ones are still
    // added.
    try {
      TAppMenuNode* child = root->GetChild(i);
      TTvMenuItem* item = menus.Add();
      FillItem(item, child);
      // Inserted at index 0, where ApplyCollapseToMenu expects the header when it shows or hides
      // it. FillItem has already added the children, so they move down by one.
      FillHeaderItem(item->SubMenus().Insert(0), child);
    } catch (const std::exception& e) {
      win::OutputDebugString(std::string("[TMenuViewLayout.CreateRootMenuItems]") + e.what());
    }
  }
  menus.EndUpdate();
  if (host_.bottomPanel) host_.bottomPanel->show();
  // A hidden list panel means the left area is closed, and the bar then stays hidden.
  if (!host_.listPanel || host_.listPanel->isVisible()) host_.bar->show();
}

// Rebuilds only the sub-items; the item's own caption and styles are not refilled. Returns false
// for a null node or when no item bears the node's name.
bool TMenuViewLayout::RebuildNode(TAppMenuNode* node) {
  if (!node) return false;
  TTvMenuItem* item = FindItem(MenuItemName(*node));
  if (!item) return false;
  item->SetVisible(false);
  item->SubMenus().BeginUpdate();
  item->SubMenus().ClearMenus();
  AddChildren(item->SubMenus(), node);
  item->SubMenus().EndUpdate();
  item->SetVisible(true);
  // The window forgets items that went with the old sub-items.
  if (host_.bar) {
    if (host_.currentItem && *host_.currentItem && !Holds(host_.bar->Menus(), *host_.currentItem))
      *host_.currentItem = nullptr;
    if (host_.modalItem && *host_.modalItem && !Holds(host_.bar->Menus(), *host_.modalItem))
      *host_.modalItem = nullptr;
    if (lastSelected_ && !Holds(host_.bar->Menus(), lastSelected_)) lastSelected_ = nullptr;
  }
  return true;
}

void TMenuViewLayout::AddChildren(TTvMenus& menus, TAppMenuNode* node) {
  const int n = node->GetChildCount();
  for (int i = 0; i < n; ++i) {
    TTvMenuItem* sub = menus.Add();
    // The tag must be set before FillItem, which reads it to leave out the bottom line of the last
    // sub-item. FillItem calls back here for the node's children, so the whole subtree is built
    // depth-first.
    if (i == n - 1) sub->SetTag(kLastChildTag);
    FillItem(sub, node->GetChild(i));
  }
}

// The event type picks the click path. Selectable items also get a guard on selecting and
// expanding; click items just run the command; other types go to ClickLoad, which reads the type
// again from the command when clicked.
void TMenuViewLayout::BindEvents(TTvMenuItem* item, int eventType) {
  if (eventType == kEventSelect) {
    item->OnClick = [this](TObject* s) { ClickSelectable(static_cast<TTvMenuItem*>(s)); };
    item->OnSelected = [this](TObject* s, bool& allowed) { GuardSelect(static_cast<TTvMenuItem*>(s), allowed); };
    item->OnExpanded = [this](TObject* s, bool& allowed) { GuardSelect(static_cast<TTvMenuItem*>(s), allowed); };
  } else if (eventType == kEventClick) {
    item->OnClick = [this](TObject* s) {
      // OnExecute is looked up at click time, so a handler assigned after the items were built
      // still takes effect.
      if (OnExecute) OnExecute(s);
    };
  } else {
    item->OnClick = [this](TObject* s) { ClickLoad(static_cast<TTvMenuItem*>(s)); };
  }
  item->OnMouseEnter = [this](TObject* s) { ShowTips(static_cast<TTvMenuItem*>(s)); };
  item->OnMouseLeave = [](TObject*) { brantle::ui::CloseBalloon(); };
}

void TMenuViewLayout::FillItem(TTvMenuItem* item, TAppMenuNode* node) {
  if (!item || !node) return;
  // Levels below 1 are treated as the top level, so a node with level 0 gets the top-level look.
  const int level = node->GetLevel() < 1 ? 1 : node->GetLevel();
  const TItemPlan plan = PlanMenuItem(*node, level, item->Tag() == kLastChildTag, skin_, exists_);
  // Identity, visibility and the sub-menu container.
  item->SetName(plan.Name);
  item->SetEnabled(plan.Enabled);
  item->SetVisible(plan.Visible);
  TTvMenus& subs = item->SubMenus();
  subs.MenuContainer().SetDisplayStyle(plan.SubMenusPopup ? dsPopup : dsExpand);
  subs.MenuContainer().SetHereditary(false);
  subs.DefaultStyles().SetHereditary(false);
  TBorder& border = subs.MenuContainer().Border();
  border.SetBorderSides(AllSides);
  border.SetColor(static_cast<TColor>(plan.ContainerBorderColor));
  border.SetWidth(plan.ContainerBorderWidth);
  // Styles and title.
  for (int s = 0; s < kItemStates; ++s) ApplyStyle(StyleOf(item->Styles(), s), plan.Styles[s]);
  item->SetTitle(plan.Title);
  // The node's identity and load state in its command.
  TExecPropModel& own = *node->ExecProp;
  // Written back to the node itself, not just to the item, because the load state has to be known
  // on the node too.
  own.Params = ItemParams(*node);
  BindEvents(item, own.EventType);
  // Children.
  if (!LoadsOnClick(*node)) {
    own.Params = brantle::SetFuncParamsValue(own.Params, "Loaded", "0");
    AddChildren(subs, node);
  } else {
    TTvMenuItem* header = subs.Add();
    FillHeaderItem(header, node);
    // Overrides the header plan, which is hidden by default.
    header->SetVisible(true);
    header->SetTag(kLoadOnClickTag);
  }
  // Comes last because NewCommand copies Params; made earlier, the copy would still say "Loaded"
  // "1" for children that are already built.
  item->SetData(NewCommand(own, node));
}

void TMenuViewLayout::FillHeaderItem(TTvMenuItem* item, TAppMenuNode* node) {
  if (!item || !node) return;
  const THeaderPlan plan = PlanHeaderItem(*node, skin_);
  item->SetCanSelected(plan.CanSelected);
  item->SetTitle(plan.Title);
  item->SetVisible(plan.Visible);
  item->SetEnabled(plan.Enabled);
  // The disabled style is left out, so a disabled header would keep the control's own look.
  for (TBarMenuStyle* st : {&item->Styles().NormalStyle(), &item->Styles().SelectedStyle(),
                            &item->Styles().FocusedStyle(), &item->Styles().ExpandedStyle()}) {
    st->SetSize(plan.Height);
    st->SetHeight(plan.Height);
    st->SetTransparent(false);
    st->SetColor(static_cast<TColor>(plan.Color));
    st->Icon().SetSize(plan.IconSize);
    st->Padding().SetLeft(plan.PaddingLeft);
    st->Padding().SetRight(plan.PaddingRight);
    st->Title().Font().SetName(plan.FontName);
    if (plan.FontSize > 0) st->Title().Font().SetSize(plan.FontSize);
    st->Title().Font().SetColor(static_cast<TColor>(plan.FontColor));
  }
  if (plan.CarriesCommand) {
    TExecPropModel* cmd = NewCommand(*node->ExecProp, node);
    // NewCommand does not copy FuncCode, so it is set separately.
    cmd->FuncCode = node->ExecProp->FuncCode;
    item->SetData(cmd);
    BindEvents(item, node->ExecProp->EventType);
  }
}

void TMenuViewLayout::LoadChildren(TTvMenuItem* item, TAppMenuNode* node) {
  TTvMenus& subs = item->SubMenus();
  subs.BeginUpdate();
  item->SetVisible(false);
  // The load-on-click header stays as the sub-menu's header item.
  for (int i = 0; i < subs.Count(); ++i) {
    if (subs.Items(i)->Tag() == kLoadOnClickTag) {
      subs.Items(i)->SetTag(0);
      subs.Items(i)->SetVisible(false);
    }
  }
  if (node) AddChildren(subs, node);
  item->SetVisible(true);
  subs.EndUpdate();
}

void TMenuViewLayout::ClickLoad(TTvMenuItem* item) {
  TExecPropModel* cmd = Command(item);
  if (!cmd) return;
  if (cmd->EventType == kEventSelect) {
    // Without an OnSelect handler the click counts as allowed.
    bool allowed = true;
    if (OnSelect) OnSelect(item, allowed);
    item->SetCanSelected(allowed);
    if (allowed && ParamOf(cmd, "Loaded") == "1") {
      TAppMenuNode* node = NodeOfParams(cmd->Params);
      LoadChildren(item, node);
      // Both the command and the node are marked, so the next click doesn't add the same children
      // again.
      cmd->Params = brantle::SetFuncParamsValue(cmd->Params, "Loaded", "0");
      if (node) node->ExecProp->Params = brantle::SetFuncParamsValue(node->ExecProp->Params, "Loaded", "0");
    }
  } else if (cmd->EventType == kEventClick) {
    if (OnExecute) OnExecute(item);
  }
}

void TMenuViewLayout::ClickSelectable(TTvMenuItem* item) {
  std::lock_guard<std::recursive_mutex> guard(SelectLock());
  TExecPropModel* cmd = Command(item);
  if (!cmd) return;
  bool allowed = true;
  // An item that is already selected doesn't raise OnSelect again, but it still goes through the
  // steps below, so its children can load.
  if (OnSelect && !item->Selected()) OnSelect(item, allowed);
  // The command may have rebuilt the menu: the item is gone then.
  if (!host_.bar || !Holds(host_.bar->Menus(), item)) return;
  // Fetched again because the handler may have given the item a new command; the earlier pointer
  // may be stale.
  cmd = Command(item);
  if (!cmd) return;
  // A modal command doesn't become the current item. It is recorded as the modal item instead, and
  // GuardSelect uses that to refuse the selection that follows.
  if (ParamOf(cmd, "IsShowModal") == "1") allowed = false;
  if (allowed) {
    if (host_.currentItem) *host_.currentItem = item;
  } else if (host_.modalItem) {
    *host_.modalItem = item;
  }
  if (!allowed) return;
  lastSelected_ = item;
  if (ParamOf(cmd, "Loaded") == "1") {
    TAppMenuNode* node = NodeOfParams(cmd->Params);
    LoadChildren(item, node);
    if (node) {
      node->ExecProp->Params = brantle::SetFuncParamsValue(node->ExecProp->Params, "Loaded", "0");
      // The command takes over the node's text, so other parameters changed on the node reach it
      // too. When the node is gone, the next line still marks the command as loaded.
      cmd->Params = node->ExecProp->Params;
    }
    cmd->Params = brantle::SetFuncParamsValue(cmd->Params, "Loaded", "0");
    NudgeHover();
  }
}

// Posts two mouse moves so that the bar works out its hover state again after the items have
// shifted under a still cursor. Being posted, they are handled after the current click returns,
// and Qt deletes the events.
void TMenuViewLayout::NudgeHover() {
  TMenuBar* bar = host_.bar;
  if (!bar) return;
  const QPoint cursor = bar->mapFromGlobal(QCursor::pos());
  const QPoint below(cursor.x(), cursor.y() + 30);
  const auto post = [bar](const QPoint& p) {
    QCoreApplication::postEvent(bar, new QMouseEvent(QEvent::MouseMove, QPointF(p), QPointF(bar->mapToGlobal(p)),
                                                     Qt::NoButton, Qt::NoButton, Qt::NoModifier));
  };
  // With the cursor at (40, 100) the second point is (40, 130). If an item lies there, the moves
  // end at the real cursor; otherwise they end at the lower point.
  if (bar->Menus().ItemAtPos(below.x(), below.y())) {
    post(below);
    post(cursor);
  } else {
    post(cursor);
    post(below);
  }
}

void TMenuViewLayout::GuardSelect(TTvMenuItem* item, bool& allowed) {
  if (host_.window) {
    host_.window->raise();
    host_.window->activateWindow();
  }
  allowed = item && item->CanSelected();
  void* modal = host_.modalItem ? *host_.modalItem : nullptr;
  void* current = host_.currentItem ? *host_.currentItem : nullptr;
  // The modal mark works once: it blocks this selection and is then cleared, so the next attempt
  // on the item goes through. An item that is also the current one is not blocked.
  if (item && modal == item && current != item) {
    allowed = false;
    *host_.modalItem = nullptr;
  }
}

void TMenuViewLayout::ShowTips(TTvMenuItem* item) {
  // An item without a command yields an empty text here, so no tip is shown.
  const std::string tips = TipText(ParamOf(Command(item), "DETAILTIPS"));
  if (tips.empty() || !host_.window || !host_.bar) return;
  IMenuHost* shown = item->Collection()->ShowingHost();
  if (!shown) return;
  const TRect& r = item->BodyRect();
  const TPoint tl = shown->ClientToScreen(TPoint{r.Left, r.Top});
  const TPoint br = shown->ClientToScreen(TPoint{r.Right, r.Bottom});
  // The rectangle goes from the showing host to screen to window coordinates, because a popped-up
  // sub-menu is not drawn in the bar's own coordinates and the balloon is placed relative to the
  // window.
  const QPoint topLeft = host_.window->mapFromGlobal(QPoint(tl.X, tl.Y));
  const QPoint bottomRight = host_.window->mapFromGlobal(QPoint(br.X, br.Y));
  const TTipPoint at = TipPoint(topLeft.x(), topLeft.y(), bottomRight.x(), bottomRight.y());
  brantle::ui::ShowBalloon(host_.window, tips, at.X, at.Y, topLeft.x(), topLeft.y(), bottomRight.x(), bottomRight.y(),
                           kTipCloseMs);
}

// ---- The collapse on the bar ----

void ApplyCollapseToMenu(TMenuBar* bar, const TCollapsePlan& plan, bool collapse, const TFileExistsFn& exists) {
  if (!bar) return;
  TTvMenus& menus = bar->Menus();
  // Open sub-menus are closed before their display style changes from in-place to pop-up.
  if (collapse) menus.CollapseAll();
  menus.MenuContainer().SetDisplayStyle(dsExpand);  // the bar keeps its items in place
  TPicture background;
  bool haveBackground = false;
  if (collapse && !plan.ItemBackground.empty()) {
    // The picture is loaded once and shared by all top items. If it is missing or unreadable, the
    // collapse goes ahead without it.
    try {
      if (exists(plan.ItemBackground)) {
        background.LoadFromFile(plan.ItemBackground);
        haveBackground = true;
      }
    } catch (const std::exception&) {
    }
  }
  for (int i = 0; i < menus.Count(); ++i) {
    TTvMenuItem* top = menus.Items(i);
    TTvMenus& subs = top->SubMenus();
    subs.MenuContainer().SetDisplayStyle(plan.TopSubMenusPopup ? dsPopup : dsExpand);
    if (subs.Count() > 0) subs.Items(0)->SetVisible(plan.HeadersVisible);
    TMenuStyles& s = top->Styles();
    for (TBarMenuStyle* st :
         {&s.NormalStyle(), &s.SelectedStyle(), &s.FocusedStyle(), &s.DisableStyle(), &s.ExpandedStyle()})
      st->SubMenuSign().SetVisible(plan.SignsVisible);
    TBorder& border = subs.MenuContainer().Border();
    if (collapse) {
      // The count includes the header: a header alone gives 1 and no decoration, a header with one
      // child gives 2 and gets it.
      if (!DecoratesCollapsed(subs.Count())) continue;
      border.SetBorderSides(TSides{sdTop, sdRight, sdBottom});
      border.SetWidth(1);
      if (haveBackground) {
        for (TBarMenuStyle* st : {&s.FocusedStyle(), &s.SelectedStyle(), &s.ExpandedStyle()}) {
          st->BackgroundImage().SetPicture(background);
          st->BackgroundImage().SetStretchEffect(seStretchAll);
        }
      }
    } else {
      border.SetBorderSides(AllSides);
      border.SetWidth(1);
      // Only the focused style's picture is cleared; the selected and expanded styles keep theirs.
      if (plan.ClearFocusedBackground) s.FocusedStyle().BackgroundImage().Picture().Clear();
    }
  }
  bar->update();
}

// ---- TMenuViewPresenter ----

TMenuViewPresenter::TMenuViewPresenter(TMenuViewHost host)
    : host_(host), layout_(std::make_unique<TMenuViewLayout>(host, ReadMenuSkin())) {}

TMenuViewPresenter::~TMenuViewPresenter() = default;

void TMenuViewPresenter::SetAppPath(const std::string& path) {
  appPath_ = path;
  layout_->SetImageDir(path);
}

bool TMenuViewPresenter::ShowMenus(TAppMenuNode* node) {
  // Handlers are passed on before the build and only when set, so an empty one here doesn't wipe
  // one the layout already has.
  if (onSelect_) layout_->OnSelect = onSelect_;
  if (onExecute_) layout_->OnExecute = onExecute_;
  try {
    // A node refreshes just its sub-items, and null rebuilds the whole menu from root_.
    // RebuildNode's result is not used, so false from here means that an exception was caught, not
    // that the node had no item.
    if (node) layout_->RebuildNode(node);
    else layout_->CreateRootMenuItems(root_);
    return true;
  } catch (const std::exception& e) {
    win::OutputDebugString(std::string("TMenuViewPresenter.ShowMenus err :") + e.what());
    return false;
  }
}

}  // namespace corvell
