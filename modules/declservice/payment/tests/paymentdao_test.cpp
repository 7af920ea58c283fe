// The payment tables on a keyed test database of the schema: saves that are all or nothing
// and join the caller's transaction, the states per method, the lists, filters, paging and
// the row reader, voucher totals in exact cents, print records and their numbers, and the
// lines in processing.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "baseservice/kjywrinfo.h"
#include "baseservice/runtime.h"
#include "baseservice/services.h"
#include "declservice/getters.h"
#include "declservice/payment.h"
#include "declservice/paymentdaoimpl.h"
#include "sorrel/testing/sandbox.h"
#include "veyra/veyra.h"
#include "win/paths.h"
#include "win/values.h"

namespace {

using declservice::IPaymentDAO;
using nlohmann::json;
using sorrel::Ref;
using sorrel::TDBValue;
using sorrel::TDBValues;

// Two payers share the same tables in these tests. SetUp makes kPayer the current one, and rows
// under kOther show whether an operation keeps to the current payer. Most reads must leave them
// out, while the deletes by voucher and by serial reach them too.
constexpr const char* kPayer = "D-PAYER";
constexpr const char* kOther = "D-OTHER";

// Created by the environment below and null outside its lifetime. Db() and the fixture dereference
// it without a check, so they may run only between the environment's SetUp and TearDown.
sorrel::testdb::TSorrelSandbox* g_sandbox = nullptr;

// Owns what the whole run shares: one sandbox, the sub-application code and the two service
// registrations. Tests therefore work on the same database and the same service objects, and it is
// the fixture's SetUp that clears rows, payer and error text between them.
class PaymentEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    g_sandbox = new sorrel::testdb::TSorrelSandbox();
    // A fatal failure returns from SetUp here, so nothing is registered on top of a sandbox that
    // did not come up.
    ASSERT_TRUE(g_sandbox->ok()) << g_sandbox->error();
    veyra::SetCurSubAppCode("M7");
    baseservice::RegisterServiceClass(baseservice::IKjywrInfo::IID, &baseservice::KjywrInfoServiceClass);
    baseservice::RegisterServiceClass(IPaymentDAO::IID, &declservice::PaymentDAOServiceClass);
  }
  void TearDown() override {
    // Teardown runs against the order of SetUp: the getters are reset while the classes are still
    // registered, then the classes go, and the sandbox is deleted last because the services work
    // on its database.
    declservice::ResetDeclServiceGetters();
    baseservice::ResetServiceGetters();
    baseservice::UnregisterServiceClass(IPaymentDAO::IID);
    baseservice::UnregisterServiceClass(baseservice::IKjywrInfo::IID);
    veyra::SetCurSubAppCode("");
    delete g_sandbox;
    g_sandbox = nullptr;
  }
};
// Registered during static initialization, before main runs the tests. GoogleTest takes ownership
// of the environment, so this pointer must not be deleted; the variable exists to give the call a
// place at namespace scope.
const auto* g_env = ::testing::AddGlobalTestEnvironment(new PaymentEnvironment());

// Asks the platform manager anew on each call instead of keeping the connection, so a call made on
// another thread gets that thread's connection. On one thread the helpers rely on getting the
// connection the DAO uses; otherwise the checks of InTransaction would say nothing about the DAO.
// EXPECT is used because ASSERT cannot return from a function with a result.
Ref<sorrel::IDBObject> Db() {
  Ref<sorrel::IDBObject> db;
  Ref<sorrel::IPlatformManager> pm = g_sandbox->PlatformManager();
  EXPECT_TRUE(pm && pm->GetConnection("DunlinMainCon", db));
  return db;
}

// The ASSERT leaves this helper, not the test that called it: a failing statement marks the test
// as failed, but its next lines still run.
void Exec(const std::string& sql, const TDBValues& values = {}) {
  ASSERT_TRUE(Db()->ExecSQL(sql, values)) << sql << ": " << Db()->LastError();
}

// The rows of a query as JSON objects of the named columns, read as texts (NULL as null).
json Select(const std::string& sql, const std::vector<std::string>& columns, const TDBValues& values = {}) {
  json out = json::array();
  Ref<sorrel::IDBRecordSet> rows;
  if (!Db()->OpenQuery(sql, values, rows)) {
    // A query that cannot open is recorded as a failure and gives an empty array, which Count then
    // reports as -1.
    ADD_FAILURE() << sql << ": " << Db()->LastError();
    return out;
  }
  Ref<sorrel::IDBFields> fields;
  // The field set is fetched once, before the loop; reading a field from it gives the value of the
  // row that Next has moved to.
  rows->Fields(fields);
  for (; !rows->Eof(); rows->Next()) {
    json row = json::object();
    for (const std::string& c : columns) {
      Ref<sorrel::IDBField> f;
      fields->FieldByName(c, f);
      if (f->IsNull())
        row[c] = nullptr;
      else
        row[c] = f->AsString();
    }
    out.push_back(row);
  }
  return out;
}

// Answers -1 when the query failed, so a broken query is not mistaken for an empty table, which
// gives 0. The table name is pasted into the statement and must be a name the tests write
// themselves.
int64_t Count(const std::string& table) {
  const json rows = Select("select count(*) as n from " + table, {"n"});
  return rows.empty() ? -1 : std::stoll(rows[0]["n"].get<std::string>());
}

// Inserts one payment line with the given columns and answers its id.
int64_t InsertLine(const std::vector<std::pair<std::string, TDBValue>>& columns) {
  // Names and marks grow side by side so that their number and order match the bound values: djxh
  // and jkfs give "djxh, jkfs" and "?, ?". Columns left out get the table's default, which is how
  // the tests obtain NULLs. At least one column is needed, as an empty list gives no valid
  // statement.
  std::string names, marks;
  TDBValues values;
  for (const auto& [name, value] : columns) {
    names += (names.empty() ? "" : ", ") + name;
    marks += marks.empty() ? "?" : ", ?";
    values.push_back(value);
  }
  Exec("insert into sb_fkjnxxb (" + names + ") values (" + marks + ")", values);
  // Must follow the insert directly and on the same connection, since a further insert there would
  // replace the id.
  return Db()->LastInsertId();
}

// A statement undone when the scope ends (a test trigger, a renamed table).
class TUndo {
 public:
  // The undo statement is stored before doSql runs, and the destructor executes it also when a
  // failed ASSERT leaves the test early. Without that, a trigger or a renamed table would stay
  // behind in the shared database and break the tests that follow.
  TUndo(const std::string& doSql, std::string undoSql) : undo_(std::move(undoSql)) { Exec(doSql); }
  ~TUndo() { Exec(undo_); }

