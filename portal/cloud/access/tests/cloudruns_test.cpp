// The backup and restore runs of the cloud workflow over the registry of company instances
// and their file-version managers, against the simulated cloud with the built cloud library.
// Two installation folders (A and B, each with its own keyed databases, machine and common
// folder) hold company 91X in sub-systems "M7" and "M8"; each sub-system has the test data
// library (local business months from its control file, every call recorded). Scripted
// dialogs, recorded message boxes, a recording progress ring and an injected clock.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "access/clouddataaccess.h"
#include "access/clouddialogs.h"
#include "access/cloudperiods.h"
#include "access/cloudsettings.h"
#include "access/modifystate.h"
#include "access/testing/recordingring.h"
#include "access/testing/scripteddialogs.h"
#include "brantle/dbconnection.h"
#include "brantle/frame.h"
#include "brantle/msgbox.h"
#include "brantle/paramstr.h"
#include "brantle/records.h"
#include "brantle/wendlow.h"
#include "client/cloudbackup.h"
#include "cloud/peer.h"
#include "data/cloudlog.h"
#include "forms/progressring.h"
#include "inf/cloudinf.h"
#include "sync/filevermgnt.h"
#include "testing/cloudtestbed.h"
#include "win/ini.h"
#include "win/paths.h"

namespace corvell::cloud {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using testbed::ReadAll;
using testbed::TBoxRecorder;
using testing::TDialogKind;
using testing::TRingRecorder;
using testing::TScriptedCloudDialogs;

const std::string kPassword = "Pw-Runs-4417";
const std::string kMobile = "13800000000";

std::string Rules(const std::string& connectName) {
  return R"xml(<?xml version="1.0" encoding="UTF-8"?>
<CloudConfig ExportPath="CloudExport\" ConnectName=")xml" +
         connectName + R"xml(" MakeDataDll="DataLib.dll">
  <ExportConfig PackFileName="TVData">
    <Table TableName="KJYWRXXB">
      <DataExpRule><Rule PackName="tvdata" Filter="kjywrbm = '@nsrsbh'" RestoreFilter="kjywrbm = '@nsrsbh'"/></DataExpRule>
    </Table>
    <Table TableName="cloud_t">
      <Fields><Field FieldName="id" IptType="4" IsKeyField="1"/></Fields>
      <DataExpRule><Rule BusinessMonth="kjny" PackName="tvdata" Filter="nsrsbh = '@nsrsbh' and kjny = '@kjny'"/></DataExpRule>
    </Table>
  </ExportConfig>
</CloudConfig>
)xml";
}

class CloudRunsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    top_ = testbed::MakeTempFolder("cloudruns");
    ASSERT_FALSE(top_.empty());
    peer_ = testbed::StartCloudPeer(top_ + "/peer");
    for (const std::string name : {"A", "B"}) {
      const std::string install = Install(name);
      testbed::MakeInstallFolders(install, {"M7", "M8"});
      std::ofstream(install + "M7/CloudConfig.xml") << Rules("DunlinMainCon");
      std::ofstream(install + "M8/CloudConfig.xml") << Rules("EightCon");
      for (const char* sub : {"M7", "M8"}) fs::copy_file(CORVELL_TEST_DATALIB, install + sub + "/DataLib.so");
      std::ofstream(install + "AppModules/DUNLIN/Common/Sorrel.ini")
          << "[Config]\nDBFile_EightCon=AppModules/DUNLIN/Data/eight.db\n";
      testbed::UseCloudPeer(install, *peer_);
    }
    testbed::SetFrameSubSystems({"M7", "M8"});
    testbed::SetTestCompany("91X", "1001", "甲公司", "440300");
    dialogs_ = std::make_shared<TScriptedCloudDialogs>();
    SetCloudDialogs(dialogs_);
    boxes_ = std::make_shared<TBoxRecorder>();
    oldBoxes_ = brantle::SetMsgBoxPresenter(boxes_);
    ring_ = testing::InstallRecordingRing();
    CloudBackupCommon().SetTicksForTests([this] { return ticks_; });
    Use("A");
    // Company 91X's cloud account, enabled.
    testbed::TTestAccount account;
    account.password = kPassword;
    account.mobile = kMobile;
    testbed::RegisterCloudAccount(account);
    if (HasFatalFailure()) return;
    Use("A");
  }

  void TearDown() override {
    Access().ResetForTests();
    SetCloudDialogs(nullptr);
    testing::RemoveRecordingRing();
    brantle::SetMsgBoxPresenter(oldBoxes_);
    testbed::ResetCloudWorld();
    peer_.reset();
    testbed::RemoveFolder(top_);
  }

  static TCloudDataAccess& Access() { return CloudDataAccess(); }
  std::string Install(const std::string& name) const { return top_ + "/" + name + "/"; }

  // Switches to an installation: a fresh registry, connections and session, its own folders;
  // the tables are made on first use.
  void Use(const std::string& name) {
    Access().ResetForTests();
    ResetCloudInfForTests();
    brantle::db::CloseDBConnections();
    PubDataStore().ResetForTests();
    win::SetInstallDir(Install(name));
    win::SetCommonRoot(top_ + "/common-" + name + "/");
    ResetCloudLogForTests();
    brantle::ClearWendlowReports();
    SetCloudEnableCheck([](const std::string&) { return true; });
    SetSubAppPreparer([](const std::string&) { return false; });
    InstallRememberedAccountProvider();
    Access().SetClock({[this] { return ticks_; }, [this] { return month_; }});
    for (const char* con : {"DunlinMainCon", "EightCon"}) {
      std::string msg;
      brantle::db::TDBConnection* c = brantle::db::GetDBConnection(con, msg);
      ASSERT_NE(c, nullptr) << msg;
      ASSERT_TRUE(c->DB().Execute("create table if not exists KJYWRXXB (DJXH TEXT, KJYWRBM TEXT, KJYWRMC TEXT)"));
      ASSERT_TRUE(c->DB().Execute(
          "create table if not exists cloud_t (id INTEGER PRIMARY KEY, nsrsbh TEXT, kjny TEXT, mc TEXT)"));
    }
    current_ = name;
  }
  brantle::db::TDBConnection& Db(const std::string& con) {
    std::string msg;
    brantle::db::TDBConnection* c = brantle::db::GetDBConnection(con, msg);
    EXPECT_NE(c, nullptr) << msg;
    return *c;
  }
  void Exec(const std::string& con, const std::string& sql) {
    ASSERT_TRUE(Db(con).DB().Execute(sql)) << sql << Db(con).DB().LastError();
  }
  std::vector<std::string> Rows(const std::string& con, const std::string& select) {
    brantle::db::Result r;
    EXPECT_TRUE(Db(con).DB().Query(select, {}, r)) << select << Db(con).DB().LastError();
    std::vector<std::string> out;
    for (const auto& row : r.rows) {
      std::string line;
      for (const auto& v : row) line += brantle::db::ToText(v) + "|";
      out.push_back(line);
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  // Company 91X's rows of both tables of a connection (without the renumbered keys).
  std::vector<std::string> CompanyRows(const std::string& con) {
    std::vector<std::string> out = Rows(con, "select DJXH, KJYWRBM, KJYWRMC from KJYWRXXB where KJYWRBM = '91X'");
    for (const std::string& r : Rows(con, "select nsrsbh, kjny, mc from cloud_t where nsrsbh = '91X'"))
      out.push_back(r);
    return out;
  }
  // Company 91X's data of A: the base row and the months, in both sub-systems.
  void Seed(const std::vector<std::string>& months) {
    for (const char* con : {"DunlinMainCon", "EightCon"}) {
      Exec(con, "insert into KJYWRXXB values ('1001', '91X', '甲公司')");
      int id = 1;
      for (const std::string& m : months)
        Exec(con, "insert into cloud_t values (" + std::to_string(id++) + ", '91X', '" + m + "', '" + con + m + "')");
    }
  }
  // The local business months the data library of a sub-system reports, and its options.
  void Months(const std::string& sub, const std::string& months, const std::string& more = "") {
    std::ofstream(Install(current_) + sub + "/datalib.ctl") << "months=" << months << "\n" << more;
  }
  void BothMonths(const std::string& months) {
    Months("M7", months);
    Months("M8", months);
  }
  std::string Calls(const std::string& sub) const { return ReadAll(Install(current_) + sub + "/datalib.calls"); }

  bool Login() {
    Access().SetAccount("001", kPassword);
    bool notRegistered = false;
    std::string msg;
    const bool ok = Access().CloudIsActive(notRegistered, msg, false, 0);
    return ok && !notRegistered;
  }
  TCloudInfEntry* Entry(const std::string& sub) { return CloudInfRegistry().Find("91X_" + sub); }
  void Change(const std::string& sub, const std::string& table, const std::string& month) {
    TCloudInfEntry* e = Entry(sub);
    ASSERT_NE(e, nullptr);
    e->Obj->AppendModifyRecord(table, "1001", "91X", "", "", "", month, "");
  }
  // The cloud's versions of periods of a sub-system, "period|version".
  std::vector<std::string> CloudVersions(const std::string& sub, const std::vector<std::string>& periods) {
    TCloudInfEntry* e = Entry(sub);
    EXPECT_NE(e, nullptr);
    if (!e) return {};
    std::vector<std::string> newer, lines;
    e->Mgnt->CheckHaveNewData(periods, newer, lines, nullptr, false);
    std::vector<std::string> out;
    for (const std::string& l : lines) {
      const size_t a = l.find('|'), b = l.find('|', a + 1), c = l.find('|', b + 1);
      out.push_back(l.substr(0, a) + "|" + l.substr(b + 1, c - b - 1));
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  std::string Log() const { return ReadAll(CloudLogFileName()); }
  // The values of an event's parameters, one list per event sent.
  std::vector<std::vector<std::string>> Events(const std::string& event) const {
    return testbed::EventValues(event);
  }
  std::vector<bool> CheckedOf(const TRestoreInfoList& rows) {
    std::vector<bool> out;
    for (const auto& r : rows) out.push_back(r.checked);
    return out;
  }
  static std::vector<std::string> RowsText(const TRestoreInfoList& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r.period + ":" + std::to_string(r.status) + (r.time.empty() ? "" : "+"));
    return out;
  }

  std::string top_, current_;
  std::uint64_t ticks_ = 10'000'000;
  std::string month_ = "202403";
  std::unique_ptr<sim::cloud::TCloudPeer> peer_;
  std::shared_ptr<TScriptedCloudDialogs> dialogs_;
  std::shared_ptr<TBoxRecorder> boxes_;
  std::shared_ptr<brantle::IMsgBoxPresenter> oldBoxes_;
  std::shared_ptr<TRingRecorder> ring_;
};

// ---- A's first backup, then B's first restore after its login

TEST_F(CloudRunsTest, FirstBackupThenFirstRestoreOnAnotherInstallation) {
  Seed({"202401", "202402"});
  BothMonths("202401,202402");
  ASSERT_TRUE(Login());
  dialogs_->backupScopeAnswers = {TBackupScope::Last12Months};
  Access().CloudBackupDatas(true);
  EXPECT_EQ(dialogs_->CallsOf(TDialogKind::BackupScope).size(), 1u);
  EXPECT_TRUE(boxes_->shown.empty()) << boxes_->shown.front();
  EXPECT_THAT(Log(), HasSubstr("外部检测到是首次备份操作，但发现当前库非空库，所以需要弹出选择框！"));
  EXPECT_THAT(Log(), HasSubstr("[91X]首次备份，选择备份近12个月数据。"));
  EXPECT_THAT(Calls("M7"), HasSubstr("GetDataBusinessMonths|1001|91X|13"));
  EXPECT_THAT(Calls("M7"), HasSubstr("InitTvCloudBackup|1001|91X|202401|202401"));
  // One archive per period and the base data, in both sub-systems.
  for (const char* sub : {"M7", "M8"})
    EXPECT_EQ(CloudVersions(sub, {"202401", "202402", "202403", "full"}),
              (std::vector<std::string>{"202401|1", "202402|1", "full|1"}))
        << sub;
  // The modify-state buffer of the company.
  win::TIniFile buffer(CloudBufferFile());
  EXPECT_NE(buffer.ReadString("SH_91X", "MAXID", ""), "");
  EXPECT_THAT(buffer.ReadString("SH_91X", "VERS", ""), HasSubstr("M7="));
  // The ring rose and was hidden at the end.
  ASSERT_FALSE(ring_->percents.empty());
  EXPECT_TRUE(std::is_sorted(ring_->percents.begin(), ring_->percents.end()));
  EXPECT_GT(ring_->percents.back(), ring_->percents.front());
  EXPECT_FALSE(ring_->visible);
  EXPECT_TRUE(ring_->caption);
  // The first backup's caption follows the period.
  auto shown = [this](const std::string& caption) {
    return std::any_of(ring_->captions.begin(), ring_->captions.end(),
                       [&](const std::string& c) { return c.rfind(caption, 0) == 0; });
  };
  EXPECT_TRUE(shown("正在备份2024年01月的数据，请稍候…"));
  EXPECT_TRUE(shown("正在备份基础数据，请稍候…"));
  const std::vector<std::string> aRows7 = CompanyRows("DunlinMainCon"), aRows8 = CompanyRows("EightCon");

  // B: no local data, no version rows.
  Use("B");
  BothMonths("");
  ASSERT_TRUE(Login());
  ring_->percents.clear();
  dialogs_->ClearCalls();
  dialogs_->restoreQuestionAnswers = {true};
  Access().RestoreNewerData(false);
  EXPECT_THAT(Log(), HasSubstr("检查库中的版本信息，isFirst=1"));
  EXPECT_THAT(Log(), HasSubstr("当前为首次数据还原：先备份本地有但服务端没有的月数据"));
  const auto questions = dialogs_->CallsOf(TDialogKind::RestoreQuestion);
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0].from, "202401");
  EXPECT_EQ(questions[0].to, "202402");
  EXPECT_TRUE(boxes_->shown.empty()) << boxes_->shown.front();
  EXPECT_TRUE(boxes_->asked.empty());
  EXPECT_EQ(CompanyRows("DunlinMainCon"), aRows7);
  EXPECT_EQ(CompanyRows("EightCon"), aRows8);
  EXPECT_THAT(Calls("M7"), HasSubstr("OnDealEvent|1|"));
  EXPECT_THAT(Calls("M7"), HasSubstr("OnDealEvent|2|"));
  EXPECT_THAT(Log(), HasSubstr("子系统[M7]数据[202401]还原返回"));
  win::TIniFile bBuffer(CloudBufferFile());
  EXPECT_NE(bBuffer.ReadString("SH_91X", "MAXID", ""), "");
  EXPECT_FALSE(ring_->visible);
  EXPECT_THAT(Log(), Not(HasSubstr(kPassword)));
}


