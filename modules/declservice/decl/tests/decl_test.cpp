// The data-access objects of the declaration tables on a keyed test database of the
// schema: the head table, the daily declarations' commit, lists and flags, the checked
// filters, and the accessors reached from a second module.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "baseservice/kjywrinfo.h"
#include "baseservice/runtime.h"
#include "baseservice/services.h"
#include "declservice/declimpl.h"
#include "declservice/getters.h"
#include "declservice/rcsbmx.h"
#include "declservice/sbsbbasedao.h"
#include "sorrel/testing/sandbox.h"
#include "veyra/veyra.h"
#include "win/paths.h"
#include "win/values.h"

namespace {

using declservice::IItems;
using declservice::IRcsbDAO;
using declservice::IRcsbMx;
using declservice::IRcsbmxDAO;
using declservice::IRcsbRyxxDAO;
using nlohmann::json;
using sorrel::Ref;

// DeclEnvironment::SetUp creates it and TearDown deletes it, so it is null before and after the
// test run. The helpers that use it, such as Db(), may only be called from a running test.
sorrel::testdb::TSorrelSandbox* g_sandbox = nullptr;

// DeclTest::SetUp makes this the current payer before each test. Heads written for "OTHER" are
// there to show that the data-access objects leave another payer's rows out.
constexpr const char* kPayer = "D100";

// Pairs an interface id with the class that serves it. Both are addresses of objects defined
// elsewhere, so a row owns nothing.
struct TRow {
  const sorrel::TGUID* iid;
  const sorrel::ServiceClass* serviceClass;
};
// SetUp registers from this table and TearDown unregisters from it, so a service added here is
// covered by both.
const TRow kServices[] = {
    {&baseservice::IKjywrInfo::IID, &baseservice::KjywrInfoServiceClass},
    {&IRcsbRyxxDAO::IID, &declservice::RcsbRyxxDAOServiceClass},
    {&IRcsbmxDAO::IID, &declservice::RcsbmxDAOServiceClass},
    {&IRcsbDAO::IID, &declservice::RcsbDAOServiceClass},
};

// Sets the payer on the object the getter gives, and data-access calls made afterwards work for
// that payer. The change outlasts the test that makes it, which is why the fixture sets kPayer
// again each time.
void SetPayer(const std::string& djxh) {
  Ref<baseservice::IKjywrInfo> payer;
  baseservice::GetKjywrInfo(payer);
  payer->SetDJXH(djxh);
}

// Prepares the sandbox, then registers the services. A sandbox that fails to start ends SetUp at
// the assertion, before anything is registered, and googletest then skips the tests. TearDown goes
// the other way: the getters are reset while the classes are still registered, and the sandbox
// goes last because the services work on its database.
class DeclEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    g_sandbox = new sorrel::testdb::TSorrelSandbox();
    ASSERT_TRUE(g_sandbox->ok()) << g_sandbox->error();
    veyra::SetCurSubAppCode("M7");
    for (const TRow& row : kServices) baseservice::RegisterServiceClass(*row.iid, row.serviceClass);
  }
  void TearDown() override {
    declservice::ResetDeclServiceGetters();
    baseservice::ResetServiceGetters();
    for (const TRow& row : kServices) baseservice::UnregisterServiceClass(*row.iid);
    veyra::SetCurSubAppCode("");
    delete g_sandbox;
    g_sandbox = nullptr;
  }
};
// The initializer runs before main, so the environment is known when the tests start. Googletest
// takes ownership of the object, so it must not be deleted here.
const auto* g_env = ::testing::AddGlobalTestEnvironment(new DeclEnvironment());

// Callers fetch the connection anew for each use and still expect the state of the previous call,
// such as LastError() or LastInsertId(). This works because calls on one thread reach the same
// connection, which is also the one the data-access objects use. A failed lookup is recorded but
// does not stop the test.
Ref<sorrel::IDBObject> Db() {
  Ref<sorrel::IDBObject> db;
  Ref<sorrel::IPlatformManager> pm = g_sandbox->PlatformManager();
  EXPECT_TRUE(pm && pm->GetConnection("DunlinMainCon", db));
  return db;
}

// Values are bound to the question marks in order. The assertion leaves only this helper when a
// statement fails: the failure is recorded, but the calling test runs on.
void Exec(const std::string& sql, const sorrel::TDBValues& values = {}) {
  ASSERT_TRUE(Db()->ExecSQL(sql, values)) << sql << ": " << Db()->LastError();
}

// The first column of every row as text.
std::vector<std::string> Column(const std::string& sql, const sorrel::TDBValues& values = {}) {
  // The query becomes a subquery and its column is looked up by name, so every query passed in
  // must call its column v.
  std::vector<std::string> out;
  Ref<sorrel::IDBRecordSet> rows;
  EXPECT_TRUE(Db()->OpenQuery("select * from (" + sql + ")", values, rows)) << sql << ": " << Db()->LastError();
  // A query that cannot be opened gives an empty vector, so a caller that uses at(0) gets an
  // exception instead of a made-up value.
  if (!rows) return out;
  Ref<sorrel::IDBFields> fields;
  rows->Fields(fields);
  Ref<sorrel::IDBField> v;
  // The field is fetched once and read again after each Next(), since it gives the value of the
  // row the cursor stands on.
  fields->FieldByName("v", v);
  for (; !rows->Eof(); rows->Next()) out.push_back(v->AsString());
  return out;
}

// The table name is pasted into the statement, because a name cannot be bound as a value. Pass
// literals.
int Count(const std::string& table) { return std::stoi(Column("select count(*) as v from " + table).at(0)); }

