// The main window's message table: WM_COPYDATA commands and plain messages reach their
// handlers (recording fakes in place of the other parts' operations) and answer their
// results; the closing flag, the main-thread call, the log lines and their masking; a second
// process of the test program that sends commands over the layer's socket.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QLabel>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "brantle/copydata.h"
#include "brantle/frame.h"
#include "brantle/funcctrl.h"
#include "brantle/records.h"
#include "brantle/log.h"
#include "brantle/workformtab.h"
#include "child.h"
#include "hosting/appcontainer.h"
#include "mainwindow/formtabs.h"
#include "mainwindow/banner/baseappbanner.h"
#include "mainwindow/mainframe.h"
#include "mainwindow/mainframehooks.h"
#include "mainwindow/mainframemsgs.h"
#include "menubar/MenuBar.h"
#include "qtapp.h"
#include "win/debugout.h"
#include "win/paths.h"
#include "win/process.h"
#include "win/widgets.h"

namespace corvell {
namespace {
namespace fs = std::filesystem;

// The environment variable that turns a copy of this program into the second process.
constexpr const char* kPeerTarget = "MSGTABLE_PEER_TARGET";

// An unreadable file gives an empty string, so a check for an expected log line fails rather than
// throws.
std::string ReadText(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A module form in a work tab: answers busy (1331) and, asked to close (1280), reports its
// end as the base forms do.
class TTabForm : public QWidget {
 public:
  // The handler holds a reference to the tabs, so the form must not receive messages after the
  // frame's tab object is gone.
  TTabForm(QWidget* parent, TWorkFormTabs& tabs, std::string name) : QWidget(parent), name_(std::move(name)) {
    win::SetWindowHandler(win::HandleOf(this), [this, &tabs](win::HWND, win::UINT msg, win::WPARAM, win::LPARAM lp) -> win::LRESULT {
      // Noted before any branch, so messages the form does not react to can be counted as well.
      received.push_back(msg);
      // The LPARAM carries the address of the form's tab record, which the close branch needs
      // later.
      if (msg == 1335) record = reinterpret_cast<brantle::TWorkFormTab*>(lp);
      if (msg == 1331) return busy ? 999 : 0;
      if (msg == 1280) {
        // The record is changed before FormGone reports the end of the form, because the tab goes
        // away with that report.
        if (record) record->CloseLock = 0;
        tabs.FormGone(name_ + "|" + FormAddress(this));
        // The form is still inside its own message handler here, so its deletion is left to a
        // deferred event. The tests deliver that event explicitly.
        deleteLater();
      }
      return 0;
    });
  }
  // Null until message 1335 has arrived, which is why the close branch checks it.
  brantle::TWorkFormTab* record = nullptr;
  bool busy = false;
  std::vector<win::UINT> received;  // every message, in order

 private:
  std::string name_;
};

// A banner with a channel bar.
class TBarBanner : public TAppStandardBanner {
 public:
  explicit TBarBanner(QWidget* parent) : TAppStandardBanner(parent), bar(new TMenuBar(parent)) {}
  TMenuBar* GetNavigatorChannelBar() override { return bar; }
  TMenuBar* bar;
};
// Carries the class name "TAppStandardBanner" and is put at the front of the container's list, so
// that the frame gets this banner with a channel bar.
const TBannerClass kBarBanner{"TAppStandardBanner",
                              [](QWidget* owner) -> IAppBannerIntf* { return new TBarBanner(owner); }};

// Targets for message 1366, which takes the routine's address in WPARAM and its argument in
// LPARAM: 21 answers 42.
win::LRESULT Twice(win::LPARAM x) { return 2 * x; }
win::LRESULT Throws(win::LPARAM) { throw std::runtime_error("routine failed"); }

// Does one round of Qt events and one of messages sent by other threads or processes. The second
// process's helper also gets it as its waiting step, so the window can answer while the test waits
// for a line.
void Serve() {
  QApplication::processEvents(QEventLoop::AllEvents, 5);
  win::DispatchSentMessages();
}

// Replaces the operations behind the message table with fakes that write their name and text to
// calls_. A test then compares this list, which shows both which handler ran and in what order.
// The result fields below let a test choose what the fakes answer.
class MsgTableTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::EnsureQApplication(); }

  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("msgtable_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "AppComs" / "Main");
    win::SetInstallDir(dir_.string());
    GetAppContainer()->Banners.insert(GetAppContainer()->Banners.begin(), &kBarBanner);
    // The tab list belongs to the host and not to the frame, so tabs from an earlier test have to
    // be removed here.
    HostState().gsFormTabsList.clear();
    ResetMainFrameHooks();
    ResetFormTabHooks();
    ResetMainFrameMsgHooks();
    auto& m = MainFrameHooks();
    m.processMessages = [] {};
    m.splashText = [this](std::string_view t) { Call("splash " + std::string(t)); };
    m.closeSplash = [this] { Call("closeSplash"); };
    m.closeAllDBConn = [this] { Call("closeAllDBConn"); };
    // Answers "1" to any parameter when gatherNoUsed_ is set, and otherwise the caller's default.
    m.individuationParam = [this](std::string_view, std::string_view def) {
      return gatherNoUsed_ ? std::string("1") : std::string(def);
    };
    auto& h = MainFrameMsgHooks();
    h.executeFuncEx = [this](Tfrm_MainFrame&, const std::string& t) {
      Call("executeFuncEx " + t);
      // Read inside the handler, since the sender's id belongs to the message being handled at
      // that moment.
      sender_ = win::MessageSenderProcessId();
      // Thrown after the call has been recorded, to test how the window procedure answers a
      // failing handler.
      if (funcThrows_) throw std::runtime_error("container failed");
      return funcResult_;
    };
    h.executeCmdLineFunc = [this](Tfrm_MainFrame&, const std::string& t) { Call("executeCmdLineFunc " + t); };
    h.executeURLFunc = [this](Tfrm_MainFrame&, const std::string& t) { return Call("executeURLFunc " + t), 0; };
    h.showWebPageRecord = [this](Tfrm_MainFrame&, const std::string& t) { Call("showWebPageRecord " + t); };
    // The flag tells the two commands apart that share this hook: 1312 passes 1 and 1313 passes 0.
    h.reInitCompany = [this](std::string& p, int flag) { return Call("reInitCompany " + std::to_string(flag) + " " + p), true; };
    h.setCompanyContext = [this](const std::string& p) { Call("setCompanyContext " + p); };
    h.switchCompany = [this](const std::string& p) { return Call("switchCompany " + p), switched_; };
    h.syncCurCompanyToTvCommon = [this] { Call("syncCurCompanyToTvCommon"); };
    h.gatherCustomJSNoUsedFuncodes = [this] { Call("gatherCustomJSNoUsedFuncodes"); };
    // One field drives success and failure for this group. The hooks with a number return
    // subAppResult_ itself, and those with a truth value succeed when it is 0, so setting it to 1
    // makes them all fail.
    h.initSubAppView = [this](const std::string& p) { return Call("initSubAppView " + p), subAppResult_; };
    h.freeSubAppView = [this](const std::string& p) { return Call("freeSubAppView " + p), subAppResult_; };
    h.initSubAppCompany = [this](const std::string& p) { return Call("initSubAppCompany " + p), subAppResult_; };
    h.freeSubAppCompany = [this](const std::string& p) { return Call("freeSubAppCompany " + p), subAppResult_; };
    h.isSubAppCompanyInit = [this](const std::string& p) { return Call("isSubAppCompanyInit " + p), subAppResult_; };
    h.deleteCompanyContext = [this](const std::string& p) { Call("deleteCompanyContext " + p); };
    h.resumeCompanyContext = [this](const std::string& p) { return Call("resumeCompanyContext " + p), subAppResult_ == 0; };
    h.reFilterAuthrz = [this] { Call("reFilterAuthrz"); };
    h.restartPortal = [this](const std::string& p) { Call("restartPortal " + p); };
    h.reDiffer = [this](const std::string& p) { return Call("reDiffer " + p), subAppResult_ == 0; };
    h.setIndustryName = [this](Tfrm_MainFrame&) { Call("setIndustryName"); };
    h.writeCurMapParam = [this] { Call("writeCurMapParam"); };
    h.showCompanyStatus = [this] { Call("showCompanyStatus"); };
    h.gatherZevoPortalDorrit = [this](const std::string& code, const std::string& name, const std::string& p) {
      Call("gatherZevoPortalDorrit " + code + " " + name + " " + p);
    };
    h.doAHeadNotice = [this](bool async) { Call(std::string("doAHeadNotice ") + (async ? "1" : "0")); };
    // A distinct value, so that message 2323 can be seen to pass the hook's result through
    // unchanged.
    h.createCloudSetupPage = [this] { return Call("createCloudSetupPage"), std::intptr_t(4711); };
    h.setMenuVisible = [this](const std::string& t) { Call("setMenuVisible " + t); };
    h.showLeftMenu = [this](const std::string& t) { Call("showLeftMenu " + t); };
    h.setMenuBadge = [this](const std::string& t) { Call("setMenuBadge " + t); };
    h.closeAllShowModalForms = [this] { Call("closeAllShowModalForms"); };
    h.refreshMessageCenter = [this](const std::string& t) { Call("refreshMessageCenter " + t); };
    h.getCurNsrsbh = [this](std::string& t) { return Call("getCurNsrsbh " + t), -1; };
    h.applyCommandLine = [this](const std::string& t) { Call("applyCommandLine " + t); };
    h.dorritShowNotify = [this](const std::string& t) { Call("dorritShowNotify " + t); };
    h.agentExec = [this](const std::string& t) { Call("agentExec " + t); };
    h.clearMenuSelection = [this] { Call("clearMenuSelection"); };
    h.closeOtherApp = [this] { Call("closeOtherApp"); };
    h.noticeCurFormMsgIn = [this](const std::string& t) { Call("noticeCurFormMsgIn " + t); };
    h.reloadAppMenus = [this] { Call("reloadAppMenus"); };
    h.showCustomGuide = [this] { Call("showCustomGuide"); };
    h.showQelvarGuide = [this] { Call("showQelvarGuide"); };
    h.showDorritGuide = [this] { Call("showDorritGuide"); };
    h.sysCommand = [this](Tfrm_MainFrame&, int c) { Call("sysCommand " + std::to_string(c)); };
    // Created after the hooks are set, so that nothing in the creation reaches the real
    // operations.
    f_ = CreateMainFrame();
    // The first tab is the home tab, which the closing commands leave in place. The tab counts in
    // the tests therefore start at 1.
    home_ = AddTab("HOME");
  }

