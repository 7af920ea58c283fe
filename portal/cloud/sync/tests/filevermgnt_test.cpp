// The version manager with the built cloud library against the simulated cloud. Two
// installation folders (A and B: their own machine ids, databases and sub-system folders)
// share one peer and one common root.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>

#include "brantle/db.h"
#include "brantle/dbconnection.h"
#include "brantle/frame.h"
#include "brantle/msgbox.h"
#include "cloud/peer.h"
#include "data/cloudlog.h"
#include "sorrel/testing/sandbox.h"
#include "sync/filevermgnt.h"
#include "testing/cloudtestbed.h"
#include "win/ini.h"
#include "win/paths.h"

namespace corvell::cloud {
namespace {

namespace fs = std::filesystem;
using brantle::db::TDBConnection;
using ::testing::HasSubstr;
using testbed::ErrorOf;

const std::string kPassword = "S3cret-pw!";
const std::string kMobile = "13800000000";
const std::string kArea = "4400";
// Company X (the one synchronised) and the other companies of A and B.
const std::string kX = "91X", kXDjxh = "1001";

// SetUp writes this rule text into both installations. Both tables go into the pack "tvdata".
// cloud_t is split by kjny, so a change there belongs to a month such as 202401, while KJYWRXXB
// has no month field and its changes show up in the tests as the archive "full".
const char* const kRules = R"xml(<?xml version="1.0" encoding="UTF-8"?>
<CloudConfig ExportPath="CloudExport\" ConnectName="DunlinMainCon">
  <SeqTable TableName="sqlite_sequence" TableField="name" SeqField="seq"/>
  <ExportConfig PackFileName="TVData">
    <Table TableName="KJYWRXXB">
      <DataExpRule><Rule PackName="tvdata" Filter="kjywrbm = '@nsrsbh'" RestoreFilter="kjywrbm = '@nsrsbh'"/></DataExpRule>
    </Table>
    <Table TableName="cloud_t">
      <Fields><Field FieldName="id" IptType="2" IsKeyField="1"/></Fields>
      <DataExpRule><Rule BusinessMonth="kjny" PackName="tvdata" Filter="nsrsbh = '@nsrsbh' and kjny = '@kjny'"/></DataExpRule>
    </Table>
  </ExportConfig>
</CloudConfig>)xml";

// A well-formed configuration without a Table element. Logging in still works with it, but the
// cloud counts as not active.
const char* const kNoTables = R"xml(<?xml version="1.0" encoding="UTF-8"?>
<CloudConfig ExportPath="CloudExport\" ConnectName="DunlinMainCon"><ExportConfig PackFileName="TVData"/></CloudConfig>)xml";

// A keyed database of the declaration client's schema and one monthly table.
class Db {
 public:
  // The existence test has to come before Open, because afterwards the file may be there in either
  // case. Only a new file gets the schema and cloud_t; an existing one keeps its rows, which the
  // test with the killed child relies on when it opens B's database again.
  explicit Db(const std::string& file) {
    std::string error;
    const bool create = !fs::exists(file);
    auto db = brantle::db::Database::Open(file, "test-key", error);
    EXPECT_TRUE(db) << error;
    if (!create) {
      connection = std::make_unique<TDBConnection>(std::move(db));
      return;
    }
    EXPECT_TRUE(sorrel::testdb::ApplySchema(*db, error)) << error;
    EXPECT_TRUE(db->Execute("create table cloud_t (id INTEGER PRIMARY KEY, nsrsbh TEXT, kjny TEXT, mc TEXT, "
                            "je REAL, data BLOB)"))
        << db->LastError();
    connection = std::make_unique<TDBConnection>(std::move(db));
  }
  // ASSERT returns only from this helper, so after a failing statement the calling test is marked
  // failed but runs on.
  void Exec(const std::string& sql) { ASSERT_TRUE(connection->DB().Execute(sql)) << sql << connection->DB().LastError(); }
  int64_t Count(const std::string& sql) {
    brantle::db::Result r;
    EXPECT_TRUE(connection->DB().Query(sql, {}, r)) << connection->DB().LastError();
    // -1 stands for "no row at all" and so stays apart from a counted 0.
    return r.rows.empty() ? -1 : brantle::db::ToInt64(r.rows[0][0]);
  }
  std::vector<std::string> Rows(const std::string& select) {
    brantle::db::Result r;
    EXPECT_TRUE(connection->DB().Query(select, {}, r)) << select << connection->DB().LastError();
    // Each row becomes one string with a bar after every value, so month 202401 with version 1
    // reads "202401|1|". The sort makes comparisons independent of the order in which the database
    // returns rows.
    std::vector<std::string> out;
    for (const auto& row : r.rows) {
      std::string line;
      for (const auto& v : row) line += brantle::db::ToText(v) + "|";
      out.push_back(line);
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  // The table's rows with every column quoted (except the named ones).
  std::vector<std::string> Table(const std::string& table, const std::string& where = "",
                                 const std::vector<std::string>& without = {}) {
    // Field 1 of table_info is the column name. Wrapping each column in quote() keeps values apart
    // that plain text would blur: NULL differs from an empty string, and a blob is compared byte
    // by byte as X'00FF'.
    brantle::db::Result cols;
    EXPECT_TRUE(connection->DB().Query("PRAGMA table_info(" + table + ")", {}, cols));
    std::string select;
    for (const auto& c : cols.rows) {
      const std::string name = brantle::db::ToText(c[1]);
      if (std::find(without.begin(), without.end(), name) != without.end()) continue;
      select += (select.empty() ? "" : ", ") + ("quote(" + name + ")");
    }
    return Rows("select " + select + " from " + table + (where.empty() ? "" : " where " + where));
  }
  // Every table of the database.
  std::map<std::string, std::vector<std::string>> All() {
    // A snapshot for "nothing has changed" checks. It takes in the bookkeeping tables too, so
    // versions and pending change records are compared along with the business rows.
    std::map<std::string, std::vector<std::string>> out;
    for (const std::string& t : Rows("select name from sqlite_master where type = 'table'")) {
      // Rows ends each value with a bar, so "cloud_t|" has to lose its last character to be a
      // table name again.
      const std::string name = t.substr(0, t.size() - 1);
      out[name] = Table(name);
    }
    return out;
  }
  std::unique_ptr<TDBConnection> connection;
};

// Answers three-button questions from a queue and records what was asked.
class TQuestionRecorder : public brantle::IMsgBoxPresenter {
 public:
  bool Show(brantle::TMsgBoxKind, const std::string& text, const std::string&) override {
    infos.push_back(text);
    return false;
  }
  brantle::TMsgAnswer Ask(const std::string& text, const std::string& caption,
                          const brantle::TQuestionStyle& style) override {
    asked.push_back(text);
    captions.push_back(caption);
    styles.push_back(style);
    // With no answer queued the question is cancelled, so a question the test did not plan for
    // cannot be taken as consent to overwrite data.
    if (answers.empty()) return brantle::TMsgAnswer::Cancel;
    const brantle::TMsgAnswer a = answers.front();
    answers.pop_front();
    return a;
  }
  std::deque<brantle::TMsgAnswer> answers;
  std::vector<std::string> asked, captions, infos;
  std::vector<brantle::TQuestionStyle> styles;
};

// Much of what the manager uses is process-wide: install directory, common root, application code,
// tick source, PubDataStore, cloud log and message box presenter. SetUp puts these in a known
// state, and TearDown resets what would otherwise leak into the next test. Tests create managers
// through Make, which sets up the database and configuration for A or B.
class FileVerMgntTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // An array and not a literal pointer, because mkdtemp writes the final name into it.
    char pattern[] = "/tmp/cloudsync-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    top_ = pattern;
    peer_ = testbed::StartCloudPeer(top_ + "/peer");
    for (const std::string& name : {"A", "B"}) {
      const std::string install = top_ + "/" + name + "/";
      fs::create_directories(install + "CloudBackup");
      fs::create_directories(install + "Log");
      fs::create_directories(install + "M7");
      fs::create_directories(install + "AppComs/Main");
      testbed::UseCloudPeer(install, *peer_);
      std::ofstream(install + "M7/CloudConfig.xml") << kRules;
    }
    // A is the default install directory of the whole test; Make leaves it only for a moment.
    win::SetInstallDir(Install("A"));
    win::SetCommonRoot(top_ + "/common/");
    brantle::SetFrameAppCode("A01");
    // No test changes ticks_, so time stands still for this object. The lambda holds the fixture's
    // address, so TearDown has to remove it before the fixture goes away.
    CloudBackupCommon().SetTicksForTests([this] { return ticks_; });
    PubDataStore().ResetForTests();
    ResetCloudLogForTests();
    recorder_ = std::make_shared<TQuestionRecorder>();
    oldBoxes_ = brantle::SetMsgBoxPresenter(recorder_);
  }

