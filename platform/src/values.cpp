/*
 * Converts dates, times, fixed-point money, floating-point numbers and colours to and from text,
 * and reads the clocks. A date-time is a day count from 1899-12-30 with the time as a fraction;
 * decoding and formatting both split it into fields through one helper, and parsing feeds a cursor
 * into the same range-checked encoders that callers use. Currency is a 64-bit integer of
 * ten-thousandths, and its arithmetic throws on overflow rather than wrapping. The Try functions
 * report bad input by returning false and leave the result untouched, while the Encode functions
 * throw.
 */
#include "win/values.h"

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>
#include <string>
#include <cstdio>
#include <ctime>
#include <stdexcept>

#include "win/text.h"

namespace win {
namespace {

// ---- calendar (proleptic Gregorian, as Delphi) ----

// Days from 1970-01-01 (H. Hinnant's days_from_civil).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Counting years from March puts the leap day at the year's end, so month lengths before it
  // don't depend on leap years.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // 153 days is the length of each five-month group from March (31, 30, 31, 30, 31). January 1
  // gives (153 * 10 + 2) / 5 = 306.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era of 400 years has 146097 days. For 1970-01-01, era 4 gives 584388 and doe is 135080;
  // their sum, 719468, is the shift that makes this day 0.
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// Inverse of DaysFromCivil, using the same March-based years and 400-year eras.
void CivilFromDays(int64_t z, int& year, int& month, int& day) {
  z += 719468;
  // Subtracting 146096 first makes the division round down for negative z, so doe stays in
  // 0..146096.
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // The corrections take out leap days before dividing by 365; without them the last days of a
  // leap cycle would spill into the next year.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February belong to the March-based year before, hence the added one.
  year = static_cast<int>(static_cast<int64_t>(yoe) + era * 400 + (month <= 2));
}

constexpr int64_t kDelta1970 = 25569;  // days from 1899-12-30 to 1970-01-01
constexpr int64_t kMsPerDay = 86400000;

// The defaults are the fields of day 0. For negative values, timeMs still counts forward from
// midnight.
struct Parts {
  int year = 1899, month = 12, day = 30, hour = 0, minute = 0, second = 0, msec = 0;
  int64_t days = 0;       // whole days (Delphi trunc)
  int64_t timeMs = 0;     // milliseconds into the day
};

Parts Split(TDateTime dt) {
  Parts p;
  // Rounding to whole milliseconds comes before the split, so a time a hair under midnight moves
  // to the next day as a whole instead of showing 23:59:59 on the old one.
  const int64_t ms = std::llround(dt * MSecsPerDay);
  p.days = ms / kMsPerDay;  // truncation toward zero, as Delphi
  // The fraction counts by magnitude: -1.25 gives days -1 and 21600000 ms, which is 1899-12-29
  // 06:00.
  p.timeMs = (ms < 0 ? -ms : ms) % kMsPerDay;
  CivilFromDays(p.days - kDelta1970, p.year, p.month, p.day);
  p.hour = static_cast<int>(p.timeMs / 3600000);
  p.minute = static_cast<int>(p.timeMs / 60000 % 60);
  p.second = static_cast<int>(p.timeMs / 1000 % 60);
  p.msec = static_cast<int>(p.timeMs % 1000);
  return p;
}

// ---- formatting ----

const char* const kShortMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kLongMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};
const char* const kShortDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kLongDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

constexpr std::string_view kShortDateFormat = "yyyy/m/d";
constexpr std::string_view kLongDateFormat = "yyyy'\xE5\xB9\xB4'm'\xE6\x9C\x88'd'\xE6\x97\xA5'";  // 年月日
constexpr std::string_view kShortTimeFormat = "h:nn";
constexpr std::string_view kLongTimeFormat = "h:nn:ss";
constexpr std::string_view kTimeAM = "AM";
constexpr std::string_view kTimePM = "PM";

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Needs i <= s.size(), or the unsigned subtraction wraps.
bool StartsWithNoCase(std::string_view s, size_t i, std::string_view lit) {
  return s.size() - i >= lit.size() && SameTextAscii(s.substr(i, lit.size()), lit);
}

// digits is a minimum width filled with zeros; longer numbers are written whole.
void AppendNumber(std::string& out, int64_t v, int digits) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%0*lld", digits, static_cast<long long>(v));
  out += buf;
}

