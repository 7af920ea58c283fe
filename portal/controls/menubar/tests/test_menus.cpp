// The item tree without widgets: layout, hit testing, extents, selection and expansion,
// notifications and the destruction message, through a fake host.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/tests/paint_test_util.h"
#include "menubar/tests/menus_test_util.h"
#include "menubar/TvMenus.h"
#include "win/window.h"

namespace corvell {
namespace {

using test::ChangeLog;
using test::FakeHost;
using test::MakePlain;
using win::Rect;

// Rect takes left, top, right, bottom, so the area is 200 wide and 400 high. The expected numbers
// for bottom and right alignment are counted back from these two far edges.
const TRect kArea = Rect(0, 0, 200, 400);

// ---- Layout ----

struct Extent {
  // Half-open span: one item's `to` is the next item's `from` when nothing lies between them.
  int from, to;
};

// One row of the layout table. The build function runs on a fresh, plain collection before Layout,
// and it must return as many items as there are bodies.
struct LayoutCase {
  const char* name;
  // Fills the collection and returns the items whose bodies are checked, in order.
  std::function<std::vector<TTvMenuItem*>(TTvMenus&)> build;
  std::vector<Extent> bodies;   // along the stacking direction
  bool horizontal = false;
};

// A braced list is evaluated from left to right, so the returned pointers are in collection order.
std::vector<TTvMenuItem*> Three(TTvMenus& m) { return {m.Add(), m.Add(), m.Add()}; }

// Builds A with the sub-items B and C, followed by D, and returns them in the order they appear on
// screen.
std::vector<TTvMenuItem*> Inline(TTvMenus& m) {
  TTvMenuItem* a = m.Add();
  TTvMenuItem* b = a->SubMenus().Add();
  TTvMenuItem* c = a->SubMenus().Add();
  TTvMenuItem* d = m.Add();
  // Expanding has to wait until A has sub-items, because SetExpanded does nothing on an item
  // without them.
  a->SetExpanded(true);
  return {a, b, c, d};
}

// The position of the divider belongs to the container, while the item only decides whether its
// own divider shows. With plain settings the divider takes 16 along the stack, which is the gap in
// the expected bodies.
std::vector<TTvMenuItem*> WithDivider(TTvMenus& m, TDividerPosion pos) {
  m.MenuContainer().Divider().SetDividerPosion(pos);
  TTvMenuItem* a = m.Add();
  a->SetShowDivider(true);
  return {a, m.Add()};
}

TEST(MenusLayout, StacksItemsInTheFourDirections) {
  const std::vector<LayoutCase> cases = {
      {"three items, top", Three, {{0, 48}, {48, 96}, {96, 144}}},
      {"three items, bottom",
       [](TTvMenus& m) {
         // Bottom alignment pushes the stack to the far edge without reversing it: 400 - 3 * 48 =
         // 256 is where the first item starts, and the last one ends at 400.
         m.MenuContainer().SetItemAlign(miaBottom);
         return Three(m);
       },
       {{256, 304}, {304, 352}, {352, 400}}},
      {"three items, left",
       [](TTvMenus& m) {
         m.MenuContainer().SetItemAlign(miaLeft);
         return Three(m);
       },
       {{0, 48}, {48, 96}, {96, 144}},
       true},
      {"three items, right",
       [](TTvMenus& m) {
         // The same rule sideways: 200 - 3 * 48 = 56, and the first item stays the leftmost.
         m.MenuContainer().SetItemAlign(miaRight);
         return Three(m);
       },
       {{56, 104}, {104, 152}, {152, 200}},
       true},
      {"inline sub-menus", Inline, {{0, 48}, {48, 96}, {96, 144}, {144, 192}}},
      {"divider at the end",
       [](TTvMenus& m) { return WithDivider(m, dpEnd); },
       {{0, 48}, {64, 112}}},
      {"divider at the beginning",
       [](TTvMenus& m) { return WithDivider(m, dpBegin); },
       {{16, 64}, {64, 112}}},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new collection for each row keeps the alignment and divider position of one case out of
    // the next.
    TTvMenus menus;
    MakePlain(menus);
    const std::vector<TTvMenuItem*> items = c.build(menus);
    menus.Layout(kArea);
    // Stops the test on a mismatch, because the loop below indexes both vectors with the same i.
    ASSERT_EQ(items.size(), c.bodies.size());
    for (size_t i = 0; i < items.size(); ++i) {
      const TRect b = items[i]->BodyRect();
      // Only the stacking direction comes from the table. Across it a plain body fills the area, 0
      // to 400 when the items stand side by side and 0 to 200 when they are stacked.
      if (c.horizontal) {
        EXPECT_EQ(b, Rect(c.bodies[i].from, 0, c.bodies[i].to, 400)) << i;
      } else {
        EXPECT_EQ(b, Rect(0, c.bodies[i].from, 200, c.bodies[i].to)) << i;
      }
    }
  }
}

TEST(MenusLayout, ContentBoundsDividersAndInlineViews) {
  TTvMenus menus;
  MakePlain(menus);
  Three(menus);
  menus.Layout(kArea);
  // The content ends with the last item, 3 * 48 = 144, whereas the view keeps the full area handed
  // to Layout.
  EXPECT_EQ(menus.ContentBounds(), Rect(0, 0, 200, 144));
  EXPECT_EQ(menus.ViewRect(), kArea);

  // Padding and border go around the items; margins shrink the view.
  menus.MenuContainer().Margins().SetTop(3);
  menus.MenuContainer().Padding().SetTop(2);
  menus.MenuContainer().Border().SetWidth(1);
  menus.Layout(kArea);
  EXPECT_EQ(menus.ViewRect(), Rect(0, 3, 200, 400));
  // Top is margin 3 + border 1 + padding 2 = 6, and 6 + 48 gives 54. The sides lose only the
  // border, so the body runs from 1 to 199.
  EXPECT_EQ(menus.Items(0)->BodyRect(), Rect(1, 6, 199, 54));
  // The content includes the border but not the margin: it starts at 3, the items run from 6 to
  // 150, and the lower border brings it to 151.
  EXPECT_EQ(menus.ContentBounds(), Rect(0, 3, 200, 151));

  TTvMenus divided;
  MakePlain(divided);
  std::vector<TTvMenuItem*> d = WithDivider(divided, dpEnd);
  divided.Layout(kArea);
  EXPECT_EQ(d[0]->DividerRect(), Rect(0, 48, 200, 64));
  // The outer rectangle joins the body and its divider, 48 + 16 = 64.
  EXPECT_EQ(d[0]->OuterRect(), Rect(0, 0, 200, 64));

  TTvMenus tree;
  MakePlain(tree);
  std::vector<TTvMenuItem*> t = Inline(tree);
  tree.Layout(kArea);
  // For an open item the outer rectangle also takes in the inline branch, 48 + 2 * 48 = 144, and
  // the view of the sub-menus begins where the parent's body ends.
  EXPECT_EQ(t[0]->OuterRect(), Rect(0, 0, 200, 144));
  EXPECT_EQ(t[0]->SubMenus().ViewRect(), Rect(0, 48, 200, 144));
  EXPECT_EQ(tree.ContentBounds(), Rect(0, 0, 200, 192));

  TTvMenus empty;
  // With no items the bounds are the empty rectangle, not a zero-height strip at the top of the
  // area.
  empty.Layout(kArea);
  EXPECT_EQ(empty.ContentBounds(), TRect{});
}

TEST(MenusLayout, ItemPartsFollowGlyphLayoutAndSignPosition) {
  TTvMenus menus;
  MakePlain(menus);
  TTvMenuItem* item = menus.Add();
  item->SubMenus().Add();
  // A popup style gives the item a sign without opening its sub-menus inline, so the item's own
  // parts can be checked alone.
  item->SubMenus().MenuContainer().SetDisplayStyle(dsPopup);
  TBarMenuStyle& s = item->Styles().NormalStyle();
  s.Border().SetWidth(0);
  s.Margins().SetLeft(2);
  s.Padding().SetLeft(1);
  s.Icon().Margins().SetRight(3);
  s.Title().Margins().SetLeft(4);
  s.SubMenuSign().Margins().SetLeft(5);
  // The first direction in the name picks the edge and the sign is 8 thick. Its left end at 8 is
  // item margin 2 + padding 1 + sign margin 5. On the right edge it takes 192 to 200, where the
  // left margin eats into the inner area instead.
  const std::vector<std::pair<TPopupPosion, TRect>> signs = {
      {ppRightDown, Rect(192, 0, 200, 48)},
      {ppLeftUp, Rect(8, 0, 16, 48)},
      {ppUpLeft, Rect(8, 0, 200, 8)},
      {ppDownRight, Rect(8, 40, 200, 48)},
  };
  for (const auto& [pos, rect] : signs) {
    item->SubMenus().MenuContainer().SetPopupPosion(pos);
    menus.Layout(kArea);
    EXPECT_EQ(item->SignRect(), rect) << pos;
  }
  item->SubMenus().MenuContainer().SetPopupPosion(ppRightDown);
  menus.Layout(kArea);
  EXPECT_EQ(item->BodyRect(), Rect(2, 0, 200, 48));
  // Inner (3, 0, 187, 48) after padding and the sign with its left margin.
  EXPECT_EQ(item->IconRect(), Rect(3, 0, 35, 48));
  // The title starts after the icon's end 35 + icon margin 3 + title margin 4 = 42.
  EXPECT_EQ(item->TitleRect(), Rect(42, 0, 187, 48));

  s.SetGlyphLayout(glGlyphTop);
  menus.Layout(kArea);
  // With the glyph on top the icon spans the inner width, so its right margin now shortens it to
  // 187 - 3 = 184 instead of pushing the title along.
  EXPECT_EQ(item->IconRect(), Rect(3, 0, 184, 32));
  // The title takes what is left below the 32 high icon, and only its own left margin moves it: 3
  // + 4 = 7.
  EXPECT_EQ(item->TitleRect(), Rect(7, 32, 187, 48));

  s.Icon().SetVisible(false);
  menus.Layout(kArea);
  // A hidden icon gives up its room as well: its rectangle is emptied and the title regains the
  // full height from 0.
  EXPECT_EQ(item->IconRect(), TRect{});
  EXPECT_EQ(item->TitleRect(), Rect(7, 0, 187, 48));

  item->SetVisible(false);
  menus.Layout(kArea);
  // Layout empties the rectangles of a hidden item, so no old positions remain to be read.
  EXPECT_EQ(item->BodyRect(), TRect{});
  EXPECT_EQ(item->TitleRect(), TRect{});
}

TEST(MenusLayout, VerticalScrollBarTakesItsRoomAndTheLastPositionShowsTheEnd) {
  TTvMenus menus;
  MakePlain(menus);
  Three(menus);
  TVertScrollBar& bar = menus.MenuContainer().VertScrollBar();
  bar.SetVisible(true);

  menus.Layout(Rect(0, 0, 200, 400));  // everything fits: AutoShow keeps the bar hidden
  EXPECT_FALSE(menus.Scroll().VertBarShown);
  EXPECT_EQ(menus.Items(0)->BodyRect().Right, 200);

  menus.Layout(Rect(0, 0, 200, 100));
  // Three items need 144 and only 100 is available, so AutoShow brings up the bar. It is 20 wide
  // and, not floating, narrows the items to 180.
  EXPECT_TRUE(menus.Scroll().VertBarShown);
  EXPECT_EQ(bar.State(), TScrollBar::StateNormal);
  EXPECT_EQ(menus.Scroll().BarRect, Rect(180, 0, 200, 100));
  EXPECT_EQ(menus.Items(0)->BodyRect(), Rect(0, 0, 180, 48));

  // The test sets the scroll limit by hand, so that 40 counts as the last position.
  menus.Scroll().MaxScrollPos = 40;
  menus.SetVerScrollPostion(40);
  menus.Layout(Rect(0, 0, 200, 100));
  // At the last position the offset is the real overflow, 144 - 100 = 44. The third item starts at
  // 96 - 44 = 52 and ends exactly at the lower edge.
  EXPECT_EQ(menus.Items(2)->BodyRect(), Rect(0, 52, 180, 100));

  menus.Scroll().ScrollScale = 1.5;
  menus.SetVerScrollPostion(7);
  menus.Layout(Rect(0, 0, 200, 100));
  // Between the ends the position is multiplied by the scale and the fraction is dropped: 7 * 1.5
  // = 10.5 moves the items up by 10.
  EXPECT_EQ(menus.Items(0)->BodyRect(), Rect(0, -10, 180, 38));

  // The setter clamps to 0 and MaxScrollPos, so -5 becomes 0 and 99 becomes 40.
  menus.SetVerScrollPostion(-5);
  EXPECT_EQ(menus.VerScrollPostion(), 0);
  menus.SetVerScrollPostion(99);
  EXPECT_EQ(menus.VerScrollPostion(), 40);

  // A floating bar on the left overlaps the items; without AutoShow it always shows,
  // disabled while everything fits.
  bar.SetScrollBarPosition(vpLeft);
  bar.SetFloat(true);
  bar.SetAutoShow(false);
  // Back to the start, so that the leftover scroll position does not shift the body checked below.
  menus.SetVerScrollPostion(0);
  menus.Layout(Rect(0, 0, 200, 400));
  EXPECT_TRUE(menus.Scroll().VertBarShown);
  EXPECT_EQ(bar.State(), TScrollBar::StateDisabled);
  EXPECT_EQ(menus.Scroll().BarRect, Rect(0, 0, 20, 400));
  EXPECT_EQ(menus.Items(0)->BodyRect(), Rect(0, 0, 200, 48));
}

// ---- Hit testing ----

TEST(MenusHitTest, BodiesOnlyEdgesIncludedAndOpenBranchesOnly) {
  TTvMenus menus;
  MakePlain(menus);
  const std::vector<TTvMenuItem*> t = Inline(menus);
  menus.Layout(kArea);
  EXPECT_EQ(menus.ItemAtPos(50, 100), t[2]);
  // 48 is the lower edge of A and the upper edge of B. Both edges count as inside, and the earlier
  // item wins.
  EXPECT_EQ(menus.ItemAtPos(50, 48), t[0]);
  EXPECT_EQ(menus.ItemAtPos(200, 10), t[0]);
  // D runs from 144 to 192, so 192 still hits it and 193 is the first miss.
  EXPECT_EQ(menus.ItemAtPos(50, 192), t[3]);
  EXPECT_EQ(menus.ItemAtPos(50, 193), nullptr);
  EXPECT_EQ(menus.ItemAtPos(201, 10), nullptr);

  // Collapsed: D moves up, and the stale rectangles of B and C hit nothing.
  t[0]->SetExpanded(false);
  // The collapsed state reaches the rectangles through a new Layout, which puts D at 48 to 96.
  menus.Layout(kArea);
  EXPECT_EQ(menus.ItemAtPos(50, 60), t[3]);
  EXPECT_EQ(menus.ItemAtPos(50, 120), nullptr);

  TTvMenus divided;
  MakePlain(divided);
  const std::vector<TTvMenuItem*> d = WithDivider(divided, dpEnd);
  divided.Layout(kArea);
  // 56 lies in the divider between 48 and 64. A divider belongs to the outer rectangle but is no
  // target for the mouse.
  EXPECT_EQ(divided.ItemAtPos(50, 56), nullptr);
  EXPECT_EQ(divided.ItemAtPos(50, 64), d[1]);

  TTvMenus margined;
  MakePlain(margined);
  TTvMenuItem* m = margined.Add();
  m->Styles().NormalStyle().Margins().SetTop(4);
  m->Styles().NormalStyle().Margins().SetLeft(4);
  margined.Layout(kArea);
  // Margins lie outside the body: with 4 at the top and left, y = 2 and x = 2 miss, and (4, 4) is
  // the first point that hits.
  EXPECT_EQ(margined.ItemAtPos(50, 2), nullptr);
  EXPECT_EQ(margined.ItemAtPos(2, 20), nullptr);
  EXPECT_EQ(margined.ItemAtPos(4, 4), m);

  m->SetVisible(false);
  // The probe follows the hiding directly, with no Layout in between, so a hidden item must stop
  // being hit at once.
  EXPECT_EQ(margined.ItemAtPos(10, 10), nullptr);
}

// ---- Extents ----

void SetAll(TBarMargins& m, int near, int far) {
  // Each axis gets one near and one far value, so near + far is the total in both directions, and
  // unequal values expose a side that is counted twice or left out.
  m.SetLeft(near);
  m.SetTop(near);
  m.SetRight(far);
  m.SetBottom(far);
}

// The painter only supplies something to measure with. The pixels are never read, which is why the
// image is left unfilled.
int Measure(TTvMenuItem& item) {
  QImage image(500, 500, QImage::Format_ARGB32);
  QPainter p(&image);
  return item.MeasureExtent(&p);
}

TEST(MenusExtent, MarginsBordersAndSizesOfAnEmptyTitle) {
  struct Case {
    TMenuItemAlign align;
    TGlyphLayout glyph;
    bool withSign;
    TPopupPosion pos;
    // Measured across the stacking direction: the width for top and bottom alignment, the height
    // for left and right.
    int expected;
  };
  // Style: margins 1 + 2, padding 3 + 4, border 5 on both sides (20). Title: margins
  // 6 + 7, padding 8 + 9, border 1 + 1 (32). Icon: margins 10 + 11, border 2 + 2, Size 32
  // (57). Sign: margins 3 + 4, border 1 + 1 (9), its Size 8 never counts.
  const std::vector<Case> cases = {
      {miaTop, glGlyphLeft, false, ppRightDown, 57 + 32 + 20},
      {miaTop, glGlyphRight, false, ppRightDown, 57 + 32 + 20},
      {miaTop, glGlyphTop, false, ppRightDown, 57 + 20},
      {miaBottom, glGlyphBottom, false, ppRightDown, 57 + 20},
      {miaTop, glGlyphLeft, true, ppRightDown, 57 + 32 + 20 + 9},
      {miaTop, glGlyphLeft, true, ppLeftUp, 57 + 32 + 20 + 9},
      {miaTop, glGlyphLeft, true, ppDownLeft, 57 + 32 + 20},
      {miaLeft, glGlyphLeft, false, ppRightDown, 57 + 20},
      {miaRight, glGlyphTop, false, ppRightDown, 57 + 32 + 20},
      {miaLeft, glGlyphLeft, true, ppDownRight, 57 + 20 + 9},
      {miaLeft, glGlyphLeft, true, ppUpLeft, 57 + 20 + 9},
      {miaLeft, glGlyphLeft, true, ppRightUp, 57 + 20},
  };
  // Icon and title add up when they lie side by side along the measured axis, otherwise the larger
  // one counts: glyph left under miaTop gives 57 + 32, glyph top gives max(57, 32) = 57. The
  // sign's 9 is added only if it sits at an end of that axis, so left and right positions count
  // under miaTop, up and down under miaLeft.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "align " << c.align << " glyph " << c.glyph << " sign "
                                    << c.withSign << " at " << c.pos);
    TTvMenus menus;
    menus.MenuContainer().SetItemAlign(c.align);
    TTvMenuItem* item = menus.Add();
    TBarMenuStyle& s = item->Styles().NormalStyle();
    SetAll(s.Margins(), 1, 2);
    SetAll(s.Padding(), 3, 4);
    s.Border().SetWidth(5);
    SetAll(s.Title().Margins(), 6, 7);
    SetAll(s.Title().Padding(), 8, 9);
    s.Title().Border().SetWidth(1);
    SetAll(s.Icon().Margins(), 10, 11);
    s.Icon().Border().SetWidth(2);
    SetAll(s.SubMenuSign().Margins(), 3, 4);
    s.SetGlyphLayout(c.glyph);
    item->SubMenus().MenuContainer().SetPopupPosion(c.pos);
    // The sign exists only when there are sub-items; setting a popup position alone adds nothing.
    if (c.withSign) item->SubMenus().Add();
    EXPECT_EQ(Measure(*item), c.expected);
    // The icon and the title count even when hidden.
    s.Icon().SetVisible(false);
    s.Title().SetVisible(false);
    EXPECT_EQ(Measure(*item), c.expected);
  }
  TTvMenus menus;
  // Without a painter there is nothing to measure with, and the result is 0.
  EXPECT_EQ(menus.Add()->MeasureExtent(nullptr), 0);
}

