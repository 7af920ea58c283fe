/*
 * Reads and replaces values in "key=value;key=value" texts, comparing keys without regard to case
 * and leaving values unescaped. Both public functions trim the text first and share one search,
 * whose offsets refer to that trimmed text.
 */
#include "brantle/params.h"

#include "ascii.h"

namespace brantle {
namespace {

struct Found {
  size_t valueBegin = std::string_view::npos;  // npos: no item with that key
  size_t valueEnd = 0;
};

// The first item "key=..." of an already trimmed text.
Found FindItem(std::string_view text, std::string_view key) {
  Found f;
  if (key.empty()) return f;
  size_t pos = 0;
  for (;;) {
    size_t end = text.find(';', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view item = text.substr(pos, end - pos);
    // The length test keeps the index in range and skips an item without "=". For key "b" in
    // "a=1;b=2" the second item starts at 4, so the value spans 6 to 7.
    if (item.size() > key.size() && item[key.size()] == '=' &&
        detail::EqualsIgnoreCase(item.substr(0, key.size()), key)) {
      f.valueBegin = pos + key.size() + 1;
      f.valueEnd = end;
      return f;
    }
    if (end == text.size()) return f;
    pos = end + 1;
  }
}

}  // namespace

std::string GetFuncParamsValue(std::string_view params, std::string_view key) {
  std::string_view text = detail::TrimView(params);
  Found f = FindItem(text, key);
  if (f.valueBegin == std::string_view::npos) return {};
  return std::string(text.substr(f.valueBegin, f.valueEnd - f.valueBegin));
}

std::string SetFuncParamsValue(std::string_view params, std::string_view key,
                               std::string_view value) {
  std::string_view text = detail::TrimView(params);
  if (key.empty()) return std::string(text);
  Found f = FindItem(text, key);
  std::string out;
  if (f.valueBegin != std::string_view::npos) {
    out.reserve(text.size() + value.size());
    // Only the value is exchanged, so the key keeps its spelling and later items with the same key
    // stay untouched.
    out.append(text.substr(0, f.valueBegin));
    out.append(value);
    out.append(text.substr(f.valueEnd));
    return out;
  }
  out.reserve(text.size() + key.size() + value.size() + 2);
  out.append(text);
  // Avoids a doubled separator when the text already ends with one.
  if (!out.empty() && out.back() != ';') out.push_back(';');
  out.append(key);
  out.push_back('=');
  out.append(value);
  return out;
}

}  // namespace brantle
