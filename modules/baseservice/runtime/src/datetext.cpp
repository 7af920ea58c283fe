// The module's text-to-date parser and its date format record.
#include <string>
#include <vector>

#include "baseservice/businessobject.h"
#include "baseservice/runtime.h"
#include "win/text.h"

namespace baseservice {
namespace {

// Prepared when the module loads (a constant of the module image).
constinit const TDateFormat kModuleDateFormat{'-', ':', "yyyy-m-d", "yyyy-mm-dd", "hh:nn:ss", "", ""};

// The short date format of the platform's date settings (the user's locale format), which
// failure messages name.
constexpr std::string_view kLocaleShortDateFormat = "yyyy/m/d";

// A year of one or two digits lies within this many years of the current one.
constexpr int kTwoDigitYearCenturyWindow = 50;

struct TScanner {
  std::string_view s;
  size_t i = 0;

  void Blanks() {
    while (i < s.size() && s[i] == ' ') ++i;
  }
  // One to four digits.
  bool Number(int& value, int& length) {
    Blanks();
    size_t k = i;
    value = 0;
    while (k < s.size() && k - i < 4 && s[k] >= '0' && s[k] <= '9') value = value * 10 + (s[k++] - '0');
    length = static_cast<int>(k - i);
    if (length == 0) return false;
    i = k;
    return true;
  }
  bool Char(char c) {
    Blanks();
    if (i < s.size() && s[i] == c) {
      ++i;
      return true;
    }
    return false;
  }
  bool End() {
    Blanks();
    return i >= s.size();
  }
};

// 'y', 'm' or 'd': which part comes first in the short date format.
char DateOrder(const char* shortDateFormat) {
  for (const char* p = shortDateFormat; p && *p; ++p) {
    const char c = static_cast<char>(*p | 0x20);
    if (c == 'y' || c == 'm' || c == 'd') return c;
  }
  return 'y';
}

int CurrentYear() {
  int y = 0, m = 0, d = 0;
  win::DecodeDate(win::Date(), y, m, d);
  return y;
}

bool ScanDate(TScanner& c, const TDateFormat& f, win::TDateTime& date) {
  int n1 = 0, n2 = 0, n3 = 0, l1 = 0, l2 = 0, l3 = 0;
  if (!c.Number(n1, l1) || !c.Char(f.dateSeparator) || !c.Number(n2, l2)) return false;
  const char order = DateOrder(f.shortDateFormat);
  int year = 0, month = 0, day = 0;
  if (c.Char(f.dateSeparator)) {
    if (!c.Number(n3, l3)) return false;
    int yearLength = l3;
    if (order == 'y') {
      year = n1, month = n2, day = n3, yearLength = l1;
    } else if (order == 'm') {
      month = n1, day = n2, year = n3;
    } else {
      day = n1, month = n2, year = n3;
    }
    if (yearLength <= 2) {
      const int base = CurrentYear() - kTwoDigitYearCenturyWindow;
      year += base / 100 * 100;
      if (year < base) year += 100;
    }
    c.Char(f.dateSeparator);  // a separator after the day is allowed
  } else {
    year = CurrentYear();
    if (order == 'd')
      day = n1, month = n2;
    else
      month = n1, day = n2;
  }
  return win::TryEncodeDate(year, month, day, date);
}

bool ScanTime(TScanner& c, const TDateFormat& f, win::TDateTime& time) {
  int hour = 0, minute = 0, second = 0, msec = 0, length = 0;
  if (!c.Number(hour, length) || !c.Char(f.timeSeparator) || !c.Number(minute, length)) return false;
  if (c.Char(f.timeSeparator)) {
    if (!c.Number(second, length)) return false;
    if (c.i < c.s.size() && c.s[c.i] == '.') {
      ++c.i;
      size_t k = c.i;
      while (k < c.s.size() && k - c.i < 3 && c.s[k] >= '0' && c.s[k] <= '9') msec = msec * 10 + (c.s[k++] - '0');
      if (k == c.i) return false;
      for (size_t n = k - c.i; n < 3; ++n) msec *= 10;
      c.i = k;
    }
  }
  return win::TryEncodeTime(hour, minute, second, msec, time);
}

bool PlatformConversion(std::string_view text, win::TDateTime& result) {
  return win::TryStrToDateTime(text, result) || win::TryStrToTime(text, result);
}

size_t CharCount(std::string_view s) {
  size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

// The UTF-8 characters of the text.
std::vector<std::string_view> Characters(std::string_view s) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < s.size()) {
    size_t k = i + 1;
    while (k < s.size() && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80) ++k;
    out.push_back(s.substr(i, k - i));
    i = k;
  }
  return out;
}

// Step 2: "yyyymmdd" gets its separators; any other text is trimmed and its ".", "/",
// "年" and "月" become "-" and its "日" go.
std::string Rewrite(std::string_view text) {
  if (CharCount(text) == 8 && text.find_first_of("-/.") == std::string_view::npos) {
    const std::vector<std::string_view> c = Characters(text);
    std::string out;
    for (size_t i = 0; i < c.size(); ++i) {
      if (i == 4 || i == 6) out += '-';
      out += c[i];
    }
    return out;
  }
  const std::string trimmed = win::Trim(text);
  std::string out;
  for (std::string_view c : Characters(trimmed)) {
    if (c == "." || c == "/" || c == "年" || c == "月")
      out += '-';
    else if (c != "日")
      out += c;
  }
  return out;
}

// Step 3: only digits, ":", " " and the first two "-" stay.
std::string Clean(std::string_view text) {
  std::string out;
  int dashes = 0;
  for (std::string_view c : Characters(text)) {
    if (c.size() != 1) continue;
    const char ch = c[0];
    if ((ch >= '0' && ch <= '9') || ch == ':' || ch == ' ')
      out += ch;
    else if (ch == '-' && dashes < 2)
      out += ch, ++dashes;
  }
  return out;
}

}  // namespace

const TDateFormat& ModuleDateFormat() { return kModuleDateFormat; }

bool TryStrToDateTimeWith(std::string_view text, const TDateFormat& format, win::TDateTime& result) {
  TScanner c{text};
  win::TDateTime date = 0;
  if (ScanDate(c, format, date)) {
    if (c.End()) {
      result = date;
      return true;
    }
    win::TDateTime time = 0;
    if (!ScanTime(c, format, time) || !c.End()) return false;
    result = date < 0 ? date - time : date + time;  // before 1899-12-30 the fraction still counts forwards
    return true;
  }
  TScanner t{text};
  win::TDateTime time = 0;
  if (ScanTime(t, format, time) && t.End()) {
    result = time;
    return true;
  }
  return false;
}

win::TDateTime TextToDate(std::string_view text) {
  win::TDateTime result = 0;
  if (PlatformConversion(text, result)) return result;
  const std::string cleaned = Clean(Rewrite(text));
  if (TryStrToDateTimeWith(cleaned, kModuleDateFormat, result)) return result;
  if (PlatformConversion(cleaned, result)) return result;
  DebugError(FormatText("%s转为日期失败，当前日期格式：%s", {cleaned, kLocaleShortDateFormat}));
  throw EConvertError("'" + cleaned + "' is not a valid date and time");
}

}  // namespace baseservice
