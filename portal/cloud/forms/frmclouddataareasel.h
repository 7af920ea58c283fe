#pragma once
// The first backup's scope dialog (Tf_CloudDataAreaSel, unit f_CloudDataAreaSelFrm): the last
// twelve months or all data, each radio button with its red bold note. Neither is checked at
// first, the close button is hidden, and the dialog does not close (close button, Escape,
// anything) before "确定" was clicked with a scope chosen.
#include <string>

#include "access/clouddialogs.h"
#include "forms/cloudfrontdialog.h"

class QLabel;
class QPushButton;
class QRadioButton;

namespace corvell::cloud {

class Tf_CloudDataAreaSel : public TCloudFrontDialog {
 public:
  explicit Tf_CloudDataAreaSel(QWidget* owner = nullptr);

  void SetCompanyName(const std::string& name) { companyName_ = name; }
  void btnEnterClick();
  bool MayClose() const { return mayClose_; }
  // The chosen radio button.
  TBackupScope Scope() const;

  void done(int r) override;

  // Components.
  QLabel* lblQYMC = nullptr;
  QLabel* TesselLabel1 = nullptr;
  QRadioButton* rdBakup12 = nullptr;
  QLabel* lblBakup12Note = nullptr;
  QRadioButton* rdBackupAll = nullptr;
  QLabel* lblBackupAllNote = nullptr;
  QPushButton* btnEnter = nullptr;

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  bool mayClose_ = false;
  std::string companyName_;
};

}  // namespace corvell::cloud
