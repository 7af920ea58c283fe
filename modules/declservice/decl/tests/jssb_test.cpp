// The calculated declarations: their tables on a keyed test database of the schema, and
// the service that downloads the authority's proposal ("0021") through the real network
// component from the authority peer, on a copy of the staged declaration folder.
#include <dlfcn.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "authority/peer.h"
#include "declservice/testing/authoritybed.h"
#include "baseservice/dictionaries.h"
#include "baseservice/kjywrimpl.h"
#include "baseservice/netcommobj.h"
#include "baseservice/runtime.h"
#include "baseservice/services.h"
#include "baseservice/sysdiffer.h"
#include "declservice/declaration.h"
#include "declservice/declimpl.h"
#include "declservice/getters.h"
#include "declservice/testing/fakeprogress.h"
#include "sorrel/testing/declfolder.h"
#include "sorrel/testing/sandbox.h"
#include "veyra/veyra.h"
#include "win/paths.h"
#include "win/text.h"
#include "win/values.h"

namespace {

using declservice::IJssbDAO;
using declservice::IJssbIntf;
using nlohmann::json;
using sim::authority::TAuthorityPeer;
using sorrel::Ref;
namespace fs = std::filesystem;

// This pointer and g_peer are borrowed from g_bed. They are set by the environment's SetUp and
// null outside its lifetime, so nothing may use them during static initialisation.
sorrel::testdb::TSorrelSandbox* g_sandbox = nullptr;
// The service as the forms reach it: the factory's one instance.
baseservice::TSingletonGetter<declservice::IJssbIntf> g_service{"创建平台组件接口[IJssbIntf]失败！"};
TAuthorityPeer* g_peer = nullptr;
declservice::testing::TAuthorityBed g_bed;
fs::path g_m7;

constexpr const char* kUnit = "10113200000000000001";  // the peer's demo employer
constexpr const char* kAgent = "91320100MA00000001";
constexpr const char* kOffice = "13201000000";
// The request is posted here; the tests that replace the answer set the polling path as this one
// with "/jg" added.
constexpr const char* kPath = "/dkdj/rw/0021";
// Has an entry for 20001 but none for 20009. The business code test needs both: one text comes
// from this table, the other from the reply.
const char* kMessages = R"({"xjxx":[{"code":"20001","message":"本年度无核算数据"}],"hxxx":[]})";

struct TRow {
  const sorrel::TGUID* iid;
  const sorrel::ServiceClass* serviceClass;
};
// The services registered for the test program. Both the tables and the service that uses them are
// here, next to the platform components that the download goes through.
const TRow kServices[] = {
    {&baseservice::ISysDiffer::IID, &baseservice::SysDifferServiceClass},
    {&baseservice::IMessageConvert::IID, &baseservice::MessageConvertServiceClass},
    {&baseservice::IKjywrInfo::IID, &baseservice::KjywrInfoServiceClass},
    {&baseservice::INetCommIntf::IID, &baseservice::NetCommServiceClass},
    {&IJssbDAO::IID, &declservice::JssbDAOServiceClass},
    {&IJssbIntf::IID, &declservice::JssbServiceClass},
};

// The demo employer with the proposal the tests expect: three adjustment items, two of
// them increasing, and two lines, the second with a paid fee that is not a number.
std::string TestSeed() {
  json seed = json::parse(TAuthorityPeer::DemoSeed());
  json& settlement = seed["settlement"];
  // The direction tzfs decides the list an item ends up in: "01" goes to tzxmlb with tzbz 1, "02"
  // to tjxmlb with tzbz -1. Each downloaded line therefore has two items in the first list and one
  // in the second.
  settlement["tzXmLb"] = json::array({{{"tzxmDm", "01"}, {"tzxmMc", "补缴工资"}, {"tzfs", "01"}},
                                      {{"tzxmDm", "02"}, {"tzxmMc", "少报人员"}, {"tzfs", "01"}},
                                      {{"tzxmDm", "03"}, {"tzxmMc", "多报人员"}, {"tzfs", "02"}}});
  json& lines = settlement["lines"];
  // The new array is built from copies of the two demo lines before it replaces the old one, so
  // reading from and assigning to the same reference is in order.
  lines = json::array({lines.at(0), lines.at(1)});
  lines[0]["jsssqynfe"] = "36480.50";
  lines[0]["fl"] = "0.0075";
  // Expected to be read as 0 without failing the download. The rate of this line stays as the demo
  // seed has it, which the test expects to be 0.08.
  lines[1]["jsssqynfe"] = "abc";
  return seed.dump();
}

// The payer is shared state: stored declarations are kept and listed under this number, and both
// numbers go into the download request. Tests that depend on it set it in their SetUp.
void SetPayer(const std::string& djxh) {
  Ref<baseservice::IKjywrInfo> payer;
  baseservice::GetKjywrInfo(payer);
  payer->SetDJXH(djxh);
  payer->SetKJYWRBM(kAgent);
}

class JssbEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    sim::authority::TPeerConfig config;
    config.seedJson = TestSeed();
    std::string error;
    // On failure ASSERT leaves SetUp at once, so the pointers below are not taken from a bed that
    // did not come up.
    ASSERT_TRUE(g_bed.SetUp("dunwick_jssb", declservice::testing::ServiceRows(kServices), kMessages, config, error)) << error;
    g_sandbox = g_bed.sandbox;
    g_peer = g_bed.peer;
    g_m7 = g_bed.m7;
  }
  void TearDown() override {
    // The cached service is let go before the bed it runs on is taken down, and the borrowed
    // pointers are cleared last.
    g_service.Reset();
    g_bed.TearDown();
    g_sandbox = nullptr;
    g_peer = nullptr;
  }
};
// Registered during static initialisation, so it is known before the tests are run. GoogleTest
// owns the object and deletes it; it must not be deleted here.
const auto* g_env = ::testing::AddGlobalTestEnvironment(new JssbEnvironment());

// ---- Helpers ----

