#pragma once
// TFileVerMgnt keeps the cloud copy of one sub-system's data for one company in step with
// the local data. It owns the data engine (TCloudDataMgnt: exports, archives, version
// tables, restores) and adds what concerns the server: the identity of the machine and of
// the cloud account, the session (through the shared store of the cloud backup client),
// the comparison of local archive versions with the server's listing, the conflict
// decisions per business month, the upload of new versions, the download and application
// of cloud archives and the lock of the company's target against other devices.
//
// Every synchronisation is one transaction of the engine: it commits only when everything
// went through (the restored rows checked by VerifyRestores first); otherwise the local
// database is as it was and the cloud keeps its versions. The downloaded ("SVR") and
// extracted ("Sub") temporary files are removed at the end of every synchronisation.
//
// GUI thread only; every call blocks until the server has answered. Failures raise
// ECloudSyncError with the texts the callers show; log lines go to the cloud log.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "client/cloudbackup.h"
#include "data/clouddatamgnt.h"
#include "data/orderlist.h"

namespace brantle::db {
class TDBConnection;
}

namespace corvell::cloud {

class ECloudSyncError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Timing of one archive in a run.
struct TDealFileCapRec {
  std::string FileName;       // archive name, later the server path it was sent to
  std::string BusinessMonth;  // "full" when the archive has no month
  std::int32_t FileSize = 0;
  std::int32_t TransTime = 0;  // ms
  std::int32_t DealTime = 0;   // ms: share of the export plus the conflict handling
};

// An archive of the server's listing: its record, then the server's digest.
struct TNewerVerPack {
  TTvFileInfo Info;
  TFileDigestInfo Digest;
};

// The conflict handler: sub-system code, the conflicting months without a decision, and
// the cancel flag it may set. It records its decisions through SetConverData. An empty
// function counts as not assigned.
using TConflictHandler =
    std::function<void(const std::string& subSys, const std::vector<std::string>& months, bool& cancel)>;

// The machine's cloud settings file ("Config.ini" of the cloud folder below the common root).
std::string CloudMachineConfigFile();

class TFileVerMgnt {
 public:
  TFileVerMgnt();
  virtual ~TFileVerMgnt();
  TFileVerMgnt(const TFileVerMgnt&) = delete;
  TFileVerMgnt& operator=(const TFileVerMgnt&) = delete;

  // ---- configuration
  void SetAreaCode(const std::string& v);
  void SetSoftType(const std::string& v);
  void SetNsrsbh(const std::string& v);
  void SetDjxh(const std::string& v);
  void SetSubSysCode(const std::string& v);
  void SetQymc(const std::string& v) { qymc_ = v; }
  void SetAccount(const std::string& v);  // also the space name
  void SetPassword(const std::string& v) { password_ = v; }
  void SetMobile(const std::string& v) { mobile_ = v; }
  void SetMainSysPath(const std::string& v);
  // A changed folder gets a trailing separator, becomes the engine's BaseDir and loads its
  // "CloudConfig.xml" (the rule model is cleared when there is none).
  void SetSubSysPath(const std::string& v);
  void SetDBConnection(brantle::db::TDBConnection* connection);
  void SetOnProgress(TCloudDataMgnt::TProgressFunc callback);