  void TearDown() override {
    // The tabs are cleared while the frame still exists, because the forms' handlers refer to its
    // tab object.
    f_->formTabs->ClearFormTabs();
    delete f_;
    HostState().gsFormTabsList.clear();
    auto& banners = GetAppContainer()->Banners;
    // Takes the test banner out by its address, so the shared banner list is as it was before the
    // test.
    banners.erase(std::remove(banners.begin(), banners.end(), &kBarBanner), banners.end());
    // A test may have set a sink that writes to one of its own locals, which no longer exists
    // here.
    win::SetDebugOutputSink({});
    ResetMainFrameMsgHooks();
    ResetFormTabHooks();
    ResetMainFrameHooks();
    brantle::FreeZevoLog();
    win::SetInstallDir("");
    fs::remove_all(dir_);
  }

  int Call(const std::string& what) {
    calls_.push_back(what);
    return 0;
  }
  win::LRESULT Send(win::UINT number, const std::string& text) {
    return brantle::SendCopyDataMsgStr(f_->Handle(), int(number), text);
  }
  // Sends a message with bare parameters, without the text structure that Send uses.
  win::LRESULT Plain(win::UINT msg, win::WPARAM wp = 0, win::LPARAM lp = 0) {
    return win::SendMessage(f_->Handle(), msg, wp, lp);
  }
  // The same name serves for the form and its tab, so a test can address the form by it. A failed
  // registration is reported, but the form is still returned.
  TTabForm* AddTab(const std::string& name) {
    auto* form = new TTabForm(f_->pnl_Client, *f_->formTabs, name);
    EXPECT_TRUE(f_->formTabs->RegisterFormTab(f_->pnl_Client, name, false, false, "F", win::HandleOf(form), name, "0", ""));
    return form;
  }
  std::size_t Tabs() const { return HostState().gsFormTabsList.size(); }
  std::string Log() const { return ReadText(brantle::ZevoLog().CurrentFileName()); }

