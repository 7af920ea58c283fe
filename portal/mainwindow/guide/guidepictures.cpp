/*
 * Draws the guide's default pictures with QPainter and saves them as PNG files.
 * DefaultGuidePictures calls one drawing function per picture and pairs each image with its file
 * name; WriteDefaultGuidePictures stores that list in a folder. Content rectangles travel inside
 * the images as text entries, and the button and scroll pictures share Bands, which stacks the
 * three states that the frame drawing later cuts apart.
 */
#include "guide/guidepictures.h"

#include <QDir>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QSaveFile>

namespace corvell {
namespace {

QImage Blank(int w, int h) {
  QImage img(w, h, QImage::Format_ARGB32);
  // A new QImage holds uninitialised pixels, so the fill is needed before anything is painted on
  // it.
  img.fill(Qt::transparent);
  return img;
}

// Right and bottom lie one past the content: the highlight's 3, 3, 21, 21 covers pixels 3 to 20.
void SetTextRect(QImage& img, int l, int t, int r, int b) {
  img.setText(QStringLiteral("TextRect"), QStringLiteral("%1,%2,%3,%4").arg(l).arg(t).arg(r).arg(b));
}

QImage Mask() {
  QImage img(8, 8, QImage::Format_ARGB32);
  // A tiny plain tile is enough, because ComposeGuideFrame scales the mask to the guide area and
  // sets its strength through maskAlpha.
  img.fill(0xff000000);
  return img;
}

QImage HighLight() {
  // A 3-pixel frame around a pure white inside (the key colour of the default look).
  QImage img(24, 24, QImage::Format_ARGB32);
  img.fill(kGuideFrameColor);
  // The pixels are set one by one without smoothing, since the hole takes only fully opaque pixels
  // of exactly the key colour; a blended edge would stay uncut.
  for (int y = 3; y < 21; ++y)
    for (int x = 3; x < 21; ++x) img.setPixel(x, y, 0xffffffff);
  SetTextRect(img, 3, 3, 21, 21);
  return img;
}

QImage Pointer() {
  // From the top-left corner (at the target) towards the bottom right (the message box).
  QImage img = Blank(48, 48);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor::fromRgba(kGuideFrameColor), 4, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(6, 6), QPointF(44, 44));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor::fromRgba(kGuideFrameColor));
  // The head has no outline, which would push its tip beyond (1, 1), and it covers the start of
  // the shaft.
  p.drawPolygon(QPolygonF({QPointF(1, 1), QPointF(20, 6), QPointF(6, 20)}));
  return img;
}

QImage MessageBox() {
  QImage img = Blank(320, 180);
  {
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor::fromRgba(kGuideFrameColor), 2));
    p.setBrush(QColor(0xff, 0xfb, 0xec));
    // The 2-pixel pen is centred on the path, so an inset of 1 makes the border reach exactly to
    // the image's edges.
    p.drawRoundedRect(QRectF(1, 1, 318, 178), 10, 10);
  }
  SetTextRect(img, 14, 12, 306, 168);
  return img;
}

// Three bands of w x h: normal, hovered, pressed.
template <class Face>
QImage Bands(int w, int h, const QRgb (&faces)[3], Face&& face) {
  QImage img(w, h * 3, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  QPainter p(&img);
  for (int i = 0; i < 3; ++i) {
    // Saving and restoring keeps each offset relative to the top. Without it the moves would add
    // up, and the third 28-pixel band would start at 84 instead of 56.
    p.save();
    p.translate(0, i * h);
    face(p, QColor::fromRgba(faces[i]));
    p.restore();
  }
  return img;
}

QImage Button() {
  return Bands(80, 28, kGuideButtonFaces, [](QPainter& p, const QColor& c) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(c.darker(130), 1));
    p.setBrush(c);
    // The half-pixel inset centres the 1-pixel outline on whole pixels, so its straight sides stay
    // sharp.
    p.drawRoundedRect(QRectF(0.5, 0.5, 79, 27), 5, 5);
  });
}

QImage ScrollButton() {
  // Fully opaque bands; the arrow points up (the "PageDown" part is drawn rotated).
  const QRgb faces[3] = {kGuideScrollFace, 0xffc4c4c4, 0xffa8a8a8};
  return Bands(14, 14, faces, [](QPainter& p, const QColor& c) {
    p.fillRect(QRect(0, 0, 14, 14), c);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(kGuideScrollArrow));
    p.drawPolygon(QPolygon({QPoint(7, 3), QPoint(12, 10), QPoint(2, 10)}));
  });
}

QImage ScrollThumb() {
  const QRgb faces[3] = {0xffb0b0b0, 0xff989898, 0xff808080};
  return Bands(14, 24, faces, [](QPainter& p, const QColor& c) {
    // The surround keeps the normal scroll colour in all three bands; only the inner 10 x 22 body
    // changes with the state.
    p.fillRect(QRect(0, 0, 14, 24), QColor::fromRgba(kGuideScrollFace));
    p.fillRect(QRect(2, 1, 10, 22), c);
  });
}

}  // namespace

std::vector<TDefaultGuidePicture> DefaultGuidePictures() {
  return {{"maskBackground.png", Mask()}, {"HighLight.png", HighLight()}, {"Pointer.png", Pointer()},
          {"MessageBox.png", MessageBox()}, {"button.png", Button()},  {"scrollBtn.png", ScrollButton()},
          {"scrollMid.png", ScrollThumb()}};
}

bool WriteDefaultGuidePictures(const QString& folder, std::string* error) {
  if (!QDir().mkpath(folder)) {
    if (error) *error = "cannot create " + folder.toStdString();
    return false;
  }
  for (const TDefaultGuidePicture& pic : DefaultGuidePictures()) {
    const QString path = QDir(folder).filePath(QString::fromLatin1(pic.FileName));
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and replaces the target in commit(), so a failure
    // leaves an existing picture as it was. The loop stops at the first failure, and pictures
    // committed before it remain.
    if (!file.open(QIODevice::WriteOnly) || !pic.Image.save(&file, "PNG") || !file.commit()) {
      if (error) *error = "cannot write " + path.toStdString();
      return false;
    }
  }
  return true;
}

}  // namespace corvell
