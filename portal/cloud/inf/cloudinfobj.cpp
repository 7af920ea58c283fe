// TCloudInfObj: the management interface and the company interface of one sub-system.
#include <charconv>
#include <exception>

#include "brantle/splash.h"
#include "client/cloudbackup.h"
#include "data/cloudlog.h"
#include "inf/cloudinf.h"
#include "sync/filevermgnt.h"
#include "win/text.h"

namespace corvell::cloud {

namespace {

// Implements one class in two roles: with a manager it serves a sub-system's cloud interface,
// without one it is the management object that keeps the company and its connection event. Company
// calls pass through Need, which raises on the management object, and then go to TFileVerMgnt,
// where the backup work and its state live. Lock, Unlock, the error classification and the record
// parsing need no manager. GetMobile and SendCloudLog first try to initialise the manager; the
// other calls do not, so their callers must see to Initialize. Reference counts do not control
// lifetime here.
constexpr const char* kWaitText = "正在请求业务数据，请稍候...";

// Shows the wait text on the start-up splash and closes the splash when it goes.
class TSplashScope {
 public:
  TSplashScope() { brantle::SplashStatus(kWaitText); }
  // Runs on exceptions too, so a failing manager call cannot leave the splash open.
  ~TSplashScope() { brantle::CloseSplash(); }
  TSplashScope(const TSplashScope&) = delete;
  TSplashScope& operator=(const TSplashScope&) = delete;
};

// Reads a whole decimal text and answers 0 for everything else: "+5" gives 5, while "", "12a" and
// "3000000000" (beyond 32 bits) give 0.
std::int32_t ToInt32OrZero(const std::string& text) {
  std::int32_t v = 0;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  // from_chars does not accept a leading plus sign, so it is skipped by hand.
  if (first != last && *first == '+') ++first;
  auto [p, ec] = std::from_chars(first, last, v);
  // p must have reached the end, otherwise "12a" would pass as 12.
  if (ec != std::errc() || p != last || first == last) return 0;
  return v;
}

}  // namespace

TCloudInfObj::TCloudInfObj(std::unique_ptr<TFileVerMgnt> mgnt) : mgnt_(std::move(mgnt)) {}

// Defaulted here because the header only declares TFileVerMgnt; deleting the owned manager needs
// its full type.
TCloudInfObj::~TCloudInfObj() = default;

sorrel::HRESULT TCloudInfObj::QueryInterface(const sorrel::TGUID& iid, void** object) noexcept {
  if (!object) return sorrel::E_POINTER;
  *object = nullptr;
  // The two base interfaces lie at different addresses in the object, hence the explicit casts.
  // IInterface is always answered through ITavrinCloudInf, so that repeated queries give the same
  // identity pointer.
  if (iid == ITavrinCloudInf::IID || iid == sorrel::IInterface::IID) {
    *object = static_cast<ITavrinCloudInf*>(this);
  } else if (iid == ICloudMgntInf::IID) {
    *object = static_cast<ICloudMgntInf*>(this);
  } else {
    return sorrel::E_NOINTERFACE;
  }
  AddRef();
  return sorrel::S_OK;
}

std::int32_t TCloudInfObj::AddRef() noexcept {
  if (refCount_ <= 9) ++refCount_;
  return refCount_;
}

// Never lowers the count or deletes: a held reference does not keep the object alive. Its owner
// decides that, so no interface may be used once the registry entry is freed.
std::int32_t TCloudInfObj::Release() noexcept { return 1; }

// Guards every call that needs the manager; `name` only goes into the message. Code that uses
// mgnt_ directly must call this first.
TFileVerMgnt& TCloudInfObj::Need(const char* name) {
  if (!mgnt_) throw ECloudInfError(std::string("当前为主管理接口，不支持当前") + name + "调用");
  return *mgnt_;
}

// ---- ICloudMgntInf

bool TCloudInfObj::SetCompany(const std::string& qysbh, const std::string& djxh, const std::string& qymc,
                              const std::string& account, const std::string& password,
                              const TGetDBConnEvent& onGetDBConnEvent) {
  // Both checks come before the assignments, so a refused call leaves the earlier company and
  // event in place.
  if (qysbh.empty()) throw ECloudInfError("纳税人识别号不能为空!");
  if (!onGetDBConnEvent) throw ECloudInfError("onGetDBEvent不能为空!");
  // Filled in the member order of TCloudCompanyValues, djxh before qysbh, which is the reverse of
  // the parameter order.
  company_ = {djxh, qysbh, qymc, account, password};
  onGetDBConnEvent_ = onGetDBConnEvent;
  return true;
}

// The qualifier selects the free function of the namespace; without it the name would find this
// method and recurse without end.
std::int32_t TCloudInfObj::ClassifyCloudError(const std::string& text) { return cloud::ClassifyCloudError(text); }

// ---- ITavrinCloudInf

void TCloudInfObj::Initialize() {
  // Need comes before the splash scope, so on the management instance the error is raised without
  // the splash being touched.
  TFileVerMgnt& m = Need("Initialize");
  TSplashScope splash;
  m.Initialize();
}

bool TCloudInfObj::isRegister() {
  TFileVerMgnt& m = Need("isRegister");
  TSplashScope splash;
  // The result of the query is dropped; the answer is the registration state the manager holds
  // after it.
  m.QueryUserStatus();
  return m.Registered();
}

bool TCloudInfObj::isCloudEnabled() {
  TFileVerMgnt& m = Need("isCloudEnabled");
  TSplashScope splash;
  return m.QueryUserStatus();
}

bool TCloudInfObj::SetCloudUserStatus(bool enable) {
  std::string message;
  // Same manager call as RegisterCloudUser, but with empty mobile, account and password. The
  // manager's message is discarded, so the caller learns only success or failure.
  return Need("SetCloudUserStatus").UpdateUserStatus(enable, "", "", "", message);
}

// Takes no lock and leaves the message untouched, on both kinds of instance. The manager's own
// Lock is what the registry's LockFirstActive uses.
bool TCloudInfObj::Lock(bool, std::string&) { return true; }

bool TCloudInfObj::Unlock(bool, std::string&) { return true; }

std::int32_t TCloudInfObj::uploadData(const TCloudConflictEvent& onConflict) {
  return Need("uploadData").uploadData(onConflict);
}

bool TCloudInfObj::CheckHaveNewData(const std::vector<std::string>& months, std::vector<std::string>& newerMonths,
                                    std::vector<std::string>& versionLines) {
  return Need("CheckHaveNewData").CheckHaveNewData(months, newerMonths, versionLines, nullptr, false);
}

std::int32_t TCloudInfObj::RestoreDatas(const std::vector<std::string>& months, const TCloudConflictEvent& onConflict) {
  return Need("RestoreDatas").RestoreDatasMode(months, onConflict, 0);
}

bool TCloudInfObj::SetConverData(const std::vector<std::string>& coverCloud, const std::vector<std::string>& coverLocal) {
  Need("SetConverData").SetConverData(coverCloud, coverLocal);
  return true;
}

bool TCloudInfObj::SaveComputerName(const std::string& name) { return Need("SaveComputerName").SaveComputerName(name); }

void TCloudInfObj::GetComputerName(std::string& name) { Need("GetComputerName").GetComputerName(name); }

bool TCloudInfObj::GetDataBusinessMonths(std::int32_t count, std::vector<std::string>& months) {
  return Need("GetDataBusinessMonths").CallGetDataBusinessMonths(count, months);
}

std::int32_t TCloudInfObj::MakeDataByBusinessMonth(const std::vector<std::string>& months) {
  // Turns the manager's bool into 1 or 0; the result is not a number of months.
  return Need("MakeDataByBusinessMonth").CallMakeData(months) ? 1 : 0;
}

void TCloudInfObj::SetOperationProgress(const TCloudProgressEvent& onProgress) {
  Need("SetOperationProgress").SetOnProgress(onProgress);
}

void TCloudInfObj::AppendModifyRecord(const std::string& tableName, const std::string& regID,
                                      const std::string& nsrsbh, const std::string& packName,
                                      const std::string& restoreFilter, const std::string& filter,
                                      const std::string& businessMonth, const std::string& subGroupName) {
  Need("AppendModifyRecord")
      .AppendModifyRecord(tableName, regID, nsrsbh, packName, restoreFilter, filter, businessMonth, subGroupName);
}

// The three transaction calls keep no state here; pairing a start with a commit or rollback is up
// to the caller.
void TCloudInfObj::StartTransaction() { Need("StartTransaction").StartTransaction(); }

void TCloudInfObj::CommitTransaction() { Need("CommitTransaction").CommitTransaction(); }

void TCloudInfObj::RollbackTransaction() { Need("RollbackTransaction").RollbackTransaction(); }

bool TCloudInfObj::GetActive() { return Need("GetActive").CloudActive(); }

void TCloudInfObj::GetAllAccountList(std::vector<std::string>& list) {
  std::vector<std::pair<std::string, std::string>> ids;
  Need("GetAllAccountList").GetRegIDs(ids);
  // Cleared only after the manager has answered, so an exception leaves the caller's list as it
  // was. Each line then reads regId=nsrsbh.
  list.clear();
  for (const auto& [regId, nsrsbh] : ids) list.push_back(regId + "=" + nsrsbh);
}

// Appends one record per non-blank line and does not clear `records` first; a caller that reuses a
// list should empty it with ClearCldGroupdInfo.
void TCloudInfObj::ParseCldGroupdInfo(const std::vector<std::string>& lines, TCldGroupdInfoList& records) {
  for (const std::string& raw : lines) {
    const std::string line = win::Trim(raw);
    if (line.empty()) continue;
    // The line with a final "|", cut at every "|": the first four items count.
    std::vector<std::string> items;
    // The added bar closes the last item, so the loop needs no special case for it:
    // "202401|10:30|7" becomes "202401|10:30|7|" and yields three items.
    const std::string text = line + "|";
    size_t from = 0;
    // Stops after four items: in "a|b|7|x|y" the "y" is dropped.
    for (size_t bar = text.find('|'); bar != std::string::npos && items.size() < 4; bar = text.find('|', from)) {
      items.push_back(text.substr(from, bar - from));
      from = bar + 1;
    }
    // Fills short lines with empty items so the indexes below are valid; a line with only a period
    // gets an empty time and extra, and version 0.
    items.resize(4);
    auto info = std::make_unique<TCldGroupdInfo>();
    info->Period = win::Trim(items[0]);
    info->Time = win::Trim(items[1]);
    info->Version = ToInt32OrZero(win::Trim(items[2]));
    info->Extra = win::Trim(items[3]);
    records.push_back(std::move(info));
  }
}

void TCloudInfObj::ClearCldGroupdInfo(TCldGroupdInfoList& records) {
  // Works from the back, so no remaining record has to be moved.
  while (!records.empty()) {
    try {
      records.back().reset();
    } catch (const std::exception& e) {
      WriteCloudLog(std::string("ClearCldGroupdInfo释放异常：") + e.what());
    }
    records.pop_back();
  }
}

bool TCloudInfObj::GetModifyMonths(std::int32_t year, std::vector<std::string>& months) {
  return Need("GetModifyMonths").GetModifyMonths(year, months);
}

bool TCloudInfObj::QueryUserStatus() { return Need("QueryUserStatus").QueryUserStatus(); }

bool TCloudInfObj::RegisterCloudUser(bool enable, const std::string& mobile, const std::string& account,
                                     const std::string& password, std::string& msg) {
  return Need("RegisterCloudUser").UpdateUserStatus(enable, mobile, account, password, msg);
}

std::int32_t TCloudInfObj::GetLocalFileInfo(const std::vector<std::string>& months,
                                            std::vector<std::string>* retAllInfo) {
  TFileVerMgnt& m = Need("GetLocalFileInfo");
  // Checked after Need, so the management instance reports its own error first, even for a null
  // list.
  if (!retAllInfo) throw ECloudInfError("GetLocalFileInfo 传入的retAllInfo不能为Nil");
  m.GetPackVersions(months, *retAllInfo);
  // The size of the whole list after the call, not a count kept by the manager.
  return static_cast<std::int32_t>(retAllInfo->size());
}

std::int32_t TCloudInfObj::DownloadDatas(const std::vector<std::string>& months, const TCloudConflictEvent& onConflict) {
  return Need("DownloadDatas").RestoreDatasMode(months, onConflict, 1);
}

std::int32_t TCloudInfObj::UploadDatas(const std::vector<std::string>& months, const TCloudConflictEvent& onConflict) {
  return Need("UploadDatas").RestoreDatasMode(months, onConflict, 0);
}

bool TCloudInfObj::obtainMobile(const std::string& account, std::string& mobile, std::string& msg) {
  return Need("obtainMobile").obtainMobile(account, mobile, msg);
}

bool TCloudInfObj::getValidCode(const std::string& account, std::string& msg) {
  return Need("getValidCode").getValidCode(account, msg);
}

bool TCloudInfObj::getValidCodeTo(const std::string& account, const std::string& mobile, std::string& msg) {
  return Need("getValidCodeTo").getValidCodeTo(account, mobile, msg);
}

bool TCloudInfObj::resetPwd(const std::string& account, const std::string& validCode, const std::string& newPassword,
                            std::string& msg) {
  const bool ok = Need("resetPwd").resetPwd(account, validCode, newPassword, msg);
  // Only a confirmed change replaces the stored account and password; after a failure Company()
  // still gives the earlier ones. updatePwd follows the same rule.
  if (ok) {
    company_.account = account;
    company_.password = newPassword;
  }
  return ok;
}

bool TCloudInfObj::updatePwd(const std::string& account, const std::string& oldPassword,
                             const std::string& newPassword, std::string& msg) {
  const bool ok = Need("updatePwd").updatePwd(account, oldPassword, newPassword, msg);
  if (ok) {
    company_.account = account;
    company_.password = newPassword;
  }
  return ok;
}

bool TCloudInfObj::updateMobile(const std::string& account, const std::string& password, const std::string& mobile,
                                const std::string& validCode, std::string& msg) {
  return Need("updateMobile").updateMobile(account, password, mobile, validCode, msg);
}

// Expects a manager, so callers run Need first. Both conditions must hold to skip the work: an
// initialised manager without a backup client is initialised again.
void TCloudInfObj::InitializeWhenNeeded() {
  if (mgnt_->Initialized() && mgnt_->BackupClient()) return;
  try {
    mgnt_->Initialize();
  } catch (const std::exception& e) {
    // Logged and not passed on; the caller goes on with its manager call, whose own result then
    // reports the outcome.
    WriteCloudLog(std::string("Initialize失败：") + e.what());
  }
}

bool TCloudInfObj::GetMobile(std::string& mobile) {
  // Called only for its check, since InitializeWhenNeeded uses mgnt_ without testing it.
  Need("GetMobile");
  InitializeWhenNeeded();
  return mgnt_->GetMobile(mobile);
}

std::int32_t TCloudInfObj::UnionOtherSubSys(ITavrinCloudInf* other) {
  TFileVerMgnt& m = Need("UnionOtherSubSys");
  WriteCloudLog("Begin  TCloudInfObj.UnionOtherSubSys.");
  std::int32_t result = 0;
  TCloudInfObj* obj = other ? other->GetObject() : nullptr;
  // A null interface, a management instance or this object itself gives 0 without linking. The
  // link is made on this manager only; for links both ways the call is repeated with the roles
  // swapped, as InitAllActive does for its entries.
  if (obj && obj->mgnt_ && obj != this) result = m.LinkUnionSubSys(*obj->mgnt_) ? 1 : 0;
  WriteCloudLog("End  TCloudInfObj.UnionOtherSubSys.");
  return result;
}

void TCloudInfObj::UnlinkUnionSubSys() { Need("UnlinkUnionSubSys").UnlinkUnionSubSys(); }

bool TCloudInfObj::SendCloudLog(std::int32_t logType, const std::string& text) {
  Need("SendCloudLog");
  InitializeWhenNeeded();
  std::string message;
  // The manager's message is dropped here; the caller gets only the bool.
  return mgnt_->SendCloudLog(logType, text, message);
}

}  // namespace corvell::cloud
