#include "guide/guidelayout.h"

#include <gtest/gtest.h>

namespace corvell {

void PrintTo(const TGuideRect& r, std::ostream* os) {
  *os << "(" << r.X << ", " << r.Y << ", " << r.Width << ", " << r.Height << ")";
}

namespace {

constexpr int kW = 1000, kH = 800;      // guide area
constexpr int kBoxW = 300, kBoxH = 200;  // message box content
constexpr int kPtrW = 60, kPtrH = 40;    // pointer content

TEST(GuideLayoutPointer, QuartersAndShiftLimit) {
  struct Case {
    const char* name;
    TGuideRect target;
    bool mirrored, flipped;
    TGuideRect pointer;
  } cases[] = {
      // Lower right: mirrored and flipped, above and left of the target; pulled left by the
      // gap to the nominal box's right edge (650).
      {"lower right", {700, 600, 50, 30}, true, true, {650, 560, 60, 40}},
      // Pulled left, but by no more than to the target's left edge.
      {"lower right, limited", {900, 600, 20, 30}, true, true, {840, 560, 60, 40}},
      // Upper left: neither; pushed right by no more than to the target's right edge.
      {"upper left, limited", {100, 100, 50, 30}, false, false, {150, 130, 60, 40}},
      // Near the nominal box: no shift.
      {"upper left, no gap", {300, 100, 100, 30}, false, false, {350, 130, 60, 40}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TPointerPlacement p = PlacePointer(c.target, kW, kH, kBoxW, kBoxH, kPtrW, kPtrH);
    EXPECT_EQ(p.Mirrored, c.mirrored);
    EXPECT_EQ(p.Flipped, c.flipped);
    EXPECT_EQ(p.Rect, c.pointer);
  }
}

TEST(GuideLayoutBox, MeetsThePointerAndStaysInside) {
  const TGuideRect content{10, 12, 300, 200};  // inside a 320 × 226 picture: borders 10, 12, 10, 14
  // Lower right target: the box lies above and left of the pointer.
  const TPointerPlacement lr = PlacePointer({700, 600, 50, 30}, kW, kH, 300, 200, kPtrW, kPtrH);
  TMessageBoxPlacement m = PlaceMessageBox(320, 226, content, {}, kW, kH, false, lr);
  EXPECT_EQ(m.Content, (TGuideRect{350, 360, 300, 200}));
  EXPECT_LE(m.Content.X + m.Content.Width, lr.Rect.X);
  EXPECT_LE(m.Content.Y + m.Content.Height, lr.Rect.Y);
  EXPECT_EQ(m.Box, (TGuideRect{340, 348, 320, 226}));

  // Near the bottom: moved up so that the bottom border ends at the area's edge.
  TPointerPlacement down;
  down.Rect = {100, 700, 60, 40};
  m = PlaceMessageBox(320, 226, content, {}, kW, kH, false, down);
  EXPECT_EQ(m.Box.Y + m.Box.Height, kH);
  EXPECT_EQ(m.Content, (TGuideRect{160, kH - 14 - 200, 300, 200}));

  // Above the top and past the right: moved down and left, borders included.
  TPointerPlacement up;
  up.Flipped = true;
  up.Rect = {900, 30, 60, 40};
  m = PlaceMessageBox(320, 226, content, {}, kW, kH, false, up);
  EXPECT_EQ(m.Box, (TGuideRect{kW - 320, 0, 320, 226}));

  // No highlighted area: centred; the message margins widen the content.
  m = PlaceMessageBox(320, 226, content, {-2, -2, 2, 2}, kW, kH, true, up);
  EXPECT_EQ(m.Content, (TGuideRect{348, 298, 304, 204}));
  EXPECT_EQ(m.Box, (TGuideRect{340, 288, 320, 226}));
}

TEST(GuideLayoutBox, TitleMessageAndScrollBar) {
  const TGuideRect content{100, 100, 300, 200};
  const TGuideEdges margins{-5, -5, 5, 5};  // the content is the text area widened by 5
  EXPECT_EQ(TitleWrapRect(content, margins, {1, 2, -1, 0}), (TGuideRect{106, 107, 288, 188}));
  const TMessageLayout l = LayoutMessage(content, margins, {1, 2, -1, 0}, 2, 16, {2, 0, -20, 0}, {0, 0, 18, 0},
                                         {12, 14}, {12, 14}, {8, 20});
  EXPECT_EQ(l.TextArea, (TGuideRect{105, 105, 290, 190}));
  EXPECT_EQ(l.Title, (TGuideRect{106, 107, 288, 32}));
  EXPECT_EQ(l.Message, (TGuideRect{107, 140, 268, 155}));
  EXPECT_EQ(l.ScrollBar, (TGuideRect{107, 140, 286, 155}));
  EXPECT_EQ(l.PageUp, (TGuideRect{380, 140, 12, 14}));     // the bar's right top
  EXPECT_EQ(l.PageDown, (TGuideRect{380, 280, 12, 14}));   // the bar's right bottom
  EXPECT_EQ(l.ThumbLowest, 155);
  EXPECT_EQ(l.ThumbHighest, 259);
  EXPECT_EQ(l.Thumb, (TGuideRect{382, 155, 8, 20}));
  EXPECT_GE(l.ThumbLowest, l.PageUp.Y + l.PageUp.Height);
  EXPECT_LE(l.ThumbHighest + l.Thumb.Height, l.PageDown.Y);

  // Without a title the message starts at the text area.
  const TMessageLayout n = LayoutMessage(content, margins, {1, 2, -1, 0}, 0, 16, {}, {}, {12, 14}, {12, 14}, {8, 20});
  EXPECT_EQ(n.Title, TGuideRect{});
  EXPECT_EQ(n.Message, n.TextArea);
}

TEST(GuideLayoutWrap, VisibleLines) {
  struct Case {
    int total, lineHeight, height, visible;
  } cases[] = {
      {4, 20, 80, 4},        // fits exactly
      {5, 20, 80, 4},        // one more than fits
      {5, 20, 80 + 14, 5},   // 6 short of the fifth line: the partial line shows
      {6, 20, 80 + 14, 5},
      {6, 20, 80 + 13, 4},   // 7 short: it does not
      {0, 20, 80, 0},
      {3, 20, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.total << " lines of " << c.lineHeight << " in " << c.height);
    EXPECT_EQ(VisibleLineCount(c.total, c.lineHeight, c.height), c.visible);
  }
}

TEST(GuideLayoutScroll, TopThumbAndDrag) {
  // Top line clamps at 0 and total − 1.
  EXPECT_EQ(ScrolledTop(0, -1, 10), 0);
  EXPECT_EQ(ScrolledTop(8, 1, 10), 9);
  EXPECT_EQ(ScrolledTop(9, 1, 10), 9);
  EXPECT_EQ(ScrolledTop(3, 2, 10), 5);

  const int lowest = 100, highest = 200;
  EXPECT_EQ(ThumbTopFor(9, 10, lowest, highest), highest);
  EXPECT_EQ(ThumbTopFor(0, 10, lowest, highest), lowest);
  EXPECT_EQ(ThumbTopFor(1, 10, lowest, highest), lowest + 11);  // 1/9 × 100 = 11.1
  EXPECT_EQ(ThumbTopFor(8, 10, lowest, highest), lowest + 88);  // 8/9 × 100 = 88.9
  for (int top = 0; top < 9; ++top) EXPECT_LT(ThumbTopFor(top, 10, lowest, highest), highest) << top;

  int pos = 0;
  EXPECT_EQ(TopLineForThumb(lowest, lowest, highest, 10, &pos), 0);
  EXPECT_EQ(TopLineForThumb(lowest - 50, lowest, highest, 10, &pos), 0);
  EXPECT_EQ(pos, lowest);
  EXPECT_EQ(TopLineForThumb(highest, lowest, highest, 10, &pos), 9);
  EXPECT_EQ(TopLineForThumb(highest + 50, lowest, highest, 10, &pos), 9);
  EXPECT_EQ(pos, highest);
  EXPECT_EQ(TopLineForThumb(155, lowest, highest, 10), 5);  // 10 × 55/100

  const std::vector<std::string> lines{"a", "b", "c"};
  EXPECT_EQ(VisibleLinesFrom(lines, 1, 3), (std::vector<std::string>{"b", "c", ""}));
  EXPECT_TRUE(VisibleLinesFrom(lines, 0, 0).empty());
}

TEST(GuideLayoutButtons, ContainersCaptionAndHover) {
  const TGuideRect box{50, 60, 320, 220}, msg{70, 90, 200, 100};
  EXPECT_EQ(ButtonContainer(kContainerForm, kW, kH, box, msg), (TGuideRect{0, 0, kW, kH}));
  EXPECT_EQ(ButtonContainer(kContainerMsgBox, kW, kH, box, msg), box);
  EXPECT_EQ(ButtonContainer(kContainerMsgArea, kW, kH, box, msg), msg);
  TButtonState b;
  b.Style.Width = 60;
  b.Style.Height = 20;
  b.Style.VerAlign = 2;
  b.Style.HorAlign = 2;
  b.Style.X = -10;
  b.Style.Y = -8;
  EXPECT_EQ(PlaceButton(b, box), (TGuideRect{50 + 320 - 60 - 10, 60 + 220 - 20 - 8, 60, 20}));
  EXPECT_EQ(CaptionRect({10, 20, 30, 40}), (TGuideRect{6, 18, 34, 42}));

  std::vector<TButtonState> buttons(3);
  for (int i = 0; i < 3; ++i) {
    buttons[i].Enabled = buttons[i].Visible = 1;
    buttons[i].Bounds = {i * 100, 0, 50, 20};
  }
  auto all = [](const TButtonState&) { return true; };
  THoverResult r = HoverTest(buttons, 110, 5, all);
  EXPECT_EQ(r.Index, 1);
  EXPECT_TRUE(r.Changed);
  EXPECT_EQ(buttons[1].State, 1);
  r = HoverTest(buttons, 120, 10, all);  // within the same button
  EXPECT_FALSE(r.Changed);
  buttons[0].State = 2;
  r = HoverTest(buttons, 210, 5, all);  // onto the third: the others back to 0
  EXPECT_EQ(r.Index, 2);
  EXPECT_TRUE(r.Changed);
  EXPECT_EQ(buttons[0].State, 0);
  EXPECT_EQ(buttons[1].State, 0);
  EXPECT_EQ(buttons[2].State, 1);
  // A button that does not take part is not hit.
  r = HoverTest(buttons, 210, 5, [](const TButtonState& x) { return x.Bounds.X != 200; });
  EXPECT_EQ(r.Index, -1);
  EXPECT_TRUE(r.Changed);
  EXPECT_EQ(buttons[2].State, 0);
  r = HoverTest(buttons, 500, 500, all);
  EXPECT_FALSE(r.Changed);
}

}  // namespace
}  // namespace corvell
