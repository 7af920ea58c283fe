/*
 * Holds a font description as plain values and turns it into a QFont on request. The size is
 * stored only as a pixel height, negative by default, and points are computed from it at 96 pixels
 * per inch. Setters and Assign raise OnChange only when a value really differs, so assigning equal
 * fonts stays silent.
 */
#include <QFont>
#include <QString>

#include <cstdlib>
#include <mutex>

#include "common/Graphics.h"

namespace corvell {
namespace {

constexpr int kPixelsPerInch = 96;

// a * b / c rounded half away from zero, kept within 32 bits.
int MulDiv(int64_t a, int64_t b, int64_t c) {
  const int64_t n = a * b;
  // Rounds the absolute value and restores the sign after: for -12 * 72 / 96, (864 + 48) / 96 is
  // 9, giving -9. c must be positive.
  const int64_t q = (std::llabs(n) + c / 2) / c;
  const int64_t r = n < 0 ? -q : q;
  if (r > INT32_MAX) return INT32_MAX;
  // Stops one above INT32_MIN so that callers can negate the result without overflow.
  if (r < INT32_MIN + 1) return INT32_MIN + 1;
  return static_cast<int>(r);
}

}  // namespace

void InstallFontSubstitutions() {
  static std::once_flag once;
  std::call_once(once, [] {
    QFont::insertSubstitution(QString::fromUtf8("微软雅黑"), QStringLiteral("WenQuanYi Micro Hei"));
    QFont::insertSubstitution(QString::fromUtf8("宋体"), QStringLiteral("Noto Serif CJK SC"));
  });
}

// The default 9 points become 9 * 96 / 72 = 12, stored as -12.
TFont::TFont()
    : name_("宋体"),
      height_(-MulDiv(9, kPixelsPerInch, 72)),
      color_(clWindowText),
      pitch_(fpDefault),
      charset_(DEFAULT_CHARSET) {}

void TFont::Changed() {
  if (OnChange) OnChange(this);
}

void TFont::SetName(std::string_view name) {
  // An empty name is ignored, so the font keeps the family it had.
  if (name.empty() || name == name_) return;
  name_ = std::string(name);
  Changed();
}

int TFont::Size() const { return -MulDiv(height_, 72, kPixelsPerInch); }

// Whole pixels still give the points back: 10 points become 13.33, stored as -13, and Size() turns
// 9.75 into 10.
void TFont::SetSize(int points) { SetHeight(-MulDiv(points, kPixelsPerInch, 72)); }

void TFont::SetHeight(int pixels) {
  if (pixels == height_) return;
  height_ = pixels;
  Changed();
}

void TFont::SetColor(TColor color) {
  if (color == color_) return;
  color_ = color;
  Changed();
}

void TFont::SetStyle(TFontStyles style) {
  if (style == style_) return;
  style_ = style;
  Changed();
}

void TFont::SetPitch(TFontPitch pitch) {
  if (pitch == pitch_) return;
  pitch_ = pitch;
  Changed();
}

void TFont::SetCharset(TFontCharset charset) {
  if (charset == charset_) return;
  charset_ = charset;
  Changed();
}

bool TFont::SameAs(const TFont& o) const {
  return name_ == o.name_ && height_ == o.height_ && color_ == o.color_ && style_ == o.style_ &&
         pitch_ == o.pitch_ && charset_ == o.charset_;
}

// Copies fields directly instead of through the setters, so several differences raise one event,
// after all are in place. Without withCharset the fonts may still differ under SameAs. OnChange
// itself is not copied.
void TFont::Assign(const TFont& source, bool withCharset) {
  if (&source == this) return;
  bool changed = false;
  auto copy = [&changed](auto& to, const auto& from) {
    if (to != from) {
      to = from;
      changed = true;
    }
  };
  if (!source.name_.empty()) copy(name_, source.name_);
  copy(height_, source.height_);
  copy(color_, source.color_);
  copy(style_, source.style_);
  copy(pitch_, source.pitch_);
  if (withCharset) copy(charset_, source.charset_);
  if (changed) Changed();
}

// Colour and charset are not carried into the QFont.
QFont TFont::ToQFont() const {
  InstallFontSubstitutions();
  QFont f(QString::fromStdString(name_));
  // A height of 0 asks for the default character height.
  const int64_t px =
      height_ == 0 ? MulDiv(9, kPixelsPerInch, 72) : std::llabs(static_cast<int64_t>(height_));
  // The sign of the height is dropped, so -12 and 12 both give 12 pixels. Widening before llabs
  // keeps INT32_MIN valid, and its 2147483648 is then cut to INT32_MAX.
  f.setPixelSize(static_cast<int>(px > INT32_MAX ? INT32_MAX : px));
  f.setBold(style_.Contains(fsBold));
  f.setItalic(style_.Contains(fsItalic));
  f.setUnderline(style_.Contains(fsUnderline));
  f.setStrikeOut(style_.Contains(fsStrikeOut));
  if (pitch_ == fpFixed) f.setFixedPitch(true);
  return f;
}

}  // namespace corvell
