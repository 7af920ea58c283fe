/*
 * Checks the PNG picture object and its two ways of drawing: DrawToPng, which writes scaled pixels
 * into another picture, and Draw, which blends onto a QPainter. Tests build small pictures in
 * memory, run an operation and read pixels back, often at the last pixel inside a rectangle and
 * the first one outside. Counters in OnChange show which operations notify. No fixture is shared,
 * so the tests can run in any order.
 */
#include "tessel/pngobject.h"

#include <stdexcept>
#include <string>

#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tessel {
namespace {

// fill takes the value as raw pixel bits of the format, without converting it. A premultiplied
// picture therefore needs channels no larger than its alpha: 0x80402010 qualifies, with 0x40, 0x20
// and 0x10 under alpha 0x80.
QImage Filled(int w, int h, QRgb colour, QImage::Format format = QImage::Format_ARGB32) {
  QImage image(w, h, format);
  image.fill(colour);
  return image;
}

// A picture whose rows are split into bands: rows [0, split) one colour, the rest another.
QImage TwoBands(int w, int h, int split, QRgb top, QRgb bottom) {
  QImage image(w, h, QImage::Format_ARGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) image.setPixel(x, y, y < split ? top : bottom);
  return image;
}

TEST(TesselPngObject, EmptyAndBlankPictures) {
  TPNGObject empty;
  EXPECT_TRUE(empty.Empty());
  EXPECT_EQ(empty.Width(), 0);
  EXPECT_EQ(empty.Height(), 0);

  TPNGObject blank = TPNGObject::CreateBlank(COLOR_RGBALPHA, 8, 7, 3);
  EXPECT_FALSE(blank.Empty());
  EXPECT_EQ(blank.Width(), 7);
  EXPECT_EQ(blank.Height(), 3);
  EXPECT_EQ(blank.ColorType(), COLOR_RGBALPHA);
  EXPECT_EQ(blank.Image().format(), QImage::Format_ARGB32);
  EXPECT_EQ(blank.Image().pixel(6, 2), 0u);  // fully transparent

  // A zero side is legal and gives an empty picture, while a negative side, colour type COLOR_RGB
  // or a depth of 16 throws.
  EXPECT_TRUE(TPNGObject::CreateBlank(COLOR_RGBALPHA, 8, 0, 5).Empty());
  EXPECT_THROW(TPNGObject::CreateBlank(COLOR_RGB, 8, 4, 4), std::invalid_argument);
  EXPECT_THROW(TPNGObject::CreateBlank(COLOR_RGBALPHA, 16, 4, 4), std::invalid_argument);
  EXPECT_THROW(TPNGObject::CreateBlank(COLOR_RGBALPHA, 8, -1, 4), std::invalid_argument);
}

TEST(TesselPngObject, AssignCopiesPixelsAndFiresOnlyTheTargetsEvent) {
  TPNGObject source(Filled(4, 2, qRgba(1, 2, 3, 4)));
  int sourceEvents = 0;
  source.OnChange = [&](TPNGObject&) { ++sourceEvents; };
  TPNGObject target;
  TPNGObject* sender = nullptr;
  int targetEvents = 0;
  target.OnChange = [&](TPNGObject& s) {
    sender = &s;
    ++targetEvents;
  };
  target.Assign(source);
  EXPECT_EQ(targetEvents, 1);
  EXPECT_EQ(sender, &target);
  EXPECT_EQ(sourceEvents, 0);
  EXPECT_EQ(target.Width(), 4);
  EXPECT_EQ(target.Image().pixel(3, 1), qRgba(1, 2, 3, 4));

  // The copy is independent of its source.
  target.AlphaScanline(0)[0] = 99;
  // QImage copies share their pixels until one is written, so the 99 must land in a detached
  // buffer and leave the source at alpha 4.
  EXPECT_EQ(qAlpha(source.Image().pixel(0, 0)), 4);

  target.Clear();
  EXPECT_TRUE(target.Empty());
  EXPECT_EQ(targetEvents, 2);
}

TEST(TesselPngObject, ColourTypesAndCreateAlpha) {
  struct Case {
    const char* name;
    QImage image;
    int type;
    int typeAfterCreateAlpha;
  };
  QImage palette(3, 3, QImage::Format_Indexed8);
  palette.setColorCount(2);
  palette.setColor(0, qRgba(255, 0, 0, 128));
  palette.setColor(1, qRgb(0, 0, 255));
  // Pixels use the opaque entry 1 while entry 0 is translucent, so the palette as a whole carries
  // alpha, and CreateAlpha still has to leave it a palette picture.
  palette.fill(1);
  const Case cases[] = {
      {"alpha", Filled(3, 3, qRgba(9, 8, 7, 6)), COLOR_RGBALPHA, COLOR_RGBALPHA},
      {"premultiplied", Filled(3, 3, 0x80402010, QImage::Format_ARGB32_Premultiplied),
       COLOR_RGBALPHA, COLOR_RGBALPHA},
      {"truecolour", Filled(3, 3, qRgb(9, 8, 7), QImage::Format_RGB888), COLOR_RGB,
       COLOR_RGBALPHA},
      {"grey", Filled(3, 3, 0, QImage::Format_Grayscale8), COLOR_GRAYSCALE, COLOR_RGBALPHA},
      {"palette", palette, COLOR_PALETTE, COLOR_PALETTE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TPNGObject png(c.image);
    EXPECT_EQ(png.ColorType(), c.type);
    EXPECT_EQ(static_cast<bool>(png.AlphaScanline(0)), c.type == COLOR_RGBALPHA);
    // Taken before CreateAlpha changes the picture in place. Both sides are converted to ARGB32
    // because QImage's == also compares formats, which differ once an RGB or grey picture gains
    // alpha.
    const QImage before = png.Image().convertToFormat(QImage::Format_ARGB32);
    png.CreateAlpha();
    EXPECT_EQ(png.ColorType(), c.typeAfterCreateAlpha);
    // Adding the channel never changes the look.
    EXPECT_EQ(png.Image().convertToFormat(QImage::Format_ARGB32), before);
  }
}

TEST(TesselPngObject, AlphaScanlineEditsAlphaOnly) {
  TPNGObject png(Filled(3, 2, qRgba(10, 20, 30, 200)));
  TAlphaScanline row = png.AlphaScanline(1);
  ASSERT_TRUE(row);
  EXPECT_EQ(row.Size(), 3);
  EXPECT_EQ(row[2], 200);
  row[2] = 7;
  EXPECT_EQ(png.Image().pixel(2, 1), qRgba(10, 20, 30, 7));
  EXPECT_EQ(png.Image().pixel(2, 0), qRgba(10, 20, 30, 200));
  // Row numbers run from 0 to Height() - 1, here 0 and 1; outside them the scanline tests false
  // instead of throwing.
  EXPECT_FALSE(png.AlphaScanline(2));
  EXPECT_FALSE(png.AlphaScanline(-1));
  TPNGObject empty;
  EXPECT_FALSE(empty.AlphaScanline(0));
}

TEST(TesselPngObject, DrawToPngScalesSlicesWithoutBleeding) {
  // Rows 0-1 red, rows 2-3 blue; the red slice scaled to 10 rows stays pure red.
  const QRgb red = qRgb(255, 0, 0), blue = qRgb(0, 0, 255);
  TPNGObject source(TwoBands(4, 4, 2, red, blue));
  TPNGObject dest = TPNGObject::CreateBlank(COLOR_RGBALPHA, 8, 4, 20);
  // The target rectangle comes before the source one. Both slices grow from 2 to 10 rows, so
  // target rows 9 and 10 meet at the colour change, where smoothing across the slice edge would
  // give purple.
  DrawToPng(source, dest, QRect(0, 0, 4, 10), QRect(0, 0, 4, 2));
  DrawToPng(source, dest, QRect(0, 10, 4, 10), QRect(0, 2, 4, 2));
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 4; ++x) ASSERT_EQ(dest.Image().pixel(x, y), y < 10 ? red : blue)
        << x << "," << y;
}

TEST(TesselPngObject, DrawToPngReplacesPixelsAlphaIncluded) {
  TPNGObject source(Filled(2, 2, qRgba(0, 255, 0, 60)));
  TPNGObject dest(Filled(6, 6, qRgb(255, 255, 255)));
  int events = 0;
  dest.OnChange = [&](TPNGObject&) { ++events; };
  // Destination not colour type 6 is converted; the write is clipped to the destination.
  DrawToPng(source, dest, QRect(4, 4, 4, 4), QRect(0, 0, 2, 2));
  EXPECT_EQ(dest.ColorType(), COLOR_RGBALPHA);
  // The target rectangle spans 4 to 7 but the picture ends at 5, so only a 2 x 2 corner is
  // written. Alpha 60 arrives as it was; blending over white would have given an opaque, paler
  // green.
  EXPECT_EQ(dest.Image().pixel(5, 5), qRgba(0, 255, 0, 60));
  EXPECT_EQ(dest.Image().pixel(4, 4), qRgba(0, 255, 0, 60));
  EXPECT_EQ(dest.Image().pixel(3, 3), qRgba(255, 255, 255, 255));
  EXPECT_EQ(events, 0);

  // Source pixels outside the source picture are transparent.
  DrawToPng(source, dest, QRect(0, 0, 2, 2), QRect(1, 1, 2, 2));
  // The source rectangle starts at the last source pixel: target (0, 0) gets it, while (1, 1) maps
  // to source (2, 2) outside, and its white is overwritten with transparency rather than kept.
  EXPECT_EQ(dest.Image().pixel(0, 0), qRgba(0, 255, 0, 60));
  EXPECT_EQ(qAlpha(dest.Image().pixel(1, 1)), 0);

  // Empty rectangles draw nothing.
  const QImage before = dest.Image();
  DrawToPng(source, dest, QRect(0, 0, 0, 3), QRect(0, 0, 2, 2));
  DrawToPng(source, dest, QRect(0, 0, 3, 3), QRect(0, 0, 2, -1));
  DrawToPng(TPNGObject(), dest, QRect(0, 0, 3, 3), QRect(0, 0, 2, 2));
  EXPECT_EQ(dest.Image(), before);
}

TEST(TesselPngObject, DrawBlendsAtNaturalSizeAndStretches) {
  TPNGObject png(Filled(2, 2, qRgba(255, 0, 0, 255)));
  QImage canvas = Filled(6, 6, qRgb(0, 0, 255), QImage::Format_RGB32);
  {
    QPainter p(&canvas);
    png.Draw(p, QRect(1, 1, 2, 2));
    TPNGObject clear(Filled(2, 2, qRgba(0, 255, 0, 0)));
    clear.Draw(p, QRect(4, 4, 2, 2));  // transparent: the canvas shows through
  }
  EXPECT_EQ(canvas.pixel(1, 1), qRgb(255, 0, 0));
  EXPECT_EQ(canvas.pixel(2, 2), qRgb(255, 0, 0));
  EXPECT_EQ(canvas.pixel(3, 3), qRgb(0, 0, 255));
  EXPECT_EQ(canvas.pixel(5, 5), qRgb(0, 0, 255));

  QImage big = Filled(8, 8, qRgb(0, 0, 0), QImage::Format_RGB32);
  {
    QPainter p(&big);
    png.Draw(p, QRect(0, 0, 8, 4));
  }
  // The 2 x 2 picture is stretched to 8 x 4, so row 3 is the last one covered and row 4 stays
  // black.
  EXPECT_EQ(big.pixel(7, 3), qRgb(255, 0, 0));
  EXPECT_EQ(big.pixel(7, 4), qRgb(0, 0, 0));
}

TEST(TesselPngObject, LoadFromFile) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string good = (dir.path() + "/good.png").toStdString();
  QImage palette(2, 2, QImage::Format_Indexed8);
  palette.setColorCount(1);
  palette.setColor(0, qRgba(1, 2, 3, 100));
  palette.fill(0);
  ASSERT_TRUE(palette.save(QString::fromStdString(good), "PNG"));
  const std::string text = (dir.path() + "/text.png").toStdString();
  {
    // Leaving the block closes the file, so the text is written out before it is loaded.
    QFile f(QString::fromStdString(text));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a picture");
  }

  // A known 5 x 5 start shows that a failed load leaves the old picture in place and fires
  // nothing.
  TPNGObject png(Filled(5, 5, qRgb(0, 0, 0)));
  int events = 0;
  png.OnChange = [&](TPNGObject&) { ++events; };
  for (const std::string& bad : {text, (dir.path() + "/missing.png").toStdString()}) {
    SCOPED_TRACE(bad);
    try {
      png.LoadFromFile(bad);
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(bad), std::string::npos) << e.what();
    }
    EXPECT_EQ(png.Width(), 5);
    EXPECT_EQ(events, 0);
  }

  png.LoadFromFile(good);
  EXPECT_EQ(events, 1);
  EXPECT_EQ(png.Width(), 2);
  EXPECT_EQ(png.ColorType(), COLOR_PALETTE);
  EXPECT_EQ(png.Image().pixel(1, 1), qRgba(1, 2, 3, 100));
}

}  // namespace
}  // namespace tessel
