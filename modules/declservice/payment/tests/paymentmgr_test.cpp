// The payment manager against the authority peer through the real network component, on a
// keyed test database of the schema: request bodies, arrears with failed offices, payment by
// agreement and bank-side vouchers with every outcome, results of batches in processing,
// voiding, deduction states, and that a batch the authority may have taken stays on record.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "authority/peer.h"
#include "baseservice/dictionaries.h"
#include "baseservice/kjywrimpl.h"
#include "baseservice/netcommobj.h"
#include "baseservice/runtime.h"
#include "baseservice/services.h"
#include "baseservice/sysdiffer.h"
#include "declservice/companyimpl.h"
#include "declservice/getters.h"
#include "declservice/payment.h"
#include "declservice/paymentdaoimpl.h"
#include "declservice/paymentmgrimpl.h"
#include "declservice/testing/fakeprogress.h"
#include "sorrel/testing/declfolder.h"
#include "sorrel/testing/sandbox.h"
#include "veyra/veyra.h"
#include "win/paths.h"
#include "win/text.h"

namespace {

using declservice::IPaymentDAO;
using declservice::IPaymentMgr;
using nlohmann::json;
using sim::authority::TAuthorityPeer;
using sim::authority::TCodeScript;
using sim::authority::TScriptKind;
using sorrel::Ref;
namespace fs = std::filesystem;
using Ordered = nlohmann::ordered_json;

// This number ties the fixtures together: the payer is given it in SetUp, the office rows of
// ArrearsTest are stored under it, and the expected payment body repeats it as zzdjxh.
constexpr const char* kUnit = "10113200000000000001";  // the peer's demo employer
constexpr const char* kAgent = "91320100MA00000001";
constexpr const char* kOffice = "13201000100";
constexpr const char* kAgreement =
    R"({"sfxyh":"32010000000000000001","jkzh":"6222000000000000001","yhyywdMc":"示范银行青松路支行"})";

// Both pointers are set in the environment's SetUp and deleted in its TearDown, so helpers that
// use them can't be called from static initialisers or from tests that run without the
// environment.
sorrel::testdb::TSorrelSandbox* g_sandbox = nullptr;
TAuthorityPeer* g_peer = nullptr;
// The manager as the views reach it: the factory's one instance.
baseservice::TSingletonGetter<IPaymentMgr> g_mgr{"创建平台组件接口[IPaymentMgr]失败！"};
std::string g_configDir;
fs::path g_m7;

// A service's interface id and class sit in one row so that SetUp and TearDown walk the same
// table. A service added here is registered and unregistered without further edits.
struct TRow {
  const sorrel::TGUID* iid;
  const sorrel::ServiceClass* serviceClass;
};
const TRow kServices[] = {
    {&baseservice::ISysDiffer::IID, &baseservice::SysDifferServiceClass},
    {&baseservice::IMessageConvert::IID, &baseservice::MessageConvertServiceClass},
    {&baseservice::IKjywrInfo::IID, &baseservice::KjywrInfoServiceClass},
    {&baseservice::INetCommIntf::IID, &baseservice::NetCommServiceClass},
    {&declservice::iid::ICompanyService, &declservice::CompanyServiceClass},
    {&declservice::iid::IDwcbxxDao, &declservice::DwcbxxDaoServiceClass},
    {&IPaymentDAO::IID, &declservice::PaymentDAOServiceClass},
    {&IPaymentMgr::IID, &declservice::PaymentMgrServiceClass},
};

// Levy voucher "P<nn>" has lines 1 and 2; each test pays its own vouchers.
json Arrear(int voucher, int line) {
  char yzpzxh[32];
  std::snprintf(yzpzxh, sizeof yzpzxh, "100132000000000001%02d", voucher);
  char uuid[32];
  std::snprintf(uuid, sizeof uuid, "Q00000000000000%03d%02d", voucher, line);
  return {{"yzpzxh", yzpzxh}, {"yzpzmxxh", std::to_string(line)}, {"zsuuid", uuid},
          {"qfje", line == 1 ? "1440.00" : "380.50"}, {"jkqx", "2026-12-15"}, {"hsjg", "32010000"},
          {"sbbm", ""}, {"sbjbjgDm", "32010000"}, {"skssqq", "2026-11-01"}, {"skssqz", "2026-11-30"},
          {"zsxmDm", "10212"}, {"zspmDm", "102121000"}, {"zszmDm", "102121001"}, {"yskmDm", "1020101"},
          {"ysfpblDm", "01"}, {"yjjcDm", "1"}, {"skgkDm", "3201000000"}, {"zsjgDm", kOffice}};
}

// Only the arrears of the demo seed are replaced, by 20 vouchers of two lines, 40 in all. The rest
// of the demo data stays, including the agreement that the Agreements test reads. A test that pays
// a voucher above 20 needs the loop extended first.
std::string TestSeed() {
  json seed = json::parse(TAuthorityPeer::DemoSeed());
  json arrears = json::array();
  for (int v = 1; v <= 20; ++v)
    for (int l = 1; l <= 2; ++l) arrears.push_back(Arrear(v, l));
  seed["arrears"] = arrears;
  return seed.dump();
}

// One database, peer and set of services serve the whole run. Rows stored by one test are still
// there for the next, which is why tests count by their own voucher or serial and not over a whole
// table.
class PaymentMgrEnvironment : public ::testing::Environment {
 public:
  // The order matters: the peer must exist before the declaration folder is copied, because the
  // copy takes its base URL, and the services must be registered before the payer object is
  // requested. A failed assertion leaves SetUp early, and TearDown copes with that because
  // deleting a null pointer does nothing.
  void SetUp() override {
    // The process id keeps parallel runs of the test program apart. The folder is removed first
    // because an aborted run with the same id may have left files behind.
    g_configDir = (fs::temp_directory_path() / ("dunwick_paymentmgr_config_" + std::to_string(::getpid()))).string();
    fs::remove_all(g_configDir);
    fs::create_directories(g_configDir);
    win::SetUserConfigDir(g_configDir);
    g_sandbox = new sorrel::testdb::TSorrelSandbox();
    ASSERT_TRUE(g_sandbox->ok()) << g_sandbox->error();
    sim::authority::TPeerConfig config;
    config.seedJson = TestSeed();
    g_peer = new TAuthorityPeer(config);
    g_peer->ExpectTransport(sim::authority::TTransportKind::WinInet);
    g_m7 = fs::path(g_sandbox->Folder()) / "M7";
    std::string error;
    ASSERT_TRUE(sorrel::testdb::CopyDeclarationFolder(CORVELL_STAGE_DIR, g_m7.string(), g_peer->BaseUrl(),
                                                      *win::Utf8ToGbk(R"({"xjxx":[],"hxxx":[]})"), error))
        << error;
    g_sandbox->Host()->SetSubAppPath("M7", g_m7.string() + "/");
    veyra::SetCurSubAppCode("M7");
    for (const TRow& row : kServices) baseservice::RegisterServiceClass(*row.iid, row.serviceClass);
    Ref<baseservice::IKjywrInfo> payer;
    baseservice::GetKjywrInfo(payer);
    payer->SetDJXH(kUnit);
    payer->SetKJYWRBM(kAgent);
    // This office comes back as swjgdm in the body of the voucher request, where
    // VouchersAreIssuedStoredAndVoided checks it. It differs from kOffice, which the arrears lines
    // carry.
    payer->SetZGSWJG("13201000000");
  }
  // Teardown runs from users to providers: the held service instances are released first, then
  // their classes are unregistered, and the peer and database go last. Deleting the sandbox
  // earlier would leave live services with a database that is gone.
  void TearDown() override {
    g_mgr.Reset();
    declservice::ResetDeclServiceGetters();
    baseservice::ResetServiceGetters();
    for (const TRow& row : kServices) baseservice::UnregisterServiceClass(*row.iid);
    veyra::SetCurSubAppCode("");
    delete g_peer;
    g_peer = nullptr;
    delete g_sandbox;
    g_sandbox = nullptr;
    win::SetUserConfigDir("");
    fs::remove_all(g_configDir);
  }
};
// GoogleTest takes ownership of the environment, so it is not deleted here. Registering it in a
// static initialiser puts it in place before main starts the tests.
const auto* g_env = ::testing::AddGlobalTestEnvironment(new PaymentMgrEnvironment());

// The check is an EXPECT because ASSERT macros need a function returning void. After a failure the
// reference may be empty, and callers use it without testing it.
Ref<sorrel::IDBObject> Db() {
  Ref<sorrel::IDBObject> db;
  Ref<sorrel::IPlatformManager> pm = g_sandbox->PlatformManager();
  EXPECT_TRUE(pm && pm->GetConnection("DunlinMainCon", db));
  return db;
}

// A failed assertion returns from this helper but not from the test that called it, so the test
// goes on after a failed statement with the failure already recorded.
void Exec(const std::string& sql, const sorrel::TDBValues& values = {}) {
  ASSERT_TRUE(Db()->ExecSQL(sql, values)) << sql << ": " << Db()->LastError();
}

// The query must name its result column v. A NULL comes back as the text NULL, which keeps it
// distinct from an empty string, and a query that can't be opened is recorded as a failure and
// gives an empty list.
std::vector<std::string> Column(const std::string& sql, const sorrel::TDBValues& values = {}) {
  std::vector<std::string> out;
  Ref<sorrel::IDBRecordSet> rows;
  EXPECT_TRUE(Db()->OpenQuery(sql, values, rows)) << sql << ": " << Db()->LastError();
  if (!rows) return out;
  Ref<sorrel::IDBFields> fields;
  rows->Fields(fields);
  Ref<sorrel::IDBField> v;
  // The field is fetched once before the loop and follows the cursor, so reading v after Next
  // gives the value of the new row.
  fields->FieldByName("v", v);
  for (; !rows->Eof(); rows->Next()) out.push_back(v->IsNull() ? "NULL" : v->AsString());
  return out;
}

// The rows of a batch serial or levy voucher in the processing table, of a levy voucher in
// the payment lines table.
size_t Rows(const std::string& table, const std::string& yblshOrVoucher) {
  // This table is searched by voucher alone, while the other branch binds the same value twice to
  // match either a serial or a voucher. Table names can't be bound as parameters, so the name is
  // joined into the statement and callers pass literals.
  if (table == "sb_fkjnxxb")
    return Column("select yzpzxh as v from sb_fkjnxxb where yzpzxh = ?", {yblshOrVoucher}).size();
  return Column("select yblsh as v from " + table + " where yblsh = ? or yzpzxh = ?",
                {yblshOrVoucher, yblshOrVoucher})
      .size();
}

// Every call returns the shared instance with its error text cleared. A test that reads the
// message after a call must hold on to one reference, since calling Mgr() again empties the text.
Ref<IPaymentMgr> Mgr() {
  Ref<IPaymentMgr> mgr;
  g_mgr.Get(mgr);
  mgr->SetErrorMsg("");
  return mgr;
}

Ref<IPaymentDAO> Dao() {
  Ref<IPaymentDAO> dao;
  declservice::GetPaymentDAO(dao);
  dao->SetErrorMsg("");
  return dao;
}

// The meaning of message depends on the kind: for Data scripts the tests pass the whole reply body
// in it as JSON text, for Error scripts the text that goes with the code. The tests pass 1000
// polls with NotReady so that the manager gives up waiting before an answer comes.
TCodeScript Script(TScriptKind kind, int polls = 0, std::string code = {}, std::string message = {},
                   std::string type = "ERROR") {
  TCodeScript s;
  s.kind = kind;
  s.polls = polls;
  s.code = std::move(code);
  s.message = std::move(message);
  s.type = std::move(type);
  return s;
}

using declservice::testing::TFakeProgress;

class PaymentMgrTest : public ::testing::Test {
 protected:
  // Clearing the received requests lets a test take front() of Bodies as its own first request.
  // The database is not cleared here.
  void SetUp() override {
    g_peer->ClearScripts();
    g_peer->SetProcessingQueries(0);
    g_peer->ClearReceived();
  }
  void TearDown() override { g_peer->ClearScripts(); }
};

// ---- Bodies ----

TEST(PaymentBodies, GroupsFollowFirstAppearanceThenTheRestReversed) {
  // The third line spells the voucher as a small a to show that grouping ignores case, and the
  // last amount holds a quotation mark to show that texts are escaped on output.
  const Ordered lines = Ordered::parse(R"([
    {"yzpzxh":"A","yzpzmxxh":"1","zsuuid":"a1","qfje":"1.00"},
    {"yzpzxh":"B","yzpzmxxh":"1","zsuuid":"b1","qfje":"2.00"},
    {"yzpzxh":"a","yzpzmxxh":"2","zsuuid":"a2","qfje":"3.00"},
    {"yzpzxh":"A","yzpzmxxh":"3","zsuuid":"a3","qfje":"4\"5"}])");
  const Ordered groups = declservice::payment::GroupLines(lines, "yzpzmxxhGridlb");
  const std::string text = groups.dump();
  EXPECT_EQ(text,
            R"([{"yzpzxh":"A","yzpzmxxhGridlb":[{"yzpzmxxh":"1","zsuuid":"a1","kkje":"1.00"},)"
            R"({"yzpzmxxh":"3","zsuuid":"a3","kkje":"4\"5"},{"yzpzmxxh":"2","zsuuid":"a2","kkje":"3.00"}]},)"
            R"({"yzpzxh":"B","yzpzmxxhGridlb":[{"yzpzmxxh":"1","zsuuid":"b1","kkje":"2.00"}]}])");
  EXPECT_EQ(json::parse(text)[0]["yzpzmxxhGridlb"][1]["kkje"], "4\"5");
}

