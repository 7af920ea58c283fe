/*
 * Lets a business object's properties be read, written, cleared and copied at run time by index,
 * name or dotted path, mostly as text. A TPropTable holds a class's properties with their getters
 * and setters; Props picks the table and how much of it is visible, and the lookups work on that.
 * Reads hand the getter's value to PropToText. Text writes and AssignFrom meet in WriteValue,
 * where ConvertFor makes the type the setter takes and failures become errors naming the property.
 * Follow resolves dotted paths one object at a time. An atomic reference count ends the object's
 * life in Release.
 */
#include "baseservice/businessobject.h"

#include <cxxabi.h>

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <typeinfo>

#include "baseservice/runtime.h"
#include "win/text.h"

namespace baseservice {
namespace {

using sorrel::Ref;

// The placeholders are, in order, "Class.Property" and the text that was given; kFormatText adds
// the word from TypeWord.
constexpr std::string_view kRangeText = "给[%s]属性赋值异常，[%s]数据过大或者过小。";
constexpr std::string_view kFormatText = "给[%s]属性赋值异常，[%s]不是正确的%s数据格式。";
constexpr std::string_view kRangeCheck = "Range check error";
constexpr std::string_view kYuan = "\xEF\xBF\xA5";  // ￥

// ---- numbers ----

enum class TIntParse { Ok, NotInteger, Overflow };

// An integer text: blanks at both ends, an optional sign, decimal digits.
TIntParse ParseInteger(std::string_view text, int64_t& value) {
  // s is a view into t, so t has to live until the return. value is written only when the result
  // is Ok.
  const std::string t = win::Trim(text);
  std::string_view s = t;
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return TIntParse::NotInteger;
  // Every character is checked before any is added up, so a long text with a stray letter is
  // NotInteger rather than Overflow, and the caller can still try it as a decimal number or a
  // name.
  for (char c : s)
    if (c < '0' || c > '9') return TIntParse::NotInteger;
  uint64_t magnitude = 0;
  for (char c : s) {
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    // Equivalent to magnitude * 10 + digit > UINT64_MAX, arranged so that the test itself cannot
    // wrap.
    if (magnitude > (UINT64_MAX - digit) / 10) return TIntParse::Overflow;
    magnitude = magnitude * 10 + digit;
  }
  // The negative side reaches one further: "-9223372036854775808" is accepted,
  // "9223372036854775808" is Overflow.
  if (magnitude > (negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1)) return TIntParse::Overflow;
  // Subtracting in unsigned arithmetic also works for 2^63, whose negation as an int64_t would
  // overflow.
  value = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
  return TIntParse::Ok;
}

// A decimal number: blanks at both ends, an optional sign, digits with an optional "." and
// decimals (at least one digit in all), an optional exponent. The decimal separator is
// always ".", whatever the process's locale. A value too large for a double is infinite,
// one too small 0.
bool ParseNumber(std::string_view text, double& value) {
  const std::string t = win::Trim(text);
  std::string_view s = t;
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  // The scan settles the syntax before from_chars runs, which by itself would also take "inf" and
  // "nan"; here they fail for having no digits, as does a second sign.
  size_t i = 0, digits = 0;
  long magnitude = 0;  // decimal exponent of the first significant digit, roughly
  bool significant = false;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
    if (s[i] != '0') significant = true;
    if (significant) ++magnitude;
    ++i, ++digits;
  }
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      if (s[i] != '0') significant = true;
      // Zeros between the point and the first significant digit count downwards: "0.001" ends at
      // -2, while "123" ended at 3.
      if (!significant) --magnitude;
      ++i, ++digits;
    }
  }
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    size_t k = i + 1;
    if (k < s.size() && (s[k] == '+' || s[k] == '-')) ++k;
    const size_t start = k;
    long exponent = 0;
    while (k < s.size() && s[k] >= '0' && s[k] <= '9') {
      // Stops growing at six digits, so an exponent of any length cannot overflow the long.
      if (exponent < 100000) exponent = exponent * 10 + (s[k] - '0');
      ++k;
    }
    if (k == start) return false;
    // Without a sign, s[start - 1] is the "e" itself, so the exponent counts as positive.
    magnitude += s[start - 1] == '-' ? -exponent : exponent;
    i = k;
  }
  if (i != s.size()) return false;
  double v = 0;
  // An out-of-range result does not say on which side it lies; magnitude does. "1e400" has 1 + 400
  // = 401 and becomes infinite, "1e-400" has 1 - 400 = -399 and becomes 0.
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
  if (ec == std::errc::result_out_of_range)
    v = magnitude > 0 ? HUGE_VAL : 0.0;
  else if (ec != std::errc() || end != s.data() + s.size())
    return false;
  value = negative ? -v : v;
  return true;
}