// ---- A and B in step, then conflicts

class CloudRunsSyncedTest : public CloudRunsTest {
 protected:
  // A backed up 202401, 202402 and the base data of both sub-systems; B restored them.
  void SetUp() override {
    CloudRunsTest::SetUp();
    Seed({"202401", "202402"});
    BothMonths("202401,202402");
    ASSERT_TRUE(Login());
    dialogs_->backupScopeAnswers = {TBackupScope::Last12Months};
    Access().CloudBackupDatas(true);
    ASSERT_EQ(CloudVersions("M7", {"202401", "202402", "full"}),
              (std::vector<std::string>{"202401|1", "202402|1", "full|1"}));
    Use("B");
    BothMonths("");
    ASSERT_TRUE(Login());
    dialogs_->restoreQuestionAnswers = {true};
    Access().RestoreNewerData(true);
    ASSERT_EQ(CompanyRows("DunlinMainCon").size(), 3u);
    dialogs_->ClearCalls();
    boxes_->shown.clear();
  }
  // B changes company 91X's base data (M7) or a month and uploads it.
  void BUploads(const std::string& month) {
    Use("B");
    BothMonths("202401,202402");
    ASSERT_TRUE(Login());
    if (month == "full") {
      Exec("DunlinMainCon", "update KJYWRXXB set KJYWRMC = '甲公司B' where KJYWRBM = '91X'");
      Change("M7", "kjywrxxb", "");
    } else {
      Exec("DunlinMainCon", "update cloud_t set mc = 'B改' where kjny = '" + month + "'");
      Change("M7", "cloud_t", month);
    }
    ASSERT_EQ(Access().UploadModifiyData(), 1);
  }
  // A changes the same data locally.
  void AChanges(const std::string& month) {
    if (month == "full") {
      Exec("DunlinMainCon", "update KJYWRXXB set KJYWRMC = '甲公司A' where KJYWRBM = '91X'");
      Change("M7", "kjywrxxb", "");
    } else {
      Exec("DunlinMainCon", "update cloud_t set mc = 'A改' where kjny = '" + month + "'");
      Change("M7", "cloud_t", month);
    }
  }
  void BackToA() {
    Use("A");
    BothMonths("202401,202402");
    ASSERT_TRUE(Login());
    dialogs_->ClearCalls();
  }
  // The period dialog runs its execute button once with the rows whose periods are given
  // checked (the rows it was shown are kept in shownRows_).
  void ExecuteRows(const std::vector<std::string>& checked) {
    dialogs_->onCloudDataRestore = [this, checked](bool backup, const std::string&, const TRestoreInfoList& rows,
                                                   const TPeriodDialogCallback& execute, const TPeriodDialogCallback&) {
      shownRows_ = rows;
      TRestoreInfoList r = rows;
      for (auto& row : r) row.checked = std::find(checked.begin(), checked.end(), row.period) != checked.end();
      executed_ = execute(backup, 2024, r);
      return true;
    };
  }
  TRestoreInfoList shownRows_;
  bool executed_ = false;
};