Ref<sorrel::IDBObject> Db() {
  // The connection is fetched anew on every call, yet callers count on getting the same one: Head
  // inserts through one call and reads LastInsertId through the next, and InTransaction must speak
  // of the connection the tables use.
  Ref<sorrel::IDBObject> db;
  Ref<sorrel::IPlatformManager> pm = g_sandbox->PlatformManager();
  EXPECT_TRUE(pm && pm->GetConnection("DunlinMainCon", db));
  return db;
}

// ASSERT leaves this helper and not the test that called it, so a failed statement is reported but
// the test goes on.
void Exec(const std::string& sql, const sorrel::TDBValues& values = {}) {
  ASSERT_TRUE(Db()->ExecSQL(sql, values)) << sql << ": " << Db()->LastError();
}

// The column "v" of every row as text.
std::vector<std::string> Column(const std::string& sql, const sorrel::TDBValues& values = {}) {
  // The query must name its column "v". The field is fetched once and then follows the cursor, so
  // AsString in the loop reads the current row. A failed query is reported and gives an empty
  // vector.
  std::vector<std::string> out;
  Ref<sorrel::IDBRecordSet> rows;
  EXPECT_TRUE(Db()->OpenQuery(sql, values, rows)) << sql << ": " << Db()->LastError();
  if (!rows) return out;
  Ref<sorrel::IDBFields> fields;
  rows->Fields(fields);
  Ref<sorrel::IDBField> v;
  fields->FieldByName("v", v);
  for (; !rows->Eof(); rows->Next()) out.push_back(v->AsString());
  return out;
}

int Count(const std::string& table) { return std::stoi(Column("select count(*) as v from " + table).at(0)); }

// Reads the whole log of the current day, or "" if it cannot be opened. Tests note its size before
// a call and search from that mark, so that a line of an earlier test is not taken for theirs.
std::string LogText() {
  std::ifstream in(win::InstallDir() + "/Log/Sorrel_" + win::FormatDateTime("yyyymmdd", win::Now()) + ".log",
                   std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Empties the error text of the shared instance. A test that wants the text of a call must read it
// from the reference it made the call on.
Ref<IJssbDAO> Tables() {
  Ref<IJssbDAO> dao;
  declservice::GetJssbDAO(dao);
  dao->SetErrorMsg("");
  return dao;
}

Ref<IJssbIntf> Service() {
  Ref<IJssbIntf> service;
  g_service.Get(service);
  service->SetErrorMsg("");
  return service;
}

// Carries no id, since the tables hand out the keys and write them back on the first save.
json Item(const std::string& code, int tzbz, double tzje) {
  return {{"xmdm", code}, {"xmmc", "项目" + code}, {"tzbz", tzbz}, {"tzje", tzje}};
}

// The amounts are chosen for the rounding: gzze has three decimals and is stored with two, while
// the rate fl has four and must keep them. The two lists are the increasing and the other items.
json Line(const std::string& zsxmdm, json increasing = json::array(), json others = json::array()) {
  return {{"sbjbjgdm", "32010000"}, {"dwsbbm", "320100000001"}, {"zsxmdm", zsxmdm},    {"zspmdm", zsxmdm + "000"},
          {"zszmdm", zsxmdm + "001"}, {"jsssqq", "2024-01-01"},   {"jsssqz", "2024-12-31"}, {"gzze", 120000.125},
          {"kkjxmje", 500},           {"ybjfjs", 119500},         {"ynfe", 19120},          {"yjfe", 18000.5},
          {"fl", 0.0075},             {"ybjfe", 1119.5},          {"tzjehj", 100},          {"tjjehj", 50},
          {"tzxmlb", std::move(increasing)}, {"tjxmlb", std::move(others)}};
}

// An id of -1 makes SaveData insert a new declaration; a record that comes back with a positive id
// updates the stored one.
json Record(json lines, const std::string& swjgdm = "13201000000", const std::string& jsnf = "2024") {
  return {{"id", -1},      {"sbzl", 2},         {"yblsh", ""},       {"sbdh", "0315102030"}, {"swjgdm", swjgdm},
          {"yzpzxh", ""},  {"yzpzzldm", ""},    {"sbzt", -1},        {"sbsj", ""},           {"sbjgcode", ""},
          {"sbjgxxxx", ""}, {"jkzt", 0},         {"jkjgxxxx", ""},    {"jsnf", jsnf},         {"jhsx", "1"},
          {"bz", "首次保存"}, {"ybjfehj", 1169.5}, {"mxlb", std::move(lines)}};
}

// Saves the record through the tables; the record as written back.
json Save(const json& record, bool expected = true, std::string* error = nullptr) {
  // SaveData works on the text in place, so the result holds the new keys of the head, the lines
  // and the items. After a failure it can hold some of them as well.
  std::string text = record.dump();
  Ref<IJssbDAO> dao = Tables();
  EXPECT_EQ(dao->SaveData(text), expected) << dao->GetErrorMsg();
  if (error) *error = dao->GetErrorMsg();
  return json::parse(text);
}

json Lines(int64_t id) {
  std::string list;
  EXPECT_TRUE(Tables()->GetMxbData(static_cast<int32_t>(id), list));
  return json::parse(list);
}

json Heads(const json& filter = json::object(), int32_t pageNo = -1, int32_t pageSize = -1) {
  // The start value is not JSON, so the parse below throws if the call answered true but left the
  // list alone. Page and size of -1 ask for all rows.
  std::string list = "unset";
  EXPECT_TRUE(Tables()->GetZbData(filter.dump(), list, pageNo, pageSize)) << Tables()->GetErrorMsg();
  return json::parse(list);
}

// A stored declaration of the payer written directly.
int64_t Head(const std::string& djxh, const std::string& swjgdm, const std::string& jsnf, int sbzt,
             const std::string& sbsj = "2024-03-15 10:20:30", int sbzl = 2) {
  // Bypasses SaveData, so a test can store any state, payer or time. A listed declaration has a
  // row in both tables; leaving out the second insert would give an incomplete one.
  Exec("insert into sb_sbzb (sbzl, djxh, swjgdm, sbzt, jkzt, sbsj, yblsh) values (?, ?, ?, ?, 0, ?, 'S')",
       {int64_t{sbzl}, djxh, swjgdm, int64_t{sbzt}, sbsj});
  // Must be read before the next insert, which would replace the last key with its own.
  const int64_t id = Db()->LastInsertId();
  Exec("insert into sb_jssbkzxxb (zbid, jsnf, jhsx, ybjfehj, tbsj, bz) values (?, ?, '1', 10.5, '', '')",
       {id, jsnf});
  return id;
}

// Names all triggers that the tests of this suite create. A new one must be added here, or it
// stays in the database and disturbs the tests that follow.
const char* kTriggers[] = {"refuse_item", "extra_line", "refuse_delete", "refuse_update"};

class JssbTablesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(g_sandbox->ClearTables(error)) << error;
    for (const char* trigger : kTriggers) Exec(std::string("drop trigger if exists ") + trigger);
    SetPayer(kUnit);
  }
  void TearDown() override {
    // The triggers go here as well as in SetUp, because the next SetUp clears the tables first and
    // refuse_delete could stand in its way.
    for (const char* trigger : kTriggers) Exec(std::string("drop trigger if exists ") + trigger);
  }
};