TEST(PaymentBodies, SortThenGroupKeepsGroupsAndTheirOrder) {
  // The field n records the input position, so the final order can be read off directly as 3, 1,
  // 2, 4.
  Ordered lines = Ordered::parse(R"([
    {"yzpzxh":"X","jkqx":"2026-12-20","n":1},{"yzpzxh":"Y","jkqx":"2026-12-10","n":2},
    {"yzpzxh":"x","jkqx":"2026-12-05","n":3},{"yzpzxh":"Z","jkqx":"2026-12-10","n":4}])");
  // Sorting has to come before grouping. Done the other way round, the deadline sort would pull
  // the two X lines apart again, since Y and Z fall due between them. Y and Z share a deadline and
  // keep their input order.
  declservice::payment::SortByKey(lines, "jkqx");
  declservice::payment::GroupByKey(lines, "yzpzxh");
  std::vector<int> order;
  for (const auto& l : lines) order.push_back(l["n"]);
  // By deadline: 3 (x), 2 (Y) and 4 (Z) tie, 1 (X); then X's lines together behind 3.
  EXPECT_EQ(order[0], 3);
  EXPECT_EQ(order[1], 1);
  EXPECT_EQ(lines[2]["yzpzxh"], "Y");
  EXPECT_EQ(lines[3]["yzpzxh"], "Z");
}