// Reads today's log file whole. A missing file gives an empty text, so a search for an entry then
// fails. Nothing here empties the log between tests, so look for text specific to the case.
std::string LogText() {
  std::ifstream in(win::InstallDir() + "/Log/Sorrel_" + win::FormatDateTime("yyyymmdd", win::Now()) + ".log",
                   std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A detail whose employee lines the test sets (the downloads that fill them are not the
// line table's business).
class TTestLine : public declservice::TRcsbMx {
 public:
  // Converts through text, so the test's JSON type and the one used by the data-access code need
  // not be the same.
  void SetEmployees(const json& lines) { employees_ = declservice::dao::Json::parse(lines.dump()); }
};

// Builds a detail with a distinct value in nearly every field, so that a swapped column shows when
// the line is read back. The assessment id also goes into the serial: "H1" gives "L-H1".
Ref<IRcsbMx> Line(const std::string& dwhdid, const std::string& from, const std::string& to,
                  const json& employees = json::array()) {
  auto* line = new TTestLine();
  // The reference takes the new object before any setter runs and owns it from here. The raw
  // pointer stays in use because SetEmployees is not part of the interface.
  Ref<IRcsbMx> ref(line);
  line->SetDwhdid(dwhdid);
  line->SetSblsh("L-" + dwhdid);
  line->SetXxh("1");
  line->SetSbjbjgDm("J01");
  line->SetDwsbbm("B01");
  line->SetHdscrq("2024-01-05");
  line->SetFkssqq(from);
  line->SetFkssqz(to);
  line->SetZsxmDm("X1");
  line->SetZspmDm("P1");
  line->SetZszmDm("Z1");
  line->SetJfrs(3);
  // Exactly half way between two cents, so a stored 5000.13 proves that amounts are rounded. The
  // rate below would turn into 0.01 if it were rounded like an amount.
  line->SetJfjs(5000.125);
  line->SetJfbl(0.0075);
  line->SetYjfe(37.5);
  // The flag follows the employees given. A test that needs a line with persons not yet downloaded
  // sets it afterwards.
  line->SetSfyrymx(!employees.empty());
  line->SetJhsx("J");
  line->SetSjly("01");
  line->SetZzgzze(15000);
  line->SetXzsbfsdm("F1");
  line->SetZjtzlsh("T1");
  line->SetEmployees(employees);
  return ref;
}

// One number feeds three fields: "110" gives rydjxh "R110", grsbbm "G110" and zjhm "110", so
// persons with different numbers differ in each of them.
json Person(const std::string& dwhdid, const std::string& name, const std::string& number) {
  return {{"dwhdid", dwhdid}, {"rydjxh", "R" + number}, {"xm", name},   {"grsbbm", "G" + number},
          {"zjlx", "201"},    {"zjhm", number},         {"jfjs", 5000}, {"fl", 0.0075},
          {"yjfe", 37.5},     {"zzgz", 5000}};
}

// Keeps the order given, which tests rely on when they read by index. Callers pass temporaries, so
// the list has to hold its own references to the lines.
Ref<IItems> Items(std::initializer_list<Ref<IRcsbMx>> lines) {
  Ref<IItems> list = sorrel::MakeRef<declservice::TItems>();
  for (const auto& line : lines) list->Add(line.get());
  return list;
}

// A head as CommitData expects it, but without the line list, which Commit() adds, and without a
// payer, which the data-access object supplies. The totals match two lines from Line(): 3 + 3 = 6
// persons and 37.5 + 37.5 = 75. They are stored as given, also when a test commits a single line.
json Record(int sbzt = 0, const std::string& yzpzxh = "") {
  return {{"sbzl", 1},        {"yblsh", "S1"},   {"sbdh", "0315120000"}, {"swjgdm", "SW1"},
          {"yzpzxh", yzpzxh}, {"yzpzzldm", "BDA0610222"}, {"sbzt", sbzt}, {"sbsj", "2024-03-15 12:00:00"},
          {"sbjgcode", ""},   {"sbjgxxxx", ""},  {"jkzt", 0},            {"jkjgxxxx", ""},
          {"ybtfehj", 75.0},  {"jfzrs", 6},      {"yjfehj", 75.0},       {"sjly", "01"},
          {"sbms", 0}};
}

// The getter gives the same instance each time, so an error message from an earlier call would
// still be there. Clearing it lets a test check that the next call left none. Lines() and
// Persons() do the same.
Ref<IRcsbDAO> Heads() {
  Ref<IRcsbDAO> dao;
  declservice::GetRcsbDAO(dao);
  dao->SetErrorMsg("");
  return dao;
}
Ref<IRcsbmxDAO> Lines() {
  Ref<IRcsbmxDAO> dao;
  declservice::GetRcsbmxDAO(dao);
  dao->SetErrorMsg("");
  return dao;
}
Ref<IRcsbRyxxDAO> Persons() {
  Ref<IRcsbRyxxDAO> dao;
  declservice::GetRcsbRyxxDAO(dao);
  dao->SetErrorMsg("");
  return dao;
}

// Commits the record with the lines lent; the new head key, -1 on failure.
int64_t Commit(json record, IItems* lines, std::string* error = nullptr) {
  // The number stands for the list only while this object lives, so it has to outlast the
  // CommitData call below.
  declservice::TLentItems lent = declservice::LendItems(lines);
  record["mxlb"] = lent.Number();
  std::string text = record.dump();
  Ref<IRcsbDAO> dao = Heads();
  const bool ok = dao->CommitData(text);
  // Read before the early return, so the caller gets the message on failure as well.
  if (error) *error = dao->GetErrorMsg();
  if (!ok) return -1;
  // CommitData writes the new key into the text it was given. A success without a key gives -2,
  // which differs from the -1 of a failure, and both fail a check for a positive key.
  return json::parse(text).value("ID", int64_t{-2});
}

// A head of the payer with its extension row, written directly.
int64_t Head(const std::string& djxh, int sbzl, int sbzt, int jkzt, const std::string& yzpzxh,
             const std::string& sbsj = "2024-03-15 12:00:00") {
  Exec("insert into sb_sbzb (sbzl, djxh, sbzt, jkzt, yzpzxh, sbsj, yblsh) values (?, ?, ?, ?, ?, ?, 'S')",
       {int64_t{sbzl}, djxh, int64_t{sbzt}, int64_t{jkzt}, yzpzxh, sbsj});
  // Must be read before the next insert, which would replace it with the key of the extension row.
  const int64_t id = Db()->LastInsertId();
  // The figures 1 to 7 differ from column to column, so a test that reads xssr as 2 and zgzrs as 4
  // knows that it got the right ones.
  Exec("insert into sb_rcsbkzxxb (zbid, ybtfehj, xssr, zzzggzze, zgzrs, snapcjjyrs, jfzrs, yjfehj, sjly, sbms) "
       "values (?, 1, 2, 3, 4, 5, 6, 7, '01', 0)",
       {id});
  return id;
}

// Each test starts with empty tables, no triggers and kPayer as the payer, whatever the test
// before it left behind.
class DeclTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(g_sandbox->ClearTables(error)) << error;
    // A trigger is part of the schema and would refuse or add rows in later tests. It is dropped
    // here as well as in TearDown, and "if exists" lets this pass when there is none. A test that
    // adds a trigger must add its name to both lists.
    for (const char* trigger : {"refuse_update", "refuse_line", "extra_head", "refuse_person"})
      Exec(std::string("drop trigger if exists ") + trigger);
    SetPayer(kPayer);
  }
  void TearDown() override {
    // Runs even when a fatal assertion ended the test early, before it could drop its own trigger.
    for (const char* trigger : {"refuse_update", "refuse_line", "extra_head", "refuse_person"})
      Exec(std::string("drop trigger if exists ") + trigger);
  }
};

// ---- Head table ----

TEST_F(DeclTest, InsertDataGivesTheKeyOfTheRowJustInserted) {
  Ref<declservice::TSBSbBaseDAO> base(new declservice::TSBSbBaseDAO());
  // Two foreign heads come first, so the key expected below is not that of the first row in the
  // table.
  Head("OTHER", 1, 1, 0, "X");
  Head("OTHER", 1, 1, 0, "Y");
  int64_t key = -1;
  ASSERT_TRUE(base->InsertData(Record().dump(), key)) << base->GetErrorMsg();
  EXPECT_EQ(Column("select djxh as v from sb_sbzb where ID = ?", {key}), std::vector<std::string>{kPayer});

  // A row inserted behind the insert (here by a trigger) has the higher key; the key
  // given is still this row's.
  Exec("create trigger extra_head after insert on sb_sbzb when NEW.djxh <> 'TRIGGER' begin "
       "insert into sb_sbzb (sbzl, djxh) values (1, 'TRIGGER'); end");
  json record = Record();
  record["sbdh"] = "SECOND";
  ASSERT_TRUE(base->InsertData(record.dump(), key)) << base->GetErrorMsg();
  EXPECT_EQ(Column("select sbdh as v from sb_sbzb where ID = ?", {key}), std::vector<std::string>{"SECOND"});
  // Proves that the trigger did add a row with a higher key. Without this, the check above would
  // also pass if the trigger had never fired.
  EXPECT_LT(key, std::stoll(Column("select max(ID) as v from sb_sbzb").at(0)));
}

// Of the eight declared heads of the payer, those with jkzt 0, 1 and 2 are listed and the two with
// jkzt 3 are not.
TEST_F(DeclTest, UnpaidDeclaredHeadsByKind) {
  for (int sbzl : {1, 2})
    for (int jkzt : {0, 1, 2, 3}) Head(kPayer, sbzl, 1, jkzt, "V" + std::to_string(sbzl) + std::to_string(jkzt));
  Head(kPayer, 1, 0, 0, "SENT");    // not declared yet
  Head("OTHER", 1, 1, 0, "FOREIGN");  // another payer's

  // The list starts as text that is not JSON, so a call that leaves it unwritten makes the parse
  // throw. Sorting keeps the test independent of the row order.
  auto serials = [](int32_t sbzl) {
    std::string list = "unset";
    EXPECT_TRUE(Heads()->GetAllWjkjl(list, sbzl));
    std::vector<std::string> out;
    for (const auto& row : json::parse(list)) out.push_back(row.at("yzpzxh").get<std::string>());
    std::sort(out.begin(), out.end());
    return out;
  };
  // A kind of -1 asks for every kind.
  EXPECT_EQ(serials(-1), (std::vector<std::string>{"V10", "V11", "V12", "V20", "V21", "V22"}));
  EXPECT_EQ(serials(1), (std::vector<std::string>{"V10", "V11", "V12"}));
}

// One head per state from 0 to 5 shows that only states 0 and 3 are listed. K2 has state 3 but is
// of kind 2, so the request for kind 1 must leave it out.
TEST_F(DeclTest, HeadsAwaitingFeedback) {
  for (int sbzt = 0; sbzt <= 5; ++sbzt) Head(kPayer, 1, sbzt, 0, "V" + std::to_string(sbzt));
  Head(kPayer, 2, 3, 0, "K2");
  std::string list;
  ASSERT_TRUE(Heads()->GetAllSbdfkjl(list, 1));
  std::vector<std::string> serials;
  for (const auto& row : json::parse(list)) {
    serials.push_back(row.at("yzpzxh").get<std::string>());
    // Both must arrive as JSON numbers, not as text.
    EXPECT_TRUE(row.at("ID").is_number_integer());
    EXPECT_TRUE(row.at("sbzt").is_number_integer());
  }
  std::sort(serials.begin(), serials.end());
  EXPECT_EQ(serials, (std::vector<std::string>{"V0", "V3"}));
}

TEST_F(DeclTest, UpdateSbjgStoresQuotesUnchanged) {
  const int64_t id = Head(kPayer, 1, 0, 0, "");
  // Holds a quote and a whole statement. Reading it back unchanged shows that it was stored as a
  // value and never ran as SQL.
  const std::string details = "O'Neil'); DROP TABLE sb_sbzb;--";
  json record = {{"ID", id}, {"yzpzxh", "Y1"}, {"yzpzzldm", "K"}, {"sbzt", 1}, {"sbjgxxxx", details},
                 {"sbjgcode", "00000"}};
  ASSERT_TRUE(Heads()->UpdateSbjg(record.dump()));
  EXPECT_EQ(Column("select sbjgxxxx as v from sb_sbzb where ID = ?", {id}), std::vector<std::string>{details});
  EXPECT_EQ(Column("select yzpzxh || '/' || sbzt as v from sb_sbzb where ID = ?", {id}),
            std::vector<std::string>{"Y1/1"});
}

TEST_F(DeclTest, UpdateJkztTouchesThePayersHeadsOfTheSerial) {
  const int64_t daily = Head(kPayer, 1, 1, 0, "Y1");
  const int64_t calculated = Head(kPayer, 2, 1, 0, "Y1");
  const int64_t foreign = Head("OTHER", 1, 1, 0, "Y1");
  ASSERT_TRUE(Heads()->UpdateJkzt("Y1", 3));
  // Ordered by key, the rows come in the order inserted: both of the payer's kinds changed to 3,
  // and the other payer's row with the same serial still 0.
  EXPECT_EQ(Column("select jkzt as v from sb_sbzb order by ID"), (std::vector<std::string>{"3", "3", "0"}));
  (void)daily, (void)calculated, (void)foreign;
}

TEST_F(DeclTest, FindByYzpzxhOnlyFindsThePayersSerial) {
  const int64_t own = Head(kPayer, 1, 5, 0, "MINE");
  Head("OTHER", 1, 1, 0, "THEIRS");
  // Start values no row has, so the checks show that both outputs were written.
  int32_t id = -7, sbzt = -7;
  ASSERT_TRUE(declservice::TSBSbBaseDAO::FindByYzpzxh("MINE", id, sbzt));
  EXPECT_EQ(id, own);
  EXPECT_EQ(sbzt, 5);
  // Fetched before the call because Heads() clears the message. The check after it then shows that
  // a serial not found is no error.
  Ref<IRcsbDAO> dao = Heads();
  EXPECT_FALSE(declservice::TSBSbBaseDAO::FindByYzpzxh("THEIRS", id, sbzt));
  EXPECT_EQ(dao->GetErrorMsg(), "");
}

TEST_F(DeclTest, RefusedResendLeavesRecordAndExtensionAsTheyWere) {
  const int64_t id = Head(kPayer, 1, 2, 0, "Y1");
  // Refuses every update of the head table, so the resend fails inside the database and has to
  // undo whatever it did to the extension row.
  Exec("create trigger refuse_update before update on sb_sbzb begin select raise(abort, 'refused'); end");
  json record = {{"ID", id}, {"yblsh", "S2"}, {"sbzt", 2}, {"xssr", 99}, {"zzzggzze", 98}, {"zgzrs", 97},
                 {"snapcjjyrs", 96}};
  std::string text = record.dump();
  Ref<IRcsbDAO> dao = Heads();
  EXPECT_FALSE(dao->UpdateReSend(text));
  EXPECT_EQ(dao->GetErrorMsg(), "数据库执行失败");
  // The caller's text must still hold the old state after a failure. On success it is rewritten to
  // 0.
  EXPECT_EQ(json::parse(text).at("sbzt"), 2);
  // These are the values Head() wrote, 2 and 4, not the 99 and 97 of the refused record.
  EXPECT_EQ(Column("select xssr || '/' || zgzrs as v from sb_rcsbkzxxb where zbid = ?", {id}),
            std::vector<std::string>{"2.0/4"});
  // A transaction left open would swallow the work of later calls on this connection.
  EXPECT_FALSE(Db()->InTransaction());

  Exec("drop trigger refuse_update");
  ASSERT_TRUE(dao->UpdateReSend(text)) << dao->GetErrorMsg();
  EXPECT_EQ(json::parse(text).at("sbzt"), 0);
  // Nothing follows the last slash, so the old result text was emptied. Were it null, the whole
  // joined value would be null.
  EXPECT_EQ(Column("select sbzt || '/' || yblsh || '/' || sbjgxxxx as v from sb_sbzb where ID = ?", {id}),
            std::vector<std::string>{"0/S2/"});
  EXPECT_EQ(Column("select xssr || '/' || zzzggzze || '/' || zgzrs || '/' || snapcjjyrs as v from sb_rcsbkzxxb "
                   "where zbid = ?",
                   {id}),
            std::vector<std::string>{"99.0/98.0/97/96"});
}

// ---- Daily declaration commit ----

TEST_F(DeclTest, CommitStoresHeadExtensionLinesAndPersons) {
  // The first line has the later month, so the head's period must come from the earliest start and
  // the latest end of all lines, not from the first or last one: 2024-01-01 to 2024-02-29.
  Ref<IRcsbMx> first = Line("H1", "2024-02-01", "2024-02-29", json::array({Person("H1", "张三", "110")}));
  Ref<IRcsbMx> second = Line("H2", "2024-01-01", "2024-01-31");
  Ref<IItems> lines = Items({first, second});
  std::string error;
  const int64_t id = Commit(Record(), lines.get(), &error);
  ASSERT_GT(id, 0) << error;
  // The commit also writes the head key into the line objects that were lent, not just into the
  // table.
  EXPECT_EQ(first->GetZbID(), id);
  EXPECT_EQ(second->GetZbID(), id);
  EXPECT_EQ(Count("sb_sbzb"), 1);
  EXPECT_EQ(Column("select ssqq || '..' || ssqz || '/' || jfzrs || '/' || yjfehj as v from sb_rcsbkzxxb "
                   "where zbid = ?",
                   {id}),
            std::vector<std::string>{"2024-01-01..2024-02-29/6/75.0"});
  // The third mark of a line is 1 where its persons were stored with it (H1) and 0 where there
  // were none (H2). The amount 5000.125 is rounded to two decimals, while the rate keeps its four.
  EXPECT_EQ(Column("select dwhdid || '/' || sfyxzrymx || '/' || fl || '/' || jfjs as v from sb_rcsbmxb order by dwhdid"),
            (std::vector<std::string>{"H1/1/0.0075/5000.13", "H2/0/0.0075/5000.13"}));
  EXPECT_EQ(Column("select xm as v from sb_rcsbryjfmxb where zbID = ?", {id}), std::vector<std::string>{"张三"});

  std::string period;
  ASSERT_TRUE(Heads()->GetLastSsq(period));
  EXPECT_EQ(json::parse(period), (json{{"ssqq", "2024-01-01"}, {"ssqz", "2024-02-29"}}));
}

TEST_F(DeclTest, RefusedLineLeavesNothingAndResetsEveryHeadKey) {
  Exec("create trigger refuse_line before insert on sb_rcsbmxb when NEW.dwhdid = 'H2' begin "
       "select raise(abort, 'refused'); end");
  // The trigger lets H1 pass and refuses H2, so one bad line has to take back the good one too.
  Ref<IRcsbMx> first = Line("H1", "2024-01-01", "2024-01-31", json::array({Person("H1", "张三", "110")}));
  Ref<IRcsbMx> second = Line("H2", "2024-01-01", "2024-01-31", json::array({Person("H2", "李四", "120")}));
  Ref<IItems> lines = Items({first, second});
  std::string error;
  EXPECT_EQ(Commit(Record(), lines.get(), &error), -1);
  EXPECT_EQ(error, "数据库执行失败");
  for (const char* table : {"sb_sbzb", "sb_rcsbkzxxb", "sb_rcsbmxb", "sb_rcsbryjfmxb"}) EXPECT_EQ(Count(table), 0) << table;
  // No head exists after the rollback, so neither object may keep a key, not even the line that
  // was accepted.
  EXPECT_EQ(first->GetZbID(), -1);
  EXPECT_EQ(second->GetZbID(), -1);
  EXPECT_FALSE(Db()->InTransaction());
}

TEST_F(DeclTest, RefusedPersonLeavesNothing) {
  // The refusal comes from the person table alone, which shows that persons share one transaction
  // with the head, its extension and the lines.
  Exec("create trigger refuse_person before insert on sb_rcsbryjfmxb begin select raise(abort, 'refused'); end");
  Ref<IRcsbMx> first = Line("H1", "2024-01-01", "2024-01-31", json::array({Person("H1", "张三", "110")}));
  Ref<IItems> lines = Items({first});
  std::string error;
  EXPECT_EQ(Commit(Record(), lines.get(), &error), -1);
  EXPECT_EQ(error, "数据库执行失败");
  for (const char* table : {"sb_sbzb", "sb_rcsbkzxxb", "sb_rcsbmxb", "sb_rcsbryjfmxb"}) EXPECT_EQ(Count(table), 0) << table;
  EXPECT_EQ(first->GetZbID(), -1);
}

TEST_F(DeclTest, CommitRefusesAListNumberThatIsNotLent) {
  Ref<IItems> lines = Items({Line("H1", "2024-01-01", "2024-01-31")});
  int64_t returned = 0;
  {
    // The number is given back at the end of this block although the list itself lives on. It was
    // valid once and must no longer be accepted.
    declservice::TLentItems lent = declservice::LendItems(lines.get());
    returned = lent.Number();
  }
  // Four numbers that must be refused: one given back, one never given out, the address of a real
  // list, and null. An address must not work, since the number is looked up and not used as a
  // pointer.
  for (const json& mxlb : {json(returned), json(returned + 1000), json(reinterpret_cast<intptr_t>(lines.get())),
                           json(nullptr)}) {
    json record = Record();
    record["mxlb"] = mxlb;
    std::string text = record.dump();
    Ref<IRcsbDAO> dao = Heads();
    EXPECT_FALSE(dao->CommitData(text)) << mxlb;
    // This differs from the message of a statement the database refused, so the two kinds of
    // failure can be told apart.
    EXPECT_EQ(dao->GetErrorMsg(), "数据库异常");
  }
  for (const char* table : {"sb_sbzb", "sb_rcsbkzxxb", "sb_rcsbmxb"}) EXPECT_EQ(Count(table), 0) << table;
  EXPECT_NE(LogText().find("[TRcsbDAO.CommitData]异常："), std::string::npos);
}

TEST_F(DeclTest, LastPeriodWithoutDeclarations) {
  Head("OTHER", 1, 1, 0, "X");
  std::string period = "unset";
  Ref<IRcsbDAO> dao = Heads();
  EXPECT_FALSE(dao->GetLastSsq(period));
  // Having no declaration is not a failure: the call returns false, leaves the output untouched
  // and sets no message.
  EXPECT_EQ(period, "unset");
  EXPECT_EQ(dao->GetErrorMsg(), "");
}

TEST_F(DeclTest, CommitsOnTwoThreadsLinkEveryLineToItsOwnHead) {
  // Each thread has its own connection and transaction; a head's key is never one the
  // other thread inserted meanwhile.
  constexpr int kPerThread = 25;
  // Sized before the threads start, and each thread writes only its own element, so no lock is
  // needed. The texts are compared after both joins.
  std::vector<std::string> errors(2);
  auto work = [&](int thread) {
    for (int i = 0; i < kPerThread; ++i) {
      const std::string tag = "T" + std::to_string(thread) + "-" + std::to_string(i);
      Ref<IItems> lines = Items({Line(tag, "2024-01-01", "2024-01-31")});
      json record = Record();
      // The head carries the same tag as its line, so a line linked to the other thread's head can
      // be found afterwards.
      record["sbdh"] = tag;
      std::string error;
      if (Commit(record, lines.get(), &error) <= 0) {
        errors[thread] = tag + ": " + error;
        return;
      }
    }
  };
  std::thread first(work, 0), second(work, 1);
  first.join();
  second.join();
  EXPECT_EQ(errors, (std::vector<std::string>{"", ""}));
  EXPECT_EQ(Count("sb_sbzb"), 2 * kPerThread);
  EXPECT_EQ(Count("sb_rcsbmxb"), 2 * kPerThread);
  // Joins each line to its head and counts the pairs with equal tags. One wrong link makes this
  // less than 50, which the plain counts above would not notice.
  EXPECT_EQ(Column("select count(*) as v from sb_rcsbmxb m join sb_sbzb h on h.ID = m.zbID where h.sbdh = m.dwhdid"),
            std::vector<std::string>{std::to_string(2 * kPerThread)});
}

// ---- Lines ----

TEST_F(DeclTest, StoredLinesReadBackAsSelectedDetails) {
  Ref<IItems> committed = Items({Line("H1", "2024-01-01", "2024-01-31"), Line("H2", "2024-02-01", "2024-02-29")});
  const int64_t id = Commit(Record(), committed.get());
  ASSERT_GT(id, 0);
  Ref<IItems> lines;
  // The method takes a 32-bit key, hence the cast.
  ASSERT_TRUE(Lines()->GetMxByZbID(static_cast<int32_t>(id), lines));
  ASSERT_TRUE(lines);
  ASSERT_EQ(lines->GetCount(), 2);
  Ref<sorrel::IInterface> item;
  lines->Get(0, item);
  Ref<IRcsbMx> line = sorrel::QueryAs<IRcsbMx>(item);
  ASSERT_TRUE(line);
  EXPECT_EQ(line->GetZbID(), id);
  // Line() never sets this. The value is the swjgdm of the committed record, so it is read from
  // the head.
  EXPECT_EQ(line->GetZgswjgDm(), "SW1");
  EXPECT_EQ(line->GetDwhdid(), "H1");
  EXPECT_EQ(line->GetSblsh(), "L-H1");
  EXPECT_EQ(line->GetXxh(), "1");
  EXPECT_EQ(line->GetFkssqq(), "2024-01-01");
  EXPECT_EQ(line->GetFkssqz(), "2024-01-31");
  EXPECT_EQ(line->GetSbjbjgDm(), "J01");
  EXPECT_EQ(line->GetDwsbbm(), "B01");
  EXPECT_EQ(line->GetHdscrq(), "2024-01-05");
  EXPECT_EQ(line->GetZsxmDm(), "X1");
  EXPECT_EQ(line->GetZspmDm(), "P1");
  EXPECT_EQ(line->GetZszmDm(), "Z1");
  EXPECT_EQ(line->GetJfrs(), 3);
  EXPECT_DOUBLE_EQ(line->GetJfjs(), 5000.13);  // stored as an amount
  EXPECT_DOUBLE_EQ(line->GetJfbl(), 0.0075);
  EXPECT_DOUBLE_EQ(line->GetYjfe(), 37.5);
  EXPECT_FALSE(line->GetSfyrymx());
  EXPECT_EQ(line->GetJhsx(), "J");
  EXPECT_FALSE(line->GetSfyxzrymx());
  EXPECT_EQ(line->GetSjly(), "01");
  // Every line read back counts as selected and in group 0, though Line() sets neither.
  EXPECT_TRUE(line->GetSelected());
  EXPECT_EQ(line->GetGroupIndex(), 0);
  EXPECT_DOUBLE_EQ(line->GetZzgzze(), 15000);
  EXPECT_EQ(line->GetXzsbfsdm(), "F1");
  EXPECT_EQ(line->GetZjtzlsh(), "T1");
  std::string employees;
  line->GetMxJson(employees);
  EXPECT_EQ(employees, "[]");

  // An unknown key is a success with an empty list, not a null one, so callers can ask for the
  // count at once.
  Ref<IItems> none;
  ASSERT_TRUE(Lines()->GetMxByZbID(static_cast<int32_t>(id + 100), none));
  EXPECT_EQ(none->GetCount(), 0);
}

TEST_F(DeclTest, AnAssessmentCountsAsDeclaredInStatesZeroOneThreeFive) {
  for (int sbzt = 0; sbzt <= 5; ++sbzt) {
    const int64_t id = Head(kPayer, 1, sbzt, 0, "");
    Exec("insert into sb_rcsbmxb (zbID, dwhdid, sblsh) values (?, ?, 'L')", {id, "H" + std::to_string(sbzt)});
  }
  // State 1 would count as declared, so only the payer makes the difference for this row.
  const int64_t foreign = Head("OTHER", 1, 1, 0, "");
  Exec("insert into sb_rcsbmxb (zbID, dwhdid, sblsh) values (?, 'HF', 'L')", {foreign});
  for (int sbzt = 0; sbzt <= 5; ++sbzt)
    EXPECT_EQ(Lines()->MxExists("H" + std::to_string(sbzt), "L"), sbzt == 0 || sbzt == 1 || sbzt == 3 || sbzt == 5)
        << sbzt;
  // The assessment id alone is not enough: the serial has to match as well.
  EXPECT_FALSE(Lines()->MxExists("H1", "OTHER"));
  EXPECT_FALSE(Lines()->MxExists("HF", "L"));
}

// ---- Persons ----

TEST_F(DeclTest, EmptyPersonCommitMarksTheLinesWithoutAssessmentId) {
  // One line has an empty assessment id and one has H1. With no persons to store, the commit marks
  // the first as downloaded and leaves H1 open.
  const int64_t id = Head(kPayer, 1, 1, 0, "");
  Exec("insert into sb_rcsbmxb (zbID, dwhdid, sfyxzrymx) values (?, '', 0), (?, 'H1', 0)", {id, id});
  std::string record = json{{"zbID", id}, {"data", json::array()}}.dump();
  Ref<IRcsbRyxxDAO> dao = Persons();
  ASSERT_TRUE(dao->CommitData(record)) << dao->GetErrorMsg();
  EXPECT_EQ(Count("sb_rcsbryjfmxb"), 0);
  EXPECT_EQ(Column("select dwhdid || '=' || sfyxzrymx as v from sb_rcsbmxb order by dwhdid"),
            (std::vector<std::string>{"=1", "H1=0"}));
  // No transaction was open before the call, so the person commit had to start and finish its own.
  EXPECT_FALSE(Db()->InTransaction());
}

TEST_F(DeclTest, PersonCommitInsideTheCallersTransactionFollowsItsRollback) {
  const int64_t id = Head(kPayer, 1, 1, 0, "");
  Exec("insert into sb_rcsbmxb (zbID, dwhdid, sfyxzrymx) values (?, 'H1', 0)", {id});
  // The same connection that Persons() works on, which is what makes the commit below part of this
  // transaction.
  Ref<sorrel::IDBObject> db = Db();
  ASSERT_TRUE(db->BeginTrans());
  std::string record = json{{"zbID", id}, {"data", json::array({Person("H1", "张三", "110")})}}.dump();
  ASSERT_TRUE(Persons()->CommitData(record));
  EXPECT_TRUE(db->InTransaction());  // neither committed nor rolled back by the person commit
  ASSERT_TRUE(db->Rollback());
  EXPECT_EQ(Count("sb_rcsbryjfmxb"), 0);
  // The rollback also takes back the line's mark, so the mark and the person rows stay in step.
  EXPECT_EQ(Column("select sfyxzrymx as v from sb_rcsbmxb"), std::vector<std::string>{"0"});
}

TEST_F(DeclTest, NamesOutsideTheNationalCodePageAreStoredAndFound) {
  const std::string name = "\xF0\xA0\x80\x80王";  // U+20000 and a common character
  Ref<IItems> lines = Items({Line("H1", "2024-01-01", "2024-01-31",
                                  json::array({Person("H1", name, "110"), Person("H1", "李四", "120")}))});
  const int64_t id = Commit(Record(1), lines.get());
  ASSERT_GT(id, 0);
  std::string list;
  Ref<IRcsbRyxxDAO> dao = Persons();
  // The blanks around the name are trimmed, and one character finds a name of two, so the filter
  // matches part of a name.
  ASSERT_TRUE(dao->GetData(json{{"xm", " \xF0\xA0\x80\x80 "}}.dump(), list, -1, -1)) << dao->GetErrorMsg();
  const json rows = json::parse(list);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].at("xm"), name);
  // The tax office comes from the head and the serial from the line, so each person row is joined
  // with both.
  EXPECT_EQ(rows[0].at("swjgdm"), "SW1");
  EXPECT_EQ(rows[0].at("sblsh"), "L-H1");
  EXPECT_DOUBLE_EQ(rows[0].at("fl").get<double>(), 0.0075);
  EXPECT_EQ(dao->GetCount(json{{"xm", name}}.dump()), 1);
  EXPECT_EQ(dao->GetCount("{}"), 2);
  // The three filters apply together, and the state list may have blanks after its comma. Both
  // persons belong to a head of state 1.
  EXPECT_EQ(dao->GetCount(json{{"zbid", id}, {"dwhdid", "H1"}, {"sbzt", "1, 5"}}.dump()), 2);
  EXPECT_EQ(dao->GetCount(json{{"sbzt", "0"}}.dump()), 0);
  // Persons belong to a payer through their head, so the same rows vanish for another payer.
  SetPayer("OTHER");
  EXPECT_EQ(dao->GetCount("{}"), 0);
}