// ---- Tables ----

TEST_F(JssbTablesTest, NewDeclarationIsStoredWithTheKeysOfItsRows) {
  // One line with an item on each side and one line with none, so that both lists are checked
  // filled and empty.
  const json saved = Save(Record(json::array({Line("10212", json::array({Item("01", 1, 10.005)}),
                                                   json::array({Item("03", -1, 5)})),
                                              Line("10213")})));
  const int64_t id = saved.at("id").get<int64_t>();
  ASSERT_GT(id, 0);
  EXPECT_EQ(Column("select sbzl || '/' || sbzt || '/' || djxh || '/' || swjgdm as v from sb_sbzb where ID = ?", {id}),
            std::vector<std::string>{"2/-1/" + std::string(kUnit) + "/13201000000"});
  EXPECT_EQ(Count("sb_jssbkzxxb"), 1);
  const json& lines = saved.at("mxlb");
  // The keys come from the record as written back. The queries below use them to prove that each
  // key names the right row, not merely that some key was set.
  const int64_t line0 = lines[0].at("id"), line1 = lines[1].at("id");
  EXPECT_EQ(Column("select zbid as v from sb_jssbmxb where id in (?, ?)", {line0, line1}),
            (std::vector<std::string>{std::to_string(id), std::to_string(id)}));
  const int64_t up = lines[0]["tzxmlb"][0].at("id"), down = lines[0]["tjxmlb"][0].at("id");
  EXPECT_EQ(Column("select mxbID || '/' || tzbz as v from sb_jssbtzxmb where id = ?", {up}),
            std::vector<std::string>{std::to_string(line0) + "/1"});
  EXPECT_EQ(Column("select mxbID || '/' || tzbz as v from sb_jssbtzxmb where id = ?", {down}),
            std::vector<std::string>{std::to_string(line0) + "/-1"});

  const json read = Lines(id);
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0].at("id"), line0);
  EXPECT_EQ(read[0].at("zsxmdm"), "10212");
  EXPECT_EQ(read[0].at("jsssqz"), "2024-12-31");
  // 120000.125 is exact in binary, so this is a true half: rounding to even would give 120000.12.
  EXPECT_EQ(read[0].at("gzze"), 120000.13);  // two decimals, half away from zero
  EXPECT_EQ(read[0].at("yjfe"), 18000.5);
  EXPECT_EQ(read[0].at("fl"), 0.0075);  // a rate keeps its decimals
  ASSERT_EQ(read[0].at("tzxmlb").size(), 1u);
  // Compares the whole object, so an additional key in an item, such as the line it belongs to,
  // would also fail. The amount 10.005 comes back as 10.01.
  EXPECT_EQ(read[0]["tzxmlb"][0], (json{{"id", up}, {"xmdm", "01"}, {"xmmc", "项目01"}, {"tzbz", 1}, {"tzje", 10.01}}));
  ASSERT_EQ(read[0].at("tjxmlb").size(), 1u);
  EXPECT_EQ(read[0]["tjxmlb"][0].at("id"), down);
  EXPECT_EQ(read[1].at("tzxmlb"), json::array());
  EXPECT_EQ(read[1].at("tjxmlb"), json::array());
}

TEST_F(JssbTablesTest, SavingAgainChangesOnlyAmountsAttributeRemarkAndTime) {
  json saved = Save(Record(json::array({Line("10212", json::array({Item("01", 1, 10)}))})));
  const int64_t id = saved.at("id");
  // "old" is not a time, so the check with TryStrToDateTime below fails if the second save leaves
  // this column alone.
  Exec("update sb_jssbkzxxb set tbsj = 'old' where zbid = ?", {id});
  saved["ybjfehj"] = 2000.255;
  // The quote mark shows that the remark is stored as given and does not break the statement.
  saved["bz"] = "O'Neil 改";
  saved["jhsx"] = "2";
  saved["jsnf"] = "2099";  // not a changeable value
  // Refers to an element inside saved; the push_back below may move the elements, so line must not
  // be used after it.
  json& line = saved["mxlb"][0];
  line["gzze"] = 1.5;
  line["fl"] = 0.16;
  line["zsxmdm"] = "99999";  // codes do not change
  line["tzxmlb"][0]["tzje"] = 77.7;
  saved["mxlb"].push_back(Line("10213"));  // the set of lines does not change
  const json again = Save(saved);
  EXPECT_EQ(again.at("id"), id);

  EXPECT_EQ(Count("sb_sbzb"), 1);
  // Two lines went in and one is stored: an update walks the rows that exist and does not add the
  // line that was appended.
  EXPECT_EQ(Count("sb_jssbmxb"), 1);
  EXPECT_EQ(Column("select jhsx || '/' || ybjfehj || '/' || bz || '/' || jsnf as v from sb_jssbkzxxb"),
            std::vector<std::string>{"2/2000.26/O'Neil 改/2024"});
  const std::string tbsj = Column("select tbsj as v from sb_jssbkzxxb").at(0);
  win::TDateTime when = 0;
  EXPECT_TRUE(win::TryStrToDateTime(tbsj, when)) << tbsj;
  const json read = Lines(id);
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].at("gzze"), 1.5);
  EXPECT_EQ(read[0].at("fl"), 0.16);
  EXPECT_EQ(read[0].at("zsxmdm"), "10212");
  EXPECT_EQ(read[0]["tzxmlb"][0].at("tzje"), 77.7);
}

