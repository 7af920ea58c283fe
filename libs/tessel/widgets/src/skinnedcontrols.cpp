/*
 * Draws the controls entirely by QPainter from their stored colours, in place of Qt's style
 * drawing. Colour setters go through SetAndUpdate and only schedule a repaint; paintEvent then
 * reads the colours together with the enabled, checked, pressed or focus state of that moment.
 * Hovering reaches the painting through hot_, which the enter and leave events set. The extended
 * combo box has no paintEvent of its own: it overrides the two virtual colour choices that the
 * base one calls.
 */
#include "tessel/skinnedcontrols.h"

#include <QPainter>
#include <QLinearGradient>

namespace tessel {

namespace {

QColor Q(TColor c) { return corvell::ColorToQColor(c); }

// Setting the value a field already has costs no repaint. update() only queues painting, so
// several colours set in a row are drawn together.
template <class T>
void SetAndUpdate(QWidget* w, T& field, T value) {
  if (field == value) return;
  field = value;
  w->update();
}

}  // namespace

// ---------------------------------------------------------------- TTesselCheckBox

TTesselCheckBox::TTesselCheckBox(QWidget* parent) : QCheckBox(parent) {}

void TTesselCheckBox::SetFrameColor(TColor v) { SetAndUpdate(this, frameColor_, v); }
void TTesselCheckBox::SetBoxColor(TColor v) { SetAndUpdate(this, boxColor_, v); }
void TTesselCheckBox::SetBackColor(TColor v) { SetAndUpdate(this, backColor_, v); }
void TTesselCheckBox::SetDisabledColor(TColor v) { SetAndUpdate(this, disabledColor_, v); }

void TTesselCheckBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Q(backColor_));
  const int side = 13;
  // Centres the box vertically: at height 25 it starts at (25 - 13) / 2 = 6 and covers rows 6 to
  // 18.
  const QRect box(0, (height() - side) / 2, side, side);
  // Each state is decided by itself, so with only one picture set the other state is still drawn
  // by colour.
  const QImage& picture = isChecked() ? checkedPicture_ : normalPicture_;
  if (!picture.isNull()) {
    p.drawImage(box, picture);
  } else {
    p.fillRect(box, isEnabled() ? Q(boxColor_) : Q(disabledColor_));
    p.setPen(Q(frameColor_));
    // drawRect with a one-pixel pen paints one pixel past the rectangle's width and height, so the
    // rectangle is shrunk by one to stay on the box.
    p.drawRect(box.adjusted(0, 0, -1, -1));
    if (isChecked()) {
      p.setPen(QPen(Q(frameColor_), 2));
      // A tick in two strokes; with the box at rows 6 to 18 it runs (3, 12), (5, 15), (10, 9).
      p.drawLine(box.left() + 3, box.center().y(), box.left() + 5, box.bottom() - 3);
      p.drawLine(box.left() + 5, box.bottom() - 3, box.right() - 2, box.top() + 3);
    }
  }
  p.setPen(isEnabled() ? palette().color(QPalette::WindowText) : Q(disabledColor_));
  p.drawText(rect().adjusted(side + 4, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text());
}

// ---------------------------------------------------------------- TTesselComboBox

TTesselComboBox::TTesselComboBox(QWidget* parent) : QComboBox(parent) {}

void TTesselComboBox::SetColor(TColor v) { SetAndUpdate(this, color_, v); }
void TTesselComboBox::SetDisabledColor(TColor v) { SetAndUpdate(this, disabledColor_, v); }
void TTesselComboBox::SetOuterBackColor(TColor v) { SetAndUpdate(this, outerBackColor_, v); }
void TTesselComboBox::SetSelectedButtonColor(TColor v) { SetAndUpdate(this, selectedButtonColor_, v); }
void TTesselComboBox::SetUnselectedButtonColor(TColor v) { SetAndUpdate(this, unselectedButtonColor_, v); }
void TTesselComboBox::SetSelectedBorderColor(TColor v) { SetAndUpdate(this, selectedBorderColor_, v); }
void TTesselComboBox::SetUnselectedBorderColor(TColor v) { SetAndUpdate(this, unselectedBorderColor_, v); }

TColor TTesselComboBox::CurrentBorderColor() const { return hot_ || hasFocus() ? selectedBorderColor_ : unselectedBorderColor_; }

void TTesselComboBox::enterEvent(QEnterEvent* e) {
  hot_ = true;
  update();
  QComboBox::enterEvent(e);
}

void TTesselComboBox::leaveEvent(QEvent* e) {
  hot_ = false;
  update();
  QComboBox::leaveEvent(e);
}

void TTesselComboBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Q(outerBackColor_));
  const QRect frame = rect().adjusted(0, 0, -1, -1);
  p.fillRect(frame, isEnabled() ? Q(color_) : Q(DisabledFaceColor()));
  const int bw = qMin(height(), 18);
  // Keeps one pixel free for the border: at 100 x 25 the button covers columns 81 to 98 and rows 1
  // to 23. Below height 18 it narrows with the control.
  const QRect button(width() - bw - 1, 1, bw, height() - 2);
  p.fillRect(button, hot_ || hasFocus() ? Q(selectedButtonColor_) : Q(unselectedButtonColor_));
  p.setPen(Q(CurrentBorderColor()));
  p.drawRect(frame);
  // The drop-down arrow.
  p.setPen(Qt::NoPen);
  p.setBrush(palette().color(isEnabled() ? QPalette::WindowText : QPalette::Mid));
  const QPoint c = button.center();
  const QPoint tri[3] = {QPoint(c.x() - 4, c.y() - 2), QPoint(c.x() + 4, c.y() - 2), QPoint(c.x(), c.y() + 2)};
  p.drawPolygon(tri, 3);
  p.setPen(palette().color(isEnabled() ? QPalette::Text : QPalette::Mid));
  // Starts 4 pixels in and ends 2 before the button, so long text is cut off there instead of
  // running under the arrow.
  p.drawText(QRect(4, 0, button.left() - 6, height()), Qt::AlignLeft | Qt::AlignVCenter, currentText());
}

// ---------------------------------------------------------------- TTesselComboBoxEx

TTesselComboBoxEx::TTesselComboBoxEx(QWidget* parent) : TTesselComboBox(parent) {}

void TTesselComboBoxEx::SetDisabledBackColor(TColor v) { SetAndUpdate(this, disabledBackColor_, v); }
void TTesselComboBoxEx::SetFocusBorderColor(TColor v) { SetAndUpdate(this, focusBorderColor_, v); }

TColor TTesselComboBoxEx::CurrentBorderColor() const {
  // Focus is tested before hover, so a focused box keeps its focus colour under the mouse.
  if (hasFocus()) return focusBorderColor_;
  return hot_ ? SelectedBorderColor() : UnselectedBorderColor();
}

// ---------------------------------------------------------------- TModalSpeedButton

TModalSpeedButton::TModalSpeedButton(QWidget* parent) : QAbstractButton(parent) {
  setFocusPolicy(Qt::StrongFocus);
  resize(75, 25);
}

void TModalSpeedButton::SetKind(TModalButtonKind v) {
  kind_ = v;
  update();
}
void TModalSpeedButton::SetColor(TColor v) { SetAndUpdate(this, color_, v); }
void TModalSpeedButton::SetColorWhenDown(TColor v) { SetAndUpdate(this, colorWhenDown_, v); }
void TModalSpeedButton::SetHotTrackColor(TColor v) { SetAndUpdate(this, hotTrackColor_, v); }
void TModalSpeedButton::SetShadowColor(TColor v) { SetAndUpdate(this, shadowColor_, v); }
void TModalSpeedButton::SetSecondColor(TColor v) { SetAndUpdate(this, secondColor_, v); }
void TModalSpeedButton::SetDisableFontColor(TColor v) { SetAndUpdate(this, disableFontColor_, v); }
void TModalSpeedButton::SetFontColor(TColor v) { SetAndUpdate(this, fontColor_, v); }

void TModalSpeedButton::enterEvent(QEnterEvent* e) {
  // A disabled button does not light up when the mouse enters.
  hot_ = isEnabled();
  update();
  QAbstractButton::enterEvent(e);
}

void TModalSpeedButton::leaveEvent(QEvent* e) {
  hot_ = false;
  update();
  QAbstractButton::leaveEvent(e);
}

void TModalSpeedButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect r = rect();
  const TColor face = isDown() ? colorWhenDown_ : hot_ ? hotTrackColor_ : color_;
  QLinearGradient g(0, 0, 0, r.height());
  g.setColorAt(0, Q(face));
  // The gradient shows only at rest; pressed or hovered, both ends are the same colour and the
  // face is flat.
  g.setColorAt(1, isDown() || hot_ ? Q(face) : Q(secondColor_));
  p.fillRect(r.adjusted(0, 0, -1, -1), g);
  p.setPen(Q(shadowColor_));
  p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
  p.drawLine(r.right(), r.top(), r.right(), r.bottom());
  p.setPen(isEnabled() ? Q(fontColor_) : Q(disableFontColor_));
  p.drawText(r.translated(isDown() ? 1 : 0, isDown() ? 1 : 0), Qt::AlignCenter | Qt::TextShowMnemonic, text());
  if (hasFocus()) {
    p.setPen(QPen(Q(fontColor_), 1, Qt::DotLine));
    // Leaves two pixels on each side: at 75 x 25 the outline runs from (2, 2) to (72, 22).
    p.drawRect(r.adjusted(2, 2, -3, -3));
  }
}

}  // namespace tessel
