#pragma once
// The cloud backup client: one company's cloud account logged in through the cloud
// client library (tavrincloud.h), its session (token, storage key, status, mobile) and
// the operations on it — user status, lock, file list, upload and download with retries,
// and the account operations (registration, SMS codes, passwords, mobile, service log).
// TTavrinCloudBackupCommon holds the shared rules; TPubDataStore keeps one session per
// taxpayer number for all sub-systems of the process. Failures put their message into the
// caller's parameter text under "ResultMsgStr". GUI thread only; nothing here is locked.
//
// Texts logged here go to the cloud log, the attempt lines of transfers to the client's
// own log; both mask passwords, tokens and keys.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "win/stringlist.h"

namespace corvell::cloud {

class TTavrinCloud;

enum class TUserStatus { usUnknow, usClosed, usDisabled, usEnabled };
// "usUnknow", "usClosed", "usDisabled", "usEnabled".
std::string UserStatusName(TUserStatus status);

struct TUserInfo {
  std::string machineId, nsrsbh, djxh, password, areaCode, account;
};

struct TFileDigestInfo {
  std::int32_t fileSize = 0;
  std::string fileUrl, id, modifyTime, name, type, customFileId;
  std::string directory;  // customFileId up to and including its last "/"
  std::string md5;
  std::int32_t version = 0;
  std::string bz;
};

struct TUploadFileResult {
  std::int32_t resultCode = 0;
  std::string fileId;
  std::string serverDir;
  std::int32_t version = 0;
  std::int32_t modifyFlag = 0;
  std::string createTime;
  std::int32_t attempts = 0;
};

// The key of the messages in the callers' parameter texts.
inline constexpr const char* kResultMsgKey = "ResultMsgStr";

// Server paths: "\" becomes "/", leading and trailing "/" go, one "/" is put in front;
// a directory also gets one "/" at the end ("" gives "/").
std::string ServerDirOf(std::string_view directory);
std::string ServerPathOf(std::string_view path);

// The readers of what the service answers (also reached by the fuzz target).
// The listing body: a JSON array (an empty body is an empty list); every element whose
// "type" is not "D" becomes a digest (missing or unreadable numbers 0). False for a body
// that is not such an array.
bool ParseFileDigests(std::string_view body, std::vector<TFileDigestInfo>& digests);
// The status an "userExtInfo" text gives: none → usClosed; else "Enabled" read as an
// integer (0 when it is not one): non-zero usEnabled, zero usDisabled; its "djxh" when
// there is one.
struct TExtStatus {
  TUserStatus status = TUserStatus::usClosed;
  std::string djxh;
};
TExtStatus ReadUserExtInfo(const std::optional<std::string>& userExtInfo);
// The "userExtInfo" text of the login's body (a JSON object); nullopt when the body has
// none.
std::optional<std::string> UserExtInfoOfBody(std::string_view body);

// The class of a cloud error text: 3 user missing, 4 wrong password, 5 wrong SMS code,
// 2 anything else.
int ClassifyCloudError(std::string_view text);

class TTavrinCloudBackupCommon {
 public:
  // "znbf2$" + area code + "$" + account + "$" + taxpayer number + "$" + djxh.
  std::string MakeAccountId(const std::string& nsrsbh, const std::string& djxh, const std::string& account,
                            const std::string& areaCode) const;
  // "[" + code + "]" + text.
  std::string FormatCloudError(std::int32_t code, const std::string& text) const;
  // 0 success; 1 log in again (88880011, 88880035, 88880037); 3 stop (88880004, 88880019);
  // 2 every other code.
  std::uint8_t ClassifyResult(std::int32_t code) const;
  // The JSON object {"Nsrsbh", "Djxh", "AreaCode", "Maclist", then one item per item of
  // the parameter text extra}. "AreaCode" is the user's, else the first four characters of
  // the taxpayer number. Throws std::system_error when the adapters cannot be read.
  std::string MakeEnvInfo(const TUserInfo& user, const std::string& extra) const;
  // The computer's adapter addresses, sorted, each as upper-case hexadecimal byte pairs
  // joined by "-", joined by "|".
  std::string MacList() const;
  // Appends "【yyyy-MM-dd hh:mm:ss】" + text + CR LF (masked) to "log_<YYYYMM>.log" in
  // LogFolder(), creating folder and file (mode 0600) when missing. Never throws.
  void WriteClientLog(std::string_view text) const;

  // The client's local folder "Tavrin\Cloud\" (below the common root) and its "Log\",
  // "Upload\" and "Download\".
  std::string LocalFolder() const;
  std::string LogFolder() const;
  std::string UploadFolder() const;
  std::string DownloadFolder() const;
  std::string ClientLogFile() const;  // this month's

