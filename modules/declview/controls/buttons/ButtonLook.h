#pragma once
// What the speed button, the check box and the radio button compute before they paint:
// their enumerations, the colour-style and skin tables, the face arithmetic (press offset,
// caption spacing, glyph cell, glyph and text positions) and the check controls' box, cell
// and text places. No Qt.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/Graphics.h"
#include "controls/common/ControlTypes.h"
#include "win/geometry.h"

namespace dunmere {

using corvell::TAlignment;

// ---- Speed button ----
enum TModalColorStyle : uint8_t {
  lcsCustom, lcsGold, lcsChrome, lcsBlue, lcsRed, lcsUltraFlat1, lcsUltraFlat2, lcsAqua
};
enum TQMXSpeedButtonLayout : uint8_t { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };
enum TQMXSpeedButtonStyle : uint8_t { bsNormal, bsEncarta, bsModern };
// -1 (no skin) to 17.
using TButtonSkinIndex = int;
inline constexpr TButtonSkinIndex NoSkin = -1;
inline constexpr TButtonSkinIndex MaxSkinIndex = 17;

// ---- Check box ----
enum THookStyle : uint8_t { HS_Hook, HS_Rectangle };

// One row of the colour-style table. `modern` sets Style to bsModern, else bsNormal.
struct TColorStyleRow {
  TColor color, lightColor, shadowColor, hotTrackColor, colorWhenDown;
  bool flat;
  bool modern;
};

// The rows of lcsGold .. lcsAqua; lcsCustom has none.
const TColorStyleRow* ColorStyleRow(TModalColorStyle style);

// One row of the skin table; `lightShadow` is both LightColor and ShadowColor. A skin
// also sets Style to bsNormal.
struct TSkinRow {
  TColor color, hotTrackColor, colorWhenDown;
  bool hasBorder, boldFocusBorder;
  TColor lightShadow, borderFocusColor, fontColor;
};

inline constexpr int SkinCount = 18;
extern const std::array<TSkinRow, SkinCount> SkinTable;

// The skin a disabled button shows in place of `skin` (0..17).
constexpr TButtonSkinIndex DisabledSkinFor(TButtonSkinIndex skin) { return skin < 9 ? 6 : 16; }

// The colours a speed button paints with, from its kind, enabled and hot state only.
struct TButtonStateColors {
  TColor face, pen, font, frame;
};
TButtonStateColors ButtonStateColors(TModalButtonKind kind, bool enabled, bool hot);

// 1 when an enabled button is down in bsNormal or bsModern, else 0 (a disabled button is
// never drawn down).
int PressOffset(bool down, bool enabled, TQMXSpeedButtonStyle style);

// The text of the face: with a glyph the caption gets one space, before it for glyph-left
// and after it for the other layouts; an empty caption stays empty.
std::string FaceCaption(std::string_view caption, bool hasGlyph, TQMXSpeedButtonLayout layout);

// The glyph cell to show: enabled (or fewer than two cells): 3 when hot with more than 3
// cells, 2 when down with more than 2 (down wins), else 0; disabled with two or more: 1.
int GlyphCell(int numGlyphs, bool enabled, bool hot, bool down);

// Cell width of a strip: width / cells, 0 without cells.
constexpr int GlyphCellWidth(int glyphWidth, int numGlyphs) {
  return numGlyphs > 0 ? glyphWidth / numGlyphs : 0;
}

struct TFaceLayoutInput {
  int width = 0, height = 0;          // the button
  int textWidth = 0, textHeight = 0;  // the face caption (FaceCaption), 0 x 0 when empty
  int cellWidth = 0, glyphHeight = 0; // 0 x 0 without a glyph
  TQMXSpeedButtonLayout layout = blGlyphLeft;
  TAlignment alignment = corvell::taCenter;
  int offset = 0;                     // PressOffset
};
struct TFaceLayout {
  win::TPoint glyph;  // top-left of the glyph cell
  win::TPoint text;   // top-left of the text box
};
// The places of glyph and text on the face (see the definition for the four layouts).
TFaceLayout LayoutButtonFace(const TFaceLayoutInput& in);

// ---- Check box and radio button ----

// The cell of a five-cell picture strip: 1 focused, 2 hovered, 3 pressed by the mouse,
// 4 when the control or a parent is disabled; later ones win; else 0.
int CheckCell(bool focused, bool hovered, bool mousePressed, bool enabledControl);

// The ThumbWidth square at the left of a client area of this size, vertically centred.
win::TRect CheckBoxRect(int clientWidth, int clientHeight, int thumbWidth);

// Where the picture's cell lands: centred on the box, cellWidth x cellHeight.
win::TRect CheckCellRect(const win::TRect& box, int cellWidth, int cellHeight);

// The text box: from the box's right + iconSpace to clientWidth - 2, the text's height
// centred vertically. Right alignment pushes the text to end at the right limit, but it
// never starts before the box's right edge.
win::TRect CheckTextRect(const win::TRect& box, int clientWidth, int clientHeight,
                         int iconSpace, int textWidth, int textHeight, TAlignment alignment);

// The radio button's ThumbWidth: the value when above 1, else the thumb width minus 4.
constexpr int RadioThumbWidth(int value) { return value > 1 ? value : SystemThumbWidth - 4; }
// The check box's ThumbWidth is always this.
inline constexpr int CheckBoxThumbWidth = 16;

}  // namespace dunmere
