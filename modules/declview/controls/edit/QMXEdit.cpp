/*
 * Keeps a line edit's text and its numeric Value in step while handling keys, focus, mouse and
 * painting. A key passes through CharOf, the OnKeyPress handler and the numeric filter before
 * QLineEdit inserts it; the resulting textChanged signal leads to TextChanged, which reads the
 * Value and then fires OnChange. Setting the Value takes the same path, by writing the text and
 * reading it back. Gaining focus shows the bare number, and leaving puts the sign back. The flag
 * entered_ pairs the two, and hot_ feeds the frame colour.
 */
#include "controls/edit/QMXEdit.h"

#include <QCoreApplication>
#include <QEnterEvent>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>

#include "common/Catching.h"
#include "common/QtPaint.h"
#include "controls/common/ControlMsgHint.h"
#include "controls/common/DrawHelpers.h"
#include "controls/edit/EditRules.h"
#include "win/debugout.h"
#include "win/widgets.h"

namespace dunmere {
namespace {

QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// The character a key press gives, as the platform's character message would carry it:
// Enter 13, backspace 8, Ctrl with a letter its control character (3 for Ctrl+C, 22 for
// Ctrl+V, …), else the first character of the key's text; 0 for keys without a character
// (arrows, Delete, Home, Tab, …).
char16_t CharOf(const QKeyEvent* e) {
  const int key = e->key();
  if (key == Qt::Key_Return || key == Qt::Key_Enter) return kEnter;
  if (key == Qt::Key_Backspace) return kBackspace;
  const auto mods = e->modifiers();
  // Ctrl together with Alt is left out because AltGr arrives that way on Windows, and the
  // character it types, such as "@", must come from the key's text.
  if ((mods & Qt::ControlModifier) && !(mods & Qt::AltModifier) && key >= Qt::Key_A && key <= Qt::Key_Z)
    return static_cast<char16_t>(key - Qt::Key_A + 1);
  const QString text = e->text();
  if (text.isEmpty()) return 0;
  const char16_t ch = text.at(0).unicode();
  // Keys such as Escape or Delete can carry a control character as text; they count as having
  // none.
  if (ch < 32 || ch == 127) return 0;
  return ch;
}

// Matters for shortcuts without a letter, such as Shift+Insert. Ctrl+V has character 22 and is
// refused by the numeric filter instead.
bool IsClipboardShortcut(QKeyEvent* e) {
  return e->matches(QKeySequence::Cut) || e->matches(QKeySequence::Copy) ||
         e->matches(QKeySequence::Paste) || e->matches(QKeySequence::Undo) ||
         e->matches(QKeySequence::Redo);
}

// Focus losses that are no leaving of the control: its window being deactivated, a pop-up
// opening. The focus coming back then is no entering either.
bool IsWindowFocusChange(Qt::FocusReason reason) {
  return reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason;
}

}  // namespace

TQMXEdit::TQMXEdit(QWidget* parent) : QLineEdit(parent) {
  // Qt's own frame is off because paintEvent draws one.
  setFrame(false);
  setTextMargins(2, 0, 0, 0);
  font_.SetName("微软雅黑");
  font_.SetSize(10);
  // Attached after name and size are set, so the one ApplyFont call below applies both.
  font_.OnChange = [this](corvell::TObject*) { ApplyFont(); };
  ApplyFont();
  resize(120, height());
  connect(this, &QLineEdit::textChanged, this,
          [this] { corvell::Catching("TQMXEdit.Change", [this] { TextChanged(); }); });
}

// The callback captures this, so it is cut before the members are destroyed.
TQMXEdit::~TQMXEdit() { font_.OnChange = nullptr; }

std::string TQMXEdit::Name() const { return objectName().toStdString(); }
void TQMXEdit::SetName(std::string_view name) { setObjectName(Q(name)); }

void TQMXEdit::SetBorderColor(TColor v) {
  borderColor_ = v;
  update();
}
void TQMXEdit::SetDisableColor(TColor v) {
  disableColor_ = v;
  update();
}
void TQMXEdit::SetUnfocusedColor(TColor v) {
  unfocusedColor_ = v;
  update();
}

void TQMXEdit::SetInputStyle(TInputStyle v) {
  if (v == inputStyle_) return;
  // Stored before the text changes, because the change notification already goes by the new style.
  // Emptying the text for ISText therefore leaves value_ alone, and a later numeric style shows it
  // again.
  inputStyle_ = v;
  if (v == ISText)
    setText(QString());
  else
    SetValue(value_);
}

void TQMXEdit::SetDecimalLength(int v) {
  if (v == decimalLength_) return;
  decimalLength_ = v;
  // Fewer decimals lose digits for good: 1.25 cut to 1 decimal becomes 1.3, and going back to 2
  // shows 1.30.
  SetValue(value_);
}

// The unrounded value is held only until the text is read back: 1.239 with 2 decimals under
// ISPercent shows "1.24%", and TextChanged then stores 1.24. When the text stays the same,
// OnChange does not fire.
void TQMXEdit::SetValue(long double v) {
  if (!Numeric()) return;
  value_ = v;
  const QString shown = Q(DisplayText(inputStyle_, value_, decimalLength_));
  if (text() == shown)
    ReadValue("SetValue");  // no change notification for the same text: read it here
  else
    setText(shown);
}

void TQMXEdit::SetAlignment(corvell::TAlignment v) {
  alignment_ = v;
  const Qt::Alignment h = v == corvell::taRightJustify ? Qt::AlignRight
                          : v == corvell::taCenter     ? Qt::AlignHCenter
                                                       : Qt::AlignLeft;
  setAlignment(h | Qt::AlignVCenter);
}

void TQMXEdit::SetSideLines(TSideLines v) {
  sideLines_ = v;
  update();
}

void TQMXEdit::SetCustomedHintType(THintType v) {
  if (v == hintType_) return;
  hintType_ = v;
  // Makes the next ShowBalloon replace an existing balloon.
  hintChanged_ = true;
  update();
}

void TQMXEdit::SetCustomedHintText(std::string_view v) {
  if (Q(v).compare(Q(hintText_), Qt::CaseInsensitive) == 0) return;
  const bool wasEmpty = hintText_.empty();
  hintText_.assign(v);
  hintChanged_ = true;
  if (wasEmpty != hintText_.empty()) update();  // the frame colour changes
}

void TQMXEdit::SetColor(TColor v) {
  color_ = v;
  ApplyColors();
}

void TQMXEdit::SetEnabled(bool v) {
  SetColor(v ? corvell::clWindow : clFieldInactive);
  setEnabled(v);
}

void TQMXEdit::SetReadOnly(bool v) {
  setReadOnly(v);
  SetColor(clFieldInactive);
}

void TQMXEdit::SetPasswordChar(char16_t v) {
  passwordChar_ = v;
  setEchoMode(v ? QLineEdit::Password : QLineEdit::Normal);
}

std::string TQMXEdit::Text() const { return text().toStdString(); }
void TQMXEdit::SetText(std::string_view v) { setText(Q(v)); }

win::HWND TQMXEdit::Handle() { return win::HandleOf(this); }

void TQMXEdit::ApplyFont() {
  setFont(font_.ToQFont());
  // The text colour belongs to the palette, not to the QFont, so a font change must refresh both.
  ApplyColors();
}

void TQMXEdit::ApplyColors() {
  QPalette pal = palette();
  const QColor background = corvell::ColorToQColor(color_);
  const QColor text = corvell::ColorToQColor(font_.Color());
  for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    pal.setColor(group, QPalette::Base, background);
    pal.setColor(group, QPalette::Window, background);
  }
  // Enabled, the text is in the font's colour; disabled, the platform's disabled colour.
  pal.setColor(QPalette::Active, QPalette::Text, text);
  pal.setColor(QPalette::Inactive, QPalette::Text, text);
  setPalette(pal);
  setAutoFillBackground(true);
}

