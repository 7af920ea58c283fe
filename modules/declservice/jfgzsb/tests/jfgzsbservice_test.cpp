// The contribution-wage declaration service against the authority peer through the real
// network component: an employer with two tax offices and an employee insured at both,
// stored locally through the staff and registration objects. Submission per office, the
// workbook import with its marks, and the two exports, on workbooks written through the
// workbook component from the installation's templates.
#include <unistd.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <pugixml.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "authority/peer.h"
#include "baseservice/dictionaries.h"
#include "baseservice/kjywrinfo.h"
#include "baseservice/netcommobj.h"
#include "baseservice/runtime.h"
#include "baseservice/services.h"
#include "baseservice/sysdiffer.h"
#include "declservice/dictmgrimpl.h"
#include "declservice/employeedaoimpl.h"
#include "declservice/getters.h"
#include "declservice/iids.h"
#include "declservice/jfgzsb.h"
#include "declservice/jfgzsbdaoimpl.h"
#include "declservice/jfgzsbjldaoimpl.h"
#include "declservice/jfgzsbserviceimpl.h"
#include "declservice/companyimpl.h"
#include "declservice/sysparamimpl.h"
#include "declservice/testing/authoritybed.h"
#include "win/paths.h"
#include "win/values.h"
#include "workbook/workbook.h"

namespace {

namespace fs = std::filesystem;
using declservice::IJfgzsbService;
using declservice::TJfgzsbEntity;
using declservice::TJfgzsbxzEntity;
using declservice::TOwningList;
using nlohmann::json;
using sim::authority::TAuthorityPeer;
using sorrel::Ref;

// The employer number is the key of the local tables and of the service calls here; SetUp also
// sets it as the payer's DJXH.
constexpr const char* kUnit = "10113200000000000001";  // the peer's demo employer
constexpr const char* kAgent = "91320100MA00000001";
// Office A is the payer's own office, the default for a registration that names none, and the one
// whose rule file is loaded. Office B comes in through TestSeed.
constexpr const char* kOfficeA = "13201000000";
constexpr const char* kOfficeB = "13202000000";
constexpr const char* kZhang = "20113200000000000011";  // insured at both offices
constexpr const char* kLi = "20113200000000000012";     // office B
constexpr const char* kWang = "20113200000000000013";   // office A
// The text the service must show for E100. The scripted refusals send a different text with the
// same code, so an expected "[E100]申报数据校验未通过" proves that the text came from this table and not
// from the peer's answer.
const char* kMessages = R"({"xjxx":[{"code":"E100","message":"申报数据校验未通过"}],"hxxx":[]})";

// Both pointers are borrowed from g_bed: the environment sets them after the bed is up and clears
// them after it is torn down. The helpers below use them without a check, so they may run inside
// tests only.
sorrel::testdb::TSorrelSandbox* g_sandbox = nullptr;
TAuthorityPeer* g_peer = nullptr;
declservice::testing::TAuthorityBed g_bed;
fs::path g_m7;
// One getter for the whole run, so the tests share the service it hands out. It is reset before
// the bed goes down.
baseservice::TSingletonGetter<IJfgzsbService> g_service{"创建接口失败！"};
// The dictionary clock reads this variable, so a test can move the declaration period without
// moving the staff and service clocks, which stay at January 2026.
win::TDateTime g_dictNow = 0;

win::TDateTime January2026() { return win::EncodeDate(2026, 1, 15); }
win::TDateTime DictNow() { return g_dictNow; }

struct TRow {
  const sorrel::TGUID* iid;
  const sorrel::ServiceClass* serviceClass;
};
// Interface and implementation pairs that the environment passes to the bed. These are the real
// classes, so a test runs through the data access objects and the network component down to the
// database and the peer.
const TRow kServices[] = {
    {&baseservice::ISysDiffer::IID, &baseservice::SysDifferServiceClass},
    {&baseservice::IMessageConvert::IID, &baseservice::MessageConvertServiceClass},
    {&baseservice::IKjywrInfo::IID, &baseservice::KjywrInfoServiceClass},
    {&baseservice::INetCommIntf::IID, &baseservice::NetCommServiceClass},
    {&declservice::iid::ISysParamIntf, &declservice::SysParamServiceClass},
    {&declservice::iid::ISysParamDao, &declservice::SysParamDaoServiceClass},
    {&declservice::iid::IEmployeeDao, &declservice::EmployeeDaoServiceClass},
    {&declservice::iid::IDwcbxxDao, &declservice::DwcbxxDaoServiceClass},
    {&declservice::iid::IDictMgr, &declservice::DictMgrServiceClass},
    {&declservice::iid::IJfgzsbDao, &declservice::JfgzsbDaoServiceClass},
    {&declservice::iid::IJfgzsbjlDao, &declservice::JfgzsbjlDaoServiceClass},
    {&declservice::iid::IJfgzsbService, &declservice::JfgzsbServiceClass},
};

// The demo employer with a second tax office: its second registration belongs to office B,
// Zhang is insured under both registrations, Li under the second only.
json TestSeed() {
  // The peer and the local tables are both filled from this seed, so registrations, employees and
  // items agree on the two sides. The totals and item codes expected below depend on the changes
  // made here.
  json seed = json::parse(TAuthorityPeer::DemoSeed());
  seed["registrations"][1]["zgswjgDm"] = kOfficeB;
  // This reference stays valid through the loop because the loop changes the employees and leaves
  // the registrations array alone.
  const json& second = seed["registrations"][1];
  for (json& e : seed["employees"]) {
    if (e["djxh"] == kZhang) {
      // A copy, so the changes for office B leave the first registration as it is. Zhang ends with
      // three items at office A and the single item C0000000119 with wage 6200.00 at office B.
      json r = e["registrations"][0];
      r["sbjbjgDm"] = second["sbjbjgDm"];
      r["dwsbbm"] = second["dwsbbm"];
      r["items"] = json::array({r["items"][0]});
      r["items"][0]["cbxzId"] = "C0000000119";
      r["items"][0]["jfgz"] = "6200.00";
      e["registrations"].push_back(r);
    } else if (e["djxh"] == kLi) {
      e["registrations"][0]["sbjbjgDm"] = second["sbjbjgDm"];
      e["registrations"][0]["dwsbbm"] = second["dwsbbm"];
    }
  }
  // The annual period of office A: January to March of the dictionary clock's year.
  seed["rules"]["jfjsfwGz"]["gzLb"] = json::array({{{"swjgdm", kOfficeA}, {"kssbyf", "01"}, {"sbsc", "3"}}});
  return seed;
}

// The text goes in as it is, without escaping, so callers must pass values free of markup
// characters.
std::string El(const std::string& name, const std::string& text) { return "<" + name + ">" + text + "</" + name + ">"; }

// The seed's registrations and staff in the local tables, as the downloads store them.
void StoreSeed(const json& seed) {
  // A registration without zgswjgDm is stored under office A; the second one carries office B from
  // TestSeed.
  json records = json::array();
  for (const json& r : seed["registrations"])
    records.push_back({{"zgswjgDm", r.value("zgswjgDm", std::string(kOfficeA))},
                       {"sbjbjgDm", r["sbjbjgDm"]},
                       {"dwsbbm", r["dwsbbm"]},
                       {"yxbz", r["yxbz"]},
                       {"cbxzlb", json::array()}});
  Ref<declservice::IDwcbxxDao> registrations;
  declservice::GetDwcbxxDao(registrations);
  std::string error;
  // ASSERT_TRUE leaves with a bare return, which is why this function and the other helpers that
  // assert return void.
  ASSERT_TRUE(registrations->commitData(records.dump(), error, kUnit)) << error;

  std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><taxML>" + El("gxsj", "G") + El("maxid", "M") +
                  "<ygDjxxList>";
  for (const json& e : seed["employees"]) {
    x += "<ygDjxx>";
    // A key missing from the seed still gives an element, with empty text.
    for (const char* key : {"djxh", "jfrsbh", "xm", "sfzjlx", "sfzjhm", "gjDm", "csrq", "sex"})
      x += El(key, e.value(key, ""));
    x += "<ygCbxxList>";
    // One ygCbxx for each registration, so Zhang gets two. This is what later splits his
    // declaration over two offices.
    for (const json& r : e["registrations"]) {
      x += "<ygCbxx>" + El("sbjbjgDm", r["sbjbjgDm"]) + El("dwsbbm", r["dwsbbm"]) + El("ygsbbm", r["ygsbbm"]) +
           "<ygCbxzList>";
      for (const json& i : r["items"]) {
        x += "<ygCbxz>";
        for (const char* key : {"cbxzId", "zsxmDm", "zspmDm", "zszmDm", "jfgz", "ksjfyf", "tzjfyf", "yxbz"})
          x += El(key, i.value(key, ""));
        x += "</ygCbxz>";
      }
      x += "</ygCbxzList></ygCbxx>";
    }
    x += "</ygCbxxList></ygDjxx>";
  }
  x += "</ygDjxxList></taxML>";
  Ref<declservice::IEmployeeDao> staff;
  declservice::GetEmployeeDao(staff);
  int32_t added = 0, changed = 0;
  ASSERT_TRUE(staff->addOrUpdateYgcbxx(kUnit, x, added, changed, error, true)) << error;
  staff->UpdateRyJfgz(kUnit);
}

class JfgzsbServiceEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // The environment is set up once before the first test, so the peer keeps this seed for the
    // whole run, while the fixture refills the local tables before each test.
    sim::authority::TPeerConfig config;
    const json seed = TestSeed();
    config.seedJson = seed.dump();
    std::string error;
    ASSERT_TRUE(g_bed.SetUp("dunwick_jfgzsbservice", declservice::testing::ServiceRows(kServices), kMessages, config,
                            error))
        << error;
    // The bed creates these objects, so they can be taken over only after its SetUp has succeeded.
    g_sandbox = g_bed.sandbox;
    g_peer = g_bed.peer;
    g_m7 = g_bed.m7;
    g_dictNow = January2026();
    // Fixed clocks keep the tests independent of the day they run on. January lies inside office
    // A's annual period of January to March, so annual imports pass unless a test moves the
    // dictionary clock.
    declservice::SetJfgzsbClock(&January2026);
    declservice::SetEmployeeClock(&January2026);
    declservice::SetDictClock(&DictNow);
    // The seed's rules as office A's rule file: ID types, insurance items, periods.
    fs::create_directories(g_m7 / "Dictionary");
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // on disk before LoadGzwj reads it.
    std::ofstream(g_m7 / "Dictionary" / (std::string(kOfficeA) + "_规则文件.dat"), std::ios::binary)
        << seed["rules"].dump();
    Ref<declservice::IDictMgr> dicts;
    declservice::GetDictMgr(dicts);
    dicts->LoadGzwj(kOfficeA);
  }
  void TearDown() override {
    // The cached service is released first, while the runtime and database behind it still exist.
    g_service.Reset();
    declservice::SetJfgzsbClock(nullptr);
    declservice::SetEmployeeClock(nullptr);
    declservice::SetDictClock(nullptr);
    g_bed.TearDown();
    g_sandbox = nullptr;
    g_peer = nullptr;
  }
};
// The registration has to happen before the tests are started, so it runs as the initializer of a
// variable that is otherwise not read. The test framework takes ownership of the environment.
const auto* g_env = ::testing::AddGlobalTestEnvironment(new JfgzsbServiceEnvironment());

