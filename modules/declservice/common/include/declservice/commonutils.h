#pragma once
// Money and floating-point helpers and the row fingerprint of the declaration services.
// Every method is a class method; nothing holds state. No Qt.
#include <cfloat>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "win/values.h"

namespace declservice {

// The rounding is computed in the 80-bit extended type.
static_assert(LDBL_MANT_DIG == 64, "RoundTo needs the 80-bit extended type");

class TCommonUtils {
 public:
  TCommonUtils() = delete;

  // Every "," removed, spaces and control characters trimmed, then read as a decimal
  // number ("." the point; an exponent is allowed) and kept as currency rounded to two
  // decimals. A text that is no number gives false and the currency minimum; a number
  // outside the currency range gives false and 0.
  static bool TryStrToMoney(std::string_view text, win::Currency& value);
  // x rounded to the number of decimals, halves away from zero: the truncation of
  // x * 10^decimals + 0.5 (- 0.5 for x <= 0), divided by 10^decimals.
  static long double RoundTo(unsigned char decimals, long double x);
  // The absolute difference is below 0.0000001 / a - b, b - a exceed it.
  static bool FloatEquals(double a, double b);
  static bool FloatGreater(double a, double b);
  static bool FloatLess(double a, double b);
  // 32 lower-case hexadecimal digits: MD5 of "!@#" + v1 + "!@#" + v2 ... (UTF-8 bytes);
  // no values fingerprint the empty text.
  static std::string MD5Fingerprint(std::initializer_list<std::string_view> values);
  static std::string MD5Fingerprint(std::span<const std::string> values);
  // x with two decimals (RoundTo) and "," between groups of three integer digits:
  // 1234567.891 gives "1,234,567.89", -1234.5 gives "-1,234.50".
  static std::string FormatMoney(double x);
};

}  // namespace declservice
