/*
 * Puts a continue-or-cancel question to the user in a modal dialog and gives the answer back as a
 * bool. ShowDealConflictDialog makes the form, calls ShowDealConflict and destroys the form again;
 * ShowDealConflict sets the button text and the message before it starts the modal loop. The raw
 * message stays in text_, because the help button later turns that same text into plain text for
 * the customer service call.
 */
#include "forms/frmdealconflict.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTextEdit>
#include <QToolButton>

#include "access/cloudsetupmodel.h"
#include "access/rtftext.h"
#include "forms/clouddialogforms.h"
#include "startup/splashstatus.h"

namespace corvell::cloud {

Tfrm_DealConflict::Tfrm_DealConflict(QWidget* owner) : TCloudFrontDialog(owner) {
  setObjectName(QStringLiteral("frm_DealConflict"));
  setWindowTitle(QString::fromUtf8("云备份"));
  SetTitle("提醒");
  resize(530, 216);

  auto* client = new QHBoxLayout(pnl_client);
  client->setContentsMargins(24, 16, 24, 8);
  client->setSpacing(16);
  imgWarning = new QLabel(pnl_client);
  imgWarning->setObjectName(QStringLiteral("imgWarning"));
  imgWarning->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(48, 48));
  imgWarning->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
  client->addWidget(imgWarning);
  rchContent = new QTextEdit(pnl_client);
  rchContent->setObjectName(QStringLiteral("rchContent"));
  rchContent->setReadOnly(true);
  rchContent->setFrameShape(QFrame::NoFrame);
  QFont f = rchContent->font();
  f.setPixelSize(16);
  rchContent->setFont(f);
  client->addWidget(rchContent, 1);

  auto* bottom = new QHBoxLayout(pnl_bottom);
  bottom->setContentsMargins(12, 0, 12, 0);
  btnHelp = BottomButton("btnHelp", "联系客服");
  btnHelp->setFlat(true);
  bottom->addWidget(btnHelp);
  bottom->addStretch(1);
  btnEnter = BottomButton("btnEnter", "继续备份");
  btnCancel = BottomButton("btnCancel", "取消");
  bottom->addWidget(btnEnter);
  bottom->addWidget(btnCancel);
  btnEnter->setDefault(true);

  QObject::connect(btnEnter, &QPushButton::clicked, this, [this] { done(mrOk); });
  QObject::connect(btnCancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
  // Help does not call done, so the question stays open and unanswered after the service function
  // has run.
  QObject::connect(btnHelp, &QPushButton::clicked, this,
                   [this] { RunGuarded("Tfrm_DealConflict.btnHelpClick", [this] { btnHelpClick(); }); });
}

void Tfrm_DealConflict::SetKind(int kind) {
  kind_ = kind;
  btnEnter->setText(QString::fromStdString(DealConflictButtonText(kind)));
}

void Tfrm_DealConflict::SetText(const std::string& text) {
  // Kept unconverted: btnHelpClick makes its plain text from this, not from the HTML in the
  // editor.
  text_ = text;
  rchContent->setHtml(QString::fromStdString(ReadRtfText(DealConflictRtf(text)).Html()));
}

bool Tfrm_DealConflict::ShowDealConflict(int kind, const std::string& text) {
  SetKind(kind);
  SetText(text);
  // Any result other than mrOk counts as a no.
  return ShowModal() == mrOk;
}

void Tfrm_DealConflict::showEvent(QShowEvent* e) {
  TCloudFrontDialog::showEvent(e);
  GetAppUniqInitStatus().CloseSplash();
  ColourButton(btnCancel, 11974319, 16579836);
}

void Tfrm_DealConflict::btnHelpClick() {
  std::string params = ContactServiceParams(RtfPlainText(DealConflictRtf(text_)));
  RunCloudPortalFunction(kContactServiceFunc, params);
}

namespace forms {

bool ShowDealConflictDialog(int kind, const std::string& text) {
  auto* form = Tfrm_CustomDlgNew::Create<Tfrm_DealConflict>();
  if (!form) return false;  // the dialog could not be made
  // Stays false when ShowDealConflict throws, so a failure reads as not continuing.
  bool result = false;
  try {
    result = form->ShowDealConflict(kind, text);
  } catch (...) {
  }
  // Also reached after an exception, since the catch swallows it; the form is destroyed on both
  // paths.
  Tfrm_CustomDlgNew::Destroy(form);
  return result;
}

}  // namespace forms
}  // namespace corvell::cloud
