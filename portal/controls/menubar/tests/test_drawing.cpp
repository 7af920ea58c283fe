// Pixel rules of borders, layers and pictures, checked on QImage canvases.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <string>

#include "common/QtPaint.h"
#include "common/tests/paint_test_util.h"
#include "menubar/MenuBarGraphics.h"
#include "menubar/MenuBarOptions.h"

namespace corvell {
namespace {

using test::At;
using test::Canvas;
using test::CountIn;
using test::FirstOutsideNot;
using test::MarkedImage;
using test::Rgb;
using win::Rect;

// Ground, body and mark differ in every channel, so one pixel comparison tells which of the three
// lies at a place.
const QColor kGround(10, 20, 30);  // what lies on the canvas before drawing
const QColor kBody(0, 0, 200);     // body of the test pictures
const QColor kMark(250, 0, 0);     // their top-left pixel
// TColor holds red in its lowest byte, so 0x0000C0 is red 192 and 0x00A000 is green 160. Rgb()
// turns such a value into the form that canvas pixels are compared in.
constexpr TColor kBorder = 0x0000C0;  // a red border
constexpr TColor kFill = 0x00A000;    // a green fill

// ---- Rectangle helpers ----

TEST(RectHelpers, MarginsAndBorders) {
  // Four different margins make a swapped side show up. Shrinking moves each edge inwards by its
  // own margin: left 10 + 1, top 20 + 2, right 110 - 3, bottom 220 - 4. Growing moves the same
  // edges outwards.
  TBarMargins m;
  m.SetLeft(1);
  m.SetTop(2);
  m.SetRight(3);
  m.SetBottom(4);
  const TRect r = Rect(10, 20, 110, 220);
  EXPECT_EQ(ShrinkRectByMargins(r, &m), Rect(11, 22, 107, 216));
  EXPECT_EQ(GrowRectByMargins(r, &m), Rect(9, 18, 113, 224));
  // A null margins pointer counts as no margins: the rectangle comes back as it is and the sums
  // are 0.
  EXPECT_EQ(ShrinkRectByMargins(r, nullptr), r);
  EXPECT_EQ(HorzMarginsSum(&m), 4);
  EXPECT_EQ(VertMarginsSum(&m), 6);
  EXPECT_EQ(HorzMarginsSum(nullptr), 0);

  TBorder b;
  b.SetWidth(5);
  // Sides that are not in the set take no space. With left and bottom, only Left (10 + 5) and
  // Bottom (220 - 5) move.
  b.SetBorderSides({sdLeft, sdBottom});
  EXPECT_EQ(ShrinkRectByBorder(r, &b), Rect(15, 20, 110, 215));
  EXPECT_EQ(GrowRectByBorder(r, &b), Rect(5, 20, 110, 225));
  EXPECT_EQ(GrowRectByBorder(r, nullptr), r);
  // The horizontal sum adds the width once for each of left and right that is present, hence 5
  // here and 10 once all sides are set.
  EXPECT_EQ(HorzBorderWidth(&b), 5);
  EXPECT_EQ(VertBorderWidth(&b), 5);
  b.SetBorderSides(AllSides);
  EXPECT_EQ(HorzBorderWidth(&b), 10);
  b.SetWidth(0);
  EXPECT_EQ(VertBorderWidth(&b), 0);

  // Huge margins stay within 32 bits instead of wrapping.
  m.SetLeft(INT32_MAX);
  // The plain sum 10 + INT32_MAX would overflow, so the edge has to stop at the largest value.
  EXPECT_EQ(ShrinkRectByMargins(r, &m).Left, INT32_MAX);
}

TEST(RectHelpers, AlignmentAndPointInRect) {
  // The odd width leaves 41 - 16 = 25 spare pixels, so centring has to round: half of 25 gives a
  // left edge of 12. Vertically 30 - 10 = 20 are spare, which gives exactly 10. Each function
  // moves one axis and leaves the other coordinates of r alone.
  const TRect bounds = Rect(0, 0, 41, 30);
  const TRect r = Rect(5, 5, 21, 15);  // 16 x 10
  EXPECT_EQ(AlignRectHorz(bounds, r, haLeft), Rect(0, 5, 16, 15));
  EXPECT_EQ(AlignRectHorz(bounds, r, haCenter), Rect(12, 5, 28, 15));
  EXPECT_EQ(AlignRectHorz(bounds, r, haRight), Rect(25, 5, 41, 15));
  EXPECT_EQ(AlignRectVert(bounds, r, vaTop), Rect(5, 0, 21, 10));
  EXPECT_EQ(AlignRectVert(bounds, r, vaCenter), Rect(5, 10, 21, 20));
  EXPECT_EQ(AlignRectVert(bounds, r, vaBottom), Rect(5, 20, 21, 30));
  // Wider than the bounds: the centred one hangs out on both sides, truncated towards 0.
  EXPECT_EQ(AlignRectHorz(Rect(0, 0, 10, 1), r, haCenter).Left, -3);

  // The right and bottom edges count as inside here, so (10, 10) is a hit and 11 is the first
  // miss. The painting tests below treat those edges as exclusive.
  const TRect p = Rect(0, 0, 10, 10);
  for (TPoint in : {TPoint{0, 0}, TPoint{10, 10}, TPoint{10, 0}, TPoint{5, 10}})
    EXPECT_TRUE(PointInRect(in, p)) << in.X << "," << in.Y;
  for (TPoint out : {TPoint{-1, 0}, TPoint{11, 5}, TPoint{5, 11}, TPoint{5, -1}})
    EXPECT_FALSE(PointInRect(out, p)) << out.X << "," << out.Y;
}

// ---- Borders ----

struct BorderCase {
  const char* name;
  int width;
  TPenStyle style;
  TSides sides;
  TRect r;
  // The expected rectangle inside the border, for both ContentRect and Draw.
  TRect inner;
};

TEST(Border, InnerRectangles) {
  // Each side is limited to the rectangle by itself. A top band of 15 in a height of 10 stops at
  // 10, and a bottom band of 15 stops at 0, so both together give an inverted rectangle with Top
  // 10 and Bottom 0. Callers have to take that as no inside.
  const BorderCase cases[] = {
      {"top and left", 2, psSolid, {sdTop, sdLeft}, Rect(0, 0, 10, 10), Rect(2, 2, 10, 10)},
      {"all sides", 3, psDash, AllSides, Rect(0, 0, 10, 10), Rect(3, 3, 7, 7)},
      {"top only, too wide", 15, psSolid, {sdTop}, Rect(0, 0, 10, 10), Rect(0, 10, 10, 10)},
      {"top and bottom, too wide", 15, psSolid, {sdTop, sdBottom}, Rect(0, 0, 10, 10),
       Rect(0, 10, 10, 0)},
      {"left and right, too wide", 15, psSolid, {sdLeft, sdRight}, Rect(0, 0, 10, 10),
       Rect(10, 0, 0, 10)},
  };
  for (const BorderCase& c : cases) {
    TBorder b;
    b.SetWidth(c.width);
    b.SetStyle(c.style);
    b.SetBorderSides(c.sides);
    EXPECT_EQ(b.ContentRect(c.r), c.inner) << c.name;
    QImage img = Canvas(12, 12, kGround);
    QPainter p(&img);
    // Draw returns the content rectangle too, and it must agree with ContentRect, or content would
    // be laid out in one place and painted in another.
    EXPECT_EQ(b.Draw(&p, c.r), c.inner) << c.name;
  }
  // The content rectangle ignores the style, so psClear still narrows it.
  TBorder clear;
  clear.SetStyle(psClear);
  clear.SetWidth(3);
  EXPECT_EQ(clear.ContentRect(Rect(0, 0, 10, 10)), Rect(3, 3, 7, 7));
  EXPECT_EQ(clear.ContentRect(Rect(5, 5, 5, 9)), Rect(5, 5, 5, 9));  // empty: unchanged
}

TEST(Border, SolidFillsTheBandsExactly) {
  QImage img = Canvas(12, 12, kGround);
  {
    // The inner block ends the painter before the canvas is read. The other tests do the same or
    // call end().
    QPainter p(&img);
    DrawBorder(&p, Rect(0, 0, 10, 10), 2, kBorder, psSolid, {sdTop, sdLeft});
  }
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 12; ++x) {
      // The two bands cover rows 0 and 1 and columns 0 and 1 of the 10 x 10 rectangle and share
      // the corner: 20 + 20 - 4 = 36 pixels. The canvas is 12 wide, so painting past the right or
      // bottom edge shows as well.
      const bool band = x < 10 && y < 10 && (x < 2 || y < 2);
      EXPECT_EQ(At(img, x, y), band ? Rgb(kBorder) : kGround.rgba()) << x << "," << y;
    }
}

TEST(Border, DashedLinesStayInTheirBands) {
  QImage img = Canvas(12, 12, kGround);
  {
    QPainter p(&img);
    DrawBorder(&p, Rect(0, 0, 10, 10), 2, kBorder, psDash, {sdTop, sdLeft});
  }
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 12; ++x) {
      // Gaps in a dashed line make the exact pixels unpredictable here, so the loop only demands
      // that border-coloured pixels lie in a band.
      if (At(img, x, y) == Rgb(kBorder)) {
        EXPECT_TRUE(x < 2 || y < 2) << x << "," << y;
      }
    }
  // The helper's result is empty when all pixels outside the rectangle have the given colour.
  EXPECT_EQ(FirstOutsideNot(img, Rect(0, 0, 10, 10), kGround.rgba()), "");
  // Each of the four lines carries colour, with gaps where they do not overlap another.
  for (int i = 0; i < 2; ++i) {
    const TRect row = Rect(0, i, 10, i + 1);
    const TRect column = Rect(i, 0, i + 1, 10);
    EXPECT_GT(CountIn(img, row, Rgb(kBorder)), 0) << "row " << i;
    EXPECT_GT(CountIn(img, column, Rgb(kBorder)), 0) << "column " << i;
    // Counting starts at 2 to skip the corner, where the lines of the other side cross and could
    // fill a gap. Of the 8 pixels left, fewer than 8 may be coloured.
    EXPECT_LT(CountIn(img, Rect(2, i, 10, i + 1), Rgb(kBorder)), 8) << "gaps in row " << i;
    EXPECT_LT(CountIn(img, Rect(i, 2, i + 1, 10), Rgb(kBorder)), 8) << "gaps in column " << i;
  }
  // A line ends one pixel before its end point: the last pixel drawn is x 9.
  EXPECT_EQ(At(img, 9, 0), Rgb(kBorder));
}