TEST_F(CloudRunsSyncedTest, ManualBackupAsksForAConflictingBaseDataAndCancelLeavesTheCloudCopy) {
  BUploads("full");
  const auto cloudFull = CloudVersions("M7", {"full"});
  ASSERT_EQ(cloudFull, std::vector<std::string>{"full|2"});
  BackToA();
  AChanges("full");
  // 202401 is the same as in the cloud: no conflicting row is checked.
  ExecuteRows({"202401"});
  dialogs_->dealConflictAnswers = {false};
  Access().ShowCloudDataBackupOrRestore(true);
  EXPECT_EQ(RowsText(shownRows_), (std::vector<std::string>{"202401:3+", "202402:3+"}));
  EXPECT_FALSE(executed_);
  const auto conflicts = dialogs_->CallsOf(TDialogKind::DealConflict);
  ASSERT_EQ(conflicts.size(), 1u);
  EXPECT_EQ(conflicts[0].mode, kDealConflictBackup);
  EXPECT_EQ(conflicts[0].text, BackupConflictText("甲公司", {"full"}));
  EXPECT_THAT(conflicts[0].text, HasSubstr("\\cf2\\fs26 办税\\cf1\\fs22 的数据与云端不一致"));
  // Cancelled: the cloud keeps B's base data, nothing is asked again, no error is shown.
  EXPECT_EQ(CloudVersions("M7", {"full"}), cloudFull);
  EXPECT_TRUE(boxes_->asked.empty());
  EXPECT_TRUE(boxes_->shown.empty()) << boxes_->shown.front();
  EXPECT_THAT(Log(), HasSubstr("备份冲突时，用户选择取消备份"));
  const auto events = Events("ep_ColudConflictInfo");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0][0], "备份冲突");
  EXPECT_EQ(events[0][1], "办税");
  EXPECT_EQ(events[0][2], "M7,M8");
  // The manual run's event names what was processed.
  const auto manual = Events("ep_CloudManualBRInfo");
  ASSERT_EQ(manual.size(), 1u);
  EXPECT_EQ(manual[0][0], "手工备份");
  EXPECT_EQ(manual[0][1], "202401,full");
}

TEST_F(CloudRunsSyncedTest, AConflictAcceptedInThePeriodDialogIsOverwrittenWithoutASecondQuestion) {
  BUploads("202401");
  BUploads("full");
  BackToA();
  AChanges("202401");
  AChanges("full");
  ExecuteRows({"202401"});
  dialogs_->dealConflictAnswers = {true};
  Access().ShowCloudDataBackupOrRestore(true);
  EXPECT_EQ(RowsText(shownRows_), (std::vector<std::string>{"202401:4+", "202402:3+"}));
  EXPECT_TRUE(executed_);
  // One question, the period dialog's: the base data that conflicts later in the same run is
  // taken as accepted.
  const auto conflicts = dialogs_->CallsOf(TDialogKind::DealConflict);
  ASSERT_EQ(conflicts.size(), 1u);
  EXPECT_EQ(conflicts[0].text, BackupConflictText("甲公司", {"202401"}));
  EXPECT_TRUE(boxes_->asked.empty());
  EXPECT_TRUE(boxes_->shown.empty()) << boxes_->shown.front();
  EXPECT_EQ(CloudVersions("M7", {"202401", "full"}), (std::vector<std::string>{"202401|3", "full|3"}));
  // The cloud holds A's data now: B gets it back.
  const auto aRows = CompanyRows("DunlinMainCon");
  Use("B");
  BothMonths("202401,202402");
  ASSERT_TRUE(Login());
  ExecuteRows({"202401"});
  dialogs_->dealConflictAnswers = {true};
  Access().ShowCloudDataBackupOrRestore(false);
  EXPECT_EQ(CompanyRows("DunlinMainCon"), aRows);
}

TEST_F(CloudRunsSyncedTest, UploadEndsWithoutRetryWhenTheUserCancelsAConflict) {
  BUploads("202401");
  BackToA();
  AChanges("202401");
  dialogs_->dealConflictAnswers = {false};
  const auto cloud = CloudVersions("M7", {"202401"});
  EXPECT_EQ(Access().UploadModifiyData(), 0);
  const auto calls = dialogs_->CallsOf(TDialogKind::DealConflict);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].mode, kDealConflictBackup);
  EXPECT_EQ(CloudVersions("M7", {"202401"}), cloud);
  EXPECT_THAT(Log(), Not(HasSubstr("UploadModifiyData云备份数据异常：")));
}

