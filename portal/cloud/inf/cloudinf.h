#pragma once
// The cloud information object behind the program's exports GetCloudMgntInf and GetCloudInf,
// and the process-wide registry of company instances it hands out: one TCloudInfObj (with
// its TFileVerMgnt) per taxpayer number and sub-system, under the key qysbh + "_" + subSys.
// Besides the interfaces, the registry offers the cloud workflow its services (first active
// entry, lock, initialising every active entry, links between sub-systems), the current
// company's values, the usage events and the operation log.
//
// GUI thread only; nothing here is locked. Log lines go to the cloud log (WriteCloudLog of
// data/cloudlog.h, whose plain and formatted forms serve the workflow as well).
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "cloud/tavrincloudinterface.h"
#include "data/orderlist.h"

namespace corvell::cloud {

class TFileVerMgnt;

class ECloudInfError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The five company values of a request.
struct TCloudCompanyValues {
  std::string djxh;
  std::string qysbh;
  std::string qymc;
  std::string account;
  std::string password;
};
// "djxh", "qysbh", "qymc", "Account" and "Password" of a parameter text (keys without regard
// to case, values unescaped).
TCloudCompanyValues ReadCloudInfParams(std::string_view params);

class TCloudInfObj final : public ICloudMgntInf, public ITavrinCloudInf {
 public:
  // With a manager: a company instance that owns it; without: the management instance.
  explicit TCloudInfObj(std::unique_ptr<TFileVerMgnt> mgnt);
  ~TCloudInfObj();
  TCloudInfObj(const TCloudInfObj&) = delete;
  TCloudInfObj& operator=(const TCloudInfObj&) = delete;

  // ---- IInterface (the count stops at 10; Release answers 1 and frees nothing)
  sorrel::HRESULT QueryInterface(const sorrel::TGUID& iid, void** object) noexcept override;
  std::int32_t AddRef() noexcept override;
  std::int32_t Release() noexcept override;
  std::int32_t RefCount() const { return refCount_; }

  bool IsManagement() const { return !mgnt_; }
  TFileVerMgnt* Mgnt() const { return mgnt_.get(); }
  const TCloudCompanyValues& Company() const { return company_; }
  const TGetDBConnEvent& OnGetDBConnEvent() const { return onGetDBConnEvent_; }

  // ---- ICloudMgntInf
  TCloudInfObj* GetObject() override { return this; }
  bool SetCompany(const std::string& qysbh, const std::string& djxh, const std::string& qymc,
                  const std::string& account, const std::string& password,
                  const TGetDBConnEvent& onGetDBConnEvent) override;
  void GetCloudInf(const std::string& qysbh, const std::string& djxh, const std::string& qymc,
                   const std::string& account, const std::string& password, const std::string& subSys,
                   std::string& params, std::string& msg, sorrel::Ref<ITavrinCloudInf>& intf) override;
  std::int32_t ClassifyCloudError(const std::string& text) override;

