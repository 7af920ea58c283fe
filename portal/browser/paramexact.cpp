/*
 * Reads and replaces single values in a parameter string without parsing it into a map. Both
 * operations rest on one search that returns offsets into the caller's text, so a replacement
 * leaves every other character, including later items with the same key, as it was.
 */
#include "browser/paramexact.h"

#include "brantle/paramstr.h"

namespace corvell::exactkey {
namespace {

struct TItem {
  size_t start = 0;     // first character of the item
  size_t valueAt = 0;   // first character of the value (the item's end when bare)
  size_t end = 0;       // one past the item's last character
  bool found = false;
};

// For "b" in "a=1;b=2" the result is start 4, valueAt 6, end 7. Only the first "=" splits an item,
// so "a=b=c" has the value "b=c".
TItem FindItem(std::string_view params, std::string_view key) {
  size_t i = 0;
  while (i <= params.size()) {
    size_t end = params.find(';', i);
    if (end == std::string_view::npos) end = params.size();
    const std::string_view item = params.substr(i, end - i);
    const size_t eq = item.find('=');
    const std::string_view name = item.substr(0, eq);
    // The empty rest after a final ";" is no item, so an empty key does not match there.
    if (name == key && !(item.empty() && end == params.size())) {
      return {i, eq == std::string_view::npos ? end : i + eq + 1, end, true};
    }
    i = end + 1;
  }
  return {};
}

}  // namespace

std::string ReadParamValue(std::string_view params, std::string_view key) {
  const TItem item = FindItem(params, key);
  if (!item.found) return {};
  return brantle::UnescapeParamText(params.substr(item.valueAt, item.end - item.valueAt));
}

// Setting "b" to "x;y" in "a=1;b=2" gives "a=1;b=x&lim%y". The key must not contain "=": the
// search would never find it again, and each call would append another item.
std::string SetParamValue(std::string_view params, std::string_view key, std::string_view value) {
  const std::string escaped = brantle::EscapeParamText(value);
  const TItem item = FindItem(params, key);
  std::string out;
  if (item.found) {
    out.append(params.substr(0, item.start));
    out.append(key).append("=").append(escaped);
    out.append(params.substr(item.end));
    return out;
  }
  out.assign(params);
  if (!out.empty() && out.back() != ';') out += ';';
  out.append(key).append("=").append(escaped);
  return out;
}

}  // namespace corvell::exactkey