 private:
  std::string undo_;
};

// Reads today's log as raw bytes, so the Chinese texts compare byte for byte with the literals in
// the tests. A log that does not exist gives an empty string, and a search in it then fails.
std::string LogText() {
  std::ifstream in(win::InstallDir() + "/Log/Sorrel_" + win::FormatDateTime("yyyymmdd", win::Now()) + ".log",
                   std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Eight digits, such as 20240315, the form in which the print record numbers begin.
std::string Today() { return win::FormatDateTime("yyyymmdd", win::Now()); }
// The parts have fixed width and run from year to second, so comparing two such texts as strings
// compares the times. The tests use this to bracket a stored time between two calls.
std::string NowText() { return win::FormatDateTime("yyyy-mm-dd hh:nn:ss", win::Now()); }

// A line as the payment manager passes it.
json Line(const std::string& yzpzxh, const std::string& sjje = "10.00") {
  // Amounts are passed as texts. The apostrophe in yhyywdMc would break a statement that pasted
  // values between quotes, and the Chinese names check the encoding on the way through. The payer,
  // the method and the states are absent because the save supplies them.
  return {{"hsjg", "H1"},        {"yzpzxh", yzpzxh},      {"yzpzmxxh", "1"},     {"sbbm", "SB1"},
          {"sbjbjgDm", "JB1"},   {"skssqq", "2024-01-01"}, {"skssqz", "2024-01-31"}, {"zsxmDm", "10210"},
          {"zspmDm", "102100"},  {"zszmDm", "ZM"},        {"yskmDm", "KM"},      {"ysfpblDm", "BL"},
          {"yjjcDm", "JC"},      {"skgkDm", "GK"},        {"qfje", "1234.5"},    {"zsjgDm", "13201"},
          {"zsuuid", "U1"},      {"jkqx", "2024-02-15"},  {"jksj", "2024-03-15 10:20:30"},
          {"sjje", sjje},        {"dysj", ""},            {"dzsphm", "DZ1"},     {"jkzh", "6222"},
          {"yhyywdMc", "O'Neil"}, {"skgkMc", "国库"},      {"zsswjgMc", "税务局"}, {"yblsh", "S1"}};
}

class PaymentDAOTest : public ::testing::Test {
 protected:
  // Tables are cleared before a test rather than after it, so leftovers of an aborted test do no
  // harm. The DAO and the payer info are shared objects: an error text or a payer number set by
  // one test would still be there in the next, and so both are set again here.
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(g_sandbox->ClearTables(error)) << error;
    declservice::GetPaymentDAO(dao);
    ASSERT_TRUE(dao);
    baseservice::GetKjywrInfo(payer);
    ASSERT_TRUE(payer);
    payer->SetDJXH(kPayer);
    dao->SetErrorMsg("");
  }
  // An open transaction is a failure of the test that left it. It is also rolled back, so that the
  // next test does not start inside it.
  void TearDown() override {
    if (Db()->InTransaction()) {
      ADD_FAILURE() << "a transaction was left open";
      Db()->Rollback();
    }
  }

  // Runs a list operation that must succeed and parses its answer. The start value "unset" is not
  // JSON, so an operation that answers true without writing the list makes the parse throw instead
  // of passing as an empty list.
  json List(const std::function<bool(std::string&)>& call) {
    std::string text = "unset";
    EXPECT_TRUE(call(text)) << dao->GetErrorMsg();
    return json::parse(text);
  }

  Ref<IPaymentDAO> dao;
  Ref<baseservice::IKjywrInfo> payer;
};

TEST_F(PaymentDAOTest, AccessorAnswersTheOneRegisteredObject) {
  Ref<IPaymentDAO> again;
  declservice::GetPaymentDAO(again);
  // The same object matters because the error text is kept on it: whoever gets the DAO through the
  // getter reads the message of the last failing call.
  EXPECT_EQ(again.get(), dao.get());
  Ref<sorrel::IInterface> singleton;
  g_sandbox->Factory()->GetSingleton(IPaymentDAO::IID, singleton);
  EXPECT_TRUE(singleton);
}

// The second of three lines is refused by the database. By then the first has been inserted, so a
// count of 0 shows that the save took it back, and the closed transaction shows that the failure
// path ended what the save had begun.
TEST_F(PaymentDAOTest, SavesAreAllOrNothing) {
  struct Case {
    const char* name;
    const char* table;
    std::function<bool(const std::string&)> save;
  };
  const Case cases[] = {
      {"SaveJkxx", "sb_fkjnxxb", [&](const std::string& lines) { return dao->SaveJkxx(lines, 1); }},
      {"SaveCsjkxx", "sb_jkcslsb", [&](const std::string& lines) { return dao->SaveCsjkxx(lines, 1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // In SQLite raise(abort) undoes just the statement that fired the trigger and keeps the
    // transaction open. The row of line A would therefore remain if the save did not roll back
    // itself.
    TUndo trigger(std::string("create trigger refuse before insert on ") + c.table +
                      " when new.yzpzxh = 'BAD' begin select raise(abort, 'refused'); end",
                  "drop trigger refuse");
    // Both cases expect the same text, so without clearing it the second could pass on the message
    // left by the first.
    dao->SetErrorMsg("");
    const json lines = json::array({Line("A"), Line("BAD"), Line("C")});
    EXPECT_FALSE(c.save(lines.dump()));
    EXPECT_EQ(dao->GetErrorMsg(), "数据库执行失败");
    EXPECT_EQ(Count(c.table), 0);
    EXPECT_FALSE(Db()->InTransaction());
  }
}

// Checks the two states that a save derives from the method. Methods 1 and 2 set jkzt, to 3 in the
// direct save and to 1 in the pending one; method 3 sets dyzt instead, to 1 and 4. Method 9 stands
// for one without a rule and leaves both at 0.
TEST_F(PaymentDAOTest, StatesFollowTheMethod) {
  struct Case {
    bool pending;
    int32_t method;
    const char* jkzt;
    const char* dyzt;
  };
  const Case cases[] = {{false, 1, "3", "0"}, {false, 2, "3", "0"}, {false, 3, "0", "1"}, {false, 9, "0", "0"},
                        {true, 1, "1", "0"},  {true, 2, "1", "0"},  {true, 3, "0", "4"},  {true, 9, "0", "0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pending ? "SaveCsjkxx " : "SaveJkxx ") + std::to_string(c.method));
    const std::string table = c.pending ? "sb_jkcslsb" : "sb_fkjnxxb";
    Exec("delete from " + table);
    json line = Line("A");
    // The value 2 is expected in none of the cases, and 7 is none of the methods passed, so a
    // value taken over from the line cannot be mistaken for a derived one.
    line["jkzt"] = 2;  // the line's own states are not stored
    line["dyzt"] = 2;
    line["jkfs"] = 7;
    const std::string lines = json::array({line}).dump();
    ASSERT_TRUE(c.pending ? dao->SaveCsjkxx(lines, c.method) : dao->SaveJkxx(lines, c.method)) << dao->GetErrorMsg();
    const json rows = Select("select djxh, jkzt, dyzt, jkfs from " + table, {"djxh", "jkzt", "dyzt", "jkfs"});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["djxh"], kPayer);
    EXPECT_EQ(rows[0]["jkzt"], c.jkzt);
    EXPECT_EQ(rows[0]["dyzt"], c.dyzt);
    EXPECT_EQ(rows[0]["jkfs"], std::to_string(c.method));
  }
}

TEST_F(PaymentDAOTest, StoredColumnsAndAmounts) {
  // 0.125 has an exact binary form and is a true tie between 0.12 and 0.13. It thus tells rounding
  // half away from zero, which gives 0.13, from rounding half to even, which would give 0.12.
  json line = Line("A", "0.125");
  // A JSON number this time, not a text, and with three decimals: qfje keeps them, while sjje is
  // rounded to two.
  line["qfje"] = 99.999;  // as received
  json empty = Line("B", "");
  empty["qfje"] = "";
  // Together with the line before, this covers the ways an amount can be missing: an empty text, a
  // text that is no number, and a key that is not there.
  json none = Line("C", "abc");
  none.erase("qfje");
  ASSERT_TRUE(dao->SaveJkxx(json::array({line, empty, none}).dump(), 1)) << dao->GetErrorMsg();
  const json rows = Select("select * from sb_fkjnxxb order by id",
                           {"yzpzxh", "qfje", "sjje", "zsxmDm", "jksj", "dysj", "dzsphm", "jkzh", "yhyywdMc", "skgkMc",
                            "zsswjgMc", "dzjfpzdyID"});
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0]["qfje"], "99.999");
  EXPECT_EQ(rows[0]["sjje"], "0.13");  // two decimals, half away from zero
  EXPECT_EQ(rows[0]["zsxmDm"], "10210");
  EXPECT_EQ(rows[0]["jksj"], "2024-03-15 10:20:30");
  EXPECT_EQ(rows[0]["yhyywdMc"], "O'Neil");
  EXPECT_EQ(rows[0]["skgkMc"], "国库");
  // The link to a print record stays NULL until SaveDzjfpz sets it; the queries for lines without
  // a voucher depend on this.
  EXPECT_EQ(rows[0]["dzjfpzdyID"], nullptr);
  for (int i : {1, 2}) {
    EXPECT_EQ(rows[i]["qfje"], nullptr) << i;  // no amount is no amount, not 0
    EXPECT_EQ(rows[i]["sjje"], nullptr) << i;
  }
  const json pending = json::array({Line("P")});
  ASSERT_TRUE(dao->SaveCsjkxx(pending.dump(), 3));
  const json stored = Select("select yblsh, jkzh, yhyywdMc, qfje from sb_jkcslsb", {"yblsh", "jkzh", "yhyywdMc", "qfje"});
  ASSERT_EQ(stored.size(), 1u);
  // The extra parentheses keep the preprocessor from splitting the braced list at its commas into
  // further macro arguments.
  EXPECT_EQ(stored[0], (json{{"yblsh", "S1"}, {"jkzh", "6222"}, {"yhyywdMc", "O'Neil"}, {"qfje", "1234.5"}}));
}

TEST_F(PaymentDAOTest, SavesJoinTheCallersTransaction) {
  // Sums up the database as four counts: lines, pending lines, print records and linked lines. It
  // starts as "1/1/0/0", and the first save makes it "2/1/0/0". The last count is needed because
  // SaveDzjfpz also updates lines, which changes no row count of their table.
  const auto fingerprint = [] {
    return std::to_string(Count("sb_fkjnxxb")) + "/" + std::to_string(Count("sb_jkcslsb")) + "/" +
           std::to_string(Count("sb_dzjfpzdyjl")) + "/" +
           Select("select count(*) as n from sb_fkjnxxb where dzjfpzdyID is not null", {"n"})[0]["n"].get<std::string>();
  };
  const int64_t line = InsertLine({{"djxh", kPayer}, {"jkfs", int64_t{1}}});
  Exec("insert into sb_jkcslsb (djxh, yblsh) values (?, 'S1')", {kPayer});
  struct Case {
    const char* name;
    std::function<bool()> call;
  };
  const std::string lines = json::array({Line("A")}).dump();
  const Case cases[] = {
      {"SaveJkxx", [&] { return dao->SaveJkxx(lines, 1); }},
      {"SaveCsjkxx", [&] { return dao->SaveCsjkxx(lines, 1); }},
      {"SaveDzjfpz",
       [&] { return dao->SaveDzjfpz(json{{"dycs", 1}, {"no", "N"}, {"list", {{{"id", line}}}}}.dump()); }},
      {"DeleteJkcsls", [&] { return dao->DeleteJkcsls("S1"); }},
  };
  // Each case starts from what the earlier ones committed, so the fingerprint is taken afresh. The
  // call runs twice: first inside the caller's transaction, which is rolled back, then on its own.
  // The delete stands last, as it removes the pending rows with serial S1, including the one
  // SaveCsjkxx added.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string before = fingerprint();
    ASSERT_TRUE(Db()->BeginTrans());
    EXPECT_TRUE(c.call()) << dao->GetErrorMsg();
    EXPECT_TRUE(Db()->InTransaction()) << "the caller's transaction stays open";
    // The changes are visible on this connection before any commit. The rollback below must then
    // restore the old fingerprint, which it could not do if the operation had committed by itself.
    EXPECT_NE(fingerprint(), before);
    ASSERT_TRUE(Db()->Rollback());
    EXPECT_EQ(fingerprint(), before);

    // Without one, the save commits by itself: another thread's connection sees it.
    EXPECT_TRUE(c.call()) << dao->GetErrorMsg();
    EXPECT_FALSE(Db()->InTransaction());
    std::string seen;
    // The count has to come from a different connection, because this one would see its own
    // uncommitted rows as well. The join comes before seen is read, so the two threads never use
    // it at the same time.
    std::thread reader([&] { seen = fingerprint(); });
    reader.join();
    EXPECT_NE(seen, before);
    EXPECT_EQ(seen, fingerprint());
  }
}

TEST_F(PaymentDAOTest, GetDataListsTheAgreementLinesNewestFirstAndPaged) {
  // Odd numbers get method 1 and even ones method 2, and both belong in the list. The day is
  // padded to two digits because the times are texts: without the zero, day 9 would sort after day
  // 10.
  for (int i = 1; i <= 25; ++i) {
    char jksj[32];
    std::snprintf(jksj, sizeof jksj, "2024-03-%02d 08:00:00", i);
    InsertLine({{"djxh", kPayer}, {"yzpzxh", "L" + std::to_string(i)}, {"jkfs", int64_t{i % 2 ? 1 : 2}},
                {"jksj", std::string(jksj)}, {"skssqq", "2024-01-01"}, {"skssqz", "2024-01-31"}});
  }
  // This line of method 3 and the next one of the other payer carry the latest time, so if either
  // were wrongly listed it would come first and shift every page.
  InsertLine({{"djxh", kPayer}, {"yzpzxh", "V"}, {"jkfs", int64_t{3}}, {"jksj", "2024-04-01 00:00:00"}});
  InsertLine({{"djxh", kOther}, {"yzpzxh", "O"}, {"jkfs", int64_t{1}}, {"jksj", "2024-04-01 00:00:00"}});

  const auto numbers = [](const json& list) {
    std::vector<std::string> out;
    for (const json& row : list) out.push_back(row["yzpzxh"].get<std::string>());
    return out;
  };
  const json page2 = List([&](std::string& l) { return dao->GetData("{}", l, 2, 10); });
  std::vector<std::string> expected;
  // Newest first, page 1 of ten holds L25 to L16, and so page 2 holds L15 to L6.
  for (int i = 15; i >= 6; --i) expected.push_back("L" + std::to_string(i));
  EXPECT_EQ(numbers(page2), expected);

  // A page or a size of 0 or less switches paging off and gives the whole list. The empty filter
  // text is used here to show that it filters as little as "{}".
  for (const auto& [page, size] : {std::pair{0, 10}, std::pair{1, 0}, std::pair{-1, -1}}) {
    const json all = List([&](std::string& l) { return dao->GetData("", l, page, size); });
    ASSERT_EQ(all.size(), 25u) << page << "/" << size;
    EXPECT_EQ(all.front()["yzpzxh"], "L25");
    EXPECT_EQ(all.back()["yzpzxh"], "L1");
  }
  EXPECT_EQ(dao->GetCount("{}"), 25);
}

// A line matches when its whole period lies within the filter. With February as the filter, the
// January line starts too early and the one from 02-15 to 03-15 ends too late, although it
// overlaps. The spaces around the first date must be trimmed, or the text comparison would go
// wrong.
TEST_F(PaymentDAOTest, PeriodFilterComparesTexts) {
  const std::pair<const char*, const char*> periods[] = {{"2024-01-01", "2024-01-31"}, {"2024-02-01", "2024-02-29"},
                                                         {"2024-02-10", "2024-02-20"}, {"2024-02-15", "2024-03-15"},
                                                         {"2024-03-01", "2024-03-31"}};
  for (const auto& [from, to] : periods)
    InsertLine({{"djxh", kPayer}, {"jkfs", int64_t{1}}, {"skssqq", from}, {"skssqz", to}, {"yzpzxh", from}});
  const json filter = {{"skssqq", " 2024-02-01 "}, {"skssqz", "2024-02-29"}};
  const json list = List([&](std::string& l) { return dao->GetData(filter.dump(), l, 0, 0); });
  std::vector<std::string> got;
  for (const json& row : list) got.push_back(row["yzpzxh"].get<std::string>());
  // These lines have no jksj to order them by, so the result is sorted before it is compared.
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{"2024-02-01", "2024-02-10"}));
  EXPECT_EQ(dao->GetCount(filter.dump()), 2);
  // An empty start sets no lower bound, so the January line joins the two of February and makes 3.
  EXPECT_EQ(dao->GetCount(json{{"skssqq", ""}, {"skssqz", "2024-02-29"}}.dump()), 3);
}

