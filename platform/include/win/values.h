#pragma once
// Values the Parts compute with: TDateTime (days since 1899-12-30), Currency (fixed point,
// 1/10000), a 32-bit tick count.
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace win {

// ---- TDateTime ----
// Days since 1899-12-30 00:00; the fractional part is the time of day. As in Delphi, a
// negative value counts days backwards while its fraction still counts the time forwards
// (-1.25 is 1899-12-29 06:00).
using TDateTime = double;

inline constexpr double MSecsPerDay = 86400000.0;
inline constexpr TDateTime UnixDateDelta = 25569.0;  // 1970-01-01 as a TDateTime

// Local time now (milliseconds kept) and today at 00:00.
TDateTime Now();
TDateTime Date();

// Year 1..9999, month 1..12, day 1..days in that month; hour 0..23 (24:00:00.000 allowed,
// as Delphi), minute and second 0..59, millisecond 0..999. The Encode forms throw
// std::out_of_range for invalid parts (Delphi's EConvertError); the Try forms return false.
bool TryEncodeDate(int year, int month, int day, TDateTime& result);
bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& result);
// The date-time of a stored text "yyyy-mm-dd" or "yyyy-mm-dd hh:nn:ss"; 0 for any other text.
TDateTime DateTimeOfStoredText(std::string_view text);
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int second, int msec = 0);
TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second,
                         int msec = 0);

// The value is first rounded to whole milliseconds, as Delphi does.
void DecodeDate(TDateTime dt, int& year, int& month, int& day);
void DecodeTime(TDateTime dt, int& hour, int& minute, int& second, int& msec);
void DecodeDateTime(TDateTime dt, int& year, int& month, int& day, int& hour, int& minute,
                    int& second, int& msec);
int DayOfWeek(TDateTime dt);  // 1 = Sunday ... 7 = Saturday (Delphi DayOfWeek)
bool IsLeapYear(int year);
int DaysInMonth(int year, int month);

// Seconds since 1970-01-01 00:00 (no time zone applied) <-> TDateTime.
TDateTime UnixToDateTime(int64_t unixSeconds);
int64_t DateTimeToUnix(TDateTime dt);

// Delphi format letters (case-insensitive): yyyy yy | m mm (month; minutes right after an
// h or hh token) mmm mmmm (English month names) | d dd ddd dddd (English day names) ddddd
// (short date) dddddd (long date) | h hh | n nn | s ss | z zzz | am/pm a/p ampm | c (short
// date and long time, the time left out at midnight) | t tt (short/long time) |
// "/" date separator, ":" time separator. Text in double or single quotes is copied
// without the quotes; every other character is copied. 24-hour clock unless am/pm is used.
// The locale is that of a Chinese Windows: short date "yyyy/m/d", long date
// "yyyy'年'm'月'd'日'", short time "h:nn", long time "h:nn:ss", separators "/" and ":".
std::string FormatDateTime(std::string_view format, TDateTime dt);

// Accepted (after trimming): "yyyy-mm-dd", "yyyy/mm/dd", "yyyy.mm.dd", "yyyy年mm月dd日"
// (UTF-8; "日" may be left out) with one- or two-digit month and day, and "yyyymmdd".
// TryStrToDateTime also accepts the date followed by blanks (or "T") and a time
// "hh:nn", "hh:nn:ss" or "hh:nn:ss.zzz" (one or two digits per part, 1 to 3 for zzz).
// TryStrToTime accepts the time alone. Invalid dates (2026-02-30) are refused.
bool TryStrToDate(std::string_view text, TDateTime& result);
bool TryStrToDateTime(std::string_view text, TDateTime& result);
bool TryStrToTime(std::string_view text, TDateTime& result);

// ---- Currency ----
// A signed amount in units of 1/10000 (Delphi Currency). Operations that overflow throw
// std::overflow_error.
class Currency {
 public:
  static constexpr int64_t Scale = 10000;

  constexpr Currency() = default;
  static constexpr Currency FromRaw(int64_t units) { return Currency(units); }
  static Currency FromInt(int64_t whole);
  // Rounded half away from zero to 4 decimals (by the shortest decimal text of the double,
  // so 1.00005 gives 1.0001); nullopt for NaN, infinities and values out of range.
  static std::optional<Currency> FromDouble(double value);
  // Decimal text: optional blanks, an optional sign, digits with an optional "." and
  // decimals; every "," is removed first. More than 4 decimals round half away from zero.
  static std::optional<Currency> Parse(std::string_view text);

  constexpr int64_t Raw() const { return units_; }
  double ToDouble() const { return static_cast<double>(units_) / Scale; }

  // Rounded half away from zero to 2 decimals (the result still has 4 decimal places).
  Currency RoundTo2() const { return RoundToDecimals(2); }
  Currency RoundToDecimals(int decimals) const;  // 0..4
  // Fixed-point text with the given number of decimals (0..18), rounded half away from
  // zero; "-" only for a non-zero result; with thousands, "," between groups of three.
  std::string ToString(int decimals = 2, bool thousands = false) const;

  Currency operator-() const;
  Currency operator+(Currency other) const;
  Currency operator-(Currency other) const;
  Currency operator*(int64_t factor) const;
  Currency& operator+=(Currency other) { return *this = *this + other; }
  Currency& operator-=(Currency other) { return *this = *this - other; }
  Currency& operator*=(int64_t factor) { return *this = *this * factor; }
  friend Currency operator*(int64_t factor, Currency c) { return c * factor; }
  constexpr auto operator<=>(const Currency&) const = default;

 private:
  constexpr explicit Currency(int64_t units) : units_(units) {}
  int64_t units_ = 0;
};

bool TryStrToCurr(std::string_view text, Currency& result);  // Currency::Parse as Delphi names it
std::string CurrToStrF(Currency value, int decimals, bool thousands = false);

// ---- Floating point ----
// The strict text-to-float conversion: an optional sign, digits with at most one ".", at
// least one digit, an optional exponent ("e" or "E", an optional sign, digits); nothing
// else, no blanks, "." the decimal point whatever the locale. False (result unchanged) for
// any other text and for a value outside the type's range.
bool TryStrToFloat(std::string_view text, long double& result);
bool TryStrToFloat(std::string_view text, double& result);

// ---- Colours ----
// A colour as the platform keeps it: red in the low byte, then green, then blue.
using TColor = std::int32_t;
inline constexpr TColor kColorTextDefault = 9342606;  // grey, red = green = blue = 142

// The platform's colour text: a decimal number (an optional "-"), "$" or "0x" followed by
// hexadecimal digits (taken as a TColor: red in the low byte), or one of the sixteen
// names clBlack, clMaroon, clGreen, clOlive, clNavy, clPurple, clTeal, clGray, clSilver,
// clRed, clLime, clYellow, clBlue, clFuchsia, clAqua, clWhite in any case. Blanks around
// the text are ignored. An empty text, one that does not parse or a number outside 32 bits
// gives `fallback`.
TColor StringToColor(std::string_view text, TColor fallback = kColorTextDefault);

// ---- Ticks ----
// Milliseconds of the monotonic clock; the 32-bit form wraps after about 49.7 days, as
// GetTickCount does (compare differences with unsigned subtraction).
uint32_t GetTickCount();
uint64_t GetTickCount64();

}  // namespace win
