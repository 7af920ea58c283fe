/*
 * Computes the geometry of a list menu: the rectangles inside the border and padding, the box of
 * each visible item, and the size a pop-up needs. ComputeListLayout comes first. Its TListLayout
 * feeds PlaceItems, which hands each visible item its box through LayoutIn, and
 * AutoSizePopupExtent, which only measures. ItemIsPainted reads the box stored by that LayoutIn,
 * so it is meaningful only after PlaceItems has run for the same layout. Nothing is kept here
 * between calls. Sums run in 64 bits and are clamped when they become 32-bit coordinates.
 */
#include "listmenu/ListMenuLayout.h"

#include <algorithm>
#include <vector>

namespace corvell {
namespace {

// Saturates instead of wrapping round, so an oversized sum ends at the 32-bit limit and does not
// change sign.
int32_t Clamp32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

TRect MakeRect(int64_t l, int64_t t, int64_t r, int64_t b) {
  return {Clamp32(l), Clamp32(t), Clamp32(r), Clamp32(b)};
}

// The room one entry takes along the list: its Size plus the two margins in that direction.
// PlaceItems advances by the same amount, so the two must change together.
int64_t AlongLength(const TContainerOptions& o, bool vertical) {
  const TMargins& m = o.Margins();
  return vertical ? int64_t(o.Size()) + m.Top() + m.Bottom()
                  : int64_t(o.Size()) + m.Left() + m.Right();
}

}  // namespace

// Top and bottom alignment stack the items downwards; the other alignments run them sideways.
bool IsVerticalList(TMenuItemAlign align) { return align == miaTop || align == miaBottom; }

const TContainerOptions& ItemOptions(const TTavrinMenus& menus, const TTavrinMenuItem& item) {
  if (item.IsDivider()) return menus.MenuOptions().DividerOptions();
  return menus.MenuOptions();
}

// Without a collection both rectangles equal the client area and nothing wraps. The content length
// along the list is the unwrapped sum of the visible items, even when Wrap is set.
TListLayout ComputeListLayout(const TTavrinMenus* menus, const TRect& client,
                              bool scrollBarVisible) {
  TListLayout layout;
  layout.BorderRect = client;
  layout.ItemsRect = client;
  if (menus) {
    const TMenuContainerOptions& container = menus->MenuOptions().ContainerOptions();
    const TBorderOptions& border = container.BorderOptions();
    const int64_t w = border.Width();
    const TSides s = border.BorderSides();
    // The border width is taken off only on the sides that draw it, then the padding comes off
    // inside that. With a client from 0 to 200, a border of 2 on the left only and padding of 5 on
    // both sides, the items run from 7 to 195.
    layout.BorderRect = MakeRect(int64_t(client.Left) + (s.Contains(sdLeft) ? w : 0),
                                 int64_t(client.Top) + (s.Contains(sdTop) ? w : 0),
                                 int64_t(client.Right) - (s.Contains(sdRight) ? w : 0),
                                 int64_t(client.Bottom) - (s.Contains(sdBottom) ? w : 0));
    const TPadding& p = container.Padding();
    const TRect& b = layout.BorderRect;
    layout.ItemsRect = MakeRect(int64_t(b.Left) + p.Left(), int64_t(b.Top) + p.Top(),
                                int64_t(b.Right) - p.Right(), int64_t(b.Bottom) - p.Bottom());
  }
  layout.VisibleWidth = layout.ItemsRect.Width();
  layout.VisibleHeight = layout.ItemsRect.Height();
  layout.ContentWidth = layout.VisibleWidth;
  layout.ContentHeight = layout.VisibleHeight;
  if (!menus) return layout;

  const TMenuOptions& options = menus->MenuOptions();
  const bool vertical = IsVerticalList(options.Align());
  int64_t along = 0;
  for (int i = 0; i < menus->Count(); ++i) {
    const TTavrinMenuItem* item = menus->Items(i);
    if (item->Visible()) along += AlongLength(ItemOptions(*menus, *item), vertical);
  }
  if (vertical) layout.ContentHeight = along;
  else layout.ContentWidth = along;

  // A list with no room along it does not wrap (there is no length to divide by).
  const int64_t visibleLength = vertical ? layout.VisibleHeight : layout.VisibleWidth;
  if (options.Wrapable() && !scrollBarVisible && visibleLength > 0 && along > visibleLength) {
    layout.Wrap = true;
    // Division rounded up: 250 of content in a visible length of 100 gives (250 + 99) / 100 = 3
    // columns.
    layout.Columns = Clamp32((along + visibleLength - 1) / visibleLength);
  }
  return layout;
}

void PlaceItems(TTavrinMenus& menus, const TListLayout& layout) {
  const TMenuOptions& options = menus.MenuOptions();
  const TMenuItemAlign align = options.Align();
  const bool vertical = IsVerticalList(align);
  // At least one lane, since the lane sizes below divide by this. The division drops the
  // remainder: a width of 100 over 3 lanes gives 33 each.
  const int64_t lanes = layout.Wrap ? std::max(layout.Columns, 1) : 1;
  const int64_t laneWidth = layout.VisibleWidth / lanes;    // a column of a vertical list
  const int64_t laneHeight = layout.VisibleHeight / lanes;  // a row of a horizontal list
  const TRect& items = layout.ItemsRect;

  struct Box {
    int64_t w, h;
  };
  auto boxOf = [&](const TContainerOptions& o) {
    const TMargins& m = o.Margins();
    return vertical ? Box{laneWidth - m.Left() - m.Right(), o.Size()}
                    : Box{o.Size(), laneHeight - m.Top() - m.Bottom()};
  };

  // Plain pointers into the collection, so LayoutIn must not remove items while the loops below
  // run.
  std::vector<TTavrinMenuItem*> visible;
  for (int i = 0; i < menus.Count(); ++i)
    if (menus.Items(i)->Visible()) visible.push_back(menus.Items(i));

  switch (align) {
    case miaTop:
    case miaLeft: {
      int64_t pos = vertical ? items.Top : items.Left;
      int64_t lane = 0;
      for (TTavrinMenuItem* item : visible) {
        const TContainerOptions& o = ItemOptions(menus, *item);
        const TMargins& m = o.Margins();
        const Box size = boxOf(o);
        // Captures pos and lane by reference, so calling it again after they change gives the box
        // at the start of the next lane.
        auto place = [&] {
          if (vertical) {
            const int64_t left = items.Left + (layout.Wrap ? laneWidth * lane : 0) + m.Left();
            const int64_t top = pos + m.Top();
            return MakeRect(left, top, left + size.w, top + size.h);
          }
          const int64_t top = items.Top + (layout.Wrap ? laneHeight * lane : 0) + m.Top();
          const int64_t left = pos + m.Left();
          return MakeRect(left, top, left + size.w, top + size.h);
        };
        TRect box = place();
        // With a visible height of 100 and three items of 40 without margins, the third would span
        // 80 to 120, so it moves to lane 1 and spans 0 to 40. The trailing margin is not part of
        // the test.
        if (layout.Wrap && (box.Right > items.Right || box.Bottom > items.Bottom)) {
          ++lane;
          pos = vertical ? items.Top : items.Left;
          box = place();
        }
        pos = vertical ? int64_t(box.Bottom) + m.Bottom() : int64_t(box.Right) + m.Right();
        item->LayoutIn(box);
      }
      return;
    }
    case miaBottom:
    case miaRight: {
      int64_t pos = vertical ? items.Bottom : items.Right;
      // Walks backwards from the far edge so that the last item touches it and the reading order
      // stays. With a bottom of 100 and sizes 20 and 30 without margins, the second item gets 70
      // to 100 and the first 50 to 70.
      for (auto it = visible.rbegin(); it != visible.rend(); ++it) {
        TTavrinMenuItem* item = *it;
        const TContainerOptions& o = ItemOptions(menus, *item);
        const TMargins& m = o.Margins();
        const Box size = boxOf(o);
        TRect box;
        if (vertical) {
          const int64_t bottom = pos - m.Bottom();
          const int64_t left = int64_t(items.Left) + m.Left();
          box = MakeRect(left, bottom - size.h, left + size.w, bottom);
          pos = int64_t(box.Top) - m.Top();
        } else {
          const int64_t right = pos - m.Right();
          const int64_t top = int64_t(items.Top) + m.Top();
          box = MakeRect(right - size.w, top, right, top + size.h);
          pos = int64_t(box.Left) - m.Left();
        }
        item->LayoutIn(box);
      }
      return;
    }
  }
}

// An item that starts inside and runs over the right or bottom edge still counts; one that starts
// exactly on that edge does not.
bool ItemIsPainted(const TTavrinMenuItem& item, const TListLayout& layout) {
  return item.Visible() && item.Box().Left < layout.ItemsRect.Right &&
         item.Box().Top < layout.ItemsRect.Bottom;
}

// Each item's NaturalSize counts across the list only; along it the configured Size and margins
// are summed.
TSize AutoSizePopupExtent(const TTavrinMenus& menus, const TPopupSizing& sizing,
                          const TListLayout& layout, bool scrollBarVisible) {
  const TMenuOptions& options = menus.MenuOptions();
  const TMenuContainerOptions& container = options.ContainerOptions();
  const bool vertical = IsVerticalList(options.Align());
  int64_t width = 0;
  int64_t height = 0;

  // Steps 1 and 2: across the list the widest item, along it the sum of the items.
  if (vertical) {
    width = int64_t(options.Margins().Left()) + options.Margins().Right() + options.Size();
  } else {
    height = int64_t(options.Margins().Top()) + options.Margins().Bottom() + options.Height();
  }
  for (int i = 0; i < menus.Count(); ++i) {
    const TTavrinMenuItem* item = menus.Items(i);
    if (!item->Visible()) continue;  // it takes no room in the list
    const TSize natural = item->NaturalSize();
    const TContainerOptions& o = ItemOptions(menus, *item);
    if (vertical) {
      width = std::max<int64_t>(width, natural.cx);
      height += int64_t(o.Size()) + o.Margins().Top() + o.Margins().Bottom();
    } else {
      height = std::max<int64_t>(height, natural.cy);
      width += int64_t(o.Size()) + o.Margins().Left() + o.Margins().Right();
    }
  }
  // Wrapping widens the pop-up across the list only when the length along it is fixed. The minimum
  // is applied first, so it holds per column: a natural width of 80, a MinWidth of 120 and 2
  // columns give 240.
  const bool wrapped = layout.Wrap && layout.Columns > 1 && !scrollBarVisible;
  if (vertical) {
    if (sizing.AutoWidth) width = std::max(width, sizing.MinWidth);
    if (!sizing.AutoHeight && wrapped) width *= layout.Columns;
  } else {
    if (sizing.AutoHeight) height = std::max(height, sizing.MinHeight);
    if (!sizing.AutoWidth && wrapped) height *= layout.Columns;
  }

  // Step 3: a dimension that is not automatic keeps its size.
  if (!sizing.AutoWidth) width = sizing.Width;
  if (!sizing.AutoHeight) height = sizing.Height;

  // Steps 4 and 5: the container's border and padding around what was computed.
  const TBorderOptions& border = container.BorderOptions();
  const TSides sides = border.BorderSides();
  const TPadding& padding = container.Padding();
  // Only automatic dimensions grow here; a fixed one is taken as the full outer size. The border
  // always counts, the padding only when the container's own auto flag is set: 120 with a border
  // of 1 and padding of 4 on both sides becomes 130, or 122 without that flag.
  if (sizing.AutoWidth) {
    width += (sides.Contains(sdLeft) ? border.Width() : 0) +
             (sides.Contains(sdRight) ? border.Width() : 0);
    if (container.AutoWidth()) width += int64_t(padding.Left()) + padding.Right();
  }
  if (sizing.AutoHeight) {
    height += (sides.Contains(sdTop) ? border.Width() : 0) +
              (sides.Contains(sdBottom) ? border.Width() : 0);
    if (container.AutoHeight()) height += int64_t(padding.Top()) + padding.Bottom();
  }
  return {Clamp32(std::max<int64_t>(width, 0)), Clamp32(std::max<int64_t>(height, 0))};
}

// A pop-up that just fits keeps its y. One that would run over is moved up to end 3 above the
// host's bottom: y 90, height 50 and host height 120 give 67. A pop-up taller than the host gets a
// negative top.
int32_t PopupTop(int32_t y, int64_t popupHeight, int64_t hostClientHeight) {
  if (int64_t(y) + popupHeight > hostClientHeight) return Clamp32(hostClientHeight - popupHeight - 3);
  return y;
}

}  // namespace corvell
