#include <string>
#include <string_view>

#include "brantle/log.h"
#include "brantle/secretname.h"

namespace brantle {
namespace {

bool IsKeyChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-' || c == '.';
}

constexpr std::string_view kMask = "***";
constexpr std::string_view kEscapedEq = "&eq%";
constexpr std::string_view kEscapedLim = "&lim%";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsLineBreak(char c) { return c == '\r' || c == '\n'; }

bool StartsAt(std::string_view t, size_t pos, std::string_view what) {
  return t.size() >= pos + what.size() && t.compare(pos, what.size(), what) == 0;
}

}  // namespace

std::string MaskSecrets(std::string_view t) {
  std::string out;
  out.reserve(t.size());
  const size_t n = t.size();
  size_t i = 0;
  while (i < n) {
    if (!IsKeyChar(t[i])) {
      out.push_back(t[i++]);
      continue;
    }
    const size_t start = i;
    while (i < n && IsKeyChar(t[i])) ++i;
    std::string_view name = t.substr(start, i - start);
    out.append(name);
    if (!IsSecretName(name)) continue;

    // A JSON name stands between quotes, possibly escaped ones (JSON inside a text value).
    std::string_view quote;
    if (start >= 2 && t[start - 1] == '"' && t[start - 2] == '\\')
      quote = "\\\"";
    else if (start >= 1 && t[start - 1] == '"')
      quote = "\"";
    size_t j = i;
    if (quote.empty() && StartsAt(t, j, kEscapedEq)) {
      // An item of a parameter text nested in a value: "key&eq%value&lim%next...".
      j += kEscapedEq.size();
      size_t e = j;
      while (e < n && t[e] != ';' && !IsLineBreak(t[e]) && !StartsAt(t, e, kEscapedLim)) ++e;
      out.append(t.substr(i, j - i));
      out.append(kMask);
      i = e;
      continue;
    }
    if (!quote.empty()) {
      if (StartsAt(t, j, quote))
        j += quote.size();
      else
        quote = {};  // "key=value in a quoted argument, not a JSON name
    }
    while (j < n && IsBlank(t[j])) ++j;
    if (j >= n || (t[j] != '=' && t[j] != ':')) continue;
    const char sep = t[j++];

    if (sep == '=') {
      // key=value: the value runs to the next ";" or line break.
      while (j < n && IsBlank(t[j])) ++j;
      size_t e = j;
      if (StartsAt(t, j, kMask))
        e = j + kMask.size();  // masked already (a masked text within a line): the rest stays
      else
        while (e < n && t[e] != ';' && !IsLineBreak(t[e])) ++e;
      out.append(t.substr(i, j - i));
      out.append(kMask);
      i = e;
      continue;
    }
    if (quote.empty()) {
      // Header-like "Key: value": the rest of the line.
      size_t e = j;
      while (e < n && IsBlank(t[e])) ++e;
      if (StartsAt(t, e, kMask))
        e += kMask.size();
      else
        while (e < n && !IsLineBreak(t[e])) ++e;
      out.append(t.substr(i, j - i));
      out.push_back(' ');
      out.append(kMask);
      i = e;
      continue;
    }
    // JSON "key": value.
    while (j < n && IsBlank(t[j])) ++j;
    out.append(t.substr(i, j - i));
    if (StartsAt(t, j, quote)) {
      size_t e = j + quote.size();
      if (quote.size() == 1) {
        while (e < n && t[e] != '"') e += (t[e] == '\\' && e + 1 < n) ? 2 : 1;
      } else {
        while (e < n && !StartsAt(t, e, quote)) ++e;
      }
      out.append(quote);
      out.append(kMask);
      if (e < n) {
        out.append(quote);
        e += quote.size();
      }
      i = e;
    } else {
      size_t e = j;
      while (e < n && t[e] != ',' && t[e] != '}' && t[e] != ']' && t[e] != ';' &&
             !IsBlank(t[e]) && !IsLineBreak(t[e]))
        ++e;
      if (e > j) out.append(kMask);
      i = e;
    }
  }
  return out;
}

}  // namespace brantle
