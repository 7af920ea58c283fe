/*
 * Implements a small ordered bag of named, typed parameters whose names ignore ASCII case. Setters
 * go through slot, which finds or appends an entry, and then store the value with its date-time
 * mark. Getters look the entry up and convert whatever type it holds to the one asked for. The
 * default is returned for a missing name, and by the numeric and boolean getters also for a value
 * that does not convert.
 */
#include "brantle/datavo.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <system_error>

#include "ascii.h"
#include "win/values.h"

namespace brantle {
namespace {

using detail::TrimView;

// A number text: blanks at both ends ignored, one leading "+" allowed.
std::string_view NumberText(std::string_view s) {
  s = TrimView(s);
  // std::from_chars takes no leading "+", so "+5" becomes "5". In "+-5" the plus stays and the
  // text is refused as a number.
  if (s.size() > 1 && s[0] == '+' && s[1] != '-' && s[1] != '+') s.remove_prefix(1);
  return s;
}

std::optional<int64_t> ParseInteger(std::string_view s) {
  s = NumberText(s);
  if (s.empty()) return std::nullopt;
  int64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The whole text must be used up: "12.5" stops at the point and is refused rather than read as
  // 12. Overflow is refused through ec.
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
  // Numbers count too, so "2" is true and "0" is false, while "yes" and "1.0" give no value.
  if (auto i = ParseInteger(t)) return *i != 0;
  return std::nullopt;
}

std::string FloatText(double v) {
  char buf[64];
  // Without a precision, to_chars writes the shortest text that reads back to the same double, so
  // 0.1 stays "0.1" and 3.0 becomes "3".
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return ec == std::errc() ? std::string(buf, p) : std::string();
}

// Date-times read as text: "yyyy-mm-dd hh:nn:ss", with ".zzz" when there are milliseconds.
std::string DateTimeText(double v) {
  // Infinite, NaN and very large values are shown as plain numbers, so the date decoder never
  // receives them.
  if (!std::isfinite(v) || std::fabs(v) > 3.0e6) return FloatText(v);
  int y, mo, d, h, mi, sec, ms;
  win::DecodeDateTime(v, y, mo, d, h, mi, sec, ms);
  return win::FormatDateTime(ms != 0 ? "yyyy-mm-dd hh:nn:ss.zzz" : "yyyy-mm-dd hh:nn:ss", v);
}

std::optional<double> ParseDateTimeText(std::string_view s) {
  win::TDateTime dt = 0;
  if (!win::TryStrToDateTime(s, dt)) return std::nullopt;
  return dt;
}

}  // namespace

int TDataVO::indexOf(std::string_view name) const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (detail::EqualsIgnoreCase(items_[i].name, name)) return static_cast<int>(i);
  return -1;
}

// The reference is good only until the next entry is added or removed, as items_ may then move. An
// existing entry keeps its first spelling: setting "Abc" and then "ABC" changes the value under
// "Abc".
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
  // Clears the mark of an earlier date-time under this name; otherwise valueAt would print the new
  // number as a date.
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
  // A stored empty text is returned as it is; the default stands in only for a missing name.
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
    // The upper bound is exclusive because 2^63 itself does not fit in int64_t. NaN and infinity
    // end in the default.
    if (std::isfinite(t) && t >= -9.2233720368547758e18 && t < 9.2233720368547758e18)
      return static_cast<int64_t>(t);
    return defaultValue;
  }
  // Text is stricter than a stored double: the double 12.9 gives 12, but the text "12.9" gives the
  // default.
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
    // Text that is not a date-time falls through to the float getter, so "45000.5" is still read
    // as a day number.
    if (auto dt = ParseDateTimeText(*p)) return *dt;
  }
  return getFloatParameter(name, defaultValue);
}

bool TDataVO::exists(std::string_view name) const { return indexOf(name) >= 0; }

bool TDataVO::deleteParameter(std::string_view name) {
  int i = indexOf(name);
  if (i < 0) return false;
  // Later entries move down one place, so a loop over nameAt or valueAt must not advance its index
  // after a deletion.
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
  // Relies on the three checks above having ruled out the other stored types; a new type in Value
  // needs its own branch before this line, or std::get throws.
  double d = std::get<double>(it.value);
  return it.isDateTime ? DateTimeText(d) : FloatText(d);
}

}  // namespace brantle
