/*
 * Runs a push button built directly on QWidget: mouse, key and shortcut input changes the down and
 * hot flags, ends in Click, and asks for a repaint. Painting hands those flags, the caption and
 * the glyphs to DrawButtonFace in one call. Property setters store a value and redraw, and many
 * also drop the skin index, since the look no longer matches the skin. Code that changes several
 * properties at once raises paintSuspended_ first, so that one redraw follows at the end. User
 * handlers run inside Catching.
 */
#include "controls/buttons/QMXSpeedButton.h"

#include <QEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcutEvent>

#include "common/Catching.h"
#include "common/QtPaint.h"
#include "controls/buttons/ButtonFace.h"

namespace dunmere {
namespace {

// The buttons are those still held, so during a release the released button is not in the set.
TShiftState ShiftOf(Qt::KeyboardModifiers mods, Qt::MouseButtons buttons) {
  TShiftState s;
  if (mods & Qt::ShiftModifier) s.Include(corvell::ssShift);
  if (mods & Qt::AltModifier) s.Include(corvell::ssAlt);
  if (mods & Qt::ControlModifier) s.Include(corvell::ssCtrl);
  if (buttons & Qt::LeftButton) s.Include(corvell::ssLeft);
  if (buttons & Qt::RightButton) s.Include(corvell::ssRight);
  if (buttons & Qt::MiddleButton) s.Include(corvell::ssMiddle);
  return s;
}

// Returns false and leaves out untouched for other buttons, such as the side ones; callers then
// raise no event.
bool ButtonOf(Qt::MouseButton b, TMouseButton& out) {
  switch (b) {
    case Qt::LeftButton: out = corvell::mbLeft; return true;
    case Qt::RightButton: out = corvell::mbRight; return true;
    case Qt::MiddleButton: out = corvell::mbMiddle; return true;
    default: return false;
  }
}

bool IsPressKey(int key) {
  return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
}

}  // namespace

TQMXSpeedButton::TQMXSpeedButton(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::StrongFocus);
  resize(78, 24);
  font_.SetName("微软雅黑");
  // Set after the name, so the constructor's own change does not call it. The handler captures
  // this, which is why the destructor clears it.
  font_.OnChange = [this](corvell::TObject*) { Redraw(); };
  // Starting value against which changeEvent detects a change of the button's own flag.
  ownEnabled_ = !testAttribute(Qt::WA_ForceDisabled);
}

TQMXSpeedButton::~TQMXSpeedButton() { font_.OnChange = nullptr; }

// Does nothing while suspended and remembers nothing, so whoever lowers the count must call it
// again afterwards.
void TQMXSpeedButton::Redraw() {
  if (paintSuspended_ == 0) update();
}

// ---- Properties ----

void TQMXSpeedButton::SetAlignment(TAlignment v) {
  alignment_ = v;
  Redraw();
}

void TQMXSpeedButton::SetCaption(std::string_view v) {
  // An unchanged caption keeps its grabbed shortcut.
  if (caption_ == v) return;
  caption_.assign(v);
  UpdateShortcut();
  Redraw();
}

void TQMXSpeedButton::SetDown(bool v) {
  // Runs even if this button is already down. Only direct children of the same parent count, and
  // the nested calls pass false, so they do not walk the group again.
  if (v && groupIndex_ != 0 && parentWidget()) {
    for (QObject* child : parentWidget()->children()) {
      auto* other = qobject_cast<TQMXSpeedButton*>(child);
      if (other && other != this && other->groupIndex_ == groupIndex_) other->SetDown(false);
    }
  }
  if (down_ == v) return;
  down_ = v;
  Redraw();
}

void TQMXSpeedButton::SetLayout(TQMXSpeedButtonLayout v) {
  layout_ = v;
  Redraw();
}

void TQMXSpeedButton::SetStyle(TQMXSpeedButtonStyle v) {
  // The display always has more than 8 bits per pixel, so every style is taken.
  style_ = v;
  // An alignment other than centre has to be set after the modern style, not before.
  if (v == bsModern) alignment_ = corvell::taCenter;
  Redraw();
}

void TQMXSpeedButton::SetButtonKind(TModalButtonKind v) {
  kind_ = v;
  Redraw();
}

void TQMXSpeedButton::SetTransparent(bool v) {
  transparent_ = v;
  ClearSkin();
  Redraw();
}

void TQMXSpeedButton::SetColor(TColor v) {
  color_ = v;
  Redraw();
}

