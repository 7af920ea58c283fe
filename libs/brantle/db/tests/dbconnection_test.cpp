// The core library's named connections, queries, fields and commands over a keyed
// database of the declaration client's schema.
#include "brantle/dbconnection.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "brantle/keys.h"
#include "sorrel/testing/sandbox.h"
#include "win/paths.h"
#include "win/values.h"

namespace brantle::db {
namespace {

namespace fs = std::filesystem;

// SetUp writes this text into the settings file; the tests then search messages and files for it.
constexpr const char* kKey = "Db-Key-For-This-Test-91";

// Builds a small installation in a temporary folder for each test: settings files, a plain text
// file posing as a database, and a keyed main database with the schema and table t. The tests then
// reach it by connection name, as a client would, not by path.
class DbConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "corvell-dbconn-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    // The trailing slash matters: the paths below are appended to folder_ without a separator.
    folder_ = tmpl + "/";
    win::SetInstallDir(folder_);
    fs::create_directories(folder_ + "AppComs/Main");
    fs::create_directories(folder_ + "AppModules/DUNLIN/Common");
    fs::create_directories(folder_ + "Log");
    // The temporary stream closes at the end of the statement, so the settings are on disk before
    // DatabaseKey() is called below.
    std::ofstream(folder_ + "AppComs/Main/ZevoStatic.cfg") << "[Keys]\nDatabaseKey=" << kKey << "\n";
    std::ofstream(folder_ + "AppModules/DUNLIN/Common/Sorrel.ini")
        << "[Config]\nDBFile_NotADatabase=Data/plain.txt\n";
    fs::create_directories(folder_ + "Data");
    std::ofstream(folder_ + "Data/plain.txt") << "this is no database, not even close to one";
    // The main connection's default file, with the schema applied.
    std::string error;
    // db is local to SetUp, so this direct connection is closed before a test opens the same file
    // by name.
    auto db = Database::Open(folder_ + "AppModules/DUNLIN/Data/data.db", brantle::DatabaseKey(), error);
    ASSERT_TRUE(db) << error;
    ASSERT_TRUE(sorrel::testdb::ApplySchema(*db, error)) << error;
    // One column for each declared type spelling that the type code test checks; BOOLEAN and bool
    // differ in both case and length.
    ASSERT_TRUE(db->Execute(
        "CREATE TABLE t (i INTEGER, r REAL, s TEXT, v VARCHAR(20), b BOOLEAN, bo bool, d DATE, tm TIME, "
        "dt DATETIME, ts TIMESTAMP, bl BLOB, n NUMBER)"));
  }
  void TearDown() override {
    // Connections are kept by name beyond a single call, so they are closed before their folder
    // goes; otherwise the next test could be handed one into a deleted folder.
    CloseDBConnections();
    win::SetInstallDir("");
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }
  // The pointer stays owned by the connection registry: tests do not delete it, and it must not be
  // used after CloseDBConnections().
  TDBConnection* Main() {
    std::string msg;
    TDBConnection* c = GetDBConnection("DunlinMainCon", msg);
    EXPECT_NE(c, nullptr) << msg;
    return c;
  }
  int Count(TDBConnection& c, const std::string& sql) {
    auto q = c.NewQuery();
    q->SQL = sql;
    EXPECT_TRUE(q->Open()) << q->LastError();
    // -1 marks a result without records, so a failed query cannot pass for a count of 0.
    return q->Eof() ? -1 : static_cast<int>(q->Fields(0)->AsInteger());
  }
  std::string folder_;
};

