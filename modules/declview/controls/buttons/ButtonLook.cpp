/*
 * Turns button state and sizes into colours, cell numbers and rectangles, so that the painters
 * need no decisions of their own about placement. For a speed button, PressOffset and the size of
 * the FaceCaption text go into LayoutButtonFace, which returns the top-left corners of glyph and
 * text. For the check controls, CheckBoxRect comes first, and its box is the input of
 * CheckCellRect and CheckTextRect. The functions depend on their arguments and the constant tables
 * alone.
 */
#include "controls/buttons/ButtonLook.h"

#include <algorithm>

namespace dunmere {

using corvell::clBtnFace;
using corvell::clNone;

namespace {

// Rows must stay in enum order from lcsGold on, because ColorStyleRow finds them by position. The
// lowest byte is red: 0x0000FF is pure red, 0xFF8000 mostly blue.
constexpr std::array<TColorStyleRow, 7> kColorStyles = {{
    // Color     Light     Shadow    HotTrack  WhenDown  Flat   modern
    {0x00C0C0, 0x00FFFF, 0x008080, 0x00DFDF, clNone, false, true},       // lcsGold
    {0xC0C0C0, 0xFFFFFF, 0x808080, clNone, clNone, false, true},         // lcsChrome
    {0xFF8000, 0xFFFF00, 0xFF0000, clNone, clNone, false, true},         // lcsBlue
    {0x0000FF, 0xC0C0FF, 0x0000C0, clNone, clNone, false, true},         // lcsRed
    {clBtnFace, 0xB59284, 0xB59284, 0xDED3D6, 0xB59284, true, false},    // lcsUltraFlat1
    {clBtnFace, 0x000000, 0x000000, 0x8CF6E4, 0x24DABC, true, false},    // lcsUltraFlat2
    {0xECCE94, 0xFCE6D4, 0x000000, clNone, clNone, false, true},         // lcsAqua
}};

}  // namespace

const TColorStyleRow* ColorStyleRow(TModalColorStyle style) {
  // lcsCustom would index row -1 and values past lcsAqua would run off the table, so callers get
  // null and must check for it. lcsGold (1) maps to row 0, lcsAqua (7) to row 6.
  if (style == lcsCustom || style > lcsAqua) return nullptr;
  return &kColorStyles[static_cast<size_t>(style) - 1];
}

// Color, HotTrack, WhenDown, HasBorder, BoldFocusBorder, Light/Shadow, BorderFocus, font.
const std::array<TSkinRow, SkinCount> SkinTable = {{
    {0xCA8B41, 0xE19A4A, 0xAD7639, false, false, 0x000000, 0xEEC477, 0xFFFFFF},
    {0xE0B36F, 0xE2B571, 0xBA955D, false, false, 0x000000, 0xEEC477, 0xFFFFFF},
    {0x80B887, 0x87C591, 0x699871, false, false, 0x000000, 0xEEC477, 0xFFFFFF},
    {0x475BD2, 0x5166EA, 0x3C4EB3, false, false, 0x000000, 0xEEC477, 0xFFFFFF},
    {0x51B7FF, 0x2DA8FE, 0x0999FF, false, false, 0x000000, 0xEEC477, 0xFFFFFF},
    {0x87E1FF, 0x50D3FE, 0x19C6FE, false, false, 0x000000, 0xEEC477, 0x2B6890},
    {0xCCCCCC, 0xC1C1C1, 0xAAAAAA, false, false, 0x000000, 0xEEC477, 0xFFFFFF},
    {0xD9D3C8, 0xCEC9C0, 0xC3BEB5, false, false, 0x000000, 0xEEC477, 0xFFFFFF},
    {0xC2B9AB, 0xB7B0A1, 0xABA396, false, false, 0x000000, 0xEEC477, 0x838383},
    {0xFFFFFF, 0xF9F3EC, 0xF5E8D8, true, false, 0xCB8D41, 0xCB8D41, 0xCB8D41},
    {0xFFFFFF, 0xFDF7F0, 0xF9F0E2, true, false, 0xDEB46F, 0xDEB46F, 0xDEB46F},
    {0xFFFFFF, 0xF2F8F3, 0xE6F1E7, true, false, 0x81B988, 0x81B988, 0x81B988},
    {0xFFFFFF, 0xECEEF9, 0xDADEF6, true, false, 0x435DCF, 0x435DCF, 0x435DCF},
    {0xFFFFFF, 0xEDF9FF, 0xDCF1FF, true, false, 0x53B7FF, 0x53B7FF, 0x53B7FF},
    {0xFFFFFF, 0xF3FCFF, 0xE7FAFF, true, false, 0x8AE0FE, 0x8AE0FE, 0x447AA9},
    {0xFFFFFF, 0xF5F5F5, 0xECECEC, true, false, 0xF5F5F5, 0xF5F5F5, 0x363636},
    {0xF8F8F8, 0xEDEDED, 0xD8D8D8, true, false, 0xDBDBDB, 0xDBDBDB, 0x000000},
    {0xF8F8F8, 0xFAF8F7, 0xF4F1ED, true, false, 0xC7BCA8, 0xC7BCA8, 0x888888},
}};

TButtonStateColors ButtonStateColors(TModalButtonKind kind, bool enabled, bool hot) {
  // Tested first, so a disabled button looks the same whatever its kind or hot state.
  if (!enabled) return {0xF5F2F0, 0xE8E4E3, 0x999999, clFrameNormal};
  if (kind == mbkCancel)
    return hot ? TButtonStateColors{0xFFF4EA, 0xF48545, 0xF48545, clFrameHotLight}
               : TButtonStateColors{corvell::clWhite, 0xF48545, 0xF48545, clFrameNormalLight};
  // Kinds other than mbkCancel have one set of colours, hot or not.
  return {0xDB7435, 0xDB7435, corvell::clWhite, clFrameHot};
}

int PressOffset(bool down, bool enabled, TQMXSpeedButtonStyle style) {
  // A bsEncarta button gets no shift; DrawButtonFace shows it down by bold text instead.
  return enabled && down && (style == bsNormal || style == bsModern) ? 1 : 0;
}

std::string FaceCaption(std::string_view caption, bool hasGlyph, TQMXSpeedButtonLayout layout) {
  if (!hasGlyph || caption.empty()) return std::string(caption);
  // The space is measured with the caption, so it forms the gap to a glyph beside it;
  // LayoutButtonFace adds none.
  return layout == blGlyphLeft ? " " + std::string(caption) : std::string(caption) + " ";
}

int GlyphCell(int numGlyphs, bool enabled, bool hot, bool down) {
  if (enabled || numGlyphs < 2) {
    // Each state needs its cell to exist: down with two cells falls back to 0, and hot with three
    // cells does too. A disabled button with one cell also ends at 0.
    if (down && numGlyphs > 2) return 2;
    if (hot && numGlyphs > 3) return 3;
    return 0;
  }
  return 1;
}

TFaceLayout LayoutButtonFace(const TFaceLayoutInput& in) {
  const int W = in.width, H = in.height, tw = in.textWidth, th = in.textHeight;
  // p shifts each coordinate below, so a pressed face moves as a whole; q is the left margin of 4
  // plus that shift.
  const int c = in.cellWidth, gh = in.glyphHeight, p = in.offset, q = p + 4;
  TFaceLayout out;
  switch (in.layout) {
    case blGlyphLeft:
    case blGlyphRight: {
      out.glyph.Y = (H - gh) / 2 + p;
      out.text.Y = (H - th) / 2 + p;
      // Centres glyph and text as one block. With W = 100, tw = 40, c = 16 and p = 0, s is 22:
      // glyph-left puts the glyph at 22 and the text at 38, glyph-right the text at 22 and the
      // glyph at 62. Content wider than the button makes s negative and overhangs both sides.
      const int s = (W - tw - c) / 2;
      const bool left = in.layout == blGlyphLeft;
      switch (in.alignment) {
        case corvell::taLeftJustify:
          if (left) {
            out.glyph.X = q;
            out.text.X = q + c;
          } else {
            out.text.X = q;
            out.glyph.X = p + tw + 4;
          }
          break;
        case corvell::taRightJustify:
          if (left) {
            out.text.X = W - tw - 4 + p;
            out.glyph.X = out.text.X - c;
          } else {
            out.text.X = W + p - tw - c - 4;
            out.glyph.X = W + p - c - 4;
          }
          break;
        case corvell::taCenter:
          if (left) {
            out.glyph.X = s + p;
            out.text.X = s + c + p;
          } else {
            out.text.X = s + p;
            out.glyph.X = s + p + tw;
          }
          break;
      }
      break;
    }
    case blGlyphTop:
    case blGlyphBottom: {
      // Centres the stack of both heights: H = 60, th = 14, gh = 16 and p = 0 give 15, so with the
      // glyph on top the text starts at 31.
      const int top = p + (H - th - gh) / 2;
      if (in.layout == blGlyphTop) {
        out.glyph.Y = top;
        out.text.Y = top + gh;
      } else {
        out.text.Y = top;
        out.glyph.Y = top + th;
      }
      // Stacked parts are aligned separately, each by its own width.
      switch (in.alignment) {
        case corvell::taLeftJustify:
          out.glyph.X = q;
          out.text.X = q;
          break;
        case corvell::taRightJustify:
          out.text.X = W + p - tw - 4;
          out.glyph.X = W + p - c - 4;
          break;
        case corvell::taCenter:
          out.glyph.X = (W - c) / 2 + p;
          out.text.X = (W - tw) / 2 + p;
          break;
      }
      break;
    }
  }
  return out;
}

int CheckCell(bool focused, bool hovered, bool mousePressed, bool enabledControl) {
  if (!enabledControl) return 4;
  if (mousePressed) return 3;
  if (hovered) return 2;
  if (focused) return 1;
  return 0;
}

win::TRect CheckBoxRect(int clientWidth, int clientHeight, int thumbWidth) {
  (void)clientWidth;
  // A height of 21 with a 16-pixel box gives top 2; a client area lower than the box gives a
  // negative top, so the box overhangs.
  const int top = (clientHeight - thumbWidth) / 2;
  return win::Rect(0, top, thumbWidth, top + thumbWidth);
}

win::TRect CheckCellRect(const win::TRect& box, int cellWidth, int cellHeight) {
  // A cell larger than the box overhangs it: a 20-pixel cell on a 16-pixel box starts 2 pixels to
  // its left.
  const int left = box.Left + (static_cast<int>(box.Width()) - cellWidth) / 2;
  const int top = box.Top + (static_cast<int>(box.Height()) - cellHeight) / 2;
  return win::Rect(left, top, left + cellWidth, top + cellHeight);
}

win::TRect CheckTextRect(const win::TRect& box, int clientWidth, int clientHeight,
                         int iconSpace, int textWidth, int textHeight, TAlignment alignment) {
  const int limit = clientWidth - 2;
  int left = box.Right + iconSpace;
  // Right alignment drops iconSpace. With clientWidth 100, box.Right 16 and a 40-pixel text, left
  // is 58; a 90-pixel text would start at 8 and is held at 16. Other alignments keep the start
  // after the icon space.
  if (alignment == corvell::taRightJustify) left = std::max(box.Right, limit - textWidth);
  const int top = (clientHeight - textHeight) / 2;
  // In a control too narrow for any text the right edge follows left, giving width 0 instead of a
  // negative one.
  return win::Rect(left, top, std::max(left, limit), top + textHeight);
}

}  // namespace dunmere