void TQMXSpeedButton::SetColorWhenDown(TColor v) {
  colorWhenDown_ = v;
  ClearSkin();
  Redraw();
}

void TQMXSpeedButton::SetDisableFontColor(TColor v) {
  disableFontColor_ = v;
  Redraw();
}

void TQMXSpeedButton::SetFlat(bool v) {
  flat_ = v;
  ClearSkin();
  Redraw();
}

void TQMXSpeedButton::SetBorderFocusColor(TColor v) {
  borderFocusColor_ = v;
  ClearSkin();
  if (hasFocus()) Redraw();
}

void TQMXSpeedButton::SetHasBorder(bool v) {
  hasBorder_ = v;
  ClearSkin();
  Redraw();
}

void TQMXSpeedButton::SetBoldFocusBorder(bool v) {
  boldFocusBorder_ = v;
  Redraw();
}

void TQMXSpeedButton::SetHotTrackColor(TColor v) {
  hotTrackColor_ = v;
  ClearSkin();
  Redraw();
}

void TQMXSpeedButton::SetLightColor(TColor v) {
  lightColor_ = v;
  ClearSkin();
  Redraw();
}

void TQMXSpeedButton::SetShadowColor(TColor v) {
  shadowColor_ = v;
  ClearSkin();
  Redraw();
}

void TQMXSpeedButton::SetColorStyle(TModalColorStyle v) {
  const TColorStyleRow* row = ColorStyleRow(v);
  // A style without a row changes nothing, the skin index included.
  if (!row) return;
  // SetStyle redraws by itself; the count holds that back until all the colours are in place.
  ++paintSuspended_;
  color_ = row->color;
  lightColor_ = row->lightColor;
  shadowColor_ = row->shadowColor;
  hotTrackColor_ = row->hotTrackColor;
  colorWhenDown_ = row->colorWhenDown;
  flat_ = row->flat;
  SetStyle(row->modern ? bsModern : bsNormal);
  ClearSkin();
  --paintSuspended_;
  Redraw();
}

// Needs a real row index, as NoSkin would index outside the table; SetSkinIndex checks this for
// its callers. Fields are written directly because most of the setters would clear the skin, and
// the index is stored last.
void TQMXSpeedButton::ApplySkin(TButtonSkinIndex v) {
  const TSkinRow& row = SkinTable[static_cast<size_t>(v)];
  ++paintSuspended_;
  color_ = row.color;
  hotTrackColor_ = row.hotTrackColor;
  colorWhenDown_ = row.colorWhenDown;
  hasBorder_ = row.hasBorder;
  boldFocusBorder_ = row.boldFocusBorder;
  lightColor_ = row.lightShadow;
  shadowColor_ = row.lightShadow;
  borderFocusColor_ = row.borderFocusColor;
  // This fires font_.OnChange, whose redraw is also held back.
  font_.SetColor(row.fontColor);
  SetStyle(bsNormal);
  skinIndex_ = v;
  --paintSuspended_;
  Redraw();
}

void TQMXSpeedButton::SetSkinIndex(TButtonSkinIndex v) {
  if (v < NoSkin || v > MaxSkinIndex) return;
  if (v == NoSkin) {
    // Only the index is forgotten; the colours of the last skin stay.
    skinIndex_ = NoSkin;
    return;
  }
  ApplySkin(v);
}

void TQMXSpeedButton::SetGlyph(const corvell::TPicture& v) {
  glyph_.Assign(v);
  // Cells are taken as square: a 96 x 24 strip gives 4, and 100 x 24 also gives 4 by integer
  // division. The height test prevents a division by zero.
  numGlyphs_ = (v.Empty() || v.Height() <= 0) ? 0 : v.Width() / v.Height();
  Redraw();
}

void TQMXSpeedButton::SetGlyphNew(const corvell::TPicture& v) {
  glyphNew_.Assign(v);
  Redraw();
}

void TQMXSpeedButton::SetGlyphArrow(const corvell::TPicture& v) {
  glyphArrow_.Assign(v);
  Redraw();
}

void TQMXSpeedButton::SetNumGlyphs(int v) {
  // SetGlyph overwrites this count, so a strip with cells that are not square needs its count set
  // after the picture.
  numGlyphs_ = v < 0 ? 0 : v;
  Redraw();
}

void TQMXSpeedButton::SetPopupMenu(QMenu* menu) {
  popupMenu_ = menu;
  Redraw();
}