TEST(Border, LinesNeverLeaveTheRectangle) {
  for (TPenStyle style : {psDash, psDot, psDashDot, psDashDotDot, psAlternate, psUserStyle}) {
    QImage img = Canvas(14, 14, kGround);
    {
      QPainter p(&img);
      // A width of 15 in a 10 x 10 rectangle puts some lines beyond the opposite edge, so they
      // must be cut off there.
      DrawBorder(&p, Rect(2, 2, 12, 12), 15, kBorder, style, AllSides);
    }
    EXPECT_EQ(FirstOutsideNot(img, Rect(2, 2, 12, 12), kGround.rgba()), "") << style;
    // Without this check a style that draws nothing at all would pass the one above.
    EXPECT_GT(CountIn(img, Rect(2, 2, 12, 12), Rgb(kBorder)), 0) << style;
  }
}

TEST(Border, NothingIsDrawnForNoWidthClearStyleNoSideOrAnEmptyRectangle) {
  struct Case {
    const char* name;
    int width;
    TPenStyle style;
    TSides sides;
    TRect r;
  } cases[] = {
      {"width 0", 0, psSolid, AllSides, Rect(0, 0, 10, 10)},
      {"psClear", 3, psClear, AllSides, Rect(0, 0, 10, 10)},
      {"no side", 3, psSolid, {}, Rect(0, 0, 10, 10)},
      {"empty", 3, psSolid, AllSides, Rect(5, 0, 5, 10)},
      {"inverted", 3, psDash, AllSides, Rect(0, 10, 10, 0)},
  };
  for (const Case& c : cases) {
    QImage img = Canvas(12, 12, kGround);
    QPainter p(&img);
    // The rectangle comes back unchanged, even for psClear with width 3. That differs from
    // TBorder::ContentRect, which narrows it for the same style.
    EXPECT_EQ(DrawBorder(&p, c.r, c.width, kBorder, c.style, c.sides), c.r) << c.name;
    p.end();
    // An empty rectangle leaves out no pixel, so this checks the whole canvas.
    EXPECT_EQ(FirstOutsideNot(img, Rect(0, 0, 0, 0), kGround.rgba()), "") << c.name;
  }
  // Without a painter the call returns the rectangle as it came and must not fail.
  EXPECT_EQ(DrawBorder(nullptr, Rect(0, 0, 10, 10), 2, kBorder, psSolid, AllSides),
            Rect(0, 0, 10, 10));
}

