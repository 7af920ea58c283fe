#pragma once
// The cloud password dialog (TfrmValidateCloud, unit f_ValidateCloud): the input pages
// (password, registration, password recovery, mobile) and the settings pages (change
// password, change mobile) of the company's cloud account. The decisions, checks, masking and
// countdown are TValidateCloudModel's (access/clouddialogmodels.h); the form shows its view
// state, passes the edits in, acts on the answers and wires the model to the workflow's
// account operations. Modal results mrOk / mrCancel.
#include <QPointer>
#include <functional>
#include <string>

#include "access/clouddialogmodels.h"
#include "access/clouddialogs.h"
#include "baseforms/customdlg.h"

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTimer;

namespace corvell::cloud {

// The message the dialog posts to itself when a remembered password confirms it.
inline constexpr unsigned kMsgConfirmSelf = 2025;
// The dynamic property holding a label's or edit's hidden value (the real mobile number
// behind the masked one, the remembered password behind the old-password edit).
inline constexpr char kHiddenValueProperty[] = "hiddenValue";

class TfrmValidateCloud : public Tfrm_CustomDlgNew {
 public:
  // Without an owner the application's main form becomes the owner. Both callbacks empty.
  explicit TfrmValidateCloud(QWidget* owner = nullptr);
  ~TfrmValidateCloud() override;

  void SetMode(int mode);
  int Mode() const { return model_.Mode(); }
  void SetHint(const std::string& hint);
  // The masked mobile on the recovery page (lblTelphone) and the settings page (lblOldMobile).
  void SetMobile(const std::string& mobile);
  void SetAccount(const std::string& account);
  void SetCompany(const TCloudDialogCompany& company);
  void SetUseRemembered(bool on);
  void SetSendCode(std::function<void(const std::string&)> sendCode) { model_.sendCode = std::move(sendCode); }
  void SetResetPassword(std::function<bool(const std::string&, const std::string&, const std::string&)> reset) {
    model_.resetPassword = std::move(reset);
  }

  // The results.
  std::string Account() const { return model_.Account(); }
  std::string Password() const { return model_.Password(); }
  std::string Mobile() const { return model_.Mobile(); }
  bool Remember() const { return model_.Remember(); }

  TValidateCloudModel& Model() { return model_; }

  win::LRESULT WndProc(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp) override;

  // Event handlers.
  void btnEnterClick();
  void btnCancelClick();
  void btnGetVCodeClick(QPushButton* sender);
  void Timer1Timer();
  void lblModiPwdClick();
  void LblModiMobileClick();
  void lblFindPwdClick();

  // Components.
  QStackedWidget* pcgMain = nullptr;
  QWidget* TabStyle1 = nullptr;
  QWidget* TabStyle2 = nullptr;
  QWidget* pnl = nullptr;
  QLabel* lblHint = nullptr;
  QLabel* ImgError = nullptr;
  QWidget* pnlAccount = nullptr;
  QLabel* lblAccount = nullptr;
  QLineEdit* edtAccount = nullptr;
  QLabel* lblNsrsbh = nullptr;
  QStackedWidget* pgcInputType = nullptr;
  QWidget* TabInputPwd = nullptr;
  QLabel* lblPassword = nullptr;
  QLineEdit* edtPassword = nullptr;
  QLabel* lblFindPwd = nullptr;
  QCheckBox* chkRemember = nullptr;
  QLabel* lblImportantTip = nullptr;
  QWidget* tabRegNewUser = nullptr;
  QLineEdit* edtPassword2 = nullptr;
  QLineEdit* edtPassword22 = nullptr;
  QLineEdit* edtMobile = nullptr;
  QWidget* tabFindPwd = nullptr;
  QLabel* lblTelphone = nullptr;
  QLineEdit* edtTheVCode = nullptr;
  QPushButton* btnGetVCode = nullptr;
  QLineEdit* edtPassword3 = nullptr;
  QLineEdit* edtPassword33 = nullptr;
  QWidget* tabInputPhone = nullptr;
  QLineEdit* edtMobile2 = nullptr;
  QLabel* lblModiPwd = nullptr;
  QLabel* LblModiMobile = nullptr;
  QFrame* shpLine = nullptr;
  QStackedWidget* pcgModify = nullptr;
  QWidget* TabChangePwd = nullptr;
  QWidget* pnlAccountPwd = nullptr;  // the hidden panel where pnlAccount goes on this page
  QLineEdit* edtOldPwd = nullptr;
  QLineEdit* edtPwd1 = nullptr;
  QLineEdit* edtPwd2 = nullptr;
  QCheckBox* chkRemb2 = nullptr;
  QWidget* tabChangeMobile = nullptr;
  QWidget* pnlAccountMobile = nullptr;
  QLabel* lblOldMobile = nullptr;
  QLineEdit* edtOldPwd2 = nullptr;
  QLineEdit* edtNewMobile = nullptr;
  QLineEdit* edtNewPhoneVCode = nullptr;
  QPushButton* btnGetVCode2 = nullptr;
  QPushButton* btnEnter = nullptr;
  QPushButton* btnCancel = nullptr;
  QTimer* Timer1 = nullptr;
  QLabel* lbl_caption = nullptr;
  QLabel* lblCompanyName = nullptr;

 protected:
  void showEvent(QShowEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  class TTimerAdapter;
  void ApplyView();
  void ApplyPage();
  void ApplyCodeButtons();
  void PlaceCompanyName();
  void PutMobile();
  TValidateInputs Inputs() const;
  void PutInputs(const TValidateInputs& in);
  void Act(const TDialogAnswer& answer);
  TTimerAdapter* timer_ = nullptr;
  TValidateCloudModel model_;
  TCloudDialogCompany company_;
};

}  // namespace corvell::cloud
