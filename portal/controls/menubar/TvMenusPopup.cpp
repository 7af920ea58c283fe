// The pop-up side of a menu collection: showing and closing pop-up panels, the mouse as
// the control that shows the collection passes it on, and the scroll bars (metrics,
// painting, arrows, track clicks and slider dragging). The panel itself is a widget
// (MenuBar.cpp creates it); nothing here needs one.
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "menubar/TvMenus.h"

namespace corvell {
namespace {

// Sums of coordinates are formed in 64 bits and cut back here, so one beyond the int range sticks
// at the limit instead of overflowing.
int32_t Clamp32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// A point in a rectangle, edges inclusive; never in an empty (cleared) rectangle.
bool In(const TPoint& p, const TRect& r) { return !r.IsEmpty() && PointInRect(p, r); }

// The upper limit is applied before zero, so a negative max gives 0. With max 50, 70 becomes 50
// and -3 becomes 0.
int KeepInRange(int64_t v, int max) {
  if (v > max) v = max;
  if (v < 0) v = 0;
  return static_cast<int>(v);
}

bool MouseState(int state) {
  return state == TScrollBar::StateFocused || state == TScrollBar::StateDown;
}

}  // namespace

// ---- Pop-ups ----

void TTvMenus::Popup() {
  // A collection without an owner item has nothing to pop up from, so the call does nothing for
  // the root.
  if (!ownerItem_ || container_.DisplayStyle() != dsPopup) return;
  if (!popupPanel_) CreatePanel();
  IMenuPanel* panel = popupPanel_;
  if (!panel) return;

  // The weak pointer expires with the collection. Handlers that run while the panel is up may
  // delete it, so members may be touched afterwards only if the token is still alive.
  const std::weak_ptr<const char> alive = life_;
  {
    // Set while the panel's Popup runs; cleared however it ends.
    struct ShownScope {
      TTvMenus* menus;
      std::weak_ptr<const char> alive;
      // Runs on an exception as well, and leaves the flag alone when the collection has gone.
      ~ShownScope() {
        if (!alive.expired()) menus->popupShown_ = false;
      }
    } shown{this, alive};
    popupShown_ = true;
    panel->Popup(ownerItem_);
  }
  if (alive.expired()) return;
  if (container_.ClearSelectionOnHide()) ClearSelection();
  if (alive.expired()) return;
  if (container_.DeepCollapse()) CollapseAll();
}

void TTvMenus::ClosePopup() {
  // The owner item drops back to normal only if it is still focused; another state is kept. The
  // flag is cleared before Changed() so that a nested ClosePopup does not repeat this step.
  if (container_.DisplayStyle() == dsPopup && popupShown_ && ownerItem_ &&
      ownerItem_->State() == msFocused) {
    popupShown_ = false;
    ownerItem_->SetState(msNormal);
    ownerItem_->Changed();
  }
  if (popupPanel_) popupPanel_->ClosePanel();
  // With no item to keep, this calls ClosePopup on the sub-menus of each item, and so works down
  // through the whole tree.
  ClosePopupsExcept(nullptr);
}

void TTvMenus::ClosePopupsExcept(TTvMenuItem* item) {
  const std::weak_ptr<const char> alive = life_;
  // Closing one pop-up may remove other items or the collection itself. Hence the copy of the
  // list, the life check before IndexOf reads a member, and the IndexOf check before the pointer
  // is used.
  for (TTvMenuItem* i : std::vector<TTvMenuItem*>(items_)) {
    if (alive.expired()) return;
    if (i != item && IndexOf(i) >= 0) i->SubMenus().ClosePopup();
  }
}

void TTvMenus::CloseOtherPopups(TTvMenuItem* item) {
  TTvMenus* c = this;
  TTvMenuItem* keep = item;
  // Climbs to the root, leaving keep at the top-level ancestor of the item. For item C under B
  // under A, keep ends as A: the pop-ups of A's siblings close and those below A stay. In the root
  // itself, keep is the item passed in.
  while (c->ownerItem_ && c->ownerItem_->Collection()) {
    keep = c->ownerItem_;
    c = keep->Collection();
  }
  c->ClosePopupsExcept(keep);
}

// ---- Mouse ----

bool TTvMenus::ResetBarStates() {
  // The result tells MouseMove whether a bar changed look, so that it can skip the repaint when
  // none did.
  bool changed = false;
  TScrollBar* bars[] = {&container_.VertScrollBar(), &container_.HorzScrollBar()};
  const bool shown[] = {scroll_.VertBarShown, scroll_.HorzBarShown};
  for (int i = 0; i < 2; ++i) {
    if (shown[i] && MouseState(bars[i]->State())) {
      bars[i]->SetState(TScrollBar::StateNormal);
      changed = true;
    }
  }
  return changed;
}

// Returns false only when a handler destroyed the collection; the caller must then touch no
// member. Staying on the same item, or on none, sends no events.
bool TTvMenus::TrackHover(int x, int y) {
  TTvMenuItem* h = ItemAtPos(x, y);
  if (h == hoverItem_) return true;
  const std::weak_ptr<const char> alive = life_;
  if (TTvMenuItem* old = hoverItem_) old->MouseLeave();
  if (alive.expired()) return false;
  // The item may have gone while the old one let go of the pointer.
  h = ItemAtPos(x, y);
  // Stored before MouseEnter, because a modal pop-up run from there can bring further mouse events
  // that must find the new item.
  hoverItem_ = h;
  if (h) h->MouseEnter();  // may run a modal pop-up
  return !alive.expired();
}

// A press only sets the bar's look and may start a drag. Arrow steps and track clicks take effect
// in MouseUp, and item clicks go through Click.
void TTvMenus::MouseDown(int x, int y) {
  const TPoint p{x, y};
  if (!AnyBarShown() || !In(p, scroll_.BarRect)) return;
  if (scroll_.VertBarShown) container_.VertScrollBar().SetState(TScrollBar::StateDown);
  if (scroll_.HorzBarShown) container_.HorzScrollBar().SetState(TScrollBar::StateDown);
  if (In(p, scroll_.SliderRect)) scroll_.Dragging = true;
  ItemChanged();
}

void TTvMenus::MouseUp(int x, int y) {
  const TPoint p{x, y};
  const bool in = AnyBarShown() && In(p, scroll_.BarRect);
  // A release off the bar matters only if it ends a drag.
  if (!in && !scroll_.Dragging) return;
  TScrollBar* bars[] = {&container_.VertScrollBar(), &container_.HorzScrollBar()};
  const bool shown[] = {scroll_.VertBarShown, scroll_.HorzBarShown};
  for (int i = 0; i < 2; ++i)
    if (shown[i] && bars[i]->State() == TScrollBar::StateDown)
      bars[i]->SetState(in ? TScrollBar::StateFocused : TScrollBar::StateNormal);
  // MouseMove has already moved the position during the drag, so the release must not add a step
  // or a track jump.
  if (scroll_.Dragging) {
    scroll_.Dragging = false;
    return;
  }

  const bool vertical = scroll_.VertBarShown;
  const int step = vertical ? container_.VertScrollBar().Increment()
                            : container_.HorzScrollBar().Increment();
  int64_t pos = scroll_.ScrollPos;
  const TRect& s = scroll_.SliderRect;
  if (In(p, scroll_.FirstArrowRect)) {
    pos -= step;
  } else if (In(p, scroll_.LastArrowRect)) {
    pos += step;
  } else if (vertical) {
    // A track click brings the nearer slider edge to the pointer. With the slider from 40 to 60
    // and position 10, a click at 90 adds 30 and gives 40; a click at 25 subtracts 15, which the
    // range check turns into 0.
    if (y < s.Top)
      pos += int64_t(y) - s.Top;
    else if (y > s.Bottom)
      pos += int64_t(y) - s.Bottom;
  } else {
    if (x < s.Left)
      pos += int64_t(x) - s.Left;
    else if (x > s.Right)
      pos += int64_t(x) - s.Right;
  }
  scroll_.ScrollPos = KeepInRange(pos, scroll_.MaxScrollPos);
  ItemChanged();
}

void TTvMenus::MouseMove(int x, int y) {
  const TPoint p{x, y};
  // Kept for Click, which receives no coordinates.
  scroll_.LastPos = p;
  const bool shown = AnyBarShown();
  if (!shown || (!scroll_.Dragging && !In(p, scroll_.BarRect))) {
    if (shown && ResetBarStates()) {
      const std::weak_ptr<const char> alive = life_;
      ItemChanged();
      if (alive.expired()) return;
    }
    TrackHover(x, y);
    return;
  }

  // Over the bar, or dragging its slider: closing the bracket lays out and repaints.
  const std::weak_ptr<const char> alive = life_;
  BeginUpdate();
  // A destructor closes the bracket, so the early returns below cannot leave an update open; it is
  // skipped when the collection has gone.
  struct Close {
    TTvMenus* menus;
    std::weak_ptr<const char> alive;
    ~Close() {
      if (!alive.expired()) menus->EndUpdate();
    }
  } close{this, alive};

  TScrollBar& bar = scroll_.VertBarShown ? static_cast<TScrollBar&>(container_.VertScrollBar())
                                         : static_cast<TScrollBar&>(container_.HorzScrollBar());
  // While dragging, or with a bar that does not float, no item may count as hovered. Under a
  // floating bar the items go on tracking the pointer. The member is cleared before MouseLeave so
  // that nested calls do not find the old item.
  if (scroll_.Dragging || !bar.Float()) {
    TTvMenuItem* old = hoverItem_;
    hoverItem_ = nullptr;
    if (old) old->MouseLeave();
  } else if (!TrackHover(x, y)) {
    return;
  }
  if (alive.expired()) return;
  if (scroll_.VertBarShown &&
      container_.VertScrollBar().State() == TScrollBar::StateNormal)
    container_.VertScrollBar().SetState(TScrollBar::StateFocused);
  else if (scroll_.HorzBarShown &&
           container_.HorzScrollBar().State() == TScrollBar::StateNormal)
    container_.HorzScrollBar().SetState(TScrollBar::StateFocused);

  // The slider moves by the distance since the previous point: from y 50 to 58, position 10
  // becomes 18. A previous point with a coordinate of zero or less is not used as a base.
  if (scroll_.Dragging && scroll_.PrevDragPos.X > 0 && scroll_.PrevDragPos.Y > 0) {
    const int64_t delta = scroll_.VertBarShown ? int64_t(y) - scroll_.PrevDragPos.Y
                                               : int64_t(x) - scroll_.PrevDragPos.X;
    if (delta != 0)
      scroll_.ScrollPos = KeepInRange(int64_t(scroll_.ScrollPos) + delta, scroll_.MaxScrollPos);
  }
  // Updated on moves over the bar without a drag too, so the first dragging move has a recent
  // point to measure from.
  scroll_.PrevDragPos = p;
}

void TTvMenus::MouseEnter() {
  scroll_.Hover = true;
  // Only a bar that hides without the pointer looks different on entry, so other bars need no
  // repaint.
  if ((scroll_.VertBarShown && container_.VertScrollBar().HideOnLoseFocus()) ||
      (scroll_.HorzBarShown && container_.HorzScrollBar().HideOnLoseFocus()))
    ItemChanged();
}

void TTvMenus::MouseLeave() {
  scroll_.Hover = false;
  // A drag goes on outside the collection, so its bar keeps the pressed look until MouseUp.
  if (AnyBarShown() && !scroll_.Dragging) ResetBarStates();
  const std::weak_ptr<const char> alive = life_;
  if (TTvMenuItem* old = hoverItem_) {
    hoverItem_ = nullptr;
    old->MouseLeave();
    if (alive.expired()) return;
  }
  ItemChanged();
}

void TTvMenus::Click() {
  // Clicks on the bar were handled by MouseUp and must not reach an item lying under a floating
  // bar.
  if (AnyBarShown() && In(scroll_.LastPos, scroll_.BarRect)) return;
  if (hoverItem_) hoverItem_->Click();
}

// ---- Scroll bars ----

void TTvMenus::PaintScrollBars(QPainter* canvas) {
  if (scroll_.VertBarShown) {
    TVertScrollBar& bar = container_.VertScrollBar();
    PaintScrollBar(canvas, bar, true, bar.SliderMinHeight());
  }
  if (scroll_.HorzBarShown) {
    THorzScrollBar& bar = container_.HorzScrollBar();
    PaintScrollBar(canvas, bar, false, bar.SliderMinWidth());
  }
}

// Works out the bar's geometry and then paints it. A null canvas updates the rectangles, range and
// scale without drawing.
void TTvMenus::PaintScrollBar(QPainter* canvas, TScrollBar& bar, bool vertical,
                              int minSliderSize) {
  TMenuScrollState& st = scroll_;
  // Cleared first, so that the early return below leaves empty rectangles, which In() never
  // matches.
  st.SliderRect = st.FirstArrowRect = st.LastArrowRect = TRect{};
  TBarScrollBarStyle& style = bar.CurrentStyle();
  const TRect inner =
      ShrinkRectByBorder(ShrinkRectByMargins(st.BarRect, &style.Padding()), &style.Border());
  TRect slider = inner, first = inner, last = inner;
  const TScrollArrow& fa = style.FirstArrow();
  const TScrollArrow& la = style.LastArrow();
  const TSlider& sl = style.Slider();

  int64_t track, view, content;
  if (vertical) {
    first.Bottom = Clamp32(int64_t(inner.Top) + VertMarginsSum(&fa.Margins()) + fa.Size() +
                           VertBorderWidth(&fa.Border()));
    last.Top = Clamp32(int64_t(inner.Bottom) -
                       (int64_t(la.Size()) + VertMarginsSum(&la.Margins()) +
                        VertBorderWidth(&la.Border())));
    track = int64_t(last.Top) - first.Bottom;
    view = viewRect_.Height();
    content = contentBounds_.Height();
  } else {
    first.Right = Clamp32(int64_t(inner.Left) + HorzMarginsSum(&fa.Margins()) + fa.Size() +
                          HorzBorderWidth(&fa.Border()));
    last.Left = Clamp32(int64_t(inner.Right) -
                        (int64_t(la.Size()) + HorzMarginsSum(&la.Margins()) +
                         HorzBorderWidth(&la.Border())));
    track = int64_t(last.Left) - first.Right;
    view = viewRect_.Width();
    content = contentBounds_.Width();
  }

  // No content, or a slider at least as long as the track: nothing to scroll or draw.
  const int64_t length = content > 0 ? std::max<int64_t>(track * view / content, minSliderSize)
                                     : track;
  if (content <= 0 || length >= track) {
    st.MaxScrollPos = 0;
    st.ScrollPos = 0;
    return;
  }
  // ScrollPos counts pixels of slider travel, not of content. A track of 160 with view 300 and
  // content 600 gives a slider of 80 and a range of 0 to 80.
  st.MaxScrollPos = Clamp32(track - length);
  st.ScrollPos = KeepInRange(st.ScrollPos, st.MaxScrollPos);
  // Content pixels per pixel of slider travel: in that example 300 / 80 = 3.75. The check above
  // ensures the divisor is not zero.
  st.ScrollScale = static_cast<double>(content - view) / static_cast<double>(track - length);
  if (vertical) {
    slider.Top = Clamp32(int64_t(first.Bottom) + st.ScrollPos);
    // The margins are added here and taken off again below, so the visible slider keeps the
    // computed length.
    slider.Bottom = Clamp32(int64_t(slider.Top) + length + VertMarginsSum(&sl.Margins()));
  } else {
    slider.Left = Clamp32(int64_t(first.Right) + st.ScrollPos);
    slider.Right = Clamp32(int64_t(slider.Left) + length + HorzMarginsSum(&sl.Margins()));
  }
  st.SliderRect = ShrinkRectByMargins(slider, &sl.Margins());
  st.FirstArrowRect = ShrinkRectByMargins(first, &fa.Margins());
  st.LastArrowRect = ShrinkRectByMargins(last, &la.Margins());

  if (!canvas) return;
  // Tested only after the geometry is stored, so position and rectangles stay current while the
  // bar is hidden.
  if (bar.HideOnLoseFocus() && !st.Hover) return;
  style.Draw(canvas, st.BarRect);
  style.Slider().Draw(canvas, st.SliderRect);
  style.FirstArrow().Draw(canvas, st.FirstArrowRect);
  style.LastArrow().Draw(canvas, st.LastArrowRect);
}

}  // namespace corvell