// ---- Layers ----

TEST(GraphicLayer, FillsInsideTheBorderUnlessTransparent) {
  TGraphicLayer layer;
  layer.SetColor(kFill);
  layer.Border().SetWidth(2);
  layer.Border().SetColor(kBorder);
  QImage img = Canvas(10, 10, kGround);
  {
    QPainter p(&img);
    layer.Draw(&p, Rect(0, 0, 10, 10));
  }
  // A border of 2 on each side leaves 6 x 6 = 36 pixels for the fill. The other 64 belong to the
  // border.
  EXPECT_EQ(CountIn(img, Rect(2, 2, 8, 8), Rgb(kFill)), 36);
  EXPECT_EQ(CountIn(img, Rect(0, 0, 10, 10), Rgb(kBorder)), 100 - 36);

  layer.SetTransparent(true);
  // A new canvas is needed because the old one still holds the green fill, which would hide that
  // nothing was filled.
  img = Canvas(10, 10, kGround);
  {
    QPainter p(&img);
    layer.Draw(&p, Rect(0, 0, 10, 10));
  }
  EXPECT_EQ(CountIn(img, Rect(2, 2, 8, 8), kGround.rgba()), 36);

  // Top and bottom bands wider than the rectangle leave no inside: no fill at all.
  layer.SetTransparent(false);
  layer.Border().SetWidth(15);
  layer.Border().SetBorderSides({sdTop, sdBottom});
  img = Canvas(10, 10, kGround);
  {
    QPainter p(&img);
    layer.Draw(&p, Rect(0, 0, 10, 10));
  }
  EXPECT_EQ(CountIn(img, Rect(0, 0, 10, 10), Rgb(kFill)), 0);
  EXPECT_EQ(CountIn(img, Rect(0, 0, 10, 10), Rgb(kBorder)), 100);
}

