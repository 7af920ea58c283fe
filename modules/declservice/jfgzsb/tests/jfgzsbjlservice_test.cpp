// The wage-declaration records' services against the authority peer through the real
// network component, on a keyed test database of the schema: a declaration accepted by the
// peer and its result, every kind of answer to the result query with the states it leaves,
// the message list, the forwarding of the lists and counts, and the workbook export.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "authority/peer.h"
#include "baseservice/dictionaries.h"
#include "baseservice/kjywrimpl.h"
#include "baseservice/netcommobj.h"
#include "baseservice/runtime.h"
#include "baseservice/services.h"
#include "baseservice/sysdiffer.h"
#include "declservice/commutils.h"
#include "declservice/dictmgrimpl.h"
#include "declservice/getters.h"
#include "declservice/iids.h"
#include "declservice/jfgzsb.h"
#include "declservice/jfgzsbdao.h"
#include "declservice/jfgzsbdaoimpl.h"
#include "declservice/jfgzsbjldao.h"
#include "declservice/jfgzsbjldaoimpl.h"
#include "declservice/jfgzsbjlserviceimpl.h"
#include "declservice/sbbase.h"
#include "declservice/sysparamimpl.h"
#include "declservice/testing/authoritybed.h"
#include "sorrel/testing/sandbox.h"
#include "win/paths.h"
#include "win/values.h"
#include "workbook/workbook.h"

namespace {

namespace fs = std::filesystem;
using declservice::IJfgzsbDao;
using declservice::IJfgzsbjlmxService;
using declservice::IJfgzsbjlService;
using declservice::TJfgzsbEntity;
using declservice::TJfgzsbjlEntity;
using declservice::TJfgzsbjlmxEntity;
using declservice::TJfgzsbjlmxxzEntity;
using declservice::TJfgzsbzszmEntity;
using declservice::TOwningList;
using nlohmann::json;
using sim::authority::TAuthorityPeer;
using sim::authority::TCodeScript;
using sim::authority::TScriptKind;
using sorrel::Ref;

// Runs the record services end to end: a query leaves through the real network component, a
// scripted peer answers it, and the services store the outcome through the data-access objects.
// One bed, set up for the whole program, holds the database and the peer, while each test clears
// the tables and the scripts. Tests usually store pending rows, move them into a record, queue
// answers, pass the waiting records to getResponseData and then compare the returned values with
// the stored states. The last group writes lists into a copy of the workbook template and reads
// the cells back.
constexpr const char* kUnit = "10113200000000000001";  // the peer's demo employer
// Also forms the name of the rule file that the export tests write and load.
constexpr const char* kOffice = "13201000000";
constexpr const char* kResultPath = "/dkdj/rw/0005";
// The text for a code found here replaces the one the peer sends: the scripts answer E001 with
// "查询失败", but the tests expect "查询申报结果失败". Code 30001 is not in the table, so the peer's own
// message appears.
const char* kMessages =
    R"({"xjxx":[{"code":"10042","message":"申报结果尚未生成，请稍后查询"},{"code":"E001","message":"查询申报结果失败"}],"hxxx":[]})";

struct TRow {
  const sorrel::TGUID* iid;
  const sorrel::ServiceClass* serviceClass;
};
// Holds the whole chain from the network component and dictionaries to the data access and the
// services, because the tests replace none of these layers, only the authority at the far end.
const TRow kServices[] = {
    {&baseservice::ISysDiffer::IID, &baseservice::SysDifferServiceClass},
    {&baseservice::IMessageConvert::IID, &baseservice::MessageConvertServiceClass},
    {&baseservice::IKjywrInfo::IID, &baseservice::KjywrInfoServiceClass},
    {&baseservice::INetCommIntf::IID, &baseservice::NetCommServiceClass},
    {&declservice::iid::ISysParamIntf, &declservice::SysParamServiceClass},
    {&declservice::iid::ISysParamDao, &declservice::SysParamDaoServiceClass},
    {&declservice::iid::IDictMgr, &declservice::DictMgrServiceClass},
    {&declservice::iid::IJfgzsbDao, &declservice::JfgzsbDaoServiceClass},
    {&declservice::iid::IJfgzsbjlDao, &declservice::JfgzsbjlDaoServiceClass},
    {&declservice::iid::IJfgzsbjlmxDao, &declservice::JfgzsbjlmxDaoServiceClass},
    {&declservice::iid::IJfgzsbjlService, &declservice::JfgzsbjlServiceClass},
    {&declservice::iid::IJfgzsbjlmxService, &declservice::JfgzsbjlmxServiceClass},
};

declservice::testing::TAuthorityBed g_bed;
// The services as the views reach them: the factory's one instance each.
baseservice::TSingletonGetter<IJfgzsbjlService> g_records{"创建接口失败！"};
// These getters belong to the tests. ResetDeclServiceGetters therefore does not stand in for
// resetting them, and the environment does that itself.
baseservice::TSingletonGetter<IJfgzsbjlmxService> g_details{"创建接口失败！"};

class JfgzsbjlServiceEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(g_bed.SetUp("dunwick_jfgzsbjlservice", declservice::testing::ServiceRows(kServices), kMessages, {},
                            error))
        << error;
  }
  void TearDown() override {
    // The two services are released before the bed is taken down, since they work with the
    // database and classes it provides.
    g_records.Reset();
    g_details.Reset();
    g_bed.TearDown();
  }
};
const auto* g_env = ::testing::AddGlobalTestEnvironment(new JfgzsbjlServiceEnvironment());

