/*
 * Decides which channel items stay on the bar and which go to the popup, and reads badge requests
 * and badge styles from parameter text. The functions keep no state: each result depends only on
 * the arguments.
 */
#include "mainwindow/channelrules.h"

#include <charconv>

#include "brantle/paramstr.h"
#include "win/text.h"

namespace corvell::channel {

// With frameA01 set, three listed items of 50 and a width of 120 overflow at 150. The running sum
// passes at 50 and 100 and stops at 150, so startIndex is 1 and the third item goes to the popup.
// When the loop is not entered, startIndex stays 99 and no item is cut off by its index.
TArrangement Arrange(const std::vector<TItem>& items, int w, bool frameA01, bool alwaysMore) {
  TArrangement a;
  const int count = static_cast<int>(items.size());  // the items but the last
  long long listedSum = 0;
  bool anyPop = false;
  for (const TItem& item : items) {
    if (item.listed) listedSum += item.width;
    anyPop = anyPop || item.showInPop;
  }
  a.overflow = w < listedSum;
  if (frameA01 || alwaysMore || anyPop) {
    long long sum = 0;
    for (int i = 0; i < count; ++i) {
      const TItem& item = items[i];
      // An item bound for the popup takes no room on the bar, so its width is not counted.
      if (item.showInPop && (alwaysMore || a.overflow)) continue;
      sum += item.listed ? item.width : 0;
      if (sum > w) break;
      a.startIndex = i;
    }
  }
  // The bar's item count less 2 is the index of the last item before "more".
  a.moreVisible = a.startIndex < count - 1 || alwaysMore || (anyPop && a.overflow);
  a.onBar.resize(count);
  a.inPopup.resize(count);
  for (int i = 0; i < count; ++i) {
    const bool popOnly = items[i].showInPop && a.moreVisible;
    a.onBar[i] = items[i].listed && i <= a.startIndex && !popOnly;
    a.inPopup[i] = items[i].listed && (i > a.startIndex || popOnly);
  }
  return a;
}

int PopupWidth(int barWidth, int itemSize, int visiblePopupItems) {
  // Multiplied in 64 bits, so the product can't overflow before it is compared.
  const long long product = static_cast<long long>(itemSize) * visiblePopupItems;
  return product > barWidth ? static_cast<int>(product) : barWidth;
}

TBadgeRequest ParseBadgeRequest(std::string_view params) {
  TBadgeRequest r;
  const std::string id = brantle::GetSimpleParam(params, "MENUID");
  if (id.empty() || win::Trim(brantle::GetSimpleParam(params, "VISIBLE")) != "1") return r;
  r.menuId = id;
  const std::string text = win::Trim(brantle::GetSimpleParam(params, "MESSAGE"));
  int n = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  // The whole text must be a number: "12a" gives 0, though the request keeps its item name.
  r.number = (ec == std::errc() && end == text.data() + text.size()) ? n : 0;
  return r;
}

std::optional<int> IntOfText(std::string_view raw) {
  const std::string text = win::Trim(raw);
  if (text.empty()) return std::nullopt;
  const char* b = text.data();
  const char* e = b + text.size();
  int base = 10;
  if (*b == '$') {
    ++b;
    base = 16;
  } else if (text.size() > 2 && b[0] == '0' && (b[1] == 'x' || b[1] == 'X')) {
    b += 2;
    base = 16;
  }
  long long v = 0;
  const auto [end, ec] = std::from_chars(b, e, v, base);
  // Parsing in 64 bits admits the full unsigned range, so "$FFFFFFFF" passes and becomes -1. The
  // test for b == e refuses a lone "$".
  if (ec != std::errc() || end != e || b == e || v > 0xFFFFFFFFLL || v < -0x80000000LL) return std::nullopt;
  return static_cast<int>(static_cast<unsigned>(v));
}

TBadgeStyle ParseBadgeStyle(std::string_view params) {
  TBadgeStyle s;
  // Looks for the name first, so that a key given with an empty value differs from a missing one.
  const auto value = [&](std::string_view key) -> std::optional<std::string> {
    for (int i = 0, n = brantle::GetParamCount(params); i < n; ++i)
      if (win::SameTextAscii(win::Trim(brantle::GetParamNameByIndex(params, i)), key))
        return brantle::ReadParamValue(params, key);
    return std::nullopt;
  };
  s.backImage = value("MsgHintBackImg");
  if (auto v = value("MsgHintBackColor")) s.backColor = IntOfText(*v);
  if (auto v = value("MsgHintFontColor")) s.fontColor = IntOfText(*v);
  if (auto v = value("FlashNumtopMargin")) s.topMargin = IntOfText(*v).value_or(0);
  if (auto v = value("FlashNumRightMargin")) s.rightMargin = IntOfText(*v).value_or(0);
  if (auto v = value("FlashNumAlwaysdisplay")) s.alwaysDisplay = win::Trim(*v) == "1";
  return s;
}

}  // namespace corvell::channel
