#pragma once
// The geometry of a list menu panel, computed from the collection without any widget:
// the border and items rectangles, the content extent, wrapping, the item boxes, the size
// of a pop-up and where it lands on its host.
//
// A vertical list (miaTop, miaBottom) stacks its items downwards or upwards, a horizontal
// one (miaLeft, miaRight) rightwards or leftwards. Along the list each visible item takes
// the Size of its options plus their margins on both ends: menu items use the menu
// options, dividers the divider options.
#include <cstdint>

#include "listmenu/ListMenuItems.h"
#include "win/geometry.h"

namespace corvell {

struct TListLayout {
  TRect BorderRect;  // the client rectangle less the container's border
  TRect ItemsRect;   // the border rectangle less the container's padding
  int64_t VisibleWidth = 0;   // the items rectangle's size
  int64_t VisibleHeight = 0;
  int64_t ContentWidth = 0;   // the content extent
  int64_t ContentHeight = 0;
  bool Wrap = false;
  int Columns = 1;  // columns of a vertical list, rows of a horizontal one; 1 without wrap
};

bool IsVerticalList(TMenuItemAlign align);

// The options that size an item: the divider options for a divider, else the menu options.
const TContainerOptions& ItemOptions(const TTavrinMenus& menus, const TTavrinMenuItem& item);

// Steps 1, 3 and 4 of the layout. Border rectangle: the client rectangle moved in by the
// container border's Width on each side in its BorderSides; items rectangle: that moved in
// by the container's Padding; both the client rectangle without a collection. The extent
// is the visible width by the sum of the item lengths for a vertical list, the sum by the
// visible height for a horizontal one. The list wraps when the menu options are Wrapable,
// no scroll bar is visible, the visible length is positive and the extent along the list
// is larger than it; Columns is then the extent divided by the visible length, rounded up.
TListLayout ComputeListLayout(const TTavrinMenus* menus, const TRect& client,
                              bool scrollBarVisible);

// Step 5: hands each visible item its box (TTavrinMenuItem::LayoutIn).
// Box: in a vertical list the visible width (divided by Columns when wrapping) less the
// left and right margins, by Size; in a horizontal list Size by the visible height (divided
// by the rows) less the top and bottom margins.
// miaTop: in order from the items rectangle's top down, each box at the items left (plus
// the column width times the column index when wrapping) plus its left margin and at the
// running position plus its top margin; the running position moves to the box's bottom
// plus its bottom margin. When wrapping and a box passes the items rectangle's right or
// bottom edge, the next column starts at the top and the item is placed there.
// miaLeft: the same across, with rows. miaBottom: in reverse order from the bottom edge up,
// each box's bottom at the running position less its bottom margin, left at the items left
// plus its left margin; no wrapping. miaRight: in reverse order from the right edge
// leftwards, top at the items top plus its top margin; no wrapping.
void PlaceItems(TTavrinMenus& menus, const TListLayout& layout);

// A laid-out item is painted when it is visible and its box's left lies left of the items
// rectangle's right edge and its top above its bottom edge.
bool ItemIsPainted(const TTavrinMenuItem& item, const TListLayout& layout);

// What a pop-up panel's size is made from.
struct TPopupSizing {
  bool AutoWidth = true;
  bool AutoHeight = true;
  int64_t MinWidth = 0;
  int64_t MinHeight = 0;
  int64_t Width = 0;   // the current size
  int64_t Height = 0;
};

// The size of a pop-up panel for its items (the panel's AutoSizePopup without the
// preconditions): the item sizes along and across the list, the natural size of each
// visible item, the minimum size, the container's border and padding. A dimension whose
// Auto flag is off keeps its current value. layout gives the wrap state of the current
// size (multiplying the width by the columns, or the height by the rows, of a list that
// wraps along the dimension that is not automatic).
TSize AutoSizePopupExtent(const TTavrinMenus& menus, const TPopupSizing& sizing,
                          const TListLayout& layout, bool scrollBarVisible);

// The top of a pop-up on its host (client coordinates): y, or when the pop-up would pass
// the host's client height, that height less the pop-up's height less 3. The x of a
// pop-up is never corrected.
int32_t PopupTop(int32_t y, int64_t popupHeight, int64_t hostClientHeight);

}  // namespace corvell
