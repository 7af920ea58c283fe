#pragma once
// The logic of the cloud registration dialog and of the password dialog, free of widgets:
// modes (what is shown, captions, hints), the input checks, the masked mobile, the code
// countdown and the results. The forms copy the view state into their controls, pass the
// edits' texts in and act on the answers (messages, focus, modal result).
//
// Colours are the dialogs' 0x00BBGGRR values; the forms convert them.
#include <functional>
#include <string>
#include <vector>

namespace corvell::cloud {

inline constexpr const char* kMobilePlaceholder = "用于找回密码";

// ---- shared checks

struct TCheckAnswer {
  bool ok = true;
  std::string message;  // shown when not ok
  std::string focus;    // object name of the edit to select and focus
};

// A mobile edit: trimmed in place; empty or the placeholder → "手机号码不能为空！"; otherwise
// 11 characters beginning with "1", else "手机号码不正确，请重新输入！".
TCheckAnswer CheckMobile(std::string& mobile, const std::string& editName);
// A password pair: an empty first one, a blank in it, a different confirmation.
TCheckAnswer CheckPasswordPair(const std::string& first, const std::string& confirm, const std::string& firstName,
                               const std::string& confirmName);
// "13812345678" → "138****45678"; a result of just "****" (an empty number) → "无".
std::string MaskMobile(const std::string& mobile);
// The placeholder edit: entering one that shows the placeholder empties it; leaving an empty
// one puts it back. Answers the edit's new text; placeholder tells whether it is grey.
std::string MobileEditEnter(const std::string& text);
std::string MobileEditExit(const std::string& text, bool& placeholder);

// ---- the registration dialog (TfrmCloudSvrConfig)

struct TRect {
  int left = 0, top = 0, width = 0, height = 0;
};

struct TCloudSvrConfigView {
  // Shown controls.
  bool imgNewVer = false, imgNewFun = false, imgCloud = false, imgBackup = false;
  bool chkAgreement = false, lblCloudAgreement = false, pnlHint = false, lblTips = false, lblFindPwd = false;
  bool lbl2 = true, edtPassword = true, lblMobile = true, edtMobile = true, chkRemember = true;
  std::string btnEnter = "立即开通", btnCancel = "暂不开通", caption = "开通云备份";
};

enum class TDialogEnd { None, Ok, No, Abort, Cancel };

struct TDialogAnswer {
  TDialogEnd end = TDialogEnd::None;  // None: the dialog stays open
  std::vector<std::string> messages;  // shown in order
  std::string focus;                  // edit to select and focus
};

class TCloudSvrConfigModel {
 public:
  // Where the model writes its log lines (the cloud log).
  std::function<void(const std::string&)> log;
  // The hint dialog of area "44" ("去开通": true keeps the dialog open).
  std::function<bool()> showHint;
  // The portal runs on the secure USB-key product (no hint then).
  std::function<bool()> runsOnSecureKey;

  void SetMode(int mode);
  int Mode() const { return mode_; }
  const TCloudSvrConfigView& View() const { return view_; }
  void SetCompany(const std::string& name, const std::string& areaCode);
  const std::string& CompanyName() const { return companyName_; }

  // The restore range's rich text (the content framed for the rich edit).
  void SetRestoreRange(const std::string& from, const std::string& to);
  const std::string& RestoreRangeRtf() const { return rtf_; }
  static std::string PeriodText(const std::string& period);  // "202301" → "2023年01月"
  static std::string RestoreRangeContent(const std::string& from, const std::string& to);
  static std::string FrameRtf(const std::string& content);

  // Layout moves: mode 2 (lbl1, edtAccount, the information panel, lblTips) and lblQYMC.
  struct TRestoreLayout {
    TRect lbl1, edtAccount, panel, lblTips;
  };
  static TRestoreLayout RestoreLayout(TRestoreLayout current);
  static TRect CompanyNameRect(const TRect& caption, TRect companyName);

  // Events. The edits' texts are passed in; the mobile is written back trimmed.
  void FormShow();
  TDialogAnswer EnterClick(bool agreementChecked, std::string& password, std::string& mobile);
  TDialogAnswer CancelClick();
  TDialogAnswer CloseClick() { return {TDialogEnd::Abort, {}, {}}; }
  void AddReadingTime(long long milliseconds) { readingTime_ += milliseconds; }
  // FormClose: mode 0 sends the registration event (AutoPopup, reading time, enabled).
  void FormClose(const std::function<void(bool, long long, bool)>& sendRegisterEvent) const;

  bool Enabled() const { return enabled_; }
  long long ReadingTime() const { return readingTime_; }
  // The results: account, mobile (trimmed; empty when it is the placeholder), password.
  static std::string ResultMobile(const std::string& mobileEdit);

