// The cloud workflow over the registry of company instances and their file-version
// managers, in a private installation (sub-systems "M7" and "M8", each with its own keyed
// database) against the simulated cloud with the built cloud library, with scripted dialogs,
// recorded message boxes, a recording progress ring and an injected clock.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "access/clouddataaccess.h"
#include "access/clouddialogs.h"
#include "access/cloudsettings.h"
#include "access/testing/recordingring.h"
#include "access/testing/scripteddialogs.h"
#include "brantle/dbconnection.h"
#include "brantle/frame.h"
#include "brantle/moduleabi.h"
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
#include "win/paths.h"

// Declared by hand at global scope with C linkage, so the call in the export test reaches the
// exported function and not the member of the same name. It takes the address of the caller's
// buffer pointer because it may put another buffer in its place.
extern "C" bool UploadDataToCloud(char** msg);

namespace corvell::cloud {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using testbed::ReadAll;
using testbed::TBoxRecorder;
using testing::TDialogKind;
using testing::TRingRecorder;
using testing::TScriptedCloudDialogs;

// The two passwords are distinctive strings that share no text with the expected log lines, so a
// search of the log for either one can only hit a real leak.
const std::string kPassword = "Pw-Access-7731";
const std::string kWrong = "Wrong-Pw-5150";
const std::string kMobile = "13800000000";

// Builds a sub-system's CloudConfig.xml. Only the connection name varies, which is what ties M7
// and M8 to different databases. The single exported table is KJYWRXXB, the one Change() records a
// modification for; a change to a table outside these rules would not match them.
std::string Rules(const std::string& connectName) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CloudConfig ExportPath=\"CloudExport\\\" ConnectName=\"" +
         connectName +
         "\" MakeDataDll=\"DataLib.dll\">\n  <ExportConfig PackFileName=\"TVData\">\n"
         "    <Table TableName=\"KJYWRXXB\"><DataExpRule><Rule PackName=\"tvdata\" Filter=\"kjywrbm = '@nsrsbh'\" "
         "RestoreFilter=\"kjywrbm = '@nsrsbh'\"/></DataExpRule></Table>\n  </ExportConfig>\n</CloudConfig>\n";
}

// Fixture that builds a complete installation in a temporary folder and replaces the outside
// world: dialogs, message boxes, ring, clock and, on demand, the cloud. Much of what it sets up is
// process-wide, so SetUp resets it and TearDown takes the replacements out again. Tests then queue
// dialog answers, call Access(), and read back the stored state, the log, the reported events and
// the recorded dialogs.
class CloudAccessTest : public ::testing::Test {
 protected:
  // Writes the installation's files first and then points the process at them. Company 91X with
  // registration number 1001 in area 440300 is the default that tests change through SetCompany().
  void SetUp() override {
    top_ = testbed::MakeTempFolder("cloudaccess");
    // An empty name means that no folder was made. Going on would build the paths below from
    // "/inst/" at the root of the file system.
    ASSERT_FALSE(top_.empty());
    install_ = top_ + "/inst/";
    testbed::MakeInstallFolders(install_, {"M7", "M8"});
    std::ofstream(install_ + "M7/CloudConfig.xml") << Rules("DunlinMainCon");
    std::ofstream(install_ + "M8/CloudConfig.xml") << Rules("EightCon");
    // The sub-systems' data library (no local business months).
    for (const char* sub : {"M7", "M8"}) fs::copy_file(CORVELL_TEST_DATALIB, install_ + sub + "/DataLib.so");
    // Gives EightCon a database file of its own, so a change in M8 does not land in the database
    // that M7 uses.
    std::ofstream(install_ + "AppModules/DUNLIN/Common/Sorrel.ini")
        << "[Config]\nDBFile_EightCon=AppModules/DUNLIN/Data/eight.db\n";
    win::SetInstallDir(install_);
    win::SetCommonRoot(top_ + "/common/");
    testbed::SetFrameSubSystems({"M7", "M8"});
    SetCompany("91X", "1001", "440300");
    InstallHooks();
    // These stores and logs outlive a single test, so they are emptied here; otherwise an earlier
    // test's values, log lines or events could satisfy an expectation.
    PubDataStore().ResetForTests();
    ResetCloudLogForTests();
    brantle::ClearWendlowReports();
    dialogs_ = std::make_shared<TScriptedCloudDialogs>();
    SetCloudDialogs(dialogs_);
    boxes_ = std::make_shared<TBoxRecorder>();
    // The call hands back the presenter that was active before; it is held so that TearDown can
    // put it back.
    oldBoxes_ = brantle::SetMsgBoxPresenter(boxes_);
    ring_ = testing::InstallRecordingRing();
    Access().ResetForTests();
    // The clock reads the members when it is called, so a test can set month_ after SetUp and the
    // next check sees the new month.
    Access().SetClock({[this] { return ticks_; }, [this] { return month_; }});
    for (const char* name : {"DunlinMainCon", "EightCon"}) {
      testbed::CreateCompanyTable(name);
      // A fatal assertion inside a helper only leaves that helper. This check is needed to stop
      // SetUp as well when a table could not be created.
      if (HasFatalFailure()) return;
    }
  }

  // Takes the replacements out first, then resets the cloud's state and destroys the peer, and
  // removes the folder last because the installation and the peer's folder both lie below top_. A
  // test that started no peer passes through here too, as resetting an empty pointer does nothing.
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