// ---- Helpers ----

Ref<sorrel::IDBObject> Db() {
  Ref<sorrel::IDBObject> db;
  Ref<sorrel::IPlatformManager> pm = g_bed.sandbox->PlatformManager();
  EXPECT_TRUE(pm && pm->GetConnection("DunlinMainCon", db));
  return db;
}

void Exec(const std::string& sql) { ASSERT_TRUE(Db()->ExecSQL(sql, {})) << sql << ": " << Db()->LastError(); }

// The column "v" of every row as text.
std::vector<std::string> Column(const std::string& sql, const sorrel::TDBValues& values = {}) {
  // The query must name its single column v. That field is fetched once before the loop and gives
  // the value of whichever row the cursor stands on.
  std::vector<std::string> out;
  Ref<sorrel::IDBRecordSet> rows;
  EXPECT_TRUE(Db()->OpenQuery(sql, values, rows)) << sql << ": " << Db()->LastError();
  // A query that failed has already been recorded as a failure; leaving here avoids reading from a
  // missing record set.
  if (!rows) return out;
  Ref<sorrel::IDBFields> fields;
  rows->Fields(fields);
  Ref<sorrel::IDBField> v;
  fields->FieldByName("v", v);
  for (; !rows->Eof(); rows->Next()) out.push_back(v->AsString());
  return out;
}

std::string RecordState(int32_t id) {
  const auto v = Column("SELECT zt AS v FROM sb_jfgzsbjlb WHERE id = ?", {int64_t{id}});
  // A record that does not exist gives "missing", which can never equal a state number in a
  // comparison.
  return v.empty() ? "missing" : v[0];
}

// The employees' states of the record by rydjxh order, "" for none.
std::vector<std::string> EmployeeStates(int32_t id) {
  // An employee without a result has NULL in zt, and coalesce turns that into the empty string the
  // cases list.
  return Column("SELECT coalesce(zt, '') AS v FROM sb_jfgzsbjlmxb WHERE zbID = ? ORDER BY rydjxh", {int64_t{id}});
}

