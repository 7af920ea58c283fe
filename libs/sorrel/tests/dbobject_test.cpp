// The local database connections of the platform manager: keyed files, bound values,
// record sets written back, transactions and one connection per thread.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "library_env.h"
#include "win/files.h"
#include "win/values.h"

// Drives the library's database objects and confirms results from outside where it can: through
// the sqlcipher program, the log file or a second query. The fixture writes a setting that maps
// the connection name TestCon to a file named after the running test, then asks the platform
// manager for that connection. A connection belongs to the thread that asked for it, so tests that
// need the file closed, or a second connection, do that work in a short-lived thread. Record sets
// and their fields come from a connection, and its LastError gives the reason when one of them
// fails.
extern char** environ;

namespace {

using namespace sorrel;
using namespace sorrel_test;
using ::testing::HasSubstr;
using ::testing::Not;

// Runs a program with the text on its standard input; its exit code and everything it
// wrote. (Started directly, without a shell.)
struct Output {
  // Stays -1 when a pipe or the start fails, and is also -1 when a signal ended the program, so 0
  // and above means a normal exit.
  int exitCode = -1;
  std::string text;
};
// Feeds the whole input, closes it, reads until the program has closed its output, and only then
// waits for the exit code.
Output RunProgram(const std::vector<std::string>& args, const std::string& input) {
  Output out;
  int in[2], back[2];
  if (pipe(in) != 0 || pipe(back) != 0) return out;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  // Both output streams go to the same pipe, so error messages and query rows arrive in one text
  // and a test can search for either.
  posix_spawn_file_actions_adddup2(&actions, back[1], 1);
  posix_spawn_file_actions_adddup2(&actions, back[1], 2);
  // A child that kept this writing end open would hold its own input open and wait for an end of
  // file that never comes.
  posix_spawn_file_actions_addclose(&actions, in[1]);
  posix_spawn_file_actions_addclose(&actions, back[0]);
  std::vector<char*> argv;
  // The pointers refer into args, which outlives the call; the cast is needed because posix_spawn
  // takes non-const char pointers.
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawn takes argv[0] as a path and does not search PATH, so callers pass the full path.
  // It returns the error number itself, 0 for success.
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  // While this process still held back[1], the read loop below would not see end of file even
  // after the program had ended.
  close(back[1]);
  if (rc == 0) {
    (void)!write(in[1], input.data(), input.size());
  }
  // Signals the end of input, on which the program finishes; it has to come before the read loop,
  // or both sides would wait for each other.
  close(in[1]);
  char buffer[4096];
  ssize_t n;
  while ((n = read(back[0], buffer, sizeof buffer)) > 0) out.text.append(buffer, static_cast<size_t>(n));
  close(back[0]);
  // Without a child there is nothing to wait for, and exitCode keeps its -1.
  if (rc != 0) return out;
  int status = 0;
  // Waiting comes after the output is drained: a program blocked on a full pipe could not end. The
  // call also removes the finished child from the process table.
  waitpid(pid, &status, 0);
  out.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

// A full path, because RunProgram does not search for programs; the tests that use it need the
// program installed here.
const char* kSqlcipher = "/usr/bin/sqlcipher";

class DBObjectTest : public ::testing::Test {
 protected:
  // The test's name makes the file its own, for example Data/FieldConversions.db below the
  // library's folder. WriteConfig replaces the whole settings file, so connections configured by
  // an earlier test are gone.
  void SetUp() override {
    file_ = g_folder + "Data/" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".db";
    WriteConfig("DebugActive=0\nDBFile_TestCon=" + file_ + "\n");
    pm_ = Create<IPlatformManager>(IPlatformManager::IID, "Default");
    ASSERT_TRUE(pm_);
  }
  // A refusal marks the test as failed and hands back an empty Ref, which a caller can stop on
  // with ASSERT_TRUE.
  Ref<IDBObject> Connection(std::string_view name = "TestCon") {
    Ref<IDBObject> db;
    EXPECT_TRUE(pm_->GetConnection(name, db));
    return db;
  }
  // The rows of a query as texts, "|" between the columns.
  std::vector<std::string> Rows(IDBObject* db, std::string_view sql) {
    std::vector<std::string> rows;
    Ref<IDBRecordSet> rs;
    // A failed query becomes a single row with the error text, so a failing comparison prints the
    // reason.
    if (!db->OpenQuery(sql, rs)) return {"error: " + db->LastError()};
    Ref<IDBFields> fields;
    // Fetched once before the loop: the fields read the current row and so follow each Next.
    rs->Fields(fields);
    for (; !rs->Eof(); rs->Next()) {
      std::string line;
      // Only columns named a, b and c are read, so queries on other columns or expressions rename
      // them with AS a. Null and absent columns are skipped without a separator: a='x', b null,
      // c='y' gives "x|y".
      for (const char* name : {"a", "b", "c"}) {
        Ref<IDBField> f;
        fields->FieldByName(name, f);
        if (f->IsNull()) continue;
        if (!line.empty()) line += "|";
        line += f->AsString();
      }
      rows.push_back(line);
    }
    return rows;
  }
  std::string file_;
  Ref<IPlatformManager> pm_;
};

// The log of the current day, empty when there is none. Tests of one process share it, so a check
// that some text is absent also covers what earlier tests logged.
std::string SorrelLog() {
  auto bytes = win::ReadFileBytes(g_folder + "Log/Sorrel_" + win::FormatDateTime("yyyymmdd", win::Now()) + ".log");
  return bytes ? *bytes : std::string();
}

TEST_F(DBObjectTest, TheFileOpensWithTheEngineProgramAndTheKeyOnly) {
  std::thread writer([&] {  // its connection closes when it ends
    Ref<IDBObject> db = Connection();
    ASSERT_TRUE(db);
    ASSERT_TRUE(db->ExecSQL("CREATE TABLE t (a TEXT)"));
    ASSERT_TRUE(db->ExecSQL("INSERT INTO t VALUES (?)", {std::string("written here")}));
  });
  // The thread's end closes the connection, so the outside program finds a finished file that
  // nobody holds open.
  writer.join();
  Output keyed = RunProgram({kSqlcipher, file_}, "PRAGMA key = 'DunlinDb';\nSELECT a FROM t;\n");
  EXPECT_THAT(keyed.text, HasSubstr("written here"));
  Output bare = RunProgram({kSqlcipher, file_}, "SELECT a FROM t;\n");
  EXPECT_THAT(bare.text, HasSubstr("file is encrypted or is not a database"));
  // Rows and errors share one output text, so this also rules out that the row was printed beside
  // the error.
  EXPECT_THAT(bare.text, Not(HasSubstr("written here")));
}

TEST_F(DBObjectTest, AWrongKeyOrAPlainFileIsRefusedAndTheKeyIsNotLogged) {
  // Creates the file under the default key and closes it again by ending the thread.
  std::thread([&] { ASSERT_TRUE(Connection()->ExecSQL("CREATE TABLE t (a)")); }).join();
  std::filesystem::create_directories(g_folder + "AppComs/Main");
  std::ofstream(g_folder + "AppComs/Main/ZevoStatic.cfg") << "[Keys]\nDatabaseKey=Other-Key-1\n";
  // A new thread is used because a thread that already has the connection gets the open one back,
  // and the changed key would not be tried.
  std::thread([&] {
    Ref<IDBObject> db;
    EXPECT_FALSE(pm_->GetConnection("TestCon", db));
    EXPECT_FALSE(db);
  }).join();
  // The folder is shared by the tests of this program; a key file left here would change the key
  // for later connections.
  std::filesystem::remove(g_folder + "AppComs/Main/ZevoStatic.cfg");

  const std::string plain = g_folder + "Data/plain.db";
  RunProgram({kSqlcipher, plain}, "CREATE TABLE t (a); INSERT INTO t VALUES (1);\n");
  ASSERT_TRUE(std::filesystem::exists(plain));
  // Replaces the settings, so only PlainCon is configured from here on.
  WriteConfig("DebugActive=0\nDBFile_PlainCon=" + plain + "\n");
  std::thread([&] {
    Ref<IDBObject> db;
    // A readable file without encryption is refused as well, not opened as it is.
    EXPECT_FALSE(pm_->GetConnection("PlainCon", db));
  }).join();

  // Read after both failures, so the checks below cover the wrong key and the plain file together.
  // The engine's message has to appear, the key texts must not.
  const std::string log = SorrelLog();
  EXPECT_THAT(log, HasSubstr("[TPlatformManager.GetConnection]"));
  EXPECT_THAT(log, HasSubstr("file is encrypted or is not a database"));
  EXPECT_THAT(log, Not(HasSubstr("Other-Key-1")));
  EXPECT_THAT(log, Not(HasSubstr("DunlinDb")));
}

TEST_F(DBObjectTest, ConnectionsBelongToTheirThreadAndName) {
  // The name is matched without regard to case, and the same thread gets the same object back.
  Ref<IDBObject> a = Connection(), again = Connection("testcon");
  EXPECT_EQ(a.get(), again.get());
  Ref<IDBObject> other;
  // The reference in other keeps the object alive after its thread ended, so the pointer
  // comparison cannot meet a reused address.
  std::thread([&] { other = Connection(); }).join();
  EXPECT_NE(a.get(), other.get());
  Ref<IDBObject> none;
  EXPECT_FALSE(pm_->GetConnection("Unconfigured", none));
  EXPECT_FALSE(none);
  // The main connection has a file of its own without any setting.
  Ref<IDBObject> main = Connection("DunlinMainCon");
  ASSERT_TRUE(main);
  EXPECT_TRUE(std::filesystem::exists(g_folder + "AppModules/DUNLIN/Data/data.db"));
  // GetDBObject finds the same object that GetConnection opened for this thread.
  EXPECT_TRUE(pm_->GetDBObject("DunlinMainCon", none));
  EXPECT_EQ(none.get(), main.get());

  // FreeServiceModules closes every connection; the next request opens a new one.
  ASSERT_TRUE(a->ExecSQL("CREATE TABLE t (a)"));
  Host()->FreeServiceModules();
  // The reference in a keeps the object but not its connection: a statement on it fails with a
  // fixed text and does not reopen the file.
  EXPECT_FALSE(a->ExecSQL("INSERT INTO t VALUES (1)"));
  EXPECT_EQ(a->LastError(), "the connection is closed");
  Ref<IDBObject> fresh = Connection();
  ASSERT_TRUE(fresh);
  // Since a is still held, a different address proves a new object.
  EXPECT_NE(fresh.get(), a.get());
  // The table made before the close is there, so the new connection opened the same file.
  EXPECT_TRUE(fresh->ExecSQL("INSERT INTO t VALUES (1)"));
}

TEST_F(DBObjectTest, ValuesAreBoundAndOneStatementRunsPerText) {
  Ref<IDBObject> db = Connection();
  ASSERT_TRUE(db->ExecSQL("CREATE TABLE t (a TEXT, b INTEGER, c REAL)"));
  // Pasted into the SQL text, the quote would end the literal and the rest would drop the table.
  // Bound to a question mark, it is stored and compared as plain data.
  const std::string hostile = "O'Neil'); DROP TABLE t;--";
  ASSERT_TRUE(db->ExecSQL("INSERT INTO t (a, b, c) VALUES (?, ?, ?)", {hostile, int64_t{7}, 0.25}));
  EXPECT_EQ(Rows(db.get(), "SELECT a, b, c FROM t"), std::vector<std::string>{hostile + "|7|0.25"});
  Ref<IDBRecordSet> rs;
  ASSERT_TRUE(db->OpenQuery("SELECT a FROM t WHERE a = ?", {hostile}, rs));
  EXPECT_EQ(rs->RecordCount(), 1);

  // The text is refused as a whole: the row count at the end is still 1, so not even the DELETE
  // before the semicolon ran.
  EXPECT_FALSE(db->ExecSQL("DELETE FROM t; DROP TABLE t"));
  EXPECT_EQ(db->LastError(), "only one statement may be run at a time");
  EXPECT_FALSE(db->OpenQuery("SELECT a FROM t; DROP TABLE t", rs));
  // The failed OpenQuery cleared the reference, which held the record set of the earlier query.
  EXPECT_FALSE(rs);
  EXPECT_FALSE(db->ExecSQL("INSERT INTO nowhere VALUES (1)"));
  // The engine's own message is passed on unchanged.
  EXPECT_EQ(db->LastError(), "no such table: nowhere");
  EXPECT_EQ(Rows(db.get(), "SELECT a, b, c FROM t").size(), 1u);  // the table survived
}

TEST_F(DBObjectTest, RecordSetsReadAndWriteTheirTable) {
  Ref<IDBObject> db = Connection();
  ASSERT_TRUE(db->ExecSQL("CREATE TABLE t (id INTEGER PRIMARY KEY AUTOINCREMENT, a TEXT, b TEXT, c TEXT)"));
  ASSERT_TRUE(db->ExecSQL("CREATE TABLE u (id INTEGER, x TEXT)"));

  Ref<IDBRecordSet> rs;
  ASSERT_TRUE(db->OpenQuery("SELECT * FROM t", rs));
  EXPECT_TRUE(rs->Eof());
  EXPECT_EQ(rs->RecordCount(), 0);
  EXPECT_FALSE(rs->HasRecord());
  EXPECT_FALSE(rs->Post());  // nothing started

  // Append + Post inserts the fields set; the row then reads as the table holds it.
  Ref<IDBFields> fields;
  rs->Fields(fields);
  Ref<IDBField> id, a, b, c;
  fields->FieldByName("ID", id);  // names ignore case
  fields->FieldByName("A", a);
  fields->FieldByName("b", b);
  fields->FieldByName("c", c);
  // The two rows agree in a and b and differ only in id and c, so the later Edit has to find its
  // row by more than the values of b.
  for (const char* value : {"1", "2"}) {
    rs->Append();
    // These fields were fetched before Append and now write to the new row; they need not be
    // fetched again for each record.
    a->SetAsString("same");
    b->SetAsString("same");
    c->SetAsString(value);
    ASSERT_TRUE(rs->Post()) << db->LastError();
  }
  EXPECT_EQ(id->AsInteger(), 2);  // the key the database assigned
  EXPECT_EQ(rs->RecordCount(), 2);
  EXPECT_EQ(Rows(db.get(), "SELECT a, b, c FROM t ORDER BY id"),
            (std::vector<std::string>{"same|same|1", "same|same|2"}));

  // Edit + Post changes only the row read, though the other one differs in one column only.
  ASSERT_TRUE(db->OpenQuery("SELECT b, c FROM t WHERE c = '2'", rs));
  rs->Fields(fields);
  fields->FieldByName("B", b);
  EXPECT_EQ(b->AsString(), "same");
  // A value set outside Edit or Append is dropped, as the unchanged read on the next line shows.
  b->SetAsString("ignored outside Edit");
  EXPECT_EQ(b->AsString(), "same");
  rs->Edit();
  b->SetAsString("changed");
  // During an edit the field already returns the new value, before Post has written it.
  EXPECT_EQ(b->AsString(), "changed");
  ASSERT_TRUE(rs->Post()) << db->LastError();
  EXPECT_EQ(Rows(db.get(), "SELECT a, b, c FROM t ORDER BY id"),
            (std::vector<std::string>{"same|same|1", "same|changed|2"}));
  // A column the query lacks is written when set.
  rs->Edit();
  fields->FieldByName("a", a);
  // Null because the query did not read the column, although the table holds "same" there. The
  // record set's own earlier Post does not count as a foreign change, so this second Edit can be
  // posted.
  EXPECT_TRUE(a->IsNull());
  a->SetAsString("extra");
  ASSERT_TRUE(rs->Post()) << db->LastError();
  EXPECT_EQ(Rows(db.get(), "SELECT a FROM t WHERE c = '2'"), std::vector<std::string>{"extra"});

  // The row changed behind the record set's back: nothing is written.
  ASSERT_TRUE(db->OpenQuery("SELECT b FROM t WHERE c = '1'", rs));
  // Runs after the record set has read b as "same". Post notices that the row no longer matches
  // what was read and refuses, so the foreign change is not overwritten.
  ASSERT_TRUE(db->ExecSQL("UPDATE t SET b = 'moved' WHERE c = '1'"));
  rs->Edit();
  rs->Fields(fields);
  fields->FieldByName("b", b);
  b->SetAsString("lost?");
  EXPECT_FALSE(rs->Post());
  EXPECT_EQ(db->LastError(), "the row was changed or removed since it was read");

  // A join or an expression cannot be written.
  ASSERT_TRUE(db->ExecSQL("INSERT INTO u VALUES (1, 'x')"));
  ASSERT_TRUE(db->OpenQuery("SELECT t.a, u.x FROM t JOIN u ON u.id = t.id", rs));
  // Row 1 of t and the row of u share id 1, so the join has one row. Without a row the failing
  // Post below would prove nothing about joins.
  ASSERT_FALSE(rs->Eof());
  rs->Edit();
  rs->Fields(fields);
  fields->FieldByName("x", b);
  b->SetAsString("y");
  EXPECT_FALSE(rs->Post());
  EXPECT_THAT(db->LastError(), HasSubstr("more than one table"));
  rs->Append();
  EXPECT_FALSE(rs->Post());
  // The column n is computed and belongs to no table, so there is nowhere to insert the new row.
  ASSERT_TRUE(db->OpenQuery("SELECT count(*) AS n FROM t", rs));
  rs->Append();
  EXPECT_FALSE(rs->Post());
  // The refused posts left u as it was; the alias is needed because Rows looks only for a, b and
  // c.
  EXPECT_EQ(Rows(db.get(), "SELECT x AS a FROM u"), std::vector<std::string>{"x"});

  // Next walks to the end.
  ASSERT_TRUE(db->OpenQuery("SELECT c FROM t ORDER BY id", rs));
  EXPECT_TRUE(rs->HasRecord());
  int seen = 0;
  for (; !rs->Eof(); rs->Next()) ++seen;
  EXPECT_EQ(seen, 2);
  // Next at the end is harmless: the record set stays at the end, and its fields read as null.
  rs->Next();
  EXPECT_TRUE(rs->Eof());
  rs->Fields(fields);
  fields->FieldByName("c", c);
  EXPECT_TRUE(c->IsNull());
}

TEST_F(DBObjectTest, FieldConversions) {
  Ref<IDBObject> db = Connection();
  // One stored value and what each getter must return for it. Text is read by its leading number,
  // so "2024-03-15" gives 2024, and "x", which has none, gives 0.
  struct Case {
    TDBValue value;
    bool isNull;
    std::string text;
    // Fractions are cut off, 45366.25 to 45366, and a value beyond 32 bits stops at the limit:
    // 5000000000 gives INT32_MAX.
    int32_t integer;
    double real;
    // Days with the time as a fraction: noon on 15 March 2024 is 45366.5. Numbers are taken as
    // such a day count, while text must be a real date, so "2024-02-30" and "12.3456" give 0.
    win::TDateTime date;
    // The amount times 10000, so 12.3456 is 123456 and 2024 is 20240000.
    int64_t currencyRaw;
    bool boolean;
  } cases[] = {
      {TDBNull, true, "", 0, 0.0, 0.0, 0, false},
      {std::string("2024-03-15 12:00:00"), false, "2024-03-15 12:00:00", 2024, 2024.0, 45366.5, 20240000, true},
      {std::string("2024-03-15"), false, "2024-03-15", 2024, 2024.0, 45366.0, 20240000, true},
      {std::string("x"), false, "x", 0, 0.0, 0.0, 0, false},
      {std::string("2024-02-30"), false, "2024-02-30", 2024, 2024.0, 0.0, 20240000, true},
      {std::string("12.3456"), false, "12.3456", 12, 12.3456, 0.0, 123456, true},
      {int64_t{5000000000}, false, "5000000000", INT32_MAX, 5e9, 5e9, 50000000000000, true},
      {45366.25, false, "45366.25", 45366, 45366.25, 45366.25, 453662500, true},
      {0.0, false, "0.0", 0, 0.0, 0.0, 0, false},
  };
  // The column has no declared type, so SQLite keeps each value in the type it was bound with. A
  // typed column could convert it before the getters see it.
  ASSERT_TRUE(db->ExecSQL("CREATE TABLE t (v)"));
  for (const Case& k : cases) {
    // With the table emptied, the next row gets rowid 1 again, so each query sees just the current
    // case.
    ASSERT_TRUE(db->ExecSQL("DELETE FROM t"));
    ASSERT_TRUE(db->ExecSQL("INSERT INTO t VALUES (?)", {k.value}));
    Ref<IDBRecordSet> rs;
    ASSERT_TRUE(db->OpenQuery("SELECT v FROM t", rs));
    Ref<IDBFields> fields;
    rs->Fields(fields);
    Ref<IDBField> f;
    fields->FieldByName("V", f);
    EXPECT_EQ(f->IsNull(), k.isNull) << k.text;
    EXPECT_EQ(f->AsString(), k.text);
    EXPECT_EQ(f->AsInteger(), k.integer) << k.text;
    EXPECT_DOUBLE_EQ(f->AsFloat(), k.real) << k.text;
    EXPECT_DOUBLE_EQ(f->AsDateTime(), k.date) << k.text;
    EXPECT_EQ(f->AsCurrency().Raw(), k.currencyRaw) << k.text;
    EXPECT_EQ(f->AsBoolean(), k.boolean) << k.text;
  }
  // Written values: currency as a number, integers as integers.
  Ref<IDBRecordSet> rs;
  ASSERT_TRUE(db->OpenQuery("SELECT v FROM t", rs));
  Ref<IDBFields> fields;
  rs->Fields(fields);
  Ref<IDBField> f;
  fields->FieldByName("v", f);
  rs->Append();
  f->SetAsCurrency(*win::Currency::Parse("1234.56"));
  ASSERT_TRUE(rs->Post());
  rs->Append();
  f->SetAsInteger(-3);
  ASSERT_TRUE(rs->Post());
  // typeof shows how the value was stored, not only how it prints. The last case's row has rowid
  // 1, so the condition leaves the two appended ones.
  EXPECT_EQ(Rows(db.get(), "SELECT typeof(v) || ':' || v AS a FROM t WHERE rowid > 1 ORDER BY rowid"),
            (std::vector<std::string>{"real:1234.56", "integer:-3"}));
}

TEST_F(DBObjectTest, TransactionsBelongToTheirThread) {
  Ref<IDBObject> db = Connection();
  ASSERT_TRUE(db->ExecSQL("CREATE TABLE t (a TEXT)"));
  EXPECT_FALSE(db->InTransaction());
  EXPECT_FALSE(db->Commit());
  EXPECT_FALSE(db->Rollback());
  ASSERT_TRUE(db->BeginTrans());
  EXPECT_TRUE(db->InTransaction());
  // Transactions do not nest. The refused call leaves the first one open, since the insert and
  // Rollback below still work on it.
  EXPECT_FALSE(db->BeginTrans());
  ASSERT_TRUE(db->ExecSQL("INSERT INTO t VALUES ('rolled back')"));
  ASSERT_TRUE(db->Rollback());
  EXPECT_FALSE(db->InTransaction());
  EXPECT_TRUE(Rows(db.get(), "SELECT a FROM t").empty());
  ASSERT_TRUE(db->BeginTrans());
  ASSERT_TRUE(db->ExecSQL("INSERT INTO t VALUES ('committed')"));
  // The rolled-back insert left the table empty, so this row gets rowid 1.
  EXPECT_EQ(db->LastInsertId(), 1);
  ASSERT_TRUE(db->Commit());
  EXPECT_FALSE(db->InTransaction());

  // A worker's transaction neither takes in this thread's statements nor makes them fail:
  // this thread's insert waits for the worker's commit.
  std::promise<void> begun;
  std::atomic<bool> committing{false};
  std::thread worker([&] {
    Ref<IDBObject> w = Connection();
    ASSERT_TRUE(w->BeginTrans());
    ASSERT_TRUE(w->ExecSQL("INSERT INTO t VALUES ('worker, rolled back')"));
    ASSERT_TRUE(w->Rollback());
    ASSERT_TRUE(w->BeginTrans());
    ASSERT_TRUE(w->ExecSQL("INSERT INTO t VALUES ('worker')"));
    // Sent only after the insert, when the worker's open transaction already holds SQLite's write
    // lock. Sent earlier, the main thread's insert could get in first.
    begun.set_value();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the worker's long transaction
    // Set before Commit, because the other thread may go on the moment the commit releases the
    // lock and must then find true.
    committing = true;
    ASSERT_TRUE(w->Commit());
  });
  begun.get_future().wait();
  EXPECT_FALSE(db->InTransaction());
  // Waits up to about 200 ms for the worker's commit instead of failing at once because the
  // database is locked.
  ASSERT_TRUE(db->ExecSQL("INSERT INTO t VALUES ('gui')")) << db->LastError();
  EXPECT_TRUE(committing);  // it waited for the worker
  worker.join();
  // The rowid order confirms the wait: "gui" comes after "worker", and the worker's rolled-back
  // row is missing.
  EXPECT_EQ(Rows(db.get(), "SELECT a FROM t ORDER BY rowid"),
            (std::vector<std::string>{"committed", "worker", "gui"}));
}

}  // namespace
