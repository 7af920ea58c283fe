#pragma once
// The arithmetic of the menu bar control and its pop-up panels, free of widgets: how a bar
// sizes itself to its items along its stacking direction, how big a pop-up panel is and
// where it opens beside its owner item.
#include <cstdint>
#include <functional>

#include "common/UITypes.h"
#include "menubar/TvMenus.h"

namespace corvell {

// Where a control sits in its container. For the menu bar it only decides in which
// direction the bar may size itself; the form's layout places it.
enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom };
enum TAnchorKind { akLeft, akTop, akRight, akBottom };
using TAnchors = TSet<TAnchorKind>;

// The outcome of a proposed bounds change of a bar.
struct TMenuControlSize {
  TSize Size;
  bool WidthHeld = false;   // the width follows the items (AutoWidth, horizontal stacking)
  bool HeightHeld = false;  // the height follows the items (AutoHeight, vertical stacking)
};

// A bar asked to take the proposed size:
//   1. the collection is laid out in (0, 0, width, height);
//   2. with AutoWidth, Align alNone, alLeft or alRight and ItemAlign miaLeft or miaRight
//      the width becomes that of the content bounds grown by the container's margins;
//      with AutoHeight, Align alNone, alTop or alBottom and ItemAlign miaTop or miaBottom
//      the height becomes that of the content bounds grown by the margins;
//   3. the container's Width and Height take the result without a notification.
// The constraints are the caller's (they become the control's minimum and maximum).
TMenuControlSize MenuControlCanResize(TTvMenus& menus, TAlign align, TSize proposed);

// A value raised to min and then capped by max, each only when not 0, as the size
// constraints of a control apply (the maximum wins).
int64_t ApplyExtentConstraints(int64_t value, int minValue, int maxValue);

// The extent (width for vertical stacking, height for horizontal stacking) an item needs.
using TMeasureItem = std::function<int(TTvMenuItem& item)>;

// A pop-up panel's width and height for its collection, which it lays out:
//   - the size starts as the container's Width and Height;
//   - vertical stacking: with AutoWidth the width is the container's horizontal margins +
//     the largest measured extent of the visible items + horizontal padding + horizontal
//     border widths, capped by MaxWidth and raised to MinWidth of the container's
//     constraints (0: no limit); with AutoHeight the layout runs top-down in a height of
//     10000 and the height becomes the content bottom + the bottom margin; the view's
//     Bottom is set to the height;
//   - horizontal stacking: the same across (heights, MaxHeight, MinHeight; left to right
//     in a width of 10000; the content right + the right margin; the view's Right).
// The collection does not notify meanwhile, and its ItemAlign is put back.
TSize PopupPanelSize(TTvMenus& menus, const TMeasureItem& measure);

// The panel's top-left corner for a pop-up position, from the owner item's body (in the
// coordinates of the control that shows the item) and the panel's size:
//   ppUpLeft (R - W, T - H)   ppUpRight (L, T - H)   ppDownLeft (R - W, B)  ppDownRight (L, B)
//   ppLeftUp (L - W, B - H)   ppLeftDown (L - W, T)  ppRightUp (R, B - H)   ppRightDown (R, T)
TPoint PopupOrigin(TPopupPosion position, const TRect& body, TSize panel);

// Keeps a panel on its form: X below 0 becomes 0, else a panel passing the client width
// moves left to end at it; the same for Y with the client height.
TPoint ClampPopupOrigin(TPoint origin, TSize panel, TSize client);

}  // namespace corvell
