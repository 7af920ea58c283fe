// The SQL text helpers of the business-object unit.
#include <stdexcept>
#include <string>
#include <vector>

#include "baseservice/businessobject.h"

namespace baseservice {

std::string WideQuotedStr(std::string_view text, char quote) {
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back(quote);
  for (char c : text) {
    out.push_back(c);
    if (c == quote) out.push_back(quote);
  }
  out.push_back(quote);
  return out;
}

std::string FormatSQL(std::string_view pattern, std::initializer_list<TFormatArg> values) {
  std::vector<TFormatArg> args(values.begin(), values.end());
  std::vector<std::string> quoted;
  quoted.reserve(args.size());  // the views below stay valid
  std::string format;
  format.reserve(pattern.size());
  size_t next = 0;  // the value the next specifier takes
  for (size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    format.push_back(c);
    if (c != '%' || i + 1 >= pattern.size()) continue;
    const char d = pattern[i + 1];
    if (d == '%') {
      format.push_back(pattern[++i]);
      continue;
    }
    if (d == 'q' || d == 'Q') {
      ++i;
      if (next >= args.size() || args[next].kind != TFormatArg::Kind::Text)
        throw std::invalid_argument("Format '" + std::string(pattern) + "' invalid or incompatible with argument");
      quoted.push_back(WideQuotedStr(args[next].s, '\''));
      args[next] = TFormatArg(std::string_view(quoted.back()));
      format.push_back('s');
      ++next;
      continue;
    }
    ++next;  // any other specifier takes one value; FormatText checks it
  }
  return FormatText(format, std::span<const TFormatArg>(args));
}

}  // namespace baseservice