void TQMXEdit::Fire(const corvell::TNotifyEvent& event) {
  if (!event) return;
  const corvell::TNotifyEvent handler = event;  // the handler may replace the event
  handler(this);
}

void TQMXEdit::TextChanged() {
  // Read before OnChange fires, so the handler already sees the new Value. An emptied numeric edit
  // reads as 0.
  if (Numeric()) ReadValue("Change");
  Fire(OnChange);
}

void TQMXEdit::ReadValue(const char* where) {
  const std::string text = Text();
  if (const auto v = ParseValueText(inputStyle_, text)) {
    value_ = *v;
    return;
  }
  win::OutputDebugString(std::string("[TQMXEdit.") + where + "]'" + text +
                         "' is not a valid floating point value");
}

void TQMXEdit::ShowBalloon() {
  // Deleting the balloon clears the QPointer, so the next test finds it null and creates a new
  // one.
  if (balloon_ && hintChanged_) delete balloon_.data();
  if (!balloon_) balloon_ = new TControlMsgHint(this);
  balloon_->ShowHint(ScreenRectOf(this), hintText_, false, 0);
}

void TQMXEdit::ReleaseBalloon() {
  if (balloon_) delete balloon_.data();
}

void TQMXEdit::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  // Still set when the focus returns after a window change, so OnEnter does not fire twice for one
  // stay.
  if (entered_) return;
  entered_ = true;
  corvell::Catching("TQMXEdit.DoEnter", [this] {
    Fire(OnEnter);
    // Comes after OnEnter, so a Value set by the handler is the one shown. Under ISPercent
    // "12.50%" becomes "12.50", and that text change fires OnChange although the Value is the
    // same.
    if (Numeric()) setText(Q(NumberText(value_, decimalLength_)));
    hot_ = true;
    update();
    if (hintType_ == htErr && !hintText_.empty()) ShowBalloon();
  });
}

