#pragma once
// The channel bar's arrangement between the bar and the "more" popup, over the items'
// widths, and the badge request of message 1363. Free of Qt.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvell::channel {

// One channel item but the last ("more") one.
struct TItem {
  int width = 0;           // paint rectangle's right - left + 1
  bool listed = false;     // its name is among the dispatch's listed items
  bool showInPop = false;  // "ShowInPopMenu" = "1" in its parameters
};

struct TArrangement {
  bool overflow = false;
  int startIndex = 99;  // S: the last index that stays on the bar
  bool moreVisible = false;
  std::vector<bool> onBar;    // per item
  std::vector<bool> inPopup;  // per item (the popup item of the same index)
};

// W: the available width less the "more" item's width; frameA01: the real frame code is
// "A01"; alwaysMore: the micro portal's "MoreMenuAlwaysDisplay" is "1".
TArrangement Arrange(const std::vector<TItem>& items, int availableWidth, bool frameA01, bool alwaysMore);

// The popup's width: the bar's width, raised to item size x visible popup items when that
// is larger.
int PopupWidth(int barWidth, int itemSize, int visiblePopupItems);

// Message 1363: the item's name and the badge number; none (empty name) unless MENUID is
// given and the trimmed VISIBLE is "1".
struct TBadgeRequest {
  std::string menuId;
  int number = 0;
};
TBadgeRequest ParseBadgeRequest(std::string_view params);

// The badge style keys of an item's execution parameters, each only when present.
struct TBadgeStyle {
  std::optional<std::string> backImage;  // MsgHintBackImg (the file as given)
  std::optional<int> backColor;          // MsgHintBackColor (absent too when no number)
  std::optional<int> fontColor;          // MsgHintFontColor (absent too when no number)
  std::optional<int> topMargin;          // FlashNumtopMargin (0 when no number)
  std::optional<int> rightMargin;        // FlashNumRightMargin (0 when no number)
  std::optional<bool> alwaysDisplay;     // FlashNumAlwaysdisplay = "1"
};
TBadgeStyle ParseBadgeStyle(std::string_view params);
// A decimal number or "$"-prefixed hexadecimal (the colour values' spelling); none otherwise.
std::optional<int> IntOfText(std::string_view text);

}  // namespace corvell::channel