// Rounded to a whole number, halves to the even neighbour.
double RoundHalfEven(double v) {
  // 2.5 has floor 2, which is even, and stays 2; 3.5 goes to 4. For -2.5 the floor is -3, which is
  // odd, so the result is -2.
  const double floor = std::floor(v);
  const double diff = v - floor;
  if (diff < 0.5) return floor;
  if (diff > 0.5) return floor + 1;
  return std::fmod(floor, 2.0) == 0 ? floor : floor + 1;
}

int64_t DoubleToOrdinal(double v) {
  const double r = RoundHalfEven(v);
  // Written as a negated test so that NaN, for which both comparisons are false, is refused too.
  // The upper bound is strict because 2^63 does not fit an int64_t.
  if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0)) throw ERangeError(std::string(kRangeCheck));
  return static_cast<int64_t>(r);
}

// The text as a number rounded to a whole number.
int64_t NumberToOrdinal(std::string_view text) {
  // Whole numbers are tried first because a double cannot hold all of them: 9007199254740993 would
  // come back as 9007199254740992. Only texts such as "2.5" or "1e3" take the way through
  // ParseNumber, giving 2 and 1000.
  int64_t v = 0;
  switch (ParseInteger(text, v)) {
    case TIntParse::Ok:
      return v;
    case TIntParse::Overflow:
      throw ERangeError(std::string(kRangeCheck));
    case TIntParse::NotInteger:
      break;
  }
  double d = 0;
  if (!ParseNumber(text, d)) throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
  return DoubleToOrdinal(d);
}

// Money: every "," and "￥" removed, trimmed, "" as "0.0", read with "." as the decimal
// separator.
win::Currency ParseMoney(std::string_view text) {
  std::string s;
  s.reserve(text.size());
  // "￥" is three bytes in UTF-8 and is skipped as a unit. "￥ 1,234.50" leaves " 1234.50", which is
  // why trimming comes after the removal.
  for (size_t i = 0; i < text.size();) {
    if (text[i] == ',') {
      ++i;
    } else if (text.substr(i, kYuan.size()) == kYuan) {
      i += kYuan.size();
    } else {
      s.push_back(text[i++]);
    }
  }
  s = win::Trim(s);
  if (s.empty()) s = "0.0";
  const std::optional<win::Currency> money = win::Currency::Parse(s);
  if (!money) throw EConvertError("'" + s + "' is not a valid floating point value");
  return *money;
}

// "#0.00": rounded half away from zero on the value's 15 significant decimal digits.
std::string FormatFixed2(double v) {
  if (std::isnan(v)) return "NAN";
  if (std::isinf(v)) return v < 0 ? "-INF" : "INF";
  char buf[64];
  // Fifteen digits hide the binary error of the double: 1.005 is stored slightly below its decimal
  // value but prints as 1.00500000000000e+00, so it becomes "1.01" and not "1.00".
  std::snprintf(buf, sizeof buf, "%.14e", std::fabs(v));  // d.dddddddddddddde±x
  std::string digits;
  digits.push_back(buf[0]);
  digits.append(buf + 2, 14);
  const int exponent = std::atoi(std::strchr(buf, 'e') + 1);
  // digits[k] has the weight 10^(exponent-k); keep the weights down to 10^-2.
  const int keep = exponent + 3;  // number of digits up to and including the hundredths
  std::string kept;               // the integer of hundredths, as digits
  bool roundUp = false;
  // The first digit weighs less than a hundredth. 0.005 has exponent -3 and keep 0, so its "5"
  // rounds up to one hundredth; with keep below 0 the value is under 0.001 and gives 0.
  if (keep <= 0) {
    kept = "0";
    roundUp = keep == 0 && digits[0] >= '5';
  } else if (keep >= static_cast<int>(digits.size())) {
    // All fifteen digits lie at or above the hundredths, so nothing is rounded and zeros fill the
    // remaining places.
    kept = digits + std::string(static_cast<size_t>(keep) - digits.size(), '0');
  } else {
    // For 1.005 keep is 3: "100" is kept and the next digit, "5", rounds it up to "101".
    kept = digits.substr(0, static_cast<size_t>(keep));
    roundUp = digits[static_cast<size_t>(keep)] >= '5';
  }
  if (roundUp) {
    // The carry runs through trailing nines and may add a digit: 9.995 keeps "999", which becomes
    // "000" and then "1000", so "10.00".
    int k = static_cast<int>(kept.size()) - 1;
    while (k >= 0 && kept[static_cast<size_t>(k)] == '9') kept[static_cast<size_t>(k--)] = '0';
    if (k < 0)
      kept.insert(kept.begin(), '1');
    else
      ++kept[static_cast<size_t>(k)];
  }
  while (kept.size() < 3) kept.insert(kept.begin(), '0');
  std::string whole = kept.substr(0, kept.size() - 2);
  const size_t nonZero = whole.find_first_not_of('0');
  whole = nonZero == std::string::npos ? "0" : whole.substr(nonZero);
  std::string out = whole + "." + kept.substr(kept.size() - 2);
  // A small negative value such as -0.001 rounds to zero and must not come out as "-0.00".
  const bool zero = out == "0.00";
  return (v < 0 && !zero) ? "-" + out : out;
}

