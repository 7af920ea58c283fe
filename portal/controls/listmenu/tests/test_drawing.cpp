// The list menu's drawing on images: borders, round corners, container backgrounds,
// gradients and picture placement.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>
#include <stdexcept>

#include "common/tests/paint_test_util.h"
#include "listmenu/ListMenuOptions.h"

namespace corvell {
namespace {

using test::At;
using test::Canvas;
using test::Rgb;
using win::Rect;

// The backdrop of the canvases: a pixel that no longer has this colour counts as painted. Its
// three channels differ from each other, so no grey step of a gradient can be mistaken for it.
const QColor kBack(20, 30, 40);
constexpr TColor kBorder = 0x0000C0;
constexpr TColor kFill = 0x00A000;
const QColor kBody(0, 0, 200);
const QColor kMark(250, 0, 0);

// The bounding rectangle of the pixels that differ from kBack; (0, 0, 0, 0) for none.
TRect PaintedBounds(const QImage& img) {
  // The box starts inside out, left and top at the image size and right and bottom at 0, so that
  // the first differing pixel sets all four sides and later ones can only widen it.
  int l = img.width(), t = img.height(), r = 0, b = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (At(img, x, y) != kBack.rgba()) {
        l = std::min(l, x);
        t = std::min(t, y);
        // Right and bottom are exclusive, as in the other rectangles here: a single painted pixel
        // at (3, 4) gives (3, 4, 4, 5).
        r = std::max(r, x + 1);
        b = std::max(b, y + 1);
      }
  // A painted pixel makes r at least 1, so r is still 0 only when nothing was found; without this
  // test the inside-out start values would be returned.
  return r == 0 ? TRect{} : TRect{l, t, r, b};
}

// ---- Border ----

TEST(ListMenuBorder, InnerRect) {
  // The sides are left as constructed for the first check, which expects all four to be inset: 0 +
  // 2 and 10 - 2 on both axes.
  TBorderOptions b;
  b.SetWidth(2);
  EXPECT_EQ(b.InnerRect(Rect(0, 0, 10, 10)), Rect(2, 2, 8, 8));
  EXPECT_EQ(b.InnerRect(Rect(5, 5, 5, 9)), Rect(5, 5, 5, 9));  // empty: unchanged
  // Only the sides in the set move: left goes to 2 and bottom to 8, while top and right stay at 0
  // and 10.
  b.SetBorderSides({sdLeft, sdBottom});
  EXPECT_EQ(b.InnerRect(Rect(0, 0, 10, 10)), Rect(2, 0, 10, 8));
  // The full set comes back first, so that the unchanged rectangle below is due to the width of 0
  // and not to missing sides.
  b.SetBorderSides(AllSides);
  b.SetWidth(0);
  EXPECT_EQ(b.InnerRect(Rect(0, 0, 10, 10)), Rect(0, 0, 10, 10));
}

// PaintTo returns the rectangle left inside the border. With nothing to draw that is the whole
// rectangle, whether the width is 0 or the width is 2 and the set of sides is empty.
TEST(ListMenuBorder, WidthZeroOrNoSidesDrawsNothing) {
  for (int variant = 0; variant < 2; ++variant) {
    TBorderOptions b;
    b.SetColor(kBorder);
    if (variant == 0) b.SetWidth(0);
    else {
      b.SetWidth(2);
      b.SetBorderSides({});
    }
    QImage img = Canvas(10, 10, kBack);
    {
      // The painter lives in its own block, so its destructor ends the painting before the pixels
      // are read. The other tests follow the same pattern or call end().
      QPainter p(&img);
      EXPECT_EQ(b.PaintTo(&p, Rect(0, 0, 10, 10), nullptr), Rect(0, 0, 10, 10));
    }
    EXPECT_EQ(PaintedBounds(img), TRect{}) << variant;
  }
}

TEST(ListMenuBorder, SquareStripsOnTheSidesSet) {
  TBorderOptions b;
  b.SetWidth(2);
  b.SetColor(kBorder);
  // Width 2 on these two sides covers rows 0 and 1 and columns 18 and 19, which leaves (0, 2, 18,
  // 10) as the inner rectangle.
  b.SetBorderSides({sdTop, sdRight});
  QImage img = Canvas(20, 10, kBack);
  {
    QPainter p(&img);
    EXPECT_EQ(b.PaintTo(&p, Rect(0, 0, 20, 10), nullptr), Rect(0, 2, 18, 10));
  }
  EXPECT_EQ(At(img, 0, 0), Rgb(kBorder));
  EXPECT_EQ(At(img, 10, 1), Rgb(kBorder));
  // The first column of the right strip in the last row: the strip runs down to the bottom edge
  // although there is no bottom side.
  EXPECT_EQ(At(img, 18, 9), Rgb(kBorder));
  EXPECT_EQ(At(img, 0, 2), kBack.rgba());   // no left strip
  EXPECT_EQ(At(img, 10, 9), kBack.rgba());  // no bottom strip
  EXPECT_EQ(At(img, 17, 5), kBack.rgba());
}

TEST(ListMenuBorder, RoundCornersClipAndArc) {
  TBorderOptions b;
  b.SetWidth(1);
  b.SetColor(kBorder);
  TRoundOptions round;
  round.SetWidth(6);
  round.SetHeight(6);
  QImage img = Canvas(20, 20, kBack);
  {
    QPainter p(&img);
    b.PaintTo(&p, Rect(0, 0, 20, 20), &round);
    EXPECT_FALSE(p.hasClipping());  // the clip is back as it was
  }
  // The four extreme corner pixels lie outside the 6 x 6 rounding and keep the backdrop, while (1,
  // 1) and (18, 18) below lie on the arc itself.
  for (const auto& [x, y] : {std::pair{0, 0}, {19, 0}, {0, 19}, {19, 19}})
    EXPECT_EQ(At(img, x, y), kBack.rgba()) << x << "," << y;
  // Along each side, and round the corners.
  for (const auto& [x, y] : {std::pair{10, 0}, {0, 10}, {19, 10}, {10, 19}, {1, 1}, {18, 18}})
    EXPECT_EQ(At(img, x, y), Rgb(kBorder)) << x << "," << y;
  // The line is one pixel wide and nothing is filled: both the centre and (3, 3), just inside the
  // arc, keep the backdrop.
  EXPECT_EQ(At(img, 10, 10), kBack.rgba());
  EXPECT_EQ(At(img, 3, 3), kBack.rgba());
}

TEST(ListMenuBorder, RoundWithoutHeightGivesSquareCorners) {
  TBorderOptions b;
  b.SetWidth(1);
  b.SetColor(kBorder);
  TRoundOptions round;
  // The height stays as constructed. Rounding needs both values, so a width alone gives a square
  // border whose corner pixels are painted.
  round.SetWidth(6);
  QImage img = Canvas(20, 20, kBack);
  {
    QPainter p(&img);
    b.PaintTo(&p, Rect(0, 0, 20, 20), &round);
  }
  EXPECT_EQ(At(img, 0, 0), Rgb(kBorder));
  EXPECT_EQ(At(img, 19, 19), Rgb(kBorder));
}

TEST(ListMenuBorder, AFormerClipIsRestored) {
  TBorderOptions b;
  b.SetWidth(1);
  b.SetColor(kBorder);
  TRoundOptions round;
  round.SetWidth(6);
  round.SetHeight(6);
  QImage img = Canvas(20, 20, kBack);
  QPainter p(&img);
  p.setClipRect(QRect(0, 0, 10, 20));
  // Taken from the painter and not built from the rectangle above, so that the comparison is
  // between two regions reported in the same way.
  const QRegion before = p.clipRegion();
  b.PaintTo(&p, Rect(0, 0, 20, 20), &round);
  EXPECT_EQ(p.clipRegion(), before);
  p.end();
  EXPECT_EQ(At(img, 19, 10), kBack.rgba());  // outside the former clip
  // Inside the former clip the left side is still drawn. The round border therefore has to narrow
  // the caller's clip and not replace it; column 19 would be painted otherwise, as the test of the
  // round corners shows.
  EXPECT_EQ(At(img, 0, 10), Rgb(kBorder));
}

// ---- Container background ----

TEST(ListMenuContainer, FillInsideTheBorder) {
  TGraphicContainerOptions g;
  g.SetColor(kFill);
  g.BorderOptions().SetWidth(1);
  g.BorderOptions().SetColor(kBorder);
  // The corner and centre pixels expected for a container with a border of width 1, depending on
  // whether the border is asked for and whether the fill is transparent.
  struct Case {
    bool border, transparent;
    QRgb corner, centre;
  };
  // The second case shows that the fill stays inside the border's width even when the border is
  // not drawn: the corner keeps the backdrop. The third shows that a transparent container still
  // draws its border.
  for (const Case c : {Case{true, false, Rgb(kBorder), Rgb(kFill)},
                       Case{false, false, kBack.rgba(), Rgb(kFill)},
                       Case{true, true, Rgb(kBorder), kBack.rgba()}}) {
    g.SetTransparent(c.transparent);
    QImage img = Canvas(10, 10, kBack);
    {
      QPainter p(&img);
      g.PaintTo(&p, Rect(0, 0, 10, 10), nullptr, c.border);
    }
    EXPECT_EQ(At(img, 0, 0), c.corner) << c.border << c.transparent;
    EXPECT_EQ(At(img, 5, 5), c.centre) << c.border << c.transparent;
  }
  g.PaintTo(nullptr, Rect(0, 0, 10, 10), nullptr, true);  // no canvas: nothing
}

TEST(ListMenuContainer, RoundFillLeavesTheCorners) {
  TGraphicContainerOptions g;
  // No border width is set, and the fill reaches row 0 in the middle of the top side; just the
  // corners cut off by the 8 x 8 rounding stay as they were.
  g.SetColor(kFill);
  g.RoundOptions().SetWidth(8);
  g.RoundOptions().SetHeight(8);
  QImage img = Canvas(20, 20, kBack);
  {
    QPainter p(&img);
    g.PaintTo(&p, Rect(0, 0, 20, 20), nullptr, true);
  }
  EXPECT_EQ(At(img, 0, 0), kBack.rgba());
  EXPECT_EQ(At(img, 10, 0), Rgb(kFill));
  EXPECT_EQ(At(img, 10, 10), Rgb(kFill));
}

TEST(ListMenuContainer, GradientWithRoundCornersAndBorder) {
  TGraphicContainerOptions g;
  g.SetUseGradients(true);
  g.SetGradientColorStart(clWhite);
  g.SetGradientColorStop(clBlue);
  // A border of 2 on a 30 x 20 area leaves the inner rectangle (2, 2, 28, 18). The gradient runs
  // over that, so its exact end colours are expected in columns 2 and 27 and not at the outer
  // edges.
  g.BorderOptions().SetWidth(2);
  g.BorderOptions().SetColor(kBorder);
  g.RoundOptions().SetWidth(8);
  g.RoundOptions().SetHeight(8);
  QImage img = Canvas(30, 20, kBack);
  {
    QPainter p(&img);
    g.PaintTo(&p, Rect(0, 0, 30, 20), nullptr, true);
    EXPECT_FALSE(p.hasClipping());
  }
  EXPECT_EQ(At(img, 0, 0), kBack.rgba());
  EXPECT_EQ(At(img, 15, 0), Rgb(kBorder));
  EXPECT_EQ(At(img, 0, 10), Rgb(kBorder));
  EXPECT_EQ(At(img, 2, 10), Rgb(clWhite));   // first inner column
  EXPECT_EQ(At(img, 27, 10), Rgb(clBlue));   // last inner column
}

TEST(ListMenuContainer, TheGivenPictureComesBeforeTheBackgroundImage) {
  TGraphicContainerOptions g;
  g.SetColor(kFill);
  QImage other(4, 4, QImage::Format_ARGB32);
  other.fill(kMark);
  g.BackgroundOptions().Picture().SetImage(other);
  TPicture given;
  QImage body(4, 4, QImage::Format_ARGB32);
  body.fill(kBody);
  given.SetImage(body);
  // First with a picture passed in, which wins, then with none, where the container's own
  // background picture is used. Both are 4 x 4 and drawn once at the top left, so (6, 6) shows the
  // fill behind them.
  for (const TPicture* p : {static_cast<const TPicture*>(&given), static_cast<const TPicture*>(nullptr)}) {
    QImage img = Canvas(10, 10, kBack);
    {
      QPainter painter(&img);
      g.PaintTo(&painter, Rect(0, 0, 10, 10), p, false);
    }
    EXPECT_EQ(At(img, 1, 1), p ? kBody.rgba() : kMark.rgba());
    EXPECT_EQ(At(img, 6, 6), Rgb(kFill));
  }
}

// ---- Gradient ----

TEST(ListMenuGradient, HorizontalEndFromWhiteToBlue) {
  QImage img = Canvas(37, 5, kBack);
  {
    QPainter p(&img);
    PaintGradient(&p, Rect(0, 0, 37, 5), gdHorizontalEnd, clWhite, clBlue);
  }
  for (int y = 0; y < 5; ++y) {
    EXPECT_EQ(At(img, 0, y), Rgb(clWhite));
    // The start colour must match exactly, but the far end may be off by 1 in each channel to
    // allow for rounding.
    const QColor last(img.pixel(36, y));
    EXPECT_LE(std::abs(last.red() - 0), 1);
    EXPECT_LE(std::abs(last.green() - 0), 1);
    EXPECT_LE(std::abs(last.blue() - 255), 1);
  }
  // Monotonic on the way.
  for (int x = 1; x < 37; ++x) EXPECT_LE(QColor(img.pixel(x, 2)).red(), QColor(img.pixel(x - 1, 2)).red());
}

TEST(ListMenuGradient, ShapesOfTheDirections) {
  // Greys with equal channels: the steps between them stay grey, so PaintedBounds can tell them
  // from the backdrop.
  constexpr TColor kStart = 0x000000;
  constexpr TColor kStop = 0xF0F0F0;
  struct Probe {
    int x, y;
    TColor expected;
  };
  struct Case {
    TGradientDirection direction;
    int w, h;
    std::vector<Probe> probes;
  };
  // The odd sizes give a single middle row or column, 5 of 0 to 10, where the stop colour is
  // reached exactly. In the horizontal box of 21 x 11 the short side sets the depth, so the stop
  // colour fills a line that includes both (5, 5) and (10, 5).
  const Case cases[] = {
      {gdVerticalEnd, 5, 11, {{2, 0, kStart}, {2, 10, kStop}}},
      {gdHorizontalCenter, 11, 5, {{0, 2, kStart}, {10, 2, kStart}, {5, 0, kStop}}},
      {gdVerticalCenter, 5, 11, {{2, 0, kStart}, {2, 10, kStart}, {0, 5, kStop}}},
      {gdDiagonalDown, 11, 7, {{0, 0, kStart}, {10, 6, kStop}}},
      {gdDiagonalUp, 11, 7, {{0, 6, kStart}, {10, 0, kStop}}},
      {gdSquareBox, 11, 7, {{0, 3, kStart}, {5, 0, kStart}, {10, 6, kStart}, {5, 3, kStop}}},
      {gdBigSquareBox, 11, 11, {{0, 0, kStart}, {10, 5, kStart}, {5, 5, kStop}}},
      {gdHorizontalBox, 21, 11, {{0, 5, kStart}, {10, 0, kStart}, {10, 5, kStop}, {5, 5, kStop}}},
      {gdVerticalBox, 11, 21, {{5, 0, kStart}, {0, 10, kStart}, {5, 10, kStop}, {5, 5, kStop}}},
  };
  for (const Case& c : cases) {
    // A margin of 2 pixels on each side stays free, so that PaintedBounds shows painting outside
    // the rectangle as well as an edge left unpainted.
    QImage img = Canvas(c.w + 4, c.h + 4, kBack);
    {
      QPainter p(&img);
      PaintGradient(&p, Rect(2, 2, 2 + c.w, 2 + c.h), c.direction, kStart, kStop);
    }
    for (const Probe& probe : c.probes)
      EXPECT_EQ(At(img, 2 + probe.x, 2 + probe.y), Rgb(probe.expected))
          << c.direction << " at " << probe.x << "," << probe.y;
    EXPECT_EQ(PaintedBounds(img), Rect(2, 2, 2 + c.w, 2 + c.h)) << c.direction;
  }
}

// ---- Picture placement ----

std::unique_ptr<TPicture> SolidPicture(int w, int h, QColor colour) {
  auto p = std::make_unique<TPicture>();
  QImage img(w, h, QImage::Format_ARGB32);
  img.fill(colour);
  p->SetImage(img);
  return p;
}

TEST(ListMenuPlacement, BoxesOfTheEffects) {
  struct Case {
    const char* name;
    int gw, gh;
    TRect r;
    TStretchEffect stretch;
    TRepeatEffect repeat;
    THorzAlign horz;
    TVertAlign vert;
    TRect expected;
  };
  // Worked examples: "centre bottom" has 30 - 10 = 20 spare columns, so the left edge is 5 + 10 =
  // 15 and the top 25 - 10 = 15. "proportional, wide" scales 200 x 100 by one half to 100 x 50.
  // "squeezed to nothing" scales a height of 1 by a tenth, which leaves no row to draw or repeat.
  const Case cases[] = {
      {"centre bottom", 10, 10, Rect(5, 5, 35, 25), seNone, reNone, haCenter, vaBottom,
       Rect(15, 15, 25, 25)},
      {"right centre", 10, 10, Rect(0, 0, 30, 20), seNone, reNone, haRight, vaCenter,
       Rect(20, 5, 30, 15)},
      {"drawn once, not clipped", 20, 20, Rect(0, 0, 10, 10), seNone, reNone, haLeft, vaTop,
       Rect(0, 0, 20, 20)},
      {"stretch x", 10, 4, Rect(0, 0, 30, 20), seStretchX, reNone, haRight, vaCenter,
       Rect(0, 8, 30, 12)},
      {"stretch y", 4, 10, Rect(0, 0, 30, 20), seStretchY, reRepeatY, haRight, vaBottom,
       Rect(26, 0, 30, 20)},
      {"stretch all", 3, 3, Rect(1, 2, 31, 22), seStretchAll, reRepeatAll, haRight, vaBottom,
       Rect(1, 2, 31, 22)},
      {"proportional, wide", 200, 100, Rect(0, 0, 100, 100), seStretchProportional, reNone,
       haLeft, vaTop, Rect(0, 0, 100, 50)},
      {"proportional, tall", 100, 200, Rect(0, 0, 100, 100), seStretchProportional, reNone,
       haCenter, vaTop, Rect(25, 0, 75, 100)},
      {"row", 10, 10, Rect(0, 0, 25, 10), seNone, reRepeatX, haLeft, vaTop, Rect(0, 0, 25, 10)},
      {"column", 10, 10, Rect(0, 0, 10, 25), seNone, reRepeatY, haLeft, vaTop,
       Rect(0, 0, 10, 25)},
      {"stretched column", 10, 10, Rect(0, 0, 25, 25), seStretchX, reRepeatY, haLeft, vaTop,
       Rect(0, 0, 25, 25)},
      {"stretched row", 10, 10, Rect(0, 0, 25, 25), seStretchY, reRepeatX, haLeft, vaTop,
       Rect(0, 0, 25, 25)},
      // The last column runs past R's right edge: columns are clipped at the bottom only.
      {"all", 10, 10, Rect(0, 0, 25, 25), seNone, reRepeatAll, haLeft, vaTop,
       Rect(0, 0, 30, 25)},
      {"empty rectangle", 10, 10, Rect(5, 5, 5, 20), seNone, reNone, haLeft, vaTop, TRect{}},
      {"squeezed to nothing", 1000, 1, Rect(0, 0, 100, 100), seStretchProportional,
       reRepeatAll, haLeft, vaTop, TRect{}},
  };
  for (const Case& c : cases) {
    const auto picture = SolidPicture(c.gw, c.gh, kBody);
    QImage img = Canvas(120, 120, kBack);
    {
      QPainter p(&img);
      // The arguments run in the opposite order to the fields of Case: vertical, horizontal,
      // repeat, stretch.
      PlacePicture(&p, picture.get(), c.r, c.vert, c.horz, c.repeat, c.stretch);
    }
    EXPECT_EQ(PaintedBounds(img), c.expected) << c.name;
  }
}

TEST(ListMenuPlacement, ARowOfTilesClipsTheLast) {
  TPicture picture;
  picture.SetImage(test::MarkedImage(10, 10, kBody, kMark));
  QImage img = Canvas(40, 20, kBack);
  {
    QPainter p(&img);
    // Tiles start at columns 0, 10 and 20, each with its mark at the top left; the third is cut at
    // 25, so column 24 is the last one painted.
    PlacePicture(&p, &picture, Rect(0, 0, 25, 10), vaTop, haLeft, reRepeatX, seNone);
  }
  EXPECT_EQ(At(img, 0, 0), kMark.rgba());
  EXPECT_EQ(At(img, 10, 0), kMark.rgba());
  EXPECT_EQ(At(img, 20, 0), kMark.rgba());
  EXPECT_EQ(At(img, 24, 5), kBody.rgba());
  EXPECT_EQ(At(img, 25, 5), kBack.rgba());
  EXPECT_EQ(At(img, 30, 0), kBack.rgba());
}

TEST(ListMenuPlacement, NothingWithoutAPicture) {
  QImage img = Canvas(10, 10, kBack);
  TPicture empty;
  {
    QPainter p(&img);
    PlacePicture(&p, nullptr, Rect(0, 0, 10, 10), vaTop, haLeft, reRepeatAll, seNone);
    PlacePicture(&p, &empty, Rect(0, 0, 10, 10), vaTop, haLeft, reRepeatAll, seNone);
  }
  PlacePicture(nullptr, &empty, Rect(0, 0, 10, 10), vaTop, haLeft, reNone, seNone);
  EXPECT_EQ(PaintedBounds(img), TRect{});
}

}  // namespace
}  // namespace corvell