  // Installs the answers the frame would give. It is a separate method because it has to run again
  // after ResetCloudInfForTests(); each place that resets the registry in this way calls it
  // afterwards.
  void InstallHooks() {
    // The check reads managerOff_ at each call, so a test can switch the company manager off and
    // on without installing the hook again. With managerOff_ false, "91X" is enabled and "91OFF"
    // is not.
    SetCloudEnableCheck([this](const std::string& qysbh) { return qysbh != "91OFF" && !managerOff_; });
    SetSubAppPreparer([](const std::string&) { return false; });
    InstallRememberedAccountProvider();
  }
  // Exposes just the three values that the workflow's branches depend on in these tests. An empty
  // djxh stands for a company that has no registration number yet.
  void SetCompany(const std::string& qysbh, const std::string& djxh, const std::string& areaCode) {
    testbed::SetTestCompany(qysbh, djxh, "甲公司", areaCode, "制造业", "C13");
  }
  // Starts the simulated cloud and directs the installation to it. It is not part of SetUp because
  // some tests need no cloud at all. The backup client gets the same tick source as Access(), so
  // both see one time.
  void StartPeer() {
    peer_ = testbed::StartCloudPeer(top_ + "/peer");
    testbed::UseCloudPeer(install_, *peer_);
    CloudBackupCommon().SetTicksForTests([this] { return ticks_; });
  }
  // Company 91X's cloud account with kPassword (enabled), then a fresh registry.
  void RegisterAccount(bool enabled = true, const std::string& mobile = kMobile) {
    testbed::TTestAccount account;
    account.password = kPassword;
    account.mobile = mobile;
    account.enabled = enabled;
    // The disabling mobile stays kMobile even when the account's own mobile is passed as empty, so
    // a test can have an account without a recovery number.
    account.disableMobile = kMobile;
    testbed::RegisterCloudAccount(account);
    if (HasFatalFailure()) return;
    // Drops whatever the registration left in the registry and the data store, so the test's first
    // login builds its entries anew. The hooks must follow the reset, or the enabled check would
    // be missing.
    ResetCloudInfForTests();
    PubDataStore().ResetForTests();
    InstallHooks();
  }
  // Reads the whole log file again on each call, so an expectation sees everything written so far.
  // An absence check therefore covers only the steps before it, which is why the password checks
  // stand at the end of the tests.
  std::string Log() const { return ReadAll(CloudLogFileName()); }
  // Collects the first value of each report of an event, in the order sent, so comparing with a
  // one-element vector also proves that the event was sent exactly once.
  std::vector<std::string> OptTypes(const std::string& event) const {
    std::vector<std::string> out;
    for (const auto& values : testbed::EventValues(event)) out.push_back(values.at(0));
    return out;
  }
  // Looks only at the first report of the event. The text "(none)" makes a missing report show up
  // as a readable mismatch instead of an access to an empty list.
  std::string ErrMsgOf(const std::string& event) const {
    const auto events = testbed::EventValues(event);
    return events.empty() ? "(none)" : events.front().at(1);
  }
  // Reads the state back from storage, not from the object, so it shows what a later run would
  // find. The tests see 0 when no answer has been stored.
  int State() const { return ReadCloudRegState("91X").state; }
  // Filters by dialog kind and keeps the order of showing, so one comparison checks both how often
  // a dialog appeared and in which mode each time.
  std::vector<int> Modes(TDialogKind kind) const {
    std::vector<int> out;
    for (const auto& c : dialogs_->CallsOf(kind)) out.push_back(c.mode);
    return out;
  }
  // Logs in with the given password (no prompt).
  bool Login(const std::string& password, bool* notRegistered = nullptr, std::string* msgOut = nullptr) {
    // Puts the pair into the object first, since CloudIsActive() takes no password. The false
    // refuses a wrong password and the 0 keeps the check from prompting, so a failure comes back
    // as text only.
    Access().SetAccount("001", password);
    bool nr = false;
    std::string msg;
    const bool ok = Access().CloudIsActive(nr, msg, false, 0);
    if (notRegistered) *notRegistered = nr;
    if (msgOut) *msgOut = msg;
    return ok;
  }
  // A change of company 91X's data in a sub-system, recorded by its manager.
  void Change(const std::string& subSys) {
    // The registry key joins company and sub-system, as in "91X_M7". The entry exists only after a
    // check has built it, so a test must log in before it calls this.
    TCloudInfEntry* e = CloudInfRegistry().Find("91X_" + subSys);
    ASSERT_NE(e, nullptr);
    e->Obj->AppendModifyRecord("KJYWRXXB", "1001", "91X", "", "", "", "", "");
  }
  // Answers 0 when no peer was started, so it can be called in either case.
  int Uploads() const { return peer_ ? peer_->Calls("sfs/upload") : 0; }

  std::string top_, install_;
  // No test moves the ticks, so no time passes for the code under test unless it reads another
  // clock. The month is the value that a test does change.
  std::uint64_t ticks_ = 10'000'000;
  std::string month_ = "202406";
  bool managerOff_ = false;
  std::unique_ptr<sim::cloud::TCloudPeer> peer_;
  std::shared_ptr<TScriptedCloudDialogs> dialogs_;
  std::shared_ptr<TBoxRecorder> boxes_;
  std::shared_ptr<brantle::IMsgBoxPresenter> oldBoxes_;
  std::shared_ptr<TRingRecorder> ring_;
};

// ---- frame A03

TEST_F(CloudAccessTest, FrameA03DoesNothing) {
  StartPeer();
  brantle::SetFrameAppCode("A03");
  EXPECT_FALSE(Access().CheckCloudRegister(false));
  // The log line shows that the false came from the A03 branch. The peer is running and would have
  // answered, so an unreachable cloud is not the reason.
  EXPECT_THAT(Log(), HasSubstr("当前为A03不走云备份流程"));
  Access().CheckAndAutoEnableCloud();
  EXPECT_EQ(Access().UploadModifiyData(), 0);
  // Neither a login nor a status query went out, so the three calls above stopped before they
  // contacted the cloud.
  EXPECT_EQ(peer_->Calls("sfs/login"), 0);
  EXPECT_EQ(peer_->Calls("sfs/obtainUserStatus"), 0);
  EXPECT_TRUE(dialogs_->Calls().empty());
}

// ---- the login check

TEST_F(CloudAccessTest, LoginCheckWithoutPrompt) {
  // The company manager does not enable the cloud backup.
  managerOff_ = true;
  // No peer has been started yet, so the log text is needed to tell this refusal from a failed
  // connection.
  EXPECT_FALSE(Login(kPassword));
  EXPECT_THAT(Log(), HasSubstr("当前云未生效!"));
  managerOff_ = false;

  StartPeer();
  // An unknown account: not registered, and the check answers true.
  bool notRegistered = false;
  // True alone does not mean logged in. A caller must read the flag as well, which turns false
  // only once the account exists, as the next block shows.
  EXPECT_TRUE(Login(kPassword, &notRegistered));
  EXPECT_TRUE(notRegistered);

  RegisterAccount();
  EXPECT_TRUE(Login(kPassword, &notRegistered));
  EXPECT_FALSE(notRegistered);
  // A successful login leaves its entry as the current one and notes the registration number. The
  // number is what CheckAndAutoEnableCloud() compares later to notice a change.
  EXPECT_NE(Access().CurrentEntry(), nullptr);
  EXPECT_EQ(Access().LastDjxh(), "1001");
  // The "A01" colours of the ring.
  EXPECT_EQ(ring_->first, CakeRGB(80, 154, 211));
  EXPECT_EQ(ring_->second, CakeRGB(62, 119, 186));
  EXPECT_EQ(ring_->knob, CakeRGB(118, 194, 252));

  // A wrong password without a prompt: its error text, no dialog.
  std::string msg;
  EXPECT_FALSE(Login(kWrong, &notRegistered, &msg));
  EXPECT_NE(msg, "");
  // The kind is worked out from the message text alone, so the text that comes back must keep what
  // identifies a wrong password.
  EXPECT_EQ(ClassifyCloudError(msg), 4);
  EXPECT_TRUE(dialogs_->Calls().empty());
  // ... accepted when asked to.
  Access().SetAccount("001", kWrong);
  // The third argument is what differs from Login(): with true the same rejected password counts
  // as active. That is why this calls CloudIsActive() directly.
  EXPECT_TRUE(Access().CloudIsActive(notRegistered, msg, true, 0));

  // No sub-application with cloud support.
  for (auto& rec : brantle::FrameTables().gsSubAppInfoList) rec->Enabled = false;
  EXPECT_FALSE(Login(kPassword, &notRegistered, &msg));
  EXPECT_EQ(msg, "当前版本的业务系统暂不支持云功能！");
  EXPECT_THAT(Log(), HasSubstr("当前云未生效，未找到支持云功能的子系统！"));
  // The password never reaches the log.
  EXPECT_THAT(Log(), Not(HasSubstr(kPassword)));
  EXPECT_THAT(Log(), Not(HasSubstr(kWrong)));
}

