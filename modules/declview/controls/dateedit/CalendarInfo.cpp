/*
 * Holds the calendar's date, page and colours and derives from them a table of cells for a month,
 * a year or a decade. A change of date, page or colour ends in Rebuild, which empties the table
 * and calls the builder for the page shown. Events follow the new state: OnCalendarModeChange once
 * the table has its new shape, OnChange once the cells are filled. Hover marks live in the cells,
 * so they do not survive a rebuild.
 */
#include "controls/dateedit/CalendarInfo.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "tessel/holidays.h"

namespace dunmere {
namespace {

struct TYmd {
  int Year = 0, Month = 0, Day = 0;
};

TYmd Ymd(win::TDateTime dt) {
  TYmd r;
  win::DecodeDate(dt, r.Year, r.Month, r.Day);
  return r;
}

// The time of day of a date-time (Delphi: the fraction counts forwards also for negative
// values).
double TimeOf(win::TDateTime dt) { return std::fabs(dt - std::trunc(dt)); }

// Counterpart of TimeOf: on day -2 a time of 0.25 gives -2.25, because the fraction is taken off
// for days below zero.
win::TDateTime WithTime(win::TDateTime day, double time) { return day >= 0 ? day + time : day - time; }

}  // namespace

// Cuts the caption after 20 UTF-8 characters, not bytes, so no character is split. The lead byte
// gives the length: "12月" counts as three characters in five bytes. An invalid lead byte counts as
// one, and min() stops a truncated sequence at the end of the text.
void SetCalendarCaption(TCalendarData& data, std::string_view caption) {
  size_t chars = 0, i = 0;
  while (i < caption.size() && chars < 20) {
    const unsigned char c = static_cast<unsigned char>(caption[i]);
    size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    i = std::min(caption.size(), i + len);
    ++chars;
  }
  data.Caption.assign(caption.substr(0, i));
}

win::TDateTime IncMonth(win::TDateTime date, int months) {
  const TYmd d = Ymd(date);
  // Counts months from year 0, so a step across a year needs no special case: January 2024 is
  // 24288, one less is 24287, which divides into year 2023 and remainder 11, December. The limits
  // are January of year 1 and December 9999, and 64 bits keep a large step from overflowing.
  int64_t index = int64_t(d.Year) * 12 + (d.Month - 1) + months;
  index = std::clamp<int64_t>(index, 12, int64_t(9999) * 12 + 11);
  const int year = static_cast<int>(index / 12);
  const int month = static_cast<int>(index % 12) + 1;
  // 31 March less one month becomes the last day of February instead of an invalid date.
  const int day = std::min(d.Day, win::DaysInMonth(year, month));
  return WithTime(win::EncodeDate(year, month, day), TimeOf(date));
}

// Shares the limits of IncMonth: 29 February 2024 plus one year is 28 February 2025.
win::TDateTime IncYear(win::TDateTime date, int years) { return IncMonth(date, years * 12); }

TCalendarInfo::TCalendarInfo() { Rebuild(); }

// Throws for null or for an object of another class. The page and the mode stay as they are and no
// event is fired, so a view of this calendar has to be refreshed by the caller.
void TCalendarInfo::Assign(const corvell::TObject* source) {
  const auto* other = dynamic_cast<const TCalendarInfo*>(source);
  if (!other)
    throw std::invalid_argument(std::string("Cannot assign a ") + (source ? source->ClassName() : "nil") +
                                " to a " + ClassName());
  monthFmt_ = other->monthFmt_;
  date_ = other->date_;
  backColor_ = other->backColor_;
  monthBackColor_ = other->monthBackColor_;
  weekBackColor_ = other->weekBackColor_;
  selectBackColor_ = other->selectBackColor_;
  hoverBackColor_ = other->hoverBackColor_;
  monthTextColor_ = other->monthTextColor_;
  todayTextColor_ = other->todayTextColor_;
  selectTextColor_ = other->selectTextColor_;
  hoverTextColor_ = other->hoverTextColor_;
  todayBackColor_ = other->todayBackColor_;
  dayTextColor_ = other->dayTextColor_;
  otherDayTextColor_ = other->otherDayTextColor_;
  weekendTextColor_ = other->weekendTextColor_;
  weekdayTextColor_ = other->weekdayTextColor_;
  // The cells are copied only when they have this page's shape; otherwise they are
  // rebuilt from the copied date for the page this calendar shows.
  if (other->showMode_ == showMode_)
    cells_ = other->cells_;
  else
    Rebuild();
}

// The cells keep a copy of their font colour, hence the rebuild. OnChange is not fired.
void TCalendarInfo::SetColor(TColor& field, TColor value) {
  if (field == value) return;
  field = value;
  Rebuild();
}

// The copy keeps the function alive if the handler replaces or clears the event while it runs.
void TCalendarInfo::Fire(const corvell::TNotifyEvent& event) {
  if (!event) return;
  const corvell::TNotifyEvent handler = event;
  handler(this);
}

// Compares dates as finely as the page shows them: another day of the same month is ignored on the
// month page, and another month of the same year on the year page. The day page drops the time of
// day; the others keep it. Infinite and NaN values are ignored.
void TCalendarInfo::SetDate(win::TDateTime value) {
  if (!std::isfinite(value)) return;
  const TYmd now = Ymd(date_), next = Ymd(value);
  bool replace = false;
  switch (showMode_) {
    case cmDays:
      value = std::trunc(value);
      replace = value != std::trunc(date_);
      break;
    case cmMonths:
      replace = now.Year != next.Year || now.Month != next.Month;
      break;
    case cmYears:
      replace = now.Year != next.Year;
      break;
  }
  if (!replace) return;
  date_ = value;
  Rebuild();
  Fire(OnChange);
}

// Also switches to the page of the new mode, which is the page where a click picks a date.
void TCalendarInfo::SetCalendarMode(TCalendarMode value) {
  if (value == calendarMode_) return;
  calendarMode_ = value;
  SetShowMode(value);
}

void TCalendarInfo::SetShowMode(TCalendarMode value) {
  if (value == showMode_) return;
  showMode_ = value;
  colCount_ = value == cmDays ? 7 : 4;
  rowCount_ = value == cmDays ? 6 : 3;
  // The table takes its new shape before the mode event, so a handler that lays out a grid finds
  // matching row and column counts. The captions are still empty then and are filled before
  // OnChange.
  cells_.assign(static_cast<size_t>(rowCount_), std::vector<TCalendarData>(static_cast<size_t>(colCount_)));
  Fire(OnCalendarModeChange);
  Rebuild();
  Fire(OnChange);
}

// The pointer leads into cells_ and is valid until the next rebuild, so copy what you need before
// you change the calendar.
const TCalendarData* TCalendarInfo::Cell(int row, int column) const {
  if (row < 0 || column < 0 || row >= static_cast<int>(cells_.size())) return nullptr;
  const auto& r = cells_[static_cast<size_t>(row)];
  if (column >= static_cast<int>(r.size())) return nullptr;
  return &r[static_cast<size_t>(column)];
}

// One pass marks the new cell and clears the old one, so at most one cell is marked. A position
// outside the table, such as (-1, -1), clears the mark.
bool TCalendarInfo::SetHover(int row, int column) {
  bool changed = false;
  for (int r = 0; r < static_cast<int>(cells_.size()); ++r)
    for (int c = 0; c < static_cast<int>(cells_[static_cast<size_t>(r)].size()); ++c) {
      TCalendarData& cell = cells_[static_cast<size_t>(r)][static_cast<size_t>(c)];
      const bool hover = r == row && c == column && cell.InPeriod && !cell.Caption.empty();
      if (cell.Hover != hover) {
        cell.Hover = hover;
        changed = true;
      }
    }
  return changed;
}

void TCalendarInfo::Rebuild() {
  // Starts from fresh cells because BuildYears leaves some of them unfilled.
  cells_.assign(static_cast<size_t>(rowCount_), std::vector<TCalendarData>(static_cast<size_t>(colCount_)));
  switch (showMode_) {
    case cmDays: return BuildDays();
    case cmMonths: return BuildMonths();
    case cmYears: return BuildYears();
  }
}

void TCalendarInfo::BuildDays() {
  const TYmd d = Ymd(date_);
  const win::TDateTime first = win::EncodeDate(d.Year, d.Month, 1);
  // Back to the Monday that starts the week of the 1st, then one day more: the Sunday
  // before it (a 1st on a Sunday starts on the Sunday a week earlier).
  const int dow = win::DayOfWeek(first);  // 1 Sunday .. 7 Saturday
  // For a 1st on a Wednesday, dow is 4 and (4 + 5) % 7 = 2 leads back to Monday, one more to
  // Sunday. For a Sunday it is 6 + 1 = 7 days. At most 7 + 31 = 38 of the 42 cells are needed, so
  // a month always fits.
  const win::TDateTime start = first - ((dow + 5) % 7) - 1;
  const win::TDateTime today = win::Date();
  const win::TDateTime selected = std::trunc(date_);
  for (int r = 0; r < rowCount_; ++r)
    for (int c = 0; c < colCount_; ++c) {
      TCalendarData& cell = cells_[static_cast<size_t>(r)][static_cast<size_t>(c)];
      const win::TDateTime day = start + r * colCount_ + c;
      const TYmd y = Ymd(day);
      SetCalendarCaption(cell, std::to_string(y.Day));
      cell.Date = day;
      // Both sides are whole day numbers, so comparing the floating-point values exactly is
      // reliable.
      cell.Selected = day == selected;
      cell.InPeriod = y.Year == d.Year && y.Month == d.Month;
      cell.Today = day == today;
      const int wd = win::DayOfWeek(day);
      cell.Weekend = wd == 1 || wd == 7;
      cell.LunarHoliday = !tessel::GetLunarHolDay(day).empty();
      cell.Holiday = !tessel::Holiday(day).empty();
      cell.FontSize = 9;
      cell.FontColor = cell.InPeriod ? dayTextColor_ : otherDayTextColor_;
    }
}

void TCalendarInfo::BuildMonths() {
  const TYmd d = Ymd(date_);
  const TYmd t = Ymd(win::Date());
  for (int m = 1; m <= 12; ++m) {
    // Fills three rows of four: month 7 goes to row 1, column 2.
    TCalendarData& cell = cells_[static_cast<size_t>((m - 1) / colCount_)][static_cast<size_t>((m - 1) % colCount_)];
    SetCalendarCaption(cell, std::to_string(m) + "月");
    // Keeps the day where the month has it; from the 31st, the April cell holds the 30th.
    cell.Date = IncMonth(date_, m - d.Month);
    cell.Selected = m == d.Month;
    cell.InPeriod = true;
    cell.Today = d.Year == t.Year && m == t.Month;
    cell.FontSize = 9;
    cell.FontColor = dayTextColor_;
  }
}

void TCalendarInfo::BuildYears() {
  const TYmd d = Ymd(date_);
  const TYmd t = Ymd(win::Date());
  // 2024 gives 2020 to 2029, ten of the twelve cells. The last two stay empty, and hover and
  // clicks pass over them.
  const int first = d.Year - d.Year % 10;
  for (int i = 0; i < 10; ++i) {
    const int year = first + i;
    // The position comes from i, so a skipped year leaves a gap: in the first decade, year 1 still
    // stands in the second cell.
    if (year < 1 || year > 9999) continue;  // outside the platform's dates: left empty
    TCalendarData& cell = cells_[static_cast<size_t>(i / colCount_)][static_cast<size_t>(i % colCount_)];
    SetCalendarCaption(cell, std::to_string(year));
    cell.Date = IncYear(date_, year - d.Year);
    cell.Selected = year == d.Year;
    cell.InPeriod = true;
    cell.Today = year == t.Year;
    cell.FontSize = 9;
    cell.FontColor = dayTextColor_;
  }
}

}  // namespace dunmere