TEST_F(CloudRunsSyncedTest, ManualRestoreDownloadsTheCheckedRows) {
  // B reports only 202401 locally and changed it.
  BothMonths("202401");
  const auto cloudRows = CompanyRows("DunlinMainCon");
  Exec("DunlinMainCon", "update cloud_t set mc = 'B本地' where kjny = '202401'");
  Change("M7", "cloud_t", "202401");
  // Nothing checked first, then both rows.
  int executions = 0;
  dialogs_->onCloudDataRestore = [&](bool backup, const std::string& header, const TRestoreInfoList& rows,
                                     const TPeriodDialogCallback& execute, const TPeriodDialogCallback& year) {
    EXPECT_FALSE(backup);
    EXPECT_EQ(header, "");
    shownRows_ = rows;
    TRestoreInfoList r = rows;
    EXPECT_FALSE(execute(backup, 2024, r));
    for (auto& row : r) row.checked = true;
    executed_ = execute(backup, 2024, r);
    ++executions;
    // The year callback fills another year's rows (none in the cloud).
    TRestoreInfoList other;
    EXPECT_TRUE(year(backup, 2023, other));
    EXPECT_TRUE(other.empty());
    return true;
  };
  dialogs_->dealConflictAnswers = {true};
  Access().ShowCloudDataBackupOrRestore(false);
  ASSERT_EQ(executions, 1);
  EXPECT_EQ(RowsText(shownRows_), (std::vector<std::string>{"202401:1+", "202402:2+"}));
  EXPECT_EQ(boxes_->shown, std::vector<std::string>{"请选择需要恢复的数据。"});
  EXPECT_TRUE(executed_);
  const auto conflicts = dialogs_->CallsOf(TDialogKind::DealConflict);
  ASSERT_EQ(conflicts.size(), 1u);
  EXPECT_EQ(conflicts[0].mode, kDealConflictRestore);
  // The download took the cloud copy although it is not newer, and the change is gone.
  EXPECT_EQ(CompanyRows("DunlinMainCon"), cloudRows);
  std::vector<std::string> changed;
  Entry("M7")->Obj->GetModifyMonths(0, changed);
  EXPECT_TRUE(changed.empty());
  EXPECT_THAT(Log(), HasSubstr("[91X]开始手工还原[202401\n202402\nfull\n]"));
  const auto manual = Events("ep_CloudManualBRInfo");
  ASSERT_EQ(manual.size(), 1u);
  EXPECT_EQ(manual[0][0], "手工恢复");
  EXPECT_EQ(manual[0][1], "202401,202402,full");
  EXPECT_EQ(manual[0][2], "M7,M8");
  EXPECT_THAT(Calls("M8"), HasSubstr("OnDealEvent|2|202401,202402,full|"));
  EXPECT_THAT(Log(), HasSubstr("数据还原冲突时，用户选择继续还原"));
}

TEST_F(CloudRunsSyncedTest, ManualRestoreAsksBeforeTheDownloadReplacesLocallyChangedBaseData) {
  // The cloud's 202401 is B's; A reports no local 202401 (a row without a question) and
  // changed its base data, whose cloud copy is no newer than A's.
  BUploads("202401");
  BackToA();
  BothMonths("202402");
  AChanges("full");
  auto baseName = [this] { return Rows("DunlinMainCon", "select KJYWRMC from KJYWRXXB where KJYWRBM = '91X'"); };
  auto month = [this] { return Rows("DunlinMainCon", "select mc from cloud_t where kjny = '202401'"); };
  auto modified = [this] {
    std::vector<std::string> changed;
    Entry("M7")->Obj->GetModifyMonths(0, changed);
    return changed;
  };
  const auto localMonth = month();
  ASSERT_NE(localMonth, std::vector<std::string>{"B改|"});
  ExecuteRows({"202401"});

  // Cancelled: nothing is downloaded, neither the base data nor the checked month.
  dialogs_->dealConflictAnswers = {false};
  Access().ShowCloudDataBackupOrRestore(false);
  EXPECT_EQ(RowsText(shownRows_), (std::vector<std::string>{"202401:2+", "202402:0+"}));
  EXPECT_FALSE(executed_);
  auto conflicts = dialogs_->CallsOf(TDialogKind::DealConflict);
  ASSERT_EQ(conflicts.size(), 1u);
  EXPECT_EQ(conflicts[0].mode, kDealConflictRestore);
  EXPECT_EQ(conflicts[0].text, RestoreConflictText("甲公司", {"full"}));
  EXPECT_THAT(conflicts[0].text, HasSubstr("\\cf2\\fs26 办税\\cf1\\fs22"));
  const auto events = Events("ep_ColudConflictInfo");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0][0], "恢复冲突");
  EXPECT_EQ(events[0][1], "办税");
  EXPECT_THAT(Log(), HasSubstr("数据还原冲突时，用户选择取消还原"));
  EXPECT_THAT(Access().OptLog().GetText(), HasSubstr("CancelRestore"));
  EXPECT_EQ(baseName(), std::vector<std::string>{"甲公司A|"});
  EXPECT_EQ(month(), localMonth);
  EXPECT_EQ(modified(), std::vector<std::string>{"full"});
  EXPECT_THAT(Log(), Not(HasSubstr("开始手工还原")));
  EXPECT_TRUE(Events("ep_CloudManualBRInfo").empty());
  EXPECT_TRUE(boxes_->asked.empty());
  EXPECT_TRUE(boxes_->shown.empty()) << boxes_->shown.front();

  // Continued: the download takes the cloud's base data and the month, as before.
  dialogs_->ClearCalls();
  dialogs_->dealConflictAnswers = {true};
  Access().ShowCloudDataBackupOrRestore(false);
  EXPECT_TRUE(executed_);
  conflicts = dialogs_->CallsOf(TDialogKind::DealConflict);
  ASSERT_EQ(conflicts.size(), 1u);
  EXPECT_EQ(conflicts[0].text, RestoreConflictText("甲公司", {"full"}));
  EXPECT_THAT(Log(), HasSubstr("数据还原冲突时，用户选择继续还原"));
  EXPECT_EQ(baseName(), std::vector<std::string>{"甲公司|"});
  EXPECT_EQ(month(), std::vector<std::string>{"B改|"});
  EXPECT_TRUE(modified().empty());
  const auto manual = Events("ep_CloudManualBRInfo");
  ASSERT_EQ(manual.size(), 1u);
  EXPECT_EQ(manual[0][1], "202401,full");
  EXPECT_TRUE(boxes_->shown.empty()) << boxes_->shown.front();

  // Base data without local changes, even with a newer cloud copy: nothing is asked.
  BUploads("full");
  BackToA();
  BothMonths("202401,202402");
  ExecuteRows({"202401"});
  executed_ = false;
  Access().ShowCloudDataBackupOrRestore(false);
  EXPECT_TRUE(executed_);
  EXPECT_TRUE(dialogs_->CallsOf(TDialogKind::DealConflict).empty());
  EXPECT_EQ(baseName(), std::vector<std::string>{"甲公司B|"});
  EXPECT_TRUE(boxes_->shown.empty()) << boxes_->shown.front();
}