TEST(GraphicContainer, ClearBorderStillInsetsTheBackgroundPicture) {
  struct Case {
    THorzAlign h;
    TVertAlign v;
    TSides sides;
    TPoint mark;  // where the picture's top-left pixel lands
  } cases[] = {
      {haLeft, vaTop, AllSides, {3, 3}},
      {haRight, vaBottom, AllSides, {20 - 3 - 4, 20 - 3 - 4}},
      {haLeft, vaTop, {sdRight, sdBottom}, {0, 0}},
      {haRight, vaBottom, {sdRight, sdBottom}, {20 - 3 - 4, 20 - 3 - 4}},
  };
  for (const Case& c : cases) {
    TGraphicContainer box;
    box.SetColor(kFill);
    // A clear border paints nothing but keeps its space, and only for the picture. With width 3 on
    // all sides a 4 x 4 picture aligned right lands at 20 - 3 - 4 = 13; without a left and top
    // side it starts at 0.
    box.Border().SetStyle(psClear);
    box.Border().SetWidth(3);
    box.Border().SetColor(kBorder);
    box.Border().SetBorderSides(c.sides);
    box.BackgroundImage().Picture().SetImage(MarkedImage(4, 4, kBody, kMark));
    box.BackgroundImage().SetHorzAlign(c.h);
    box.BackgroundImage().SetVertAlign(c.v);
    QImage img = Canvas(20, 20, kGround);
    {
      QPainter p(&img);
      box.Draw(&p, Rect(0, 0, 20, 20));
    }
    const std::string at = std::to_string(c.mark.X) + "," + std::to_string(c.mark.Y);
    EXPECT_EQ(CountIn(img, Rect(0, 0, 20, 20), Rgb(kBorder)), 0) << at;
    // The fill also covers the strip the clear border takes up, so everything but the 16 picture
    // pixels is green.
    EXPECT_EQ(CountIn(img, Rect(0, 0, 20, 20), Rgb(kFill)), 400 - 16) << at;
    EXPECT_EQ(At(img, c.mark.X, c.mark.Y), kMark.rgba()) << at;
    // The 4 x 4 picture has 16 pixels, one of which is the mark.
    EXPECT_EQ(CountIn(img, win::Bounds(c.mark.X, c.mark.Y, 4, 4), kBody.rgba()), 15) << at;
  }
}

