// The wage-declaration records on a keyed test database: pending rows stored through the
// pending declaration's object, moved into a record, the authority's results stored per
// employee and item, the lists and counts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "baseservice/runtime.h"
#include "baseservice/services.h"
#include "declservice/getters.h"
#include "declservice/iids.h"
#include "declservice/jfgzsbdao.h"
#include "declservice/jfgzsbdaoimpl.h"
#include "declservice/jfgzsbjldao.h"
#include "declservice/jfgzsbjldaoimpl.h"
#include "sorrel/testing/sandbox.h"
#include "veyra/veyra.h"
#include "win/paths.h"
#include "win/values.h"

namespace {

namespace fs = std::filesystem;
using declservice::IJfgzsbDao;
using declservice::IJfgzsbjlDao;
using declservice::IJfgzsbjlmxDao;
using declservice::TJfgzsbEntity;
using declservice::TJfgzsbjlEntity;
using declservice::TJfgzsbjlmxEntity;
using declservice::TJfgzsbjlmxxzEntity;
using declservice::TJfgzsbzszmEntity;
using declservice::TOwningList;
using sorrel::Ref;

// Checks the data-access objects of the declaration records by driving them through their
// interfaces and reading the tables back with plain SQL. The global environment builds one sandbox
// database, registers the service classes and leaves the sandbox in this pointer for the helpers.
// Each fixture test starts from cleared tables and usually takes the same path: AddPending stores
// rows, addData turns one office's rows into a record, and addOrUpdateData applies a result
// document to it. Failures are provoked with SQL triggers or a renamed table, after which the
// tests check that the stored data is unchanged and the error was reported.
sorrel::testdb::TSorrelSandbox* g_sandbox = nullptr;

// SetUp and TearDown both walk this table, so a class added here is registered and unregistered
// without touching either.
struct TServiceRow {
  const sorrel::TGUID* iid;
  const sorrel::ServiceClass* serviceClass;
};
const TServiceRow kServices[] = {
    {&declservice::iid::IJfgzsbDao, &declservice::JfgzsbDaoServiceClass},
    {&declservice::iid::IJfgzsbjlDao, &declservice::JfgzsbjlDaoServiceClass},
    {&declservice::iid::IJfgzsbjlmxDao, &declservice::JfgzsbjlmxDaoServiceClass},
};

class JfgzsbjlEnvironment : public ::testing::Environment {
 public:
  // The sandbox comes first because its host receives the sub-application path. A failed ASSERT
  // leaves SetUp at once, and gtest then runs no tests but still calls TearDown.
  void SetUp() override {
    g_sandbox = new sorrel::testdb::TSorrelSandbox();
    ASSERT_TRUE(g_sandbox->ok()) << g_sandbox->error();
    const fs::path m7 = fs::path(g_sandbox->Folder()) / "M7";
    fs::create_directories(m7);
    // The folder is handed over with a trailing slash, which fs::path::string() does not add by
    // itself.
    g_sandbox->Host()->SetSubAppPath("M7", m7.string() + "/");
    veyra::SetCurSubAppCode("M7");
    for (const TServiceRow& row : kServices) baseservice::RegisterServiceClass(*row.iid, row.serviceClass);
  }
  void TearDown() override {
    // Teardown runs backwards through the dependencies: the getters let go of their objects first,
    // then the classes are unregistered, and the sandbox with its database goes last. Deleting the
    // sandbox earlier would leave objects alive that work on its connection.
    declservice::ResetDeclServiceGetters();
    baseservice::ResetServiceGetters();
    for (const TServiceRow& row : kServices) baseservice::UnregisterServiceClass(*row.iid);
    veyra::SetCurSubAppCode("");
    delete g_sandbox;
    g_sandbox = nullptr;
  }
};
// Initialising this constant registers the environment before main runs the tests. gtest takes
// ownership of the object, so nothing here deletes it.
const auto* g_env = ::testing::AddGlobalTestEnvironment(new JfgzsbjlEnvironment());

// Uses EXPECT because gtest's ASSERT macros return without a value and do not compile in a
// function that returns one. The caller gets the reference either way, with a failed lookup
// recorded against the test.
Ref<sorrel::IDBObject> Db() {
  Ref<sorrel::IDBObject> db;
  Ref<sorrel::IPlatformManager> pm = g_sandbox->PlatformManager();
  EXPECT_TRUE(pm && pm->GetConnection("DunlinMainCon", db));
  return db;
}

// A failed ASSERT ends this helper only. The calling test records the failure and carries on with
// its next line.
void Exec(const std::string& sql, const sorrel::TDBValues& values = {}) {
  ASSERT_TRUE(Db()->ExecSQL(sql, values)) << sql << ": " << Db()->LastError();
}

// Every row of the query, its columns joined by "|".
std::vector<std::string> Rows(const std::string& sql, const std::vector<std::string>& columns,
                              const sorrel::TDBValues& values = {}) {
  std::vector<std::string> out;
  Ref<sorrel::IDBRecordSet> rows;
  // A query that cannot run marks the test as failed and yields no rows, so even a caller that
  // expects an empty result does not pass by accident.
  if (!Db()->OpenQuery(sql, values, rows)) {
    ADD_FAILURE() << sql << ": " << Db()->LastError();
    return out;
  }
  Ref<sorrel::IDBFields> fields;
  // The field collection is fetched once and follows the cursor, so the same object gives the
  // values of each row that Next() reaches.
  rows->Fields(fields);
  for (; !rows->Eof(); rows->Next()) {
    std::string line;
    for (size_t i = 0; i < columns.size(); ++i) {
      Ref<sorrel::IDBField> field;
      fields->FieldByName(columns[i], field);
      // The separator goes before each column but the first: columns a, b and c with values 1, 2
      // and 3 give "1|2|3", and a single column gives its bare value.
      line += (i ? "|" : "") + field->AsString();
    }
    out.push_back(line);
  }
  return out;
}

int Count(const std::string& table) {
  // The alias n is needed because Rows looks columns up by name. A failed query gives -1, which
  // cannot be mistaken for the 0 that several tests expect.
  const auto v = Rows("SELECT count(*) AS n FROM " + table, {"n"});
  return v.empty() ? -1 : std::stoi(v[0]);
}

// Reads the whole log of the current day in binary mode, so the UTF-8 text is compared byte for
// byte. If the log does not exist the stream yields nothing and the result is an empty string,
// which makes a search for a message fail.
std::string LogText() {
  std::ifstream in(win::InstallDir() + "/Log/Sorrel_" + win::FormatDateTime("yyyymmdd", win::Now()) + ".log",
                   std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The amount is kept as text and parsed by win::Currency in AddPending, so the cases can write
// "1000" and no floating-point value is involved.
struct TPendingItem {
  std::string cbxzId, zspmdm, xjfgz;
};

// One pending row of employer D1 with its items, stored by the pending declaration's object.
void AddPending(const std::string& rydjxh, const std::string& swjgdm, int sbtype, int sbly,
                const std::vector<TPendingItem>& items, const std::string& yjfgz = "100") {
  // Goes through the DAO instead of inserting by SQL, so the pending rows and their items have the
  // shape that addData of the records later reads.
  Ref<IJfgzsbDao> pending;
  declservice::GetJfgzsbDao(pending);
  ASSERT_TRUE(pending);
  TJfgzsbEntity row;
  row.djxh = "D1";
  row.rydjxh = rydjxh;
  row.swjgdm = swjgdm;
  row.xm = "职工" + rydjxh;
  // Only E2 gets type 202, which lets the list test tell the two employees apart by filtering on
  // zjlx.
  row.zjlx = rydjxh == "E2" ? "202" : "201";
  // The number is built from the employee's key, for example "IDE2", which gives the partial
  // search for "DE2" exactly one hit.
  row.zjhm = "ID" + rydjxh;
  row.yjfgz = *win::Currency::Parse(yjfgz);
  // The row takes the new amount of its first item, or 0 without items. For E1 with C11 and C12 at
  // 1000 the row therefore holds 1000, not the sum of 2000.
  row.xjfgz = *win::Currency::Parse(items.empty() ? "0" : items[0].xjfgz);
  row.sxny = "2026-02";
  row.sbtype = sbtype;
  row.sbly = sbly;
  TOwningList<TJfgzsbzszmEntity> list;
  for (const TPendingItem& i : items) {
    auto item = std::make_unique<TJfgzsbzszmEntity>();
    item->cbxzId = i.cbxzId;
    // The codes are derived from the item's own values, so an expected text can be worked out by
    // hand: zspmdm "P1" gives zsxmdm "XP1", which the item list later prints as "XP1/P1".
    item->zsxmdm = "X" + i.zspmdm;
    item->zspmdm = i.zspmdm;
    item->zszmdm = "Z" + i.cbxzId;
    item->yjfgz = *win::Currency::Parse(yjfgz);
    item->xjfgz = *win::Currency::Parse(i.xjfgz);
    item->sxny = "2026-02";
    list.push_back(std::move(item));
  }
  std::string error;
  ASSERT_TRUE(pending->addData("D1", row, list, error, false)) << error;
}

TJfgzsbjlEntity Record(const std::string& yblsh, const std::string& swjgdm, int zgzs,
                       const std::string& sbrq = "2026-01-15 10:20:30", int sbtype = 0, int sbly = 0) {
  // Leaves id, djxh and zt as the entity sets them. The employer is passed to addData or
  // updateData separately, and tests that need a particular id or state set it on the returned
  // value.
  TJfgzsbjlEntity r;
  r.yblsh = yblsh;
  r.swjgdm = swjgdm;
  r.zgzs = zgzs;
  r.sbrq = sbrq;
  r.sbtype = sbtype;
  r.sbly = sbly;
  return r;
}

class JfgzsbjlDaoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    // Clearing before the test, not after it, gives each test empty tables even when the one
    // before stopped halfway. The data-access objects themselves are shared between tests.
    ASSERT_TRUE(g_sandbox->ClearTables(error)) << error;
    declservice::GetJfgzsbjlDao(records);
    declservice::GetJfgzsbjlmxDao(details);
    ASSERT_TRUE(records && details);
  }
  // A trigger belongs to the schema, not to the rows, and would go on refusing writes in later
  // tests. Dropping it here also covers a test that an ASSERT ended early, and IF EXISTS makes it
  // harmless for tests that created none.
  void TearDown() override { Db()->ExecSQL("DROP TRIGGER IF EXISTS refuse", {}); }

  // Record "Y1" at office S1 of employees E1 (items C11, C12) and E2 (C21, C22); E3 waits at
  // office S2. Answers the record's id.
  int32_t DeclaredRecord() {
    // Two items for each employee are the least that allows a mixed outcome within one employee,
    // and two employees the least that allows one within the record.
    AddPending("E1", "S1", 0, 0, {{"C11", "P1", "1000"}, {"C12", "P2", "1000"}});
    AddPending("E2", "S1", 0, 0, {{"C21", "P1", "2000"}, {"C22", "P2", "2000"}});
    AddPending("E3", "S2", 0, 0, {{"C31", "P1", "3000"}});
    std::string error;
    // The 2 given as zgzs is the number of employees at S1. E3 is not counted, because its row
    // belongs to another office and stays pending.
    EXPECT_TRUE(records->addData("D1", Record("Y1", "S1", 2), error)) << error;
    const auto ids = Rows("SELECT id FROM sb_jfgzsbjlb WHERE yblsh = 'Y1'", {"id"});
    return ids.empty() ? -1 : std::stoi(ids[0]);
  }

  Ref<IJfgzsbjlDao> records;
  Ref<IJfgzsbjlmxDao> details;
};

// ---- Creating a record ----

TEST_F(JfgzsbjlDaoTest, AddDataMovesTheOfficesPendingRowsIntoARecordInState1) {
  const int32_t id = DeclaredRecord();
  ASSERT_GT(id, 0);
  // Record() sets no djxh, so the D1 in the stored row comes from the first argument of addData.
  EXPECT_EQ(Rows("SELECT yblsh, djxh, swjgdm, zgzs, sbrq, sbtype, sbly, zt FROM sb_jfgzsbjlb",
                 {"yblsh", "djxh", "swjgdm", "zgzs", "sbrq", "sbtype", "sbly", "zt"}),
            std::vector<std::string>{"Y1|D1|S1|2|2026-01-15 10:20:30|0|0|1"});
  // printf fixes the amount to two decimals in SQL, so the comparison does not depend on how the
  // database writes the number as text.
  EXPECT_EQ(Rows("SELECT rydjxh, xm, zjlx, printf('%.2f', xjfgz) AS x, sxny FROM sb_jfgzsbjlmxb WHERE zbID = ? "
                 "ORDER BY id",
                 {"rydjxh", "xm", "zjlx", "x", "sxny"}, {int64_t{id}}),
            (std::vector<std::string>{"E1|职工E1|201|1000.00|2026-02", "E2|职工E2|202|2000.00|2026-02"}));
  // The join goes from each item to its employee row through zbID, so the check fails if C21 were
  // stored under E1, even with the right number of rows.
  EXPECT_EQ(Rows("SELECT m.rydjxh AS r, b.cbxzId AS c, b.zspmdm AS p, printf('%.2f', b.xjfgz) AS x FROM "
                 "sb_jfgzsbjlmxxzb b JOIN sb_jfgzsbjlmxb m ON m.id = b.zbID ORDER BY b.rowid",
                 {"r", "c", "p", "x"}),
            (std::vector<std::string>{"E1|C11|P1|1000.00", "E1|C12|P2|1000.00", "E2|C21|P1|2000.00",
                                      "E2|C22|P2|2000.00"}));
  // The other office's pending row stays.
  EXPECT_EQ(Rows("SELECT rydjxh FROM sb_jfgzsbb", {"rydjxh"}), std::vector<std::string>{"E3"});
  // Five items were pending and the four of E1 and E2 moved along with their rows, which leaves
  // C31 of E3.
  EXPECT_EQ(Count("sb_jfgzsbxzb"), 1);
}

TEST_F(JfgzsbjlDaoTest, AddDataThatFailsChangesNothing) {
  AddPending("E1", "S1", 0, 0, {{"C11", "P1", "1000"}});
  // The refusal hits the innermost of the three tables: an item row refers to its employee row and
  // that row to the record. The zero counts below show that nothing written before the refusal
  // remains, and the counts of 1 that the pending row and its item were not removed.
  Exec("CREATE TRIGGER refuse BEFORE INSERT ON sb_jfgzsbjlmxxzb BEGIN SELECT RAISE(ABORT, 'items refused'); END");
  std::string error;
  EXPECT_FALSE(records->addData("D1", Record("Y1", "S1", 1), error));
  // The text given to RAISE reaches the caller unchanged, without a prefix, while the log line
  // wraps the same text in brackets after the method's name.
  EXPECT_EQ(error, "items refused");
  EXPECT_EQ(Count("sb_jfgzsbjlb"), 0);
  EXPECT_EQ(Count("sb_jfgzsbjlmxb"), 0);
  EXPECT_EQ(Count("sb_jfgzsbb"), 1);
  EXPECT_EQ(Count("sb_jfgzsbxzb"), 1);
  EXPECT_NE(LogText().find("[异常]TJfgzsbjlDaoImpl.addData：[items refused]"), std::string::npos);
}

// ---- Storing a result ----

std::string Item(const std::string& cbxzId, const std::string& cljg, const std::string& sbyy = "") {
  // The values are pasted in without escaping, so they must not contain markup characters. An
  // omitted sbyy still produces an empty element.
  return "<item><cbxzId>" + cbxzId + "</cbxzId><cljg>" + cljg + "</cljg><sbyy>" + sbyy + "</sbyy></item>";
}
// The employee element is called yg here and the item element item, while the service tests use
// other names for both. Results in either form are accepted, so the reader does not depend on
// these two names.
std::string Employee(const std::string& rydjxh, const std::string& items) {
  return "<yg><ygdjxh>" + rydjxh + "</ygdjxh><sbfYgCbxzsbjgCxList>" + items + "</sbfYgCbxzsbjgCxList></yg>";
}
std::string Result(const std::string& employees) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><root><code>00000</code><message>ok</message>"
         "<sbfYgsbjgCxList>" +
         employees + "</sbfYgsbjgCxList></root>";
}

