/*
 * Moves UTF-16 text in and out of a QWidget and routes typed characters. Reading and writing pick
 * their target through the same lookup, so the comparison in SetWideText sees the value it would
 * overwrite. A real change is followed by a synchronous event that lets the control refresh
 * itself.
 */
#include "controls/unicode/ControlsW.h"

#include <QCoreApplication>
#include <QMetaProperty>
#include <QVariant>
#include <QWidget>

#include "controls/unicode/SysUtilsW.h"

namespace dunmere {

QEvent::Type WideTextChangedEvent() {
  // The function-local static registers the type once; a second registerEventType call would give
  // a different number, and receivers comparing types would miss the event.
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

namespace {

const char* TextPropertyOf(const QWidget* control) {
  const QMetaObject* meta = control->metaObject();
  for (const char* name : {"plainText", "text"}) {
    const int i = meta->indexOfProperty(name);
    if (i >= 0 && meta->property(i).isWritable() &&
        meta->property(i).metaType().id() == QMetaType::QString)
      return name;
  }
  return nullptr;
}

}  // namespace

std::u16string GetWideText(const QWidget* control) {
  if (!control) return {};
  if (const char* name = TextPropertyOf(control))
    return control->property(name).toString().toStdU16String();
  return control->windowTitle().toStdU16String();
}

void SetWideText(QWidget* control, std::u16string_view text) {
  if (!control || GetWideText(control) == text) return;
  const QString value = QString::fromStdU16String(std::u16string(text));
  if (const char* name = TextPropertyOf(control)) control->setProperty(name, value);
  else control->setWindowTitle(value);
  QEvent changed(WideTextChangedEvent());
  QCoreApplication::sendEvent(control, &changed);
}

bool DoWideKeyPress(QWidget* control, char32_t& key, const TWideKeyPress& handler) {
  QWidget* form = control ? control->window() : nullptr;
  // A control that is its own window is not offered as a form to preview its own keys.
  if (auto* preview = dynamic_cast<IKeyPreviewForm*>(form);
      preview && form != control && preview->KeyPreview()) {
    for (char byte : CodePointToUtf8(key)) {
      // The form gets a copy, so a change other than to 0 is ignored and key itself stays
      // untouched.
      char b = byte;
      preview->PreviewKeyPress(b);
      if (b == 0) return true;
    }
  }
  if (handler) handler(key);
  return key == 0;
}

}  // namespace dunmere