TEST_F(DeclTest, PersonListRefusesAStateListThatIsNotIntegers) {
  Ref<IItems> lines = Items({Line("H1", "2024-01-01", "2024-01-31", json::array({Person("H1", "张三", "110")}))});
  ASSERT_GT(Commit(Record(1), lines.get()), 0);
  std::string list = "unset";
  Ref<IRcsbRyxxDAO> dao = Persons();
  // A filter that fails the check stops the query before it runs: the call returns false and the
  // list becomes an empty array instead of keeping its old text.
  EXPECT_FALSE(dao->GetData(json{{"sbzt", "1;DELETE"}}.dump(), list, 1, 10));
  EXPECT_EQ(list, "[]");
  EXPECT_EQ(dao->GetErrorMsg(), "数据库查询失败");
  // Pasted into the statement, this condition would match every row. A count of 0 shows that it
  // was refused.
  EXPECT_EQ(dao->GetCount(json{{"sbzt", "1) or (1=1"}}.dump()), 0);
  EXPECT_NE(LogText().find("[TRcsbRyxxDAO.GetData]异常：过滤条件无效：1;DELETE"), std::string::npos);
  EXPECT_EQ(Count("sb_rcsbryjfmxb"), 1);
}

TEST_F(DeclTest, DeclarationsWithoutDownloadedPersonsUntilTheirCommit) {
  Ref<IRcsbMx> line = Line("H1", "2024-01-01", "2024-01-31");
  // Line() cleared the flag because it got no employees. Set by hand, it makes a line that has
  // persons while none are stored.
  line->SetSfyrymx(true);  // has persons, not downloaded yet
  Ref<IItems> lines = Items({line});
  const int64_t id = Commit(Record(1, "Y1"), lines.get());
  ASSERT_GT(id, 0);
  Head(kPayer, 1, 2, 0, "FAILED");  // failed declarations are not listed
  std::string list;
  ASSERT_TRUE(Heads()->GetWxzrymxData(list));
  json rows = json::parse(list);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].at("ID"), id);
  EXPECT_EQ(rows[0].at("yzpzxh"), "Y1");
  EXPECT_EQ(rows[0].at("ssqq"), "2024-01-01");
  EXPECT_DOUBLE_EQ(rows[0].at("ybtfehj").get<double>(), 75.0);

  std::string record = json{{"zbID", id}, {"data", json::array({Person("H1", "张三", "110")})}}.dump();
  // Storing the persons marks the line as downloaded, which takes its declaration off the list.
  ASSERT_TRUE(Persons()->CommitData(record));
  ASSERT_TRUE(Heads()->GetWxzrymxData(list));
  EXPECT_EQ(json::parse(list).size(), 0u);
}

