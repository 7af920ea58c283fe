/*
 * Works out sizes and positions for a bar and its pop-up panels by running the collection's own
 * Layout and reading back the content bounds. The two sizing functions change the container as
 * they go, so they mute OnMenusChange meanwhile; the others are plain arithmetic. For a pop-up the
 * results build on each other: PopupPanelSize gives the extent, PopupOrigin sets it beside the
 * owner's body and ClampPopupOrigin pulls it into the client area. Sums run in 64 bits and
 * saturate when narrowed.
 */
#include "menubar/MenuBarSizing.h"

#include <algorithm>
#include <utility>

namespace corvell {
namespace {

int32_t Clamp32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Silences a collection's owner notification for a scope.
class SuspendNotification {
 public:
  explicit SuspendNotification(TTvMenus& menus)
      : menus_(menus), saved_(std::move(menus.OnMenusChange)) {
    // A moved-from std::function has an unspecified value, so it is emptied explicitly; otherwise
    // the old handler could still fire.
    menus_.OnMenusChange = nullptr;
  }
  ~SuspendNotification() { menus_.OnMenusChange = std::move(saved_); }
  SuspendNotification(const SuspendNotification&) = delete;
  SuspendNotification& operator=(const SuspendNotification&) = delete;

 private:
  TTvMenus& menus_;
  TMenusChangeEvent saved_;
};

}  // namespace

TMenuControlSize MenuControlCanResize(TTvMenus& menus, TAlign align, TSize proposed) {
  TMenuControlSize result;
  result.Size = proposed;
  menus.Layout(win::Rect(0, 0, proposed.cx, proposed.cy));

  TMenuContainer& c = menus.MenuContainer();
  const TRect content = GrowRectByMargins(menus.ContentBounds(), &c.Margins());
  const TMenuItemAlign items = c.ItemAlign();
  if (c.AutoWidth() && (align == alNone || align == alLeft || align == alRight) &&
      (items == miaLeft || items == miaRight)) {
    result.Size.cx = Clamp32(content.Width());
    result.WidthHeld = true;
  }
  if (c.AutoHeight() && (align == alNone || align == alTop || align == alBottom) &&
      (items == miaTop || items == miaBottom)) {
    result.Size.cy = Clamp32(content.Height());
    result.HeightHeld = true;
  }

  // Declared after Layout, which silences itself, but before the setters, whose change reports
  // would otherwise reach the owner while the resize is still being worked out.
  SuspendNotification quiet(menus);
  c.SetHeight(result.Size.cy);
  c.SetWidth(result.Size.cx);
  return result;
}

int64_t ApplyExtentConstraints(int64_t value, int minValue, int maxValue) {
  // With min 150 and max 100, a value of 80 is first raised to 150 and then cut to 100.
  if (minValue != 0 && value < minValue) value = minValue;
  if (maxValue != 0 && value > maxValue) value = maxValue;
  return value;
}

TSize PopupPanelSize(TTvMenus& menus, const TMeasureItem& measure) {
  SuspendNotification quiet(menus);
  TMenuContainer& c = menus.MenuContainer();
  const TMenuItemAlign saved = c.ItemAlign();
  struct RestoreAlign {
    TMenuContainer& c;
    TMenuItemAlign align;
    // Runs before quiet is destroyed, since locals go in reverse order, so putting the alignment
    // back is not reported either.
    ~RestoreAlign() { c.SetItemAlign(align); }
  } restore{c, saved};

  int64_t w = c.Width();
  int64_t h = c.Height();
  auto largest = [&]() {
    int64_t e = 0;
    if (!measure) return e;
    for (int i = 0; i < menus.Count(); ++i) {
      TTvMenuItem* item = menus.Items(i);
      if (item && item->Visible()) e = std::max<int64_t>(e, measure(*item));
    }
    return e;
  };
  const TSizeConstraints& k = c.Constraints();

  if (saved == miaTop || saved == miaBottom) {
    if (c.AutoWidth()) {
      w = HorzMarginsSum(&c.Margins()) + largest() + HorzMarginsSum(&c.Padding()) +
          HorzBorderWidth(&c.Border());
      // The minimum is applied last and wins here, unlike in ApplyExtentConstraints: MaxWidth 100
      // with MinWidth 150 gives 150.
      if (k.MaxWidth() != 0) w = std::min<int64_t>(w, k.MaxWidth());
      if (k.MinWidth() != 0) w = std::max<int64_t>(w, k.MinWidth());
    }
    int64_t layoutHeight = h;
    if (c.AutoHeight()) {
      // Bottom-up stacking would start at the far end of the 10000 and the content bottom would
      // say nothing about the height needed. The branch was chosen from saved, so this change does
      // not affect it.
      c.SetItemAlign(miaTop);
      layoutHeight = 10000;
    }
    menus.Layout(win::Rect(0, 0, Clamp32(w), Clamp32(layoutHeight)));
    if (c.AutoHeight()) h = int64_t(menus.ContentBounds().Bottom) + c.Margins().Bottom();
    TRect view = menus.ViewRect();
    // Layout derived the view from the provisional height; the panel's real height replaces that
    // edge.
    view.Bottom = Clamp32(h);
    menus.SetViewRect(view);
  } else {
    if (c.AutoHeight()) {
      h = VertMarginsSum(&c.Margins()) + largest() + VertMarginsSum(&c.Padding()) +
          VertBorderWidth(&c.Border());
      if (k.MaxHeight() != 0) h = std::min<int64_t>(h, k.MaxHeight());
      if (k.MinHeight() != 0) h = std::max<int64_t>(h, k.MinHeight());
    }
    int64_t layoutWidth = w;
    if (c.AutoWidth()) {
      c.SetItemAlign(miaLeft);
      layoutWidth = 10000;
    }
    menus.Layout(win::Rect(0, 0, Clamp32(layoutWidth), Clamp32(h)));
    if (c.AutoWidth()) w = int64_t(menus.ContentBounds().Right) + c.Margins().Right();
    TRect view = menus.ViewRect();
    view.Right = Clamp32(w);
    menus.SetViewRect(view);
  }
  return {Clamp32(std::max<int64_t>(w, 0)), Clamp32(std::max<int64_t>(h, 0))};
}

TPoint PopupOrigin(TPopupPosion position, const TRect& body, TSize panel) {
  // For a body of (10, 20)-(110, 50) and an 80 x 200 panel, ppRightDown gives (110, 20) and
  // ppLeftUp gives (-70, -150), which ClampPopupOrigin turns into (0, 0).
  const int64_t l = body.Left, t = body.Top, r = body.Right, b = body.Bottom;
  const int64_t w = panel.cx, h = panel.cy;
  int64_t x = l, y = b;
  switch (position) {
    case ppUpLeft: x = r - w; y = t - h; break;
    case ppUpRight: x = l; y = t - h; break;
    case ppDownLeft: x = r - w; y = b; break;
    case ppDownRight: x = l; y = b; break;
    case ppLeftUp: x = l - w; y = b - h; break;
    case ppLeftDown: x = l - w; y = t; break;
    case ppRightUp: x = r; y = b - h; break;
    case ppRightDown: x = r; y = t; break;
  }
  return {Clamp32(x), Clamp32(y)};
}

TPoint ClampPopupOrigin(TPoint origin, TSize panel, TSize client) {
  int64_t x = origin.X, y = origin.Y;
  // A panel 50 wide at X 180 in a client 200 wide moves to 150.
  if (x < 0)
    x = 0;
  else if (x + panel.cx > client.cx)
    x = int64_t(client.cx) - panel.cx;
  if (y < 0)
    y = 0;
  else if (y + panel.cy > client.cy)
    y = int64_t(client.cy) - panel.cy;
  return {Clamp32(x), Clamp32(y)};
}

}  // namespace corvell