// ---- Pictures ----

// Draws a picture into R, which starts at (5, 5) on a 60 x 60 canvas.
struct Drawn {
  QImage img;
  TRect r;
  // A pixel relative to R's top-left corner.
  QRgb at(int x, int y) const { return At(img, r.Left + x, r.Top + y); }
  // The smallest rectangle (relative to R) holding every pixel that is not the ground.
  TRect painted() const {
    // The bounds start inverted so that the first painted pixel sets all four. If nothing was
    // painted they stay that way, and a Right of INT32_MIN is how the tests recognise an untouched
    // canvas.
    TRect b{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    // The whole canvas is searched, not just R, so paint that spills over gives negative or too
    // large coordinates and fails the comparison.
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x)
        if (At(img, x, y) != kGround.rgba()) {
          b.Left = std::min(b.Left, x - r.Left);
          b.Top = std::min(b.Top, y - r.Top);
          // One is added because right and bottom are exclusive.
          b.Right = std::max(b.Right, x - r.Left + 1);
          b.Bottom = std::max(b.Bottom, y - r.Top + 1);
        }
    return b;
  }
};

// Paints through DrawPicture with R away from the canvas edges, so that paint leaving R on any
// side stays visible. Alignment defaults to the top-left corner.
Drawn Draw(const QImage& picture, int w, int h, TStretchEffect se, TRepeatEffect re,
           THorzAlign ha = haLeft, TVertAlign va = vaTop) {
  Drawn d{Canvas(60, 60, kGround), win::Bounds(5, 5, w, h)};
  TPicture pic;
  pic.SetImage(picture);
  QPainter p(&d.img);
  DrawPicture(&p, &pic, d.r, se, re, ha, va);
  return d;
}

TEST(DrawPicture, ProportionalStretchKeepsTheAspect) {
  // The smaller of the two scales wins. In 40 x 40 the width decides with 0.4, giving 40 x 20; in
  // 40 x 10 the height decides with 0.2, giving 20 x 10. Aligned to the bottom, the first one
  // starts at 40 - 20 = 20.
  const QImage wide = MarkedImage(100, 50, kBody, kMark);
  EXPECT_EQ(Draw(wide, 40, 40, seStretchProportional, reNone).painted(), Rect(0, 0, 40, 20));
  EXPECT_EQ(Draw(wide, 40, 10, seStretchProportional, reNone).painted(), Rect(0, 0, 20, 10));
  EXPECT_EQ(Draw(wide, 40, 40, seStretchProportional, reNone, haLeft, vaBottom).painted(),
            Rect(0, 20, 40, 40));
  // Tiled downwards the proportional copies fill R.
  const Drawn tiled = Draw(wide, 40, 30, seStretchProportional, reRepeatY);
  // Copies of 40 x 20 start at 0 and 20, and the second is cut off at 30.
  EXPECT_EQ(tiled.painted(), Rect(0, 0, 40, 30));
  EXPECT_EQ(CountIn(tiled.img, tiled.r, kGround.rgba()), 0);
}

