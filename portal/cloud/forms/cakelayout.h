#pragma once
// Where the progress ring draws its parts in a window of W x H pixels: the ring, its
// filled sector, the inner disc, the start and end knobs, the percent text's rectangle,
// the caption strip and the caption's box. Free of Qt; the painter of progresscake.h
// turns it into paths. Coordinates are pixels with (0, 0) the window's top-left corner;
// angles are degrees clockwise on the screen from three o'clock.
#include <string>

namespace corvell::cloud {

struct TCakeRect {
  double x = 0, y = 0, width = 0, height = 0;
  double Right() const { return x + width; }
  double Bottom() const { return y + height; }
  double CentreX() const { return x + width / 2; }
  double CentreY() const { return y + height / 2; }
  friend bool operator==(const TCakeRect&, const TCakeRect&) = default;
};

struct TCakeLayout {
  TCakeRect ring;         // the full disc, D x D, centred, 40 pixels above the middle
  double band = 0;        // the ring's width, D / 5
  TCakeRect inner;        // the inner disc: the ring inset by the band
  double startAngle = 0;  // twelve o'clock (270)
  double sweep = 0;       // percent x 3.6, clockwise
  TCakeRect startKnob;    // a circle of band / 2 on the band at twelve o'clock
  TCakeRect startCore;    // the start knob inset by 2 pixels on each side
  TCakeRect endKnob;      // the start knob turned about the ring's centre by the sweep
  TCakeRect endCore;
  TCakeRect percentText;  // the percent text is centred in it
  TCakeRect captionStrip; // the caption is laid out centred in it
};

// Clamps a percentage to 0..100.
int ClampCakePercent(int percent);

// The layout of a window width x height with a ring of the given diameter at percent
// (clamped).
TCakeLayout CakeLayout(int width, int height, int diameter, int percent);

// The caption's box around the measured caption text (its bounding rectangle as laid out
// centred in the caption strip): 20 pixels wider on each side and 10 taller, kept inside
// the window's width and below the ring, at most 80 high; left and width whole pixels
// (truncated).
TCakeRect CakeCaptionBox(const TCakeLayout& layout, int width, const TCakeRect& text);

// The percent text: prefix, the percentage in decimal, suffix.
std::string CakePercentText(const std::string& prefix, int percent, const std::string& suffix);

}  // namespace corvell::cloud
