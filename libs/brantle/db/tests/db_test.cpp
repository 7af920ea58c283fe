// The keyed database binding: opening with the key, the pinned file format, bound values,
// one statement per text, transactions and the engine's conversions.
#include <sqlite3.h>
#include <stdlib.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "brantle/db.h"

namespace {

using brantle::db::Database;
using brantle::db::Result;
using brantle::db::Value;
using brantle::db::Values;

// GoogleTest builds a new fixture object for each test, so every test starts without a database
// file and may reuse the table name t.
class DbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "corvell-db-XXXXXX").string();
    // mkdtemp replaces the six X's in place, so it needs the string's own writable buffer. folder_
    // is set only afterwards and stays empty if the call fails.
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    folder_ = tmpl;
    // The two folders below folder_ do not exist yet, so the first Open has to create them.
    file_ = folder_ + "/sub/dir/data.db";
  }
  void TearDown() override {
    std::error_code ec;
    // The error_code overload reports a failure through ec instead of throwing out of the
    // teardown.
    std::filesystem::remove_all(folder_, ec);
  }
  // EXPECT is used because ASSERT cannot return from a function with a result. On failure the
  // caller receives null and must check it before use.
  std::unique_ptr<Database> Open(std::string_view key = "k3y") {
    std::string error;
    auto db = Database::Open(file_, key, error);
    EXPECT_TRUE(db) << error;
    return db;
  }
  std::string folder_;
  std::string file_;
};

TEST_F(DbTest, OpensWithItsKeyOnly) {
  {
    // The inner scope destroys the connection before the file is read as raw bytes below.
    auto db = Open();
    ASSERT_TRUE(db);  // the folders were created
    ASSERT_TRUE(db->Execute("CREATE TABLE t (a TEXT)"));
    ASSERT_TRUE(db->Execute("INSERT INTO t VALUES (?)", {std::string("kept")}));
  }
  // The file is enciphered: no plain header, no plain text.
  std::ifstream in(file_, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(bytes.find("SQLite format 3"), std::string::npos);
  EXPECT_EQ(bytes.find("kept"), std::string::npos);

  std::string error;
  // Both refusals must leave the file as it was: the open with the right key further down still
  // finds the row.
  EXPECT_FALSE(Database::Open(file_, "wrong", error));
  EXPECT_EQ(error, "file is encrypted or is not a database");
  EXPECT_FALSE(Database::Open(file_, "", error));
  EXPECT_FALSE(error.empty());

  auto db = Open();
  Result r;
  ASSERT_TRUE(db->Query("SELECT a FROM t", {}, r));
  ASSERT_EQ(r.rows.size(), 1u);
  EXPECT_EQ(std::get<std::string>(r.rows[0][0]), "kept");
}

TEST_F(DbTest, TheFileHasTheDefaultFormatOfTheEngine) {
  {
    // This key has six characters, the length passed to sqlite3_key below; the terminating zero is
    // not part of the key.
    auto db = Open("format");
    ASSERT_TRUE(db->Execute("CREATE TABLE t (a)"));
    ASSERT_TRUE(db->Execute("INSERT INTO t VALUES (42)"));
  }
  // An engine connection that sets nothing but the key reads it.
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(file_.c_str(), &raw), SQLITE_OK);
  ASSERT_EQ(sqlite3_key(raw, "format", 6), SQLITE_OK);
  sqlite3_stmt* stmt = nullptr;
  // sqlite3_open and sqlite3_key do not read the file. Preparing a statement loads the schema, so
  // a wrong key or page format would first show here.
  ASSERT_EQ(sqlite3_prepare_v2(raw, "SELECT a FROM t", -1, &stmt, nullptr), SQLITE_OK) << sqlite3_errmsg(raw);
  ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(stmt, 0), 42);
  sqlite3_finalize(stmt);
  sqlite3_close(raw);
}