TEST(DrawPicture, RepeatAllTilesColumnsAndClipsToR) {
  const Drawn d = Draw(MarkedImage(16, 16, kBody, kMark), 40, 20, seNone, reRepeatAll);
  EXPECT_EQ(d.painted(), Rect(0, 0, 40, 20));
  // Copies start at columns 0, 16 and 32 and rows 0 and 16, so 3 x 2 = 6 marks show although the
  // last column and row are cut.
  EXPECT_EQ(CountIn(d.img, d.r, kMark.rgba()), 6);
  for (int x : {0, 16, 32})
    for (int y : {0, 16}) EXPECT_EQ(d.at(x, y), kMark.rgba()) << x << "," << y;
  EXPECT_EQ(FirstOutsideNot(d.img, d.r, kGround.rgba()), "");
}

TEST(DrawPicture, StretchXWithRepeatYTilesFromTheTopIgnoringVertAlign) {
  // The picture becomes 40 x 8, and copies start at 0, 8 and 16, the last with only 4 rows left.
  const Drawn d = Draw(MarkedImage(16, 8, kBody, kMark), 40, 20, seStretchX, reRepeatY,
                       haLeft, vaBottom);
  EXPECT_EQ(CountIn(d.img, d.r, kGround.rgba()), 0);
  for (int y : {0, 8, 16}) EXPECT_EQ(d.at(0, y), kMark.rgba()) << y;
  EXPECT_NE(d.at(0, 12), kMark.rgba());  // where a bottom-aligned copy would start
  EXPECT_EQ(FirstOutsideNot(d.img, d.r, kGround.rgba()), "");
}

TEST(DrawPicture, PlacementByEffectTable) {
  // Alignment counts only along an axis that is neither stretched nor tiled. For the 16 x 8
  // picture in 40 x 20, right means 40 - 16 = 24, bottom 20 - 8 = 12 and vertical centre 12 / 2 =
  // 6; on a tiled or stretched axis painting starts at 0 whatever the alignment.
  const QImage pic = MarkedImage(16, 8, kBody, kMark);
  struct Case {
    const char* name;
    int w, h;
    TStretchEffect se;
    TRepeatEffect re;
    THorzAlign ha;
    TVertAlign va;
    TRect painted;     // relative to R
    TPoint firstMark;  // relative to R
    // Number of copies whose top-left mark is visible in R.
    int marks;
  } cases[] = {
      {"none centred", 41, 20, seNone, reNone, haCenter, vaTop, Rect(12, 0, 28, 8), {12, 0}, 1},
      {"none right bottom", 40, 20, seNone, reNone, haRight, vaBottom, Rect(24, 12, 40, 20),
       {24, 12}, 1},
      {"row centred vertically", 40, 20, seNone, reRepeatX, haRight, vaCenter,
       Rect(0, 6, 40, 14), {0, 6}, 3},
      {"column aligned right", 40, 20, seNone, reRepeatY, haRight, vaBottom,
       Rect(24, 0, 40, 20), {24, 0}, 3},
      {"stretch x aligned bottom", 40, 20, seStretchX, reNone, haRight, vaBottom,
       Rect(0, 12, 40, 20), {0, 12}, 1},
      {"stretch y aligned centre", 40, 20, seStretchY, reNone, haCenter, vaBottom,
       Rect(12, 0, 28, 20), {12, 0}, 1},
      {"stretch y tiled right", 40, 20, seStretchY, reRepeatAll, haRight, vaBottom,
       Rect(0, 0, 40, 20), {0, 0}, 3},
  };
  for (const Case& c : cases) {
    const Drawn d = Draw(pic, c.w, c.h, c.se, c.re, c.ha, c.va);
    EXPECT_EQ(d.painted(), c.painted) << c.name;
    EXPECT_EQ(d.at(c.firstMark.X, c.firstMark.Y), kMark.rgba()) << c.name;
    // Stretched marks may cover more than one pixel; count the columns they start.
    int marks = 0;
    // A pixel counts when neither its left nor its upper neighbour is a mark, so a stretched mark
    // counts once. The tests for x and y being 0 come first because there is no neighbour inside R
    // to look at.
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x)
        if (d.at(x, y) == kMark.rgba() && (x == 0 || d.at(x - 1, y) != kMark.rgba()) &&
            (y == 0 || d.at(x, y - 1) != kMark.rgba()))
          ++marks;
    EXPECT_EQ(marks, c.marks) << c.name;
  }
}

