// The main window's company switch, a second instance's command line, the asynchronous
// company check, the current-taxpayer query, the banner's re-login and frame switch, the host
// window around modal forms and the clock check, on a real window with recording fakes.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "brantle/copydata.h"
#include "brantle/frame.h"
#include "brantle/log.h"
#include "brantle/msgcenter.h"
#include "brantle/otherprocess.h"
#include "brantle/paramstr.h"
#include "brantle/records.h"
#include "mainwindow/funcexec.h"
#include "mainwindow/mainframe.h"
#include "mainwindow/mainframecompany.h"
#include "mainwindow/mainframehooks.h"
#include "mainwindow/mainframemsgs.h"
#include "navigation/navdispatch.h"
#include "qtapp.h"
#include "startup/nettime.h"
#include "win/paths.h"

namespace corvell {
namespace {

namespace fs = std::filesystem;
using Calls = std::vector<std::string>;

// Operations 5 and 9 are recorded because the company switch sends them; the others do nothing, so
// a call to them leaves no trace in the expected lists.
struct TFakeCentre : brantle::IMessageCenter {
  Calls* calls = nullptr;
  int Op5(const std::u16string& text) override {
    std::string narrow(text.begin(), text.end());  // ASCII
    calls->push_back("centre 5 " + narrow);
    return 0;
  }
  void Op8SetLogin(const std::string&) override {}
  void Op9SetParams(const std::string& params) override { calls->push_back("centre 9 " + params); }
  void Op17RegisterNewMessages(brantle::TNewMessagesCallback) override {}
  void Op18UnregisterNewMessages() override {}
  void Op19RegisterMessageRead(brantle::TMessageReadCallback) override {}
  void Op20UnregisterMessageRead() override {}
  int Op21UnreadCount(const std::u16string&) override { return 0; }
  bool QueryPage(const std::u16string&, brantle::TCenterPage&, std::string&) override { return false; }
  void OpenMessage(const std::string&) override {}
};

struct TFakeOther : brantle::IOtherProcessObject {
  Calls* calls = nullptr;
  void Operation(int operation, std::string_view text) override {
    // An empty text adds no trailing space, which is why the tables say "other 12" and "other 25".
    calls->push_back("other " + std::to_string(operation) + (text.empty() ? "" : " " + std::string(text)));
  }
};

// Waits, with events processed, until the condition holds (a wide limit for a loaded machine).
bool WaitFor(const std::function<bool()>& condition) {
  QElapsedTimer t;
  t.start();
  // The condition is tested before events are processed, so one that already holds returns at once
  // and no queued event runs.
  while (!condition()) {
    if (t.elapsed() > 20000) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// The hooks and both fakes write to the one list calls, so a test can check the order of steps
// across components and not just that they happened. The bool and string members steer what the
// hooks answer; the hooks read them at call time, so a test may change them after SetUp.
class MainFrameCompanyTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::EnsureQApplication(); }

  void SetUp() override {
    // mkdtemp writes the final name into this buffer, so it must be a modifiable array.
    char dir[] = "/tmp/company_test.XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
    brantle::FreeZevoLog();
    win::SetInstallDir(dir_);
    // The hooks go back to their defaults first, then Install replaces those the tests observe; a
    // hook left out of Install keeps its default.
    ResetMainFrameHooks();
    ResetMainFrameMsgHooks();
    ResetCompanyHooks();
    ResetFuncExecHooks();
    Install();
    centre.calls = &calls;
    other.calls = &calls;
    // The fakes, the company data and the user type are in place before the window is created, so
    // whatever it asks for while being built meets them.
    brantle::SetMessageCenter(&centre);
    brantle::SetOtherProcessObject(&other);
    brantle::GetCompanyInfoVO().setStringParameter("QYSBH", "A1");
    brantle::GetCompanyInfoVO().setStringParameter("QYID", "Q1");
    brantle::GetCompanyInfoVO().setStringParameter("QYMC", "甲公司");
    brantle::GetMainFrameDataVO().setStringParameter("DLCS_AppUserType", "1");
    f = CreateMainFrame();
    ASSERT_EQ(MainFrame(), f);
  }

  void TearDown() override {
    // The window goes first, while the fakes and hooks it may still call are alive. After a failed
    // ASSERT early in SetUp f is null, and the delete does nothing.
    delete f;
    ResetNavigationHooks();
    // The centre and the other process object are members of this fixture, so the global pointers
    // to them must be cleared before it is destroyed.
    brantle::SetMessageCenter(nullptr);
    brantle::SetOtherProcessObject(nullptr);
    // These records are shared by the whole process; a key left behind would change the starting
    // state of the next test.
    for (const char* key : {"QYSBH", "QYID", "QYMC"}) brantle::GetCompanyInfoVO().deleteParameter(key);
    for (const char* key : {"DLCS_AppUserType", "DLCS_apphandle", "DLCS_hosthandle", "DLCS_silence", "LoginDateTime",
                            "AnsyCall5000ResponseCode"})
      brantle::GetMainFrameDataVO().deleteParameter(key);
    ResetCompanyHooks();
    ResetFuncExecHooks();
    ResetMainFrameMsgHooks();
    ResetMainFrameHooks();
    brantle::FreeZevoLog();
    win::SetInstallDir("");
    // With an error code remove_all reports a file system failure here instead of throwing out of
    // TearDown.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  void Install() {
    TCompanyHooks& h = CompanyHooks();
    h.tryEnterBusy = [this] {
      calls.push_back("busy on");
      return busyOk;
    };
    h.leaveBusy = [this] { calls.push_back("busy off"); };
    // The parameters are saved as they arrived, before LogOutSystemTime is added, and the call is
    // recorded before the throw, so both can be checked in the failing cases too. The added 123
    // travels back through the reference and shows up later as "switch event 123".
    h.reInitCompany = [this](std::string& params, bool force) {
      calls.push_back(std::string("reinit force=") + (force ? "1" : "0") + " " +
                      brantle::ReadParamValue(params, "pamQysbh"));
      lastReInitParams = params;
      if (reInitThrows) throw std::runtime_error("boom");
      params = brantle::SetParamValue(params, "LogOutSystemTime", "123");
      return reInitOk;
    };
    h.refreshBrowseControl = [this] { calls.push_back("browse refresh"); };
    h.gatherSwitchCompany = [this](std::int64_t ms) { calls.push_back("switch event " + std::to_string(ms)); };
    h.setShareMapParam = [this](std::string_view name, std::string_view value) {
      calls.push_back("share " + std::string(name) + "=" + std::string(value));
    };
    // With tokenUserType set, parsing the token changes the stored user type, here from "1" to
    // "2"; that difference makes the following switch a forced one even for the current company.
    h.parseLoginToken = [this](const std::string& token) {
      calls.push_back("token " + token);
      if (!tokenUserType.empty()) brantle::GetMainFrameDataVO().setStringParameter("DLCS_AppUserType", tokenUserType);
    };
    h.parserEtaxLoginParams = [this] { calls.push_back("etax"); };
    // An empty id means that the company is not known, which sends the command line through
    // registration.
    h.companyQyid = [this](const std::string& nsrsbh) {
      auto it = qyids.find(nsrsbh);
      return it == qyids.end() ? std::string() : it->second;
    };
    // The answer goes into msg on success and on failure alike: it is either the text for the
    // message box or parameters such as RealNsrsbh.
    h.loadInitProc = [this](std::string_view input, std::string& msg) {
      calls.push_back("loadinit " + std::string(input));
      msg = loadInitAnswer;
      return loadInitOk;
    };
    // The message is recorded and goes no further, so 1316 has no effect on the window. The
    // re-login test replaces this hook because it needs real delivery.
    h.sendMsgStr = [this](int number, std::string_view text) -> win::LRESULT {
      calls.push_back("send " + std::to_string(number) + " " + std::string(text));
      return 0;
    };
    h.recheckOnAsyncResponse = [this](std::string_view qyid, std::string_view qysbh, std::string& params,
                                      std::string_view qymc) {
      calls.push_back("recheck " + std::string(qyid) + " " + std::string(qysbh) + " " +
                      brantle::ReadParamValue(params, "AsyncResponseCode") + " " + std::string(qymc));
    };
    h.localNow = [this] { return localNow; };
    h.ticks = [] { return 5000u; };
    TMainFrameHooks& m = MainFrameHooks();
    m.splashText = [this](std::string_view t) { calls.push_back("splash " + std::string(t)); };
    m.closeSplash = [this] { calls.push_back("close splash"); };
    m.infoMsgBox = [this](std::string_view t) { calls.push_back("info " + std::string(t)); };
    m.closeAllDBConn = [this] { calls.push_back("close db"); };
    // The exit code is recorded and the call returns, so the code after a termination still runs
    // in these tests.
    m.terminate = [this](int code) { calls.push_back("terminate " + std::to_string(code)); };
    m.forceForegroundWindow = [](win::HWND) {};
    TMainFrameMsgHooks& g = MainFrameMsgHooks();
    g.syncCurCompanyToTvCommon = [this] { calls.push_back("sync"); };
    g.restartPortal = [this](const std::string& p) { calls.push_back("restart " + p); };
    // Just the application code is kept; "locate 01" therefore stands for a function opened from
    // Appcode=01.
    FuncExecHooks().executeDiffAppsFunc = [this](std::string_view app, std::string_view, std::string&, bool, bool) {
      calls.push_back("locate " + std::string(app));
      return 0;
    };
  }

  // The file is opened anew on each call, so a test sees the lines written up to that moment. It
  // is read as binary to keep the Chinese text byte for byte comparable.
  std::string Log() {
    std::ifstream in(brantle::ZevoLog().CurrentFileName(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // The text travels as a copy-data message to the window's own handle, so a test that uses it
  // covers the message table as well as the handler.
  win::LRESULT Send(win::UINT number, const std::string& text) {
    return brantle::SendCopyDataMsgStr(f->Handle(), int(number), text);
  }

  std::string Handle() { return std::to_string(static_cast<long long>(f->Handle())); }

  std::string dir_;
  Tfrm_MainFrame* f = nullptr;
  Calls calls;
  TFakeCentre centre;
  TFakeOther other;
  bool busyOk = true;
  bool reInitOk = true;
  bool reInitThrows = false;
  std::string lastReInitParams;
  std::string tokenUserType;
  std::map<std::string, std::string> qyids = {{"A1", "Q1"}, {"B2", "Q2"}};
  bool loadInitOk = true;
  std::string loadInitAnswer;
  win::TDateTime localNow = 46000.5;
};

// ---- the company switch ----

struct TSwitchCase {
  const char* name;
  std::string params;
  bool busyOk, reInitOk, reInitThrows;
  bool result;
  std::vector<std::string> calls;  // "<h>" stands for the window's handle
  std::vector<std::string> logged, notLogged;
};

TEST_F(MainFrameCompanyTest, DoChangeCompActionTable) {
  // What follows a successful re-initialisation, in this order. The busy state is left before the
  // switch event is sent, and the event carries the time that reInitCompany put into the
  // parameters.
  const std::vector<std::string> switched = {"other 12", "browse refresh", "centre 9 mainWnd=<h>",
                                             "centre 5 [{ID:-1,BizCode:0,State:0,StateType:0}]", "sync", "busy off",
                                             "switch event 123"};
  // The head is taken by value, so the shared tail is appended to a copy and can serve several
  // rows.
  auto with = [](std::vector<std::string> head, const std::vector<std::string>& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
  };
  // Busy on and off come in pairs once the container was entered: the early return for the current
  // company, a failed re-initialisation and an exception all leave it, while a refused entry does
  // not. A refused entry and an exception return false; a failed re-initialisation still returns
  // true but skips the tail. The current company, A1, is re-initialised only with
  // NeedForceReInit=1.
  const std::vector<TSwitchCase> cases = {
      {"busy container", "pamQysbh=B2", false, true, false, false, {"busy on"},
       {"DoChangeCompAction begin..", "DoChangeCompAction inParams:pamQysbh=B2"},
       {"DoChangeCompAction step2", "DoChangeCompAction end"}},
      {"current company without force", "pamQysbh=A1", true, true, false, true, {"busy on", "other 12", "busy off"},
       {"DoChangeCompAction step2"}, {"DoChangeCompAction step3", "DoChangeCompAction end"}},
      {"forced with the same company", "pamQysbh=A1;NeedForceReInit=1", true, true, false, true,
       with({"busy on", "reinit force=1 A1"}, switched), {"DoChangeCompAction step3", "DoChangeCompAction end"}, {}},
      {"another company", "pamQysbh=B2", true, true, false, true, with({"busy on", "reinit force=0 B2"}, switched),
       {"DoChangeCompAction step3", "DoChangeCompAction end"}, {}},
      {"system menu: no company named", "", true, true, false, true, with({"busy on", "reinit force=0 "}, switched),
       {}, {}},
      {"failing re-initialisation", "pamQysbh=B2", true, false, false, true,
       {"busy on", "reinit force=0 B2", "busy off"}, {"DoChangeCompAction step3", "DoChangeCompAction end"}, {}},
      {"exception", "pamQysbh=B2", true, true, true, false, {"busy on", "reinit force=0 B2", "busy off"},
       {"[Tfrm_MainFrame.AppChangeCompany]boom", "DoChangeCompAction end"}, {"DoChangeCompAction step3"}},
  };
  for (const TSwitchCase& c : cases) {
    SCOPED_TRACE(c.name);
    calls.clear();
    // The log is released before its folder is deleted, so the next line opens a new file and the
    // row's notLogged checks do not meet lines of earlier rows.
    brantle::FreeZevoLog();
    fs::remove_all(fs::path(dir_) / "Log");
    busyOk = c.busyOk;
    reInitOk = c.reInitOk;
    reInitThrows = c.reInitThrows;
    EXPECT_EQ(f->DoChangeCompAction(c.params), c.result);
    std::vector<std::string> expected = c.calls;
    // The handle is known only at run time, so the placeholder in the tables is replaced here, on
    // a copy of the row's list.
    for (std::string& e : expected)
      if (auto p = e.find("<h>"); p != std::string::npos) e.replace(p, 3, Handle());
    EXPECT_EQ(calls, expected);
    const std::string log = Log();
    for (const std::string& line : c.logged) EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    for (const std::string& line : c.notLogged) EXPECT_EQ(log.find(line), std::string::npos) << line << "\n" << log;
  }
}

// Both ways into the switch, the system menu and the banner, name no company, hence the empty
// number after "force=0 ".
TEST_F(MainFrameCompanyTest, SystemMenuAndBannerSwitchOnlyWhileMenusAreEnabled) {
  Send(CONST_WM_USER_LEFT_MENU_ENABLE_MSG, "enable=0");
  ASSERT_FALSE(f->menuEnabled);
  f->DoSystemMenuAction("AppChangeCompany");
  // Not even "busy on" is recorded, so the disabled menu stops the action before the container is
  // entered.
  EXPECT_TRUE(calls.empty());

  Send(CONST_WM_USER_LEFT_MENU_ENABLE_MSG, "enable=1");
  f->DoSystemMenuAction("AppChangeCompany");
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[1], "reinit force=0 ");

  calls.clear();
  // The dispatcher is fetched before its hook is used; the banner's changeCompany then ends in the
  // same re-initialisation as the menu command.
  f->GetNavigateDispatch();
  NavigationHooks().changeCompany(nullptr);
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[1], "reinit force=0 ");
}

// ---- a second instance's command line (3030 through the message table) ----

struct TLocateCase {
  const char* name;
  std::string commandLine;
  std::string tokenUserType;
  bool loadInitOk;
  std::string loadInitAnswer;
  std::vector<std::string> calls;
};

TEST_F(MainFrameCompanyTest, LocateOperatorActionTable) {
  const std::string tokenFile = dir_ + "/token.txt";
  std::ofstream(tokenFile, std::ios::binary) << "tok9";
  // The same sequence as after a direct switch, since a command line for another company ends in
  // DoChangeCompAction.
  const std::vector<std::string> switchTail = {"other 12",
                                               "browse refresh",
                                               "centre 9 mainWnd=<h>",
                                               "centre 5 [{ID:-1,BizCode:0,State:0,StateType:0}]",
                                               "sync",
                                               "busy off",
                                               "switch event 123"};
  auto with = [](std::vector<std::string> head, const std::vector<std::string>& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
  };
  // The order is token, etax parameters, registration if the company is unknown, message 1316,
  // then either the function or the switch. A switching row has no "locate", because the function
  // is handed on with the re-initialisation. A failed registration stops before 1316 and shows a
  // box only when there is a text. With RealNsrsbh=B2 the switch goes to B2 although the command
  // line said C3.
  const std::vector<TLocateCase> cases = {
      {"no company: tabs close, the function opens", "Appcode=01", "", true, "", {"etax", "send 1316 ", "locate 01"}},
      {"the current company: the function opens", "QYSBH=A1;Appcode=01", "", true, "",
       {"etax", "send 1316 ", "locate 01"}},
      {"the current company, another user type", "QYSBH=A1;Token=t1;Appcode=01", "2", true, "",
       with({"token t1", "etax", "send 1316 ", "busy on", "reinit force=1 A1"}, switchTail)},
      {"another known company", "QYSBH=B2;Appcode=01", "", true, "",
       with({"etax", "send 1316 ", "busy on", "reinit force=0 B2"}, switchTail)},
      {"unknown company, registration fails", "QYSBH=C3;Appcode=01", "", false, "企业注册失败",
       {"etax", "splash 正在添加企业，请稍候。", "loadinit SimpleInit=1", "close splash", "info 企业注册失败"}},
      {"unknown company, registration fails silently", "QYSBH=C3;Appcode=01", "", false, "",
       {"etax", "splash 正在添加企业，请稍候。", "loadinit SimpleInit=1", "close splash"}},
      {"registration gives the real number", "QYSBH=C3;Appcode=01", "", true, "RealNsrsbh=B2",
       with({"etax", "splash 正在添加企业，请稍候。", "loadinit SimpleInit=1", "close splash", "send 1316 ", "busy on",
             "reinit force=0 B2"},
            switchTail)},
      {"token from a file", "TokenPath=" + tokenFile + ";Appcode=01", "", true, "",
       {"token tok9", "etax", "send 1316 ", "locate 01"}},
      {"token file missing", "TokenPath=" + dir_ + "/none.txt;Appcode=01", "", true, "",
       {"etax", "send 1316 ", "locate 01"}},
  };
  for (const TLocateCase& c : cases) {
    SCOPED_TRACE(c.name);
    calls.clear();
    // An empty value after the message means that this row did not re-initialise, so the checks at
    // the end of the loop apply to switching rows alone.
    lastReInitParams.clear();
    // The row with the token leaves "2" behind; without this line the later rows would start with
    // another user type.
    brantle::GetMainFrameDataVO().setStringParameter("DLCS_AppUserType", "1");
    tokenUserType = c.tokenUserType;
    loadInitOk = c.loadInitOk;
    loadInitAnswer = c.loadInitAnswer;
    EXPECT_EQ(Send(CONST_WM_USER_RELOCATE_OPERATE_ACTION, c.commandLine), 0);
    std::vector<std::string> expected = c.calls;
    for (std::string& e : expected)
      if (auto p = e.find("<h>"); p != std::string::npos) e.replace(p, 3, Handle());
    EXPECT_EQ(calls, expected);
    if (!lastReInitParams.empty()) {
      // The function runs later from the re-initialisation's "inParam".
      EXPECT_EQ(brantle::ReadParamValue(lastReInitParams, "inParam"), c.commandLine);
      // The whole command line comes back from inParam, semicolons included. The force flag is set
      // just in the row where the token changed the user type.
      EXPECT_EQ(brantle::ReadParamValue(lastReInitParams, "NeedForceReInit"), c.tokenUserType.empty() ? "" : "1");
    }
  }
}

TEST_F(MainFrameCompanyTest, HostHandlesAndTheSharedEntryFollowTheCommandLine) {
  // Values unlike those on the command line show that the fields are really replaced, and by the
  // second command line cleared.
  f->fields.hostAppWindow = 5;
  f->fields.hostWindow = 6;
  Send(CONST_WM_USER_RELOCATE_OPERATE_ACTION, "appHandle=77;hostHandle=88");
  EXPECT_EQ(f->fields.hostAppWindow, 77);
  EXPECT_EQ(f->fields.hostWindow, 88);
  // The application handle is shared before anything else is recorded, ahead of the etax step.
  EXPECT_EQ(calls.front(), "share DLCS_apphandle=77");

  // A command line without them: both handles are 0 and the entry is left alone.
  calls.clear();
  Send(CONST_WM_USER_RELOCATE_OPERATE_ACTION, "Appcode=01");
  EXPECT_EQ(f->fields.hostAppWindow, 0);
  EXPECT_EQ(f->fields.hostWindow, 0);
  EXPECT_FALSE(brantle::GetMainFrameDataVO().exists("DLCS_hosthandle"));
  // rfind with position 0 matches at the start of the string only, so this tests for the prefix
  // "share".
  for (const std::string& c : calls) EXPECT_EQ(c.rfind("share", 0), std::string::npos) << c;
}

TEST_F(MainFrameCompanyTest, AnOpenModalDialogIsCancelledAndTheCommandLineAppliedAfterwards) {
  QDialog dialog;
  dialog.setModal(true);
  dialog.show();
  ASSERT_TRUE(WaitFor([&] { return dialog.isVisible(); }));

  // The message returns while the dialog is already rejected but the command line still waits. The
  // rest comes from the event loop, after the modal dialog has had the chance to unwind.
  EXPECT_EQ(Send(CONST_WM_USER_RELOCATE_OPERATE_ACTION, "Appcode=01"), 0);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  EXPECT_TRUE(calls.empty());  // nothing applied yet

  // Waiting for the last expected call and not the first keeps the comparison below from seeing a
  // half-finished sequence.
  ASSERT_TRUE(WaitFor([&] { return !calls.empty() && calls.back() == "locate 01"; }));
  EXPECT_EQ(calls, (Calls{"etax", "send 1316 ", "locate 01"}));
}

TEST_F(MainFrameCompanyTest, SecretsOfTheCommandLineStayOutOfTheSwitchLogLine) {
  // Company "1" becomes a known one, so the command line goes straight to the switch without
  // registration.
  qyids["1"] = "Q9";
  EXPECT_EQ(Send(CONST_WM_USER_RELOCATE_OPERATE_ACTION, "Token=abc7;PWD=pw9;QYSBH=1"), 0);
  // The calls before it are the token, etax, message 1316 and "busy on", which puts the
  // re-initialisation at index 4.
  ASSERT_GE(calls.size(), 5u);
  EXPECT_EQ(calls[4], "reinit force=0 1");
  const std::string log = Log();
  // The line must be present first; otherwise the two absence checks below would also pass on an
  // empty log.
  EXPECT_NE(log.find("DoChangeCompAction inParams:"), std::string::npos) << log;
  EXPECT_EQ(log.find("abc7"), std::string::npos) << log;
  EXPECT_EQ(log.find("pw9"), std::string::npos) << log;
}

// ---- the asynchronous check, the taxpayer query, re-login and frame switch ----

TEST_F(MainFrameCompanyTest, AsyncCheckTimer) {
  // The 7 comes back as the third value of the recheck call, which shows that the code is read
  // from the shared record.
  brantle::GetMainFrameDataVO().setIntegerParameter("AnsyCall5000ResponseCode", 7);
  // Flag -1: polling goes on.
  f->fields.asyncCheckFlag = -1;
  // The handler is called directly, so the timer's state afterwards is the handler's own decision:
  // it runs on for -1 and stays off for the other flags tried here.
  f->tmrAsyncTimer();
  EXPECT_TRUE(f->tmrAsync->isActive());
  EXPECT_TRUE(calls.empty());
  // Another value: nothing, the timer stays off.
  f->fields.asyncCheckFlag = 0;
  f->tmrAsyncTimer();
  EXPECT_FALSE(f->tmrAsync->isActive());
  EXPECT_TRUE(calls.empty());
  // Flag 1 and another taxpayer number: the line, no check.
  f->fields.asyncCheckFlag = 1;
  f->fields.asyncCheckNsrsbh = "B2";
  // The stored number B2 differs from the current A1, so the handler logs the mismatch and
  // cancels; the result of a check for one company must not be applied to another.
  f->tmrAsyncTimer();
  EXPECT_FALSE(f->tmrAsync->isActive());
  EXPECT_TRUE(calls.empty());
  EXPECT_NE(Log().find("当前税号[A1],与异步校验的税号[B2]不一致，通行密码校验操作取消。"), std::string::npos);
  // The matching number: the check repeats with the response code.
  f->fields.asyncCheckNsrsbh = "A1";
  f->tmrAsyncTimer();
  EXPECT_EQ(calls, (Calls{"recheck Q1 A1 7 甲公司"}));
  // No current company: the stored number and its company id.
  calls.clear();
  // QYSBH is still A1, but with an empty QYID there is no current company to compare with. The
  // stored B2 is used then, and companyQyid supplies Q2 for it.
  brantle::GetCompanyInfoVO().setStringParameter("QYID", "");
  f->fields.asyncCheckNsrsbh = "B2";
  f->tmrAsyncTimer();
  EXPECT_EQ(calls, (Calls{"recheck Q2 B2 7 甲公司"}));
}

TEST_F(MainFrameCompanyTest, PostShowStepsStartTheAsyncTimer) {
  // Message 2320 sets the flag the timer reads.
  EXPECT_EQ(Send(CONST_WM_USER_ASYNC_CHECK, "AsyncFlag=1;AsyncNsrsbh=A1"), 0);
  // One millisecond replaces the normal interval so that the test need not wait for it; the
  // handler is reached through the real timer here.
  f->tmrAsync->setInterval(1);
  f->tmrAsync->start();
  ASSERT_TRUE(WaitFor([&] { return !calls.empty(); }));
  // No response code is stored in this test, and the check is passed 0.
  EXPECT_EQ(calls, (Calls{"recheck Q1 A1 0 甲公司"}));
  EXPECT_FALSE(f->tmrAsync->isActive());
}

TEST_F(MainFrameCompanyTest, CurrentTaxpayerQuery) {
  // A message result carries just a number, so the answer is left in the user record under the id
  // the sender supplied. The sender's own parameters, here x=1, are kept in it.
  EXPECT_EQ(Send(CONST_WM_USER_GET_CUR_NSRSBH, "innnerMsgParamUUID=u-7;x=1"), 0);
  const std::string stored = brantle::GetUserInfoVO().getStringParameter("u-7");
  EXPECT_EQ(brantle::ReadParamValue(stored, "RDCJNSRSBH"), "A1");
  EXPECT_EQ(brantle::ReadParamValue(stored, "x"), "1");
  // TearDown does not clear the user record, so the entry is removed here.
  brantle::GetUserInfoVO().deleteParameter("u-7");

  std::string request = "x=1";
  // Called directly, the method adds the number to the caller's string, and the other parameters
  // stay.
  EXPECT_EQ(f->GetCurNsrsbh(request), 0);
  EXPECT_EQ(brantle::ReadParamValue(request, "RDCJNSRSBH"), "A1");
}

TEST_F(MainFrameCompanyTest, BannerReLoginAndFrameSwitch) {
  brantle::GetUserInfoVO().setStringParameter("GD_YHM", "gd01");
  brantle::GetUserInfoVO().setStringParameter("GD_YHM_XM", "张三");
  // The re-login reaches the restart through the window's message 3026.
  CompanyHooks().sendMsgStr = [](int number, std::string_view text) { return brantle::DLLSendMsgStr(number, text); };
  // With the real sender installed, the call runs from the banner through the message to
  // restartPortal, which records it as "restart " and the parameters.
  f->GetNavigateDispatch();
  NavigationHooks().reLoginWithGDAccount(nullptr);
  NavigationHooks().gotoA01Frame(nullptr);
  ASSERT_EQ(calls.size(), 2u);
  // "restart " is 8 characters long, so substr(8) leaves the parameter text.
  EXPECT_EQ(brantle::ReadParamValue(calls[0].substr(8), "CZY_DM"), "gd01");
  EXPECT_EQ(brantle::ReadParamValue(calls[0].substr(8), "CZY_MC"), "张三");
  EXPECT_EQ(calls[0].rfind("restart ", 0), 0u);
  EXPECT_EQ(calls[1], "other 25");
  brantle::GetUserInfoVO().deleteParameter("GD_YHM");
  brantle::GetUserInfoVO().deleteParameter("GD_YHM_XM");
}

TEST_F(MainFrameCompanyTest, ModalFormsStayOnTopInSilentModeWithAHostWindow) {
  {
    // Not silent: the form keeps its flags.
    QDialog dialog;
    dialog.setModal(true);
    dialog.show();
    ASSERT_TRUE(WaitFor([&] { return dialog.isVisible(); }));
    // The stay-on-top flag is set after the dialog is shown, so a few event passes are needed
    // before its absence means something.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_FALSE(dialog.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  }
  brantle::GetMainFrameDataVO().setStringParameter("DLCS_silence", "1");
  // The number is no real window; it only has to turn up in the log lines below.
  f->fields.hostWindow = 4242;
  QDialog dialog;
  dialog.setModal(true);
  dialog.show();
  ASSERT_TRUE(WaitFor([&] { return dialog.windowFlags().testFlag(Qt::WindowStaysOnTopHint); }));
  // Qt hides a widget when its window flags change, so a dialog that is still visible here was
  // shown again afterwards.
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_NE(Log().find("ApplicationModalBegin: disabling the host window 4242"), std::string::npos);
  // Hiding the dialog ends its modal state, and the host window must be enabled again at that
  // moment, not when the dialog is destroyed.
  dialog.hide();
  EXPECT_NE(Log().find("ApplicationModalEnd: enabling the host window 4242"), std::string::npos);
}

// ---- the clock check ----

struct TClockCase {
  const char* name;
  double loginDateTime;  // 0: none recorded
  double localOffsetDays;
  bool ends;
};

TEST_F(MainFrameCompanyTest, ClockCheckTable) {
  const double login = 46000.25;
  // The user is told first, then the database is closed while the splash text is up, and
  // termination comes last.
  const Calls ending = {"info 经检测您的本地时间已被修改，为了不影响您的正常使用，请重新登录软件。",
                        "splash 正在关闭数据库，请勿强制终止软件 ...", "close db", "close splash", "terminate -1"};
  // The limit lies between 15 and 16 days and holds in both directions: 46000.25 + 15 passes,
  // 46000.25 + 16 and 46000.25 - 16 end the program.
  const std::vector<TClockCase> cases = {
      {"16 days forward", login, 16, true},  {"16 days back", login, -16, true},
      {"15 days forward", login, 15, false}, {"15 days back", login, -15, false},
      {"same day", login, 0.5, false},       {"no login time: now", 0, 0, false},
  };
  for (const TClockCase& c : cases) {
    SCOPED_TRACE(c.name);
    calls.clear();
    // The handler sets this back to 0, so it is raised again to make each row a first check that
    // takes its base from the login time.
    f->fields.firstClockCheck = 1;
    brantle::GetMainFrameDataVO().setDateTimeParameter("LoginDateTime", c.loginDateTime);
    // Without a login time the local clock is set to 46100.75, a value that can be recognised when
    // it is written back as the login time.
    localNow = (c.loginDateTime != 0 ? c.loginDateTime : 46100.75) + c.localOffsetDays;
    f->tmrcheckSvrTimeTimer();
    EXPECT_EQ(calls, c.ends ? ending : Calls{});
    // A passed check leaves the timer running for the next one; an ending check leaves it off.
    EXPECT_EQ(f->tmrcheckSvrTime->isActive(), !c.ends);
    EXPECT_EQ(f->fields.firstClockCheck, 0);
    if (c.loginDateTime == 0) {
      EXPECT_DOUBLE_EQ(brantle::GetMainFrameDataVO().getDateTimeParameter("LoginDateTime"), localNow);
      EXPECT_DOUBLE_EQ(f->realTime->BaseTime(), localNow);
    } else {
      EXPECT_DOUBLE_EQ(f->realTime->BaseTime(), c.loginDateTime);
    }
    // A passed row leaves the timer running, and it must not fire during the next row.
    f->tmrcheckSvrTime->stop();
  }
}

TEST_F(MainFrameCompanyTest, ClockCountsFromTheFirstCheckOnly) {
  brantle::GetMainFrameDataVO().setDateTimeParameter("LoginDateTime", 46000.5);
  localNow = 46001.5;
  // The clocks are one day apart, 46001.5 against 46000.5, so the first check passes and just
  // fixes the base time.
  f->tmrcheckSvrTimeTimer();
  EXPECT_DOUBLE_EQ(f->realTime->BaseTime(), 46000.5);
  // A later run keeps the clock; the local date 16 days on from it ends the program.
  brantle::GetMainFrameDataVO().setDateTimeParameter("LoginDateTime", 46100.5);
  localNow = 46016.5;
  f->tmrcheckSvrTimeTimer();
  // The new login time 46100.5 was not taken over; the base still comes from the first check.
  EXPECT_DOUBLE_EQ(f->realTime->BaseTime(), 46000.5);
  EXPECT_EQ(calls.back(), "terminate -1");
  f->tmrcheckSvrTime->stop();
}

TEST_F(MainFrameCompanyTest, ClockCheckTimerReachesItsHandler) {
  brantle::GetMainFrameDataVO().setDateTimeParameter("LoginDateTime", 46000.5);
  // Twenty days after the login time is beyond the limit, so the first tick ends the program; the
  // recorded termination shows that the timer is connected.
  localNow = 46020.5;
  f->tmrcheckSvrTime->setInterval(1);
  f->tmrcheckSvrTime->start();
  ASSERT_TRUE(WaitFor([&] { return !calls.empty() && calls.back() == "terminate -1"; }));
  EXPECT_FALSE(f->tmrcheckSvrTime->isActive());
}

}  // namespace
}  // namespace corvell