  // ---- readable state
  TCloudDataMgnt& Engine() { return *engine_; }
  const std::string& MachineId() const { return machineId_; }
  const std::string& Account() const { return account_; }
  const std::string& Password() const { return password_; }
  const std::string& Qymc() const { return qymc_; }
  const std::string& SpaceName() const { return spaceName_; }
  const std::string& SubSysPath() const { return subSysPath_; }
  const std::string& MainSysPath() const { return mainSysPath_; }
  std::int64_t MaxModifyFlag() const { return maxModifyFlag_; }
  bool Registered() const { return registered_; }
  bool CloudActive() const { return cloudActive_; }
  bool Initialized() const { return initialized_; }
  std::uint8_t InitState() const { return initState_; }
  const std::string& LastUploadError() const { return lastUploadError_; }
  const std::string& LastExportError() const { return lastExportError_; }
  const std::string& LastRestoreError() const { return lastRestoreError_; }
  const std::string& LastDownloadError() const { return lastDownloadError_; }
  const std::string& RegisteredMobile() const { return registeredMobile_; }
  TTavrinCloudBackup* BackupClient() const { return backup_; }
  const TStrOrderList<std::unique_ptr<TNewerVerPack>>& NewerArchives() const { return newer_; }
  const TStrOrderList<std::unique_ptr<TNewerVerPack>>& ServerArchives() const { return server_; }
  const TStrOrderList<std::unique_ptr<TDealFileCapRec>>& ArchiveTiming() const { return timing_; }

  // ---- operations
  void Initialize();
  bool QueryUserStatus();
  bool UpdateUserStatus(bool enable, const std::string& mobile, const std::string& account,
                        const std::string& password, std::string& message);
  // 1 locked, 2 held by another device, 0 another failure; message is not written.
  std::uint8_t Lock(bool force, std::string& message);
  bool CheckHaveNewData(const std::vector<std::string>& months, std::vector<std::string>& newerMonths,
                        std::vector<std::string>& versionLines, std::vector<std::string>* firstRestoreMonths,
                        bool alsoOlder);
  int uploadData(const TConflictHandler& handler);
  int RestoreDatas(const std::vector<std::string>& months, const TConflictHandler& handler);
  int DownloadDatas(const std::vector<std::string>& months, const TConflictHandler& handler);
  // mode 0 synchronise, 1 download, 2 nothing.
  int RestoreDatasMode(const std::vector<std::string>& months, const TConflictHandler& handler, int mode);
  void SetConverData(const std::vector<std::string>& coverCloud, const std::vector<std::string>& coverLocal);
  bool SaveComputerName(const std::string& name);
  void GetComputerName(std::string& name);
  const std::string& ComputerName() const { return computerName_; }

  // ---- pass-throughs to the engine
  void StartTransaction() { engine_->StartTransaction(); }
  void CommitTransaction();
  void RollbackTransaction() { engine_->RollbackTransaction(); }
  void AppendModifyRecord(const std::string& tableName, const std::string& regID, const std::string& nsrsbh,
                          const std::string& packName, const std::string& restoreFilter, const std::string& filter,
                          const std::string& businessMonth, const std::string& subGroupName);
  void GetRegIDs(std::vector<std::pair<std::string, std::string>>& list) { engine_->GetRegIDs(list); }
  bool CallGetDataBusinessMonths(int count, std::vector<std::string>& list) {
    return engine_->CallGetDataBusinessMonths(count, list);
  }
  bool CallMakeData(const std::vector<std::string>& months) { return engine_->CallMakeData(months); }
  bool CallOnDealEvent(const std::string& code, const std::vector<std::string>& values, const std::string& text) {
    return engine_->CallOnDealEvent(code, values, text);
  }
  bool GetModifyMonths(int year, std::vector<std::string>& list) { return engine_->GetModifyMonths(year, list); }
  bool LinkUnionSubSys(TFileVerMgnt& other) { return engine_->LinkUnionSubSys(other.engine_->SubSysCode, other.engine_.get()); }
  void UnlinkUnionSubSys() { engine_->UnlinkUnionSubSys(); }
  bool GetVersionMonths(std::vector<std::string>& list, bool onlyOne) { return engine_->GetVersionMonths(list, onlyOne); }
  void GetPackVersions(const std::vector<std::string>& months, std::vector<std::string>& list) {
    engine_->GetPackVersions(months, list);
  }
  void EnsureVersionRecord(const std::string& month) { engine_->EnsureVersionRecord(month); }
  std::int64_t GetMaxVer() { return engine_->GetMaxVer(); }

