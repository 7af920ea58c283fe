// The schema upgrade against the service library in a sandbox (its own installation
// folder, a keyed database per case) with the upgrade files made by dunlincipher.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "brantle/db.h"
#include "brantle/keys.h"
#include "bridge/dbupgrade.h"
#include "sorrel/object.h"
#include "sorrel/testing/sandbox.h"
#include "win/process.h"

namespace {

namespace fs = std::filesystem;
using bridge::TDBUpgrade;
using bridge::TUpgrdeInfoList;

// Shared by the whole program and built at the first call of Sandbox(), so tests that need no
// database do not pay for it.
sorrel::testdb::TSorrelSandbox* g_sandbox = nullptr;

sorrel::testdb::TSorrelSandbox& Sandbox() {
  if (!g_sandbox) g_sandbox = new sorrel::testdb::TSorrelSandbox("DebugActive=1");
  return *g_sandbox;
}

// The sandbox's folder goes when the program's tests are done.
class TSandboxEnvironment final : public ::testing::Environment {
 public:
  void TearDown() override {
    // Deleting a null pointer does nothing, so this also holds when no test asked for a sandbox.
    // The reset to null keeps a deleted object from being used again.
    delete g_sandbox;
    g_sandbox = nullptr;
  }
};
// GoogleTest takes ownership of the environment and deletes it; the pointer only gives the
// registration a place to run at load time.
const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new TSandboxEnvironment);

