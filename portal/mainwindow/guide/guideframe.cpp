#include "guide/guideframe.h"

#include <QPainter>

namespace corvell {

QRgb KeyColorToRgb(unsigned bgr) {
  return qRgb(int(bgr & 0xff), int((bgr >> 8) & 0xff), int((bgr >> 16) & 0xff));
}

QImage ComposeGuideFrame(const TGuideFrameLayers& layers, const QSize& size) {
  QImage frame(size, QImage::Format_ARGB32_Premultiplied);
  frame.fill(Qt::transparent);
  if (size.isEmpty() || layers.guideArea.isEmpty()) return frame;

  // Working copies: the pictures stay as they were loaded.
  QImage mask;
  if (!layers.mask.isNull())
    mask = layers.mask.scaled(layers.guideArea.size()).convertToFormat(QImage::Format_ARGB32);
  brantle::TGdipImage high = layers.highLight;
  QImage highImg;
  if (!high.IsEmpty() && !layers.highLightRect.isEmpty()) {
    high.SetSize(layers.highLightRect.width(), layers.highLightRect.height());
    highImg = high.Image().convertToFormat(QImage::Format_ARGB32);
  }

  // The hole.
  const QRgb key = KeyColorToRgb(layers.keyColor);
  const int hole = qBound(0, layers.holeAlpha, 255);
  const QPoint offset = layers.highLightRect.topLeft() - layers.guideArea.topLeft();
  for (int y = 0; y < highImg.height(); ++y) {
    QRgb* line = reinterpret_cast<QRgb*>(highImg.scanLine(y));
    for (int x = 0; x < highImg.width(); ++x) {
      if (qAlpha(line[x]) != 255 || (line[x] & 0x00ffffff) != (key & 0x00ffffff)) continue;
      line[x] = (line[x] & 0x00ffffff) | (unsigned(hole) << 24);
      const int mx = x + offset.x(), my = y + offset.y();
      if (mask.isNull() || mx < 0 || my < 0 || mx >= mask.width() || my >= mask.height()) continue;
      QRgb* m = reinterpret_cast<QRgb*>(mask.scanLine(my)) + mx;
      *m = (*m & 0x00ffffff) | (unsigned(hole) << 24);
    }
  }

  QPainter p(&frame);
  if (!mask.isNull()) {
    p.setOpacity(qBound(0, layers.maskAlpha, 255) / 255.0);
    p.drawImage(layers.guideArea.topLeft(), mask);
    p.setOpacity(1.0);
  }
  if (layers.highLightVisible && !highImg.isNull()) {
    // The hole's own pixels replace the mask there; the frame blends over it.
    p.drawImage(layers.highLightRect.topLeft(), highImg);
  }
  return frame;
}

}  // namespace corvell
