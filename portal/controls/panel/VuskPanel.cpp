/*
 * Keeps the two picture widgets in step with their properties. Setters store a value and ask for a
 * repaint with update(), and paintEvent later draws from the stored fields. A change inside the
 * picture arrives through its OnChange handler; in TImage it passes through PictureChanged, which
 * may resize the control first.
 */
#include "panel/VuskPanel.h"

#include <QImage>
#include <QPainter>

namespace corvell {

TVuskPanel::TVuskPanel(QWidget* parent) : QWidget(parent) {
  picture_.OnChange = [this](TObject*) { update(); };
}

void TVuskPanel::SetBackgroundStretch(bool v) {
  if (stretch_ == v) return;
  stretch_ = v;
  update();
}

void TVuskPanel::SetTransparent(bool v) {
  if (transparent_ == v) return;
  transparent_ = v;
  update();
}

void TVuskPanel::SetColor(TColor v) {
  if (color_ == v) return;
  color_ = v;
  update();
}

void TVuskPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (!transparent_) p.fillRect(rect(), ColorToQColor(color_));
  if (picture_.Empty()) return;
  if (stretch_)
    p.drawImage(rect(), picture_.DrawImage());
  else
    p.drawImage(0, 0, picture_.DrawImage());
}

void TVuskPanel::mouseDoubleClickEvent(QMouseEvent* event) {
  if (OnDblClick) OnDblClick(this);
  QWidget::mouseDoubleClickEvent(event);
}

TImage::TImage(QWidget* parent) : QWidget(parent) {
  picture_.OnChange = [this](TObject*) { PictureChanged(); };
}

void TImage::SetStretch(bool v) {
  if (stretch_ == v) return;
  stretch_ = v;
  update();
}

void TImage::SetCenter(bool v) {
  if (center_ == v) return;
  center_ = v;
  update();
}

// There is no test for an unchanged value, so setting true again fits the control to its picture
// once more. Switching it off keeps the current size.
void TImage::SetAutoSize(bool v) {
  autoSize_ = v;
  if (v) PictureChanged();
}

void TImage::PictureChanged() {
  if (autoSize_ && !picture_.Empty()) resize(picture_.Width(), picture_.Height());
  // Needed even after a resize, because a new picture of the same size leaves the geometry
  // unchanged.
  update();
}

void TImage::paintEvent(QPaintEvent*) {
  if (picture_.Empty()) return;
  QPainter p(this);
  // Stretching wins over centring when both are set.
  if (stretch_) {
    p.drawImage(rect(), picture_.DrawImage());
  } else if (center_) {
    // A 12 x 8 picture in a 40 x 40 control starts at (14, 16). A larger picture gets negative
    // offsets, so its middle part shows.
    p.drawImage((width() - picture_.Width()) / 2, (height() - picture_.Height()) / 2, picture_.DrawImage());
  } else {
    p.drawImage(0, 0, picture_.DrawImage());
  }
}

}  // namespace corvell
