#pragma once
// Small pieces the registration and password dialogs share: colours of the dialogs' 0x00BBGGRR
// values, the grey placeholder of the mobile edits, link labels, messages and focus.
#include <QColor>
#include <QEvent>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QObject>
#include <QPalette>
#include <QPushButton>
#include <QRect>
#include <QWidget>
#include <string>
#include <vector>

#include "access/clouddialogmodels.h"
#include "brantle/frame.h"
#include "brantle/msgbox.h"
#include "win/widgets.h"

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

inline constexpr int kLinkColour = 16756042;
inline constexpr int kAccountColour = 15263976;
inline constexpr int kCaptionHeight = 29;

inline QString Q(const std::string& text) { return QString::fromStdString(text); }

// The owner given, else the main form.
inline QWidget* MainFormOr(QWidget* owner) {
  if (owner) return owner;
  return win::WidgetOf(brantle::GetMainFrameHandle());
}

// A label with its text at a place (named unless name is nullptr).
inline QLabel* Label(QWidget* parent, const char* name, const char* text, const QRect& at) {
  auto* l = new QLabel(QString::fromUtf8(text), parent);
  if (name) l->setObjectName(QString::fromLatin1(name));
  l->setGeometry(at);
  return l;
}

// A named edit at a place; a password edit shows no text.
inline QLineEdit* Edit(QWidget* parent, const char* name, const QRect& at, bool password = false) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(QString::fromLatin1(name));
  e->setGeometry(at);
  if (password) e->setEchoMode(QLineEdit::Password);
  return e;
}

// The title bar's caption (bold, 15 px, white, "lbl_caption") and the white label of the
// company's name beside it, over the base's title panel.
inline void TitleLabels(QWidget* titleBar, const char* caption, const char* companyName, QLabel*& captionLabel,
                        QLabel*& companyLabel) {
  captionLabel = new QLabel(QString::fromUtf8(caption), titleBar);
  captionLabel->setObjectName(QStringLiteral("lbl_caption"));
  QFont cf = captionLabel->font();
  cf.setPixelSize(15);
  cf.setBold(true);
  captionLabel->setFont(cf);
  SetTextColour(captionLabel, 0xFFFFFF);
  captionLabel->setGeometry(32, (35 - kCaptionHeight) / 2, 10, kCaptionHeight);
  companyLabel = new QLabel(titleBar);
  companyLabel->setObjectName(QString::fromLatin1(companyName));
  SetTextColour(companyLabel, 0xFFFFFF);
  companyLabel->setGeometry(0, (35 - kCaptionHeight) / 2, 300, kCaptionHeight);
}
// The bottom bar's two buttons "btnEnter" and "btnCancel" of the given size, at its right.
inline void BottomButtons(QWidget* bar, const char* enterText, const char* cancelText, QSize size,
                          QPushButton*& enter, QPushButton*& cancel) {
  auto* bottom = new QHBoxLayout(bar);
  bottom->setContentsMargins(0, 0, 16, 0);
  bottom->setSpacing(12);
  bottom->addStretch(1);
  enter = new QPushButton(QString::fromUtf8(enterText), bar);
  enter->setObjectName(QStringLiteral("btnEnter"));
  cancel = new QPushButton(QString::fromUtf8(cancelText), bar);
  cancel->setObjectName(QStringLiteral("btnCancel"));
  for (QPushButton* b : {enter, cancel}) {
    b->setFixedSize(size);
    b->setAutoDefault(false);
    bottom->addWidget(b);
  }
}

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