  fs::path dir_;
  Tfrm_MainFrame* f_ = nullptr;
  TTabForm* home_ = nullptr;
  std::vector<std::string> calls_;
  int funcResult_ = 0;
  bool funcThrows_ = false;
  bool switched_ = true;
  bool gatherNoUsed_ = false;
  int subAppResult_ = 0;
  // Starts at a value that is neither 0 nor likely to be the peer's id, so a hook that never ran
  // is noticed.
  win::DWORD sender_ = 99;
};

using Calls = std::vector<std::string>;

// Sends each command through the real window procedure and compares both the answer and the exact
// list of calls.
TEST_F(MsgTableTest, CommandsReachTheirHandlersAndAnswerTheirResults) {
  struct Row {
    win::UINT number;
    std::string text;
    win::LRESULT answer;
    Calls calls;
  };
  // Some rows show more than a plain hand-over. 2304 switches the company before it synchronises,
  // and 2312 filters before it refreshes. 3035 passes on just the value of DorritId, and 3126
  // removes innnerMsgParamUUID from the text. 9999 has no handler, so it answers 0 and calls
  // nothing.
  const std::vector<Row> rows = {
      {1312, "a=1", 0, {"reInitCompany 1 a=1"}},
      {1313, "a=1", 0, {"reInitCompany 0 a=1"}},
      {1314, "m1,0;m2,1", 0, {"setMenuVisible m1,0;m2,1"}},
      {1319, "QYID=7", 0, {"setCompanyContext QYID=7"}},
      {1360, "AppCode=01;FunCode=F1", 7, {"executeFuncEx AppCode=01;FunCode=F1"}},
      {1361, "false", 0, {"showLeftMenu false"}},
      {1363, "MENUID=x", 0, {"setMenuBadge MENUID=x"}},
      {1364, "", 0, {"writeCurMapParam"}},
      {1367, "", 0, {"closeAllShowModalForms"}},
      {2304, "Nsrsbh=9", 0, {"switchCompany Nsrsbh=9", "syncCurCompanyToTvCommon"}},
      {2305, "SubAppCode=02", 0, {"initSubAppView SubAppCode=02"}},
      {2306, "nsrsbh=9", 0, {"deleteCompanyContext nsrsbh=9"}},
      {2307, "SubAppCode=02", 0, {"freeSubAppView SubAppCode=02"}},
      {2308, "Nsrsbh=9", 0, {"initSubAppCompany Nsrsbh=9"}},
      {2309, "Nsrsbh=9", 0, {"freeSubAppCompany Nsrsbh=9"}},
      {2310, "Nsrsbh=9", 0, {"isSubAppCompanyInit Nsrsbh=9"}},
      {2311, "9", 0, {"resumeCompanyContext 9"}},
      {2312, "", 0, {"reFilterAuthrz", "refreshMessageCenter "}},
      {2321, "ASync=1", 0, {"doAHeadNotice 1"}},
      {2321, "", 0, {"doAHeadNotice 0"}},
      {2322, "innnerMsgParamUUID=u", -1, {"getCurNsrsbh innnerMsgParamUUID=u"}},
      {3026, "CZY_DM=1", 0, {"restartPortal CZY_DM=1"}},
      {3027, "x=1", 0, {"reDiffer x=1"}},
      {3029, "", 0, {"setIndustryName"}},
      {3030, "DLCS_funcode=F", 0, {"applyCommandLine DLCS_funcode=F"}},
      {3031, "12345", 0, {"showWebPageRecord 12345"}},
      {3032, "n", 0, {"dorritShowNotify n"}},
      {3035, "DorritId=D7;x=1", 0, {"agentExec D7"}},
      {3075, "", 0, {"refreshMessageCenter ShowMsgCenterPopMsg=1"}},
      {3076, "", 0, {"clearMenuSelection"}},
      {3124, "", 0, {"splash 正在关闭数据库，请勿强制终止软件 ...", "closeAllDBConn", "closeSplash"}},
      {3126, "a=1;innnerMsgParamUUID=u;b=2", 0, {"gatherZevoPortalDorrit 01004-02-02 在线咨询 a=1;b=2"}},
      {3127, "FuncURL=http://x", 0, {"executeURLFunc FuncURL=http://x"}},
      {3128, "", 0, {"closeOtherApp"}},
      {3330, "MsgId=1334", 0, {"noticeCurFormMsgIn MsgId=1334"}},
      {9999, "x", 0, {}},
  };
  // With 7 as the result, the answer to 1360 can't be mistaken for the usual 0.
  funcResult_ = 7;
  for (const Row& r : rows) {
    calls_.clear();
    EXPECT_EQ(Send(r.number, r.text), r.answer) << r.number;
    EXPECT_EQ(calls_, r.calls) << r.number;
  }
  // In-process senders are this process.
  EXPECT_EQ(sender_, 0u);
}

TEST_F(MsgTableTest, FailingHandlersAnswerTheirFailureResult) {
  switched_ = false;
  subAppResult_ = 1;
  // 2304 fails through switched_, the others through subAppResult_. Whether the hook answers a
  // number or a truth value, the sender sees -1.
  for (win::UINT n : {2304u, 2305u, 2307u, 2308u, 2309u, 2310u, 2311u, 3027u}) EXPECT_EQ(Send(n, "x=1"), -1) << n;
  // A switch that succeeded runs the gathering only when the base application asks for it.
  switched_ = true;
  gatherNoUsed_ = true;
  calls_.clear();
  EXPECT_EQ(Send(2304, "Nsrsbh=9"), 0);
  // The gathering comes last, after the company has been switched and synchronised.
  EXPECT_EQ(calls_, (Calls{"switchCompany Nsrsbh=9", "syncCurCompanyToTvCommon", "gatherCustomJSNoUsedFuncodes"}));
  // An exception stays in the handler: logged, the row's failure answer.
  funcThrows_ = true;
  EXPECT_EQ(Send(1360, "AppCode=01"), -1);
  EXPECT_NE(Log().find("Tfrm_MainFrame.WndProc err :container failed"), std::string::npos);
}

TEST_F(MsgTableTest, TheClosingWindowTakesNoCommand) {
  f_->fields.closing = 1;
  // Set directly on the frame, so there is a text that the refused 1304 command could overwrite.
  f_->SetStatusText("1|before");
  EXPECT_EQ(Send(1360, "AppCode=01"), 0);
  EXPECT_EQ(Send(1304, "1|after"), 0);
  EXPECT_EQ(Send(3074, "enable=0"), 0);
  // The routine is not called: the answer is 0, where an open window would answer 42.
  EXPECT_EQ(Plain(1366, reinterpret_cast<win::WPARAM>(&Twice), 21), 0);
  EXPECT_TRUE(calls_.empty());
  EXPECT_EQ(f_->StatusPanelText(0), "before");
  EXPECT_TRUE(f_->menuEnabled);
  // The message methods still run.
  Plain(CONST_WM_USER_SHOW_QELVAR_GUIDE);
  EXPECT_EQ(calls_, (Calls{"showQelvarGuide"}));
  // Cleared again before TearDown closes the tabs and deletes the frame.
  f_->fields.closing = 0;
}

TEST_F(MsgTableTest, MainThreadCall) {
  std::vector<std::string> debug;
  // Collects the debug lines, so the test can tell a quiet failure from a reported one.
  win::SetDebugOutputSink([&](std::string_view line) { debug.emplace_back(line); });
  // A zero address answers -1 without a debug line; the list is still empty after the next call.
  EXPECT_EQ(Plain(1366, 0, 0), -1);
  EXPECT_EQ(Plain(1366, reinterpret_cast<win::WPARAM>(&Twice), 21), 42);
  EXPECT_TRUE(debug.empty());
  // The exception does not leave the window procedure. It becomes the answer -1 and one debug line
  // with the exception's text.
  EXPECT_EQ(Plain(1366, reinterpret_cast<win::WPARAM>(&Throws), 1), -1);
  EXPECT_EQ(debug, (std::vector<std::string>{"[Tfrm_MainFrame.WndProc]routine failed"}));
}

TEST_F(MsgTableTest, PlainMessagesAndMessageMethods) {
  struct Row {
    win::UINT msg;
    win::LRESULT answer;
    Calls calls;
  };
  // An empty call list means that the message reaches none of the recording hooks and still
  // answers 0.
  const std::vector<Row> rows = {
      {1320, 0, {}},
      {1344, 0, {"showCompanyStatus"}},
      {1362, 0, {"reloadAppMenus"}},
      {2036, 0, {"closeSplash"}},
      {2323, 4711, {"createCloudSetupPage"}},
      {3034, 0, {"showCustomGuide"}},
      {3072, 0, {}},
      {3014, 0, {}},
      {3023, 0, {"showQelvarGuide"}},
      {3033, 0, {"showDorritGuide"}},
  };
  for (const Row& r : rows) {
    calls_.clear();
    EXPECT_EQ(Plain(r.msg), r.answer) << r.msg;
    EXPECT_EQ(calls_, r.calls) << r.msg;
  }
  calls_.clear();
  Plain(0x0112, 61463);
  // The message carries the address of these characters. That works because the send returns after
  // the handler has finished, while the string still exists.
  std::string cmd = "DLCS_funcode=F1;PWD=x";
  Plain(2313, reinterpret_cast<win::WPARAM>(cmd.c_str()));
  // The record is allocated for the message and handed over by address; the test keeps no pointer
  // to it and leaves its release to the receiver.
  Plain(3022, reinterpret_cast<win::WPARAM>(new TCMdParams{"DLCS_Appcode=03"}));
  EXPECT_EQ(calls_, (Calls{"sysCommand 61463", "executeCmdLineFunc DLCS_funcode=F1;PWD=x", "applyCommandLine DLCS_Appcode=03"}));
  const std::string log = Log();
  EXPECT_NE(log.find("begin Recive WM_WM_CLOSESPLASH Msg."), std::string::npos);
  EXPECT_NE(log.find("End Recive WM_WM_CLOSESPLASH Msg."), std::string::npos);
}

TEST_F(MsgTableTest, BusyQueryAndClosingWorkTabs) {
  // Only the home tab: 0 without asking a form.
  home_->busy = true;
  EXPECT_EQ(Plain(1330), 0);
  TTabForm* a = AddTab("A");
  a->busy = true;
  // The form's own answer of 999 to message 1331 comes back as the window's answer to 1330.
  EXPECT_EQ(Plain(1330), 999);
  AddTab("B");
  EXPECT_EQ(Tabs(), 3u);
  // LParam 0 keeps the active tab, 1 closes every work tab.
  Plain(1365, 0, 0);
  // The closed forms delete themselves by deferred event. No event loop runs here, so the test
  // delivers those events before it counts.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // From home, A and B, just A was closed, as B was added last and is the active tab. The next
  // message closes B as well, and home is left.
  EXPECT_EQ(Tabs(), 2u);
  Plain(1365, 0, 1);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(Tabs(), 1u);
  // Multi-tab mode closes nothing (1365 and 1332).
  f_->fields.multiTab = 1;
  AddTab("C");
  Plain(1365, 0, 1);
  Plain(1332);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // Home and C are both still there, although the two messages would have closed C in the other
  // mode.
  EXPECT_EQ(Tabs(), 2u);
  f_->fields.multiTab = 0;
  Plain(1332);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(Tabs(), 1u);
}

// A message posted to the form after the others: once it arrived, every earlier one did.
bool Flush(TTabForm* form) {
  // A number the form's handler has no branch for, so it is recorded and changes nothing.
  static constexpr win::UINT kMark = 4097;
  const auto marks = [form] { return std::count(form->received.begin(), form->received.end(), kMark); };
  // Counted first, because a form is flushed more than once in a test, and an old mark must not
  // pass for the new one.
  const auto before = marks();
  win::PostMessage(win::HandleOf(form), kMark, 0, 0);
  // If the mark never arrives, the loop ends after ten seconds with false, and the test fails
  // instead of hanging.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    if (marks() > before) return true;
    Serve();
  }
  return false;
}