  void TearDown() override {
    // Managers go before the databases, because each holds a plain pointer to a connection that
    // dbs_ owns.
    managers_.clear();
    dbs_.clear();
    brantle::SetMsgBoxPresenter(oldBoxes_);
    PubDataStore().ResetForTests();
    CloudBackupCommon().SetTicksForTests(nullptr);
    brantle::SetFrameAppCode("");
    win::SetInstallDir("");
    win::SetCommonRoot("");
    peer_.reset();
    // With an error code, a failing cleanup does not throw out of TearDown.
    std::error_code ec;
    fs::remove_all(top_, ec);
  }

  std::string Install(const std::string& name) const { return top_ + "/" + name + "/"; }

  Db& DbOf(const std::string& name) {
    // The database is opened on first use and then shared, so all managers of one installation
    // work on the same connection. Erasing the map entry closes it, and the next call opens the
    // file again.
    auto& db = dbs_[name];
    if (!db) db = std::make_unique<Db>(Install(name) + "data.db");
    return *db;
  }

  // A manager of installation A or B, configured for a company (not initialised).
  TFileVerMgnt& Make(const std::string& name, const std::string& nsrsbh = kX, const std::string& djxh = kXDjxh) {
    // The install directory names the chosen installation only during construction. Afterwards it
    // is A again, for a manager of B as well, so settings read later from the install directory
    // come from A.
    win::SetInstallDir(Install(name));
    auto m = std::make_unique<TFileVerMgnt>();
    win::SetInstallDir(Install("A"));
    m->SetAreaCode(kArea);
    m->SetSoftType("Dunlin");
    m->SetNsrsbh(nsrsbh);
    m->SetDjxh(djxh);
    m->SetSubSysCode("M7");
    m->SetAccount("");
    m->SetPassword(kPassword);
    m->SetMainSysPath(Install(name));
    m->SetSubSysPath(Install(name) + "M7");
    m->SetDBConnection(DbOf(name).connection.get());
    // The bookkeeping tables are created here and not left to Initialize, so a test can record
    // changes or take a snapshot before there is a session.
    m->Engine().CreateTables();
    managers_.push_back(std::move(m));
    // The vector holds pointers, so references returned earlier stay valid when more managers are
    // added.
    return *managers_.back();
  }

  // Registers company X's account and enables it.
  void Enable(TFileVerMgnt& m) {
    std::string message;
    ASSERT_TRUE(m.UpdateUserStatus(true, kMobile, "001", kPassword, message)) << message;
  }

