#pragma once
// The local login: the action that decides whether the login dialog is shown, the dialog
// `TfrmLogin` (a plain page container) and its pages: the password page `TfrmPwdLogin`, and
// the real-name and QR-code pages (layouts only).
#include <string>
#include <string_view>

#include "framework/ContainerDlgs.h"
#include "framework/PageForms.h"

class QLabel;

namespace dunmere {
class TQMXCheckBox;
class TQMXEdit;
class TQMXSpeedButton;
}  // namespace dunmere

namespace ashlow {

inline constexpr const char* kPwdLoginPage = "ashlow_pwd_login";
inline constexpr const char* kRealnameLoginPage = "ashlow_realname_login";
inline constexpr const char* kQRCodeLoginPage = "ashlow_qrcode_login";
inline constexpr const char* kPasswordPlaceholder = "请输入密码";

// The module's one login action.
class TLoginAction {
 public:
  // True when the operator may go on: without a dialog for "login_type" "0" (also empty)
  // when the login password is not in use, else the login dialog's answer.
  bool Execute();
};
TLoginAction& LoginAction();

// Shows the login dialog for the parameter text (key "login_type"); true when it closed
// with OK.
bool ShowLoginView(std::string_view params);

class TfrmLogin : public TPageContainerDlg {
 public:
  explicit TfrmLogin(QWidget* owner = nullptr);
  void lbl_NetConfigClick();
  TLinkLabel* lbl_NetConfig = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
};

class TfrmPwdLogin : public TContainerPageForm {
 public:
  TfrmPwdLogin();

  void btnLoginClick();
  void chkRemPwdClick();
  void lblRealnameLoginClick();
  void lbl_ResetConventionPasswordClick();

  QLabel* lbl_Caption = nullptr;
  dunmere::TQMXEdit* edtPassword = nullptr;
  dunmere::TQMXCheckBox* chkRemPwd = nullptr;
  dunmere::TQMXSpeedButton* btnLogin = nullptr;
  TLinkLabel* lblRealnameLogin = nullptr;
  TLinkLabel* lbl_ResetConventionPassword = nullptr;
  QLabel* lbl_PwdError = nullptr;

 protected:
  void ContainerSet() override;

 private:
  void LoadRememberedPassword();
  bool loading_ = false;
};

class TfrmRealnameLogin : public TContainerPageForm {
 public:
  TfrmRealnameLogin();
};

class TfrmQRCodeLogin : public TContainerPageForm {
 public:
  TfrmQRCodeLogin();
  QLabel* img_QRCode = nullptr;
};

// Registers the three login pages (the first class of a name stays).
void RegisterLoginPages(IContainerView* container);

}  // namespace ashlow