TEST_F(PaymentMgrTest, PaymentBodyHoldsTheKeysInOrderAsTexts) {
  std::string lines = json::array({Arrear(20, 1)}).dump();
  ASSERT_EQ(Mgr()->SfyxJk(lines, kAgreement, nullptr, 100), 0) << Mgr()->GetErrorMsg();
  const std::vector<std::string> bodies = g_peer->Bodies("/dkdj/rw/0012");
  ASSERT_FALSE(bodies.empty());
  const json body = json::parse(bodies.front());
  const std::string yblsh = body["yblsh"];
  // The comparison is on raw text because parsing would lose the key order and hide whether it
  // changed. The serial is generated for the request, so it is first read from the body and then
  // put into the expected text.
  EXPECT_EQ(bodies.front(), R"({"yblsh":")" + yblsh + R"(","zzdjxh":"10113200000000000001","sfxyh":"32010000000000000001",)"
                                R"("yzpzxhGridlb":[{"yzpzxh":"10013200000000000120","yzpzmxxhGridlb":[)"
                                R"({"yzpzmxxh":"1","zsuuid":"Q0000000000000002001","kkje":"1440.00"}]}]})");
}

// ---- Arrears ----

class ArrearsTest : public PaymentMgrTest {
 protected:
  // The office list gives both the codes that are sent in the arrears request and the names used
  // in failure messages. Removing the dictionary file means that no resident items are filtered
  // unless a test writes the file itself.
  void SetUp() override {
    PaymentMgrTest::SetUp();
    Exec("delete from sb_dwcbjgxxb");
    Exec("delete from sb_jkcslsb");
    for (const auto& [code, name] : std::vector<std::pair<std::string, std::string>>{
             {"13201000100", "第一分局"}, {"13201000200", "第二分局"}, {"13201000300", "第三分局"}})
      Exec("insert into sb_dwcbjgxxb (djxh, swjgdm, zgswksDm, zgswksMc) values (?, ?, ?, ?)",
           {std::string(kUnit), code, code, name});
    fs::remove(g_m7 / "Dictionary" / "城乡居民品目代码.dat");
  }
  void TearDown() override {
    Exec("delete from sb_dwcbjgxxb");
    Exec("delete from sb_jkcslsb");
    fs::remove(g_m7 / "Dictionary" / "城乡居民品目代码.dat");
    PaymentMgrTest::TearDown();
  }
  void Answer(const json& list) {
    g_peer->AddScript("0014", Script(TScriptKind::Data, 0, "", json{{"qfxxList", list}}.dump()));
  }
  static json Office(const std::string& code, json lines) {
    return {{"zgswskfjdm", code}, {"code", "SUCCESS"}, {"message", ""}, {"qfxxMxList", std::move(lines)}};
  }
  static json Failed(const std::string& code, const std::string& message) {
    // The line list of a failed office is the four-letter text "null" and not a JSON null, so the
    // manager has to accept a string where it otherwise finds an array.
    return {{"zgswskfjdm", code}, {"code", "E101"}, {"message", message}, {"qfxxMxList", "null"}};
  }
};

