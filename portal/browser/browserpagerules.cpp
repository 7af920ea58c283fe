/*
 * Derives the texts a browser page needs from its caption, address and parameter string, without
 * touching a window. Captions are measured in GBK bytes but cut in whole UTF-8 characters, so the
 * cut keeps both counts.
 */
#include "browser/browserpagerules.h"

#include "brantle/paramstr.h"
#include "win/text.h"

namespace corvell {
namespace {

// Length of the UTF-8 sequence that starts with the byte (1 for a stray byte).
std::size_t SequenceLength(unsigned char lead) {
  if (lead < 0xC0) return 1;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  return 4;
}

// A single byte, even a stray one, counts 1 without conversion; a failed or empty conversion
// counts 2.
std::size_t GbkBytes(std::string_view character) {
  if (character.size() == 1) return 1;
  const auto gbk = win::Utf8ToGbk(character);
  return gbk && !gbk->empty() ? gbk->size() : 2;
}

void ReplaceAll(std::string& s, std::string_view from, std::string_view to) {
  // Resuming after the inserted text keeps a replacement from being searched again.
  for (std::size_t pos = 0; (pos = s.find(from, pos)) != std::string::npos; pos += to.size())
    s.replace(pos, from.size(), to);
}

}  // namespace

std::string TabCaptionText(std::string_view caption) {
  if (caption == "about:blank") return "空白页";
  std::size_t bytes = 0;
  std::size_t fits = 0;  // UTF-8 length of the characters within the limit
  for (std::size_t i = 0; i < caption.size();) {
    // The min keeps a sequence cut off by the caption's end inside the caption.
    const std::size_t n = std::min(SequenceLength(static_cast<unsigned char>(caption[i])), caption.size() - i);
    bytes += GbkBytes(caption.substr(i, n));
    i += n;
    // bytes only grows, so fits stays at the last character within the limit: eleven Chinese
    // characters of 2 GBK bytes reach 22, leaving fits at 30, the UTF-8 length of ten.
    if (bytes <= kTabCaptionBytes) fits = i;
  }
  if (bytes <= kTabCaptionBytes) return std::string(caption);
  return std::string(caption.substr(0, fits)) + "...";
}

std::string NewTabText(std::string_view caption, std::string_view url) {
  if (!caption.empty()) return std::string(caption);
  if (url.empty() || url == "about:blank") return "空白页";
  return std::string(url);
}

std::string PageScriptOfParams(std::string_view params) {
  std::string script = brantle::ReadParamValue(params, "Script");
  ReplaceAll(script, "\\r", "\r");
  ReplaceAll(script, "\\n", "\n");
  return script;
}

std::string PageScriptLanguageOfParams(std::string_view params) {
  std::string language = brantle::ReadParamValue(params, "language");
  return language.empty() ? std::string("JavaScript") : language;
}

std::string LoadingStatusText(int percent) {
  return "正在加载页面[" + std::to_string(percent) + "%]，请稍候......";
}

}  // namespace corvell