  // ---- ITavrinCloudInf
  void Initialize() override;
  bool isRegister() override;
  bool isCloudEnabled() override;
  bool SetCloudUserStatus(bool enable) override;
  bool Lock(bool flag, std::string& msg) override;
  bool Unlock(bool flag, std::string& msg) override;
  std::int32_t uploadData(const TCloudConflictEvent& onConflict) override;
  bool CheckHaveNewData(const std::vector<std::string>& months, std::vector<std::string>& newerMonths,
                        std::vector<std::string>& versionLines) override;
  std::int32_t RestoreDatas(const std::vector<std::string>& months, const TCloudConflictEvent& onConflict) override;
  bool SetConverData(const std::vector<std::string>& coverCloud, const std::vector<std::string>& coverLocal) override;
  bool SaveComputerName(const std::string& name) override;
  void GetComputerName(std::string& name) override;
  bool GetDataBusinessMonths(std::int32_t count, std::vector<std::string>& months) override;
  std::int32_t MakeDataByBusinessMonth(const std::vector<std::string>& months) override;
  void SetOperationProgress(const TCloudProgressEvent& onProgress) override;
  void AppendModifyRecord(const std::string& tableName, const std::string& regID, const std::string& nsrsbh,
                          const std::string& packName, const std::string& restoreFilter, const std::string& filter,
                          const std::string& businessMonth, const std::string& subGroupName) override;
  void StartTransaction() override;
  void CommitTransaction() override;
  void RollbackTransaction() override;
  bool GetActive() override;
  void GetAllAccountList(std::vector<std::string>& list) override;
  void ParseCldGroupdInfo(const std::vector<std::string>& lines, TCldGroupdInfoList& records) override;
  void ClearCldGroupdInfo(TCldGroupdInfoList& records) override;
  bool GetModifyMonths(std::int32_t year, std::vector<std::string>& months) override;
  bool QueryUserStatus() override;
  bool RegisterCloudUser(bool enable, const std::string& mobile, const std::string& account,
                         const std::string& password, std::string& msg) override;
  std::int32_t GetLocalFileInfo(const std::vector<std::string>& months, std::vector<std::string>* retAllInfo) override;
  std::int32_t DownloadDatas(const std::vector<std::string>& months, const TCloudConflictEvent& onConflict) override;
  std::int32_t UploadDatas(const std::vector<std::string>& months, const TCloudConflictEvent& onConflict) override;
  bool obtainMobile(const std::string& account, std::string& mobile, std::string& msg) override;
  bool getValidCode(const std::string& account, std::string& msg) override;
  bool getValidCodeTo(const std::string& account, const std::string& mobile, std::string& msg) override;
  bool resetPwd(const std::string& account, const std::string& validCode, const std::string& newPassword,
                std::string& msg) override;
  bool updatePwd(const std::string& account, const std::string& oldPassword, const std::string& newPassword,
                 std::string& msg) override;
  bool updateMobile(const std::string& account, const std::string& password, const std::string& mobile,
                    const std::string& validCode, std::string& msg) override;
  bool GetMobile(std::string& mobile) override;
  std::int32_t UnionOtherSubSys(ITavrinCloudInf* other) override;
  void UnlinkUnionSubSys() override;
  bool SendCloudLog(std::int32_t logType, const std::string& text) override;

 private:
  // The manager, or ECloudInfError "当前为主管理接口，不支持当前<name>调用" on the management
  // instance.
  TFileVerMgnt& Need(const char* name);
  void InitializeWhenNeeded();

  std::unique_ptr<TFileVerMgnt> mgnt_;
  TCloudCompanyValues company_;  // the management instance's company; a company instance's
                                 // last account and new password
  TGetDBConnEvent onGetDBConnEvent_;
  std::int32_t refCount_ = 0;
};

// One registry entry. The object owns the manager; `Mgnt` is the same manager.
struct TCloudInfEntry {
  TFileVerMgnt* Mgnt = nullptr;
  TCloudInfObj* Obj = nullptr;
  bool Active = false;       // handed out for the current company and configured
  bool Initialized = false;  // Initialize succeeded
};

class TCloudInfRegistry {
 public:
  TCloudInfRegistry();
  ~TCloudInfRegistry();  // every entry's object (and its manager), then the entries
  TCloudInfRegistry(const TCloudInfRegistry&) = delete;
  TCloudInfRegistry& operator=(const TCloudInfRegistry&) = delete;

  TStrOrderList<TCloudInfEntry*>& Entries() { return entries_; }
  TCloudInfEntry* Find(std::string_view key) const;
  // Frees every entry (objects first).
  void Clear();

