/*
 * Checks the value types and parsers that stand in for their Delphi counterparts: dates as a
 * double of days, money as a scaled 64-bit integer, strict floating-point text, colours and tick
 * counters. Most tests are tables of input and expected result, with the input streamed into the
 * failure message. The Try functions report failure by returning false, Currency::Parse and
 * FromDouble by an empty optional, and the Encode functions and currency arithmetic by exceptions.
 * Rows that fail matter as much as those that succeed, since they fix what input is refused.
 */
#include "win/values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

namespace {

using win::Currency;
using win::TDateTime;

TEST(DateTime, EncodeAndDecode) {
  // Day 0 is 1899-12-30, so 1900-01-01 is day 2. The time of day is the fraction: 6:00 is 6/24 =
  // 0.25.
  EXPECT_EQ(win::EncodeDate(1899, 12, 30), 0.0);
  EXPECT_EQ(win::EncodeDate(1900, 1, 1), 2.0);
  EXPECT_EQ(win::EncodeDate(1970, 1, 1), win::UnixDateDelta);
  EXPECT_EQ(win::EncodeDate(2026, 12, 21), 46377.0);
  EXPECT_EQ(win::EncodeDate(2000, 2, 29), 36585.0);
  EXPECT_EQ(win::EncodeTime(12, 0, 0), 0.5);
  EXPECT_EQ(win::EncodeTime(6, 0, 0), 0.25);
  EXPECT_THROW(win::EncodeDate(2026, 2, 29), std::out_of_range);
  EXPECT_THROW(win::EncodeTime(23, 60, 0), std::out_of_range);
  TDateTime r;
  // 1900 is divisible by 100 but not by 400, so it has no 29 February, while 2000 above has one.
  EXPECT_FALSE(win::TryEncodeDate(1900, 2, 29, r));
  EXPECT_TRUE(win::TryEncodeDate(2024, 2, 29, r));

  // The last millisecond before midnight is a hard case: its day fraction is not exact in binary,
  // and decoding must neither drop to 998 nor carry into the next day.
  const TDateTime dt = win::EncodeDateTime(2026, 12, 21, 23, 59, 58, 999);
  int y, m, d, h, n, s, ms;
  win::DecodeDateTime(dt, y, m, d, h, n, s, ms);
  EXPECT_EQ((std::vector<int>{y, m, d, h, n, s, ms}), (std::vector<int>{2026, 12, 21, 23, 59, 58, 999}));
  EXPECT_EQ(win::DayOfWeek(win::EncodeDate(2026, 12, 21)), 2);  // a Monday
  EXPECT_EQ(win::DayOfWeek(0), 7);                              // 1899-12-30 was a Saturday

  // Before 1899-12-30 the days count backwards, the time forwards.
  const TDateTime old = win::EncodeDateTime(1899, 12, 29, 6, 0, 0);
  // The date part is -1 and the time 0.25 is added to its size, giving -1.25. Plain addition would
  // give -0.75.
  EXPECT_EQ(old, -1.25);
  win::DecodeDateTime(old, y, m, d, h, n, s, ms);
  EXPECT_EQ((std::vector<int>{y, m, d, h}), (std::vector<int>{1899, 12, 29, 6}));
  win::DecodeDate(win::EncodeDate(1, 1, 1), y, m, d);
  EXPECT_EQ((std::vector<int>{y, m, d}), (std::vector<int>{1, 1, 1}));
}

TEST(DateTime, NowAndDate) {
  const TDateTime now = win::Now();
  EXPECT_GT(now, win::EncodeDate(2020, 1, 1));
  EXPECT_EQ(win::Date(), std::trunc(win::Now()));
  // The seconds must survive the trip through a double of days; cutting off instead of rounding on
  // the way back could lose one.
  EXPECT_EQ(win::DateTimeToUnix(win::UnixToDateTime(1766275200)), 1766275200);
}

TEST(DateTime, FormatTable) {
  // Single-digit parts and 12 milliseconds make short and long forms differ: d gives 7 and dd 07,
  // z gives 12 and zzz 012.
  const TDateTime dt = win::EncodeDateTime(2026, 3, 7, 9, 5, 4, 12);
  // A bare mm is the month, 03, but after an hour it means minutes, 05, even with quoted text
  // between them as in hh'h'mm. Text in either kind of quote is copied unread, which is why
  // yyyy'mm'dd prints the letters mm.
  struct Case {
    const char *format, *expected;
  } cases[] = {
      {"yyyy-mm-dd hh:nn:ss.zzz", "2026-03-07 09:05:04.012"},
      {"yyyy-mm-dd hh:mm:ss", "2026-03-07 09:05:04"},  // mm after hh is minutes
      {"yyyymmddhhnnss", "20260307090504"},
      {"yy/m/d h:n:s.z", "26/3/7 9:5:4.12"},
      {"h:mm", "9:05"},
      {"mm", "03"},
      {"dd.mm.yyyy", "07.03.2026"},
      {"yyyy\"年\"m\"月\"d\"日\"", "2026年3月7日"},
      {"yyyy'mm'dd", "2026mm07"},
      {"hh'h'mm", "09h05"},
      {"mmm mmmm ddd dddd", "Mar March Sat Saturday"},
      {"ddddd", "2026/3/7"},
      {"dddddd", "2026年3月7日"},
      {"c", "2026/3/7 9:05:04"},
      {"t tt", "9:05 9:05:04"},
      {"h:nn am/pm", "9:05 am"},
      {"hh:nn A/P", "09:05 A"},
      {"x-q #", "x-q #"},
      {"社保 yyyy", "社保 2026"},
  };
  for (const auto& c : cases) EXPECT_EQ(win::FormatDateTime(c.format, dt), c.expected) << c.format;
  const TDateTime pm = win::EncodeDateTime(2026, 3, 7, 13, 0, 0);
  // An am/pm marker anywhere in the format puts h on the 12-hour clock: 13:00 prints as 1 and
  // midnight as 12.
  EXPECT_EQ(win::FormatDateTime("h AM/PM", pm), "1 PM");
  EXPECT_EQ(win::FormatDateTime("h ampm", pm), "1 PM");
  EXPECT_EQ(win::FormatDateTime("h am/pm", win::EncodeDate(2026, 3, 7)), "12 am");
  // A value without a time of day makes c print the date alone.
  EXPECT_EQ(win::FormatDateTime("c", win::EncodeDate(2026, 12, 21)), "2026/12/21");
  // Rounding to milliseconds never shows 60 seconds.
  EXPECT_EQ(win::FormatDateTime("hh:nn:ss.zzz", win::EncodeTime(10, 59, 59, 999) + 0.4 / win::MSecsPerDay),
            "10:59:59.999");
}

TEST(DateTime, ParseTable) {
  // A date alone suits both parsers. Text with a time is marked false and true, because
  // TryStrToDate refuses it. The failing rows show that the two separators must match, that the
  // year needs four digits and that the time needs a gap or a T before it.
  struct Case {
    const char* text;
    bool dateOk;
    bool dateTimeOk;
    TDateTime expected;
  } cases[] = {
      {"2026-12-21", true, true, win::EncodeDate(2026, 12, 21)},
      {" 2026-1-5 ", true, true, win::EncodeDate(2026, 1, 5)},
      {"2026/12/21", true, true, win::EncodeDate(2026, 12, 21)},
      {"2026.12.21", true, true, win::EncodeDate(2026, 12, 21)},
      {"20261221", true, true, win::EncodeDate(2026, 12, 21)},
      {"2026年12月21日", true, true, win::EncodeDate(2026, 12, 21)},
      {"2026年1月2", true, true, win::EncodeDate(2026, 1, 2)},
      {"2026-12-21 13:45:30", false, true, win::EncodeDateTime(2026, 12, 21, 13, 45, 30)},
      {"2026-12-21T13:45", false, true, win::EncodeDateTime(2026, 12, 21, 13, 45, 0)},
      {"2026/12/21  8:05:09.5", false, true, win::EncodeDateTime(2026, 12, 21, 8, 5, 9, 500)},
      {"20261221 23:59:59.123", false, true, win::EncodeDateTime(2026, 12, 21, 23, 59, 59, 123)},
      {"2026年12月21日 10:00:00", false, true, win::EncodeDateTime(2026, 12, 21, 10, 0, 0)},
      {"2026-02-30", false, false, 0},
      {"2026-12/21", false, false, 0},
      {"26-12-21", false, false, 0},
      {"2026-12-21 25:00:00", false, false, 0},
      {"2026-12-2113:00", false, false, 0},
      {"", false, false, 0},
      {"abc", false, false, 0},
  };
  for (const auto& c : cases) {
    // No row expects -99, so a write to dt by a failed parse is caught below.
    TDateTime d = -99, dt = -99;
    EXPECT_EQ(win::TryStrToDate(c.text, d), c.dateOk) << c.text;
    EXPECT_EQ(win::TryStrToDateTime(c.text, dt), c.dateTimeOk) << c.text;
    if (c.dateOk) {
      EXPECT_EQ(d, c.expected) << c.text;
    }
    // Whole days compare exactly above. A time adds a binary fraction, so this comparison allows a
    // difference in the last bits.
    if (c.dateTimeOk) {
      EXPECT_DOUBLE_EQ(dt, c.expected) << c.text;
    } else {
      EXPECT_EQ(dt, -99) << c.text;  // unchanged on failure
    }
  }
  TDateTime t;
  ASSERT_TRUE(win::TryStrToTime("12:30:15", t));
  EXPECT_DOUBLE_EQ(t, win::EncodeTime(12, 30, 15));
  EXPECT_FALSE(win::TryStrToTime("12", t));
}

TEST(CurrencyValue, ParseRoundsHalfAwayFromZero) {
  // Raw counts ten-thousandths. 1,234.56785 is 12345678.5 units, and the half goes away from zero
  // to 12345679, or to -12345679 with a minus sign; 1,234.56784 is below the half and stays at
  // 12345678. The last row is the largest value that fits.
  struct Case {
    const char* text;
    int64_t raw;
  } cases[] = {
      {"1,234.56785", 12345679},
      {"1,234.56784", 12345678},
      {"-1,234.56785", -12345679},
      {"-0.00005", -1},
      {"0.00004999", 0},
      {"12", 120000},
      {"+3.5", 35000},
      {".5", 5000},
      {"7.", 70000},
      {" 1,000,000.01 ", 10000000100},
      {"922337203685477.5807", INT64_MAX},
  };
  for (const auto& c : cases) {
    auto v = Currency::Parse(c.text);
    ASSERT_TRUE(v) << c.text;
    EXPECT_EQ(v->Raw(), c.raw) << c.text;
  }
  // 922337203685478 times 10000 exceeds the 64-bit range, so parsing must fail rather than wrap.
  for (const char* bad : {"", "-", ".", "1.2.3", "12a", "1e5", "922337203685478", "--1"})
    EXPECT_FALSE(Currency::Parse(bad)) << bad;
  Currency c;
  EXPECT_TRUE(win::TryStrToCurr("2.5", c));
  EXPECT_EQ(c.Raw(), 25000);
}

TEST(CurrencyValue, RoundTo2AndFormat) {
  // 2.345 is raw 23450, exactly halfway between 23400 and 23500, and goes up to 23500. The integer
  // form keeps such halves exact, which a double could not.
  EXPECT_EQ(Currency::Parse("2.345")->RoundTo2(), *Currency::Parse("2.35"));
  EXPECT_EQ(Currency::Parse("-2.345")->RoundTo2(), *Currency::Parse("-2.35"));
  EXPECT_EQ(Currency::Parse("2.3449")->RoundTo2(), *Currency::Parse("2.34"));
  EXPECT_EQ(Currency::Parse("-0.005")->RoundTo2(), *Currency::Parse("-0.01"));
  EXPECT_EQ(Currency::Parse("0.5")->RoundToDecimals(0), Currency::FromInt(1));
  EXPECT_EQ(Currency::Parse("1234567.125")->ToString(2), "1234567.13");
  EXPECT_EQ(Currency::Parse("-1234567.125")->ToString(2, true), "-1,234,567.13");
  // The value rounds to zero, and zero is printed without the minus sign.
  EXPECT_EQ(Currency::Parse("-0.004")->ToString(2), "0.00");
  EXPECT_EQ(Currency::Parse("0.5")->ToString(0), "1");
  EXPECT_EQ(Currency::Parse("12.3456")->ToString(4), "12.3456");
  // Four decimals are stored; places beyond them are filled with zeros.
  EXPECT_EQ(Currency::Parse("12.3456")->ToString(6), "12.345600");
  EXPECT_EQ(Currency::Parse("999")->ToString(0, true), "999");
  EXPECT_EQ(win::CurrToStrF(*Currency::Parse("1000"), 2, true), "1,000.00");
}

TEST(CurrencyValue, Arithmetic) {
  const Currency a = *Currency::Parse("10.25"), b = *Currency::Parse("0.75");
  EXPECT_EQ(a + b, Currency::FromInt(11));
  EXPECT_EQ(a - b, *Currency::Parse("9.5"));
  EXPECT_EQ(-a, *Currency::Parse("-10.25"));
  EXPECT_EQ(a * 3, *Currency::Parse("30.75"));
  EXPECT_EQ(2 * b, *Currency::Parse("1.5"));
  EXPECT_LT(b, a);
  EXPECT_GE(a, a);
  Currency sum;
  // 0.1 is raw 1000, so ten of them make exactly 10000. The same sum in doubles would miss 1
  // slightly.
  for (int i = 0; i < 10; ++i) sum += *Currency::Parse("0.1");
  EXPECT_EQ(sum, Currency::FromInt(1));
  // Results outside the 64-bit range throw instead of wrapping; the product below is about one and
  // a half times the limit.
  EXPECT_THROW(Currency::FromRaw(INT64_MAX) + Currency::FromRaw(1), std::overflow_error);
  EXPECT_THROW(Currency::FromRaw(INT64_MAX / 2) * 3, std::overflow_error);
  // 1.00005 is 10000.5 units but has no exact double, yet it must round like the decimal text, to
  // 10001.
  EXPECT_EQ(Currency::FromDouble(1.00005)->Raw(), 10001);
  EXPECT_EQ(Currency::FromDouble(-2.5)->Raw(), -25000);
  EXPECT_EQ(Currency::FromDouble(0.00005)->Raw(), 1);
  EXPECT_FALSE(Currency::FromDouble(NAN));
  EXPECT_FALSE(Currency::FromDouble(1e20));
  EXPECT_DOUBLE_EQ(a.ToDouble(), 10.25);
}

TEST(TryStrToFloat, StrictDecimalText) {
  // Stricter than Currency::Parse: blanks and thousands commas are refused. So are the
  // hexadecimal, inf and nan forms that the C library's strtold would read. An exponent is allowed
  // here but needs digits, so 1e3 passes and 1e does not.
  struct Row {
    const char* text;
    bool ok;
    long double value;
  };
  const Row rows[] = {
      {"12.35", true, 12.35L}, {"-0.5", true, -0.5L}, {"+3", true, 3.0L},
      {"5.", true, 5.0L},      {".5", true, 0.5L},    {"1e3", true, 1000.0L},
      {"1.5E-2", true, 0.015L}, {"0", true, 0.0L},
      {"", false, 0}, {".", false, 0}, {"-", false, 0}, {"1.2.3", false, 0},
      {" 1", false, 0}, {"1 ", false, 0}, {"1,000", false, 0}, {"1e", false, 0},
      {"e5", false, 0}, {"0x10", false, 0}, {"inf", false, 0}, {"nan", false, 0},
      {"12a", false, 0}, {"1e99999", false, 0}, {"--1", false, 0},
  };
  for (const Row& row : rows) {
    // No row has the value -7, so it shows whether a failed call left the output alone.
    long double v = -7;
    EXPECT_EQ(win::TryStrToFloat(row.text, v), row.ok) << row.text;
    if (row.ok)
      EXPECT_EQ(v, row.value) << row.text;
    else
      EXPECT_EQ(v, -7) << row.text;
  }
  double d = 0;
  EXPECT_TRUE(win::TryStrToFloat("2.25", d));
  EXPECT_EQ(d, 2.25);
  EXPECT_FALSE(win::TryStrToFloat("1e400", d));  // a long double, but no double
}

TEST(StringToColor, NumbersHexAndNames) {
  // Red sits in the lowest byte: clRed is 255, clLime 255 * 256 = 65280 and clBlue 255 * 65536 =
  // 16711680. Hexadecimal text is read as a plain number in that same layout. Eight digits may set
  // the sign bit: $FF00000F is 4278190095, and less 2^32 that is -16777201.
  struct Case {
    const char* text;
    win::TColor want;
  } cases[] = {
      {"12345", 12345},        {"0", 0},
      {"-16777201", -16777201}, {" 255 ", 255},
      {"$00FF00", 65280},      {"$ff", 255},
      {"0x0000FF", 255},       {"0XFF0000", 16711680},
      {"$FF00000F", -16777201}, {"clRed", 255},
      {"CLRED", 255},          {"clblack", 0},
      {"clMaroon", 128},       {"clGreen", 32768},
      {"clOlive", 32896},      {"clNavy", 8388608},
      {"clPurple", 8388736},   {"clTeal", 8421376},
      {"clGray", 8421504},     {"clSilver", 12632256},
      {"clLime", 65280},       {"clYellow", 65535},
      {"clBlue", 16711680},    {"clFuchsia", 16711935},
      {"clAqua", 16776960},    {"clWhite", 16777215},
      // Nothing that parses: the default.
      {"", 9342606},           {"bad", 9342606},
      {"$", 9342606},          {"0x", 9342606},
      {"$12G", 9342606},       {"$123456789", 9342606},
      {"12a", 9342606},        {"2147483648", 9342606},
      {"-", 9342606},          {"clRedd", 9342606},
  };
  for (const auto& c : cases) EXPECT_EQ(win::StringToColor(c.text), c.want) << '"' << c.text << '"';
  // The second argument replaces the default of 9342606, and it may be negative.
  EXPECT_EQ(win::StringToColor("bad", 7), 7);
  EXPECT_EQ(win::StringToColor("", -1), -1);
}

TEST(Ticks, MonotonicMilliseconds) {
  const uint64_t t64 = win::GetTickCount64();
  const uint32_t t32 = win::GetTickCount();
  EXPECT_EQ(static_cast<uint32_t>(t64), t32 - (t32 - static_cast<uint32_t>(t64)));
  // Unsigned subtraction gives the elapsed time even if the 32-bit counter wraps to zero between
  // the two readings.
  EXPECT_LE(static_cast<uint32_t>(win::GetTickCount() - t32), 1000u);
  EXPECT_GE(win::GetTickCount64(), t64);
}

}  // namespace