TEST_F(JssbTablesTest, StoredValuesAndTheirListSides) {
  const json saved = Save(Record(json::array({Line("10212")})));
  // The items are inserted directly because the record format sorts them into two lists; this way
  // the column can hold directions that are neither 1 nor -1.
  const int64_t line = saved["mxlb"][0].at("id");
  // An item stored with any direction other than 1 is read as decreasing.
  for (int tzbz : {0, -1, 2, 1})
    Exec("insert into sb_jssbtzxmb (mxbID, xmdm, xmmc, tzbz, tzje) values (?, ?, 'x', ?, 1)",
         {line, "T" + std::to_string(tzbz), int64_t{tzbz}});
  const json read = Lines(saved.at("id"));
  std::vector<std::string> up, down;
  for (const json& item : read[0].at("tzxmlb")) up.push_back(item.at("xmdm"));
  for (const json& item : read[0].at("tjxmlb")) down.push_back(item.at("xmdm"));
  EXPECT_EQ(up, std::vector<std::string>{"T1"});
  // The order is that of the inserts, so the items of a line are read back in the order they were
  // stored.
  EXPECT_EQ(down, (std::vector<std::string>{"T0", "T-1", "T2"}));
  // A rate of 0.0075 is kept, as is one of six decimals.
  EXPECT_EQ(Column("select fl as v from sb_jssbmxb"), std::vector<std::string>{"0.0075"});
}

TEST_F(JssbTablesTest, RefusedItemInsertLeavesNothingOfTheDeclaration) {
  // Refuses the second item only, so the head, its extension, the line and the first item have
  // been inserted by then and all four must be rolled back.
  Exec("create trigger refuse_item before insert on sb_jssbtzxmb when NEW.xmdm = 'SECOND' begin "
       "select raise(abort, 'refused'); end");
  std::string error;
  const json saved = Save(Record(json::array({Line("10212", json::array({Item("FIRST", 1, 1)}),
                                                   json::array({Item("SECOND", -1, 2)}))})),
                          false, &error);
  EXPECT_EQ(error, "数据库插入失败");
  // The head keeps -1, so the same record can be saved again as a new declaration.
  EXPECT_EQ(saved.at("id"), -1);
  for (const char* table : {"sb_sbzb", "sb_jssbkzxxb", "sb_jssbmxb", "sb_jssbtzxmb"}) EXPECT_EQ(Count(table), 0) << table;
  // A transaction left open would catch the statements of later callers on this connection.
  EXPECT_FALSE(Db()->InTransaction());
  // The keys of the failed attempt stay on the line and the first item.
  EXPECT_TRUE(saved["mxlb"][0].contains("id"));
  EXPECT_TRUE(saved["mxlb"][0]["tzxmlb"][0].contains("id"));

  // Through the service the tables' text is taken over.
  Ref<IJssbIntf> service = Service();
  std::string text = Record(json::array({Line("10212", json::array(), json::array({Item("SECOND", -1, 2)}))})).dump();
  // The service has no text of its own for this failure; it passes on the one set by the tables.
  EXPECT_FALSE(service->SaveData(text));
  EXPECT_EQ(service->GetErrorMsg(), "数据库插入失败");
}

TEST_F(JssbTablesTest, EveryItemBelongsToItsOwnLineWhenATriggerAddsLines) {
  // Adds a stray line after each real one; the WHEN clause keeps the trigger from answering its
  // own insert. With keys such as A 1, stray 2, B 3, stray 4, a save that took the highest key as
  // the new line's would hang A's item on the stray line.
  Exec("create trigger extra_line after insert on sb_jssbmxb when NEW.zsxmdm <> 'EXTRA' begin "
       "insert into sb_jssbmxb (zbid, zsxmdm) values (0, 'EXTRA'); end");
  const json saved = Save(Record(json::array({Line("A", json::array({Item("A1", 1, 1)})),
                                              Line("B", json::array({Item("B1", 1, 1)}), json::array({Item("B2", -1, 1)}))})));
  EXPECT_EQ(Column("select i.xmdm || '>' || l.zsxmdm as v from sb_jssbtzxmb i join sb_jssbmxb l on l.id = i.mxbID "
                   "order by i.id"),
            (std::vector<std::string>{"A1>A", "B1>B", "B2>B"}));
  // Also checks the keys written back to the record, which a later update will rely on.
  for (const json& line : saved.at("mxlb"))
    EXPECT_EQ(Column("select zsxmdm as v from sb_jssbmxb where id = ?", {line.at("id").get<int64_t>()}),
              std::vector<std::string>{line.at("zsxmdm").get<std::string>()});
}