TEST_F(CloudRunsSyncedTest, RowsOfAYearAndAFailingCheck) {
  BUploads("202402");
  BackToA();
  BothMonths("202401,202402,202403");
  TRestoreInfoList rows;
  ASSERT_TRUE(Access().GetMonthsListByYear(true, 2024, rows));
  EXPECT_EQ(RowsText(rows), (std::vector<std::string>{"202401:3+", "202402:4+", "202403:5"}));
  // Restore rows: B's copy of 202402 differs from the cloud's.
  ASSERT_TRUE(Access().GetMonthsListByYear(false, 2024, rows));
  EXPECT_EQ(RowsText(rows), (std::vector<std::string>{"202401:0+", "202402:1+"}));
  // An installation in step that reports only 202401, then changes it.
  Use("B");
  Months("M7", "202401");
  Months("M8", "");
  ASSERT_TRUE(Login());
  ASSERT_TRUE(Access().GetMonthsListByYear(false, 2024, rows));
  EXPECT_EQ(RowsText(rows), (std::vector<std::string>{"202401:0+", "202402:2+"}));
  Change("M8", "cloud_t", "202401");
  ASSERT_TRUE(Access().GetMonthsListByYear(false, 2024, rows));
  EXPECT_EQ(RowsText(rows), (std::vector<std::string>{"202401:1+", "202402:2+"}));
  EXPECT_EQ(CheckedOf(rows), (std::vector<bool>{false, false}));

  // The cloud cannot be asked: false, the error and its event.
  peer_->SetRefuse(true);
  EXPECT_FALSE(Access().GetMonthsListByYear(true, 2024, rows));
  EXPECT_TRUE(rows.empty());
  ASSERT_EQ(boxes_->shown.size(), 1u);
  EXPECT_THAT(Log(), HasSubstr("GetMonthsListByYear 异常：:"));
  const auto events = Events("ep_ColudException");
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events[0][0], "获取文件摘要");
  peer_->SetRefuse(false);
}

TEST_F(CloudRunsSyncedTest, TheModifyStateBufferDecidesWhetherTheCloudIsAsked) {
  BackToA();
  TCloudInfEntry* entry = Entry("M7");
  ASSERT_NE(entry, nullptr);
  // In step since A's backup.
  EXPECT_FALSE(Access().NeedCheckNewData(entry));
  EXPECT_TRUE(Access().NeedCheckNewData(nullptr));
  // B uploaded since: the cloud is asked.
  BUploads("202401");
  BackToA();
  EXPECT_TRUE(Access().NeedCheckNewData(Entry("M7")));
  // The restore after the switch takes B's change and stores the state.
  Access().RestoreNewerData(false);
  EXPECT_TRUE(dialogs_->CallsOf(TDialogKind::RestoreQuestion).empty());
  EXPECT_THAT(Log(), HasSubstr("检查库中的版本信息，isFirst=0"));
  EXPECT_EQ(Rows("DunlinMainCon", "select mc from cloud_t where kjny = '202401'"), std::vector<std::string>{"B改|"});
  EXPECT_FALSE(Access().NeedCheckNewData(Entry("M7")));
}

TEST_F(CloudRunsSyncedTest, RestoreAfterASwitchAsksBeforeOverwritingLocalChanges) {
  BUploads("full");
  BUploads("202402");
  BackToA();
  AChanges("full");
  // The base data changed locally: asked (kind 0, "办税"); cancelled, A's change stays.
  dialogs_->dealConflictAnswers = {false};
  Access().RestoreNewerData(false);
  const auto calls = dialogs_->CallsOf(TDialogKind::DealConflict);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].mode, kDealConflictRestore);
  EXPECT_EQ(calls[0].text, RestoreConflictText("甲公司", {"full"}));
  EXPECT_EQ(Rows("DunlinMainCon", "select KJYWRMC from KJYWRXXB where KJYWRBM = '91X'"),
            std::vector<std::string>{"甲公司A|"});
  EXPECT_TRUE(boxes_->asked.empty());
  // 202402 had no local change: taken from the cloud without a question.
  EXPECT_EQ(Rows("DunlinMainCon", "select mc from cloud_t where kjny = '202402'"), std::vector<std::string>{"B改|"});
  EXPECT_TRUE(boxes_->shown.empty()) << boxes_->shown.front();
}