// A partial failure still returns true: the lines of the two offices that answered are delivered
// and the error text serves as a notice. The spaces around the office's message are trimmed before
// it is joined in.
TEST_F(ArrearsTest, FailedOfficeIsNamedAndTheOthersDelivered) {
  Answer({Office("13201000100", {Arrear(1, 1)}), Failed("13201000200", " 暂停服务 "),
          Office("13201000300", {Arrear(2, 1)})});
  std::string lines;
  Ref<IPaymentMgr> mgr = Mgr();
  ASSERT_TRUE(mgr->GetQfxxLb(lines, nullptr, 100)) << mgr->GetErrorMsg();
  EXPECT_EQ(json::parse(lines).size(), 2u);
  EXPECT_EQ(mgr->GetErrorMsg(), "第二分局欠费信息获取失败，原因：暂停服务");
  // The body names every office of the unit.
  const json body = json::parse(g_peer->Bodies("/dkdj/rw/0014").front());
  EXPECT_EQ(body["zgswskfjdmList"], json({"13201000100", "13201000200", "13201000300"}));
}

TEST_F(ArrearsTest, MessagesOfOneOfficeAreJoinedOnce) {
  struct TCase {
    std::vector<std::string> messages;
    std::string expected;
  };
  // Equal messages of one office collapse into one, different ones are joined with 、, and an empty
  // one is reported as 未知.
  const TCase cases[] = {
      {{"暂停服务", "暂停服务"}, "第一分局欠费信息获取失败，原因：暂停服务"},
      {{"暂停服务", "系统维护"}, "第一分局欠费信息获取失败，原因：暂停服务、系统维护"},
      {{""}, "第一分局欠费信息获取失败，原因：未知"},
  };
  for (const TCase& c : cases) {
    json list = json::array();
    for (const std::string& m : c.messages) list.push_back(Failed("13201000100", m));
    // This code has no row in the office table, so the message falls back to the bare code. It
    // also shows that reports of different offices are separated by a line break.
    list.push_back(Failed("99999999999", "x"));
    Answer(list);
    std::string lines;
    Ref<IPaymentMgr> mgr = Mgr();
    ASSERT_TRUE(mgr->GetQfxxLb(lines, nullptr, 100));
    EXPECT_EQ(mgr->GetErrorMsg(), c.expected + "\r\n99999999999欠费信息获取失败，原因：x");
    // Even when no office delivers anything the call succeeds, and the output is an empty array,
    // not an empty text.
    EXPECT_EQ(lines, "[]");
  }
}

TEST_F(ArrearsTest, ResidentItemsDroppedProcessingLinesCarryTheirSerialSortedAndGrouped) {
  json resident = Arrear(3, 1);
  resident["zspmDm"] = "RESIDENT01";
  json late = Arrear(4, 1);
  late["jkqx"] = "2026-12-31";
  json early = Arrear(5, 1);
  early["jkqx"] = "2026-12-01";
  json early2 = Arrear(4, 2);
  early2["jkqx"] = "2026-12-02";
  // Deadlines in the order given are 12-31, 12-15 (the resident item), 12-01 and 12-02, so the
  // answer arrives unsorted and with voucher 4 split by other lines.
  const json answer = json::array({Office("13201000100", {late, resident, early, early2})});

  // Without the file every line stays.
  Answer(answer);
  std::string lines;
  ASSERT_TRUE(Mgr()->GetQfxxLb(lines, nullptr, 100));
  EXPECT_EQ(json::parse(lines).size(), 4u);

  fs::create_directories(g_m7 / "Dictionary");
  // The file holds the code in lower case while the line has RESIDENT01, so the match must ignore
  // case. The stream is a temporary that closes at the end of this statement, which puts the
  // content on disk before the next call reads it.
  std::ofstream(g_m7 / "Dictionary" / "城乡居民品目代码.dat") << "resident01\r\nOTHER\r\n";
  std::string batch = json::array({Arrear(5, 1)}).dump();
  json b = json::parse(batch);
  b[0]["yblsh"] = "SERIAL-5";
  ASSERT_TRUE(Dao()->SaveCsjkxx(b.dump(), 1));
  Answer(answer);
  ASSERT_TRUE(Mgr()->GetQfxxLb(lines, nullptr, 100)) << Mgr()->GetErrorMsg();
  const json got = json::parse(lines);
  ASSERT_EQ(got.size(), 3u);
  // By deadline: 5/1, then 4/2 with 4/1 grouped behind it.
  EXPECT_EQ(got[0]["yzpzxh"], Arrear(5, 1)["yzpzxh"]);
  EXPECT_EQ(got[0]["yblsh"], "SERIAL-5");
  EXPECT_EQ(got[1]["yzpzmxxh"], "2");
  EXPECT_EQ(got[2]["yzpzmxxh"], "1");
  EXPECT_EQ(got[2]["yzpzxh"], got[1]["yzpzxh"]);
  // A line that is in no batch gets no yblsh key at all, so a reader has to test for the key and
  // not for an empty value.
  EXPECT_FALSE(got[1].contains("yblsh"));
}

TEST_F(ArrearsTest, UnreadableProcessingTableIsAFailure) {
  Answer({Office("13201000100", {Arrear(1, 1)})});
  // Renaming the table makes the lookup of processing lines fail. Without that lookup a line
  // already being paid would look payable, so the whole call has to fail. The name is restored
  // before any check, and the caller's text must come back untouched.
  Exec("alter table sb_jkcslsb rename to sb_jkcslsb_away");
  std::string lines = "kept";
  Ref<IPaymentMgr> mgr = Mgr();
  const bool ok = mgr->GetQfxxLb(lines, nullptr, 100);
  Exec("alter table sb_jkcslsb_away rename to sb_jkcslsb");
  EXPECT_FALSE(ok);
  EXPECT_FALSE(mgr->GetErrorMsg().empty());
  EXPECT_EQ(lines, "kept");
}