TEST(DrawPicture, StretchAllIgnoresTheRepeatEffect) {
  const Drawn d = Draw(MarkedImage(16, 16, kBody, kMark), 40, 20, seStretchAll, reRepeatAll);
  EXPECT_EQ(d.painted(), Rect(0, 0, 40, 20));
  EXPECT_EQ(d.at(0, 0), kMark.rgba());
  // A copy 16 pixels wide and high would put marks here and at (0, 16) if the picture were tiled.
  EXPECT_NE(d.at(16, 0), kMark.rgba());
  EXPECT_NE(d.at(0, 16), kMark.rgba());
}

TEST(DrawPicture, TransparentPixelsKeepTheCanvasBelow) {
  QImage pic(16, 16, QImage::Format_ARGB32);
  // A new QImage has undefined pixels, so it must be filled before a single one is set.
  pic.fill(Qt::transparent);
  pic.setPixelColor(0, 0, kMark);
  const Drawn d = Draw(pic, 40, 20, seNone, reRepeatAll);
  // Each of the 6 copies contributes its one opaque pixel; the remaining 794 of 800 keep the
  // ground.
  EXPECT_EQ(CountIn(d.img, d.r, kMark.rgba()), 6);
  EXPECT_EQ(CountIn(d.img, d.r, kGround.rgba()), 40 * 20 - 6);
}

TEST(DrawPicture, NothingForNoCanvasEmptyPictureEmptyRectOrADegenerateBox) {
  const QImage pic = MarkedImage(16, 16, kBody, kMark);
  EXPECT_EQ(Draw(pic, 0, 20, seNone, reRepeatAll).painted().Right, INT32_MIN);
  EXPECT_EQ(Draw(pic, 20, 0, seStretchAll, reNone).painted().Right, INT32_MIN);
  EXPECT_EQ(Draw(QImage(), 20, 20, seStretchAll, reNone).painted().Right, INT32_MIN);
  TPicture p;
  p.SetImage(pic);
  // There is no result to compare: the call passes by returning without a painter.
  DrawPicture(nullptr, &p, Rect(0, 0, 10, 10), seNone, reRepeatAll, haLeft, vaTop);
  // A 1000 x 1 picture shrinks to no height in a 40 x 40 box: nothing, and no endless tiling.
  EXPECT_EQ(Draw(MarkedImage(1000, 1, kBody, kMark), 40, 40, seStretchProportional, reRepeatAll)
                .painted()
                .Right,
            INT32_MIN);
}

TEST(DrawPicture, RespectsAClipTheCanvasAlreadyHas) {
  QImage img = Canvas(60, 40, kGround);
  TPicture pic;
  pic.SetImage(MarkedImage(16, 16, kBody, kMark));
  {
    QPainter p(&img);
    // The clip is set before the translation, so it covers columns 0 to 19 of the canvas, while R
    // then starts at (5, 5). Only columns 5 to 19 of R may be painted.
    p.setClipRect(QRect(0, 0, 20, 40));
    p.translate(5, 5);  // R in the painter's coordinates
    DrawPicture(&p, &pic, Rect(0, 0, 40, 20), seNone, reRepeatAll, haLeft, vaTop);
    EXPECT_TRUE(p.hasClipping());
    EXPECT_EQ(p.transform().dx(), 5);  // the painter's state is as it was
  }
  EXPECT_EQ(FirstOutsideNot(img, Rect(5, 5, 20, 25), kGround.rgba()), "");
  EXPECT_EQ(At(img, 5, 5), kMark.rgba());
  // The second copy would start at 5 + 16 = 21, which is outside the clip.
  EXPECT_EQ(At(img, 21, 5), kGround.rgba());
}