// Checks that a prompt repeats until the cloud accepts the password, and that ticking the remember
// box stores a password only after that acceptance.
TEST_F(CloudAccessTest, LoginCheckPromptsForTheRightPasswordAndRemembersItOnlyThen) {
  StartPeer();
  RegisterAccount();
  struct Case {
    int mode;
    int dialogMode;
  };
  // The prompt mode picks the first dialog: 1 opens the plain input, and 100 goes straight to the
  // wrong-password form. Both cases start from a rejected password.
  for (const Case c : {Case{1, kPasswordModeInput}, Case{100, kPasswordModeWrongPassword}}) {
    SCOPED_TRACE(c.mode);
    dialogs_->ClearCalls();
    // Cancelled.
    Access().SetAccount("001", kWrong);
    bool notRegistered = false;
    std::string msg;
    // No answer is queued, and the scripted dialog then behaves as if the user had cancelled.
    EXPECT_FALSE(Access().CloudIsActive(notRegistered, msg, false, c.mode));
    EXPECT_EQ(msg, "用户未输入云密码，暂无法使用云!");
    EXPECT_EQ(Modes(TDialogKind::Password), std::vector<int>{c.dialogMode});
    EXPECT_THAT(Log(), HasSubstr("[91X]登录取消!!"));
  }
  // A wrong password typed first (remember box on): asked again in mode 2, then the right one.
  dialogs_->ClearCalls();
  dialogs_->AnswerPassword(true, "001", kWrong, true);
  // Queued answers are used in order, one for each showing. The last argument is the remember box,
  // ticked in both, so only the cloud's verdict can decide which password is kept.
  dialogs_->AnswerPassword(true, "001", kPassword, true);
  Access().SetAccount("001", kWrong);
  bool notRegistered = false;
  std::string msg;
  // The stored wrong password fails and opens the input dialog; the typed wrong one fails and
  // opens the wrong-password dialog; the second answer is accepted. Two showings are expected for
  // two queued answers.
  EXPECT_TRUE(Access().CloudIsActive(notRegistered, msg, false, 1));
  EXPECT_EQ(Modes(TDialogKind::Password), (std::vector<int>{kPasswordModeInput, kPasswordModeWrongPassword}));
  EXPECT_EQ(Access().Password(), kPassword);
  std::string account, password;
  EXPECT_TRUE(LoadRememberedPassword("91X", account, password));
  EXPECT_EQ(password, kPassword);  // the wrong one was never kept
  EXPECT_THAT(Log(), HasSubstr("[91X]验证已输入的云备份密码!!"));
  EXPECT_THAT(Log(), Not(HasSubstr(kPassword)));
  EXPECT_THAT(Log(), Not(HasSubstr(kWrong)));
}

// ---- the check after a company switch

TEST_F(CloudAccessTest, StoredNotNowWithAnExistingAccountIsCorrected) {
  StartPeer();
  RegisterAccount();
  // The remembered pair lets the check log in with no prompt. That login is how it learns that the
  // account exists although the stored answer says "not now".
  ASSERT_TRUE(SaveRememberedPassword("91X", "001", kPassword, true));
  ASSERT_TRUE(StoreCloudRegState("91X", kRegisterStateDisablePending));
  EXPECT_TRUE(Access().CheckCloudRegister(false));
  EXPECT_EQ(State(), kRegisterStateSettled);
  EXPECT_THAT(Log(), HasSubstr("自动纠正为1003！"));
  EXPECT_THAT(Log(), HasSubstr("[91X]用户为记住密码，从本地获取用户名密码成功！"));
  EXPECT_THAT(Log(), HasSubstr("CheckCloudRegister End"));
  EXPECT_TRUE(dialogs_->Calls().empty());
}

// Company number present gives the existing-company dialog, empty gives the new-company one. Both
// cases fit in one test because a closed dialog stores nothing; a stored answer from the first
// round would keep the second from asking.
TEST_F(CloudAccessTest, RegistrationDialogModeFollowsTheRegistrationNumber) {
  StartPeer();
  struct Case {
    std::string djxh;
    int mode;
  };
  for (const Case& c : {Case{"1001", kRegisterModeExistingCompany}, Case{"", kRegisterModeNewCompany}}) {
    SCOPED_TRACE(c.djxh);
    SetCompany("91X", c.djxh, "440300");
    dialogs_->ClearCalls();
    // Closed: false and nothing stored.
    EXPECT_FALSE(Access().CheckCloudRegister(false));
    EXPECT_EQ(Modes(TDialogKind::Register), std::vector<int>{c.mode});
    EXPECT_EQ(State(), 0);
    EXPECT_EQ(ReadLastAnswerMonth("91X"), "");
  }
}

TEST_F(CloudAccessTest, EnablingFromTheRegistrationDialog) {
  StartPeer();
  // The peer knows no account yet, so the check reaches the dialog. The values after the answer
  // are mobile, account, password and the remember box; the box is what makes
  // LoadRememberedPassword() succeed below.
  dialogs_->AnswerRegister(TRegisterAnswer::Enable, kMobile, "001", kPassword, true);
  EXPECT_TRUE(Access().CheckCloudRegister(false));
  EXPECT_EQ(State(), kRegisterStateSettled);
  EXPECT_THAT(Log(), HasSubstr("用户点击开通云"));
  EXPECT_THAT(Log(), HasSubstr("开通云备份成功！"));
  // The first backup: Retry false, answered now, registration number present.
  EXPECT_THAT(Log(), HasSubstr("检测无记录及有版本时不弹选择框！"));
  // The month comes from the injected clock. It is stored with the answer so that a later check
  // can tell when the company was last asked.
  EXPECT_EQ(ReadLastAnswerMonth("91X"), "202406");
  std::string account, password;
  EXPECT_TRUE(LoadRememberedPassword("91X", account, password));
  EXPECT_EQ(password, kPassword);
  EXPECT_FALSE(Access().NeedReChkRegister());
  EXPECT_THAT(Log(), Not(HasSubstr(kPassword)));
}

// Differs from the previous test in the empty registration number and the unticked remember box.
// The account is enabled all the same, but the line that announces the first backup does not
// appear and no password is remembered.
TEST_F(CloudAccessTest, EnablingWithoutRegistrationNumberRunsNoFirstBackup) {
  StartPeer();
  SetCompany("91X", "", "440300");
  dialogs_->AnswerRegister(TRegisterAnswer::Enable, kMobile, "001", kPassword, false);
  Access().CheckCloudRegister(false);
  EXPECT_EQ(State(), kRegisterStateSettled);
  EXPECT_THAT(Log(), Not(HasSubstr("检测无记录及有版本时不弹选择框！")));
  std::string account, password;
  EXPECT_FALSE(LoadRememberedPassword("91X", account, password));
}

TEST_F(CloudAccessTest, NotNowIsStoredThenCorrectedOnceTheAccountExists) {
  StartPeer();
  // The scripted answer carries a mobile and a password even though the user declines, so the
  // check below can prove that they are dropped.
  dialogs_->AnswerRegister(TRegisterAnswer::NotNow, kMobile, "001", kPassword);
  Access().CheckCloudRegister(false);
  EXPECT_THAT(Log(), HasSubstr("用户点击暂不开通时"));
  EXPECT_EQ(State(), kRegisterStateDisablePending);
  EXPECT_EQ(ReadCloudRegState("91X").password, "");  // nothing typed is kept
  // Declining counts as an answer too, so its month is stored just as it is for enabling.
  EXPECT_EQ(ReadLastAnswerMonth("91X"), "202406");
  // Asked again later: the stored answer stands, no dialog.
  dialogs_->ClearCalls();
  Access().CheckCloudRegister(false);
  EXPECT_TRUE(dialogs_->Calls().empty());
  EXPECT_EQ(State(), kRegisterStateDisablePending);
  // The account was made elsewhere: the stale answer is settled.
  RegisterAccount(false);
  // The account above was registered as disabled: that it exists is enough to replace the stored
  // answer. The remembered pair is needed so that the check can log in without a dialog.
  ASSERT_TRUE(SaveRememberedPassword("91X", "001", kPassword, true));
  Access().CheckCloudRegister(false);
  EXPECT_EQ(State(), kRegisterStateSettled);
  EXPECT_TRUE(dialogs_->Calls().empty());
}

