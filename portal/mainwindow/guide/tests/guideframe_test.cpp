/*
 * Composes overlay frames from a small set of layers painted in code and samples single pixels to
 * pin how mask, hole, frame and key colour combine. DefaultLook supplies the layers, each test
 * changes a few fields before ComposeGuideFrame runs, and most results go through CheckAlphas.
 */
#include "guide/guideframe.h"

#include <gtest/gtest.h>

namespace {

using corvell::ComposeGuideFrame;
using corvell::TGuideFrameLayers;

constexpr QRgb kFrame = 0xffff0000;

// Overlay 100 x 80, guide area (10,10) 60 x 50, a black opaque mask, a highlight of 8 x 8 with a
// 2-pixel red border and a pure white inside, placed at (20,20) 20 x 16.
TGuideFrameLayers DefaultLook() {
  TGuideFrameLayers l;
  l.mask = QImage(4, 4, QImage::Format_ARGB32);
  l.mask.fill(0xff000000);
  QImage high(8, 8, QImage::Format_ARGB32);
  high.fill(kFrame);
  for (int y = 2; y < 6; ++y)
    for (int x = 2; x < 6; ++x) high.setPixel(x, y, 0xffffffff);
  // QRect built from two points includes both corners, so (2,2) to (5,5) is the 4 x 4 white
  // inside.
  l.highLight.LoadFromImage(high, QRect(QPoint(2, 2), QPoint(5, 5)));
  l.guideArea = QRect(10, 10, 60, 50);
  l.highLightRect = QRect(20, 20, 20, 16);
  return l;
}

struct Probe { int x, y; int alpha; const char* what; };

void CheckAlphas(const QImage& frame, std::initializer_list<Probe> probes) {
  for (const Probe& p : probes) {
    // One step of tolerance absorbs rounding when alphas are scaled and blended.
    const int a = qAlpha(frame.pixel(p.x, p.y));
    EXPECT_NEAR(a, p.alpha, 1) << p.what << " at " << p.x << "," << p.y;
  }
}

TEST(GuideFrame, DefaultLookCutsTheHoleAndDimsTheMask) {
  const QImage frame = ComposeGuideFrame(DefaultLook(), QSize(100, 80));
  ASSERT_EQ(frame.size(), QSize(100, 80));
  // The probes sit on the last pixels of their parts: the area ends at (69,59), the highlight at
  // (39,35), and its inside, 2 pixels less, at (37,33).
  CheckAlphas(frame, {
      {5, 5, 0, "outside the guide area"},
      {75, 70, 0, "outside the guide area"},
      {12, 12, 100, "mask"},
      {69, 59, 100, "mask"},
      {25, 25, 0, "hole"},
      {37, 33, 0, "hole"},
      {20, 20, 255, "frame"},
      {39, 35, 255, "frame"},
  });
  EXPECT_EQ(frame.pixel(20, 20), kFrame);
  EXPECT_EQ(frame.pixel(12, 12) & 0x00ffffff, 0u);
}

TEST(GuideFrame, HiddenHighLightStillCutsTheHole) {
  TGuideFrameLayers l = DefaultLook();
  l.highLightVisible = false;
  const QImage frame = ComposeGuideFrame(l, QSize(100, 80));
  CheckAlphas(frame, {{25, 25, 0, "hole"}, {20, 20, 100, "mask where the frame was"}});
  EXPECT_EQ(frame.pixel(20, 20) & 0x00ffffff, 0u);
}

TEST(GuideFrame, KeyColourAndHoleAlphaAreTaken) {
  TGuideFrameLayers l = DefaultLook();
  l.keyColor = 0x000000FF;  // red as $00BBGGRR: the frame becomes the hole
  l.holeAlpha = 255;
  l.maskAlpha = 255;
  const QImage frame = ComposeGuideFrame(l, QSize(100, 80));
  CheckAlphas(frame, {{12, 12, 255, "mask"}, {20, 20, 255, "frame"}, {25, 25, 255, "white inside"}});
  // All three alphas are 255 here, so only the colour shows that the white inside is now drawn
  // instead of cut.
  EXPECT_EQ(frame.pixel(25, 25), 0xffffffffu);
}

TEST(GuideFrame, HoleReachingOutsideTheMaskIsSkippedThere) {
  TGuideFrameLayers l = DefaultLook();
  // The inside spans 2 to 27 on both axes, so (5,5) and (12,12) both lie in it, but only the
  // second is within the area.
  l.highLightRect = QRect(0, 0, 30, 30);  // starts outside the guide area
  const QImage frame = ComposeGuideFrame(l, QSize(100, 80));
  CheckAlphas(frame, {{5, 5, 0, "hole outside the area"}, {12, 12, 0, "hole inside the area"},
                      {50, 50, 100, "mask"}});
}

TEST(GuideFrame, EmptyAreaDrawsNothing) {
  TGuideFrameLayers l = DefaultLook();
  l.guideArea = QRect();
  const QImage frame = ComposeGuideFrame(l, QSize(20, 20));
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) ASSERT_EQ(qAlpha(frame.pixel(x, y)), 0);
}

}  // namespace
