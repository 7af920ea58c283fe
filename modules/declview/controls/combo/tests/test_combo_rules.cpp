// The combo box's look, list-width and tooltip rules.
#include "controls/combo/ComboRules.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace dunmere {
namespace {

// An enabled box with an error shows the error colours whether or not the list is dropped, but the
// chevron's direction follows only the dropped state. The apex lies 2 pixels from mid: 12 + 2 = 14
// pointing down, 12 - 2 = 10 pointing up.
TEST(ComboFrameLook, ColoursAndChevronByState) {
  struct Row {
    bool enabled, error, dropped;
    TColor main, light;
    int apexY;
    bool up;
  };
  // client rectangle 120 x 24: mid 12
  const Row rows[] = {
      {true, false, false, clFrameNormal, clFrameNormalLight, 14, false},
      {true, false, true, clFrameHot, clFrameHotLight, 10, true},
      {true, true, false, clFrameError, clFrameErrorLight, 14, false},
      {true, true, true, clFrameError, clFrameErrorLight, 10, true},
      // disabled: the error hint does not count
      {false, true, false, clFrameNormal, clFrameNormalLight, 14, false},
      {false, false, true, clFrameHot, clFrameHotLight, 10, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.enabled << row.error << row.dropped);
    const TComboFrameLook look =
        ComboFrameLook({row.enabled, row.error, row.dropped}, win::Rect(0, 0, 120, 24));
    EXPECT_EQ(look.Main, row.main);
    EXPECT_EQ(look.Light, row.light);
    // The 8 is half of the 17-pixel button, rounded down, so the apex stands at x = 108 in each
    // row.
    EXPECT_EQ(look.ChevronApex, win::Point(120 - 8 - 4, row.apexY));
    EXPECT_EQ(look.ChevronUp, row.up);
    EXPECT_EQ(look.ButtonArea, win::Rect(120 - 17 - 2, 0, 120, 24));
  }
  // an odd height rounds mid down; an offset rectangle keeps its own mid
  EXPECT_EQ(ComboFrameLook({}, win::Rect(0, 0, 80, 21)).ChevronApex, win::Point(68, 12));
  // x = 90 - 12 = 78 and mid = 10 + 20 / 2 = 20, so the apex is at 22. A mid taken from the height
  // alone would give 12.
  EXPECT_EQ(ComboFrameLook({}, win::Rect(10, 10, 90, 30)).ChevronApex, win::Point(78, 22));
}

TEST(ComboListWidth, ItemWithTheMostBytes) {
  struct Row {
    std::vector<std::string> items;
    // Empty for a list without items; a list holding one empty string still has a longest item,
    // index 0.
    std::optional<size_t> longest;
  };
  const Row rows[] = {
      {{"ab", "abcdef", "abc"}, 1},
      {{"abc", "张三"}, 1},     // 4 GBK bytes beat 3
      {{"张三", "abcd"}, 0},    // equally long: the first
      {{"abc", "def"}, 0},
      {{"abc", "😀"}, 1},       // no GBK form: its 4 UTF-8 bytes count
      {{""}, 0},
      {{}, std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.items.size());
    EXPECT_EQ(LongestItemIndex(row.items), row.longest);
  }
  // The same text takes 6 bytes in UTF-8, so 4 shows that the GBK form is counted.
  EXPECT_EQ(ItemByteLength("张三"), 4u);
  EXPECT_EQ(DroppedWidthFor(40), 40 + 17 + 5);
}

TEST(ComboTooltip, Text) {
  const std::string related = "01";
  TComboHintWords plain;
  TComboHintWords withRelated{true, "名称", "代码"};
  // Without the flag the related value is ignored, even when there is one.
  EXPECT_EQ(ComboTooltipText("A", plain, &related), "A");
  EXPECT_EQ(ComboTooltipText("A", withRelated, &related), "名称[A]    代码[01]");
  // The two-part form needs both the flag and a related value; a null pointer falls back to the
  // item text.
  EXPECT_EQ(ComboTooltipText("A", withRelated, nullptr), "A");
  EXPECT_EQ(ComboTooltipText("A", TComboHintWords{true, "", ""}, &related), "[A]    [01]");
}

// The base case meets every condition, and each change breaks just one of them, so a failure names
// the rule concerned.
TEST(ComboTooltip, ShowsOnlyForTheSelectedVisibleLongItem) {
  TComboTooltipCase base;
  base.Selected = true;
  base.DroppedDown = true;
  base.Index = 5;
  base.TopIndex = 2;
  base.DropDownCount = 4;  // rows 2..5 visible
  base.ActiveHintWhenHidden = true;
  // One pixel over the text area is enough; equal widths count as fitting.
  base.TextWidth = 101;
  base.TextAreaWidth = 100;
  EXPECT_TRUE(ComboTooltipShows(base));
  struct Change {
    const char* what;
    void (*apply)(TComboTooltipCase&);
  };
  const Change changes[] = {
      {"not selected", [](TComboTooltipCase& c) { c.Selected = false; }},
      {"list closed", [](TComboTooltipCase& c) { c.DroppedDown = false; }},
      {"below the visible rows", [](TComboTooltipCase& c) { c.Index = 6; }},
      {"above the visible rows", [](TComboTooltipCase& c) { c.Index = 1; }},
      {"option off", [](TComboTooltipCase& c) { c.ActiveHintWhenHidden = false; }},
      {"fits exactly", [](TComboTooltipCase& c) { c.TextWidth = 100; }},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    // A fresh copy keeps one change from leaking into the next.
    TComboTooltipCase c = base;
    change.apply(c);
    EXPECT_FALSE(ComboTooltipShows(c));
  }
  TComboTooltipCase top = base;
  top.Index = 2;
  EXPECT_TRUE(ComboTooltipShows(top));
  // The corner is the given point; the size is the text plus 20 across and 2 down: 80 + 20 = 100
  // and 18 + 2 = 20.
  EXPECT_EQ(ComboTooltipRect(win::Point(300, 200), 80, 18), win::Rect(300, 200, 400, 220));
}

}  // namespace
}  // namespace dunmere