 private:
  void Log(const std::string& text) const {
    if (log) log(text);
  }
  int mode_ = 0;
  TCloudSvrConfigView view_;
  std::string companyName_, areaCode_, rtf_;
  bool enabled_ = false;
  long long readingTime_ = 0;
};

// ---- the password dialog (TfrmValidateCloud)

enum class TValidatePage { InputPwd, RegNewUser, FindPwd, InputPhone, ChangePwd, ChangeMobile };

struct TValidateCloudView {
  TValidatePage page = TValidatePage::InputPwd;
  bool style2 = false;  // TabStyle2 (settings) instead of TabStyle1
  std::string title = "备份密码", caption = "云备份安全认证";
  std::string hint = "请输入正确的云备份账号密码";
  int hintColour = 0;
  bool imgError = false;
  bool importantTip = false;
  std::string importantTipText;
  std::string btnEnter = "确定", btnCancel = "取消";
  int modiPwdColour = 22761, modiMobileColour = 4079166;  // the settings page's links
};

// The edits' texts of the password dialog.
struct TValidateInputs {
  std::string account = "001";
  std::string password;  // edtPassword
  bool remember = false; // chkRemember
  std::string password2, password22, mobile;          // registration page
  std::string code, password3, password33;            // recovery page
  std::string mobile2;                                // mobile page
  std::string oldPwd, pwd1, pwd2;                     // change password
  bool remember2 = false;                             // chkRemb2
  std::string oldPwd2, newMobile, newPhoneVCode;      // change mobile
};

// The countdown's timer (1,000 ms); the form calls Tick at each timeout.
class ICountdownTimer {
 public:
  virtual ~ICountdownTimer() = default;
  virtual void Start() = 0;
  virtual void Stop() = 0;
};

struct TCodeButton {
  std::string text = "获取验证码";
  bool enabled = true;
};

class TValidateCloudModel {
 public:
  // The account operations the pages run (the workflow's, wired by the form).
  std::function<bool(const std::string&, const std::string&, const std::string&)> changePassword;
  std::function<bool(const std::string&, const std::string&, const std::string&, const std::string&)> changeMobile;
  std::function<bool(const std::string&, const std::string&)> sendCodeToMobile;
  std::function<void(const std::string&, std::string&)> readRegisteredMobile;
  // The remembered password of the company (load: remember flag; save: account, password, flag).
  std::function<bool(std::string&, std::string&)> loadRemembered;
  std::function<void(const std::string&, const std::string&, bool)> saveRemembered;
  // The recovery page's callbacks (empty after creation).
  std::function<void(const std::string&)> sendCode;
  std::function<bool(const std::string&, const std::string&, const std::string&)> resetPassword;

  explicit TValidateCloudModel(ICountdownTimer* timer = nullptr) : timer_(timer) {}

  void SetMode(int mode);
  int Mode() const { return mode_; }
  const TValidateCloudView& View() const { return view_; }
  void SetHint(const std::string& hint) { view_.hint = hint; }
  void SetUseRemembered(bool on) { useRemembered_ = on; }
  bool UseRemembered() const { return useRemembered_; }

  // The masked mobile of the recovery or settings page; the real number is kept.
  void SetMobile(const std::string& mobile);
  const std::string& MobileLabel() const { return mobileLabel_; }
  const std::string& MobileValue() const { return mobileValue_; }

  // FormShow: loads the remembered pair (when use-remembered is set) into the inputs; true
  // when the dialog confirms itself at once (mode 0 with a remembered password).
  bool FormShow(TValidateInputs& inputs);
  // The settings page's links: choosing the mobile page reads the registered mobile.
  void ChoosePage(TValidatePage page, const std::string& account);

  TDialogAnswer EnterClick(TValidateInputs& inputs);
  TDialogAnswer CancelClick() { return {TDialogEnd::Cancel, {}, {}}; }

  // Code buttons: the recovery page's (the callback) and the mobile page's.
  TDialogAnswer GetCodeClick(TValidateInputs& inputs);
  TDialogAnswer GetCode2Click(TValidateInputs& inputs);
  void Tick();
  const TCodeButton& CodeButton() const { return codeButton_; }
  const TCodeButton& CodeButton2() const { return codeButton2_; }
  bool CountingDown() const { return counter_ > 0; }

  // The results.
  const std::string& Account() const { return account_; }
  const std::string& Password() const { return password_; }
  const std::string& Mobile() const { return mobile_; }
  bool Remember() const { return remember_; }
  const std::string& RememberedPassword() const { return rememberedPassword_; }

 private:
  void StartCountdown(TCodeButton& button);
  int mode_ = 0;
  TValidateCloudView view_;
  bool useRemembered_ = true;
  bool rememberedFlag_ = false;
  std::string rememberedPassword_;
  std::string account_, password_, mobile_;
  bool remember_ = false;
  std::string mobileLabel_, mobileValue_;
  ICountdownTimer* timer_ = nullptr;
  int counter_ = 0;
  TCodeButton codeButton_, codeButton2_;
};

}  // namespace corvell::cloud