// Walks the format one token at a time and appends to out. Each case sets count to the characters
// it used, and letters match in either case. The composite tokens c, t and ddddd or longer call
// back in with a fixed format, one level deeper.
void Format(std::string& out, std::string_view f, const Parts& p, int depth) {
  if (depth > 2) return;
  char last = 0;
  size_t i = 0;
  while (i < f.size()) {
    const char c = f[i];
    char token = Upper(c);
    if (IsLetter(c)) {
      // An m whose preceding letter token was h means minutes: in "yyyy-mm-dd hh:mm" the first mm
      // is the month, the second the minute. Separators and quoted text don't change last, so the
      // colon does no harm.
      if (token == 'M' && last == 'H') token = 'N';
      last = token;
    }
    size_t count = 1;
    auto takeRun = [&] {
      while (i + count < f.size() && Upper(f[i + count]) == Upper(c)) ++count;
    };
    switch (token) {
      case 'Y':
        takeRun();
        // One or two y give a two-digit year, 2024 as "24"; three or more give four digits.
        if (count <= 2) AppendNumber(out, p.year % 100, 2);
        else AppendNumber(out, p.year, 4);
        break;
      case 'M':
        takeRun();
        // m and mm print the number, mmm the short name, and longer runs the full name.
        if (count <= 2) AppendNumber(out, p.month, static_cast<int>(count));
        else out += (count == 3 ? kShortMonths : kLongMonths)[p.month - 1];
        break;
      case 'N':
        takeRun();
        AppendNumber(out, p.minute, count == 1 ? 1 : 2);
        break;
      case 'S':
        takeRun();
        AppendNumber(out, p.second, count == 1 ? 1 : 2);
        break;
      case 'Z':
        takeRun();
        // z and zz print milliseconds without padding, so 7 ms is "7"; zzz gives "007".
        AppendNumber(out, p.msec, count <= 2 ? 1 : 3);
        break;
      case 'D': {
        takeRun();
        // Adding 7 lifts a negative remainder, and 4 is Thursday with Sunday as 0. For 1899-12-30,
        // -25569 % 7 is -5, and (-5 + 11) % 7 = 6, Saturday.
        const int dow = static_cast<int>(((p.days - kDelta1970) % 7 + 7 + 4) % 7);  // 1970-01-01 was a Thursday
        if (count <= 2) AppendNumber(out, p.day, static_cast<int>(count));
        else if (count == 3) out += kShortDays[dow];
        else if (count == 4) out += kLongDays[dow];
        else Format(out, count == 5 ? kShortDateFormat : kLongDateFormat, p, depth + 1);
        break;
      }
      case 'H': {
        takeRun();
        // 12-hour clock when an am/pm marker follows before the next h (outside quotes).
        bool twelve = false, quoted = false;
        // The hour is written before its marker is reached, so the format is scanned ahead. The
        // next h ends the scan, letting each hour token have its own clock style.
        for (size_t k = i + count; k < f.size(); ++k) {
          const char x = f[k];
          if (x == '\'' || x == '"') quoted = !quoted;
          else if (quoted) continue;
          else if (x == 'h' || x == 'H') break;
          else if (x == 'a' || x == 'A') {
            twelve = StartsWithNoCase(f, k, "am/pm") || StartsWithNoCase(f, k, "a/p") ||
                     StartsWithNoCase(f, k, "ampm");
            break;
          }
        }
        int h = p.hour;
        // Midnight and noon both show as 12, and 13 becomes 1.
        if (twelve) h = h == 0 ? 12 : (h > 12 ? h - 12 : h);
        AppendNumber(out, h, count == 1 ? 1 : 2);
        break;
      }
      case 'T':
        takeRun();
        Format(out, count == 1 ? kShortTimeFormat : kLongTimeFormat, p, depth + 1);
        break;
      case 'C':
        takeRun();
        Format(out, kShortDateFormat, p, depth + 1);
        // At exactly midnight, c prints the date alone.
        if (p.timeMs != 0) {
          out += ' ';
          Format(out, kLongTimeFormat, p, depth + 1);
        }
        break;
      case 'A':
        if (StartsWithNoCase(f, i, "am/pm")) {
          // "am/pm" holds its two halves at offsets 0 and 3, so the output is cut straight from
          // the format.
          out += f.substr(i + (p.hour >= 12 ? 3 : 0), 2);  // keeps the format's case
          count = 5;
        } else if (StartsWithNoCase(f, i, "a/p")) {
          out += f[i + (p.hour >= 12 ? 2 : 0)];
          count = 3;
        } else if (StartsWithNoCase(f, i, "ampm")) {
          out += p.hour >= 12 ? kTimePM : kTimeAM;
          count = 4;
        } else {
          out += c;
        }
        break;
      case '/':
        out += '/';
        break;
      case ':':
        out += ':';
        break;
      case '"':
      case '\'': {
        size_t close = f.find(c, i + 1);
        // An unclosed quote makes the rest of the format literal.
        if (close == std::string_view::npos) close = f.size();
        out += f.substr(i + 1, close - i - 1);
        // Covers both quotes: for 'ab', close - i is 3, plus 1 for the closing one.
        count = close - i + (close < f.size() ? 1 : 0);
        break;
      }
      default:
        out += c;
        break;
    }
    i += count;
  }
}