TEST_F(ArrearsTest, UnreadableReplyIsReported) {
  // The reply arrives as a success but has no qfxxList. It must be reported as unreadable, not
  // taken for a unit without arrears.
  g_peer->AddScript("0014", Script(TScriptKind::Data, 0, "", R"({"other":1})"));
  std::string lines;
  Ref<IPaymentMgr> mgr = Mgr();
  EXPECT_FALSE(mgr->GetQfxxLb(lines, nullptr, 100));
  EXPECT_EQ(mgr->GetErrorMsg(), "反馈数据异常");
}

// ---- Payment by agreement ----

TEST_F(PaymentMgrTest, AnsweredPaymentStoresThePaidLinesAndNoBatch) {
  std::string lines = json::array({Arrear(6, 1), Arrear(6, 2)}).dump();
  // The lines text is both input and output: the manager writes the state, receipt number and
  // account into the lines that were submitted.
  Ref<IPaymentMgr> mgr = Mgr();
  ASSERT_EQ(mgr->SfyxJk(lines, kAgreement, nullptr, 100), 0) << mgr->GetErrorMsg();
  const json got = json::parse(lines);
  for (const json& line : got) {
    EXPECT_EQ(line["jkzt"], 3);
    EXPECT_FALSE(line["dzsphm"].get<std::string>().empty());
    EXPECT_EQ(line["jkzh"], "6222000000000000001");
  }
  const std::string yblsh = json::parse(g_peer->Bodies("/dkdj/rw/0012").front())["yblsh"];
  EXPECT_EQ(Rows("sb_jkcslsb", yblsh), 0u);
  std::string list;
  // The list also holds rows stored by other tests, so the loop counts just those of voucher 6.
  ASSERT_TRUE(mgr->GetData(R"({})", list, 0, 0)) << mgr->GetErrorMsg();
  int found = 0;
  for (const json& row : json::parse(list)) found += row["yzpzxh"] == Arrear(6, 1)["yzpzxh"];
  EXPECT_EQ(found, 2);
}

TEST_F(PaymentMgrTest, AnswerNamingNoneOfTheLinesFailsThem) {
  const json other = {{"kkfkLb", json::array({{{"kkfhdm", "000"}, {"dzsphm", "R1"},
                                               {"szmxLb", json::array({{{"yzpzxh", "OTHER"}, {"yzpzmxxh", "9"}}})}}})}};
  g_peer->AddScript("0012", Script(TScriptKind::Data, 0, "", other.dump()));
  std::string lines = json::array({Arrear(7, 1)}).dump();
  // The result 0 means that the authority answered, not that anything was paid. The outcome is in
  // the jkzt of the lines: 4 here, against 3 for the paid lines of voucher 6.
  ASSERT_EQ(Mgr()->SfyxJk(lines, kAgreement, nullptr, 100), 0);
  const json got = json::parse(lines);
  EXPECT_EQ(got[0]["jkzt"], 4);
  EXPECT_EQ(got[0]["kkfhmc"], "三方协议缴款失败，服务端反馈应征凭证序号、明细序号与提交的不一致。");
  EXPECT_EQ(Rows("sb_fkjnxxb", Arrear(7, 1)["yzpzxh"]), 0u);
  EXPECT_EQ(Rows("sb_jkcslsb", Arrear(7, 1)["yzpzxh"]), 0u);
}

TEST_F(PaymentMgrTest, StillProcessingKeepsTheBatchUntilTheResultQuery) {
  g_peer->AddScript("0012", Script(TScriptKind::NotReady, 1000));
  std::string lines = json::array({Arrear(8, 1), Arrear(9, 1)}).dump();
  Ref<IPaymentMgr> mgr = Mgr();
  // The result 1 means the payment is still open. The lines get the batch serial and the batch
  // stays in the processing table, but nothing is written to the payment lines yet.
  ASSERT_EQ(mgr->SfyxJk(lines, kAgreement, nullptr, 100), 1) << mgr->GetErrorMsg();
  const std::string yblsh = json::parse(g_peer->Bodies("/dkdj/rw/0012").front())["yblsh"];
  for (const json& line : json::parse(lines)) EXPECT_EQ(line["yblsh"], yblsh);
  EXPECT_EQ(Rows("sb_jkcslsb", yblsh), 2u);
  EXPECT_EQ(Column("select jkzt as v from sb_jkcslsb where yblsh = ?", {yblsh}), std::vector<std::string>(2, "1"));
  EXPECT_EQ(Rows("sb_fkjnxxb", Arrear(8, 1)["yzpzxh"]), 0u);

  std::string batches;
  mgr->GetJkcsls(true, batches);
  // The value starts as null, so the is_object check below fails if the serial is not in the list.
  // The search is needed because batches of other tests may be listed too.
  json batch;
  for (const json& b : json::parse(batches))
    if (b["yblsh"] == yblsh) batch = b;
  ASSERT_TRUE(batch.is_object()) << batches;

  // Still processing at the authority: the batch stays.
  g_peer->SetProcessingQueries(1);
  std::string message;
  ASSERT_TRUE(mgr->Jkjgcx(batch.dump(), message, nullptr, 100)) << mgr->GetErrorMsg();
  EXPECT_EQ(message, "应征凭证序号：" + Arrear(8, 1)["yzpzxh"].get<std::string>() + "，三方协议缴款仍在处理中。\r\n" +
                         "应征凭证序号：" + Arrear(9, 1)["yzpzxh"].get<std::string>() + "，三方协议缴款仍在处理中。\r\n");
  EXPECT_EQ(Rows("sb_jkcslsb", yblsh), 2u);

  // A refused query does not say the payment failed: the batch stays.
  g_peer->AddScript("0013", Script(TScriptKind::Error, 0, "E500", "内部错误"));
  EXPECT_FALSE(mgr->Jkjgcx(batch.dump(), message, nullptr, 100));
  // Searching backwards from position 0 can match only at the start, so this tests that the
  // message begins with the code. The text of the previous query must also be cleared, or a caller
  // would show an outdated result.
  EXPECT_EQ(mgr->GetErrorMsg().rfind("[E500]", 0), 0u) << mgr->GetErrorMsg();
  EXPECT_EQ(message, "");
  EXPECT_EQ(Rows("sb_jkcslsb", yblsh), 2u);

  // Answered: one voucher paid, the other refused (its line was paid meanwhile elsewhere).
  g_peer->SetProcessingQueries(0);
  // Code 000 settles voucher 8 as paid and 001 settles voucher 9 as refused, so one reply covers
  // both outcomes within a single batch.
  const json refused = {{"kkfkLb", json::array({
                                       {{"kkfhdm", "000"}, {"dzsphm", "R8"},
                                        {"szmxLb", json::array({{{"yzpzxh", Arrear(8, 1)["yzpzxh"]}, {"yzpzmxxh", "1"}}})}},
                                       {{"kkfhdm", "001"}, {"kkfhmc", "余额不足"},
                                        {"szmxLb", json::array({{{"yzpzxh", Arrear(9, 1)["yzpzxh"]}, {"yzpzmxxh", "1"}}})}},
                                   })}};
  g_peer->AddScript("0013", Script(TScriptKind::Data, 0, "", refused.dump()));
  ASSERT_TRUE(mgr->Jkjgcx(batch.dump(), message, nullptr, 100)) << mgr->GetErrorMsg();
  EXPECT_EQ(message, "应征凭证序号：" + Arrear(8, 1)["yzpzxh"].get<std::string>() +
                         "，三方协议缴款成功，请在【缴款记录】模块查看。\r\n" + "应征凭证序号：" +
                         Arrear(9, 1)["yzpzxh"].get<std::string>() + "，三方协议缴款失败，请重新进行缴款。\r\n");
  // Both outcomes are final, so the whole batch goes. Only voucher 8 leaves a payment line, which
  // frees voucher 9 to be paid again.
  EXPECT_EQ(Rows("sb_jkcslsb", yblsh), 0u);
  EXPECT_EQ(Column("select dzsphm as v from sb_fkjnxxb where yzpzxh = ?", {Arrear(8, 1)["yzpzxh"].get<std::string>()}),
            std::vector<std::string>{"R8"});
  EXPECT_EQ(Rows("sb_fkjnxxb", Arrear(9, 1)["yzpzxh"]), 0u);
}

