// Money, comparisons and fingerprints (declservice/commonutils.h).
#include "declservice/commonutils.h"

#include <cerrno>
#include <clocale>
#include <locale.h>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

#include "sorrel/codec.h"

namespace declservice {
namespace {

// Reads money from text, formats it for display, compares doubles with a tolerance and hashes
// lists of values. TryStrToMoney cleans the text, has ReadDecimal check its form before converting
// it, and stores the number as currency before rounding it to two decimals. RoundTo and
// FormatMoney both build on RoundedUnits, so they treat halves alike. The only state kept between
// calls is the "C" locale that ReadDecimal creates once.
constexpr double kEpsilon = 0.0000001;
// Doubles as the mark for "not a number" in TryStrToMoney, which therefore refuses amounts next to
// it as well.
const win::Currency kCurrencyMin = win::Currency::FromRaw(std::numeric_limits<int64_t>::min());

long double Power10(unsigned char decimals) {
  long double p = 1.0L;
  for (unsigned char i = 0; i < decimals; ++i) p *= 10.0L;
  return p;
}

// The truncated x * 10^decimals ± 0.5 of RoundTo, before the division.
long double RoundedUnits(unsigned char decimals, long double x) {
  // With two decimals, 0.125 gives 12.5 + 0.5 = 13 units and -0.125 gives -12.5 - 0.5 = -13, so
  // halves move away from zero on both sides.
  const long double scaled = x * Power10(decimals);
  return x > 0 ? truncl(scaled + 0.5L) : truncl(scaled - 0.5L);
}

// The platform's decimal conversion: an optional sign, digits with an optional "." and an
// optional exponent, nothing else (no hexadecimal, infinities or NaN).
std::optional<long double> ReadDecimal(const std::string& text) {
  size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  // Digits on both sides of the point are counted together, so "5." and ".5" pass while "." and
  // the empty text do not.
  size_t digits = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) return std::nullopt;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    size_t exponentDigits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++exponentDigits;
    // strtold would read "1e" as 1 and ignore the rest, so an exponent without digits is refused
    // here.
    if (exponentDigits == 0) return std::nullopt;
  }
  if (i != text.size()) return std::nullopt;
  // strtold reads "." as the point in the "C" locale, the one a program starts in; the
  // locale-independent form below keeps it so under any locale.
  static locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr));
  errno = 0;
  const long double value = cLocale ? strtold_l(text.c_str(), nullptr, cLocale) : strtold(text.c_str(), nullptr);
  // An overflowing number such as 1e5000 stays a number that is too large; it is not reported as
  // malformed text.
  if (!std::isfinite(value)) return std::numeric_limits<long double>::infinity();
  return value;
}

}  // namespace

bool TCommonUtils::TryStrToMoney(std::string_view text, win::Currency& value) {
  try {
    std::string cleaned;
    cleaned.reserve(text.size());
    // Commas are dropped wherever they stand, without checking the grouping: "1,2,3" reads as 123.
    for (char c : text)
      if (c != ',') cleaned.push_back(c);
    // The unsigned cast keeps bytes above 127 from counting as negative and being trimmed. Spaces
    // inside the number stay and make ReadDecimal refuse it.
    size_t begin = 0, end = cleaned.size();
    while (begin < end && static_cast<unsigned char>(cleaned[begin]) <= 32) ++begin;
    while (end > begin && static_cast<unsigned char>(cleaned[end - 1]) <= 32) --end;
    const std::optional<long double> number = ReadDecimal(cleaned.substr(begin, end - begin));
    if (!number) {
      value = kCurrencyMin;
      return false;
    }
    const std::optional<win::Currency> stored = win::Currency::FromDouble(static_cast<double>(*number));
    if (!stored) {  // outside the currency range
      value = win::Currency();
      return false;
    }
    value = *stored;
    const long double asExtended = static_cast<long double>(value.Raw()) / win::Currency::Scale;
    const long double minimum = static_cast<long double>(kCurrencyMin.Raw()) / win::Currency::Scale;
    // value already holds the amount at this point and keeps it, although the result is false.
    if (fabsl(asExtended - minimum) < 0.001L) return false;
    const std::optional<win::Currency> rounded =
        win::Currency::FromDouble(static_cast<double>(RoundTo(2, asExtended)));
    if (!rounded) {
      value = win::Currency();
      return false;
    }
    value = *rounded;
    return true;
  } catch (...) {
    value = win::Currency();
    return false;
  }
}

long double TCommonUtils::RoundTo(unsigned char decimals, long double x) {
  return RoundedUnits(decimals, x) / Power10(decimals);
}

// The three comparisons share one tolerance, so two values closer than it are equal and neither
// greater nor less.
bool TCommonUtils::FloatEquals(double a, double b) { return std::fabs(a - b) < kEpsilon; }
bool TCommonUtils::FloatGreater(double a, double b) { return a - b > kEpsilon; }
bool TCommonUtils::FloatLess(double a, double b) { return b - a > kEpsilon; }

namespace {
template <class Range>
std::string Fingerprint(const Range& values) {
  // The length is added up first so that the buffer is filled in one pass and text never points
  // into a string that moves.
  size_t length = 0;
  for (const auto& v : values) length += 3 + std::string_view(v).size();
  // A row of a download page fits the buffer on the stack; longer ones take the heap.
  char small[512];
  std::string large;
  char* text = small;
  if (length > sizeof small) {
    large.resize(length);
    text = large.data();
  }
  size_t at = 0;
  for (const auto& v : values) {
    const std::string_view value(v);
    std::memcpy(text + at, "!@#", 3);
    // An empty string_view may have a null data(), which memcpy must not receive even for zero
    // bytes. The value still leaves its "!@#" in the hashed text.
    if (!value.empty()) std::memcpy(text + at + 3, value.data(), value.size());
    at += 3 + value.size();
  }
  return sorrel::codec::Md5LowerHex(std::string_view(text, length));
}
}  // namespace

std::string TCommonUtils::MD5Fingerprint(std::initializer_list<std::string_view> values) {
  return Fingerprint(values);
}
std::string TCommonUtils::MD5Fingerprint(std::span<const std::string> values) { return Fingerprint(values); }

std::string TCommonUtils::FormatMoney(double x) {
  // Two decimals written exactly from the rounded count of hundredths.
  const long double units = fabsl(RoundedUnits(2, x));
  char digits[64];
  std::snprintf(digits, sizeof digits, "%.0Lf", units);  // an integer value prints exactly
  std::string magnitude = digits;
  // Guarantees a digit before the point: 0.05 is 5 units, padded to "005" and then written as
  // "0.05".
  if (magnitude.size() < 3) magnitude.insert(0, 3 - magnitude.size(), '0');
  magnitude.insert(magnitude.size() - 2, ".");
  // An amount that rounds to nothing loses its sign, so -0.001 gives "0.00".
  std::string t = (x < 0 && units != 0 ? "-" : "") + magnitude;

  if (t.size() <= (x >= 0 ? 6u : 7u)) return t;
  std::string r = t.substr(t.size() - 6);
  t.resize(t.size() - 6);
  // The sign takes one more place. For -123456 the rest is "-123", which must stay whole; a limit
  // of 3 would give "-,123,456.00".
  const size_t k = x >= 0 ? 3 : 4;
  while (t.size() > k) {
    r = t.substr(t.size() - 3) + "," + r;
    t.resize(t.size() - 3);
  }
  return t + "," + r;
}

}  // namespace declservice
