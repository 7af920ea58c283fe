// The registry of company instances, the management instance and the way to a company
// instance (the export GetCloudInf and the management interface's GetCloudInf).
#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include "brantle/dbconnection.h"
#include "brantle/paramstr.h"
#include "brantle/records.h"
#include "brantle/frame.h"
#include "data/cloudlog.h"
#include "hosting/appcontainer.h"
#include "inf/cloudinf.h"
#include "startup/corbelle.h"
#include "sync/filevermgnt.h"
#include "win/text.h"

namespace corvell::cloud {

namespace {

// Hands out cloud objects kept in a process-wide registry under taxpayer number and sub-system
// code. The export form and the management form gather company values in their own ways, then
// share GetCompanyInstance, which reuses, reconfigures or creates an entry. Active marks an entry
// as handed out for the current work, and Initialized records that Initialize succeeded for its
// present configuration. The workflow functions walk the same registry by these two flags and do
// the initialising that the export leaves open. A management instance, once created, changes where
// company values and database connections come from.
TCloudInfRegistry* gRegistry = nullptr;
TCloudInfObj* gMgnt = nullptr;
TRememberedAccountProvider gRemembered;
TCloudEnableCheck gEnableCheck;
TSubAppPreparer gPreparer;

// An installed check replaces the Corbelle query completely. The query's output text is dropped,
// so a refusal carries no reason.
bool CloudEnabledFor(const std::string& qysbh) {
  if (gEnableCheck) return gEnableCheck(qysbh);
  std::string output;
  return GetCorbelle().IsTavrinCloudEnable(qysbh, output);
}

bool PrepareSubApp(const std::string& subSys) {
  if (gPreparer) return gPreparer(subSys);
  return CheckSubAppCanLoad(subSys);
}

// Takes the pointer by reference to null the caller's slot. Obj owns the manager, so entry->Mgnt
// must not be deleted separately.
void FreeEntry(TCloudInfEntry*& entry) {
  if (!entry) return;
  delete entry->Obj;  // frees the manager
  delete entry;
  entry = nullptr;
}

// Configures a manager for the company and sub-system.
void Configure(TFileVerMgnt& m, const TCloudCompanyValues& v, const std::string& subSys) {
  m.SetAreaCode(CloudAreaCode());
  m.SetSoftType(std::to_string(brantle::FrameTables().gsFrameInnerVer));
  m.SetNsrsbh(v.qysbh);
  m.SetDjxh(v.djxh);
  m.SetSubSysCode(subSys);
  m.SetQymc(v.qymc);
  m.SetAccount(v.account);
  m.SetPassword(v.password);
  m.SetMainSysPath(brantle::GetAppPath());
  m.SetSubSysPath(brantle::GetSubAppPath(subSys));
}

// Turns a throwing lookup into nullptr and drops its message, so that ResolveConnection can
// prepare the sub-application and look again.
brantle::db::TDBConnection* LookUpConnection(const std::string& name) {
  try {
    std::string msg;
    return brantle::db::GetDBConnection(name, msg);
  } catch (...) {
    return nullptr;
  }
}

// The sub-system's database connection (nullptr: the rule file names none).
brantle::db::TDBConnection* ResolveConnection(TFileVerMgnt& m, const TCloudCompanyValues& v,
                                              const std::string& subSys) {
  const std::string name = m.Engine().ConnectName;
  // With a management instance its event is the only source. The rule file's name is passed on
  // even when empty, and a missing connection is an error.
  if (gMgnt) {
    const TGetDBConnEvent& event = gMgnt->OnGetDBConnEvent();
    if (!event) throw ECloudInfError("FMainCloudInfMgnt.FonGetDBConnEvent不存在！");
    std::string error;
    brantle::db::TDBConnection* connection = nullptr;
    event(v.qysbh, v.djxh, subSys, name, error, connection);
    if (!connection) throw ECloudInfError("onGetDBConnEvent失败！" + error);
    return connection;
  }
  // An unconfigured name is logged, not raised; the callers must handle nullptr.
  if (name.empty()) {
    WriteCloudLog("子系统" + subSys + "的DB连接未配置");
    return nullptr;
  }
  brantle::db::TDBConnection* connection = LookUpConnection(name);
  if (connection) return connection;
  WriteCloudLog("云备份调用" + subSys + "  InitSubApp");
  // The result is ignored because the second lookup decides whether preparing has helped.
  PrepareSubApp(subSys);
  connection = LookUpConnection(name);
  if (!connection) throw ECloudInfError(subSys + "连接" + name + "不存在！");
  return connection;
}

// The flag is set only after Initialize returns. If it throws, a new or reset entry stays
// uninitialised and can be tried again.
void InitializeEntry(TCloudInfEntry& entry) {
  entry.Obj->Initialize();
  entry.Initialized = true;
}

// Algorithm of both GetCloudInf forms from the company values on.
void GetCompanyInstance(TCloudCompanyValues v, const std::string& subSys, std::string& msg,
                        sorrel::Ref<ITavrinCloudInf>& intf, bool initialise) {
  // One missing value is enough to ask, and the provider may overwrite both. Account "001" with an
  // empty password can therefore end up as another account.
  if ((v.account.empty() || v.password.empty()) && gRemembered) gRemembered(v.account, v.password);
  // Either number is enough to continue. With neither, msg is set and intf stays empty.
  if (v.djxh.empty() && v.qysbh.empty()) {
    msg = "未找到有效的税号及登记序号,云功能暂未启用";
    return;
  }
  // Returns without a message, so the caller sees only the empty interface.
  if (!CloudEnabledFor(v.qysbh)) return;

  // Company 91X and sub-system M7 give "91X_M7". The djxh is not part of the key, so a new one
  // reconfigures the entry instead of adding a second.
  const std::string key = v.qysbh + "_" + subSys;
  WriteCloudLog("云备份" + subSys + "调GetCloudInf djxh=" + v.djxh + ";qysbh=" + v.qysbh);
  TCloudInfRegistry& registry = CloudInfRegistry();
  if (TCloudInfEntry* entry = registry.Find(key)) {
    TFileVerMgnt& m = *entry->Mgnt;
    // An empty djxh does not count as a change, and an empty account is compared as "001". With
    // 1001 stored, a request without djxh keeps the entry, while 1002 reconfigures it.
    const bool reconfigure = !m.CloudActive() || (!v.djxh.empty() && v.djxh != m.Engine().Djxh()) ||
                             v.qysbh != m.Engine().Nsrsbh || v.password != m.Password() ||
                             (v.account.empty() ? std::string("001") : v.account) != m.Account();
    if (reconfigure) {
      // Cleared before the steps that can throw. If ResolveConnection fails, the entry stays
      // registered but inactive, and the workflow functions pass over it.
      entry->Active = false;
      // The earlier Initialize was for the former configuration.
      entry->Initialized = false;
      std::string unlockMsg;
      // Must come before Configure, while the manager still holds the former company's values. A
      // failed unlock is logged and does not stop the change.
      if (!entry->Obj->Unlock(false, unlockMsg)) WriteCloudLog("Unlock失败" + unlockMsg);
      WriteCloudLog("[" + m.Engine().SubSysCode + "]税号变更：" + m.Engine().Nsrsbh + " -> " + v.qysbh);
      m.UnlinkUnionSubSys();
      Configure(m, v, subSys);
      brantle::db::TDBConnection* connection = ResolveConnection(m, v, subSys);
      // Without a connection the existing entry is still handed out, whereas the creation branch
      // below hands out nothing.
      if (connection) m.SetDBConnection(connection);
      entry->Active = true;
      // Set before initialising; if that throws, the public entry points reset the interface
      // again.
      intf = sorrel::Ref<ITavrinCloudInf>(entry->Obj);
      if (initialise) InitializeEntry(*entry);
    } else {
      intf = sorrel::Ref<ITavrinCloudInf>(entry->Obj);
      entry->Active = true;
      if (initialise && !entry->Initialized) InitializeEntry(*entry);
    }
  } else {
    auto mgnt = std::make_unique<TFileVerMgnt>();
    Configure(*mgnt, v, subSys);
    brantle::db::TDBConnection* connection = ResolveConnection(*mgnt, v, subSys);
    // Without a connection the new manager is destroyed here and no entry is added.
    if (connection) {
      mgnt->SetDBConnection(connection);
      auto fresh = std::make_unique<TCloudInfEntry>();
      // The raw pointer must be taken before the move, which gives the manager to Obj.
      fresh->Mgnt = mgnt.get();
      fresh->Obj = new TCloudInfObj(std::move(mgnt));
      // From Add on the registry owns the entry and frees it in Clear.
      TCloudInfEntry* e = fresh.release();
      registry.Entries().Add(key, e);
      intf = sorrel::Ref<ITavrinCloudInf>(e->Obj);
      e->Active = true;
      // A throw here leaves the entry registered and active but uninitialised.
      if (initialise) InitializeEntry(*e);
    }
  }
  WriteCloudLog("云备份" + subSys + "调GetCloudInf Result=" +
                std::to_string(reinterpret_cast<std::uintptr_t>(intf.get())));
}

}  // namespace

bool IsCloudEnabledFor(const std::string& qysbh) { return CloudEnabledFor(qysbh); }

// Uses the values as given, without falling back to the management or current company, and
// initialises the instance. The interface is empty after an exception.
void GetCompanyCloudInf(const TCloudCompanyValues& values, const std::string& subSys, std::string& msg,
                        sorrel::Ref<ITavrinCloudInf>& intf) {
  intf.Reset();
  try {
    GetCompanyInstance(values, subSys, msg, intf, true);
  } catch (...) {
    intf.Reset();
    throw;
  }
}

// Parameters that are absent come back as empty strings, which the callers read as not given.
TCloudCompanyValues ReadCloudInfParams(std::string_view params) {
  TCloudCompanyValues v;
  v.djxh = brantle::ReadParamValue(params, "djxh");
  v.qysbh = brantle::ReadParamValue(params, "qysbh");
  v.qymc = brantle::ReadParamValue(params, "qymc");
  v.account = brantle::ReadParamValue(params, "Account");
  v.password = brantle::ReadParamValue(params, "Password");
  return v;
}

// ---- registry

TCloudInfRegistry::TCloudInfRegistry() = default;

TCloudInfRegistry::~TCloudInfRegistry() { Clear(); }

TCloudInfEntry* TCloudInfRegistry::Find(std::string_view key) const {
  TStrOrderListNode<TCloudInfEntry*>* node = nullptr;
  return entries_.Find(key, node) ? node->Data : nullptr;
}

void TCloudInfRegistry::Clear() {
  // Objects (with their managers) first, then the entries.
  for (int i = 0; i < entries_.Count(); ++i) {
    TCloudInfEntry* e = entries_.Items(i)->Data;
    if (!e) continue;
    delete e->Obj;
    // Nulled so that FreeEntry in the second pass does not delete the object twice. The manager
    // has gone with it.
    e->Obj = nullptr;
    e->Mgnt = nullptr;
  }
  for (int i = 0; i < entries_.Count(); ++i) FreeEntry(entries_.Items(i)->Data);
  entries_.Clear();
}

// Created on first use, and again if asked for after FreeCloudInfRegistry.
TCloudInfRegistry& CloudInfRegistry() {
  if (!gRegistry) gRegistry = new TCloudInfRegistry;
  return *gRegistry;
}

// Deletes the objects regardless of their reference counts, so interfaces from the registry must
// be given up first.
void FreeCloudInfRegistry() {
  delete gRegistry;
  gRegistry = nullptr;
}

// Creating this instance has a lasting effect: from then on GetCloudInfOf takes its company, and
// ResolveConnection asks its event.
TCloudInfObj* GetCloudMgntObj() {
  if (!gMgnt) gMgnt = new TCloudInfObj(nullptr);
  return gMgnt;
}

// Does not create the instance; nullptr until GetCloudMgntObj has run.
TCloudInfObj* CloudMgntObj() { return gMgnt; }

// An empty function uninstalls the hook; for the two below this restores the built-in behaviour.
void SetRememberedAccountProvider(TRememberedAccountProvider provider) { gRemembered = std::move(provider); }
void SetCloudEnableCheck(TCloudEnableCheck check) { gEnableCheck = std::move(check); }
void SetSubAppPreparer(TSubAppPreparer preparer) { gPreparer = std::move(preparer); }

void GetCloudInfOf(const std::string& subSys, const std::string& params, std::string& msg,
                   sorrel::Ref<ITavrinCloudInf>& intf) {
  intf.Reset();
  TCloudCompanyValues v = ReadCloudInfParams(params);
  // The management company replaces all parameter values, including account and password, even
  // when params names another company.
  if (gMgnt) {
    v = gMgnt->Company();
  } else if (v.djxh.empty() && v.qysbh.empty()) {
    brantle::TCurCompanyInfo info;
    brantle::GetCurCompanyInfo(info);
    // Only the company's identity is filled in; account and password stay as read from params.
    v.qysbh = info.nsrsbh;
    v.qymc = info.qymc;
    v.djxh = CurCompanyDjxh();
  }
  try {
    GetCompanyInstance(std::move(v), subSys, msg, intf, false);
  } catch (...) {
    intf.Reset();
    throw;
  }
}

void TCloudInfObj::GetCloudInf(const std::string& qysbh, const std::string& djxh, const std::string& qymc,
                               const std::string& account, const std::string& password, const std::string& subSys,
                               std::string& /*params*/, std::string& msg, sorrel::Ref<ITavrinCloudInf>& intf) {
  intf.Reset();
  // The aggregate starts with djxh, while the parameter list starts with qysbh.
  TCloudCompanyValues v{djxh, qysbh, qymc, account, password};
  if (v.djxh.empty() && v.qysbh.empty()) {
    // Takes the management company's account and password too, dropping the ones passed in. Here
    // the arguments win over the stored company, unlike in GetCloudInfOf.
    v = company_;
    if (v.djxh.empty() && v.qysbh.empty()) {
      brantle::TCurCompanyInfo info;
      brantle::GetCurCompanyInfo(info);
      v.qysbh = info.nsrsbh;
      v.qymc = info.qymc;
      v.djxh = CurCompanyDjxh();
    }
  }
  try {
    GetCompanyInstance(std::move(v), subSys, msg, intf, true);
  } catch (...) {
    intf.Reset();
    throw;
  }
}

// ---- services for the workflow

TCloudInfEntry* GetFirstActiveCloud(bool allowUninitialised, std::string& msg) {
  auto& entries = CloudInfRegistry().Entries();
  for (int i = 0; i < entries.Count(); ++i) {
    TCloudInfEntry* e = entries.Items(i)->Data;
    if (!e || !e->Active) continue;
    if (e->Initialized || allowUninitialised) return e;
    try {
      // A failure is logged and the search goes on with the next active entry.
      InitializeEntry(*e);
      return e;
    } catch (const std::exception& ex) {
      e->Initialized = false;
      WriteCloudLog(std::string("Initialize失败：") + ex.what());
    }
  }
  // The text depends on the current company's djxh, not on why entries were passed over.
  msg = CurCompanyDjxh().empty() ? "请先进入子系统下载基本信息后再试！" : "当前用户云备份未生效！";
  return nullptr;
}

sorrel::Ref<ITavrinCloudInf> GetFirstActiveCloudInf(bool allowUninitialised, std::string& msg) {
  TCloudInfEntry* e = GetFirstActiveCloud(allowUninitialised, msg);
  return e ? sorrel::Ref<ITavrinCloudInf>(e->Obj) : sorrel::Ref<ITavrinCloudInf>();
}

// Calls the manager's Lock directly. It initialises nothing, and returns 0 with msg untouched when
// no active entry is initialised.
std::uint8_t LockFirstActive(bool force, std::string& msg) {
  auto& entries = CloudInfRegistry().Entries();
  for (int i = 0; i < entries.Count(); ++i) {
    TCloudInfEntry* e = entries.Items(i)->Data;
    if (e && e->Active && e->Initialized) return e->Mgnt->Lock(force, msg);
  }
  return 0;
}

// The list borrows entries owned by the registry. On return msg holds the last failure, even when
// the result is true.
bool InitAllActive(std::vector<TCloudInfEntry*>& list, std::string& msg, bool keepFailed) {
  list.clear();
  msg.clear();
  auto& entries = CloudInfRegistry().Entries();
  for (int i = 0; i < entries.Count(); ++i) {
    TCloudInfEntry* e = entries.Items(i)->Data;
    if (!e || !e->Active) continue;
    if (!e->Initialized) {
      try {
        InitializeEntry(*e);
      } catch (const std::exception& ex) {
        msg = ex.what();
        e->Initialized = false;
        // With keepFailed the entry joins the list although Initialized is false.
        if (!keepFailed) continue;
      }
    }
    list.push_back(e);
  }
  // Linking waits until the list is complete and tries both directions of each pair: two entries
  // give two attempts, three give six.
  for (TCloudInfEntry* a : list) {
    for (TCloudInfEntry* b : list) {
      if (a == b) continue;
      if (a->Mgnt->LinkUnionSubSys(*b->Mgnt))
        WriteCloudLog("关联" + a->Mgnt->Engine().SubSysCode + " -> " + b->Mgnt->Engine().SubSysCode + " 成功");
    }
  }
  return !list.empty();
}

// Entries and their Initialized flags survive; the next request for an entry sets Active again.
void ClearActiveFlags() {
  auto& entries = CloudInfRegistry().Entries();
  for (int i = 0; i < entries.Count(); ++i)
    if (TCloudInfEntry* e = entries.Items(i)->Data) e->Active = false;
}

bool AnyActive() {
  auto& entries = CloudInfRegistry().Entries();
  for (int i = 0; i < entries.Count(); ++i)
    if (TCloudInfEntry* e = entries.Items(i)->Data; e && e->Active) return true;
  return false;
}

// Empties the registry but keeps the object, so references to it stay valid.
void ResetCloudInfForTests() {
  if (gRegistry) gRegistry->Clear();
  delete gMgnt;
  gMgnt = nullptr;
  gRemembered = nullptr;
  gEnableCheck = nullptr;
  gPreparer = nullptr;
}

}  // namespace corvell::cloud