// Missing parent folders are made first. The stream is a temporary, so the file is written and
// closed when the function returns.
void WriteFile(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

// A file that cannot be opened reads as empty text, without an error.
std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// dunlincipher with the arguments; its exit code.
int Cipher(const std::vector<std::string>& args) {
  const win::DWORD pid = win::CreateProcess(DUNLINCIPHER, args);
  // -1 stands for a program that did not start and for a failed wait, so neither can pass for the
  // success code 0.
  if (pid == 0) return -1;
  int code = -1;
  if (!win::WaitForProcess(pid, win::INFINITE, code)) return -1;
  return code;
}

// The lines of the service library's log files so far.
std::string LogText() {
  std::string text;
  std::error_code ec;
  // With the error code a missing folder gives an empty loop instead of an exception, so the text
  // is simply empty before the first log line.
  for (const auto& entry : fs::directory_iterator(Sandbox().Folder() + "Log", ec)) text += ReadFile(entry.path());
  return text;
}

// The names in the sandbox's temporary folder.
std::vector<std::string> TempEntries() {
  std::vector<std::string> names;
  std::error_code ec;
  // A missing folder counts as empty here too, which is what the checks for leftover files want.
  for (const auto& entry : fs::directory_iterator(Sandbox().Folder() + "Temp", ec))
    names.push_back(entry.path().filename().string());
  return names;
}

// Runs the body on a thread of its own, so that it gets its own connection to the
// database that the settings name at that moment.
void OnFreshThread(const std::function<void()>& body) { std::thread(body).join(); }

// Gives each case its own folder and database file inside the one shared sandbox. SetUp points the
// settings at them, and the helpers fill the database, write the upgrade document and run the
// upgrade on a fresh thread.
class DBUpgradeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running.
    ASSERT_TRUE(Sandbox().ok()) << Sandbox().error();
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // The test's name makes the folder unique, so no case sees another's database.
    dir_ = Sandbox().Folder() + "cases/" + name + "/";
    fs::create_directories(dir_);
    dbFile_ = dir_ + "data.db";
    // Names this case's database. It has to be written before a fresh thread opens its connection,
    // because the connection follows the settings of that moment.
    WriteFile(Sandbox().Folder() + "Sorrel.ini",
              "[Config]\nDebugActive=1\nDBFile_DunlinMainCon=" + dbFile_ + "\n");
    pm_ = Sandbox().PlatformManager();
    ASSERT_TRUE(pm_);
    // The upgrade file is looked for in this folder, so each case decides for itself whether there
    // is one.
    Sandbox().Host()->SetSubAppPath("M7", dir_ + "M7/");
  }
  // A keyed database with the version row (none for an empty version) and the statements.
  void MakeDatabase(const std::string& version, const std::vector<std::string>& statements = {}) {
    std::string error;
    auto db = brantle::db::Database::Open(dbFile_, brantle::DatabaseKey(), error);
    // A fatal check in a helper leaves only the helper; the test that called it goes on.
    ASSERT_TRUE(db) << error;
    ASSERT_TRUE(db->Execute("CREATE TABLE sb_xtcsb (djxh TEXT, key TEXT, value TEXT)"));
    // Without the row the database has no version at all, which is a different case from an old
    // version.
    if (!version.empty()) {
      ASSERT_TRUE(db->Execute("INSERT INTO sb_xtcsb VALUES ('global_param', 'DBVersion', ?)", {version}));
    }
    // The statement and the database's message are printed, since several statements pass through
    // this one line.
    for (const std::string& s : statements) ASSERT_TRUE(db->Execute(s)) << s << ": " << db->LastError();
  }
  // The query's rows, "|" between the columns.
  std::vector<std::string> Rows(const std::string& sql) {
    std::string error;
    auto db = brantle::db::Database::Open(dbFile_, brantle::DatabaseKey(), error);
    // Errors come back as a row, so a failed query cannot be mistaken for an empty result, which
    // several tests expect.
    if (!db) return {"error: " + error};
    brantle::db::Result result;
    if (!db->Query(sql, {}, result)) return {"error: " + db->LastError()};
    std::vector<std::string> rows;
    for (const auto& row : result.rows) {
      std::string line;
      // The separator goes before every column but the first: three columns give
      // "global_param|DBVersion|1.0".
      for (size_t i = 0; i < row.size(); ++i) line += (i ? "|" : "") + brantle::db::ToText(row[i]);
      rows.push_back(line);
    }
    return rows;
  }
  // Returns all matching rows: an empty list means no version row, and a doubled row would show as
  // two entries.
  std::vector<std::string> StoredVersion() {
    return Rows("SELECT value FROM sb_xtcsb WHERE djxh = 'global_param' AND key = 'DBVersion'");
  }
  std::string PlainFile(const std::string& xml) {
    const std::string file = dir_ + "upgrade.xml";
    WriteFile(file, xml);
    return file;
  }
  // Runs Execute on the plain document; the upgrade's last error in `error`.
  bool Execute(const std::string& xml, std::string& error, sorrel::ICustomProgress* progress = nullptr,
               int32_t total = 0) {
    // The document is written before the thread starts; the thread only reads it.
    const std::string file = PlainFile(xml);
    bool ok = false;
    // The results are captured by reference. OnFreshThread joins the thread, so they are complete
    // when it returns.
    OnFreshThread([&] {
      // Built inside the thread, so the upgrade works on the connection that belongs to this
      // thread.
      TDBUpgrade upgrade(*pm_, "M7");
      ok = upgrade.Execute(file, progress, total);
      error = upgrade.LastError();
    });
    return ok;
  }
  // The sub-application's "DBUpgrade.dat" of the document under the installation's key.
  void WriteUpgradeFile(const std::string& xml, const std::string& installDir = {}) {
    const std::string plain = PlainFile(xml);
    // The key is given by name; the tool looks up its value in an installation.
    std::vector<std::string> args = {"file", "encrypt", "DBUpgradeKey", plain, dir_ + "M7/DBUpgrade.dat"};
    // The optional last argument names another installation folder, and so another value for the
    // same key.
    if (!installDir.empty()) args.push_back(installDir);
    // SetUp makes only the case's own folder, so the folder below it is made here.
    fs::create_directories(dir_ + "M7");
    // Anything but 0 means no usable upgrade file, and the checks that follow would say nothing.
    ASSERT_EQ(Cipher(args), 0);
  }
  std::string RunUpgrade() {
    std::string message;
    // The same entry point that start-up uses, here without a progress indicator.
    OnFreshThread([&] { bridge::RunDBUpgrade(message, nullptr, 0); });
    return message;
  }

  std::string dir_, dbFile_;
  sorrel::Ref<sorrel::IPlatformManager> pm_;
};