// ---- parsing ----

struct Cursor {
  // Only a view: the string behind it must outlive the cursor, which is why the callers keep the
  // trimmed copy in a local.
  std::string_view s;
  size_t i = 0;
  bool end() const { return i >= s.size(); }
  // Moves only on a match, so callers can use it to test for optional parts.
  bool eat(std::string_view lit) {
    if (s.substr(i, lit.size()) != lit) return false;
    i += lit.size();
    return true;
  }
  size_t digitRun() const {
    size_t k = i;
    while (k < s.size() && s[k] >= '0' && s[k] <= '9') ++k;
    return k - i;
  }
  // Reads minN..maxN digits (the run must not be longer).
  bool number(size_t minN, size_t maxN, int& value) {
    size_t n = digitRun();
    if (n < minN || n > maxN) return false;
    value = 0;
    for (size_t k = 0; k < n; ++k) value = value * 10 + (s[i + k] - '0');
    i += n;
    return true;
  }
  void skipBlanks() {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  }
};

// Accepts yyyymmdd, a four-digit year with the Chinese year, month and day signs, or one separator
// used twice. Text after the date is left for the caller to judge.
bool ParseDate(Cursor& c, TDateTime& result) {
  int y = 0, m = 0, d = 0;
  // The run must be exactly eight digits, so the stoi calls below see nothing but digits.
  if (c.digitRun() == 8) {
    const std::string_view t = c.s.substr(c.i, 8);
    y = std::stoi(std::string(t.substr(0, 4)));
    m = std::stoi(std::string(t.substr(4, 2)));
    d = std::stoi(std::string(t.substr(6, 2)));
    c.i += 8;
  } else {
    if (!c.number(4, 4, y)) return false;
    static constexpr std::string_view kYear = "\xE5\xB9\xB4", kMonth = "\xE6\x9C\x88", kDay = "\xE6\x97\xA5";
    if (c.eat(kYear)) {
      if (!c.number(1, 2, m) || !c.eat(kMonth) || !c.number(1, 2, d)) return false;
      // The closing day sign is optional.
      c.eat(kDay);
    } else {
      if (c.end()) return false;
      const char sep = c.s[c.i];
      if (sep != '-' && sep != '/' && sep != '.') return false;
      ++c.i;
      // The second separator must equal the first: "2024-1/2" is refused.
      if (!c.number(1, 2, m) || !c.eat(std::string_view(&sep, 1)) || !c.number(1, 2, d)) return false;
    }
  }
  return TryEncodeDate(y, m, d, result);
}

// Seconds are optional, and a fraction is read only after seconds.
bool ParseTime(Cursor& c, TDateTime& result) {
  int h = 0, n = 0, s = 0, ms = 0;
  if (!c.number(1, 2, h) || !c.eat(":") || !c.number(1, 2, n)) return false;
  if (c.eat(":")) {
    if (!c.number(1, 2, s)) return false;
    if (c.eat(".")) {  // a decimal fraction of the second; digits past the third are cut
      const size_t run = c.digitRun();
      if (run < 1 || run > 9) return false;
      // Missing places count as zero: ".5" gives 500 ms and ".1239" gives 123.
      for (size_t k = 0; k < 3; ++k) ms = ms * 10 + (k < run ? c.s[c.i + k] - '0' : 0);
      c.i += run;
    }
  }
  return TryEncodeTime(h, n, s, ms, result);
}