std::string LogText() {
  std::ifstream in(win::InstallDir() + "/Log/Sorrel_" + win::FormatDateTime("yyyymmdd", win::Now()) + ".log",
                   std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The role of message depends on the kind: for Data and RawData it carries the content of the
// answer, for Error and BusinessCode the text that goes with the code.
TCodeScript Script(TScriptKind kind, std::string code = {}, std::string message = {}, std::string type = "ERROR") {
  TCodeScript s;
  s.kind = kind;
  s.code = std::move(code);
  s.message = std::move(message);
  s.type = std::move(type);
  return s;
}

// One pending row with its items, stored by the pending declaration's object.
void AddPending(const std::string& djxh, const std::string& swjgdm, const std::string& rydjxh,
                const std::vector<std::string>& cbxzIds) {
  // Amounts and document type are the same for all employees, because these tests vary only who is
  // declared, at which office and with which items.
  Ref<IJfgzsbDao> pending;
  declservice::GetJfgzsbDao(pending);
  TJfgzsbEntity row;
  row.djxh = djxh;
  row.rydjxh = rydjxh;
  row.swjgdm = swjgdm;
  row.xm = "职工" + rydjxh;
  row.zjlx = "201";
  row.zjhm = "ID" + rydjxh;
  row.yjfgz = *win::Currency::Parse("5000");
  row.xjfgz = *win::Currency::Parse("6000");
  TOwningList<TJfgzsbzszmEntity> items;
  for (const std::string& cbxzId : cbxzIds) {
    auto item = std::make_unique<TJfgzsbzszmEntity>();
    item->cbxzId = cbxzId;
    // The codes are built from the item's id, so C11 gives XC11, PC11 and ZC11 and no two items of
    // a test share one.
    item->zsxmdm = "X" + cbxzId;
    item->zspmdm = "P" + cbxzId;
    item->zszmdm = "Z" + cbxzId;
    item->yjfgz = row.yjfgz;
    item->xjfgz = row.xjfgz;
    items.push_back(std::move(item));
  }
  std::string error;
  ASSERT_TRUE(pending->addData(djxh, row, items, error, false)) << error;
}

// Moves the office's pending rows into a record of the serial; answers its id.
int32_t AddRecord(const std::string& djxh, const std::string& swjgdm, const std::string& yblsh, int32_t zgzs) {
  Ref<declservice::IJfgzsbjlDao> records;
  declservice::GetJfgzsbjlDao(records);
  TJfgzsbjlEntity r;
  r.yblsh = yblsh;
  r.swjgdm = swjgdm;
  r.zgzs = zgzs;
  r.sbrq = "2026-03-02 09:30:00";
  std::string error;
  EXPECT_TRUE(records->addData(djxh, r, error)) << error;
  // The new record is found by its serial, so a test must give each of its records a different
  // yblsh or it gets the id of another one.
  const auto ids = Column("SELECT id AS v FROM sb_jfgzsbjlb WHERE yblsh = ?", {yblsh});
  return ids.empty() ? -1 : std::stoi(ids[0]);
}

// The values go in unescaped, so they must be free of markup characters. The element names differ
// from those in the data-access tests, and the results are read all the same.
std::string Item(const std::string& cbxzId, const std::string& cljg, const std::string& sbyy = "") {
  return "<sbfYgCbxzsbjgCx><cbxzId>" + cbxzId + "</cbxzId><cljg>" + cljg + "</cljg><sbyy>" + sbyy +
         "</sbyy></sbfYgCbxzsbjgCx>";
}
std::string Employee(const std::string& rydjxh, const std::string& items) {
  return "<sbfYgsbjgCx><ygdjxh>" + rydjxh + "</ygdjxh><sbfYgCbxzsbjgCxList>" + items +
         "</sbfYgCbxzsbjgCxList></sbfYgsbjgCx>";
}
std::string Result(const std::string& employees, const std::string& code = "00000") {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><taxML><code>" + code + "</code><message>处理完成</message>"
         "<sbfYgsbjgCxList>" + employees + "</sbfYgsbjgCxList></taxML>";
}

class JfgzsbjlServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(g_bed.sandbox->ClearTables(error)) << error;
    // Scripts left over from a test that ended early would answer the queries of the next one, and
    // old request bodies would spoil its counts. The processing counter is reset for the same
    // reason.
    g_bed.peer->ClearScripts();
    g_bed.peer->ClearReceived();
    g_bed.peer->SetProcessingQueries(0);
    g_records.Get(records);
    g_details.Get(details);
    ASSERT_TRUE(records && details);
  }
  void TearDown() override { Db()->ExecSQL("DROP TRIGGER IF EXISTS refuse", {}); }

  // The waiting records of the employer, as the view passes them.
  std::vector<TJfgzsbjlEntity> Waiting(const std::string& djxh) {
    // State 1 marks a record that still waits for its result. The list comes back newest first and
    // unpaged, which decides the order in which the peer is asked.
    std::vector<TJfgzsbjlEntity> list;
    std::string error;
    EXPECT_TRUE(records->getData(djxh, list, error, -1, 0, 1, "", "")) << error;
    return list;
  }

  // A record of D1 at office S1 holding E1 (items C11, C12) and E2 (C21, C22).
  int32_t TwoEmployeeRecord(const std::string& yblsh) {
    // Both rows lie at the same office, so a single AddRecord takes them together.
    AddPending("D1", "S1", "E1", {"C11", "C12"});
    AddPending("D1", "S1", "E2", {"C21", "C22"});
    return AddRecord("D1", "S1", yblsh, 2);
  }

  Ref<IJfgzsbjlService> records;
  Ref<IJfgzsbjlmxService> details;
};

// ---- Results through the authority ----

