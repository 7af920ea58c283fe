// Painting of items on QImage canvases: order, title text and the two kinds of badge.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <string>
#include <vector>

#include "common/QtPaint.h"
#include "common/tests/paint_test_util.h"
#include "menubar/tests/menus_test_util.h"
#include "menubar/TvMenus.h"

namespace corvell {
namespace {

using test::At;
using test::CountIn;
using test::MakePlain;
using test::Rgb;
using win::Rect;

// TColor keeps blue in the high byte and red in the low one. These three colours have no red at
// all, so the red counts below see only the badge.
constexpr TColor kItem = 0x00A000;   // the normal style's colour (green)
constexpr TColor kText = 0xC00000;   // title text (blue)
constexpr TColor kPaint = 0x808000;  // drawn by OnPaint (teal)
// Differs from the item's colours, so unpainted canvas can be told apart from the item.
const QColor kGround(10, 20, 30);

// One plain top item in a 200-wide vertical collection, laid out, body (0, 0, 200, 48).
struct Fixture {
  TTvMenus menus;
  TTvMenuItem* item;
  Fixture() {
    MakePlain(menus);
    // The defaults are changed before Add, since a new item starts from them.
    menus.DefaultStyles().NormalStyle().SetColor(kItem);
    menus.DefaultStyles().NormalStyle().Title().Font().SetColor(kText);
    item = menus.Add();
    menus.Layout(Rect(0, 0, 200, 100));
  }
  // Each call paints on a fresh canvas, so pixels of an earlier picture cannot leak into a later
  // count.
  QImage Paint() {
    QImage image = test::Canvas(200, 100, kGround);
    QPainter p(&image);
    item->Paint(&p);
    return image;
  }
};

// A range instead of one exact value, so slightly blended pixels still count. White digits fail on
// green and blue.
bool IsRed(QRgb c) { return qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60; }

int CountRed(const QImage& img, const TRect& r) {
  int n = 0;
  // Right and bottom are excluded, as in the layout rectangles.
  for (int y = r.Top; y < r.Bottom; ++y)
    for (int x = r.Left; x < r.Right; ++x)
      if (IsRed(At(img, x, y))) ++n;
  return n;
}

// Pixels in R that are neither the item's colour nor the ground.
int CountInk(const QImage& img, const TRect& r) {
  int n = 0;
  for (int y = r.Top; y < r.Bottom; ++y)
    for (int x = r.Left; x < r.Right; ++x) {
      const QRgb c = At(img, x, y);
      // An exact comparison, so even faintly blended glyph edges count as ink. The ground is made
      // opaque first to match the canvas pixels.
      if (c != Rgb(kItem) && c != (kGround.rgba() | 0xFF000000u)) ++n;
    }
  return n;
}

// ---- Item painting ----

TEST(MenusPaint, OnPaintRunsLastWithTheBody) {
  Fixture f;
  // The badge gives OnPaint something to cover: had the badge been painted later, the full count
  // of 200 * 48 would not be reached.
  f.item->SetFlashNum(5);
  TRect seen;
  f.item->OnPaint = [&](TObject*, QPainter* canvas, const TRect& r) {
    seen = r;
    canvas->fillRect(ToQRect(r), ColorToQColor(kPaint));
  };
  const QImage img = f.Paint();
  EXPECT_EQ(seen, Rect(0, 0, 200, 48));
  EXPECT_EQ(CountIn(img, seen, Rgb(kPaint)), 200 * 48);

  f.item->SetVisible(false);
  // Cleared so that an unchanged rectangle proves the handler was not called for the hidden item.
  seen = TRect{};
  f.Paint();
  EXPECT_EQ(seen, TRect{});
}

TEST(MenusPaint, BadgeCountsAndTheAlwaysDisplayFlag) {
  Fixture f;
  // The red badge is 23 x 15 in the top right corner of the body, so it starts at 200 - 23 = 177.
  const TRect badge = Rect(177, 0, 200, 15);
  EXPECT_EQ(CountRed(f.Paint(), badge), 0);  // 0 draws nothing
  f.item->SetFlashNumAlwaysdisplay(true);
  EXPECT_GT(CountRed(f.Paint(), badge), 100);
  f.item->SetFlashNumAlwaysdisplay(false);

  // The coloured badge shows what its bitmap holds: "99+" from 100 on.
  f.item->SetFlashBackColor(clNavy);
  // Builds the reference directly from the text. It is copied by value, so the rebuilding done by
  // later Paint calls cannot alter it.
  f.item->BuildFlashBitmap("99+");
  const QImage expected = f.item->FlashBitmap();
  for (int n : {100, 150}) {
    f.item->SetFlashNum(n);
    f.Paint();
    EXPECT_EQ(f.item->FlashBitmap(), expected) << n;
  }
  f.item->SetFlashNum(99);
  f.Paint();
  // The reference for two digits; painting again with 99 must give the same bitmap, and without
  // the plus sign it is narrower.
  f.item->BuildFlashBitmap("99");
  const QImage ninetyNine = f.item->FlashBitmap();
  f.Paint();
  EXPECT_EQ(f.item->FlashBitmap(), ninetyNine);
  EXPECT_LT(ninetyNine.width(), expected.width());
}

TEST(MenusPaint, RedBadgeMovesByItsMarginsKeepingItsSize) {
  Fixture f;
  f.item->SetFlashNum(7);
  f.item->SetFlashNumRightMargin(5);
  f.item->SetFlashNumtopMargin(3);
  const QImage img = f.Paint();
  const TRect r = f.item->BodyRect();
  EXPECT_TRUE(IsRed(At(img, r.Right - 26, r.Top + 10)));
  // The same 23 x 15 box moved by the margins: 5 from the right edge gives 172 to 195, 3 from the
  // top gives 3 to 18.
  const TRect box = Rect(r.Right - 28, r.Top + 3, r.Right - 5, r.Top + 18);
  const int inside = CountRed(img, box);
  EXPECT_GT(inside, 150);
  // Equal counts for the box and the whole canvas mean that nothing red lies outside the box.
  EXPECT_EQ(CountRed(img, Rect(0, 0, 200, 100)), inside);  // nothing red outside the box
  EXPECT_EQ(CountRed(img, Rect(r.Right - 5, 0, 200, 100)), 0);
  // White digits inside the box.
  int white = 0;
  for (int y = box.Top; y < box.Bottom; ++y)
    for (int x = box.Left; x < box.Right; ++x)
      if (qRed(At(img, x, y)) > 200 && qGreen(At(img, x, y)) > 200) ++white;
  EXPECT_GT(white, 0);
}

TEST(MenusPaint, PictureBadgeEndsAtTheBodysRightEdge) {
  Fixture f;
  const QColor pic(0, 200, 200);
  QImage image(30, 20, QImage::Format_ARGB32);
  image.fill(pic);
  f.item->FlashPicture().SetImage(image);
  f.item->SetFlashNum(3);
  const QImage img = f.Paint();
  const TRect r = f.item->BodyRect();
  // The 30 x 20 picture keeps its size and covers 170 to 200. Row 19 is below the 15 high digit
  // area, so the digits cannot disturb these samples.
  EXPECT_EQ(At(img, r.Right - 1, r.Top + 19), pic.rgba());
  EXPECT_EQ(At(img, r.Right - 30, r.Top + 19), pic.rgba());
  EXPECT_EQ(At(img, r.Right - 31, r.Top + 19), Rgb(kItem));
  EXPECT_EQ(At(img, r.Right - 1, r.Top + 20), Rgb(kItem));
  // The digits stay in the 23 x 15 area at the picture's top-left corner.
  auto white = [&](const TRect& area) {
    // Neither the picture nor the item has any red, so a high red value marks a digit.
    int n = 0;
    for (int y = area.Top; y < area.Bottom; ++y)
      for (int x = area.Left; x < area.Right; ++x)
        if (qRed(At(img, x, y)) > 150) ++n;
    return n;
  };
  EXPECT_GT(white(Rect(r.Right - 30, r.Top, r.Right - 7, r.Top + 15)), 0);
  EXPECT_EQ(white(Rect(r.Right - 7, r.Top, r.Right, r.Top + 20)), 0);
}

TEST(MenusPaint, BadgeSizes) {
  struct Case {
    const char* text;
    int w, h;
  };
  for (const Case& c : std::vector<Case>{{"7", 18, 18}, {"12", 23, 18}, {"99+", 30, 18}}) {
    // The arguments are the number of characters, the width of an "8", the font height and the
    // inner margin m. The sizes follow (n + 1) * w8 + 2m: two characters give 3 * 7 + 2 = 23,
    // three give 30. One gives 16 and is raised to the height, 16 + 2 = 18.
    const TSize s = FlashBadgeSize(std::string(c.text).size(), 7, 16, 1);
    EXPECT_EQ(s.cx, c.w) << c.text;
    EXPECT_EQ(s.cy, c.h) << c.text;
  }
  // The height never drops below 2m + w8, the width never below the height.
  EXPECT_EQ(FlashBadgeSize(1, 20, 10, 2), (TSize{44, 24}));
  EXPECT_EQ(FlashBadgeSize(1, 4, 16, 0), (TSize{16, 16}));
}

TEST(MenusPaint, ColouredPillKeepsTheCanvasAtItsCorners) {
  Fixture f;
  f.item->SetFlashBackColor(clNavy);
  f.item->SetFlashNum(123);
  f.item->SetFlashNumRightMargin(4);
  f.item->SetFlashNumtopMargin(2);
  const QImage img = f.Paint();
  const QImage& badge = f.item->FlashBitmap();
  const QFontMetrics fm(f.item->FlashNumFont().ToQFont());
  // 123 is shown as "99+", so the size is computed for three characters.
  const TSize size = FlashBadgeSize(3, fm.horizontalAdvance(QLatin1Char('8')), fm.height(), 1);
  ASSERT_EQ(badge.width(), size.cx);
  ASSERT_EQ(badge.height(), size.cy);
  // The corners of the bitmap are transparent, which lets the item's colour show through around
  // the round ends.
  EXPECT_EQ(qAlpha(badge.pixel(0, 0)), 0);
  EXPECT_EQ(qAlpha(badge.pixel(size.cx - 1, size.cy - 1)), 0);

  const TRect r = f.item->BodyRect();
  const int left = r.Right - size.cx - 4;
  const int top = r.Top + 2;
  EXPECT_EQ(At(img, left, top), Rgb(kItem));                                   // corner
  EXPECT_EQ(At(img, left + size.cx - 1, top + size.cy - 1), Rgb(kItem));       // corner
  // Two pixels in from the edge at half height is already inside the round end but still clear of
  // the digits.
  EXPECT_EQ(At(img, left + 2, top + size.cy / 2), Rgb(clNavy));                // round end
  EXPECT_EQ(At(img, left + size.cx - 3, top + size.cy / 2), Rgb(clNavy));      // round end
  EXPECT_EQ(At(img, left - 1, top + size.cy / 2), Rgb(kItem));
  // The first column right of the pill, kept free by the right margin of 4.
  EXPECT_EQ(At(img, r.Right - 4, top + size.cy / 2), Rgb(kItem));
  // White digits on the pill.
  int white = 0;
  for (int y = top; y < top + size.cy; ++y)
    for (int x = left; x < left + size.cx; ++x)
      if (qRed(At(img, x, y)) > 200 && qGreen(At(img, x, y)) > 200) ++white;
  EXPECT_GT(white, 0);
}

// ---- Title text ----

QImage TitleImage(const std::string& title, TTextLayout layout, bool accel = true) {
  Fixture f;
  TMenuTitle& t = f.item->Styles().NormalStyle().Title();
  t.SetLayout(layout);
  t.SetShowAccelChar(accel);
  // Centring makes a trailing blank visible, since the wider text moves the glyph.
  t.SetAlignment(taCenter);
  t.Font().SetSize(14);
  f.item->SetTitle(title);
  return f.Paint();
}

TEST(MenusTitle, ALoneAmpersandIsDrawnWithABlank) {
  EXPECT_EQ(TitleImage("&", tlCenter), TitleImage("& ", tlCenter));
  // With accelerators off the ampersand is ordinary text, so the added blank shifts it and the
  // images differ.
  EXPECT_NE(TitleImage("&", tlCenter, false), TitleImage("& ", tlCenter, false));
}

TEST(MenusTitle, BlankTitleDrawsOnlyTheTitleLayer) {
  // "Menu" is the counter-check: its text must cover some of the yellow that a blank title leaves
  // whole.
  for (const std::string& title : {std::string("   "), std::string("Menu")}) {
    Fixture f;
    TMenuTitle& t = f.item->Styles().NormalStyle().Title();
    t.SetTransparent(false);
    t.SetColor(clYellow);
    t.Border().SetWidth(1);
    t.Border().SetColor(clRed);
    f.item->SetTitle(title);
    const QImage img = f.Paint();
    const TRect tr = f.item->TitleRect();
    ASSERT_FALSE(tr.IsEmpty());
    EXPECT_EQ(At(img, tr.Left, tr.Top), Rgb(clRed));
    EXPECT_EQ(At(img, tr.Right - 1, tr.Bottom - 1), Rgb(clRed));
    // Leaves out the one pixel border, so only the background and the text are counted.
    const TRect inside = Rect(tr.Left + 1, tr.Top + 1, tr.Right - 1, tr.Bottom - 1);
    const int64_t area = inside.Width() * inside.Height();
    const int yellow = CountIn(img, inside, Rgb(clYellow));
    if (title == "Menu") {
      EXPECT_LT(yellow, area);
    } else {
      EXPECT_EQ(yellow, area);
    }
  }
}

TEST(MenusTitle, VerticalPlacementAndAlignment) {
  Fixture f;
  TMenuTitle& t = f.item->Styles().NormalStyle().Title();
  t.Font().SetSize(9);
  f.item->SetTitle("Menu");
  const TRect tr = f.item->TitleRect();
  const int th = QFontMetrics(t.Font().ToQFont()).height();
  // The bands checked below exist only if the text line is lower than the title area.
  ASSERT_LT(th, tr.Height());

  t.SetLayout(tlBottom);
  QImage img = f.Paint();
  EXPECT_EQ(CountInk(img, Rect(tr.Left, tr.Top, tr.Right, tr.Bottom - th)), 0);
  EXPECT_GT(CountInk(img, Rect(tr.Left, tr.Bottom - th, tr.Right, tr.Bottom)), 0);

  t.SetLayout(tlTop);
  img = f.Paint();
  EXPECT_GT(CountInk(img, Rect(tr.Left, tr.Top, tr.Right, tr.Top + th)), 0);
  EXPECT_EQ(CountInk(img, Rect(tr.Left, tr.Top + th, tr.Right, tr.Bottom)), 0);

  t.SetLayout(tlCenter);
  t.SetAlignment(taRightJustify);
  img = f.Paint();
  const int mid = static_cast<int>((tr.Left + tr.Right) / 2);
  // Right-aligned text stays in the right half, so the left half holds no ink.
  EXPECT_EQ(CountInk(img, Rect(tr.Left, tr.Top, mid, tr.Bottom)), 0);
  EXPECT_GT(CountInk(img, Rect(mid, tr.Top, tr.Right, tr.Bottom)), 0);
  // The line is centred by halving the spare height, and both bands outside it must stay empty.
  const int top = tr.Top + static_cast<int>((tr.Height() - th) / 2);
  EXPECT_EQ(CountInk(img, Rect(mid, tr.Top, tr.Right, top)), 0);
  EXPECT_EQ(CountInk(img, Rect(mid, top + th, tr.Right, tr.Bottom)), 0);

  // Nothing without a canvas or for a title of blanks.
  f.item->DrawTitle(nullptr);
  // There is no result to compare; these calls only have to return without a canvas.
  f.item->DrawFlash(nullptr, f.item->BodyRect());
  f.item->Paint(nullptr);
}

// ---- Collection painting ----

TEST(MenusPaint, CollectionPaintsItsViewItemsDividersAndInlineBranches) {
  TTvMenus menus;
  MakePlain(menus);
  menus.MenuContainer().SetColor(clYellow);
  menus.DefaultStyles().NormalStyle().SetColor(kItem);
  menus.DefaultStyles().ExpandedStyle().SetColor(clNavy);
  menus.MenuContainer().Divider().SetColor(clRed);
  // Without a border the sample near the divider's left end shows the divider's own colour.
  menus.MenuContainer().Divider().Border().SetWidth(0);
  TTvMenuItem* a = menus.Add();
  a->SubMenus().Add();
  // The branch's background is covered by its only item, so fuchsia must not appear at the sample
  // in it.
  a->SubMenus().MenuContainer().SetColor(clFuchsia);
  a->SetExpanded(true);
  a->SetShowDivider(true);
  menus.Add();
  menus.Layout(Rect(0, 0, 200, 300));

  QImage img = test::Canvas(200, 300, kGround);
  {
    QPainter p(&img);
    menus.Paint(&p);
  }
  EXPECT_EQ(At(img, 2, 10), Rgb(clNavy));     // A, expanded (0-48)
  EXPECT_EQ(At(img, 2, 60), Rgb(kItem));      // its inline item (48-96)
  // The divider follows the whole open branch, 48 + 48 = 96, and not the item's own body.
  EXPECT_EQ(At(img, 2, 100), Rgb(clRed));     // A's divider (96-112)
  EXPECT_EQ(At(img, 2, 120), Rgb(kItem));     // the second item (112-160)
  EXPECT_EQ(At(img, 2, 200), Rgb(clYellow));  // the rest of the view
}

}  // namespace
}  // namespace corvell
