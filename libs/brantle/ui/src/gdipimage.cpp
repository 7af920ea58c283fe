/*
 * Keeps a picture together with the four border widths around its content rectangle. Both loaders
 * find a rectangle, from the caller or the "TextRect" text, and pass it to SetImage, which turns
 * it into border widths. The rectangle itself is not stored: TextRect() derives it from the
 * borders and the current size, so it stays right after SetSize has redrawn the picture.
 */
#include "brantle/gdipimage.h"

#include <QPainter>
#include <QStringList>

#include <algorithm>

namespace brantle {

QRect ParseTextRect(const QString& text) {
  const QStringList parts = text.split(QLatin1Char(','));
  if (parts.size() != 4) return QRect();
  int v[4];
  for (int i = 0; i < 4; ++i) {
    bool ok = false;
    v[i] = parts[i].trimmed().toInt(&ok);
    if (!ok) return QRect();
  }
  // The ends are exclusive, so equal edges mean an empty rectangle: "5,5,5,9" has no width and is
  // refused.
  if (v[2] <= v[0] || v[3] <= v[1]) return QRect();
  return QRect(QPoint(v[0], v[1]), QPoint(v[2] - 1, v[3] - 1));
}

bool TGdipImage::LoadFromFile(const QString& path) {
  QImage img;
  if (!img.load(path)) {
    SetImage(QImage(), QRect());
    return false;
  }
  const QRect r = ParseTextRect(img.text(QStringLiteral("TextRect")));
  SetImage(std::move(img), r);
  return true;
}

void TGdipImage::LoadFromImage(const QImage& image, const QRect& textRect) {
  QRect r = textRect;
  if (r.isNull()) r = ParseTextRect(image.text(QStringLiteral("TextRect")));
  SetImage(image, r);
}

void TGdipImage::SetImage(QImage image, QRect textRect) {
  // SetSize draws into this same format, so a picture keeps one pixel layout through resizes.
  image_ = image.isNull() ? QImage() : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  left_ = top_ = right_ = bottom_ = 0;
  if (image_.isNull()) return;
  if (textRect.isValid() && image_.rect().contains(textRect)) {
    left_ = textRect.left();
    top_ = textRect.top();
    // QRect::right() is the last column inside: width 10 and right() 6 leave a border of 10 - 1 -
    // 6 = 3.
    right_ = image_.width() - 1 - textRect.right();
    bottom_ = image_.height() - 1 - textRect.bottom();
  }
}

QImage TGdipImage::SaveToImage() const {
  QImage copy = image_;
  if (!copy.isNull()) {
    const QRect r = TextRect();
    copy.setText(QStringLiteral("TextRect"), QStringLiteral("%1,%2,%3,%4")
                                                 .arg(r.left()).arg(r.top())
                                                 .arg(r.right() + 1).arg(r.bottom() + 1));
  }
  return copy;
}

QRect TGdipImage::TextRect() const {
  if (image_.isNull()) return QRect();
  return QRect(QPoint(left_, top_),
               QPoint(image_.width() - 1 - right_, image_.height() - 1 - bottom_));
}

void TGdipImage::SetSize(int w, int h) {
  if (image_.isNull() || w <= 0 || h <= 0) return;
  // The middle keeps at least one pixel so the content rectangle stays valid.
  w = std::max(w, left_ + right_ + 1);
  // Borders of 2 and 3 raise any smaller height to 6.
  h = std::max(h, top_ + bottom_ + 1);
  if (w == image_.width() && h == image_.height()) return;
  const QImage src = image_;
  const int sw = src.width(), sh = src.height();
  QImage dst(w, h, QImage::Format_ARGB32_Premultiplied);
  dst.fill(Qt::transparent);
  // Cut positions, four per axis for three strips: width 10 with borders 2 and 3 gives 0, 2, 7,
  // 10; at a target width of 30 they become 0, 2, 27, 30.
  const int sx[4] = {0, left_, sw - right_, sw};
  const int sy[4] = {0, top_, sh - bottom_, sh};
  const int dx[4] = {0, left_, w - right_, w};
  const int dy[4] = {0, top_, h - bottom_, h};
  {
    QPainter p(&dst);
    // Source mode copies alpha as it is instead of blending it with the transparent fill.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    for (int j = 0; j < 3; ++j) {
      for (int i = 0; i < 3; ++i) {
        const QRect s(sx[i], sy[j], sx[i + 1] - sx[i], sy[j + 1] - sy[j]);
        const QRect d(dx[i], dy[j], dx[i + 1] - dx[i], dy[j + 1] - dy[j]);
        // A border of zero makes an empty strip, with nothing to draw.
        if (s.isEmpty() || d.isEmpty()) continue;
        p.drawImage(d, src, s);
      }
    }
  }
  image_ = dst;
}

QImage TGdipImage::Band(int index, int count) const {
  if (image_.isNull() || count <= 0 || index < 1 || index > count) return QImage();
  // Division rounds down: 10 rows in 3 bands give 3 each, and the last row belongs to no band.
  // More bands than rows give 0.
  const int bh = image_.height() / count;
  if (bh <= 0) return QImage();
  return image_.copy(0, (index - 1) * bh, image_.width(), bh);
}

}  // namespace brantle
