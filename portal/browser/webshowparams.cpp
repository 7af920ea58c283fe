/*
 * Turns the parameter text of a web-show request into a filled TWebShowParams. ReadWebShowParams
 * pulls each key's text out of the request and compares it exactly, or passes it to a number or
 * colour conversion with a fallback. WebShowIntDef does the 64-bit parsing, and IntDef narrows its
 * result for the int fields.
 */
#include "browser/webshowparams.h"

#include <limits>

#include "brantle/params.h"
#include "win/values.h"

namespace corvell {

std::int64_t WebShowIntDef(std::string_view text, std::int64_t def) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 32) text.remove_prefix(1);
  // Nothing but blanks counts as no number. Blanks are skipped at the front only, so "12 " also
  // gives def, because the trailing blank is not a digit.
  if (text.empty()) return def;
  bool negative = false;
  if (text.front() == '-' || text.front() == '+') {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  unsigned base = 10;
  // The sign comes before the base prefix, so "-$10" gives -16. A lone "$" leaves nothing to read
  // and returns def; "0x" alone is too short for the prefix test and fails at the "x".
  if (!text.empty() && text.front() == '$') {
    base = 16;
    text.remove_prefix(1);
  } else if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  if (text.empty()) return def;
  // The negative range reaches one further than the positive one, so the magnitude limit depends
  // on the sign.
  const std::uint64_t limit = negative ? std::uint64_t(std::numeric_limits<std::int64_t>::max()) + 1
                                       : std::uint64_t(std::numeric_limits<std::int64_t>::max());
  std::uint64_t v = 0;
  for (char c : text) {
    unsigned d;
    if (c >= '0' && c <= '9')
      d = static_cast<unsigned>(c - '0');
    else if (base == 16 && c >= 'a' && c <= 'f')
      d = static_cast<unsigned>(c - 'a' + 10);
    else if (base == 16 && c >= 'A' && c <= 'F')
      d = static_cast<unsigned>(c - 'A' + 10);
    else
      return def;
    // Tested before multiplying, so v never wraps. With base 10, limit 9223372036854775807 and d =
    // 8, v may be at most 922337203685477579.
    if (v > (limit - d) / base) return def;
    v = v * base + d;
  }
  // The lowest value is returned directly because its magnitude does not fit a positive int64.
  if (negative) return v == limit ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(v);
  return static_cast<std::int64_t>(v);
}

namespace {

int IntDef(std::string_view text, int def) {
  const std::int64_t v = WebShowIntDef(text, def);
  // A value too large for int becomes def instead of being cut down: 4294967296 would otherwise
  // turn into 0.
  if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return def;
  return static_cast<int>(v);
}

}  // namespace

TWebShowParams ReadWebShowParams(std::string_view funcParams) {
  auto value = [&](std::string_view key) { return brantle::GetFuncParamsValue(funcParams, key); };
  TWebShowParams p;
  p.ctrType1 = value("ctrType") == "1";
  p.activeRef = value("activeRef") == "1";
  p.showModal = value("showmodal") == "1";
  const std::string caption = value("showcaption");
  p.showCaption = caption.empty() || caption == "1";
  p.online = value("online");
  p.isLocal = WebShowIntDef(p.online, 0) == 0;
  p.isIE = value("openMode") == "ie";
  p.modalSize = value("modalSize");
  if (!p.modalSize.empty()) {
    const std::size_t comma = p.modalSize.find(',');
    // Without a comma the whole text is the height: "768" gives 0 by 768, while "1024,768" gives
    // 1024 by 768. An empty modalSize keeps the struct's defaults.
    if (comma == std::string::npos) {
      p.modalWidth = 0;
      p.modalHeight = IntDef(p.modalSize, 0);
    } else {
      p.modalWidth = IntDef(std::string_view(p.modalSize).substr(0, comma), 0);
      p.modalHeight = IntDef(std::string_view(p.modalSize).substr(comma + 1), 0);
    }
  }
  p.modalCaption = value("modalCaption");
  p.showToolBar = value("ShowToolBar") == "1";
  p.multiTab = value("MuliTab") == "1";
  p.syncFuncs = value("syncFuncs");
  p.borderColor = win::StringToColor(value("bordercolor"), 9342606);
  p.needClear = value("NeedClear") == "1";
  p.showMaxBtn = value("ShowMaxBtn") == "1";
  p.showIcon = value("showIcon") != "0";
  p.hidePageControl = value("ShowPageControl") == "0";
  p.openState = IntDef(value("OpenState"), 1);
  p.hostHandle = WebShowIntDef(value("hosthandle"), 0);
  p.appHandle = WebShowIntDef(value("apphandle"), 0);
  return p;
}

}  // namespace corvell