  // Empties the four last-error texts and the archive timing records.
  void ResetRunReports();
  // "<code>,<month>,<size>,<transfer ms>,<processing ms>|" per timing record.
  std::string GetPackTimingText() const;
  // The text without any "ResultMsgStr=" in the core library's information box.
  static void ShowResultMessage(const std::string& text);

  // ---- account operations
  bool resetPwd(const std::string& account, const std::string& validCode, const std::string& newPassword,
                std::string& message);
  bool updatePwd(const std::string& account, const std::string& oldPassword, const std::string& newPassword,
                 std::string& message);
  bool getValidCode(const std::string& account, std::string& message);
  bool getValidCodeTo(const std::string& account, const std::string& mobile, std::string& message);
  bool updateMobile(const std::string& account, const std::string& password, const std::string& mobile,
                    const std::string& validCode, std::string& message);
  bool obtainMobile(const std::string& account, std::string& mobile, std::string& message);
  std::string GetCloudDjxh();
  bool GetMobile(std::string& mobile) const;
  bool SendCloudLog(int logType, const std::string& text, std::string& message);

  // Tests only: runs in place of the engine's commit when set (a double that fails).
  std::function<void()> CommitForTests;

 private:
  struct TRunScope;
  void EnsureInitialized();
  void Ready(bool needRegistered);
  std::string UserConfigFile() const;
  void ReadMachineId();
  std::vector<std::string> ListingFolders(const std::vector<std::string>& months) const;
  bool CheckUpload(int base, int span);
  bool CheckMonths(const std::vector<std::string>& months, int mode, int span, int base);
  bool DownloadAndUnpack(TDirGroupData* group, const TFileDigestInfo& digest, int mode);
  int UploadStep(int base, int span);
  // The month's decision (1 cover cloud, 0 cover local), asking once; -1 for Cancel.
  int Decision(const std::string& month);
  // Calls the handler once with the conflicting months without a decision; true to go on.
  bool CallHandler(const TConflictHandler& handler);
  TDealFileCapRec& Timing(const TDirGroupData& group);
  void RemoveTempFiles();
  void ClearDecisions();
  std::string NewTempName(const std::string& prefix);
  TTavrinCloudBackup& AccountClient();
  // VerifyRestores, then the commit (or the test double).
  void CommitRun();
  // After a failed run: rollback, version snapshot reloaded, pack files removed.
  void AbortRun(bool started);

  std::string password_;
  std::unique_ptr<TCloudDataMgnt> engine_;
  std::string machineId_;
  std::string spaceName_ = "def";
  std::string subSysPath_;
  std::int64_t maxModifyFlag_ = 0;
  bool cloudActive_ = false;
  bool registered_ = false;
  std::string mainSysPath_;
  std::string computerName_;
  TStrOrderList<std::unique_ptr<TNewerVerPack>> newer_;
  TStrOrderList<std::unique_ptr<TNewerVerPack>> server_;
  TStrOrderList<std::unique_ptr<TDealFileCapRec>> timing_;
  std::vector<std::string> coverCloud_, coverLocal_;
  TCloudDataMgnt::TProgressFunc onProgress_;
  TTavrinCloudBackup* backup_ = nullptr;
  std::string qymc_;
  std::string lastUploadError_, lastExportError_, lastRestoreError_, lastDownloadError_;
  std::string account_ = "001";
  std::string mobile_, registeredMobile_;
  bool initialized_ = false;
  std::uint8_t initState_ = 0;

  // The configured soft type as given (the engine keeps it lower-cased).
  std::string softType_;
  // The server version of a group whose cloud archive was downloaded.
  std::map<const TDirGroupData*, std::int64_t> serverVersions_;
  std::vector<std::string> tempFiles_;
  // The server's digest of a group found conflicting before an upload.
  std::map<const TDirGroupData*, TFileDigestInfo> conflictDigests_;
};

}  // namespace corvell::cloud
