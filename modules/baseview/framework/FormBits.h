#pragma once
// Small pieces the module's forms build their controls with.
#include <QLabel>
#include <QString>
#include <QWidget>

#include <string_view>

#include "controls/edit/QMXEdit.h"

namespace ashlow {

inline QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// A label with its object name.
inline QLabel* NamedLabel(const char* name, std::string_view text, QWidget* parent) {
  auto* label = new QLabel(Q(text), parent);
  label->setObjectName(QString::fromLatin1(name));
  return label;
}

// A wizard page's edit: 300 x 36, Enter not moving on; maxLength 0 keeps the edit's own limit.
inline dunmere::TQMXEdit* WizardEdit(const char* name, QWidget* parent, int maxLength = 0) {
  auto* edit = new dunmere::TQMXEdit(parent);
  edit->setObjectName(QString::fromLatin1(name));
  if (maxLength > 0) edit->setMaxLength(maxLength);
  edit->setFixedSize(300, 36);
  edit->SetTabOnEnter(false);
  return edit;
}

}  // namespace ashlow