// The parts are compared as numbers: 1.10 is newer than 1.9 because 10 > 9, although it sorts
// earlier as text. With equal leading parts the longer version is newer, as 1.9.1 is over 1.9.
TEST(DBUpgradeVersions, CompareNumericallyAndEmptyIsNeverNewer) {
  struct Case {
    const char *version, *current;
    bool newer;
  } cases[] = {
      {"1.10", "1.9", true}, {"2.0", "1.9", true}, {"1.2", "1.9", false}, {"1.9", "1.9", false},
      {"1.0", "", true},     {"", "", false},      {"", "1.0", false},    {"1.9.1", "1.9", true},
  };
  for (const Case& c : cases) {
    // Names the pair in a failure message, since one line checks all cases.
    SCOPED_TRACE(std::string(c.version) + " vs " + c.current);
    EXPECT_EQ(bridge::IsNewerVersion(c.version, c.current), c.newer);
  }
}

// The document mixes the cases that are dropped with those that are kept: comments, blank and
// empty statements, a version without statements, an element without a version, and one version
// given twice.
TEST(DBUpgradeDocument, NewerVersionsInVersionOrder) {
  const std::string xml = R"(<root>
    <v version="2.0"><s>S20</s></v>
    <!-- a comment between versions -->
    <v version="1.2"><s>S12</s></v>
    <v version="1.10"><s>S110a</s><!-- c --><s>  </s><s></s><s>S110b</s></v>
    <v version="2.0"><s>S20late</s></v>
    <v version="3.0"><!-- only comments --><s/></v>
    <v><s>NOVERSION</s></v>
    <v version="1.9"><s>S19</s></v>
  </root>)";
  TUpgrdeInfoList list;
  // The result counts statements, not versions: two of 1.10 and one from each 2.0 element make 4,
  // while the list has 3 entries. Version 3.0 has no usable statement and gets no entry.
  EXPECT_EQ(bridge::ParseUpgradeDocument(xml, "1.9", list), 4);
  // Fatal, because the entries are read by index below.
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].version, "1.10");
  EXPECT_EQ(list[0].statements, (std::vector<std::string>{"S110a", "S110b"}));
  // Two elements of one version: the later in the file first.
  EXPECT_EQ(list[1].version, "2.0");
  EXPECT_EQ(list[1].statements, std::vector<std::string>{"S20late"});
  EXPECT_EQ(list[2].version, "2.0");
  EXPECT_EQ(list[2].statements, std::vector<std::string>{"S20"});

  // No current version: every version with a version text.
  EXPECT_EQ(bridge::ParseUpgradeDocument(xml, "", list), 6);
  ASSERT_EQ(list.size(), 5u);
  EXPECT_EQ(list.front().version, "1.2");
  EXPECT_EQ(list.back().version, "2.0");

  // Broken and empty documents both throw, so the caller cannot take them for a document without
  // news.
  EXPECT_THROW(bridge::ParseUpgradeDocument("<root><v>", "", list), std::runtime_error);
  EXPECT_THROW(bridge::ParseUpgradeDocument("", "", list), std::runtime_error);
}

