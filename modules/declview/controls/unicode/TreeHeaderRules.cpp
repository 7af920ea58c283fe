/*
 * Shortens header captions by GBK byte length without cutting a two-byte character in half.
 */
#include "controls/unicode/TreeHeaderRules.h"

#include "controls/unicode/SysUtilsW.h"
#include "win/text.h"

namespace dunmere {

std::string CopyMbcsPrefix(std::string_view gbk, size_t n) {
  if (gbk.size() < n) return std::string(gbk);
  size_t i = 0;
  while (i < gbk.size()) {
    const size_t len =
        (static_cast<unsigned char>(gbk[i]) >= 0x81 && i + 1 < gbk.size()) ? 2 : 1;
    if (i + len > n) break;
    i += len;
  }
  return std::string(gbk.substr(0, i));
}

namespace {

std::string GbkOf(std::string_view utf8) {
  // The whole text is converted in one go when possible; the per-character path is needed only
  // when something has no GBK form.
  if (auto gbk = win::Utf8ToGbk(utf8)) return *gbk;
  std::string out;
  for (char32_t c : WideToCodePoints(Utf8ToWide(utf8))) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (auto g = win::Utf8ToGbk(CodePointToUtf8(c))) {
      out += *g;
    } else {
      out += '?';
    }
  }
  return out;
}

}  // namespace

std::optional<std::string> FitHeaderCaption(std::string_view utf8, int available,
                                            const TMeasureWidth& measure) {
  std::string caption(utf8);
  std::string gbk = GbkOf(utf8);
  while (measure(caption) > available) {
    if (gbk.size() < 5) return std::nullopt;
    // Each pass nets at least one byte less, so the loop ends: "Attributes" (10 bytes) becomes
    // "Attrib..." (9), then "Attri..." (8).
    gbk = CopyMbcsPrefix(gbk, gbk.size() - 4) + "...";
    caption = win::GbkToUtf8(gbk).value_or(std::string());
  }
  return caption;
}

}  // namespace dunmere