// Pins the shape of a row as callers receive it, which differs from the columns. Several keys end
// in a lowercase dm, though zsjgDm does not; qfje becomes a text with two decimals, jksj loses its
// time of day, and the states stay numbers. Renaming a key or changing its type breaks readers of
// this JSON.
TEST_F(PaymentDAOTest, RowReaderKeysAndValues) {
  const int64_t id = InsertLine({{"djxh", kPayer},         {"hsjg", "H"},
                                 {"zsxmDm", "10210"},      {"zspmDm", "102100"},
                                 {"zszmDm", "ZM"},         {"yskmDm", "KM"},
                                 {"ysfpblDm", "BL"},       {"yjjcDm", "JC"},
                                 {"skgkDm", "GK"},         {"qfje", 1234.5},
                                 {"jkzt", int64_t{3}},     {"jksj", "2024-03-15 10:20:30"},
                                 {"dyzt", int64_t{0}},     {"dysj", ""},
                                 {"sjje", 12.34},          {"dzsphm", "DZ"},
                                 {"jkfs", int64_t{1}},     {"yhyywdMc", "O'Neil"},
                                 {"zsswjgMc", "税务局"}});
  InsertLine({{"djxh", kPayer}, {"jkfs", int64_t{1}}, {"dzsphm", "DZ"}, {"dzjfpzdyID", int64_t{42}}});
  std::string text;
  ASSERT_TRUE(dao->GetDataByDzsphm("DZ", text)) << dao->GetErrorMsg();
  // The ordered variant keeps the keys as they were written. Plain json sorts them by name, and
  // the comparison of the key order below would then prove nothing.
  const nlohmann::ordered_json list = nlohmann::ordered_json::parse(text);
  ASSERT_EQ(list.size(), 2u);
  const nlohmann::ordered_json& row = list[0];
  std::vector<std::string> keys;
  for (const auto& item : row.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "hsjg", "yzpzxh", "yzpzmxxh", "sbbm", "sbjbjgDm", "skssqq",
                                            "skssqz", "zsxmdm", "zspmdm", "zszmdm", "yskmdm", "ysfpbldm", "yjjcdm",
                                            "skgkdm", "qfje", "zsjgDm", "zsuuid", "jkqx", "jkzt", "jksj", "dyzt",
                                            "dysj", "sjje", "dzsphm", "jkfs", "jkzh", "yhyywdMc", "skgkMc",
                                            "dzjfpzdyID", "zsswjgMc"}));
  EXPECT_EQ(row["id"], id);
  EXPECT_EQ(row["zsxmdm"], "10210");
  EXPECT_EQ(row["zspmdm"], "102100");
  EXPECT_EQ(row["skgkdm"], "GK");
  EXPECT_EQ(row["qfje"], "1234.50");
  EXPECT_EQ(row["jksj"], "2024-03-15");
  EXPECT_EQ(row["dysj"], "");
  EXPECT_EQ(row["jkzt"], 3);
  EXPECT_EQ(row["jkfs"], 1);
  EXPECT_DOUBLE_EQ(row["sjje"].get<double>(), 12.34);
  // A line without a print record answers -1 instead of null, so the key is a number in both rows.
  EXPECT_EQ(row["dzjfpzdyID"], -1);
  EXPECT_EQ(row["yhyywdMc"], "O'Neil");
  EXPECT_EQ(row["zsswjgMc"], "税务局");
  // NULL columns of the second line.
  EXPECT_EQ(list[1]["qfje"], "");
  EXPECT_EQ(list[1]["jksj"], "");
  EXPECT_EQ(list[1]["dzjfpzdyID"], 42);
  // Another payer's lines of the number are not listed.
  payer->SetDJXH(kOther);
  EXPECT_EQ(List([&](std::string& l) { return dao->GetDataByDzsphm("DZ", l); }).size(), 0u);
}