TEST_F(DbConnectionTest, OneConnectionPerName) {
  TDBConnection* c = Main();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->DriverName(), "SQLITE3");
  std::string msg;
  // The lookup ignores case and answers the same object, not a second connection to the file.
  EXPECT_EQ(GetDBConnection("dunlinmaincon", msg), c);
  // The schema of the test library is there.
  auto q = c->NewQuery();
  q->SQL = "select value from sb_xtcsb where djxh = :djxh and key = :key";
  q->Params().Add("djxh", ftString, "global_param");
  q->Params().Add("key", ftString, "DBVersion");
  ASSERT_TRUE(q->Open()) << q->LastError();
  ASSERT_EQ(q->RecordCount(), 1);
  // Field names are matched without regard to case as well: the query selects "value".
  EXPECT_FALSE(q->FieldByName("VALUE")->AsString().empty());
}

TEST_F(DbConnectionTest, UnknownOrBrokenConnections) {
  std::string msg;
  EXPECT_EQ(GetDBConnection("nope", msg), nullptr);
  EXPECT_EQ(msg, "数据库连接[nope]未配置");
  EXPECT_EQ(GetDBConnection("NotADatabase", msg), nullptr);
  // Only the part naming the connection is fixed here; the key must not appear in the rest of the
  // text.
  EXPECT_NE(msg.find("数据库连接[NotADatabase]"), std::string::npos) << msg;
  EXPECT_EQ(msg.find(kKey), std::string::npos);
}

TEST_F(DbConnectionTest, FieldTypeCodesFollowTheDeclaredTypes) {
  TDBConnection* c = Main();
  ASSERT_NE(c, nullptr);
  auto q = c->NewQuery();
  // count(*) without a GROUP BY gives one record even for the empty table. The plain columns are
  // null in it, so their codes can come only from the declarations, while the last three
  // expressions have no declared type and follow their values.
  q->SQL = "select i, r, s, v, b, bo, d, tm, dt, ts, bl, n, count(*) as cnt, 1.5 as f, 'x' as e from t";
  ASSERT_TRUE(q->Open()) << q->LastError();
  // In the order of the select list: for example TEXT and VARCHAR(20) both give 6, DATETIME and
  // TIMESTAMP both 11, and NUMBER gives 7 like REAL.
  const int expected[] = {2, 7, 6, 6, 8, 8, 9, 10, 11, 11, 12, 7, 2, 7, 6};
  ASSERT_EQ(q->FieldCount(), 15);
  for (int i = 0; i < q->FieldCount(); ++i) EXPECT_EQ(q->Fields(i)->DataType(), expected[i]) << q->Fields(i)->FieldName();
  // 15 is one past the last index; an index out of range answers null, as an unknown name does.
  EXPECT_EQ(q->Fields(15), nullptr);
  EXPECT_EQ(q->FieldByName("nothing"), nullptr);
  EXPECT_EQ(FieldTypeOfDeclared("bigint"), 2);
  // Outer blanks, letter case and the size in parentheses do not affect the code.
  EXPECT_EQ(FieldTypeOfDeclared(" Decimal(10,2) "), 7);
  EXPECT_EQ(FieldTypeOfDeclared("NVARCHAR(5)"), 6);
}

