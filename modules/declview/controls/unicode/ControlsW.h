#pragma once
// Wide text and wide characters in and out of the controls. Qt's widgets are Unicode
// windows already, so only the behaviour is kept: the text of a widget in UTF-16, setting it
// only when it differs (followed by the text-changed notification), and typed characters
// offered to a form that previews keys before the control's own handler.
#include <QEvent>

#include <functional>
#include <string>
#include <string_view>

class QWidget;

namespace dunmere {

// A form that previews the keys typed in its controls implements this.
class IKeyPreviewForm {
 public:
  virtual ~IKeyPreviewForm() = default;
  // Whether keys are previewed now.
  virtual bool KeyPreview() const = 0;
  // One byte of a typed character; setting it to 0 consumes it.
  virtual void PreviewKeyPress(char& key) = 0;
};

// The notification a control receives after SetWideText changed its text.
QEvent::Type WideTextChangedEvent();

// The widget's text in UTF-16: its "plainText" or "text" property when it has one, else its
// window title; "" for nullptr.
std::u16string GetWideText(const QWidget* control);
// Sets the text (as GetWideText reads it) when it differs and then sends the control
// WideTextChangedEvent(); nothing for nullptr or the same text.
void SetWideText(QWidget* control, std::u16string_view text);

// The control's wide key-press handler (may change the character or set it to 0).
using TWideKeyPress = std::function<void(char32_t& key)>;
// Offers a typed character: when the control's form (its window) previews keys, the
// character's UTF-8 bytes one after another to the form; once one is consumed, the rest are
// not offered and the character counts as handled. Otherwise the handler, when set, gets it.
// True when it was handled or set to 0.
bool DoWideKeyPress(QWidget* control, char32_t& key, const TWideKeyPress& handler);

}  // namespace dunmere