// The typed values must survive a failed enable request, because the retry on exit shows no
// registration dialog and has only what was stored.
TEST_F(CloudAccessTest, EnablingWhileTheCloudIsDownIsRetriedLater) {
  StartPeer();
  // The unknown account is found, then the cloud goes away before the enable request.
  dialogs_->onShow = [this](const testing::TDialogCall&) { peer_->SetRefuse(true); };
  dialogs_->AnswerRegister(TRegisterAnswer::Enable, kMobile, "001", kPassword, false);
  EXPECT_FALSE(Access().CheckCloudRegister(false));
  EXPECT_EQ(State(), kRegisterStateEnablePending);
  // Unlike "not now", a pending enable keeps the mobile and the password in the stored state;
  // without them the later retry could not send the request.
  const TCloudRegState stored = ReadCloudRegState("91X");
  EXPECT_EQ(stored.mobile, kMobile);
  EXPECT_EQ(stored.password, kPassword);
  // This flag is what makes CheckAndAutoEnableCloud() try again, and it must be cleared once the
  // retry has settled the state, as checked below.
  EXPECT_TRUE(Access().NeedReChkRegister());
  EXPECT_EQ(OptTypes("ep_ColudException"), std::vector<std::string>{"首次开通失败"});
  EXPECT_THAT(Log(), HasSubstr("开通云备份失败！请稍候再试！谢谢！"));

  // On exit the check runs again (registration number present) and settles it.
  dialogs_->onShow = nullptr;
  // The cloud has to be reachable again before the exit check, and the hook above is removed so
  // that a dialog could not shut it off once more.
  peer_->SetRefuse(false);
  PubDataStore().ResetForTests();
  Access().CheckAndAutoEnableCloud();
  EXPECT_THAT(Log(), HasSubstr("由于进入时无法开通，所以在退出时再尝试开通云"));
  EXPECT_EQ(State(), kRegisterStateSettled);
  EXPECT_FALSE(Access().NeedReChkRegister());
  // The retry asks for no first backup (only a check after a switch with the answer given now).
  EXPECT_THAT(Log(), Not(HasSubstr("检测无记录及有版本时不弹选择框！")));
  EXPECT_THAT(Log(), Not(HasSubstr(kPassword)));
}

// A pending enable needs a registration number before it can be retried. Without one the exit
// check only writes a log line and the stored request stays pending for a later run.
TEST_F(CloudAccessTest, RetryWithoutRegistrationNumberOnlyLogs) {
  StartPeer();
  SetCompany("91X", "", "440300");
  dialogs_->onShow = [this](const testing::TDialogCall&) { peer_->SetRefuse(true); };
  dialogs_->AnswerRegister(TRegisterAnswer::Enable, kMobile, "001", kPassword, false);
  Access().CheckCloudRegister(false);
  ASSERT_TRUE(Access().NeedReChkRegister());
  dialogs_->ClearCalls();
  Access().CheckAndAutoEnableCloud();
  // The peer still refuses at this point, so the log text is what shows that the missing number,
  // not the connection, ended the retry.
  EXPECT_THAT(Log(), HasSubstr("由于进入时无法开通，在退出时仍然没有djxh,当前云开通失败"));
  EXPECT_EQ(State(), kRegisterStateEnablePending);
}

// Covers the one case here in which a stored "not now" does not stand: area 130100, month 201801
// and a last answer from 201712. In area 440300 with month 202406 the same stored state brings up
// no dialog.
TEST_F(CloudAccessTest, AreaThirteenInJanuary2018AsksAgain) {
  StartPeer();
  SetCompany("91X", "1001", "130100");
  month_ = "201801";
  ASSERT_TRUE(StoreCloudRegState("91X", kRegisterStateDisablePending));
  ASSERT_TRUE(WriteLastAnswerMonth("91X", "201712"));
  dialogs_->AnswerRegister(TRegisterAnswer::NotNow);
  Access().CheckCloudRegister(false);
  EXPECT_EQ(Modes(TDialogKind::Register), std::vector<int>{kRegisterModeExistingCompany});
  // The new answer moves the stored month from 201712 to 201801, and this is what stops the
  // question from coming back within the month.
  EXPECT_EQ(ReadLastAnswerMonth("91X"), "201801");
  // Answered in that month: not asked again.
  dialogs_->ClearCalls();
  // Stores the same state as in the first round, so the only difference left is the last answer
  // month, now equal to the current month.
  ASSERT_TRUE(StoreCloudRegState("91X", kRegisterStateDisablePending));
  Access().CheckCloudRegister(false);
  EXPECT_TRUE(dialogs_->Calls().empty());
}

// The login notes 1001 as the last registration number. The company then gets 1002 under the same
// tax number, and the exit check must notice the difference even though no enable is waiting for a
// retry.
TEST_F(CloudAccessTest, DjxhRecheckLogsTheChange) {
  StartPeer();
  RegisterAccount();
  ASSERT_TRUE(Login(kPassword));
  SetCompany("91X", "1002", "440300");
  Access().CheckAndAutoEnableCloud();
  EXPECT_THAT(Log(), HasSubstr("CheckAndAutoEnableCloud 当前djxh发生变化,原1001 新1002"));
  EXPECT_THAT(Log(), HasSubstr("FbNeedReChkRegister=False"));
  EXPECT_EQ(Access().LastDjxh(), "1002");
}

// ---- automatic upload

TEST_F(CloudAccessTest, UploadSendsTheChangesOfBothSubSystems) {
  StartPeer();
  RegisterAccount();
  Access().SetAccount("001", kPassword);
  ASSERT_TRUE(Login(kPassword));
  Change("M7");
  Change("M8");
  // Counted after the login and the changes, so the comparison below measures only the requests
  // that this upload makes.
  const int before = Uploads();
  const int count = Access().UploadModifiyData();
  // One change in each of the two sub-systems gives 2. The number of requests is a different
  // figure, so it is only expected to rise.
  EXPECT_EQ(count, 2);
  EXPECT_GT(Uploads(), before);
  EXPECT_EQ(OptTypes("ep_CloudAutoBRInfo"), std::vector<std::string>{"自动备份"});
  // Both sub-systems are reported in a single event, whose text lists them by code with a comma
  // after each.
  EXPECT_THAT(ErrMsgOf("ep_CloudAutoBRInfo"), HasSubstr("M7,"));
  EXPECT_THAT(Log(), HasSubstr("云数据备份返回:2"));
  EXPECT_TRUE(ring_->caption);
  EXPECT_GT(ring_->hidden, 0);
  // Nothing changed since: nothing uploaded.
  EXPECT_EQ(Access().UploadModifiyData(), 0);
}

// The first half recovers through the retry, and the second half ends with the user leaving. The
// dialog text must differ by the error code the cloud gave.
TEST_F(CloudAccessTest, FailingUploadOffersTheRetry) {
  StartPeer();
  RegisterAccount();
  ASSERT_TRUE(Login(kPassword));
  Change("M7");
  peer_->Script("sfs/upload", 1000, 998, "连接错误");
  dialogs_->AnswerDealConflict(true);
  // The failure lasts until the dialog is shown and is lifted at that moment. The confirmed retry
  // therefore succeeds, and the one change in M7 is counted as 1.
  dialogs_->onShow = [this](const testing::TDialogCall&) { peer_->ClearScripts(); };
  EXPECT_EQ(Access().UploadModifiyData(), 1);
  const auto calls = dialogs_->CallsOf(TDialogKind::DealConflict);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].mode, kDealConflictRetry);
  // The dialog takes rich text, so the control words for colour, size and paragraph are part of
  // the expected string and their backslashes are doubled in the literal.
  EXPECT_EQ(calls[0].text,
            "\\cf1\\fs22 数据备份失败，可能原因如下：\\par（1）电脑网络不通（请联网后重试）；  \\par（2）云备份服务器繁忙"
            "（可稍后再试）。");
  EXPECT_THAT(Log(), HasSubstr("UploadModifiyData云备份数据异常："));

  // Another environment backing up the company; the user leaves.
  Change("M7");
  dialogs_->onShow = nullptr;
  dialogs_->ClearCalls();
  // This code selects the message about another environment in place of the network reasons given
  // for 998. The cloud's own word "busy" is not shown. No answer is queued, so the dialog is left
  // and the result is 0.
  peer_->Script("sfs/upload", 1000, 88880045, "busy");
  EXPECT_EQ(Access().UploadModifiyData(), 0);
  const auto busy = dialogs_->CallsOf(TDialogKind::DealConflict);
  ASSERT_EQ(busy.size(), 1u);
  EXPECT_EQ(busy[0].text, "\\cf1\\fs22  \\par当前企业正通过其它环境备份数据，请稍后重试。");
}