TEST_F(JfgzsbjlDaoTest, AddOrUpdateDataDerivesEmployeeAndRecordStates) {
  // One case holds a result document with the states expected for E1, E2 and the record. An empty
  // employee state stands for a zt that is still NULL.
  struct TCase {
    const char* name;
    std::string document;
    std::string e1, e2;  // employee states ("" none)
    int record;
  };
  const std::string allOk = Employee("E1", Item("C11", "1") + Item("C12", "1")) +
                            Employee("E2", Item("C21", "1") + Item("C22", "1"));
  // An employee becomes 1 when all its items are 1, 2 when all are 2, and 3 when they differ. The
  // record becomes 4 when all employees are 1, 6 when all are 2, and 5 otherwise. In the mixed
  // case E2 has items 1 and 2, giving 3, and the record gets 5. A missing employee or one the
  // record does not know also gives 5, even if the stored employees are all 1.
  const TCase cases[] = {
      {"all succeeded", Result(allOk), "1", "1", 4},
      {"all refused",
       Result(Employee("E1", Item("C11", "2", "R") + Item("C12", "2", "R")) +
              Employee("E2", Item("C21", "2", "R") + Item("C22", "2", "R"))),
       "2", "2", 6},
      {"mixed",
       Result(Employee("E1", Item("C11", "1") + Item("C12", "1")) +
              Employee("E2", Item("C21", "1") + Item("C22", "2", "R"))),
       "1", "3", 5},
      {"E2 missing", Result(Employee("E1", Item("C11", "1") + Item("C12", "1"))), "1", "", 5},
      {"unknown E3", Result(allOk + Employee("E3", Item("C31", "1"))), "1", "1", 5},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    // Each case builds its record anew under the serial Y1. Without clearing, DeclaredRecord would
    // look up Y1 and find the records of earlier cases too.
    ASSERT_TRUE(g_sandbox->ClearTables(error)) << error;
    const int32_t id = DeclaredRecord();
    EXPECT_TRUE(details->addOrUpdateData(id, c.document, error)) << error;
    EXPECT_EQ(error, "");
    EXPECT_EQ(Rows("SELECT ifnull(zt, '') AS zt FROM sb_jfgzsbjlmxb WHERE zbID = ? ORDER BY rydjxh", {"zt"},
                   {int64_t{id}}),
              (std::vector<std::string>{c.e1, c.e2}));
    // The ifnull tells NULL from an empty string: "4|" passes only if fkjg was written as an empty
    // text, while an untouched column would give "4|null".
    EXPECT_EQ(Rows("SELECT zt || '|' || ifnull(fkjg, 'null') AS v FROM sb_jfgzsbjlb WHERE id = ?", {"v"},
                   {int64_t{id}}),
              std::vector<std::string>{std::to_string(c.record) + "|"});
  }
}