// Lines of method 3 are merged into one row when voucher, print time and print state agree. The
// two A lines become one row, while B, printed at two times with two states, gives two. The total
// belongs to the voucher, not the row, so both B rows show the same sum.
TEST_F(PaymentDAOTest, PrintDataTotalsEachVoucherInExactCents) {
  const auto voucher = [](const std::string& dzsphm, double sjje, const std::string& dysj, int64_t dyzt,
                          const std::string& djxh = kPayer) {
    InsertLine({{"djxh", djxh}, {"jkfs", int64_t{3}}, {"zsjgDm", "13201"}, {"dzsphm", dzsphm}, {"sjje", sjje},
                {"dysj", dysj}, {"dyzt", dyzt}, {"jkzt", int64_t{0}}});
  };
  voucher("A", 0.10, "2024-03-10 09:00:00", 1);
  voucher("A", 0.20, "2024-03-10 09:00:00", 1);
  voucher("B", 5.005, "2024-03-11 09:00:00", 1);
  voucher("B", 1.00, "2024-03-12 09:00:00", 3);
  // This line of the other payer and the next one of method 1 share voucher number A. Either would
  // show up in its total, as 7.30 or 100.30 instead of 0.30.
  voucher("A", 7.00, "2024-03-13 09:00:00", 1, kOther);
  InsertLine({{"djxh", kPayer}, {"jkfs", int64_t{1}}, {"dzsphm", "A"}, {"sjje", 100.0}, {"dysj", "2024-03-10"}});

  const json list = List([&](std::string& l) { return dao->GetPrintData("{}", l, 0, 0); });
  ASSERT_EQ(list.size(), 3u) << list.dump();
  EXPECT_EQ(list[0]["dzsphm"], "B");
  EXPECT_EQ(list[0]["dyzt"], 3);
  EXPECT_EQ(list[1]["dzsphm"], "B");
  EXPECT_EQ(list[1]["dyzt"], 1);
  EXPECT_EQ(list[2]["dzsphm"], "A");
  // Compared exactly on purpose: adding 0.10 and 0.20 as doubles gives 0.30000000000000004, so the
  // check holds only if the sum is formed in cents and converted at the end.
  EXPECT_EQ(list[2]["zje"].get<double>(), 0.30);
  EXPECT_EQ(list[0]["zje"].get<double>(), 6.01);  // 5.01 + 1.00
  EXPECT_EQ(list[1]["zje"].get<double>(), 6.01);
  EXPECT_EQ(list[2]["zsjgDm"], "13201");
  EXPECT_EQ(list[2]["jkzt"], 0);
  // The print time comes as a date-time number here, not as the text the row reader gives.
  EXPECT_DOUBLE_EQ(list[2]["dysj"].get<double>(), win::EncodeDateTime(2024, 3, 10, 9, 0, 0, 0));
  EXPECT_EQ(dao->GetPrintCount("{}"), 3);

  // Start and end are the same day and the line was printed at 09:00, so the end date has to
  // include its whole day. The B line of the next day drops out of both the rows and the total.
  const json filter = {{"dyrqq", "2024-03-11"}, {"dyrqz", "2024-03-11"}};
  const json one = List([&](std::string& l) { return dao->GetPrintData(filter.dump(), l, 0, 0); });
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0]["zje"].get<double>(), 5.01);  // only the selected lines of B
  EXPECT_EQ(dao->GetPrintCount(filter.dump()), 1);
  const json paged = List([&](std::string& l) { return dao->GetPrintData("{}", l, 2, 2); });
  ASSERT_EQ(paged.size(), 1u);
  EXPECT_EQ(paged[0]["dzsphm"], "A");
}