TDateTime Combine(TDateTime date, TDateTime time) { return date < 0 ? date - time : date + time; }

// ---- currency ----

int64_t Pow10(int n) {
  int64_t r = 1;
  while (n-- > 0) r *= 10;
  return r;
}

[[noreturn]] void Overflow() { throw std::overflow_error("Currency overflow"); }

}  // namespace

// ---- TDateTime ----

bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

// An invalid month gives 0 days, so no day number can pass against it.
int DaysInMonth(int year, int month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

// Takes years 1 to 9999; 1970-01-01 encodes as 25569.
bool TryEncodeDate(int year, int month, int day, TDateTime& result) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
    return false;
  result = static_cast<TDateTime>(DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) +
                                  kDelta1970);
  return true;
}

// Besides ordinary times, exactly 24:00:00.000 is accepted and encodes as 1.0, a full day. The
// floating-point factors make the division keep its fraction.
bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& result) {
  const bool ok = (hour >= 0 && hour < 24 && minute >= 0 && minute < 60 && second >= 0 && second < 60 &&
                   msec >= 0 && msec < 1000) ||
                  (hour == 24 && minute == 0 && second == 0 && msec == 0);
  if (!ok) return false;
  result = (hour * 3600000.0 + minute * 60000.0 + second * 1000.0 + msec) / MSecsPerDay;
  return true;
}

// Reads just "yyyy-mm-dd", alone or followed by " hh:nn:ss", without trimming. Bad text returns 0,
// which a caller can't tell from a stored 1899-12-30.
TDateTime DateTimeOfStoredText(std::string_view text) {
  auto number = [&](size_t pos, size_t count, int& out) {
    out = 0;
    for (size_t i = pos; i < pos + count; ++i) {
      if (text[i] < '0' || text[i] > '9') return false;
      out = out * 10 + (text[i] - '0');
    }
    return true;
  };
  // The length check must come first, since the fixed positions below are read without bounds
  // checks.
  if (text.size() != 10 && text.size() != 19) return 0;
  int y, m, d, h = 0, n = 0, s = 0;
  if (!number(0, 4, y) || text[4] != '-' || !number(5, 2, m) || text[7] != '-' || !number(8, 2, d)) return 0;
  if (text.size() == 19 && (text[10] != ' ' || !number(11, 2, h) || text[13] != ':' || !number(14, 2, n) ||
                            text[16] != ':' || !number(17, 2, s)))
    return 0;
  TDateTime date = 0, time = 0;
  if (!TryEncodeDate(y, m, d, date) || !TryEncodeTime(h, n, s, 0, time)) return 0;
  return date + time;
}

TDateTime EncodeDate(int year, int month, int day) {
  TDateTime r;
  if (!TryEncodeDate(year, month, day, r)) throw std::out_of_range("EncodeDate: invalid date");
  return r;
}

TDateTime EncodeTime(int hour, int minute, int second, int msec) {
  TDateTime r;
  if (!TryEncodeTime(hour, minute, second, msec, r)) throw std::out_of_range("EncodeTime: invalid time");
  return r;
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec) {
  return Combine(EncodeDate(year, month, day), EncodeTime(hour, minute, second, msec));
}

void DecodeDate(TDateTime dt, int& year, int& month, int& day) {
  Parts p = Split(dt);
  year = p.year, month = p.month, day = p.day;
}

void DecodeTime(TDateTime dt, int& hour, int& minute, int& second, int& msec) {
  Parts p = Split(dt);
  hour = p.hour, minute = p.minute, second = p.second, msec = p.msec;
}

void DecodeDateTime(TDateTime dt, int& year, int& month, int& day, int& hour, int& minute, int& second,
                    int& msec) {
  Parts p = Split(dt);
  year = p.year, month = p.month, day = p.day;
  hour = p.hour, minute = p.minute, second = p.second, msec = p.msec;
}

// Returns 1 for Sunday to 7 for Saturday, one more than the index used in Format.
int DayOfWeek(TDateTime dt) {
  const int64_t days = Split(dt).days - kDelta1970;
  return static_cast<int>(((days % 7 + 7 + 4) % 7) + 1);
}