TEST_F(DbConnectionTest, CommandsBindEveryValue) {
  TDBConnection* c = Main();
  ASSERT_NE(c, nullptr);
  auto cmd = c->NewCommand();
  cmd->SQL = "insert into t (i, r, s, b, d, tm, dt, bl) values (:i, :r, :v, :b, :d, :tm, :dt, :bl)";
  const std::string hostile = "O'Neil'); DROP TABLE t;--";
  const win::TDateTime when = win::EncodeDateTime(2024, 3, 5, 7, 8, 9);
  std::string blob;
  // Every byte value occurs once, zero included, so a blob treated as text would be cut or
  // altered.
  for (int k = 0; k < 256; ++k) blob += static_cast<char>(k);
  cmd->Params().Add("i", ftInteger, 42);
  // A parameter name may carry the marker's colon, and "V" below matches :v. The sum 0.1 + 0.2
  // needs 17 digits to survive; at 15 digits it would read back as 0.3.
  cmd->Params().Add(":r", ftFloat, 0.1 + 0.2);
  cmd->Params().Add("V", ftString, hostile);
  cmd->Params().Add("b", ftBoolean, true);
  // The same moment is bound three times, and the type picks the part stored: "2024-03-05",
  // "07:08:09", or both joined by a blank.
  cmd->Params().Add("d", ftDate, when);
  cmd->Params().Add("tm", ftTime, when);
  cmd->Params().Add("dt", ftDateTime, when);
  cmd->Params().AddBinary("bl", blob.data(), blob.size());
  ASSERT_TRUE(cmd->Execute()) << cmd->LastError();
  EXPECT_EQ(cmd->RowsAffected(), 1);

  auto q = c->NewQuery();
  q->SQL = "select i, r, s, b, d, tm, dt, bl, typeof(d) as kind from t";
  ASSERT_TRUE(q->Open()) << q->LastError();
  ASSERT_EQ(q->RecordCount(), 1);
  q->First();
  EXPECT_EQ(q->FieldByName("I")->AsInteger(), 42);
  EXPECT_EQ(q->FieldByName("r")->AsString(), "0.30000000000000004");
  EXPECT_EQ(std::stod(q->FieldByName("r")->AsString()), 0.1 + 0.2);
  EXPECT_EQ(q->FieldByName("s")->AsString(), hostile);
  EXPECT_TRUE(q->FieldByName("b")->AsBoolean());
  EXPECT_EQ(q->FieldByName("d")->AsString(), "2024-03-05");
  EXPECT_EQ(q->FieldByName("tm")->AsString(), "07:08:09");
  EXPECT_EQ(q->FieldByName("dt")->AsString(), "2024-03-05 07:08:09");
  EXPECT_EQ(q->FieldByName("dt")->AsDateTime(), when);
  EXPECT_EQ(q->FieldByName("kind")->AsString(), "text");
  const Bytes bytes = q->FieldByName("bl")->AsBytes();
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), blob);
  EXPECT_EQ(q->FieldByName("bl")->DataSize(), 256u);
  // The table still being listed shows that the hostile text was stored and not run.
  EXPECT_EQ(Count(*c, "select count(*) from sqlite_master where name = 't'"), 1);

  // A parameter without a marker, or a marker without a value, is refused.
  auto bad = c->NewCommand();
  bad->SQL = "insert into t (i) values (:i)";
  // This case has both faults at once, a value for j and none for :i. After Clear() only the
  // missing value is left, and the message must name its marker.
  bad->Params().Add("j", ftInteger, 1);
  EXPECT_FALSE(bad->Execute());
  EXPECT_FALSE(bad->LastError().empty());
  bad->Params().Clear();
  EXPECT_FALSE(bad->Execute());
  EXPECT_NE(bad->LastError().find(":i"), std::string::npos) << bad->LastError();
}

