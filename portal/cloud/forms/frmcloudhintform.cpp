/*
 * Asks whether the user wants to go on to enable cloud backup and turns the answer into a bool.
 * Both buttons end the modal run through done, and ShowCloudHintDialog creates the form, runs it,
 * destroys it and reports true for mrOk alone.
 */
#include "forms/frmcloudhintform.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "access/cloudsetupmodel.h"
#include "forms/clouddialogforms.h"

namespace corvell::cloud {

TfrmCloudHintForm::TfrmCloudHintForm(QWidget* owner) : TCloudFrontDialog(owner) {
  setObjectName(QStringLiteral("frmCloudHintForm"));
  setWindowTitle(QString::fromUtf8("提示"));
  SetTitle("提示");
  sbtn_Close->hide();
  resize(430, 249);

  auto* client = new QVBoxLayout(pnl_client);
  client->setContentsMargins(30, 20, 30, 10);
  QString text = QString::fromUtf8(kCloudHintText);
  // The label gets plain line feeds, so no carriage returns end up in its text.
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  lblHint = new QLabel(text, pnl_client);
  lblHint->setObjectName(QStringLiteral("lblHint"));
  QFont f = lblHint->font();
  f.setPixelSize(16);
  lblHint->setFont(f);
  lblHint->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  client->addWidget(lblHint, 1);

  auto* bottom = new QHBoxLayout(pnl_bottom);
  bottom->setContentsMargins(12, 0, 12, 0);
  bottom->addStretch(1);
  sBtnClose = BottomButton("sBtnClose", "去开通");
  sBtnCancle = BottomButton("sBtnCancle", "确认不开通");
  ColourButton(sBtnCancle, 8882055, 0x00FFFFFF);
  bottom->addWidget(sBtnClose);
  bottom->addWidget(sBtnCancle);
  bottom->addStretch(1);
  // Enter therefore chooses to enable, not to decline.
  sBtnClose->setDefault(true);
  QObject::connect(sBtnClose, &QPushButton::clicked, this, [this] { done(mrOk); });
  QObject::connect(sBtnCancle, &QPushButton::clicked, this, [this] { done(mrCancel); });
}

namespace forms {

bool ShowCloudHintDialog() {
  auto* form = Tfrm_CustomDlgNew::Create<TfrmCloudHintForm>();
  if (!form) return false;  // the dialog could not be made
  bool result = false;
  // An exception from the modal run leaves result false, the same answer as declining, and the
  // form is still destroyed below.
  try {
    result = form->ShowModal() == mrOk;
  } catch (...) {
  }
  Tfrm_CustomDlgNew::Destroy(form);
  return result;
}

}  // namespace forms
}  // namespace corvell::cloud