 private:
  TStrOrderList<TCloudInfEntry*> entries_;
};

// The registry: created on first use (the program does so at start) and freed by
// FreeCloudInfRegistry (the program does so at exit).
TCloudInfRegistry& CloudInfRegistry();
void FreeCloudInfRegistry();

// The management instance: GetCloudMgntObj creates it on first use; CloudMgntObj answers it
// or nullptr. It lives until the process ends.
TCloudInfObj* GetCloudMgntObj();
TCloudInfObj* CloudMgntObj();

// ---- what other parts of the program install
// The account and password the cloud workflow remembers for the current company (set both
// or neither). Empty: none.
using TRememberedAccountProvider = std::function<void(std::string& account, std::string& password)>;
void SetRememberedAccountProvider(TRememberedAccountProvider provider);
// Whether the company manager enables the cloud backup for a taxpayer number. Empty
// (default): the company-manager library's IsTavrinCloudEnable.
using TCloudEnableCheck = std::function<bool(const std::string& qysbh)>;
void SetCloudEnableCheck(TCloudEnableCheck check);
// The installed check (or the company-manager library's) for a taxpayer number.
bool IsCloudEnabledFor(const std::string& qysbh);
// Prepares a sub-application whose connection is missing. Empty (default): the container's
// CheckSubAppCanLoad.
using TSubAppPreparer = std::function<bool(const std::string& subSys)>;
void SetSubAppPreparer(TSubAppPreparer preparer);

// The export's work: the company instance of a sub-system for the values of `params`, not
// initialised. `intf` is cleared first; msg receives the reason when there is none to hand
// out. Connection problems raise (see the export for what reaches a module).
void GetCloudInfOf(const std::string& subSys, const std::string& params, std::string& msg,
                   sorrel::Ref<ITavrinCloudInf>& intf);

// ---- services of the registry for the cloud workflow
// The company instance of a sub-system for the given company values, initialised (the
// workflow's login). As GetCloudInfOf otherwise; an initialisation failure raises.
void GetCompanyCloudInf(const TCloudCompanyValues& values, const std::string& subSys, std::string& msg,
                        sorrel::Ref<ITavrinCloudInf>& intf);
// The first active entry (key order) that is initialised, or any active one with
// allowUninitialised; an uninitialised one is initialised first (a failure marks it and
// goes on). None: nullptr and msg "当前用户云备份未生效！" when the current company has a
// registration number, else "请先进入子系统下载基本信息后再试！".
TCloudInfEntry* GetFirstActiveCloud(bool allowUninitialised, std::string& msg);
sorrel::Ref<ITavrinCloudInf> GetFirstActiveCloudInf(bool allowUninitialised, std::string& msg);
// The manager's Lock of the first active initialised entry; 0 when there is none.
std::uint8_t LockFirstActive(bool force, std::string& msg);
// Initialises every active entry that is not; the kept entries (failed ones only with
// keepFailed; msg receives the failure) go into `list`; then every kept entry links every
// other one its rule file names ("关联<a> -> <b> 成功"). True when the list is not empty.
bool InitAllActive(std::vector<TCloudInfEntry*>& list, std::string& msg, bool keepFailed);
void ClearActiveFlags();
bool AnyActive();

// The current company: taxpayer number; registration number (trimmed, empty when it equals
// the taxpayer number); region code.
std::string CurCompanyNsrsbh();
std::string CurCompanyDjxh();
std::string CurCompanyRegionCode();
// The region code of an area code: its first four characters (padded with "0"), unless
// they are not one of "2102", "3302", "3502", "3702", "4403": then the first two.
std::string RegionCodeOf(std::string_view areaCode);
// The area code the cloud uses: the installation's static "areaCode", else the current
// company's region code.
std::string CloudAreaCode();
// The company information text of the upload export (ordered JSON: "SoftType " first).
std::string GetCompanyInfoText();

// A usage event: the pairs of keys and values, then MAC, QYSBH, DJXH and AreaCode, sent with
// the content through the environment updater. 0; -1 (nothing sent) when the arrays differ
// in length. Errors are logged, never raised.
int SendGatherData(const std::string& name, const std::string& content, const std::vector<std::string>& keys,
                   const std::vector<std::string>& values);

// The cloud operation log: one JSON array of {"subSys", "period", "operate", "mac"}.
class TCloudOptLog {
 public:
  TCloudOptLog();
  ~TCloudOptLog();
  void Add(const std::string& subSys, const std::string& period, const std::string& operate);
  std::string GetText() const;  // "" when nothing was added
  void Clear();

 private:
  struct TImpl;
  std::unique_ptr<TImpl> impl_;
};

// Tests only: frees the registry's entries and the management instance, and removes the
// installed provider, check and preparer.
void ResetCloudInfForTests();

}  // namespace corvell::cloud