TEST_F(JfgzsbjlServiceTest, ADeclarationTheAuthorityAcceptedGetsItsResult) {
  // 张伟's items all pass; one of 王强's is refused by the seed.
  AddPending(kUnit, kOffice, "20113200000000000011", {"C0000000111", "C0000000112"});
  // The ids are those of the peer's seed data, because no script is set here and the peer works
  // the result out from the declaration it received.
  AddPending(kUnit, kOffice, "20113200000000000013", {"C0000000131", "C0000000133"});
  Ref<IJfgzsbDao> pending;
  declservice::GetJfgzsbDao(pending);
  std::string document, error;
  int32_t rowCount = 0, personCount = 0;
  // The document has to be built while the rows are still pending, as AddRecord below moves them
  // out of the pending tables.
  ASSERT_TRUE(pending->getDsbData(kUnit, kOffice, 0, 0, document, rowCount, personCount, error)) << error;
  declservice::TServiceExchange submit("0004-01", "yblsh");
  submit.Body()["data"] = declservice::TCommUtils::EncodeData(document);
  ASSERT_TRUE(submit.Post(nullptr, 0)) << submit.ErrorText();
  ASSERT_EQ(submit.Request().GetResponseType(), "SUCCESS") << submit.Request().GetErrorMessage();
  // The serial the peer assigned is stored with the record. It is the only thing that links the
  // later query to this declaration.
  const int32_t id = AddRecord(kUnit, kOffice, submit.Serial(), personCount);
  ASSERT_GT(id, 0);

  // The first query finds the declaration still being processed.
  g_bed.peer->SetProcessingQueries(1);
  std::vector<TJfgzsbjlEntity> list = Waiting(kUnit);
  ASSERT_EQ(list.size(), 1u);
  int32_t count = -1;
  // An unfinished declaration counts as a failure for the caller, but the record stays in state 1
  // both in the list and in the database, so the next round asks for it again.
  EXPECT_FALSE(records->getResponseData(kUnit, list, count, error));
  EXPECT_EQ(count, 0);
  EXPECT_EQ(error, "【10042】申报结果尚未生成，请稍后查询\r\n");
  EXPECT_EQ(RecordState(id), "1");
  EXPECT_EQ(list[0].zt, 1);

  list = Waiting(kUnit);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_TRUE(records->getResponseData(kUnit, list, count, error)) << error;
  EXPECT_EQ(count, 1);
  EXPECT_EQ(error, "");
  // The copy in the list and the stored row hold different values on purpose of the check: an
  // answered record is set to 3 in the list, while the database has 5, derived from employee
  // states 1 and 3.
  EXPECT_EQ(list[0].zt, 3);
  EXPECT_EQ(RecordState(id), "5");
  EXPECT_EQ(EmployeeStates(id), (std::vector<std::string>{"1", "3"}));
  EXPECT_EQ(Column("SELECT fkjg AS v FROM sb_jfgzsbjlmxb WHERE zbID = ? ORDER BY rydjxh", {int64_t{id}}),
            (std::vector<std::string>{"", "缴费工资低于当地缴费基数下限\r\n"}));
  // State 5 is no longer a waiting state, so the record would not be asked for again.
  EXPECT_TRUE(Waiting(kUnit).empty());

  // Each query sent the record's serial as the request's only member.
  const std::vector<std::string> bodies = g_bed.peer->Bodies(kResultPath);
  ASSERT_EQ(bodies.size(), 2u);
  // The whole body is compared, so an additional member would fail the test as well as a wrong
  // serial.
  for (const std::string& body : bodies) EXPECT_EQ(json::parse(body), (json{{"yblsh", submit.Serial()}}));
}