TEST(MenusExtent, ContentLengthMatchesTheLayout) {
  struct Case {
    const char* name;
    TMenuItemAlign align;
    std::function<void(TTvMenus&)> build;
    int64_t expected;
  };
  // Adds 2 * (5 + 2 + 1) = 16 along either axis: margins, padding and border on both sides.
  auto container = [](TTvMenus& m) {
    SetAll(m.MenuContainer().Margins(), 5, 5);
    SetAll(m.MenuContainer().Padding(), 2, 2);
    m.MenuContainer().Border().SetWidth(1);
  };
  // Two items of 48 + 1 + 2 = 51 each along the stack.
  auto items = [](TTvMenus& m) {
    for (int i = 0; i < 2; ++i) SetAll(m.Add()->Styles().NormalStyle().Margins(), 1, 2);
  };
  const std::vector<Case> cases = {
      {"items and container", miaTop,
       [&](TTvMenus& m) {
         container(m);
         items(m);
       },
       2 * (48 + 3) + 16},
      {"horizontal", miaLeft,
       [&](TTvMenus& m) {
         container(m);
         items(m);
       },
       2 * (48 + 3) + 16},
      {"a divider", miaTop,
       [&](TTvMenus& m) {
         items(m);
         m.Items(0)->SetShowDivider(true);
         // The divider's own margins count too, so it takes 16 + 1 + 1 = 18.
         SetAll(m.MenuContainer().Divider().Margins(), 1, 1);
       },
       2 * (48 + 3) + 18},
      {"an invisible item", miaBottom,
       [&](TTvMenus& m) {
         items(m);
         m.Items(1)->SetVisible(false);
       },
       48 + 3},
      {"inline sub-menus inherit the container", miaTop,
       [&](TTvMenus& m) {
         MakePlain(m);
         // Set before Add, so the sub-menus created with the item take over the same container
         // values. Their 16 is the second one in the expected sum, 16 + 48 + 16 + 48 = 128.
         container(m);
         TTvMenuItem* a = m.Add();
         a->SubMenus().Add();
         a->SetExpanded(true);
       },
       16 + 48 + (16 + 48)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TTvMenus menus;
    menus.MenuContainer().SetItemAlign(c.align);
    c.build(menus);
    // The length is asked for before Layout has run, so it has to come from the settings and not
    // from rectangles.
    EXPECT_EQ(menus.ContentLength(), c.expected);
    // Large enough for each case to fit without scrolling.
    menus.Layout(Rect(0, 0, 1000, 1000));
    const TRect b = menus.ContentBounds();
    const TBarMargins& m = menus.MenuContainer().Margins();
    const bool vertical = c.align == miaTop || c.align == miaBottom;
    // The content bounds leave out the container's margins, so these are added back before
    // comparing: 108 + 5 + 5 = 118 in the first case.
    EXPECT_EQ(vertical ? b.Height() + m.Top() + m.Bottom() : b.Width() + m.Left() + m.Right(),
              c.expected);
  }
}

TEST(MenusExtent, VisibleContentNeedsASizeOrADivider) {
  TTvMenus menus;
  EXPECT_FALSE(menus.HasVisibleContent());
  TTvMenuItem* item = menus.Add();
  EXPECT_TRUE(menus.HasVisibleContent());
  // A visible item of size 0 shows nothing by itself, but its divider is enough to make the
  // collection count as having content.
  item->Styles().NormalStyle().SetSize(0);
  EXPECT_FALSE(menus.HasVisibleContent());
  item->SetShowDivider(true);
  EXPECT_TRUE(menus.HasVisibleContent());
  menus.MenuContainer().Divider().SetSize(0);
  EXPECT_FALSE(menus.HasVisibleContent());
  // The item has a size again but is hidden, so neither the item nor its zero-sized divider
  // counts.
  item->Styles().NormalStyle().SetSize(10);
  item->SetVisible(false);
  EXPECT_FALSE(menus.HasVisibleContent());
}

// ---- Creation ----

TEST(MenusItems, NewItemsStartFromTheDefaultsAndInheritTheContainer) {
  TTvMenus menus;
  // The defaults and the container are changed before Add, because a new item starts from what
  // they hold. They also go one level further, into the default styles and container of the item's
  // own sub-menus.
  menus.DefaultStyles().SelectedStyle().SetColor(clRed);
  menus.MenuContainer().SetMultiSelect(true);
  TTvMenuItem* item = menus.Add();
  EXPECT_STREQ(item->ClassName(), "TTvMenuItem");
  EXPECT_EQ(item->Styles().SelectedStyle().Color(), clRed);
  EXPECT_EQ(item->SubMenus().DefaultStyles().SelectedStyle().Color(), clRed);
  EXPECT_TRUE(item->SubMenus().MenuContainer().MultiSelect());
  EXPECT_EQ(item->SubMenus().OwnerItem(), item);
  EXPECT_EQ(item->SubMenus().OwnerCollection(), &menus);
  EXPECT_EQ(item->SubMenus().Add()->ParentItem(), item);
  EXPECT_EQ(item->ParentItem(), nullptr);
  EXPECT_EQ(item->State(), msNormal);
  EXPECT_EQ(item->FlashBackColor(), FlashPictureBadge);
  EXPECT_EQ(item->FlashNumInnerMargin(), 1);
  EXPECT_EQ(item->FlashNumFont().Name(), "微软雅黑");
  EXPECT_EQ(item->FlashNumFont().Size(), 9);
  EXPECT_EQ(item->FlashNumFont().Charset(), GB2312_CHARSET);
  EXPECT_EQ(item->FlashNumFont().Color(), clWhite);
  EXPECT_TRUE(item->FlashNumFont().Style().Contains(fsBold));
  EXPECT_TRUE(item->FlashPicture().Empty());

  TTvMenus plain;
  // With Hereditary off, the new item ignores the changed defaults and keeps the built-in clMenu.
  // The container has its own switch, which is turned off separately below.
  plain.DefaultStyles().SetHereditary(false);
  plain.DefaultStyles().NormalStyle().SetColor(clRed);
  plain.MenuContainer().SetHereditary(false);
  plain.MenuContainer().SetMultiSelect(true);
  TTvMenuItem* other = plain.Add();
  EXPECT_EQ(other->Styles().NormalStyle().Color(), clMenu);
  EXPECT_FALSE(other->SubMenus().MenuContainer().MultiSelect());

  // Insert, Delete and indexed access; out of range changes nothing.
  TTvMenuItem* first = plain.Insert(0);
  EXPECT_EQ(plain.Items(0), first);
  EXPECT_EQ(plain[1], other);
  EXPECT_EQ(plain.Items(2), nullptr);
  EXPECT_EQ(other->Index(), 1);
  // The valid indexes are 0 and 1 here, so 5 is ignored and the count stays at 2.
  plain.Delete(5);
  EXPECT_EQ(plain.Count(), 2);
  plain.Delete(0);
  EXPECT_EQ(plain.Count(), 1);
  EXPECT_EQ(plain.Items(0), other);
  EXPECT_EQ(other->GetDisplayName(), "");
  other->SetTitle("Tools");
  EXPECT_EQ(other->GetDisplayName(), "Tools");
}

// ---- Selection and expansion ----

TEST(MenusSelection, ALeafClickClearsTheWholeTreeEvenWithMultiSelect) {
  TTvMenus menus;
  menus.MenuContainer().SetMultiSelect(true);
  TTvMenuItem* a = menus.Add();
  TTvMenuItem* b = menus.Add();
  TTvMenuItem* deep = a->SubMenus().Add();
  a->SubMenus().Add();
  // Selected while its parent is still collapsed: selection does not depend on the branch being
  // open.
  deep->SetSelected(true);
  b->SetSelected(true);
  EXPECT_TRUE(deep->Selected());  // from code, MultiSelect keeps the others

  TTvMenuItem* c = menus.Add();
  // A click is stricter than SetSelected: it clears the other selections at each level, down to
  // `deep`, although the collection allows several.
  c->Click();
  EXPECT_TRUE(c->Selected());
  EXPECT_EQ(c->State(), msSelected);
  EXPECT_FALSE(b->Selected());
  EXPECT_FALSE(deep->Selected());
  EXPECT_EQ(deep->State(), msNormal);

  // A second click on a selected leaf changes nothing.
  c->Click();
  EXPECT_TRUE(c->Selected());
}

TEST(MenusSelection, WithoutMultiSelectTheScopeClimbsToTheFirstMultiSelectCollection) {
  TTvMenus menus;
  TTvMenuItem* top = menus.Add();
  TTvMenuItem* x = top->SubMenus().Add();
  TTvMenuItem* y = top->SubMenus().Add();
  top->SetSelected(true);
  // Neither collection allows several, so the climb reaches the root and the parent item loses its
  // selection to its own sub-item.
  x->SetSelected(true);
  EXPECT_FALSE(top->Selected());
  y->SetSelected(true);
  EXPECT_FALSE(x->Selected());

  // The sub-menus allow several: selecting there keeps the top item.
  top->SubMenus().MenuContainer().SetMultiSelect(true);
  top->SetSelected(true);
  x->SetSelected(true);
  y->SetSelected(true);
  EXPECT_TRUE(top->Selected());
  EXPECT_TRUE(x->Selected());
  EXPECT_TRUE(y->Selected());
}

TEST(MenusSelection, CanSelectedAndRefusingHandlers) {
  TTvMenus menus;
  ChangeLog log;
  log.Watch(menus);
  TTvMenuItem* a = menus.Add();
  a->SetSelected(true);
  a->SetCanSelected(false);
  // CanSelected blocks both directions: the selection can no longer be removed either.
  a->SetSelected(false);
  EXPECT_TRUE(a->Selected());
  a->Click();  // a leaf that cannot be selected: nothing
  EXPECT_TRUE(a->Selected());

  TTvMenuItem* b = menus.Add();
  // The handler gets the permission by reference. Setting it to false cancels the change before
  // any state or notification follows.
  b->OnSelected = [](TObject*, bool& can) { can = false; };
  // Add and the earlier selection have already been logged, so the log is emptied to show only
  // what the refused call sends.
  log.calls.clear();
  b->SetSelected(true);
  EXPECT_FALSE(b->Selected());
  EXPECT_TRUE(a->Selected());
  EXPECT_TRUE(log.calls.empty());

  TTvMenuItem* c = menus.Add();
  // Without a sub-item SetExpanded would return early and the refusing handler would not be what
  // is tested.
  c->SubMenus().Add();
  c->OnExpanded = [](TObject*, bool& can) { can = false; };
  log.calls.clear();
  c->SetExpanded(true);
  EXPECT_FALSE(c->Expanded());
  EXPECT_EQ(c->State(), msNormal);
  EXPECT_TRUE(log.calls.empty());
}

TEST(MenusSelection, ExpansionRules) {
  TTvMenus menus;
  MakePlain(menus);
  TTvMenuItem* a = menus.Add();
  TTvMenuItem* b = menus.Add();
  a->SetExpanded(true);  // no sub-menus: nothing
  EXPECT_FALSE(a->Expanded());

  a->SubMenus().Add();
  b->SubMenus().Add();
  // An item with sub-menus toggles its expansion on a click, where a leaf would be selected.
  a->Click();
  EXPECT_TRUE(a->Expanded());
  EXPECT_EQ(a->State(), msExpanded);
  b->SetExpanded(true);  // one branch at a time
  EXPECT_FALSE(a->Expanded());
  EXPECT_EQ(a->State(), msNormal);
  menus.MenuContainer().SetMultiExpand(true);
  a->SetExpanded(true);
  EXPECT_TRUE(b->Expanded());
  a->Click();
  EXPECT_FALSE(a->Expanded());

  // dsPopup sub-menus never expand inline.
  b->SubMenus().MenuContainer().SetDisplayStyle(dsPopup);
  // The popup style blocks collapsing as well as expanding, so b stays as it was until the style
  // is set back.
  b->SetExpanded(false);
  EXPECT_TRUE(b->Expanded());
  b->SubMenus().MenuContainer().SetDisplayStyle(dsExpand);

  // Sub-menus that become empty bring the item back to normal at the next layout.
  b->SubMenus().Items(0)->SetVisible(false);
  // Hiding the last visible sub-item does not touch the parent's state yet; Layout does that.
  EXPECT_EQ(b->State(), msExpanded);
  menus.Layout(kArea);
  EXPECT_EQ(b->State(), msNormal);

  // Collapsing tidies up the sub-menus when asked, silently for the item.
  TTvMenuItem* c = menus.Add();
  TTvMenuItem* leaf = c->SubMenus().Add();
  TTvMenuItem* inner = c->SubMenus().Add();
  inner->SubMenus().Add();
  c->SetExpanded(true);
  // Give the collapse something to undo: a selected leaf for ClearSelectionOnHide and an open
  // inner branch for DeepCollapse.
  leaf->SetSelected(true);
  inner->SetExpanded(true);
  c->SubMenus().MenuContainer().SetClearSelectionOnHide(true);
  c->SubMenus().MenuContainer().SetDeepCollapse(true);
  ChangeLog log;
  log.Watch(menus);
  c->SetExpanded(false);
  EXPECT_FALSE(leaf->Selected());
  EXPECT_FALSE(inner->Expanded());
  // Three items change, yet a single non-structural entry arrives, the one for c itself.
  EXPECT_EQ(log.calls, std::vector<bool>{false});
  // The sub-menus still have their change handler after the silent tidying, so later changes in
  // them can be reported.
  EXPECT_TRUE(static_cast<bool>(c->SubMenus().OnMenusChange));

  // A disabled item neither expands nor clicks.
  c->SetEnabled(false);
  c->Click();
  EXPECT_FALSE(c->Expanded());
}

TEST(MenusSelection, HoverAndEnabledStates) {
  TTvMenus menus;
  TTvMenuItem* a = menus.Add();
  int entered = 0, left = 0;
  a->OnMouseEnter = [&](TObject*) { ++entered; };
  a->OnMouseLeave = [&](TObject*) { ++left; };
  a->MouseEnter();
  EXPECT_EQ(a->State(), msFocused);
  a->MouseLeave();
  EXPECT_EQ(a->State(), msNormal);
  EXPECT_EQ(entered, 1);
  EXPECT_EQ(left, 1);

  a->SetSelected(true);
  // Hovering only acts on an item in the normal state. A selected one keeps its state and fires
  // neither handler.
  a->MouseEnter();
  EXPECT_EQ(a->State(), msSelected);
  EXPECT_EQ(entered, 1);  // nothing more for an item that is not normal
  a->MouseLeave();
  EXPECT_EQ(a->State(), msSelected);

  TTvMenuItem* b = menus.Add();
  b->SubMenus().Add();
  b->SetExpanded(true);
  b->MouseEnter();
  EXPECT_EQ(b->State(), msExpanded);

  a->SetEnabled(false);
  EXPECT_EQ(a->State(), msDisabled);
  EXPECT_EQ(&a->CurrentStyle(), &a->Styles().DisableStyle());
  a->MouseEnter();
  EXPECT_EQ(a->State(), msDisabled);
  a->SetEnabled(true);
  // Enabling goes back to msNormal. The selection flag is kept separately and survives, and the
  // current style follows the state, not the flag.
  EXPECT_EQ(a->State(), msNormal);
  EXPECT_TRUE(a->Selected());
  EXPECT_EQ(&a->CurrentStyle(), &a->Styles().NormalStyle());
}

TEST(MenusSelection, ScreenRectWithoutAPanelIsTheBody) {
  TTvMenus menus;
  MakePlain(menus);
  TTvMenuItem* a = menus.Add();
  menus.Layout(kArea);
  TRect r;
  // With no panel there is no window position to add, so the body is returned in the collection's
  // own coordinates.
  a->GetScreenRect(r);
  EXPECT_EQ(r, Rect(0, 0, 200, 48));
}

// ---- Notifications ----

TEST(MenusNotifications, StructuralOrNotAndSilentLayout) {
  FakeHost host;
  TTvMenus menus(&host);
  MakePlain(menus);
  ChangeLog log;
  log.Watch(menus);
  TTvMenuItem* a = menus.Add();
  // The logged flag is true for a structural change, such as an added or deleted item, and false
  // for a change of content or looks.
  EXPECT_EQ(log.calls, std::vector<bool>{true});

  log.calls.clear();
  a->SetTitle("A");
  // The title is already "A", so this call is not reported: four setters leave three entries.
  a->SetTitle("A");
  a->Styles().NormalStyle().SetColor(clRed);
  menus.MenuContainer().SetColor(clRed);
  EXPECT_EQ(log.calls, (std::vector<bool>{false, false, false}));

  // Sub-menus: structural changes always reach the item; others only when inline and open.
  log.calls.clear();
  // Adding is structural for the sub-menus, but the parent passes it on as a plain change of its
  // own, hence false at the top.
  TTvMenuItem* sub = a->SubMenus().Add();
  EXPECT_EQ(log.calls, std::vector<bool>{false});
  // The branch is still collapsed, so a new title in it changes nothing on screen and no second
  // entry is added.
  sub->SetTitle("x");
  EXPECT_EQ(log.calls, std::vector<bool>{false});
  a->SetExpanded(true);
  log.calls.clear();
  sub->SetTitle("y");
  EXPECT_EQ(log.calls, std::vector<bool>{false});

  // An update bracket folds everything into one structural notification.
  log.calls.clear();
  // Inside the bracket both a plain and a structural change are held back. EndUpdate then reports
  // once, as structural.
  menus.BeginUpdate();
  a->SetTitle("B");
  menus.Add();
  EXPECT_TRUE(log.calls.empty());
  menus.EndUpdate();
  EXPECT_EQ(log.calls, std::vector<bool>{true});

  // Layout changes states (the emptied branch) but notifies nothing.
  sub->SetVisible(false);
  // Hiding the item may report by itself, so the log is emptied after it and before Layout.
  log.calls.clear();
  menus.Layout(kArea);
  EXPECT_EQ(a->State(), msNormal);
  EXPECT_TRUE(log.calls.empty());
  // The flag must be down again after Layout.
  EXPECT_FALSE(menus.LayingOut());

  log.calls.clear();
  menus.Delete(1);
  EXPECT_EQ(log.calls, std::vector<bool>{true});
}

TEST(MenusNotifications, BadgeRepaintsOnlyTheBarOfTopItems) {
  FakeHost host;
  TTvMenus menus(&host);
  TTvMenuItem* a = menus.Add();
  // The number is already 0, so nothing is repainted.
  a->SetFlashNum(0);
  EXPECT_EQ(host.repaints, 0);
  a->SetFlashNum(3);
  EXPECT_EQ(host.repaints, 1);
  a->SetFlashNum(3);
  EXPECT_EQ(host.repaints, 1);
  // The badge setters do not compare.
  a->SetFlashBackColor(a->FlashBackColor());
  a->SetFlashNumRightMargin(0);
  a->SetFlashNumtopMargin(0);
  a->SetFlashNumInnerMargin(1);
  a->SetFlashNumFont(a->FlashNumFont());
  // One repaint for the number and one for each of the five setters above, even though they were
  // given the values already in place.
  EXPECT_EQ(host.repaints, 6);
  // This flag changes without asking for a repaint.
  a->SetFlashNumAlwaysdisplay(true);
  EXPECT_EQ(host.repaints, 6);

  TTvMenuItem* sub = a->SubMenus().Add();
  // Badges of sub-items do not repaint the bar, whichever setter is used.
  sub->SetFlashNum(5);
  sub->SetFlashBackColor(clRed);
  EXPECT_EQ(host.repaints, 6);

  // A host that is not the bar itself is not repainted.
  host.menuBar = false;
  a->SetFlashNum(4);
  EXPECT_EQ(host.repaints, 6);
}

// ---- Destruction ----

struct Received {
  // What a window was told, kept so that both the order and the contents of the messages can be
  // checked.
  win::HWND hwnd;
  win::WPARAM wParam;
  win::LPARAM lParam;
};

TEST(MenusDestruction, RegisteredWindowsHearOfItLastFirstAndOnce) {
  std::vector<Received> got;
  // Other messages are ignored. The handler writes to `got` by reference, so the vector has to
  // live until the windows are released at the end of the test.
  auto handler = [&got](win::HWND h, win::UINT msg, win::WPARAM wp, win::LPARAM lp) -> win::LRESULT {
    if (msg == WM_MENUITEM_DESTROYING) got.push_back({h, wp, lp});
    return 0;
  };
  const win::HWND first = win::AllocateHWnd(handler);
  const win::HWND second = win::AllocateHWnd(handler);
  const win::HWND removed = win::AllocateHWnd(handler);

  TTvMenus menus;
  TTvMenuItem* item = menus.Add();
  menus.SetHoverItem(item);
  item->AddNotifyHandle(first);
  item->AddNotifyHandle(second);
  // Registering the same window twice keeps one entry at its first place, so it is told only once.
  item->AddNotifyHandle(first);
  item->AddNotifyHandle(removed);
  item->RemoveNotifyHandle(removed);
  EXPECT_EQ(item->NotifyHandles(), (std::vector<win::HWND>{first, second}));
  // Taken as a plain number before the delete, since the pointer itself must not be used
  // afterwards.
  const auto address = reinterpret_cast<win::WPARAM>(item);
  // Deleting an item directly also takes it out of its collection and clears the hover reference,
  // as checked below.
  delete item;

  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].hwnd, second);
  EXPECT_EQ(got[1].hwnd, first);
  for (const Received& r : got) {
    EXPECT_EQ(r.wParam, address);
    EXPECT_EQ(r.lParam, 1);
  }
  EXPECT_EQ(menus.Count(), 0);
  EXPECT_EQ(menus.HoverItem(), nullptr);

  // A handler that throws does not stop the removal; a collection going away notifies
  // nothing.
  const win::HWND failing = win::AllocateHWnd(
      [](win::HWND, win::UINT, win::WPARAM, win::LPARAM) -> win::LRESULT { throw 1; });
  auto owner = std::make_unique<TTvMenus>();
  ChangeLog log;
  TTvMenuItem* doomed = owner->Add();
  doomed->SubMenus().Add()->AddNotifyHandle(first);
  doomed->AddNotifyHandle(failing);
  // Watching starts after the items are added, so an empty log really speaks for the destruction
  // alone.
  log.Watch(*owner);
  owner.reset();
  EXPECT_TRUE(log.calls.empty());
  // The nested item's window still gets its message, the third in total, although the parent's
  // handler throws.
  EXPECT_EQ(got.size(), 3u);

  // The handlers refer to locals of this test, so the windows are released before those go out of
  // scope, including the one that was unregistered.
  for (win::HWND h : {first, second, removed, failing}) win::DeallocateHWnd(h);
}

}  // namespace
}  // namespace corvell