void TQMXEdit::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  if (!entered_ || IsWindowFocusChange(event->reason())) return;
  entered_ = false;
  corvell::Catching("TQMXEdit.DoExit", [this] {
    // The handler still sees the text as edited, before the sign and decimals are put back.
    Fire(OnExit);
    if (Numeric()) {
      if (text().isEmpty()) setText(QStringLiteral("0"));
      // If the text is no number, value_ stays and the next line overwrites the text with it:
      // "abc" set over a Value of 12.5 turns back into 12.5 on leaving.
      ReadValue("DoExit");
      setText(Q(DisplayText(inputStyle_, value_, decimalLength_)));
    }
    hot_ = false;
    // The first click after the next entry selects everything again.
    firstClickDone_ = false;
    update();
    ReleaseBalloon();
  });
}

void TQMXEdit::keyPressEvent(QKeyEvent* event) {
  corvell::Catching("TQMXEdit.KeyPress", [&] {
    char16_t ch = CharOf(event);
    if (ch == 0) {
      if (Numeric() && IsClipboardShortcut(event)) return event->accept();
      return QLineEdit::keyPressEvent(event);
    }
    // Kept to tell whether the handler replaced the character.
    const char16_t original = ch;
    if (OnKeyPress) {
      const TKeyPressEvent handler = OnKeyPress;
      handler(this, ch);
    }
    // Accepted up front, so a dropped or refused character does not travel on to the parent
    // widget.
    event->accept();
    if (ch == 0) return;
    if (ch == kEnter && tabOnEnter_) {
      // Posted rather than sent, so this key press is finished before the focus moves. With
      // tabOnEnter_ off, a numeric edit refuses Enter in the filter below and a text edit hands it
      // to QLineEdit.
      QCoreApplication::postEvent(this, new QKeyEvent(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier));
      return;
    }
    // Ctrl with a letter is a control character by now, so Ctrl+A (1) is refused here as well.
    if (Numeric() && !NumericCharAllowed(ch, text().toStdU16String())) return;
    // An unchanged character goes on as the original event, so QLineEdit handles it in its usual
    // way.
    if (ch == original) return QLineEdit::keyPressEvent(event);
    // the handler gave another character
    if (ch == kBackspace)
      backspace();
    else if (ch >= 32)
      insert(QString(QChar(ch)));
  });
}

