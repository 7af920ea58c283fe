/*
 * Exercises the calendar's data model without a widget: a date, a calendar mode and a shown page
 * go in, and a grid of ready-made cells comes out. The tests set a date or page and then read the
 * cells, the hover marks or the number of events raised. The order of the calls matters, because
 * the page shown decides which part of a new date counts as a change. Month and year arithmetic,
 * which clamps the day to the target month, is checked at the end.
 */
#include "controls/dateedit/CalendarInfo.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace dunmere {
namespace {

win::TDateTime D(int y, int m, int d) { return win::EncodeDate(y, m, d); }

TEST(CalendarInfo, InitialValues) {
  TCalendarInfo info;
  EXPECT_EQ(info.Date(), MinCalendarDate);
  EXPECT_EQ(info.MonthFmt(), "m月");
  EXPECT_EQ(info.YearFmt(), "yyyy年  ");
  EXPECT_EQ(info.BackColor(), 0xFFFFFF);
  EXPECT_EQ(info.MonthBackColor(), 0xFFFFFF);
  EXPECT_EQ(info.WeekBackColor(), 0xF5F5F5);
  EXPECT_EQ(info.SelectBackColor(), 0xFA8542);
  EXPECT_EQ(info.HoverBackColor(), 0xFAD4B4);
  EXPECT_EQ(info.MonthTextColor(), 0x353535);
  EXPECT_EQ(info.TodayTextColor(), 0xFA8542);
  EXPECT_EQ(info.SelectTextColor(), 0xFFFFFF);
  EXPECT_EQ(info.HoverTextColor(), 0xFFFFFF);
  EXPECT_EQ(info.TodayBackColor(), 0xFFFFFF);
  EXPECT_EQ(info.DayTextColor(), 0x373737);
  EXPECT_EQ(info.OtherDayTextColor(), 0xCCCCCC);
  EXPECT_EQ(info.WeekendTextColor(), 0x727272);
  EXPECT_EQ(info.WeekdayTextColor(), 0x727272);
  EXPECT_EQ(info.CalendarMode(), cmDays);
  EXPECT_EQ(info.ShowMode(), cmDays);
  EXPECT_EQ(info.ColCount(), 7);
  // Six rows are enough for the longest case: with the 1st on a Sunday seven days precede it, and
  // 7 + 31 = 38 of the 42 cells are used.
  EXPECT_EQ(info.RowCount(), 6);
  ASSERT_EQ(info.Cells().size(), 6u);
  EXPECT_EQ(info.Cells()[0].size(), 7u);
}

TEST(CalendarInfo, DayPagesStartOnTheSundayBeforeTheWeeksMonday) {
  struct Row {
    win::TDateTime date;
    win::TDateTime first;
  };
  // The first cell is found by going back from the 1st to the Monday of its week, then one day
  // more. June 1, 2024 is a Saturday: its Monday is May 27, so the page starts on May 26.
  const Row rows[] = {
      {D(2024, 9, 10), D(2024, 8, 25)},  // the 1st a Sunday: a whole row of August
      {D(2024, 7, 20), D(2024, 6, 30)},  // the 1st a Monday
      {D(2024, 6, 1), D(2024, 5, 26)},   // the 1st a Saturday
      {D(2024, 2, 29), D(2024, 1, 28)},  // the 1st a Thursday
  };
  for (const Row& r : rows) {
    TCalendarInfo info;
    info.SetDate(r.date);
    const auto& cells = info.Cells();
    EXPECT_EQ(cells[0][0].Date, r.first);
    int inPeriod = 0, selected = 0;
    for (int row = 0; row < 6; ++row)
      for (int col = 0; col < 7; ++col) {
        const TCalendarData& c = cells[row][col];
        // Dates count in days, so adding the cell's index moves by that many days, across month
        // ends too.
        EXPECT_EQ(c.Date, r.first + row * 7 + col);
        EXPECT_EQ(c.Weekend, col == 0 || col == 6);
        int y, m, d, ry, rm, rd;
        win::DecodeDate(c.Date, y, m, d);
        win::DecodeDate(r.date, ry, rm, rd);
        EXPECT_EQ(c.Caption, std::to_string(d));
        // Comparing the month alone is enough, as 42 consecutive days cannot hold the same month
        // of two years.
        EXPECT_EQ(c.InPeriod, m == rm);
        // The colour follows the period only; neither a weekend nor the selected day changes the
        // stored value.
        EXPECT_EQ(c.FontColor, c.InPeriod ? 0x373737 : 0xCCCCCC);
        EXPECT_EQ(c.FontSize, 9);
        EXPECT_EQ(c.Today, c.Date == win::Date());
        inPeriod += c.InPeriod;
        selected += c.Selected;
        if (c.Selected) { EXPECT_EQ(c.Date, r.date); }
      }
    int ry, rm, rd;
    win::DecodeDate(r.date, ry, rm, rd);
    // The count proves that the whole month fits on the page with no day lost or doubled.
    EXPECT_EQ(inPeriod, win::DaysInMonth(ry, rm));
    EXPECT_EQ(selected, 1);
  }
  TCalendarInfo info;
  info.SetDate(win::Date());
  int today = 0;
  for (const auto& row : info.Cells())
    for (const TCalendarData& c : row) today += c.Today;
  EXPECT_EQ(today, 1);
}

TEST(CalendarInfo, DayCellsCarryHolidayFlags) {
  TCalendarInfo info;
  info.SetDate(D(2024, 2, 15));
  // Searches the page now built, so a date has to lie on the page of the last SetDate. A missing
  // date throws instead of letting an expectation pass on a wrong cell.
  auto find = [&](win::TDateTime d) -> const TCalendarData& {
    for (const auto& row : info.Cells())
      for (const TCalendarData& c : row)
        if (c.Date == d) return c;
    throw std::runtime_error("no cell");
  };
  // February 10, 2024 is the lunar New Year's Day and the 9th its eve; both carry the lunar flag
  // and not the one for fixed dates.
  EXPECT_TRUE(find(D(2024, 2, 10)).LunarHoliday);
  EXPECT_TRUE(find(D(2024, 2, 9)).LunarHoliday);
  EXPECT_FALSE(find(D(2024, 2, 10)).Holiday);
  // The page of February 2024 runs from January 28 to March 9, so March 5 can be looked up without
  // another SetDate.
  EXPECT_FALSE(find(D(2024, 3, 5)).LunarHoliday);
  EXPECT_FALSE(find(D(2024, 3, 5)).Holiday);
  info.SetDate(D(2024, 10, 8));
  // October 1 is a holiday of the solar calendar, so here the two flags are the other way round.
  EXPECT_TRUE(find(D(2024, 10, 1)).Holiday);
  EXPECT_FALSE(find(D(2024, 10, 1)).LunarHoliday);
  info.SetDate(D(2024, 9, 8));
  // The Mid-Autumn Festival of 2024 falls on September 17.
  EXPECT_TRUE(find(D(2024, 9, 17)).LunarHoliday);
}

TEST(CalendarInfo, MonthAndYearPages) {
  TCalendarInfo info;
  info.SetDate(D(2024, 1, 31));
  info.SetShowMode(cmMonths);
  EXPECT_EQ(info.ColCount(), 4);
  EXPECT_EQ(info.RowCount(), 3);
  const auto& months = info.Cells();
  ASSERT_EQ(months.size(), 3u);
  for (int m = 1; m <= 12; ++m) {
    // Twelve months fill four columns row by row: September is index 8, hence row 2, column 0.
    const TCalendarData& c = months[(m - 1) / 4][(m - 1) % 4];
    EXPECT_EQ(c.Caption, std::to_string(m) + "月");
    EXPECT_EQ(c.Selected, m == 1);
    EXPECT_TRUE(c.InPeriod);
    int y, mm, d;
    win::DecodeDate(c.Date, y, mm, d);
    EXPECT_EQ(y, 2024);
    EXPECT_EQ(mm, m);
    EXPECT_EQ(d, std::min(31, win::DaysInMonth(2024, m)));  // the day clamped
  }
  info.SetDate(D(2024, 5, 6));
  info.SetShowMode(cmYears);
  const auto& years = info.Cells();
  for (int i = 0; i < 12; ++i) {
    const TCalendarData& c = years[i / 4][i % 4];
    // A year page shows ten years in twelve cells, so the last two keep an empty caption.
    if (i >= 10) {
      EXPECT_EQ(c.Caption, "");
      continue;
    }
    EXPECT_EQ(c.Caption, std::to_string(2020 + i));
    EXPECT_EQ(c.Selected, i == 4);
    EXPECT_EQ(c.Date, D(2020 + i, 5, 6));
  }
  // 2024-02-29 moved by whole years clamps to the 28th
  info.SetShowMode(cmDays);
  info.SetDate(D(2024, 2, 29));
  info.SetShowMode(cmYears);
  EXPECT_EQ(info.Cells()[0][1].Date, D(2021, 2, 28));
}

TEST(CalendarInfo, DateChangesPerPageKindAndEvents) {
  TCalendarInfo info;
  int changes = 0, modeChanges = 0;
  info.OnChange = [&](corvell::TObject*) { ++changes; };
  info.OnCalendarModeChange = [&](corvell::TObject*) { ++modeChanges; };
  info.SetDate(D(2024, 5, 6) + 0.5);  // day page: the date part only
  EXPECT_EQ(info.Date(), D(2024, 5, 6));
  EXPECT_EQ(changes, 1);
  // A quarter of a day later is still the same day, so no event is raised.
  info.SetDate(D(2024, 5, 6) + 0.25);
  EXPECT_EQ(changes, 1);
  info.SetDate(D(2024, 5, 7));
  EXPECT_EQ(changes, 2);

  info.SetShowMode(cmMonths);
  EXPECT_EQ(modeChanges, 1);
  // Switching the page raises both events, although the date itself stays the same.
  EXPECT_EQ(changes, 3);
  info.SetShowMode(cmMonths);
  EXPECT_EQ(modeChanges, 1);
  // On a month page only year and month are compared, so the 20th is dropped and the 7th stays.
  info.SetDate(D(2024, 5, 20));  // same month: nothing
  EXPECT_EQ(info.Date(), D(2024, 5, 7));
  EXPECT_EQ(changes, 3);
  // Once the month differs the whole date is taken, its day included.
  info.SetDate(D(2024, 6, 20));
  EXPECT_EQ(info.Date(), D(2024, 6, 20));
  EXPECT_EQ(changes, 4);

  info.SetShowMode(cmYears);
  info.SetDate(D(2024, 1, 1));  // same year: nothing
  EXPECT_EQ(info.Date(), D(2024, 6, 20));
  // The count is taken afresh because the page switch above raises events of its own.
  const int before = changes;
  info.SetDate(D(2025, 1, 1));
  EXPECT_EQ(changes, before + 1);

  // CalendarMode switches the shown page too
  info.SetCalendarMode(cmMonths);
  EXPECT_EQ(info.CalendarMode(), cmMonths);
  EXPECT_EQ(info.ShowMode(), cmMonths);
  // a colour change rebuilds without OnChange
  const int c = changes;
  info.SetHoverBackColor(0x123456);
  EXPECT_EQ(changes, c);
}

TEST(CalendarInfo, HoverMarksOnlyCellsInThePeriod) {
  TCalendarInfo info;
  info.SetDate(D(2024, 9, 10));
  // The answer is false where no mark was set or removed; clearing with (-1, -1) below answers
  // true because a mark goes away.
  EXPECT_FALSE(info.SetHover(0, 0));  // August 25: outside the month
  EXPECT_TRUE(info.SetHover(1, 3));
  EXPECT_TRUE(info.Cell(1, 3)->Hover);
  // At most one cell is marked: hovering a new one takes the mark off the old one.
  EXPECT_TRUE(info.SetHover(2, 3));
  EXPECT_FALSE(info.Cell(1, 3)->Hover);
  EXPECT_TRUE(info.SetHover(-1, -1));
  EXPECT_FALSE(info.Cell(2, 3)->Hover);
  // Rows run from 0 to 5 on a day page; outside the grid the answer is null, so callers have to
  // check it.
  EXPECT_EQ(info.Cell(6, 0), nullptr);
}

TEST(CalendarInfo, AssignmentCopiesFormatsColoursAndDateButNotHandlers) {
  TCalendarInfo source, target;
  source.SetMonthFmt("mm");
  source.SetYearFmt("yy");
  source.SetSelectBackColor(0x010203);
  source.SetTodayTextColor(0x040506);
  source.SetDate(D(2023, 3, 4));
  int targetChanges = 0;
  target.OnChange = [&](corvell::TObject*) { ++targetChanges; };
  target.SetCalendarMode(cmMonths);
  // Reset because switching the mode raised the event. The single change counted at the end then
  // also proves that the assignment raised none.
  targetChanges = 0;
  target.Assign(&source);
  EXPECT_EQ(target.MonthFmt(), "mm");
  EXPECT_EQ(target.YearFmt(), "yyyy年  ");
  EXPECT_EQ(target.SelectBackColor(), 0x010203);
  EXPECT_EQ(target.TodayTextColor(), 0x040506);
  EXPECT_EQ(target.Date(), D(2023, 3, 4));
  // The source is in day mode, yet the target keeps its month mode, and its cells are rebuilt as
  // three rows for the new date.
  EXPECT_EQ(target.CalendarMode(), cmMonths);
  EXPECT_EQ(target.ShowMode(), cmMonths);
  EXPECT_EQ(target.Cells().size(), 3u);
  ASSERT_TRUE(target.OnChange);
  target.SetDate(D(2024, 1, 1));
  EXPECT_EQ(targetChanges, 1);  // the target's handler stayed

  try {
    target.Assign(nullptr);
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Cannot assign a nil to a TCalendarInfo");
  }
  corvell::TObject other;
  // An object of another class is refused in the same way as a null one.
  EXPECT_THROW(target.Assign(&other), std::invalid_argument);
}

TEST(CalendarInfo, CaptionsAndMonthArithmetic) {
  TCalendarData data;
  // The text has 22 characters and the first 20 are kept. The limit counts characters and not
  // bytes: those 20 take 60 bytes in UTF-8.
  SetCalendarCaption(data, "一二三四五六七八九十一二三四五六七八九十多余");
  EXPECT_EQ(data.Caption, "一二三四五六七八九十一二三四五六七八九十");
  SetCalendarCaption(data, "29");
  EXPECT_EQ(data.Caption, "29");
  EXPECT_EQ(IncMonth(D(2024, 1, 31), 1), D(2024, 2, 29));
  EXPECT_EQ(IncMonth(D(2024, 3, 31), -1), D(2024, 2, 29));
  EXPECT_EQ(IncMonth(D(2024, 12, 15), 1), D(2025, 1, 15));
  // The time of day, here noon as 0.5, survives the shift by months.
  EXPECT_EQ(IncMonth(D(2024, 5, 6) + 0.5, 2), D(2024, 7, 6) + 0.5);
  EXPECT_EQ(IncYear(D(2024, 2, 29), 1), D(2025, 2, 28));
  // 2014 is no leap year, so February 29 becomes the 28th when moving back as well.
  EXPECT_EQ(IncYear(D(2024, 2, 29), -10), D(2014, 2, 28));
}

}  // namespace
}  // namespace dunmere