// ---- Head list and filters ----

TEST_F(DeclTest, ListPagesNewestFirst) {
  std::vector<int64_t> ids;
  for (int i = 0; i < 25; ++i) ids.push_back(Head(kPayer, 1, 1, 0, "V" + std::to_string(i)));
  Head("OTHER", 1, 1, 0, "FOREIGN");
  std::string list;
  Ref<IRcsbDAO> dao = Heads();
  ASSERT_TRUE(dao->GetData("{}", list, 2, 10)) << dao->GetErrorMsg();
  json rows = json::parse(list);
  ASSERT_EQ(rows.size(), 10u);
  // Newest first, page 2 of size 10 skips ids[24] to ids[15]. Row 0 is therefore ids[14] and row 9
  // is ids[5].
  for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].at("ID"), ids[24 - 10 - i]);  // rows 11-20
  // Times are given as days since 1899-12-30: 2024-03-15 is day 45366, and noon adds one half.
  EXPECT_DOUBLE_EQ(rows[0].at("sbsj").get<double>(), 45366.5);
  EXPECT_DOUBLE_EQ(rows[0].at("xssr").get<double>(), 2);
  EXPECT_EQ(rows[0].at("zgzrs"), 4);
  EXPECT_EQ(rows[0].at("sjly"), "01");
  // A page of -1 turns paging off, so all 25 rows come back although the size is 10.
  ASSERT_TRUE(dao->GetData("{}", list, -1, 10));
  EXPECT_EQ(json::parse(list).size(), 25u);
  EXPECT_EQ(dao->GetCount("{}"), 25);
}

