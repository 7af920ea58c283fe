/*
 * Reads and writes single parameters inside a tab's packed parameter text, and cuts texts by
 * characters.
 */
#include "brantle/workformtab.h"

#include "brantle/params.h"

namespace brantle {

// Steps over each lead byte with its continuation bytes, so no character is split: "a中b" cut to 2
// gives the 4 bytes of "a中". The result is a view into text.
std::string_view CutToChars(std::string_view text, std::size_t chars) {
  std::size_t pos = 0;
  for (std::size_t n = 0; pos < text.size(); ++n) {
    if (n == chars) break;
    ++pos;
    while (pos < text.size() && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80) ++pos;
  }
  return text.substr(0, pos);
}

std::string GetTabParam(const TWorkFormTab& tab, std::string_view key) {
  return GetFuncParamsValue(TabText(tab.Params), key);
}

void SetTabParam(TWorkFormTab& tab, std::string_view key, std::string_view value) {
  SetTabText(tab.Params, SetFuncParamsValue(TabText(tab.Params), key, value));
}

}  // namespace brantle