TEST(PictureLayer, TransparencyOfPicturesWithoutAlpha) {
  // A picture without alpha: green with a red top-left mark and the colour of its
  // bottom-left pixel also at (2, 2).
  QImage opaque(4, 4, QImage::Format_RGB32);
  opaque.fill(QColor(0, 160, 0));
  // The bottom-left pixel gives the colour that becomes transparent. It vanishes wherever it
  // occurs, here also at (2, 2), while the mark has another colour and stays.
  opaque.setPixelColor(0, 3, kBody);
  opaque.setPixelColor(2, 2, kBody);
  opaque.setPixelColor(0, 0, kMark);
  for (bool transparent : {true, false}) {
    TBarBackgroundImage layer;
    layer.Picture().SetImage(opaque);
    layer.SetTransparent(transparent);
    int changes = 0;
    // The handler is attached after the picture and the transparency are set, so those changes are
    // not counted.
    layer.OnChange = [&](TObject*) { ++changes; };
    QImage img = Canvas(10, 10, kGround);
    {
      QPainter p(&img);
      layer.Draw(&p, Rect(0, 0, 10, 10));
    }
    EXPECT_EQ(changes, 0) << "drawing is no change";
    EXPECT_EQ(At(img, 0, 0), kMark.rgba());
    EXPECT_EQ(At(img, 2, 2), transparent ? kGround.rgba() : kBody.rgba()) << transparent;
    EXPECT_EQ(At(img, 0, 3), transparent ? kGround.rgba() : kBody.rgba()) << transparent;
    // The picture's changes reach the layer again after drawing.
    layer.Picture().Clear();
    EXPECT_EQ(changes, 1);
  }
}

// ---- Scroll bars ----

TEST(ScrollBar, StateSelectsTheStyleAndDrawsInsideTheMargins) {
  TVertScrollBar bar;
  EXPECT_EQ(bar.State(), TScrollBar::StateDisabled);
  EXPECT_EQ(&bar.CurrentStyle(), &bar.DisableStyle());
  const struct {
    int state;
    // Compared by address, so the test shows which style object is chosen, not merely an equal
    // one. States outside 0 to 3, such as 4 and -1, fall back to the normal style.
    const TBarScrollBarStyle* style;
  } cases[] = {{0, &bar.NormalStyle()}, {1, &bar.FocusedStyle()}, {2, &bar.DisableStyle()},
               {3, &bar.DownStyle()},   {4, &bar.NormalStyle()},  {-1, &bar.NormalStyle()}};
  for (const auto& c : cases) {
    bar.SetState(c.state);
    EXPECT_EQ(&bar.CurrentStyle(), c.style) << c.state;
  }

  // The loop above left the state at -1, so it has to be set again. Only the down style gets the
  // green, which ties the painted colour to the current state.
  bar.SetState(TScrollBar::StateDown);
  bar.DownStyle().SetColor(kFill);
  bar.Margins().SetLeft(2);
  bar.Margins().SetTop(1);
  QImage img = Canvas(10, 10, kGround);
  {
    QPainter p(&img);
    bar.Draw(&p, Rect(0, 0, 10, 10));
  }
  // Left 2 and top 1 leave 8 x 9 = 72 pixels of the 10 x 10 rectangle.
  EXPECT_EQ(CountIn(img, Rect(2, 1, 10, 10), Rgb(kFill)), 8 * 9);
  EXPECT_EQ(FirstOutsideNot(img, Rect(2, 1, 10, 10), kGround.rgba()), "");
}

}  // namespace
}  // namespace corvell
