// The bar's sizing and the pop-up panel's size and position, without widgets.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "common/tests/paint_test_util.h"
#include "menubar/MenuBarSizing.h"
#include "menubar/tests/menus_test_util.h"

namespace corvell {
namespace {

using test::ChangeLog;
using test::FakeHost;
using test::MakePlain;
using win::Rect;

// A menu bar with the given number of plain items and no widget. The menus keep using the host, so
// host is declared first: it is built before them and destroyed after them.
struct Bar {
  FakeHost host;
  TTvMenus menus{&host};
  explicit Bar(int items) {
    MakePlain(menus);
    for (int i = 0; i < items; ++i) menus.Add();
  }
};

// Three items of 48 pixels give 144, and margins of 2 and 4 raise that to 150. With alTop,
// alBottom and alNone this replaces the proposed height of 100 and is marked as held. With alLeft,
// alRight and alClient the 100 stands, margins or not. The proposed width of 200 passes through in
// every case.
TEST(ControlSizing, AVerticalBarTakesTheHeightOfItsItemsOnlyWhenAlignedAlongIt) {
  struct Case {
    TAlign align;
    int marginTop, marginBottom;
    int expectHeight;
    bool held;
  };
  const std::vector<Case> cases = {
      {alTop, 0, 0, 144, true},     {alTop, 2, 4, 150, true},   {alNone, 0, 0, 144, true},
      {alBottom, 0, 0, 144, true},  {alClient, 0, 0, 100, false}, {alLeft, 0, 0, 100, false},
      {alRight, 2, 4, 100, false},
  };
  for (const Case& c : cases) {
    // A fresh bar for each case, because the sizing call writes its result into the container and
    // would carry it over to the next case.
    Bar bar(3);
    bar.menus.MenuContainer().Margins().SetTop(c.marginTop);
    bar.menus.MenuContainer().Margins().SetBottom(c.marginBottom);
    // Watching starts after the margins are set, so the log covers the sizing call alone.
    ChangeLog log;
    log.Watch(bar.menus);
    const TMenuControlSize r = MenuControlCanResize(bar.menus, c.align, {200, 100});
    SCOPED_TRACE(c.align);
    EXPECT_EQ(r.Size.cy, c.expectHeight);
    EXPECT_EQ(r.Size.cx, 200);
    EXPECT_EQ(r.HeightHeld, c.held);
    EXPECT_FALSE(r.WidthHeld);
    // The container mirrors the result; nothing is reported meanwhile.
    EXPECT_EQ(bar.menus.MenuContainer().Height(), c.expectHeight);
    EXPECT_EQ(bar.menus.MenuContainer().Width(), 200);
    EXPECT_TRUE(log.calls.empty());
  }
}

// Hidden items add nothing to the height: it is 0 without margins, then 2 + 4 = 6 with them.
TEST(ControlSizing, WithoutVisibleItemsABarShrinksToItsMargins) {
  Bar bar(2);
  bar.menus[0]->SetVisible(false);
  bar.menus[1]->SetVisible(false);
  EXPECT_EQ(MenuControlCanResize(bar.menus, alTop, {200, 100}).Size.cy, 0);
  bar.menus.MenuContainer().Margins().SetTop(2);
  bar.menus.MenuContainer().Margins().SetBottom(4);
  EXPECT_EQ(MenuControlCanResize(bar.menus, alTop, {200, 100}).Size.cy, 6);
  // AutoHeight off: the proposed size stands.
  bar.menus.MenuContainer().SetAutoHeight(false);
  EXPECT_EQ(MenuControlCanResize(bar.menus, alTop, {200, 100}).Size.cy, 100);
}

// The same rule along the other axis: 1 + 3 * 48 + 3 = 148 is held for alLeft while the height of
// 30 passes through. For alTop the proposed 500 stands, although the call before has just set the
// container to 148.
TEST(ControlSizing, AHorizontalBarTakesTheWidthOfItsItems) {
  Bar bar(3);
  bar.menus.MenuContainer().SetItemAlign(miaLeft);
  bar.menus.MenuContainer().Margins().SetLeft(1);
  bar.menus.MenuContainer().Margins().SetRight(3);
  const TMenuControlSize r = MenuControlCanResize(bar.menus, alLeft, {500, 30});
  EXPECT_EQ(r.Size, (TSize{148, 30}));
  EXPECT_TRUE(r.WidthHeld);
  EXPECT_FALSE(r.HeightHeld);
  EXPECT_EQ(MenuControlCanResize(bar.menus, alTop, {500, 30}).Size, (TSize{500, 30}));
}

// The first word of a position names the side of the body, the second the way the panel extends.
// ppUpLeft lines up the right edges (200 - 150 = 50) above the body (48 - 100 = -52); ppLeftUp
// lines up the bottom edges (96 - 100 = -4). Negative origins are right here, since keeping the
// panel inside the form is left to ClampPopupOrigin.
TEST(PopupPosition, TheEightPositionsBesideTheBody) {
  const TRect body = Rect(0, 48, 200, 96);
  const TSize panel{150, 100};
  const std::map<TPopupPosion, TPoint> expected = {
      {ppUpLeft, {50, -52}},    {ppUpRight, {0, -52}},    {ppDownLeft, {50, 96}},
      {ppDownRight, {0, 96}},   {ppLeftUp, {-150, -4}},   {ppLeftDown, {-150, 48}},
      {ppRightUp, {200, -4}},   {ppRightDown, {200, 48}},
  };
  for (const auto& [pos, at] : expected) {
    SCOPED_TRACE(pos);
    EXPECT_EQ(PopupOrigin(pos, body, panel), at);
  }
}

TEST(PopupPosition, APanelStaysInsideTheFormsClientArea) {
  struct Case {
    TPoint origin;
    TSize client;
    TPoint expected;
  };
  const TSize panel{150, 100};
  const std::vector<Case> cases = {
      {{210, 148}, {400, 300}, {210, 148}},  // fits
      {{210, 148}, {300, 300}, {150, 148}},  // right edge meets the client edge
      {{-5, 148}, {300, 300}, {0, 148}},     // X below 0
      {{10, 250}, {300, 300}, {10, 200}},    // bottom edge meets the client edge
      {{10, -52}, {300, 300}, {10, 0}},      // Y below 0
      {{-5, -5}, {100, 50}, {0, 0}},         // below 0 wins over the far edge
  };
  // The furthest origin is client minus panel, 300 - 150 = 150 across and 300 - 100 = 200 down.
  // The last case needs the limit at 0 applied after that one: 100 - 150 = -50 would otherwise put
  // the panel's top-left corner out of view.
  for (const Case& c : cases) {
    EXPECT_EQ(ClampPopupOrigin(c.origin, panel, c.client), c.expected)
        << c.origin.X << "," << c.origin.Y;
  }
}

TEST(PopupSize, AutoWidthIsMarginsLargestExtentPaddingAndBorderWithinTheConstraints) {
  FakeHost host;
  TTvMenus menus{&host};
  MakePlain(menus);
  TTvMenuItem* a = menus.Add();
  TTvMenuItem* b = menus.Add();
  TTvMenuItem* hidden = menus.Add();
  hidden->SetVisible(false);
  // The hidden item has by far the largest extent, so counting it would show at once in the width.
  // Looking up with at() throws for an item that is not in the map.
  const std::map<TTvMenuItem*, int> extents = {{a, 80}, {b, 120}, {hidden, 500}};
  auto measure = [&](TTvMenuItem& item) { return extents.at(&item); };

  TMenuContainer& c = menus.MenuContainer();
  c.Margins().SetLeft(3);
  c.Margins().SetRight(5);
  c.Margins().SetTop(3);
  c.Margins().SetBottom(5);
  c.Padding().SetLeft(2);
  c.Padding().SetRight(4);
  c.Border().SetWidth(1);
  c.SetItemAlign(miaBottom);
  ChangeLog log;
  log.Watch(menus);

  TSize s = PopupPanelSize(menus, measure);
  // 3 + 5 margins, 120, 2 + 4 padding, 1 + 1 border.
  EXPECT_EQ(s.cx, 136);
  // Laid out top-down: 3 margin + 1 border + two 48-pixel items + 1 border, + 5 margin.
  EXPECT_EQ(s.cy, 106);
  // The call lays the menus out at the size it returns. The stacking of miaBottom must be back in
  // place afterwards, and the change handler must still be set although it was not called.
  EXPECT_EQ(menus.ViewRect().Bottom, 106);
  EXPECT_EQ(c.ItemAlign(), miaBottom);
  EXPECT_TRUE(log.calls.empty());
  ASSERT_TRUE(static_cast<bool>(menus.OnMenusChange));

  // The maximum cuts the computed 136 down to 100. Setting it to 0 lifts that limit again, so that
  // the minimum of 150 can then raise the 136.
  c.Constraints().SetMaxWidth(100);
  EXPECT_EQ(PopupPanelSize(menus, measure).cx, 100);
  c.Constraints().SetMaxWidth(0);
  c.Constraints().SetMinWidth(150);
  EXPECT_EQ(PopupPanelSize(menus, measure).cx, 150);

  // Without AutoWidth and AutoHeight the container's size stands.
  c.SetAutoWidth(false);
  // The minimum width of 150 is still set, so the width chosen below, 170, lies above it and comes
  // back unchanged.
  c.SetAutoHeight(false);
  c.SetWidth(170);
  c.SetHeight(90);
  EXPECT_EQ(PopupPanelSize(menus, measure), (TSize{170, 90}));
}

// For items side by side the measured extent counts as a height, and the width comes from the
// layout: two items of 48 plus the right margin of 7 make 103. The alignment miaRight must survive
// the call, as miaBottom does in the vertical case.
TEST(PopupSize, HorizontalStackingMeasuresHeightsAndGrowsToTheRight) {
  FakeHost host;
  TTvMenus menus{&host};
  MakePlain(menus);
  menus.Add();
  menus.Add();
  TMenuContainer& c = menus.MenuContainer();
  c.SetItemAlign(miaRight);
  c.Margins().SetTop(1);
  c.Margins().SetBottom(1);
  c.Margins().SetRight(7);
  c.Constraints().SetMaxHeight(30);
  const TSize s = PopupPanelSize(menus, [](TTvMenuItem&) { return 40; });
  EXPECT_EQ(s.cy, 30);        // 1 + 40 + 1, capped
  EXPECT_EQ(s.cx, 96 + 7);    // laid out left to right, + the right margin
  EXPECT_EQ(menus.ViewRect().Right, 103);
  EXPECT_EQ(c.ItemAlign(), miaRight);
}

}  // namespace
}  // namespace corvell