  // The clock the network rules read, in milliseconds (default win::GetTickCount64).
  std::uint64_t Ticks() const;
  void SetTicksForTests(std::function<std::uint64_t()> ticks);

 private:
  std::function<std::uint64_t()> ticks_;
};
TTavrinCloudBackupCommon& CloudBackupCommon();

class TTavrinCloudBackup {
 public:
  TTavrinCloudBackup(std::string machineId, std::string extraInfo);
  ~TTavrinCloudBackup();

  // Fields. A different (trimmed) taxpayer number, djxh or account clears password ready,
  // logged in and the status; a different password clears password ready and logged in;
  // a different custom-account flag clears logged in.
  const std::string& MachineId() const { return machineId_; }
  void SetMachineId(std::string v) { machineId_ = std::move(v); }
  const std::string& Nsrsbh() const { return nsrsbh_; }
  void SetNsrsbh(std::string_view v);
  const std::string& StorageKey() const { return storageKey_; }
  const std::string& Djxh() const { return djxh_; }
  void SetDjxh(std::string_view v);
  const std::string& Password() const { return password_; }
  void SetPassword(std::string_view v);
  std::int64_t ModifyStamp() const { return modifyStamp_; }
  const std::string& Token() const { return token_; }
  bool PasswordReady() const { return passwordReady_; }
  bool LoggedIn() const { return loggedIn_; }
  TUserStatus Status() const { return status_; }
  void SetStatus(TUserStatus s) { status_ = s; }
  int UploadAttempts() const { return uploadAttempts_; }
  int DownloadAttempts() const { return downloadAttempts_; }
  const std::string& ExtraInfo() const { return extraInfo_; }
  void SetExtraInfo(std::string v) { extraInfo_ = std::move(v); }
  const std::string& StorageType() const { return storageType_; }
  const std::string& AreaCode() const { return areaCode_; }
  void SetAreaCode(std::string v) { areaCode_ = std::move(v); }
  const std::string& UserId() const { return userId_; }
  const std::string& ClientFolder() const { return clientFolder_; }
  bool CustomAccount() const { return customAccount_; }
  void SetCustomAccount(bool on);
  const std::string& Account() const { return account_; }
  void SetAccount(std::string_view v);
  const std::string& Mobile() const { return mobile_; }
  int NetworkMode() const { return networkMode_; }
  // Drops the login (both flags); the next operation logs in again.
  void ClearLoginFlags() { passwordReady_ = loggedIn_ = false; }

  // Operations; on failure each puts its message under "ResultMsgStr" of params.
  // Login leaves its message in `message` as it stands (EnsureLogin wraps it).
  bool Login(std::string& message);
  bool EnsureLogin(std::string& params);
  bool CheckNetwork(std::string& params, int seconds = 5);
  bool CheckResult(std::int32_t code, std::uint8_t& resultClass, std::string& params);
  bool SetUserExtStatus(bool enable, std::string& params);
  // 1 locked, 2 held by another device, 0 another failure.
  std::uint8_t LockTarget(const std::string& path, bool force, std::string& machineId, std::string& extinfo,
                          std::string& params);
  bool ListFiles(const std::vector<std::string>& directories, std::vector<TFileDigestInfo>& digests,
                 std::string& params);
  bool UploadFile(const std::string& serverPath, const std::string& localFile, TUploadFileResult& result,
                  std::string& params);
  bool DownloadFile(const std::string& idOrPath, std::string localFile, bool byId, TUploadFileResult& result,
                    std::string& params);

  // Account operations: no session needed, each names its account.
  bool Register(const std::string& nsrsbh, const std::string& djxh, const std::string& areaCode,
                const std::string& account, const std::string& password, const std::string& mobile,
                std::string& params);
  bool GetValidCode(const std::string& nsrsbh, const std::string& djxh, const std::string& areaCode,
                    const std::string& account, std::string& params);
  bool GetValidCodeTo(const std::string& nsrsbh, const std::string& djxh, const std::string& areaCode,
                      const std::string& account, const std::string& mobile, std::string& params);
  bool ResetPwd(const std::string& nsrsbh, const std::string& djxh, const std::string& areaCode,
                const std::string& account, const std::string& validCode, const std::string& newPassword,
                std::string& params);
  bool UpdatePwd(const std::string& nsrsbh, const std::string& djxh, const std::string& areaCode,
                 const std::string& account, const std::string& oldPassword, const std::string& newPassword,
                 std::string& params);
  bool UpdateMobile(const std::string& nsrsbh, const std::string& djxh, const std::string& areaCode,
                    const std::string& account, const std::string& password, const std::string& mobile,
                    const std::string& validCode, std::string& params);
  bool ObtainMobile(const std::string& nsrsbh, const std::string& djxh, const std::string& areaCode,
                    const std::string& account, std::string& mobile, std::string& params);
  bool ObtainUserStatus(const std::string& nsrsbh, const std::string& areaCode, const std::string& account,
                        std::string& djxh, TUserStatus& status, std::string& mobile, std::string& params);
  // Needs a session.
  bool SendLog(int logType, const std::string& text, std::string& params);

