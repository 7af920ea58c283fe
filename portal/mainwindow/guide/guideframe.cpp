/*
 * Builds one overlay frame as an in-memory image and works out which of its pixels are not fully
 * transparent. ComposeGuideFrame lays the layers down in a fixed order, each over what came
 * before, and cuts the see-through hole between the mask and the highlight. TurnPointer yields a
 * picture and a position in the form the pointer layer takes, so it belongs before composing,
 * while OpaqueRegion reads a finished frame. Nothing is kept between calls.
 */
#include "guide/guideframe.h"

#include <QPainter>

#include "guide/guidetext.h"

namespace corvell {

// Red sits in the low byte and blue in the third, the reverse of QRgb: 0x00FF8000 becomes red 0,
// green 128, blue 255. The top byte is ignored and the result has alpha 255.
QRgb KeyColorToRgb(unsigned bgr) {
  return qRgb(int(bgr & 0xff), int((bgr >> 8) & 0xff), int((bgr >> 16) & 0xff));
}

TPointerFace TurnPointer(const brantle::TGdipImage& picture, const TPointerPlacement& placement, const QPoint& origin) {
  TPointerFace face;
  if (picture.IsEmpty()) return face;
  const QRect tr = picture.TextRect();
  const int w = picture.Width(), h = picture.Height();
  face.image = picture.Image().mirrored(placement.Mirrored, placement.Flipped);
  // QRect::right() is the last column inside, hence the extra 1. With a width of 48 and content in
  // columns 4 to 33, mirroring puts the content's left at 48 - 1 - 33 = 14.
  const int left = placement.Mirrored ? w - 1 - tr.right() : tr.left();
  const int top = placement.Flipped ? h - 1 - tr.bottom() : tr.top();
  face.at = origin + QPoint(placement.Rect.X - left, placement.Rect.Y - top);
  return face;
}

namespace {

void DrawButton(QPainter& p, const TGuideButtonFace& b) {
  // Rows left over from the division by 3 are not drawn. A null picture or an empty rectangle ends
  // the call early, so the caption is skipped too.
  const int bandHeight = b.picture.height() / 3;
  if (b.picture.isNull() || bandHeight <= 0 || b.rect.isEmpty()) return;
  const int band = qBound(0, b.state, 2);
  const QRect source(0, band * bandHeight, b.picture.width(), bandHeight);
  p.save();
  if (b.rotation > 0) {
    // QRectF keeps the half pixel that QRect::center() rounds away: a 14-pixel side starting at 0
    // has its centre at 7, not 6, so a half turn lands on the same rectangle.
    const QPointF centre = QRectF(b.rect).center();
    p.translate(centre);
    p.rotate(b.rotation);
    p.translate(-centre);
  }
  p.drawImage(b.rect, b.picture, source);
  // Undoing the rotation before the text keeps the caption upright.
  p.restore();
  DrawGuideText(p, b.caption.rect, b.caption.lines, b.caption.font, b.caption.color, 1, 1);
}

}  // namespace

QImage ComposeGuideFrame(const TGuideFrameLayers& layers, const QSize& size) {
  QImage frame(size, QImage::Format_ARGB32_Premultiplied);
  frame.fill(Qt::transparent);
  if (size.isEmpty() || layers.guideArea.isEmpty()) return frame;

  // Working copies: the pictures stay as they were loaded.
  QImage mask = layers.mask;
  if (!mask.isNull() && mask.size() != layers.guideArea.size()) mask = mask.scaled(layers.guideArea.size());
  // The hole loop reads the mask rows as premultiplied QRgb values, so pixels in another format
  // would be misread.
  if (!mask.isNull() && mask.format() != QImage::Format_ARGB32_Premultiplied)
    mask = mask.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  brantle::TGdipImage high = layers.highLight;
  QImage highImg;
  if (!high.IsEmpty() && !layers.highLightRect.isEmpty()) {
    high.SetSize(layers.highLightRect.width(), layers.highLightRect.height());
    // Unlike the mask, the highlight is unpremultiplied: the key colour is compared with plain
    // colour bits, and lowering the alpha leaves those bits valid.
    highImg = high.Image().convertToFormat(QImage::Format_ARGB32);
  }

  QPainter p(&frame);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const int maskAlpha = qBound(0, layers.maskAlpha, 255);
  if (!mask.isNull()) {
    p.setOpacity(maskAlpha / 255.0);
    p.drawImage(layers.guideArea.topLeft(), mask);
    p.setOpacity(1.0);
  }

  // The hole: the highlight's key-colour pixels take the hole alpha there, and so does the mask
  // at the same place (then dimmed like the rest of the mask).
  const QRgb key = KeyColorToRgb(layers.keyColor);
  const int hole = qBound(0, layers.holeAlpha, 255);
  const QPoint offset = layers.highLightRect.topLeft() - layers.guideArea.topLeft();
  const QRect inFrame = frame.rect();
  for (int y = 0; y < highImg.height(); ++y) {
    QRgb* line = reinterpret_cast<QRgb*>(highImg.scanLine(y));
    for (int x = 0; x < highImg.width(); ++x) {
      if (qAlpha(line[x]) != 255 || (line[x] & 0x00ffffff) != (key & 0x00ffffff)) continue;
      line[x] = (line[x] & 0x00ffffff) | (unsigned(hole) << 24);
      const int mx = x + offset.x(), my = y + offset.y();
      if (mask.isNull() || mx < 0 || my < 0 || mx >= mask.width() || my >= mask.height()) continue;
      const QPoint at = layers.guideArea.topLeft() + QPoint(mx, my);
      if (!inFrame.contains(at)) continue;
      const QRgb m = qUnpremultiply(reinterpret_cast<const QRgb*>(mask.constScanLine(my))[mx]);
      // Written straight into the frame, because painting over the dimmed mask could not lower its
      // alpha. A hole alpha of 128 with a mask alpha of 100 gives 128 * 100 / 255 = 50.
      reinterpret_cast<QRgb*>(frame.scanLine(at.y()))[at.x()] =
          qPremultiply(qRgba(qRed(m), qGreen(m), qBlue(m), hole * maskAlpha / 255));
    }
  }

  // Hiding the highlight drops its caption as well, but the hole already cut into the mask stays.
  if (layers.highLightVisible && !highImg.isNull()) {
    p.drawImage(layers.highLightRect.topLeft(), highImg);
    const TGuideTextBlock& c = layers.funCaption;
    DrawGuideText(p, c.rect, c.lines, c.font, c.color, c.verAlign, c.horAlign);
  }
  if (!layers.messageBox.isNull()) p.drawImage(layers.messageBoxAt, layers.messageBox);
  if (!layers.pointer.isNull()) p.drawImage(layers.pointerAt, layers.pointer);
  for (const TGuideTextBlock* t : {&layers.title, &layers.message})
    DrawGuideText(p, t->rect, t->lines, t->font, t->color, t->verAlign, t->horAlign);
  for (const TGuideButtonFace& b : layers.buttons) DrawButton(p, b);
  return frame;
}

QRegion OpaqueRegion(const QImage& frame) {
  // Runs of pixels with alpha above 0, row by row; equal neighbouring rows share one band, so
  // the rectangles are y-x banded as QRegion::setRects takes them.
  const QImage img = frame.format() == QImage::Format_ARGB32_Premultiplied || frame.format() == QImage::Format_ARGB32
                         ? frame
                         : frame.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  QList<QRect> rects;
  qsizetype bandStart = 0;  // first rectangle of the last band
  QList<QPair<int, int>> previous, runs;
  for (int y = 0; y < img.height(); ++y) {
    const QRgb* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    const int w = img.width();
    runs.clear();
    for (int x = 0; x < w;) {
      while (x < w && qAlpha(line[x]) == 0) ++x;
      const int start = x;
      while (x < w && qAlpha(line[x]) != 0) ++x;
      if (x > start) runs.append({start, x - start});
    }
    // Extends the band only when this row's runs equal those of the row just above. Three rows
    // with the single run (2, 5) become one 5 x 3 rectangle; a blank row empties `previous`, so
    // the next row with runs opens a new band.
    if (!runs.isEmpty() && runs == previous && rects.size() > bandStart && rects.back().bottom() == y - 1) {
      for (qsizetype i = bandStart; i < rects.size(); ++i) rects[i].setBottom(y);
    } else if (!runs.isEmpty()) {
      bandStart = rects.size();
      for (const auto& r : runs) rects.append(QRect(r.first, y, r.second, 1));
    }
    previous = runs;
  }
  QRegion region;
  if (!rects.isEmpty()) region.setRects(rects.constData(), static_cast<int>(rects.size()));
  return region;
}

}  // namespace corvell