TEST_F(PaymentMgrTest, RefusedOrLostPostLeavesNoBatch) {
  // An explicit refusal means that the authority did not take the payment. The batch recorded
  // before the post must be removed, or voucher 10 would go on counting as in processing.
  g_peer->AddScript("0012", Script(TScriptKind::Error, 0, "S0003", "拒绝"));
  std::string lines = json::array({Arrear(10, 1)}).dump();
  Ref<IPaymentMgr> mgr = Mgr();
  EXPECT_EQ(mgr->SfyxJk(lines, kAgreement, nullptr, 100), -1);
  EXPECT_FALSE(mgr->GetErrorMsg().empty());
  EXPECT_EQ(Rows("sb_jkcslsb", Arrear(10, 1)["yzpzxh"]), 0u);
}

TEST_F(PaymentMgrTest, BatchStoreFailureSendsNothing) {
  // The trigger rejects the batch insert, which comes before the post. If the batch can't be
  // recorded the request must not go out, because a payment taken by the authority would then have
  // no local trace.
  Exec("create trigger refuse_batch before insert on sb_jkcslsb begin select raise(abort, 'refused'); end");
  std::string lines = json::array({Arrear(11, 1)}).dump();
  Ref<IPaymentMgr> mgr = Mgr();
  const int32_t result = mgr->SfyxJk(lines, kAgreement, nullptr, 100);
  // The trigger is dropped before the first check because the database is shared: left in place,
  // it would make the batch insert of later payments fail as well.
  Exec("drop trigger refuse_batch");
  EXPECT_EQ(result, -1);
  EXPECT_FALSE(mgr->GetErrorMsg().empty());
  EXPECT_TRUE(g_peer->Bodies("/dkdj/rw/0012").empty());
}

TEST_F(PaymentMgrTest, AcceptedButNotStoredKeepsTheBatchForTheResultQuery) {
  // The second paid line is refused after the first went in: nothing of the two may stay.
  Exec("create trigger refuse_paid before insert on sb_fkjnxxb when new.yzpzmxxh = '2' "
       "begin select raise(abort, 'refused'); end");
  std::string lines = json::array({Arrear(12, 1), Arrear(12, 2)}).dump();
  Ref<IPaymentMgr> mgr = Mgr();
  const int32_t result = mgr->SfyxJk(lines, kAgreement, nullptr, 100);
  Exec("drop trigger refuse_paid");
  const std::string yblsh = json::parse(g_peer->Bodies("/dkdj/rw/0012").front())["yblsh"];
  EXPECT_EQ(result, -1);
  // The message must carry the serial and warn against submitting again, since the money may
  // already have been deducted. The result is -1 as for a refusal, so the text and the kept batch
  // are what set the two cases apart.
  EXPECT_EQ(mgr->GetErrorMsg().rfind("服务端已受理（业务流水号：" + yblsh + "），本地保存失败，请勿重复提交：", 0), 0u)
      << mgr->GetErrorMsg();
  ASSERT_EQ(Rows("sb_jkcslsb", yblsh), 2u);
  EXPECT_EQ(Rows("sb_fkjnxxb", Arrear(12, 1)["yzpzxh"]), 0u);

  std::string batches;
  mgr->GetJkcsls(true, batches);
  json batch;
  for (const json& b : json::parse(batches))
    if (b["yblsh"] == yblsh) batch = b;
  std::string message;
  // With the trigger gone, the result query completes what the payment could not: it stores both
  // lines and then removes the batch.
  ASSERT_TRUE(mgr->Jkjgcx(batch.dump(), message, nullptr, 100)) << mgr->GetErrorMsg();
  EXPECT_NE(message.find("三方协议缴款成功"), std::string::npos);
  EXPECT_EQ(Rows("sb_jkcslsb", yblsh), 0u);
  EXPECT_EQ(Rows("sb_fkjnxxb", Arrear(12, 1)["yzpzxh"]), 2u);
}