TEST_F(CloudRunsSyncedTest, TheCheckAfterASwitchRestoresWhatChangedElsewhere) {
  BUploads("202402");
  BackToA();
  ASSERT_TRUE(StoreCloudRegState("91X", kRegisterStateSettled));
  ASSERT_TRUE(SaveRememberedPassword("91X", "001", kPassword, true));
  brantle::ClearWendlowReports();
  EXPECT_TRUE(Access().CheckCloudRegister(false));
  EXPECT_THAT(Log(), HasSubstr("[91X]进入非首次数据恢复"));
  EXPECT_EQ(Rows("DunlinMainCon", "select mc from cloud_t where kjny = '202402'"), std::vector<std::string>{"B改|"});
  EXPECT_TRUE(dialogs_->Calls().empty());
  const auto performance = Events("ep_CloudPerformance");
  ASSERT_EQ(performance.size(), 1u);
  EXPECT_EQ(performance[0][2], "1");  // one period restored
  // In step now: the next check does not ask the cloud.
  EXPECT_TRUE(Access().CheckCloudRegister(false));
  EXPECT_THAT(Log(), HasSubstr("无变化，无需检测数据！"));
  EXPECT_THAT(Log(), Not(HasSubstr(kPassword)));
}

// ---- failures and the month count

TEST_F(CloudRunsTest, AMonthWhoseDataCannotBeMadeStopsTheBackup) {
  Seed({"202401"});
  Months("M7", "202401", "false_months=202401\n");
  Months("M8", "202401");
  ASSERT_TRUE(Login());
  Access().CloudBackupDatas(false);
  EXPECT_THAT(Log(), HasSubstr("非首次，不弹选择框"));
  EXPECT_THAT(Log(), HasSubstr("子系统M7  会计月202401 备份数据无法生成"));
  EXPECT_THAT(Log(), HasSubstr("TCloudDataAccess.CloudBackupDatas:数据无法生成"));
  EXPECT_EQ(boxes_->shown, std::vector<std::string>{"云功能出现异常：请联系软件服务商。\r\n数据无法生成"});
  EXPECT_EQ(CloudVersions("M7", {"202401", "full"}), std::vector<std::string>{});
  EXPECT_FALSE(ring_->visible);
  // Nothing was backed up: the buffer is not written.
  EXPECT_EQ(win::TIniFile(CloudBufferFile()).ReadString("SH_91X", "MAXID", "none"), "none");
}

TEST_F(CloudRunsTest, MonthCountOfTheFirstBackup) {
  Seed({"202401"});
  BothMonths("202401");
  ASSERT_TRUE(Login());
  // The whole history when the user chooses it.
  dialogs_->backupScopeAnswers = {TBackupScope::All};
  Access().CloudBackupDatas(true);
  EXPECT_THAT(Calls("M7"), HasSubstr("GetDataBusinessMonths|1001|91X|204\n"));
  EXPECT_THAT(Log(), HasSubstr("[91X]首次备份，选择备份全部数据。"));
  // With version rows the backup is not a first one: no dialog.
  dialogs_->ClearCalls();
  Access().CloudBackupDatas(true);
  EXPECT_THAT(Log(), HasSubstr("外部检测到是首次备份操作，但发现库中有版本信息，所以置为非首次！"));
  EXPECT_TRUE(dialogs_->CallsOf(TDialogKind::BackupScope).empty());

  // Another installation configured not to ask.
  Use("B");
  Seed({"202401"});
  BothMonths("202401");
  std::ofstream(Install("B") + "SysConfig.ini") << "[SysCofig]\nUseDefaultCloudBackupCfg=1\n";
  ASSERT_TRUE(Login());
  Access().CloudBackupDatas(true);
  EXPECT_TRUE(dialogs_->CallsOf(TDialogKind::BackupScope).empty());
  EXPECT_THAT(Log(), HasSubstr("[91X]首次备份时当前配置为不需要用户选择备份范围，使用默认值；"));
  EXPECT_THAT(Calls("M7"), HasSubstr("GetDataBusinessMonths|1001|91X|13\n"));
}

// ---- conflict handlers and progress without a run

// A first restore backs up what only the local side has before it restores; continuing that
// backup's conflict accepts overwriting the cloud's copy, not the local data: the restore asks
// for its own conflicts.
TEST_F(CloudRunsTest, TheFirstRestoreAsksForItsOwnConflictsAfterTheBackupBeforeIt) {
  Seed({"202401", "202402"});
  BothMonths("202401,202402");
  ASSERT_TRUE(Login());
  dialogs_->backupScopeAnswers = {TBackupScope::Last12Months};
  Access().CloudBackupDatas(true);
  // B: its own base data, a changed 202401 and a 202403 the cloud lacks.
  Use("B");
  for (const char* con : {"DunlinMainCon", "EightCon"}) {
    Exec(con, "insert into KJYWRXXB values ('1001', '91X', '甲公司B')");
    Exec(con, "insert into cloud_t values (1, '91X', '202401', 'B本地')");
    Exec(con, "insert into cloud_t values (2, '91X', '202403', 'B新')");
  }
  BothMonths("202401,202403");
  ASSERT_TRUE(Login());
  Change("M7", "cloud_t", "202401");
  dialogs_->ClearCalls();
  dialogs_->dealConflictAnswers = {true, false};
  dialogs_->restoreQuestionAnswers = {true};
  Access().RestoreNewerData(true);
  const auto calls = dialogs_->CallsOf(TDialogKind::DealConflict);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].mode, kDealConflictBackup);
  EXPECT_EQ(calls[1].mode, kDealConflictRestore);
  // The restore's question was cancelled: B's month stays as it was.
  EXPECT_EQ(Rows("DunlinMainCon", "select mc from cloud_t where kjny = '202401'"),
            std::vector<std::string>{"B本地|"});
}