TEST_F(DeclTest, ListFiltersRunWithBoundValues) {
  Head(kPayer, 1, 1, 0, "A", "2024-03-14 23:59:59");
  Head(kPayer, 1, 3, 0, "B", "2024-03-15 00:00:00");
  Head(kPayer, 2, 3, 0, "C", "2024-03-16 08:00:00");
  Head(kPayer, 3, 3, 0, "D", "2024-03-17 08:00:00");
  // Each filter goes through GetData and GetCount, and both must agree. The page of 100 is larger
  // than the table, so the rows returned are the full result.
  auto serials = [](const json& filter) {
    std::string list;
    Ref<IRcsbDAO> dao = Heads();
    EXPECT_TRUE(dao->GetData(filter.dump(), list, 1, 100)) << dao->GetErrorMsg();
    std::vector<std::string> out;
    for (const auto& row : json::parse(list)) out.push_back(row.at("yzpzxh").get<std::string>());
    EXPECT_EQ(Heads()->GetCount(filter.dump()), static_cast<int32_t>(out.size()));
    return out;
  };
  // B lies at midnight of the 15th and falls within the range both as first and as last day. A,
  // one second earlier, is found only by the end date.
  EXPECT_EQ(serials({{"sbrqq", "2024-03-15"}}), (std::vector<std::string>{"D", "C", "B"}));
  EXPECT_EQ(serials({{"sbrqz", "2024-03-15"}}), (std::vector<std::string>{"B", "A"}));
  // D fails the kind and A fails the state, which leaves C and B.
  EXPECT_EQ(serials({{"sbzl", "1,2"}, {"sbjkzt", " sbzt = 3"}}), (std::vector<std::string>{"C", "B"}));
  EXPECT_EQ(serials({{"sbzl", " 3 "}}), (std::vector<std::string>{"D"}));
  // An empty filter text means no restriction, not a match with nothing.
  EXPECT_EQ(serials({{"sbzl", ""}, {"sbjkzt", ""}}), (std::vector<std::string>{"D", "C", "B", "A"}));
}