TEST_F(JssbTablesTest, DeletionIsAllOrNothing) {
  const json first = Save(Record(json::array({Line("A", json::array({Item("A1", 1, 1)}))})));
  const json second = Save(Record(json::array({Line("B", json::array(), json::array({Item("B1", -1, 1)}))})));
  auto counts = [] {
    std::vector<int> out;
    for (const char* table : {"sb_sbzb", "sb_jssbkzxxb", "sb_jssbmxb", "sb_jssbtzxmb"}) out.push_back(Count(table));
    return out;
  };
  const std::vector<int> before = counts();
  // Each record has one head, one extension, one line and one item, so two records give two rows
  // in each table.
  EXPECT_EQ(before, (std::vector<int>{2, 2, 2, 2}));
  // An empty list is a success that deletes nothing; it must not be read as "no restriction".
  EXPECT_TRUE(Tables()->DeleteSbjl({}));
  EXPECT_EQ(counts(), before);

  const int32_t a = first.at("id"), b = second.at("id");
  // Blocks the head of the second declaration while the first can be deleted, so a deletion that
  // is not one transaction would show in the counts.
  Exec("create trigger refuse_delete before delete on sb_sbzb when OLD.ID = " + std::to_string(b) +
       " begin select raise(abort, 'refused'); end");
  Ref<IJssbDAO> dao = Tables();
  EXPECT_FALSE(dao->DeleteSbjl({a, b}));
  EXPECT_EQ(dao->GetErrorMsg(), "数据库执行失败");
  EXPECT_EQ(counts(), before);
  // Beyond the counts, both declarations must still be readable with their lines and items.
  EXPECT_EQ(Lines(a).size(), 1u);
  EXPECT_EQ(Lines(b)[0].at("tjxmlb").size(), 1u);
  EXPECT_FALSE(Db()->InTransaction());

  Exec("drop trigger refuse_delete");
  EXPECT_TRUE(dao->DeleteSbjl({a, b})) << dao->GetErrorMsg();
  EXPECT_EQ(counts(), (std::vector<int>{0, 0, 0, 0}));
}

TEST_F(JssbTablesTest, ListShowsStoredDeclarationTimes) {
  struct TCase {
    const char* stored;
    const char* listed;
  };
  // A full time and a bare date are listed as stored; text that is not a time is listed as "" and
  // does not make the query fail.
  const TCase cases[] = {{"2024-03-15 10:20:30", "2024-03-15 10:20:30"}, {"2024-03-15", "2024-03-15"}, {"x", ""}, {"", ""}};
  for (const TCase& c : cases) Head(kUnit, kOffice, "2024", 0, c.stored);
  const json heads = Heads();
  ASSERT_EQ(heads.size(), std::size(cases));
  // Matches rows and cases by position, so it also relies on the list giving the declarations in
  // the order they were stored.
  for (size_t i = 0; i < heads.size(); ++i) {
    EXPECT_EQ(heads[i].at("sbsj"), cases[i].listed) << cases[i].stored;
    EXPECT_EQ(heads[i].at("sbzl"), 2);
    EXPECT_EQ(heads[i].at("jsnf"), "2024");
    EXPECT_EQ(heads[i].at("ybjfehj"), 10.5);
    EXPECT_TRUE(heads[i].at("id").is_number_integer());
  }
}

TEST_F(JssbTablesTest, ListFiltersPagesAndRefusesAStateThatIsNotAnInteger) {
  Head(kUnit, "A", "2023", 1);
  Head(kUnit, "A", "2024", -1);
  Head(kUnit, "B", "2024", 1);
  Head(kUnit, "B'1", "2024", 1);
  // Belongs to another payer and must not show up in any count below, which is why the empty
  // filter gives 4 and not 5.
  Head("OTHER", "A", "2024", 1);

  Ref<IJssbDAO> dao = Tables();
  struct TCase {
    json filter;
    int count;
  };
  // Covers the forms a filter can take: text is trimmed (" A " finds A), a quote mark is plain
  // text, the state may be a number or text, and an empty state means no restriction.
  const TCase cases[] = {{json::object(), 4},
                         {{{"swjgdm", " A "}}, 2},
                         {{{"jsnf", "2024"}}, 3},
                         {{{"swjgdm", "B'1"}}, 1},
                         {{{"sbzt", " 1 "}}, 3},
                         {{{"sbzt", -1}}, 1},
                         {{{"swjgdm", "A"}, {"jsnf", "2024"}, {"sbzt", "-1"}}, 1},
                         {{{"sbzt", ""}}, 4}};
  for (const TCase& c : cases) {
    EXPECT_EQ(dao->GetZbCount(c.filter.dump()), c.count) << c.filter;
    EXPECT_EQ(Heads(c.filter).size(), static_cast<size_t>(c.count)) << c.filter;
  }
  // Four rows with three to a page: page 2 holds the one left over. Page 0, like -1, turns paging
  // off and gives all four.
  EXPECT_EQ(Heads(json::object(), 2, 3).size(), 1u);
  EXPECT_EQ(Heads(json::object(), 1, 3).size(), 3u);
  EXPECT_EQ(Heads(json::object(), 0, 3).size(), 4u);

  // Three of these begin with a valid number, so a conversion that stops at the first wrong
  // character would accept them. The state must be an integer as a whole.
  for (const char* refused : {"1 OR 1=1", "1,2", "x", "1;"}) {
    const size_t mark = LogText().size();
    dao->SetErrorMsg("");
    std::string list = "unset";
    EXPECT_FALSE(dao->GetZbData(json{{"sbzt", refused}}.dump(), list, -1, -1)) << refused;
    EXPECT_EQ(dao->GetErrorMsg(), "数据库查询失败");
    // The list is set to an empty array even on failure, so a caller that parses it regardless
    // does not meet the old text.
    EXPECT_EQ(list, "[]");
    EXPECT_EQ(dao->GetZbCount(json{{"sbzt", refused}}.dump()), 0) << refused;
    EXPECT_NE(LogText().find("[TJssbDAO.GetZbData]异常：过滤条件无效：" + std::string(refused), mark), std::string::npos);
  }
}