void TQMXSpeedButton::UpdateShortcut() {
  // The old shortcut is released first, or both accelerators would stay active. An id of 0 means
  // none is held.
  if (shortcutId_ != 0) {
    releaseShortcut(shortcutId_);
    shortcutId_ = 0;
  }
  // "&Save" gives Alt+S; a caption without a mnemonic gives an empty sequence and no shortcut.
  const QKeySequence seq = QKeySequence::mnemonic(QString::fromStdString(caption_));
  if (!seq.isEmpty()) shortcutId_ = grabShortcut(seq);
}

void TQMXSpeedButton::OwnEnabledChanged(bool enabled) {
  if (!enabled) {
    // savedSkin_ holds the skin to return to, and NoSkin there means nothing to restore. A button
    // without a skin keeps its colours when disabled.
    if (skinIndex_ != NoSkin) {
      savedSkin_ = skinIndex_;
      ApplySkin(DisabledSkinFor(skinIndex_));
    }
  } else if (savedSkin_ != NoSkin) {
    const TButtonSkinIndex saved = savedSkin_;
    savedSkin_ = NoSkin;
    ApplySkin(saved);
  }
}

// ---- Actions ----

void TQMXSpeedButton::Click() {
  setFocus(Qt::OtherFocusReason);
  // The menu opens at the button's lower left corner. popup returns at once, so OnClick runs while
  // the menu is open.
  if (popupMenu_) popupMenu_->popup(mapToGlobal(QPoint(0, height())));
  if (OnClick) corvell::Catching("TQMXSpeedButton.Click", [this] { OnClick(this); });
}

// Serves both the pointer and the focus, so OnMouseEnter is also raised when the button gains the
// focus by keyboard.
void TQMXSpeedButton::MouseEnter() {
  if (!isEnabled()) return;
  hot_ = true;
  Redraw();
  if (OnMouseEnter)
    corvell::Catching("TQMXSpeedButton.MouseEnter", [this] { OnMouseEnter(this); });
}

// Either the pointer or the focus leaving clears hot_, even if the other is still on the button.
void TQMXSpeedButton::MouseLeave() {
  if (!isEnabled()) return;
  hot_ = false;
  Redraw();
  if (OnMouseExit)
    corvell::Catching("TQMXSpeedButton.MouseLeave", [this] { OnMouseExit(this); });
}

// ---- Events ----

bool TQMXSpeedButton::event(QEvent* e) {
  if (e->type() == QEvent::Shortcut) {
    auto* se = static_cast<QShortcutEvent*>(e);
    if (se->shortcutId() == shortcutId_ && shortcutId_ != 0) {
      if (isEnabled() && isVisible()) {
        // down_ is set directly, so the rest of the group is not raised, and its earlier value is
        // put back after the click.
        const bool wasDown = down_;
        down_ = true;
        // An update would be painted only after Click, when down_ is already restored; repaint
        // shows the pressed face at once.
        repaint();
        Click();
        down_ = wasDown;
        Redraw();
      }
      // The button's own shortcut counts as handled even when it is disabled or hidden.
      return true;
    }
  }
  return QWidget::event(e);
}

void TQMXSpeedButton::paintEvent(QPaintEvent*) {
  if (paintSuspended_ != 0 || !parentWidget()) return;
  corvell::Catching("TQMXSpeedButton.Paint", [this] {
    QPainter p(this);
    QWidget* parent = parentWidget();
    // Covers the whole rectangle with the parent's colour first, so whatever the face leaves open
    // blends in.
    p.fillRect(rect(), parent->palette().color(parent->backgroundRole()));
    const bool enabled = isEnabled();
    const TButtonStateColors c = ButtonStateColors(kind_, enabled, hot_);
    const corvell::TPicture& glyph = glyphNew_.Empty() ? glyph_ : glyphNew_;
    DrawButtonFace(p, width(), height(), kind_, alignment_, caption_, layout_, font_, c.font,
                   c.frame, c.pen, c.face, style_, !popupMenu_.isNull(), flat_, hasFocus(),
                   enabled, boldFocusBorder_, hasBorder_, transparent_, hot_, down_,
                   glyphArrow_, glyph, numGlyphs_);
  });
}

void TQMXSpeedButton::enterEvent(QEnterEvent* e) {
  QWidget::enterEvent(e);
  MouseEnter();
}

