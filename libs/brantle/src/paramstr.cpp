/*
 * Offers two ways to handle "key=value;" texts. The ParamValue functions ignore ASCII case, trim
 * the text and escape "=" and ";" inside keys and values, so one parameter text can be nested in
 * another. The SimpleParam functions search for the exact name and copy values as they stand. The
 * first group works with 1-based positions where 0 means not found, so offsets need care when
 * mixed with std::string indexes.
 */
#include "brantle/paramstr.h"

#include "win/text.h"

namespace brantle {
namespace {

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (true) {
    size_t p = text.find(from, i);
    if (p == std::string_view::npos) break;
    out.append(text.substr(i, p - i));
    out.append(to);
    // Continues behind the hit, so inserted text is not searched again. The pattern must not be
    // empty, or the position would never advance.
    i = p + from.size();
  }
  out.append(text.substr(i));
  return out;
}

// 1-based exact search from a 1-based start; 0 when not found.
template <typename S, typename V>
int PosFrom(const V& pattern, const S& text, int start) {
  if (pattern.empty() || start < 1 || static_cast<size_t>(start) > text.size()) return 0;
  size_t p = text.find(pattern, static_cast<size_t>(start - 1));
  return p == S::npos ? 0 : static_cast<int>(p) + 1;
}

// 1-based, inclusive range [from, to] of s; empty when out of range.
std::string Sub(const std::string& s, int from, int to) {
  // Clamping lets callers pass open ends: a range from 1 to 0 gives an empty string, as for the
  // prefix of a first item.
  if (from < 1) from = 1;
  if (to > static_cast<int>(s.size())) to = static_cast<int>(s.size());
  if (to < from) return {};
  return s.substr(static_cast<size_t>(from - 1), static_cast<size_t>(to - from + 1));
}

template <typename S, typename V>
void SetSimple(S& text, V name, V value) {
  if (name.empty()) return;
  S pattern(name);
  pattern.push_back(static_cast<typename S::value_type>('='));
  size_t p = text.find(pattern);
  if (p == S::npos) {
    // A new item gets its own closing ";", so the next one can be appended directly: an empty text
    // becomes "A=1;" and then "A=1;B=2;".
    text.append(pattern);
    text.append(value);
    text.push_back(static_cast<typename S::value_type>(';'));
    return;
  }
  size_t eq = p + pattern.size() - 1;
  size_t semi = text.find(static_cast<typename S::value_type>(';'), eq);
  S result = text.substr(0, eq + 1);
  result.append(value);
  // Keeps the old ";" and everything after it. Without a ";" the value ran to the end of the text
  // and is replaced whole.
  if (semi != S::npos) result.append(text.substr(semi));
  text = std::move(result);
}

}  // namespace

std::string EscapeParamText(std::string_view text) {
  // "a=b;c" becomes "a&eq%b&lim%c". Neither replacement contains "=" or ";", so the second pass
  // cannot damage the first.
  return ReplaceAll(ReplaceAll(text, "=", "&eq%"), ";", "&lim%");
}

std::string UnescapeParamText(std::string_view text) {
  return ReplaceAll(ReplaceAll(text, "&eq%", "="), "&lim%", ";");
}

int PosIgnoreCase(std::string_view pattern, std::string_view text, int start) {
  if (start < 1) start = 1;
  return PosFrom(win::AsciiUpper(pattern), win::AsciiUpper(text), start);
}

std::string ReadParamValue(std::string_view params, std::string_view key) {
  // The added ";" lets the first item match like the others, and it keeps key "B" from matching
  // inside "AB=".
  const std::string t = ";" + win::Trim(params);
  const std::string p = ";" + EscapeParamText(key) + "=";
  int a = PosIgnoreCase(p, t, 1);
  if (a == 0) return {};
  // For key "b" in "A=1;B=2" the hit in ";A=1;B=2" is at 5 and the value starts at 5 + 3 = 8. No
  // later ";" exists, so it runs to the end and gives "2".
  int from = a + static_cast<int>(p.size());
  int e = PosIgnoreCase(";", t, a + 1);
  std::string value = e == 0 ? Sub(t, from, static_cast<int>(t.size())) : Sub(t, from, e - 1);
  if (value.empty()) return value;
  return UnescapeParamText(value);
}

