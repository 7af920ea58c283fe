/*
 * Gives the edit UTF-16 access to its text and selection, with positions clamped to the text. The
 * password character goes through a proxy style that the edit owns as a child, since Qt's line
 * edit takes that character from its style.
 */
#include "controls/edit/QMXUnicodeEdit.h"

#include <QProxyStyle>

#include <algorithm>

namespace dunmere {

// The style that shows the edit's password character.
class TQMXUnicodeEdit::PasswordStyle : public QProxyStyle {
 public:
  explicit PasswordStyle(QObject* owner) { setParent(owner); }
  char16_t mask = u'*';
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returnData) const override {
    if (hint == SH_LineEdit_PasswordCharacter) return mask;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
  }
};

TQMXUnicodeEdit::TQMXUnicodeEdit(QWidget* parent) : TQMXEdit(parent) {}

TQMXUnicodeEdit::~TQMXUnicodeEdit() = default;

std::u16string TQMXUnicodeEdit::GetTextW() const { return text().toStdU16String(); }

void TQMXUnicodeEdit::SetTextW(std::u16string_view text) {
  setText(QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())));
}

void TQMXUnicodeEdit::SetHint(std::u16string_view hint) {
  hint_.assign(hint);
  setToolTip(QString::fromUtf16(hint_.data(), static_cast<qsizetype>(hint_.size())));
}

int TQMXUnicodeEdit::GetSelStart() const {
  // selectionStart() is -1 without a selection, hence the caret.
  return hasSelectedText() ? selectionStart() : cursorPosition();
}

void TQMXUnicodeEdit::SetSelStart(int start) {
  setCursorPosition(std::clamp(start, 0, static_cast<int>(text().size())));
}

int TQMXUnicodeEdit::GetSelLength() const { return hasSelectedText() ? selectionLength() : 0; }

void TQMXUnicodeEdit::SetSelLength(int length) {
  const int start = GetSelStart();
  const int size = static_cast<int>(text().size());
  // start is never beyond size, so the upper bound cannot fall below 0: in a text of 5 units with
  // start 1, a length of 99 becomes 4.
  setSelection(start, std::clamp(length, 0, size - start));
}

std::u16string TQMXUnicodeEdit::GetSelText() const { return selectedText().toStdU16String(); }

void TQMXUnicodeEdit::SetPasswordChar(char16_t v) {
  TQMXEdit::SetPasswordChar(v);
  if (!v) return;
  if (!passwordStyle_) passwordStyle_ = new PasswordStyle(this);
  // Set before setStyle(), which makes the edit read the mask again even when the style object is
  // the same.
  passwordStyle_->mask = v >= 256 ? u'*' : v;
  setStyle(passwordStyle_);  // the edit reads the character from its style
}

}  // namespace dunmere