int CountOf(const TTabForm* form, win::UINT msg) {
  return int(std::count(form->received.begin(), form->received.end(), msg));
}

// Message 3330 through the window's table: the message number above 1024 is posted to the
// forms of the tabs the filter names.
TEST_F(MsgTableTest, NoticeReachesTheChosenWorkForms) {
  // Removes the recording fakes, so that the default handler really posts to the forms.
  ResetMainFrameMsgHooks();
  f_->fields.multiTab = 1;  // the tabs stay side by side
  TTabForm* a = AddTab("a");
  TTabForm* b = AddTab("b");
  // The name contains both filter entries without being equal to either, which shows that whole
  // names are compared.
  TTabForm* ab = AddTab("ab");
  const std::vector<TTabForm*> forms{home_, a, b, ab};
  // 1024 lies on the limit and is not posted, even with the filter turned off. 1025 is the first
  // number that passes.
  EXPECT_EQ(Send(3330, "MsgId=1024;FilterList=a,b;NoNeedFilter=1"), 0);
  EXPECT_EQ(Send(3330, "MsgId=1025;FilterList=a,b"), 0);
  // A missing message proves something only once the forms have received whatever was posted, so
  // they are all flushed before the counts are checked.
  for (TTabForm* form : forms) ASSERT_TRUE(Flush(form));
  EXPECT_EQ(CountOf(home_, 1024) + CountOf(a, 1024) + CountOf(b, 1024) + CountOf(ab, 1024), 0);
  EXPECT_EQ(CountOf(a, 1025), 1);
  EXPECT_EQ(CountOf(b, 1025), 1);
  EXPECT_EQ(CountOf(ab, 1025), 0);
  EXPECT_EQ(CountOf(home_, 1025), 0);
  EXPECT_NE(Log().find("Post Msg:1025,workHandle:[" + std::to_string(win::HandleOf(a)) + "]"), std::string::npos);
  EXPECT_NE(Log().find("workForm.className:[QWidget],Name:[],funcode:[ab]"), std::string::npos);
  // Without the filter every form gets it.
  EXPECT_EQ(Send(3330, "MsgId=2000;FilterList=a;NoNeedFilter=1"), 0);
  for (TTabForm* form : forms) {
    ASSERT_TRUE(Flush(form));
    EXPECT_EQ(CountOf(form, 2000), 1);
  }
  f_->fields.multiTab = 0;
}