TEST_F(PaymentMgrTest, StalledPostHasTheBatchOnRecordMeanwhile) {
  Ref<baseservice::INetCommIntf> comm;
  baseservice::GetNetComm(comm);
  // The timeout can't be reached through the interface, so the test casts to the concrete class.
  // The one-second limit keeps the stalled requests short.
  auto* obj = dynamic_cast<baseservice::TNetCommObj*>(comm.get());
  ASSERT_NE(obj, nullptr);
  obj->Http()->SetTimeout(1);
  obj->Http()->UseConfiguredTimeout();
  // The post and every poll or retry stall.
  for (int i = 0; i < 8; ++i) g_peer->AddScript("0012", Script(TScriptKind::Stall));
  const std::string yzpzxh = Arrear(13, 1)["yzpzxh"];
  std::atomic<bool> done{false};
  std::atomic<bool> seen{false};
  // The reader looks at the processing table while SfyxJk is blocked in the main thread. No fatal
  // assertion may stand between here and join, because leaving the scope with a joinable thread
  // terminates the process.
  std::thread reader([&] {
    Ref<sorrel::IDBObject> db;
    Ref<sorrel::IPlatformManager> pm = g_sandbox->PlatformManager();
    if (!pm || !pm->GetConnection("DunlinMainCon", db)) return;
    while (!done && !seen) {
      Ref<sorrel::IDBRecordSet> rows;
      if (db->OpenQuery("select yblsh from sb_jkcslsb where yzpzxh = ?", {yzpzxh}, rows) && rows && !rows->Eof())
        seen = true;
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  std::string lines = json::array({Arrear(13, 1)}).dump();
  Ref<IPaymentMgr> mgr = Mgr();
  const int32_t result = mgr->SfyxJk(lines, kAgreement, nullptr, 100);
  // Setting the flag before join ends the reader's loop even if it has not seen the row. Otherwise
  // a failing test would hang.
  done = true;
  reader.join();
  // The network object is shared, so the short timeout would carry over to later tests if it were
  // not raised again.
  obj->Http()->SetTimeout(60);
  obj->Http()->UseConfiguredTimeout();
  EXPECT_TRUE(seen);
  EXPECT_EQ(result, -1);
  EXPECT_FALSE(mgr->GetErrorMsg().empty());
  EXPECT_EQ(Rows("sb_jkcslsb", yzpzxh), 0u);
}

// ---- Bank-side vouchers ----

TEST_F(PaymentMgrTest, VouchersAreIssuedStoredAndVoided) {
  // This line has a uuid and a voucher that the peer's seed lacks, so one request contains both
  // lines that can be issued and one that can't.
  json unknown = Arrear(14, 1);
  unknown["zsuuid"] = "NO-SUCH-LINE";
  unknown["yzpzxh"] = "NO-SUCH-VOUCHER";
  std::string lines = json::array({Arrear(15, 1), Arrear(15, 2), unknown}).dump();
  Ref<IPaymentMgr> mgr = Mgr();
  // The result is 0 although one line fails, because the request as a whole was answered. The
  // line's dyzt tells them apart: 1 for issued and 2 for failed.
  ASSERT_EQ(mgr->PrintJkpz(lines, nullptr, 100), 0) << mgr->GetErrorMsg();
  const json got = json::parse(lines);
  EXPECT_EQ(got[0]["dyzt"], 1);
  EXPECT_EQ(got[0]["zsjgDm"], kOffice);
  EXPECT_EQ(got[0]["jkqx"], "2026-12-15");
  EXPECT_FALSE(got[0]["dzsphm"].get<std::string>().empty());
  EXPECT_EQ(got[1]["dyzt"], 1);
  EXPECT_EQ(got[2]["dyzt"], 2);
  const std::string yzpzxh = Arrear(15, 1)["yzpzxh"];
  // The joined text reads jkzt 0, dyzt 1, jkfs 3: the voucher is issued but not yet paid. Two
  // equal entries show that both lines of voucher 15 were stored.
  EXPECT_EQ(Column("select jkzt || '/' || dyzt || '/' || jkfs as v from sb_fkjnxxb where yzpzxh = ?", {yzpzxh}),
            std::vector<std::string>(2, "0/1/3"));
  EXPECT_EQ(Rows("sb_fkjnxxb", "NO-SUCH-VOUCHER"), 0u);
  const json body = json::parse(g_peer->Bodies("/dkdj/rw/0016").front());
  EXPECT_EQ(body["swjgdm"], "13201000000");
  // Three lines were submitted but the body has two entries, because the request lists vouchers
  // and both lines of voucher 15 share one.
  EXPECT_EQ(body["mxlb"].size(), 2u);

  std::string voucher = got[0].dump();
  // A single line is passed, but voiding works on the whole voucher: both stored rows go to dyzt
  // 3. A second attempt finds no voucher left to void and is refused.
  ASSERT_TRUE(mgr->JkpzZf(voucher, nullptr, 100)) << mgr->GetErrorMsg();
  EXPECT_EQ(Column("select dyzt as v from sb_fkjnxxb where yzpzxh = ?", {yzpzxh}), std::vector<std::string>(2, "3"));
  EXPECT_FALSE(mgr->JkpzZf(voucher, nullptr, 100));
  EXPECT_EQ(mgr->GetErrorMsg(), "缴款凭证不存在或已作废");
}

TEST_F(PaymentMgrTest, VoucherRequestStillProcessingIsSettledByItsResultQuery) {
  g_peer->AddScript("0016", Script(TScriptKind::NotReady, 1000));
  std::string lines = json::array({Arrear(16, 1)}).dump();
  Ref<IPaymentMgr> mgr = Mgr();
  ASSERT_EQ(mgr->PrintJkpz(lines, nullptr, 100), 1) << mgr->GetErrorMsg();
  const std::string yblsh = json::parse(lines)[0]["yblsh"];
  // A batch of voucher requests is marked by dyzt 4 in the same processing table that payments
  // use. It is settled through GetJkpzdyfk, where payment batches go through Jkjgcx.
  EXPECT_EQ(Column("select dyzt as v from sb_jkcslsb where yblsh = ?", {yblsh}), std::vector<std::string>{"4"});
  std::string batches;
  mgr->GetJkcsls(true, batches);
  json batch;
  for (const json& b : json::parse(batches))
    if (b["yblsh"] == yblsh) batch = b;
  std::string message;
  ASSERT_TRUE(mgr->GetJkpzdyfk(batch.dump(), message, nullptr, 100)) << mgr->GetErrorMsg();
  EXPECT_EQ(message, "应征凭证序号：" + Arrear(16, 1)["yzpzxh"].get<std::string>() +
                         "，银行端缴款凭证开具成功，请在【银行端缴款凭证】模块打印凭证。\r\n");
  EXPECT_EQ(Rows("sb_jkcslsb", yblsh), 0u);
  EXPECT_EQ(Column("select dyzt as v from sb_fkjnxxb where yzpzxh = ?", {Arrear(16, 1)["yzpzxh"].get<std::string>()}),
            std::vector<std::string>{"1"});
}

// ---- Deduction state ----

TEST_F(PaymentMgrTest, DeductionResultGivesTheState) {
  const std::string yzpzxh = "KKJG-1";
  // The row is inserted directly because UpdateKkjg changes a stored payment line, and this
  // voucher number is not among the seeded arrears.
  Exec("insert into sb_fkjnxxb (djxh, yzpzxh, jkzt) values (?, ?, 1)", {std::string(kUnit), yzpzxh});
  struct TCase {
    const char* result;
    bool ok;
    const char* state;
  };
  // Nothing left to pay gives 3. An open amount with part already paid gives 2, as for 5 and 1,
  // and texts count as numbers. An open amount with nothing paid, or a negative one, gives 0. If
  // wjkje is absent, null or not a number, the call fails, and the state in that row is not
  // compared.
  const TCase cases[] = {
      {R"({"wjkje":0,"yjkje":0})", true, "3"},     {R"({"wjkje":"5","yjkje":"1"})", true, "2"},
      {R"({"wjkje":5,"yjkje":0})", true, "0"},     {R"({"wjkje":-1,"yjkje":3})", true, "0"},
      {R"({"yjkje":3})", false, "0"},              {R"({"wjkje":null})", false, "0"},
      {R"({"wjkje":"abc"})", false, "0"},          {"", false, "0"},
  };
  for (const TCase& c : cases) {
    // The state goes back to 1 before each case. No successful case expects 1, so finding it
    // afterwards proves that a failed call wrote nothing.
    Exec("update sb_fkjnxxb set jkzt = 1 where yzpzxh = ?", {yzpzxh});
    Ref<IPaymentMgr> mgr = Mgr();
    EXPECT_EQ(mgr->UpdateKkjg(yzpzxh, c.result), c.ok) << c.result;
    if (c.ok) {
      EXPECT_EQ(Column("select jkzt as v from sb_fkjnxxb where yzpzxh = ?", {yzpzxh}).at(0), c.state) << c.result;
    } else {
      EXPECT_EQ(mgr->GetErrorMsg(), "扣款结果对象为空") << c.result;
      EXPECT_EQ(Column("select jkzt as v from sb_fkjnxxb where yzpzxh = ?", {yzpzxh}).at(0), "1") << c.result;
    }
  }
  std::string reply;
  Ref<IPaymentMgr> mgr = Mgr();
  ASSERT_TRUE(mgr->Kkqkcx(Arrear(17, 1)["yzpzxh"].get<std::string>(), reply, nullptr, 100)) << mgr->GetErrorMsg();
  // The reply must hold wjkje, the field without which UpdateKkjg rejects a result.
  EXPECT_TRUE(json::parse(reply).contains("wjkje")) << reply;
}

TEST_F(PaymentMgrTest, Agreements) {
  std::string reply;
  Ref<IPaymentMgr> mgr = Mgr();
  ASSERT_TRUE(mgr->GetSfxyLb(reply, nullptr, 100)) << mgr->GetErrorMsg();
  // The number is the one in kAgreement, so the agreement used by the payment tests is one the
  // peer really offers.
  EXPECT_EQ(json::parse(reply)[0]["sfxyh"], "32010000000000000001");
}

}  // namespace

namespace {

// Shares of max in whole units: 15 before, up to 70 while posting, 15 after.
TEST_F(PaymentMgrTest, PaymentAndResultQuerySpendTheirShares) {
  std::string lines = json::array({Arrear(18, 1)}).dump();
  TFakeProgress progress;
  ASSERT_EQ(Mgr()->SfyxJk(lines, kAgreement, &progress, 50), 0);
  ASSERT_GE(progress.positions.size(), 2u);
  // With a max of 50 the shares are rounded down: 15 percent is 7.5 and gives 7, and 70 percent is
  // 35, so posting may reach 42 at most. The last step adds another 7. The size check above keeps
  // the index of the last but one position from wrapping below zero.
  EXPECT_EQ(progress.positions.front(), 7);
  EXPECT_LE(progress.positions[progress.positions.size() - 2], 42);
  EXPECT_EQ(progress.positions.back(), progress.positions[progress.positions.size() - 2] + 7);

  // A refused result query still spends the after share.
  g_peer->AddScript("0013", Script(TScriptKind::Error, 0, "E500", "内部错误"));
  TFakeProgress query;
  std::string message;
  // The serial NONE and the empty line list are enough here, since the scripted error ends the
  // query and only the progress matters. With a max of 100 the first and last shares are exactly
  // 15.
  EXPECT_FALSE(Mgr()->Jkjgcx(json{{"yblsh", "NONE"}, {"jkfs", 1}, {"mxlb", json::array()}}.dump(), message, &query, 100));
  ASSERT_GE(query.positions.size(), 2u);
  EXPECT_EQ(query.positions.front(), 15);
  EXPECT_EQ(query.positions.back(), query.positions[query.positions.size() - 2] + 15);
}

}  // namespace