// ---- the export

TEST_F(CloudAccessTest, UploadExportAnswersTheCompanyInformationOrTheReason) {
  StartPeer();
  // Not reachable: false and the reason.
  peer_->SetRefuse(true);
  std::string text;
  EXPECT_FALSE(Access().UploadDataToCloud(text));
  // Searching backwards from position 0 can only match at the start, so this tests for the prefix.
  // The rest of the text depends on the kind of failure.
  EXPECT_EQ(text.rfind("sRetMsg=", 0), 0u);
  // No sub-application with cloud support: the default reason.
  for (auto& rec : brantle::FrameTables().gsSubAppInfoList) rec->Enabled = false;
  EXPECT_FALSE(Access().UploadDataToCloud(text));
  EXPECT_EQ(text, "sRetMsg=当前版本的业务系统暂不支持云功能！");
  // Turned on again before the successful case; otherwise the export below would give the same
  // unsupported reason whatever the peer answers.
  for (auto& rec : brantle::FrameTables().gsSubAppInfoList) rec->Enabled = true;

  peer_->SetRefuse(false);
  PubDataStore().ResetForTests();
  ResetCloudInfForTests();
  InstallHooks();
  RegisterAccount();
  // The export has no parameter for a password, so the remembered pair is what lets it log in
  // without a dialog.
  ASSERT_TRUE(SaveRememberedPassword("91X", "001", kPassword, true));
  // Through the export with a small portal buffer: replaced by a larger one.
  char* buffer = VuskGetMem(8);
  // Copies four bytes, the three letters and the terminating zero, which fit into the eight
  // allocated.
  std::memcpy(buffer, "old", 4);
  // The JSON does not fit into eight bytes, so the pointer is passed by address and may come back
  // changed. After this only the new value of buffer may be used, and the caller frees it with
  // VuskFreeMem(), the counterpart of the call that made the first block.
  EXPECT_TRUE(UploadDataToCloud(&buffer));
  ASSERT_NE(buffer, nullptr);
  const auto info = nlohmann::json::parse(std::string(buffer));
  EXPECT_EQ(info["DJXH"], "1001");
  EXPECT_EQ(info["Space"], "def");
  EXPECT_EQ(info["Nsrmc"], "甲公司");
  VuskFreeMem(buffer);
  // A failure into a large enough buffer: written in place.
  peer_->SetRefuse(true);
  PubDataStore().ResetForTests();
  ResetCloudInfForTests();
  InstallHooks();
  char* big = VuskGetMem(4096);
  // Keeps the first address so that the check below can prove that a buffer with enough room is
  // written to and not replaced.
  char* const same = big;
  EXPECT_FALSE(UploadDataToCloud(&big));
  EXPECT_EQ(big, same);
  EXPECT_EQ(std::string(big).rfind("sRetMsg=", 0), 0u);
  VuskFreeMem(big);
}

// ---- the settings page

TEST_F(CloudAccessTest, SetupActionsEnableAndDisable) {
  StartPeer();
  RegisterAccount(false);
  // A disabled account can still log in, which gives the page an entry to work with. The first
  // argument of OnSetupAction() picks the action: 2 enables and 3 disables.
  ASSERT_TRUE(Login(kPassword));
  std::string msg;
  // A wrong password.
  EXPECT_FALSE(Access().OnSetupAction(2, kMobile, "001", kWrong, msg));
  EXPECT_EQ(msg, "用户名或密码错误！开通失败！");
  EXPECT_EQ(OptTypes("ep_ColudException"), std::vector<std::string>{"手动开通失败"});
  // The right one.
  msg.clear();
  EXPECT_TRUE(Access().OnSetupAction(2, kMobile, "001", kPassword, msg));
  EXPECT_EQ(State(), kRegisterStateSettled);
  EXPECT_THAT(Log(), HasSubstr("设置界面->开通云备份成功！"));
  EXPECT_TRUE(Access().OnSetupAction(3, kMobile, "001", kPassword, msg));
  EXPECT_THAT(Log(), HasSubstr("设置界面->关闭云备份成功！"));
  EXPECT_THAT(Log(), Not(HasSubstr(kPassword)));
  EXPECT_THAT(Log(), Not(HasSubstr(kWrong)));
}

// The login comes before the peer refuses, so an entry exists and the actions get as far as the
// request. What differs between the two enable attempts is only the stored state.
TEST_F(CloudAccessTest, SetupActionsWithTheCloudDownAfterTheLogin) {
  StartPeer();
  RegisterAccount(false);
  ASSERT_TRUE(Login(kPassword));
  peer_->SetRefuse(true);
  PubDataStore().ResetForTests();
  std::string msg;
  // Nothing pending: the connection text.
  EXPECT_FALSE(Access().OnSetupAction(2, kMobile, "001", kPassword, msg));
  EXPECT_EQ(msg, "无法连接云服务器，开通失败。");
  // A failed manual enable does not turn itself into a pending one: with nothing stored before,
  // nothing is stored after, and the user has to try again.
  EXPECT_EQ(State(), 0);
  // An enabling pending: stays pending for the retry, and the page is told so.
  ASSERT_TRUE(StoreCloudRegState("91X", kRegisterStateEnablePending, kMobile, "001", kPassword));
  msg.clear();
  EXPECT_FALSE(Access().OnSetupAction(2, kMobile, "001", kPassword, msg));
  EXPECT_EQ(msg, "开通请求未能完成，将在退出或切换企业时自动重试。");
  // With an enable already waiting, the failure keeps it and raises the retry flag. The message
  // can therefore promise a retry, which the first attempt's message does not.
  EXPECT_EQ(State(), kRegisterStateEnablePending);
  EXPECT_TRUE(Access().NeedReChkRegister());
  // Disabling.
  msg.clear();
  EXPECT_FALSE(Access().OnSetupAction(3, kMobile, "001", kPassword, msg));
  EXPECT_EQ(msg, "无法连接云服务器，关闭失败。");
}

// Without a registration number the actions work on the stored state alone; no peer is started in
// this test. Backup (0) and restore (1) just explain why there is nothing to do, while enabling
// and disabling are kept as pending.
TEST_F(CloudAccessTest, SetupActionsWithoutRegistrationNumber) {
  SetCompany("91X", "", "440300");
  std::string msg;
  EXPECT_FALSE(Access().OnSetupAction(0, "", "", "", msg));
  EXPECT_FALSE(Access().OnSetupAction(1, "", "", "", msg));
  EXPECT_EQ(boxes_->shown, (std::vector<std::string>{"当前企业未做任何业务操作，无数据需要备份。",
                                                     "当前企业还没有备份数据到云端，无数据可恢复。"}));
  // Enabling through the registration page of the password dialog.
  dialogs_->AnswerPassword(true, "001", kPassword, false, kMobile);
  // The page's own values are empty, so the password dialog in its registration mode supplies the
  // account, password and mobile that are stored with the pending enable.
  EXPECT_TRUE(Access().OnSetupAction(2, "", "", "", msg));
  EXPECT_EQ(Modes(TDialogKind::Password), std::vector<int>{kPasswordModeRegister});
  EXPECT_EQ(State(), kRegisterStateEnablePending);
  EXPECT_EQ(ReadCloudRegState("91X").mobile, kMobile);
  // Cancelled.
  EXPECT_FALSE(Access().OnSetupAction(2, "", "", "", msg));
  EXPECT_EQ(msg, "取消");
  EXPECT_TRUE(Access().OnSetupAction(3, "", "", "", msg));
  EXPECT_EQ(State(), kRegisterStateDisablePending);
  // Disabling replaces the state but leaves the mobile stored by the enable before it, although
  // the page passed an empty one.
  EXPECT_EQ(ReadCloudRegState("91X").mobile, kMobile);
  EXPECT_THAT(Log(), HasSubstr("[91X]手工关闭云备份,登记序号为空暂未生效"));
}

