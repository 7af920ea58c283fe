#pragma once
// The dialogs the cloud workflow shows, behind one interface so that the workflow stays free
// of forms: the forms implement it and install it (SetCloudDialogs); tests install a scripted
// fake (access/testing/scripteddialogs.h). Every call is modal and runs on the GUI thread.
// Without an installed implementation every dialog answers as closed or cancelled.
//
#include <functional>
#include <memory>
#include <string>
#include <vector>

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

// One row of the period dialog (manual backup and restore): the period ("2024", "202401",
// "20240105" or "full"), the time of the newest cloud copy (may be empty), the status
// (kRestoreStatus...) and whether the row is checked.
struct TRestoreInfo {
  std::string period;
  std::string time;
  int status = 0;
  bool checked = false;
};
using TRestoreInfoList = std::vector<TRestoreInfo>;

// The rows' statuses: 0-2 in the restore list, 3-5 in the backup list.
inline constexpr int kRestoreStatusSameAsLocal = 0;     // "与本地一致"
inline constexpr int kRestoreStatusLocalChanged = 1;    // "与本地不一致"
inline constexpr int kRestoreStatusNoLocalData = 2;     // "本地无数据"
inline constexpr int kRestoreStatusSameAsCloud = 3;     // "与云端一致"
inline constexpr int kRestoreStatusCloudDiffers = 4;    // "与云端不一致"
inline constexpr int kRestoreStatusNoCloudData = 5;     // "云端无数据"
// The status's text in the dialog's column 1 ("" outside 0-5).
const char* RestoreStatusText(int status);

// The period dialog's callbacks: (backup mode, year, rows) -> success. The year callback
// fills the rows of the chosen year; the execute callback runs the checked rows.
using TPeriodDialogCallback = std::function<bool(bool backup, int year, TRestoreInfoList& rows)>;

// The first backup's scope dialog: which radio button the user chose.
enum class TBackupScope {
  None,          // no choice (the dialog refuses to close without one; stand-ins answer it)
  Last12Months,  // "备份近12个月的数据（"
  All,           // "备份全部数据（"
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
  // The restore question: the registration dialog in its restore mode with the range of
  // periods (From, To: "YYYYMM" or "YYYY"); true for "开始恢复".
  virtual bool ShowRestoreQuestion(const TCloudDialogCompany& company, const std::string& from,
                                   const std::string& to) = 0;
  // The first backup's scope.
  virtual TBackupScope ShowBackupScope(const TCloudDialogCompany& company) = 0;
  // The period dialog: backup or restore mode, the header (rich text), the rows of the
  // current year and both callbacks; true when it ended with OK.
  virtual bool ShowCloudDataRestore(bool backup, const std::string& header, const TRestoreInfoList& rows,
                                    TPeriodDialogCallback execute, TPeriodDialogCallback year) = 0;
  // The hint of not enabling ("去开通" -> true, "确认不开通" -> false).
  virtual bool ShowCloudHint() = 0;
};

// The installed dialogs (never null: without an installed one, a stand-in that answers
// Closed / cancelled / false). SetCloudDialogs(nullptr) puts the stand-in back.
ICloudDialogs& CloudDialogs();
void SetCloudDialogs(std::shared_ptr<ICloudDialogs> dialogs);

}  // namespace corvell::cloud
