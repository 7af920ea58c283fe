#include "browser/plugin/webvalues.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "win/text.h"

namespace corvell {
namespace {

std::string Trimmed(const std::string& s) { return win::Trim(s); }

// A whole text as a number ("12", " 1.5 ", "-3e2"); false when it is no number.
bool ParseNumber(const std::string& text, double& out) {
  const std::string s = Trimmed(text);
  if (s.empty()) return false;
  const char* first = s.data();
  const char* last = s.data() + s.size();
  if (*first == '+') ++first;
  const auto r = std::from_chars(first, last, out);
  return r.ec == std::errc() && r.ptr == last && std::isfinite(out);
}

// "true" / "false" in any case.
bool ParseBool(const std::string& text, bool& out) {
  const std::string s = Trimmed(text);
  if (win::SameTextAscii(s, "true")) return out = true, true;
  if (win::SameTextAscii(s, "false")) return out = false, true;
  return false;
}

std::int64_t DoubleToInt64(double d) {
  if (!std::isfinite(d)) return 0;
  const double r = std::nearbyint(d);  // half to even
  if (r < -9.2e18 || r > 9.2e18) return 0;
  return static_cast<std::int64_t>(r);
}

std::string DoubleText(double d) {
  if (!std::isfinite(d)) return {};
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15g", d);  // "%g" never uses the locale's sign here
  std::string s = buf;
  for (char& c : s)
    if (c == ',') c = '.';
  return s;
}

}  // namespace

bool WebVariantToBool(const TWebVariant& v) {
  switch (v.index()) {
    case wvkBool: return std::get<bool>(v);
    case wvkInt: return std::get<std::int32_t>(v) != 0;
    case wvkUInt: return std::get<std::uint32_t>(v) != 0;
    case wvkDouble: return std::get<double>(v) != 0;
    case wvkDate: return std::get<TWebDate>(v).value != 0;
    case wvkString: {
      bool b = false;
      if (ParseBool(std::get<std::string>(v), b)) return b;
      double d = 0;
      return ParseNumber(std::get<std::string>(v), d) && d != 0;
    }
    default: return false;
  }
}

std::int64_t WebVariantToInt64(const TWebVariant& v) {
  switch (v.index()) {
    case wvkBool: return std::get<bool>(v) ? -1 : 0;
    case wvkInt: return std::get<std::int32_t>(v);
    case wvkUInt: return std::get<std::uint32_t>(v);
    case wvkDouble: return DoubleToInt64(std::get<double>(v));
    case wvkDate: return DoubleToInt64(std::get<TWebDate>(v).value);
    case wvkString: {
      const std::string s = Trimmed(std::get<std::string>(v));
      bool b = false;
      if (ParseBool(s, b)) return b ? -1 : 0;
      std::int64_t i = 0;
      const char* first = s.data() + (!s.empty() && s[0] == '+' ? 1 : 0);
      const auto r = std::from_chars(first, s.data() + s.size(), i);
      if (!s.empty() && r.ec == std::errc() && r.ptr == s.data() + s.size()) return i;
      double d = 0;
      return ParseNumber(s, d) ? DoubleToInt64(d) : 0;
    }
    default: return 0;
  }
}

double WebVariantToDouble(const TWebVariant& v) {
  switch (v.index()) {
    case wvkBool: return std::get<bool>(v) ? -1 : 0;
    case wvkInt: return std::get<std::int32_t>(v);
    case wvkUInt: return std::get<std::uint32_t>(v);
    case wvkDouble: return std::get<double>(v);
    case wvkDate: return std::get<TWebDate>(v).value;
    case wvkString: {
      bool b = false;
      if (ParseBool(std::get<std::string>(v), b)) return b ? -1 : 0;
      double d = 0;
      return ParseNumber(std::get<std::string>(v), d) ? d : 0;
    }
    default: return 0;
  }
}

std::string WebVariantToString(const TWebVariant& v) {
  switch (v.index()) {
    case wvkBool: return std::get<bool>(v) ? "True" : "False";
    case wvkInt: return std::to_string(std::get<std::int32_t>(v));
    case wvkUInt: return std::to_string(std::get<std::uint32_t>(v));
    case wvkDouble: return DoubleText(std::get<double>(v));
    case wvkDate: return win::FormatDateTime("yyyy-mm-dd hh:nn:ss", std::get<TWebDate>(v).value);
    case wvkString: return std::get<std::string>(v);
    default: return {};
  }
}

int TWebValue::Kind() noexcept {
  std::lock_guard g(lock_);
  return static_cast<int>(value_.index());
}

TWebVariant TWebValue::GetValue() noexcept {
  std::lock_guard g(lock_);
  try {
    return value_;
  } catch (...) {
    return {};
  }
}

bool TWebValue::GetBoolValue() noexcept { return WebVariantToBool(GetValue()); }
std::int32_t TWebValue::GetIntValue() noexcept {
  const std::int64_t i = WebVariantToInt64(GetValue());
  if (i < std::numeric_limits<std::int32_t>::min() || i > std::numeric_limits<std::int32_t>::max()) return 0;
  return static_cast<std::int32_t>(i);
}
std::uint32_t TWebValue::GetUIntValue() noexcept {
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(WebVariantToInt64(GetValue())) & 0xFFFFFFFFu);
}
double TWebValue::GetDoubleValue() noexcept { return WebVariantToDouble(GetValue()); }
std::string TWebValue::GetStringValue() noexcept {
  try {
    return WebVariantToString(GetValue());
  } catch (...) {
    return {};
  }
}