TEST_F(JfgzsbjlServiceTest, EveryKindOfAnswerLeavesItsStates) {
  const std::string allOk = Employee("E1", Item("C11", "1") + Item("C12", "1")) +
                            Employee("E2", Item("C21", "1") + Item("C22", "1"));
  // The employee states are listed in the order E1, E2. The count is the number of records whose
  // result was stored, and refuseStore makes the database refuse that step.
  struct TCase {
    const char* name;
    TCodeScript script;
    std::vector<std::string> employees;
    std::string record;
    int32_t count;
    bool result;
    std::string errMsg;
    bool refuseStore = false;
  };
  // The failures fall into two groups. Still processing, a closed connection and a failed store
  // leave the record at 1, so Waiting finds it again. An error code, a result code other than
  // 00000 and unreadable data set it to 999, which takes it off the waiting list. In none of them
  // does an employee get a state.
  const TCase cases[] = {
      {"every item succeeded", Script(TScriptKind::Data, "", Result(allOk)), {"1", "1"}, "4", 1, true, ""},
      {"every item refused",
       Script(TScriptKind::Data, "",
              Result(Employee("E1", Item("C11", "2", "R") + Item("C12", "2", "R")) +
                     Employee("E2", Item("C21", "2", "R") + Item("C22", "2", "R")))),
       {"2", "2"}, "6", 1, true, ""},
      {"E2 partly",
       Script(TScriptKind::Data, "",
              Result(Employee("E1", Item("C11", "1") + Item("C12", "1")) +
                     Employee("E2", Item("C21", "1") + Item("C22", "2", "R")))),
       {"1", "3"}, "5", 1, true, ""},
      {"E2 left out",
       Script(TScriptKind::Data, "", Result(Employee("E1", Item("C11", "1") + Item("C12", "1")))),
       {"1", ""}, "5", 1, true, ""},
      {"an unknown employee too",
       Script(TScriptKind::Data, "", Result(allOk + Employee("E3", Item("C31", "1")))),
       {"1", "1"}, "5", 1, true, ""},
      {"still processing", Script(TScriptKind::NotReady), {"", ""}, "1", 0, false,
       "【10042】申报结果尚未生成，请稍后查询\r\n"},
      {"an envelope error code", Script(TScriptKind::Error, "E001", "查询失败"), {"", ""}, "999", 0, false,
       "【E001】查询申报结果失败\r\n"},
      {"a result code other than 00000", Script(TScriptKind::BusinessCode, "30001", "无申报结果"), {"", ""}, "999",
       0, false, "【30001】无申报结果\r\n"},
      {"closed connection", Script(TScriptKind::Close), {"", ""}, "1", 0, false, "未知错误\r\n"},
      {"data not gzip",
       Script(TScriptKind::RawData, "", TAuthorityPeer::Base64Encode(Result(allOk))), {"", ""}, "999", 0, false,
       "未知错误\r\n"},
      {"storing fails", Script(TScriptKind::Data, "", Result(allOk)), {"", ""}, "1", 0, false, "results refused\r\n",
       true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    // Each case reuses the serial Y1 and the same item ids, so the rows of the previous case have
    // to go first.
    ASSERT_TRUE(g_bed.sandbox->ClearTables(error)) << error;
    const int32_t id = TwoEmployeeRecord("Y1");
    ASSERT_GT(id, 0);
    // The trigger refuses only updates of the item rows. The result is therefore fetched and read
    // normally, and the failure comes while it is being stored.
    if (c.refuseStore)
      Exec("CREATE TRIGGER refuse BEFORE UPDATE ON sb_jfgzsbjlmxxzb BEGIN SELECT RAISE(ABORT, 'results refused'); END");
    g_bed.peer->ClearScripts();
    g_bed.peer->AddScript("0005", c.script);
    // A request on a kept connection that the peer closes is sent once more on a new one.
    if (c.script.kind == TScriptKind::Close) g_bed.peer->AddScript("0005", c.script);
    std::vector<TJfgzsbjlEntity> list = Waiting("D1");
    ASSERT_EQ(list.size(), 1u);
    int32_t count = -1;
    // The preset text shows that a successful call clears the message, and does not merely leave
    // an empty one alone.
    error = "unset";
    EXPECT_EQ(records->getResponseData("D1", list, count, error), c.result);
    EXPECT_EQ(count, c.count);
    EXPECT_EQ(error, c.errMsg);
    EXPECT_EQ(RecordState(id), c.record);
    EXPECT_EQ(EmployeeStates(id), c.employees);
    // TearDown runs only after the last case, so the loop removes the trigger itself to keep it
    // from reaching another case.
    Db()->ExecSQL("DROP TRIGGER IF EXISTS refuse", {});
  }
}

TEST_F(JfgzsbjlServiceTest, FailuresAreListedOnceAndSortedAndTheOtherRecordsAreStillAsked) {
  // Each record gets an office of its own, because AddRecord takes all pending rows of the given
  // office at once.
  AddPending("D1", "S1", "E1", {"C11"});
  const int32_t first = AddRecord("D1", "S1", "Y1", 1);
  AddPending("D1", "S2", "E2", {"C21"});
  const int32_t second = AddRecord("D1", "S2", "Y2", 1);
  AddPending("D1", "S3", "E3", {"C31"});
  const int32_t third = AddRecord("D1", "S3", "Y3", 1);
  AddPending("D1", "S4", "E4", {"C41"});
  const int32_t fourth = AddRecord("D1", "S4", "Y4", 1);
  // Newest first: Y4 unreadable data, Y3 and Y1 the same error code, Y2 answered.
  g_bed.peer->AddScript("0005", Script(TScriptKind::RawData, "", "not a data part"));
  g_bed.peer->AddScript("0005", Script(TScriptKind::Error, "E001", "查询失败"));
  g_bed.peer->AddScript("0005", Script(TScriptKind::Data, "", Result(Employee("E2", Item("C21", "1")))));
  g_bed.peer->AddScript("0005", Script(TScriptKind::Error, "E001", "查询失败"));
  std::vector<TJfgzsbjlEntity> list = Waiting("D1");
  ASSERT_EQ(list.size(), 4u);
  int32_t count = -1;
  std::string error;
  EXPECT_FALSE(records->getResponseData("D1", list, count, error));
  EXPECT_EQ(count, 1);
  // Three failures give two lines, since the E001 text of Y3 and Y1 appears once. The lines are
  // sorted, not kept in order of occurrence: the error of Y4 came first but stands last.
  EXPECT_EQ(error, "【E001】查询申报结果失败\r\n未知错误\r\n");
  EXPECT_EQ(RecordState(fourth), "999");
  EXPECT_EQ(RecordState(third), "999");
  EXPECT_EQ(RecordState(second), "4");
  EXPECT_EQ(RecordState(first), "999");
  const std::vector<int32_t> states = {list[0].zt, list[1].zt, list[2].zt, list[3].zt};
  // The list keeps its order Y4, Y3, Y2, Y1 and each entry is updated in place. Y2 shows 3 here
  // although its stored state is 4.
  EXPECT_EQ(states, (std::vector<int32_t>{999, 999, 3, 999}));
  EXPECT_EQ(g_bed.peer->Bodies(kResultPath).size(), 4u);
  // The record in 999 keeps its other fields.
  EXPECT_EQ(Column("SELECT yblsh || '|' || swjgdm || '|' || zgzs || '|' || sbrq AS v FROM sb_jfgzsbjlb WHERE id = ?",
                   {int64_t{first}}),
            std::vector<std::string>{"Y1|S1|1|2026-03-02 09:30:00"});
  // An empty list asks nothing.
  list.clear();
  // Forgets the four earlier requests, so that an empty list of bodies proves that no query was
  // sent for the empty record list.
  g_bed.peer->ClearReceived();
  EXPECT_TRUE(records->getResponseData("D1", list, count, error));
  EXPECT_EQ(count, 0);
  EXPECT_EQ(error, "");
  EXPECT_TRUE(g_bed.peer->Bodies(kResultPath).empty());
}

TEST_F(JfgzsbjlServiceTest, AnExceptionStopsTheQueriesAndIsReported) {
  // Without the employees' data-access object the first answered result cannot be stored.
  AddPending("D1", "S1", "E1", {"C11"});
  AddRecord("D1", "S1", "Y1", 1);
  AddPending("D1", "S2", "E2", {"C21"});
  AddRecord("D1", "S2", "Y2", 1);
  std::vector<TJfgzsbjlEntity> list = Waiting("D1");
  ASSERT_EQ(list.size(), 2u);
  Ref<sorrel::IServiceFactory> factory;
  baseservice::GetServiceFactory(factory);
  ASSERT_TRUE(factory);
  // The object can be reached in three ways, and all have to be closed: the factory's registered
  // instance, the getter's cached reference and the class from which a new one would be created.
  factory->RegisterSingleton(declservice::iid::IJfgzsbjlmxDao, nullptr);
  declservice::ResetDeclServiceGetters();
  baseservice::UnregisterServiceClass(declservice::iid::IJfgzsbjlmxDao);
  // The answer is meant for Y2, the newer record and thus the first to be asked. The peer delivers
  // it properly, so the only failure is the missing object.
  g_bed.peer->AddScript("0005", Script(TScriptKind::Data, "", Result(Employee("E2", Item("C21", "1")))));
  int32_t count = -1;
  std::string error;
  EXPECT_FALSE(records->getResponseData("D1", list, count, error));
  // Registered again straight after the call, before any check, because the following tests need
  // the class.
  baseservice::RegisterServiceClass(declservice::iid::IJfgzsbjlmxDao, &declservice::JfgzsbjlmxDaoServiceClass);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(error, "创建接口失败！\r\n");
  // Two records were waiting but only one request went out. Unlike the failures of a single answer
  // above, an exception ends the loop, and both records stay at 1.
  EXPECT_EQ(g_bed.peer->Bodies(kResultPath).size(), 1u);
  EXPECT_EQ(Column("SELECT zt AS v FROM sb_jfgzsbjlb ORDER BY id"), (std::vector<std::string>{"1", "1"}));
  EXPECT_NE(LogText().find("[异常]TJfgzsbjlServiceImpl.getResponseData：[创建接口失败！]"), std::string::npos);
}

// ---- Lists and counts ----

TEST_F(JfgzsbjlServiceTest, ListsAndCountsComeFromTheDataAccessObjects) {
  const int32_t id = TwoEmployeeRecord("Y1");
  g_bed.peer->AddScript("0005", Script(TScriptKind::Data, "",
                                       Result(Employee("E1", Item("C11", "1") + Item("C12", "1")) +
                                              Employee("E2", Item("C21", "1") + Item("C22", "2", "R")))));
  std::vector<TJfgzsbjlEntity> list = Waiting("D1");
  int32_t count = 0;
  std::string error;
  ASSERT_TRUE(records->getResponseData("D1", list, count, error)) << error;

  // The record is dated 2026-03-02 and stands at 5 after the mixed result, so it passes both the
  // state filter and the date range.
  ASSERT_TRUE(records->getData("D1", list, error, 1, 10, 5, "2026-03-01", "2026-03-31")) << error;
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].id, id);
  EXPECT_EQ(list[0].yblsh, "Y1");
  // The list still holds the record from the call before. Its being empty now shows that getData
  // replaces the content instead of appending.
  EXPECT_TRUE(records->getData("D1", list, error, -1, 0, 4, "", ""));
  EXPECT_TRUE(list.empty());

  TOwningList<TJfgzsbjlmxEntity> employees;
  ASSERT_TRUE(details->getData(id, 0, employees, error, -1, 0, "", "", "", 3)) << error;
  ASSERT_EQ(employees.size(), 1u);
  EXPECT_EQ(employees[0]->rydjxh, "E2");
  EXPECT_EQ(employees[0]->fkjg, "R\r\n");
  // Two items and not three: the employee from the previous call is gone from the list.
  ASSERT_TRUE(details->getData(id, 1, employees, error, -1, 0, "E1", "", "", -1)) << error;
  ASSERT_EQ(employees.size(), 2u);
  EXPECT_NE(dynamic_cast<TJfgzsbjlmxxzEntity*>(employees[0].get()), nullptr);
  EXPECT_FALSE(details->getData(id, 2, employees, error, -1, 0, "", "", "", -1));

  int32_t total = -1, succeeded = -1, partly = -1, failed = -1;
  ASSERT_TRUE(details->getStatisticalData(id, 0, total, succeeded, partly, failed, error)) << error;
  // By employee the totals are 2, 1, 1, 0, and by item 4, 3, 0, 1, the same figures as the
  // data-access object gives for this result.
  EXPECT_EQ(std::vector<int32_t>({total, succeeded, partly, failed}), std::vector<int32_t>({2, 1, 1, 0}));
  ASSERT_TRUE(details->getStatisticalData(id, 1, total, succeeded, partly, failed, error)) << error;
  EXPECT_EQ(std::vector<int32_t>({total, succeeded, partly, failed}), std::vector<int32_t>({4, 3, 0, 1}));
}