// The first update needs voucher and zsjgDm to match, the second yzpzxh, and both keep to the
// current payer. The second line differs in both values and the third in the payer alone, so just
// the first may change. The delete goes by the voucher number and takes the lines of both payers.
TEST_F(PaymentDAOTest, UpdatesAndDeletesByVoucher) {
  InsertLine({{"djxh", kPayer}, {"dzsphm", "DZ"}, {"zsjgDm", "1"}, {"yzpzxh", "Y"}, {"dyzt", int64_t{1}}});
  InsertLine({{"djxh", kPayer}, {"dzsphm", "DZ"}, {"zsjgDm", "2"}, {"yzpzxh", "Z"}, {"dyzt", int64_t{1}}});
  InsertLine({{"djxh", kOther}, {"dzsphm", "DZ"}, {"zsjgDm", "1"}, {"yzpzxh", "Y"}, {"dyzt", int64_t{1}}});
  EXPECT_TRUE(dao->UpdateDyzt("DZ", "1", 3));
  EXPECT_TRUE(dao->UpdateJkzt("Y", 4));
  EXPECT_EQ(Select("select djxh, dyzt, jkzt from sb_fkjnxxb order by id", {"dyzt", "jkzt"}),
            json::parse(R"([{"dyzt":"3","jkzt":"4"},{"dyzt":"1","jkzt":null},{"dyzt":"1","jkzt":null}])"));
  EXPECT_TRUE(dao->DeleteByDzsphm("DZ"));  // any payer
  EXPECT_EQ(Count("sb_fkjnxxb"), 0);
}