TEST_F(DbTest, APlainDatabaseIsRefused) {
  // The engine creates a file but not its folders, and Database::Open has not run in this test.
  std::filesystem::create_directories(std::filesystem::path(file_).parent_path());
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(file_.c_str(), &raw), SQLITE_OK);
  // Something must be written: the engine puts the header into the file with the first change, and
  // an unwritten file would stay empty.
  ASSERT_EQ(sqlite3_exec(raw, "CREATE TABLE t (a); INSERT INTO t VALUES (1);", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(raw);
  std::string error;
  EXPECT_FALSE(Database::Open(file_, "k3y", error));
  EXPECT_EQ(error, "file is encrypted or is not a database");
}

TEST_F(DbTest, ValuesAreBoundNeverSpliced) {
  auto db = Open();
  ASSERT_TRUE(db->Execute("CREATE TABLE t (n, i, d, s, b)"));
  const std::string hostile = "O'Neil'); DROP TABLE t;--";
  const brantle::db::Bytes bytes = {0, 1, 2, 255};
  // -9007199254740993 is -(2^53 + 1), which a double would round to -9007199254740992, so it shows
  // that integers stay 64-bit. The blob holds a zero byte, so its length cannot come from a
  // terminator.
  ASSERT_TRUE(db->Execute("INSERT INTO t VALUES (?, ?, ?, ?, ?)",
                          {brantle::db::Null, int64_t{-9007199254740993}, 2.5, hostile, bytes}));
  Result r;
  // The hostile text also serves as the search value; spliced in, its quote would end the literal
  // early.
  ASSERT_TRUE(db->Query("SELECT n, i, d, s, b FROM t WHERE s = ?", {hostile}, r));
  ASSERT_EQ(r.rows.size(), 1u);
  EXPECT_TRUE(brantle::db::IsNull(r.rows[0][0]));
  EXPECT_EQ(std::get<int64_t>(r.rows[0][1]), -9007199254740993);
  EXPECT_EQ(std::get<double>(r.rows[0][2]), 2.5);
  EXPECT_EQ(std::get<std::string>(r.rows[0][3]), hostile);
  EXPECT_EQ(std::get<brantle::db::Bytes>(r.rows[0][4]), bytes);
  ASSERT_EQ(r.columns.size(), 5u);
  EXPECT_EQ(r.columns[3].name, "s");
  EXPECT_EQ(r.columns[3].table, "t");
  EXPECT_EQ(r.columns[3].origin, "s");
}

TEST_F(DbTest, OneStatementPerText) {
  auto db = Open();
  ASSERT_TRUE(db->Execute("CREATE TABLE t (a)"));
  // The first statement is valid by itself, yet it must not run either; the single row checked at
  // the end shows that.
  EXPECT_FALSE(db->Execute("INSERT INTO t VALUES (1); DROP TABLE t"));
  EXPECT_EQ(db->LastError(), "only one statement may be run at a time");
  EXPECT_FALSE(db->Execute("INSERT INTO t VALUES (1); garbage"));
  // Blanks, comments and lone semicolons after the statement do not count as a second one. The
  // success also clears the earlier error.
  EXPECT_TRUE(db->Execute("INSERT INTO t VALUES (2);  -- a comment\n ; "));
  EXPECT_EQ(db->LastError(), "");
  EXPECT_FALSE(db->Execute("   "));
  EXPECT_FALSE(db->Execute("INSERT INTO missing VALUES (1)"));
  EXPECT_EQ(db->LastError(), "no such table: missing");
  EXPECT_FALSE(db->Execute("INSERT INTO t VALUES (?)"));  // a marker without its value
  // Surplus values are refused just like missing ones.
  EXPECT_FALSE(db->Execute("INSERT INTO t VALUES (1)", {int64_t{1}}));
  Result r;
  ASSERT_TRUE(db->Query("SELECT a FROM t", {}, r));
  ASSERT_EQ(r.rows.size(), 1u);  // the table survived; only the valid insert ran
  EXPECT_EQ(std::get<int64_t>(r.rows[0][0]), 2);
}

TEST_F(DbTest, Transactions) {
  auto db = Open();
  ASSERT_TRUE(db->Execute("CREATE TABLE t (a)"));
  EXPECT_FALSE(db->InTransaction());
  EXPECT_FALSE(db->Commit());
  EXPECT_FALSE(db->Rollback());
  ASSERT_TRUE(db->Begin());
  EXPECT_TRUE(db->InTransaction());
  // The refused second Begin leaves the first transaction open, since the insert and the Rollback
  // after it still work.
  EXPECT_FALSE(db->Begin());
  ASSERT_TRUE(db->Execute("INSERT INTO t VALUES (1)"));
  EXPECT_EQ(db->LastInsertId(), 1);
  ASSERT_TRUE(db->Rollback());
  EXPECT_FALSE(db->InTransaction());
  ASSERT_TRUE(db->Begin());
  ASSERT_TRUE(db->Execute("INSERT INTO t VALUES (2)"));
  ASSERT_TRUE(db->Commit());
  Result r;
  ASSERT_TRUE(db->Query("SELECT a FROM t", {}, r));
  ASSERT_EQ(r.rows.size(), 1u);
  EXPECT_EQ(std::get<int64_t>(r.rows[0][0]), 2);
}

TEST_F(DbTest, StatementsRunAgainWithNewValues) {
  auto db = Open();
  ASSERT_TRUE(db->Execute("CREATE TABLE t (a, b)"));
  for (int64_t i = 0; i < 40; ++i)  // more texts than the cache holds, repeated
    ASSERT_TRUE(db->Execute("INSERT INTO t VALUES (?, " + std::to_string(i % 20) + ")", {i}));
  Result r;
  ASSERT_TRUE(db->Query("SELECT count(*), sum(a), sum(b) FROM t", {}, r));
  EXPECT_EQ(std::get<int64_t>(r.rows[0][0]), 40);
  // 0 + 1 + ... + 39 is 780; 0 + ... + 19 is 190, and two rounds of it give 380.
  EXPECT_EQ(std::get<int64_t>(r.rows[0][1]), 780);
  EXPECT_EQ(std::get<int64_t>(r.rows[0][2]), 380);
}

TEST(DbConversions, AsTheEngineConverts) {
  using brantle::db::Bytes;
  // The expected text doubles as the label of a failing case.
  struct Case {
    Value value;
    int64_t integer;
    double real;
    std::string text;
  } cases[] = {
      {brantle::db::Null, 0, 0.0, ""},
      {int64_t{42}, 42, 42.0, "42"},
      {1.5, 1, 1.5, "1.5"},
      {-1.9, -1, -1.9, "-1.9"},
      {100.0, 100, 100.0, "100.0"},
      {std::string("12abc"), 12, 12.0, "12abc"},
      {std::string(" -7.25e1x"), -7, -72.5, " -7.25e1x"},
      {std::string("abc"), 0, 0.0, "abc"},
      {std::string("0x10"), 0, 0.0, "0x10"},
      {std::string("99999999999999999999"), INT64_MAX, 1e20, "99999999999999999999"},
      {Bytes{'3', '4'}, 34, 34.0, "34"},
  };
  // Texts convert by their longest numeric prefix: " -7.25e1x" is -72.5 as a real, but the integer
  // stops at the point and gives -7. Reals are cut towards zero, so -1.9 gives -1, and values too
  // large for an integer end at INT64_MAX.
  for (const Case& c : cases) {
    EXPECT_EQ(brantle::db::ToInt64(c.value), c.integer) << c.text;
    EXPECT_DOUBLE_EQ(brantle::db::ToDouble(c.value), c.real) << c.text;
    EXPECT_EQ(brantle::db::ToText(c.value), c.text);
  }
  EXPECT_EQ(brantle::db::ToInt64(Value{1e300}), INT64_MAX);
}

}  // namespace