// A Currency value in its shortest text ("1234.5", "3").
std::string CurrencyToStr(win::Currency c) {
  // With four decimals printed, the loop stops at the point at the latest, so the zeros of a whole
  // part stay: "100.0000" becomes "100." and then "100".
  std::string s = c.ToString(4);
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

std::string FormatDate(std::string_view format, double d) {
  // Outside the platform's date range (0100-01-01 .. 9999-12-31) there is no date text.
  if (!(d > MinDateTime - 1 && d < 2958466.0)) return {};
  return win::FormatDateTime(format, d);
}

// ---- enumerations and sets ----

std::string EnumName(const TPropInfo& p, int64_t ordinal) {
  // names starts at least, not at 0: with least = -1, ordinal 0 takes names[1]. An ordinal without
  // a name is given as its decimal digits.
  if (ordinal >= p.least && ordinal <= p.greatest) {
    const auto index = static_cast<size_t>(ordinal - p.least);
    if (index < p.names.size()) return std::string(p.names[index]);
  }
  return std::to_string(ordinal);
}

// The inverse of EnumName for named values; nullopt when no name matches, and the first match
// wins.
std::optional<int64_t> EnumValue(const TPropInfo& p, std::string_view name) {
  for (size_t i = 0; i < p.names.size(); ++i)
    if (win::SameTextAscii(p.names[i], name)) return p.least + static_cast<int64_t>(i);
  return std::nullopt;
}

// Bit i stands for names[i]: mask 5 over the names A, B, C gives "A,C". Bits that have no name are
// left out of the text.
std::string SetToText(const TPropInfo& p, int64_t mask) {
  std::string out;
  const auto bits = static_cast<uint64_t>(mask);
  for (size_t i = 0; i < p.names.size() && i < 64; ++i) {
    if ((bits >> i) & 1u) {
      if (!out.empty()) out += ',';
      out += p.names[i];
    }
  }
  return out;
}

// Reads what SetToText writes, and also accepts brackets and blanks: "[A, C]" over A, B, C gives 1
// | 4 = 5. An empty text or "[]" is the empty set, and a repeated name changes nothing.
int64_t TextToSet(const TPropInfo& p, std::string_view text) {
  std::string t = win::Trim(text);
  std::string_view s = t;
  if (s.size() >= 2 && s.front() == '[' && s.back() == ']') s = s.substr(1, s.size() - 2);
  uint64_t bits = 0;
  while (!s.empty()) {
    const size_t comma = s.find(',');
    const std::string element = win::Trim(s.substr(0, comma));
    s = comma == std::string_view::npos ? std::string_view() : s.substr(comma + 1);
    if (element.empty()) continue;
    size_t i = 0;
    while (i < p.names.size() && !win::SameTextAscii(p.names[i], element)) ++i;
    // i is tested against 64 as well, since a shift by 64 or more is undefined.
    if (i >= p.names.size() || i >= 64) throw EConvertError("Invalid property element: " + element);
    bits |= uint64_t{1} << i;
  }
  return static_cast<int64_t>(bits);
}

// ---- conversion by the property's type ----

bool IsDateType(const TPropInfo& p) { return p.IsType("TDATETIME") || p.IsType("TDATE") || p.IsType("TTIME"); }

// Only used to word the error messages. Date types are told apart by type name, and the other real
// kinds share one word.
std::string_view TypeWord(const TPropInfo& p) {
  switch (p.kind) {
    case pkInteger:
    case pkInt64:
      return "整型";
    case pkText:
      return "文本";
    case pkEnumeration:
      if (p.IsType("BOOLEAN")) return "布尔";
      if (p.IsType("TRISTATE")) return "三态";
      return "枚举";
    case pkFloat:
    case pkCurrency:
    case pkDate:
    case pkTime:
    case pkDateTime:
      if (p.IsType("TDATETIME")) return "日期/时间";
      if (p.IsType("TDATE")) return "日期";
      if (p.IsType("TTIME")) return "时间";
      return "金额";
    default:
      return "";
  }
}

// Both bounds are part of the range. ConvertFor applies this to integers and enumerations, not to
// sets.
void CheckRange(const TPropInfo& p, int64_t v) {
  if (v < p.least || v > p.greatest) throw ERangeError(std::string(kRangeCheck));
}

// The ordinal a text gives for an integer or enumeration property.
int64_t TextToOrdinal(const TPropInfo& p, std::string_view text) {
  if (p.kind == pkEnumeration) {
    if (p.IsType("BOOLEAN")) {
      // Anything but these four spellings must be a number; "2" passes here and is left for
      // CheckRange to judge.
      if (text == "1" || win::SameTextAscii(text, "TRUE")) return 1;
      if (text == "0" || win::SameTextAscii(text, "FALSE")) return 0;
      return NumberToOrdinal(text);
    }
    if (p.IsType("TRISTATE")) {
      if (win::SameTextAscii(text, "ALL")) return -1;
      if (win::SameTextAscii(text, "NO")) return 0;
      if (win::SameTextAscii(text, "YES")) return 1;
      return NumberToOrdinal(text);
    }
    int64_t v = 0;
    // For other enumerations digits count as the ordinal and are never looked up as a name. "2.5"
    // is no integer, so it is looked up as a name and normally ends as a range error.
    switch (ParseInteger(text, v)) {
      case TIntParse::Ok:
        return v;
      case TIntParse::Overflow:
        throw ERangeError(std::string(kRangeCheck));
      case TIntParse::NotInteger:
        break;
    }
    if (const auto found = EnumValue(p, text)) return *found;
    throw ERangeError(std::string(kRangeCheck));  // an unknown name
  }
  return NumberToOrdinal(text);
}

// A value that is not a text, as one of int64_t, double, Currency (a variant's content is
// taken out; an empty one counts as 0, a Boolean as 0 or 1); a text stays a text.
TPropValue Unwrap(const TPropValue& value) {
  if (const auto* v = std::get_if<TVariant>(&value)) {
    if (std::holds_alternative<std::monostate>(*v)) return int64_t{0};
    if (const auto* i = std::get_if<int64_t>(v)) return *i;
    if (const auto* d = std::get_if<double>(v)) return *d;
    if (const auto* b = std::get_if<bool>(v)) return int64_t{*b ? 1 : 0};
    return std::get<std::string>(*v);
  }
  if (std::holds_alternative<std::monostate>(value)) return int64_t{0};
  return value;
}

// The value in the form the property's setter takes. Texts follow the rules of
// SetPropValueFromText; other values are converted directly (floats to integers rounded
// halves to even).
TPropValue ConvertFor(const TPropInfo& p, const TPropValue& given) {
  // A variant going into a variant property skips Unwrap, so an empty or Boolean one arrives as it
  // is instead of as 0 or 1.
  if (p.kind == pkVariant)
    if (const auto* v = std::get_if<TVariant>(&given)) return *v;
  // text points into this local copy, and the two lambdas read it as well. Object and interface
  // values pass through Unwrap unchanged and match none of the conversions below.
  const TPropValue value = Unwrap(given);
  const std::string* text = std::get_if<std::string>(&value);
  auto ordinal = [&]() -> int64_t {
    if (const auto* i = std::get_if<int64_t>(&value)) return *i;
    if (const auto* d = std::get_if<double>(&value)) return DoubleToOrdinal(*d);
    if (const auto* c = std::get_if<win::Currency>(&value)) return DoubleToOrdinal(c->ToDouble());
    throw EConvertError("Invalid variant type conversion");
  };
  auto real = [&]() -> double {
    if (const auto* i = std::get_if<int64_t>(&value)) return static_cast<double>(*i);
    if (const auto* d = std::get_if<double>(&value)) return *d;
    if (const auto* c = std::get_if<win::Currency>(&value)) return c->ToDouble();
    throw EConvertError("Invalid variant type conversion");
  };
  switch (p.kind) {
    case pkInteger:
    case pkInt64:
    case pkEnumeration: {
      // The range is checked after the conversion, so a number, a name and a rounded double all
      // meet the same bounds.
      const int64_t v = text ? TextToOrdinal(p, *text) : ordinal();
      CheckRange(p, v);
      return v;
    }
    case pkText:
      if (text) return *text;
      if (const auto* i = std::get_if<int64_t>(&value)) return std::to_string(*i);
      if (const auto* d = std::get_if<double>(&value)) return FloatToStr(*d);
      if (const auto* c = std::get_if<win::Currency>(&value)) return CurrencyToStr(*c);
      break;
    case pkSet:
      if (text) return TextToSet(p, *text);
      return ordinal();
    case pkCurrency:
    case pkFloat:
    case pkDate:
    case pkTime:
    case pkDateTime: {
      // The type name decides before the kind does, so a text for a date property goes to
      // TextToDate and is never read as money.
      if (IsDateType(p)) return text ? TextToDate(*text) : real();
      if (p.kind == pkCurrency) {
        if (text) return ParseMoney(*text);
        if (const auto* c = std::get_if<win::Currency>(&value)) return *c;
        // FromDouble gives no value for a double it cannot take; that is reported as a range
        // error.
        const std::optional<win::Currency> c = win::Currency::FromDouble(real());
        if (!c) throw ERangeError(std::string(kRangeCheck));
        return *c;
      }
      // A plain real property reads its text by the money rules, so "1,234.5" is accepted and
      // blank text gives 0.
      if (text) return ParseMoney(*text).ToDouble();
      return real();
    }
    case pkVariant:
      if (text) return TVariant(*text);
      if (const auto* i = std::get_if<int64_t>(&value)) return TVariant(*i);
      return TVariant(real());
    default:
      break;
  }
  throw EConvertError("Invalid property type");
}

// The text of a value for messages.
std::string ValueText(const TPropValue& value) {
  // Objects and interfaces have no text here and give "".
  const TPropValue v = Unwrap(value);
  if (const auto* s = std::get_if<std::string>(&v)) return *s;
  if (const auto* i = std::get_if<int64_t>(&v)) return std::to_string(*i);
  if (const auto* d = std::get_if<double>(&v)) return FloatToStr(*d);
  if (const auto* c = std::get_if<win::Currency>(&v)) return CurrencyToStr(*c);
  return {};
}

// ---- paths ----

// For a path with a full stop: the business object that the head's property holds (an
// object property's object, or an interface property's interface as IBusinessObject) and
// the rest of the path. False for any other head.
struct THop {
  // Not an owning pointer: for an object property, the object must be kept alive by whoever holds
  // it.
  IBusinessObject* target = nullptr;
  Ref<IBusinessObject> held;  // keeps an interface's object alive while it is used
  // A view into the path passed to Follow, so that path must outlive the hop.
  std::string_view rest;
};

// Only the head is resolved: for "A.B.C" the target is what A holds and rest is "B.C", which the
// target's own method takes further. A null object, or an interface that is no IBusinessObject,
// gives false.
bool Follow(const TBusinessObject& self, std::string_view path, THop& hop) {
  const size_t dot = path.find('.');
  if (dot == std::string_view::npos) return false;
  const TPropInfo* p = self.FindProp(path.substr(0, dot));
  if (!p || !p->CanRead()) return false;
  hop.rest = path.substr(dot + 1);
  if (p->kind == pkObject) {
    // Held objects are used as they are: taking a reference to one that nobody counts
    // (an owned member) would free it when the reference goes.
    const TPropValue v = p->get(self);
    if (const auto* o = std::get_if<TBusinessObject*>(&v)) hop.target = *o;
  } else if (p->kind == pkInterface) {
    const TPropValue v = p->get(self);
    if (const auto* i = std::get_if<Ref<sorrel::IInterface>>(&v)) {
      // v ends with this block, so the reference has to move into hop before the target pointer is
      // taken from it.
      hop.held = sorrel::QueryAs<IBusinessObject>(*i);
      hop.target = hop.held.get();
    }
  }
  return hop.target != nullptr;
}

}  // namespace

