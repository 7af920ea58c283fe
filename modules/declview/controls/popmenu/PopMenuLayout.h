#pragma once
// The records of the drop-down command button's list, the button's fixed corner pixels and
// the list window's geometry. No Qt.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/Graphics.h"
#include "common/UITypes.h"
#include "win/geometry.h"

namespace dunmere {

using corvell::TColor;

// One item of the list: shown Caption, Key for the view to tell items apart, listed at all
// (Visible), can be chosen (Enabled; a disabled item is listed in grey). Texts UTF-8.
struct TPopRec {
  std::string Caption;
  std::string Key;
  bool Visible = true;
  bool Enabled = true;
};
using PPopRec = TPopRec*;

enum TButtonKind : uint8_t { bkUsually, bkUnUsually };

// An enabled item was chosen: the button and the list's copy of the item.
using TPopSelectEvent = std::function<void(corvell::TObject* sender, PPopRec pData)>;

// The colours of the button.
inline constexpr TColor clPopButtonFace = 14382133;      // bkUsually face
inline constexpr TColor clPopButtonBorder = 15893825;    // bkUnUsually outline and font
inline constexpr TColor clPopPlaceholder = 10066329;     // DefaultText, disabled text
inline constexpr TColor clPopDisabledFace = 16118512;
inline constexpr TColor clPopDisabledBorder = 15000804;
inline constexpr TColor clPopDisabledChevron = 14013909;
// The colours of the list window.
inline constexpr TColor clPopRowHot = 16381684;
inline constexpr TColor clPopFrameOuter = 15461355;
inline constexpr TColor clPopFrameInner = 14210004;

// The 4 x 4 corner blocks of a bkUsually face, rows top to bottom, columns left to right,
// each block at its corner of the client rectangle: top-left, top-right, bottom-left,
// bottom-right.
using TCornerBlock = std::array<std::array<TColor, 4>, 4>;
const std::array<TCornerBlock, 4>& PopButtonCorners();

// The placement of a text of the given size on the button: centred in the part left of
// the chevron, x = (width - text width - 20) / 2, y = (height - height of "A") / 2.
win::TPoint PopButtonTextAt(int width, int height, int textWidth, int lineHeight);
// The apex (lowest pixel) of the button's down-pointing chevron.
inline win::TPoint PopButtonChevronApex(int width, int height) {
  return win::Point(width - 15, (height - 5) / 2 + 5);
}

// The list window for n = min(visible count, showMaxCount) rows: width = the larger of the
// button's width and the widest caption of the listed rows + 36; height = n x itemHeight
// + 20; row i at (2, i x itemHeight + 10), window width - 4 wide, itemHeight high.
struct TPopListGeometry {
  int Rows = 0;
  int Width = 0;
  int Height = 0;
  std::vector<win::TRect> RowRects;
};
// captionWidths: the text widths of the visible items' captions, in order.
TPopListGeometry PopListGeometry(int buttonWidth, const std::vector<int>& captionWidths,
                                 int itemHeight, int showMaxCount);

}  // namespace dunmere