// Message 1367 through the window's table cancels every open modal dialog.
TEST_F(MsgTableTest, ModalDialogsAreCancelled) {
  // The real handler is needed here, because the recording fake would close nothing.
  ResetMainFrameMsgHooks();
  QDialog first, second;
  // Modal dialogs opened with show return at once; exec would wait for the user and block the
  // test.
  first.setModal(true);
  second.setModal(true);
  first.show();
  second.show();
  EXPECT_EQ(Send(1367, ""), 0);
  EXPECT_FALSE(first.isVisible());
  EXPECT_FALSE(second.isVisible());
  EXPECT_EQ(first.result(), QDialog::Rejected);
  EXPECT_EQ(second.result(), QDialog::Rejected);
  const std::string log = Log();
  EXPECT_NE(log.find("Screen.Forms[i].className:QDialog"), std::string::npos);
  std::size_t lines = 0;
  // Counts the log lines to show that the handler went through the two dialogs and logged nothing
  // else as a form.
  for (std::size_t p = log.find("Screen.Forms[i].className:"); p != std::string::npos;
       p = log.find("Screen.Forms[i].className:", p + 1))
    ++lines;
  EXPECT_EQ(lines, 2u);
}

// The home label closes every work tab but the home tab and empties the breadcrumb.
TEST_F(MsgTableTest, HomeLabelClosesTheWorkTabs) {
  f_->fields.multiTab = 1;
  AddTab("A");
  AddTab("B");
  // Switched off before the click, because multi-tab mode keeps messages 1365 and 1332 from
  // closing tabs.
  f_->fields.multiTab = 0;
  ASSERT_EQ(Tabs(), 3u);
  // Filled first, so that the empty label after the click is a result of the click.
  f_->lblNavFuncMenuCaptions->setText(QString::fromUtf8("＞申报"));
  f_->lblNavHomeClick();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(Tabs(), 1u);
  EXPECT_TRUE(f_->lblNavFuncMenuCaptions->text().isEmpty());
}

