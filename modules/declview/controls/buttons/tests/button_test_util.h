#pragma once
// Helpers of the button tests: a shown parent, pixels of grabbed widgets and of strips.
#include <QApplication>
#include <QEnterEvent>
#include <QImage>
#include <QWidget>
#include <gtest/gtest.h>

#include <string>

#include "common/Graphics.h"

namespace dunmere::test {

inline QRgb Rgb(corvell::TColor c) { return corvell::ColorToQColor(c).rgba(); }
inline QRgb At(const QImage& img, int x, int y) { return img.pixel(x, y) | 0xFF000000u; }

inline QImage Grab(QWidget* w) {
  return w->grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

// A parent of the given size filled with one colour, shown offscreen.
inline void MakeParent(QWidget& parent, int w, int h, corvell::TColor fill) {
  parent.resize(w, h);
  QPalette pal = parent.palette();
  pal.setColor(QPalette::Window, corvell::ColorToQColor(fill));
  parent.setPalette(pal);
  parent.setAutoFillBackground(true);
}

inline void SendEnter(QWidget* w) {
  QEnterEvent e(QPointF(2, 2), QPointF(2, 2), w->mapToGlobal(QPointF(2, 2)));
  QApplication::sendEvent(w, &e);
}

inline void SendLeave(QWidget* w) {
  QEvent e(QEvent::Leave);
  QApplication::sendEvent(w, &e);
}

// Every opaque pixel of cell `cell` (width strip.width() / cells) of `strip` appears in
// `img` with the cell's top-left at (x, y); answers the number of opaque pixels compared,
// or -1 and a failure on the first mismatch.
inline int ExpectCell(const QImage& img, int x, int y, const QImage& strip, int cells, int cell) {
  const int cw = strip.width() / cells;
  int compared = 0;
  for (int sy = 0; sy < strip.height(); ++sy)
    for (int sx = 0; sx < cw; ++sx) {
      const QRgb s = strip.pixel(cell * cw + sx, sy);
      if (qAlpha(s) != 255) continue;
      const int ix = x + sx, iy = y + sy;
      if (ix < 0 || iy < 0 || ix >= img.width() || iy >= img.height()) continue;
      ++compared;
      if (At(img, ix, iy) != (s | 0xFF000000u)) {
        ADD_FAILURE() << "cell " << cell << " pixel " << sx << "," << sy << " at " << ix << ","
                      << iy << ": " << std::hex << At(img, ix, iy) << " != " << s;
        return -1;
      }
    }
  return compared;
}

}  // namespace dunmere::test