// Y1 has two open lines but is listed once, and Y2 shows that state 2 still counts as open. Y3 and
// Y4 drop out by their states 3 and 4, Y5 by its method and Y6 by its payer.
TEST_F(PaymentDAOTest, UnpaidVoucherNumbersOnce) {
  const std::tuple<const char*, int64_t, int64_t, const char*> lines[] = {
      {"Y1", 3, 0, kPayer}, {"Y1", 3, 1, kPayer}, {"Y2", 3, 2, kPayer}, {"Y3", 3, 3, kPayer},
      {"Y4", 3, 4, kPayer}, {"Y5", 1, 0, kPayer}, {"Y6", 3, 0, kOther}};
  for (const auto& [yzpzxh, jkfs, jkzt, djxh] : lines)
    InsertLine({{"djxh", djxh}, {"yzpzxh", yzpzxh}, {"jkfs", jkfs}, {"jkzt", jkzt}});
  std::string text = "unset";
  ASSERT_TRUE(dao->GetWjkYhjkpzLb(text));
  json list = json::parse(text);
  std::vector<std::string> got;
  for (const json& row : list) got.push_back(row.at("yzpzxh").get<std::string>());
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{"Y1", "Y2"}));
}

// Picks lines of method 1 that have no print record and whose period lies within the filter: D4 is
// already linked, D5 has another method, D6 is too early and D7 too late. The filter keys here are
// fkssqq and fkssqz, not the ones GetData reads. The result is not sorted first, since its order
// is part of the check.
TEST_F(PaymentDAOTest, AgreementLinesWithoutVoucher) {
  const std::tuple<const char*, const char*, const char*, int64_t, bool> lines[] = {
      {"2024-02-01", "2024-02-29", "D1", 1, false}, {"2024-01-01", "2024-01-31", "D2", 1, false},
      {"2024-01-01", "2024-01-31", "D3", 1, false}, {"2024-01-01", "2024-01-31", "D4", 1, true},
      {"2024-01-01", "2024-01-31", "D5", 2, false}, {"2023-12-01", "2023-12-31", "D6", 1, false},
      {"2024-03-01", "2024-03-31", "D7", 1, false}};
  for (const auto& [from, to, dzsphm, jkfs, printed] : lines)
    InsertLine({{"djxh", kPayer}, {"skssqq", from}, {"skssqz", to}, {"dzsphm", dzsphm}, {"jkfs", jkfs},
                {"dzjfpzdyID", printed ? TDBValue(int64_t{5}) : TDBValue()}});
  const json filter = {{"fkssqq", "2024-01-01"}, {"fkssqz", "2024-02-29"}};
  const json list = List([&](std::string& l) { return dao->GetWdySfxyjkJl(filter.dump(), l); });
  std::vector<std::string> got;
  for (const json& row : list) got.push_back(row["dzsphm"].get<std::string>());
  EXPECT_EQ(got, (std::vector<std::string>{"D3", "D2", "D1"}));
}

// A record number is the day in eight digits followed by a sequence in eight. The answer is the
// sequence alone with its leading zeros, or an empty text when the payer has no record today. The
// higher 99 of yesterday and 50 of the other payer must not win over 12.
TEST_F(PaymentDAOTest, TodaysHighestVoucherSequence) {
  std::string sequence = "unset";
  dao->GetMaxDzjfpzNo(sequence);
  EXPECT_EQ(sequence, "");
  // Now() counts in days, so subtracting 1 gives the same time yesterday.
  const std::string yesterday = win::FormatDateTime("yyyymmdd", win::Now() - 1);
  const std::pair<std::string, const char*> records[] = {{Today() + "00000007", kPayer},
                                                         {Today() + "00000012", kPayer},
                                                         {yesterday + "00000099", kPayer},
                                                         {Today() + "00000050", kOther}};
  for (const auto& [no, djxh] : records)
    Exec("insert into sb_dzjfpzdyjl (djxh, dysj, dycs, no, sign) values (?, ?, 1, ?, '')", {djxh, NowText(), no});
  dao->GetMaxDzjfpzNo(sequence);
  EXPECT_EQ(sequence, "00000012");
}

TEST_F(PaymentDAOTest, SaveDzjfpzStoresTheRecordAndLinksItsLines) {
  // Taken before and after the save: the stored print time has to lie between the two, which
  // avoids comparing with an exact second.
  const std::string before = NowText();
  ASSERT_TRUE(dao->SaveDzjfpz(R"({"dycs":1,"no":"X1","sign":"签名","list":[]})")) << dao->GetErrorMsg();
  const std::string after = NowText();
  json records = Select("select djxh, dysj, dycs, no, sign from sb_dzjfpzdyjl", {"djxh", "dysj", "dycs", "no", "sign"});
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0]["djxh"], kPayer);
  EXPECT_GE(records[0]["dysj"].get<std::string>(), before);
  EXPECT_LE(records[0]["dysj"].get<std::string>(), after);
  EXPECT_EQ(records[0]["dycs"], "1");
  EXPECT_EQ(records[0]["sign"], "签名");

  // A trigger that inserts a further print record after each insert: the lines point at
  // the record just stored, not at the newest one of the table.
  std::vector<int64_t> ids;
  for (int i = 1; i <= 4; ++i) ids.push_back(InsertLine({{"djxh", kPayer}, {"jkfs", int64_t{1}}}));
  // The condition on 'T' stops the trigger from firing for its own insert. In SQLite the last
  // insert id returns to that of the outer insert once the trigger has ended, whereas the highest
  // id in the table is the extra record. Linking by the highest id would thus fail the check
  // below.
  TUndo trigger(
      "create trigger extra after insert on sb_dzjfpzdyjl when new.no <> 'T' begin "
      "insert into sb_dzjfpzdyjl (djxh, no) values ('X', 'T'); end",
      "drop trigger extra");
  const json record = {{"dycs", 1}, {"no", "X2"}, {"sign", "S"}, {"list", {{{"id", ids[2]}}, {{"id", ids[3]}}}}};
  ASSERT_TRUE(dao->SaveDzjfpz(record.dump())) << dao->GetErrorMsg();
  const json stored = Select("select id from sb_dzjfpzdyjl where no = 'X2'", {"id"});
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(Select("select dzjfpzdyID from sb_fkjnxxb order by id", {"dzjfpzdyID"}),
            (json{{{"dzjfpzdyID", nullptr}}, {{"dzjfpzdyID", nullptr}}, {{"dzjfpzdyID", stored[0]["id"]}},
                  {{"dzjfpzdyID", stored[0]["id"]}}}));
  const int32_t recordId = std::stoi(stored[0]["id"].get<std::string>());
  const json lines = List([&](std::string& l) { return dao->GetDzjfpzMxData(recordId, l); });
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]["id"], ids[2]);
  EXPECT_EQ(lines[1]["id"], ids[3]);
}