// ---- property tables ----

bool TPropInfo::IsType(std::string_view name) const { return win::SameTextAscii(typeName, name); }

// The base's properties are copied when the table is made, so the base must be complete by then,
// and it must outlive this table because base_ keeps its address.
TPropTable::TPropTable(const TPropTable* base, std::initializer_list<TPropInfo> own) : base_(base) {
  if (base_) props_ = base_->props_;
  for (const TPropInfo& p : own) {
    // A property of the same name replaces the inherited one in place, so inherited indexes stay
    // valid: base [Id, Name] with own [Name, Age] gives [Id, new Name, Age].
    auto it = props_.begin();
    while (it != props_.end() && !win::SameTextAscii(it->name, p.name)) ++it;
    if (it != props_.end())
      *it = p;
    else
      props_.push_back(p);
  }
}

// Tables are compared by address, not content, so a class must always hand out the same table. A
// null other gives false.
bool TPropTable::IsOrDerivesFrom(const TPropTable* other) const {
  for (const TPropTable* t = this; t; t = t->base_)
    if (t == other) return true;
  return false;
}

namespace detail {

// least, greatest and names are not set here and keep the defaults of TPropInfo.
TPropInfo Prop(std::string_view name, TPropKind kind, std::string_view typeName, TGetProc get, TSetProc set) {
  TPropInfo p;
  p.name = name;
  p.kind = kind;
  p.typeName = typeName;
  p.get = get;
  p.set = set;
  return p;
}

// These are the same three names IsDateType tests, so the kind given here and the later choice by
// type name agree.
TPropKind FloatKind(std::string_view typeName) {
  if (win::SameTextAscii(typeName, "TDATE")) return pkDate;
  if (win::SameTextAscii(typeName, "TTIME")) return pkTime;
  if (win::SameTextAscii(typeName, "TDATETIME")) return pkDateTime;
  return pkFloat;
}

}  // namespace detail