// ---- Workbook export ----

class JfgzsbjlExportTest : public JfgzsbjlServiceTest {
 protected:
  void SetUp() override {
    // The base class must run first, since it clears the tables and fetches the services this
    // fixture goes on to use.
    JfgzsbjlServiceTest::SetUp();
    // The demo office's rules give the names.
    {
      // The inner block closes the stream, so the rules are completely on disk before LoadGzwj
      // reads the file.
      std::ofstream out(g_bed.m7 / "Dictionary" / (std::string(kOffice) + "_规则文件.dat"), std::ios::binary);
      out << json::parse(TAuthorityPeer::DemoSeed())["rules"].dump();
    }
    Ref<declservice::IDictMgr> manager;
    declservice::GetDictMgr(manager);
    manager->LoadGzwj(kOffice);
  }

  // The caller's copy of the staged template.
  fs::path Copy(const std::string& name) {
    // The export fills an existing workbook, so it works on a copy and the template stays as it
    // was. Overwriting is needed because the cases of one test reuse the same file name.
    const fs::path file = fs::path(g_bed.sandbox->Folder()) / name;
    fs::copy_file(g_bed.m7 / "Templates" / "Export" / "缴费工资申报明细表.xlsx", file,
                  fs::copy_options::overwrite_existing);
    return file;
  }
};