TEST_F(JssbTablesTest, DeclaredOfficesYearsAndOfficesOfThePayer) {
  Head(kUnit, "A", "2024", 1);
  Head(kUnit, "A", "2024", 1);
  Head(kUnit, "B", "2024", 1);
  Head(kUnit, "C", "2024", -1);  // not declared
  Head(kUnit, "D", "2023", 1);
  Head("OTHER", "E", "2024", 1);
  Ref<IJssbDAO> dao = Tables();
  // A is declared twice but counts once, B makes two. C is not declared, D is of another year and
  // E belongs to another payer.
  EXPECT_EQ(dao->GetYjssbSwjgsl("2024"), 2);
  EXPECT_EQ(dao->GetYjssbSwjgsl("2025"), 0);

  std::string list;
  ASSERT_TRUE(dao->GetJsnfList(list));
  std::vector<std::string> years;
  for (const json& row : json::parse(list)) years.push_back(row.at("jsnf"));
  // Sorted before comparing, since the order of the years is not part of what is checked; the
  // offices below are treated the same way.
  std::sort(years.begin(), years.end());
  EXPECT_EQ(years, (std::vector<std::string>{"2023", "2024"}));
  ASSERT_TRUE(dao->GetSwjgList(list));
  std::vector<std::string> offices;
  for (const json& row : json::parse(list)) offices.push_back(row.at("swjgdm"));
  std::sort(offices.begin(), offices.end());
  // Unlike the count above, this list takes offices of every state and year: C and D are in it,
  // and E stays out because of its payer.
  EXPECT_EQ(offices, (std::vector<std::string>{"A", "B", "C", "D"}));

  // Through the service the numbers pass unchanged.
  EXPECT_EQ(Service()->GetYjssbSwjgsl("2024"), 2);
  EXPECT_EQ(Service()->GetZbCount("{}"), 5);
}

TEST_F(JssbTablesTest, FailedQueriesAnswerTheirTexts) {
  // With the table renamed the queries on it fail, which brings out the error path of each method.
  // It has to be renamed back, as the tables are shared by the whole program.
  Exec("alter table sb_jssbkzxxb rename to sb_jssbkzxxb_away");
  Ref<IJssbDAO> dao = Tables();
  std::string list = "unset";
  EXPECT_FALSE(dao->GetJsnfList(list));
  EXPECT_EQ(dao->GetErrorMsg(), "数据查询失败");
  // This method leaves the caller's list as it was on failure, where GetZbData answers "[]";
  // callers must go by the result and not by the list.
  EXPECT_EQ(list, "unset");
  EXPECT_EQ(dao->GetYjssbSwjgsl("2024"), 0);
  dao->SetErrorMsg("");
  EXPECT_EQ(dao->GetZbCount("{}"), 0);
  EXPECT_EQ(dao->GetErrorMsg(), "数据库查询失败");
  Ref<IJssbIntf> service = Service();
  EXPECT_FALSE(service->GetZbData("{}", list, 1, 10));
  EXPECT_EQ(service->GetErrorMsg(), "数据库查询失败");
  Exec("alter table sb_jssbkzxxb_away rename to sb_jssbkzxxb");

  Exec("alter table sb_jssbtzxmb rename to sb_jssbtzxmb_away");
  // The line has no items, so the save does not need the table that was moved away and succeeds.
  const json saved = Save(Record(json::array({Line("A")})));
  dao = Tables();
  EXPECT_FALSE(dao->GetMxbData(saved.at("id"), list));
  EXPECT_EQ(list, "[]");  // the line whose items could not be read is not given
  EXPECT_EQ(dao->GetErrorMsg(), "数据库查询失败");
  Exec("alter table sb_jssbtzxmb_away rename to sb_jssbtzxmb");

  // Lets the head be updated and refuses the lines, so the remark below shows whether the head's
  // change was rolled back with them.
  Exec("create trigger refuse_update before update on sb_jssbmxb begin select raise(abort, 'refused'); end");
  json again = saved;
  again["bz"] = "changed";
  std::string error;
  Save(again, false, &error);
  EXPECT_EQ(error, "数据库更新失败");
  EXPECT_EQ(Column("select bz as v from sb_jssbkzxxb"), std::vector<std::string>{"首次保存"});
}

// ---- Download of the proposal ("0021") ----

using declservice::testing::TFakeProgress;

class JssbDownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Received requests are cleared so that a test can count its own, and scripts are cleared so
    // that an answer set by an earlier test is not used. The database tables are not cleared here.
    g_peer->ClearReceived();
    g_peer->ClearScripts();
    SetPayer(kUnit);
  }

  bool Download(std::string& list, TFakeProgress* progress = nullptr, int32_t share = 100) {
    // Keeps the reference in the fixture, so the test reads the error text of this very call; a
    // fresh Service() would have emptied it.
    service = Service();
    return service->Jssbsjxz("2024", kOffice, list, progress, share);
  }

  Ref<IJssbIntf> service;
};