  // Takes over the login of another client of the same account (the shared store's
  // change of credentials): identity, password, session and status.
  void TakeSessionOf(const TTavrinCloudBackup& other);

 private:
  TTavrinCloud& Client();
  using TItemList = std::vector<std::pair<std::string, std::string>>;
  // A service through the library; a failure inside counts as kCallFailed.
  std::int32_t Call(const std::string& userId, const std::string& token, const std::string& service,
                    const TItemList& items, win::TStringList& reply);
  bool AccountCall(const std::string& nsrsbh, const std::string& djxh, const std::string& areaCode,
                   const std::string& account, const std::string& service, TItemList items,
                   std::string& params, win::TStringList& reply);
  // Message of a failed check: "[code]" + the library's text.
  std::string ErrorMessage(std::int32_t code);
  bool NetworkOk(std::string& message, int seconds);
  bool Transfer(bool upload, const std::string& what, const std::string& localFile,
                const std::function<std::int32_t(TUploadFileResult&)>& attempt, TUploadFileResult& result,
                std::string& params);

  std::string machineId_, nsrsbh_, storageKey_, djxh_, password_;
  std::int64_t modifyStamp_ = 0;
  std::string token_;
  bool passwordReady_ = false, loggedIn_ = false;
  TUserStatus status_ = TUserStatus::usUnknow;
  int uploadAttempts_ = 3, downloadAttempts_ = 3;
  std::string extraInfo_;
  std::string storageType_ = "OSS";
  std::string areaCode_, userId_;
  std::string clientFolder_;
  bool customAccount_ = false;
  std::string account_, mobile_;
  bool networkReachable_ = false;
  std::uint64_t networkTestTicks_ = 0;
  int networkMode_ = 1;
  bool networkTested_ = false;
};

struct TUserShDjxh {
  TUserStatus status = TUserStatus::usUnknow;
  std::string unused;
  std::string djxh;
};

class TPubDataStore {
 public:
  TPubDataStore();
  ~TPubDataStore();

  // One login per taxpayer number for all sub-systems. message is a parameter text
  // ("ResultMsgStr=…" on failure); stamp the modification stamp of the last successful
  // login (-100 when there is none). With credentials that differ from the stored
  // session's, a failed login gives none and leaves the stored session as it was.
  TTavrinCloudBackup* GetSession(const std::string& areaCode, const std::string& machineId,
                                 const std::string& password, const std::string& account, const std::string& djxh,
                                 const std::string& nsrsbh, const std::string& computerName, std::string& message,
                                 std::int64_t& stamp);
  // The client of the account operations, created on first use.
  TTavrinCloudBackup& GetAccountClient(const std::string& machineId, const std::string& computerName);
  TUserStatus GetCachedStatus(const std::string& nsrsbh) const;
  void SetCachedStatus(const std::string& nsrsbh, TUserStatus status, const std::string& djxh);
  std::string GetCachedDjxh(const std::string& nsrsbh) const;

  // Tests only: forgets sessions, statuses and the last network failure.
  void ResetForTests();

 private:
  // Step "log in with values"; false with Login's message under "ResultMsgStr".
  bool LoginWith(TTavrinCloudBackup& session, const std::string& areaCode, const std::string& password,
                 const std::string& account, const std::string& djxh, const std::string& nsrsbh,
                 std::string& message, std::int64_t& stamp);
  bool WithinNetworkFailure(std::uint64_t& elapsed) const;
  void NoteFailure(const std::string& message);

  std::map<std::string, std::unique_ptr<TTavrinCloudBackup>> sessions_;
  std::map<std::string, TUserShDjxh> statuses_;
  std::int64_t lastLoginStamp_ = -100;
  std::unique_ptr<TTavrinCloudBackup> accountClient_;
  std::uint64_t lastNetworkFailure_ = 0;
};
TPubDataStore& PubDataStore();

}  // namespace corvell::cloud
