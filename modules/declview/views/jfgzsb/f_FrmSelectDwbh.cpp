/*
 * Lets the user pick one of the employer's unit numbers in a small modal dialog. The constructor
 * builds the controls and wires both buttons, FormShow fills the list when the dialog comes up,
 * and the OK handler accepts only a real entry. The free functions run the dialog and hand its
 * text back; the shorter one supplies the services environment itself.
 */
#include "views/jfgzsb/f_FrmSelectDwbh.h"

#include <QLabel>

#include "controls/buttons/QMXSpeedButton.h"
#include "controls/combo/QMXComboBox.h"
#include "views/jfgzsb/DialogEnv.h"
#include "views/jfgzsb/DlgParts.h"
#include "views/jfgzsb/JfgzsbDialogs.h"

using namespace dunmere;
using namespace dunmere::jfgzsb;

TFrmSelectDwbh::TFrmSelectDwbh(QWidget* owner, IJfgzsbDlgEnv& env) : Tfrm_CustomedDlg(owner), env_(env) {
  setObjectName(QStringLiteral("FrmSelectDwbh"));
  setWindowTitle(Q(kSelectDwbhCaption));
  lblSysTitle->setText(Q(kSelectDwbhCaption));
  resize(380, 200);
  pnlClient = InstallClientArea(*this);
  auto* label = new QLabel(Q("单位编号："), pnlClient);
  label->setGeometry(20, 30, 90, 28);
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  cbbDwbh = new TQMXComboBox(pnlClient);
  cbbDwbh->setObjectName("cbbDwbh");
  cbbDwbh->SetStyle(csDropDownList);
  cbbDwbh->setGeometry(110, 30, 230, 28);
  btnOk = AddBottomButton(*this, "btnOk", "确定");
  btnCancel = AddBottomButton(*this, "btnCancel", "取消");
  btnOk->OnClick = [this](corvell::TObject*) { GuardDlg(env_, [this] { btnOkClick(); }); };
  btnCancel->OnClick = [this](corvell::TObject*) { GuardDlg(env_, [this] { btnCancelClick(); }); };
}

void TFrmSelectDwbh::FormShow() {
  Tfrm_CustomedDlg::FormShow();
  GuardDlg(env_, [this] {
    cbbDwbh->clear();
    for (const std::string& item : LoadDwbhItems(env_)) cbbDwbh->AddItem(item);
    cbbDwbh->setCurrentIndex(0);
  });
}

std::string TFrmSelectDwbh::Dwbh() const { return cbbDwbh->Text(); }

void TFrmSelectDwbh::btnOkClick() {
  // Index 0 is the prompt entry and -1 means no selection, so with the prompt, DW001 and DW002 in
  // the list only indexes 1 and 2 are accepted.
  if (cbbDwbh->currentIndex() <= 0) {
    env_.ShowError(kChooseDwbh);
    return;
  }
  accept();
}

void TFrmSelectDwbh::btnCancelClick() { reject(); }

namespace dunmere::jfgzsb {

bool SelectDwbh(std::string& dwbh, IJfgzsbDlgEnv& env) {
  TFrmSelectDwbh dialog(nullptr, env);
  if (dialog.exec() != QDialog::Accepted) return false;
  // Written only after acceptance, so a cancelled dialog leaves the caller's value as it was.
  dwbh = dialog.Dwbh();
  return true;
}

bool SelectDwbh(std::string& dwbh) {
  TJfgzsbDlgServicesEnv env;
  return SelectDwbh(dwbh, env);
}

}  // namespace dunmere::jfgzsb
