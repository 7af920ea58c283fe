#pragma once
// Form glue the declaration views share: labels and drop-down lists made with their object
// names (forms and tests find their controls by name), and a condition field that shows its
// placeholder in grey.
#include <string_view>

#include <QLabel>
#include <QString>

#include "controls/combo/QMXComboBox.h"
#include "controls/edit/PlaceholderUtil.h"
#include "controls/edit/QMXEdit.h"

namespace dunmere {

// A label with its object name and text (UTF-8).
inline QLabel* NewNamedLabel(QWidget* parent, const char* name, std::string_view text) {
  auto* l = new QLabel(QString::fromUtf8(text.data(), static_cast<int>(text.size())), parent);
  l->setObjectName(QString::fromLatin1(name));
  return l;
}

// A drop-down list with its object name that takes no typed text.
inline TQMXComboBox* NewNamedComboBox(QWidget* parent, const char* name) {
  auto* c = new TQMXComboBox(parent);
  c->setObjectName(QString::fromLatin1(name));
  c->setEditable(false);
  return c;
}

// Puts a condition's text into its edit; the placeholder itself shows as the grey
// placeholder, not as typed text.
inline void ShowConditionText(TQMXEdit* edit, std::string_view text, std::string_view placeholder) {
  if (text == placeholder) {
    edit->SetText("");
    TogglePlaceholder(edit, placeholder);
  } else {
    edit->SetText(text);
  }
}

}  // namespace dunmere