TEST_F(JssbDownloadTest, ProposalBecomesLinesWithTheirOwnItemLists) {
  TFakeProgress progress(0);
  std::string list;
  ASSERT_TRUE(Download(list, &progress)) << service->GetErrorMsg();
  const json lines = json::parse(list);
  ASSERT_EQ(lines.size(), 2u);
  // The items are given to every line with an amount of 0, since the proposal names the kinds of
  // adjustment and not the sums.
  const json expectedUp = json::array({{{"xmdm", "01"}, {"xmmc", "补缴工资"}, {"tzbz", 1}, {"tzje", 0}},
                                       {{"xmdm", "02"}, {"xmmc", "少报人员"}, {"tzbz", 1}, {"tzje", 0}}});
  const json expectedDown = json::array({{{"xmdm", "03"}, {"xmmc", "多报人员"}, {"tzbz", -1}, {"tzje", 0}}});
  for (const json& line : lines) {
    // Without an id the lines count as new when they are saved, as the end of this test does.
    EXPECT_FALSE(line.contains("id"));
    EXPECT_EQ(line.at("tzxmlb"), expectedUp);
    EXPECT_EQ(line.at("tjxmlb"), expectedDown);
    EXPECT_EQ(line.at("jsssqq"), "2024-01-01");
    EXPECT_EQ(line.at("jsssqz"), "2024-12-31");
    EXPECT_EQ(line.at("sbjbjgdm"), "32010000");
    // These amounts start at 0. Of the money values only yjfe is filled from the proposal, from
    // the element jsssqynfe.
    for (const char* key : {"gzze", "kkjxmje", "ybjfjs", "ynfe", "ybjfe", "tzjehj", "tjjehj"}) EXPECT_EQ(line.at(key), 0) << key;
  }
  EXPECT_EQ(lines[0].at("zsxmdm"), "10212");
  EXPECT_EQ(lines[0].at("yjfe"), 36480.5);
  EXPECT_EQ(lines[0].at("fl"), 0.0075);
  EXPECT_EQ(lines[1].at("yjfe"), 0);  // "abc"
  EXPECT_EQ(lines[1].at("fl"), 0.08);

  // The request: the body's keys in order, compact, with the payer's numbers.
  const std::vector<std::string> bodies = g_peer->Bodies(kPath);
  // One post only: the polls for the result go to another path and are not counted here.
  ASSERT_EQ(bodies.size(), 1u);
  const json body = json::parse(bodies[0]);
  // nlohmann::json sorts its keys, so the order of the body can only be seen through ordered_json.
  // Dumping it again and getting the same text shows that the body has no blanks.
  const nlohmann::ordered_json ordered = nlohmann::ordered_json::parse(bodies[0]);
  std::vector<std::string> keys;
  for (auto it = ordered.begin(); it != ordered.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"yblsh", "dwdjxh", "dwnsrsbh", "zgswjgdm", "jsnf"}));
  EXPECT_EQ(ordered.dump(), bodies[0]);
  EXPECT_EQ(body.at("dwdjxh"), kUnit);
  EXPECT_EQ(body.at("dwnsrsbh"), kAgent);
  EXPECT_EQ(body.at("jsnf"), "2024");
  EXPECT_FALSE(body.at("yblsh").get<std::string>().empty());

  // Share 100: 10 first, up to 80 during the post, 10 at the end.
  ASSERT_GE(progress.positions.size(), 3u);
  EXPECT_EQ(progress.positions.front(), 10);
  EXPECT_EQ(progress.positions[progress.positions.size() - 2], 90);
  EXPECT_EQ(progress.positions.back(), 100);

  // A downloaded proposal is stored as it is given.
  std::string error;
  // The table row is read back by the key from this save, so rows left by other tests do not
  // matter.
  json record = Record(lines);
  const json saved = Save(record, true, &error);
  const json read = Lines(saved.at("id"));
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[1].at("tzxmlb").size(), 2u);
  EXPECT_EQ(read[1].at("tjxmlb").size(), 1u);
}

TEST_F(JssbDownloadTest, ShareZeroLeavesTheProgressWhereItWas) {
  // Starts at 5 and not at 0, so that a step which sets a position instead of adding to it would
  // also be noticed.
  TFakeProgress progress(5);
  std::string list;
  ASSERT_TRUE(Download(list, &progress, 0)) << service->GetErrorMsg();
  EXPECT_EQ(progress.GetPosition(), 5);
}

TEST_F(JssbDownloadTest, BusinessCodeGivesTheTableTextAndLeavesTheList) {
  struct TCase {
    const char* code;
    const char* expected;
  };
  // The text of 20001 comes from the message table and replaces the peer's; 20009 has no entry
  // there, so the message of the reply is shown behind the code.
  const TCase cases[] = {{"20001", "【20001】本年度无核算数据"}, {"20009", "【20009】无数据"}};
  for (const TCase& c : cases) {
    sim::authority::TCodeScript script;
    script.kind = sim::authority::TScriptKind::BusinessCode;
    script.code = c.code;
    script.message = "无数据";
    g_peer->AddScript("0021", script);
    TFakeProgress progress(0);
    std::string list = "kept";
    EXPECT_FALSE(Download(list, &progress)) << c.code;
    EXPECT_EQ(service->GetErrorMsg(), c.expected);
    // A failed download must not touch the caller's list, so a proposal already on screen would
    // survive it.
    EXPECT_EQ(list, "kept");
    EXPECT_EQ(progress.GetPosition(), 100);  // the last step is taken whatever the parse answered
  }
}

TEST_F(JssbDownloadTest, RefusedEnvelopeGivesTheNetworkText) {
  sim::authority::TCodeScript script;
  script.kind = sim::authority::TScriptKind::Error;
  script.code = "E001";
  script.message = "拒绝";
  g_peer->AddScript("0021", script);
  TFakeProgress progress(0);
  const size_t mark = LogText().size();
  std::string list = "kept";
  EXPECT_FALSE(Download(list, &progress));
  Ref<baseservice::INetCommIntf> comm;
  baseservice::GetNetComm(comm);
  // Checked first because two empty texts would also be equal.
  EXPECT_FALSE(service->GetErrorMsg().empty());
  EXPECT_EQ(service->GetErrorMsg(), comm->GetErrorMsg());
  EXPECT_EQ(list, "kept");
  EXPECT_NE(LogText().find("TJssbImpl.Jssbsjxz失败：", mark), std::string::npos);
  // The first step of 10 is taken before the post, and the post can add up to 80; the last 10 must
  // be missing.
  EXPECT_GE(progress.GetPosition(), 10);
  EXPECT_LE(progress.GetPosition(), 90);  // no step after a failed post
}

