/*
 * Computes the progress ring's geometry as pure arithmetic, with no drawing and no stored state.
 * CakeLayout derives each rectangle from the ring's, so a change to the ring's place or diameter
 * moves the knobs, the percent text and the caption strip with it. CakeCaptionBox runs later,
 * because it needs both that layout and the caption text as measured inside its strip.
 */
#include "forms/cakelayout.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace corvell::cloud {
namespace {

constexpr double kKnobInset = 2;
constexpr double kRingRaise = 40;  // the ring sits this far above the window's middle
constexpr double kCaptionGap = 10;
constexpr double kCaptionStripHeight = 60;
constexpr double kPercentTextDrop = 6;

TCakeRect Inset(const TCakeRect& r, double by) {
  return {r.x + by, r.y + by, r.width - 2 * by, r.height - 2 * by};
}

}  // namespace

int ClampCakePercent(int percent) { return std::clamp(percent, 0, 100); }

TCakeLayout CakeLayout(int width, int height, int diameter, int percent) {
  percent = ClampCakePercent(percent);
  const double d = diameter;
  TCakeLayout l;
  l.ring = {(width - d) / 2, (height - d) / 2 - kRingRaise, d, d};
  l.band = d / 5;
  l.inner = Inset(l.ring, l.band);
  l.startAngle = 270;
  // 100 percent is 360 degrees, so 25 percent gives a sweep of 90.
  l.sweep = percent * 3.6;

  const double knob = l.band / 2;
  l.startKnob = {l.ring.x + (d - knob) / 2, l.ring.y + (l.band - knob) / 2, knob, knob};
  l.startCore = Inset(l.startKnob, kKnobInset);

  // The start knob's centre turned clockwise (on the screen, y down) about the ring's centre.
  const double a = l.sweep * std::numbers::pi / 180;
  // With width and height 400, d 200 and 25 percent, the ring's centre is (200, 160) and the start
  // knob's (200, 80). So dx is 0, dy is -80, and the end knob's centre lands at (280, 160), three
  // o'clock.
  const double cx = l.ring.CentreX(), cy = l.ring.CentreY();
  const double dx = l.startKnob.CentreX() - cx, dy = l.startKnob.CentreY() - cy;
  const double ex = cx + std::cos(a) * dx - std::sin(a) * dy;
  const double ey = cy + std::sin(a) * dx + std::cos(a) * dy;
  l.endKnob = {ex - knob / 2, ey - knob / 2, knob, knob};
  l.endCore = Inset(l.endKnob, kKnobInset);

  l.percentText = {l.ring.x, l.ring.y + kPercentTextDrop, d, d};
  l.captionStrip = {0, l.ring.Bottom() + kCaptionGap, static_cast<double>(width), kCaptionStripHeight};
  return l;
}

TCakeRect CakeCaptionBox(const TCakeLayout& layout, int width, const TCakeRect& text) {
  TCakeRect b;
  b.x = std::trunc(std::max(text.x - 20, 0.0));
  // The max matters for tall text: 50 high and centred in the strip it starts 15 below the ring,
  // so text.y - 10 would leave a gap of only 5.
  b.y = std::max(text.y - 10, layout.ring.Bottom() + kCaptionGap);
  b.width = std::trunc(std::min(text.width + 40, static_cast<double>(width)));
  b.height = std::min(text.height + 20, 80.0);
  return b;
}

std::string CakePercentText(const std::string& prefix, int percent, const std::string& suffix) {
  return prefix + std::to_string(percent) + suffix;
}

}  // namespace corvell::cloud
