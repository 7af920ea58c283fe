#pragma once
// The date model of the drop-down calendar: the calendar's date, the page kind it shows
// (days of a month, months of a year, years of a decade), the finest page the user may
// pick on, the cells of the shown page and the colours they are drawn in. No Qt.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/Graphics.h"
#include "common/UITypes.h"
#include "win/values.h"

namespace dunmere {

using corvell::TColor;

enum TCalendarMode : uint8_t { cmDays = 0, cmMonths = 1, cmYears = 2 };

// The smallest date of the platform (0100-01-01): the calendar's date before it is set.
inline constexpr win::TDateTime MinCalendarDate = -657434.0;

// One calendar cell as the drawing handlers see it.
struct TCalendarData {
  std::string Caption;  // at most 20 characters (SetCalendarCaption)
  double Date = 0;
  bool Selected = false;
  bool Hover = false;
  bool InPeriod = false;  // in the shown month (day pages), always on the other pages
  bool Today = false;
  bool Weekend = false;
  bool LunarHoliday = false;  // a lunar festival falls on the date
  bool Holiday = false;       // a public holiday falls on the date
  bool Handled = false;       // a caption-drawing handler drew the cell itself
  int32_t FontSize = 9;
  TColor FontColor = 0;
};

// Stores the caption cut to its first 20 characters (UTF-8 code points).
void SetCalendarCaption(TCalendarData& data, std::string_view caption);

// Whole months and years added to a date, as the platform does it: the day is clamped to
// the length of the target month (01-31 plus one month is 02-28 or 02-29); the time of day
// is kept. The year stays within 1..9999 (clamped).
win::TDateTime IncMonth(win::TDateTime date, int months);
win::TDateTime IncYear(win::TDateTime date, int years);

class TCalendarInfo : public corvell::TObject {
 public:
  TCalendarInfo();
  const char* ClassName() const override { return "TCalendarInfo"; }

  // Copies the month format, the cells, the date, the colours and today's text colour of
  // another TCalendarInfo; the year format, the page kinds and the handlers stay. Any
  // other source (or nullptr) throws std::invalid_argument naming both classes.
  void Assign(const corvell::TObject* source);

  win::TDateTime Date() const { return date_; }
  // On day pages only the date part counts and a different day replaces the old date; on
  // month pages a value replaces it only when its year or month differ; on year pages
  // only when the year differs. A replacement rebuilds the cells and fires OnChange.
  void SetDate(win::TDateTime value);

  const std::string& MonthFmt() const { return monthFmt_; }
  void SetMonthFmt(std::string_view value) { monthFmt_.assign(value); }
  const std::string& YearFmt() const { return yearFmt_; }
  void SetYearFmt(std::string_view value) { yearFmt_.assign(value); }

  // Colours ($00BBGGRR): a changed value is stored and the cells rebuilt (no OnChange).
  TColor BackColor() const { return backColor_; }
  void SetBackColor(TColor v) { SetColor(backColor_, v); }
  TColor MonthBackColor() const { return monthBackColor_; }
  void SetMonthBackColor(TColor v) { SetColor(monthBackColor_, v); }
  TColor WeekBackColor() const { return weekBackColor_; }
  void SetWeekBackColor(TColor v) { SetColor(weekBackColor_, v); }
  TColor SelectBackColor() const { return selectBackColor_; }
  void SetSelectBackColor(TColor v) { SetColor(selectBackColor_, v); }
  TColor HoverBackColor() const { return hoverBackColor_; }
  void SetHoverBackColor(TColor v) { SetColor(hoverBackColor_, v); }
  TColor MonthTextColor() const { return monthTextColor_; }
  void SetMonthTextColor(TColor v) { SetColor(monthTextColor_, v); }
  TColor TodayTextColor() const { return todayTextColor_; }
  void SetTodayTextColor(TColor v) { SetColor(todayTextColor_, v); }
  TColor SelectTextColor() const { return selectTextColor_; }
  void SetSelectTextColor(TColor v) { SetColor(selectTextColor_, v); }
  TColor HoverTextColor() const { return hoverTextColor_; }
  void SetHoverTextColor(TColor v) { SetColor(hoverTextColor_, v); }
  TColor TodayBackColor() const { return todayBackColor_; }
  void SetTodayBackColor(TColor v) { SetColor(todayBackColor_, v); }
  TColor DayTextColor() const { return dayTextColor_; }
  void SetDayTextColor(TColor v) { SetColor(dayTextColor_, v); }
  TColor OtherDayTextColor() const { return otherDayTextColor_; }
  void SetOtherDayTextColor(TColor v) { SetColor(otherDayTextColor_, v); }
  TColor WeekendTextColor() const { return weekendTextColor_; }
  void SetWeekendTextColor(TColor v) { SetColor(weekendTextColor_, v); }
  TColor WeekdayTextColor() const { return weekdayTextColor_; }
  void SetWeekdayTextColor(TColor v) { SetColor(weekdayTextColor_, v); }

  // The finest page the user may pick on. A different value is stored and shown.
  TCalendarMode CalendarMode() const { return calendarMode_; }
  void SetCalendarMode(TCalendarMode value);
  // The page shown. A different value is stored, the grid resized (7 x 6 for days, 4 x 3
  // otherwise), OnCalendarModeChange fired, the cells rebuilt and OnChange fired.
  TCalendarMode ShowMode() const { return showMode_; }
  void SetShowMode(TCalendarMode value);

  int ColCount() const { return colCount_; }
  int RowCount() const { return rowCount_; }
  // The cells of the shown page, row by row.
  const std::vector<std::vector<TCalendarData>>& Cells() const { return cells_; }
  // nullptr outside the grid.
  const TCalendarData* Cell(int row, int column) const;
  // Gives the cell the hover mark when it lies in the shown period and takes it from every
  // other cell (row -1: from all). True when a mark changed.
  bool SetHover(int row, int column);

  // Rebuilds the cells of the shown page (today's marks included).
  void Rebuild();

  corvell::TNotifyEvent OnChange;
  corvell::TNotifyEvent OnCalendarModeChange;

 private:
  void SetColor(TColor& field, TColor value);
  void Fire(const corvell::TNotifyEvent& event);
  void BuildDays();
  void BuildMonths();
  void BuildYears();

  win::TDateTime date_ = MinCalendarDate;
  std::string monthFmt_ = "m月";
  std::string yearFmt_ = "yyyy年  ";
  TColor backColor_ = corvell::clWhite;
  TColor monthBackColor_ = corvell::clWhite;
  TColor weekBackColor_ = 0xF5F5F5;
  TColor selectBackColor_ = 0xFA8542;
  TColor hoverBackColor_ = 0xFAD4B4;
  TColor monthTextColor_ = 0x353535;
  TColor todayTextColor_ = 0xFA8542;
  TColor selectTextColor_ = corvell::clWhite;
  TColor hoverTextColor_ = corvell::clWhite;
  TColor todayBackColor_ = corvell::clWhite;
  TColor dayTextColor_ = 0x373737;
  TColor otherDayTextColor_ = 0xCCCCCC;
  TColor weekendTextColor_ = 0x727272;
  TColor weekdayTextColor_ = 0x727272;
  TCalendarMode calendarMode_ = cmDays;
  TCalendarMode showMode_ = cmDays;
  int colCount_ = 7;
  int rowCount_ = 6;
  std::vector<std::vector<TCalendarData>> cells_;
};

}  // namespace dunmere
