/*
 * Turns a menu item's state into rectangles and colours, a table position into cell text and an
 * update's result code into a message, without painting or keeping state.
 */
#include "pages/PageRules.h"

namespace bridge::pages {

TMenuItemLayout MenuItemLayout(const win::TRect& r, const TMenuItemState& s) {
  TMenuItemLayout l;
  l.background = (s.greyed && !s.separator) || !s.selected ? kMenuWhite : kMenuSelection;
  // Only a selected, enabled item loses the stripe; one that is selected but greyed stays white
  // with its stripe, as if unselected.
  if (!s.selected || s.greyed) l.stripe = win::TRect{r.Left, r.Top, r.Left + kMenuStripeWidth, r.Bottom};
  if (s.separator) {
    const int y = r.Top + (r.Bottom - r.Top) / 2;
    // For {0, 0, 200, 10} the line is one pixel high at y 5, from x 33 up to 198.
    l.separatorLine = win::TRect{r.Left + 33, y, r.Right - 2, y + 1};
    return l;
  }
  l.drawText = true;
  l.textColor = s.greyed ? kMenuGreyText : kMenuBlack;
  l.captionOrigin = {r.Left + 34, r.Top + 3};
  l.textRect = win::TRect{r.Left + 34, r.Top + 3, r.Right, r.Bottom};
  l.shortcutRight = r.Right - 10;
  if (s.checked) {
    l.checkMark = s.radio ? TMenuCheckMark::Dot : TMenuCheckMark::Tick;
    l.checkOrigin = {r.Left + (s.radio ? 4 : 2), r.Top};
  }
  l.imageOrigin = s.selected && !s.greyed ? win::TPoint{r.Left + 2, r.Top + 2} : win::TPoint{r.Left + 3, r.Top + 3};
  return l;
}

std::string RuleCellText(int row, int column, const TRuleStamps& stamps) {
  if (row < 0 || row >= kRuleCount) return {};
  switch (column) {
    case 0: return kRuleNames[static_cast<size_t>(row)];
    case 1: return stamps.lastUpdate;
    case 2: return stamps.latestUpdate;
    default: return {};
  }
}

TRuleUpdateAnswer RuleUpdateAnswer(int result) {
  switch (result) {
    case -1: return {"更新失败！", false};
    case 0: return {"无需更新！", true};
    case 1: return {"更新成功！", true};
    // An unknown code gives no message and leaves the stamps alone.
    default: return {std::nullopt, false};
  }
}

}  // namespace bridge::pages
