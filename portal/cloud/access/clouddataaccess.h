#pragma once
// TCloudDataAccess: the cloud workflow of the portal. It decides when the current company's
// data goes to the cloud and comes back, and talks to the user about it: after a company
// switch it logs in (remembered or typed password), registers or corrects the company's
// cloud state and restores newer cloud data; on close and before a switch it uploads what
// changed, offering a retry when the cloud cannot be reached; it answers the settings
// page's actions and the export UploadDataToCloud.
//
// It works on the registry of inf/cloudinf.h (one entry per sub-application with cloud
// support), asks the user through ICloudDialogs (access/clouddialogs.h) and keeps the
// company's registration state through access/cloudsettings.h. Log lines go to the cloud
// log; no password and no login parameter text is ever logged.
//
// One instance per process (CloudDataAccess()); GUI thread only. No entry point lets an
// exception out.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "cloud/tavrincloudinterface.h"
#include "inf/cloudinf.h"

namespace corvell::cloud {

// What the settings page shows (the filling decision of CreateCloudSetupPage).
struct TCloudSetupLayout {
  enum class TKind { Enabled, NotEnabled, Message };
  TKind kind = TKind::NotEnabled;
  std::string text;  // for Message: "当前云服务未能生效！" + the login check's message
};

// Time sources of the workflow: a millisecond tick count and the current month "YYYYMM".
struct TCloudAccessClock {
  std::function<std::uint64_t()> ticks;
  std::function<std::string()> month;
};

class TCloudDataAccess {
 public:
  TCloudDataAccess();
  ~TCloudDataAccess();
  TCloudDataAccess(const TCloudDataAccess&) = delete;
  TCloudDataAccess& operator=(const TCloudDataAccess&) = delete;

  // ---- entry points
  // The export's work: msg is cleared first and receives the company information text on
  // success, "sRetMsg=" + the reason otherwise.
  bool UploadDataToCloud(std::string& msg);
  void CheckAndAutoEnableCloud();
  // Number of packs uploaded.
  int UploadModifiyData();
  // The company's cloud backup is enabled (Retry: called again from CheckAndAutoEnableCloud).
  bool CheckCloudRegister(bool retry);
  // What a new settings page is to show (its creator runs CheckAndAutoEnableCloud first).
  TCloudSetupLayout CloudSetupPageLayout();
  // The settings page's action: 0 backup, 1 restore, 2 enable, 3 disable.
  bool OnSetupAction(int action, const std::string& mobile, const std::string& account,
                     const std::string& password, std::string& msg);
  // The login check; mode 0 no prompt, 1 prompt, 100 prompt again after a wrong password.
  bool CloudIsActive(bool& notRegistered, std::string& msg, bool acceptWrongPassword, int mode);
  void ShowCloudError(const std::string& where, const std::string& error);

  // ---- inner steps other parts call
  // Logs and checks again when the registration number changed since the last login check.
  void RecheckDjxh(const std::string& caller);
  // Sends the run's export, restore, download and upload errors; true when one was sent.
  bool ReportFileErrors();
  // Empties the processed lists, the file-info time and every entry's error texts.
  void ResetRunState();

  // ---- the current company's remembered password (access/cloudsettings.h)
  bool LoadRememberedPassword(std::string& account, std::string& password) const;
  bool SaveRememberedPassword(const std::string& account, const std::string& password, bool remember) const;