TEST_F(DeclTest, ListRefusesFiltersThatAreNotTheirForm) {
  Head(kPayer, 1, 1, 0, "A");
  Head("OTHER", 1, 1, 0, "B");
  // Only a comma-separated list of integers and the form "sbzt = number" are accepted. A condition
  // on another column is refused even when it is well formed.
  for (const json& filter : {json{{"sbzl", "1) OR (1=1"}}, json{{"sbjkzt", "sbzt=1 OR 1=1"}},
                             json{{"sbzl", "1,,2"}}, json{{"sbjkzt", "jkzt=1"}}, json{{"sbzl", "1;DELETE FROM sb_sbzb"}}}) {
    std::string list = "unset";
    Ref<IRcsbDAO> dao = Heads();
    EXPECT_FALSE(dao->GetData(filter.dump(), list, 1, 10)) << filter;
    EXPECT_EQ(list, "[]");
    EXPECT_EQ(dao->GetErrorMsg(), "数据库查询失败");
    EXPECT_EQ(dao->GetCount(filter.dump()), 0) << filter;
  }
  EXPECT_NE(LogText().find("[TRcsbDAO.GetData]异常：过滤条件无效：1) OR (1=1"), std::string::npos);
  // Both tables still hold their two rows, so none of the texts ran as a statement.
  EXPECT_EQ(Count("sb_sbzb"), 2);
  EXPECT_EQ(Count("sb_rcsbkzxxb"), 2);
}

