// The company operations over the test view module, recording main-window services and
// recording base-module calls.
#include "hosting/companyops.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "brantle/frame.h"
#include "brantle/funcctrl.h"
#include "brantle/records.h"
#include "hosting/appcontainer.h"
#include "startup/appinitframe.h"
#include "startup/framework.h"
#include "startup/paramstr.h"
#include "views_fixture.h"

namespace corvell::testing {
namespace {

// Adds its calls to the inherited list as name|argument. The fixture's hooks write to the same
// list through Rec, so the order between window services and module calls can be checked.
class TOpsServices : public TRecordingServices {
 public:
  void SetFirstStart(bool on) override { calls.push_back(std::string("FirstStart|") + (on ? "1" : "0")); }
  void SetPostStartDone(bool on) override { calls.push_back(std::string("PostStartDone|") + (on ? "1" : "0")); }
  void SetInParam(const std::string& t) override { calls.push_back("InParam|" + t); }
  void RestartLoadDefault(int ms) override { calls.push_back("LoadDefault|" + std::to_string(ms)); }
  void RestartSubWindowTimer() override { calls.push_back("RestartSubWindowTimer"); }
  void KillSubProcMainProcesses() override { calls.push_back("KillSubProc"); }
  void ReplayNotices() override { calls.push_back("ReplayNotices"); }
  void ResetProductDataFlag() override { calls.push_back("ResetProductDataFlag"); }
  void SetViewEnabled(const std::string& key, bool on) override {
    calls.push_back("ViewEnabled|" + key + "|" + (on ? "1" : "0"));
  }
  // Leaves no entry in the list, so checks of the last call are not disturbed. A test sets busy to
  // 999 to make SetCompanyContext refuse.
  int QueryWorkFormBusy() override { return busy; }
  int busy = 0;
};

// Puts recording lambdas behind the hooks of the company operations. A test sets the replies first
// (answers_, answer_, qyids_, newCodes_, dynMsg_, startFails_, sender_), runs one operation and
// then reads ops_.calls.
class CompanyOpsTest : public ViewsTest {
 protected:
  void SetUp() override {
    ViewsTest::SetUp();
    SetMainFrameServices(&ops_);
    ResetCompanyOpsHooks();
    TCompanyOpsHooks& h = CompanyOpsHooks();
    // Makes the hook for one base-module function. A name without an entry in answers_ succeeds
    // and leaves params and msg as they are. The name is captured as a pointer, which stays valid
    // because literals are passed.
    auto module = [this](const char* name) {
      return [this, name](std::string& params, std::string& msg) {
        // Recorded before the reply changes params, so the entry shows what the caller sent.
        Rec(std::string(name) + "|" + params);
        auto it = answers_.find(name);
        if (it == answers_.end()) return true;
        // Done for failing replies too: {false, "", "refused"} passes an empty QYID, while {true,
        // "Q1", ""} reports Q1 as the company chosen in the form.
        params = SetParamValue(params, "QYID", it->second.qyid);
        msg = it->second.msg;
        return it->second.ok;
      };
    };
    h.loadLoginForm = module("LoadLoginForm");
    h.frameLoadSelectCompany = module("FrameLoadSelectCompany");
    h.loadSelectCompanyForm = module("LoadSelectCompanyForm");
    h.initGlobalCompanyInfo = module("InitGlobalCompanyInfo");
    h.filterCompanyAuthrz = module("FilterCompanyAuthrz");
    h.filterUserAuthrz = module("FilterUserAuthrz");
    h.question = [this](int n, const std::string&) {
      Rec("Question|" + std::to_string(n));
      return answer_;
    };
    h.inforMsg = [this](int n, const std::string&) { Rec("InforMsg|" + std::to_string(n)); };
    h.showError = [this](const std::string& t) { Rec("Error|" + t); };
    h.splash = [this](const std::string& t) { Rec("Splash|" + t); };
    h.closeSplash = [this] { Rec("CloseSplash"); };
    h.splashHandle = [] { return std::string("5"); };
    h.sendModules = [this](int n, const std::string&) { Rec("Modules|" + std::to_string(n)); };
    h.doExecOtherProc = [this](const std::string& q, const std::string&) { Rec("DoExecOtherProc|" + q); };
    h.initCurCompanyCryptType = [this] { Rec("CryptType"); };
    // The comma operator records the call and then yields true, the hook's result.
    h.reDiffer = [this](const std::string& p) { return Rec("ReDiffer|" + p), true; };
    h.showCompanyStatus = [this] { Rec("ShowCompanyStatus"); };
    h.closeMainFrame = [this] { Rec("CloseMainFrame"); };
    h.terminateApplication = [this] { Rec("Terminate"); };
    h.writeCurMapParam = [this] { Rec("WriteCurMapParam"); };
    h.initMainFrame = [this](bool first, std::string&) { return Rec(std::string("InitMainFrame|") + (first ? "1" : "0")), true; };
    h.resetMainFrameData = [this](std::string&) { return Rec("ResetMainFrameData"), true; };
    h.syncCompanyFile = [this] { Rec("SyncCompanyFile"); };
    h.moduleWebReLoadProc = [this](int f) { Rec("WebReLoad|" + std::to_string(f)); };
    h.processMessages = [] {};
    // A taxpayer not in the map gets an empty id, because operator[] creates the entry.
    // SwitchCompany takes that as company not found.
    h.companyQyid = [this](const std::string& n) { return qyids_[n]; };
    h.programFile = [] { return std::string("/opt/corvell/Corvell"); };
    h.buildInheritedCmdLine = [] { return std::string("FrameCode=A01; CZY_DM=u1;PWD=xx;PwdCrypted=1"); };
    h.startProcess = [this](const std::string& p, const std::vector<std::string>& args, const std::string& folder) {
      std::string line = "Start|" + p + "|" + folder;
      for (const auto& a : args) line += "|" + a;
      Rec(line);
      // Set after the recording, so that nothing done by Rec can replace the error before the
      // caller reads it. The process id 0 returned next means that the start failed.
      if (startFails_) win::SetLastError(2);
      return startFails_ ? win::DWORD{0} : win::DWORD{4242};
    };
    h.exitOwnProcess = [this] { Rec("Exit"); };
    h.closeAllDBConn = [this] { Rec("CloseAllDB"); };
    // 0 counts as a request from this process itself; another id makes RestartPortal refuse a
    // command line supplied by the request.
    h.messageSenderProcessId = [this] { return sender_; };
    h.releaseInstanceMutex = [this] { Rec("ReleaseMutex"); };
    h.retakeInstanceMutex = [this] { return Rec("RetakeMutex"), true; };
    // Fails exactly when dynMsg_ has a text. The codes are handed over in both cases, so the
    // caller has to look at the result before using them.
    h.dynLoadSubAppInfo = [this](std::vector<std::string>& codes, std::string& msg) {
      codes = newCodes_;
      msg = dynMsg_;
      return dynMsg_.empty();
    };
    h.changeDBC = [this](const std::vector<std::string>&) { Rec("ChangeDBC"); };
    h.loadMessages = [this](const std::vector<std::string>&, std::string&) { return Rec("LoadMessages"), true; };
    h.checkIndivSubAppUpgrade = [this](const std::string& codes) { Rec("CheckUpgrade|" + codes); };
    h.executeFunc = [this](const std::string& code, std::string& msg) {
      Rec("ExecuteFunc|" + code);
      msg = "no such function";
      return false;
    };
    // N1 with Q1 is the current company at the start of each test. A selection form that answers
    // Q1 therefore means no change, and a switch to N1 finds it cached.
    brantle::GetCompanyInfoVO().setStringParameter("QYSBH", "N1");
    brantle::GetCompanyInfoVO().setStringParameter("QYID", "Q1");
    brantle::GetUserInfoVO().setStringParameter("CZY_DM", "u1");
  }
  void TearDown() override {
    // The hooks capture this fixture and must not outlive it.
    ResetCompanyOpsHooks();
    brantle::GetUserInfoVO().clear();
    brantle::GetMainFrameDataVO().clear();
    // ops_ is a member of the fixture, so the services pointer has to be dropped before the object
    // goes.
    SetMainFrameServices(nullptr);
    ViewsTest::TearDown();
  }
  void Rec(const std::string& line) { ops_.calls.push_back(line); }
  bool Has(const std::string& line) const {
    return std::find(ops_.calls.begin(), ops_.calls.end(), line) != ops_.calls.end();
  }
  // rfind from position 0 compares only the start of an entry. This finds a call whatever its
  // argument, where Has needs the whole entry: HasPrefix("Question") matches both Question|101002
  // and Question|101004.
  bool HasPrefix(const std::string& prefix) const {
    for (const auto& c : ops_.calls)
      if (c.rfind(prefix, 0) == 0) return true;
    return false;
  }