// ---- the object ----

TBusinessObject::TBusinessObject(int32_t count, const TPropTable* list) noexcept
    : adopted_(list), adoptedCount_(count < 0 ? 0 : count) {}

// Release arrives here with a count of 0; another count means the object was destroyed some other
// way while references remained. An exception leaving a destructor would end the program, hence
// the catch-all.
TBusinessObject::~TBusinessObject() {
  const int32_t count = refCount_.load();
  if (count != 0) {
    try {
      DebugError(FormatText("[TBusinessObject.Destroy]异常：对象销毁时引用计数为[%d]", {count}));
    } catch (...) {
    }
    assert(count == 0 && "a business object was destroyed while references to it were held");
  }
}

// On success the caller owns one new reference and has to release it; on an unknown id *object is
// null and the count is unchanged.
sorrel::HRESULT TBusinessObject::QueryInterface(const sorrel::TGUID& iid, void** object) noexcept {
  if (!object) return sorrel::E_POINTER;
  *object = nullptr;
  if (iid == sorrel::IInterface::IID)
    *object = static_cast<sorrel::IInterface*>(static_cast<IBusinessObject*>(this));
  else if (iid == IBusinessObject::IID)
    *object = static_cast<IBusinessObject*>(this);
  else
    return sorrel::E_NOINTERFACE;
  AddRef();
  return sorrel::S_OK;
}