// The runs pump messages for their progress: a click on the settings page meanwhile starts no
// second run inside the first.
namespace nested {
int pumps = 0;
bool answer = true;
std::string message;
void PumpClickingBackup() {
  if (pumps++ > 0) return;
  answer = CloudDataAccess().OnSetupAction(0, "", "", "", message);
}
}  // namespace nested

TEST_F(CloudRunsTest, ASettingsActionDuringARunStartsNoSecondRun) {
  Seed({"202401", "202402"});
  BothMonths("202401,202402");
  ASSERT_TRUE(Login());
  dialogs_->backupScopeAnswers = {TBackupScope::Last12Months};
  nested::pumps = 0;
  SetCloudMessagePump(&nested::PumpClickingBackup);
  Access().CloudBackupDatas(true);
  SetCloudMessagePump(nullptr);
  ASSERT_GT(nested::pumps, 0);
  EXPECT_FALSE(nested::answer);
  EXPECT_EQ(nested::message, "云备份正在进行中，请稍后再试。");
  EXPECT_EQ(boxes_->shown, std::vector<std::string>{"云备份正在进行中，请稍后再试。"});
  EXPECT_TRUE(dialogs_->CallsOf(TDialogKind::CloudDataRestore).empty());
  EXPECT_FALSE(Access().RunActive());
  // The outer run finished as usual.
  EXPECT_EQ(CloudVersions("M7", {"202401", "202402", "full"}),
            (std::vector<std::string>{"202401|1", "202402|1", "full|1"}));
}

TEST_F(CloudRunsTest, ConflictHandlersAskOncePerRun) {
  struct Case {
    bool backup;
    int kind;
    const char* event;
    const char* cancelled;
  };
  for (const Case c : {Case{true, kDealConflictBackup, "备份冲突", "CancelBackup"},
                       Case{false, kDealConflictRestore, "恢复冲突", "CancelRestore"}}) {
    SCOPED_TRACE(c.event);
    Access().ResetForTests();
    brantle::ClearWendlowReports();
    dialogs_->ClearCalls();
    auto handle = [&](const std::vector<std::string>& periods, bool& cancel) {
      if (c.backup)
        Access().OnDealUploadDict("M7", periods, cancel);
      else
        Access().OnDealDownloadDict("M7", periods, cancel);
    };
    // Cancelled: the cancel flag and the operation.
    dialogs_->dealConflictAnswers = {false, true};
    bool cancel = false;
    handle({"202401"}, cancel);
    EXPECT_TRUE(cancel);
    EXPECT_THAT(Access().OptLog().GetText(), HasSubstr(c.cancelled));
    const auto calls = dialogs_->CallsOf(TDialogKind::DealConflict);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].mode, c.kind);
    EXPECT_EQ(calls[0].text, c.backup ? BackupConflictText("", {"202401"}) : RestoreConflictText("", {"202401"}));
    EXPECT_THAT(calls[0].text, HasSubstr("\\cf1\\fs22您要"));
    const auto events = Events("ep_ColudConflictInfo");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0][0], c.event);
    EXPECT_EQ(events[0][1], "2024年01月");
    // Continued: accepted for the rest of the run, later conflicts are not asked.
    cancel = false;
    handle({"202401"}, cancel);
    EXPECT_FALSE(cancel);
    EXPECT_TRUE(Access().ConflictAccepted());
    handle({"full"}, cancel);
    EXPECT_FALSE(cancel);
    EXPECT_EQ(dialogs_->CallsOf(TDialogKind::DealConflict).size(), 2u);
    const TPeriodSet& accepted = c.backup ? Access().AcceptedUploads() : Access().AcceptedDownloads();
    EXPECT_EQ(accepted.Items(), (std::vector<std::string>{"202401", "full"}));
    EXPECT_THAT(Log(), HasSubstr(c.backup ? "OnDealUploadDict处理冲突时，发现FCurrentCldInf为nil  "
                                          : "OnDealDownloadDict处理冲突时，发现FCurrentCldInf为nil  "));
  }
}

TEST_F(CloudRunsTest, ProgressGoesToTheRingOfTheRun) {
  EXPECT_EQ(Access().SetProgressRange("正在进行云备份 ", 20, 1, 40), 40);
  Access().OnOperationProgress("", 100, 50);
  ASSERT_EQ(ring_->percents, std::vector<int>{40});
  EXPECT_EQ(ring_->captions, std::vector<std::string>{"正在进行云备份 ◆◇◇"});
  // Within 100 ms at the same percentage: not shown; later: shown.
  ticks_ += 50;
  Access().OnOperationProgress("", 100, 50);
  EXPECT_EQ(ring_->percents.size(), 1u);
  ticks_ += 100;
  Access().OnOperationProgress("", 100, 50);
  EXPECT_EQ(ring_->captions.back(), "正在进行云备份 ◆◆◇");
}

}  // namespace
}  // namespace corvell::cloud