// Message 1329 maximises the work area ("max" in any case) and restores it otherwise, with
// the work-area buttons following.
TEST_F(MsgTableTest, WorkAreaStateMessage) {
  EXPECT_EQ(Send(1329, "MAX"), 0);
  // The mode is 2 while maximised and 1 after the reset.
  EXPECT_EQ(f_->fields.workAreaMode, 2);
  // The frame is never shown here, so isVisible would be false throughout. isHidden tells whether
  // a widget was hidden itself.
  EXPECT_TRUE(f_->pnlBannerArea->isHidden());
  EXPECT_TRUE(f_->pngbtnPageMax->isHidden());
  EXPECT_FALSE(f_->pngbtnPageReset->isHidden());
  EXPECT_EQ(Send(1329, "reset"), 0);
  EXPECT_EQ(f_->fields.workAreaMode, 1);
  EXPECT_FALSE(f_->pnlBannerArea->isHidden());
  EXPECT_FALSE(f_->pngbtnPageMax->isHidden());
  EXPECT_TRUE(f_->pngbtnPageReset->isHidden());
}

TEST_F(MsgTableTest, StatusTextFormGoneAndCaption) {
  // Panels are counted from 1 in the message and from 0 in StatusPanelText, so "2|" changes panel
  // 1.
  EXPECT_EQ(Send(1304, "2|二号面板"), 0);
  EXPECT_EQ(f_->StatusPanelText(1), "二号面板");
  TTabForm* a = AddTab("A");
  // The text names the form by tab name and address, followed by the new title. The tab count must
  // stay the same.
  EXPECT_EQ(Send(1298, "A|" + FormAddress(a) + "|新标题"), 0);
  EXPECT_EQ(Tabs(), 2u);
  // Reporting a form as gone removes its tab but not the form itself, so the test deletes the form
  // afterwards.
  EXPECT_EQ(Send(1302, "A|" + FormAddress(a)), 0);
  EXPECT_EQ(Tabs(), 1u);
  delete a;
  EXPECT_EQ(Send(1328, "用户甲"), 0);
  EXPECT_EQ(f_->lblAppUserInfo->text().toStdString(), "用户甲");
}

TEST_F(MsgTableTest, LeftMenuEnable) {
  auto* bar = f_->GetAppBanner()->GetNavigatorChannelBar();
  // The channel bar comes from the test banner; if another banner had been chosen, the checks
  // below would use a null pointer.
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(Send(3074, "enable=0"), 0);
  EXPECT_FALSE(f_->menuEnabled);
  EXPECT_FALSE(f_->mnbrLeftMenu->isEnabled());
  EXPECT_FALSE(bar->Enabled());
  // A text without an "enable" value turns the menus on again. The frame's flag, the left menu and
  // the channel bar have to change together.
  EXPECT_EQ(Send(3074, "other=1"), 0);
  EXPECT_TRUE(f_->menuEnabled);
  EXPECT_TRUE(f_->mnbrLeftMenu->isEnabled());
  EXPECT_TRUE(bar->Enabled());
  const std::string log = Log();
  EXPECT_NE(log.find("begin Recive CONST_WM_USER_LEFT_MENU_ENABLE_MSG Msg..:enable=0"), std::string::npos);
  EXPECT_NE(log.find("End Recive CONST_WM_USER_LEFT_MENU_ENABLE_MSG Msg.."), std::string::npos);
}