TEST_F(JfgzsbjlDaoTest, AddOrUpdateDataStoresItemResultsAndSortedReasons) {
  AddPending("E1", "S1", 0, 0, {{"C11", "P1", "1000"}, {"C12", "P2", "1000"}, {"C13", "P3", "1000"}});
  std::string error;
  ASSERT_TRUE(records->addData("D1", Record("Y1", "S1", 1), error)) << error;
  // Indexing the first row is allowed because the ASSERT above has already made sure that addData
  // stored a record.
  const int64_t id = std::stoll(Rows("SELECT id FROM sb_jfgzsbjlb", {"id"})[0]);
  // The three items cover an empty cljg, an unknown one and a plain refusal. Their reasons arrive
  // as B, A, A, so both the sorting and the removal of the duplicate have something to do.
  ASSERT_TRUE(details->addOrUpdateData(
      static_cast<int32_t>(id),
      Result(Employee("E1", Item("C11", "", "B原因") + Item("C12", "x", "A原因") + Item("C13", "2", "A原因"))), error))
      << error;
  // A cljg that is empty or unknown is stored as 0, while the item keeps its own reason as it was
  // sent, without a line end.
  EXPECT_EQ(Rows("SELECT cbxzId || ':' || zt || ':' || fkjg AS v FROM sb_jfgzsbjlmxxzb ORDER BY cbxzId", {"v"}),
            (std::vector<std::string>{"C11:0:B原因", "C12:0:A原因", "C13:2:A原因"}));
  // With states 0, 0 and 2 no item succeeded, so the employee is 2 and not 3, and the record 6.
  // The reasons B, A, A become A then B, each once and each closed by a line break.
  EXPECT_EQ(Rows("SELECT zt || ':' || fkjg AS v FROM sb_jfgzsbjlmxb", {"v"}),
            std::vector<std::string>{"2:A原因\r\nB原因\r\n"});
  EXPECT_EQ(Rows("SELECT zt FROM sb_jfgzsbjlb", {"zt"}), std::vector<std::string>{"6"});
}

