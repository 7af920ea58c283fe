#pragma once
// The arithmetic of the combo box: the look of its frame and chevron, the item that sets
// the list's width, the text of the long-item tooltip and when that tooltip shows. No Qt.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "controls/common/ControlTypes.h"
#include "win/geometry.h"

namespace dunmere {

// What the frame painting depends on.
struct TComboFrameState {
  bool Enabled = true;
  bool ErrorHint = false;   // CustomedHintType htErr with a CustomedHintText
  bool DroppedDown = false;  // the list is showing
};

// The painted parts of the combo in its client rectangle r (Right and Bottom exclusive).
struct TComboFrameLook {
  TColor Main = clFrameNormal;        // inner ring and chevron
  TColor Light = clFrameNormalLight;  // outer ring
  win::TRect ButtonArea;              // filled white (own background when disabled)
  win::TPoint ChevronApex;
  bool ChevronUp = false;
};

// mid = (top + bottom) / 2. Enabled with an error hint: error colours, chevron up at
// mid - 2 while dropped down, else down at mid + 2; else dropped down: hot colours,
// up at mid - 2; else normal colours, down at mid + 2. The button area spans from
// right - thumbWidth - 2 to right, full height; the chevron's apex x is
// right - thumbWidth / 2 - 4.
TComboFrameLook ComboFrameLook(const TComboFrameState& state, const win::TRect& r,
                               int thumbWidth = SystemThumbWidth);

// The length of an item in the platform's text bytes (GBK); an item without a GBK form
// counts its UTF-8 bytes.
size_t ItemByteLength(std::string_view item);
// The index of the item with the most bytes, the first of equally long ones; nullopt
// when there are no items.
std::optional<size_t> LongestItemIndex(const std::vector<std::string>& items);

// The dropped width for the longest item's text width: + the scroll-bar arrow width + 5.
inline int DroppedWidthFor(int textWidth, int arrowWidth = SystemThumbWidth) {
  return textWidth + arrowWidth + 5;
}

// What the long-item tooltip shows for an item: the item, or with showRelated
// itemsHeader + "[" + item + "]" + four spaces + relatedHeader + "[" + related + "]";
// the item alone when there is no related value for it.
struct TComboHintWords {
  bool ShowRelated = false;
  std::string ItemsHeader;
  std::string RelatedHeader;
};
std::string ComboTooltipText(std::string_view item, const TComboHintWords& words,
                             const std::string* related);

// Whether the tooltip shows for an item being drawn: it is the selected one, the list is
// showing, its index lies in topIndex .. topIndex + dropDownCount - 1, ActiveHintWhenHidden
// is set and its text is wider than the text area.
struct TComboTooltipCase {
  bool Selected = false;
  bool DroppedDown = false;
  int Index = 0;
  int TopIndex = 0;
  int DropDownCount = 8;
  bool ActiveHintWhenHidden = false;
  int TextWidth = 0;
  int TextAreaWidth = 0;
};
bool ComboTooltipShows(const TComboTooltipCase& c);

// The tooltip's screen rectangle at the cursor for a text of the given size.
inline win::TRect ComboTooltipRect(win::TPoint cursor, int textWidth, int textHeight) {
  return win::Rect(cursor.X, cursor.Y, cursor.X + textWidth + 20, cursor.Y + textHeight + 2);
}

}  // namespace dunmere