TEST_F(MsgTableTest, AsyncCheckValuesAreKept) {
  EXPECT_EQ(Send(2320, "AsyncFlag=3;AsyncNsrsbh=91"), 0);
  EXPECT_EQ(f_->fields.asyncCheckFlag, 3);
  EXPECT_EQ(f_->fields.asyncCheckNsrsbh, "91");
  // A second message replaces both values: the flag that is no number becomes 0, and the missing
  // Nsrsbh becomes empty instead of keeping "91".
  EXPECT_EQ(Send(2320, "AsyncFlag=x"), 0);
  EXPECT_EQ(f_->fields.asyncCheckFlag, 0);
  EXPECT_EQ(f_->fields.asyncCheckNsrsbh, "");
}

TEST_F(MsgTableTest, LoggedTextsAreMasked) {
  // In the log the values of Token and PWD become "***", while the names, the order and the
  // harmless AppCode stay readable.
  EXPECT_EQ(Send(1360, "Token=abc;PWD=x;AppCode=01"), 0);
  EXPECT_EQ(Send(3030, "TokenPath=/t;killProcess=0"), 0);
  const std::string log = Log();
  EXPECT_NE(log.find("begin  Recive CONST_WM_USER_EXC_APPSFUNC.. Params:Token=***;PWD=***;AppCode=01"), std::string::npos);
  EXPECT_NE(log.find("end  Recive CONST_WM_USER_EXC_APPSFUNC.. Params:Token=***;PWD=***;AppCode=01"), std::string::npos);
  // TokenPath is masked as well, so masking is not limited to the exact name "Token".
  EXPECT_NE(log.find("begin  Recive CONST_WM_USER_RELOCATE_OPERATE_ACTION.. Params:TokenPath=***;killProcess=0"),
            std::string::npos);
  EXPECT_NE(log.find("End  Recive CONST_WM_USER_RELOCATE_OPERATE_ACTION.. "), std::string::npos);
  EXPECT_EQ(log.find("abc"), std::string::npos);
}

// The rows whose default handler exists already.
TEST_F(MsgTableTest, DefaultHandlers) {
  ResetMainFrameMsgHooks();
  // The cache is shared by the whole program, so it is emptied first: the query must answer -1
  // until company 91 is marked as initialised for application 02.
  brantle::CompanyGlobalCache().Clear();
  EXPECT_EQ(Send(2310, "Nsrsbh=91;SubAppCode=02"), -1);
  brantle::CompanyGlobalCache().SetSubAppCompanyInit("02", "91", true);
  EXPECT_EQ(Send(2310, "Nsrsbh=91;SubAppCode=02"), 0);
  brantle::CompanyGlobalCache().Clear();
  // Rows of later work answer their neutral result.
  EXPECT_EQ(Send(2305, "SubAppCode=02"), -1);
  EXPECT_EQ(Send(2306, "nsrsbh=91"), 0);
  EXPECT_EQ(Send(2304, "Nsrsbh=91"), -1);
  // The name is read from the company values when message 3029 arrives, and is then found in the
  // banner.
  brantle::GetCompanyInfoVO().setStringParameter("HYMC", "制造业");
  EXPECT_EQ(Send(3029, ""), 0);
  EXPECT_EQ(f_->GetAppBanner()->GetIndustryName(), "制造业");
  brantle::GetCompanyInfoVO().setStringParameter("HYMC", "");
  // A second instance's id that is no process of this program is left alone.
  EXPECT_EQ(Send(3030, "killProcess=" + std::to_string(win::GetCurrentProcessId())), 0);
  EXPECT_NE(Log().find("is no other instance of this program"), std::string::npos);
}

TEST(MsgTableHelpers, CopyDataTextParamsAndLines) {
  // The zero byte in the middle ends the text, so the seven bytes give "a=1" and not "b=2" as
  // well.
  char bytes[] = {'a', '=', '1', '\0', 'b', '=', '2'};
  win::COPYDATASTRUCT cds;
  cds.lpData = bytes;
  cds.cbData = sizeof bytes;
  EXPECT_EQ(CopyDataText(&cds), "a=1");
  // Starts behind the zero byte. The three bytes left have no terminator, so cbData alone sets the
  // end.
  cds.lpData = bytes + 4;
  cds.cbData = 3;  // no zero byte: no further than the given bytes
  EXPECT_EQ(CopyDataText(&cds), "b=2");
  cds.cbData = 0;
  EXPECT_EQ(CopyDataText(&cds), "");
  EXPECT_EQ(CopyDataText(nullptr), "");

  // The name matches in any case, and the rest keeps its separators. A bare "b" without "=" is no
  // parameter and stays.
  EXPECT_EQ(RemoveFuncParam("a=1;INNNERMSGPARAMUUID=u;b=2;", "innnerMsgParamUUID"), "a=1;b=2;");
  EXPECT_EQ(RemoveFuncParam("innnerMsgParamUUID=u", "innnerMsgParamUUID"), "");
  EXPECT_EQ(RemoveFuncParam("a=1;b", "b"), "a=1;b");

  // The text is put in as it is: a "%s" inside it is not replaced again. A pattern without a place
  // for the text comes back unchanged.
  EXPECT_EQ(MsgLogLine("x:[%s]", "t%s"), "x:[t%s]");
  EXPECT_EQ(MsgLogLine("plain ", "t"), "plain ");

  // Neither process id 0 nor the program's own id may ever be ended as a second instance.
  EXPECT_FALSE(IsSecondInstanceProcess(0));
  EXPECT_FALSE(IsSecondInstanceProcess(win::GetCurrentProcessId()));
}

