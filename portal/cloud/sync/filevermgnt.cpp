/*
 * Holds the identity shown to the cloud backup server (machine, company, account) and manages the
 * session opened with it. The setters push most of that identity into the data engine; Initialize
 * turns it into a session borrowed from the shared store, and changing a company identifier that
 * was already set drops the session. Ready is the gate for work that needs the server: it opens a
 * missing session, then checks that the service is active and, on request, that the user is
 * enabled. Password and validation code requests use a separate account client. The remaining
 * methods keep a run's conflict decisions, archive timings and temporary file names.
 */
#include "sync/filevermgnt.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "brantle/msgbox.h"
#include "brantle/paramstr.h"
#include "brantle/splash.h"
#include "data/cloudlog.h"
#include "data/texthelpers.h"
#include "sync/cloudarchive.h"
#include "sync/synchelpers.h"
#include "win/ini.h"
#include "win/paths.h"
#include "win/text.h"

namespace corvell::cloud {
namespace {

namespace fs = std::filesystem;

using namespace synchelpers;

// Cancel in the conflict handler: raised without the synchronisation's prefix.
struct TCancelled {};


// An empty path stays empty, so the checks for a missing folder in Initialize still catch it.
// Either separator counts as an ending: "/a" becomes "/a/", while a path that already ends in a
// backslash is left alone.
std::string WithSlash(std::string dir) {
  if (!dir.empty() && dir.back() != '/' && dir.back() != '\\') dir += '/';
  return dir;
}

// "full" stands for an archive without a month, both as the key in the decision lists and in the
// timing records. Decision compares against the same word, so the two must change together.
std::string MonthOf(const TTvFileInfo& info) { return info.BusinessMonth.empty() ? "full" : info.BusinessMonth; }

std::string LoginName() {
  if (const passwd* pw = getpwuid(geteuid()); pw && pw->pw_name) return pw->pw_name;
  if (const char* u = std::getenv("USER")) return u;
  return {};
}

std::string DefaultComputerName() {
  // One byte less than the buffer is offered to gethostname, which need not terminate a truncated
  // name; the last byte stays zero from the initialiser.
  char host[500] = {};
  std::string name;
  if (gethostname(host, sizeof host - 1) == 0 && host[0]) name = std::string(host) + "_";
  name = win::Trim(name + LoginName());
  // Host "pc1" and user "ann" give "pc1_ann", and a missing host gives just "ann". The fixed text
  // is used when neither is known, so the computer name is not empty.
  if (name.empty() || name == "_") name = "电脑名称未设置";
  return name;
}

}  // namespace

std::string CloudMachineConfigFile() { return win::NativePath("C:\\TavRin\\Cloud\\Config.ini"); }

// ---- construction and configuration

TFileVerMgnt::TFileVerMgnt() : engine_(std::make_unique<TCloudDataMgnt>()) { ReadMachineId(); }

TFileVerMgnt::~TFileVerMgnt() {
  // Also removes files left when a run ended early. The engine's callback is cleared afterwards so
  // that it cannot call into the caller's objects while the engine is being destroyed.
  RemoveTempFiles();
  engine_->SetOnProgress(nullptr);
}

void TFileVerMgnt::ReadMachineId() {
  const std::string file = CloudMachineConfigFile();
  win::ForceDirectories(fs::path(file).parent_path().string());
  win::TIniFile ini(file);
  std::string id = ini.ReadString("System", "MachineID", "");
  // The identifier is created once and written back, so later starts find the same one. If the
  // write fails, this object still works with the new identifier, but the next read creates
  // another.
  if (id.empty()) {
    id = NewGuidText();
    if (!ini.WriteString("System", "MachineID", id)) WriteCloudLog("写入%s失败", {file});
  }
  computerName_ = win::Trim(ini.ReadString("System", "ComputerName", ""));
  if (computerName_.empty()) computerName_ = DefaultComputerName();
  // The install folder is part of the identity, so two installations on one machine count as two
  // machines to the server: identifier "G" in "/opt/a" gives "G_/opt/a/".
  machineId_ = id + "_" + WithSlash(win::InstallDir());
}

bool TFileVerMgnt::SaveComputerName(const std::string& name) {
  win::TIniFile ini(CloudMachineConfigFile());
  ini.WriteString("System", "ComputerName", name);
  computerName_ = name;
  return true;
}

void TFileVerMgnt::GetComputerName(std::string& name) {
  // ReadMachineId also overwrites the computer name from the settings file. The name in memory is
  // put back afterwards, so only the machine identifier is refreshed.
  const std::string kept = computerName_;
  ReadMachineId();
  computerName_ = kept;
  name = computerName_;
}

void TFileVerMgnt::SetAreaCode(const std::string& v) { engine_->AreaCode = v; }

void TFileVerMgnt::SetSoftType(const std::string& v) {
  softType_ = v;
  engine_->SetSoftType(v);
}

void TFileVerMgnt::SetNsrsbh(const std::string& v) {
  // Only a change from one non-empty value to another drops the session; filling in an empty value
  // keeps it. The pointer is merely cleared, since the session belongs to the shared store.
  if (!engine_->Nsrsbh.empty() && engine_->Nsrsbh != v) {
    registered_ = false;
    backup_ = nullptr;
  }
  engine_->Nsrsbh = v;
}

void TFileVerMgnt::SetDjxh(const std::string& v) {
  if (!engine_->Djxh().empty() && engine_->Djxh() != v) {
    registered_ = false;
    backup_ = nullptr;
  }
  engine_->SetDjxh(v);
}

void TFileVerMgnt::SetSubSysCode(const std::string& v) { engine_->SubSysCode = v; }

void TFileVerMgnt::SetAccount(const std::string& v) {
  // Empty and "001" both mean the default account and select the space "def". Any other value
  // names both: "007" gives account "007" and space "007".
  account_ = v.empty() ? "001" : v;
  spaceName_ = (v.empty() || v == "001") ? "def" : v;
}

void TFileVerMgnt::SetMainSysPath(const std::string& v) { mainSysPath_ = WithSlash(v); }

void TFileVerMgnt::SetSubSysPath(const std::string& v) {
  const std::string path = WithSlash(v);
  // The comparison comes after the separator is added, so "/a" and "/a/" are the same folder.
  // Setting the same folder again does not reload its rules.
  if (path == subSysPath_) return;
  subSysPath_ = path;
  engine_->BaseDir = path;
  const std::string rules = path + "CloudConfig.xml";
  if (!path.empty() && win::FileExists(rules)) {
    engine_->LoadConfigFile(rules);
  } else {
    engine_->Clear();
  }
}

void TFileVerMgnt::SetDBConnection(brantle::db::TDBConnection* connection) { engine_->SetDBConnection(connection); }

void TFileVerMgnt::SetOnProgress(TCloudDataMgnt::TProgressFunc callback) {
  // The copy has to be taken before the move on the next line, which may leave the parameter
  // empty.
  onProgress_ = callback;
  engine_->SetOnProgress(std::move(callback));
}

std::string TFileVerMgnt::UserConfigFile() const {
  return win::NativePath("AppComs\\Main\\UserConfig.ini", mainSysPath_.empty() ? win::InstallDir() : mainSysPath_);
}

// ---- session

void TFileVerMgnt::Initialize() {
  // Set before the checks below, so a failed attempt counts as made and EnsureInitialized will not
  // repeat it. Ready looks at the session pointer instead and does try again.
  initialized_ = true;
  maxModifyFlag_ = 0;
  cloudActive_ = false;
  TCloudDataMgnt& e = *engine_;
  if (e.AreaCode.empty()) Raise("Initialize中AreaCode不能为空！");
  if (e.SoftType().empty()) Raise("Initialize中SoftType不能为空！");
  if (e.Nsrsbh.empty()) Raise("Initialize中nsrsbh不能为空！");
  if (account_.empty()) account_ = "001";
  if (e.SubSysCode.empty()) Raise("Initialize中subSysCode不能为空！");
  if (subSysPath_.empty()) Raise("Initialize中subSysPath不能为空！");
  if (mainSysPath_.empty()) Raise("Initialize中FMainSysPath不能为空！");

  WriteCloudLog("正在Initialize  %s %s Begin", {e.Nsrsbh, e.Djxh()});
  // The state is 2 while the request is pending and becomes 1 on success. On failure it takes the
  // value that ClassifyCloudError gives for the message, which UpdateUserStatus later reads.
  initState_ = 2;
  std::string params;
  std::int64_t stamp = -100;
  TTavrinCloudBackup* session = PubDataStore().GetSession(e.AreaCode, machineId_, password_, account_, e.Djxh(),
                                                          e.Nsrsbh, computerName_, params, stamp);
  const std::string message = MessageOf(params);
  // A message from the server counts as failure even when a session came back, so both conditions
  // must hold before the session is kept.
  if (!session || !message.empty()) {
    backup_ = nullptr;
    const std::string text = message.empty() ? std::string("初始化失败!") : message;
    initState_ = static_cast<std::uint8_t>(ClassifyCloudError(text));
    Raise(text);
  }
  backup_ = session;
  initState_ = 1;
  // The stamp starts at -100 and negative values are raised to 0: an untouched -100 gives 0, while
  // 57 stays 57.
  maxModifyFlag_ = std::max<std::int64_t>(0, stamp);
  WriteCloudLog("正在Initialize End");
  // A session alone is not enough: without tables in the loaded rules the service stays inactive
  // and Ready refuses. The sub-system folder must therefore be set before this call.
  cloudActive_ = e.TableCount() > 0;

  // Runs only when the caller supplied no value. The session's own value is preferred, then the
  // cached one if the user is registered. Finding neither is logged and does not fail the
  // initialisation.
  if (e.Djxh().empty()) {
    std::string djxh = session->Djxh();
    if (!djxh.empty()) WriteCloudLog("Initialize  云端返回djxh %s djxh[%s] Begin", {e.Nsrsbh, djxh});
    if (djxh.empty() && registered_) djxh = PubDataStore().GetCachedDjxh(e.Nsrsbh);
    if (djxh.empty()) {
      WriteCloudLog(e.Nsrsbh + " Initialize时djxh无法获取！");
    } else {
      e.SetDjxh(djxh);
    }
  }
}

void TFileVerMgnt::EnsureInitialized() {
  if (!initialized_) Initialize();
}

void TFileVerMgnt::Ready(bool needRegistered) {
  // Tests the session, not the initialized flag, so a session dropped by a company change is
  // opened again here. The cause of a failure goes to the log only; the caller gets the general
  // error below.
  if (!backup_) {
    try {
      Initialize();
    } catch (const std::exception& ex) {
      WriteCloudLog("Initialize失败：%s", {std::string(ex.what())});
    }
  }
  if (!backup_) Raise("未成功调用过Initialize");
  if (!cloudActive_) Raise("当前云服务未生效！");
  if (needRegistered) {
    // The query must run before registered_ is read, because it updates that flag as well as
    // returning whether the user is enabled.
    const bool enabled = QueryUserStatus();
    if (!registered_ || !enabled) Raise("当前用户未开通云功能！");
  }
}

bool TFileVerMgnt::QueryUserStatus() {
  const std::string& nsrsbh = engine_->Nsrsbh;
  if (nsrsbh.empty()) {
    WriteCloudLog("isRegister nsrsbh 为空");
    return false;
  }
  const TUserStatus cached = PubDataStore().GetCachedStatus(nsrsbh);
  // usUnknow means nothing usable is cached, so the server is asked. Registered and enabled
  // differ: a usDisabled user leaves registered_ true, yet the result is false.
  if (cached != TUserStatus::usUnknow) {
    WriteCloudLog("%s从缓存中获取状态成功%s", {nsrsbh, UserStatusName(cached)});
    registered_ = cached != TUserStatus::usClosed;
    return cached == TUserStatus::usEnabled;
  }
  // Without a session a short-lived client asks instead, so the status can be queried before
  // Initialize. It is freed on return and never stored in backup_.
  std::unique_ptr<TTavrinCloudBackup> temporary;
  TTavrinCloudBackup* client = backup_;
  if (!client) {
    temporary = std::make_unique<TTavrinCloudBackup>(machineId_, computerName_);
    temporary->SetCustomAccount(true);
    client = temporary.get();
  }
  win::TIniFile ini(UserConfigFile());
  WriteCloudLog("正在QueryUserStatus Begin");
  std::string djxh, mobile, params;
  TUserStatus status = TUserStatus::usUnknow;
  if (client->ObtainUserStatus(nsrsbh, engine_->AreaCode, account_, djxh, status, mobile, params)) {
    if (djxh.empty()) {
      djxh = client->Djxh();
    } else if (djxh != client->Djxh()) {
      client->SetDjxh(djxh);
    }
    PubDataStore().SetCachedStatus(nsrsbh, status, djxh);
    registeredMobile_ = mobile;
    WriteCloudLog("%s [%s] 查询状态返回%s", {nsrsbh, djxh, UserStatusName(status)});
    registered_ = status != TUserStatus::usClosed;
    const bool enabled = status == TUserStatus::usEnabled;
    // Writes only when the stored value differs or is absent. ValueExists is needed because a
    // missing entry also reads as false and would look like a stored "disabled".
    if (ini.ReadBool("TavrinCloud", nsrsbh, false) != enabled || !ini.ValueExists("TavrinCloud", nsrsbh))
      ini.WriteBool("TavrinCloud", nsrsbh, enabled);
  } else {
    WriteCloudLog("%s %s 查询状态异常%s", {engine_->Djxh(), nsrsbh, MessageOf(params)});
  }
  WriteCloudLog("正在QueryUserStatus End");
  // The answer is read back from the settings file, so when the server query fails the last stored
  // status is used. A stored false does not clear registered_, since a disabled user may still be
  // registered.
  const bool result = ini.ReadBool("TavrinCloud", nsrsbh, false);
  if (result) registered_ = true;
  return result;
}

bool TFileVerMgnt::UpdateUserStatus(bool enable, const std::string& mobile, const std::string& account,
                                    const std::string& password, std::string& message) {
  // Set before Initialize runs, because that method consults the cached djxh only for a registered
  // user.
  registered_ = true;
  SetAccount(account);
  password_ = password;
  if (!mobile.empty()) mobile_ = mobile;
  const std::string nsrsbh = engine_->Nsrsbh;
  if (nsrsbh.empty()) {
    WriteCloudLog("SetCloudUserStatus nsrsbh 为空");
    return false;
  }
  // Remembers whether a session existed on entry. One opened only for this update is let go at the
  // end, so the next operation has to open its own.
  const bool temporary = backup_ == nullptr;
  bool result = false;
  try {
    win::TIniFile ini(UserConfigFile());
    WriteCloudLog("正在UpdateUserStatus Begin");
    if (enable && temporary && !account.empty()) {
      TTavrinCloudBackup client(machineId_, computerName_);
      client.SetCustomAccount(true);
      std::string params;
      // Registration is attempted only when switching on without a session and with an account
      // given. A refusal whose text contains the code tested below does not stop the update; any
      // other refusal raises and ends up in message.
      if (!client.Register(nsrsbh, engine_->Djxh(), engine_->AreaCode, account_, password_, mobile_, params)) {
        const std::string m = MessageOf(params);
        if (m.find("[88880005]") == std::string::npos) Raise(m);
      }
    } else if (!enable && initState_ == 3) {
      if (temporary) backup_ = nullptr;
      return false;
    }
    // Opens the session anew with the account and password set above. It raises on failure, so
    // backup_ is not null on the lines that follow.
    Initialize();
    std::string params;
    if (backup_->SetUserExtStatus(enable, params)) {
      PubDataStore().SetCachedStatus(nsrsbh, enable ? TUserStatus::usEnabled : TUserStatus::usDisabled,
                                     backup_->Djxh());
      ini.WriteBool("TavrinCloud", nsrsbh, enable);
      WriteCloudLog("%s %s 状态已更新为%s", {backup_->Djxh(), nsrsbh, enable ? "True" : "False"});
      WriteCloudLog("%s设置缓存状态%s", {nsrsbh, enable ? "True" : "False"});
      result = true;
    } else {
      message = MessageOf(params);
      WriteCloudLog("%s %s 状态更新失败%s", {backup_->Djxh(), nsrsbh, message});
    }
    WriteCloudLog("正在UpdateUserStatus END");
  } catch (const std::exception& ex) {
    message = ex.what();
    result = false;
  }
  if (temporary) backup_ = nullptr;
  return result;
}

TTavrinCloudBackup& TFileVerMgnt::AccountClient() {
  return PubDataStore().GetAccountClient(machineId_, computerName_);
}

bool TFileVerMgnt::resetPwd(const std::string& account, const std::string& validCode, const std::string& newPassword,
                            std::string& message) {
  std::string params;
  const bool ok = AccountClient().ResetPwd(engine_->Nsrsbh, engine_->Djxh(), engine_->AreaCode, account, validCode,
                                           newPassword, params);
  message = MessageOf(params);
  if (ok) {
    // The account client made the change, so the open session still has to be given the new
    // password. On failure both keep the old one. updatePwd follows the same rule.
    password_ = newPassword;
    if (backup_) backup_->SetPassword(newPassword);
  }
  return ok;
}

bool TFileVerMgnt::updatePwd(const std::string& account, const std::string& oldPassword,
                             const std::string& newPassword, std::string& message) {
  std::string params;
  const bool ok = AccountClient().UpdatePwd(engine_->Nsrsbh, engine_->Djxh(), engine_->AreaCode, account, oldPassword,
                                            newPassword, params);
  message = MessageOf(params);
  if (ok) {
    password_ = newPassword;
    if (backup_) backup_->SetPassword(newPassword);
  }
  return ok;
}

bool TFileVerMgnt::getValidCode(const std::string& account, std::string& message) {
  std::string params;
  const bool ok = AccountClient().GetValidCode(engine_->Nsrsbh, engine_->Djxh(), engine_->AreaCode, account, params);
  message = MessageOf(params);
  return ok;
}

bool TFileVerMgnt::getValidCodeTo(const std::string& account, const std::string& mobile, std::string& message) {
  std::string params;
  const bool ok =
      AccountClient().GetValidCodeTo(engine_->Nsrsbh, engine_->Djxh(), engine_->AreaCode, account, mobile, params);
  message = MessageOf(params);
  return ok;
}

bool TFileVerMgnt::updateMobile(const std::string& account, const std::string& password, const std::string& mobile,
                                const std::string& validCode, std::string& message) {
  std::string params;
  const bool ok = AccountClient().UpdateMobile(engine_->Nsrsbh, engine_->Djxh(), engine_->AreaCode, account, password,
                                               mobile, validCode, params);
  message = MessageOf(params);
  return ok;
}

bool TFileVerMgnt::obtainMobile(const std::string& account, std::string& mobile, std::string& message) {
  std::string params;
  const bool ok =
      AccountClient().ObtainMobile(engine_->Nsrsbh, engine_->Djxh(), engine_->AreaCode, account, mobile, params);
  message = MessageOf(params);
  return ok;
}

std::string TFileVerMgnt::GetCloudDjxh() {
  EnsureInitialized();
  // The session can be missing although Initialize was called earlier, because changing the
  // company clears the pointer but not the initialized flag.
  if (!backup_) Raise("必须先调用Initialize");
  if (backup_->Djxh().empty()) QueryUserStatus();
  // Before any status query the cache has none; the session's is the same company's.
  const std::string cached = PubDataStore().GetCachedDjxh(engine_->Nsrsbh);
  return cached.empty() ? backup_->Djxh() : cached;
}

bool TFileVerMgnt::GetMobile(std::string& mobile) const {
  if (!backup_) return false;
  mobile = backup_->Mobile();
  return true;
}

bool TFileVerMgnt::SendCloudLog(int logType, const std::string& text, std::string& message) {
  if (!backup_) return false;
  std::string params;
  const bool ok = backup_->SendLog(logType, text, params);
  message = MessageOf(params);
  return ok;
}

std::uint8_t TFileVerMgnt::Lock(bool force, std::string& /*message*/) {
  Ready(true);
  WriteCloudLog("正在Lock Begin");
  // Local copies are passed, so the members keep their values if the call modifies its arguments.
  std::string machine = machineId_, extra = computerName_, params;
  const std::string target = "\\" + engine_->SoftType() + "\\" + engine_->AreaCode + "\\";
  const std::uint8_t result = backup_->LockTarget(target, force, machine, extra, params);
  // The top bit is dropped and the low seven are kept, so 0x81 is returned as 1.
  return static_cast<std::uint8_t>(result & 0x7F);
}

// ---- reports

void TFileVerMgnt::ResetRunReports() {
  lastUploadError_.clear();
  lastExportError_.clear();
  lastRestoreError_.clear();
  lastDownloadError_.clear();
  timing_.Clear();
}

std::string TFileVerMgnt::GetPackTimingText() const {
  std::string out;
  for (int i = 0; i < timing_.Count(); ++i) {
    const TDealFileCapRec& r = *timing_.Items(i)->Data;
    // Each record ends with a bar, the last included, for example "01,full,2048,120,15|". Without
    // records the text is empty.
    out += engine_->SubSysCode + "," + r.BusinessMonth + "," + std::to_string(r.FileSize) + "," +
           std::to_string(r.TransTime) + "," + std::to_string(r.DealTime) + "|";
  }
  return out;
}

void TFileVerMgnt::ShowResultMessage(const std::string& text) {
  std::string shown = text;
  const std::string key = std::string(kResultMsgKey) + "=";
  // The search resumes at the position of the removal, so two keys in a row both disappear.
  for (size_t at = shown.find(key); at != std::string::npos; at = shown.find(key, at)) shown.erase(at, key.size());
  brantle::InfoMsgBox(shown);
}

TDealFileCapRec& TFileVerMgnt::Timing(const TDirGroupData& group) {
  // Lower-casing makes names that differ only in case share one record. The key is separate from
  // FileName, so changing that field later does not affect the lookup.
  const std::string key = win::AsciiLower(group.Info.ExtInfo.CloudDir + group.Info.ExtInfo.PackEntryName);
  TStrOrderListNode<std::unique_ptr<TDealFileCapRec>>* node = nullptr;
  if (!timing_.Find(key, node)) {
    auto rec = std::make_unique<TDealFileCapRec>();
    rec->FileName = group.Info.ExtInfo.PackEntryName;
    rec->BusinessMonth = MonthOf(group.Info);
    timing_.Add(key, std::move(rec));
    // The record was moved into the list, so it is looked up again to obtain its node. The
    // returned reference stays usable until ResetRunReports clears the list.
    timing_.Find(key, node);
  }
  return *node->Data;
}

// ---- decisions

void TFileVerMgnt::SetConverData(const std::vector<std::string>& coverCloud,
                                 const std::vector<std::string>& coverLocal) {
  // Both lists are replaced, not extended, so a handler must pass every decision it wants kept,
  // including earlier ones.
  coverCloud_ = coverCloud;
  coverLocal_ = coverLocal;
}

void TFileVerMgnt::ClearDecisions() {
  coverCloud_.clear();
  coverLocal_.clear();
}

bool TFileVerMgnt::CallHandler(const TConflictHandler& handler) {
  std::vector<std::string> months;
  for (int i = 0; i < engine_->GetPackItemCount(); ++i) {
    const TDirGroupData* g = engine_->GetPackItem(i);
    if (!g->Info.Conflict) continue;
    const std::string month = MonthOf(g->Info);
    // Months already decided are skipped, and several conflicting archives of one month yield a
    // single entry. With no handler the run goes on, and Decision asks about each month it finds
    // undecided.
    if (Contains(coverCloud_, month) || Contains(coverLocal_, month)) continue;
    AddOnce(months, month);
  }
  if (months.empty() || !handler) return true;
  bool cancel = false;
  handler(engine_->SubSysCode, months, cancel);
  return !cancel;
}

int TFileVerMgnt::Decision(const std::string& month) {
  // The cloud list is checked first, so a month present in both lists covers the cloud copy.
  if (Contains(coverCloud_, month)) return 1;
  if (Contains(coverLocal_, month)) return 0;
  brantle::CloseSplash();
  const std::string text = "发现您的" + std::string(month == "full" ? "基础" : month) +
                           "数据与云端数据冲突，需要复盖云端数据吗？\r\n点是为复盖云端，点否为复盖本地！";
  switch (brantle::QuestionMsgBoxYNC(text, "注意", brantle::TQuestionStyle{true, 2, true})) {
    case brantle::TMsgAnswer::Yes:
      // The answer is stored so that further archives of the same month do not ask again. Cancel
      // stores nothing and returns -1.
      coverCloud_.push_back(month);
      return 1;
    case brantle::TMsgAnswer::No:
      coverLocal_.push_back(month);
      return 0;
    default:
      return -1;
  }
}

// ---- temporary files

std::string TFileVerMgnt::NewTempName(const std::string& prefix) {
  const std::string name = engine_->GetTempDir() + prefix + NewGuidText() + ".TMP";
  // The name is recorded before any file exists, so a file is cleaned up even if writing it fails
  // halfway.
  tempFiles_.push_back(name);
  return name;
}

void TFileVerMgnt::RemoveTempFiles() {
  for (const std::string& f : tempFiles_) {
    std::error_code ec;
    // The error_code overload reports failures without throwing, which matters because the
    // destructor calls this. A name whose file was never created is simply passed over.
    fs::remove(f, ec);
  }
  tempFiles_.clear();
}

void TFileVerMgnt::AppendModifyRecord(const std::string& tableName, const std::string& regID,
                                      const std::string& nsrsbh, const std::string& packName,
                                      const std::string& restoreFilter, const std::string& filter,
                                      const std::string& businessMonth, const std::string& subGroupName) {
  engine_->AppendModifyRecord(tableName, regID, true, nsrsbh, packName, restoreFilter, filter, businessMonth,
                              subGroupName);
}

void TFileVerMgnt::CommitTransaction() { engine_->CommitTransaction(); }

}  // namespace corvell::cloud