  // Company X and another company with rows in A.
  void SeedA() {
    // X (91X) gets two rows in 202401 and one in 202402, with a filled blob, a NULL and non-ASCII
    // text among them. The row of 91Y shares the month 202401 and must not travel with X's
    // archive.
    Db& a = DbOf("A");
    a.Exec("insert into KJYWRXXB (DJXH, KJYWRBM, KJYWRMC) values ('1001', '91X', '甲公司'), ('1002', '91Y', '乙公司')");
    a.Exec("insert into cloud_t values (1, '91X', '202401', '一月甲', 1.5, X'00FF'), "
           "(2, '91X', '202401', '一月乙', 2.5, NULL), (3, '91X', '202402', '二月', 3.5, X'41'), "
           "(4, '91Y', '202401', '乙公司', 4.5, NULL)");
  }
  void SeedB() {
    // Id 1 is also used by a row of X in A. A restore that kept A's ids would collide with this
    // row of 91Z, which is why tests compare X's rows of cloud_t without the id column.
    Db& b = DbOf("B");
    b.Exec("insert into KJYWRXXB (DJXH, KJYWRBM, KJYWRMC) values ('1003', '91Z', '丙公司')");
    b.Exec("insert into cloud_t values (1, '91Z', '202401', '丙一', 9.5, NULL), (7, '91Z', '202402', '丙二', 8.5, X'42')");
  }
  void Change(TFileVerMgnt& m, const std::string& table, const std::string& month) {
    // Only the table and month are recorded, not the row. An empty month is used for the base data
    // and leads to the archive "full".
    m.AppendModifyRecord(table, m.Engine().Djxh(), m.Engine().Nsrsbh, "", "", "", month, "");
  }
  // Server versions of company X's months, "month|version".
  std::vector<std::string> ServerVersions(TFileVerMgnt& m, const std::vector<std::string>& months) {
    std::vector<std::string> newer, lines;
    // Goes through the manager's own check, so the account must be enabled and the call sends a
    // listing request of its own.
    m.CheckHaveNewData(months, newer, lines, nullptr, false);
    std::vector<std::string> out;
    for (const std::string& l : lines) {
      // Keeps the first and third fields of a line: "202401|x|3|y" gives "202401|3". Without a
      // third bar the length gets very large and substr stops at the end of the line.
      const size_t a = l.find('|'), b = l.find('|', a + 1), c = l.find('|', b + 1);
      out.push_back(l.substr(0, a) + "|" + l.substr(b + 1, c - b - 1));
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  std::vector<std::string> LocalVersions(const std::string& name) {
    return DbOf(name).Rows("select businessMonth, Ver from FileVerMgnt where djxh = '1001'");
  }
  // Counts the pending change records of all companies. A finished synchronisation is expected to
  // bring it to 0, a failed one to leave it alone.
  int64_t Records(const std::string& name) { return DbOf(name).Count("select count(*) from TVDataRecord"); }
  // "SVR"/"Sub" files left in an installation's temp folder.
  int LeftTemp(const std::string& name) {
    int n = 0;
    std::error_code ec;
    // increment with an error code keeps the walk from throwing if a file vanishes or a folder
    // cannot be read.
    for (auto it = fs::recursive_directory_iterator(Install(name), ec); it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      const std::string f = it->path().filename().string();
      if ((f.rfind("SVR", 0) == 0 || f.rfind("Sub", 0) == 0) && f.size() > 4 && f.substr(f.size() - 4) == ".TMP") ++n;
    }
    return n;
  }

  std::string top_;
  std::uint64_t ticks_ = 10'000'000;
  std::unique_ptr<sim::cloud::TCloudPeer> peer_;
  std::map<std::string, std::unique_ptr<Db>> dbs_;
  // Declared after dbs_, so plain member destruction also drops the managers before the
  // connections they point to.
  std::vector<std::unique_ptr<TFileVerMgnt>> managers_;
  std::shared_ptr<TQuestionRecorder> recorder_;
  std::shared_ptr<brantle::IMsgBoxPresenter> oldBoxes_;
};

// ---- configuration, machine id and session

TEST_F(FileVerMgntTest, InitializeNamesTheFirstMissingValue) {
  struct Case {
    std::function<void(TFileVerMgnt&)> clear;
    std::string error;
  };
  const std::vector<Case> cases = {
      {[](TFileVerMgnt& m) { m.SetAreaCode(""); }, "Initialize中AreaCode不能为空！"},
      {[](TFileVerMgnt& m) { m.SetSoftType(""); }, "Initialize中SoftType不能为空！"},
      {[](TFileVerMgnt& m) { m.SetNsrsbh(""); }, "Initialize中nsrsbh不能为空！"},
      {[](TFileVerMgnt& m) { m.SetSubSysCode(""); }, "Initialize中subSysCode不能为空！"},
      {[](TFileVerMgnt& m) { m.SetSubSysPath(""); }, "Initialize中subSysPath不能为空！"},
      {[](TFileVerMgnt& m) { m.SetMainSysPath(""); }, "Initialize中FMainSysPath不能为空！"},
  };
  // A new manager for each case, so exactly one value is missing and the message can name only
  // that one.
  for (const Case& c : cases) {
    TFileVerMgnt& m = Make("A");
    c.clear(m);
    EXPECT_EQ(ErrorOf([&] { m.Initialize(); }), c.error);
    // Initialized() is true even though Initialize threw: it tells that an attempt was made, not
    // that it succeeded. InitState() holds the outcome.
    EXPECT_TRUE(m.Initialized());
  }
  // The values are checked before the network is used, so six failed attempts cause no login.
  EXPECT_EQ(peer_->Calls("sfs/login"), 0);
}

TEST_F(FileVerMgntTest, InitializeStatesFollowTheLogin) {
  TFileVerMgnt& unknown = Make("A");
  EXPECT_THAT(ErrorOf([&] { unknown.Initialize(); }), ::testing::StartsWith("[88880006]"));
  // State 3 goes with an account the cloud does not know, state 4 further down with a wrong
  // password. Only state 1 is a usable session.
  EXPECT_EQ(unknown.InitState(), 3);
  EXPECT_EQ(unknown.BackupClient(), nullptr);

  TFileVerMgnt& enabled = Make("A");
  Enable(enabled);
  // Drops what Enable left in the shared store, so the managers below cannot lean on it.
  PubDataStore().ResetForTests();

  TFileVerMgnt& wrong = Make("A");
  wrong.SetPassword("wrong");
  EXPECT_THAT(ErrorOf([&] { wrong.Initialize(); }), HasSubstr("[88880041]"));
  EXPECT_EQ(wrong.InitState(), 4);

  TFileVerMgnt& good = Make("A");
  good.Initialize();
  EXPECT_EQ(good.InitState(), 1);
  EXPECT_TRUE(good.CloudActive());
  EXPECT_NE(good.BackupClient(), nullptr);

  // Without a configured table the cloud is not active; the readiness check says so.
  std::ofstream(Install("B") + "M7/CloudConfig.xml") << kNoTables;
  // B is used because its rule file was just replaced; A keeps the one with tables. The login
  // still ends in state 1, so a good session alone does not make the cloud active.
  TFileVerMgnt& none = Make("B");
  none.Initialize();
  EXPECT_EQ(none.InitState(), 1);
  EXPECT_FALSE(none.CloudActive());
  std::string message;
  EXPECT_EQ(ErrorOf([&] { none.Lock(false, message); }), "当前云服务未生效！");
}

TEST_F(FileVerMgntTest, ADisabledAccountIsNotReady) {
  TFileVerMgnt& a = Make("A");
  Enable(a);
  std::string message;
  // The account remains registered after this. Both calls below must refuse because of its status,
  // not because the login fails.
  ASSERT_TRUE(a.UpdateUserStatus(false, "", "001", kPassword, message)) << message;
  EXPECT_EQ(ErrorOf([&] { a.Lock(false, message); }), "当前用户未开通云功能！");
  std::vector<std::string> newer, lines;
  EXPECT_EQ(ErrorOf([&] { a.CheckHaveNewData({"202401"}, newer, lines, nullptr, false); }), "当前用户未开通云功能！");
}

TEST_F(FileVerMgntTest, MachineIdsDifferPerInstallationAndAreKept) {
  TFileVerMgnt& a = Make("A");
  TFileVerMgnt& b = Make("B");
  // One stored id serves both installations through the common root. The install path appended to
  // it makes the two differ, which lets the cloud tell apart two copies on one computer.
  EXPECT_NE(a.MachineId(), b.MachineId());
  const std::string file = CloudMachineConfigFile();
  EXPECT_EQ(file, top_ + "/common/TavRin/Cloud/Config.ini");
  const std::string id = win::TIniFile(file).ReadString("System", "MachineID", "");
  ASSERT_EQ(id.size(), 38u);
  EXPECT_EQ(a.MachineId(), id + "_" + Install("A"));
  EXPECT_EQ(b.MachineId(), id + "_" + Install("B"));
  // A further manager must find the stored id and not write a new one; otherwise the installation
  // would look like another machine after each start.
  TFileVerMgnt& again = Make("A");
  EXPECT_EQ(again.MachineId(), a.MachineId());
  EXPECT_EQ(win::TIniFile(file).ReadString("System", "MachineID", ""), id);

  // The computer name: host and login name until one is saved.
  EXPECT_FALSE(a.ComputerName().empty());
  // The fallback name is only computed. It is not written to the file until SaveComputerName is
  // called.
  EXPECT_TRUE(win::TIniFile(file).ReadString("System", "ComputerName", "").empty());
  EXPECT_TRUE(a.SaveComputerName("前台电脑"));
  std::string name;
  Make("A").GetComputerName(name);
  EXPECT_EQ(name, "前台电脑");
}

TEST_F(FileVerMgntTest, OneLockCoversTheCompanyAndLeavesTheMessage) {
  TFileVerMgnt& a = Make("A");
  Enable(a);
  TFileVerMgnt& b = Make("B");
  std::string message = "unchanged";
  // B never enabled the account itself; A's registration of the same company is enough. Answer 1
  // means the lock was obtained, 2 that another machine holds it.
  EXPECT_EQ(b.Lock(false, message), 1);
  EXPECT_EQ(message, "unchanged");
  EXPECT_THAT(peer_->LastParams("sfs/lock"), HasSubstr("/dunlin/4400/"));
  // Another sub-system of the company asks for the same target.
  a.SetSubSysCode("M8");
  // The sub-system code does not enter the lock's target, so M8 in A is refused while B holds the
  // lock for M7. Passing true takes the lock over from the holder.
  EXPECT_EQ(a.Lock(false, message), 2);
  EXPECT_EQ(message, "unchanged");
  EXPECT_EQ(a.Lock(true, message), 1);
}

// ---- upload

TEST_F(FileVerMgntTest, UploadSendsChangedArchivesOnceAndRecordsTheirVersions) {
  SeedA();
  TFileVerMgnt& a = Make("A");
  Enable(a);
  Change(a, "cloud_t", "202401");
  Change(a, "cloud_t", "202402");
  Change(a, "kjywrxxb", "");
  std::vector<std::pair<std::string, int>> progress;
  a.SetOnProgress([&](const std::string& text, int, int position) { progress.emplace_back(text, position); });
  // Three changes give three archives: the two months and the base data, recorded with an empty
  // month and stored as "full".
  EXPECT_EQ(a.uploadData(nullptr), 3);
  EXPECT_EQ(Records("A"), 0);
  EXPECT_EQ(ServerVersions(a, {"202401", "202402", "full"}),
            (std::vector<std::string>{"202401|1", "202402|1", "full|1"}));
  EXPECT_EQ(LocalVersions("A"), (std::vector<std::string>{"202401|1|", "202402|1|", "full|1|"}));
  EXPECT_GT(a.MaxModifyFlag(), 0);
  EXPECT_EQ(LeftTemp("A"), 0);
  EXPECT_TRUE(std::any_of(progress.begin(), progress.end(),
                          [](const auto& p) { return p.first == "正在将数据备份到云端" && p.second == 50; }));

  // Each archive has a timing record with its month.
  const std::string timing = a.GetPackTimingText();
  // One record per archive, closed by a bar. The third field must be above zero, while the last
  // two may be 0 on a fast machine.
  EXPECT_THAT(timing, ::testing::MatchesRegex("(M7,(202401|202402|full),[1-9][0-9]*,[0-9]+,[0-9]+\\|){3}"));
  a.ResetRunReports();
  EXPECT_EQ(a.GetPackTimingText(), "");

  const int uploads = peer_->Calls("sfs/upload");
  // The change records are used up, so a second run finds nothing to send and makes no upload
  // request.
  EXPECT_EQ(a.uploadData(nullptr), 0);
  EXPECT_EQ(peer_->Calls("sfs/upload"), uploads);
}

TEST_F(FileVerMgntTest, AVersionOfZeroOrAFailedCommitFailsTheUpload) {
  SeedA();
  TFileVerMgnt& a = Make("A");
  Enable(a);
  Change(a, "cloud_t", "202401");
  // Taken after Change, so the pending record is part of the snapshot. If a failed upload dropped
  // it, the comparison would fail and the change would never be sent.
  const auto before = DbOf("A").All();
  peer_->Script("sfs/upload", 1, 0, "");
  EXPECT_THAT(ErrorOf([&] { a.uploadData(nullptr); }), HasSubstr("SyncDatas异常：生成的文件版本有错：0"));
  EXPECT_EQ(DbOf("A").All(), before);

  // The hook throws at the commit, when the archive has already been built. Versions and change
  // records must roll back together, or the month would pass for synchronised.
  a.CommitForTests = [] { throw ECloudDataError("提交M7时失败:disk full"); };
  EXPECT_EQ(ErrorOf([&] { a.uploadData(nullptr); }), "SyncDatas异常：提交M7时失败:disk full");
  EXPECT_EQ(DbOf("A").All(), before);
  EXPECT_EQ(LeftTemp("A"), 0);
}

TEST_F(FileVerMgntTest, ADroppedUploadLeavesEverythingAsItWas) {
  SeedA();
  TFileVerMgnt& a = Make("A");
  Enable(a);
  Change(a, "cloud_t", "202401");
  ASSERT_EQ(a.uploadData(nullptr), 1);
  // Changes a row after version 1 was stored, so the interrupted run has real content to send and
  // the cloud has an older copy to keep.
  DbOf("A").Exec("update cloud_t set mc = '改' where id = 1");
  Change(a, "cloud_t", "202401");
  const auto before = DbOf("A").All();
  peer_->DropUploadAfter(10, -1);
  EXPECT_THAT(ErrorOf([&] { a.uploadData(nullptr); }), HasSubstr("SyncDatas异常：同步到云端失败！"));
  EXPECT_THAT(a.LastUploadError(), ::testing::StartsWith("上传失败："));
  EXPECT_EQ(DbOf("A").All(), before);
  // The scripts are removed first, so the version read back comes from an undisturbed peer. It
  // must still be 1: a partial upload does not count as a new version.
  peer_->ClearScripts();
  EXPECT_EQ(ServerVersions(a, {"202401"}), (std::vector<std::string>{"202401|1"}));
  EXPECT_EQ(LeftTemp("A"), 0);
}


// ---- the check for newer versions

TEST_F(FileVerMgntTest, CheckHaveNewDataComparesTheListingWithTheLocalVersions) {
  SeedA();
  TFileVerMgnt& a = Make("A");
  Enable(a);
  Change(a, "cloud_t", "202401");
  Change(a, "cloud_t", "202402");
  ASSERT_EQ(a.uploadData(nullptr), 2);
  // A file of another sub-system in the same folder, and one whose code differs in case.
  const std::string other = top_ + "/other.pck";
  std::ofstream(other) << "x";
  TUploadFileResult up;
  std::string params;
  // Sent directly through the client, so no version row is written for them. The m8 file must not
  // count for M7 although it lies in the same folder, while "[M7]" must count although its case
  // differs.
  ASSERT_TRUE(a.BackupClient()->UploadFile("/def/4400/dunlin/1001/202402/[m8][tvdata].pck", other, up, params));
  ASSERT_TRUE(a.BackupClient()->UploadFile("/def/4400/dunlin/1001/202403/[M7][tvdata].pck", other, up, params));

  TFileVerMgnt& b = Make("B");
  b.EnsureVersionRecord("202402");  // registered, never synchronised
  const int listings = peer_->Calls("sfs/listSubDirtAndFile");
  std::vector<std::string> newer, lines, first;
  // Against B's versions: 202401 has no row, so -1 is below the server's 1 and the month is newer;
  // 202402 was registered with 2147483647, so it is not; 202403 again has no row.
  EXPECT_TRUE(b.CheckHaveNewData({"202401", "202402", "202403"}, newer, lines, &first, false));
  EXPECT_EQ(peer_->Calls("sfs/listSubDirtAndFile"), listings + 1);
  EXPECT_EQ(lines.size(), 3u);  // the other sub-system's file is not counted
  // No version row (-1) is older than the server's; 2147483647 is newer than any.
  EXPECT_EQ(newer, (std::vector<std::string>{"202401", "202403"}));
  EXPECT_TRUE(first.empty());
  EXPECT_EQ(b.ServerArchives().Count(), 3);

  // With the last argument true, a month that is registered but was never synchronised is reported
  // too. It then appears in both lists, which is how a caller can tell a first synchronisation
  // from an ordinary update.
  EXPECT_TRUE(b.CheckHaveNewData({"202401", "202402", "202403"}, newer, lines, &first, true));
  EXPECT_EQ(newer, (std::vector<std::string>{"202401", "202402", "202403"}));
  EXPECT_EQ(first, (std::vector<std::string>{"202402"}));

  // A's own versions are current.
  EXPECT_FALSE(a.CheckHaveNewData({"202401", "202402"}, newer, lines, nullptr, false));
}

// ---- conflicts

class ConflictTest : public FileVerMgntTest {
 protected:
  // A synchronised 202401 and the base data; B then uploaded both (its own rows of X);
  // A changed both again.
  void SetUp() override {
    // The base fixture must be ready first, because Make needs the peer, the folders and the rule
    // files.
    FileVerMgntTest::SetUp();
    SeedA();
    SeedB();
    a_ = &Make("A");
    Enable(*a_);
    Change(*a_, "cloud_t", "202401");
    Change(*a_, "kjywrxxb", "");
    ASSERT_EQ(a_->uploadData(nullptr), 2);
    b_ = &Make("B");
    DbOf("B").Exec("insert into KJYWRXXB (DJXH, KJYWRBM, KJYWRMC) values ('1001', '91X', '甲公司B')");
    // Id 40 keeps clear of B's own ids 1 and 7.
    DbOf("B").Exec("insert into cloud_t values (40, '91X', '202401', 'B的一月', 7.5, X'0102')");
    Change(*b_, "cloud_t", "202401");
    Change(*b_, "kjywrxxb", "");
    // Names both months as "keep local", so B's upload overwrites A's version 1 without a
    // question. The cloud is then at version 2 while A still has 1 and, after the changes below,
    // pending records: that pair is what makes a conflict.
    b_->SetConverData({"202401", "full"}, {});
    ASSERT_EQ(b_->uploadData(nullptr), 2);
    DbOf("A").Exec("update cloud_t set mc = 'A改' where id = 1");
    DbOf("A").Exec("update KJYWRXXB set KJYWRMC = '甲公司A' where KJYWRBM = '91X'");
    Change(*a_, "cloud_t", "202401");
    Change(*a_, "kjywrxxb", "");
  }
  std::vector<std::string> XRows(const std::string& name) {
    return DbOf(name).Table("cloud_t", "nsrsbh = '91X'", {"id"});
  }
  std::vector<std::string> XCompany(const std::string& name) {
    return DbOf(name).Rows("select KJYWRMC from KJYWRXXB where KJYWRBM = '91X'");
  }
  TFileVerMgnt* a_ = nullptr;
  TFileVerMgnt* b_ = nullptr;
};

TEST_F(ConflictTest, TheHandlerIsCalledOnceAndItsDecisionsAskNothing) {
  std::vector<std::vector<std::string>> calls;
  const int uploads = peer_->Calls("sfs/upload");
  // The handler gets all conflicting months in a single call and answers by setting the decisions
  // on the manager from inside it. The upload then goes on with them, so no message box is shown.
  EXPECT_EQ(a_->uploadData([&](const std::string& code, const std::vector<std::string>& months, bool&) {
    EXPECT_EQ(code, "M7");
    calls.push_back(months);
    a_->SetConverData({"202401", "full"}, {});
  }),
            2);
  EXPECT_EQ(calls, (std::vector<std::vector<std::string>>{{"202401", "full"}}));
  EXPECT_TRUE(recorder_->asked.empty());
  EXPECT_EQ(peer_->Calls("sfs/upload"), uploads + 2);
  // Version 3 follows B's 2: A's copy was stored on top of the newer one and not refused.
  EXPECT_EQ(ServerVersions(*a_, {"202401", "full"}), (std::vector<std::string>{"202401|3", "full|3"}));
  EXPECT_EQ(XCompany("A"), (std::vector<std::string>{"甲公司A|"}));

  // With every decision given beforehand the handler is not called either.
  Change(*a_, "cloud_t", "202401");
  DbOf("A").Exec("update cloud_t set mc = 'A再改' where id = 1");
  // B stores another 202401 first, so A is behind again and really has a conflict that the
  // decision given in advance must settle.
  b_->SetConverData({"202401"}, {});
  Change(*b_, "cloud_t", "202401");
  ASSERT_EQ(b_->uploadData(nullptr), 1);
  a_->SetConverData({"202401"}, {});
  calls.clear();
  EXPECT_EQ(a_->uploadData([&](const std::string&, const std::vector<std::string>& m, bool&) { calls.push_back(m); }),
            1);
  EXPECT_TRUE(calls.empty());
}

TEST_F(ConflictTest, OneQuestionPerMonthYesKeepsLocalNoTakesTheCloud) {
  // Used up in the order of the questions: Yes for 202401, No for the base data.
  recorder_->answers = {brantle::TMsgAnswer::Yes, brantle::TMsgAnswer::No};
  const auto aRowsBefore = XRows("A");
  // The result counts months synchronised in either direction: one was uploaded and the other
  // taken from the cloud.
  EXPECT_EQ(a_->uploadData(nullptr), 2);
  ASSERT_EQ(recorder_->asked.size(), 2u);
  EXPECT_EQ(recorder_->asked[0],
            "发现您的202401数据与云端数据冲突，需要复盖云端数据吗？\r\n点是为复盖云端，点否为复盖本地！");
  EXPECT_EQ(recorder_->asked[1],
            "发现您的基础数据与云端数据冲突，需要复盖云端数据吗？\r\n点是为复盖云端，点否为复盖本地！");
  EXPECT_EQ(recorder_->captions[0], "注意");
  EXPECT_TRUE(recorder_->styles[0].warning);
  EXPECT_EQ(recorder_->styles[0].defaultButton, 2);
  EXPECT_TRUE(recorder_->styles[0].topmost);
  // Yes: A's rows stay and overwrite the cloud copy; No: B's base data came into A.
  EXPECT_EQ(XRows("A"), aRowsBefore);
  EXPECT_EQ(XCompany("A"), (std::vector<std::string>{"甲公司B|"}));
  // Only the month answered with Yes got a new version, from 2 to 3. The base data stays at 2, and
  // A now records that same 2 as its own.
  EXPECT_EQ(ServerVersions(*a_, {"202401", "full"}), (std::vector<std::string>{"202401|3", "full|2"}));
  EXPECT_EQ(LocalVersions("A"), (std::vector<std::string>{"202401|3|", "full|2|"}));
  EXPECT_EQ(Records("A"), 0);
  EXPECT_EQ(LeftTemp("A"), 0);
}

TEST_F(ConflictTest, CancelAnswersZeroAndChangesNothing) {
  recorder_->answers = {brantle::TMsgAnswer::Cancel};
  const auto before = DbOf("A").All();
  const auto cloud = ServerVersions(*a_, {"202401", "full"});
  const int uploads = peer_->Calls("sfs/upload");
  // Two months are in conflict, but the first Cancel ends the run: one question, no upload and a
  // result of 0 without an exception. A handler that sets cancel, further down, ends in an error
  // instead.
  EXPECT_EQ(a_->uploadData(nullptr), 0);
  EXPECT_EQ(recorder_->asked.size(), 1u);
  EXPECT_EQ(DbOf("A").All(), before);
  EXPECT_EQ(peer_->Calls("sfs/upload"), uploads);
  EXPECT_EQ(ServerVersions(*a_, {"202401", "full"}), cloud);
  EXPECT_EQ(LeftTemp("A"), 0);

  // A handler that cancels.
  EXPECT_EQ(ErrorOf([&] {
              a_->uploadData([](const std::string&, const std::vector<std::string>&, bool& cancel) { cancel = true; });
            }),
            "用户取消操作！");
  EXPECT_EQ(DbOf("A").All(), before);
}

// ---- download

TEST_F(FileVerMgntTest, DownloadTakesTheCompanysMonthsIntoAnotherInstallation) {
  SeedA();
  SeedB();
  TFileVerMgnt& a = Make("A");
  Enable(a);
  Change(a, "cloud_t", "202401");
  Change(a, "cloud_t", "202402");
  Change(a, "kjywrxxb", "");
  ASSERT_EQ(a.uploadData(nullptr), 3);

  TFileVerMgnt& b = Make("B");
  // Leaves a pending change in B for a month about to be downloaded. An explicit download takes
  // the cloud copy all the same and clears the record.
  Change(b, "cloud_t", "202401");
  // Both snapshots hold rows of companies other than X. A restore replaces rows by the rule's
  // filter, so these must come out unchanged, ids included.
  const auto bOthers = DbOf("B").Table("cloud_t", "nsrsbh <> '91X'");
  const auto bCompanies = DbOf("B").Table("kjywrxxb", "kjywrbm <> '91X'");
  const std::vector<std::string> months = {"202401", "202402", "full"};
  std::vector<std::string> newer, lines;
  // The check comes before each download in these tests, because it fills the manager's list of
  // server archives.
  ASSERT_TRUE(b.CheckHaveNewData(months, newer, lines, nullptr, false));
  EXPECT_EQ(b.DownloadDatas(months, nullptr), 3);
  EXPECT_EQ(DbOf("B").Table("cloud_t", "nsrsbh = '91X'", {"id"}), DbOf("A").Table("cloud_t", "nsrsbh = '91X'", {"id"}));
  EXPECT_EQ(DbOf("B").Rows("select DJXH, KJYWRBM, KJYWRMC from KJYWRXXB where KJYWRBM = '91X'"),
            DbOf("A").Rows("select DJXH, KJYWRBM, KJYWRMC from KJYWRXXB where KJYWRBM = '91X'"));
  EXPECT_EQ(DbOf("B").Table("cloud_t", "nsrsbh <> '91X'"), bOthers);
  EXPECT_EQ(DbOf("B").Table("kjywrxxb", "kjywrbm <> '91X'"), bCompanies);
  EXPECT_EQ(LocalVersions("B"), (std::vector<std::string>{"202401|1|", "202402|1|", "full|1|"}));
  EXPECT_EQ(Records("B"), 0);
  EXPECT_EQ(LeftTemp("B"), 0);
  // Nothing was uploaded by the download.
  EXPECT_EQ(ServerVersions(b, months), (std::vector<std::string>{"202401|1", "202402|1", "full|1"}));
  // The synchronisation of mode 2 does nothing.
  EXPECT_EQ(b.RestoreDatasMode(months, nullptr, 2), 0);
}

// An account of its own name: its uploads are listed for another installation of the company.
TEST_F(FileVerMgntTest, UploadsOfANamedAccountAreListedElsewhere) {
  SeedA();
  TFileVerMgnt& a = Make("A");
  a.SetAccount("acme");
  std::string message;
  ASSERT_TRUE(a.UpdateUserStatus(true, kMobile, "acme", kPassword, message)) << message;
  Change(a, "cloud_t", "202401");
  ASSERT_EQ(a.uploadData(nullptr), 1);

  // B uses the same account name without registering it. It sees the file only if A's upload was
  // stored under the company and not in a place private to A.
  TFileVerMgnt& b = Make("B");
  b.SetAccount("acme");
  std::vector<std::string> newer, lines;
  ASSERT_TRUE(b.CheckHaveNewData({"202401"}, newer, lines, nullptr, false));
  EXPECT_EQ(newer, std::vector<std::string>{"202401"});
}

TEST_F(FileVerMgntTest, ADroppedDownloadLeavesTheDatabaseAsItWas) {
  SeedA();
  SeedB();
  TFileVerMgnt& a = Make("A");
  Enable(a);
  Change(a, "cloud_t", "202401");
  Change(a, "kjywrxxb", "");
  ASSERT_EQ(a.uploadData(nullptr), 2);
  TFileVerMgnt& b = Make("B");
  Change(b, "cloud_t", "202401");
  std::vector<std::string> newer, lines;
  ASSERT_TRUE(b.CheckHaveNewData({"202401", "full"}, newer, lines, nullptr, false));
  // The snapshot includes B's pending change to 202401, which must survive the broken download.
  const auto before = DbOf("B").All();
  peer_->DropDownloadAfter(10, -1);
  // The exception carries the prefix of the failed operation; the cause of the transfer error is
  // kept apart in LastDownloadError.
  EXPECT_THAT(ErrorOf([&] { b.DownloadDatas({"202401", "full"}, nullptr); }), ::testing::StartsWith("RestoreDatas异常："));
  EXPECT_THAT(b.LastDownloadError(), HasSubstr("下载失败！"));
  EXPECT_EQ(DbOf("B").All(), before);
  EXPECT_EQ(LeftTemp("B"), 0);
}

TEST_F(FileVerMgntTest, ADownloadKilledHalfWayLeavesEveryOriginalRow) {
  SeedA();
  SeedB();
  TFileVerMgnt& a = Make("A");
  Enable(a);
  // Adds one row of X in 202401 for each of the four existing rows, so the month grows from 2 to
  // 6. The kill at the second restored row then falls in the middle of the restore.
  DbOf("A").Exec("insert into cloud_t (nsrsbh, kjny, mc) select '91X', '202401', 'r' || id from cloud_t");
  Change(a, "cloud_t", "202401");
  ASSERT_EQ(a.uploadData(nullptr), 1);
  // Without this the tables created in the child would be missing from the snapshot and the
  // comparison would fail.
  Make("B");  // the bookkeeping tables
  const auto before = DbOf("B").All();
  // The manager goes first, then its database. An open SQLite connection must not be carried
  // across fork, so B's file is closed here and opened anew in the child.
  managers_.pop_back();
  dbs_.erase("B");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    TFileVerMgnt& b = Make("B");
    // SIGKILL cannot be caught, so no destructor or rollback code runs in the child. Only the
    // database's own recovery can bring back the original rows.
    b.Engine().AfterRestoreRowForTests = [](int64_t rows) {
      if (rows >= 2) kill(getpid(), SIGKILL);
    };
    std::vector<std::string> newer, lines;
    // An exception must not leave this block, or the child would go on as a second copy of the
    // test run.
    try {
      b.CheckHaveNewData({"202401"}, newer, lines, nullptr, false);
      b.DownloadDatas({"202401"}, nullptr);
    } catch (...) {
    }
    // Reached only if the kill did not happen, in which case the WIFSIGNALED check fails. _exit
    // skips the normal shutdown, so the child does not run TearDown and delete the folder the
    // parent still needs.
    _exit(3);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGKILL);
  // The map entry was erased, so this opens the file again, and that is when an unfinished
  // transaction is undone.
  EXPECT_EQ(DbOf("B").All(), before);
}

// ---- accounts

TEST_F(FileVerMgntTest, UpdateAndQueryUserStatus) {
  TFileVerMgnt& a = Make("A");
  Enable(a);
  // Enabling leaves its result in three places: the status and the djxh in the shared store, and a
  // flag per company in the installation's UserConfig.ini.
  EXPECT_EQ(PubDataStore().GetCachedStatus(kX), TUserStatus::usEnabled);
  EXPECT_EQ(PubDataStore().GetCachedDjxh(kX), kXDjxh);
  const std::string userConfig = Install("A") + "AppComs/Main/UserConfig.ini";
  EXPECT_TRUE(win::TIniFile(userConfig).ReadBool("TavrinCloud", kX, false));
  // Enabling again from a manager without a session: already registered is tolerated.
  PubDataStore().ResetForTests();
  std::string message;
  EXPECT_TRUE(Make("A").UpdateUserStatus(true, kMobile, "001", kPassword, message)) << message;

  // From the cache, without a request.
  const int queries = peer_->Calls("sfs/obtainUserStatus");
  // A new manager without a session, so a true answer with an unchanged request count can only
  // come from the shared store.
  TFileVerMgnt& q = Make("A");
  EXPECT_TRUE(q.QueryUserStatus());
  EXPECT_TRUE(q.Registered());
  EXPECT_EQ(peer_->Calls("sfs/obtainUserStatus"), queries);
  std::ifstream log(CloudLogFileName());
  const std::string text((std::istreambuf_iterator<char>(log)), {});
  EXPECT_THAT(text, HasSubstr(kX + "从缓存中获取状态成功usEnabled"));
  // Without a cache entry the status is asked for once.
  PubDataStore().ResetForTests();
  EXPECT_TRUE(Make("A").QueryUserStatus());
  EXPECT_EQ(peer_->Calls("sfs/obtainUserStatus"), queries + 1);

  // Disabling a user the login did not find sends nothing.
  TFileVerMgnt& missing = Make("A", "91NEW", "2001");
  EXPECT_THAT(ErrorOf([&] { missing.Initialize(); }), ::testing::StartsWith("[88880006]"));
  // Counted after the failed Initialize, whose own login must not be mistaken for a request of the
  // update.
  const int updates = peer_->Calls("sfs/updateUserExtInfo"), logins = peer_->Calls("sfs/login");
  EXPECT_FALSE(missing.UpdateUserStatus(false, "", "001", kPassword, message));
  EXPECT_EQ(peer_->Calls("sfs/updateUserExtInfo"), updates);
  EXPECT_EQ(peer_->Calls("sfs/login"), logins);
}

TEST_F(FileVerMgntTest, PasswordChangesReachTheManagerAndTheSession) {
  TFileVerMgnt& a = Make("A");
  Enable(a);
  a.Initialize();
  std::string message;
  ASSERT_TRUE(a.updatePwd("001", kPassword, "second-pw", message)) << message;
  EXPECT_EQ(a.Password(), "second-pw");
  // The open session keeps its own copy of the password. If only the manager's were changed, the
  // next login of the session would use the old one.
  EXPECT_EQ(a.BackupClient()->Password(), "second-pw");
  std::string mid = a.MachineId(), extra, params;
  EXPECT_EQ(a.Lock(false, message), 1);  // the session logs in again with the new password

  ASSERT_TRUE(a.getValidCode("001", message)) << message;
  // The key joins area, account, nsrsbh and djxh with dollar signs, here ending in
  // "4400$001$91X$1001", so a code is tied to one account of one company.
  const std::string code = peer_->LastValidCode("znbf2$" + kArea + "$001$" + kX + "$" + kXDjxh);
  ASSERT_FALSE(code.empty());
  ASSERT_TRUE(a.resetPwd("001", code, "third-pw", message)) << message;
  EXPECT_EQ(a.Password(), "third-pw");
  // Clears the shared store, so the fresh manager has to prove the reset password by a real login.
  PubDataStore().ResetForTests();
  TFileVerMgnt& fresh = Make("A");
  fresh.SetPassword("third-pw");
  fresh.Initialize();
  EXPECT_EQ(fresh.InitState(), 1);
  EXPECT_EQ(fresh.GetCloudDjxh(), kXDjxh);
}


TEST_F(FileVerMgntTest, SynchronisingAMonthTakesTheCloudCopyWhenToldSo) {
  SeedA();
  TFileVerMgnt& a = Make("A");
  Enable(a);
  Change(a, "cloud_t", "202401");
  ASSERT_EQ(a.uploadData(nullptr), 1);
  TFileVerMgnt& b = Make("B");
  // B has its own row for the month and a pending change, but no version row, so this is a
  // conflict that would normally raise a question.
  DbOf("B").Exec("insert into cloud_t values (40, '91X', '202401', 'B的一月', 7.5, NULL)");
  Change(b, "cloud_t", "202401");
  std::vector<std::string> newer, lines;
  ASSERT_TRUE(b.CheckHaveNewData({"202401"}, newer, lines, nullptr, false));
  // The second list names months where the cloud copy wins, the first those where local data wins.
  // With the decision given, B's row 40 is replaced, nothing is uploaded and no question appears.
  b.SetConverData({}, {"202401"});
  const int uploads = peer_->Calls("sfs/upload");
  EXPECT_EQ(b.RestoreDatas({"202401"}, nullptr), 1);
  EXPECT_TRUE(recorder_->asked.empty());
  const std::string month = "nsrsbh = '91X' and kjny = '202401'";
  EXPECT_EQ(DbOf("B").Table("cloud_t", month, {"id"}), DbOf("A").Table("cloud_t", month, {"id"}));
  EXPECT_EQ(peer_->Calls("sfs/upload"), uploads);
  EXPECT_EQ(LocalVersions("B"), (std::vector<std::string>{"202401|1|"}));
  EXPECT_EQ(Records("B"), 0);
  EXPECT_EQ(LeftTemp("B"), 0);
}

TEST_F(FileVerMgntTest, AnArchiveEntryAboveTheLimitRefusesTheDownload) {
  SeedA();
  TFileVerMgnt& a = Make("A");
  Enable(a);
  Change(a, "cloud_t", "202401");
  ASSERT_EQ(a.uploadData(nullptr), 1);
  TFileVerMgnt& b = Make("B");
  std::vector<std::string> newer, lines;
  ASSERT_TRUE(b.CheckHaveNewData({"202401"}, newer, lines, nullptr, false));
  // Written to A although B downloads, because Make has set the install directory back to A. The
  // error text must quote the configured 20, which shows that the setting was read.
  std::ofstream(Install("A") + "SysConfig.ini") << "[Cloud]\nMaxEntryBytes=20\n";
  const auto before = DbOf("B").All();
  EXPECT_THAT(ErrorOf([&] { b.DownloadDatas({"202401"}, nullptr); }),
              ::testing::AllOf(::testing::StartsWith("RestoreDatas异常：解压失败："), HasSubstr("超过大小限制20")));
  // The archive is refused before a row is replaced, so B's tables are unchanged and the
  // downloaded temporary files are removed too.
  EXPECT_EQ(DbOf("B").All(), before);
  EXPECT_EQ(LeftTemp("B"), 0);
}

}  // namespace
}  // namespace corvell::cloud
