#pragma once
// Helpers of the painting tests: canvases, pictures and pixel checks.
#include <QColor>
#include <QImage>
#include <QPainter>

#include <ostream>
#include <string>

#include "common/Graphics.h"
#include "win/geometry.h"

namespace win {
// Readable rectangles in test failures.
inline void PrintTo(const TRect& r, std::ostream* os) {
  *os << "(" << r.Left << ", " << r.Top << ", " << r.Right << ", " << r.Bottom << ")";
}
}  // namespace win

namespace corvell::test {

// An ARGB32 canvas filled with one colour.
inline QImage Canvas(int w, int h, QColor fill) {
  QImage img(w, h, QImage::Format_ARGB32);
  img.fill(fill);
  return img;
}

inline QRgb Rgb(TColor c) { return ColorToQColor(c).rgba(); }

inline QRgb At(const QImage& img, int x, int y) { return img.pixel(x, y) | 0xFF000000u; }

// Pixels of colour c in the rectangle; every pixel when all is set (else: at least one).
inline int CountIn(const QImage& img, const win::TRect& r, QRgb c) {
  int n = 0;
  for (int y = r.Top; y < r.Bottom; ++y)
    for (int x = r.Left; x < r.Right; ++x)
      if (At(img, x, y) == (c | 0xFF000000u)) ++n;
  return n;
}

// "x,y" of the first pixel outside the rectangle whose colour differs from c, or "".
inline std::string FirstOutsideNot(const QImage& img, const win::TRect& r, QRgb c) {
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      if (x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom) continue;
      if (At(img, x, y) != (c | 0xFF000000u)) return std::to_string(x) + "," + std::to_string(y);
    }
  return {};
}

// A w x h picture in one colour with its top-left pixel marked in another.
inline QImage MarkedImage(int w, int h, QColor body, QColor mark) {
  QImage img(w, h, QImage::Format_ARGB32);
  img.fill(body);
  img.setPixelColor(0, 0, mark);
  return img;
}

}  // namespace corvell::test
