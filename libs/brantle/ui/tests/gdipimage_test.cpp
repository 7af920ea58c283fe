/*
 * Tests the layer picture with small images whose corners, edges and middle have different
 * colours, so a wrongly placed or stretched part shows as a wrong pixel. NinePartPicture supplies
 * the bordered image. Some tests write it as a PNG through the fixture's Save and load it from
 * disk, others hand it over in memory. They cover parsing, the fallback to the whole picture,
 * resizing, bands and the round trip of the "TextRect" text.
 */
#include "brantle/gdipimage.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QTemporaryDir>

namespace {

using brantle::ParseTextRect;
using brantle::TGdipImage;

constexpr QRgb kCorner = 0xffff0000;
constexpr QRgb kEdgeH = 0xff0000ff;  // top and bottom edges
constexpr QRgb kEdgeV = 0xffffff00;  // left and right edges
constexpr QRgb kMiddle = 0xff00ff00;

// A 10 x 10 picture with a 2-pixel border on the left and top and 3 on the right and bottom.
QImage NinePartPicture() {
  QImage img(10, 10, QImage::Format_ARGB32);
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 10; ++x) {
      // Columns 2 to 6 are the middle, which leaves 2 on the left and 3 on the right; rows work
      // the same way. The unequal borders would reveal swapped sides.
      const bool bx = x < 2 || x >= 7, by = y < 2 || y >= 7;
      // Both flags are tested first, since a corner pixel lies in a horizontal and a vertical edge
      // at once.
      img.setPixel(x, y, bx && by ? kCorner : by ? kEdgeH : bx ? kEdgeV : kMiddle);
    }
  }
  // The exclusive 7 matches the x >= 7 above: the border starts on that column.
  img.setText(QStringLiteral("TextRect"), QStringLiteral("2,2,7,7"));
  return img;
}

class GdipImageTest : public ::testing::Test {
 protected:
  // Uses EXPECT because ASSERT macros need a function returning void; after a failed save the path
  // still comes back and the load fails in the test.
  QString Save(const QImage& img, const QString& name) {
    const QString path = dir_.filePath(name);
    EXPECT_TRUE(img.save(path, "PNG"));
    return path;
  }
  // Each test gets its own fixture and so its own folder, deleted with it.
  QTemporaryDir dir_;
};

TEST(GdipImageTextRect, ParsesFourIntegersOrNothing) {
  struct Case { const char* text; QRect want; };
  const Case cases[] = {
      {"2,3,7,9", QRect(QPoint(2, 3), QPoint(6, 8))},
      {" 0, 0 ,4,4", QRect(0, 0, 4, 4)},
      {"1,2,3", QRect()},
      {"a,b,c,d", QRect()},
      {"5,5,5,9", QRect()},  // empty width
      {"", QRect()},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseTextRect(QString::fromLatin1(c.text)), c.want) << c.text;
}

TEST_F(GdipImageTest, LoadReadsTheTextRectOrTakesTheWholePicture) {
  TGdipImage missing;
  EXPECT_FALSE(missing.LoadFromFile(dir_.filePath(QStringLiteral("none.png"))));
  EXPECT_TRUE(missing.IsEmpty());
  EXPECT_TRUE(missing.TextRect().isNull());

  TGdipImage withRect;
  ASSERT_TRUE(withRect.LoadFromFile(Save(NinePartPicture(), QStringLiteral("nine.png"))));
  EXPECT_EQ(withRect.TextRect(), QRect(QPoint(2, 2), QPoint(6, 6)));

  QImage plain = NinePartPicture();
  // An empty text parses to no rectangle, just as a missing entry does.
  plain.setText(QStringLiteral("TextRect"), QString());
  TGdipImage noRect;
  ASSERT_TRUE(noRect.LoadFromFile(Save(plain, QStringLiteral("plain.png"))));
  EXPECT_EQ(noRect.TextRect(), QRect(0, 0, 10, 10));

  // A rectangle reaching outside the picture is ignored.
  QImage outside = NinePartPicture();
  // The right edge 12 lies beyond the width of 10; the rectangle is dropped as a whole, not
  // clipped to the picture.
  outside.setText(QStringLiteral("TextRect"), QStringLiteral("2,2,12,7"));
  TGdipImage bad;
  ASSERT_TRUE(bad.LoadFromFile(Save(outside, QStringLiteral("outside.png"))));
  EXPECT_EQ(bad.TextRect(), QRect(0, 0, 10, 10));
}