// ---- Checked filters and bound values ----

TEST(DeclFilterForms, IntegerListsAndStateConditions) {
  struct TCase {
    const char* text;
    bool ok;
    std::vector<int64_t> values;
  };
  // An empty or blank list is valid and gives no values. An empty item, as in "1,,2" or "1,",
  // spoils the whole list, and so does a number beyond 64 bits.
  const TCase lists[] = {
      {"", true, {}},          {"  ", true, {}},       {"1", true, {1}},          {"1,2", true, {1, 2}},
      {" 1 , 2 ", true, {1, 2}}, {"-1", true, {-1}},   {"1,,2", false, {}},       {"1,", false, {}},
      {"1 2", false, {}},      {"1) OR (1=1", false, {}}, {"1;DELETE", false, {}}, {"0x1", false, {}},
      {"99999999999999999999", false, {}},
  };
  for (const TCase& c : lists) {
    // Starts with a value, so the comparison shows that the parser empties the output even when it
    // refuses the text.
    std::vector<int64_t> values{42};
    EXPECT_EQ(declservice::dao::ParseIntegerList(c.text, values), c.ok) << c.text;
    EXPECT_EQ(values, c.values) << c.text;
  }
  struct TState {
    const char* text;
    bool ok;
    int64_t state;
  };
  const TState states[] = {{"sbzt=0", true, 0},         {" sbzt = 3 ", true, 3},  {"SBZT=5", true, 5},
                           {"sbzt=1 OR 1=1", false, 0}, {"jkzt=1", false, 0},     {"sbzt=", false, 0},
                           {"sbzt 1", false, 0},        {"sbzt=1;", false, 0},    {"", false, 0}};
  for (const TState& c : states) {
    int64_t state = -9;
    EXPECT_EQ(declservice::dao::ParseStateCondition(c.text, state), c.ok) << c.text;
    // The state is compared only on success; what the output holds after a refusal is left open.
    if (c.ok) EXPECT_EQ(state, c.state) << c.text;
  }
}

