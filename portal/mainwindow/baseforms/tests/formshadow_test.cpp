/*
 * Checks the shadow's pixels first and then how the shadow window follows a form. The bitmap tests
 * compare single pixels with values worked out by hand or read from the template, and need no
 * window. The follow tests share a fixture that shows a frameless dialog with an active shadow.
 * Since the shadow reacts through timers, they poll for the expected rectangle instead of checking
 * it straight after a change.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QTest>

#include <memory>

#include "baseforms/formshadow.h"
#include "baseforms/shadowbitmaps.h"

namespace corvell {
namespace {

using namespace corvell::shadow;

// Needed by the follow tests only, as plain QImage work runs without an application object. The
// arguments are static because QApplication goes on referring to them.
void EnsureApp() {
  static int argc = 1;
  static char name[] = "formshadow_tests";
  static char* argv[] = {name, nullptr};
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (!QApplication::instance()) new QApplication(argc, argv);
}

QRgb Px(const QImage& image, int x, int y) { return image.pixel(x, y); }

TEST(ShadowBitmaps, PremultiplyTable) {
  struct Row {
    int i, j, want;
  };
  // The products are cut, not rounded: 200 * 100 / 255 is 78.4 and gives 78, and 1 * 254 / 255
  // gives 0.
  for (const Row& r : {Row{255, 255, 255}, Row{128, 255, 128}, Row{255, 1, 1}, Row{1, 254, 0}, Row{0, 200, 0},
                       Row{200, 100, 78}})
    EXPECT_EQ(Premultiply(r.i, r.j), r.want) << r.i << "," << r.j;
}

TEST(ShadowBitmaps, OneBlurPassAveragesTheDiagonalsInPlace) {
  QImage image(5, 5, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x) {
      // The values run from 0 to 240 and so fit a byte. Green gets half of the others, which would
      // reveal a mix-up of channels, and alpha 255 keeps premultiplied storage from altering the
      // colours.
      const int g = (x + 5 * y) * 10;
      image.setPixel(x, y, qRgba(g, g / 2, g, 255));
    }
  BlurPass(image, 1);
  // Worked by hand: clamped neighbours, earlier results of the same pass reused.
  struct Row {
    int x, y, blue, green;
  };
  // Pixel (0,0) averages 0, 10, 50 and 60 to 30. Pixel (1,0) already reads that 30: (30 + 20 + 50
  // + 70) / 4 = 42. A pass that wrote into a second image would give 35 there.
  for (const Row& r : {Row{0, 0, 30, 15}, Row{1, 0, 42, 21}, Row{2, 0, 53, 26}, Row{0, 1, 70, 35}, Row{1, 1, 75, 37}}) {
    EXPECT_EQ(qBlue(Px(image, r.x, r.y)), r.blue) << r.x << "," << r.y;
    EXPECT_EQ(qRed(Px(image, r.x, r.y)), r.blue) << r.x << "," << r.y;
    EXPECT_EQ(qGreen(Px(image, r.x, r.y)), r.green) << r.x << "," << r.y;
    EXPECT_EQ(qAlpha(Px(image, r.x, r.y)), 255);
  }
}

TEST(ShadowBitmaps, TemplateRingIsTheBlurredEdgeInTheShadowColour) {
  const std::uint32_t colour = 0x00336699;  // $00BBGGRR
  const QImage t = BuildTemplate(colour, 2);
  ASSERT_EQ(t.size(), QSize(kTemplateSize, kTemplateSize));
  EXPECT_EQ(t.format(), QImage::Format_ARGB32_Premultiplied);
  struct Row {
    int x, y, alpha;
  };
  // The left and top edges differ because the passes work in place from the top down. At the top,
  // pass 1 leaves 127 in row 15 and 223 in row 17; pass 2 turns row 13 into 63 and row 15 into (63
  // + 223) / 2 = 143.
  for (const Row& r : {Row{0, 67, 0}, Row{15, 67, 116}, Row{67, 15, 143}}) {
    const QRgb p = Px(t, r.x, r.y);
    EXPECT_EQ(qAlpha(p), r.alpha) << r.x << "," << r.y;
    EXPECT_EQ(qRed(p), Premultiply(0x99, r.alpha));
    EXPECT_EQ(qGreen(p), Premultiply(0x66, r.alpha));
    EXPECT_EQ(qBlue(p), Premultiply(0x33, r.alpha));
  }
  EXPECT_EQ(Px(t, 67, 67), 0u);    // inside the ring: transparent
  EXPECT_NE(qAlpha(Px(t, 67, 16)), 0);  // row 16 still belongs to the ring
  EXPECT_EQ(Px(t, 67, 17), 0u);
}

TEST(ShadowBitmaps, NineSliceAroundAForm) {
  const QImage t = BuildTemplate(0, 2);
  const QImage s = BuildRectShadow(t, 200, 150);
  ASSERT_EQ(s.size(), QSize(232, 182));
  const int W = 232, H = 182, n = kTemplateSize;
  // Column 100 lies beyond the 32-pixel corners, so it repeats template column 65. Positions near
  // the right and bottom are matched by their distance from the far edge, as 179 of 182 matches
  // 132 of 135.
  EXPECT_EQ(Px(s, 100, 5), Px(t, 65, 5));                  // top band
  EXPECT_EQ(Px(s, 100, H - 3), Px(t, 65, n - 3));          // bottom band
  EXPECT_EQ(Px(s, 7, 90), Px(t, 7, 65));                   // left band
  EXPECT_EQ(Px(s, W - 2, 90), Px(t, n - 2, 65));           // right band
  EXPECT_EQ(Px(s, 3, 4), Px(t, 3, 4));                     // corners
  EXPECT_EQ(Px(s, W - 3, 4), Px(t, n - 3, 4));
  EXPECT_EQ(Px(s, 3, H - 4), Px(t, 3, n - 4));
  EXPECT_EQ(Px(s, W - 3, H - 4), Px(t, n - 3, n - 4));
  EXPECT_EQ(Px(s, 116, 91), 0u);                           // under the form: transparent
  EXPECT_NE(qAlpha(Px(s, 100, 14)), 0);
  EXPECT_EQ(Px(s, 100, 14), Px(t, 65, 14));
}

// A 62-pixel side is shorter than two 32-pixel corners, so no band fits. The right and lower
// corners start at 62 - 32 = 30, and rows and columns 30 and 31 belong to two corners.
TEST(ShadowBitmaps, ASmallFormGetsCornersOnly) {
  const QImage t = BuildTemplate(0, 2);
  const QImage s = BuildRectShadow(t, 30, 30);
  ASSERT_EQ(s.size(), QSize(62, 62));
  // What the four corners alone give, drawn in their order.
  QImage want(62, 62, QImage::Format_ARGB32_Premultiplied);
  want.fill(Qt::transparent);
  const int n = kTemplateSize;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      want.setPixel(x, y, Px(t, x, y));
      want.setPixel(30 + x, y, Px(t, n - 32 + x, y));
      want.setPixel(x, 30 + y, Px(t, x, n - 32 + y));
      want.setPixel(30 + x, 30 + y, Px(t, n - 32 + x, n - 32 + y));
    }
  EXPECT_EQ(s, want);
}

TEST(ShadowBitmaps, FormPictureIsWrittenOpaqueUnderTheForm) {
  QImage s = BuildRectShadow(BuildTemplate(0, 2), 40, 40);
  QImage form(40, 40, QImage::Format_ARGB32);
  // Alpha 0 in the unpremultiplied format keeps the colour values, so the test shows that the
  // picture's own alpha is ignored.
  form.fill(qRgba(10, 20, 30, 0));
  ComposeFormImage(form, s);
  EXPECT_EQ(Px(s, 16, 16), qRgba(10, 20, 30, 255));
  // The 40-pixel picture covers 16 to 55 in both directions; 55 is its last pixel and 56 is shadow
  // again.
  EXPECT_EQ(Px(s, 55, 55), qRgba(10, 20, 30, 255));
  EXPECT_NE(Px(s, 56, 56), qRgba(10, 20, 30, 255));
}

// ---- following a form ----

class ShadowFollowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { EnsureApp(); }
  void SetUp() override {
    form = std::make_unique<QDialog>(nullptr, Qt::Dialog | Qt::FramelessWindowHint);
    form->setGeometry(100, 100, 300, 200);
    shadow = new TFormShadow(form.get());
    form->show();
    shadow->SetActive(true);
  }
  // The form does not own the shadow, so both are freed here. The shadow goes first, and resetting
  // a form that a test has already ended does nothing.
  void TearDown() override {
    delete shadow;
    form.reset();
  }
  bool WaitShadowAt(const QRect& r) {
    return QTest::qWaitFor([&] { return shadow->isVisible() && shadow->geometry() == r; }, 3000);
  }
  std::unique_ptr<QDialog> form;
  TFormShadow* shadow = nullptr;
};

TEST_F(ShadowFollowTest, FollowsMovesAndOffsetWithoutRebuilding) {
  EXPECT_FALSE(shadow->Active());  // becomes active after 20 ms
  // 100 - 16 = 84 for the position, and 300 + 32 by 200 + 32 for the size.
  ASSERT_TRUE(WaitShadowAt(QRect(84, 84, 332, 232)));
  EXPECT_EQ(shadow->BuildCount(), 1);
  EXPECT_EQ(shadow->LastWidth(), 300);
  EXPECT_EQ(shadow->LastHeight(), 200);
  form->move(150, 120);
  ASSERT_TRUE(WaitShadowAt(QRect(134, 104, 332, 232)));
  EXPECT_EQ(shadow->BuildCount(), 1);  // a move builds nothing
  shadow->SetOffset(4);
  // The offset shifts both coordinates by 4 and leaves the size alone.
  ASSERT_TRUE(WaitShadowAt(QRect(138, 108, 332, 232)));
  form->resize(320, 210);
  ASSERT_TRUE(WaitShadowAt(QRect(138, 108, 352, 242)));
  // The second build comes from the new size; the count also shows that the offset change built
  // nothing.
  EXPECT_EQ(shadow->BuildCount(), 2);
  // The form's picture comes under the form after the repaint delay.
  EXPECT_TRUE(QTest::qWaitFor([&] { return shadow->FormImage().size() == QSize(320, 210); }, 3000));
}

TEST_F(ShadowFollowTest, HidesForMinimiseAndMaximiseAndWithTheForm) {
  ASSERT_TRUE(WaitShadowAt(QRect(84, 84, 332, 232)));
  form->showMinimized();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !shadow->isVisible(); }, 3000));
  form->showNormal();
  // The geometry is set again so that the expected rectangle doesn't depend on what showNormal
  // restored.
  form->setGeometry(100, 100, 300, 200);
  ASSERT_TRUE(WaitShadowAt(QRect(84, 84, 332, 232)));
  form->showMaximized();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !shadow->isVisible(); }, 3000));
  form->showNormal();
  form->setGeometry(100, 100, 300, 200);
  ASSERT_TRUE(WaitShadowAt(QRect(84, 84, 332, 232)));
  form->hide();
  EXPECT_FALSE(shadow->isVisible());
  form->show();
  ASSERT_TRUE(WaitShadowAt(QRect(84, 84, 332, 232)));
  shadow->SetActive(false);
  EXPECT_FALSE(shadow->isVisible());
}

TEST_F(ShadowFollowTest, TheFormsEndHidesAndDetaches) {
  ASSERT_TRUE(WaitShadowAt(QRect(84, 84, 332, 232)));
  form.reset();
  EXPECT_FALSE(shadow->isVisible());
  // The shadow outlives its form here and must drop its pointer to it.
  EXPECT_EQ(shadow->Form(), nullptr);
}

TEST_F(ShadowFollowTest, DetachingStopsFollowing) {
  ASSERT_TRUE(WaitShadowAt(QRect(84, 84, 332, 232)));
  shadow->SetForm(nullptr);
  EXPECT_FALSE(shadow->isVisible());
  form->move(10, 10);
  EXPECT_FALSE(shadow->isVisible());
  EXPECT_EQ(shadow->BuildCount(), 1);
}

}  // namespace
}  // namespace corvell
