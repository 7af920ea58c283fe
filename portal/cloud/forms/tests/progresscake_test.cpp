/*
 * Checks what the progress cake draws and when it draws, by reading pixels from the image its
 * window keeps. Each fixture test drives a cake of its own through SetProgress and the setters,
 * then samples the result through Frame(). The sampled coordinates are fixed numbers that assume
 * the 500 by 300 frame and the default diameter of 200, with the ring centred at (250, 110). The
 * last test uses the process-wide cake and ring provider instead, so it clears the provider when
 * it ends.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>

#include <cmath>
#include <numbers>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "forms/cakelayout.h"
#include "forms/frmprogresscake.h"
#include "forms/progresscake.h"

namespace corvell::cloud {
namespace {

// The application is made once and kept until the process ends, as Qt allows only one at a time.
// argc and argv are static because QApplication refers to them for as long as it lives.
void EnsureApp() {
  static int argc = 1;
  static char name[] = "cloud_forms_tests";
  static char* argv[] = {name, nullptr};
  // The platform is read when the application is constructed, so it must be set first; a value
  // already in the environment wins.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (!QApplication::instance()) new QApplication(argc, argv);
}

class ProgressCakeTest : public testing::Test {
 protected:
  void SetUp() override {
    EnsureApp();
    cake = std::make_unique<TProgressCake>();
  }
  const QImage& Frame() const { return cake->Window()->Frame(); }
  std::unique_ptr<TProgressCake> cake;
};

// The pixel on the band's middle circle, degrees clockwise from twelve o'clock.
QRgb BandPixel(const QImage& image, double degrees) {
  // Image y grows downwards, so the cosine is subtracted. For 45 degrees the offsets are about
  // 56.57 each way, giving pixel (306, 53), up and to the right of the centre.
  const double a = degrees * std::numbers::pi / 180;
  return image.pixel(int(250 + 80 * std::sin(a)), int(110 - 80 * std::cos(a)));
}

// The tolerance applies to each colour channel separately, while alpha must be exactly 255: a
// translucent pixel never matches, whatever its colour.
bool Near(QRgb got, int r, int g, int b, int tolerance = 3) {
  return std::abs(qRed(got) - r) <= tolerance && std::abs(qGreen(got) - g) <= tolerance &&
         std::abs(qBlue(got) - b) <= tolerance && qAlpha(got) == 255;
}

std::string Hex(QRgb c) {
  char buf[16];
  // QRgb prints as alpha, red, green, blue, so opaque blue reads #FF0000FF.
  std::snprintf(buf, sizeof buf, "#%08X", c);
  return buf;
}

TEST_F(ProgressCakeTest, StartsWithTheDefaultsAndAHiddenWindow) {
  EXPECT_EQ(cake->Percent(), 0);
  EXPECT_EQ(cake->Diameter(), 200);
  EXPECT_EQ(cake->PercentFontSize(), 55);
  EXPECT_EQ(cake->Suffix(), "%");
  EXPECT_EQ(cake->Prefix(), "");
  EXPECT_EQ(cake->Caption(), "");
  EXPECT_EQ(cake->CaptionFontSize(), 16);
  EXPECT_EQ(cake->FirstColor(), CakeRGB(65, 186, 99));
  EXPECT_EQ(cake->SecondColor(), CakeRGB(100, 200, 50));
  EXPECT_EQ(cake->KnobColor(), CakeRGB(25, 212, 32));
  EXPECT_FALSE(cake->ShowCaption());
  // The window exists as soon as the cake does, but stays hidden until the first SetProgress.
  ASSERT_NE(cake->Window(), nullptr);
  EXPECT_FALSE(cake->Window()->isVisible());
}

TEST_F(ProgressCakeTest, WindowIsAFramelessTopMostTranslucentToolWindowInTheMiddle) {
  TfrmProgressCake* w = cake->Window();
  EXPECT_EQ(w->windowTitle(), QString::fromUtf8("进度饼"));
  EXPECT_TRUE(w->windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_TRUE(w->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_EQ(w->windowType(), Qt::Tool);
  EXPECT_TRUE(w->testAttribute(Qt::WA_TranslucentBackground));
  EXPECT_TRUE(w->testAttribute(Qt::WA_ShowWithoutActivating));

  cake->SetProgress(10, "正在备份");
  ASSERT_TRUE(w->isVisible());
  EXPECT_EQ(w->size(), QSize(500, 300));
  EXPECT_EQ(Frame().size(), QSize(500, 300));
  EXPECT_EQ(Frame().format(), QImage::Format_ARGB32_Premultiplied);
  const QRect area = w->screen()->availableGeometry();
  // QRect::center() rounds down to whole pixels (a width of 500 starting at 0 has its centre at
  // 249), so one pixel of difference is allowed.
  EXPECT_LE(std::abs(w->geometry().center().x() - area.center().x()), 1);
  EXPECT_LE(std::abs(w->geometry().center().y() - area.center().y()), 1);
  EXPECT_EQ(qAlpha(Frame().pixel(2, 2)), 0);  // outside the ring: transparent

  cake->Hide();
  EXPECT_FALSE(w->isVisible());
  cake->SetProgress(20, "正在备份");
  EXPECT_TRUE(w->isVisible());
}

TEST_F(ProgressCakeTest, PercentIsClampedAndShownAsClamped) {
  struct Row {
    int in, shown;
  };
  // Two separate cakes get the raw and the clamped value. Comparing whole frames also covers the
  // drawn number and the sector, not just Percent().
  for (const Row& r : {Row{-5, 0}, Row{130, 100}, Row{37, 37}}) {
    SCOPED_TRACE(r.in);
    TProgressCake got, want;
    got.SetProgress(r.in, "x");
    want.SetProgress(r.shown, "x");
    EXPECT_EQ(got.Percent(), r.shown);
    EXPECT_EQ(got.Window()->Frame(), want.Window()->Frame());
  }
  cake->SetPercent(-1);
  EXPECT_EQ(cake->Percent(), 0);
  cake->SetPercent(101);
  EXPECT_EQ(cake->Percent(), 100);
}

TEST_F(ProgressCakeTest, DrawsAgainOnlyWhenPercentOrCaptionChanged) {
  cake->SetProgress(40, "正在备份");
  ASSERT_TRUE(cake->Window()->isVisible());
  struct Row {
    int percent;
    const char* caption;
    int renders;
  };
  // The rows build on each other: each count is the rise since the row before. 141 is clamped to
  // 100, which differs from 41 and draws once; the 100 after it changes nothing. The last row
  // changes percent and caption together and counts two drawings, one for each.
  const Row rows[] = {
      {40, "正在备份", 0},
      {41, "正在备份", 1},
      {141, "正在备份", 1},  // 100
      {100, "正在备份", 0},
      {100, "正在恢复", 1},
      {5, "", 2},
  };
  for (const Row& r : rows) {
    const int before = cake->RenderCount();
    cake->SetProgress(r.percent, r.caption);
    EXPECT_EQ(cake->RenderCount() - before, r.renders) << r.percent << " " << r.caption;
  }
  // Colours and the caption switch are stored for the next drawing, not drawn at once.
  const int before = cake->RenderCount();
  cake->SetFirstColor(CakeRGB(1, 2, 3));
  cake->SetShowCaption(true);
  EXPECT_EQ(cake->RenderCount(), before);
  // Showing the window draws it.
  cake->Hide();
  // Percent 5 and the empty caption are already set, so the one drawing counted here comes from
  // showing the window again.
  cake->SetProgress(5, "");
  EXPECT_EQ(cake->RenderCount(), before + 1);
}

TEST_F(ProgressCakeTest, SectorRunsClockwiseFromTwelve) {
  // A quarter is 90 degrees, so 45 lies inside the sector and 135 outside. 315 would be filled if
  // the sector ran anticlockwise. The empty band is grey 233.
  cake->SetProgress(25, "");
  const QImage& f = Frame();
  EXPECT_FALSE(Near(BandPixel(f, 45), 233, 233, 233, 10)) << Hex(BandPixel(f, 45));
  EXPECT_TRUE(Near(BandPixel(f, 135), 233, 233, 233)) << Hex(BandPixel(f, 135));
  EXPECT_TRUE(Near(BandPixel(f, 315), 233, 233, 233)) << Hex(BandPixel(f, 315));
  // The inner disc is white at the top.
  EXPECT_TRUE(Near(f.pixel(250, 52), 255, 255, 255)) << Hex(f.pixel(250, 52));
  // At 0 nothing of the band is filled.
  cake->SetProgress(0, "");
  EXPECT_TRUE(Near(BandPixel(Frame(), 45), 233, 233, 233)) << Hex(BandPixel(Frame(), 45));
}

TEST_F(ProgressCakeTest, EndKnobRimTakesTheKnobColourOnlyWhenFull) {
  const TCakeColor knob = cake->KnobColor();
  struct Row {
    int percent;
    bool rimIsKnob;
  };
  for (const Row& r : {Row{100, true}, Row{50, false}}) {
    SCOPED_TRACE(r.percent);
    cake->SetProgress(r.percent, "");
    // The layout is computed from the same size, diameter and percent as the frame, so the end
    // knob is sampled where it was drawn.
    const TCakeLayout l = CakeLayout(500, 300, 200, r.percent);
    const int x = int(l.endKnob.CentreX()), top = int(l.endKnob.y);
    // One pixel below the knob's top edge lies in its rim; the knob's centre lies in its core.
    const QRgb rim = Frame().pixel(x, top + 1);
    const QRgb core = Frame().pixel(x, int(l.endKnob.CentreY()));
    EXPECT_TRUE(Near(core, CakeRed(knob), CakeGreen(knob), CakeBlue(knob))) << Hex(core);
    if (r.rimIsKnob)
      EXPECT_TRUE(Near(rim, CakeRed(knob), CakeGreen(knob), CakeBlue(knob))) << Hex(rim);
    else
      EXPECT_TRUE(Near(rim, 255, 255, 255)) << Hex(rim);
  }
  // The start knob: a white rim around the first colour.
  cake->SetProgress(50, "");
  // The start knob sits at twelve o'clock on the band's middle circle, 110 - 80 = 30, and y 21
  // falls in its rim. At 50 percent the end knob is on the opposite side and does not cover it.
  EXPECT_TRUE(Near(Frame().pixel(250, 21), 255, 255, 255)) << Hex(Frame().pixel(250, 21));
  EXPECT_TRUE(Near(Frame().pixel(250, 30), 65, 186, 99)) << Hex(Frame().pixel(250, 30));
}

TEST_F(ProgressCakeTest, NewFirstColourShowsInTheSectorAtTheNextDrawing) {
  cake->SetProgress(50, "");
  const QRgb before = BandPixel(Frame(), 30);
  EXPECT_GT(qGreen(before), 150) << Hex(before);
  cake->SetFirstColor(CakeRGB(0, 0, 255));
  EXPECT_EQ(BandPixel(Frame(), 30), before);  // stored only
  // The percent has to change here: the same percent and caption would not draw again, and the new
  // colour would stay unseen.
  cake->SetProgress(60, "");
  const QRgb after = BandPixel(Frame(), 30);
  // Near the top the vertical gradient is mostly the first colour.
  EXPECT_GT(qBlue(after), 200) << Hex(after);
  EXPECT_LT(qRed(after), 40) << Hex(after);
  EXPECT_TRUE(Near(Frame().pixel(250, 30), 0, 0, 255)) << "start knob core";
}

// The longest run of box pixels (black at alpha 90) in the caption strip's middle row.
int LongestBoxRun(const QImage& frame) {
  const int y = 250;
  int best = 0, run = 0;
  for (int x = 0; x < frame.width(); ++x) {
    const QRgb c = frame.pixel(x, y);
    // Any other pixel, such as one of the caption's glyphs, sets the run back to 0, so this
    // measures the longest unbroken stretch and not the total.
    run = (qAlpha(c) == 90 && qRed(c) == 0 && qGreen(c) == 0 && qBlue(c) == 0) ? run + 1 : 0;
    best = std::max(best, run);
  }
  return best;
}

bool AnyVisible(const QImage& frame, int y0, int y1) {
  for (int y = y0; y < y1; ++y)
    for (int x = 0; x < frame.width(); ++x)
      if (qAlpha(frame.pixel(x, y)) != 0) return true;
  return false;
}

TEST_F(ProgressCakeTest, CaptionBoxOnlyWithShowCaptionAndACaption) {
  struct Row {
    bool show;
    const char* caption;
    bool box;
    bool text;
  };
  const Row rows[] = {
      {false, "正在备份数据", false, true},
      {true, "", false, false},
      {false, "", false, false},
      {true, "正在备份数据", true, true},
  };
  // Each row gets a new percent, because SetShowCaption alone draws nothing and the frame would
  // still be the previous row's.
  int percent = 10;
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.show << " '" << r.caption << "'");
    cake->SetShowCaption(r.show);
    cake->SetProgress(++percent, r.caption);
    const QImage& f = Frame();
    const int run = LongestBoxRun(f);
    if (r.box)
      EXPECT_GE(run, 15);
    else
      EXPECT_LT(run, 3);
    // The ring ends at y 110 + 100 = 210, so anything visible from 215 down belongs to the
    // caption.
    EXPECT_EQ(AnyVisible(f, 215, 300), r.text);
  }
  // With the box the caption is white on it.
  bool white = false;
  // This reads the frame left by the last row, so the row with both the box and the text must stay
  // last in the table.
  for (int y = 225; y < 280 && !white; ++y)
    for (int x = 0; x < 500 && !white; ++x) {
      const QRgb c = Frame().pixel(x, y);
      white = qAlpha(c) >= 200 && qRed(c) >= 200 && qGreen(c) >= 200 && qBlue(c) >= 200;
    }
  EXPECT_TRUE(white);
}

TEST_F(ProgressCakeTest, PercentTextIsDrawnInGrey) {
  cake->SetProgress(88, "");
  bool grey = false;
  // The search covers the middle of the ring. With tolerance 0 one fully covered glyph pixel is
  // enough, while blended edge pixels do not count.
  for (int y = 60; y < 160 && !grey; ++y)
    for (int x = 200; x < 300 && !grey; ++x) grey = Near(Frame().pixel(x, y), 104, 104, 104, 0);
  EXPECT_TRUE(grey);
}

TEST_F(ProgressCakeTest, OutlivesItsWindow) {
  // The cake must notice that its window is gone: Window() turns null, and later calls still store
  // their values without a window to draw in.
  delete cake->Window();
  EXPECT_EQ(cake->Window(), nullptr);
  cake->SetProgress(70, "x");
  cake->Hide();
  EXPECT_EQ(cake->Percent(), 70);
  EXPECT_EQ(cake->Caption(), "x");
}

TEST(ProgressCake, OnePerProcessReachedThroughTheRing) {
  EnsureApp();
  TProgressCake& cake = ProgressCake();
  EXPECT_EQ(&ProgressCake(), &cake);
  // With no provider the ring is some other object; only UseProgressCake makes the process-wide
  // cake the one that reports reach.
  SetProgressRingProvider(nullptr);
  EXPECT_NE(static_cast<IProgressRing*>(&cake), &ProgressRing());
  UseProgressCake();
  EXPECT_EQ(static_cast<IProgressRing*>(&cake), &ProgressRing());
  ProgressRing().SetProgress(33, "正在恢复");
  EXPECT_EQ(cake.Percent(), 33);
  EXPECT_TRUE(cake.Window()->isVisible());
  ProgressRing().Hide();
  EXPECT_FALSE(cake.Window()->isVisible());
  // The provider is shared by the whole process, so it is removed again for the tests that follow.
  SetProgressRingProvider(nullptr);
}

}  // namespace
}  // namespace corvell::cloud