// Gives local wall-clock time to the millisecond, so it can jump when the clock or the
// daylight-saving offset changes; measure durations with the tick functions.
TDateTime Now() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm t{};
  localtime_r(&ts.tv_sec, &t);
  // A leap second can report 60, which EncodeTime would reject with an exception, so it is held at
  // 59.
  return EncodeDateTime(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min,
                        t.tm_sec > 59 ? 59 : t.tm_sec, static_cast<int>(ts.tv_nsec / 1000000));
}

TDateTime Date() { return std::trunc(Now()); }

// No time zone is applied here or in DateTimeToUnix, so these values are in UTC and don't mix
// directly with the local time from Now.
TDateTime UnixToDateTime(int64_t unixSeconds) {
  return UnixDateDelta + static_cast<double>(unixSeconds) / 86400.0;
}

// Rounds to the nearest second, which absorbs the small error of the day fraction.
int64_t DateTimeToUnix(TDateTime dt) { return std::llround((dt - UnixDateDelta) * 86400.0); }

std::string FormatDateTime(std::string_view format, TDateTime dt) {
  std::string out;
  Format(out, format, Split(dt), 0);
  return out;
}

bool TryStrToDate(std::string_view text, TDateTime& result) {
  const std::string t = Trim(text);
  Cursor c{t};
  TDateTime d;
  // Leftover text after the date is an error.
  if (!ParseDate(c, d) || !c.end()) return false;
  result = d;
  return true;
}

bool TryStrToTime(std::string_view text, TDateTime& result) {
  const std::string t = Trim(text);
  Cursor c{t};
  TDateTime v;
  if (!ParseTime(c, v) || !c.end()) return false;
  result = v;
  return true;
}

// A date alone is enough and means midnight. A time must be set off by "T" or by blanks.
bool TryStrToDateTime(std::string_view text, TDateTime& result) {
  const std::string t = Trim(text);
  Cursor c{t};
  TDateTime d, tm = 0;
  if (!ParseDate(c, d)) return false;
  if (!c.end()) {
    const size_t before = c.i;
    if (!c.eat("T")) c.skipBlanks();
    // An unmoved cursor means nothing separated the two, so a time directly after the Chinese day
    // sign is refused.
    if (c.i == before || !ParseTime(c, tm) || !c.end()) return false;
  }
  result = Combine(d, tm);
  return true;
}

// ---- Currency ----

Currency Currency::FromInt(int64_t whole) {
  int64_t r;
  if (__builtin_mul_overflow(whole, Scale, &r)) Overflow();
  return Currency(r);
}

std::optional<Currency> Currency::FromDouble(double value) {
  // Below this bound, %.15g has no need of an exponent for large values, so the retry below
  // concerns small ones alone.
  if (!std::isfinite(value) || std::fabs(value) >= 922337203685477.0) return std::nullopt;
  char buf[64];
  // Fifteen significant digits drop binary noise: 0.1 + 0.2 becomes "0.3", and Parse then rounds
  // the decimal text, not the binary value.
  std::snprintf(buf, sizeof buf, "%.15g", value);
  // Parse doesn't read exponents. 0.00005 prints as "5e-05", is written again as "0.0000500000",
  // and rounds to 0.0001.
  if (std::string_view(buf).find_first_of("eE") != std::string_view::npos)
    std::snprintf(buf, sizeof buf, "%.10f", value);  // tiny values
  return Parse(buf);
}

// Commas are dropped wherever they stand, so "1,234.5" becomes 12345000 units. Anything else after
// the number makes the parse fail.
std::optional<Currency> Currency::Parse(std::string_view text) {
  std::string s;
  for (char ch : text)
    if (ch != ',') s += ch;
  s = Trim(s);
  size_t i = 0;
  bool neg = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
  uint64_t whole = 0;
  int digits = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i, ++digits) {
    whole = whole * 10 + static_cast<uint64_t>(s[i] - '0');
    // Checked at each digit so that neither whole nor the later multiplication by 10000 can
    // overflow 64 bits.
    if (whole > 922337203685477ull) return std::nullopt;
  }
  uint64_t frac = 0;  // the first 4 decimals, scaled to 4 places (".5" is 5000)
  bool roundUp = false;
  if (i < s.size() && s[i] == '.') {
    ++i;
    for (int k = 0; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i, ++k, ++digits) {
      if (k < 4) frac += static_cast<uint64_t>(s[i] - '0') * static_cast<uint64_t>(Pow10(3 - k));
      else if (k == 4) roundUp = s[i] >= '5';  // half away from zero (on the magnitude)
    }
  }
  // At least one digit is needed on either side of the point: "5." and ".5" pass, "-" and "."
  // don't.
  if (digits == 0 || i != s.size()) return std::nullopt;
  uint64_t units = whole * 10000 + frac + (roundUp ? 1 : 0);
  // The negative side reaches one unit further, as in two's complement.
  if (units > (neg ? 9223372036854775808ull : 9223372036854775807ull)) return std::nullopt;
  // Negating while still unsigned lets the lowest value through; negating it as int64_t would
  // overflow.
  return Currency(neg ? static_cast<int64_t>(0 - units) : static_cast<int64_t>(units));
}

