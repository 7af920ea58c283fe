#pragma once
// "批量修改": sets the new wage of the rows the view hands in (its copies of the checked
// rows) by a percentage of their old wage or to one amount, and for the daily kind their
// effective month; the update is RunBatchUpdate's (DialogLogic.h).
#include "forms/CustomedDlg.h"
#include "views/jfgzsb/DialogLogic.h"

class QLabel;

namespace dunmere {
class TQMXComboBox;
class TQMXEdit;
class TQMXSpeedButton;
class TgsTesselDateEdit;
}  // namespace dunmere

class TfrmBatchUpdate : public dunmere::Tfrm_CustomedDlg {
 public:
  // The rows stay the caller's; the surroundings too.
  TfrmBatchUpdate(QWidget* owner, dunmere::jfgzsb::IJfgzsbDlgEnv& env, int sbtype, int sbly,
                  declservice::TOwningList<declservice::TJfgzsbEntity>& rows);

  QWidget* pnlClient = nullptr;
  QLabel* lblUpdateType = nullptr;
  dunmere::TQMXComboBox* cbbUpdateType = nullptr;
  QLabel* lblJfgz = nullptr;
  dunmere::TQMXEdit* edtJfgz = nullptr;
  QLabel* lblClassifier = nullptr;
  QLabel* lblSxny = nullptr;
  dunmere::TgsTesselDateEdit* dtSxny = nullptr;
  dunmere::TQMXSpeedButton* btnOK = nullptr;
  dunmere::TQMXSpeedButton* btnCancel = nullptr;

  // The handlers the controls run (public for tests).
  void btnOKClick();
  void btnCancelClick();
  void cbbUpdateTypeChange();
  void dtSxnySelectDate(win::TDateTime date);
  void edtJfgzEnter();
  void edtJfgzExit();
  dunmere::jfgzsb::TBatchKind Kind() const;

 protected:
  void FormShow() override;

 private:
  void Build();
  void Guard(const std::function<void()>& handler);

  dunmere::jfgzsb::IJfgzsbDlgEnv& env_;
  int sbtype_;
  int sbly_;
  declservice::TOwningList<declservice::TJfgzsbEntity>& rows_;
};