TEST_F(GdipImageTest, NinePartResizeKeepsTheBorderAndStretchesTheMiddle) {
  TGdipImage img;
  img.LoadFromImage(NinePartPicture());
  img.SetSize(30, 20);
  ASSERT_EQ(img.Width(), 30);
  ASSERT_EQ(img.Height(), 20);
  // The borders stay, so the content ends at column 30 - 1 - 3 = 26 and row 20 - 1 - 3 = 16; the
  // middle has grown from 5 x 5 to 25 x 15.
  EXPECT_EQ(img.TextRect(), QRect(QPoint(2, 2), QPoint(26, 16)));
  const QImage& out = img.Image();
  auto at = [&](int x, int y) { return out.pixel(x, y); };
  struct Probe { int x, y; QRgb want; };
  // Many probes sit on both sides of a seam: column 26 is the last of the middle and 27 the first
  // of the right border.
  const Probe probes[] = {
      {0, 0, kCorner},   {1, 1, kCorner},   {27, 0, kCorner}, {29, 19, kCorner}, {0, 17, kCorner},
      {2, 0, kEdgeH},    {26, 1, kEdgeH},   {15, 19, kEdgeH}, {15, 17, kEdgeH},
      {0, 2, kEdgeV},    {1, 16, kEdgeV},   {27, 10, kEdgeV}, {29, 2, kEdgeV},
      {2, 2, kMiddle},   {26, 16, kMiddle}, {15, 10, kMiddle},
  };
  for (const Probe& p : probes) {
    EXPECT_EQ(at(p.x, p.y), p.want) << p.x << "," << p.y;
  }

  // Shrinking below the border keeps the border and one middle pixel.
  img.SetSize(1, 1);
  // Borders of 2 and 3 plus one middle pixel make 6.
  EXPECT_EQ(img.Width(), 6);
  EXPECT_EQ(img.Height(), 6);
  EXPECT_EQ(img.TextRect(), QRect(2, 2, 1, 1));
  EXPECT_EQ(img.Image().pixel(2, 2), kMiddle);
  EXPECT_EQ(img.Image().pixel(5, 5), kCorner);

  // Without a content rectangle the whole picture stretches.
  QImage plain(4, 4, QImage::Format_ARGB32);
  plain.fill(kMiddle);
  TGdipImage whole;
  whole.LoadFromImage(plain);
  // SetWidth passes the current height on, so 4 x 4 becomes 9 x 4.
  whole.SetWidth(9);
  EXPECT_EQ(whole.TextRect(), QRect(0, 0, 9, 4));
  EXPECT_EQ(whole.Image().pixel(8, 3), kMiddle);
}

TEST(GdipImageBands, GivesOneOfEqualHorizontalBands) {
  QImage img(4, 9, QImage::Format_ARGB32);
  const QRgb colours[3] = {kCorner, kEdgeH, kMiddle};
  // Rows 0 to 2, 3 to 5 and 6 to 8 take colours 0, 1 and 2, which makes three bands of 3 rows.
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 4; ++x) img.setPixel(x, y, colours[y / 3]);
  TGdipImage pic;
  pic.LoadFromImage(img);
  for (int i = 1; i <= 3; ++i) {
    const QImage band = pic.Band(i, 3);
    ASSERT_EQ(band.size(), QSize(4, 3)) << i;
    // The first and last pixel of a band show that it neither starts early nor runs into the next
    // one.
    EXPECT_EQ(band.pixel(0, 0), colours[i - 1]) << i;
    EXPECT_EQ(band.pixel(3, 2), colours[i - 1]) << i;
  }
  EXPECT_TRUE(pic.Band(0, 3).isNull());
  EXPECT_TRUE(pic.Band(4, 3).isNull());
  EXPECT_TRUE(pic.Band(1, 0).isNull());
  EXPECT_TRUE(TGdipImage().Band(1, 3).isNull());
}

TEST(GdipImageCopies, ImageCopiesStandInForTheMemoryStream) {
  TGdipImage pic;
  pic.LoadFromImage(NinePartPicture());
  const QImage saved = pic.SaveToImage();
  // Resizing after the save shows that the saved copy does not follow the picture.
  pic.SetSize(40, 30);
  const QImage resized = pic.SaveToImage();
  pic.LoadFromImage(saved);
  EXPECT_EQ(pic.Width(), 10);
  EXPECT_EQ(pic.TextRect(), QRect(QPoint(2, 2), QPoint(6, 6)));
  EXPECT_EQ(pic.Image().pixel(5, 5), kMiddle);
  TGdipImage other;
  other.LoadFromImage(resized);
  // The copy's text was written for the new size as "2,2,37,27", so the inclusive corner is (36,
  // 26).
  EXPECT_EQ(other.TextRect(), QRect(QPoint(2, 2), QPoint(36, 26)));
}

}  // namespace