void TQMXEdit::inputMethodEvent(QInputMethodEvent* event) {
  corvell::Catching("TQMXEdit.InputMethod", [&] {
    // The input method placing its window: the balloon moves with the edit.
    if (balloon_ && win::IsWindow(balloon_->Handle()) && isVisible())
      win::PostMessage(balloon_->Handle(), CM_REPLACEBALLOON, static_cast<win::WPARAM>(Handle()), 0);
    if (Numeric() && !event->commitString().isEmpty()) {
      // The copy grows with each accepted character, so a second point within one commit is
      // caught: with "1" in the edit, ".5." fails at its last character and the whole commit is
      // dropped.
      std::u16string text = this->text().toStdU16String();
      for (QChar c : event->commitString()) {
        if (!NumericCharAllowed(c.unicode(), text)) {
          // The loop must end right after this, since it walks the string being replaced. The
          // event still goes to QLineEdit, which can then finish the composition.
          event->setCommitString(QString());
          break;
        }
        text.push_back(c.unicode());
      }
    }
    QLineEdit::inputMethodEvent(event);
  });
}

void TQMXEdit::mouseReleaseEvent(QMouseEvent* event) {
  QLineEdit::mouseReleaseEvent(event);
  corvell::Catching("TQMXEdit.MouseUp", [&] {
    if (event->button() != Qt::LeftButton) return;
    if (!firstClickDone_) {
      // Done on release because the press has already placed the cursor; a selection dragged with
      // this first click is replaced too.
      selectAll();
      firstClickDone_ = true;
    }
    // A release outside the edit is no click.
    if (rect().contains(event->position().toPoint())) Fire(OnClick);
  });
}

void TQMXEdit::enterEvent(QEnterEvent* event) {
  QLineEdit::enterEvent(event);
  corvell::Catching("TQMXEdit.MouseEnter", [this] {
    hot_ = true;
    update();
    Fire(OnMouseMoveIn);
  });
}

void TQMXEdit::leaveEvent(QEvent* event) {
  QLineEdit::leaveEvent(event);
  corvell::Catching("TQMXEdit.MouseLeave", [this] {
    // With the focus inside, the frame stays hot after the mouse has left.
    if (!hasFocus()) hot_ = false;
    update();
    Fire(OnMouseMoveOut);
  });
}

void TQMXEdit::contextMenuEvent(QContextMenuEvent* event) {
  // The standard menu offers Paste, which would not pass the character filter of keyPressEvent.
  // Accepting the event also keeps it from the parent.
  if (Numeric()) return event->accept();  // no context menu for numbers
  QLineEdit::contextMenuEvent(event);
}

void TQMXEdit::paintEvent(QPaintEvent* event) {
  // The text and background go first, so the frame lies on top.
  QLineEdit::paintEvent(event);
  corvell::Catching("TQMXEdit.Paint", [this] {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, false);
    const win::TRect r = win::Bounds(0, 0, width(), height());
    TEditFrameState state;
    state.Enabled = isEnabled();
    state.ReadOnly = isReadOnly();
    state.ErrorHint = hintType_ == htErr && !hintText_.empty();
    state.Hot = hot_;
    state.Sides = sideLines_;
    const TEditFrameLook look = EditFrameLook(state, r);
    if (look.Rounded) {
      DrawRounded3DFrame(p, r, look.Inner, look.Outer);
      return;
    }
    const QColor pen = corvell::ColorToQColor(look.Pen);
    p.fillRect(QRect(0, 0, width(), 1), pen);
    p.fillRect(QRect(0, height() - 1, width(), 1), pen);
    p.fillRect(QRect(0, 0, 1, height()), pen);
    p.fillRect(QRect(width() - 1, 0, 1, height()), pen);
    // Painted last to cover the lines of the sides not drawn. At a width of 120 the right line is
    // column 119, the same column as the strip from EditFrameLook.
    for (const win::TRect& w : look.White) p.fillRect(corvell::ToQRect(w), Qt::white);
  });
}

}  // namespace dunmere