TEST_F(DbConnectionTest, NullsAndTheCursor) {
  TDBConnection* c = Main();
  ASSERT_NE(c, nullptr);
  auto cmd = c->NewCommand();
  cmd->SQL = "insert into t (i, s) values (:i, :s)";
  for (int k = 1; k <= 3; ++k) {
    // The command is reused, so the values of the previous round are removed before new ones are
    // added.
    cmd->Params().Clear();
    cmd->Params().Add("i", ftInteger, k);
    // The second row gets a null, which must come back as a null and not as an empty text.
    cmd->Params().Add("s", ftString, k == 2 ? Value{} : Value(std::string("row") + std::to_string(k)));
    ASSERT_TRUE(cmd->Execute()) << cmd->LastError();
  }
  auto q = c->NewQuery();
  q->SQL = "select i, s, d from t order by i";
  ASSERT_TRUE(q->Open());
  EXPECT_EQ(q->RecordCount(), 3);
  std::vector<std::string> seen;
  for (q->First(); !q->Eof(); q->Next()) {
    TDBField* s = q->Fields(1);
    seen.push_back(s->IsNull() ? "<null>" : s->AsString());
    EXPECT_TRUE(q->Fields(2)->IsNull());
    // A null date reads as 0, so IsNull() is what tells it from a real value of 0.
    EXPECT_EQ(q->Fields(2)->AsDateTime(), 0);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"row1", "<null>", "row3"}));
  // Setters change the query's memory only.
  q->First();
  q->Fields(1)->SetAsString("changed");
  q->Fields(0)->SetAsInteger(9);
  EXPECT_EQ(q->Fields(1)->AsString(), "changed");
  EXPECT_EQ(q->Fields(0)->AsInteger(), 9);
  // Count runs a fresh query on the same connection, so it sees the stored rows and not the
  // changed cells.
  EXPECT_EQ(Count(*c, "select count(*) from t where s = 'changed' or i = 9"), 0);
  // A taken value leaves the cell null; the next record is untouched.
  EXPECT_EQ(std::get<std::string>(q->Fields(1)->TakeValue()), "changed");
  EXPECT_TRUE(q->Fields(1)->IsNull());
  // Two steps lead from the first record to the third, whose text must be unaffected by the edits.
  q->Next();
  q->Next();
  EXPECT_EQ(q->Fields(1)->AsString(), "row3");
  q->Close();
  EXPECT_TRUE(q->Eof());
  EXPECT_EQ(q->FieldCount(), 0);

  auto broken = c->NewQuery();
  broken->SQL = "select * from no_such_table";
  EXPECT_FALSE(broken->Open());
  EXPECT_NE(broken->LastError().find("no_such_table"), std::string::npos);
  // After a failed Open the cursor is at its end, so a loop testing Eof() does not run.
  EXPECT_TRUE(broken->Eof());
}

TEST_F(DbConnectionTest, Transactions) {
  TDBConnection* c = Main();
  ASSERT_NE(c, nullptr);
  EXPECT_FALSE(c->InTransaction());
  EXPECT_FALSE(c->Commit());
  EXPECT_FALSE(c->LastError().empty());
  ASSERT_TRUE(c->StartTransaction());
  EXPECT_TRUE(c->InTransaction());
  // The refused second start does not end the first transaction; the insert below is still undone
  // by Rollback.
  EXPECT_FALSE(c->StartTransaction());
  auto cmd = c->NewCommand();
  cmd->SQL = "insert into t (i) values (:i)";
  cmd->Params().Add("i", ftInteger, 1);
  ASSERT_TRUE(cmd->Execute());
  // The query shares the connection and therefore sees the row before it is committed.
  EXPECT_EQ(Count(*c, "select count(*) from t"), 1);
  ASSERT_TRUE(c->Rollback());
  EXPECT_FALSE(c->InTransaction());
  EXPECT_EQ(Count(*c, "select count(*) from t"), 0);
  ASSERT_TRUE(c->StartTransaction());
  // The command keeps its text and parameters after the rollback, so it can run again unchanged.
  ASSERT_TRUE(cmd->Execute());
  ASSERT_TRUE(c->Commit());
  EXPECT_EQ(Count(*c, "select count(*) from t"), 1);
}

// Nothing this access writes holds the key: not a message, not a log line.
TEST_F(DbConnectionTest, TheKeyIsWrittenNowhere) {
  std::string msg;
  ASSERT_NE(Main(), nullptr);
  EXPECT_EQ(GetDBConnection("NotADatabase", msg), nullptr);
  EXPECT_EQ(msg.find(kKey), std::string::npos);
  // The connections are closed first, so the files are scanned in the state they are left in.
  // TearDown closes them again, so a repeated call has to be harmless.
  CloseDBConnections();
  for (const auto& entry : fs::recursive_directory_iterator(folder_)) {
    // ZevoStatic.cfg is skipped because SetUp itself put the key there; every other regular file
    // is searched, the database included.
    if (!entry.is_regular_file() || entry.path().filename() == "ZevoStatic.cfg") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(bytes.find(kKey), std::string::npos) << entry.path();
  }
}

}  // namespace
}  // namespace brantle::db
