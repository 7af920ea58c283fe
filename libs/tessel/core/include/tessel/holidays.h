#pragma once
// Holiday lookups of the UI library's calendar. No Qt.
//
// Public holidays (by the Gregorian date, every year):
//   01-01 元旦    03-08 妇女节  03-12 植树节  05-01 劳动节  05-04 青年节
//   06-01 儿童节  07-01 建党节  08-01 建军节  09-10 教师节  10-01 国庆节
// Lunar festivals (by the date of the Chinese calendar; a day of a leap month has none):
//   1-1 春节   1-15 元宵节  5-5 端午节  7-7 七夕节  7-15 中元节  8-15 中秋节
//   9-9 重阳节  12-8 腊八节  and 除夕 on the last day of the year, the day before 春节
// Lunar dates come from ICU's Chinese calendar; when it is not available every lunar
// lookup gives "".
#include <string>

#include "win/values.h"

namespace tessel {

// The name of the public holiday on the date (UTF-8), or "".
std::string Holiday(win::TDateTime date);
// The name of the lunar festival on the date (UTF-8), or "".
std::string GetLunarHolDay(win::TDateTime date);

// The date in the Chinese calendar: month 1..12, day 1..30, whether the month is a leap
// month. False when ICU cannot say.
struct TLunarDate {
  int Month = 0;
  int Day = 0;
  bool LeapMonth = false;
};
bool LunarDateOf(win::TDateTime date, TLunarDate& result);

}  // namespace tessel