void TQMXSpeedButton::leaveEvent(QEvent* e) {
  QWidget::leaveEvent(e);
  MouseLeave();
}

void TQMXSpeedButton::focusInEvent(QFocusEvent* e) {
  MouseEnter();
  QWidget::focusInEvent(e);
}

void TQMXSpeedButton::focusOutEvent(QFocusEvent* e) {
  QWidget::focusOutEvent(e);
  MouseLeave();
}

void TQMXSpeedButton::mousePressEvent(QMouseEvent* e) {
  QWidget::mousePressEvent(e);
  if (e->button() == Qt::LeftButton) {
    pressedInside_ = true;
    // An ungrouped or raised button goes down. A grouped one already down comes up only with
    // AllowAllUp, otherwise it stays, so that one of the group remains down.
    if (groupIndex_ == 0 || !down_)
      SetDown(true);
    else if (allowAllUp_)
      SetDown(false);
  }
  TMouseButton b;
  if (OnMouseDown && ButtonOf(e->button(), b)) {
    const QPoint pos = e->position().toPoint();
    corvell::Catching("TQMXSpeedButton.MouseDown", [&] {
      OnMouseDown(this, b, ShiftOf(e->modifiers(), e->buttons()), pos.x(), pos.y());
    });
  }
}

void TQMXSpeedButton::mouseReleaseEvent(QMouseEvent* e) {
  QWidget::mouseReleaseEvent(e);
  const QPoint pos = e->position().toPoint();
  if (e->button() == Qt::LeftButton) {
    // A press dragged off the button and released outside is no click. The flag is cleared before
    // Click, so a handler that runs its own event loop finds the press finished.
    const bool click = pressedInside_ && rect().contains(pos);
    pressedInside_ = false;
    if (click) Click();
    // Comes after Click, so OnClick still sees an ungrouped button down. A grouped one stays
    // latched.
    if (groupIndex_ == 0) SetDown(false);
  }
  TMouseButton b;
  if (OnMouseUp && ButtonOf(e->button(), b)) {
    corvell::Catching("TQMXSpeedButton.MouseUp", [&] {
      OnMouseUp(this, b, ShiftOf(e->modifiers(), e->buttons()), pos.x(), pos.y());
    });
  }
}

void TQMXSpeedButton::mouseMoveEvent(QMouseEvent* e) {
  QWidget::mouseMoveEvent(e);
  if (OnMouseMove) {
    const QPoint pos = e->position().toPoint();
    corvell::Catching("TQMXSpeedButton.MouseMove", [&] {
      OnMouseMove(this, ShiftOf(e->modifiers(), e->buttons()), pos.x(), pos.y());
    });
  }
}

void TQMXSpeedButton::keyPressEvent(QKeyEvent* e) {
  // A copy the handler may change: the changed key decides what happens here, and 0 swallows the
  // event. Any other key goes to QWidget with the event as it was.
  int key = e->key();
  if (OnKeyDown)
    corvell::Catching("TQMXSpeedButton.KeyDown", [&] {
      OnKeyDown(this, key, ShiftOf(e->modifiers(), Qt::NoButton));
    });
  if (IsPressKey(key)) {
    SetDown(true);
    Click();
    Redraw();
    e->accept();
    return;
  }
  if (key == 0) {
    e->accept();
    return;
  }
  QWidget::keyPressEvent(e);
}

void TQMXSpeedButton::keyReleaseEvent(QKeyEvent* e) {
  int key = e->key();
  if (OnKeyUp)
    corvell::Catching("TQMXSpeedButton.KeyUp", [&] {
      OnKeyUp(this, key, ShiftOf(e->modifiers(), Qt::NoButton));
    });
  if (IsPressKey(key)) {
    // The click already came on key down; the release only raises the button.
    SetDown(false);
    Redraw();
    e->accept();
    return;
  }
  if (key == 0) {
    e->accept();
    return;
  }
  QWidget::keyReleaseEvent(e);
}

void TQMXSpeedButton::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  if (e->type() == QEvent::EnabledChange) {
    // Disabling a parent also sends EnabledChange, but Qt sets WA_ForceDisabled only on the widget
    // disabled itself. The skin therefore stays when just the parent changes, and the redraw below
    // still shows the disabled face.
    const bool own = !testAttribute(Qt::WA_ForceDisabled);
    if (own != ownEnabled_) {
      ownEnabled_ = own;
      OwnEnabledChanged(own);
    }
    Redraw();
  }
}

}  // namespace dunmere