// The record is inserted and the first line linked before the second update is refused, so both
// tables have changes to take back. No record and no linked line may remain, and the text is the
// one for a failed update, not for a failed insert.
TEST_F(PaymentDAOTest, SaveDzjfpzWithARefusedLineUpdateChangesNothing) {
  std::vector<int64_t> ids;
  for (int i = 1; i <= 3; ++i) ids.push_back(InsertLine({{"djxh", kPayer}, {"jkfs", int64_t{1}}}));
  // The id is written into the statement because SQLite allows no bound parameters inside a
  // trigger.
  TUndo trigger("create trigger refuse before update on sb_fkjnxxb when new.id = " + std::to_string(ids[1]) +
                    " begin select raise(abort, 'refused'); end",
                "drop trigger refuse");
  const json record = {{"dycs", 1}, {"no", "X"}, {"list", {{{"id", ids[0]}}, {{"id", ids[1]}}, {{"id", ids[2]}}}}};
  EXPECT_FALSE(dao->SaveDzjfpz(record.dump()));
  EXPECT_EQ(dao->GetErrorMsg(), "数据库更新失败。");
  EXPECT_EQ(Count("sb_dzjfpzdyjl"), 0);
  EXPECT_EQ(Select("select count(*) as n from sb_fkjnxxb where dzjfpzdyID is not null", {"n"})[0]["n"], "0");
}

TEST_F(PaymentDAOTest, PrintRecordsReprintAndList) {
  const std::tuple<const char*, const char*, const char*> records[] = {{"2024-03-01 08:00:00", "N1", kPayer},
                                                                       {"2024-03-05 08:00:00", "N2", kPayer},
                                                                       {"2024-03-09 08:00:00", "N3", kPayer},
                                                                       {"2024-03-05 09:00:00", "N4", kOther}};
  for (const auto& [dysj, no, djxh] : records)
    Exec("insert into sb_dzjfpzdyjl (djxh, dysj, dycs, no, sign) values (?, ?, 1, ?, 'S')", {djxh, dysj, no});
  // The end day counts in full: N2 was printed at 08:00 on 03-05, and as a text that time is
  // greater than "2024-03-05". The spaces must be trimmed here as well.
  const json filter = {{"dyrqq", "2024-03-01"}, {"dyrqz", " 2024-03-05 "}};
  EXPECT_EQ(dao->GetDzjfpzJlCount(filter.dump()), 2);
  EXPECT_EQ(dao->GetDzjfpzJlCount("{}"), 3);
  const json list = List([&](std::string& l) { return dao->GetDzjfpzJlData(filter.dump(), l, 0, 0); });
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["no"], "N2");
  EXPECT_EQ(list[0]["dysj"], "2024-03-05");
  EXPECT_EQ(list[0]["dycs"], 1);
  EXPECT_EQ(list[0]["sign"], "S");
  EXPECT_EQ(list[1]["no"], "N1");
  // Without a filter the order is N3, N2, N1, so the second page of two holds N1 alone.
  const json page = List([&](std::string& l) { return dao->GetDzjfpzJlData("{}", l, 2, 2); });
  ASSERT_EQ(page.size(), 1u);
  EXPECT_EQ(page[0]["no"], "N1");

  const int32_t id = list[1]["id"].get<int32_t>();
  const std::string before = NowText();
  // A reprint raises the count from 1 to 2 and moves the print time to now. It adds no record and
  // leaves the number as it is.
  ASSERT_TRUE(dao->UpdateDzjfpzDy(id));
  const json stored = Select("select dycs, dysj from sb_dzjfpzdyjl where id = ?", {"dycs", "dysj"}, {int64_t{id}});
  EXPECT_EQ(stored[0]["dycs"], "2");
  EXPECT_GE(stored[0]["dysj"].get<std::string>(), before);
  EXPECT_LE(stored[0]["dysj"].get<std::string>(), NowText());
}

TEST_F(PaymentDAOTest, LinesInProcessingGroupedBySerial) {
  // S1 and s1 differ in case alone. Grouping puts them in one batch, while the delete further down
  // tells them apart.
  const std::pair<const char*, const char*> rows[] = {{"S1", "A"}, {"S2", "B"}, {"s1", "C"}};
  for (const auto& [yblsh, yzpzxh] : rows)
    Exec("insert into sb_jkcslsb (djxh, yblsh, yzpzxh, jkfs, qfje, sjje, jksj) values (?, ?, ?, 3, 1.5, 2.25, "
         "'2024-03-15 10:20:30')",
         {kPayer, yblsh, yzpzxh});
  Exec("insert into sb_jkcslsb (djxh, yblsh, yzpzxh, jkfs) values (?, 'S1', 'O', 1)", {kOther});

  std::string text;
  dao->GetJkcsls(false, text);
  json flat = json::parse(text);
  ASSERT_EQ(flat.size(), 3u);
  EXPECT_EQ(flat[0]["yzpzxh"], "A");
  // These rows do not go through the shape of the other row reader: amounts are plain numbers,
  // jksj keeps its time of day, and the key zsxmDm is spelled like the column.
  EXPECT_EQ(flat[0]["qfje"], 1.5);
  EXPECT_EQ(flat[0]["sjje"], 2.25);
  EXPECT_EQ(flat[0]["jksj"], "2024-03-15 10:20:30");
  EXPECT_EQ(flat[0]["jkfs"], 3);
  EXPECT_TRUE(flat[0].contains("zsxmDm"));

  dao->GetJkcsls(true, text);
  json batches = json::parse(text);
  ASSERT_EQ(batches.size(), 2u);
  // The batch carries the serial as its first line spells it. Line C was stored under s1 and after
  // S2, yet it still joins the first batch.
  EXPECT_EQ(batches[0]["yblsh"], "S1");
  EXPECT_EQ(batches[0]["jkfs"], 3);
  ASSERT_EQ(batches[0]["mxlb"].size(), 2u);
  EXPECT_EQ(batches[0]["mxlb"][0]["yzpzxh"], "A");
  EXPECT_EQ(batches[0]["mxlb"][1]["yzpzxh"], "C");
  EXPECT_EQ(batches[1]["yblsh"], "S2");
  EXPECT_EQ(batches[1]["mxlb"].size(), 1u);
  // GetJkcsls has no result value, so an empty error text is the sign that it succeeded.
  EXPECT_EQ(dao->GetErrorMsg(), "");

  // The serial addresses the rows of every payer; case counts here.
  ASSERT_TRUE(dao->DeleteJkcsls("S1"));
  EXPECT_EQ(Select("select yblsh from sb_jkcslsb order by rowid", {"yblsh"}),
            json::parse(R"([{"yblsh":"S2"},{"yblsh":"s1"}])"));
}

