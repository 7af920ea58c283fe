/*
 * Holds the tree of menu items and collections, lays it out and handles hover, clicks, selection,
 * expansion and pop-ups. A collection owns its items, and an item owns one sub-collection, so most
 * operations recurse through the two classes. Changes climb the same tree: an item's Changed
 * reaches its collection, whose OnMenusChange informs the owner item or an outside listener.
 * Layout runs downwards, each item cutting its share from a running rectangle that the next one
 * receives. Update counts and the layingOut_ and destroying_ flags silence reports, and LifeToken
 * lets code notice that an item died during a modal pop-up.
 */
#include "menubar/TvMenus.h"

#include <QImage>
#include <QObject>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>
#include <string>

#include "menubar/BarNotificationComponent.h"
#include "win/debugout.h"

namespace corvell {
namespace {

int32_t Clamp32(int64_t v) {
  // Saturates instead of wrapping, so coordinates near the 32-bit limits stay ordered after the
  // 64-bit sums made below.
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

TRect MakeRect(int64_t l, int64_t t, int64_t r, int64_t b) {
  return {Clamp32(l), Clamp32(t), Clamp32(r), Clamp32(b)};
}

TRect OffsetRect(const TRect& r, int64_t dx, int64_t dy) {
  return MakeRect(r.Left + dx, r.Top + dy, r.Right + dx, r.Bottom + dy);
}

bool IsVertical(TMenuItemAlign a) { return a == miaTop || a == miaBottom; }

// Keeps a flag set for a scope and puts the previous value back, also after a failure.
class FlagScope {
 public:
  // Remembering the earlier value lets scopes nest: the end of an inner one does not switch off
  // the flag an outer one still needs.
  explicit FlagScope(bool& flag) : flag_(flag), previous_(flag) { flag_ = true; }
  ~FlagScope() { flag_ = previous_; }
  FlagScope(const FlagScope&) = delete;
  FlagScope& operator=(const FlagScope&) = delete;

 private:
  bool& flag_;
  bool previous_;
};

// A collection's update bracket.
class UpdateBracket {
 public:
  explicit UpdateBracket(TTvMenus& menus) : menus_(menus) { menus_.BeginUpdate(); }
  // May throw, so that a failing notification reaches the caller when the scope ends normally.
  // Throwing during stack unwinding would end the program, which is why that case swallows it.
  ~UpdateBracket() noexcept(false) {
    if (std::uncaught_exceptions() > exceptions_) {
      // Close the bracket while a failure carries on; a failing notification is dropped.
      try {
        menus_.EndUpdate();
      } catch (...) {
      }
      return;
    }
    menus_.EndUpdate();
  }
  UpdateBracket(const UpdateBracket&) = delete;
  UpdateBracket& operator=(const UpdateBracket&) = delete;

 private:
  TTvMenus& menus_;
  // The count at construction is compared, not just tested for zero, because a bracket may itself
  // be opened inside a destructor that runs during unwinding.
  int exceptions_ = std::uncaught_exceptions();
};

}  // namespace

TSize FlashBadgeSize(int64_t chars, int w8, int textHeight, int innerMargin) {
  // One character width is added to the text as side room. Two characters with w8 7, text height
  // 15 and inner margin 2 give 3 * 7 + 4 = 25 by 19; no characters would give 11 by 19, which is
  // widened to a 19 by 19 square.
  const int64_t m2 = 2 * int64_t(innerMargin);
  int64_t width = (std::max<int64_t>(chars, 0) + 1) * w8 + m2;
  int64_t height = m2 + textHeight;
  if (height < m2 + w8) height = m2 + w8;
  if (width < height) width = height;
  return {Clamp32(width), Clamp32(height)};
}

// ---- TTvMenuItem ----

TTvMenuItem::TTvMenuItem(TTvMenus* collection)
    : collection_(collection), parentItem_(collection ? collection->OwnerItem() : nullptr) {
  // The initialiser list copes with null, so this is the point where a missing collection is
  // refused, before anything is allocated.
  if (!collection) throw std::invalid_argument("A menu item needs the collection that holds it");
  flashNumFont_ = std::make_unique<TFont>();
  flashNumFont_->SetCharset(GB2312_CHARSET);
  flashNumFont_->SetColor(clWhite);
  flashNumFont_->SetName("微软雅黑");
  flashNumFont_->SetSize(9);
  flashNumFont_->SetStyle({fsBold});
  flashBitmap_ = std::make_unique<QImage>();

  styles_ = std::make_unique<TMenuStyles>();
  // Connected before the defaults are copied below, but nothing is reported yet: changeHandler_
  // stays empty until InsertItem fills it at the end of the constructor.
  styles_->OnChange = [this](TObject*) { Changed(); };
  subMenus_.reset(new TTvMenus(this, collection));
  subMenus_->OnMenusChange = [this](TTvMenus* sender, bool structural) {
    SubMenusChanged(sender, structural);
  };
  // The defaults are copied at creation, and the sub-collection receives them as its own defaults,
  // so items added deeper down start from the same look.
  if (collection->DefaultStyles().Hereditary()) {
    styles_->Assign(collection->DefaultStyles());
    subMenus_->DefaultStyles().Assign(collection->DefaultStyles());
  }
  if (collection->MenuContainer().Hereditary())
    subMenus_->MenuContainer().Assign(collection->MenuContainer());

  flashPicture_ = std::make_unique<TPicture>();
  // Comes last because it makes the item reachable and sends the structural report; a listener
  // that lays out at once needs the styles and sub-menus to exist.
  collection->InsertItem(this);
}

TTvMenuItem::~TTvMenuItem() {
  // The windows that asked to hear of it, the last registered first. The parameter is an
  // address, so the message reaches windows of this process only.
  for (auto it = notifyHandles_.rbegin(); it != notifyHandles_.rend(); ++it) {
    // Each window has its own try, so one failure does not keep the rest from hearing. The sends
    // are synchronous and come before any part is freed, so a receiver can still read the item.
    try {
      win::SendMessage(*it, WM_MENUITEM_DESTROYING, reinterpret_cast<win::WPARAM>(this), 1);
    } catch (const std::exception& e) {
      win::OutputDebugString(std::string("[TTvMenuItem.Destroy]") + e.what());
    } catch (...) {
      win::OutputDebugString("[TTvMenuItem.Destroy]unknown exception");
    }
  }
  notifyHandles_.clear();
  // Freeing the parts: a failure of one does not keep the others or the removal from
  // happening.
  try {
    // Needs subMenus_ and therefore precedes its release.
    ClosePopupPanel();
  } catch (...) {
  }
  try {
    subMenus_.reset();
  } catch (...) {
  }
  flashBitmap_.reset();
  flashNumFont_.reset();
  styles_.reset();
  flashPicture_.reset();
  // From here on the item reports nothing itself; the removal is announced by the collection.
  changeHandler_ = nullptr;
  // RemoveItem only unlinks the pointer and reports a structural change, by which time the item is
  // no longer in the list.
  if (collection_) collection_->RemoveItem(this);
}

int TTvMenuItem::Index() const { return collection_->IndexOf(this); }

TMenuItemAlign TTvMenuItem::Align() const { return collection_->MenuContainer().ItemAlign(); }

void TTvMenuItem::Changed() {
  if (changeHandler_) changeHandler_(this);
}

void TTvMenuItem::SubMenusChanged(TTvMenus*, bool structural) {
  // Restyled sub-menus matter to the outer layout only while they are open inline, whereas added
  // or removed ones can also change whether the sub-menu sign shows. Changed passes either kind on
  // as non-structural, so one level further up it travels on only through an open inline
  // collection.
  if (structural || (subMenus_->MenuContainer().DisplayStyle() == dsExpand && expanded_))
    Changed();
}

void TTvMenuItem::RepaintBar() {
  // Badge settings take no part in Layout, so their setters ask for a repaint here instead of
  // calling Changed. Only items directly on a menu bar qualify; those with an owner item are
  // ignored.
  if (!collection_ || collection_->OwnerItem()) return;
  IMenuHost* host = collection_->Host();
  if (host && host->IsMenuBar()) host->Repaint();
}

TBarMenuStyle& TTvMenuItem::CurrentStyle() {
  // Casting const away is allowed because the object was not const to begin with.
  return const_cast<TBarMenuStyle&>(static_cast<const TTvMenuItem&>(*this).CurrentStyle());
}

const TBarMenuStyle& TTvMenuItem::CurrentStyle() const {
  // The look follows state_ alone; selected_ and expanded_ are separate flags that can be set
  // while another state is shown.
  switch (state_) {
    case msDisabled: return styles_->DisableStyle();
    case msFocused: return styles_->FocusedStyle();
    case msSelected: return styles_->SelectedStyle();
    case msExpanded: return styles_->ExpandedStyle();
    default: return styles_->NormalStyle();
  }
}

// ---- Properties ----

void TTvMenuItem::SetTitle(const std::string& v) {
  if (v == title_) return;
  title_ = v;
  Changed();
}

void TTvMenuItem::SetEnabled(bool v) {
  if (v == enabled_) return;
  enabled_ = v;
  // Enabling goes to msNormal, not back to the state held before disabling.
  state_ = v ? msNormal : msDisabled;
  Changed();
}

void TTvMenuItem::SetShowDivider(bool v) {
  if (v == showDivider_) return;
  showDivider_ = v;
  Changed();
}

void TTvMenuItem::SetVisible(bool v) {
  if (v == visible_) return;
  visible_ = v;
  Changed();
}

void TTvMenuItem::SetFlashNumFont(const TFont& v) {
  flashNumFont_->Assign(v);
  RepaintBar();
}

void TTvMenuItem::SetFlashBackColor(TColor v) {
  flashBackColor_ = v;
  RepaintBar();
}

void TTvMenuItem::SetFlashNumtopMargin(int v) {
  flashNumTopMargin_ = v;
  RepaintBar();
}

void TTvMenuItem::SetFlashNumRightMargin(int v) {
  flashNumRightMargin_ = v;
  RepaintBar();
}

void TTvMenuItem::SetFlashNumInnerMargin(int v) {
  flashNumInnerMargin_ = v;
  RepaintBar();
}

void TTvMenuItem::SetFlashNum(int n) {
  if (n == flashNum_) return;
  flashNum_ = n;
  RepaintBar();
}

// ---- Selection, expansion, clicks ----

void TTvMenuItem::SetSelected(bool value) {
  if (!canSelected_ || value == selected_) return;
  if (value) {
    bool can = true;
    // The handler can veto the selection by clearing can, and nothing has been changed up to that
    // point.
    if (OnSelected) OnSelected(this, can);
    if (!can) return;
    if (!collection_->MenuContainer().MultiSelect()) {
      // Climbs as long as the next collection up is single-select, then clears everything below
      // the one reached. If the bar and an inline collection are both single-select, choosing in
      // the inner one clears the bar too; if the bar allows several, clearing stops at the inner
      // one.
      TTvMenus* scope = collection_;
      while (scope->OwnerItem() &&
             !scope->OwnerItem()->Collection()->MenuContainer().MultiSelect())
        scope = scope->OwnerItem()->Collection();
      scope->ClearSelection();
    }
    // Set after the clearing, which would otherwise undo it.
    selected_ = true;
    state_ = msSelected;
  } else {
    selected_ = false;
    // Another state, such as msExpanded, already hides the selected look, so dropping the flag
    // changes nothing visible and is not reported.
    if (state_ != msSelected) return;
    state_ = msNormal;
  }
  Changed();
}

void TTvMenuItem::SetExpanded(bool value) {
  // Only an enabled item whose sub-menus are shown inline and have something to show gets past
  // this; pop-up collections go through Popup instead.
  if (!enabled_ || subMenus_->MenuContainer().DisplayStyle() != dsExpand ||
      !subMenus_->HasVisibleContent() || value == expanded_)
    return;
  if (value) {
    bool can = true;
    if (OnExpanded) OnExpanded(this, can);
    if (!can) return;
    // Closes the siblings before this item is marked open, so it does not close itself.
    if (!collection_->MenuContainer().MultiExpand()) collection_->CollapseAll();
    expanded_ = true;
    state_ = msExpanded;
  } else {
    expanded_ = false;
    if (state_ != msExpanded) return;
    state_ = msNormal;
    const TMenuContainer& c = subMenus_->MenuContainer();
    if (c.ClearSelectionOnHide() || c.DeepCollapse()) {
      // The sub-menus do not report to the item while they are tidied up.
      struct Restore {
        // Puts the handler back even if the tidying throws; without it the item would stay deaf to
        // its sub-menus.
        TTvMenus& menus;
        TMenusChangeEvent saved;
        ~Restore() { menus.OnMenusChange = std::move(saved); }
      } restore{*subMenus_, std::move(subMenus_->OnMenusChange)};
      // Needed because moving the handler out does not guarantee that it is left empty.
      subMenus_->OnMenusChange = nullptr;
      if (c.ClearSelectionOnHide()) subMenus_->ClearSelection();
      // Each item closed here applies its own container's DeepCollapse in turn, so how deep the
      // closing goes is decided level by level.
      if (c.DeepCollapse()) subMenus_->CollapseAll();
    }
  }
  Changed();
}

void TTvMenuItem::Click() {
  if (!enabled_) return;
  // The handler runs first, before any expanding, popping up or selecting.
  if (OnClick) OnClick(this);
  if (subMenus_->HasVisibleContent()) {
    const TMenuContainer& c = subMenus_->MenuContainer();
    if (c.DisplayStyle() == dsExpand) {
      // An item with visible inline sub-menus toggles and is never selected by a click, because
      // this branch returns.
      SetExpanded(!expanded_);
    } else if (!c.AutoPopup()) {
      state_ = msFocused;
      Changed();
      if (!subMenus_->PopupShown()) {
        // Neighbouring pop-ups are closed first so that two do not stand open side by side.
        collection_->ClosePopupsExcept(nullptr);
        subMenus_->Popup();
      }
    }
    return;
  }
  if (canSelected_ && state_ != msSelected) {
    // Clears the whole tree whatever MultiSelect says. SetSelected below may still be refused by
    // OnSelected, and then nothing new is selected.
    collection_->Root()->ClearSelection();
    if (collection_->MenuContainer().DisplayStyle() == dsPopup) {
      // Inside a pop-up the request starts from the outermost ancestor, since the panels to close
      // may lie several levels above this item.
      TTvMenuItem* top = this;
      while (top->ParentItem()) top = top->ParentItem();
      top->SubMenus().ClosePopupsExcept(nullptr);
    }
    SetSelected(true);
  }
}

bool TTvMenuItem::Popup(bool nonModal) {
  // c belongs to subMenus_ and must not be used after the pop-up has run, as both may be gone by
  // then.
  const TMenuContainer& c = subMenus_->MenuContainer();
  if (subMenus_->PopupShown() || c.DisplayStyle() != dsPopup || !c.AutoPopup() ||
      !subMenus_->HasVisibleContent())
    return false;
  // A modal pop-up runs handlers that may free this item (its sub-menus go with it).
  const std::weak_ptr<const char> alive = subMenus_->LifeToken();
  subMenus_->EnsurePanel(!nonModal);
  subMenus_->Popup();
  // The token expires as the first step of the sub-collection's destructor. Once it has, no member
  // may be touched, so the method only reports that a pop-up took place.
  if (alive.expired()) return true;
  state_ = msNormal;
  Changed();
  return true;
}

void TTvMenuItem::ClosePopupPanel() {
  if (!subMenus_ || !subMenus_->PopupPanel()) return;
  subMenus_->PopupPanel()->SetModal(true);
  subMenus_->ClosePopup();
}

void TTvMenuItem::MouseEnter() {
  // Requiring msNormal keeps selected and expanded items in their look and makes repeated enters
  // do nothing.
  if (!enabled_ || state_ != msNormal) return;
  state_ = msFocused;
  Changed();
  // Other pop-ups close before this item's opens, because Popup(false) is modal and returns only
  // when its panel is finished.
  collection_->CloseOtherPopups(this);
  const std::weak_ptr<const char> alive = subMenus_->LifeToken();
  Popup(false);
  // OnMouseEnter therefore comes after the modal pop-up has ended, and not at all if the item was
  // freed meanwhile.
  if (alive.expired()) return;
  if (OnMouseEnter) OnMouseEnter(this);
}

void TTvMenuItem::MouseLeave() {
  if (!enabled_) return;
  if (subMenus_->PopupShown() && subMenus_->MenuContainer().DisplayStyle() == dsPopup) {
    IMenuPanel* panel = subMenus_->PopupPanel();
    // Without a panel object the cursor is read through whichever host shows the collection. If
    // the position cannot be had, the pop-up is closed rather than left open.
    const IMenuHost* host = panel ? panel : collection_->ShowingHost();
    TPoint p;
    if (!host || !host->GetCursorPos(p)) {
      state_ = msNormal;
      subMenus_->ClosePopup();
    } else if (panel) {
      const TPoint c = panel->ScreenToClient(p);
      const TSize size = panel->ClientSize();
      // Leaving the item for its own panel keeps the pop-up. The far edges count as inside: for a
      // panel 100 wide, X 100 keeps it and 101 closes it.
      if (c.X < 0 || c.Y < 0 || c.X > size.cx || c.Y > size.cy) {
        state_ = msNormal;
        subMenus_->ClosePopup();
      }
    } else {
      state_ = msNormal;
    }
    Changed();
  } else if (state_ == msFocused) {
    // Only the hover look is dropped; a selected or expanded item keeps its state.
    state_ = msNormal;
    Changed();
  }
  if (OnMouseLeave) OnMouseLeave(this);
}

void TTvMenuItem::GetScreenRect(TRect& r) const {
  // With a panel the answer is its client area in screen coordinates; otherwise it is the body
  // rectangle as Layout left it, in the coordinates of the control that shows the item.
  if (IMenuPanel* panel = subMenus_->PopupPanel()) {
    const TPoint origin = panel->ClientToScreen(TPoint{0, 0});
    const TSize size = panel->ClientSize();
    r = MakeRect(origin.X, origin.Y, int64_t(origin.X) + size.cx, int64_t(origin.Y) + size.cy);
    return;
  }
  r = bodyRect_;
}

void TTvMenuItem::AddNotifyHandle(win::HWND h) {
  // Registering a window twice has no effect, so it gets a single message when the item is
  // destroyed.
  if (std::find(notifyHandles_.begin(), notifyHandles_.end(), h) == notifyHandles_.end())
    notifyHandles_.push_back(h);
}

void TTvMenuItem::RemoveNotifyHandle(win::HWND h) {
  auto it = std::find(notifyHandles_.begin(), notifyHandles_.end(), h);
  if (it != notifyHandles_.end()) notifyHandles_.erase(it);
}

// ---- Layout ----

void TTvMenuItem::PlaceDivider(TRect& r, const TMenuDivider& d) {
  // Cuts a strip from the edge where stacking currently stands and moves both r and the item's
  // outer rectangle past it. For miaTop with r.Top 100, margins 2 and Size 16, the divider covers
  // 102 to 118 and r.Top becomes 120. Across the stacking direction only the margins are taken
  // off.
  const TBarMargins& m = d.Margins();
  TRect div = ShrinkRectByMargins(r, &m);
  switch (Align()) {
    case miaTop:
      div.Bottom = Clamp32(int64_t(div.Top) + d.Size());
      outerRect_.Bottom = Clamp32(int64_t(div.Bottom) + m.Bottom());
      r.Top = outerRect_.Bottom;
      break;
    case miaBottom:
      div.Top = Clamp32(int64_t(div.Bottom) - d.Size());
      outerRect_.Top = Clamp32(int64_t(div.Top) - m.Top());
      r.Bottom = outerRect_.Top;
      break;
    case miaLeft:
      div.Right = Clamp32(int64_t(div.Left) + d.Size());
      outerRect_.Right = Clamp32(int64_t(div.Right) + m.Right());
      r.Left = outerRect_.Right;
      break;
    case miaRight:
      div.Left = Clamp32(int64_t(div.Right) - d.Size());
      outerRect_.Left = Clamp32(int64_t(div.Left) - m.Left());
      r.Right = outerRect_.Left;
      break;
  }
  dividerRect_ = div;
}

void TTvMenuItem::PlaceBody(TRect& r, const TBarMenuStyle& s) {
  // A style's Size leaves out its margins, so they are added to the strip: Size 48 with margins of
  // 1 takes 50. bodyRect_ still includes them here; Layout removes them once all parts are placed.
  const TBarMargins& m = s.Margins();
  TRect body = r;
  switch (Align()) {
    case miaTop:
      body.Bottom = Clamp32(int64_t(body.Top) + s.Size() + m.Top() + m.Bottom());
      outerRect_.Bottom = r.Top = body.Bottom;
      break;
    case miaBottom:
      body.Top = Clamp32(int64_t(body.Bottom) - s.Size() - (int64_t(m.Top()) + m.Bottom()));
      outerRect_.Top = r.Bottom = body.Top;
      break;
    case miaLeft:
      body.Right = Clamp32(int64_t(body.Left) + s.Size() + m.Left() + m.Right());
      outerRect_.Right = r.Left = body.Right;
      break;
    case miaRight:
      body.Left = Clamp32(int64_t(body.Right) - s.Size() - (int64_t(m.Left()) + m.Right()));
      outerRect_.Left = r.Right = body.Left;
      break;
  }
  bodyRect_ = body;
}

void TTvMenuItem::PlaceSubMenus(TRect& r) {
  if (subMenus_->MenuContainer().DisplayStyle() != dsExpand || !expanded_) return;
  // The sub-collection is laid out in whatever space is left, and its own Layout recurses into
  // further open items.
  subMenus_->Layout(r);
  const TRect b = subMenus_->ContentBounds();
  if (b.Width() > 0 && b.Height() > 0) {
    // ContentBounds leaves out the container's margins, so the trailing one is added before the
    // next part may start.
    const TBarMargins& m = subMenus_->MenuContainer().Margins();
    switch (Align()) {
      case miaTop: outerRect_.Bottom = r.Top = Clamp32(int64_t(b.Bottom) + m.Bottom()); break;
      case miaBottom: outerRect_.Top = r.Bottom = Clamp32(int64_t(b.Top) - m.Top()); break;
      case miaLeft: outerRect_.Right = r.Left = Clamp32(int64_t(b.Right) + m.Right()); break;
      case miaRight: outerRect_.Left = r.Right = Clamp32(int64_t(b.Left) - m.Left()); break;
    }
  } else if (state_ == msExpanded) {
    state_ = msNormal;
    Changed();
  }
  // The sub-collection's Layout set its view to all the remaining space, which may reach to 10000;
  // it is narrowed to what the content occupies.
  subMenus_->SetViewRect(b);
}

void TTvMenuItem::Layout(TRect& r) {
  // Cleared before the visibility test, so a hidden item does not keep rectangles from an earlier
  // pass.
  outerRect_ = bodyRect_ = dividerRect_ = signRect_ = iconRect_ = titleRect_ = TRect{};
  if (!visible_) return;
  outerRect_ = r;
  // Fetched once on purpose to be consistent: PlaceSubMenus may reset state_ to msNormal, but this
  // pass goes on with the style it started with.
  const TBarMenuStyle& s = CurrentStyle();
  const TMenuDivider& d = collection_->MenuContainer().Divider();
  const TMenuItemAlign a = Align();

  if (showDivider_ && d.DividerPosion() == dpBegin) PlaceDivider(r, d);
  // Space is used up from the far edge in these two directions, so the sub-menus go first and the
  // body still ends up above them, or to their left. dpBegin and dpEnd follow the stacking too:
  // with miaBottom a dpBegin divider lies at the lower end.
  if (a == miaBottom || a == miaRight) {
    PlaceSubMenus(r);
    PlaceBody(r, s);
  } else {
    PlaceBody(r, s);
    PlaceSubMenus(r);
  }
  if (showDivider_ && d.DividerPosion() == dpEnd) PlaceDivider(r, d);

  bodyRect_ = ShrinkRectByMargins(bodyRect_, &s.Margins());
  // Sign, icon and title are carved from this rectangle in that order, each leaving less for the
  // next.
  TRect inner = ShrinkRectByMargins(ShrinkRectByBorder(bodyRect_, &s.Border()), &s.Padding());

  const TSubMenuSign& sign = s.SubMenuSign();
  if (sign.Visible() && subMenus_->HasVisibleContent()) {
    const TBarMargins& m = sign.Margins();
    TRect g = ShrinkRectByMargins(inner, &m);
    const int64_t size = sign.Size();
    // The sign goes on the side where the pop-up opens. With inner.Right 200, margins 2, Size 8
    // and ppRightDown it covers 190 to 198, and inner.Right becomes 188.
    switch (subMenus_->MenuContainer().PopupPosion()) {
      case ppUpLeft:
      case ppUpRight:
        g.Bottom = Clamp32(g.Top + size);
        inner.Top = Clamp32(int64_t(g.Bottom) + m.Bottom());
        break;
      case ppDownLeft:
      case ppDownRight:
        g.Top = Clamp32(g.Bottom - size);
        inner.Bottom = Clamp32(int64_t(g.Top) - m.Top());
        break;
      case ppLeftUp:
      case ppLeftDown:
        g.Right = Clamp32(g.Left + size);
        inner.Left = Clamp32(int64_t(g.Right) + m.Right());
        break;
      case ppRightUp:
      case ppRightDown:
        g.Left = Clamp32(g.Right - size);
        inner.Right = Clamp32(int64_t(g.Left) - m.Left());
        break;
    }
    signRect_ = g;
  }

  const TMenuIcon& icon = s.Icon();
  const TMenuTitle& title = s.Title();
  if (icon.Visible()) {
    const TBarMargins& im = icon.Margins();
    TRect ic = ShrinkRectByMargins(inner, &im);
    const int64_t size = icon.Size();
    const TGlyphLayout gl = s.GlyphLayout();
    // Size limits the icon in the glyph direction only; across it the slot keeps the full inner
    // extent less its margins.
    switch (gl) {
      case glGlyphLeft: ic.Right = Clamp32(ic.Left + size); break;
      case glGlyphRight: ic.Left = Clamp32(ic.Right - size); break;
      case glGlyphTop: ic.Bottom = Clamp32(ic.Top + size); break;
      case glGlyphBottom: ic.Top = Clamp32(ic.Bottom - size); break;
    }
    if (title.Visible()) {
      const TBarMargins& tm = title.Margins();
      TRect t = ShrinkRectByMargins(inner, &tm);
      switch (gl) {
        // Both neighbouring margins count between icon and title. With inner.Left 10, icon margins
        // 1, Size 32 and title margins 3, the icon slot is 11 to 43 and the title starts at 43 + 1
        // + 3 = 47.
        case glGlyphLeft: t.Left = Clamp32(int64_t(ic.Right) + im.Right() + tm.Left()); break;
        case glGlyphRight: t.Right = Clamp32(int64_t(ic.Left) - im.Left() - tm.Right()); break;
        case glGlyphTop: t.Top = Clamp32(int64_t(ic.Bottom) + im.Bottom() + tm.Top()); break;
        case glGlyphBottom: t.Bottom = Clamp32(int64_t(ic.Top) - im.Top() - tm.Bottom()); break;
      }
      titleRect_ = t;
    }
    // Padding is taken off last, so it shrinks the picture inside its slot without moving the
    // title. MeasureExtent leaves it out of its sum for the same reason.
    iconRect_ = ShrinkRectByMargins(ic, &icon.Padding());
  } else if (title.Visible()) {
    titleRect_ = ShrinkRectByMargins(inner, &title.Margins());
  }
}

int TTvMenuItem::MeasureExtent(QPainter* canvas) {
  // Text cannot be measured without an active painter; the caller then gets 0.
  if (!canvas || !canvas->isActive()) return 0;
  const TBarMenuStyle& s = CurrentStyle();
  const TMenuTitle& title = s.Title();
  const TMenuIcon& icon = s.Icon();
  const TSubMenuSign& sign = s.SubMenuSign();
  // Must precede fontMetrics, which describes the painter's current font. The painter keeps this
  // font afterwards.
  canvas->setFont(title.Font().ToQFont());
  const QFontMetrics fm = canvas->fontMetrics();
  const QString text = QString::fromStdString(title_);
  const TPopupPosion pp = subMenus_->MenuContainer().PopupPosion();
  const bool withSign = sign.Visible() && subMenus_->HasVisibleContent();
  const bool sideSign = pp == ppLeftUp || pp == ppLeftDown || pp == ppRightUp || pp == ppRightDown;
  const bool beside = s.GlyphLayout() == glGlyphLeft || s.GlyphLayout() == glGlyphRight;

  int64_t e;
  // The extent is measured across the stacking direction: widths for top or bottom stacking,
  // heights otherwise.
  if (IsVertical(Align())) {
    const int64_t t = (text.isEmpty() ? 0 : fm.horizontalAdvance(text)) +
                      HorzMarginsSum(&title.Margins()) + HorzMarginsSum(&title.Padding()) +
                      HorzBorderWidth(&title.Border());
    const int64_t g = HorzMarginsSum(&icon.Margins()) + HorzBorderWidth(&icon.Border()) + icon.Size();
    // Parts side by side add up, parts above each other need the wider one. Leaving margins and
    // borders aside, text of 60 and an icon of 32 give 92 with glGlyphLeft and 60 with glGlyphTop.
    // The height branch uses the opposite choice.
    e = beside ? g + t : std::max(t, g);
    if (withSign && sideSign) e += HorzMarginsSum(&sign.Margins()) + HorzBorderWidth(&sign.Border());
    e += HorzMarginsSum(&s.Margins()) + HorzMarginsSum(&s.Padding()) + HorzBorderWidth(&s.Border());
  } else {
    const int64_t t = (text.isEmpty() ? 0 : fm.height()) + VertMarginsSum(&title.Margins()) +
                      VertMarginsSum(&title.Padding()) + VertBorderWidth(&title.Border());
    const int64_t g = VertMarginsSum(&icon.Margins()) + VertBorderWidth(&icon.Border()) + icon.Size();
    e = beside ? std::max(t, g) : g + t;
    if (withSign && !sideSign) e += VertMarginsSum(&sign.Margins()) + VertBorderWidth(&sign.Border());
    e += VertMarginsSum(&s.Margins()) + VertMarginsSum(&s.Padding()) + VertBorderWidth(&s.Border());
  }
  return Clamp32(e);
}

// ---- TTvMenus ----

TTvMenus::TTvMenus(IMenuHost* host) : host_(host) { Init(); }

TTvMenus::TTvMenus(TTvMenuItem* ownerItem, TTvMenus* ownerCollection)
    : ownerItem_(ownerItem), ownerCollection_(ownerCollection) {
  Init();
}

void TTvMenus::Init() {
  // Container changes are reported as non-structural, and are muted by the same conditions as item
  // changes.
  container_.OnChange = [this](TObject*) { ItemChanged(); };
}

TTvMenus::~TTvMenus() {
  // Goes first, so a Popup or MouseEnter further up the call stack finds its token expired
  // whatever happens below.
  life_.reset();
  // Mutes Update and ItemChanged while the items are deleted; listeners must not be handed a
  // half-destroyed collection.
  destroying_ = true;
  layingOut_ = true;
  if (QObject* panel = popupObject_) {
    // The registration and both pointers are dropped before the delete, so the panel's end does
    // not call back into PanelFreed.
    if (notifier_) notifier_->RemoveFreeNotification(panel);
    popupObject_ = nullptr;
    popupPanel_ = nullptr;
    delete panel;
  }
  // Deleted items call back into RemoveItem, so this has to happen while the list and the other
  // members are alive.
  ClearMenus();
  notifier_.reset();
}

bool TTvMenus::Vertical() const { return IsVertical(container_.ItemAlign()); }

TTvMenus* TTvMenus::Root() {
  TTvMenus* c = this;
  while (c->ownerItem_ && c->ownerItem_->Collection()) c = c->ownerItem_->Collection();
  return c;
}

IMenuHost* TTvMenus::ShowingHost() const {
  // A pop-up collection without a panel falls through and is answered for by its host or by the
  // collection above.
  if (container_.DisplayStyle() == dsPopup && popupPanel_) return popupPanel_;
  if (host_) return host_;
  // Inline sub-menus are painted by whatever paints the collection that holds them.
  return ownerCollection_ ? ownerCollection_->ShowingHost() : nullptr;
}

void TTvMenus::SetVerScrollPostion(int v) {
  // The upper limit is applied first, so a negative maximum still ends at 0. The new position
  // shifts the items at the next Layout.
  if (v > scroll_.MaxScrollPos) v = scroll_.MaxScrollPos;
  if (v < 0) v = 0;
  scroll_.ScrollPos = v;
  ItemChanged();
}

// ---- Items ----

TTvMenuItem* TTvMenus::Items(int index) const {
  // Out-of-range indices yield null, which Delete relies on to ignore them.
  if (index < 0 || index >= Count()) return nullptr;
  return items_[static_cast<size_t>(index)];
}

int TTvMenus::IndexOf(const TTvMenuItem* item) const {
  auto it = std::find(items_.begin(), items_.end(), item);
  return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

// The constructor enters the item into the list, so the collection owns it from then on and
// ClearMenus deletes it; the returned pointer is only for access.
TTvMenuItem* TTvMenus::Add() { return new TTvMenuItem(this); }

TTvMenuItem* TTvMenus::Insert(int index) {
  // Appending and moving each report a change; the bracket folds them into a single report at the
  // end.
  UpdateBracket bracket(*this);
  TTvMenuItem* item = new TTvMenuItem(this);
  Move(Count() - 1, index);
  return item;
}

void TTvMenus::Delete(int index) {
  if (TTvMenuItem* item = Items(index)) delete item;
}

void TTvMenus::Move(int from, int to) {
  if (from < 0 || from >= Count()) return;
  // The check on from has shown that the list is not empty, so the clamp range is valid. to is the
  // final index after removal: moving 0 to 2 in A, B, C gives B, C, A.
  to = std::clamp(to, 0, Count() - 1);
  if (from == to) return;
  TTvMenuItem* item = items_[static_cast<size_t>(from)];
  items_.erase(items_.begin() + from);
  items_.insert(items_.begin() + to, item);
  Update();
}

void TTvMenus::InsertItem(TTvMenuItem* item) {
  items_.push_back(item);
  // Filled here and not earlier, so the item's set-up in its constructor stays silent.
  item->changeHandler_ = [this](TObject*) { ItemChanged(); };
  Update();
}

void TTvMenus::RemoveItem(TTvMenuItem* item) {
  auto it = std::find(items_.begin(), items_.end(), item);
  if (it == items_.end()) return;
  // Unlinks without deleting, since the caller is the item's own destructor.
  items_.erase(it);
  // Hover tracking of a collection reaches into its inline sub-menus.
  for (TTvMenus* c = this; c; c = c->ownerCollection_)
    if (c->hoverItem_ == item) c->hoverItem_ = nullptr;
  Update();
}

void TTvMenus::EndUpdate() {
  // An unmatched call does not push the count below 0. Update then stays silent until the
  // outermost bracket closes, and reports once even if nothing was changed in between.
  if (updateCount_ > 0) --updateCount_;
  Update();
}

void TTvMenus::ItemChanged() {
  // A muted change is dropped, not queued. For update brackets the report in EndUpdate makes up
  // for it; for changes made during Layout nothing follows.
  if (updateCount_ > 0 || layingOut_ || destroying_) return;
  if (OnMenusChange) OnMenusChange(this, false);
}

void TTvMenus::Update() {
  // Differs from ItemChanged in the flag it sends: true means that the list itself, or anything
  // within an update bracket, may have changed.
  if (updateCount_ > 0 || layingOut_ || destroying_) return;
  if (OnMenusChange) OnMenusChange(this, true);
}

// ---- Operations ----

void TTvMenus::ClearSelection() {
  UpdateBracket bracket(*this);
  // Walks a copy so that the loop's iterators stay valid if the list changes on the way.
  for (TTvMenuItem* item : std::vector<TTvMenuItem*>(items_)) {
    item->SetSelected(false);
    if (item->SubMenus().Count() > 0) item->SubMenus().ClearSelection();
  }
}

void TTvMenus::CollapseAll() {
  // Closing each item would report separately; the bracket leaves one report for the whole
  // collection.
  UpdateBracket bracket(*this);
  for (TTvMenuItem* item : std::vector<TTvMenuItem*>(items_))
    if (item->Expanded()) item->SetExpanded(false);
}

void TTvMenus::ClearMenus() {
  {
    // Every delete makes the item remove itself through RemoveItem, which is what shortens the
    // list and ends the loop. The inner block sends the report before hoverItem_ is cleared.
    UpdateBracket bracket(*this);
    while (!items_.empty()) delete items_.back();
  }
  hoverItem_ = nullptr;
}

TTvMenuItem* TTvMenus::ItemAtPos(int x, int y) const {
  const TPoint p{x, y};
  for (TTvMenuItem* item : items_) {
    if (!item->Visible()) continue;
    // An item's own body is tested before its open sub-menus. Both lie in the same coordinates,
    // because inline sub-menus are laid out in the rectangle of the outer collection.
    if (PointInRect(p, item->BodyRect())) return item;
    if (item->Expanded())
      if (TTvMenuItem* hit = item->SubMenus().ItemAtPos(x, y)) return hit;
  }
  return nullptr;
}

bool TTvMenus::HasVisibleContent() const {
  const bool divider = container_.Divider().Size() != 0;
  for (const TTvMenuItem* item : items_) {
    if (!item->Visible()) continue;
    // Being visible is not enough: an item of Size 0 counts only if it shows a divider with a Size
    // of its own.
    if (item->CurrentStyle().Size() != 0 || (item->ShowDivider() && divider)) return true;
  }
  return false;
}

int64_t TTvMenus::ContentLength() const {
  const bool v = Vertical();
  // Picks vertical or horizontal sums once, so the same addition serves both stacking directions.
  auto margins = [v](const TBarMargins& m) { return v ? VertMarginsSum(&m) : HorzMarginsSum(&m); };
  auto border = [v](const TBorder& b) { return v ? VertBorderWidth(&b) : HorzBorderWidth(&b); };
  int64_t n = margins(container_.Margins()) + margins(container_.Padding()) +
              border(container_.Border());
  const TMenuDivider& d = container_.Divider();
  for (const TTvMenuItem* item : items_) {
    if (!item->Visible()) continue;
    const TBarMenuStyle& s = item->CurrentStyle();
    // Mirrors what PlaceBody and PlaceDivider consume, and must change together with them or the
    // overflow test in Layout goes wrong. Without margins, padding or borders, two items of 48,
    // one with a divider of 16, give 112.
    n += margins(s.Margins()) + s.Size();
    if (item->ShowDivider()) n += margins(d.Margins()) + d.Size();
    if (item->SubMenus().MenuContainer().DisplayStyle() == dsExpand && item->Expanded())
      n += item->SubMenus().ContentLength();
  }
  return n;
}

void TTvMenus::Layout(const TRect& r) {
  // Layout sets states and rectangles that could report changes; muting them keeps a listener from
  // starting another layout inside this one.
  FlagScope layingOut(layingOut_);
  const TRect view = ShrinkRectByMargins(r, &container_.Margins());
  viewRect_ = view;
  TRect work = view;
  scroll_.BarRect = TRect{};
  scroll_.VertBarShown = false;
  scroll_.HorzBarShown = false;

  if (Vertical()) {
    TVertScrollBar& bar = container_.VertScrollBar();
    if (bar.Visible()) {
      const int64_t length = ContentLength();
      const bool overflow = work.Height() < length;
      // A visible bar appears when the content is too long, or permanently when AutoShow is off.
      if (!bar.AutoShow() || overflow) {
        scroll_.VertBarShown = true;
        // Down and focused come from the pointer and survive a new layout; the other states are
        // recomputed from the overflow.
        if (bar.State() != TScrollBar::StateDown && bar.State() != TScrollBar::StateFocused)
          bar.SetState(overflow ? TScrollBar::StateNormal : TScrollBar::StateDisabled);
        TRect b = work;
        // The bar takes its Size plus margins from one side. With work.Right 200, Size 20 and no
        // margins it covers 180 to 200 and the items end at 180; a floating bar lies over them and
        // leaves 200.
        const int64_t extent = int64_t(bar.Size()) + HorzMarginsSum(&bar.Margins());
        if (bar.ScrollBarPosition() == vpLeft) {
          b.Right = Clamp32(work.Left + extent);
          if (!bar.Float()) work.Left = b.Right;
        } else {
          b.Left = Clamp32(work.Right - extent);
          if (!bar.Float()) work.Right = b.Left;
        }
        scroll_.BarRect = ShrinkRectByMargins(b, &bar.Margins());
      }
    }
  } else {
    THorzScrollBar& bar = container_.HorzScrollBar();
    if (bar.Visible()) {
      const int64_t length = ContentLength();
      const bool overflow = work.Width() < length;
      if (!bar.AutoShow() || overflow) {
        scroll_.HorzBarShown = true;
        if (bar.State() != TScrollBar::StateDown && bar.State() != TScrollBar::StateFocused)
          bar.SetState(overflow ? TScrollBar::StateNormal : TScrollBar::StateDisabled);
        TRect b = work;
        const int64_t extent = int64_t(bar.Size()) + VertMarginsSum(&bar.Margins());
        if (bar.ScrollBarPosition() == hpTop) {
          b.Bottom = Clamp32(work.Top + extent);
          if (!bar.Float()) work.Top = b.Bottom;
        } else {
          b.Top = Clamp32(work.Bottom - extent);
          if (!bar.Float()) work.Bottom = b.Top;
        }
        scroll_.BarRect = ShrinkRectByMargins(b, &bar.Margins());
      }
    }
  }

  auto offset = [this](int64_t extent) -> int64_t {
    // At the last position the shift comes from the real length, so the end of the content meets
    // the end of the view without a rounding gap: 300 of view and 500 of content give -200.
    // Elsewhere position times scale is cut to whole pixels, 10 * 2.5 giving -25.
    if (scroll_.ScrollPos == scroll_.MaxScrollPos) return extent - ContentLength();
    return -static_cast<int64_t>(std::trunc(scroll_.ScrollPos * scroll_.ScrollScale));
  };
  // The test for 0 matters when the maximum is 0 as well: the equality in offset would then hold
  // and shift content that has not been scrolled.
  if (scroll_.VertBarShown && scroll_.ScrollPos != 0)
    work = OffsetRect(work, 0, offset(view.Height()));
  if (scroll_.HorzBarShown && scroll_.ScrollPos != 0)
    work = OffsetRect(work, offset(view.Width()), 0);

  work = ShrinkRectByBorder(ShrinkRectByMargins(work, &container_.Padding()), &container_.Border());
  // running is the space still free and shrinks with each item, while work is pulled along to end
  // at the last item placed and becomes the content bounds.
  TRect running = work;
  bool any = false;
  auto place = [&](TTvMenuItem* item) {
    if (!item->Visible()) {
      TRect none;
      // Hidden items leave running untouched and so take no space.
      item->Layout(none);  // clears its rectangles
      return false;
    }
    any = true;
    item->Layout(running);
    return true;
  };
  switch (container_.ItemAlign()) {
    case miaTop:
      // The far end is opened up so items beyond the view still get their full size, which both
      // scrolling and the automatic pop-up height depend on.
      running.Bottom = 10000;
      for (TTvMenuItem* item : std::vector<TTvMenuItem*>(items_))
        if (place(item)) running.Top = work.Bottom = item->OuterRect().Bottom;
      break;
    case miaBottom: {
      running.Top = -10000;
      const std::vector<TTvMenuItem*> items(items_);
      // Placed from the last item upwards, so the first one still ends up on top; miaRight does
      // the same from right to left.
      for (auto it = items.rbegin(); it != items.rend(); ++it)
        if (place(*it)) running.Bottom = work.Top = (*it)->OuterRect().Top;
      break;
    }
    case miaLeft:
      running.Right = 10000;
      for (TTvMenuItem* item : std::vector<TTvMenuItem*>(items_))
        if (place(item)) running.Left = work.Right = item->OuterRect().Right;
      break;
    case miaRight: {
      running.Left = -10000;
      const std::vector<TTvMenuItem*> items(items_);
      for (auto it = items.rbegin(); it != items.rend(); ++it)
        if (place(*it)) running.Right = work.Left = (*it)->OuterRect().Left;
      break;
    }
  }
  // Adds back the padding and border taken off before placing, but not the margins, which callers
  // add themselves. With no visible item the bounds are empty rather than a bare frame.
  contentBounds_ = any ? GrowRectByBorder(GrowRectByMargins(work, &container_.Padding()),
                                          &container_.Border())
                       : TRect{};
}

// ---- Pop-up panel ----

void TTvMenus::SetPopupPanel(IMenuPanel* panel, QObject* object) {
  // The previous object is unregistered, or its later end would still be reported here.
  if (popupObject_ && popupObject_ != object && notifier_)
    notifier_->RemoveFreeNotification(popupObject_);
  popupPanel_ = panel;
  popupObject_ = panel ? object : nullptr;
  if (!popupObject_) return;
  if (!notifier_) {
    notifier_ = std::make_unique<TBarNotificationComponent>();
    // Created once and kept for later panels; its callback uses this, and the destructor releases
    // it with the collection.
    notifier_->OnNotification = [this](QObject* component, TOperation operation) {
      if (operation == opRemove) PanelFreed(component);
    };
  }
  notifier_->FreeNotification(popupObject_);
}

void TTvMenus::PanelFreed(QObject* object) {
  // A late message about an earlier panel must not clear the pointers to the current one. Nothing
  // is deleted, as the object is already on its way out.
  if (object != popupObject_) return;
  popupObject_ = nullptr;
  popupPanel_ = nullptr;
}

}  // namespace corvell