// Rounds half away from zero. For 1.2350 at 2 places, 12350 / 100 leaves q 123 and r 50, so q
// becomes 124 and the result is 1.2400. Negative decimals count as 0.
Currency Currency::RoundToDecimals(int decimals) const {
  if (decimals >= 4) return *this;
  if (decimals < 0) decimals = 0;
  const int64_t factor = Pow10(4 - decimals);
  int64_t q = units_ / factor;
  const int64_t r = units_ % factor;
  if ((r < 0 ? -r : r) * 2 >= factor) q += units_ < 0 ? -1 : 1;
  int64_t out;
  // Rounding up near the limit can leave the 64-bit range, so even this step may throw.
  if (__builtin_mul_overflow(q, factor, &out)) Overflow();
  return Currency(out);
}

// Rounds first and formats the magnitude afterwards. Decimals are held to 0..18, and rounding to
// fewer than four can throw near the limits.
std::string Currency::ToString(int decimals, bool thousands) const {
  if (decimals < 0) decimals = 0;
  if (decimals > 18) decimals = 18;
  const int64_t v = RoundToDecimals(decimals < 4 ? decimals : 4).units_;
  // Unsigned arithmetic gives the lowest int64_t a magnitude too.
  const uint64_t mag = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  const std::string digits = std::to_string(mag / 10000);
  std::string whole;
  for (size_t k = 0; k < digits.size(); ++k) {
    // A comma goes in where the digits left are a multiple of three: 1234567 gets them at k = 1
    // and k = 4.
    if (thousands && k > 0 && (digits.size() - k) % 3 == 0) whole += ',';
    whole += digits[k];
  }
  // The sign comes from the rounded value, so -0.001 at 2 places prints "0.00".
  std::string out = v < 0 ? "-" + whole : whole;
  if (decimals > 0) {
    char frac[8];
    std::snprintf(frac, sizeof frac, "%04u", static_cast<unsigned>(mag % 10000));
    out += '.';
    out += std::string(frac).substr(0, decimals < 4 ? decimals : 4);
    // Only four places are stored; further ones are zeros.
    if (decimals > 4) out += std::string(static_cast<size_t>(decimals - 4), '0');
  }
  return out;
}

Currency Currency::operator-() const {
  // The lowest value has no positive counterpart.
  if (units_ == INT64_MIN) Overflow();
  return Currency(-units_);
}

Currency Currency::operator+(Currency other) const {
  int64_t r;
  if (__builtin_add_overflow(units_, other.units_, &r)) Overflow();
  return Currency(r);
}

Currency Currency::operator-(Currency other) const {
  int64_t r;
  if (__builtin_sub_overflow(units_, other.units_, &r)) Overflow();
  return Currency(r);
}

// The factor is a plain integer, so the product keeps the same scale and needs no rounding.
Currency Currency::operator*(int64_t factor) const {
  int64_t r;
  if (__builtin_mul_overflow(units_, factor, &r)) Overflow();
  return Currency(r);
}

bool TryStrToCurr(std::string_view text, Currency& result) {
  auto v = Currency::Parse(text);
  if (v) result = *v;
  return v.has_value();
}

std::string CurrToStrF(Currency value, int decimals, bool thousands) {
  return value.ToString(decimals, thousands);
}

// ---- floating point ----

