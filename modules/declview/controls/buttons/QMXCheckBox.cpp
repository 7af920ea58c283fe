/*
 * Joins a Qt check box to the shared control core. Mouse, hover and focus events go to both the
 * base class and the core, painting goes to the core alone, and a key the core takes stops there.
 * The state stays in QCheckBox, whose stateChanged signal raises OnClick.
 */
#include "controls/buttons/QMXCheckBox.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include "common/Catching.h"
#include "controls/buttons/CheckHelpers.h"

namespace dunmere {

TQMXCheckBox::TQMXCheckBox(QWidget* parent)
    : QCheckBox(parent), TCheckControlCore(this, Kind::CheckBox) {
  thumbWidth_ = CheckBoxThumbWidth;
  unFocusBorderColor_ = corvell::clGreen;
  alignment_ = corvell::taRightJustify;
  corvell::TPicture pic;
  // A picture that fails to load leaves its glyph unset, and construction goes on.
  if (LoadPictureFromResource(pic, "MulSelect1", "PNG", ".png")) SetGlyph(pic);
  if (LoadPictureFromResource(pic, "MulSelect2", "PNG", ".png")) SetCheckedGlyph(pic);
  connect(this, &QCheckBox::stateChanged, this, [this](int) {
    if (OnClick) corvell::Catching("TQMXCheckBox.Click", [this] { OnClick(this); });
  });
}

TQMXCheckBox::~TQMXCheckBox() = default;

void TQMXCheckBox::SetThumbWidth(int) { Set(thumbWidth_, CheckBoxThumbWidth); }

// A grayed box becomes checked and a checked one unchecked, so Space never leads to the grayed
// state.
void TQMXCheckBox::SpaceDown() { setChecked(checkState() != Qt::Checked); }

bool TQMXCheckBox::hitButton(const QPoint& pos) const { return rect().contains(pos); }

void TQMXCheckBox::paintEvent(QPaintEvent*) { Paint(); }

void TQMXCheckBox::enterEvent(QEnterEvent* e) {
  QCheckBox::enterEvent(e);
  Entered();
}

void TQMXCheckBox::leaveEvent(QEvent* e) {
  QCheckBox::leaveEvent(e);
  Left();
}

void TQMXCheckBox::focusInEvent(QFocusEvent* e) {
  QCheckBox::focusInEvent(e);
  FocusIn();
}

void TQMXCheckBox::focusOutEvent(QFocusEvent* e) {
  QCheckBox::focusOutEvent(e);
  FocusOut();
}

void TQMXCheckBox::mousePressEvent(QMouseEvent* e) {
  MousePress(e);
  QCheckBox::mousePressEvent(e);
}

void TQMXCheckBox::mouseReleaseEvent(QMouseEvent* e) {
  MouseRelease(e);
  QCheckBox::mouseReleaseEvent(e);
}

void TQMXCheckBox::keyPressEvent(QKeyEvent* e) {
  // Passing a handled Space on to Qt would toggle the box a second time, on release.
  if (!KeyPress(e, true)) QCheckBox::keyPressEvent(e);
}

void TQMXCheckBox::keyReleaseEvent(QKeyEvent* e) {
  if (!KeyRelease(e)) QCheckBox::keyReleaseEvent(e);
}

}  // namespace dunmere