template <class T>
std::unique_ptr<T> Line(const std::string& xm, const std::string& yjfgz, const std::string& xjfgz, int32_t zt) {
  // The type is a parameter because item lines need the derived entity. The caller adds the item
  // codes to the returned object afterwards.
  auto e = std::make_unique<T>();
  e->xm = xm;
  e->zjlx = "201";
  e->zjhm = "ID" + xm;
  e->yjfgz = *win::Currency::Parse(yjfgz);
  e->xjfgz = *win::Currency::Parse(xjfgz);
  e->sxny = "2026-03";
  e->zt = zt;
  return e;
}

TEST_F(JfgzsbjlExportTest, ColumnsRowsAndTextsByKindAndSource) {
  struct TCase {
    const char* name;
    int32_t sbtype, sbly;
    int monthWidth, itemWidth;
  };
  // The two settings act on different columns. An sbtype of 1 gives the month column 7 a width of
  // 5000, and an sbly of 1 does the same for the item columns 3 and 4; a value of 0 sets the width
  // to 0, which hides them. All four combinations are tried to show that they do not affect each
  // other.
  const TCase cases[] = {
      {"annual by person", 0, 0, 0, 0},
      {"daily by item", 1, 1, 5000, 5000},
      {"daily by person", 1, 0, 5000, 0},
      {"annual by item", 0, 1, 0, 5000},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TOwningList<TJfgzsbjlmxEntity> list;
    // The fourth state, 0, has no text of its own and must give an empty result cell.
    const int32_t states[] = {1, 2, 3, 0};
    // The amounts cover the special cases of the format: -1 is shown as "--", while 0 is a real
    // amount and appears as "0.00". 1234567.891 gets its thousands separators and is cut to two
    // decimals, "1,234,567.89".
    const char* current[] = {"-1", "1234.5", "0", "1234567.891"};
    for (int i = 0; i < 4; ++i) {
      const std::string xm = "职工" + std::to_string(i + 1);
      if (c.sbly == 1) {
        auto e = Line<TJfgzsbjlmxxzEntity>(xm, current[i], "6000", states[i]);
        // These codes occur in the demo office's rules loaded by the fixture, which supply the
        // names expected in columns 3 and 4.
        e->zsxmdm = "10212";
        e->zspmdm = "102121000";
        list.push_back(std::move(e));
      } else {
        list.push_back(Line<TJfgzsbjlmxEntity>(xm, current[i], "6000", states[i]));
      }
    }
    const fs::path file = Copy("明细.xlsx");
    std::string error = "unset";
    ASSERT_TRUE(details->ExportToXls(file.string(), c.sbtype, c.sbly, list, error)) << error;
    EXPECT_EQ(error, "");

    workbook::TWorkbook book;
    book.Open(file.string());
    workbook::TWorksheet& sheet = book.Sheet(0);
    EXPECT_EQ(sheet.ColumnWidth(7), c.monthWidth);
    EXPECT_EQ(sheet.ColumnWidth(3), c.itemWidth);
    EXPECT_EQ(sheet.ColumnWidth(4), c.itemWidth);
    EXPECT_EQ(sheet.CellText(0, 0), "姓名");
    EXPECT_EQ(sheet.CellText(8, 0), "申报结果");
    // CellText takes the column before the row. Row 0 holds the headings, so the first entry of
    // the list is in row 1.
    auto row = [&](int r) {
      std::vector<std::string> cells;
      for (int col = 0; col < 9; ++col) cells.push_back(sheet.CellText(col, r));
      return cells;
    };
    // In the person mode the two name cells must be empty as well, not just hidden by the zero
    // width.
    const std::string category = c.sbly == 1 ? "基本养老保险费" : "";
    const std::string item = c.sbly == 1 ? "企业职工基本养老保险" : "";
    EXPECT_EQ(row(1), (std::vector<std::string>{"职工1", "居民身份证", "ID职工1", category, item, "--", "6,000.00",
                                                "2026-03", "成功"}));
    EXPECT_EQ(row(2)[5], "1,234.50");
    EXPECT_EQ(row(2)[8], "失败");
    EXPECT_EQ(row(3)[5], "0.00");
    EXPECT_EQ(row(3)[8], "部分成功");
    EXPECT_EQ(row(4)[5], "1,234,567.89");
    EXPECT_EQ(row(4)[8], "");
    // Row 5 is the first below the four entries and has to be blank, so no sample row or extra
    // line is left there.
    EXPECT_EQ(sheet.CellText(0, 5), "");
  }
}

TEST_F(JfgzsbjlExportTest, AFileThatCannotBeOpenedIsReportedAndLogged) {
  TOwningList<TJfgzsbjlmxEntity> list;
  list.push_back(Line<TJfgzsbjlmxEntity>("职工1", "1", "2", 1));
  std::string error;
  // The export does not create a missing workbook. The path without a file gives false with the
  // reason in error, and the exception behind it goes to the log.
  EXPECT_FALSE(details->ExportToXls((fs::path(g_bed.sandbox->Folder()) / "none.xlsx").string(), 0, 0, list, error));
  EXPECT_NE(error.find("文件不存在"), std::string::npos) << error;
  EXPECT_NE(LogText().find("[异常]TJfgzsbjlmxServiceImpl.ExportToXls：["), std::string::npos);
}

}  // namespace