// Starts at 1.9 with a document out of order. The log table records which statements ran and in
// which order.
TEST_F(DBUpgradeTest, AppliesNewerVersionsAndRaisesTheStoredVersion) {
  MakeDatabase("1.9", {"CREATE TABLE log (v TEXT)"});
  std::string error;
  EXPECT_TRUE(Execute(R"(<DBUpgrade>
      <V version="1.2"><S>INSERT INTO log VALUES ('1.2')</S></V>
      <V version="2.0"><S>INSERT INTO log VALUES ('2.0 first in file')</S></V>
      <V version="1.10"><S>INSERT INTO log VALUES ('1.10')</S></V>
      <V version="2.0"><S>INSERT INTO log VALUES ('2.0 later in file')</S></V>
      <V version="3.0"><!-- nothing --><S> </S></V>
      <V><S>INSERT INTO log VALUES ('no version')</S></V>
    </DBUpgrade>)", error)) << error;
  // rowid follows the order of insertion. 1.2 is older and does not run, and of the two 2.0
  // elements the later one in the file runs first.
  EXPECT_EQ(Rows("SELECT v FROM log ORDER BY rowid"),
            (std::vector<std::string>{"1.10", "2.0 later in file", "2.0 first in file"}));
  // Not 3.0: a version without a statement does not raise the stored version.
  EXPECT_EQ(StoredVersion(), std::vector<std::string>{"2.0"});
  EXPECT_NE(LogText().find("数据库升级成功，当前版本号为：2.0"), std::string::npos);
}

TEST_F(DBUpgradeTest, WithoutAVersionRowEveryVersionRunsAndTheRowIsAppended) {
  MakeDatabase("", {"CREATE TABLE log (v TEXT)"});
  std::string error;
  EXPECT_TRUE(Execute(R"(<r><a version="1.0"><s>INSERT INTO log VALUES ('1.0')</s></a>
                          <a version="0.5"><s>INSERT INTO log VALUES ('0.5')</s></a></r>)",
                      error))
      << error;
  // The file gives 1.0 first, but the versions run in ascending order.
  EXPECT_EQ(Rows("SELECT v FROM log ORDER BY rowid"), (std::vector<std::string>{"0.5", "1.0"}));
  // Reads the whole table, so an extra row would show as well.
  EXPECT_EQ(Rows("SELECT djxh, key, value FROM sb_xtcsb"), std::vector<std::string>{"global_param|DBVersion|1.0"});
}

// 1.5 is older than 2.0, and 9.0 has nothing to run. The call still succeeds, because being up to
// date is not an error.
TEST_F(DBUpgradeTest, NothingNewerIsUpToDate) {
  MakeDatabase("2.0");
  std::string error;
  EXPECT_TRUE(Execute(R"(<r><a version="1.5"><s>CREATE TABLE x (a)</s></a>
                          <a version="9.0"><!-- only a comment --></a></r>)",
                      error));
  EXPECT_EQ(StoredVersion(), std::vector<std::string>{"2.0"});
  // The table of the older version was not created, so its statement did not run.
  EXPECT_EQ(Rows("SELECT name FROM sqlite_master WHERE name = 'x'"), std::vector<std::string>{});
  EXPECT_NE(LogText().find("数据库已是最新版本，不用升级"), std::string::npos);
}

// Two good statements run before the failing one, one inserting a row and one creating a table, so
// the test shows that both kinds are undone. The statement after the failure would change the row
// that is checked.
TEST_F(DBUpgradeTest, AFailingStatementRollsTheWholeRunBack) {
  MakeDatabase("1.0", {"CREATE TABLE t (a TEXT)", "INSERT INTO t VALUES ('before')"});
  std::string error;
  EXPECT_FALSE(Execute(R"(<r>
      <a version="1.1"><s>INSERT INTO t VALUES ('1.1')</s><s>CREATE TABLE n (b)</s></a>
      <a version="1.2"><s>INSERT INTO missing_table VALUES (1)</s></a>
      <a version="1.3"><s>UPDATE t SET a = '1.3'</s></a></r>)",
                       error));
  // The message carries the failing statement itself, so the place in the document can be found.
  EXPECT_EQ(error, "[TDBUpgrade.Execute]升级语句执行错误：INSERT INTO missing_table VALUES (1)");
  EXPECT_EQ(Rows("SELECT a FROM t"), std::vector<std::string>{"before"});
  // SQLite takes CREATE TABLE into the transaction, so the new table goes with the rollback.
  EXPECT_EQ(Rows("SELECT name FROM sqlite_master WHERE name = 'n'"), std::vector<std::string>{});
  EXPECT_EQ(StoredVersion(), std::vector<std::string>{"1.0"});
  EXPECT_NE(LogText().find(error), std::string::npos);
}

