#pragma once
// The cloud backup's settings page (Tfrm_CloudSetup, unit f_FrmCloudSetup), a work page of the
// main window: the service text, manual backup and restore, the security settings, and
// enabling (with the data service agreement) or switching the cloud backup off. What it shows
// and does is TCloudSetupModel's (access/cloudsetupmodel.h); the page shows the model's view
// and passes the clicks on. Closing or freeing the page sends the registration event once.
#include <QLabel>
#include <functional>
#include <memory>

#include "access/cloudsetupmodel.h"
#include "baseforms/customform.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTextEdit;

namespace corvell {
class TPNGImageButton;
}

namespace corvell::cloud {

// A label that acts as a link: a left click runs onClick.
class TCloudSetupLink : public QLabel {
 public:
  TCloudSetupLink(const QString& text, QWidget* parent) : QLabel(text, parent) { setCursor(Qt::PointingHandCursor); }
  std::function<void()> onClick;

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override;
};

class Tfrm_CloudSetup : public Tfrm_CustomEx {
 public:
  explicit Tfrm_CloudSetup(QWidget* owner = nullptr);
  ~Tfrm_CloudSetup() override;

  // The layout of the enabled or not enabled cloud backup.
  void SetLayout(bool enabled);
  // A plain text instead of a layout.
  void SetMessage(const std::string& text);
  bool EnabledLayout() const { return model_.Enabled(); }
  // The workflow's action callback.
  void SetActionCallback(TCloudSetupAction action) { model_.action = std::move(action); }
  TCloudSetupModel& Model() { return model_; }

  // The picture folder (install/Images/Cloud/).
  static std::string PictureDir();

  void btnBackupClick();
  void btnRestoreClick();
  void btnSetupClick();
  void btnSetEnableClick();
  void btnCloseFunClick();
  void lblCloudAgreementClick();

  // Components.
  QTextEdit* rchContent = nullptr;
  QLabel* Image1 = nullptr;
  TPNGImageButton* btnBackup = nullptr;
  TPNGImageButton* btnRestore = nullptr;
  TPNGImageButton* btnSetup = nullptr;
  QLabel* lblHint = nullptr;
  TCloudSetupLink* btnCloseFun = nullptr;
  QWidget* pnlAgreement = nullptr;
  QCheckBox* chkAgreement = nullptr;
  TCloudSetupLink* lblCloudAgreement = nullptr;
  QPushButton* btnSetEnable = nullptr;
  QLineEdit* edtAccount = nullptr;
  QLineEdit* edtPassword = nullptr;

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  void ApplyView();
  TCloudSetupModel model_;
};

}  // namespace corvell::cloud
