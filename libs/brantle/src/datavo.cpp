#include "brantle/datavo.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <system_error>

#include "ascii.h"

namespace brantle {
namespace {

using detail::TrimView;

// A number text: blanks at both ends ignored, one leading "+" allowed.
std::string_view NumberText(std::string_view s) {
  s = TrimView(s);
  if (s.size() > 1 && s[0] == '+' && s[1] != '-' && s[1] != '+') s.remove_prefix(1);
  return s;
}

std::optional<int64_t> ParseInteger(std::string_view s) {
  s = NumberText(s);
  if (s.empty()) return std::nullopt;
  int64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

std::optional<double> ParseFloat(std::string_view s) {
  s = NumberText(s);
  if (s.empty()) return std::nullopt;
  double v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

std::optional<bool> ParseBoolean(std::string_view s) {
  std::string_view t = TrimView(s);
  if (detail::EqualsIgnoreCase(t, "true")) return true;
  if (detail::EqualsIgnoreCase(t, "false")) return false;
  if (auto i = ParseInteger(t)) return *i != 0;
  return std::nullopt;
}

std::string FloatText(double v) {
  char buf[64];
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return ec == std::errc() ? std::string(buf, p) : std::string();
}

// Days since 1970-01-01 of a civil date and back (proleptic Gregorian calendar).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = static_cast<int64_t>(yoe) + era * 400 + (m <= 2);
}

constexpr int64_t kDelphiEpochOffset = 25569;  // 1899-12-30 .. 1970-01-01 in days

// TDateTime: the whole part counts days from 1899-12-30 (negative before it), the
// fraction's absolute value is the time of day.
std::string DateTimeText(double v) {
  if (!std::isfinite(v) || std::fabs(v) > 3.0e6) return FloatText(v);
  double whole = std::trunc(v);
  int64_t ms = std::llround(std::fabs(v - whole) * 86400000.0);
  if (ms >= 86400000) ms = 86399999;
  int64_t y;
  unsigned m, d;
  CivilFromDays(static_cast<int64_t>(whole) - kDelphiEpochOffset, y, m, d);
  char buf[64];
  int n = std::snprintf(buf, sizeof buf, "%04lld-%02u-%02u %02d:%02d:%02d",
                        static_cast<long long>(y), m, d, static_cast<int>(ms / 3600000),
                        static_cast<int>(ms / 60000 % 60), static_cast<int>(ms / 1000 % 60));
  std::string out(buf, n > 0 ? static_cast<size_t>(n) : 0);
  if (ms % 1000 != 0) {
    std::snprintf(buf, sizeof buf, ".%03d", static_cast<int>(ms % 1000));
    out += buf;
  }
  return out;
}

// "yyyy-mm-dd" or "yyyy/mm/dd", optionally followed by " hh:nn", ":ss" and ".zzz".
std::optional<double> ParseDateTimeText(std::string_view s) {
  s = TrimView(s);
  size_t pos = 0;
  auto number = [&](size_t minDigits, size_t maxDigits) -> std::optional<int> {
    size_t start = pos;
    int v = 0;
    while (pos < s.size() && pos - start < maxDigits && s[pos] >= '0' && s[pos] <= '9')
      v = v * 10 + (s[pos++] - '0');
    if (pos - start < minDigits) return std::nullopt;
    return v;
  };
  auto take = [&](char c) {
    if (pos < s.size() && s[pos] == c) {
      ++pos;
      return true;
    }
    return false;
  };
  auto y = number(4, 4);
  if (!y) return std::nullopt;
  char sep = pos < s.size() ? s[pos] : '\0';
  if (sep != '-' && sep != '/') return std::nullopt;
  ++pos;
  auto mo = number(1, 2);
  if (!mo || !take(sep)) return std::nullopt;
  auto d = number(1, 2);
  if (!d || *mo < 1 || *mo > 12 || *d < 1) return std::nullopt;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (*y % 4 == 0 && *y % 100 != 0) || *y % 400 == 0;
  if (*d > kDays[*mo - 1] + (*mo == 2 && leap ? 1 : 0)) return std::nullopt;
  int hh = 0, nn = 0, ss = 0, zzz = 0;
  if (pos < s.size()) {
    if (!take(' ') && !take('T')) return std::nullopt;
    auto h = number(1, 2);
    if (!h || !take(':')) return std::nullopt;
    auto n = number(2, 2);
    if (!n) return std::nullopt;
    hh = *h;
    nn = *n;
    if (take(':')) {
      auto sec = number(2, 2);
      if (!sec) return std::nullopt;
      ss = *sec;
      if (take('.')) {
        auto z = number(1, 3);
        if (!z) return std::nullopt;
        zzz = *z;
      }
    }
    if (pos != s.size() || hh > 23 || nn > 59 || ss > 59) return std::nullopt;
  }
  double days = static_cast<double>(DaysFromCivil(*y, static_cast<unsigned>(*mo),
                                                  static_cast<unsigned>(*d)) +
                                    kDelphiEpochOffset);
  double time = (((hh * 60.0 + nn) * 60.0 + ss) * 1000.0 + zzz) / 86400000.0;
  return days >= 0 ? days + time : days - time;
}

}  // namespace

int TDataVO::indexOf(std::string_view name) const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (detail::EqualsIgnoreCase(items_[i].name, name)) return static_cast<int>(i);
  return -1;
}

TDataVO::Item& TDataVO::slot(std::string_view name) {
  int i = indexOf(name);
  if (i >= 0) return items_[static_cast<size_t>(i)];
  items_.push_back(Item{std::string(name), Value{}, false});
  return items_.back();
}

void TDataVO::setStringParameter(std::string_view name, std::string_view value) {
  Item& it = slot(name);
  it.value = std::string(value);
  it.isDateTime = false;
}

void TDataVO::setIntegerParameter(std::string_view name, int64_t value) {
  Item& it = slot(name);
  it.value = value;
  it.isDateTime = false;
}

void TDataVO::setBooleanParameter(std::string_view name, bool value) {
  Item& it = slot(name);
  it.value = value;
  it.isDateTime = false;
}

void TDataVO::setFloatParameter(std::string_view name, double value) {
  Item& it = slot(name);
  it.value = value;
  it.isDateTime = false;
}

void TDataVO::setDateTimeParameter(std::string_view name, double value) {
  Item& it = slot(name);
  it.value = value;
  it.isDateTime = true;
}

std::string TDataVO::getStringParameter(std::string_view name,
                                        std::string_view defaultValue) const {
  int i = indexOf(name);
  if (i < 0) return std::string(defaultValue);
  return valueAt(i);
}

int64_t TDataVO::getIntegerParameter(std::string_view name, int64_t defaultValue) const {
  int i = indexOf(name);
  if (i < 0) return defaultValue;
  const Value& v = items_[static_cast<size_t>(i)].value;
  if (auto p = std::get_if<int64_t>(&v)) return *p;
  if (auto p = std::get_if<bool>(&v)) return *p ? 1 : 0;
  if (auto p = std::get_if<double>(&v)) {
    // Whole part, when it fits.
    double t = std::trunc(*p);
    if (std::isfinite(t) && t >= -9.2233720368547758e18 && t < 9.2233720368547758e18)
      return static_cast<int64_t>(t);
    return defaultValue;
  }
  return ParseInteger(std::get<std::string>(v)).value_or(defaultValue);
}

bool TDataVO::getBooleanParameter(std::string_view name, bool defaultValue) const {
  int i = indexOf(name);
  if (i < 0) return defaultValue;
  const Value& v = items_[static_cast<size_t>(i)].value;
  if (auto p = std::get_if<bool>(&v)) return *p;
  if (auto p = std::get_if<int64_t>(&v)) return *p != 0;
  if (auto p = std::get_if<double>(&v)) return *p != 0;
  return ParseBoolean(std::get<std::string>(v)).value_or(defaultValue);
}

double TDataVO::getFloatParameter(std::string_view name, double defaultValue) const {
  int i = indexOf(name);
  if (i < 0) return defaultValue;
  const Value& v = items_[static_cast<size_t>(i)].value;
  if (auto p = std::get_if<double>(&v)) return *p;
  if (auto p = std::get_if<int64_t>(&v)) return static_cast<double>(*p);
  if (auto p = std::get_if<bool>(&v)) return *p ? 1 : 0;
  return ParseFloat(std::get<std::string>(v)).value_or(defaultValue);
}

double TDataVO::getDateTimeParameter(std::string_view name, double defaultValue) const {
  int i = indexOf(name);
  if (i < 0) return defaultValue;
  if (auto p = std::get_if<std::string>(&items_[static_cast<size_t>(i)].value)) {
    if (auto dt = ParseDateTimeText(*p)) return *dt;
  }
  return getFloatParameter(name, defaultValue);
}

bool TDataVO::exists(std::string_view name) const { return indexOf(name) >= 0; }

bool TDataVO::deleteParameter(std::string_view name) {
  int i = indexOf(name);
  if (i < 0) return false;
  items_.erase(items_.begin() + i);
  return true;
}

void TDataVO::clear() { items_.clear(); }

int TDataVO::count() const { return static_cast<int>(items_.size()); }

std::string TDataVO::nameAt(int index) const {
  if (index < 0 || index >= count()) return {};
  return items_[static_cast<size_t>(index)].name;
}

std::string TDataVO::valueAt(int index) const {
  if (index < 0 || index >= count()) return {};
  const Item& it = items_[static_cast<size_t>(index)];
  if (auto p = std::get_if<std::string>(&it.value)) return *p;
  if (auto p = std::get_if<int64_t>(&it.value)) return std::to_string(*p);
  if (auto p = std::get_if<bool>(&it.value)) return *p ? "1" : "0";
  double d = std::get<double>(it.value);
  return it.isDateTime ? DateTimeText(d) : FloatText(d);
}

}  // namespace brantle
