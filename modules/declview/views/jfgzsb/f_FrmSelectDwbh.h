#pragma once
// "请选择单位编号": one of the employer's unit numbers, each once, "  请选择  " first.
#include <string>

#include "forms/CustomedDlg.h"
#include "views/jfgzsb/DialogLogic.h"

namespace dunmere {
class TQMXComboBox;
class TQMXSpeedButton;
}  // namespace dunmere

class TFrmSelectDwbh : public dunmere::Tfrm_CustomedDlg {
 public:
  TFrmSelectDwbh(QWidget* owner, dunmere::jfgzsb::IJfgzsbDlgEnv& env);

  // The chosen unit number (the box's text).
  std::string Dwbh() const;

  QWidget* pnlClient = nullptr;
  dunmere::TQMXComboBox* cbbDwbh = nullptr;
  dunmere::TQMXSpeedButton* btnOk = nullptr;
  dunmere::TQMXSpeedButton* btnCancel = nullptr;

  void btnOkClick();
  void btnCancelClick();

 protected:
  void FormShow() override;

 private:
  dunmere::jfgzsb::IJfgzsbDlgEnv& env_;
};
