/*
 * Computes the combo's frame look, its longest item and its long-item tooltip from plain values;
 * no function here keeps state, so the widget can ask again on each repaint.
 */
#include "controls/combo/ComboRules.h"

#include "win/text.h"

namespace dunmere {

TComboFrameLook ComboFrameLook(const TComboFrameState& state, const win::TRect& r, int thumbWidth) {
  TComboFrameLook look;
  const int mid = (r.Top + r.Bottom) / 2;
  bool up = false;
  // The error outranks an open list, but a disabled combo skips it and keeps the normal colours
  // unless its list is open.
  if (state.Enabled && state.ErrorHint) {
    look.Main = clFrameError;
    look.Light = clFrameErrorLight;
    up = state.DroppedDown;
  } else if (state.DroppedDown) {
    look.Main = clFrameHot;
    look.Light = clFrameHotLight;
    up = true;
  } else {
    look.Main = clFrameNormal;
    look.Light = clFrameNormalLight;
  }
  look.ChevronUp = up;
  look.ChevronApex = win::Point(r.Right - thumbWidth / 2 - 4, up ? mid - 2 : mid + 2);
  look.ButtonArea = win::Rect(r.Right - thumbWidth - 2, r.Top, r.Right, r.Bottom);
  return look;
}

size_t ItemByteLength(std::string_view item) {
  // Counted in GBK, "中文" has 4 bytes and loses to "abcde" with 5; its 6 UTF-8 bytes would win.
  if (const auto gbk = win::Utf8ToGbk(item)) return gbk->size();
  return item.size();
}

std::optional<size_t> LongestItemIndex(const std::vector<std::string>& items) {
  std::optional<size_t> best;
  size_t bestLength = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    const size_t length = ItemByteLength(items[i]);
    // Testing best first lets an empty item at index 0 count, so only an empty list gives nullopt.
    if (!best || length > bestLength) {
      best = i;
      bestLength = length;
    }
  }
  return best;
}

std::string ComboTooltipText(std::string_view item, const TComboHintWords& words,
                             const std::string* related) {
  if (!words.ShowRelated || !related) return std::string(item);
  std::string text = words.ItemsHeader;
  text += '[';
  text += item;
  text += "]    ";
  text += words.RelatedHeader;
  text += '[';
  text += *related;
  text += ']';
  return text;
}

bool ComboTooltipShows(const TComboTooltipCase& c) {
  // Top row 3 with 8 rows accepts indexes 3 to 10.
  return c.Selected && c.DroppedDown && c.Index >= c.TopIndex &&
         c.Index <= c.TopIndex + c.DropDownCount - 1 && c.ActiveHintWhenHidden &&
         c.TextWidth > c.TextAreaWidth;
}

}  // namespace dunmere
