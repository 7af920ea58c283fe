// The main window's layout arithmetic and the bar search of the bounds export.
#include <gtest/gtest.h>

#include "mainwindow/mainframeexports.h"
#include "mainwindow/mainframelayout.h"

namespace corvell {
namespace {

// Each expected corner is the work area's corner plus half the space left over: for A01, x is 100
// + (1600 - 1010) / 2 = 395 and y is 50 + (900 - 688) / 2 = 156. A02 and A03 use the taller 720
// window, so y becomes 50 + 90 = 140. In the last row the window is larger than the work area, so
// centring would give -105 and -44, and both are raised to 0.
TEST(MainFrameLayout, CreationBoundsCentreOnTheWorkArea) {
  struct Case {
    const char* frame;
    win::TRect workArea;
    win::TRect bounds;
  };
  const Case cases[] = {
      {"A01", win::Bounds(100, 50, 1600, 900), win::Bounds(395, 156, 1010, 688)},
      {"A02", win::Bounds(100, 50, 1600, 900), win::Bounds(395, 140, 1010, 720)},
      {"A03", win::Bounds(100, 50, 1600, 900), win::Bounds(395, 140, 1010, 720)},
      {"", win::Bounds(0, 0, 800, 600), win::Bounds(0, 0, 1010, 688)},  // never left of or above 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frame);
    EXPECT_EQ(CreationBounds(c.frame, c.workArea), c.bounds);
  }
}

// In a 100 by 80 window the border covers x 0 to 2 and 97 to 99, and y 0 to 2 and 77 to 79. The
// rows test both sides of each limit: 97 still hits while 96 does not, and 3,3 is already inside.
// Points outside the window, such as x = 100 or y = 80, give -1 as the interior does.
TEST(MainFrameLayout, FrameHitTestOfTheThreePixelBorder) {
  struct Case {
    int x, y, code;
  };
  const Case cases[] = {
      {0, 0, kHitTopLeft},     {2, 2, kHitTopLeft},      {99, 79, kHitBottomRight}, {97, 77, kHitBottomRight},
      {99, 0, kHitTopRight},   {0, 79, kHitBottomLeft},  {50, 0, kHitTop},          {50, 2, kHitTop},
      {0, 40, kHitLeft},       {99, 40, kHitRight},      {97, 40, kHitRight},       {50, 79, kHitBottom},
      {3, 3, -1},              {96, 40, -1},             {50, 40, -1},              {-1, 5, -1},
      {100, 5, -1},            {5, 80, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    EXPECT_EQ(FrameHitTest(100, 80, win::Point(c.x, c.y), kWindowStateNormal), c.code);
  }
  // No hit while maximised.
  EXPECT_EQ(FrameHitTest(100, 80, win::Point(0, 0), kWindowStateMaximized), -1);
  EXPECT_EQ(FrameHitTest(100, 80, win::Point(50, 79), kWindowStateMaximized), -1);
}

// A corner code gives two edge bits joined together, a side code gives one. The -1 of a missed hit
// test maps to no edges and the plain arrow, so its result can be passed on without a check first.
TEST(MainFrameLayout, HitCodesGiveEdgesAndCursors) {
  EXPECT_EQ(EdgesOfHitCode(kHitTopLeft), kEdgeTop | kEdgeLeft);
  EXPECT_EQ(EdgesOfHitCode(kHitBottomRight), kEdgeBottom | kEdgeRight);
  EXPECT_EQ(EdgesOfHitCode(kHitRight), kEdgeRight);
  EXPECT_EQ(EdgesOfHitCode(-1), 0u);
  EXPECT_EQ(CursorOfHitCode(kHitLeft), TSizingCursor::WestEast);
  EXPECT_EQ(CursorOfHitCode(kHitBottom), TSizingCursor::NorthSouth);
  EXPECT_EQ(CursorOfHitCode(kHitTopLeft), TSizingCursor::NorthWestSouthEast);
  EXPECT_EQ(CursorOfHitCode(kHitBottomLeft), TSizingCursor::NorthEastSouthWest);
  EXPECT_EQ(CursorOfHitCode(-1), TSizingCursor::Arrow);
  // The hit code is added to the command base as a number, so renumbering the hit codes would
  // change the sizing command that results.
  EXPECT_EQ(kSysCommandSizeBase + kHitLeft, 61441);
}

// The list width is capped at 300 and smaller widths pass unchanged. The help splitter does not
// cap: it refuses a position outright, with 172 the last one accepted.
TEST(MainFrameLayout, SplitterLimits) {
  EXPECT_EQ(LimitLeftListWidth(400), 300);
  EXPECT_EQ(LimitLeftListWidth(300), 300);
  EXPECT_EQ(LimitLeftListWidth(250), 250);
  EXPECT_TRUE(HelpSplitterAccepts(172));
  EXPECT_FALSE(HelpSplitterAccepts(173));
  EXPECT_FALSE(HelpSplitterAccepts(400));
}

TEST(MainFrameLayout, StatusLabelsOfAResize) {
  struct Case {
    const char* name;
    bool about, telMe, reg, pop;
    int aboutLeft, telMeLeft, regLeft, popLeft, imgLeft;
  };
  // Window 1000 wide; widths: about 30, telMe 100, reg 60, pop 50, image 16.
  const Case cases[] = {
      {"about only", true, false, false, false, 945, 815, 855, 0, 0},
      {"telephone", true, true, false, false, 945, 815, 725, 0, 0},
      {"telephone and registration", true, true, true, false, 945, 815, 725, 0, 0},
      {"USB key", true, false, true, true, 945, 739, 764, 869, 851},
      {"USB key and telephone", true, true, true, true, 945, 739, 649, 869, 851},
      {"nothing shown", false, false, true, false, 945, 815, 915, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TStatusLabels l;
    l.about = {c.about, 0, 5, 30};
    l.telMe = {c.telMe, 0, 0, 100};
    l.reg = {c.reg, 0, 0, 60};
    l.popQelvar = {c.pop, 0, 0, 50};
    l.imgPopQelvar = {c.pop, 0, 0, 16};
    l.appStatusBar = {true, 0, 0, 40};
    LayoutStatusLabels(1000, l);
    EXPECT_EQ(l.about.left, c.aboutLeft);
    EXPECT_EQ(l.telMe.left, c.telMeLeft);
    EXPECT_EQ(l.reg.left, c.regLeft);
    // Only the about label was given a top of 5, so these two checks show that the others take
    // their top from it.
    EXPECT_EQ(l.telMe.top, 5);
    EXPECT_EQ(l.reg.top, 5);
    if (c.pop) {
      EXPECT_EQ(l.popQelvar.left, c.popLeft);
      EXPECT_EQ(l.imgPopQelvar.left, c.imgLeft);
    }
    EXPECT_EQ(l.appStatusBar.left, 945);
  }
}

TEST(MainFrameLayout, MenuRightMergin) {
  struct Case {
    int mergin, listWidth, tag;
    TMenuMerginLayout result;
  };
  // The tag remembers the list width from before the margin was added. The first call with margin
  // 10 stores 195 and widens to 205; the second finds 195 in the tag and gives 205 again, not 215.
  // Without a positive margin the remembered width comes back, as with 200 and 181, but the larger
  // tags 250 and 300 give 195 while staying in the tag.
  const Case cases[] = {
      {0, 205, 200, {false, 200, 200}},
      {0, 205, 300, {false, 195, 300}},
      {-3, 205, 181, {false, 181, 181}},
      {0, 205, 250, {false, 195, 250}},
      {10, 195, 0, {true, 205, 195}},    // first time: added, old width kept
      {10, 205, 195, {true, 205, 195}},  // again: added only once
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mergin << " " << c.tag);
    const TMenuMerginLayout r = LayoutMenuRightMergin(c.mergin, c.listWidth, c.tag);
    EXPECT_EQ(r.shown, c.result.shown);
    EXPECT_EQ(r.listWidth, c.result.listWidth);
    EXPECT_EQ(r.tag, c.result.tag);
  }
}

TEST(MainFrameLayout, StatusTextAndValues) {
  struct Case {
    const char* text;
    int panel;
    const char* rest;
  };
  // The text splits at the first bar, so "5|a|b" keeps "a|b". Numbers count from 1 and panels from
  // 0; a number without a panel, or one that can't be read, gives -1 but still yields the text.
  const Case cases[] = {{"3|x", 2, "x"}, {"1|abc", 0, "abc"}, {"2|", 1, ""},  {"5|a|b", 4, "a|b"},
                        {"7|x", -1, "x"}, {"0|x", -1, "x"},   {"x|y", -1, "y"}, {"", -1, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const TStatusText st = ParseStatusText(c.text);
    EXPECT_EQ(StatusPanelIndex(st.number), c.panel);
    EXPECT_EQ(st.text, c.rest);
  }
  EXPECT_EQ(IntValueOf("-15", 0), -15);
  // The whole string has to be a number: trailing letters give the default, not the leading
  // digits.
  EXPECT_EQ(IntValueOf("15s", 3), 3);
}

TEST(MainFrameLayout, BarSearchPrefersTheChannelBar) {
  // Both bars hold an item of this name in different case, so the first search shows both the
  // order and the case-blind match. Item rectangles are relative to their bar's origin: 10,20
  // added to 5,5,25,15 gives 15,25,35,35.
  const TBarItems channel{win::Point(10, 20), {{"Home", win::Rect(0, 0, 5, 5)}, {"Msg", win::Rect(5, 5, 25, 15)}}};
  const TBarItems tool{win::Point(300, 2), {{"msg", win::Rect(1, 1, 2, 2)}, {"Tool", win::Rect(0, 0, 10, 10)}}};
  win::TRect r;
  EXPECT_EQ(FindBarItemBounds(channel, tool, "MSG", r), 0);
  EXPECT_EQ(r, win::Rect(15, 25, 35, 35));
  EXPECT_EQ(FindBarItemBounds(channel, tool, "tool", r), 0);
  EXPECT_EQ(r, win::Rect(300, 2, 310, 12));
  // A name in neither bar returns 2, as do two empty bars; 0 means found.
  EXPECT_EQ(FindBarItemBounds(channel, tool, "none", r), 2);
  EXPECT_EQ(FindBarItemBounds({}, {}, "Msg", r), 2);
}

}  // namespace
}  // namespace corvell