// Without an entry, a stored pending answer decides the layout, and the message is used when
// nothing is stored. A pending enable already shows as Enabled although nothing has reached the
// cloud.
TEST_F(CloudAccessTest, SetupPageLayout) {
  StartPeer();
  // No entry (no sub-application with cloud support): the stored state, else the message.
  for (auto& rec : brantle::FrameTables().gsSubAppInfoList) rec->Enabled = false;
  TCloudSetupLayout layout = Access().CloudSetupPageLayout();
  EXPECT_EQ(layout.kind, TCloudSetupLayout::TKind::Message);
  EXPECT_EQ(layout.text, "当前云服务未能生效！当前版本的业务系统暂不支持云功能！");
  ASSERT_TRUE(StoreCloudRegState("91X", kRegisterStateDisablePending));
  EXPECT_EQ(Access().CloudSetupPageLayout().kind, TCloudSetupLayout::TKind::NotEnabled);
  ASSERT_TRUE(StoreCloudRegState("91X", kRegisterStateEnablePending, kMobile, "001", kPassword));
  EXPECT_EQ(Access().CloudSetupPageLayout().kind, TCloudSetupLayout::TKind::Enabled);

  for (auto& rec : brantle::FrameTables().gsSubAppInfoList) rec->Enabled = true;
  RegisterAccount();
  // The settled state is also stored for a disabled account, as the "not now" test shows, so it
  // does not by itself say that the backup is on. Here the account behind it is an enabled one.
  ASSERT_TRUE(StoreCloudRegState("91X", kRegisterStateSettled));
  Access().SetAccount("001", kPassword);
  EXPECT_EQ(Access().CloudSetupPageLayout().kind, TCloudSetupLayout::TKind::Enabled);
}

// ---- errors and reports

TEST_F(CloudAccessTest, CloudErrorsAreShownByKind) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"[998]超时",
       "无法连接云备份服务器，可能原因如下：\r\n（1）电脑网络不通（请联网后重试）；\r\n（2）云备份服务器繁忙（可稍后再试）。"},
      {"连接错误",
       "无法连接云备份服务器，可能原因如下：\r\n（1）电脑网络不通（请联网后重试）；\r\n（2）云备份服务器繁忙（可稍后再试）。"},
      {"[88880045]busy", "当前企业正通过其它环境备份数据，请稍后重试。"},
      {"其它", "云功能出现异常：请联系软件服务商。\r\n其它"}};
  for (const auto& [error, shown] : cases) {
    // Emptied in each round, so the comparison also proves that one error shows exactly one box.
    boxes_->shown.clear();
    Access().ShowCloudError("手工备份时", error);
    EXPECT_EQ(boxes_->shown, std::vector<std::string>{shown}) << error;
    // The log gets the caption and the raw error, even for the kinds where the box shows only a
    // friendly text. That keeps the cloud's code available for support.
    EXPECT_THAT(Log(), HasSubstr("手工备份时:" + error));
  }
}

// Makes both entries fail while they export and then checks the single joined report. Before the
// failures there is nothing to report and the answer is false.
TEST_F(CloudAccessTest, FileErrorReportJoinsTheEntriesErrors) {
  StartPeer();
  RegisterAccount();
  ASSERT_TRUE(Login(kPassword));
  EXPECT_FALSE(Access().ReportFileErrors());
  // Both entries fail to make their packs: the rule names a table that does not exist.
  for (const std::string code : {"M7", "M8"}) {
    TCloudInfEntry* e = CloudInfRegistry().Find("91X_" + code);
    ASSERT_NE(e, nullptr);
    std::string p;
    brantle::db::TDBConnection* c = e->Mgnt->Engine().DBConnection();
    // Dropping the table through the entry's own connection makes only that sub-system's export
    // fail. The change recorded next is needed too, as without one the upload would have nothing
    // to pack.
    ASSERT_TRUE(c->DB().Execute("drop table KJYWRXXB"));
    e->Obj->AppendModifyRecord("KJYWRXXB", "1001", "91X", "", "", "", "", "");
    // The exception is of no interest here. What counts is the error the entry keeps, which
    // ReportFileErrors() collects afterwards.
    try {
      e->Obj->uploadData(nullptr);
    } catch (const std::exception&) {
    }
  }
  // Removes what the failed uploads may have reported themselves, so the one event found below
  // must come from ReportFileErrors().
  brantle::ClearWendlowReports();
  EXPECT_TRUE(Access().ReportFileErrors());
  ASSERT_EQ(OptTypes("ep_ColudException"), std::vector<std::string>{"地数据库导出文件失败"});
  const std::string joined = ErrMsgOf("ep_ColudException");
  // The joined text has the form "M7:error,M8:error,": a code, a colon and the error for each
  // entry, and a comma after the last one too.
  EXPECT_EQ(joined.rfind("M7:", 0), 0u) << joined;
  EXPECT_THAT(joined, HasSubstr(",M8:"));
  EXPECT_EQ(joined.back(), ',');
}

// ---- account operations

const std::string kUserId = "znbf2$440300$001$91X$1001";

// Each operation must cope with having no entry and say so, without opening a dialog or contacting
// the cloud. The calls run in the same order as the expected boxes.
TEST_F(CloudAccessTest, AccountOperationsWithoutEntryShowTheSystemErrors) {
  // No company instance exists yet: no entry to ask.
  std::string mobile = "x";
  Access().SendCodeToOwnMobile("001");
  EXPECT_FALSE(Access().ResetPassword("001", "123456", kPassword));
  Access().ReadRegisteredMobile("001", mobile);
  EXPECT_FALSE(Access().SendCodeToMobile("001", kMobile));
  EXPECT_FALSE(Access().ChangeMobile("001", kPassword, kMobile, "123456"));
  EXPECT_FALSE(Access().ChangePassword("001", kPassword, kWrong));
  std::string msg;
  EXPECT_FALSE(Access().FindPassword(nullptr, "001", msg));
  EXPECT_EQ(msg, "系统异常！无法执行密码找回操作！");
  // Started as "x" to show that a failed read empties the caller's value. It is also the one
  // operation that shows no box, so seven calls give six texts.
  EXPECT_EQ(mobile, "");
  EXPECT_EQ(boxes_->shown,
            (std::vector<std::string>{"系统异常！无法获取手机验证码！", "系统异常！无法重置密码！", "系统异常！无法发送验证码！",
                                      "系统异常！无法执行手机号码修改操作！", "系统异常！无法执行密码修改操作！",
                                      "系统异常！无法执行密码找回操作！"}));
  EXPECT_TRUE(dialogs_->Calls().empty());
}

