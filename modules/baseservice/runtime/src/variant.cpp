/*
 * Turns numbers and variants into text. VarToStr visits the held type and sends doubles through
 * FloatToStr, which writes exponents without a plus sign or leading zeros.
 */
#include "baseservice/variant.h"

#include <cmath>
#include <cstdio>

namespace baseservice {

std::string FloatToStr(double value) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  char buf[64];
  // Fifteen significant digits hide binary noise, so 0.1 + 0.2 gives "0.3". 123456789012345678.0
  // prints as 1.23456789012346E+17 and is returned as "1.23456789012346E17".
  std::snprintf(buf, sizeof buf, "%.15G", value);
  std::string s = buf;
  // "1E+20" -> "1E20", "1E-05" -> "1E-5".
  const size_t e = s.find('E');
  if (e == std::string::npos) return s;
  std::string mantissa = s.substr(0, e);
  std::string exponent = s.substr(e + 1);
  std::string sign;
  if (!exponent.empty() && (exponent[0] == '+' || exponent[0] == '-')) {
    if (exponent[0] == '-') sign = "-";
    exponent.erase(0, 1);
  }
  const size_t digit = exponent.find_first_not_of('0');
  exponent = digit == std::string::npos ? "0" : exponent.substr(digit);
  return mantissa + "E" + sign + exponent;
}

std::string VarToStr(const TVariant& value) {
  struct Visitor {
    // An empty variant gives the same text as one that holds an empty string.
    std::string operator()(std::monostate) const { return {}; }
    std::string operator()(int64_t v) const { return std::to_string(v); }
    std::string operator()(double v) const { return FloatToStr(v); }
    std::string operator()(bool v) const { return v ? "True" : "False"; }
    std::string operator()(const std::string& v) const { return v; }
  };
  return std::visit(Visitor{}, value);
}

}  // namespace baseservice
