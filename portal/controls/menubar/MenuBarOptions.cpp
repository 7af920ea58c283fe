/*
 * Sets up the menu bar's option objects, from titles, icons and scroll bars to the container and
 * the item styles per state. Constructors set defaults that differ from the painting classes and
 * bind owned parts, so that a change in a part climbs to its owner. Assign copies one class level
 * inside an update scope and then hands the same source to the base class, which keeps related
 * types assignable to one another. Scroll bars paint by picking one of four styles by their state.
 */
#include "menubar/MenuBarOptions.h"

namespace corvell {

// ---- TMenuTitle ----

TMenuTitle::TMenuTitle() {
  // Without a fill, a title shows what was painted beneath it; a border of its own would still be
  // drawn.
  SetTransparent(true);
  font_.OnChange = [this](TObject* sender) { Changed(sender); };
}

void TMenuTitle::Assign(const TPersistentSet& source) {
  const auto* s = dynamic_cast<const TMenuTitle*>(&source);
  if (!s) return TGraphicLayer::Assign(source);
  UpdateScope scope(*this);
  SetAlignment(s->alignment_);
  font_.Assign(s->font_, false);
  SetLayout(s->layout_);
  SetWordWrap(s->wordWrap_);
  SetShowAccelChar(s->showAccelChar_);
  SetVisible(s->visible_);
  TGraphicLayer::Assign(source);
}

// ---- TMenuIcon, TSubMenuSign ----

TMenuIcon::TMenuIcon() {
  // Equals the default of TLayer, so the setter finds no difference and reports nothing.
  SetSize(32);
  SetTransparent(true);
}

void TMenuIcon::Assign(const TPersistentSet& source) {
  const auto* s = dynamic_cast<const TMenuIcon*>(&source);
  if (!s) return TGraphicContainer::Assign(source);
  UpdateScope scope(*this);
  SetVisible(s->visible_);
  TGraphicContainer::Assign(source);
}

TSubMenuSign::TSubMenuSign() {
  SetSize(8);
  // Stored but not painted while Transparent is true; the one-pixel border is visible regardless.
  // Turning Transparent off brings this colour up.
  SetColor(clBtnFace);
  Border().SetWidth(1);
  Border().SetColor(clInactiveBorder);
  SetTransparent(true);
}

void TSubMenuSign::Assign(const TPersistentSet& source) {
  const auto* s = dynamic_cast<const TSubMenuSign*>(&source);
  if (!s) return TGraphicContainer::Assign(source);
  UpdateScope scope(*this);
  SetVisible(s->visible_);
  TGraphicContainer::Assign(source);
}

// ---- Scroll bars ----

TBarScrollBarStyle::TBarScrollBarStyle() {
  SetColor(clMenuBar);
  slider_.SetColor(clScrollBar);
  firstArrow_.SetColor(cl3DDkShadow);
  lastArrow_.SetColor(cl3DDkShadow);
  // A new colour of the slider travels from the slider to this style and on to the scroll bar that
  // owns the style, with the slider as sender throughout.
  Bind(slider_);
  Bind(firstArrow_);
  Bind(lastArrow_);
}

void TBarScrollBarStyle::Assign(const TPersistentSet& source) {
  const auto* s = dynamic_cast<const TBarScrollBarStyle*>(&source);
  if (!s) return TGraphicContainer::Assign(source);
  UpdateScope scope(*this);
  slider_.Assign(s->slider_);
  firstArrow_.Assign(s->firstArrow_);
  lastArrow_.Assign(s->lastArrow_);
  TGraphicContainer::Assign(source);
}

TScrollBar::TScrollBar() {
  SetSize(20);
  // The four styles are bound whatever the current state, so a change to a style that is not
  // showing is reported too.
  Bind(normal_);
  Bind(focused_);
  Bind(disabled_);
  Bind(down_);
}

TBarScrollBarStyle& TScrollBar::CurrentStyle() {
  // The cast to const selects the other overload; without it the function would call itself
  // endlessly. Removing const from the result is allowed because this object is not const here.
  return const_cast<TBarScrollBarStyle&>(static_cast<const TScrollBar&>(*this).CurrentStyle());
}

const TBarScrollBarStyle& TScrollBar::CurrentStyle() const {
  switch (state_) {
    case StateFocused: return focused_;
    case StateDisabled: return disabled_;
    case StateDown: return down_;
    // A state without a case of its own is drawn in the normal style.
    default: return normal_;
  }
}

void TScrollBar::Assign(const TPersistentSet& source) {
  const auto* s = dynamic_cast<const TScrollBar*>(&source);
  if (!s) return TLayer::Assign(source);
  UpdateScope scope(*this);
  // The state is not among the copied values, so the target goes on drawing in the state it had.
  SetIncrement(s->increment_);
  SetVisible(s->visible_);
  SetAutoShow(s->autoShow_);
  SetHideOnLoseFocus(s->hideOnLoseFocus_);
  SetFloat(s->float_);
  normal_.Assign(s->normal_);
  focused_.Assign(s->focused_);
  disabled_.Assign(s->disabled_);
  down_.Assign(s->down_);
  TLayer::Assign(source);
}

void TScrollBar::Draw(QPainter* canvas, const TRect& r) {
  if (!canvas) return;
  // The margins are taken off here, so callers pass the outer rectangle: with margins of 2 all
  // round, (0, 0, 100, 20) is painted as (2, 2, 98, 18). Padding is not applied.
  CurrentStyle().Draw(canvas, ShrinkRectByMargins(r, &Margins()));
}

void THorzScrollBar::Assign(const TPersistentSet& source) {
  const auto* s = dynamic_cast<const THorzScrollBar*>(&source);
  // A vertical scroll bar as source fails this cast and is copied from the TScrollBar level down:
  // styles and shared settings arrive, while minimum slider width and position keep their values.
  if (!s) return TScrollBar::Assign(source);
  UpdateScope scope(*this);
  SetSliderMinWidth(s->sliderMinWidth_);
  SetScrollBarPosition(s->position_);
  TScrollBar::Assign(source);
}

void TVertScrollBar::Assign(const TPersistentSet& source) {
  const auto* s = dynamic_cast<const TVertScrollBar*>(&source);
  if (!s) return TScrollBar::Assign(source);
  UpdateScope scope(*this);
  SetSliderMinHeight(s->sliderMinHeight_);
  SetScrollBarPosition(s->position_);
  TScrollBar::Assign(source);
}

// ---- Divider and container ----

TMenuDivider::TMenuDivider() {
  SetSize(16);
  // Visible at once, unlike the same colour in TSubMenuSign, because Transparent keeps its default
  // of false.
  SetColor(clBtnFace);
  Border().SetWidth(1);
  Border().SetColor(clInactiveBorder);
}

void TMenuDivider::Assign(const TPersistentSet& source) {
  const auto* s = dynamic_cast<const TMenuDivider*>(&source);
  if (!s) return TGraphicContainer::Assign(source);
  UpdateScope scope(*this);
  SetDividerPosion(s->position_);
  TGraphicContainer::Assign(source);
}

TMenuContainer::TMenuContainer() {
  SetWidth(200);
  SetHeight(100);
  // This colour and the opaque fill match the TGraphicLayer defaults; the two calls state them
  // without changing anything.
  SetColor(clWindow);
  SetTransparent(false);
  Bind(divider_);
  constraints_.OnChange = [this](TObject* sender) { Changed(sender); };
  Bind(horzScrollBar_);
  Bind(vertScrollBar_);
}

void TMenuContainer::Assign(const TPersistentSet& source) {
  const auto* s = dynamic_cast<const TMenuContainer*>(&source);
  if (!s) return TGraphicContainer::Assign(source);
  UpdateScope scope(*this);
  SetItemAlign(s->itemAlign_);
  SetDisplayStyle(s->displayStyle_);
  SetAutoPopup(s->autoPopup_);
  SetPopupPosion(s->popupPosion_);
  SetMultiSelect(s->multiSelect_);
  SetMultiExpand(s->multiExpand_);
  SetClearSelectionOnHide(s->clearSelectionOnHide_);
  SetDeepCollapse(s->deepCollapse_);
  // The nested Assign calls report to this container while its counter is still positive, so
  // divider, constraints and scroll bars cause no notifications of their own. The listener is
  // called once, when the outermost scope closes.
  divider_.Assign(s->divider_);
  SetHereditary(s->hereditary_);
  SetOverflowStyle(s->overflowStyle_);
  SetAutoWidth(s->autoWidth_);
  SetAutoHeight(s->autoHeight_);
  constraints_.Assign(s->constraints_);
  horzScrollBar_.Assign(s->horzScrollBar_);
  vertScrollBar_.Assign(s->vertScrollBar_);
  TGraphicContainer::Assign(source);
}

// ---- Item styles ----

TBarMenuStyle::TBarMenuStyle() {
  SetSize(48);
  SetColor(clMenuBar);
  Bind(title_);
  Bind(icon_);
}

void TBarMenuStyle::Assign(const TPersistentSet& source) {
  const auto* s = dynamic_cast<const TBarMenuStyle*>(&source);
  if (!s) return TGraphicContainer::Assign(source);
  UpdateScope scope(*this);
  SetGlyphLayout(s->glyphLayout_);
  title_.Assign(s->title_);
  icon_.Assign(s->icon_);
  subMenuSign_.Assign(s->subMenuSign_);
  TGraphicContainer::Assign(source);
}

TMenuStyles::TMenuStyles() {
  struct Init {
    // A reference, so the loop changes the members themselves although the list elements are
    // const.
    TBarMenuStyle& style;
    TColor color;
  };
  for (const Init& i : {Init{normal_, clMenu}, Init{disabled_, clBtnFace},
                        Init{focused_, clGradientInactiveCaption},
                        Init{selected_, clGradientActiveCaption},
                        Init{expanded_, clGradientActiveCaption}}) {
    i.style.Border().SetWidth(1);
    // Replaces the clMenuBar colour that the TBarMenuStyle constructor has already set. Selected
    // and expanded items start out with the same colour.
    i.style.SetColor(i.color);
    Bind(i.style);
  }
}

void TMenuStyles::Assign(const TPersistentSet& source) {
  const auto* s = dynamic_cast<const TMenuStyles*>(&source);
  // The next level down is the empty base, so a source of another kind changes nothing and
  // triggers no notification.
  if (!s) return TPersistentSet::Assign(source);
  UpdateScope scope(*this);
  normal_.Assign(s->normal_);
  disabled_.Assign(s->disabled_);
  focused_.Assign(s->focused_);
  selected_.Assign(s->selected_);
  expanded_.Assign(s->expanded_);
  TPersistentSet::Assign(source);
}

void TDefaultMenuStyles::Assign(const TPersistentSet& source) {
  const auto* s = dynamic_cast<const TDefaultMenuStyles*>(&source);
  // Plain TMenuStyles are accepted as a source: the five styles are copied and hereditary_ keeps
  // its value.
  if (!s) return TMenuStyles::Assign(source);
  UpdateScope scope(*this);
  SetHereditary(s->hereditary_);
  TMenuStyles::Assign(source);
}

}  // namespace corvell
