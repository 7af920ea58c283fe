// The panel geometry with numbers: rectangles, wrapping, item boxes, pop-up sizes and the
// pop-up's place on its host.
#include <gtest/gtest.h>

#include <vector>

#include "common/tests/paint_test_util.h"
#include "listmenu/ListMenuLayout.h"

namespace corvell {
namespace {

using win::Rect;

// An item with a natural size of its own.
class SizedItem : public TTavrinMenuItem {
 public:
  // Passing a natural size per item lets the pop-up tests make an item larger or smaller than the
  // size set in the options.
  SizedItem(TTavrinMenus* menus, TSize natural) : TTavrinMenuItem(menus), natural_(natural) {}
  TSize NaturalSize() const override { return natural_; }

 private:
  TSize natural_;
};

void AddItems(TTavrinMenus& menus, int n) {
  for (int i = 0; i < n; ++i) menus.Add();
}

// PlaceItems needs the finished layout, so the boxes are read only after both steps. Hidden items
// are included in the result, which keeps boxes[i] matched to menus.Items(i).
std::vector<TRect> Lay(TTavrinMenus& menus, const TRect& client, TListLayout* out = nullptr) {
  const TListLayout layout = ComputeListLayout(&menus, client, false);
  PlaceItems(menus, layout);
  if (out) *out = layout;
  std::vector<TRect> boxes;
  for (int i = 0; i < menus.Count(); ++i) boxes.push_back(menus.Items(i)->Box());
  return boxes;
}

TEST(ListMenuLayout, BorderAndItemsRectangles) {
  TTavrinMenus menus;
  TMenuContainerOptions& c = menus.MenuOptions().ContainerOptions();
  c.BorderOptions().SetWidth(1);
  // The right side is left out, so the border takes nothing there and BorderRect keeps the
  // client's right edge of 100.
  c.BorderOptions().SetBorderSides({sdLeft, sdTop, sdBottom});
  c.Padding().SetLeft(2);
  c.Padding().SetTop(3);
  c.Padding().SetRight(4);
  c.Padding().SetBottom(5);
  const TListLayout layout = ComputeListLayout(&menus, Rect(0, 0, 100, 50), false);
  EXPECT_EQ(layout.BorderRect, Rect(1, 1, 100, 49));
  // Padding is taken from BorderRect, not from the client: 1+2=3, 1+3=4, 100-4=96 and 49-5=44. The
  // visible size is then 96-3=93 by 44-4=40.
  EXPECT_EQ(layout.ItemsRect, Rect(3, 4, 96, 44));
  EXPECT_EQ(layout.VisibleWidth, 93);
  EXPECT_EQ(layout.VisibleHeight, 40);

  // With no menus there are no options to read, so both rectangles are the client rectangle
  // unchanged.
  const TListLayout none = ComputeListLayout(nullptr, Rect(0, 0, 100, 50), false);
  EXPECT_EQ(none.BorderRect, Rect(0, 0, 100, 50));
  EXPECT_EQ(none.ItemsRect, Rect(0, 0, 100, 50));
}

TEST(ListMenuLayout, AWrappingVerticalListUsesFourColumns) {
  TTavrinMenus menus;
  menus.MenuOptions().SetWrapable(true);
  AddItems(menus, 10);
  TListLayout layout;
  const std::vector<TRect> boxes = Lay(menus, Rect(0, 0, 120, 100), &layout);
  EXPECT_TRUE(layout.Wrap);
  // Ten items of 32 need 320 in a height of 100. Only three whole items fit in a column (96), so
  // the columns hold 3, 3, 3 and 1, and each is 120/4=30 wide.
  EXPECT_EQ(layout.Columns, 4);
  EXPECT_EQ(layout.ContentWidth, 120);
  EXPECT_EQ(layout.ContentHeight, 320);
  for (const TRect& b : boxes) EXPECT_EQ(b.Width(), 30);
  EXPECT_EQ(boxes[0], Rect(0, 0, 30, 32));
  EXPECT_EQ(boxes[2], Rect(0, 64, 30, 96));
  EXPECT_EQ(boxes[3], Rect(30, 0, 60, 32));  // the fourth item tops the second column
  EXPECT_EQ(boxes[6], Rect(60, 0, 90, 32));
  EXPECT_EQ(boxes[9], Rect(90, 0, 120, 32));
}

TEST(ListMenuLayout, WithoutWrapItemsBelowTheBottomAreLaidOutButNotPainted) {
  TTavrinMenus menus;
  AddItems(menus, 10);
  TListLayout layout;
  const std::vector<TRect> boxes = Lay(menus, Rect(0, 0, 120, 100), &layout);
  EXPECT_FALSE(layout.Wrap);
  EXPECT_EQ(layout.Columns, 1);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(boxes[i], Rect(0, 32 * i, 120, 32 * i + 32)) << i;
    // Item 3 spans 96 to 128 and is cut by the bottom edge at 100, yet it still counts as painted.
    // Item 4 starts at 128, wholly below the edge.
    EXPECT_EQ(ItemIsPainted(*menus.Items(i), layout), i < 4) << i;
    if (i >= 4) {
      EXPECT_GE(boxes[i].Top, 100) << i;
    }
  }
}

TEST(ListMenuLayout, AlignsAndMargins) {
  // Only the first and last boxes are compared, as they fix both the starting point and the step.
  // A vertical step is 2+20+4=26, so the third top is 52+2=54. A horizontal step is 1+20+3=24, so
  // the third left is 48+1=49. For bottom and right the whole run is pushed to the far edge:
  // 80-78+2=4 and 100-72+1=29.
  struct Case {
    TMenuItemAlign align;
    TRect first, last;
  };
  // Three items of Size 20 with margins (1, 2, 3, 4) in (0, 0, 100, 80).
  const Case cases[] = {
      {miaTop, Rect(1, 2, 97, 22), Rect(1, 54, 97, 74)},
      {miaBottom, Rect(1, 4, 97, 24), Rect(1, 56, 97, 76)},
      {miaLeft, Rect(1, 2, 21, 76), Rect(49, 2, 69, 76)},
      {miaRight, Rect(29, 2, 49, 76), Rect(77, 2, 97, 76)},
  };
  for (const Case& c : cases) {
    TTavrinMenus menus;
    TMenuOptions& o = menus.MenuOptions();
    o.SetAlign(c.align);
    o.SetSize(20);
    o.Margins().SetLeft(1);
    o.Margins().SetTop(2);
    o.Margins().SetRight(3);
    o.Margins().SetBottom(4);
    AddItems(menus, 3);
    const std::vector<TRect> boxes = Lay(menus, Rect(0, 0, 100, 80));
    EXPECT_EQ(boxes.front(), c.first) << c.align;
    EXPECT_EQ(boxes.back(), c.last) << c.align;
  }
}

// Aligning to the bottom moves the stack but keeps the index order: 3*32=96 in a height of 100
// leaves 4 free above item 0.
TEST(ListMenuLayout, ABottomListPutsTheLastItemAtTheBottom) {
  TTavrinMenus menus;
  menus.MenuOptions().SetAlign(miaBottom);
  AddItems(menus, 3);
  const std::vector<TRect> boxes = Lay(menus, Rect(0, 0, 50, 100));
  EXPECT_EQ(boxes[2], Rect(0, 68, 50, 100));
  EXPECT_EQ(boxes[0], Rect(0, 4, 50, 36));
}

TEST(ListMenuLayout, AWrappingHorizontalListUsesRows) {
  TTavrinMenus menus;
  menus.MenuOptions().SetAlign(miaLeft);
  menus.MenuOptions().SetWrapable(true);
  AddItems(menus, 5);
  TListLayout layout;
  const std::vector<TRect> boxes = Lay(menus, Rect(0, 0, 70, 60), &layout);
  // Two items of 32 fit in a width of 70, so the five items fill rows of 2, 2 and 1. The height is
  // shared by the rows, 60/3=20, and replaces the usual item height.
  EXPECT_EQ(layout.Columns, 3);  // 160 across 70
  EXPECT_EQ(boxes[0], Rect(0, 0, 32, 20));
  EXPECT_EQ(boxes[1], Rect(32, 0, 64, 20));
  EXPECT_EQ(boxes[2], Rect(0, 20, 32, 40));
  EXPECT_EQ(boxes[4], Rect(0, 40, 32, 60));
}

TEST(ListMenuLayout, DividersAndInvisibleItems) {
  TTavrinMenus menus;
  // A divider takes its extent and margins from DividerOptions, not from the item size. Here it
  // uses 1+6=7 along the list, so its box starts at 33, after the margin.
  menus.MenuOptions().DividerOptions().SetSize(6);
  menus.MenuOptions().DividerOptions().Margins().SetTop(1);
  menus.Add();
  menus.Add().SetMenuType(mtDivider);
  menus.Add().SetVisible(false);
  menus.Add();
  TListLayout layout;
  const std::vector<TRect> boxes = Lay(menus, Rect(0, 0, 40, 200), &layout);
  EXPECT_EQ(layout.ContentHeight, 32 + 7 + 32);
  EXPECT_EQ(boxes[1], Rect(0, 33, 40, 39));
  EXPECT_EQ(boxes[2], TRect{});  // never laid out
  // The hidden item adds nothing to the run, so this one starts where the divider ends, at 39.
  EXPECT_EQ(boxes[3], Rect(0, 39, 40, 71));
  EXPECT_FALSE(ItemIsPainted(*menus.Items(2), layout));
}

TEST(ListMenuLayout, NoRoomAlongTheListDoesNotWrap) {
  TTavrinMenus menus;
  menus.MenuOptions().SetWrapable(true);
  // Padding of 30+30 uses up the whole height of 60. With an extent of 0 there is nothing to
  // divide the content by, so the list falls back to one column although wrapping is switched on.
  menus.MenuOptions().ContainerOptions().Padding().SetTop(30);
  menus.MenuOptions().ContainerOptions().Padding().SetBottom(30);
  AddItems(menus, 3);
  TListLayout layout;
  Lay(menus, Rect(0, 0, 50, 60), &layout);
  EXPECT_EQ(layout.VisibleHeight, 0);
  EXPECT_FALSE(layout.Wrap);
  EXPECT_EQ(layout.Columns, 1);
}

TEST(ListMenuLayout, ItemAtIncludesTheEdges) {
  TTavrinMenus menus;
  AddItems(menus, 3);
  menus.Items(0)->SetVisible(false);
  Lay(menus, Rect(0, 0, 50, 100));
  // The hidden item gets a box over the whole area and comes first in order. If ItemAt ignored
  // visibility, it would win the lookups below.
  menus.Items(0)->LayoutIn(Rect(0, 0, 50, 100));  // invisible: never found
  EXPECT_EQ(menus.ItemAt(0, 0), menus.Items(1));
  EXPECT_EQ(menus.ItemAt(50, 32), menus.Items(1));  // shared edge: the first in order
  EXPECT_EQ(menus.ItemAt(10, 33), menus.Items(2));
  EXPECT_EQ(menus.ItemAt(10, 64), menus.Items(2));
  EXPECT_EQ(menus.ItemAt(10, 65), nullptr);
  EXPECT_EQ(menus.ItemAt(51, 10), nullptr);
}

// ---- Pop-up size ----

void StyleForPopup(TTavrinMenus& menus) {
  // Along each axis this adds 2 of margin to an item, and 2 of border plus 4 of padding, 6 in all,
  // to the pop-up.
  TMenuOptions& o = menus.MenuOptions();
  o.Margins().SetLeft(1);
  o.Margins().SetTop(1);
  o.Margins().SetRight(1);
  o.Margins().SetBottom(1);
  o.ContainerOptions().BorderOptions().SetWidth(1);
  TPadding& p = o.ContainerOptions().Padding();
  p.SetLeft(2);
  p.SetTop(2);
  p.SetRight(2);
  p.SetBottom(2);
}

TEST(ListMenuPopupSize, ThreeItemsWithMarginsBorderAndPadding) {
  TTavrinMenus menus;
  StyleForPopup(menus);
  AddItems(menus, 3);
  // Height is 3*(32+2)+6=108 and width is 32+2+6=40.
  const TSize size = AutoSizePopupExtent(menus, TPopupSizing{}, TListLayout{}, false);
  EXPECT_EQ(size, (TSize{40, 108}));
}

TEST(ListMenuPopupSize, NaturalSizesAndMinimumsWiden) {
  TTavrinMenus menus;
  StyleForPopup(menus);
  menus.AddItem<SizedItem>(TSize{80, 10});
  menus.Add();
  TPopupSizing sizing;
  // Across the list the width is the larger of 32+2 and the natural 80, plus 6; margins are not
  // added to the natural size. Along it, the natural 10 is below 34, so the height is 2*34+6=74.
  EXPECT_EQ(AutoSizePopupExtent(menus, sizing, TListLayout{}, false), (TSize{86, 74}));
  sizing.MinWidth = 120;
  // The minimum applies to the content before border and padding are added: 120+6=126.
  EXPECT_EQ(AutoSizePopupExtent(menus, sizing, TListLayout{}, false).cx, 126);
  // An invisible item takes no room.
  menus.Items(0)->SetVisible(false);
  sizing.MinWidth = 0;
  EXPECT_EQ(AutoSizePopupExtent(menus, sizing, TListLayout{}, false), (TSize{40, 40}));
}

TEST(ListMenuPopupSize, HorizontalListStartsFromTheHeightSetting) {
  TTavrinMenus menus;
  StyleForPopup(menus);
  menus.MenuOptions().SetAlign(miaLeft);
  menus.MenuOptions().SetHeight(20);
  menus.AddItem<SizedItem>(TSize{0, 50});
  menus.Add();
  const TSize size = AutoSizePopupExtent(menus, TPopupSizing{}, TListLayout{}, false);
  // Across a horizontal list the start is Height plus margins, 20+2=22, which the natural 50
  // exceeds. Along it the items still use the size of 32 plus margins.
  EXPECT_EQ(size, (TSize{2 * 34 + 2 + 4, 50 + 2 + 4}));
}

TEST(ListMenuPopupSize, AFixedDimensionKeepsItsSize) {
  TTavrinMenus menus;
  StyleForPopup(menus);
  AddItems(menus, 3);
  TPopupSizing sizing;
  sizing.AutoWidth = false;
  sizing.Width = 77;
  sizing.Height = 10;
  TSize size = AutoSizePopupExtent(menus, sizing, TListLayout{}, false);
  // Height is still automatic, so the 10 set above is ignored and the content gives 108.
  EXPECT_EQ(size, (TSize{77, 108}));
  // Sizing again does not grow the fixed width by the padding.
  sizing.Width = size.cx;
  size = AutoSizePopupExtent(menus, sizing, TListLayout{}, false);
  EXPECT_EQ(size.cx, 77);

  sizing = TPopupSizing{};
  sizing.AutoHeight = false;
  sizing.Height = 50;
  // The fixed 50 stands although the items need 108, and the width is computed as usual.
  EXPECT_EQ(AutoSizePopupExtent(menus, sizing, TListLayout{}, false), (TSize{40, 50}));
}

TEST(ListMenuPopupSize, AFixedHeightMultipliesTheWidthByTheColumns) {
  TTavrinMenus menus;
  menus.MenuOptions().SetWrapable(true);
  AddItems(menus, 5);
  const TListLayout layout = ComputeListLayout(&menus, Rect(0, 0, 40, 70), false);
  // The widths below are multiples of this count, so the test stops here if it is wrong.
  ASSERT_EQ(layout.Columns, 3);
  TPopupSizing sizing;
  sizing.AutoHeight = false;
  sizing.Height = 70;
  EXPECT_EQ(AutoSizePopupExtent(menus, sizing, layout, false), (TSize{96, 70}));
  // With the last argument true the column count is not applied: one column of 32 instead of
  // 3*32=96.
  EXPECT_EQ(AutoSizePopupExtent(menus, sizing, layout, true), (TSize{32, 70}));
}

TEST(ListMenuPopupSize, PopupTopOnTheHost) {
  struct Case {
    int y;
    int height;
    int host;
    int expected;
  };
  // A pop-up that fits keeps its y; otherwise it moves up to end 3 above the host's bottom,
  // 200-108-3=89. The limit is inclusive: 92+108=200 stays, while 93+108=201 moves.
  const Case cases[] = {
      {150, 108, 200, 89}, {50, 108, 200, 50}, {92, 108, 200, 92}, {93, 108, 200, 89},
  };
  for (const Case& c : cases) EXPECT_EQ(PopupTop(c.y, c.height, c.host), c.expected) << c.y;
}

}  // namespace
}  // namespace corvell
