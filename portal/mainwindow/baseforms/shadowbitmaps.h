#pragma once
// The bitmaps of the drop shadow around a frameless form (no widgets, QtGui images only):
// the premultiply table, the blurred 135 x 135 template, the nine-slice copy of its
// 16-pixel ring around a form of any size and the form's picture written under the form.
// Every image is QImage::Format_ARGB32_Premultiplied, the pixel form of the translucent
// shadow window; what lies outside the ring is transparent.
#include <cstdint>

#include <QImage>

namespace corvell::shadow {

inline constexpr int kShadowWidth = 16;   // the ring around the form
inline constexpr int kTemplateSize = 135;
inline constexpr int kCorner = 32;        // the corners copied from the template
inline constexpr int kTemplateMid = 65;   // the template's row and column the bands repeat

// i * j / 255 rounded down, for i and j in 0..255 (a table built once).
std::uint8_t Premultiply(int i, int j);

// One blur pass at distance k: every pixel's three colour channels become the average
// (rounded down) of its four diagonal neighbours at distance k, coordinates clamped to the
// image, written in place row by row. Alpha is left as it is.
void BlurPass(QImage& image, int k);
// Passes 1 to passes.
void Blur(QImage& image, int passes);

// The template: black, the rectangle inset 16 pixels white, blurred, then the ring (the
// first 16 and last 16 columns, the first 17 and last 16 rows) premultiplied with alpha :=
// blue and colour := the shadow colour ($00BBGGRR) premultiplied by it; the rest transparent.
QImage BuildTemplate(std::uint32_t shadowColor, int blurPasses);

// The shadow of a form of width by height: an image of (width + 32) by (height + 32),
// transparent, with the template's corners and its bands along the edges.
QImage BuildRectShadow(const QImage& templ, int width, int height);
// Draws the nine slices into the shadow image of its own size (cleared first).
void NineSlice(const QImage& templ, QImage& shadowImage);

// Writes the form's picture opaque into the shadow image at (16, 16).
void ComposeFormImage(const QImage& formImage, QImage& shadowImage);

}  // namespace corvell::shadow