TEST_F(JssbDownloadTest, ATaskTableThatDoesNotPollTheCodeIsAFailure) {
  // Works on the table in the staged copy of the declaration folder. The original text is kept, as
  // this copy serves the later tests too.
  const fs::path table = g_m7 / "AppComs/Task/Task.xml";
  std::ifstream in(table, std::ios::binary);
  const std::string original((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  std::string changed = original;
  const size_t task = changed.find("<Task0021>");
  ASSERT_NE(task, std::string::npos);
  const size_t from = changed.find("<AutoResponse>", task);
  const size_t to = changed.find("</AutoResponse>", task);
  // Makes sure the element found lies inside Task0021; a search that ran on would otherwise cut
  // the element of a later task.
  ASSERT_TRUE(from != std::string::npos && to != std::string::npos && from < changed.find("</Task0021>"));
  // Cuts from the opening tag to the end of the closing one, so the length of the closing tag is
  // added to its position.
  changed.erase(from, to + std::string("</AutoResponse>").size() - from);
  std::ofstream(table, std::ios::binary | std::ios::trunc) << changed;
  // The task table is held in memory once read, so the changed file takes effect after this reset;
  // the restored file needs the same below.
  baseservice::TTaskObj::Reset();

  std::string list = "kept";
  const bool ok = Download(list);
  Ref<baseservice::INetCommIntf> comm;
  baseservice::GetNetComm(comm);
  // The result and the text are collected first and the file is put back before anything is
  // checked, so a failed check cannot leave the changed table behind.
  const std::string networkText = comm->GetErrorMsg();
  std::ofstream(table, std::ios::binary | std::ios::trunc) << original;
  baseservice::TTaskObj::Reset();
  EXPECT_FALSE(ok);
  EXPECT_EQ(service->GetErrorMsg(), networkText);
  EXPECT_EQ(list, "kept");
}

std::string ReplyName(const ::testing::TestParamInfo<std::string>& info) {
  // Picked by position, so the names must follow the order and number of the values in
  // INSTANTIATE_TEST_SUITE_P. GoogleTest allows letters, digits and underscores in them.
  const char* names[] = {"NotBase64", "NotXml", "BrokenXml"};
  return names[info.index];
}

// The rest set the route's answer, which stays with the peer.
class JssbMalformedReplyTest : public JssbDownloadTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(JssbMalformedReplyTest, IsReportedAsSuch) {
  // The reply is wrapped with dump() so that quotes and angle brackets travel as one valid JSON
  // string; what fails is then its content and not the envelope around it.
  g_peer->SetPolledTask(kPath, std::string(kPath) + "/jg", 0,
                        TAuthorityPeer::ReadyAnswer(json(GetParam()).dump()));
  const size_t mark = LogText().size();
  std::string list = "kept";
  EXPECT_FALSE(Download(list));
  EXPECT_EQ(service->GetErrorMsg(), "服务端反馈报文异常");
  EXPECT_EQ(list, "kept");
  // The caller gets one text for all three kinds of reply; what went wrong in detail goes to the
  // log.
  EXPECT_NE(LogText().find("[TJssbImpl.ParseJssbsj]异常：", mark), std::string::npos);
}

// Each value fails one stage later: the first is not Base64, the second decodes but is not XML,
// and the third looks like XML but its tags do not match.
INSTANTIATE_TEST_SUITE_P(Replies, JssbMalformedReplyTest,
                         ::testing::Values(std::string("<html><body>服务暂不可用</body></html>"),
                                           TAuthorityPeer::Base64Encode("not xml at all"),
                                           TAuthorityPeer::Base64Encode("<a><b></a>")),
                         ReplyName);

TEST_F(JssbDownloadTest, ProposalWithoutAdjustmentItemsGivesEmptyItemLists) {
  // Leaves out the list of adjustment items and the element dwsbbm and gives a rate that is not a
  // number. None of this may fail the download: the lists become empty arrays, the text "" and the
  // rate 0.
  const std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><root><code>00000</code><message>成功</message><cshSjLbList>"
      "<cshSjLb><sbjbjgDm>J</sbjbjgDm><zsxmDm>X</zsxmDm><jsssqynfe>12.5</jsssqynfe><fl>x</fl></cshSjLb>"
      "</cshSjLbList></root>";
  g_peer->SetPolledTask(kPath, std::string(kPath) + "/jg", 0,
                        TAuthorityPeer::ReadyAnswer(json(TAuthorityPeer::Base64Encode(xml)).dump()));
  std::string list;
  ASSERT_TRUE(Download(list)) << service->GetErrorMsg();
  const json lines = json::parse(list);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].at("tzxmlb"), json::array());
  EXPECT_EQ(lines[0].at("tjxmlb"), json::array());
  EXPECT_EQ(lines[0].at("yjfe"), 12.5);
  EXPECT_EQ(lines[0].at("fl"), 0);
  EXPECT_EQ(lines[0].at("dwsbbm"), "");  // a missing element reads ""
}

// ---- One instance for every module ----

TEST(JssbAccessors, ASecondModuleReachesTheSameInstances) {
  using TProbe = bool (*)(sorrel::IInterface**, char*, int);
  using TProbeReset = void (*)();
  const std::string file = win::ProgramDir() + "JssbProbe.so";
  std::string error;
  ASSERT_TRUE(g_sandbox->Host()->LoadServiceModule(file, error)) << error;
  void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  // The names are found as written because the probe exports them with C linkage. The casts trust
  // that TProbe and TProbeReset agree with its signatures.
  auto probe = reinterpret_cast<TProbe>(dlsym(handle, "ProbeJssb"));
  auto reset = reinterpret_cast<TProbeReset>(dlsym(handle, "ProbeReset"));
  ASSERT_TRUE(probe && reset);
  // ProbeJssb writes two slots, first the service and then the tables, so the array must not be
  // smaller. The pointers carry no reference and are compared, not released.
  sorrel::IInterface* theirs[2] = {};
  char text[256] = {};
  ASSERT_TRUE(probe(theirs, text, sizeof text)) << text;
  // Equal addresses show that the module did not create a service of its own; both sides are
  // compared as IInterface, the type the probe hands out.
  EXPECT_EQ(theirs[0], static_cast<sorrel::IInterface*>(Service().get()));
  EXPECT_EQ(theirs[1], static_cast<sorrel::IInterface*>(Tables().get()));
  // Must come before dlclose: the module's getters still hold both instances, and the function
  // that releases them is gone once the module is unloaded.
  reset();
  dlclose(handle);
}

}  // namespace
