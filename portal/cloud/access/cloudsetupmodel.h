#pragma once
// What the cloud settings page and the workflow's small dialogs decide, free of Qt: the
// page's layouts and texts, the rule for the security button, the page's actions over the
// workflow's action callback, and the texts and answers of the conflict, hint and scope
// dialogs. The forms (forms/frmcloudsetup.h and the dialog sources) only show what these
// give and pass the user's clicks on.
//
// Message boxes go through the core library's boxes (brantle/msgbox.h), the password dialog
// through CloudDialogs(), the registration event through CloudDataAccess(); portal functions
// run through RunCloudPortalFunction, which tests may replace.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "access/clouddialogs.h"

namespace corvell::cloud {

// ---------------------------------------------------------------- the settings page

// The page's rich-text frame; "%s" takes the content.
extern const char kCloudSetupFrame[];
// The contents of the two layouts.
extern const char kCloudSetupEnabledContent[];
extern const char kCloudSetupNotEnabledContent[];
// The frame with a content put in place of "%s".
std::string CloudSetupRtf(const std::string& content);
// The frame with the layout's content.
std::string CloudSetupLayoutRtf(bool enabled);

// Which of the page's controls a layout shows.
struct TCloudSetupVisibility {
  bool agreement = false;  // pnlAgreement
  bool setEnable = false;  // btnSetEnable
  bool backup = false;     // btnBackup
  bool restore = false;    // btnRestore
  bool closeFun = false;   // btnCloseFun
  bool hint = false;       // lblHint
  bool setup = false;      // btnSetup
  bool operator==(const TCloudSetupVisibility&) const = default;
};
// Enabled: backup, restore, switch-off link and its hint, and the security button when a
// registration number is known; not enabled: the agreement and "立即开通".
TCloudSetupVisibility CloudSetupVisibility(bool enabled, bool hasRegistrationNumber);

// A cloud entry as the security button's rule looks at it.
struct TCloudSetupEntry {
  bool active = false;
  bool initialised = false;
  std::string nsrsbh;  // the engine's taxpayer number
  std::string djxh;    // the engine's registration number
};
// The registration number the security button needs: the company's own, else the engine's of
// the first entry that is active and initialised, when that entry's taxpayer number is the
// company's (another taxpayer's number, or none: "").
std::string SetupRegistrationNumber(const std::string& ownDjxh, const std::string& nsrsbh,
                                    const std::vector<TCloudSetupEntry>& entries);
// The same for the current company and the registry's entries (in key order).
std::string CurrentSetupRegistrationNumber();

// Texts of the page's actions.
inline constexpr char kAgreeFirstText[] = "请同意《数据服务协议》";
inline constexpr char kEnabledText[] = "开通成功，历史数据请使用“数据备份”功能手工备份！";
inline constexpr char kEnableFailedText[] = "开通失败：";
inline constexpr char kDisableQuestion[] = "您确定要关闭云备份功能吗？";
inline constexpr char kDisableFailedText[] = "关闭云备份失败：";
inline constexpr char kCancelledMsg[] = "取消";

// The page's actions (the workflow's OnSetupAction).
inline constexpr int kSetupActionBackup = 0;
inline constexpr int kSetupActionRestore = 1;
inline constexpr int kSetupActionEnable = 2;
inline constexpr int kSetupActionDisable = 3;
// (action, mobile, account, password, out msg) -> success.
using TCloudSetupAction = std::function<bool(int action, const std::string& mobile, const std::string& account,
                                             const std::string& password, std::string& msg)>;

// The box after a failed request: empty Msg -> the failure text, "取消" -> none, else Msg.
std::optional<std::string> SetupFailureText(const std::string& failureText, const std::string& msg);

// The settings page's state and actions. The form shows View() after every change
// (onChanged) and hands over the hidden edits' account and password.
class TCloudSetupModel {
 public:
  struct TView {
    std::string rtf;   // rchContent's text (rich text); empty with plainText
    std::string plainText;  // a plain message instead of a layout (the page's failure text)
    TCloudSetupVisibility visible;
  };

  TCloudSetupModel();

  // The layout (and the security button's rule, asked anew each time).
  void SetLayout(bool enabled);
  // A plain text instead of a layout (every control hidden; counts as not enabled).
  void SetMessage(const std::string& text);
  bool Enabled() const { return enabled_; }
  const TView& View() const { return view_; }

  // The action callback (empty: the actions do nothing).
  TCloudSetupAction action;
  // Called after the view changed.
  std::function<void()> onChanged;
  // The registration number rule (default CurrentSetupRegistrationNumber).
  std::function<std::string()> registrationNumber;

  void Backup(const std::string& account, const std::string& password);
  void Restore(const std::string& account, const std::string& password);
  void SetEnable(bool agreementChecked, const std::string& account, const std::string& password);
  void CloseFun(const std::string& account, const std::string& password);
  // The password dialog in its settings mode (7) for the current company.
  void Setup();
  // The agreement dialog was open for that many milliseconds.
  void AddReadingTime(long long ms) { readingTime_ += ms; }
  long long ReadingTime() const { return readingTime_; }
  // The page closes or goes: sends the registration event ("手工点击", the reading time, the
  // enabled layout shown) the first time only.
  void Closing();
  bool EventSent() const { return eventSent_; }

 private:
  void Changed();
  bool enabled_ = false;
  bool eventSent_ = false;
  long long readingTime_ = 0;
  TView view_;
};

// ---------------------------------------------------------------- the conflict dialog

// The rich-text frame of the conflict dialog around a text.
std::string DealConflictRtf(const std::string& text);
// "继续恢复" (0), "继续备份" (1), "继续重试" (2); other kinds "继续备份".
std::string DealConflictButtonText(int kind);
// The portal function of "联系客服" and its parameter text for the dialog's plain text.
inline constexpr char kContactServiceFunc[] = "01004-02-02";
std::string ContactServiceParams(const std::string& plainText);

// Runs a portal function through the function controller (ExecuteFuncEx); 0 on success.
// Tests replace the runner (empty: the function controller again).
using TCloudFuncRunner = std::function<int(const std::string& funcCode, std::string& params)>;
void SetCloudFuncRunner(TCloudFuncRunner runner);
int RunCloudPortalFunction(const std::string& funcCode, std::string& params);

// ---------------------------------------------------------------- the hint

inline constexpr char kCloudHintText[] =
    "不开通云备份，数据只保存在本电脑，无法在其他\r\n电脑下载恢复。建议您开通云备份，提高数据安全\r\n性，实现多电脑数据同步。";

// ---------------------------------------------------------------- the scope dialog

inline constexpr char kChooseScopeText[] = "请选择首次备份的数据范围！";
// The dialog's answer for the radio buttons (neither: None; both cannot be).
TBackupScope BackupScopeOf(bool last12Checked, bool allChecked);

}  // namespace corvell::cloud