// The closing tags are missing after a statement that is complete in itself.
TEST_F(DBUpgradeTest, ABrokenDocumentChangesNothing) {
  MakeDatabase("1.0", {"CREATE TABLE t (a TEXT)"});
  std::string error;
  EXPECT_FALSE(Execute("<r><a version=\"2.0\"><s>DROP TABLE t</s>", error));
  EXPECT_FALSE(error.empty());
  // The log line names the parsing step, and its text ends with the same error that the caller
  // gets.
  EXPECT_NE(LogText().find("[TDBUpgrade.ParseConfigFile]异常：" + error), std::string::npos);
  // The document asked for 2.0; the failed parse leaves the version at 1.0.
  EXPECT_EQ(StoredVersion(), std::vector<std::string>{"1.0"});
}

// A progress indicator that records its positions.
class TRecordingProgress final : public sorrel::TInterfacedObject<sorrel::ICustomProgress> {
 public:
  // Returns the last position set, so an upgrade that adds to the current position moves on
  // correctly.
  int32_t GetPosition() override { return position; }
  void SetPosition(int32_t p) override {
    position = p;
    // Keeps the whole path, because the end position alone would not show the single shares.
    positions.push_back(p);
  }
  void SetText(std::string_view) override {}
  void Show(std::string_view, int32_t, std::string_view) override {}
  void Close() override {}
  int32_t position = 0;
  std::vector<int32_t> positions;
};

TEST_F(DBUpgradeTest, ProgressAdvancesByTheShares) {
  MakeDatabase("1.0", {"CREATE TABLE t (a)"});
  // The reference held here keeps the indicator alive during the run, which gets only the plain
  // pointer.
  sorrel::Ref<TRecordingProgress> progress = sorrel::MakeRef<TRecordingProgress>();
  std::string error;
  // 100 in all: 20 before parsing, 80 / 4 = 20 per statement.
  EXPECT_TRUE(Execute(R"(<r><a version="2.0"><s>INSERT INTO t VALUES (1)</s><s>INSERT INTO t VALUES (2)</s>
                          <s>INSERT INTO t VALUES (3)</s><s>INSERT INTO t VALUES (4)</s></a></r>)",
                      error, progress.get(), 100))
      << error;
  // 20 after the first share, then 20 more for each of the four statements: 20 + 4 * 20 = 100.
  EXPECT_EQ(progress->positions, (std::vector<int32_t>{20, 40, 60, 80, 100}));
}

