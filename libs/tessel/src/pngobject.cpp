/*
 * Holds a picture as a QImage in a few pixel formats and copies slices between pictures. Images
 * from outside pass through Normalized, so ColorType can read the colour type off the format
 * alone. Alpha is edited straight in ARGB32 memory, byte by byte through AlphaScanline or in whole
 * rows by DrawToPng. The methods that replace the picture store the new image before calling
 * Changed, so the handler already sees it.
 */
#include "tessel/pngobject.h"

#include <cstring>
#include <stdexcept>

#include <QImageReader>
#include <QPainter>
#include <QString>

namespace tessel {
namespace {

// The byte of an ARGB32 pixel (a native 32-bit 0xAARRGGBB word) that holds the alpha.
constexpr int kAlphaByte = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? 3 : 0;

// Accepted formats are returned as they are, sharing the pixels. Others are converted by whether
// they have alpha: a premultiplied ARGB32 image becomes plain ARGB32, an RGB888 one RGB32.
QImage Normalized(const QImage& image) {
  if (image.isNull()) return QImage();
  switch (image.format()) {
    case QImage::Format_ARGB32:
    case QImage::Format_RGB32:
    case QImage::Format_Indexed8:
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
    case QImage::Format_Grayscale8:
    case QImage::Format_Grayscale16:
      return image;
    default:
      break;
  }
  return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32
                                                       : QImage::Format_RGB32);
}

}  // namespace

TPNGObject::TPNGObject(const QImage& image) : image_(Normalized(image)) {}

TPNGObject TPNGObject::CreateBlank(int colorType, int bitDepth, int width, int height) {
  if (colorType != COLOR_RGBALPHA || bitDepth != 8)
    throw std::invalid_argument("TPNGObject::CreateBlank: colour type " +
                                std::to_string(colorType) + " with bit depth " +
                                std::to_string(bitDepth) + " is not supported");
  if (width < 0 || height < 0)
    throw std::invalid_argument("TPNGObject::CreateBlank: invalid size " +
                                std::to_string(width) + " x " + std::to_string(height));
  TPNGObject result;
  if (width > 0 && height > 0) {
    result.image_ = QImage(width, height, QImage::Format_ARGB32);
    if (result.image_.isNull())
      throw std::invalid_argument("TPNGObject::CreateBlank: cannot allocate " +
                                  std::to_string(width) + " x " + std::to_string(height));
    // A new QImage has uninitialised pixels; 0 makes each one transparent black.
    result.image_.fill(0);
  }
  return result;
}

void TPNGObject::Assign(const TPNGObject& source) {
  // Assigning a picture to itself keeps the pixels but still fires the event.
  if (&source != this) image_ = source.image_;
  Changed();
}

void TPNGObject::SetImage(const QImage& image) {
  image_ = Normalized(image);
  Changed();
}

void TPNGObject::Clear() {
  image_ = QImage();
  Changed();
}

void TPNGObject::LoadFromFile(const std::string& path) {
  QImageReader reader(QString::fromStdString(path), "png");
  reader.setDecideFormatFromContent(false);
  QImage loaded = reader.read();
  if (loaded.isNull())
    throw std::runtime_error("cannot load the PNG picture \"" + path +
                             "\": " + reader.errorString().toStdString());
  image_ = Normalized(loaded);
  Changed();
}

int TPNGObject::ColorType() const {
  switch (image_.format()) {
    case QImage::Format_Indexed8:
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
      return COLOR_PALETTE;
    case QImage::Format_Grayscale8:
    case QImage::Format_Grayscale16:
      return COLOR_GRAYSCALE;
    case QImage::Format_RGB32:
      return COLOR_RGB;
    // Reached by ARGB32 and by the null image, whose format is invalid.
    default:
      return COLOR_RGBALPHA;
  }
}

void TPNGObject::CreateAlpha() {
  if (image_.isNull()) return;
  const int type = ColorType();
  if (type == COLOR_RGBALPHA || type == COLOR_PALETTE) return;
  image_ = image_.convertToFormat(QImage::Format_ARGB32);
}

TAlphaScanline TPNGObject::AlphaScanline(int row) {
  if (image_.isNull() || image_.format() != QImage::Format_ARGB32 || row < 0 ||
      row >= image_.height())
    return {};
  // The non-const scanLine first detaches the image from copies that share its pixels, so writes
  // do not reach them. The line points into the present buffer: take it again after the picture is
  // replaced, converted or copied, as a later copy shares that buffer.
  return TAlphaScanline(image_.scanLine(row) + kAlphaByte, image_.width());
}

void TPNGObject::Draw(QPainter& painter, const QRect& rect) const {
  if (image_.isNull() || rect.width() <= 0 || rect.height() <= 0) return;
  // At equal size the pixels are drawn unscaled, without any filtering.
  if (rect.size() == image_.size()) {
    painter.drawImage(rect.topLeft(), image_);
    return;
  }
  const QImage scaled = image_.convertToFormat(QImage::Format_ARGB32)
                            .scaled(rect.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  painter.drawImage(rect.topLeft(), scaled);
}

void TPNGObject::Changed() {
  if (OnChange) OnChange(*this);
}

void DrawToPng(const TPNGObject& source, TPNGObject& dest, const QRect& destRect,
               const QRect& sourceRect) {
  if (source.Empty() || dest.Empty() || destRect.width() <= 0 || destRect.height() <= 0 ||
      sourceRect.width() <= 0 || sourceRect.height() <= 0)
    return;
  // The slice is taken before dest is touched, so source and dest may be the same picture.
  QImage slice = source.image_.copy(sourceRect).convertToFormat(QImage::Format_ARGB32);
  // Smooth scaling may return another format, such as premultiplied, so the result is converted
  // back to the layout the row copy below needs.
  if (slice.size() != destRect.size())
    slice = slice.scaled(destRect.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
               .convertToFormat(QImage::Format_ARGB32);
  // This comes before the overlap test, so dest becomes colour type 6 even when the rectangle lies
  // wholly outside it.
  if (dest.image_.format() != QImage::Format_ARGB32)
    dest.image_ = dest.image_.convertToFormat(QImage::Format_ARGB32);

  const QRect target = destRect.intersected(dest.image_.rect());
  if (target.isEmpty()) return;
  // Where clipping cut the left or top, the slice is read from further in. A destRect with x = -3
  // and width 10 on a wide enough picture gives target x = 0 and fromX = 3, so 7 pixels per row
  // are copied.
  const int fromX = target.x() - destRect.x();
  const int fromY = target.y() - destRect.y();
  const size_t bytes = static_cast<size_t>(target.width()) * 4;
  for (int y = 0; y < target.height(); ++y) {
    const uchar* from = slice.constScanLine(fromY + y) + static_cast<size_t>(fromX) * 4;
    uchar* to = dest.image_.scanLine(target.y() + y) + static_cast<size_t>(target.x()) * 4;
    std::memcpy(to, from, bytes);
  }
}

}  // namespace tessel