int32_t TBusinessObject::AddRef() noexcept {
  // Relaxed order is enough, as taking a reference publishes no data to other threads.
  const int32_t old = refCount_.fetch_add(1, std::memory_order_relaxed);
  if (traceRefCount_.load(std::memory_order_relaxed)) {
    try {
      DebugLogFmt("对象[%s]的引用计数[%d]加1，现在为[%d]", {ClassName(), old, old + 1});
    } catch (...) {
    }
  }
  return old + 1;
}

int32_t TBusinessObject::Release() noexcept {
  // Acquire-release order makes the writes other threads did before their own Release visible to
  // the thread that deletes the object.
  const int32_t old = refCount_.fetch_sub(1, std::memory_order_acq_rel);
  const int32_t now = old - 1;
  if (traceRefCount_.load(std::memory_order_relaxed)) {
    try {
      DebugLogFmt("对象[%s]的引用计数[%d]减1，现在为[%d]", {ClassName(), old, now});
    } catch (...) {
    }
  }
  // now is a local copy, so the return reads nothing of the deleted object.
  if (now == 0) delete this;
  return now;
}

// The root table, with no base and no properties, made once on the first call.
const TPropTable& TBusinessObject::ClassPropTable() {
  static const TPropTable table(nullptr, {});
  return table;
}

const TPropTable& TBusinessObject::GetPropTable() const { return ClassPropTable(); }

// The table given to the constructor counts only if this class's own table is that one or derives
// from it; otherwise its getters could meet an object of another class. count may be smaller than
// the returned vector: with an adopted count of 3 and five properties only indexes 0 to 2 exist,
// so callers must loop to count.
const std::vector<TPropInfo>& TBusinessObject::Props(size_t& count) const {
  const TPropTable& own = GetPropTable();
  if (adopted_ && own.IsOrDerivesFrom(adopted_)) {
    count = std::min(static_cast<size_t>(adoptedCount_), adopted_->Props().size());
    return adopted_->Props();
  }
  count = own.Props().size();
  return own.Props();
}

const TPropInfo* TBusinessObject::PropAt(int32_t index) const {
  size_t count = 0;
  const std::vector<TPropInfo>& props = Props(count);
  // The sign is tested first, because a negative index cast to size_t would turn into a huge
  // number.
  if (index < 0 || static_cast<size_t>(index) >= count) return nullptr;
  return &props[static_cast<size_t>(index)];
}

// A linear search of the visible part only; a property beyond count is treated as missing.
const TPropInfo* TBusinessObject::FindProp(std::string_view name) const {
  size_t count = 0;
  const std::vector<TPropInfo>& props = Props(count);
  for (size_t i = 0; i < count; ++i)
    if (win::SameTextAscii(props[i].name, name)) return &props[i];
  return nullptr;
}