// Runs the operations in one chain against a live peer, so each step relies on the password the
// step before left valid: kPassword, then newPassword, then kPassword again.
TEST_F(CloudAccessTest, AccountOperationsAgainstThePeer) {
  StartPeer();
  RegisterAccount();
  ASSERT_TRUE(Login(kPassword));
  const std::string newPassword = "New-Pw-9042";

  // Reset with a wrong code, then with the code the peer sent.
  Access().SendCodeToOwnMobile("001");
  // The peer keeps its codes under the full user id, which joins the area, account, company and
  // registration number with dollar signs. It takes the place of reading the text message.
  const std::string code = peer_->LastValidCode(kUserId);
  ASSERT_EQ(code.size(), 6u);
  // Picks a code that is certain to be wrong, even if the peer happened to send "000000". The
  // right code still works afterwards, so one wrong attempt does not use it up.
  EXPECT_FALSE(Access().ResetPassword("001", code == "000000" ? "111111" : "000000", newPassword));
  EXPECT_TRUE(Access().ResetPassword("001", code, newPassword));
  EXPECT_EQ(boxes_->shown,
            (std::vector<std::string>{"验证码错误，请重新输入!", "您已经成功重置密码，您可以使用新密码登录了！"}));
  // A fresh registry logs in anew.
  ResetCloudInfForTests();
  PubDataStore().ResetForTests();
  InstallHooks();
  EXPECT_TRUE(Login(newPassword));
  EXPECT_FALSE(Login(kPassword));
  // The rejected login above left the object with the old password, so this logs in again before
  // the steps that need a valid session.
  ASSERT_TRUE(Login(newPassword));

  // Change the password: a wrong old one, then the right one.
  boxes_->shown.clear();
  EXPECT_FALSE(Access().ChangePassword("001", kWrong, kPassword));
  // Changes back to kPassword, which the mobile change below then has to give as the current
  // password.
  EXPECT_TRUE(Access().ChangePassword("001", newPassword, kPassword));
  EXPECT_EQ(boxes_->shown, (std::vector<std::string>{"您输入的旧密码错误！", "密码修改成功！"}));

  // Change the mobile with the code sent to the new number; the peer keeps it.
  boxes_->shown.clear();
  const std::string newMobile = "13912345678";
  EXPECT_TRUE(Access().SendCodeToMobile("001", newMobile));
  const std::string mobileCode = peer_->LastValidCode(kUserId);
  ASSERT_FALSE(mobileCode.empty());
  // A wrong password is refused even with the right code, and the code stays usable for the
  // attempt after it.
  EXPECT_FALSE(Access().ChangeMobile("001", kWrong, newMobile, mobileCode));
  EXPECT_TRUE(Access().ChangeMobile("001", kPassword, newMobile, mobileCode));
  EXPECT_EQ(boxes_->shown,
            (std::vector<std::string>{"您输入的云备份密码错误，无法修改手机号码！", "手机号码修改成功！"}));
  std::string mobile;
  Access().ReadRegisteredMobile("001", mobile);
  EXPECT_EQ(mobile, newMobile);

  // The peer down: the request failures with their texts.
  boxes_->shown.clear();
  peer_->SetRefuse(true);
  EXPECT_FALSE(Access().SendCodeToMobile("001", newMobile));
  Access().ReadRegisteredMobile("001", mobile);
  EXPECT_EQ(mobile, "");
  // Two operations failed but only the sending shows a box. Reading the mobile just empties the
  // value and writes to the log.
  ASSERT_EQ(boxes_->shown.size(), 1u);
  EXPECT_EQ(boxes_->shown[0], "无法发送验证码！请检查手机号码是否正确！");
  EXPECT_THAT(Log(), HasSubstr("发送验证码异常："));
  EXPECT_THAT(Log(), HasSubstr("无法获取手机号码："));
  for (const std::string& secret : {kPassword, kWrong, newPassword})
    EXPECT_THAT(Log(), Not(HasSubstr(secret)));
}

// The recovery happens inside the dialog: FindPassword() passes it callbacks for sending the code
// and resetting the password, and the scripted user calls both while the dialog is open.
TEST_F(CloudAccessTest, FindPasswordOffersTheRecoveryForARegisteredMobile) {
  StartPeer();
  RegisterAccount();
  ASSERT_TRUE(Login(kPassword));
  const std::string newPassword = "Found-Pw-3318";
  // The dialog (mode 5) gets the mobile and both callbacks; the user resets the password.
  bool resetAnswer = false;
  // Captures the locals by reference, so the hook may run only while this test is active. An
  // assertion that fails in here leaves just the hook, which is why the result is also checked
  // outside through resetAnswer.
  dialogs_->onShow = [&](const testing::TDialogCall& call) {
    ASSERT_EQ(call.kind, TDialogKind::Password);
    const TPasswordDialogRequest& r = dialogs_->lastPasswordRequest;
    EXPECT_EQ(r.account, "001");
    EXPECT_EQ(r.mobile, kMobile);
    ASSERT_TRUE(r.sendCode && r.resetPassword);
    r.sendCode("001");
    // Goes through the dialog's callback, not through Access(), so it proves that the callback is
    // wired to the real reset.
    resetAnswer = r.resetPassword("001", peer_->LastValidCode(kUserId), newPassword);
  };
  dialogs_->AnswerPassword(true);
  std::string msg = "old";
  EXPECT_TRUE(Access().FindPassword(nullptr, "001", msg));
  EXPECT_TRUE(resetAnswer);
  // The message started as "old"; success must clear it so that a caller does not show a stale
  // reason.
  EXPECT_EQ(msg, "");
  EXPECT_EQ(Modes(TDialogKind::Password), std::vector<int>{kPasswordModeFindPassword});
  // The object's account and password are put back.
  EXPECT_EQ(Access().Password(), kPassword);
  // Cancelled: false.
  dialogs_->onShow = nullptr;
  EXPECT_FALSE(Access().FindPassword(nullptr, "001", msg));
}

// Without a recovery mobile no code could be sent, so the dialog is skipped. The user gets a box
// that names the company and the account, and the caller receives the same text.
TEST_F(CloudAccessTest, FindPasswordWithoutMobileNamesTheAccount) {
  StartPeer();
  RegisterAccount(true, "");
  ASSERT_TRUE(Login(kPassword));
  std::string msg;
  EXPECT_FALSE(Access().FindPassword(nullptr, "001", msg));
  EXPECT_THAT(msg, ::testing::StartsWith("甲公司的云备份账号:001，\r\n没有预留找回密码的手机，如需要找回密码，请咨询软件服务商！"));
  ASSERT_EQ(boxes_->shown.size(), 1u);
  EXPECT_EQ(boxes_->shown[0], msg);
  EXPECT_TRUE(dialogs_->Calls().empty());
}

TEST_F(CloudAccessTest, RegisterNewUserEnablesAndLogsIn) {
  StartPeer();
  // Cancelled: "取消", the object's pair put back.
  Access().SetAccount("001", kWrong);
  std::string msg;
  // Accepts a null entry. Cancelling must bring back the pair the object held before, even though
  // that password is a wrong one.
  EXPECT_FALSE(Access().RegisterNewUser(nullptr, msg));
  EXPECT_EQ(msg, "取消");
  EXPECT_EQ(Access().Password(), kWrong);
  // Confirmed: the account is registered with the typed values and the login runs with them.
  bool notRegistered = false;
  ASSERT_TRUE(Access().CloudIsActive(notRegistered, msg, false, 0));
  // The check with the unknown account answers true whatever the password is. It is needed here
  // because it builds the entry that CurrentEntry() passes on below.
  ASSERT_TRUE(notRegistered);
  dialogs_->AnswerPassword(true, "001", kPassword, false, kMobile);
  EXPECT_TRUE(Access().RegisterNewUser(Access().CurrentEntry(), msg)) << msg;
  // The recorded calls were not cleared in between, so the cancelled and the confirmed showing
  // both appear.
  EXPECT_EQ(Modes(TDialogKind::Password), (std::vector<int>{kPasswordModeRegister, kPasswordModeRegister}));
  EXPECT_EQ(Access().Password(), kPassword);
  std::string mobile;
  Access().ReadRegisteredMobile("001", mobile);
  // Read back from the cloud, which proves that the mobile typed into the dialog was sent with the
  // registration.
  EXPECT_EQ(mobile, kMobile);
  EXPECT_TRUE(Login(kPassword, &notRegistered));
  EXPECT_FALSE(notRegistered);
  EXPECT_THAT(Log(), Not(HasSubstr(kPassword)));
}