  struct TAnswer {
    bool ok = true;
    std::string qyid;
    std::string msg;
  };
  TOpsServices ops_;
  std::map<std::string, TAnswer> answers_;
  std::map<std::string, std::string> qyids_;
  std::vector<std::string> newCodes_;
  std::string dynMsg_;
  // The reply of the question hook. The tests set 3 to refuse.
  int answer_ = 6;
  bool startFails_ = false;
  win::DWORD sender_ = 0;
  TAppInitFrame& frame_ = GetAppInitFrame();
};

// ---- 2305 to 2311 ----

TEST_F(CompanyOpsTest, ASubApplicationInitialisesACompanyOnceAndFreesOnlyAnInitialisedOne) {
  AddApp("07", "Seven")->Enabled = true;
  brantle::TZevoGlobalCache& cache = brantle::CompanyGlobalCache();
  EXPECT_EQ(frame_.InitSubAppCompany("Nsrsbh=;SubAppCode=07;"), -1);
  // Not initialised sub-application.
  EXPECT_EQ(frame_.InitSubAppCompany("Nsrsbh=N7;SubAppCode=07;"), -1);
  EXPECT_EQ(Count("InitCompany"), 0);

  // This flag is the gate: without it the same sub-application and taxpayer were answered with -1
  // and the module was not called.
  cache.SetRealSubAppInitFlag("07", true);
  const std::string text = "Nsrsbh=N7;SubAppCode=07;Extra=x;";
  EXPECT_EQ(frame_.InitSubAppCompany(text), 0);
  EXPECT_EQ(Count("InitCompany"), 1);
  EXPECT_NE(Calls().back().find("Extra=x"), std::string::npos);  // the whole text
  // The query uses 0 for initialised and -1 for not initialised, so its result must not be read as
  // a truth value.
  EXPECT_EQ(frame_.IsSubAppCompanyInit(text), 0);
  // Already initialised: no second call.
  EXPECT_EQ(frame_.InitSubAppCompany(text), 0);
  EXPECT_EQ(Count("InitCompany"), 1);

  // N8 was not initialised, so there is nothing to free: the answer is success and the module is
  // not called. A missing taxpayer is an error instead, as the -1 below shows.
  EXPECT_EQ(frame_.FreeSubAppCompany("Nsrsbh=N8;SubAppCode=07;"), 0);
  EXPECT_EQ(Count("FreeCompany"), 0);
  EXPECT_EQ(frame_.FreeSubAppCompany("Nsrsbh=;SubAppCode=07;"), -1);
  EXPECT_EQ(frame_.FreeSubAppCompany(text), 0);
  EXPECT_EQ(Count("FreeCompany"), 1);
  EXPECT_EQ(frame_.IsSubAppCompanyInit(text), -1);

  // A drop clears the marks of every sub-application that initialised the company.
  cache.SetSubAppCompanyInit("07", "N7", true);
  EXPECT_EQ(frame_.DeleteCompanyContext("nsrsbh=N7;"), 0);
  EXPECT_EQ(frame_.IsSubAppCompanyInit(text), -1);
  // An empty taxpayer is accepted here with 0, unlike in the init and free calls, which answer -1.
  EXPECT_EQ(frame_.DeleteCompanyContext("nsrsbh=;"), 0);
}

// An unknown code (99) and an empty one both give -1. For 07 the counts show that one init and one
// free each reach the view module exactly once.
TEST_F(CompanyOpsTest, SubApplicationViewsInitialiseAndFreeOnlyWithAView) {
  AddApp("07", "Seven");
  EXPECT_EQ(frame_.InitSubAppView("SubAppCode=99;"), -1);
  EXPECT_EQ(frame_.FreeSubAppView("SubAppCode=99;"), -1);
  EXPECT_EQ(frame_.InitSubAppView("SubAppCode=;"), -1);
  EXPECT_EQ(frame_.InitSubAppView("SubAppCode=07;"), 0);
  EXPECT_EQ(Count("InitSubApp"), 1);
  EXPECT_EQ(frame_.FreeSubAppView("SubAppCode=07;"), 0);
  EXPECT_EQ(Count("FreeView"), 1);
}

TEST_F(CompanyOpsTest, ResumeAnswersWhetherTheCompanyWasCached) {
  EXPECT_FALSE(frame_.ResumeCompanyContext("N2"));
  // Moves the cache away from N1, so that resuming N1 has to bring back its stored data. The Q1
  // read afterwards proves that it did.
  brantle::CompanyGlobalCache().SwitchCompanyCacheByNsrsbh("N2");
  EXPECT_TRUE(frame_.ResumeCompanyContext("N1"));
  EXPECT_EQ(brantle::GetCompanyInfoVO().getStringParameter("QYID"), "Q1");
}

// ---- 2304 ----

TEST_F(CompanyOpsTest, SwitchCompanyCases) {
  // Unknown taxpayer: nothing found.
  EXPECT_FALSE(frame_.SwitchCompany("Nsrsbh=N5;"));
  EXPECT_FALSE(HasPrefix("InitGlobalCompanyInfo"));

  // Not cached: the module fills the new context.
  qyids_["N5"] = "Q5";
  EXPECT_TRUE(frame_.SwitchCompany("Nsrsbh=N5;"));
  // The request names only the taxpayer; its id comes from the companyQyid hook, which maps N5 to
  // Q5.
  EXPECT_TRUE(Has("InitGlobalCompanyInfo|QYID=Q5"));
  EXPECT_TRUE(Has("WriteCurMapParam"));
  EXPECT_TRUE(Has("CryptType"));
  EXPECT_EQ(brantle::GetCompanyInfoVO().getStringParameter("QYSBH"), "N5");

  // Cached: no module call.
  ops_.calls.clear();
  EXPECT_TRUE(frame_.SwitchCompany("Nsrsbh=N1;QYID=Q1;"));
  EXPECT_FALSE(HasPrefix("InitGlobalCompanyInfo"));
  EXPECT_EQ(brantle::GetCompanyInfoVO().getStringParameter("QYID"), "Q1");

  // Not cached and failing: dropped again, the company before stays current.
  answers_["InitGlobalCompanyInfo"] = {false, "", "refused"};
  EXPECT_FALSE(frame_.SwitchCompany("Nsrsbh=N6;QYID=Q6;"));
  // A context left behind by the failed load would make the next switch to N6 take the cached
  // path, which calls no module, and so succeed without data.
  EXPECT_FALSE(brantle::CompanyGlobalCache().IsCompanyCacheExist("N6"));
  EXPECT_EQ(brantle::GetCompanyInfoVO().getStringParameter("QYSBH"), "N1");

  // Without the cache a failure is a failure too.
  ops_.calls.clear();
  EXPECT_FALSE(frame_.SwitchCompany("Nsrsbh=N6;QYID=Q6;UseCache=0;"));
  // Writing the map parameter belongs to the steps after a successful load, so its absence shows
  // that the switch stopped at the failure.
  EXPECT_FALSE(Has("WriteCurMapParam"));
}

// ---- 1312 / 1313 ----

TEST_F(CompanyOpsTest, ACompanyChangeToTheCurrentCompanyOnlyClosesTheSplash) {
  answers_["LoadSelectCompanyForm"] = {true, "Q1", ""};
  std::string params;
  // As these tests use them, the numbers are: 1 for log-out and log-in or 0 for a company change,
  // then 1 to force it, then 1 to ask the user first.
  EXPECT_FALSE(frame_.ReInitCompany(params, 0, 0, 0));
  EXPECT_TRUE(Has("CloseSplash"));
  EXPECT_FALSE(HasPrefix("InitGlobalCompanyInfo"));
  EXPECT_FALSE(HasPrefix("InitMainFrame"));
  EXPECT_FALSE(HasPrefix("Question"));
  // The time is written into the caller's params even though the call returns false.
  EXPECT_NE(ReadParamValue(params, "LogOutSystemTime"), "");
}

TEST_F(CompanyOpsTest, LogOutAndInRunsTheStepsInOrderAndRestartsTheTimer) {
  std::string params = "pamCZY_DM=u2;pamPWD=p;inParam=abc;";
  EXPECT_TRUE(frame_.ReInitCompany(params, 1, 0, 0));
  std::vector<std::string> order;
  // Entries are cut at the first bar to leave the bare name. Questions and splash texts are
  // dropped, so that a change in progress messages does not break the check of the order.
  for (const auto& c : ops_.calls) {
    const std::string name = c.substr(0, c.find('|'));
    if (name != "Question" && name != "Splash") order.push_back(name);
  }
  // The whole sequence is compared, so an added, missing or moved call fails the test. The main
  // frame data is reset before the authorisation filters run, and the delayed default load comes
  // last.
  const std::vector<std::string> expected = {
      "LoadLoginForm", "PostStartDone", "FrameLoadSelectCompany", "Modules", "DoExecOtherProc",
      "InitGlobalCompanyInfo", "ReDiffer", "CryptType", "ShowCompanyStatus", "ReplayNotices",
      "ResetProductDataFlag", "ResetMainFrameData", "FilterCompanyAuthrz", "FilterUserAuthrz", "KillSubProc",
      "WriteCurMapParam", "InitMainFrame", "FirstStart", "CloseSplash", "InParam", "LoadDefault"};
  EXPECT_EQ(order, expected);
  EXPECT_TRUE(Has("InitMainFrame|0"));
  EXPECT_TRUE(Has("InParam|abc"));
  EXPECT_EQ(ops_.calls.back(), "LoadDefault|100");
  EXPECT_FALSE(HasPrefix("Question"));
  // The "5" comes from the splashHandle hook: the handle is passed on through the main frame data.
  EXPECT_EQ(brantle::GetMainFrameDataVO().getStringParameter("InnerTag_AppInitStatusHandle"), "5");
  EXPECT_NE(ReadParamValue(params, "LogOutSystemTime"), "");
}

TEST_F(CompanyOpsTest, TheLogOutMenuAsksAndARefusalEndsIt) {
  answer_ = 3;
  std::string params;
  EXPECT_FALSE(frame_.ReInitCompany(params, 1, 0, 1));
  EXPECT_TRUE(Has("Question|101002"));
  // The question comes before the login form, so a refusal leaves the current login alone.
  EXPECT_FALSE(HasPrefix("LoadLoginForm"));
  EXPECT_NE(ReadParamValue(params, "LogOutSystemTime"), "");
}

TEST_F(CompanyOpsTest, AFailedCompanyLoadDuringLogInClosesAndTerminates) {
  answers_["InitGlobalCompanyInfo"] = {false, "", "no company"};
  std::string params;
  EXPECT_FALSE(frame_.ReInitCompany(params, 1, 0, 0));
  EXPECT_TRUE(Has("Error|no company"));
  // SwitchCompany keeps the previous company after the same failure. Here the login has already
  // been replaced, so the main frame is closed and the program ends.
  EXPECT_TRUE(Has("CloseMainFrame"));
  EXPECT_TRUE(Has("Terminate"));
  EXPECT_FALSE(HasPrefix("InitMainFrame"));
}

TEST_F(CompanyOpsTest, ACompanyChangeIsRefusedWithOneOnlineCompanyInLoginMode1) {
  // The refusal is set up with three values together: this version type, LoginMode 1 and a count
  // of 1.
  brantle::FrameTables().gsAppVerTypeCode = "20";
  brantle::GetMainFrameDataVO().setStringParameter("LoginMode", "1");
  brantle::GetMainFrameDataVO().setStringParameter("onLineLoinQyCount", "1");
  std::string params;
  EXPECT_FALSE(frame_.ReInitCompany(params, 0, 0, 1));
  EXPECT_TRUE(Has("InforMsg|101039"));
  EXPECT_FALSE(HasPrefix("LoadSelectCompanyForm"));
  // Forced, it goes on (and asks).
  ops_.calls.clear();
  answer_ = 3;
  EXPECT_FALSE(frame_.ReInitCompany(params, 0, 1, 1));
  EXPECT_TRUE(Has("Question|101004"));
  // This fixture's TearDown clears the main frame data but not this global, so the test puts it
  // back itself.
  brantle::FrameTables().gsAppVerTypeCode = "10";
}

// ---- 1319 ----

TEST_F(CompanyOpsTest, SetCompanyContextRefusesWithoutACompanyOrWhileBusyAndEnablesTheViewAgain) {
  AddApp("07", "Seven");
  // The current code serves as the key of the view that is disabled during the change.
  HostState().gsCurSubAppCode = "07";
  EXPECT_FALSE(frame_.SetCompanyContext("QYID=;"));
  EXPECT_TRUE(Has("ViewEnabled|07|0"));
  // Enabling must be the last step on the refused paths too; otherwise the user would be left with
  // a disabled view.
  EXPECT_EQ(ops_.calls.back(), "ViewEnabled|07|1");
  ops_.calls.clear();
  ops_.busy = 999;
  EXPECT_FALSE(frame_.SetCompanyContext("QYID=Q9;"));
  EXPECT_FALSE(HasPrefix("InitGlobalCompanyInfo"));
  EXPECT_EQ(ops_.calls.back(), "ViewEnabled|07|1");
  HostState().gsCurSubAppCode.clear();
}

TEST_F(CompanyOpsTest, SetCompanyContextWithReloadRunsInitMainFrameNotFirstStart) {
  EXPECT_TRUE(frame_.SetCompanyContext("QYID=Q9;NeedReload=1;"));
  EXPECT_TRUE(Has("InitGlobalCompanyInfo|QYID=Q9"));
  // The 0 is the hook's first-start argument: a reload prepares the window again without counting
  // as a first start.
  EXPECT_TRUE(Has("InitMainFrame|0"));
  EXPECT_TRUE(Has("SyncCompanyFile"));
  EXPECT_FALSE(Has("RestartSubWindowTimer"));
  EXPECT_EQ(ops_.calls.back(), "LoadDefault|100");
  // Without reload: the status, the timers, the web pages.
  ops_.calls.clear();
  EXPECT_TRUE(frame_.SetCompanyContext("QYID=Q9;"));
  EXPECT_TRUE(Has("RestartSubWindowTimer"));
  EXPECT_TRUE(Has("WebReLoad|0"));
  EXPECT_FALSE(HasPrefix("InitMainFrame"));
}

// ---- 3026 ----

TEST_F(CompanyOpsTest, RestartStartsTheProgramInItsFolderAndEnds) {
  EXPECT_TRUE(frame_.RestartPortal("NeedHint=0;"));
  EXPECT_FALSE(HasPrefix("Question"));
  // The entry lists program, folder and arguments. The folder is cut from the program path, and
  // the inherited line is split at its space into two arguments.
  EXPECT_TRUE(Has("Start|/opt/corvell/Corvell|/opt/corvell|FrameCode=A01;|CZY_DM=u1;PWD=xx;PwdCrypted=1"));
  EXPECT_EQ(ops_.calls.back(), "Exit");
  // The mutex is released before the start, so that the new process does not find it held, and
  // this process exits only after everything else.
  EXPECT_EQ(ops_.calls.front(), "ReleaseMutex");

  // Asked and refused: nothing happens.
  ops_.calls.clear();
  answer_ = 3;
  EXPECT_FALSE(frame_.RestartPortal("CloseALLDB=1;"));
  EXPECT_TRUE(Has("Question|101002"));
  EXPECT_FALSE(HasPrefix("Start"));
  // After a refusal this process remains the running instance and has to keep its mutex.
  EXPECT_FALSE(Has("ReleaseMutex"));
}

TEST_F(CompanyOpsTest, RestartWithItsOwnTextOnlyFromThisProcess) {
  EXPECT_TRUE(frame_.RestartPortal("NeedHint=0;InheritedCMDParams=0;CloseALLDB=1;"));
  // With InheritedCMDParams=0 the request text itself becomes the single argument, in place of the
  // line from buildInheritedCmdLine.
  EXPECT_TRUE(Has("Start|/opt/corvell/Corvell|/opt/corvell|NeedHint=0;InheritedCMDParams=0;CloseALLDB=1;"));
  EXPECT_TRUE(Has("CloseAllDB"));

  ops_.calls.clear();
  // Stands for a request sent by another process. Such a sender may not choose the command line,
  // and the refusal comes before the mutex is released.
  sender_ = 1234;
  EXPECT_FALSE(frame_.RestartPortal("NeedHint=0;InheritedCMDParams=0;"));
  EXPECT_FALSE(HasPrefix("Start"));
  EXPECT_FALSE(Has("ReleaseMutex"));
  EXPECT_FALSE(Has("Exit"));
  // The inherited line is still served to another process.
  EXPECT_TRUE(frame_.RestartPortal("NeedHint=0;"));
}

TEST_F(CompanyOpsTest, AFailedRestartTakesTheMutexAgainAndGoesOn) {
  startFails_ = true;
  EXPECT_FALSE(frame_.RestartPortal("NeedHint=0;"));
  // The mutex was given up before the failed start. It has to be held again because this process
  // stays alive as the running instance.
  EXPECT_TRUE(Has("RetakeMutex"));
  EXPECT_FALSE(Has("Exit"));
}

// ---- sub-applications installed while running, company functions ----

TEST_F(CompanyOpsTest, InitChangesSunAppCases) {
  // A text here makes the load hook fail, which must end the run before the database connections
  // are changed.
  dynMsg_ = "bad descriptor";
  EXPECT_FALSE(frame_.InitChangesSunApp());
  EXPECT_FALSE(Has("ChangeDBC"));

  dynMsg_.clear();
  newCodes_ = {"21", "22"};
  answers_["FilterCompanyAuthrz"] = {false, "", "no rights"};
  EXPECT_FALSE(frame_.InitChangesSunApp());
  int filters = 0;
  // The comparison adds 1 for each matching entry. Two codes are waiting, so without the early
  // stop the count would be 2.
  for (const auto& c : ops_.calls) filters += c.rfind("FilterCompanyAuthrz", 0) == 0;
  EXPECT_EQ(filters, 1);  // the first failure stops it
  EXPECT_FALSE(HasPrefix("CheckUpgrade"));

  answers_.clear();
  ops_.calls.clear();
  EXPECT_TRUE(frame_.InitChangesSunApp());
  // The codes travel in three forms: joined by a comma for ReDiffer, one per call for the company
  // filter, and as lines each ended by CR LF for the upgrade check.
  EXPECT_TRUE(Has("ReDiffer|DiffType=IndivSubApp;SubAppCodes=21,22;"));
  EXPECT_TRUE(Has("FilterCompanyAuthrz|AppCode=21;"));
  EXPECT_TRUE(Has("CheckUpgrade|21\r\n22\r\n"));
}

TEST_F(CompanyOpsTest, ResetMainFrameDataKeepsTheLoginsValuesOnly) {
  brantle::TDataVO& bag = brantle::GetMainFrameDataVO();
  bag.setStringParameter("DLCS_Token", "t");
  bag.setStringParameter("DLCS_User", "u");
  bag.setStringParameter("LoginMode", "1");
  HostState().gsCurSubAppCode = "07";
  std::string msg;
  EXPECT_TRUE(ResetMainFrameData(msg));
  EXPECT_TRUE(bag.exists("DLCS_Token"));
  EXPECT_TRUE(bag.exists("LoginMode"));
  // DLCS_Token stays while DLCS_User goes, so the values to keep are picked by their full name and
  // not by the prefix.
  EXPECT_FALSE(bag.exists("DLCS_User"));
  EXPECT_EQ(HostState().gsCurSubAppCode, "");
}


// ---- 2312 ----

TEST_F(CompanyOpsTest, ReFilterAuthrzCases) {
  // SetUp stores Q1 as the id of N1, yet the filters must receive E77: the id is looked up again
  // from the taxpayer number and not taken from the stored QYID.
  qyids_["N1"] = "E77";
  struct TCase {
    const char* name;
    std::map<std::string, TAnswer> answers;
    std::vector<std::string> expected;  // in order, besides the status bar first
    std::vector<std::string> absent;
  };
  // The rows fix two rules: a failed company filter keeps the user filter from running, and an
  // error is shown only when the module supplied a text.
  const std::vector<TCase> cases = {
      {"both succeed", {}, {"FilterCompanyAuthrz|QYID=E77", "FilterUserAuthrz|QYID=E77"}, {"Error|"}},
      {"company fails with a message",
       {{"FilterCompanyAuthrz", {false, "", "no company rights"}}},
       {"FilterCompanyAuthrz|QYID=E77", "Error|no company rights"},
       {"FilterUserAuthrz|"}},
      {"user fails without a message",
       {{"FilterUserAuthrz", {false, "", ""}}},
       {"FilterCompanyAuthrz|QYID=E77", "FilterUserAuthrz|QYID=E77"},
       {"Error|"}},
      {"user fails with a message",
       {{"FilterUserAuthrz", {false, "", "no user rights"}}},
       {"FilterUserAuthrz|QYID=E77", "Error|no user rights"},
       {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    ops_.calls.clear();
    answers_ = c.answers;
    GetAppFrameWork().ReFilterAuthrz();
    ASSERT_FALSE(ops_.calls.empty());
    // The status bar is refreshed first in each case, including those where a filter fails
    // afterwards.
    EXPECT_EQ(ops_.calls.front(), "ShowCompanyStatus");
    auto at = ops_.calls.begin();
    for (const std::string& e : c.expected) {
      // Searching on from the previous match enforces the order while allowing other calls in
      // between. After a miss the position is the end, so the remaining entries fail as well.
      at = std::find(at, ops_.calls.end(), e);
      EXPECT_NE(at, ops_.calls.end()) << e;
    }
    for (const std::string& a : c.absent) EXPECT_FALSE(HasPrefix(a)) << a;
  }
}

TEST_F(CompanyOpsTest, ReFilterAuthrzWithoutACompanyOnlyShowsTheStatus) {
  brantle::GetCompanyInfoVO().setStringParameter("QYSBH", "");
  GetAppFrameWork().ReFilterAuthrz();
  // Comparing the whole list proves that an empty QYSBH stops both filters and also shows no
  // error.
  EXPECT_EQ(ops_.calls, std::vector<std::string>{"ShowCompanyStatus"});
}

}  // namespace
}  // namespace corvell::testing
