/*
 * Pins down the value types that the controls build on: colour lookup, sets and sizes, fonts,
 * pictures and size limits. Where a class has an OnChange hook, a lambda counts its calls, so the
 * count tells real changes from repeated values. The counts build up within a test, so adding or
 * moving a setter call shifts the totals expected after it. The picture loading test writes its
 * input into a temporary directory.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QFont>
#include <QFontInfo>
#include <QImage>

#include <cstdio>
#include <string>

#include "common/Graphics.h"
#include "common/SizeConstraints.h"
#include "common/UITypes.h"

namespace corvell {
namespace {

TEST(Colors, SystemColoursResolveThroughTheFixedTable) {
  struct Case {
    TColor color;
    uint32_t rgb;
  } cases[] = {
      {clWindow, 0xFFFFFF},        {clBtnFace, 0xF0F0F0},
      {clInactiveBorder, 0xFCF7F4}, {clMenuBar, 0xF0F0F0},
      {cl3DDkShadow, 0x696969},     {clGradientActiveCaption, 0xEAD1B9},
      {clScrollBar, 0xC8C8C8},      {clSystemColor | 31, 0},  // past the table
      {clRed, 0x0000FF},            {TColor(0x12345678), 0x345678},  // high byte dropped
  };
  for (const Case& c : cases) EXPECT_EQ(ColorToRGB(c.color), c.rgb) << std::hex << c.color;
  // $00BBGGRR: the low byte is red.
  const QColor q = ColorToQColor(0x00332211);
  EXPECT_EQ(q.red(), 0x11);
  EXPECT_EQ(q.green(), 0x22);
  EXPECT_EQ(q.blue(), 0x33);
  EXPECT_EQ(q.alpha(), 255);
}

TEST(ValueTypes, SetsAndSizes) {
  TSides s{sdTop, sdLeft};
  EXPECT_TRUE(s.Contains(sdTop));
  EXPECT_FALSE(s.Contains(sdRight));
  s.Include(sdRight).Exclude(sdTop);
  EXPECT_EQ(s, (TSides{sdLeft, sdRight}));
  EXPECT_TRUE((s - TSides{sdLeft, sdRight}).Empty());
  EXPECT_EQ(AllSides.Bits(), 0xFu);
  EXPECT_EQ(UISize(-5), 0);
  EXPECT_EQ(UISize(7), 7);
  // 2^40 does not fit in 32 bits, so the size stops at INT32_MAX. The cast comes before the shift
  // because shifting a plain int by 40 is undefined.
  EXPECT_EQ(UISize(int64_t(1) << 40), INT32_MAX);
}

TEST(Font, DefaultsAndTheLinkOfSizeAndHeight) {
  TFont f;
  EXPECT_EQ(f.Name(), "宋体");
  EXPECT_EQ(f.Size(), 9);
  EXPECT_EQ(f.Height(), -12);
  EXPECT_EQ(f.Color(), clWindowText);
  EXPECT_TRUE(f.Style().Empty());
  EXPECT_EQ(f.Pitch(), fpDefault);
  EXPECT_EQ(f.Charset(), DEFAULT_CHARSET);

  // Height is minus the pixel size at 96 dpi, rounded to nearest: 14 points give 14 * 96 / 72 =
  // 18.67, so -19. Size has to come back unchanged, although 13 * 72 / 96 is 9.75 and not 10.
  struct Case {
    int size, height;
  } cases[] = {{9, -12}, {10, -13}, {12, -16}, {14, -19}, {1, -1}};
  for (const Case& c : cases) {
    f.SetSize(c.size);
    EXPECT_EQ(f.Height(), c.height) << c.size;
    EXPECT_EQ(f.Size(), c.size) << c.size;
  }
  // No whole point size gives 14 pixels (10 gives 13, 11 gives 15), so a height rebuilt from Size
  // would miss it.
  f.SetHeight(-14);  // a height set in pixels is kept as it is
  EXPECT_EQ(f.Height(), -14);
  EXPECT_EQ(f.ToQFont().pixelSize(), 14);
}

TEST(Font, NotifiesRealChangesOnlyAndAssignOnce) {
  TFont f;
  int changes = 0;
  TObject* sender = nullptr;
  f.OnChange = [&](TObject* s) {
    ++changes;
    sender = s;
  };
  f.SetName("宋体");
  f.SetSize(9);
  f.SetColor(clWindowText);
  f.SetName("");  // ignored
  EXPECT_EQ(changes, 0);
  f.SetColor(clRed);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(sender, &f);

  TFont src;
  src.SetName("微软雅黑");
  src.SetSize(12);
  src.SetStyle({fsBold, fsUnderline});
  src.SetPitch(fpFixed);
  src.SetCharset(GB2312_CHARSET);
  changes = 0;
  // The false keeps f's charset. The colour is still copied: f was red and now has the default of
  // src. Five properties change in one notification.
  f.Assign(src, false);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(f.Name(), "微软雅黑");
  EXPECT_EQ(f.Height(), src.Height());
  EXPECT_EQ(f.Style(), src.Style());
  EXPECT_EQ(f.Pitch(), fpFixed);
  EXPECT_EQ(f.Color(), clWindowText);
  EXPECT_EQ(f.Charset(), DEFAULT_CHARSET);
  // Just the charset still differs, which is enough for one more call.
  f.Assign(src);
  EXPECT_EQ(changes, 2);
  EXPECT_TRUE(f.SameAs(src));
  f.Assign(src);  // nothing differs any more
  EXPECT_EQ(changes, 2);
}

TEST(Font, QtFontUsesPixelSizeStyleAndTheInstalledFamilies) {
  TFont f;
  f.SetName("微软雅黑");
  f.SetSize(10);
  f.SetStyle({fsBold, fsItalic, fsUnderline, fsStrikeOut});
  QFont q = f.ToQFont();
  EXPECT_EQ(q.pixelSize(), 13);  // round(10 * 96 / 72)
  EXPECT_TRUE(q.bold());
  EXPECT_TRUE(q.italic());
  EXPECT_TRUE(q.underline());
  EXPECT_TRUE(q.strikeOut());
  // QFontInfo reports the family that Qt matched, not the one asked for, so both replacement
  // families must be installed for this test.
  EXPECT_EQ(QFontInfo(q).family(), QStringLiteral("WenQuanYi Micro Hei"));

  f.SetName("宋体");
  EXPECT_EQ(QFontInfo(f.ToQFont()).family(), QStringLiteral("Noto Serif CJK SC"));
}

class PictureTest : public ::testing::Test {
 protected:
  std::string Path(const char* name) const { return dir_.filePath(name).toStdString(); }
  QTemporaryDir dir_;
};

TEST_F(PictureTest, LoadsFilesAndReportsUnreadableOnesClearly) {
  TPicture p;
  EXPECT_TRUE(p.Empty());
  int changes = 0;
  p.OnChange = [&](TObject*) { ++changes; };

  QImage rgb(5, 3, QImage::Format_RGB32);
  rgb.fill(Qt::red);
  ASSERT_TRUE(rgb.save(QString::fromStdString(Path("red.bmp"))));
  p.LoadFromFile(Path("red.bmp"));
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(p.Width(), 5);
  EXPECT_EQ(p.Height(), 3);
  // The loaded image is held as ARGB32 even for a file without alpha, so HasAlpha cannot be read
  // off the format.
  EXPECT_FALSE(p.HasAlpha());
  EXPECT_EQ(p.Image().format(), QImage::Format_ARGB32);

  QImage argb(4, 4, QImage::Format_ARGB32);
  argb.fill(Qt::transparent);
  ASSERT_TRUE(argb.save(QString::fromStdString(Path("clear.png"))));
  p.LoadFromFile(Path("clear.png"));
  EXPECT_TRUE(p.HasAlpha());

  for (const char* bad : {"missing.png", "junk.png"}) {
    if (std::string(bad) == "junk.png") {
      FILE* f = fopen(Path(bad).c_str(), "wb");
      fputs("not a picture", f);
      fclose(f);
    }
    try {
      p.LoadFromFile(Path(bad));
      FAIL() << bad;
    } catch (const EPictureError& e) {
      EXPECT_NE(std::string(e.what()).find(Path(bad)), std::string::npos) << e.what();
    }
    EXPECT_EQ(p.Width(), 4) << "the picture is kept";
  }
  // Two good loads were counted; the two failed ones did not notify.
  EXPECT_EQ(changes, 2);
}

TEST(Picture, TransparentOnlyMattersWithoutAlpha) {
  // A 3 x 2 picture without alpha: bottom-left (0, 1) is blue, so every blue pixel clears.
  QImage opaque(3, 2, QImage::Format_RGB32);
  opaque.fill(Qt::blue);
  opaque.setPixelColor(1, 0, Qt::red);
  TPicture p;
  p.SetImage(opaque);
  EXPECT_EQ(qAlpha(p.DrawImage().pixel(0, 0)), 255);
  int changes = 0;
  p.OnChange = [&](TObject*) { ++changes; };
  p.SetTransparent(true);
  p.SetTransparent(true);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(qAlpha(p.DrawImage().pixel(0, 0)), 0);
  EXPECT_EQ(qAlpha(p.DrawImage().pixel(2, 1)), 0);
  EXPECT_EQ(p.DrawImage().pixel(1, 0), QColor(Qt::red).rgba());

  // With alpha the picture's own alpha counts, Transparent or not.
  QImage alpha(3, 2, QImage::Format_ARGB32);
  alpha.fill(QColor(0, 0, 255, 128));
  p.SetImage(alpha);
  // Pixel (0, 1) is the one that would pick the clear colour, so 128 instead of 0 shows that the
  // colour rule was not applied.
  for (bool t : {true, false}) {
    p.SetTransparent(t);
    EXPECT_EQ(qAlpha(p.DrawImage().pixel(0, 1)), 128) << t;
  }

  TPicture copy;
  copy.Assign(p);
  EXPECT_EQ(copy.Width(), 3);
  EXPECT_TRUE(copy.HasAlpha());
  copy.Clear();
  EXPECT_TRUE(copy.Empty());
  EXPECT_FALSE(p.Empty());
}

// Six calls count: minimum height 50, maximum 30, minimum width 10, maximum 20, minimum 40, and
// maximum height -3 stored as 0. A setter that also moves the other limit notifies once, and the
// repeated maximum width of 40 changes nothing.
TEST(SizeConstraints, LimitsFollowEachOtherAndNotifyRealChanges) {
  TSizeConstraints c;
  int changes = 0;
  c.OnChange = [&](TObject*) { ++changes; };
  c.SetMinHeight(50);
  c.SetMaxHeight(30);  // lowers the minimum
  EXPECT_EQ(c.MinHeight(), 30);
  c.SetMinWidth(10);
  c.SetMaxWidth(20);
  c.SetMinWidth(40);  // raises the maximum
  EXPECT_EQ(c.MaxWidth(), 40);
  c.SetMaxWidth(40);
  c.SetMaxHeight(-3);
  EXPECT_EQ(c.MaxHeight(), 0);
  EXPECT_EQ(changes, 6);
}

}  // namespace
}  // namespace corvell
