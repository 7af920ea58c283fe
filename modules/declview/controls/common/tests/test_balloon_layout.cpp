// The balloon's layout, computed with a measuring callback instead of a font.
#include "controls/common/BalloonLayout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dunmere {
namespace {

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so "é", two bytes long,
// counts as one. A stray continuation byte counts as nothing.
size_t CodePoints(std::string_view s) {
  size_t n = 0;
  for (char c : s)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

// Giving each character the same width makes the expected line breaks plain arithmetic,
// independent of installed fonts.
TMeasureText PerChar(double px) {
  return [px](std::string_view s) { return px * static_cast<double>(CodePoints(s)); };
}

std::string Repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// The default target is narrower than the balloon's default width of 292, and its bottom at 124
// leaves ample room below on a screen 1000 high.
TBalloonRequest Request(std::string_view text, win::TRect target = win::Bounds(100, 100, 120, 24)) {
  TBalloonRequest r;
  r.Text = text;
  r.LineHeight = 20;
  r.Target = target;
  r.ScreenHeight = 1000;
  return r;
}

std::vector<size_t> LineLengths(const TBalloonLayout& l) {
  std::vector<size_t> out;
  for (const std::string& s : l.Lines) out.push_back(CodePoints(s));
  return out;
}

TEST(BalloonLayout, OneLineIsTheLinePlusMarginsPlusArrow) {
  const TBalloonStyle style;
  const TBalloonLayout l = LayoutBalloon(Request("请输入金额"), style, PerChar(14));
  ASSERT_EQ(l.Lines, std::vector<std::string>{"请输入金额"});
  EXPECT_EQ(l.LineHeight, 20);
  EXPECT_EQ(l.BlockHeight, 20 + 12);
  EXPECT_EQ(l.Height, 20 + 12 + 7);
  // The default width applies because the target is only 120 wide. The text width is 24 less, a
  // margin of 12 on each side.
  EXPECT_EQ(l.Width, 292);
  EXPECT_EQ(l.TextWidth, 268);
}

TEST(BalloonLayout, AWideTargetWidensTheBalloonForGood) {
  TBalloonStyle style;
  TBalloonLayout l = LayoutBalloon(Request("x", win::Bounds(0, 0, 400, 20)), style, PerChar(14));
  EXPECT_EQ(l.Width, 400);
  EXPECT_EQ(l.TextWidth, 376);
  // LayoutBalloon takes the style as the minimum width, so carrying the result over is what keeps
  // the second, 100-wide target from shrinking the balloon.
  style.Width = l.Width;  // what the balloon keeps
  l = LayoutBalloon(Request("x", win::Bounds(0, 0, 100, 20)), style, PerChar(14));
  EXPECT_EQ(l.Width, 400);
}

TEST(BalloonLayout, LinesBreakByCharacterAtTheTextWidth) {
  struct Row {
    const char* name;
    std::string text;
    double px;
    std::vector<size_t> lines;
  };
  // Each row has the text width 268, so 40 characters of 14 pixels split into 19 + 19 + 2, and the
  // 30 of the second row into 19 + 11.
  const Row rows[] = {
      // 19 x 14 = 266 fits in 268, the 20th would make 280
      {"narrow", Repeat("字", 40), 14, {19, 19, 2}},
      {"ascii and spaces count alike", Repeat("a b", 10), 14, {19, 11}},
      // 4 x 67 = 268 exactly: the fourth character is taken and ends the line
      {"exact width", Repeat("宽", 9), 67, {4, 4, 1}},
      // a character wider than the text width ends the text; nothing after it is shown
      {"too wide", "abc", 300, {}},
      {"empty", "", 14, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const TBalloonLayout l = LayoutBalloon(Request(row.text), TBalloonStyle{}, PerChar(row.px));
    EXPECT_EQ(LineLengths(l), row.lines);
  }
}

TEST(BalloonLayout, TextBlockHeightCountsLineSpacingBetweenLines) {
  const TBalloonLayout l = LayoutBalloon(Request(Repeat("字", 40)), TBalloonStyle{}, PerChar(14));
  // Three lines of 20, vertical margins of 12 in total and two gaps of 4 make 80; the arrow's 7
  // brings the height to 87.
  EXPECT_EQ(l.BlockHeight, 3 * 20 + 12 + 2 * 4);
  EXPECT_EQ(l.Height, l.BlockHeight + 7);
  // Without lines there is no spacing to count either, which leaves the two margins of 6.
  const TBalloonLayout none = LayoutBalloon(Request(""), TBalloonStyle{}, PerChar(14));
  EXPECT_EQ(none.BlockHeight, 12);
}

TEST(BalloonLayout, NoCharacterIsSplitAndMalformedBytesAreKept) {
  // 1-, 2-, 3- and 4-byte characters, 4 characters per line
  const std::string text = "aé中😀aé中😀z";
  // TakeHintLine cuts the returned line off the front of this view, so successive calls walk
  // through the text.
  std::string_view rest = text;
  EXPECT_EQ(TakeHintLine(rest, 4 * 10, PerChar(10)), "aé中😀");
  EXPECT_EQ(TakeHintLine(rest, 4 * 10, PerChar(10)), "aé中😀");
  EXPECT_EQ(rest, "z");
  // malformed bytes are taken one at a time, never dropped (measured here by bytes)
  const TMeasureText perByte = [](std::string_view s) { return 10.0 * static_cast<double>(s.size()); };
  // A continuation byte without a lead, then the first two bytes of a three-byte character.
  // CodePoints would count the first as zero width, hence the measure by bytes.
  std::string_view stray = "\x80\xE4\xB8";
  EXPECT_EQ(TakeHintLine(stray, 10, perByte), "\x80");
  EXPECT_EQ(TakeHintLine(stray, 10, perByte), "\xE4");
  EXPECT_EQ(TakeHintLine(stray, 10, perByte), "\xB8");
  EXPECT_TRUE(stray.empty());
}

TEST(BalloonLayout, DirectionAndPlaces) {
  struct Row {
    const char* name;
    int bottom;
    bool follow;
    uint8_t gap, shift;
    TBalloonDirection direction;
    win::TPoint place, finalPlace;
  };
  // a one-line balloon: H 32, height 39; target left 50, top bottom - 24
  const Row rows[] = {
      {"room below", 300, false, 0, 0, bdBelow, {50, 300}, {50, 300}},
      {"room below, gap and shift", 300, false, 8, 2, bdBelow, {50, 308}, {48, 308}},
      {"near the screen bottom", 590, false, 0, 0, bdAbove, {50, 590 - 24 - 39}, {50, 590 - 24 - 39}},
      {"just fits", 561, false, 0, 0, bdBelow, {50, 561}, {50, 561}},
      {"gap makes it not fit", 561, false, 1, 0, bdAbove, {50, 537 - 39 - 1}, {50, 537 - 39 - 1}},
      {"following", 300, true, 2, 3, bdAbove, {50, 276 - 39 - 2}, {47, 276 - 39 - 2}},
  };
  // The balloon goes below if bottom, gap and height fit the screen: 561 + 39 is exactly 600 and
  // fits, while a gap of 1 makes 601 and puts it above. Follow puts it above even with room below.
  // The shift shows in the final place alone: 50 becomes 47 for a shift of 3.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TBalloonRequest r = Request("x", win::Rect(50, row.bottom - 24, 170, row.bottom));
    r.ScreenHeight = 600;
    r.Follow = row.follow;
    r.Gap = row.gap;
    r.Shift = row.shift;
    const TBalloonLayout l = LayoutBalloon(r, TBalloonStyle{}, PerChar(14));
    EXPECT_EQ(l.Direction, row.direction);
    EXPECT_EQ(l.Place, row.place);
    EXPECT_EQ(l.FinalPlace, row.finalPlace);
  }
}

TEST(BalloonLayout, ReplacingFollowsTheNewRectangle) {
  const win::TRect moved = win::Rect(200, 100, 320, 124);
  // The shift is already applied here: x is 200 - 2. Below, y is the target's bottom plus the gap;
  // above, it is the top less height and gap, 100 - 39 - 8 = 53.
  EXPECT_EQ(BalloonPlaceFor(moved, bdBelow, 39, 0, 2), (win::TPoint{198, 124}));
  EXPECT_EQ(BalloonPlaceFor(moved, bdAbove, 39, 8, 2), (win::TPoint{198, 100 - 39 - 8}));
}

TEST(BalloonLayout, LineRectanglesAboveAndBelow) {
  const TBalloonStyle style;
  TBalloonLayout l = LayoutBalloon(Request(Repeat("字", 40)), style, PerChar(14));
  ASSERT_EQ(l.Lines.size(), 3u);
  // Set by hand, since this target has room below and the rectangles depend on the layout's
  // direction.
  l.Direction = bdAbove;
  EXPECT_EQ(BalloonLineRect(l, style, 0), win::Bounds(12, 6, 268, 24));
  EXPECT_EQ(BalloonLineRect(l, style, 1), win::Bounds(12, 30, 268, 24));
  EXPECT_EQ(BalloonLineRect(l, style, 2), win::Bounds(12, 6 + 40 + 4, 268, 24));  // one spacing higher
  l.Direction = bdBelow;
  // Below the control the arrow's 7 rows come first, so each rectangle moves down by 7: 6 becomes
  // 13, and 50 becomes 57.
  EXPECT_EQ(BalloonLineRect(l, style, 0), win::Bounds(12, 13, 268, 24));
  EXPECT_EQ(BalloonLineRect(l, style, 2), win::Bounds(12, 6 + 40 + 4 + 7, 268, 24));
}

}  // namespace
}  // namespace dunmere