// ---- a second process ----

// The second process: a copy of this program started with kPeerTarget. Each line of its
// input "number text" is sent as that WM_COPYDATA command to the window; it writes
// "answer <result>". Without kPeerTarget this case does nothing.
TEST(MsgTablePeer, SendsCommandsFromItsInput) {
  const char* target = std::getenv(kPeerTarget);
  if (!target) return;
  const win::HWND hwnd = std::strtoull(target, nullptr, 10);
  std::string line;
  while (std::getline(std::cin, line)) {
    // Only the first space separates, so the text may contain more of them: "3031 12345" gives
    // 3031 and "12345". A line without a space sends an empty text.
    const std::size_t space = line.find(' ');
    const int number = std::atoi(line.substr(0, space).c_str());
    const std::string text = space == std::string::npos ? std::string() : line.substr(space + 1);
    // endl flushes, so the waiting test gets the line at once and does not wait for a full buffer.
    std::cout << "answer " << brantle::SendCopyDataMsgStr(hwnd, number, text) << std::endl;
  }
}

// Uses the same frame and fakes, but sends the commands from a real second process, so the socket
// path and the sender's identity are tested too.
class SecondProcessTest : public MsgTableTest {
 protected:
  std::unique_ptr<platform_test::Child> StartPeer() {
    // The peer has to be the same executable, because the kill check compares programs.
    const std::string self = *win::ProcessExePath(win::GetCurrentProcessId());
    ::setenv(kPeerTarget, std::to_string(f_->Handle()).c_str(), 1);
    // The filter lets the copy run the peer case alone. The copy inherits the variable, which is
    // set just around the start, so this process does not keep it.
    auto child = std::make_unique<platform_test::Child>(
        std::vector<std::string>{self, "--gtest_filter=MsgTablePeer.*"}, Serve);
    ::unsetenv(kPeerTarget);
    return child;
  }
  // The next "answer" line (the test framework writes its own lines too).
  static std::string Answer(platform_test::Child& c) {
    // Skips up to 50 lines of test framework output. An empty line, which ReadLine gives when
    // nothing arrives, ends the search as well.
    for (int i = 0; i < 50; ++i) {
      const std::string line = c.ReadLine(10000);
      if (line.empty() || line.rfind("answer ", 0) == 0) return line;
    }
    return {};
  }
  // With WNOHANG, waitpid returns 0 while the child is still running, and its id once it has
  // ended. This works for children of this process.
  static bool Running(pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) == 0; }
};

TEST_F(SecondProcessTest, CommandsOverTheSocketAndTheKillCheck) {
  auto peer = StartPeer();
  ASSERT_TRUE(peer->Started());
  const pid_t peerPid = peer->Pid();
  funcResult_ = 42;
  peer->WriteLine("1360 AppCode=01;FunCode=F1");
  EXPECT_EQ(Answer(*peer), "answer 42");
  // Over the socket the handler sees the peer's process id, where a send from inside the process
  // gives 0.
  EXPECT_EQ(sender_, static_cast<win::DWORD>(peerPid));
  // A page record names an address of this process: refused from another one.
  peer->WriteLine("3031 12345");
  EXPECT_EQ(Answer(*peer), "answer 0");
  // The answer is 0 for a refused command as well, so the missing call and the log line are what
  // show the refusal.
  EXPECT_EQ(std::count(calls_.begin(), calls_.end(), "showWebPageRecord 12345"), 0);
  EXPECT_NE(Log().find("refused"), std::string::npos);

  // Another program's process is left alone; the command line still applies.
  platform_test::Child sleeper({"/bin/sleep", "30"});
  ASSERT_TRUE(sleeper.Started());
  calls_.clear();
  peer->WriteLine("3030 killProcess=" + std::to_string(sleeper.Pid()));
  EXPECT_EQ(Answer(*peer), "answer 0");
  EXPECT_TRUE(Running(sleeper.Pid()));
  EXPECT_EQ(calls_, (Calls{"applyCommandLine killProcess=" + std::to_string(sleeper.Pid())}));

  // A copy of this program asking for its own end is ended.
  calls_.clear();
  peer->WriteLine("3030 killProcess=" + std::to_string(peerPid));
  // The answer is not checked, because the peer may be ended before it can write one.
  Answer(*peer);
  // A child ended by a signal is reported as the negative signal number, which tells this end from
  // a normal exit.
  EXPECT_EQ(peer->Wait(5000), -SIGKILL);
  EXPECT_EQ(calls_, (Calls{"applyCommandLine killProcess=" + std::to_string(peerPid)}));
}

}  // namespace
}  // namespace corvell
