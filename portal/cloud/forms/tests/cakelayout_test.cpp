/*
 * Checks the ring's geometry as plain numbers, without a window or any painting. The tests follow
 * one chain: the percentage is clamped, becomes a sweep of 3.6 degrees per percent and so places
 * the end knob, while the caption box is fitted against the strip of the same layout. Rectangles
 * are compared with a tiny tolerance, because positions can be halves or come from sines and
 * cosines.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "forms/cakelayout.h"

namespace corvell::cloud {
namespace {

void ExpectRect(const TCakeRect& got, const TCakeRect& want, const char* what) {
  EXPECT_NEAR(got.x, want.x, 1e-9) << what;
  EXPECT_NEAR(got.y, want.y, 1e-9) << what;
  EXPECT_NEAR(got.width, want.width, 1e-9) << what;
  EXPECT_NEAR(got.height, want.height, 1e-9) << what;
}

TEST(CakeLayout, ClampsThePercentage) {
  struct Row {
    int in, out;
  };
  for (const Row& r : {Row{-5, 0}, Row{0, 0}, Row{57, 57}, Row{100, 100}, Row{130, 100}, Row{INT32_MIN, 0}})
    EXPECT_EQ(ClampCakePercent(r.in), r.out) << r.in;
  EXPECT_DOUBLE_EQ(CakeLayout(500, 300, 200, -5).sweep, 0);
  EXPECT_DOUBLE_EQ(CakeLayout(500, 300, 200, 130).sweep, 360);
  EXPECT_DOUBLE_EQ(CakeLayout(500, 300, 200, 25).sweep, 90);
}

TEST(CakeLayout, PlacesTheRingItsBandKnobAndTexts) {
  struct Row {
    int width, height, diameter;
    TCakeRect ring, inner, startKnob, startCore, percentText, strip;
    double band;
  };
  // How the numbers hang together, for 500 x 300 and diameter 200: the ring starts at (500 - 200)
  // / 2 = 150 and (300 - 200) / 2 - 40 = 10. The band is a fifth of the diameter, 40, so the inner
  // circle starts at 190 and is 120 wide. The knob is half the band, 20, centred in the band at
  // the top, with its core 2 further in. The percent text is the ring's square moved down by 6,
  // and the strip starts 10 below the ring.
  const Row rows[] = {
      // The ring's window: 500 x 300 with the default diameter.
      {500, 300, 200, {150, 10, 200, 200}, {190, 50, 120, 120}, {240, 20, 20, 20}, {242, 22, 16, 16},
       {150, 16, 200, 200}, {0, 220, 500, 60}, 40},
      {300, 200, 100, {100, 10, 100, 100}, {120, 30, 60, 60}, {145, 15, 10, 10}, {147, 17, 6, 6},
       {100, 16, 100, 100}, {0, 120, 300, 60}, 20},
      // Odd sizes keep their halves.
      {501, 301, 200, {150.5, 10.5, 200, 200}, {190.5, 50.5, 120, 120}, {240.5, 20.5, 20, 20},
       {242.5, 22.5, 16, 16}, {150.5, 16.5, 200, 200}, {0, 220.5, 501, 60}, 40},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.width << "x" << r.height << " D " << r.diameter);
    const TCakeLayout l = CakeLayout(r.width, r.height, r.diameter, 0);
    ExpectRect(l.ring, r.ring, "ring");
    EXPECT_DOUBLE_EQ(l.band, r.band);
    ExpectRect(l.inner, r.inner, "inner");
    EXPECT_DOUBLE_EQ(l.startAngle, 270);
    ExpectRect(l.startKnob, r.startKnob, "start knob");
    ExpectRect(l.startCore, r.startCore, "start core");
    ExpectRect(l.percentText, r.percentText, "percent text");
    ExpectRect(l.captionStrip, r.strip, "caption strip");
  }
}

TEST(CakeLayout, EndKnobTurnsClockwiseFromTwelveOClock) {
  struct Row {
    int percent;
    double x, y;  // the end knob's top-left corner
  };
  // The ring's centre is (250, 110) and the knob runs on a radius of 100 - 20 = 80. At 25 percent
  // its centre is (330, 110), and half its size less gives the corner (320, 100).
  for (const Row& r : {Row{0, 240, 20}, Row{25, 320, 100}, Row{50, 240, 180}, Row{75, 160, 100}, Row{100, 240, 20},
                       Row{130, 240, 20}, Row{-5, 240, 20}}) {
    const TCakeLayout l = CakeLayout(500, 300, 200, r.percent);
    SCOPED_TRACE(r.percent);
    ExpectRect(l.endKnob, {r.x, r.y, 20, 20}, "end knob");
    ExpectRect(l.endCore, {r.x + 2, r.y + 2, 16, 16}, "end core");
  }
  // An eighth of the way: on the band's middle circle at half past one.
  const TCakeLayout l = CakeLayout(500, 300, 200, 12);
  // 12 percent is 43.2 degrees from the top; the cosine is subtracted because y grows downwards.
  const double a = 12 * 3.6 * std::numbers::pi / 180;
  EXPECT_NEAR(l.endKnob.CentreX(), 250 + 80 * std::sin(a), 1e-9);
  EXPECT_NEAR(l.endKnob.CentreY(), 110 - 80 * std::cos(a), 1e-9);
}

TEST(CakeLayout, CaptionBoxStaysInTheWindowAndBelowTheRing) {
  const TCakeLayout l = CakeLayout(500, 300, 200, 0);  // ring bottom 210, strip from 220
  struct Row {
    TCakeRect text, box;
  };
  // The box adds 20 on the left and right and 10 above and below the text. In the first row the
  // left is 200 - 20 = 180, the width 99 + 40 = 139, the top 232 - 10 = 222 and the height 22 + 20
  // = 42.
  const Row rows[] = {
      {{200.5, 232, 99.7, 22}, {180, 222, 139, 42}},  // left and width truncated
      {{10, 215, 100, 20}, {0, 220, 140, 40}},        // not left of the window, not over the ring
      {{-50, 232, 600, 70}, {0, 222, 500, 80}},       // at most the window's width and 80 high
      {{250, 238.5, 0, 23}, {230, 228.5, 40, 43}},    // an empty caption still measures
  };
  for (const Row& r : rows) ExpectRect(CakeCaptionBox(l, 500, r.text), r.box, "box");
}

TEST(CakeLayout, PercentTextIsPrefixNumberSuffix) {
  EXPECT_EQ(CakePercentText("", 42, "%"), "42%");
  EXPECT_EQ(CakePercentText("进度", 0, ""), "进度0");
  EXPECT_EQ(CakePercentText("", 100, "%"), "100%");
}

}  // namespace
}  // namespace corvell::cloud