// typeid gives the object's dynamic type, so a derived object reports its own class. If demangling
// fails, the mangled name is used.
std::string TBusinessObject::ClassName() const {
  const char* mangled = typeid(*this).name();
  int status = 0;
  // __cxa_demangle allocates with malloc, so the buffer must go back through std::free.
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                   std::free);
  const std::string full = (status == 0 && demangled) ? demangled.get() : mangled;
  // The part after the last "::" outside template arguments and brackets.
  size_t start = 0;
  int depth = 0;
  for (size_t i = 0; i < full.size(); ++i) {
    const char c = full[i];
    // Depth keeps a "::" inside arguments from counting: "ns::Box<a::B>" gives "Box<a::B>", not
    // "B>".
    if (c == '<' || c == '(' || c == '[') {
      ++depth;
    } else if (c == '>' || c == ')' || c == ']') {
      --depth;
    } else if (depth == 0 && c == ':' && i + 1 < full.size() && full[i + 1] == ':') {
      start = i + 2;
      ++i;
    }
  }
  return full.substr(start);
}

std::string TBusinessObject::GetName() { return name_; }
void TBusinessObject::SetName(std::string_view name) { name_ = name; }
int32_t TBusinessObject::GetRefCount() { return refCount_.load(); }
TBusinessObject* TBusinessObject::GetObject() { return this; }

int32_t TBusinessObject::GetPropCount() {
  size_t count = 0;
  Props(count);
  return static_cast<int32_t>(count);
}

std::string TBusinessObject::GetPropName(int32_t index) {
  const TPropInfo* p = PropAt(index);
  return p ? std::string(p->name) : std::string();
}

int32_t TBusinessObject::GetPropKind(int32_t index) {
  const TPropInfo* p = PropAt(index);
  return p ? p->kind : pkNone;
}

int32_t TBusinessObject::IndexOfProp(std::string_view name) {
  size_t count = 0;
  const std::vector<TPropInfo>& props = Props(count);
  for (size_t i = 0; i < count; ++i)
    if (win::SameTextAscii(props[i].name, name)) return static_cast<int32_t>(i);
  return -1;
}

// The getter must return the alternative that fits the kind, such as int64_t for integers,
// enumerations and sets; otherwise std::get throws. Kinds without a text form, and properties that
// cannot be read, give "".
std::string TBusinessObject::PropToText(const TPropInfo& p) const {
  if (!p.CanRead()) return {};
  const TPropValue v = p.get(*this);
  switch (p.kind) {
    case pkInteger:
    case pkInt64:
      return std::to_string(std::get<int64_t>(v));
    case pkText:
      return std::get<std::string>(v);
    case pkEnumeration: {
      std::string name = EnumName(p, std::get<int64_t>(v));
      // Booleans are written as "1" and "0", which TextToOrdinal reads back.
      if (p.IsType("BOOLEAN")) {
        if (win::SameTextAscii(name, "TRUE")) return "1";
        if (win::SameTextAscii(name, "FALSE")) return "0";
      }
      return name;
    }
    case pkFloat:
    case pkCurrency:
    case pkDate:
    case pkTime:
    case pkDateTime: {
      // A getter of any real kind may return a Currency; it is printed with two decimals before
      // the type name is looked at.
      if (const auto* c = std::get_if<win::Currency>(&v)) return c->ToString(2);
      const double d = std::get<double>(v);
      if (p.IsType("TDATETIME")) return FormatDate("yyyy-MM-dd hh:mm:ss", d);
      if (p.IsType("TDATE")) return FormatDate("yyyy-MM-dd", d);
      if (p.IsType("TTIME")) return FormatDate("hh:mm:ss", d);
      return FormatFixed2(d);
    }
    case pkSet:
      return SetToText(p, std::get<int64_t>(v));
    case pkVariant:
      return VarToStr(std::get<TVariant>(v));
    default:
      return {};
  }
}

std::string TBusinessObject::GetPropText(int32_t index) {
  const TPropInfo* p = PropAt(index);
  return p ? PropToText(*p) : std::string();
}

int32_t TBusinessObject::GetPropKindByPath(std::string_view path) {
  if (path.find('.') == std::string_view::npos) {
    const TPropInfo* p = FindProp(path);
    return p ? p->kind : pkNone;
  }
  // hop must live until the nested call returns, since it may hold the only reference to the
  // target. A path that cannot be followed counts as a missing property.
  THop hop;
  return Follow(*this, path, hop) ? hop.target->GetPropKindByPath(hop.rest) : pkNone;
}

std::string TBusinessObject::GetPropTextByPath(std::string_view path) {
  if (path.find('.') == std::string_view::npos) {
    const TPropInfo* p = FindProp(path);
    return p ? PropToText(*p) : std::string();
  }
  THop hop;
  return Follow(*this, path, hop) ? hop.target->GetPropTextByPath(hop.rest) : std::string();
}

// True means that the last name exists, not that it can be read; the heads before it must be
// readable and hold an object.
bool TBusinessObject::HasProp(std::string_view path) {
  if (path.empty()) return false;
  if (path.find('.') == std::string_view::npos) return FindProp(path) != nullptr;
  THop hop;
  return Follow(*this, path, hop) && hop.target->HasProp(hop.rest);
}

