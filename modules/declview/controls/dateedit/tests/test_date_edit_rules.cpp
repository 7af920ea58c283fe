#include "controls/dateedit/DateEditRules.h"

#include <gtest/gtest.h>

#include <string>

namespace dunmere {
namespace {

TEST(DateEditRules, NormalisationByCalendarMode) {
  struct Row {
    TCalendarMode mode;
    const char* typed;
    const char* normalised;
    const char* shown;  // "" when the text is cleared on leaving
  };
  const Row rows[] = {
      {cmMonths, "2024年5", "2024-5-01", "2024.5"},
      {cmMonths, "2024.12", "2024-12-01", "2024.12"},
      {cmDays, "2024/5/6", "2024-5-6", "2024.5.6"},
      {cmDays, "2024-05-06 abc", "2024-05-06", "2024.5.6"},  // the dashes stop at 2
      {cmDays, "2024年5月6日", "2024-5-6", "2024.5.6"},       // one dash per character
      {cmDays, "  2024.5.6", "2024-5-6", "2024.5.6"},         // no dash before the first digit
      {cmDays, "abc", "", ""},
      {cmDays, "2024//5", "2024--5", ""},
      {cmDays, "2024-2-30", "2024-2-30", ""},
      {cmYears, "2024", "2024-01-01", "2024"},
      {cmYears, "2024年", "2024-01-01", "2024"},
      {cmYears, "", "-01-01", ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.typed);
    EXPECT_EQ(NormalizedDateText(r.typed, r.mode), r.normalised);
    win::TDateTime d = 0;
    const bool ok = TryNormalizedTextToDate(r.typed, r.mode, d);
    EXPECT_EQ(ok ? win::FormatDateTime(DateFmtOf(r.mode), d) : std::string(), r.shown);
  }
  EXPECT_EQ(DigitsWithDashes("a1b2c3d4", 2), "1-2-34");
  EXPECT_EQ(DigitsWithDashes("12\xE5", 2), "12-");  // a cut-off character counts once
}

TEST(DateEditRules, PopupPlacement) {
  const win::TRect screen = win::Rect(0, 0, 1000, 700);
  const win::TSize popup{317, 271};
  struct Row {
    win::TRect control;
    win::TPoint place;
  };
  const Row rows[] = {
      {win::Rect(100, 100, 250, 128), {100, 129}},   // below
      {win::Rect(800, 100, 950, 128), {683, 129}},   // moved left to the right edge
      {win::Rect(-40, 100, 110, 128), {0, 129}},     // a negative left becomes 0
      {win::Rect(100, 650, 250, 678), {100, 378}},   // above at top - height - 1
      {win::Rect(100, 400, 250, 428), {100, 429}},   // 429 + 271 = 700 still fits
      {win::Rect(100, 401, 250, 429), {100, 129}},
  };
  for (const Row& r : rows) EXPECT_EQ(PopupPlace(r.control, popup, screen), r.place);
  // a pop-up wider than the screen ends at 0
  EXPECT_EQ(PopupPlace(win::Rect(10, 10, 20, 20), {1200, 10}, screen).X, 0);
}

TEST(DateEditRules, CircleBoxAndSamples) {
  EXPECT_STREQ(CircleSampleText(cmDays), "29日");
  EXPECT_STREQ(CircleSampleText(cmMonths), "12月");
  EXPECT_STREQ(CircleSampleText(cmYears), "9999");
  EXPECT_STREQ(DateFmtOf(cmDays), "yyyy.m.d");
  EXPECT_STREQ(DateFmtOf(cmMonths), "yyyy.m");
  EXPECT_STREQ(DateFmtOf(cmYears), "yyyy");
  // a day cell 38 x 29: inset 36 x 27, sample 20 + 12 = 32 wide, then 27 x 27
  EXPECT_EQ(CalendarCircleBox(win::Rect(5, 0, 43, 29), 20), win::Rect(10, 1, 37, 28));
  // a month cell 66 x 58: inset 64 x 56, narrowed to 40, then 40 x 40 centred vertically
  EXPECT_EQ(CalendarCircleBox(win::Rect(0, 0, 66, 58), 28), win::Rect(13, 9, 53, 49));
  // a narrow cell keeps its width and is squared on its height
  EXPECT_EQ(CalendarCircleBox(win::Rect(0, 0, 20, 30), 30), win::Rect(1, 6, 19, 24));
}

}  // namespace
}  // namespace dunmere
