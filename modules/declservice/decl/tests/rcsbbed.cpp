// The environment of the daily-declaration tests (rcsbbed.h).
#include "rcsbbed.h"

#include "baseservice/dictionaries.h"
#include "baseservice/kjywrimpl.h"
#include "baseservice/sysdiffer.h"
#include "declservice/declimpl.h"
#include "declservice/dictmgrimpl.h"
#include "declservice/employeedaoimpl.h"
#include "declservice/employeeserviceimpl.h"
#include "declservice/getters.h"
#include "declservice/iids.h"
#include "declservice/sysparamimpl.h"

namespace rcsbtest {

// Copied from g_bed by the environment's SetUp. Both pointers are null before that and again after
// TearDown, so helpers that use them may run only inside a test; g_m7 keeps its path.
sorrel::testdb::TSorrelSandbox* g_sandbox = nullptr;
TAuthorityPeer* g_peer = nullptr;
fs::path g_m7;

namespace {

namespace iid = declservice::iid;

declservice::testing::TAuthorityBed g_bed;

// Adjacent literals join into one JSON document, so the comma closing each piece belongs inside
// its quotes.
const char* kMessages =
    R"({"xjxx":[{"code":"E001","message":"核定信息有误"},{"code":"E002","message":"任务处理失败"},)"
    R"({"code":"20001","message":"申报明细不存在"},{"code":"30035","message":"申报已作废"},)"
    R"({"code":"E100","message":"作废失败"},{"code":"30001","message":"没有核定信息"}],"hxxx":[]})";

struct TRow {
  sorrel::TGUID iid;
  const sorrel::ServiceClass* serviceClass;
};
const TRow kServices[] = {
    {baseservice::ISysDiffer::IID, &baseservice::SysDifferServiceClass},
    {baseservice::IMessageConvert::IID, &baseservice::MessageConvertServiceClass},
    {baseservice::IKjywrInfo::IID, &baseservice::KjywrInfoServiceClass},
    {baseservice::INetCommIntf::IID, &baseservice::NetCommServiceClass},
    {iid::ISysParamIntf, &declservice::SysParamServiceClass},
    {iid::ISysParamDao, &declservice::SysParamDaoServiceClass},
    {iid::IEmployeeDao, &declservice::EmployeeDaoServiceClass},
    {iid::IEmployeeService, &declservice::EmployeeServiceClass},
    {iid::IDictMgr, &declservice::DictMgrServiceClass},
    {iid::IRcsbRyxxDAO, &declservice::RcsbRyxxDAOServiceClass},
    {iid::IRcsbmxDAO, &declservice::RcsbmxDAOServiceClass},
    {iid::IRcsbDAO, &declservice::RcsbDAOServiceClass},
};

class RcsbEnvironment : public ::testing::Environment {
 public:
  // A failed ASSERT_TRUE leaves SetUp at once, so the globals stay null and no rule file is
  // written.
  void SetUp() override {
    sim::authority::TPeerConfig config;
    config.seedJson = TestSeed();
    std::string error;
    ASSERT_TRUE(g_bed.SetUp("dunwick_rcsb", declservice::testing::ServiceRows(kServices), kMessages, config, error))
        << error;
    g_sandbox = g_bed.sandbox;
    g_peer = g_bed.peer;
    g_m7 = g_bed.m7;
    // The seed's rules as the office's rule file, loaded by the dictionary manager.
    const json seed = json::parse(TAuthorityPeer::DemoSeed());
    // The stream is a temporary: it is flushed and closed at the end of this statement, so the
    // file is complete before LoadGzwj is called. TestSeed leaves the rules alone, so DemoSeed
    // gives the same ones.
    std::ofstream(g_m7 / "Dictionary" / (std::string(kOffice) + "_规则文件.dat"), std::ios::binary)
        << seed["rules"].dump();
    Ref<declservice::IDictMgr> dicts;
    declservice::GetDictMgr(dicts);
    dicts->LoadGzwj(kOffice);
  }
  void TearDown() override {
    g_bed.TearDown();
    g_sandbox = nullptr;
    g_peer = nullptr;
  }
};
// The initializer registers the environment during static initialization, before RUN_ALL_TESTS.
// GoogleTest owns the object and deletes it.
const auto* g_env = ::testing::AddGlobalTestEnvironment(new RcsbEnvironment());

}  // namespace

void SetPayer(const std::string& djxh) {
  Ref<baseservice::IKjywrInfo> payer;
  baseservice::GetKjywrInfo(payer);
  payer->SetDJXH(djxh);
}

std::string NetworkText() {
  Ref<baseservice::INetCommIntf> comm;
  baseservice::GetNetComm(comm);
  return comm->GetErrorMsg();
}

// A failed ASSERT_TRUE returns from this helper only: the caller carries on, with the peer's
// scripts and the payer not reset. Since the payer goes back to kUnit here, a test wanting another
// must call SetPayer afterwards.
void ResetAll() {
  std::string error;
  ASSERT_TRUE(g_sandbox->ClearTables(error)) << error;
  g_peer->ClearScripts();
  g_peer->ClearReceived();
  SetPayer(kUnit);
}

// Reads TestSeed, not DemoSeed, so the first employee gets one sb_ryxxb row but also the added
// registration, whose row differs from the copied one only in grsbbm.
void StoreSeedEmployees() {
  const json seed = json::parse(TestSeed());
  for (const json& e : seed["employees"]) {
    Exec("insert into sb_ryxxb (djxh, rydjxh, xm, zjlx, zjhm) values (?, ?, ?, ?, ?)",
         {std::string(kUnit), e["djxh"].get<std::string>(), e["xm"].get<std::string>(),
          int64_t{std::stoi(e["sfzjlx"].get<std::string>())}, e["sfzjhm"].get<std::string>()});
    for (const json& r : e["registrations"])
      Exec("insert into sb_rycbjgxxb (djxh, rydjxh, sbjbjgdm, dwsbbm, grsbbm) values (?, ?, ?, ?, ?)",
           {std::string(kUnit), e["djxh"].get<std::string>(), r["sbjbjgDm"].get<std::string>(),
            r["dwsbbm"].get<std::string>(), r["ygsbbm"].get<std::string>()});
  }
}

// The caller picks the id, which must be unused; it comes back unchanged for chaining. It links
// both rows (ID and zbid) and forms the voucher, so id 7 gives "V7". No employee rows are stored,
// although jfzrs says 3.
int64_t StoreHead(int64_t id, int sbzt, const std::string& djxh) {
  Exec("insert into sb_sbzb (ID, sbzl, djxh, swjgdm, sbzt, jkzt, sbsj, yblsh, yzpzxh) "
       "values (?, 1, ?, ?, ?, 0, '2026-12-05 10:00:00', 'S', ?)",
       {id, djxh, std::string(kOffice), int64_t{sbzt}, "V" + std::to_string(id)});
  Exec("insert into sb_rcsbkzxxb (zbid, jfzrs, yjfehj, sjly, sbms, ssqq, ssqz) values (?, 3, 100, '01', 0, "
       "'2026-12-01', '2026-12-31')",
       {id});
  return id;
}

// Cuts the AutoResponse element out of one task's entry for the lifetime of the object, keeping
// the file's original bytes for the destructor.
TUnpolledTask::TUnpolledTask(const std::string& code) : table_(g_m7 / "AppComs/Task/Task.xml") {
  std::ifstream in(table_, std::ios::binary);
  original_.assign((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  std::string changed = original_;
  const std::string open = "<Task" + code + ">", close = "</Task" + code + ">";
  const size_t task = changed.find(open);
  const size_t from = changed.find("<AutoResponse>", task);
  const size_t to = changed.find("</AutoResponse>", task);
  EXPECT_TRUE(task != std::string::npos && from != std::string::npos && to != std::string::npos &&
              from < changed.find(close));
  // EXPECT_TRUE only records a failure and goes on, so this return is what keeps npos out of the
  // erase; the file is then untouched.
  if (task == std::string::npos || from == std::string::npos || to == std::string::npos) return;
  // The length covers both tags: with from 100 and to 130, the 15-character closing tag makes it
  // 45.
  changed.erase(from, to + std::string("</AutoResponse>").size() - from);
  std::ofstream(table_, std::ios::binary | std::ios::trunc) << changed;
  baseservice::TTaskObj::Reset();
}

// Writes back the snapshot even if the constructor changed nothing. Overlapping objects must be
// destroyed in reverse order, or an older snapshot is overwritten by a newer, already edited one.
TUnpolledTask::~TUnpolledTask() {
  std::ofstream(table_, std::ios::binary | std::ios::trunc) << original_;
  baseservice::TTaskObj::Reset();
}

}  // namespace rcsbtest
