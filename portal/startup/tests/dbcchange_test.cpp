/*
 * Checks how database paths in an enciphered DB.dbc are moved under a destination root, and how
 * facts about an Access database are read from the same kind of file. The rewriting tests follow
 * one path: a sandbox enciphers a GBK document, the service runs over it, and the result is
 * deciphered and parsed again to compare the paths and their _BAKUP elements. The install folder,
 * debug flag, log, sub-application tables and device flag are process-wide, so guard objects set
 * them and their destructors undo them. The last two tests reach the configuration through
 * registered sub-application records instead of explicit roots.
 */
#include "startup/dbcchange.h"
#include "startup/accessdb.h"
#include "startup/secdlls.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "brantle/cfgcipher.h"
#include "brantle/frame.h"
#include "brantle/keys.h"
#include "brantle/log.h"
#include "brantle/records.h"
#include "startup/dbconfig.h"
#include "test_support.h"
#include "win/paths.h"
#include "win/text.h"

namespace {
namespace fs = std::filesystem;
using corvell::TDBCChangeService;
using startup_test::ReadFile;
using startup_test::WriteFile;

const char* kDecl = "<?xml version=\"1.0\" encoding=\"GBK\"?>";

std::string Database(const std::string& inner) { return "<DATABASE>" + inner + "</DATABASE>"; }
// The declaration says GBK, so the text must pass through Sandbox::Write, which converts it,
// before a loader reads it.
std::string Config(const std::string& databases) {
  return std::string(kDecl) + "<DBCONFIG><DATABASES>" + databases + "</DATABASES></DBCONFIG>";
}

// Owns the process-wide state of one test: install folder, debug flag and log. Two of them must
// not be alive together, since the destructor of either would clear the install folder the other
// still uses.
struct Sandbox {
  fs::path dir, dest, src, cfgDir, dbc;
  explicit Sandbox(const std::string& name) {
    dir = startup_test::FreshDir(name);
    win::SetInstallDir(dir.string());
    brantle::SetDebug(true);
    dest = dir / "dest";
    src = dir / "src";
    cfgDir = dir / "cfg";
    fs::create_directories(cfgDir);
    dbc = cfgDir / "DB.dbc";
  }
  ~Sandbox() {
    brantle::SetDebug(false);
    // The log file lies inside the sandbox, so the log is released before the install folder is
    // cleared.
    brantle::FreeZevoLog();
    win::SetInstallDir("");
  }
  // Enciphers the UTF-8 text as GBK with the build's cipher program.
  void Write(const std::string& utf8) {
    const auto gbk = win::Utf8ToGbk(utf8);
    // A failed ASSERT leaves Write but not the calling test, which is marked as failed and goes on
    // with whatever dbc file is there.
    ASSERT_TRUE(gbk);
    const fs::path plain = dir / "fixture.plain";
    WriteFile(plain, *gbk);
    // The shell splits the command at spaces, so the paths are put in single quotes, which also
    // keep backslashes as they are.
    const std::string cmd = std::string(CFGCIPHER) + " encrypt FileCipherKey '" + plain.string() + "' '" +
                            dbc.string() + "' '" + dir.string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    // The plain fixture has to go, because a later check scans the whole sandbox for readable
    // configuration text.
    fs::remove(plain);
  }
  // The deciphered document of the configuration now.
  corvell::TDBConfigDocument Read() const {
    std::string plain;
    EXPECT_EQ(brantle::GetDecryptCfgMemToMem(ReadFile(dbc), brantle::FileCipherKey(), plain), 0);
    return corvell::LoadDBCONFIGBYXML(plain);
  }
  // The source root ends in a backslash and the destination root does not, so the joins are
  // exercised with both forms. Each call gives a fresh service, so no LastErrorMsg carries over
  // from an earlier run.
  TDBCChangeService Service(bool copy = false) const {
    TDBCChangeService s;
    s.SetDestRootPath(dest.string());
    s.SetSourceRootPath(src.string() + "\\");
    s.SetDBCFileName(dbc.string());
    s.SetCopyDBFiles(copy);
    return s;
  }
  std::string Log() const { return ReadFile(brantle::ZevoLog().CurrentFileName()); }
};

// Seconds alone would miss a rewrite within the same second, so callers compare the nanoseconds as
// well. If stat fails, the zeroed structure gives time 0.
struct timespec MTime(const fs::path& p) {
  struct stat st{};
  ::stat(p.c_str(), &st);
  return st.st_mtim;
}

// The relative part is what remains after the machine-specific start. C:\data\M7\db.db loses the
// drive and its first folder, /opt/app/M7/db.db loses its first two folders, and both give
// \M7\db.db.
TEST(DBCChange, RelativePartsAndJoins) {
  struct Case {
    const char* path;
    const char* relative;
  };
  const Case cases[] = {
      {"C:\\data\\M7\\db.db", "\\M7\\db.db"},
      {"C:\\\\data\\\\M7\\\\db.db", "\\M7\\db.db"},
      {"C:\\data/M7/db.db", "\\M7\\db.db"},
      {"/opt/app/M7/db.db", "\\M7\\db.db"},
      {"C:\\db.db", "C:\\db.db"},  // fewer than two backslashes: unchanged
      {"C:/data/M7/db.db", "C:/data/M7/db.db"},  // not a drive path by the rule
      {"Data\\db.db", "Data\\db.db"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(TDBCChangeService::ExtractRelativeDBPath(c.path), c.relative) << c.path;
  TDBCChangeService s;
  // A join puts exactly one backslash between root and part, whether or not either side brings its
  // own separator. Only the separator at the seam changes: /inst/M7/ with \a.db gives
  // /inst/M7\a.db, and the inner slashes stay.
  s.SetDestRootPath("D:\\user\\M7\\");
  s.SetSourceRootPath("/inst/M7/");
  EXPECT_EQ(s.MakeDestPath("\\a\\b.db"), "D:\\user\\M7\\a\\b.db");
  EXPECT_EQ(s.MakeDestPath("a\\b.db"), "D:\\user\\M7\\a\\b.db");
  EXPECT_EQ(s.MakeSourcePath("\\a.db"), "/inst/M7\\a.db");
  // An empty part gives an empty path, not the bare root, so an empty database path cannot turn
  // into a folder name.
  EXPECT_EQ(s.MakeDestPath(""), "");
}

TEST(DBCChange, RewritesPathsUnderTheDestination) {
  struct Case {
    const char* name;
    std::string inner;       // the DATABASE's content
    std::string localdb;     // expected LOCALDB after ("" = no such element expected unchanged)
    std::string bakup;       // expected LOCALDB_BAKUP
  };
  Sandbox box("dbc-rewrite");
  const std::string d = box.dest.string();
  // In the last case LOCALDB alone would give \b\c.db, but the stored backup \Keep\k.db is used
  // and left as it was. A relative path such as Data\x.db is kept whole in the backup and gains
  // its separator in the join.
  const Case cases[] = {
      {"doubled backslashes", "<LOCALDB>C:\\\\data\\\\M7\\\\db.db</LOCALDB>", d + "\\M7\\db.db", "\\M7\\db.db"},
      {"forward slashes", "<LOCALDB>C:\\data/M7/db.db</LOCALDB>", d + "\\M7\\db.db", "\\M7\\db.db"},
      {"rooted native path", "<LOCALDB>/opt/app/M7/db.db</LOCALDB>", d + "\\M7\\db.db", "\\M7\\db.db"},
      {"relative path taken whole", "<LOCALDB>Data\\x.db</LOCALDB>", d + "\\Data\\x.db", "Data\\x.db"},
      {"existing bakup wins", "<LOCALDB>C:\\a\\b\\c.db</LOCALDB><LOCALDB_BAKUP>\\Keep\\k.db</LOCALDB_BAKUP>",
       d + "\\Keep\\k.db", "\\Keep\\k.db"},
  };
  for (const Case& c : cases) {
    // DISPLAY and the empty COMMENT surround the path elements to show that a save keeps the rest
    // of the document.
    box.Write(Config(Database("<DISPLAY>主库</DISPLAY>" + c.inner + "<COMMENT/>")));
    auto s = box.Service();
    EXPECT_TRUE(s.ChangeDBC()) << c.name << ": " << s.LastErrorMsg;
    auto doc = box.Read();
    ASSERT_TRUE(doc.root) << c.name;
    auto db = doc.root.DATABASES().Item(0);
    EXPECT_EQ(db.LOCALDB(), c.localdb) << c.name;
    EXPECT_EQ(db.LOCALDB_BAKUP(), c.bakup) << c.name;
    EXPECT_EQ(db.DISPLAY(), "主库") << c.name;  // written back as GBK
    EXPECT_TRUE(db.HasChildNode("COMMENT")) << c.name;
    // A second run finds everything in place and leaves the file alone.
    const std::string bytes = ReadFile(box.dbc);
    // Equal bytes would not reveal a file that was written again with the same content; the
    // modification time does.
    const auto t = MTime(box.dbc);
    EXPECT_TRUE(box.Service().ChangeDBC()) << c.name;
    EXPECT_EQ(ReadFile(box.dbc), bytes) << c.name;
    EXPECT_EQ(MTime(box.dbc).tv_nsec, t.tv_nsec) << c.name;
    EXPECT_EQ(MTime(box.dbc).tv_sec, t.tv_sec) << c.name;
  }

  // The ADO data source moves the same way; empty paths and other databases stay.
  box.Write(Config(Database("<LOCALDB></LOCALDB><DETAILS><DATASOURCE>C:\\x\\Acc\\a.mdb</DATASOURCE>"
                            "<JET_OLEDB_PASSWORD>Zq9Secret</JET_OLEDB_PASSWORD></DETAILS>") +
                   Database("<NAME>no paths</NAME>") + Database("<DETAILS><DATASOURCE/></DETAILS>")));
  // Three databases cover the skipped cases beside one that moves. In the first, C:\x\Acc\a.mdb
  // gives the backup \Acc\a.mdb and the new path is the destination root plus that, while its
  // empty LOCALDB is passed over.
  auto s = box.Service();
  EXPECT_TRUE(s.ChangeDBC()) << s.LastErrorMsg;
  auto doc = box.Read();
  auto dbs = doc.root.DATABASES();
  EXPECT_EQ(dbs.Item(0).LOCALDB(), "");
  // An empty or missing path must not gain a backup element. A later run would take a backup as
  // the path to use.
  EXPECT_FALSE(dbs.Item(0).HasChildNode("LOCALDB_BAKUP"));
  EXPECT_EQ(dbs.Item(0).DETAILS().DATASOURCE(), d + "\\Acc\\a.mdb");
  EXPECT_EQ(dbs.Item(0).DETAILS().DATASOURCE_BAKUP(), "\\Acc\\a.mdb");
  EXPECT_FALSE(dbs.Item(1).HasChildNode("DETAILS"));
  EXPECT_FALSE(dbs.Item(2).DETAILS().HasChildNode("DATASOURCE_BAKUP"));
  // The configuration's passwords never reach the log.
  EXPECT_EQ(box.Log().find("Zq9Secret"), std::string::npos);
  // This entry must be present, otherwise the missing password above could simply mean that
  // nothing was logged.
  EXPECT_NE(box.Log().find("before ChangeXML:"), std::string::npos);
  // No plain copy of the configuration lies anywhere in the sandbox.
  for (const auto& e : fs::recursive_directory_iterator(box.dir)) {
    // Files directly in a Log folder are left out of the scan. DBCONFIG is the root element's
    // name, so a readable copy of the document would contain it.
    if (!e.is_regular_file() || e.path().parent_path().filename() == "Log") continue;
    EXPECT_EQ(ReadFile(e.path()).find("DBCONFIG"), std::string::npos) << e.path();
  }
}

// Unlike the second run in the test above, the path here has no LOCALDB_BAKUP. Being under the
// destination is enough, and the missing backup is no reason to write the file.
TEST(DBCChange, UntouchedWhenAlreadyUnderTheDestination) {
  Sandbox box("dbc-untouched");
  box.Write(Config(Database("<LOCALDB>" + box.dest.string() + "\\M7\\db.db</LOCALDB>")));
  const std::string bytes = ReadFile(box.dbc);
  const auto t = MTime(box.dbc);
  EXPECT_TRUE(box.Service().ChangeDBC());
  EXPECT_EQ(ReadFile(box.dbc), bytes);
  EXPECT_EQ(MTime(box.dbc).tv_sec, t.tv_sec);
  EXPECT_EQ(MTime(box.dbc).tv_nsec, t.tv_nsec);
}

TEST(DBCChange, FailuresNameTheirCause) {
  Sandbox box("dbc-fail");
  const std::string f = box.dbc.string();
  struct Case {
    const char* name;
    // A case fills at most one of plain and raw. With both empty no file is written, which is the
    // missing-file case.
    std::string plain;  // enciphered fixture; empty: see raw
    std::string raw;    // bytes written as they are
    std::string message;
  };
  const Case cases[] = {
      {"missing file", "", "", "File [" + f + "] not found!"},
      {"undecipherable", "", "plain text", "FileDecrypt File [" + f + "]  ErrInfo:[" +
                                                brantle::GetEncryptDecryptRetMsg(brantle::kCfgDecryptFailed) + "]"},
      {"no DATABASES", std::string(kDecl) + "<DBCONFIG><X/></DBCONFIG>", "",
       "waring File[" + f + "] DATABASES Node is Nil ."},
      {"other root", "<OTHER/>", "", "LoadDBCONFIGBYXML Err  dbcXml is Nil."},
      {"not XML", "<DBCONFIG><DATABASES>", "", "TDBCChangeService.ChangeDBC File:[" + f + "] ,err :["},
  };
  for (const Case& c : cases) {
    // The file of the previous case would otherwise still be there and hide the missing-file
    // error.
    fs::remove(box.dbc);
    if (!c.plain.empty()) box.Write(c.plain);
    if (!c.raw.empty()) WriteFile(box.dbc, c.raw);
    auto s = box.Service();
    EXPECT_FALSE(s.ChangeDBC()) << c.name;
    // Comparing a prefix leaves the tail of the message free, such as the parser's own words after
    // "err :[".
    EXPECT_EQ(s.LastErrorMsg.substr(0, c.message.size()), c.message) << c.name;
  }

  // A destination with a character GBK cannot hold fails the save; the file stays.
  box.Write(Config(Database("<LOCALDB>C:\\a\\M7\\db.db</LOCALDB>")));
  const std::string bytes = ReadFile(box.dbc);
  auto s = box.Service();
  // The four bytes are one UTF-8 character outside GBK. It enters the document through the new
  // LOCALDB, so loading and rewriting succeed and the conversion for the save is the step that
  // fails.
  s.SetDestRootPath(box.dest.string() + "\xF0\x9F\x98\x80");
  EXPECT_FALSE(s.ChangeDBC());
  EXPECT_NE(s.LastErrorMsg.find("SaveXmlContenttoFile Err."), std::string::npos) << s.LastErrorMsg;
  EXPECT_NE(s.LastErrorMsg.find("GBK"), std::string::npos) << s.LastErrorMsg;
  // The old bytes survive, so a failed conversion must be noticed before the file is replaced.
  EXPECT_EQ(ReadFile(box.dbc), bytes);
}

// A SQLite -wal file holds changes that belong to one particular database file. Companions already
// lying at the destination therefore must not be paired with a freshly copied database: the -wal
// is replaced from the source, and the -shm, which the source lacks, is removed.
TEST(DBCChange, CopiesMissingDatabasesWithTheirCompanions) {
  Sandbox box("dbc-copy");
  fs::create_directories(box.src / "M7");
  fs::create_directories(box.dest / "M7");
  WriteFile(box.src / "M7" / "db.db", "SOURCE");
  WriteFile(box.src / "M7" / "db.db-wal", "SOURCE-WAL");
  WriteFile(box.dest / "M7" / "db.db-wal", "STALE-WAL");
  WriteFile(box.dest / "M7" / "db.db-shm", "STALE-SHM");
  WriteFile(box.src / "Acc" / "a.mdb", "ACCESS");
  WriteFile(box.src / "Acc" / "a.mdb-wal", "NOT SQLITE");
  // C:\inst\M7\db.db becomes \M7\db.db, which is looked up under the source root and copied to the
  // same place under the destination. CONTYPE SQLITE brings the companions along, while the
  // DATASOURCE entry is copied as a single file.
  box.Write(Config(Database("<CONTYPE>SQLITE</CONTYPE><LOCALDB>C:\\inst\\M7\\db.db</LOCALDB>") +
                   Database("<DETAILS><DATASOURCE>C:\\inst\\Acc\\a.mdb</DATASOURCE></DETAILS>")));
  auto s = box.Service(true);
  EXPECT_TRUE(s.ChangeDBC()) << s.LastErrorMsg;
  EXPECT_EQ(ReadFile(box.dest / "M7" / "db.db"), "SOURCE");
  EXPECT_EQ(ReadFile(box.dest / "M7" / "db.db-wal"), "SOURCE-WAL");
  EXPECT_FALSE(fs::exists(box.dest / "M7" / "db.db-shm"));
  EXPECT_EQ(ReadFile(box.dest / "Acc" / "a.mdb"), "ACCESS");  // created with its folder
  EXPECT_FALSE(fs::exists(box.dest / "Acc" / "a.mdb-wal"));   // a data source is never SQLite
  EXPECT_NE(box.Log().find("开始拷贝数据库文件src:["), std::string::npos);

  // An existing destination is never overwritten, its companions neither.
  WriteFile(box.dest / "M7" / "db.db", "MINE");
  // The newer source companion would show up at the destination if companions were copied apart
  // from their database.
  WriteFile(box.src / "M7" / "db.db-wal", "NEWER-WAL");
  auto again = box.Service(true);
  // An existing destination counts as success: the call returns true without copying, even with
  // companions asked for.
  EXPECT_TRUE(again.CopyDBToQelvarWhenNoExist((box.src / "M7" / "db.db").string(),
                                              (box.dest / "M7" / "db.db").string(), true));
  EXPECT_EQ(ReadFile(box.dest / "M7" / "db.db"), "MINE");
  EXPECT_EQ(ReadFile(box.dest / "M7" / "db.db-wal"), "SOURCE-WAL");
  // Empty paths do nothing.
  EXPECT_TRUE(again.CopyDBToQelvarWhenNoExist("", "x", false));
  // Only the copies are left beside the databases (no temporary files).
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(box.dest / "M7")) names.push_back(e.path().filename().string());
  // Directory iteration has no fixed order, so the names are sorted before the comparison.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"db.db", "db.db-wal"}));
}

// Database a has no source file and b has one. The failure of a makes the whole call return false,
// yet b is still copied, rewritten and saved, so one missing file does not hold up the others.
TEST(DBCChange, FailedCopyKeepsThatDatabasesPath) {
  Sandbox box("dbc-copyfail");
  WriteFile(box.src / "B" / "b.db", "B");
  box.Write(Config(Database("<NAME>a</NAME><LOCALDB>C:\\inst\\A\\a.db</LOCALDB>") +
                   Database("<NAME>b</NAME><LOCALDB>C:\\inst\\B\\b.db</LOCALDB>")));
  auto s = box.Service(true);
  EXPECT_FALSE(s.ChangeDBC());
  EXPECT_NE(s.LastErrorMsg.find("\\A\\a.db]不存在"), std::string::npos) << s.LastErrorMsg;
  // Position 0 means the message starts with the source path. It is still that of database a
  // although b was handled successfully after it.
  EXPECT_EQ(s.LastErrorMsg.find("源文件[" + box.src.string()), 0u) << s.LastErrorMsg;
  auto doc = box.Read();
  auto dbs = doc.root.DATABASES();
  // The path stays on the old file, because the new location holds no database. Without a backup
  // element a later run starts from this path again.
  EXPECT_EQ(dbs.Item(0).LOCALDB(), "C:\\inst\\A\\a.db");
  EXPECT_FALSE(dbs.Item(0).HasChildNode("LOCALDB_BAKUP"));
  EXPECT_EQ(dbs.Item(1).LOCALDB(), box.dest.string() + "\\B\\b.db");
  EXPECT_EQ(ReadFile(box.dest / "B" / "b.db"), "B");
}

// Sub-application records: the base application "01" keeps its user data under user/,
// the installation is inst/.
struct Records {
  explicit Records(const fs::path& dir) {
    Add("01", "Base\\", "B.dbc", (dir / "user").string() + "/", "");
    Add("M7", "M7\\", "DB.dbc", "", "PM7");
    Add("M8", "M8\\", "DB.dbc", "", "PM8");
    Add("A1", "A1\\", "DB.dbc", "", "PA1");
  }
  ~Records() {
    // The record list and the code index are filled in step and have to be cleared together, or a
    // code would point at a record that is gone.
    auto& t = brantle::FrameTables();
    t.gsSubAppInfoList.clear();
    t.gsSubInfoIndexs.clear();
  }
  static void Add(const char* code, const char* root, const char* dbc, const std::string& base, const char* pdt) {
    auto rec = std::make_unique<brantle::TSubAppInfo>();
    rec->SubAppCode = code;
    rec->SubAppName = std::string("应用") + code;
    rec->RootPath = root;
    rec->DBConfig = dbc;
    rec->ProductCode = pdt;
    // "01" alone is given a base path, so user folders of the other codes have to be derived from
    // it.
    if (!base.empty()) rec->TagVO.setStringParameter("BaseAppPath", base);
    auto& t = brantle::FrameTables();
    // The list takes ownership here, so rec must not be used afterwards. The code is pushed right
    // after it to keep both containers at equal positions.
    t.gsSubAppInfoList.push_back(std::move(rec));
    t.gsSubInfoIndexs.push_back(code);
  }
};

// The destructor switches the flag off and does not restore an earlier value, so guards must not
// be nested.
struct Device {
  explicit Device(bool on) { brantle::SetQelvarDeviceForTests(on); }
  ~Device() { brantle::SetQelvarDeviceForTests(false); }
};

TEST(DBCChange, StartUpStepServesEachCodeOnTheDeviceOnly) {
  Sandbox box("dbc-driver");
  const fs::path inst = box.dir;  // the installation (program folder) is the sandbox
  Records records(box.dir);
  // Write and Read follow box.dbc, so pointing it at M7's file makes them work on that
  // sub-application's configuration.
  box.dbc = inst / "M7" / "DB.dbc";
  fs::create_directories(box.dbc.parent_path());
  box.Write(Config(Database("<LOCALDB>C:\\old\\Data\\m7.db</LOCALDB>")));
  WriteFile(inst / "M7" / "Data" / "m7.db", "M7DATA");
  const std::string bytes = ReadFile(box.dbc);

  {
    Device off(false);
    // Off the device the step returns false, leaves the file alone and does not even log its
    // start.
    EXPECT_FALSE(corvell::ChangeDBCForSubApps(nullptr, true));
    EXPECT_EQ(ReadFile(box.dbc), bytes);
    EXPECT_EQ(box.Log().find("TAppInitFrame.ChangeDBC"), std::string::npos);
  }
  Device on(true);
  // M8 has no configuration file and comes first, so M7 being served shows that the loop goes on
  // after a failure. The overall result is still false.
  const std::vector<std::string> codes{"M8", "M7"};
  EXPECT_FALSE(corvell::ChangeDBCForSubApps(&codes, true));
  const std::string log = box.Log();
  // The user path of "01" is its base path user/ followed by its root Base\, which gives
  // user/Base/. The sub-application's folder M7 goes below that.
  const std::string userM7 = brantle::GetSubAppUserPath("01") + "M7";
  EXPECT_EQ(userM7, (box.dir / "user" / "Base" / "M7").string());
  // The missing file of M8 is logged and M7 still runs.
  EXPECT_NE(log.find("subApp:[M8] change dbc Fail!. LastErr:[File [" + box.dir.string() + "/M8\\DB.dbc] not found!]"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("begin TAppInitFrame.ChangeDBC "), std::string::npos);
  EXPECT_NE(log.find("end TAppInitFrame.ChangeDBC"), std::string::npos);
  EXPECT_EQ(log.find("subApp:[M7]"), std::string::npos);
  auto doc = box.Read();
  // C:\old\Data\m7.db is cut to \Data\m7.db and joined to the user folder. The stored path mixes
  // slashes and backslashes, yet the copy lands in the real folder Data.
  EXPECT_EQ(doc.root.DATABASES().Item(0).LOCALDB(), userM7 + "\\Data\\m7.db");
  EXPECT_EQ(ReadFile(box.dir / "user" / "Base" / "M7" / "Data" / "m7.db"), "M7DATA");  // copied: the flag
}

TEST(AccessDB, FactsComeFromTheConfigurationAndTheDeviceLibrary) {
  Sandbox box("dbc-access");
  Records records(box.dir);
  // The device library's shared instance is the fake, answering from the sandbox.
  setenv("STARTUP_FAKE_DIR", box.dir.c_str(), 1);
  // The variable is set before this call, so the fake already knows its folder when the shared
  // instance is obtained. It reads its answers from control.txt there and records calls in
  // calls.txt.
  corvell::GetZevoIODll(FAKE_PORTWICK);
  WriteFile(box.dir / "control.txt",
            "GetSubAppADOConStr.result=1\nGetSubAppADOConStr.text=Data Source=/d/x.mdb;JET OLEDB:Database Password=p1\n");
  box.dbc = box.dir / "A1" / "DB.dbc";
  box.Write(Config(Database("<NAME>first</NAME><DBTYPE>MSACCESS</DBTYPE>") +
                   Database("<NAME>second</NAME><DBTYPE>SQLITE3</DBTYPE>")));
  box.dbc = box.dir / "M7" / "DB.dbc";
  box.Write(Config(Database("<DBTYPE>SQLITE3</DBTYPE>")));

  // An empty name takes the first database, any other is matched against NAME. An unknown name or
  // a missing file gives an empty string instead of an error.
  EXPECT_EQ(corvell::GetADODatabaseNode("A1", "", "DBTYPE"), "MSACCESS");
  EXPECT_EQ(corvell::GetADODatabaseNode("A1", "second", "DBTYPE"), "SQLITE3");
  EXPECT_EQ(corvell::GetADODatabaseNode("A1", "none", "DBTYPE"), "");
  EXPECT_EQ(corvell::GetADODatabaseNode("M8", "", "DBTYPE"), "");  // no file

  std::string file, kind, name, password;
  EXPECT_FALSE(corvell::GetAccessDBInfo("ZZ", file, kind, name, password));
  // The call fails for a database that is not Access, but the kind it found is still handed back.
  EXPECT_FALSE(corvell::GetAccessDBInfo("M7", file, kind, name, password));
  EXPECT_EQ(kind, "SQLITE3");
  ASSERT_TRUE(corvell::GetAccessDBInfo("A1", file, kind, name, password));
  EXPECT_EQ(file, "/d/x.mdb");
  EXPECT_EQ(password, "p1");
  EXPECT_EQ(name, "应用A1");
  // The library is asked with the product code PA1, not the sub-application code A1.
  EXPECT_NE(ReadFile(box.dir / "calls.txt").find("Portwick|GetSubAppADOConStr|PA1,,"), std::string::npos);
  EXPECT_EQ(box.Log().find("Password=p1"), std::string::npos);
  unsetenv("STARTUP_FAKE_DIR");
}

}  // namespace
