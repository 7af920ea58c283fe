#include "tessel/holidays.h"

#include <unicode/calendar.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <cmath>
#include <memory>

namespace tessel {
namespace {

struct TNamedDay {
  int Month;
  int Day;
  const char* Name;
};

constexpr TNamedDay kPublicHolidays[] = {
    {1, 1, "元旦"},   {3, 8, "妇女节"}, {3, 12, "植树节"}, {5, 1, "劳动节"}, {5, 4, "青年节"},
    {6, 1, "儿童节"}, {7, 1, "建党节"}, {8, 1, "建军节"},  {9, 10, "教师节"}, {10, 1, "国庆节"},
};

constexpr TNamedDay kLunarFestivals[] = {
    {1, 1, "春节"},   {1, 15, "元宵节"}, {5, 5, "端午节"},  {7, 7, "七夕节"}, {7, 15, "中元节"},
    {8, 15, "中秋节"}, {9, 9, "重阳节"},  {12, 8, "腊八节"},
};

// One Chinese calendar per thread (ICU calendars are not shared between threads). Its own
// zone is GMT: the date is handed over as noon GMT of the day, so the fields it gives are
// those of that day; the calendar's astronomy keeps China's time whatever the zone.
icu::Calendar* ChineseCalendar() {
  thread_local std::unique_ptr<icu::Calendar> calendar;
  thread_local bool tried = false;
  if (!tried) {
    tried = true;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> made(icu::Calendar::createInstance(
        icu::TimeZone::getGMT()->clone(), icu::Locale("zh_CN@calendar=chinese"), status));
    if (U_SUCCESS(status) && made) calendar = std::move(made);
  }
  return calendar.get();
}

bool ValidDay(win::TDateTime date, int& y, int& m, int& d) {
  if (!std::isfinite(date)) return false;
  if (date < -693593.0 || date >= 2958466.0) return false;  // 0001-01-01 .. 9999-12-31
  win::DecodeDate(date, y, m, d);
  return true;
}

}  // namespace

bool LunarDateOf(win::TDateTime date, TLunarDate& result) {
  int y, m, d;
  if (!ValidDay(date, y, m, d)) return false;
  icu::Calendar* calendar = ChineseCalendar();
  if (!calendar) return false;
  const double day = win::EncodeDate(y, m, d);
  const UDate noon = (day - win::UnixDateDelta) * win::MSecsPerDay + 12.0 * 3600000.0;
  UErrorCode status = U_ZERO_ERROR;
  calendar->setTime(noon, status);
  const int month = calendar->get(UCAL_MONTH, status);
  const int dayOfMonth = calendar->get(UCAL_DATE, status);
  const int leap = calendar->get(UCAL_IS_LEAP_MONTH, status);
  if (U_FAILURE(status)) return false;
  result.Month = month + 1;
  result.Day = dayOfMonth;
  result.LeapMonth = leap != 0;
  return true;
}

std::string Holiday(win::TDateTime date) {
  int y, m, d;
  if (!ValidDay(date, y, m, d)) return {};
  for (const TNamedDay& h : kPublicHolidays)
    if (h.Month == m && h.Day == d) return h.Name;
  return {};
}

std::string GetLunarHolDay(win::TDateTime date) {
  TLunarDate lunar;
  if (!LunarDateOf(date, lunar)) return {};
  if (!lunar.LeapMonth)
    for (const TNamedDay& h : kLunarFestivals)
      if (h.Month == lunar.Month && h.Day == lunar.Day) return h.Name;
  // The last day of the year: the next day starts the first month.
  TLunarDate next;
  if (LunarDateOf(std::floor(date) + 1, next) && !next.LeapMonth && next.Month == 1 && next.Day == 1)
    return "除夕";
  return {};
}

}  // namespace tessel
