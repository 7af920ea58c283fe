/*
 * Computes the shadow's pixels without touching any window. A small square template is blurred and
 * coloured once, then cut into corners and stretched edge bands to fit a form of a given size, and
 * finally the form's picture can be laid into the middle. Images that leave here hold
 * premultiplied colour, so each colour channel is scaled by its alpha before it is stored.
 */
#include "baseforms/shadowbitmaps.h"

#include <algorithm>
#include <array>

namespace corvell::shadow {

namespace {

using Table = std::array<std::uint8_t, 256 * 256>;

// Built on the first call and kept for the life of the process. Entry i * 256 + j holds i * j /
// 255 rounded down: 200 and 128 give 25600 / 255 = 100.
const Table& PremultiplyTable() {
  static const Table table = [] {
    Table t{};
    for (int i = 0; i < 256; ++i)
      for (int j = 0; j < 256; ++j) t[static_cast<std::size_t>(i * 256 + j)] = static_cast<std::uint8_t>(i * j / 255);
    return t;
  }();
  return table;
}

QImage Transparent(int width, int height) {
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  return image;
}

}  // namespace

// Clamping keeps the index inside the table for any input.
std::uint8_t Premultiply(int i, int j) {
  return PremultiplyTable()[static_cast<std::size_t>(std::clamp(i, 0, 255) * 256 + std::clamp(j, 0, 255))];
}

// Replaces each pixel's colour with the mean of its four diagonal neighbours at distance k and
// leaves its alpha alone. It works in place, so the neighbours above have already been blurred in
// this pass, and changing the scan order would change the result. Coordinates past an edge use the
// edge pixel. One white neighbour among three black ones gives 255 / 4 = 63.
void BlurPass(QImage& image, int k) {
  const int w = image.width();
  const int h = image.height();
  if (w <= 0 || h <= 0) return;
  const auto px = [&](int x, int y) -> QRgb& {
    x = std::clamp(x, 0, w - 1);
    y = std::clamp(y, 0, h - 1);
    return reinterpret_cast<QRgb*>(image.scanLine(y))[x];
  };
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const QRgb a = px(x - k, y - k), b = px(x + k, y - k), c = px(x - k, y + k), d = px(x + k, y + k);
      const int r = (qRed(a) + qRed(b) + qRed(c) + qRed(d)) / 4;
      const int g = (qGreen(a) + qGreen(b) + qGreen(c) + qGreen(d)) / 4;
      const int bl = (qBlue(a) + qBlue(b) + qBlue(c) + qBlue(d)) / 4;
      QRgb& p = px(x, y);
      p = qRgba(r, g, bl, qAlpha(p));
    }
  }
}

void Blur(QImage& image, int passes) {
  // The distance grows with each pass: two passes use 1 and then 2.
  for (int k = 1; k <= passes; ++k) BlurPass(image, k);
}

QImage BuildTemplate(std::uint32_t shadowColor, int blurPasses) {
  constexpr int n = kTemplateSize;
  constexpr int s = kShadowWidth;
  // Worked in a plain 32-bit image: the colour channels carry the blur, alpha stays 0.
  QImage work(n, n, QImage::Format_ARGB32_Premultiplied);
  work.fill(0);
  for (int y = s; y < n - s; ++y) {
    auto* line = reinterpret_cast<QRgb*>(work.scanLine(y));
    for (int x = s; x < n - s; ++x) line[x] = qRgba(255, 255, 255, 0);
  }
  Blur(work, blurPasses);
  // Red is the low byte: 0x00FF8040 gives red 64, green 128 and blue 255.
  const int red = static_cast<int>(shadowColor & 0xFF);
  const int green = static_cast<int>((shadowColor >> 8) & 0xFF);
  const int blue = static_cast<int>((shadowColor >> 16) & 0xFF);
  QImage out = Transparent(n, n);
  for (int y = 0; y < n; ++y) {
    const auto* src = reinterpret_cast<const QRgb*>(work.constScanLine(y));
    auto* dst = reinterpret_cast<QRgb*>(out.scanLine(y));
    // The top keeps one row more than the bottom, matching the extra row NineSlice copies. Pixels
    // inside the ring stay transparent.
    const bool ringRow = y < s + 1 || y >= n - s;
    for (int x = 0; x < n; ++x) {
      if (!ringRow && x >= s && x < n - s) continue;
      // White on black blurs equally in all three channels, so any one of them can serve as the
      // alpha.
      const int alpha = qBlue(src[x]);
      dst[x] = qRgba(Premultiply(red, alpha), Premultiply(green, alpha), Premultiply(blue, alpha), alpha);
    }
  }
  return out;
}