bool TryStrToFloat(std::string_view text, long double& result) {
  size_t i = 0;
  const size_t n = text.size();
  const bool negative = i < n && text[i] == '-';
  if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
  const size_t start = i;
  size_t digits = 0;
  while (i < n && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
  if (i < n && text[i] == '.') {
    ++i;
    while (i < n && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
    size_t expDigits = 0;
    while (i < n && text[i] >= '0' && text[i] <= '9') ++i, ++expDigits;
    if (expDigits == 0) return false;
  }
  if (i != n) return false;
  // strtold reads the C locale's "." only in the "C" locale: convert in a private one.
  static const locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
  // The view need not end in a NUL, hence the copy. It starts after the sign, which is applied at
  // the end.
  const std::string digitsText(text.substr(start));
  errno = 0;
  char* end = nullptr;
  const long double v = strtold_l(digitsText.c_str(), &end, cLocale);
  if (end != digitsText.c_str() + digitsText.size()) return false;
  // ERANGE can also mean underflow, so only an infinite result is refused; a value too small to
  // hold passes as zero or nearly so.
  if (errno == ERANGE && (v == HUGE_VALL || v == -HUGE_VALL)) return false;
  if (!std::isfinite(v)) return false;
  result = negative ? -v : v;
  return true;
}

bool TryStrToFloat(std::string_view text, double& result) {
  long double v = 0;
  if (!TryStrToFloat(text, v)) return false;
  // Refuses values that fit a long double but not a double, such as "1e400" where long double has
  // the wider range.
  if (std::fabs(v) > static_cast<long double>(std::numeric_limits<double>::max())) return false;
  result = static_cast<double>(v);
  return true;
}

// ---- ticks ----

uint64_t GetTickCount64() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

// Keeps the low 32 bits, so it wraps about every 49.7 days; unsigned subtraction still gives the
// right interval across one wrap.
uint32_t GetTickCount() { return static_cast<uint32_t>(GetTickCount64()); }

// ---- Colours ----

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

struct TColorName {
  const char* name;
  TColor value;
};

// Values hold red in the low byte and blue in the third: clRed is 255, clBlue 255 * 65536 =
// 16711680.
constexpr TColorName kColorNames[] = {
    {"clBlack", 0},          {"clMaroon", 128},       {"clGreen", 32768},      {"clOlive", 32896},
    {"clNavy", 8388608},     {"clPurple", 8388736},   {"clTeal", 8421376},     {"clGray", 8421504},
    {"clSilver", 12632256},  {"clRed", 255},          {"clLime", 65280},       {"clYellow", 65535},
    {"clBlue", 16711680},    {"clFuchsia", 16711935}, {"clAqua", 16776960},    {"clWhite", 16777215},
};

}  // namespace

// Tries a colour name, then hexadecimal after "$" or "0x", then a signed decimal. Empty, malformed
// or out-of-range text gives the fallback.
TColor StringToColor(std::string_view text, TColor fallback) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 32) text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 32) text.remove_suffix(1);
  if (text.empty()) return fallback;
  for (const auto& c : kColorNames)
    if (win::SameTextAscii(text, c.name)) return c.value;
  std::string_view hex;
  if (text.front() == '$')
    hex = text.substr(1);
  else if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
    hex = text.substr(2);
  // The second test catches a lone "$", which would otherwise go on to the decimal branch.
  if (!hex.empty() || text.front() == '$') {
    // Eight digits fill the 32 bits exactly, so the shifts below lose none.
    if (hex.empty() || hex.size() > 8) return fallback;
    uint32_t v = 0;
    for (char ch : hex) {
      const int d = HexDigit(ch);
      if (d < 0) return fallback;
      v = (v << 4) | static_cast<uint32_t>(d);
    }
    return static_cast<TColor>(v);
  }
  bool negative = false;
  std::string_view digits = text;
  if (digits.front() == '-' || digits.front() == '+') {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  // Ten digits cover any 32-bit number and can't overflow v; the exact range is checked after the
  // sign is applied.
  if (digits.empty() || digits.size() > 10) return fallback;
  int64_t v = 0;
  for (char ch : digits) {
    if (ch < '0' || ch > '9') return fallback;
    v = v * 10 + (ch - '0');
  }
  if (negative) v = -v;
  if (v < std::numeric_limits<TColor>::min() || v > std::numeric_limits<TColor>::max()) return fallback;
  return static_cast<TColor>(v);
}

}  // namespace win