  // ---- account operations of the dialogs, through the current entry's file-version manager
  // (without a current entry the first active one is looked up and kept). Each shows its
  // result or failure text itself.
  void SendCodeToOwnMobile(const std::string& account);
  bool ResetPassword(const std::string& account, const std::string& code, const std::string& password);
  void ReadRegisteredMobile(const std::string& account, std::string& mobile);
  bool SendCodeToMobile(const std::string& account, const std::string& mobile);
  bool ChangeMobile(const std::string& account, const std::string& password, const std::string& mobile,
                    const std::string& code);
  bool ChangePassword(const std::string& account, const std::string& oldPassword, const std::string& newPassword);
  // The recovery dialog for the account (entry null: the current one); true when it ended OK.
  // The object's account and password are kept.
  bool FindPassword(TCloudInfEntry* entry, const std::string& account, std::string& message);
  // The registration page, then the enable request and the login with the new password;
  // message "取消" when cancelled; on failure the object's account and password are put back.
  bool RegisterNewUser(TCloudInfEntry* entry, std::string& message);
  // The password dialog until the cloud accepts the typed password (a wrong one shows the
  // dialog again in mode 2) or the user cancels. The remember box is saved only for an
  // accepted password. An account that is not registered ends with false.
  bool ValidatePassword(std::string& message, bool restoreOnFailure, bool firstRestoreHint, bool useRemembered);

  // The registration dialog's usage event "ep-CloudRegister" (open type, agreement reading
  // time in ms, enabled); 0, or -1 when it could not be sent.
  int SendCloudRegisterEvent(bool autoPopup, long long readingTime, bool enabled);

  // ---- members of the runs (stand-ins until those are built: they log "stand-in: <name>"
  // and answer false or 0)
  void CloudBackupDatas(bool first);
  void RestoreNewerData(bool first);
  void ShowCloudDataBackupOrRestore(bool backup);
  bool NeedCheckNewData(TCloudInfEntry* entry);
  bool SaveModifyState(const std::string& nsrsbh);
  void OnDealUploadDict(const std::string& subSystems, const std::vector<std::string>& periods, bool& cancel);
  int SetProgressRange(const std::string& caption, int base, double factor, int span);
  void OnOperationProgress(const std::string& text, int maximum, int position);

  // ---- readable state
  bool NeedReChkRegister() const { return fbNeedReChkRegister_; }
  const std::string& Account() const { return account_; }
  const std::string& Password() const { return password_; }
  void SetAccount(const std::string& account, const std::string& password);
  TCloudInfEntry* CurrentEntry() const { return currentEntry_; }
  const std::string& LastDjxh() const { return lastDjxh_; }
  TCloudOptLog& OptLog() { return optLog_; }

  // Tests: replaces the clock (empty members: the system's).
  void SetClock(TCloudAccessClock clock);
  // Tests: back to the state after construction.
  void ResetForTests();

 private:
  std::uint64_t Ticks() const;
  std::string CurrentMonth() const;
  bool Skipped() const;  // frame "A03"
  int UploadStep();      // the upload loop of UploadModifiyData
  std::string Tag() const;  // "[" + taxpayer number + "]"
  TCloudInfEntry* AccountEntry();  // the current entry, else the first active one (kept)

  // Fields in the order of the data model.
  TCloudOptLog optLog_;
  std::vector<std::string> monthsList_;
  std::vector<std::string> monthsArray_;
  int progressBase_ = 0;
  int progressSpan_ = 0;
  std::string progressCaption_;
  int animationStep_ = 0;
  std::uint64_t lastProgressTick_ = 0;
  int lastPercent_ = -1;
  std::vector<TCloudInfEntry*> activeEntries_;
  bool conflictAccepted_ = false;
  ITavrinCloudInf* fCurrentCldInf_ = nullptr;
  std::vector<std::string> periodsArray_;
  bool splashProgress_ = false;
  bool fbNeedReChkRegister_ = false;
  std::string lastDjxh_;
  std::string currentCaption_;
  std::vector<std::string> processedSubSystems_;
  std::vector<std::string> processedPeriods_;
  std::int64_t fileInfoTime_ = 0;
  std::string account_;
  std::string password_;
  TCloudInfEntry* currentEntry_ = nullptr;
  std::uint64_t lastPumpTick_ = 0;

  TCloudAccessClock clock_;
};

// The process's workflow object (created on first use; it also installs the registry's
// provider of the remembered account and password).
TCloudDataAccess& CloudDataAccess();
// Installs that provider (again): the workflow's account and password when it has a
// password, else the company's remembered pair.
void InstallRememberedAccountProvider();

}  // namespace corvell::cloud