// Corners are copied as they are, while the bands repeat the template's middle column or row. A
// template below the required size leaves the image fully transparent.
void NineSlice(const QImage& templ, QImage& shadowImage) {
  shadowImage.fill(Qt::transparent);
  const int W = shadowImage.width();
  const int H = shadowImage.height();
  const int n = templ.width();
  if (W <= 0 || H <= 0 || n < kTemplateSize || templ.height() < kTemplateSize) return;
  const auto src = [&](int x, int y) { return reinterpret_cast<const QRgb*>(templ.constScanLine(y))[x]; };
  const auto set = [&](int x, int y, QRgb v) {
    // On a small form the corner blocks overlap or reach past the image; the bounds test drops
    // what falls outside.
    if (x >= 0 && x < W && y >= 0 && y < H) reinterpret_cast<QRgb*>(shadowImage.scanLine(y))[x] = v;
  };
  // Corners.
  for (int y = 0; y < kCorner; ++y)
    for (int x = 0; x < kCorner; ++x) {
      set(x, y, src(x, y));
      set(W - kCorner + x, y, src(n - kCorner + x, y));
      set(x, H - kCorner + y, src(x, n - kCorner + y));
      set(W - kCorner + x, H - kCorner + y, src(n - kCorner + x, n - kCorner + y));
    }
  // Top and bottom bands: rows 0..16 and the last 17 rows, columns 31..W-33.
  if (W > 63) {
    // An image 332 wide fills columns 31 to 299 from one template column. Each step writes the top
    // row y and its counterpart counted from the bottom.
    for (int y = 0; y <= kShadowWidth; ++y)
      for (int x = 31; x <= W - 33; ++x) {
        set(x, y, src(kTemplateMid, y));
        set(x, H - 1 - y, src(kTemplateMid, n - 1 - y));
      }
  }
  // Left band: rows 30..H-33, columns 0..15.
  if (H > 62) {
    for (int y = 30; y <= H - 33; ++y)
      for (int x = 0; x < kShadowWidth; ++x) set(x, y, src(x, kTemplateMid));
  }
  // Right band: rows 31..H-33, the last 17 columns.
  if (H > 63) {
    for (int y = 31; y <= H - 33; ++y)
      for (int x = 0; x <= kShadowWidth; ++x) set(W - 1 - x, y, src(n - 1 - x, kTemplateMid));
  }
}

// Negative sizes count as zero, so the image is never smaller than the two shadow margins.
QImage BuildRectShadow(const QImage& templ, int width, int height) {
  QImage image = Transparent(std::max(0, width) + 2 * kShadowWidth, std::max(0, height) + 2 * kShadowWidth);
  NineSlice(templ, image);
  return image;
}

// Copies the picture in at one shadow width from the left and top, clipped so that the last column
// and row still lie in the image. Alpha is forced to 255, which makes the copied area opaque. An
// empty picture copies nothing.
void ComposeFormImage(const QImage& formImage, QImage& shadowImage) {
  const QImage src = formImage.convertToFormat(QImage::Format_RGB32);
  const int w = std::min(src.width(), shadowImage.width() - kShadowWidth);
  const int h = std::min(src.height(), shadowImage.height() - kShadowWidth);
  for (int y = 0; y < h; ++y) {
    const auto* s = reinterpret_cast<const QRgb*>(src.constScanLine(y));
    auto* d = reinterpret_cast<QRgb*>(shadowImage.scanLine(y + kShadowWidth));
    for (int x = 0; x < w; ++x) d[x + kShadowWidth] = s[x] | 0xFF000000u;
  }
}

}  // namespace corvell::shadow
