/*
 * Holds the look and interaction state of a check box or radio button and paints from it. The
 * event handlers set the hover, mouse and key flags and ask for a repaint; Paint later combines
 * those flags with the check state, which stays in the Qt button, and draws a picture cell or a
 * drawn box or ring, then the caption. The handlers here do not change the check state themselves:
 * Space goes through the derived class's SpaceDown. Geometry comes from the Check functions of
 * ButtonLook.
 */
#include "controls/buttons/CheckControlCore.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QString>

#include <algorithm>

#include "common/Catching.h"
#include "common/QtPaint.h"
#include "tessel/widgets.h"

namespace dunmere {
namespace {

using corvell::ColorToQColor;

// Draws a one-pixel frame inside r as four filled strips. Right and Bottom are exclusive, hence
// the - 1.
void Ring(QPainter& p, const win::TRect& r, const QColor& c) {
  if (r.IsEmpty()) return;
  const int w = static_cast<int>(r.Width());
  const int h = static_cast<int>(r.Height());
  p.fillRect(QRect(r.Left, r.Top, w, 1), c);
  p.fillRect(QRect(r.Left, r.Bottom - 1, w, 1), c);
  p.fillRect(QRect(r.Left, r.Top, 1, h), c);
  p.fillRect(QRect(r.Right - 1, r.Top, 1, h), c);
}

win::TRect Inset(const win::TRect& r, int d) {
  return win::Rect(r.Left + d, r.Top + d, r.Right - d, r.Bottom - d);
}

// TColor keeps red in the lowest byte: red 255, green 128, blue 0 becomes 0x0080FF. Alpha is
// dropped.
TColor FromQColor(const QColor& c) {
  return static_cast<TColor>(c.red() | (c.green() << 8) | (c.blue() << 16));
}

}  // namespace

TCheckControlCore::TCheckControlCore(QAbstractButton* button, Kind kind)
    : button_(button), kind_(kind) {
  // Name and size are set before OnChange is attached, so the font is applied once, by the call
  // below. That call uses button_, so the Qt button must be constructed before this core.
  font_.SetName("微软雅黑");
  font_.SetSize(10);
  font_.OnChange = [this](corvell::TObject*) { ApplyFont(); };
  ApplyFont();
}

// The handler captures this, so it is detached before the members are destroyed.
TCheckControlCore::~TCheckControlCore() { font_.OnChange = nullptr; }

void TCheckControlCore::ApplyFont() {
  button_->setFont(font_.ToQFont());
  Redraw();
}

void TCheckControlCore::Redraw() {
  if (button_->isVisible()) button_->update();
}

bool TCheckControlCore::CheckedNow() const {
  // QCheckBox::isChecked is also true for the partially checked state, which must not count as
  // checked here.
  if (kind_ == Kind::CheckBox)
    return static_cast<const QCheckBox*>(button_)->checkState() == Qt::Checked;
  return button_->isChecked();
}

// There is no fallback between the two pictures: a checked control without a CheckedGlyph yields
// null, and Paint draws the box or ring itself.
const corvell::TPicture* TCheckControlCore::CurrentPicture() const {
  const corvell::TPicture& pic = CheckedNow() ? checkedGlyph_ : glyph_;
  return pic.Empty() ? nullptr : &pic;
}

void TCheckControlCore::SetGlyph(const corvell::TPicture& v) {
  glyph_.Assign(v);
  glyph_.SetTransparent(true);
  if (!CheckedNow()) Redraw();
}

void TCheckControlCore::SetCheckedGlyph(const corvell::TPicture& v) {
  checkedGlyph_.Assign(v);
  checkedGlyph_.SetTransparent(true);
  if (CheckedNow()) Redraw();
}

TColor TCheckControlCore::Color() const {
  if (!parentColor_) return color_;
  const QWidget* parent = button_->parentWidget();
  if (!parent) return FromQColor(button_->palette().color(QPalette::Window));
  return FromQColor(parent->palette().color(parent->backgroundRole()));
}

void TCheckControlCore::SetColor(TColor v) {
  // An equal colour still has to go through while ParentColor is set, because the call must also
  // clear that flag.
  if (color_ == v && !parentColor_) return;
  color_ = v;
  parentColor_ = false;
  Redraw();
}

std::string TCheckControlCore::Caption() const { return button_->text().toStdString(); }

void TCheckControlCore::SetCaption(std::string_view v) {
  button_->setText(QString::fromUtf8(v.data(), static_cast<qsizetype>(v.size())));
}

// ---- Painting ----

void TCheckControlCore::PaintBox(QPainter& p, const win::TRect& box, bool enabled, bool grayed,
                                 bool checked) {
  const bool pressed = keyPressed_ || mousePressed_;
  TColor fill, border;
  if (pressed) {
    fill = checkedAreaSelectColor_;
    border = checkedAreaSelectBorderColor_;
  } else if (hover_) {
    fill = mouseInInnerColor_;
    border = mouseInBorderColor_;
  } else {
    fill = mouseOutInnerColor_;
    border = mouseOutBorderColor_;
  }
  // Later tests override earlier ones: grayed replaces both state colours, disabled then replaces
  // the border alone. A disabled grayed box is silver with a disabledColor_ border.
  if (grayed) {
    fill = corvell::clSilver;
    border = corvell::clBtnShadow;
  }
  if (!enabled) border = disabledColor_;
  p.fillRect(corvell::ToQRect(box), ColorToQColor(fill));
  Ring(p, box, ColorToQColor(border));
  if (!checked && !grayed) return;

  TColor mark = markColor_;
  if (!enabled)
    mark = disabledColor_;
  else if (grayed && !pressed)
    mark = corvell::clGray;
  const win::TRect inner = Inset(box, 2);
  if (hookStyle_ == HS_Rectangle) {
    p.fillRect(corvell::ToQRect(inner), ColorToQColor(mark));
    return;
  }
  // For a 16-pixel box at 0,0 this is 3..13, and the tick runs (3,8), (8,12), (12,3). Boxes of 6
  // pixels or less leave no room for it.
  const win::TRect r = Inset(inner, 1);
  if (r.IsEmpty()) return;
  const int midX = r.Left + static_cast<int>(r.Width()) / 2;
  const int midY = r.Top + static_cast<int>(r.Height()) / 2;
  const QPoint tick[] = {{r.Left, midY}, {midX, r.Bottom - 1}, {r.Right - 1, r.Top}};
  p.setPen(QPen(ColorToQColor(mark), 2));
  p.drawPolyline(tick, 3);
}

void TCheckControlCore::PaintRing(QPainter& p, const win::TRect& box, bool enabled,
                                  bool checked) {
  const bool pressed = keyPressed_ || mousePressed_;
  TColor fill = pressed ? checkedAreaSelectColor_ : hover_ ? mouseInInnerColor_ : mouseOutInnerColor_;
  TColor border = pressed  ? checkedAreaSelectBorderColor_
                  : hover_ ? mouseInBorderColor_
                           : mouseOutBorderColor_;
  if (!enabled) border = disabledColor_;
  corvell::PainterState state(p);
  p.setRenderHint(QPainter::Antialiasing, true);
  // The half-pixel shift centres the one-pixel pen on whole pixels: a 16-pixel box gives an
  // ellipse from 0.5 to 15.5, whose stroke stays inside the box.
  const QRectF outer(box.Left + 0.5, box.Top + 0.5, box.Width() - 1.0, box.Height() - 1.0);
  p.setPen(QPen(ColorToQColor(border), 1));
  p.setBrush(ColorToQColor(fill));
  p.drawEllipse(outer);
  if (!checked) return;
  p.setPen(QPen(ColorToQColor(enabled ? corvell::clHighlight : disabledColor_), 1));
  p.setBrush(ColorToQColor(markColor_));
  p.drawEllipse(outer.adjusted(3, 3, -3, -3));
}

void TCheckControlCore::Paint() {
  // A nested call while painting returns at once, so two painters are not opened on the button.
  if (painting_) return;
  painting_ = true;
  corvell::Catching(kind_ == Kind::CheckBox ? "TQMXCheckBox.Paint" : "TQMXRadioButton.Paint",
                    [this] {
    QPainter p(button_);
    p.setRenderHint(QPainter::Antialiasing, false);
    const int W = button_->width();
    const int H = button_->height();
    if (!transparent_) p.fillRect(QRect(0, 0, W, H), ColorToQColor(Color()));

    const bool enabled = tessel::IsEnabledControl(button_);
    const bool checked = CheckedNow();
    const win::TRect box = CheckBoxRect(W, H, thumbWidth_);
    if (const corvell::TPicture* pic = CurrentPicture()) {
      // Five cells per strip: an 80-pixel picture has 16-pixel cells.
      const int cellWidth = pic->Width() / 5;
      if (cellWidth > 0) {
        const int cell = CheckCell(button_->hasFocus(), hover_, mousePressed_, enabled);
        const win::TRect dest = CheckCellRect(box, cellWidth, pic->Height());
        p.drawImage(QPoint(dest.Left, dest.Top), pic->DrawImage(),
                    QRect(cell * cellWidth, 0, cellWidth, pic->Height()));
      }
    } else if (kind_ == Kind::CheckBox) {
      const bool grayed =
          static_cast<const QCheckBox*>(button_)->checkState() == Qt::PartiallyChecked;
      PaintBox(p, box, enabled, grayed, checked);
    } else {
      PaintRing(p, box, enabled, checked);
    }

    const QString text = button_->text();
    // This leaves the lambda, not Paint, so painting_ is still reset below.
    if (text.isEmpty()) return;
    const QFont qfont = font_.ToQFont();
    const QFontMetrics metrics(qfont);
    // The text is left-aligned inside its box even for right alignment; CheckTextRect moves the
    // box instead.
    int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic;
    QSize size = metrics.size(Qt::TextShowMnemonic | Qt::TextSingleLine, text);
    if (wordWrap_) {
      // The same span CheckTextRect leaves after the icon space: W = 100, box.Right = 16 and
      // iconSpace_ = 8 give 74. It is needed beforehand because wrapping decides the height.
      const int span = std::max(0, W - 2 - (box.Right + iconSpace_));
      size = metrics.boundingRect(QRect(0, 0, span, H), Qt::TextWordWrap | Qt::TextShowMnemonic,
                                  text).size();
      flags |= Qt::TextWordWrap;
    } else {
      flags |= Qt::TextSingleLine;
    }
    const win::TRect r =
        CheckTextRect(box, W, H, iconSpace_, size.width(), size.height(), alignment_);
    p.setFont(qfont);
    p.setPen(ColorToQColor(enabled ? font_.Color() : disabledColor_));
    p.drawText(corvell::ToQRect(r), flags, text);
    if (drawFocusRect_ && button_->hasFocus()) {
      // The frame hugs the text, not the whole box, and is cut to the box when the text is wider.
      const int w = std::min(size.width(), static_cast<int>(r.Width()));
      QPen pen(Qt::black, 1, Qt::DotLine);
      p.setPen(pen);
      p.setBrush(Qt::NoBrush);
      p.drawRect(QRect(r.Left - 1, r.Top - 1, w + 1, size.height() + 1));
    }
  });
  painting_ = false;
}

// ---- Events ----

void TCheckControlCore::Entered() {
  if (!button_->isEnabled()) return;
  hover_ = true;
  Redraw();
}

void TCheckControlCore::Left() {
  // Done without an enabled test, so a control disabled under the mouse still loses its hover
  // look.
  hover_ = false;
  Redraw();
}

void TCheckControlCore::FocusIn() {
  // Focus and mouse share one flag: focus shows the hover colours, and whichever of the two leaves
  // first clears them.
  hover_ = true;
  Redraw();
}

void TCheckControlCore::FocusOut() {
  hover_ = false;
  Redraw();
}

void TCheckControlCore::MousePress(const QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  mousePressed_ = true;
  Redraw();
}

void TCheckControlCore::MouseRelease(const QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  mousePressed_ = false;
  Redraw();
}

bool TCheckControlCore::KeyPress(QKeyEvent* e, bool enterAsTab) {
  const int key = e->key();
  if (key == Qt::Key_Space) {
    // Repeats from a held key are consumed but skipped, or SpaceDown would run again for each one.
    if (!e->isAutoRepeat()) {
      keyPressed_ = true;
      Redraw();
      SpaceDown();
    }
    e->accept();
    return true;
  }
  if ((key == Qt::Key_Return || key == Qt::Key_Enter) && enterAsTab) {
    // Enter becomes a Tab press that is handled after this event; the event queue takes ownership
    // of the new object.
    QCoreApplication::postEvent(button_,
                                new QKeyEvent(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier));
    e->accept();
    return true;
  }
  return false;
}

bool TCheckControlCore::KeyRelease(QKeyEvent* e) {
  if (e->key() != Qt::Key_Space) return false;
  // Auto-repeat can send releases while the key is still held; skipping them keeps the pressed
  // look until the real one.
  if (!e->isAutoRepeat()) {
    keyPressed_ = false;
    Redraw();
  }
  e->accept();
  return true;
}

}  // namespace dunmere