// An index outside the visible range is ignored without an error, whereas a text that does not fit
// the property throws from WriteValue.
void TBusinessObject::SetPropText(int32_t index, std::string_view text) {
  if (const TPropInfo* p = PropAt(index)) SetPropValueFromText(*p, text);
}

void TBusinessObject::SetPropTextByPath(std::string_view path, std::string_view text) {
  if (path.find('.') == std::string_view::npos) {
    if (const TPropInfo* p = FindProp(path)) SetPropValueFromText(*p, text);
    return;
  }
  THop hop;
  if (Follow(*this, path, hop)) hop.target->SetPropTextByPath(hop.rest, text);
}

void TBusinessObject::SetPropValueFromText(const TPropInfo& prop, std::string_view text) {
  // WriteValue calls the setter without asking whether there is one, so each caller has to make
  // this test first.
  if (!prop.CanWrite()) return;
  WriteValue(prop, std::string(text), text);
}

// value is what gets converted and stored; text only appears in the error messages.
void TBusinessObject::WriteValue(const TPropInfo& prop, const TPropValue& value, std::string_view text) {
  switch (prop.kind) {
    case pkObject:
    case pkInterface:
    case pkMethod:
    case pkStaticArray:
    case pkRecord:
    case pkDynamicArray:
    case pkNone:
      return;  // never written from a value
    default:
      break;
  }
  const std::string_view word = TypeWord(prop);
  // A lambda, so the class name is demangled only when an error is reported.
  auto qualified = [&] { return ClassName() + "." + std::string(prop.name); };
  try {
    // The setter runs inside the try as well, so an exception it throws is also reported as a
    // failed assignment to this property.
    prop.set(*this, ConvertFor(prop, value));
  } catch (const ERangeError&) {
    throw ERangeError(FormatText(kRangeText, {qualified(), text}));
  } catch (const EConvertError&) {
    throw EConvertError(FormatText(kFormatText, {qualified(), text, word}));
  } catch (const std::exception&) {
    throw EBusinessObjectError(FormatText(kFormatText, {qualified(), text, word}));
  } catch (...) {
    throw EBusinessObjectError(FormatText(kFormatText, {qualified(), text, word}));
  }
}

// Values go straight to the setters, without ConvertFor or its range check. If a setter throws,
// the properties before it stay cleared.
void TBusinessObject::ClearProps() {
  size_t count = 0;
  const std::vector<TPropInfo>& props = Props(count);
  for (size_t i = 0; i < count; ++i) {
    const TPropInfo& p = props[i];
    if (!p.CanWrite()) continue;
    switch (p.kind) {
      case pkInteger:
      case pkInt64:
      case pkSet:
        p.set(*this, int64_t{0});
        break;
      case pkText:
        p.set(*this, std::string());
        break;
      case pkEnumeration:
        if (p.IsType("BOOLEAN"))
          p.set(*this, int64_t{0});
        else if (p.IsType("TRISTATE"))
          p.set(*this, int64_t{-1});
        // Other enumerations keep their value, and so do variants, objects and the remaining kinds
        // under default.
        break;
      case pkCurrency:
        p.set(*this, win::Currency());
        break;
      case pkFloat:
      case pkDate:
      case pkTime:
      case pkDateTime:
        p.set(*this, IsDateType(p) ? MinDateTime : 0.0);
        break;
      default:
        break;
    }
  }
}

// Driven by this object's visible properties, matched by name; those the source lacks or cannot
// read keep their value. An error in one assignment ends the copy, with the earlier ones already
// made.
void TBusinessObject::AssignFrom(IBusinessObject* source) {
  if (!source) return;
  TBusinessObject* from = source->GetObject();
  if (!from) return;
  size_t count = 0;
  const std::vector<TPropInfo>& props = Props(count);
  for (size_t i = 0; i < count; ++i) {
    const TPropInfo& p = props[i];
    if (!p.CanWrite()) continue;
    const TPropInfo* s = from->FindProp(p.name);
    if (!s || !s->CanRead() || s->kind == pkObject || s->kind == pkInterface) continue;
    TPropValue value = s->get(*from);
    // Enumerations and sets travel as names because the two types may number them differently: a
    // value that is 2 in the source and 5 here still arrives as the same name. Other values keep
    // their type, so a double is not cut to its text form.
    if (s->kind == pkEnumeration)
      value = EnumName(*s, std::get<int64_t>(value));
    else if (s->kind == pkSet)
      value = SetToText(*s, std::get<int64_t>(value));
    // Conversion follows the target's type, so the two kinds may differ, for instance a number
    // copied into a text property.
    WriteValue(p, value, ValueText(value));
  }
}

}  // namespace baseservice
