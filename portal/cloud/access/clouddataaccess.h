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
#include <utility>
#include <vector>

#include "access/clouddialogs.h"
#include "access/cloudperiods.h"
#include "access/cloudprogress.h"
#include "access/modifystate.h"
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

  // ---- the backup and restore runs (cloudruns.cpp)
  // Runs report their failures themselves (ShowCloudError) unless said otherwise; a conflict
  // the user cancelled ends a run without a message.
  // The first backup after enabling (first) or the backup of every local month of the
  // month count.
  void CloudBackupDatas(bool first);
  // The restore of newer cloud data after a login (first is recomputed from the version
  // rows). Failures other than a cancelled conflict are raised to the caller.
  void RestoreNewerData(bool first);
  // Before a first restore: backs up the local months the cloud lacks among the candidates.
  void CheckIsHaveNeedBackup(bool first, const TPeriodSet& cloudPeriods, const TPeriodSet& candidates);
  // Makes and synchronises the periods of every active entry; true when something was
  // synchronised. Raises ("数据无法生成" for a month whose pack cannot be made).
  bool InnerBackup(bool first, const std::vector<std::string>& periods);
  // Synchronises (download false) or downloads the periods of every active entry between the
  // data library's before and after events; true when something was restored. Raises.
  bool InnerRestore(const std::vector<std::string>& periods, bool download);
  // The manual backup or restore: the period dialog of the current year.
  void ShowCloudDataBackupOrRestore(bool backup);
  // The period dialog's rows of a year; false (after showing the error) when it failed.
  bool GetMonthsListByYear(bool backup, int year, TRestoreInfoList& rows);
  // The period dialog's execute button: backs up or restores the checked rows.
  bool OnBackupOrRestore(bool backup, int year, TRestoreInfoList& rows);
  // The month count of a first backup (first may turn false).
  int GetBackupMonthCount(bool& first);
  // The modify-state buffer of the active entries.
  bool NeedCheckNewData(TCloudInfEntry* entry);
  bool SaveModifyState(const std::string& nsrsbh);
  // The conflict handlers of the runs (also passed to the file-version managers): they ask
  // once per run unless the user already chose to continue in it, and record the periods
  // the user accepted with SetConverData on the current interface.
  void OnDealUploadDict(const std::string& subSystems, const std::vector<std::string>& periods, bool& cancel);
  void OnDealDownloadDict(const std::string& subSystems, const std::vector<std::string>& periods, bool& cancel);
  int SetProgressRange(const std::string& caption, int base, double factor, int span);
  void OnOperationProgress(const std::string& text, int maximum, int position);

  // The periods the user accepted to overwrite in the current run: the cloud copy (backup)
  // and the local data (restore).
  const TPeriodSet& AcceptedUploads() const { return acceptedUpload_; }
  const TPeriodSet& AcceptedDownloads() const { return acceptedDownload_; }
  bool ConflictAccepted() const { return conflictAccepted_; }
  // A backup, restore or upload run is going on (the runs pump messages for their progress,
  // so the settings page can be clicked meanwhile).
  bool RunActive() const { return runDepth_ > 0; }
  TCloudProgress& Progress() { return progress_; }
  const std::vector<std::string>& ProcessedPeriods() const { return processedPeriods_; }
  const std::vector<std::string>& ProcessedSubSystems() const { return processedSubSystems_; }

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

  // ---- run helpers (cloudruns.cpp)
  // Clears the current interface, the conflict-accepted flag and the accepted periods.
  void ClearRunDecisions();
  // true (and logged) when a run is already going on: the caller starts none of its own.
  bool RefuseNestedRun(const char* name) const;
  friend struct TRunMark;
  // Makes the entry current (caption, FCurrentCldInf) and installs the progress callback.
  void Prepare(TCloudInfEntry* entry);
  void MakeCurrent(TCloudInfEntry* entry);
  // Before a download of the periods (with the base data): asks before local base data with
  // change records is replaced by the cloud copy; false when the user cancelled.
  bool ConfirmBaseDataDownload(const std::vector<std::string>& periods);
  TModifyState CurrentModifyState() const;
  int CurrentYear() const;
  void ResetProgressHooks();

  // Fields in the order of the data model.
  TCloudOptLog optLog_;
  std::vector<std::string> monthsList_;
  std::vector<std::string> monthsArray_;
  // Progress mapping, caption, animation step, last tick and percentage, the splash flag and
  // the last message-pump tick.
  TCloudProgress progress_;
  std::vector<TCloudInfEntry*> activeEntries_;
  bool conflictAccepted_ = false;
  ITavrinCloudInf* fCurrentCldInf_ = nullptr;
  std::vector<std::string> periodsArray_;
  bool fbNeedReChkRegister_ = false;
  std::string lastDjxh_;
  std::string currentCaption_;
  std::vector<std::string> processedSubSystems_;
  std::vector<std::string> processedPeriods_;
  std::int64_t fileInfoTime_ = 0;
  std::string account_;
  std::string password_;
  TCloudInfEntry* currentEntry_ = nullptr;
  // Each active entry's own local months (refilled by the runs).
  std::vector<std::pair<TCloudInfEntry*, TPeriodSet>> entryMonths_;
  TPeriodSet& EntryMonths(TCloudInfEntry* entry);
  // Makes the entry current without transfer decisions or progress callback and refills its
  // own months with its local business months of the last `months` months (also added to
  // all); nullptr when its data library gives none.
  TPeriodSet* ReadLocalMonths(TCloudInfEntry* entry, int months, TPeriodSet& all);
  // The start of a backup run: the active entries (raises their error; -1 when there are
  // none), then the month count, the status text and the ring's caption.
  int BeginBackupRun(bool first);
  // The conflict handlers' one body (backup: OnDealUploadDict, else OnDealDownloadDict).
  void DealConflict(bool backup, const std::string& subSystems, const std::vector<std::string>& periods,
                    bool& cancel);
  // The periods accepted in the current run (see AcceptedUploads).
  TPeriodSet acceptedUpload_;
  TPeriodSet acceptedDownload_;
  int runDepth_ = 0;
  TModifyStateBuffer modifyState_;

  TCloudAccessClock clock_;
};

// The process's workflow object (created on first use; it also installs the registry's
// provider of the remembered account and password).
TCloudDataAccess& CloudDataAccess();
// Installs that provider (again): the workflow's account and password when it has a
// password, else the company's remembered pair.
void InstallRememberedAccountProvider();

}  // namespace corvell::cloud
