/*
 * Converts between parameter text and a value object. The text is cut at the raw separators first
 * and each piece is unescaped afterwards, so an escaped ";" or "=" is not taken for a separator.
 */
#include "framework/DataVOHelper.h"

#include "brantle/paramstr.h"

namespace ashlow {
namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  return s;
}

}  // namespace

void TDataVOHelper::TextToDataVO(std::string_view text, baseservice::IDataVO* value) {
  if (!value) return;
  size_t start = 0;
  // For "a=1;b" (size 5) the items start at 0 and 4; start then becomes 6 and the loop ends.
  while (start <= text.size()) {
    size_t end = text.find(';', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view item = text.substr(start, end - start);
    if (!Trim(item).empty()) {
      const size_t eq = item.find('=');
      // Only the name is trimmed: "a = 1" gives the name "a" and the value " 1". Without "=", eq
      // is npos and substr takes the whole item.
      const std::string name = brantle::UnescapeParamText(Trim(item.substr(0, eq)));
      const std::string content =
          eq == std::string_view::npos ? std::string() : brantle::UnescapeParamText(item.substr(eq + 1));
      if (!name.empty()) value->SetString(name, content);
    }
    start = end + 1;
  }
}

std::string TDataVOHelper::DataVOToText(baseservice::IDataVO* value) {
  std::string text;
  if (!value) return text;
  const int32_t count = value->GetCount();
  for (int32_t i = 0; i < count; ++i) {
    const std::string name = value->GetName(i);
    text = brantle::SetParamValue(text, name, value->GetString(name, ""));
  }
  return text;
}

}  // namespace ashlow
