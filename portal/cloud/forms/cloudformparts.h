#pragma once
// Small pieces the registration and password dialogs share: colours of the dialogs' 0x00BBGGRR
// values, the grey placeholder of the mobile edits, link labels, messages and focus.
#include <QColor>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QObject>
#include <QPalette>
#include <QWidget>
#include <string>
#include <vector>

#include "access/clouddialogmodels.h"
#include "brantle/msgbox.h"

namespace corvell::cloud::parts {

// A colour value with red in the low byte.
inline QColor FromTColor(int colour) {
  return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

inline constexpr int kGrey = 0x808080;
inline constexpr int kBlack = 0x000000;
inline constexpr int kRed = 0x0000FF;

inline void SetTextColour(QWidget* w, int colour) {
  QPalette p = w->palette();
  p.setColor(QPalette::WindowText, FromTColor(colour));
  p.setColor(QPalette::Text, FromTColor(colour));
  p.setColor(QPalette::ButtonText, FromTColor(colour));
  w->setPalette(p);
}

inline QString Q(const std::string& text) { return QString::fromStdString(text); }
inline std::string S(const QString& text) { return text.toStdString(); }

// The placeholder edit: entering one that shows the placeholder empties it (black text);
// leaving an empty one puts the placeholder back in grey.
inline void MobileEnter(QLineEdit* edit) {
  const std::string text = MobileEditEnter(S(edit->text()));
  if (text != S(edit->text())) edit->setText(Q(text));
  SetTextColour(edit, kBlack);
}
inline void MobileExit(QLineEdit* edit) {
  bool placeholder = false;
  const std::string text = MobileEditExit(S(edit->text()), placeholder);
  if (text != S(edit->text())) edit->setText(Q(text));
  SetTextColour(edit, placeholder ? kGrey : kBlack);
}
inline void PutPlaceholder(QLineEdit* edit) {
  edit->setText(Q(kMobilePlaceholder));
  SetTextColour(edit, kGrey);
}

// A label that acts as a link: hand cursor, the colour given.
inline void MakeLink(QLabel* label, int colour) {
  label->setCursor(Qt::PointingHandCursor);
  SetTextColour(label, colour);
}

// The answer's messages in information boxes, then the named edit selected and focused.
inline void ShowMessagesAndFocus(QWidget* form, const TDialogAnswer& answer) {
  for (const std::string& m : answer.messages) brantle::InfoMsgBox(m);
  if (answer.focus.empty()) return;
  if (auto* edit = form->findChild<QLineEdit*>(Q(answer.focus))) {
    edit->selectAll();
    edit->setFocus(Qt::OtherFocusReason);
  }
}

}  // namespace corvell::cloud::parts
