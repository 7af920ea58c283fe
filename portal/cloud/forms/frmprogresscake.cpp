/*
 * Draws one frame of the progress ring into an image and shows finished frames in a small
 * top-level window. RenderProgressCake takes its geometry from CakeLayout and paints filled paths
 * from back to front, so later shapes cover earlier ones. The window keeps the image last given to
 * SetFrame, and paintEvent just copies it out. Showing the window asks the painter for a repaint
 * and destroying it calls WindowGone, so painter_ must be null or still alive at both points.
 */
#include "forms/frmprogresscake.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QStringList>

#include <algorithm>
#include <exception>

#include "data/cloudlog.h"
#include "forms/cakelayout.h"

namespace corvell::cloud {
namespace {

QRectF ToQt(const TCakeRect& r) { return QRectF(r.x, r.y, r.width, r.height); }
TCakeRect FromQt(const QRectF& r) { return {r.x(), r.y(), r.width(), r.height()}; }

QColor ToQColor(TCakeColor c) { return QColor(CakeRed(c), CakeGreen(c), CakeBlue(c)); }

// "宋体" first; the installed CJK families stand in for it where it is missing.
const QStringList& CakeFamilies() {
  // Built on the first call and kept for the process: the font database needs the application
  // object to exist by then, and fonts installed later are not picked up.
  static const QStringList families = [] {
    QStringList list{QString::fromUtf8("宋体"), QStringLiteral("Noto Serif CJK SC"),
                     QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Micro Hei")};
    for (const QString& f : QFontDatabase::families(QFontDatabase::SimplifiedChinese))
      if (!list.contains(f)) list << f;
    return list;
  }();
  return families;
}

QFont CakeFont(int emSize) {
  QFont f;
  f.setFamilies(CakeFamilies());
  f.setStyle(QFont::StyleNormal);
  f.setWeight(QFont::Normal);
  // Qt refuses a pixel size of zero or less, hence the floor of 1.
  f.setPixelSize(std::max(emSize, 1));
  return f;
}

// The text as a path in one line centred in box; bounds gets the line's box.
QPainterPath CentredText(const QString& text, const QFont& font, const QRectF& box, QRectF* bounds = nullptr) {
  const QFontMetricsF fm(font);
  const qreal w = text.isEmpty() ? 0 : fm.horizontalAdvance(text);
  const qreal h = fm.height();
  // A text 40 wide in a box 100 wide at x 0 starts at 30. One wider than the box gets a negative
  // offset and sticks out equally on both sides.
  const qreal x = box.x() + (box.width() - w) / 2;
  const qreal top = box.y() + (box.height() - h) / 2;
  QPainterPath path;
  // addText wants the baseline, not the top of the line, so the ascent is added.
  if (!text.isEmpty()) path.addText(QPointF(x, top + fm.ascent()), font, text);
  if (bounds) *bounds = QRectF(x, top, w, h);
  return path;
}

QPainterPath Disc(const TCakeRect& r) {
  QPainterPath path;
  path.addEllipse(ToQt(r));
  return path;
}

// Every fill is a vertical gradient from top to bottom over the given rectangle.
void Fill(QPainter& p, const QPainterPath& path, const QColor& top, const QColor& bottom, const QRectF& over) {
  if (path.isEmpty()) return;
  if (top == bottom) {
    p.fillPath(path, top);
    return;
  }
  // The gradient runs over the given rectangle, not the path. A small shape filled over the whole
  // ring shows only the slice of colours at its own height.
  QLinearGradient g(over.topLeft(), over.bottomLeft());
  g.setColorAt(0, top);
  g.setColorAt(1, bottom);
  p.fillPath(path, g);
}

}  // namespace

QImage RenderProgressCake(const TProgressCake& cake, int width, int height) {
  // A zero-sized QImage is null and cannot be painted on.
  width = std::max(width, 1);
  height = std::max(height, 1);
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setPen(Qt::NoPen);

  const TCakeLayout l = CakeLayout(width, height, cake.Diameter(), cake.Percent());
  const QRectF ring = ToQt(l.ring);
  const QColor white(255, 255, 255);
  const QColor first = ToQColor(cake.FirstColor());
  const QColor knob = ToQColor(cake.KnobColor());

  Fill(p, Disc(l.ring), QColor(233, 233, 233), QColor(233, 233, 233), ring);
  if (l.sweep > 0) {
    // Qt counts angles anticlockwise from three o'clock: twelve o'clock is 90, clockwise
    // sweeps are negative.
    QPainterPath sector;
    sector.moveTo(ring.center());
    // A start angle of 270 becomes 90, twelve o'clock; a sweep of 90 then ends at 0, three
    // o'clock, which is a quarter of the ring.
    sector.arcTo(ring, 360 - l.startAngle, -l.sweep);
    sector.closeSubpath();
    Fill(p, sector, first, ToQColor(cake.SecondColor()), ring);
  }
  // Painted after the sector, it covers the middle of the pie and leaves a band.
  Fill(p, Disc(l.inner), white, QColor(252, 252, 252), ring);

  Fill(p, Disc(l.startKnob), white, white, ring);
  Fill(p, Disc(l.startCore), first, first, ring);
  const QColor endRim = cake.Percent() == 100 ? knob : white;
  Fill(p, Disc(l.endKnob), endRim, endRim, ring);
  Fill(p, Disc(l.endCore), knob, knob, ring);

  const QString percentText =
      QString::fromStdString(CakePercentText(cake.Prefix(), cake.Percent(), cake.Suffix()));
  const QColor grey(104, 104, 104);
  Fill(p, CentredText(percentText, CakeFont(cake.PercentFontSize()), ToQt(l.percentText)), grey, grey, ring);

  const QString caption = QString::fromStdString(cake.Caption());
  const QFont captionFont = CakeFont(cake.CaptionFontSize());
  const QRectF strip = ToQt(l.captionStrip);
  QRectF measured;
  const QPainterPath shadow = CentredText(caption, captionFont, strip, &measured);
  QRectF box = ToQt(CakeCaptionBox(l, width, FromQt(measured)));
  if (cake.ShowCaption() && !caption.isEmpty()) {
    QPainterPath rounded;
    rounded.addRoundedRect(box, 6, 6);
    const QColor boxColour(0, 0, 0, 90);
    Fill(p, rounded, boxColour, boxColour, box);
    const QColor dark(10, 10, 10);
    Fill(p, shadow, dark, dark, strip);
    // Only the light text moves up and left by one pixel. The rounded box is already painted, and
    // the dark copy stays behind as the shadow.
    box.translate(-1, -1);
    Fill(p, CentredText(caption, captionFont, box), white, white, box);
  } else {
    Fill(p, shadow, QColor(150, 150, 250), QColor(150, 150, 150), strip);
    box.translate(-1, -1);
    const QColor black(0, 0, 0);
    Fill(p, CentredText(caption, captionFont, box), black, black, box);
  }
  p.end();
  return image;
}

TfrmProgressCake::TfrmProgressCake(TProgressCake* painter)
    : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool), painter_(painter) {
  setWindowTitle(QString::fromUtf8("进度饼"));
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFocusPolicy(Qt::NoFocus);
  resize(kWidth, kHeight);
  CentreOnScreen();
}

TfrmProgressCake::~TfrmProgressCake() {
  if (painter_) painter_->WindowGone();
}

void TfrmProgressCake::SetFrame(QImage frame) {
  frame_ = std::move(frame);
  update();
}

void TfrmProgressCake::CentreOnScreen() {
  QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
  if (!s) return;
  // The area's own origin counts, as it need not be 0,0. An area of 1920 x 1040 at 0,0 puts the
  // 500 x 300 window at 710,370.
  const QRect area = s->availableGeometry();
  move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
}

void TfrmProgressCake::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // Source mode copies the frame's alpha as it is instead of blending the frame over what is
  // already there.
  p.setCompositionMode(QPainter::CompositionMode_Source);
  if (frame_.isNull())
    p.fillRect(rect(), Qt::transparent);
  else
    p.drawImage(0, 0, frame_);
}

void TfrmProgressCake::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (!painter_) return;
  // Exceptions must not pass through Qt's event dispatch, so a failed repaint ends in the log and
  // the window keeps its previous frame.
  try {
    painter_->Repaint();
  } catch (const std::exception& ex) {
    WriteCloudLog("进度饼绘制出现异常[%s]", {ex.what()});
  } catch (...) {
    WriteCloudLog("进度饼绘制出现异常");
  }
}

}  // namespace corvell::cloud