TEST(DeclBoundValues, AmountsHaveTwoDecimalsAndRatesSix) {
  using declservice::dao::Amount;
  using declservice::dao::Rate;
  // 0.125 is an exact half in binary, and halves are rounded away from zero, on the negative side
  // too.
  EXPECT_EQ(std::get<double>(Amount(0.125)), 0.13);
  EXPECT_EQ(std::get<double>(Amount(-0.125)), -0.13);
  // As a double, 1.005 lies slightly below the half, so plain rounding of its binary value would
  // give 1.00. The decimal value is what counts here.
  EXPECT_EQ(std::get<double>(Amount(1.005)), 1.01);
  EXPECT_EQ(std::get<double>(Amount(37.5)), 37.5);
  EXPECT_EQ(std::get<double>(Rate(0.0075)), 0.0075);
  // This is 12.5 millionths, rounded up to 13 at the sixth decimal.
  EXPECT_EQ(std::get<double>(Rate(0.0000125)), 0.000013);
  // An amount too large to be rounded throws instead of being stored with a wrong value.
  EXPECT_THROW(Amount(1e30), std::runtime_error);
  const declservice::dao::Json record = declservice::dao::Json::parse(R"({"a":"12","b":null,"c":1.5,"d":"x"})");
  // The readers do not throw on unsuitable fields: a number in quotes is converted, while null, a
  // missing key or a text that is no number gives 0 or an empty text.
  EXPECT_EQ(declservice::dao::IntOf(record, "a"), 12);
  EXPECT_EQ(declservice::dao::IntOf(record, "b"), 0);
  EXPECT_EQ(declservice::dao::IntOf(record, "missing"), 0);
  EXPECT_EQ(declservice::dao::TextOf(record, "missing"), "");
  EXPECT_EQ(declservice::dao::TextOf(record, "c"), "1.5");
  EXPECT_EQ(declservice::dao::FloatOf(record, "d"), 0);
  const declservice::dao::Json big = declservice::dao::Json::parse(R"({"a":1e300,"b":"-1e300","c":7.9})");
  // A number outside the integer range becomes 0 and is not cut to the nearest limit. One within
  // it loses its fraction, so 7.9 gives 7.
  EXPECT_EQ(declservice::dao::IntOf(big, "a"), 0);
  EXPECT_EQ(declservice::dao::IntOf(big, "b"), 0);
  EXPECT_EQ(declservice::dao::IntOf(big, "c"), 7);
}

// ---- Accessors ----

TEST(DeclAccessors, ASecondModuleReachesTheSameInstances) {
  using TProbeDAOs = bool (*)(sorrel::IInterface**, char*, int);
  using TProbeReset = void (*)();
  const std::string file = win::ProgramDir() + "DeclProbe.so";
  std::string error;
  ASSERT_TRUE(g_sandbox->Host()->LoadServiceModule(file, error)) << error;
  // The host has loaded the file already. Opening it again gives this test a handle of its own for
  // finding the two exported functions.
  void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  auto probe = reinterpret_cast<TProbeDAOs>(dlsym(handle, "ProbeDAOs"));
  auto reset = reinterpret_cast<TProbeReset>(dlsym(handle, "ProbeReset"));
  ASSERT_TRUE(probe && reset);
  // The probe fills exactly three places, in the order persons, lines, heads, and does not check
  // the size. The pointers carry no reference, so they are only compared and never released.
  sorrel::IInterface* theirs[3] = {};
  char text[256] = {};
  ASSERT_TRUE(probe(theirs, text, sizeof text)) << text;
  // Both sides are compared as the same base type, because the address of an object can differ
  // between its interfaces.
  EXPECT_EQ(theirs[0], static_cast<sorrel::IInterface*>(Persons().get()));
  EXPECT_EQ(theirs[1], static_cast<sorrel::IInterface*>(Lines().get()));
  EXPECT_EQ(theirs[2], static_cast<sorrel::IInterface*>(Heads().get()));
  // The module's getters are reset while its code is still loaded. After dlclose, the function
  // pointers must not be called.
  reset();
  dlclose(handle);
}

}  // namespace