TEST_F(JfgzsbjlDaoTest, AddOrUpdateDataOfAnIncompleteResultStoresNothing) {
  // The record is made once, outside the loop, because every document here must leave it as it
  // was. If one case changed it, the checks of that case and the following ones would fail.
  const int32_t id = DeclaredRecord();
  struct TCase {
    const char* name;
    std::string document;
  };
  // In the first case E1 is complete and only E2 lacks a cbxzId. It shows that a fault late in the
  // document also keeps the good part before it from being stored.
  const TCase cases[] = {
      {"no cbxzId",
       Result(Employee("E1", Item("C11", "1")) +
              Employee("E2", "<item><cljg>1</cljg><sbyy></sbyy></item>"))},
      {"no ygdjxh", Result("<yg><sbfYgCbxzsbjgCxList/></yg>")},
      {"no list", "<root><code>00000</code></root>"},
      {"not xml", "garbage"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    EXPECT_FALSE(details->addOrUpdateData(id, c.document, error));
    EXPECT_NE(error, "");
    EXPECT_EQ(Rows("SELECT count(*) AS n FROM sb_jfgzsbjlmxb WHERE zt IS NOT NULL", {"n"}),
              std::vector<std::string>{"0"});
    EXPECT_EQ(Rows("SELECT zt FROM sb_jfgzsbjlb", {"zt"}), std::vector<std::string>{"1"});
  }
  EXPECT_NE(LogText().find("[异常]TJfgzsbjlmxDaoImpl.addOrUpdateData：["), std::string::npos);
}

TEST_F(JfgzsbjlDaoTest, AddOrUpdateDataThatCannotBeStoredKeepsTheRecord) {
  const int32_t id = DeclaredRecord();
  // The record's own update is refused, while employees and items could be written. The employee
  // states must still be NULL afterwards, so the three levels are stored together or not at all.
  Exec("CREATE TRIGGER refuse BEFORE UPDATE ON sb_jfgzsbjlb BEGIN SELECT RAISE(ABORT, 'record refused'); END");
  std::string error;
  EXPECT_FALSE(details->addOrUpdateData(
      id, Result(Employee("E1", Item("C11", "1") + Item("C12", "1"))), error));
  EXPECT_EQ(error, "record refused");
  EXPECT_EQ(Rows("SELECT count(*) AS n FROM sb_jfgzsbjlmxb WHERE zt IS NOT NULL", {"n"}),
            std::vector<std::string>{"0"});
}

// ---- Lists and counts ----

TEST_F(JfgzsbjlDaoTest, RecordListFiltersByStateAndDateAndPagesNewestFirst) {
  std::string error;
  // The dates sit on the edges of March 2024: one second before it, its first and last second, and
  // the first second of April. An error of one second at either end changes the result.
  const std::vector<std::pair<std::string, int>> made = {
      {"2024-02-29 23:59:59", 1}, {"2024-03-01 00:00:00", 4}, {"2024-03-31 23:59:59", 1}, {"2024-04-01 00:00:00", 1}};
  for (size_t i = 0; i < made.size(); ++i) {
    // updateData is used in place of addData because it stores the given state and needs no
    // pending rows. An id that is not in the table leads to an insert.
    TJfgzsbjlEntity r = Record("Y" + std::to_string(i), "S1", 1, made[i].first);
    r.id = 100 + static_cast<int32_t>(i);  // unknown: appended
    r.zt = made[i].second;
    ASSERT_TRUE(records->updateData("D1", r, error)) << error;
  }
  ASSERT_EQ(Count("sb_jfgzsbjlb"), 4);
  // A page of -1 means no paging and a zt of -1 no state filter. The serials are joined in the
  // order of the list, so each comparison checks the sorting as well as the content.
  auto serials = [&](int page, int size, int zt, const std::string& from, const std::string& to) {
    std::vector<TJfgzsbjlEntity> list;
    std::string e;
    EXPECT_TRUE(records->getData("D1", list, e, page, size, zt, from, to)) << e;
    std::string out;
    for (const auto& r : list) out += r.yblsh + " ";
    return out;
  };
  EXPECT_EQ(serials(-1, 0, -1, "", ""), "Y3 Y2 Y1 Y0 ");
  EXPECT_EQ(serials(-1, 0, 1, "", ""), "Y3 Y2 Y0 ");
  // The end date covers its whole day: Y2 at 23:59:59 on the 31st is in and Y3 one second later is
  // out.
  EXPECT_EQ(serials(-1, 0, -1, "2024-03-01", "2024-03-31"), "Y2 Y1 ");
  // With only a start date the dates are not applied at all, so Y0 from February is listed too.
  EXPECT_EQ(serials(-1, 0, -1, "2024-03-01", ""), "Y3 Y2 Y1 Y0 ");
  // Pages count from 1. With four records and a size of 3, page 1 holds Y3, Y2 and Y1, and page 2
  // the remaining Y0.
  EXPECT_EQ(serials(2, 3, -1, "", ""), "Y0 ");
  // The state is filtered before the page is cut. Cutting first would take Y3, Y2 and Y1 and then
  // drop Y1, leaving only two.
  EXPECT_EQ(serials(1, 3, 1, "", ""), "Y3 Y2 Y0 ");
  std::vector<TJfgzsbjlEntity> other;
  EXPECT_TRUE(records->getData("D2", other, error, -1, 0, -1, "", ""));
  EXPECT_TRUE(other.empty());

  // updateData of a stored id edits it.
  std::vector<TJfgzsbjlEntity> list;
  // A page of one record fetches the newest, Y3, with its stored id. That id makes the following
  // updateData an edit, and the count stays at 4.
  ASSERT_TRUE(records->getData("D1", list, error, 1, 1, -1, "", ""));
  ASSERT_EQ(list.size(), 1u);
  list[0].zt = 999;
  list[0].fkjg = "text";
  ASSERT_TRUE(records->updateData("D1", list[0], error)) << error;
  EXPECT_EQ(Count("sb_jfgzsbjlb"), 4);
  EXPECT_EQ(Rows("SELECT zt || fkjg AS v FROM sb_jfgzsbjlb WHERE id = ?", {"v"}, {int64_t{list[0].id}}),
            std::vector<std::string>{"999text"});
}

TEST_F(JfgzsbjlDaoTest, RecordListThatCannotRunSaysSo) {
  // Renaming the table makes the query itself fail. The name is restored before the results are
  // checked, because the following tests need the table.
  Exec("ALTER TABLE sb_jfgzsbjlb RENAME TO sb_jfgzsbjlb_away");
  std::vector<TJfgzsbjlEntity> list;
  std::string error;
  EXPECT_FALSE(records->getData("D1", list, error, -1, 0, -1, "", ""));
  Exec("ALTER TABLE sb_jfgzsbjlb_away RENAME TO sb_jfgzsbjlb");
  // rfind with start position 0 can match only at the beginning, so this tests for the prefix and
  // leaves the database's own text after it open.
  EXPECT_EQ(error.rfind("数据库查询失败：", 0), 0u) << error;
  EXPECT_NE(LogText().find("[异常]TJfgzsbjlDaoImpl.getData：["), std::string::npos);
}

std::vector<std::string> Employees(Ref<IJfgzsbjlmxDao>& details, int32_t id, int sbly, const std::string& xm = "",
                                   const std::string& zjlx = "", const std::string& zjhm = "", int zt = -1,
                                   int page = -1, int size = 0) {
  // Flattens each entry into one line of text. It expects getData to succeed, so an empty answer
  // means that nothing matched, not that the query failed.
  TOwningList<TJfgzsbjlmxEntity> list;
  std::string error;
  EXPECT_TRUE(details->getData(id, sbly, list, error, page, size, xm, zjlx, zjhm, zt)) << error;
  std::vector<std::string> out;
  for (const auto& e : list) {
    // The quotes around fkjg make an empty reason and a trailing line break visible in the
    // comparison, as in '' and 'R\r\n'.
    std::string t = e->rydjxh + " " + e->yjfgz.ToString(2) + " " + e->xjfgz.ToString(2) + " " + e->sxny + " " +
                    std::to_string(e->zt) + " '" + e->fkjg + "'";
    // The item mode puts objects of a derived type into the same list. Only those gain the codes
    // at the end of the line, so the expected texts also check which type was created.
    if (const auto* x = dynamic_cast<const TJfgzsbjlmxxzEntity*>(e.get())) t += " " + x->zsxmdm + "/" + x->zspmdm;
    out.push_back(t);
  }
  return out;
}

TEST_F(JfgzsbjlDaoTest, EmployeeListsAndCountsInBothModes) {
  const int32_t id = DeclaredRecord();
  std::string error;
  ASSERT_TRUE(details->addOrUpdateData(
      id, Result(Employee("E1", Item("C11", "1") + Item("C12", "1")) +
                 Employee("E2", Item("C21", "1") + Item("C22", "2", "R"))),
      error))
      << error;

  using V = std::vector<std::string>;
  // By employee the latest stored row comes first, so E2 precedes E1, whereas the item mode below
  // runs from E1 to E2.
  EXPECT_EQ(Employees(details, id, 0), (V{"E2 100.00 2000.00 2026-02 3 'R\r\n'", "E1 100.00 1000.00 2026-02 1 ''"}));
  // The stored name is "职工E1", so a part of the name is enough for a hit.
  EXPECT_EQ(Employees(details, id, 0, "E1"), (V{"E1 100.00 1000.00 2026-02 1 ''"}));
  EXPECT_EQ(Employees(details, id, 0, "", "202"), (V{"E2 100.00 2000.00 2026-02 3 'R\r\n'"}));
  EXPECT_EQ(Employees(details, id, 0, "", "", "DE2"), (V{"E2 100.00 2000.00 2026-02 3 'R\r\n'"}));
  EXPECT_EQ(Employees(details, id, 0, "", "", "", 1), (V{"E1 100.00 1000.00 2026-02 1 ''"}));
  // The percent sign is searched for as a plain character. Taken as an SQL wildcard it would match
  // both employees.
  EXPECT_EQ(Employees(details, id, 0, "%"), V{});
  EXPECT_EQ(Employees(details, id, 0, "", "", "", -1, 2, 1), (V{"E1 100.00 1000.00 2026-02 1 ''"}));
  EXPECT_EQ(Employees(details, id + 1, 0), V{});

  const V byItem = Employees(details, id, 1);
  // These lines carry the item's own state and reason: the two items of E2 show 1 and 2 although
  // the employee stands at 3, and the reason has no line break, unlike the employee's collected
  // text.
  EXPECT_EQ(byItem, (V{"E1 100.00 1000.00 2026-02 1 '' XP1/P1", "E1 100.00 1000.00 2026-02 1 '' XP2/P2",
                       "E2 100.00 2000.00 2026-02 1 '' XP1/P1", "E2 100.00 2000.00 2026-02 2 'R' XP2/P2"}));
  // Filtering by 3 returns both items of E2, though no item has state 3 itself.
  EXPECT_EQ(Employees(details, id, 1, "", "", "", 3).size(), 2u);  // the employee's state
  EXPECT_EQ(Employees(details, id, 1, "", "201").size(), 2u);

  TOwningList<TJfgzsbjlmxEntity> list;
  // Only modes 0 and 1 exist. Any other value tried here is answered with false instead of an
  // empty list.
  EXPECT_FALSE(details->getData(id, 2, list, error, -1, 0, "", "", "", -1));

  // Starting at -1 shows whether each output was really written, since 0 is a valid count.
  int32_t total = -1, ok = -1, partly = -1, failed = -1;
  ASSERT_TRUE(details->getStatisticalData(id, 0, total, ok, partly, failed, error)) << error;
  // By employee there are two in total: E1 succeeded and E2 partly. By item there are four, three
  // succeeded and one failed, and the partly count is 0.
  EXPECT_EQ((std::vector<int>{total, ok, partly, failed}), (std::vector<int>{2, 1, 1, 0}));
  ASSERT_TRUE(details->getStatisticalData(id, 1, total, ok, partly, failed, error)) << error;
  EXPECT_EQ((std::vector<int>{total, ok, partly, failed}), (std::vector<int>{4, 3, 0, 1}));
}

TEST_F(JfgzsbjlDaoTest, AccessorsGiveTheRegisteredObjects) {
  Ref<IJfgzsbjlDao> again;
  declservice::GetJfgzsbjlDao(again);
  // Compares the pointers, not the contents: two calls of the getter must hand out one shared
  // instance.
  EXPECT_EQ(again.get(), records.get());
}

}  // namespace