// Goes through the file cases one after another on one database: missing, wrong key, good and
// failing. Each step relies on the state that the one before it left.
TEST_F(DBUpgradeTest, RunDBUpgradeOfTheSubApplicationFile) {
  MakeDatabase("1.9", {"CREATE TABLE t (a TEXT)"});
  // No file: the message, the log line with the path, nothing changed.
  EXPECT_EQ(RunUpgrade(), "缺少数据库升级配置文件");
  EXPECT_NE(LogText().find("缺少数据库升级文件：" + dir_ + "M7/DBUpgrade.dat"), std::string::npos);

  // Enciphered under another key: nothing changes, the message says why.
  const std::string otherInstall = dir_ + "other/";
  // The other installation has its own value for the key, so the file made with it cannot be read
  // under the sandbox's key.
  WriteFile(otherInstall + "AppComs/Main/ZevoStatic.cfg", "[Keys]\nDBUpgradeKey=Otherkey\n");
  const std::string doc = R"(<DBUpgrade><V version="2.0"><S>INSERT INTO t VALUES ('2.0')</S></V></DBUpgrade>)";
  WriteUpgradeFile(doc, otherInstall);
  // Only checks that there is a message, not its wording.
  EXPECT_FALSE(RunUpgrade().empty());
  EXPECT_EQ(Rows("SELECT a FROM t"), std::vector<std::string>{});
  EXPECT_EQ(StoredVersion(), std::vector<std::string>{"1.9"});

  // Under the installation's key: applied, no message.
  WriteUpgradeFile(doc);
  EXPECT_EQ(RunUpgrade(), "");
  EXPECT_EQ(Rows("SELECT a FROM t"), std::vector<std::string>{"2.0"});
  EXPECT_EQ(StoredVersion(), std::vector<std::string>{"2.0"});

  // A failing statement: its line is the message.
  WriteUpgradeFile(R"(<DBUpgrade><V version="3.0"><S>INSERT INTO t VALUES ('3.0')</S><S>BROKEN SQL</S></V></DBUpgrade>)");
  // The first statement of 3.0 is good and the second fails. The row it added must be gone again,
  // which the next check shows.
  EXPECT_EQ(RunUpgrade(), "[TDBUpgrade.Execute]升级语句执行错误：BROKEN SQL");
  EXPECT_EQ(Rows("SELECT a FROM t"), std::vector<std::string>{"2.0"});
  EXPECT_EQ(StoredVersion(), std::vector<std::string>{"2.0"});

  // The deciphered copies never stay.
  EXPECT_EQ(TempEntries(), std::vector<std::string>{});
}

// Runs the upgrade file that is shipped with the application against an empty database and
// compares the outcome with the schema file the sandbox knows.
TEST_F(DBUpgradeTest, TheStagedUpgradeFileBuildsTheWholeSchema) {
  // An empty keyed database: no table, no version.
  {
    std::string error;
    ASSERT_TRUE(brantle::db::Database::Open(dbFile_, brantle::DatabaseKey(), error)) << error;
  }
  fs::create_directories(dir_ + "M7");
  fs::copy_file(std::string(CORVELL_STAGE_DIR) + "/AppModules/DUNLIN/M7/DBUpgrade.dat", dir_ + "M7/DBUpgrade.dat");
  EXPECT_EQ(RunUpgrade(), "");
  std::vector<std::string> tables = Rows("SELECT lower(name) FROM sqlite_master WHERE type = 'table'");
  // Taken by value, because the loop turns the name into lower case to match the query's
  // lower(name).
  for (std::string table : sorrel::testdb::SchemaTables()) {
    // tolower is undefined for negative values, so the character goes through unsigned char first.
    for (char& c : table) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Each table of the schema has to be there; further tables are allowed.
    EXPECT_NE(std::find(tables.begin(), tables.end(), table), tables.end()) << table;
  }
  std::vector<sorrel::testdb::TSchemaVersion> versions;
  std::string error;
  ASSERT_TRUE(sorrel::testdb::ReadSchema(sorrel::testdb::SchemaFile(), versions, error)) << error;
  std::string newest;
  // Finds the highest version that has statements, because only such a version is stored. The
  // search starts from an empty text, which any version beats.
  for (const auto& v : versions)
    if (bridge::IsNewerVersion(v.version, newest) && !v.statements.empty()) newest = v.version;
  EXPECT_EQ(StoredVersion(), std::vector<std::string>{newest});

  // A second run has nothing to do.
  const size_t before = LogText().size();
  EXPECT_EQ(RunUpgrade(), "");
  EXPECT_NE(LogText().find("数据库已是最新版本，不用升级", before), std::string::npos);
  EXPECT_EQ(TempEntries(), std::vector<std::string>{});
}

}  // namespace
