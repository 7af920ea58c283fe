#pragma once
// The dialogs the cloud workflow shows, behind one interface so that the workflow stays free
// of forms: the forms implement it and install it (SetCloudDialogs); tests install a scripted
// fake (access/testing/scripteddialogs.h). Every call is modal and runs on the GUI thread.
// Without an installed implementation every dialog answers as closed or cancelled.
//
// Further dialogs of the backup and restore runs and of the settings page (the first-backup
// scope, the period dialog, the restore question, the hint) are added here as they are built.
#include <functional>
#include <memory>
#include <string>

namespace corvell::cloud {

// The registration dialog's modes.
inline constexpr int kRegisterModeNewCompany = 0;       // button "立即开通"
inline constexpr int kRegisterModeExistingCompany = 1;  // button "开通并备份"

// The password dialog's modes (the others are the registration, recovery and settings pages
// of the same dialog, added with their flows).
inline constexpr int kPasswordModeInput = 0;          // "为确保云数据安全，请输入云备份密码，验证身份。"
inline constexpr int kPasswordModeRestore = 1;        // "从云端恢复数据" (first restore)
inline constexpr int kPasswordModeWrongPassword = 2;  // "您的云备份密码错误，请重新输入！"
inline constexpr int kPasswordModeRegister = 3;       // "云备份注册": password pair and mobile
inline constexpr int kPasswordModeFindPassword = 5;   // "云备份密码找回": code and new password pair
inline constexpr int kPasswordModeSettings = 7;       // "云备份安全设置": change password / mobile

// The conflict and retry dialog's kinds.
inline constexpr int kDealConflictRestore = 0;  // button "继续恢复"
inline constexpr int kDealConflictBackup = 1;   // button "继续备份"
inline constexpr int kDealConflictRetry = 2;    // button "继续重试"

// What the dialogs show of the current company.
struct TCloudDialogCompany {
  std::string nsrsbh;  // taxpayer number
  std::string qymc;    // company name
  std::string areaCode;
};

// The registration dialog: the question whether cloud backup is to be enabled.
struct TRegisterDialogRequest {
  int mode = kRegisterModeNewCompany;
  TCloudDialogCompany company;
};
enum class TRegisterAnswer {
  Enable,  // the user enabled (OK)
  NotNow,  // "暂不开通" (no)
  Closed,  // closed in any other way (abort)
};
struct TRegisterDialogResult {
  TRegisterAnswer answer = TRegisterAnswer::Closed;
  // With Enable: the typed values (mobile trimmed, empty when it was the placeholder).
  std::string mobile;
  std::string account;  // "001"
  std::string password;
  bool remember = false;  // the remember box
};

// The password dialog: the cloud password of the company's account.
struct TPasswordDialogRequest {
  int mode = kPasswordModeInput;
  TCloudDialogCompany company;
  // The dialog offers the remembered password (load it when shown; in mode 0 a remembered
  // password confirms the dialog at once). The dialog itself saves nothing: the caller
  // saves the remember box once the password was accepted.
  bool useRemembered = true;
  // The account shown (empty: "001").
  std::string account;
  // The header hint instead of the mode's own (empty: the mode's).
  std::string hint;
  // The recovery page's registered mobile (the dialog shows it masked).
  std::string mobile;
  // The recovery page's callbacks: send a code to the registered mobile (account); reset the
  // password (account, code, new password; false keeps the dialog open on the code).
  std::function<void(const std::string&)> sendCode;
  std::function<bool(const std::string&, const std::string&, const std::string&)> resetPassword;
};
struct TPasswordDialogResult {
  bool ok = false;  // OK; false: cancelled
  std::string account;
  std::string password;
  std::string mobile;  // the registration page's mobile (mode 3)
  bool remember = false;  // the remember box as the user left it
};

class ICloudDialogs {
 public:
  virtual ~ICloudDialogs() = default;

  virtual TRegisterDialogResult ShowRegisterDialog(const TRegisterDialogRequest& request) = 0;
  virtual TPasswordDialogResult ShowPasswordDialog(const TPasswordDialogRequest& request) = 0;
  // The conflict and retry dialog: kind (kDealConflict...; the kind gives the button's text,
  // kDealConflictRetry "继续重试") and the rich text shown; true when the user chose to
  // continue, false for cancel or close.
  virtual bool ShowDealConflict(int kind, const std::string& text) = 0;
};

// The installed dialogs (never null: without an installed one, a stand-in that answers
// Closed / cancelled / false). SetCloudDialogs(nullptr) puts the stand-in back.
ICloudDialogs& CloudDialogs();
void SetCloudDialogs(std::shared_ptr<ICloudDialogs> dialogs);

}  // namespace corvell::cloud
