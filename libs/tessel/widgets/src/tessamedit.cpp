/*
 * Puts the edit's own events in front of QLineEdit's key handling. A key goes first to OnKeyDown,
 * then as a character to DoKeyPress; unchanged it is passed to QLineEdit, replaced it is handled
 * here. Input-method commits are filtered by the same DoKeyPress. Handlers are copied before the
 * call, so one that reassigns its own event does not destroy the function that is running.
 */
#include "tessel/tessamedit.h"

#include <QInputMethodEvent>
#include <QKeyEvent>

#include "common/Catching.h"

namespace tessel {

TTessamEdit::TTessamEdit(QWidget* parent) : QLineEdit(parent) {
  connect(this, &QLineEdit::textChanged, this, [this] {
    corvell::Catching("TTessamEdit.Change", [this] {
      if (OnChange) {
        const corvell::TNotifyEvent handler = OnChange;
        handler(this);
      }
    });
  });
}

TTessamEdit::~TTessamEdit() = default;

// selectionStart() gives -1 without a selection, hence the caret position.
int TTessamEdit::SelStart() const { return hasSelectedText() ? selectionStart() : cursorPosition(); }

void TTessamEdit::SetSelStart(int start) {
  deselect();
  setCursorPosition(start);
}

int TTessamEdit::SelLength() const { return hasSelectedText() ? selectionLength() : 0; }

void TTessamEdit::SetSelLength(int length) {
  const int start = SelStart();
  // setSelection would take a negative length as a selection to the left, so such a length only
  // clears here.
  if (length <= 0) {
    SetSelStart(start);
    return;
  }
  setSelection(start, length);
}

char32_t TypedCharacter(const QKeyEvent* e) {
  const int key = e->key();
  if (key == Qt::Key_Return || key == Qt::Key_Enter) return 13;
  if (key == Qt::Key_Backspace) return 8;
  if (key == Qt::Key_Escape) return 27;
  const auto mods = e->modifiers();
  // Ctrl+C gives 67 - 65 + 1 = 3. Ctrl with Alt is left to the text below, as Windows reports
  // AltGr that way.
  if ((mods & Qt::ControlModifier) && !(mods & Qt::AltModifier) && key >= Qt::Key_A && key <= Qt::Key_Z)
    return static_cast<char32_t>(key - Qt::Key_A + 1);
  const QString text = e->text();
  if (text.isEmpty()) return 0;
  const char32_t ch = text.toUcs4().value(0);
  if (ch < 32 || ch == 127) return 0;
  return ch;
}

bool TTessamEdit::DoKeyPress(char32_t& ch) {
  if (OnKeyPress) {
    const TTessamKeyPressEvent handler = OnKeyPress;
    handler(this, ch);
  }
  return ch == 0;
}

void TTessamEdit::keyPressEvent(QKeyEvent* event) {
  bool passOn = false;
  corvell::Catching("TTessamEdit.KeyPress", [&] {
    if (OnKeyDown) {
      int key = event->key();
      const TTessamKeyEvent handler = OnKeyDown;
      handler(this, key, event->modifiers());
      if (key == 0) return event->accept();
    }
    char32_t ch = TypedCharacter(event);
    if (ch == 0) {
      passOn = true;
      return;
    }
    const char32_t original = ch;
    if (DoKeyPress(ch)) return event->accept();
    if (ch == original) {
      passOn = true;
      return;
    }
    event->accept();
    // Of the replaced characters only 8 and those from 32 up act: 'a' changed to 'A' is inserted
    // as 65, while 13 does nothing.
    if (ch == 8) backspace();
    else if (ch >= 32) insert(QString::fromUcs4(&ch, 1));
  });
  if (passOn) QLineEdit::keyPressEvent(event);
}

void TTessamEdit::inputMethodEvent(QInputMethodEvent* event) {
  corvell::Catching("TTessamEdit.InputMethod", [&] {
    const QString commit = event->commitString();
    if (!commit.isEmpty()) {
      QString kept;
      for (char32_t c : commit.toUcs4()) {
        char32_t ch = c;
        if (!DoKeyPress(ch) && ch >= 32) kept += QString::fromUcs4(&ch, 1);
      }
      // With "abc" typed and the b consumed, "ac" is committed over the same replacement range.
      event->setCommitString(kept, event->replacementStart(), event->replacementLength());
    }
  });
  QLineEdit::inputMethodEvent(event);
}

}  // namespace tessel
