// The speed button's face arithmetic and tables, and the check controls' places.
#include "controls/buttons/ButtonLook.h"

#include <gtest/gtest.h>

namespace dunmere {
namespace {

// One row gives a layout, an alignment and a press offset, with the top-left corners expected for
// glyph and text. The corners are button coordinates with the offset already added.
struct LayoutCase {
  const char* name;
  TQMXSpeedButtonLayout layout;
  TAlignment alignment;
  int offset;
  int glyphX, glyphY, textX, textY;
};

// W 78, H 24, text 30 x 14, a 64 x 16 glyph of 4 cells (cell width 16).
TEST(LayoutButtonFace, PlacesGlyphAndTextForEachLayoutAndAlignment) {
  // Traced for "left centre": cell 16 and text 30 make a pair 46 wide, so the glyph starts at (78
  // - 46) / 2 = 16 and the text at 16 + 16 = 32. Down the height each part is centred alone: (24 -
  // 16) / 2 = 4 and (24 - 14) / 2 = 5. Side alignments keep a margin of 4, so "right right" puts
  // the glyph at 78 - 4 - 16 = 58 and the text at 58 - 30 = 28.
  const LayoutCase cases[] = {
      {"left centre", blGlyphLeft, corvell::taCenter, 0, 16, 4, 32, 5},
      {"left centre down", blGlyphLeft, corvell::taCenter, 1, 17, 5, 33, 6},
      {"left left", blGlyphLeft, corvell::taLeftJustify, 0, 4, 4, 20, 5},
      {"left right", blGlyphLeft, corvell::taRightJustify, 0, 28, 4, 44, 5},
      {"right left", blGlyphRight, corvell::taLeftJustify, 0, 34, 4, 4, 5},
      {"right right", blGlyphRight, corvell::taRightJustify, 0, 58, 4, 28, 5},
      {"right centre", blGlyphRight, corvell::taCenter, 0, 46, 4, 16, 5},
      // the pair of 16 + 14 is centred in 24: it starts at (24 - 30) / 2 = -3
      {"top centre", blGlyphTop, corvell::taCenter, 0, 31, -3, 24, 13},
      {"top left", blGlyphTop, corvell::taLeftJustify, 0, 4, -3, 4, 13},
      {"top right", blGlyphTop, corvell::taRightJustify, 1, 59, -2, 45, 14},
      {"bottom centre", blGlyphBottom, corvell::taCenter, 0, 31, 11, 24, -3},
  };
  for (const LayoutCase& c : cases) {
    TFaceLayoutInput in;
    in.width = 78;
    in.height = 24;
    in.textWidth = 30;
    in.textHeight = 14;
    // The layout takes the width of one cell, 64 / 4 = 16. Passing the strip's 64 would push the
    // text far to the right.
    in.cellWidth = GlyphCellWidth(64, 4);
    in.glyphHeight = 16;
    in.layout = c.layout;
    in.alignment = c.alignment;
    in.offset = c.offset;
    const TFaceLayout out = LayoutButtonFace(in);
    EXPECT_EQ(out.glyph.X, c.glyphX) << c.name;
    EXPECT_EQ(out.glyph.Y, c.glyphY) << c.name;
    EXPECT_EQ(out.text.X, c.textX) << c.name;
    EXPECT_EQ(out.text.Y, c.textY) << c.name;
  }
}

// The brace list fills TFaceLayoutInput in declaration order, so reordering its fields changes
// what these numbers mean without a compile error.
TEST(LayoutButtonFace, GlyphTopKeepsTheGlyphAboveTheText) {
  TFaceLayoutInput in{78, 40, 30, 14, 16, 16, blGlyphTop, corvell::taCenter, 0};
  const TFaceLayout top = LayoutButtonFace(in);
  EXPECT_EQ(top.glyph.Y, 5);  // (40 - 30) / 2
  EXPECT_EQ(top.text.Y, top.glyph.Y + 16);
  EXPECT_EQ(top.text.Y + 14 + top.glyph.Y, 40);  // centred: as much room below as above
  in.layout = blGlyphBottom;
  // The pair still starts at 5 but the text now comes first, so the glyph follows at 5 + 14 = 19.
  const TFaceLayout bottom = LayoutButtonFace(in);
  EXPECT_EQ(bottom.text.Y, 5);
  EXPECT_EQ(bottom.glyph.Y, 19);
}

// The offset is 1 only when both flags are true and the style is not bsEncarta. It is the value
// that LayoutButtonFace adds to both corners in the "down" rows above.
TEST(PressOffset, OnlyAnEnabledDownButtonOfTheNormalOrModernStyleMoves) {
  EXPECT_EQ(PressOffset(true, true, bsModern), 1);
  EXPECT_EQ(PressOffset(true, true, bsNormal), 1);
  EXPECT_EQ(PressOffset(true, true, bsEncarta), 0);
  EXPECT_EQ(PressOffset(false, true, bsModern), 0);
  EXPECT_EQ(PressOffset(true, false, bsModern), 0);
}

// The space leads for blGlyphLeft and trails for the other three layouts, top and bottom included.
// An empty caption stays empty even with a glyph, so no lone space is left to lay out.
TEST(FaceCaption, OneSpaceOnTheGlyphSide) {
  EXPECT_EQ(FaceCaption("OK", true, blGlyphLeft), " OK");
  EXPECT_EQ(FaceCaption("OK", true, blGlyphRight), "OK ");
  EXPECT_EQ(FaceCaption("OK", true, blGlyphTop), "OK ");
  EXPECT_EQ(FaceCaption("OK", true, blGlyphBottom), "OK ");
  EXPECT_EQ(FaceCaption("OK", false, blGlyphLeft), "OK");
  EXPECT_EQ(FaceCaption("", true, blGlyphLeft), "");
  EXPECT_EQ(FaceCaption("", true, blGlyphTop), "");
}

// Disabled is decided before down, and down before hot: cells 1, 2 and 3. A strip too short for
// the wanted cell falls back to cell 0, as with 3 cells and hot, or 2 cells and down.
TEST(GlyphCell, ByCellCountAndState) {
  struct Case {
    int cells;
    bool enabled, hot, down;
    int cell;
  } cases[] = {
      {4, true, true, false, 3},  {4, true, false, true, 2}, {4, true, true, true, 2},
      {4, true, false, false, 0}, {4, false, false, false, 1}, {4, false, true, true, 1},
      {2, true, true, false, 0},  {3, true, true, false, 0}, {3, true, false, true, 2},
      {2, true, false, true, 0},  {1, false, false, false, 0}, {0, false, false, false, 0},
      {2, false, false, false, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(GlyphCell(c.cells, c.enabled, c.hot, c.down), c.cell)
        << c.cells << " cells, enabled " << c.enabled << ", hot " << c.hot << ", down " << c.down;
  EXPECT_EQ(GlyphCellWidth(64, 4), 16);
  // A count of 0 must answer 0 and not reach the division.
  EXPECT_EQ(GlyphCellWidth(64, 0), 0);
}

// Each wanted row reads face, pen, font, frame. Disabled overrides both kind and hot: the hot
// cancel button and the plain normal one share the same grey row.
TEST(ButtonStateColors, FaceTable) {
  struct Case {
    TModalButtonKind kind;
    bool enabled, hot;
    TButtonStateColors want;
  } cases[] = {
      {mbkCancel, true, false, {0xFFFFFF, 0xF48545, 0xF48545, clFrameNormalLight}},
      {mbkCancel, true, true, {0xFFF4EA, 0xF48545, 0xF48545, clFrameHotLight}},
      {mbkNormal, true, false, {0xDB7435, 0xDB7435, 0xFFFFFF, clFrameHot}},
      {mbkOK, true, true, {0xDB7435, 0xDB7435, 0xFFFFFF, clFrameHot}},
      {mbkCancel, false, true, {0xF5F2F0, 0xE8E4E3, 0x999999, clFrameNormal}},
      {mbkNormal, false, false, {0xF5F2F0, 0xE8E4E3, 0x999999, clFrameNormal}},
  };
  for (const Case& c : cases) {
    const TButtonStateColors got = ButtonStateColors(c.kind, c.enabled, c.hot);
    EXPECT_EQ(got.face, c.want.face) << int(c.kind) << c.enabled << c.hot;
    EXPECT_EQ(got.pen, c.want.pen) << int(c.kind) << c.enabled << c.hot;
    EXPECT_EQ(got.font, c.want.font) << int(c.kind) << c.enabled << c.hot;
    EXPECT_EQ(got.frame, c.want.frame) << int(c.kind) << c.enabled << c.hot;
  }
}

// lcsCustom has no row, so callers must expect a null pointer from ColorStyleRow.
TEST(ButtonTables, ColorStylesAndSkins) {
  EXPECT_EQ(ColorStyleRow(lcsCustom), nullptr);
  const TColorStyleRow* gold = ColorStyleRow(lcsGold);
  ASSERT_NE(gold, nullptr);
  EXPECT_EQ(gold->color, 0x00C0C0);
  EXPECT_EQ(gold->colorWhenDown, corvell::clNone);
  EXPECT_TRUE(gold->modern);
  const TColorStyleRow* flat2 = ColorStyleRow(lcsUltraFlat2);
  ASSERT_NE(flat2, nullptr);
  EXPECT_EQ(flat2->color, corvell::clBtnFace);
  EXPECT_EQ(flat2->colorWhenDown, 0x24DABC);
  EXPECT_TRUE(flat2->flat);
  EXPECT_FALSE(flat2->modern);
  EXPECT_EQ(ColorStyleRow(lcsAqua)->color, 0xECCE94);

  EXPECT_EQ(SkinTable[0].color, 0xCA8B41);
  EXPECT_EQ(SkinTable[5].fontColor, 0x2B6890);
  EXPECT_EQ(SkinTable[9].hotTrackColor, 0xF9F3EC);
  EXPECT_TRUE(SkinTable[9].hasBorder);
  EXPECT_FALSE(SkinTable[8].hasBorder);
  EXPECT_EQ(SkinTable[17].borderFocusColor, 0xC7BCA8);
  for (const TSkinRow& row : SkinTable) EXPECT_FALSE(row.boldFocusBorder);
  // The substitute changes between skins 8 and 9, the same place where hasBorder turns from false
  // to true above.
  EXPECT_EQ(DisabledSkinFor(3), 6);
  EXPECT_EQ(DisabledSkinFor(8), 6);
  EXPECT_EQ(DisabledSkinFor(9), 16);
  EXPECT_EQ(DisabledSkinFor(12), 16);
}

// The first three flags select cells 1, 2 and 3, the later one winning. A false last flag, meaning
// disabled, gives cell 4 whatever the others say.
TEST(CheckCell, LaterStatesWin) {
  EXPECT_EQ(CheckCell(false, false, false, true), 0);
  EXPECT_EQ(CheckCell(true, false, false, true), 1);
  EXPECT_EQ(CheckCell(true, true, false, true), 2);
  EXPECT_EQ(CheckCell(true, true, true, true), 3);
  EXPECT_EQ(CheckCell(true, true, true, false), 4);
  EXPECT_EQ(CheckCell(false, false, false, false), 4);
}

// Box, cell and text are each centred on the height of 20: the box at (20 - 16) / 2 = 2, the text
// at (20 - 14) / 2 = 3. Right-aligned text starts at 98 - 40 = 58. With a width of 95 that would
// be 3, so it is held at the box's right edge, 16, without the icon space.
TEST(CheckPlaces, BoxCellAndText) {
  const win::TRect box = CheckBoxRect(100, 20, 16);
  EXPECT_EQ(box, win::Rect(0, 2, 16, 18));
  // an 18 x 18 cell centred on the 16-pixel box overhangs it by one pixel
  EXPECT_EQ(CheckCellRect(box, 18, 18), win::Rect(-1, 1, 17, 19));
  // left: from the box's right + IconSpace to the client right - 2
  EXPECT_EQ(CheckTextRect(box, 100, 20, 8, 40, 14, corvell::taLeftJustify),
            win::Rect(24, 3, 98, 17));
  // right: pushed to end at the limit
  EXPECT_EQ(CheckTextRect(box, 100, 20, 8, 40, 14, corvell::taRightJustify),
            win::Rect(58, 3, 98, 17));
  // but never before the box
  EXPECT_EQ(CheckTextRect(box, 100, 20, 8, 95, 14, corvell::taRightJustify).Left, 16);
}

// Widths from 2 up are kept, while 1 and negative values fall back. The literal 13 and
// SystemThumbWidth - 4 describe the same fallback, so a change of that constant has to be matched
// here.
TEST(ThumbWidth, RadioButtonRule) {
  EXPECT_EQ(RadioThumbWidth(30), 30);
  EXPECT_EQ(RadioThumbWidth(2), 2);
  EXPECT_EQ(RadioThumbWidth(1), 13);
  EXPECT_EQ(RadioThumbWidth(-5), SystemThumbWidth - 4);
  EXPECT_EQ(CheckBoxThumbWidth, 16);
}

}  // namespace
}  // namespace dunmere