TEST_F(CloudAccessTest, ValidatePasswordAsksUntilTheCloudAcceptsAndRemembersOnlyThen) {
  StartPeer();
  RegisterAccount();
  ASSERT_TRUE(Login(kPassword));
  // Saving with an empty password and the flag off leaves nothing remembered, which is why the
  // first reading below is "(none)".
  ASSERT_TRUE(SaveRememberedPassword("91X", "001", "", false));
  // A wrong password typed with the box ticked: asked again in mode 2 with the mode's own
  // hint (wrong password), nothing remembered yet; then the right one is remembered.
  std::vector<std::string> rememberedAtShow;
  // Reads the store each time the dialog opens. The second reading comes after the wrong password
  // was rejected, so it shows that the ticked box alone stored nothing.
  dialogs_->onShow = [&](const testing::TDialogCall&) {
    std::string account, password;
    rememberedAtShow.push_back(LoadRememberedPassword("91X", account, password) ? password : "(none)");
  };
  dialogs_->AnswerPassword(true, "001", kWrong, true);
  dialogs_->AnswerPassword(true, "001", kPassword, true);
  std::string msg;
  // Of the three flags, the first puts the old pair back on failure, the second picks the restore
  // dialog instead of the plain input, and the last one concerns the remembered password, seen as
  // useRemembered when it is false.
  EXPECT_TRUE(Access().ValidatePassword(msg, true, true, true));
  EXPECT_EQ(Modes(TDialogKind::Password), (std::vector<int>{kPasswordModeRestore, kPasswordModeWrongPassword}));
  EXPECT_EQ(dialogs_->CallsOf(TDialogKind::Password)[1].text, "");
  EXPECT_EQ(rememberedAtShow, (std::vector<std::string>{"(none)", "(none)"}));
  std::string account, password;
  EXPECT_TRUE(LoadRememberedPassword("91X", account, password));
  EXPECT_EQ(password, kPassword);
  EXPECT_THAT(Log(), HasSubstr("[91X]弹出云备份密码录入界面，需要用户手工输入云备份密码"));
  EXPECT_THAT(Log(), HasSubstr("[91X]验证已输入的云备份密码!"));
  EXPECT_THAT(Log(), HasSubstr("在云用户验证时异常："));

  // Another failure: the hint names it; cancelled: "取消" and the pair put back.
  dialogs_->onShow = nullptr;
  dialogs_->ClearCalls();
  peer_->Script("sfs/login", 10, 88880099, "服务暂停");
  Access().SetAccount("001", "kept");
  dialogs_->AnswerPassword(true, "001", "Other-Pw-4410", false);
  EXPECT_FALSE(Access().ValidatePassword(msg, true, false, false));
  EXPECT_EQ(msg, "取消");
  EXPECT_EQ(Access().Password(), "kept");
  const auto calls = dialogs_->CallsOf(TDialogKind::Password);
  // One showing takes the queued answer and fails on the scripted error. The second finds no
  // answer, counts as cancelled and ends the loop.
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].mode, kPasswordModeInput);
  EXPECT_FALSE(calls[0].useRemembered);
  EXPECT_EQ(calls[1].mode, kPasswordModeWrongPassword);
  // Only a failure other than a wrong password gets a hint with the cloud's text; after a wrong
  // password the hint stays empty, as checked above.
  EXPECT_THAT(calls[1].text, ::testing::StartsWith("验证失败："));
  EXPECT_THAT(calls[1].text, HasSubstr("服务暂停"));
  EXPECT_THAT(Log(), HasSubstr("[91X]登录取消!"));
  peer_->ClearScripts();
  // Not kept on failure when not asked to.
  Access().SetAccount("001", "kept");
  dialogs_->AnswerPassword(true, "001", kWrong, false);
  // With the first flag false the typed password stays in the object after the cancel, where the
  // call before had put "kept" back.
  EXPECT_FALSE(Access().ValidatePassword(msg, false, false, false));
  EXPECT_EQ(Access().Password(), kWrong);
  EXPECT_THAT(Log(), Not(HasSubstr(kPassword)));
  EXPECT_THAT(Log(), Not(HasSubstr(kWrong)));
}

// An unregistered account ends the loop after one showing, since no other password could make it
// valid. The ticked remember box has no effect, because the login was not accepted.
TEST_F(CloudAccessTest, ValidatePasswordForAnUnregisteredAccountEnds) {
  StartPeer();
  dialogs_->AnswerPassword(true, "001", kPassword, true);
  std::string msg;
  EXPECT_FALSE(Access().ValidatePassword(msg, true, false, true));
  EXPECT_EQ(Modes(TDialogKind::Password), std::vector<int>{kPasswordModeInput});
  EXPECT_THAT(Log(), HasSubstr("[91X]登录失败，未注册 "));
  std::string account, password;
  EXPECT_FALSE(LoadRememberedPassword("91X", account, password));
}

TEST_F(CloudAccessTest, RegistrationEventCarriesTheDialogsAnswers) {
  EXPECT_EQ(Access().SendCloudRegisterEvent(true, 2300, true), 0);
  EXPECT_EQ(Access().SendCloudRegisterEvent(false, 0, false), 0);
  std::vector<std::vector<std::string>> sent;
  for (const auto& r : brantle::WendlowReports()) {
    // Other events may lie in the same list, so anything but the registration event is skipped
    // before the content is checked.
    if (r.eventKey != "ep-CloudRegister") continue;
    EXPECT_EQ(brantle::ReadParamValue(r.params, "content"), "云备份开通情况");
    const auto body = nlohmann::json::parse(brantle::ReadParamValue(r.params, "gatherData"));
    std::vector<std::string> pairs;
    // Flattens the parameters to "key=value" in the order sent, so that both the names and their
    // positions can be compared.
    for (const auto& item : body["body"]["params"]["param"])
      pairs.push_back(item["key"].get<std::string>() + "=" + item["value"].get<std::string>());
    EXPECT_TRUE(body["body"]["files"]["customField"].is_array());
    sent.push_back(pairs);
  }
  ASSERT_EQ(sent.size(), 2u);
  ASSERT_EQ(sent[0].size(), 8u);
  // The first call (true, 2300, true) gives automatic, 1, 2300 and 1; the second (false, 0, false)
  // gives manual, 0, 0 and 0. The positions are part of the check, so reordering the parameters
  // would fail here.
  EXPECT_EQ(std::vector<std::string>(sent[0].begin(), sent[0].begin() + 4),
            (std::vector<std::string>{"OpenType=自动弹出", "IsOpenAgreement=1", "OpenAgreementTime=2300", "IsEnable=1"}));
  EXPECT_EQ(std::vector<std::string>(sent[1].begin(), sent[1].begin() + 4),
            (std::vector<std::string>{"OpenType=手工点击", "IsOpenAgreement=0", "OpenAgreementTime=0", "IsEnable=0"}));
  EXPECT_EQ(sent[0][5], "QYSBH=91X");
  EXPECT_EQ(sent[0][6], "DJXH=1001");
}

}  // namespace
}  // namespace corvell::cloud