// A query that cannot run (its table renamed away) gives each operation's failure text.
TEST_F(PaymentDAOTest, FailedQueriesSayWhy) {
  InsertLine({{"djxh", kPayer}, {"jkfs", int64_t{1}}});
  // The call answers whether the operation claims success. Operations that return a count, or
  // nothing, are wrapped to fit: a count of 0, a list of "[]" or an empty sequence then stands for
  // failure.
  struct Case {
    const char* table;
    const char* name;
    std::function<bool()> call;  // the operation's result
    const char* text;
  };
  std::string list = "unset";
  std::string sequence;
  const Case cases[] = {
      {"sb_fkjnxxb", "GetData", [&] { return dao->GetData("{}", list, 0, 0); }, "数据库查询错误"},
      {"sb_fkjnxxb", "GetCount", [&] { return dao->GetCount("{}") != 0; }, "数据库查询失败"},
      {"sb_fkjnxxb", "GetPrintData", [&] { return dao->GetPrintData("{}", list, 0, 0); }, "数据库查询失败"},
      {"sb_fkjnxxb", "GetPrintCount", [&] { return dao->GetPrintCount("{}") != 0; }, "数据库查询失败"},
      {"sb_fkjnxxb", "GetWjkYhjkpzLb", [&] { return dao->GetWjkYhjkpzLb(list); }, "数据库查询失败"},
      {"sb_fkjnxxb", "GetDataByDzsphm", [&] { return dao->GetDataByDzsphm("", list); }, "数据库查询失败"},
      {"sb_fkjnxxb", "GetWdySfxyjkJl", [&] { return dao->GetWdySfxyjkJl("{}", list); }, "数据库查询失败。"},
      {"sb_fkjnxxb", "GetDzjfpzMxData", [&] { return dao->GetDzjfpzMxData(1, list); }, "数据库查询失败。"},
      {"sb_fkjnxxb", "DeleteByDzsphm", [&] { return dao->DeleteByDzsphm("X"); }, "数据库执行失败"},
      {"sb_fkjnxxb", "SaveJkxx", [&] { return dao->SaveJkxx(json::array({Line("A")}).dump(), 1); },
       "数据库执行失败"},
      {"sb_jkcslsb", "SaveCsjkxx", [&] { return dao->SaveCsjkxx(json::array({Line("A")}).dump(), 1); },
       "数据库执行失败"},
      {"sb_jkcslsb", "GetJkcsls",
       [&] {
         dao->GetJkcsls(true, list);
         // The list is set to "unset" before each case, so this also requires that a failed
         // GetJkcsls writes an empty list over what was there.
         return list != "[]";
       },
       "数据库查询失败"},
      {"sb_jkcslsb", "DeleteJkcsls", [&] { return dao->DeleteJkcsls("S1"); }, "数据库删除失败。"},
      {"sb_dzjfpzdyjl", "SaveDzjfpz", [&] { return dao->SaveDzjfpz(R"({"no":"N"})"); }, "数据库插入失败。"},
      {"sb_dzjfpzdyjl", "UpdateDzjfpzDy", [&] { return dao->UpdateDzjfpzDy(1); }, "数据库更新失败。"},
      {"sb_dzjfpzdyjl", "GetDzjfpzJlCount", [&] { return dao->GetDzjfpzJlCount("{}") != 0; }, "数据库查询失败"},
      {"sb_dzjfpzdyjl", "GetDzjfpzJlData", [&] { return dao->GetDzjfpzJlData("{}", list, 0, 0); },
       "数据库查询失败。"},
      {"sb_dzjfpzdyjl", "GetMaxDzjfpzNo",
       [&] {
         dao->GetMaxDzjfpzNo(sequence);
         return !sequence.empty();
       },
       "数据库查询失败。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The rename is undone at the end of each pass, so the next case finds its table in place and
    // the name moved_away free. The texts are compared exactly, including the full stop that some
    // have and others lack.
    TUndo renamed(std::string("alter table ") + c.table + " rename to moved_away",
                  std::string("alter table moved_away rename to ") + c.table);
    dao->SetErrorMsg("");
    list = "unset";
    EXPECT_FALSE(c.call());
    EXPECT_EQ(dao->GetErrorMsg(), c.text);
    EXPECT_FALSE(Db()->InTransaction());
  }
  // The statements that merely fail answer false and leave the text alone.
  TUndo renamed("alter table sb_fkjnxxb rename to moved_away", "alter table moved_away rename to sb_fkjnxxb");
  // The last case of the loop has left its text on the shared DAO, so it must be cleared for the
  // empty text below to mean anything.
  dao->SetErrorMsg("");
  EXPECT_FALSE(dao->UpdateDyzt("D", "Z", 1));
  EXPECT_FALSE(dao->UpdateJkzt("Y", 1));
  EXPECT_EQ(dao->GetErrorMsg(), "");
}

// Broken input makes the operations throw inside, and none of that may reach the caller. The lists
// answer "[]", the saves answer false with their own text, and GetCount answers 0 and leaves the
// text empty, so for it the log is the only trace.
TEST_F(PaymentDAOTest, ExceptionsAreLoggedAndTurnedIntoTheirTexts) {
  std::string list = "unset";
  EXPECT_FALSE(dao->GetData("{not json", list, 1, 10));
  EXPECT_EQ(list, "[]");
  EXPECT_EQ(dao->GetErrorMsg(), "数据库查询异常");
  EXPECT_FALSE(dao->SaveJkxx("[1", 1));
  EXPECT_EQ(dao->GetErrorMsg(), "数据库异常");
  // This is valid JSON with a list of the wrong type, so parsing succeeds and the failure comes
  // later, in the middle of the save.
  EXPECT_FALSE(dao->SaveDzjfpz(R"({"list":"x"})"));
  EXPECT_EQ(dao->GetErrorMsg(), "数据库保存异常。");
  EXPECT_EQ(Count("sb_dzjfpzdyjl"), 0);  // rolled back
  dao->SetErrorMsg("");
  EXPECT_EQ(dao->GetCount("{bad"), 0);
  EXPECT_EQ(dao->GetErrorMsg(), "");
  // Read after the calls, as the entries must already be in the file by then. Each one names the
  // operation, which tells apart exceptions that came from similar input.
  const std::string log = LogText();
  for (const char* line : {"[TPaymentDAO.GetData]异常：", "[TPaymentDAO.SaveJkxx]异常：",
                           "[TPaymentDAO.SaveDzjfpz]异常：", "[TPaymentDAO.GetCount]异常："})
    EXPECT_NE(log.find(line), std::string::npos) << line;
}

}  // namespace
