/*
 * Builds a modal dialog around one embedded declaration form and runs it for a single record. The
 * constructor leaves an empty panel with a layout; ShowDeclaredDetail puts the form into it, hands
 * over the record and then enters the modal loop.
 */
#include "views/hdsb/ViewHdsbMx.h"

#include <QLabel>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <atomic>

#include "views/hdsb/ViewHdsbbbtx.h"

namespace dunmere::hdsb {
namespace {
std::atomic<void (*)(TFrmHdsbMx&)> g_hook{nullptr};
}

TFrmHdsbMx::TFrmHdsbMx(QWidget* owner) : Tfrm_CustomedDlg(owner) {
  setObjectName(QStringLiteral("FrmHdsbMx"));
  resize(1100, 600);
  setWindowTitle(QString::fromUtf8("申报明细"));
  lblSysTitle->setText(QString::fromUtf8("申报明细"));
  if (btn_Max) btn_Max->setVisible(true);
  if (btn_Restore) btn_Restore->setVisible(true);
  pnlForm = new QWidget(pnlBackground);
  pnlForm->setObjectName(QStringLiteral("pnlForm"));
  if (auto* body = qobject_cast<QVBoxLayout*>(pnlBackground->layout())) {
    // Counting down keeps the remaining indexes valid as spacers are removed; takeAt gives up
    // ownership, hence the delete.
    for (int i = body->count() - 1; i >= 0; --i)
      if (body->itemAt(i)->spacerItem()) delete body->takeAt(i);
    body->insertWidget(body->indexOf(pnl_Bottom), pnlForm, 1);
  }
  auto* layout = new QVBoxLayout(pnlForm);
  layout->setContentsMargins(0, 0, 0, 0);
  if (pnl_Bottom) pnl_Bottom->setVisible(false);
}

TFrmHdsbMx::~TFrmHdsbMx() = default;

void SetDeclaredDetailHook(void (*hook)(TFrmHdsbMx& dialog)) { g_hook = hook; }

void ShowDeclaredDetail(int recordId, int sbms, int sbzt, const std::string& yzpzxh) {
  TFrmHdsbMx dialog;
  auto* form = new TfrmHdsbbbtx(nullptr, std::string());
  form->setParent(dialog.pnlForm);
  form->setWindowFlags(Qt::Widget);
  dialog.pnlForm->layout()->addWidget(form);
  dialog.Form = form;
  // The record must be set before the form's first show event, which arrives when exec() makes the
  // dialog visible.
  form->SetRecord(recordId, sbms, sbzt, yzpzxh);
  form->show();
  if (auto hook = g_hook.load()) QTimer::singleShot(0, &dialog, [&dialog, hook] { hook(dialog); });
  dialog.exec();
}

}  // namespace dunmere::hdsb