// ---- Helpers ----

Ref<sorrel::IDBObject> Db() {
  // EXPECT_TRUE is used because this function returns a value, which the ASSERT macros do not
  // allow.
  Ref<sorrel::IDBObject> db;
  Ref<sorrel::IPlatformManager> pm = g_sandbox->PlatformManager();
  EXPECT_TRUE(pm && pm->GetConnection("DunlinMainCon", db));
  return db;
}

// Values are bound to the question marks of the statement in order. A failure stops this helper
// and is reported with the SQL and the database's text.
void Exec(const std::string& sql, const sorrel::TDBValues& values = {}) {
  ASSERT_TRUE(Db()->ExecSQL(sql, values)) << sql << ": " << Db()->LastError();
}

// The column "v" of every row as text.
std::vector<std::string> Column(const std::string& sql, const sorrel::TDBValues& values = {}) {
  std::vector<std::string> out;
  Ref<sorrel::IDBRecordSet> rows;
  EXPECT_TRUE(Db()->OpenQuery(sql, values, rows)) << sql << ": " << Db()->LastError();
  // A failed query has already been reported as a test failure; the caller gets an empty list.
  if (!rows) return out;
  Ref<sorrel::IDBFields> fields;
  rows->Fields(fields);
  Ref<sorrel::IDBField> v;
  // The field is looked up once and read again after each Next, as it follows the current row. The
  // query must name its result column v.
  fields->FieldByName("v", v);
  for (; !rows->Eof(); rows->Next()) out.push_back(v->AsString());
  return out;
}

