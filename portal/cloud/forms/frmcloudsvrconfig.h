#pragma once
// The cloud registration dialog (TfrmCloudSvrConfig, unit uRegisterCloudSvr): the question
// whether the company enables cloud backup (mode 0 new company, 1 existing company, with the
// account "001", the password, the recovery mobile, the remember box and the agreement), and
// the restore question (mode 2, the range of periods in the rich edit). The decisions are
// TCloudSvrConfigModel's (access/clouddialogmodels.h); the form shows its view state, passes
// the edits in and acts on the answers. Modal results: mrOk (enable / start restore), kMrNo
// (not now), kMrAbort (the close button).
#include <string>

#include "access/clouddialogmodels.h"
#include "access/clouddialogs.h"
#include "baseforms/customdlg.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTextEdit;

namespace corvell::cloud {

// Modal results beside mrOk / mrCancel.
inline constexpr int kMrAbort = 3;
inline constexpr int kMrNo = 7;

class TfrmCloudSvrConfig : public Tfrm_CustomDlgNew {
 public:
  // Without an owner the application's main form becomes the owner.
  explicit TfrmCloudSvrConfig(QWidget* owner = nullptr);

  void SetMode(int mode);
  int Mode() const { return model_.Mode(); }
  // The company: its name in lblQYMC, its area code for the "44" hint.
  void SetCompany(const TCloudDialogCompany& company);
  // The restore range (From, To periods "YYYYMM" or "YYYY") into the rich edit.
  void SetRestoreRange(const std::string& from, const std::string& to);

  // The results.
  std::string Account() const;
  std::string Mobile() const;  // trimmed; empty when it is the placeholder
  std::string Password() const;
  bool Remember() const;
  bool Enabled() const { return model_.Enabled(); }
  long long ReadingTime() const { return model_.ReadingTime(); }

  TCloudSvrConfigModel& Model() { return model_; }

  win::LRESULT WndProc(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp) override;
  void done(int r) override;

  // Event handlers.
  void btnEnterClick();
  void btnCancelClick();
  void CloseClick();
  void lblCloudAgreementClick();

  // Components (client area, then the title bar's labels).
  QWidget* VuskPanel1 = nullptr;
  QLabel* imgCloud = nullptr;
  QLabel* imgNewFun = nullptr;
  QLabel* ImgNewVer = nullptr;
  QLabel* imgBackup = nullptr;
  QWidget* pnlHint = nullptr;
  QTextEdit* rchContent = nullptr;
  QLabel* lbl1 = nullptr;
  QLineEdit* edtAccount = nullptr;
  QLabel* lbl2 = nullptr;
  QLineEdit* edtPassword = nullptr;
  QLabel* lblFindPwd = nullptr;
  QLabel* lblMobile = nullptr;
  QLineEdit* edtMobile = nullptr;
  QCheckBox* chkRemember = nullptr;
  QCheckBox* chkAgreement = nullptr;
  QLabel* lblCloudAgreement = nullptr;
  QLabel* lblTips = nullptr;
  QPushButton* btnEnter = nullptr;
  QPushButton* btnCancel = nullptr;
  QLabel* lbl_caption = nullptr;
  QLabel* lblQYMC = nullptr;

 protected:
  void showEvent(QShowEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void ApplyView();
  void PlaceCompanyName();
  void Act(const TDialogAnswer& answer);
  TCloudSvrConfigModel model_;
  TCloudDialogCompany company_;
  bool closed_ = false;
  bool restoreLayoutDone_ = false;
};

}  // namespace corvell::cloud