// Rebuilds the text around the first matching item, which takes the spelling of the key passed in.
// If there is no "key=" item, a bare key is turned into one, and failing that the item is added at
// the end.
std::string SetParamValue(std::string_view params, std::string_view key, std::string_view value) {
  const std::string t0 = win::Trim(params);
  const std::string k = EscapeParamText(key);
  if (k.empty()) return t0;
  const std::string v = EscapeParamText(value);
  if (t0.empty()) return k + "=" + v;

  const std::string t = ";" + t0;
  const int len = static_cast<int>(t.size());
  int a = PosIgnoreCase(";" + k + "=", t, 1);
  if (a == 0) {
    // A bare key: ";KEY" followed by ";" or standing at the very end.
    const std::string bare = ";" + k;
    const int n = static_cast<int>(bare.size());
    for (int h = PosIgnoreCase(bare, t, 1); h != 0; h = PosIgnoreCase(bare, t, h + 1)) {
      int after = h + n;  // 1-based position of the character after the hit
      // The character after the hit decides, so "KEY" does not match "KEY2". The end is tested
      // first because no separator follows there.
      if (after == len + 1 || t[static_cast<size_t>(after - 1)] == ';') {
        a = h;
        break;
      }
    }
  }
  if (a == 0) return t0 + ";" + k + "=" + v;

  int e = PosIgnoreCase(";", t, a + 1);
  // Position len + 1 makes the suffix empty for the last item. Setting B to 2 in "A=1;B;C=3" has a
  // = 5 and e = 7, so "A=1" and "C=3" are kept around "B=2".
  if (e == 0) e = len + 1;
  std::string prefix = Sub(t, 1, a - 1);
  if (!prefix.empty() && prefix.front() == ';') prefix.erase(0, 1);
  const std::string suffix = Sub(t, e + 1, len);
  std::string result;
  if (!prefix.empty()) result = prefix + ";";
  result += k + "=" + v;
  if (!suffix.empty()) result += ";" + suffix;
  return result;
}

int GetParamCount(std::string_view params) {
  const std::string t = win::Trim(params);
  if (t.empty()) return 0;
  // Counts separators plus one, so empty items count too: "A=1;" has two.
  int n = 1;
  for (char c : t)
    if (c == ';') ++n;
  return n;
}

std::string GetParamNameByIndex(std::string_view params, int index) {
  if (index < 0) return {};
  const std::string trimmed = win::Trim(params);
  if (trimmed.empty()) return {};
  const std::string t = ";" + trimmed;
  // The index is 0-based. For index 1 in "A=1;B=2" the loop moves to the ";" at offset 4 of the
  // prefixed text, and the item "B=2" is cut to "B". An index past the last item gives an empty
  // name.
  size_t pos = 0;  // the index-th ";" of t
  for (int i = 0; i < index; ++i) {
    pos = t.find(';', pos + 1);
    if (pos == std::string::npos) return {};
  }
  size_t end = t.find(';', pos + 1);
  std::string item =
      t.substr(pos + 1, end == std::string::npos ? std::string::npos : end - pos - 1);
  size_t eq = item.find('=');
  if (eq != std::string::npos) item.resize(eq);
  return UnescapeParamText(item);
}

std::string GetSimpleParam(std::string_view text, std::string_view name) {
  if (name.empty()) return {};
  const std::string pattern = std::string(name) + "=";
  size_t p = text.find(pattern);
  if (p == std::string_view::npos) return {};
  size_t from = p + pattern.size();
  size_t semi = text.find(';', from);
  return std::string(text.substr(from, semi == std::string_view::npos ? std::string_view::npos
                                                                       : semi - from));
}

void SetSimpleParam(std::string& text, std::string_view name, std::string_view value) {
  SetSimple<std::string, std::string_view>(text, name, value);
}

void SetSimpleParamW(std::u16string& text, std::u16string_view name, std::u16string_view value) {
  SetSimple<std::u16string, std::u16string_view>(text, name, value);
}

}  // namespace brantle
