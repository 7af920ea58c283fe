/*
 * Joins a Qt radio button to the shared control core, which does the painting and sees keys before
 * Qt does. The checked state stays in QRadioButton, and its toggled signal drives OnClick.
 */
#include "controls/buttons/QMXRadioButton.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include "common/Catching.h"
#include "controls/buttons/CheckHelpers.h"

namespace dunmere {

TQMXRadioButton::TQMXRadioButton(QWidget* parent)
    : QRadioButton(parent), TCheckControlCore(this, Kind::RadioButton) {
  thumbWidth_ = 16;
  unFocusBorderColor_ = corvell::clNavy;
  alignment_ = corvell::taLeftJustify;
  corvell::TPicture pic;
  if (LoadPictureFromResource(pic, "SinSelect1", "PNG", ".png")) SetGlyph(pic);
  if (LoadPictureFromResource(pic, "SinSelect2", "PNG", ".png")) SetCheckedGlyph(pic);
  connect(this, &QRadioButton::toggled, this, [this](bool checked) {
    // The signal also comes when another button takes the check away; that change raises nothing.
    if (checked && OnClick) corvell::Catching("TQMXRadioButton.Click", [this] { OnClick(this); });
  });
}

TQMXRadioButton::~TQMXRadioButton() = default;

void TQMXRadioButton::SetThumbWidth(int v) { Set(thumbWidth_, RadioThumbWidth(v)); }

// Space can only check. On a button already checked Qt emits no toggled, so OnClick stays silent.
void TQMXRadioButton::SpaceDown() { setChecked(true); }

bool TQMXRadioButton::hitButton(const QPoint& pos) const { return rect().contains(pos); }

void TQMXRadioButton::paintEvent(QPaintEvent*) { Paint(); }

void TQMXRadioButton::enterEvent(QEnterEvent* e) {
  QRadioButton::enterEvent(e);
  Entered();
}

void TQMXRadioButton::leaveEvent(QEvent* e) {
  QRadioButton::leaveEvent(e);
  Left();
}

void TQMXRadioButton::focusInEvent(QFocusEvent* e) {
  QRadioButton::focusInEvent(e);
  FocusIn();
}

void TQMXRadioButton::focusOutEvent(QFocusEvent* e) {
  QRadioButton::focusOutEvent(e);
  FocusOut();
}

void TQMXRadioButton::mousePressEvent(QMouseEvent* e) {
  MousePress(e);
  QRadioButton::mousePressEvent(e);
}

void TQMXRadioButton::mouseReleaseEvent(QMouseEvent* e) {
  MouseRelease(e);
  QRadioButton::mouseReleaseEvent(e);
  // Checks on any left release, even one outside the button. If the base class has just checked
  // it, this changes nothing and OnClick is not raised twice.
  if (e->button() == Qt::LeftButton) setChecked(true);
}

void TQMXRadioButton::keyPressEvent(QKeyEvent* e) {
  // With TabOnEnter off the core is told so, and a key it declines goes to Qt.
  if (!KeyPress(e, tabOnEnter_)) QRadioButton::keyPressEvent(e);
}

void TQMXRadioButton::keyReleaseEvent(QKeyEvent* e) {
  if (!KeyRelease(e)) QRadioButton::keyReleaseEvent(e);
}

}  // namespace dunmere
