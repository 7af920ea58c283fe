// The frame, chevron and button-corner pixels, drawn on ARGB32 images.
#include "controls/common/DrawHelpers.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <functional>

#include "common/tests/paint_test_util.h"

namespace dunmere {
namespace {

using corvell::test::At;
using corvell::test::Canvas;
using corvell::test::Rgb;

constexpr TColor kBackground = 0x123456;  // neither white nor any frame colour

// Every image starts filled with kBackground, so a pixel that still has that colour was not
// painted. Painting ends before the return because the local painter would otherwise still be
// active while the result is handed over.
QImage Draw(int w, int h, const std::function<void(QPainter&)>& draw) {
  QImage img = Canvas(w, h, corvell::ColorToQColor(kBackground));
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing, true);  // the helpers switch it off themselves
  draw(p);
  p.end();
  return img;
}

struct PixelRow {
  int x, y;
  TColor color;
};

// EXPECT_EQ rather than ASSERT_EQ lets the remaining rows run after a mismatch, so one run reports
// each wrong pixel with its position.
void ExpectPixels(const QImage& img, std::initializer_list<PixelRow> rows) {
  for (const PixelRow& row : rows)
    EXPECT_EQ(At(img, row.x, row.y), Rgb(row.color)) << "at " << row.x << "," << row.y;
}

// The two ring colours differ from each other, from white and from kBackground, so swapped rings
// or an unpainted ring show up as a mismatch.
constexpr TColor kInner = 0x0000C0;
constexpr TColor kOuter = 0x00C000;

TEST(DrawRounded3DFrame, RingsAndRoundedCornersPixelForPixel) {
  const QImage img = Draw(20, 10, [](QPainter& p) {
    DrawRounded3DFrame(p, win::Rect(0, 0, 20, 10), kInner, kOuter);
  });
  // The right and bottom of the rectangle are exclusive, so the last pixel of a 20 by 10 frame is
  // (19, 9). The opposite corner follows from x to 19 - x and y to 9 - y: the outer pixel (2, 1)
  // becomes (17, 8) and the inner pixel (2, 2) becomes (17, 7).
  ExpectPixels(img, {
                        // top-left corner
                        {0, 0, corvell::clWhite},
                        {1, 1, corvell::clWhite},
                        {1, 0, corvell::clWhite},
                        {2, 1, kOuter},
                        {1, 2, kOuter},
                        {2, 2, kInner},
                        // its mirror at the bottom-right
                        {19, 9, corvell::clWhite},
                        {18, 8, corvell::clWhite},
                        {17, 8, kOuter},
                        {18, 7, kOuter},
                        {17, 7, kInner},
                        // the other two corners
                        {19, 0, corvell::clWhite},
                        {17, 1, kOuter},
                        {17, 2, kInner},
                        {0, 9, corvell::clWhite},
                        {2, 8, kOuter},
                        {2, 7, kInner},
                        // the straight runs of both rings, and the inside left alone
                        {10, 0, kOuter},
                        {10, 9, kOuter},
                        {0, 5, kOuter},
                        {19, 5, kOuter},
                        {10, 1, kInner},
                        {10, 8, kInner},
                        {1, 5, kInner},
                        {18, 5, kInner},
                        {10, 5, kBackground},
                    });
}

TEST(DrawRounded3DFrame, DrawsAtTheRectanglesOwnOrigin) {
  const QImage img = Draw(30, 20, [](QPainter& p) {
    DrawRounded3DFrame(p, win::Rect(5, 4, 25, 14), kInner, kOuter);
  });
  // The rectangle is again 20 by 10, so the expected pixels are those of the previous test moved
  // by (5, 4): (2, 1) becomes (7, 5) and (17, 8) becomes (22, 12). The last two points lie just
  // outside the frame and must stay untouched.
  ExpectPixels(img, {{5, 4, corvell::clWhite}, {7, 5, kOuter}, {7, 6, kInner}, {24, 13, corvell::clWhite},
                     {22, 12, kOuter}, {22, 11, kInner}, {4, 4, kBackground}, {25, 14, kBackground}});
}

TEST(DrawChevron, NineByFiveOpenChevronInEitherDirection) {
  constexpr TColor kColor = 0x333333;
  const QImage up = Draw(20, 12, [](QPainter& p) { DrawChevron(p, win::Point(10, 5), true, kColor); });
  // The given point is the tip. The arms run diagonally four pixels down to (6, 9) and (14, 9),
  // which makes columns 6 to 14 and rows 5 to 9. Background at (10, 6), right under the tip,
  // proves that the shape is not filled.
  ExpectPixels(up, {{10, 5, kColor}, {6, 9, kColor}, {14, 9, kColor}, {8, 7, kColor},
                    {10, 6, kBackground}, {10, 4, kBackground}, {5, 10, kBackground}});
  const QImage down =
      Draw(20, 12, [](QPainter& p) { DrawChevron(p, win::Point(10, 5), false, kColor); });
  // With false the tip stays at (10, 5) and the arms go up to row 1 instead.
  ExpectPixels(down, {{10, 5, kColor}, {6, 1, kColor}, {14, 1, kColor}, {10, 4, kBackground},
                      {6, 9, kBackground}});
}

TEST(DrawButtonCorners, BlendedCornersForTheTwoButtonColoursOnly) {
  struct Row {
    TColor pen;
    bool enabled;
    TModalButtonKind kind;
    TColor at00, at10;  // expected (0, 0) and (1, 0); kBackground: the face is left alone
  };
  // The last row has a pen that is neither button colour and a kind other than cancel, so nothing
  // may be drawn.
  const Row rows[] = {
      {clButtonBlue, true, mbkNormal, corvell::clWhite, 0xFCF2EC},
      {clButtonBlue, false, mbkCancel, corvell::clWhite, 0xFCF2EC},  // disabled: corners, not rings
      {clButtonGrey, true, mbkOK, corvell::clWhite, 0xFBF9F9},
      {0x00FF00, true, mbkNormal, kBackground, kBackground},
  };
  for (const Row& row : rows) {
    const QImage img = Draw(40, 20, [&](QPainter& p) {
      DrawButtonCorners(p, win::Rect(0, 0, 40, 20), row.pen, row.enabled, row.kind, 0xABCDEF);
    });
    SCOPED_TRACE(testing::Message() << std::hex << row.pen);
    // The bottom-right corner must mirror the top-left one. Background at (20, 0) shows that no
    // ring runs along the top edge in these cases.
    ExpectPixels(img, {{0, 0, row.at00}, {1, 0, row.at10}, {39, 19, row.at00}, {38, 19, row.at10},
                       {20, 10, kBackground}, {20, 0, kBackground}});
  }
}

TEST(DrawButtonCorners, EnabledCancelButtonGetsTwoRings) {
  constexpr TColor kFrame = 0xABCDEF;
  constexpr TColor kPen = 0x00FF00;
  const QImage img = Draw(40, 20, [&](QPainter& p) {
    DrawButtonCorners(p, win::Rect(0, 0, 40, 20), kPen, true, mbkCancel, kFrame);
  });
  // The pen is not one of the button colours, yet the rings appear, so they depend on the kind and
  // the enabled state. The frame colour forms the outer ring and the pen the inner one, with the
  // corner pattern of DrawRounded3DFrame.
  ExpectPixels(img, {{0, 0, corvell::clWhite}, {20, 0, kFrame}, {20, 1, kPen}, {2, 2, kPen},
                     {2, 1, kFrame}, {20, 10, kBackground}});
}

}  // namespace
}  // namespace dunmere