void TWebValue::Set(TWebVariant value) noexcept {
  std::lock_guard g(lock_);
  value_ = std::move(value);
}

void TWebValue::SetStringValue(const std::string& value) noexcept {
  try {
    Set(value);
  } catch (...) {
  }
}

std::string TWebValue::GetName() noexcept {
  std::lock_guard g(lock_);
  try {
    return name_;
  } catch (...) {
    return {};
  }
}

void TWebValue::SetName(const std::string& name) noexcept {
  std::lock_guard g(lock_);
  try {
    name_ = name;
  } catch (...) {
  }
}

int TWebValues::Count() noexcept {
  std::lock_guard g(lock_);
  return static_cast<int>(items_.size());
}

sorrel::Ref<IWebValue> TWebValues::GetItem(int index) noexcept {
  std::lock_guard g(lock_);
  if (index < 0 || index >= static_cast<int>(items_.size())) return {};
  return items_[static_cast<size_t>(index)];
}

int TWebValues::IndexOfName(const std::string& name) noexcept {
  std::lock_guard g(lock_);
  for (size_t i = 0; i < items_.size(); ++i)
    if (win::SameTextAscii(items_[i]->GetName(), name)) return static_cast<int>(i);
  return -1;
}

sorrel::Ref<IWebValue> TWebValues::FindByName(const std::string& name) noexcept {
  const int i = IndexOfName(name);
  return i < 0 ? sorrel::Ref<IWebValue>() : GetItem(i);
}

sorrel::Ref<IWebValue> TWebValues::Add(const std::string& name) noexcept { return Insert(-1, name); }

void TWebValues::Clear() noexcept {
  std::vector<sorrel::Ref<IWebValue>> gone;
  std::lock_guard g(lock_);
  gone.swap(items_);
}

void TWebValues::Delete(int index) noexcept {
  std::lock_guard g(lock_);
  if (index < 0 || index >= static_cast<int>(items_.size())) return;
  items_.erase(items_.begin() + index);
}

sorrel::Ref<IWebValue> TWebValues::Insert(int index, const std::string& name) noexcept {
  try {
    sorrel::Ref<IWebValue> v(new TWebValue(name));
    std::lock_guard g(lock_);
    if (index < 0 || index > static_cast<int>(items_.size())) index = static_cast<int>(items_.size());
    items_.insert(items_.begin() + index, v);
    return v;
  } catch (...) {
    return {};
  }
}

int TWebValues::IndexOf(IWebValue* value) noexcept {
  std::lock_guard g(lock_);
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i].get() == value) return static_cast<int>(i);
  return -1;
}

sorrel::Ref<IWebValues> NewWebValues() { return sorrel::Ref<IWebValues>(new TWebValues); }
sorrel::Ref<IWebValue> NewResultWebValue() { return sorrel::Ref<IWebValue>(new TWebValue("RETURNVALUE")); }

}  // namespace corvell