// The at(0) call throws if the query gave no row, which fails the test instead of reading past the
// end.
int Count(const std::string& table) { return std::stoi(Column("select count(*) as v from " + table).at(0)); }

// The pending rows as "rydjxh@swjgdm xjfgz sxny: cbxzId=xjfgz/sxny ...", sorted.
std::vector<std::string> Pending() {
  // Amounts are printed with two decimals, so 8000 reads as 8000.00. The coalesce keeps a row
  // without items visible with an empty list; a null there would blank the whole text. An empty
  // month leaves nothing between the space and the colon.
  std::vector<std::string> out = Column(
      "select a.rydjxh || '@' || a.swjgdm || ' ' || printf('%.2f', a.xjfgz) || ' ' || a.sxny || ':' || "
      "coalesce((select group_concat(x.cbxzId || '=' || printf('%.2f', x.xjfgz) || '/' || x.sxny, ' ') from "
      "sb_jfgzsbxzb x where x.zbID = a.id), '') as v from sb_jfgzsbb a");
  std::sort(out.begin(), out.end());
  return out;
}

std::string LogText() {
  // The file name takes the real current day from win::Now, not the fixed January clock.
  std::ifstream in(win::InstallDir() + "/Log/Sorrel_" + win::FormatDateTime("yyyymmdd", win::Now()) + ".log",
                   std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Raw bytes, so a comparison also notices a file that was saved again with the same cell contents.
std::string ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

Ref<IJfgzsbService> Service() {
  Ref<IJfgzsbService> service;
  g_service.Get(service);
  return service;
}

// A wage declaration the peer received: its serial and the document of its data.
struct TSent {
  // The code tells the two declarations apart: annual submissions arrive as 0004-01 and daily ones
  // as 0004-02.
  std::string code;
  std::string yblsh;
  std::string document;
};
std::vector<TSent> Sent() {
  // The peer also records other requests, so they are filtered by route. The rest stay in order of
  // arrival, with refused requests included.
  std::vector<TSent> out;
  for (const sim::authority::TReceived& r : g_peer->Received()) {
    std::string code;
    bool poll = false;
    if (!g_peer->RouteOf(r.path, code, poll) || (code != "0004-01" && code != "0004-02")) continue;
    // The decoding order is fixed: the body is GBK and must become UTF-8 before it is parsed as
    // JSON, and its data field is Base64 over gzip over the XML document.
    const json body = json::parse(*win::GbkToUtf8(r.plainBody));
    out.push_back({code, body.value("yblsh", ""),
                   TAuthorityPeer::GunzipBytes(TAuthorityPeer::Base64Decode(body.value("data", "")))});
  }
  return out;
}

std::string OfficeOf(const std::string& document) {
  pugi::xml_document doc;
  // The head is found by its zgswjgDm child and not by its own name, so the function does not
  // depend on the kind of document. A document without such a child gives an empty text.
  doc.load_string(document.c_str());
  for (pugi::xml_node head : doc.document_element().children())
    if (head.child("zgswjgDm")) return head.child("zgswjgDm").text().as_string();
  return {};
}

class JfgzsbServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    // Each test starts from empty tables, a peer without scripts or recorded requests, and the
    // January dictionary clock, so the counts and serials it checks are its own.
    ASSERT_TRUE(g_sandbox->ClearTables(error)) << error;
    // A test that stopped early may have left its trigger behind, and it would refuse inserts in
    // this test.
    Exec("drop trigger if exists refuse");
    g_peer->ClearScripts();
    g_peer->ClearReceived();
    g_dictNow = January2026();
    Ref<baseservice::IKjywrInfo> payer;
    baseservice::GetKjywrInfo(payer);
    // The payer's data is held by a shared object. The exports must show kAgent as the employer's
    // code in their second row.
    payer->SetDJXH(kUnit);
    payer->SetKJYWRBM(kAgent);
    payer->SetZGSWJG(kOfficeA);
    StoreSeed(TestSeed());
    service = Service();
    ASSERT_TRUE(service);
    // The process id keeps the files of test programs running at the same time apart.
    dir = fs::temp_directory_path() / ("dunwick_jfgzsbservice_" + std::to_string(::getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override {
    // The trigger lives in the shared database and would outlast the test.
    Exec("drop trigger if exists refuse");
    fs::remove_all(dir);
  }

  // The pending declaration of all insured employees, with the wage (and month) set.
  void FillPending(int32_t sbtype, int32_t sbly, const std::string& wage = "7000", const std::string& sxny = "") {
    std::string error;
    // Clearing first makes the helper repeatable: a second call rebuilds the full declaration even
    // if part of the earlier one is still pending.
    service->clearData(kUnit, sbtype, sbly, "");
    ASSERT_TRUE(service->addZczg(kUnit, sbtype, sbly, error, "")) << error;
    TOwningList<TJfgzsbEntity> rows;
    // addZczg creates the rows, getData reads them back, and the changed rows go through
    // updateData. The declaration is therefore built by the service's own calls and not by direct
    // SQL.
    ASSERT_TRUE(service->getData(kUnit, sbtype, sbly, rows, error, -1, 0, "", "", "", "")) << error;
    for (auto& row : rows) {
      // The parse result is used without a check, so the wage must be a valid amount.
      row->xjfgz = *win::Currency::Parse(wage);
      row->sxny = sxny;
    }
    ASSERT_TRUE(service->updateData(sbly, rows, error)) << error;
  }

  // The tax offices of the pending declaration in the order they are submitted.
  std::vector<std::string> Offices(int32_t sbtype, int32_t sbly) {
    // Asking the data access object gives the real submission order, so a test can tell which
    // office meets the first scripted answer.
    Ref<declservice::IJfgzsbDao> dao;
    declservice::GetJfgzsbDao(dao);
    std::vector<std::string> offices;
    std::string error;
    EXPECT_TRUE(dao->getDsbSwjg(kUnit, sbtype, sbly, offices, error)) << error;
    return offices;
  }

  int PendingAt(const std::string& office) {
    return std::stoi(Column("select count(*) as v from sb_jfgzsbb where swjgdm = ?", {office}).at(0));
  }

  Ref<IJfgzsbService> service;
  fs::path dir;
};

// ---- Submission ----

TEST_F(JfgzsbServiceTest, BothOfficesAcceptedGiveTwoRequestsAndTwoRecords) {
  FillPending(0, 0);
  // The counters start at -1 and the text at "x" to prove that the call sets all three itself.
  int32_t total = -1, submitted = -1;
  std::string error = "x";
  EXPECT_TRUE(service->submitData(kUnit, 0, 0, total, submitted, error));
  EXPECT_EQ(error, "");
  EXPECT_EQ(total, 4);  // Zhang at A and B, Wang at A, Li at B
  EXPECT_EQ(submitted, 4);
  const std::vector<TSent> sent = Sent();
  ASSERT_EQ(sent.size(), 2u);
  std::vector<std::string> offices;
  for (const TSent& s : sent) {
    EXPECT_EQ(s.code, "0004-01");
    // An annual document carries no month.
    EXPECT_EQ(s.document.find("<sxny>"), std::string::npos) << s.document;
    offices.push_back(OfficeOf(s.document));
  }
  // The test fixes which offices were sent to, not the order, so both sides are sorted.
  std::sort(offices.begin(), offices.end());
  EXPECT_EQ(offices, (std::vector<std::string>{kOfficeA, kOfficeB}));
  // Two records in state 1 under the requests' serials; nothing left pending.
  std::vector<std::string> records =
      Column("select yblsh || '|' || swjgdm || '|' || zgzs || '|' || zt || '|' || sbtype || '|' || sbly as v "
             "from sb_jfgzsbjlb order by swjgdm");
  // The serials come from the requests the peer received, so each local record must match its own
  // request. The tail "|2|1|0|0" stands for two employees, state 1, sbtype 0 and sbly 0.
  std::vector<std::string> expected;
  for (const TSent& s : sent)
    expected.push_back(s.yblsh + "|" + OfficeOf(s.document) + "|2|1|0|0");
  // Compares from the first bar on, that is by office, to match the query's order by swjgdm.
  // Sorting the whole text would order by serial.
  std::sort(expected.begin(), expected.end(), [](const std::string& a, const std::string& b) {
    return a.substr(a.find('|')) < b.substr(b.find('|'));
  });
  EXPECT_EQ(records, expected);
  EXPECT_EQ(Count("sb_jfgzsbb"), 0);
  EXPECT_EQ(Count("sb_jfgzsbxzb"), 0);
}

TEST_F(JfgzsbServiceTest, DailyDocumentsCarryTheMonthOfEveryItemByItem) {
  // Both codes are 1 here: a daily declaration, stored by item. One wage and one month on all rows
  // let the loop below check each item against the same values.
  FillPending(1, 1, "1234.5", "2026-03");
  int32_t total = -1, submitted = -1;
  std::string error;
  EXPECT_TRUE(service->submitData(kUnit, 1, 1, total, submitted, error)) << error;
  // By item: one row per employee and levy item (Zhang 3 + 1, Wang 2, Li 2).
  EXPECT_EQ(total, 8);
  EXPECT_EQ(submitted, 8);
  const std::vector<TSent> sent = Sent();
  ASSERT_EQ(sent.size(), 2u);
  for (const TSent& s : sent) {
    EXPECT_EQ(s.code, "0004-02");
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(s.document.c_str()));
    int items = 0;
    for (pugi::xml_node e : doc.document_element().child("sbfDwRcjfgzYgDetailList").children())
      for (pugi::xml_node item : e.child("sbfDwRcygCbxxDetailList").children()) {
        ++items;
        EXPECT_STREQ(item.child("sxny").text().as_string(), "2026-03");
        // The amount is sent without padding zeros: 1234.5, not 1234.50.
        EXPECT_STREQ(item.child("xjfgz").text().as_string(), "1234.5");
      }
    // Without this, a document with no items would pass, since the checks inside the loops would
    // not run.
    EXPECT_GT(items, 0);
  }
}

TEST_F(JfgzsbServiceTest, ARefusedOfficeStaysPendingAndGivesOneLine) {
  FillPending(0, 0);
  // Must be read before the submission, because the accepted office no longer has pending rows
  // afterwards.
  const std::vector<std::string> offices = Offices(0, 0);
  ASSERT_EQ(offices.size(), 2u);
  // One script answers one request, so the first office is refused and the second gets the peer's
  // normal acceptance.
  g_peer->AddScript("0004-01", {sim::authority::TScriptKind::Error, 0, "ERROR", "E100", "报文有误"});
  int32_t total = -1, submitted = -1;
  std::string error;
  EXPECT_FALSE(service->submitData(kUnit, 0, 0, total, submitted, error));
  EXPECT_EQ(error, "[E100]申报数据校验未通过\r\n");
  EXPECT_EQ(total, 4);
  // Each office has two rows, so one refusal out of two leaves 2 of 4 submitted. The refusal does
  // not stop the second office.
  EXPECT_EQ(submitted, 2);
  EXPECT_EQ(PendingAt(offices[0]), 2);
  EXPECT_EQ(PendingAt(offices[1]), 0);
  EXPECT_EQ(Column("select swjgdm as v from sb_jfgzsbjlb"), std::vector<std::string>{offices[1]});

  // Both refused with the same message: one line.
  FillPending(0, 0);
  // The first part left a record of the accepted office; removing it lets the second part start
  // without records.
  Exec("delete from sb_jfgzsbjlb");
  for (int i = 0; i < 2; ++i)
    g_peer->AddScript("0004-01", {sim::authority::TScriptKind::Error, 0, "ERROR", "E100", "报文有误"});
  EXPECT_FALSE(service->submitData(kUnit, 0, 0, total, submitted, error));
  // The text still held the same line from the first call, so this also shows that submitData
  // starts from an empty text instead of appending to it.
  EXPECT_EQ(error, "[E100]申报数据校验未通过\r\n");
  EXPECT_EQ(submitted, 0);
  EXPECT_EQ(Count("sb_jfgzsbb"), 4);
}

// An empty declaration counts as success: the result is true with zero counts and an empty text.
TEST_F(JfgzsbServiceTest, NoPendingRowsSendNothing) {
  int32_t total = -1, submitted = -1;
  std::string error = "x";
  EXPECT_TRUE(service->submitData(kUnit, 0, 0, total, submitted, error));
  EXPECT_EQ(total, 0);
  EXPECT_EQ(submitted, 0);
  EXPECT_EQ(error, "");
  EXPECT_TRUE(Sent().empty());
}

TEST_F(JfgzsbServiceTest, AnAcceptedOfficeWhoseRecordIsRefusedIsNotCounted) {
  FillPending(0, 0);
  // The trigger makes the local insert fail after the peer has accepted office B, which is the one
  // case where the two sides disagree.
  Exec(std::string("create trigger refuse before insert on sb_jfgzsbjlb when new.swjgdm = '") + kOfficeB +
       "' begin select raise(abort, 'record refused'); end");
  int32_t total = -1, submitted = -1;
  std::string error;
  EXPECT_FALSE(service->submitData(kUnit, 0, 0, total, submitted, error));
  EXPECT_EQ(total, 4);
  // Counts office A's two rows only, as an accepted office counts once its record is stored.
  EXPECT_EQ(submitted, 2);
  // The serial is taken from the request the peer received and must reappear in the message, so
  // the user can find the accepted declaration.
  std::string serialB;
  for (const TSent& s : Sent())
    if (OfficeOf(s.document) == kOfficeB) serialB = s.yblsh;
  ASSERT_FALSE(serialB.empty());
  EXPECT_EQ(error, "服务端已受理（业务流水号：" + serialB + "），本地保存失败，请勿重复提交：record refused\r\n");
  // The pending rows of office B stay, because the record that would replace them could not be
  // stored. The message therefore warns against submitting again.
  EXPECT_EQ(PendingAt(kOfficeB), 2);
  EXPECT_EQ(PendingAt(kOfficeA), 0);
}

TEST_F(JfgzsbServiceTest, AnUnreachablePeerGivesTheNetworkTextOnce) {
  FillPending(0, 0);
  // Every request (and the component's retries) finds the connection closed unanswered.
  for (int i = 0; i < 16; ++i) g_peer->AddScript("0004-01", {sim::authority::TScriptKind::Close});
  int32_t total = -1, submitted = -1;
  std::string error;
  EXPECT_FALSE(service->submitData(kUnit, 0, 0, total, submitted, error));
  EXPECT_EQ(total, 4);
  EXPECT_EQ(submitted, 0);
  ASSERT_FALSE(error.empty());
  // The first line break must be the last two characters. A text "abc" with its break has length 5
  // and the break at 3. A second line would put the first break earlier.
  EXPECT_EQ(error.find("\r\n"), error.size() - 2) << error;  // one line
  EXPECT_EQ(Count("sb_jfgzsbb"), 4);
  EXPECT_EQ(Count("sb_jfgzsbjlb"), 0);
}

TEST_F(JfgzsbServiceTest, AMissingTableIsAnAnswerNotAnException) {
  FillPending(0, 0);
  // Renaming makes the statements on this table fail with a real database error. The checks that
  // follow use EXPECT and not ASSERT, so the rename back at the end is reached even if one of them
  // fails.
  Exec("alter table sb_jfgzsbb rename to sb_jfgzsbb_aside");
  int32_t total = -1, submitted = -1;
  std::string error;
  EXPECT_FALSE(service->submitData(kUnit, 0, 0, total, submitted, error));
  EXPECT_NE(error.find("sb_jfgzsbb"), std::string::npos) << error;
  TOwningList<TJfgzsbEntity> rows;
  EXPECT_FALSE(service->getData(kUnit, 0, 0, rows, error, -1, 0, "", "", "", ""));
  EXPECT_NE(error.find("sb_jfgzsbb"), std::string::npos) << error;
  Exec("alter table sb_jfgzsbb_aside rename to sb_jfgzsbb");
}

TEST_F(JfgzsbServiceTest, AMissingDataAccessObjectIsAnAnswerOfEveryOperation) {
  Ref<sorrel::IServiceFactory> factory;
  baseservice::GetServiceFactory(factory);
  ASSERT_TRUE(factory);
  // The getters keep the objects they have fetched, so they are reset first; otherwise the service
  // could go on using the old data access object.
  declservice::ResetDeclServiceGetters();
  baseservice::UnregisterServiceClass(declservice::iid::IJfgzsbDao);
  // A null singleton under the interface's id, so the next lookup finds no object.
  factory->RegisterSingleton(declservice::iid::IJfgzsbDao, nullptr);
  std::string error;
  TOwningList<TJfgzsbEntity> rows;
  EXPECT_FALSE(service->getData(kUnit, 0, 0, rows, error, -1, 0, "", "", "", ""));
  EXPECT_EQ(error, "创建接口失败！");
  // The same text is expected from the next call, so a leftover would hide a call that sets
  // nothing.
  error.clear();
  EXPECT_FALSE(service->addZczg(kUnit, 0, 0, error, ""));
  EXPECT_EQ(error, "创建接口失败！");
  service->clearData(kUnit, 0, 0, "");  // logged, nothing thrown
  int32_t total = -1, submitted = -1;
  EXPECT_FALSE(service->submitData(kUnit, 0, 0, total, submitted, error));
  // submitData gathers its text line by line, so the message ends with a line break here, unlike
  // in the other operations.
  EXPECT_EQ(error, "创建接口失败！\r\n");
  EXPECT_EQ(total, 0);
  const fs::path file = dir / "x.xlsx";
  // A proper template, so that the failure can come only from the missing object and not from the
  // file.
  fs::copy_file(g_m7 / "Templates" / "Export" / "缴费工资申报_按人员.xlsx", file);
  EXPECT_FALSE(service->importData(kUnit, file.string(), 0, 0, total, submitted, error));
  EXPECT_EQ(error, "创建接口失败！");
  EXPECT_FALSE(service->exportCbzgData(kUnit, file.string(), 0, 0, error, ""));
  EXPECT_EQ(error, "创建接口失败！");
  EXPECT_NE(LogText().find("[异常]TJfgzsbServiceImpl.getData：[创建接口失败！]"), std::string::npos);
  // Later tests need the real class again.
  baseservice::RegisterServiceClass(declservice::iid::IJfgzsbDao, &declservice::JfgzsbDaoServiceClass);
}

// ---- Import ----

struct TImportRow {
  // All fields are text, wage and month included, so a test can put malformed values into the
  // sheet.
  std::string zjlx = "201 - 居民身份证", zjhm, xm, zspmdm, wage, sxny;
};

// Number and name must match the seed's employee; the import finds the person by ID type, number
// and name together.
TImportRow Zhang(const std::string& wage = "7000") { return {"201 - 居民身份证", "320102199001010011", "张伟", "", wage, ""}; }
TImportRow Wang(const std::string& wage = "7000") { return {"201 - 居民身份证", "320102198803030033", "王强", "", wage, ""}; }
TImportRow Li(const std::string& wage = "7000") { return {"201 - 居民身份证", "320102199202020022", "李娜", "", wage, ""}; }

class JfgzsbImportTest : public JfgzsbServiceTest {
 protected:
  // A workbook of the mode's template with the rows from row 3.
  fs::path Book(int32_t sbly, const std::vector<TImportRow>& rows, const std::string& name = "import.xlsx") {
    const fs::path file = dir / name;
    // The template depends on the mode: by item for sbly 1, by person otherwise. Overwriting lets
    // one test build several books under the same name.
    fs::copy_file(g_m7 / "Templates" / "Export" / (sbly == 1 ? "缴费工资申报_按险种.xlsx" : "缴费工资申报_按人员.xlsx"),
                  file, fs::copy_options::overwrite_existing);
    workbook::TWorkbook book;
    book.Open(file.string());
    workbook::TWorksheet& sheet = book.Sheet(0);
    // The column of the marks, counted from 0, with the month one and the wage two to its left. By
    // person that is 6, so the month is in 5 and the wage in 4; by item it is 9, with 8 and 7.
    const int c = sbly == 1 ? 9 : 6;
    for (size_t i = 0; i < rows.size(); ++i) {
      // Rows count from 0 as well: title, employer and header take 0 to 2, and the data begins at
      // 3.
      const int row = static_cast<int>(i) + 3;
      sheet.SetCellText(0, row, rows[i].zjlx);
      sheet.SetCellText(1, row, rows[i].zjhm);
      sheet.SetCellText(2, row, rows[i].xm);
      if (sbly == 1) sheet.SetCellText(5, row, rows[i].zspmdm);
      sheet.SetCellText(c - 2, row, rows[i].wage);
      sheet.SetCellText(c - 1, row, rows[i].sxny);
    }
    book.Save();
    return file;
  }
  static std::string Cell(const fs::path& file, int col, int row) {
    // The file is opened again for each read, so the tests see what was saved to disk.
    workbook::TWorkbook book;
    book.Open(file.string());
    return book.Sheet(0).CellText(col, row);
  }
  static std::uint32_t Colour(const fs::path& file, int col, int row) {
    workbook::TWorkbook book;
    book.Open(file.string());
    return book.Sheet(0).FontColor(col, row);
  }
  bool Import(const fs::path& file, int32_t sbtype, int32_t sbly, int32_t& total, int32_t& imported,
              std::string& error) {
    return service->importData(kUnit, file.string(), sbtype, sbly, total, imported, error);
  }
};

TEST_F(JfgzsbImportTest, AnEmptyFirstRowImportsNothingAndLeavesTheFile) {
  // An ID type of blanks counts as empty and ends the reading, so Zhang's valid row below it is
  // not reached and the total stays 0.
  const fs::path file = Book(0, {{"  ", "1", "x", "", "1", ""}, Zhang()});
  const std::string before = ReadBytes(file);
  int32_t total = -1, imported = -1;
  std::string error = "x";
  EXPECT_TRUE(Import(file, 0, 0, total, imported, error));
  EXPECT_EQ(total, 0);
  EXPECT_EQ(imported, 0);
  EXPECT_EQ(ReadBytes(file), before);
  EXPECT_EQ(Count("sb_jfgzsbb"), 0);
}

TEST_F(JfgzsbImportTest, PassingRowsReachEveryOfficeOfTheirEmployeeAndLeaveTheFile) {
  // The wages also test the number format: a thousands comma is accepted, and 8000.004 is stored
  // as 8000.00.
  const fs::path file = Book(0, {Zhang("1,234.5"), Wang("5000"), Li("8000.004")});
  const std::string before = ReadBytes(file);
  int32_t total = -1, imported = -1;
  std::string error;
  EXPECT_TRUE(Import(file, 0, 0, total, imported, error)) << error;
  EXPECT_EQ(total, 3);
  EXPECT_EQ(imported, 3);  // Zhang counts once
  // With no row to mark, the file is not written at all.
  EXPECT_EQ(ReadBytes(file), before);
  EXPECT_EQ(Pending(), (std::vector<std::string>{
                           std::string(kZhang) + "@" + kOfficeA +
                               " 1234.50 :C0000000111=1234.50/ C0000000112=1234.50/ C0000000113=1234.50/",
                           std::string(kZhang) + "@" + kOfficeB + " 1234.50 :C0000000119=1234.50/",
                           std::string(kLi) + "@" + kOfficeB + " 8000.00 :C0000000121=8000.00/ C0000000122=8000.00/",
                           std::string(kWang) + "@" + kOfficeA + " 5000.00 :C0000000131=5000.00/ C0000000133=5000.00/",
                       }));
}

TEST_F(JfgzsbImportTest, EachRowCheckGivesItsMessage) {
  struct Case {
    const char* name;
    int32_t sbtype, sbly;
    TImportRow row;
    const char* message;  // "" passes
  } cases[] = {
      {"negative wage", 0, 0, Zhang("-1"), "缴费工资格式不正确"},
      {"wage no number", 0, 0, Zhang("abc"), "缴费工资格式不正确"},
      {"empty wage", 0, 0, Zhang(""), "缴费工资格式不正确"},
      {"unknown name", 0, 0, {"201 - 居民身份证", "320102199001010011", "张三", "", "1", ""}, "证件类型或证件号码或姓名不正确"},
      {"unknown number", 0, 0, {"201 - 居民身份证", "320102199001010099", "张伟", "", "1", ""}, "证件类型或证件号码或姓名不正确"},
      {"other type", 0, 0, {"208 - 外国护照", "320102199001010011", "张伟", "", "1", ""}, "证件类型或证件号码或姓名不正确"},
      {"unknown item code", 0, 1, {"201", "320102199001010011", "张伟", "999999999", "1", ""}, "征收品目代码不存在"},
      {"no item code", 0, 1, {"201", "320102199001010011", "张伟", "", "1", ""}, "征收品目代码不能为空"},
      {"month 13", 1, 0, {"201", "320102199001010011", "张伟", "", "1", "2024-13"}, "生效月份格式不正确"},
      {"month no date", 1, 0, {"201", "320102199001010011", "张伟", "", "1", "abc"}, "生效月份格式不正确"},
      {"month", 1, 0, {"201", "320102199001010011", "张伟", "", "1", "2024-05"}, ""},
      {"item code of the employee", 0, 1, {"201", "320102198803030033", "王强", "102121000", "1", ""}, ""},
  };
  // The order of the cases matters. A failing case expects the whole table to be empty, so the two
  // passing cases come last. Each clears only its own sbtype and sbly, so both leave their rows
  // for the queries after the loop.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    service->clearData(kUnit, c.sbtype, c.sbly, "");
    const fs::path file = Book(c.sbly, {c.row});
    int32_t total = -1, imported = -1;
    // A rejected row is not a failed import: the call returns true and reports the row through the
    // count and the mark.
    EXPECT_TRUE(Import(file, c.sbtype, c.sbly, total, imported, error)) << error;
    EXPECT_EQ(total, 1);
    const int col = c.sbly == 1 ? 9 : 6;
    EXPECT_EQ(Cell(file, col, 3), c.message);
    if (*c.message) {
      EXPECT_EQ(imported, 0);
      EXPECT_EQ(Colour(file, 1, 3), 0xFF0000u);
      EXPECT_EQ(Count("sb_jfgzsbb"), 0);
    } else {
      EXPECT_EQ(imported, 1);
      EXPECT_GT(Count("sb_jfgzsbb"), 0);
    }
  }
  // The month is stored with the daily row.
  EXPECT_EQ(Column("select distinct sxny as v from sb_jfgzsbxzb where zbID in (select id from sb_jfgzsbb where "
                   "sbtype = 1)"),
            std::vector<std::string>{"2024-05"});
  // By item only the items of the row's levy item are stored.
  EXPECT_EQ(Column("select x.cbxzId as v from sb_jfgzsbxzb x join sb_jfgzsbb a on a.id = x.zbID where a.sbly = 1"),
            std::vector<std::string>{"C0000000131"});
}

TEST_F(JfgzsbImportTest, AnnualOutsideThePeriodMarksEveryRow) {
  // June lies outside the period of January to March. The year in the message follows the
  // dictionary clock, hence 202401 to 202403, although the other clocks stand in 2026.
  g_dictNow = win::EncodeDate(2024, 6, 15);
  const fs::path file = Book(0, {Zhang(), Wang()});
  int32_t total = -1, imported = -1;
  std::string error;
  EXPECT_TRUE(Import(file, 0, 0, total, imported, error)) << error;
  g_dictNow = January2026();
  EXPECT_EQ(total, 2);
  EXPECT_EQ(imported, 0);
  for (int row : {3, 4})
    EXPECT_EQ(Cell(file, 6, row), "当前时间不允许进行年度缴费工资申报，允许申报时间【202401】至【202403】");
  // A daily import is not bound to the period.
  g_dictNow = win::EncodeDate(2024, 6, 15);
  const fs::path daily = Book(0, {{"201", "320102198803030033", "王强", "", "1", "2024-07"}}, "daily.xlsx");
  EXPECT_TRUE(Import(daily, 1, 0, total, imported, error)) << error;
  g_dictNow = January2026();
  EXPECT_EQ(imported, 1);
}

TEST_F(JfgzsbImportTest, OneBadRowWritesTheMarksBackAndClearsOldOnes) {
  // Three of the four rows pass. Wang appears twice: his first row has a bad wage, and that does
  // not block his second one.
  const fs::path file = Book(0, {Zhang(), Wang("abc"), Li(), {"201", "320102198803030033", "王强", "", "4000", ""}});
  {
    // Row 3 is marked from an earlier run.
    workbook::TWorkbook book;
    book.Open(file.string());
    // Imitates the marks of a failed import: red text in the filled columns and a message in
    // column 6.
    for (int col = 0; col < 5; ++col) book.Sheet(0).SetFontColor(col, 3, 0xFF0000);
    book.Sheet(0).SetCellText(6, 3, "缴费工资格式不正确");
    book.Save();
  }
  int32_t total = -1, imported = -1;
  std::string error;
  EXPECT_TRUE(Import(file, 0, 0, total, imported, error)) << error;
  EXPECT_EQ(total, 4);
  // Counts passing rows, so Wang's second row counts although his first was rejected.
  EXPECT_EQ(imported, 3);
  // Row 3 passes now, so its old message and colour must go when the file is written for row 4.
  EXPECT_EQ(Cell(file, 6, 3), "");
  EXPECT_EQ(Colour(file, 0, 3), 0u);
  EXPECT_EQ(Cell(file, 6, 4), "缴费工资格式不正确");
  for (int col : {0, 1, 2, 4}) EXPECT_EQ(Colour(file, col, 4), 0xFF0000u) << col;
  for (int col : {3, 5}) EXPECT_EQ(Colour(file, col, 4), 0u) << col;  // empty cells are left alone
  EXPECT_EQ(Cell(file, 6, 5), "");
  // The later row of the same employee wins.
  EXPECT_EQ(Column("select printf('%.2f', xjfgz) as v from sb_jfgzsbb where rydjxh = ?", {kWang}),
            std::vector<std::string>{"4000.00"});
}

TEST_F(JfgzsbImportTest, ARefusedStoreIsMarkedAndNotCountedAndLeavesNoOffice) {
  // Zhang's row at office B is refused: his row at office A goes back too.
  Exec(std::string("create trigger refuse before insert on sb_jfgzsbb when new.swjgdm = '") + kOfficeB +
       "' begin select raise(abort, 'pending row refused'); end");
  const fs::path file = Book(0, {Zhang(), Wang()});
  int32_t total = -1, imported = -1;
  std::string error;
  EXPECT_TRUE(Import(file, 0, 0, total, imported, error)) << error;
  EXPECT_EQ(total, 2);
  EXPECT_EQ(imported, 1);
  // The mark is the database's own text, here the one raised by the trigger.
  EXPECT_EQ(Cell(file, 6, 3), "pending row refused");
  // Zhang's offices are stored together or not at all, while Wang's row is kept: the undo covers
  // one employee and not the whole import.
  EXPECT_EQ(Column("select rydjxh as v from sb_jfgzsbb"), std::vector<std::string>{kWang});
}

TEST_F(JfgzsbImportTest, ALegacyWorkbookGetsItsMarksBesideIt) {
  const fs::path file = dir / "import.xls";
  // The build supplies the path of this fixture. Its row 3 is valid and its row 4 has a bad wage.
  fs::copy_file(fs::path(JFGZSB_LEGACY_FIXTURE), file);
  const std::string before = ReadBytes(file);
  const fs::path marked = dir / "import.xls.xlsx";
  // An older result is already in the place of the new one and must be replaced. It is not a
  // workbook, so opening the file below would fail if it were still there.
  std::ofstream(marked, std::ios::binary) << "old";
  int32_t total = -1, imported = -1;
  std::string error;
  EXPECT_TRUE(Import(file, 0, 0, total, imported, error)) << error;
  EXPECT_EQ(total, 2);
  EXPECT_EQ(imported, 1);
  EXPECT_EQ(ReadBytes(file), before);
  EXPECT_EQ(Cell(marked, 6, 4), "缴费工资格式不正确");
  EXPECT_EQ(Colour(marked, 2, 4), 0xFF0000u);
  // The file beside the original is a full copy with the data, not a list of marks.
  EXPECT_EQ(Cell(marked, 2, 3), "张伟");
}

TEST_F(JfgzsbImportTest, AFileThatIsNoWorkbookIsAnAnswer) {
  const fs::path file = dir / "note.xlsx";
  std::ofstream(file, std::ios::binary) << "not a workbook";
  int32_t total = -1, imported = -1;
  std::string error;
  EXPECT_FALSE(Import(file, 0, 0, total, imported, error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(total, 0);
  EXPECT_EQ(imported, 0);
  // The failure comes before any writing, so the bytes stay as they were.
  EXPECT_EQ(ReadBytes(file), "not a workbook");
  EXPECT_EQ(Count("sb_jfgzsbb"), 0);
  EXPECT_NE(LogText().find("[异常]TJfgzsbServiceImpl.importData：["), std::string::npos);
}

// ---- Exports ----

class JfgzsbExportTest : public JfgzsbImportTest {
 protected:
  fs::path Template(int32_t sbly) {
    // The exports fill a file that already exists, so each test gives them a fresh copy of the
    // template.
    const fs::path file = dir / "export.xlsx";
    fs::copy_file(g_m7 / "Templates" / "Export" / (sbly == 1 ? "缴费工资申报_按险种.xlsx" : "缴费工资申报_按人员.xlsx"),
                  file, fs::copy_options::overwrite_existing);
    return file;
  }
  // The rows from row 3 as their cells joined by "|", up to the first empty one.
  static std::vector<std::string> Rows(const fs::path& file, int columns) {
    workbook::TWorkbook book;
    book.Open(file.string());
    std::vector<std::string> out;
    // The first column holds the ID type, so an empty cell there marks the end of the data, as in
    // the import.
    for (int row = 3; !book.Sheet(0).CellText(0, row).empty(); ++row) {
      std::string line;
      for (int col = 0; col < columns; ++col) line += (col ? "|" : "") + book.Sheet(0).CellText(col, row);
      out.push_back(line);
    }
    // Sorted, so the checks do not depend on the order in which the export writes.
    std::sort(out.begin(), out.end());
    return out;
  }
  static int Width(const fs::path& file, int col) {
    workbook::TWorkbook book;
    book.Open(file.string());
    return book.Sheet(0).ColumnWidth(col);
  }
};

TEST_F(JfgzsbExportTest, InsuredEmployeesAnnualByPerson) {
  const fs::path file = Template(0);
  std::string error;
  ASSERT_TRUE(service->exportCbzgData(kUnit, file.string(), 0, 0, error, "")) << error;
  // The title is written for this annual export; the daily exports below leave the cell empty.
  EXPECT_EQ(Cell(file, 0, 0), "单位社保费缴费工资年度申报");
  EXPECT_EQ(Cell(file, 1, 1), kAgent);
  EXPECT_EQ(Cell(file, 0, 2), "证件类型");  // the header stays
  const std::vector<std::string> rows = Rows(file, 6);
  // The last three cells are the old wage 5000, the new wage 0 as nothing has been declared yet,
  // and an empty month.
  EXPECT_NE(std::find(rows.begin(), rows.end(), "201 - 居民身份证|320102198803030033|王强|5000|0|"), rows.end())
      << ::testing::PrintToString(rows);
  EXPECT_NE(std::find(rows.begin(), rows.end(), "201 - 居民身份证|320102199001010011|张伟|6200|0|"), rows.end())
      << ::testing::PrintToString(rows);
  // An annual declaration has no month, so its column is hidden by width 0. The daily exports keep
  // it visible.
  EXPECT_EQ(Width(file, 5), 0);
}

TEST_F(JfgzsbExportTest, InsuredEmployeesDailyByItem) {
  const fs::path file = Template(1);
  std::string error;
  ASSERT_TRUE(service->exportCbzgData(kUnit, file.string(), 1, 1, error, "102121000")) << error;
  EXPECT_EQ(Cell(file, 0, 0), "");
  EXPECT_EQ(Cell(file, 1, 1), kAgent);
  const std::vector<std::string> rows = Rows(file, 9);
  EXPECT_NE(std::find(rows.begin(), rows.end(),
                      "201 - 居民身份证|320102198803030033|王强|基本养老保险费|企业职工基本养老保险|102121000|5000|0|"),
            rows.end())
      << ::testing::PrintToString(rows);
  // The item code given to the call must act as a filter. The search above has already shown that
  // the list is not empty.
  for (const std::string& row : rows) EXPECT_NE(row.find("|102121000|"), std::string::npos) << row;
  EXPECT_GT(Width(file, 8), 0);
}

TEST_F(JfgzsbExportTest, PendingRowsDailyByPersonAndAFileThatIsNoWorkbook) {
  const fs::path file = Template(0);
  // exportData writes the rows it is handed and not those in the tables, so one hand-made row is
  // enough.
  TOwningList<TJfgzsbEntity> rows;
  auto row = std::make_unique<TJfgzsbEntity>();
  row->zjlx = "201";
  row->zjhm = "320102198803030033";
  row->xm = "王强";
  row->yjfgz = *win::Currency::Parse("5000");
  row->xjfgz = *win::Currency::Parse("1234.50");
  row->sxny = "2024-05";
  rows.push_back(std::move(row));
  // The text is set beforehand to show that a successful export leaves it alone, while the failure
  // below must change it.
  std::string error = "kept";
  ASSERT_TRUE(service->exportData(file.string(), 1, 0, rows, error));
  EXPECT_EQ(error, "kept");
  EXPECT_EQ(Cell(file, 0, 0), "");
  // The bare type code 201 is written with its name from the dictionary, and 1234.50 loses its
  // trailing zero.
  EXPECT_EQ(Rows(file, 6), std::vector<std::string>{"201 - 居民身份证|320102198803030033|王强|5000|1234.5|2024-05"});
  EXPECT_GT(Width(file, 5), 0);

  const fs::path bad = dir / "bad.xlsx";
  std::ofstream(bad, std::ios::binary) << "no";
  EXPECT_FALSE(service->exportData(bad.string(), 1, 0, rows, error));
  EXPECT_NE(error, "kept");
  EXPECT_FALSE(service->exportCbzgData(kUnit, bad.string(), 1, 0, error, ""));
  EXPECT_FALSE(error.empty());
  // Both exports fail before they write, so the file keeps its content.
  EXPECT_EQ(ReadBytes(bad), "no");
}

}  // namespace
