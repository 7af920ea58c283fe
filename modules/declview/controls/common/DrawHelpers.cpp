#include "controls/common/DrawHelpers.h"

#include <QPainter>

#include <cstddef>
#include <cstdint>

#include "common/QtPaint.h"

namespace dunmere {
namespace {

using corvell::ColorToQColor;

// One pixel, exactly: a filled 1 x 1 rectangle is never antialiased.
void Pixel(QPainter& p, int x, int y, const QColor& c) { p.fillRect(QRect(x, y, 1, 1), c); }

// The one-pixel outline of r (exclusive Right and Bottom) in c.
void Ring(QPainter& p, const win::TRect& r, const QColor& c) {
  if (r.IsEmpty()) return;
  const int w = static_cast<int>(r.Width());
  const int h = static_cast<int>(r.Height());
  p.fillRect(QRect(r.Left, r.Top, w, 1), c);
  p.fillRect(QRect(r.Left, r.Bottom - 1, w, 1), c);
  p.fillRect(QRect(r.Left, r.Top, 1, h), c);
  p.fillRect(QRect(r.Right - 1, r.Top, 1, h), c);
}

// Sets the pixel at offset (dx, dy) from each of r's four corners, mirrored inwards.
void AtCorners(QPainter& p, const win::TRect& r, int dx, int dy, const QColor& c) {
  Pixel(p, r.Left + dx, r.Top + dy, c);
  Pixel(p, r.Right - 1 - dx, r.Top + dy, c);
  Pixel(p, r.Left + dx, r.Bottom - 1 - dy, c);
  Pixel(p, r.Right - 1 - dx, r.Bottom - 1 - dy, c);
}

void RoundCorners(QPainter& p, const win::TRect& r, const QColor& inner, const QColor& outer) {
  static constexpr int kWhite[][2] = {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}, {0, 2}, {1, 2}};
  static constexpr int kOuter[][2] = {{2, 1}, {1, 2}, {2, 3}, {3, 2}};
  const QColor white(Qt::white);
  for (const auto& o : kWhite) AtCorners(p, r, o[0], o[1], white);
  for (const auto& o : kOuter) AtCorners(p, r, o[0], o[1], outer);
  AtCorners(p, r, 2, 2, inner);
}

// The corner blocks of the two button colours, top-left corner, row by row ($00BBGGRR;
// kFace keeps the face's own pixel). Only the outermost white, its neighbours and the
// colours listed with each button are fixed; the rest is a blend from the face colour to
// white along the diagonal distance from the corner.
constexpr uint32_t kFace = 0xFFFFFFFFu;
constexpr uint32_t kBlueCorner[4][4] = {
    {0xFFFFFF, 0xFCF2EC, 0xE69C70, 0xDC793C},
    {0xFCF2EC, 0xE69C70, 0xDC793C, kFace},
    {0xE69C70, 0xDC793C, kFace, kFace},
    {0xDC793C, kFace, kFace, kFace},
};
constexpr uint32_t kGreyCorner[3][3] = {
    {0xFFFFFF, 0xFBF9F9, 0xEBE8E7},
    {0xFBF9F9, 0xF0ECEB, 0xE9E6E4},
    {0xEBE8E7, 0xE9E6E4, 0xF5F2F0},
};

template <size_t N>
void CornerBlocks(QPainter& p, const win::TRect& r, const uint32_t (&block)[N][N]) {
  for (size_t y = 0; y < N; ++y)
    for (size_t x = 0; x < N; ++x)
      if (block[y][x] != kFace)
        AtCorners(p, r, static_cast<int>(x), static_cast<int>(y),
                  ColorToQColor(static_cast<TColor>(block[y][x])));
}

}  // namespace

void DrawRounded3DFrame(QPainter& canvas, const win::TRect& r, TColor inner, TColor outer) {
  corvell::PainterState state(canvas);
  canvas.setRenderHint(QPainter::Antialiasing, false);
  const QColor in = ColorToQColor(inner);
  const QColor out = ColorToQColor(outer);
  Ring(canvas, r, out);
  Ring(canvas, win::Rect(r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1), in);
  RoundCorners(canvas, r, in, out);
}

void DrawChevron(QPainter& canvas, win::TPoint apex, bool pointingUp, TColor color) {
  corvell::PainterState state(canvas);
  canvas.setRenderHint(QPainter::Antialiasing, false);
  const QColor c = ColorToQColor(color);
  for (int i = 0; i <= 4; ++i) {
    const int y = pointingUp ? apex.Y + i : apex.Y - i;
    Pixel(canvas, apex.X - i, y, c);
    Pixel(canvas, apex.X + i, y, c);
  }
}

void DrawButtonCorners(QPainter& canvas, const win::TRect& r, TColor penColor, bool enabled,
                       TModalButtonKind kind, TColor frameColor) {
  if (enabled && kind == mbkCancel) {
    DrawRounded3DFrame(canvas, r, penColor, frameColor);
    return;
  }
  corvell::PainterState state(canvas);
  canvas.setRenderHint(QPainter::Antialiasing, false);
  const uint32_t pen = corvell::ColorToRGB(penColor);
  if (pen == static_cast<uint32_t>(clButtonBlue))
    CornerBlocks(canvas, r, kBlueCorner);
  else if (pen == static_cast<uint32_t>(clButtonGrey))
    CornerBlocks(canvas, r, kGreyCorner);
}

}  // namespace dunmere
