/*
 * Builds a text from a format whose placeholders take typed arguments from left to right. A
 * placeholder is "%", an optional "-", a width, a "." with a precision, and a type letter; "%%"
 * gives a plain percent sign. Each argument's kind is checked against the letter before anything
 * is printed, and a mismatch or a missing argument throws. Arguments left over at the end are
 * ignored.
 */
#include <cstdio>
#include <string>

#include "baseservice/runtime.h"

namespace baseservice {
namespace {

// Being noreturn lets callers use it in a branch that would otherwise leave a variable unset, as
// with v in the hexadecimal case.
[[noreturn]] void Invalid(std::string_view format) {
  throw std::invalid_argument("Format '" + std::string(format) + "' invalid or incompatible with argument");
}

// Groups of three digits in the integer part of a fixed-point text.
std::string WithThousands(const std::string& fixed) {
  // The sign is stepped over so that no comma follows it. A comma goes in wherever a multiple of
  // three digits remains: "-1234567.50" becomes "-1,234,567.50".
  size_t begin = (!fixed.empty() && (fixed[0] == '-' || fixed[0] == '+')) ? 1 : 0;
  size_t end = fixed.find('.');
  if (end == std::string::npos) end = fixed.size();
  std::string out = fixed.substr(0, begin);
  for (size_t i = begin; i < end; ++i) {
    if (i > begin && (end - i) % 3 == 0) out.push_back(',');
    out.push_back(fixed[i]);
  }
  out += fixed.substr(end);
  return out;
}

}  // namespace

std::string FormatText(std::string_view format, std::initializer_list<TFormatArg> values) {
  // The span borrows the list's storage, which lives until the call returns.
  return FormatText(format, std::span<const TFormatArg>(values.begin(), values.size()));
}

std::string FormatText(std::string_view format, std::span<const TFormatArg> values) {
  std::string out;
  auto next = values.begin();
  for (size_t i = 0; i < format.size(); ++i) {
    const char c = format[i];
    if (c != '%') {
      out.push_back(c);
      continue;
    }
    if (++i >= format.size()) Invalid(format);
    if (format[i] == '%') {
      out.push_back('%');
      continue;
    }
    bool left = false;
    if (format[i] == '-') {
      left = true;
      if (++i >= format.size()) Invalid(format);
    }
    // The bound stops the number from overflowing. In "%12345d" reading stops at 1234, the 5 is
    // then taken as the type letter, and the format is rejected.
    int width = 0;
    while (i < format.size() && format[i] >= '0' && format[i] <= '9' && width < 1000)
      width = width * 10 + (format[i++] - '0');
    int precision = -1;
    if (i < format.size() && format[i] == '.') {
      precision = 0;
      ++i;
      while (i < format.size() && format[i] >= '0' && format[i] <= '9' && precision < 1000)
        precision = precision * 10 + (format[i++] - '0');
    }
    if (i >= format.size() || next == values.end()) Invalid(format);
    const char type = format[i];
    const TFormatArg& arg = *next++;
    char buf[1200];
    std::string piece;
    switch (type) {
      case 'd':
      case 'D':
        // Precision is the least number of digits, so 7 under "%.3d" prints as "007". Without a
        // precision it is 1, so zero still prints a digit.
        if (arg.kind == TFormatArg::Kind::Integer)
          std::snprintf(buf, sizeof buf, "%.*lld", precision < 0 ? 1 : precision, static_cast<long long>(arg.i));
        else if (arg.kind == TFormatArg::Kind::Unsigned)
          std::snprintf(buf, sizeof buf, "%.*llu", precision < 0 ? 1 : precision,
                        static_cast<unsigned long long>(arg.u));
        else
          Invalid(format);
        piece = buf;
        break;
      case 'u':
      case 'U':
      case 'x':
      case 'X': {
        unsigned long long v;
        if (arg.kind == TFormatArg::Kind::Unsigned)
          v = arg.u;
        else if (arg.kind == TFormatArg::Kind::Integer)
          v = static_cast<unsigned long long>(arg.i);
        else
          Invalid(format);
        const char* f = (type == 'u' || type == 'U') ? "%.*llu" : "%.*llX";
        std::snprintf(buf, sizeof buf, f, precision < 0 ? 1 : precision, v);
        piece = buf;
        break;
      }
      case 's':
      case 'S':
        if (arg.kind != TFormatArg::Kind::Text) Invalid(format);
        // Precision cuts by bytes, not by characters.
        piece = precision >= 0 ? std::string(arg.s.substr(0, static_cast<size_t>(precision))) : std::string(arg.s);
        break;
      case 'f':
      case 'F':
      case 'n':
      case 'N':
      case 'e':
      case 'E':
      case 'g':
      case 'G': {
        if (arg.kind != TFormatArg::Kind::Float) Invalid(format);
        // Setting bit 0x20 lowers the letter, so both cases share one path. "n" is printed as "f"
        // and then grouped; the default precision is 15 for "g" and 2 for the others.
        const char lower = static_cast<char>(type | 0x20);
        const int p = precision < 0 ? (lower == 'g' ? 15 : 2) : precision;
        const char* f = lower == 'e' ? "%.*E" : lower == 'g' ? "%.*G" : "%.*f";
        std::snprintf(buf, sizeof buf, f, p, arg.f);
        piece = lower == 'n' ? WithThousands(buf) : std::string(buf);
        break;
      }
      default:
        Invalid(format);
    }
    // Width is a minimum counted in bytes; a longer piece is never cut.
    if (static_cast<int>(piece.size()) < width) {
      const std::string pad(static_cast<size_t>(width) - piece.size(), ' ');
      piece = left ? piece + pad : pad + piece;
    }
    out += piece;
  }
  return out;
}

}  // namespace baseservice
