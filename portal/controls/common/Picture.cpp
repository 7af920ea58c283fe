/*
 * Keeps one image as ARGB32 and hands out either that image or a masked copy for drawing. Changes
 * to the image or its transparency end in Changed, which drops the masked copy before raising
 * OnChange, so a handler that calls DrawImage already gets the new result.
 */
#include <QImage>
#include <QString>

#include "common/Graphics.h"

namespace corvell {

struct TPicture::Data {
  QImage image;  // ARGB32 or null
  // The picture without alpha with its bottom-left colour cleared; built on first use.
  mutable QImage masked;
  mutable bool maskedValid = false;
};

TPicture::TPicture() : data_(std::make_unique<Data>()) {}
// Defined here, where Data is complete, because unique_ptr needs the full type to delete it.
TPicture::~TPicture() = default;

bool TPicture::Empty() const { return data_->image.isNull() || Width() <= 0 || Height() <= 0; }
int TPicture::Width() const { return data_->image.width(); }
int TPicture::Height() const { return data_->image.height(); }
const QImage& TPicture::Image() const { return data_->image; }

void TPicture::Changed() {
  data_->maskedValid = false;
  data_->masked = QImage();
  if (OnChange) OnChange(this);
}

void TPicture::SetTransparent(bool value) {
  if (value == transparent_) return;
  transparent_ = value;
  Changed();
}

void TPicture::Assign(const TPicture& source) {
  if (&source == this) return;
  data_->image = source.data_->image;
  hasAlpha_ = source.hasAlpha_;
  transparent_ = source.transparent_;
  Changed();
}

void TPicture::Clear() {
  if (data_->image.isNull()) return;
  // The transparency setting survives and applies to the next image set.
  data_->image = QImage();
  hasAlpha_ = false;
  Changed();
}

void TPicture::SetImage(const QImage& image) {
  if (image.isNull()) {
    data_->image = QImage();
    hasAlpha_ = false;
  } else {
    QImage converted = image.convertToFormat(QImage::Format_ARGB32);
    // Thrown before a member is touched, so the picture stays as it was.
    if (converted.isNull()) throw EPictureError("Not enough memory for the picture");
    // Asked of the source, since the ARGB32 copy reports an alpha channel for every image.
    hasAlpha_ = image.hasAlphaChannel();
    data_->image = std::move(converted);
  }
  Changed();
}

void TPicture::LoadFromFile(const std::string& fileName) {
  QImage image;
  if (!image.load(QString::fromStdString(fileName)))
    throw EPictureError("Cannot read the picture \"" + fileName + "\"");
  SetImage(image);
}

const QImage& TPicture::DrawImage() const {
  if (hasAlpha_ || !transparent_ || Empty()) return data_->image;
  if (!data_->maskedValid) {
    QImage m = data_->image.copy();
    // Alpha is forced to FF on both sides, so only the RGB part is compared: key FF00FF00 also
    // matches a pixel 0000FF00.
    const QRgb key = m.pixel(0, m.height() - 1) | 0xFF000000u;
    for (int y = 0; y < m.height(); ++y) {
      auto* line = reinterpret_cast<QRgb*>(m.scanLine(y));
      for (int x = 0; x < m.width(); ++x)
        if ((line[x] | 0xFF000000u) == key) line[x] = 0;
    }
    data_->masked = std::move(m);
    data_->maskedValid = true;
  }
  return data_->masked;
}

}  // namespace corvell
