// The main window's function routes with a recording container, banner, left menu and
// function controller.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "brantle/copydata.h"
#include "brantle/frame.h"
#include "brantle/log.h"
#include "brantle/mainframeglobals.h"
#include "brantle/params.h"
#include "brantle/records.h"
#include "browser/webshow.h"
#include "child.h"
#include "hosting/appcontainer.h"
#include "listmenu/ListMenuItems.h"
#include "mainwindow/formtabs.h"
#include "mainwindow/funcexec.h"
#include "mainwindow/mainframe.h"
#include "mainwindow/mainframehooks.h"
#include "menubar/TvMenus.h"
#include "qtapp.h"
#include "viewmodel/execprop.h"
#include "win/process.h"
#include "win/widgets.h"
#include "win/window.h"

namespace corvell {
namespace {

using Calls = std::vector<std::string>;

// Stands in for the web page service and writes down what the window asks of it. Window handles
// and the module pointer are kept as decimal text, so a test builds its expected entry from the
// same conversion; a null module reads as 0.
class TRecordingWebShow : public IWebShowService {
 public:
  void ShowModuleWeb(win::HWND parent, const std::string& url, const std::string& second, void* module,
                     const std::string& params) override {
    calls.push_back("web " + std::to_string(parent) + " " + url + "|" + second + "|" +
                    std::to_string(reinterpret_cast<std::uintptr_t>(module)) + "|" + params);
  }
  void OpenMultiProcBrowser(win::HWND, const std::string&, bool, const std::string&, const std::string&,
                            const std::string&) override {}
  void ShowWebCS(win::HWND window, const std::string& url, const std::string& params) override {
    // The address "throw" plays a page that fails. It throws before anything is recorded, so the
    // failure leaves no entry in the list.
    if (url == "throw") throw std::runtime_error("no form");
    calls.push_back("webcs " + std::to_string(window) + " " + url + "|" + params);
  }
  // Separate from the fixture's own list: Take() does not empty it, so its entries add up over a
  // whole test.
  Calls calls;
};

// Function codes of the function table used here; "NO" codes are not the operator's.
const char* const kFuncs[] = {"F1", "F2", "FA", "FB", "FC", "NO1", "01010-01-09", "01004-02-13", "EWM1"};

// Builds a main window whose ways out are recorders. A test calls a method of the window, then
// compares the texts in calls and messages with the route it expects; the result fields further
// down set what the recorders answer. The function table, the rights and the host state live
// outside the fixture and are shared with other tests, so SetUp's additions have to be undone in
// TearDown.
class FuncExecTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::EnsureQApplication(); }

  void SetUp() override {
    auto& t = brantle::FrameTables();
    for (const char* code : kFuncs) {
      auto node = std::make_unique<brantle::TFuncNode>();
      node->SetFuncCode(code);
      // F2 alone belongs to application "01"; the other codes belong to "02". The settings tests
      // depend on this split to tell the base application from another one.
      node->SetAPPCODE(std::string(code) == "F2" ? "01" : "02");
      t.gsAppFuncHash.Add(code, std::move(node));
    }
    std::set<std::string> rights;
    // rfind with position 0 matches at the start alone, so it is a prefix test: NO1 is in the
    // function table but gets no right, while the other codes get one.
    for (const char* code : kFuncs)
      if (std::string(code).rfind("NO", 0) != 0) rights.insert(code);
    brantle::SetFunctionRights(rights);
    // The record of application "02" lets the tests read back the MenuParams stored for it. Its
    // code and its record go to the end of two lists, and TearDown takes the last element off
    // both, so a test must leave nothing of its own behind them.
    auto rec = std::make_unique<brantle::TSubAppInfo>();
    rec->SubAppCode = "02";
    t.gsSubInfoIndexs.push_back("02");
    t.gsSubAppInfoList.push_back(std::move(rec));
    HostState().gsFormTabsList.clear();

    auto& h = FuncExecHooks();
    // The request is recorded before containerAppends is added to it, so the entry shows what the
    // window sent. The addition is written into the caller's own string, which is how the
    // container's answer gets back to the window. With "Token=boom" the call is recorded and then
    // throws.
    h.executeDiffAppsFunc = [this](std::string_view app, std::string_view func, std::string& params, bool show,
                                   bool init) {
      calls.push_back("exec " + std::string(app) + " " + std::string(func) + " " + params + (show ? " show" : "") +
                      (init ? " init" : ""));
      if (params.find("Token=boom") != std::string::npos) throw std::runtime_error("container broke");
      params += containerAppends;
      return containerResult;
    };
    h.runDiffAppFuncByMenuPath = [this](std::string_view path, std::string& params) {
      calls.push_back("path " + std::string(path) + " " + params);
      params += containerAppends;
      return containerResult;
    };
    h.switchChannelView = [this](std::string_view app, std::string& params) {
      calls.push_back("switch " + std::string(app) + " " + params);
      return containerResult;
    };
    h.subAppMenuSelect = [this](TObject* sender, bool& canSelect) {
      // The model arrives as a plain TObject, so its type is checked before it is read. ASSERT_NE
      // leaves just this lambda when the cast fails; the test goes on and is marked as failed. The
      // three numbers are written without a gap: 1, 2 and 3 give "123".
      auto* m = dynamic_cast<TExecPropModel*>(sender);
      ASSERT_NE(m, nullptr);
      EXPECT_TRUE(canSelect);
      calls.push_back("model " + m->AppCode + " " + std::to_string(m->EventType) + std::to_string(m->AppType) +
                      std::to_string(m->ExecMode) + " " + m->Params);
    };
    h.selectChannelItem = [this](const std::string& app, const std::string& func) {
      calls.push_back("channel " + app + " " + func);
    };
    h.selectLeftMenuByFuncCode = [this](const std::string& func) { calls.push_back("leftmenu " + func); };
    h.executeFuncEx = [this](std::string_view app, std::string_view func, std::string& buffer) {
      // The brackets keep an empty application code visible, as in "funcex [] FB".
      calls.push_back("funcex [" + std::string(app) + "] " + std::string(func) + " " + buffer);
      if (funcExThrows) throw std::runtime_error("module broke");
      return funcExResult;
    };
    h.isCooperative = [this] { return cooperative; };
    h.terminateApplication = [this] { calls.push_back("terminate"); };
    auto& m = MainFrameHooks();
    m.infoMsgBox = [this](std::string_view text) { messages.push_back(std::string(text)); };
    m.executeFunc = [this](win::HWND parent, std::string_view func, std::string& buffer) {
      calls.push_back("func " + std::to_string(parent) + " " + std::string(func) + " " + buffer);
      return funcResult;
    };
    m.forceForegroundWindow = [this](win::HWND) { ++foregrounds; };
    // The window is created after the hooks and the service are in place, so whatever it calls
    // while it is being built reaches the recorders as well.
    web_ = std::make_shared<TRecordingWebShow>();
    SetWebShowService(web_);
    f_ = std::make_unique<Tfrm_MainFrame>();
    // Opened at its end, the log gives its size as the position. LogText() reads from there, so a
    // line left by an earlier test cannot satisfy a search. A log that does not exist yet counts
    // as size 0.
    std::ifstream log(brantle::ZevoLog().CurrentFileName(), std::ios::binary | std::ios::ate);
    logStart_ = log ? std::streamoff(log.tellg()) : 0;
  }

  void TearDown() override {
    // The window goes first, while its hooks still work. The hooks hold a pointer to this fixture
    // and have to be reset before it is destroyed.
    f_.reset();
    SetWebShowService(nullptr);
    ResetFuncExecHooks();
    ResetMainFrameHooks();
    brantle::ClearFunctionRights();
    auto& t = brantle::FrameTables();
    for (const char* code : kFuncs) t.gsAppFuncHash.Remove(code);
    t.gsSubInfoIndexs.pop_back();
    t.gsSubAppInfoList.pop_back();
    HostState().gsCurFuncCode.clear();
    HostState().gsCurSubAppCode.clear();
    HostState().gsCurSubAppParentForm = nullptr;
  }

  // The calls and messages since the last look.
  Calls Take() { return std::exchange(calls, {}); }
  Calls TakeMessages() { return std::exchange(messages, {}); }
  // The log lines written since the test began.
  std::string LogText() const {
    std::ifstream in(brantle::ZevoLog().CurrentFileName(), std::ios::binary);
    in.seekg(logStart_);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  std::streamoff logStart_ = 0;

  std::unique_ptr<Tfrm_MainFrame> f_;
  std::shared_ptr<TRecordingWebShow> web_;
  Calls calls, messages;
  // Answers of the recorders, set to success at the start: 0 from the container and from
  // executeFuncEx, true from executeFunc. A test changes just the one it is about; the value then
  // stays for the later calls of that test.
  int containerResult = 0;
  std::string containerAppends;
  int funcExResult = 0;
  bool funcExThrows = false;
  bool funcResult = true;
  bool cooperative = false;
  int foregrounds = 0;
};

// ---- 1360 ----

TEST_F(FuncExecTest, ModuleRequestRoutes) {
  struct Case {
    std::string request;
    int result;
    Calls calls;
  };
  // A request, the result expected for it and the recorder entries in their order. The order
  // counts: on the menu path the channel is selected after the function has run.
  const std::vector<Case> cases = {
      // The channel view whatever lookForPath holds.
      {"AppCode=02;emView=1;lookForPath=1;menuPath=a|b", 0, {"switch 02 AppCode=02;emView=1;lookForPath=1;menuPath=a|b"}},
      {"AppCode=02;emView=1", 0, {"switch 02 AppCode=02;emView=1"}},
      // lookForPath without menuPath: the direct route, forcing flags off.
      {"AppCode=02;FunCode=F1;lookForPath=1", 0, {"exec 02 F1 AppCode=02;FunCode=F1;lookForPath=1"}},
      {"AppCode=02;FunCode=F1;menuPath=a", 0, {"exec 02 F1 AppCode=02;FunCode=F1;menuPath=a"}},
      // Another lookForPath with both keys: nothing.
      {"AppCode=02;FunCode=F1;lookForPath=2;menuPath=a|b", -1, {}},
      // The menu path with the whole request; an absent NeedSelNavbar selects the channel.
      {"AppCode=02;FunCode=F1;lookForPath=1;menuPath=a|b", 0,
       {"path a|b AppCode=02;FunCode=F1;lookForPath=1;menuPath=a|b", "channel 02 F1"}},
      {"AppCode=02;FunCode=F1;lookForPath=1;menuPath=a|b;NeedSelNavbar=0", 0,
       {"path a|b AppCode=02;FunCode=F1;lookForPath=1;menuPath=a|b;NeedSelNavbar=0"}},
      // A function without a code runs on the direct route without a rights check.
      {"AppCode=02", 0, {"exec 02  AppCode=02"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    EXPECT_EQ(f_->DoExecuteFuncEx(c.request), c.result);
    // Take() also empties the list, so a case is compared with its own calls and not with those of
    // the cases before it.
    EXPECT_EQ(Take(), c.calls);
  }
  EXPECT_TRUE(TakeMessages().empty());
  // The menu path stores the request in the application's record. The case with NeedSelNavbar=0
  // was the last to go that way; the "AppCode=02" case after it ran directly and left the stored
  // text as it was.
  EXPECT_EQ(brantle::GetpSubAppInfo("02")->ParamVO.getStringParameter("MenuParams"),
            "AppCode=02;FunCode=F1;lookForPath=1;menuPath=a|b;NeedSelNavbar=0");
}

TEST_F(FuncExecTest, ModuleRequestSelectionFollowsTheContainersAnswer) {
  struct Case {
    std::string appended;
    int result;
    Calls after;
  };
  // What the container appends decides the selection. With both flags set the channel wins and the
  // left menu is left alone; with result -1 neither is touched, even though both flags are set.
  const std::vector<Case> cases = {
      {";NeedSelNavbar=1", 0, {"channel 02 F1"}},
      {";MenuSelect=1", 0, {"leftmenu F1"}},
      {";NeedSelNavbar=1;MenuSelect=1", 0, {"channel 02 F1"}},
      {";NeedSelNavbar=0", 0, {}},
      {";NeedSelNavbar=1;MenuSelect=1", -1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.appended + " " + std::to_string(c.result));
    containerAppends = c.appended;
    containerResult = c.result;
    EXPECT_EQ(f_->DoExecuteFuncEx("AppCode=02;FunCode=F1"), c.result);
    Calls got = Take();
    // The first entry is the run of the function itself, which the cases do not list. The
    // assertion protects the erase, which must not be called on an empty list.
    ASSERT_FALSE(got.empty());
    got.erase(got.begin());
    EXPECT_EQ(got, c.after);
  }
  // On the menu-path route the request's NeedSelNavbar counts, not the answer's.
  containerAppends = ";NeedSelNavbar=0";
  containerResult = 0;
  f_->DoExecuteFuncEx("AppCode=02;FunCode=F1;lookForPath=1;menuPath=a");
  // The request has no NeedSelNavbar, and on this route that means the channel is selected,
  // although the answer says 0.
  EXPECT_EQ(Take().back(), "channel 02 F1");
}

TEST_F(FuncExecTest, ModuleRequestAnswerWaitsUnderTheSendersKey) {
  brantle::TDataVO& user = brantle::GetUserInfoVO();
  // The count shows that a request without innnerMsgParamUUID stores nothing. With the key, its
  // value "u-1" becomes the name under which the request is kept, together with the ";out=1" the
  // container added. The entry is deleted at the end because the user record outlives the test.
  const int before = user.count();
  containerAppends = ";out=1";
  f_->DoExecuteFuncEx("AppCode=02;FunCode=F1");
  EXPECT_EQ(user.count(), before);
  f_->DoExecuteFuncEx("AppCode=02;FunCode=F1;innnerMsgParamUUID=u-1");
  EXPECT_EQ(user.getStringParameter("u-1"), "AppCode=02;FunCode=F1;innnerMsgParamUUID=u-1;out=1");
  user.deleteParameter("u-1");
}

TEST_F(FuncExecTest, ModuleRequestForAFunctionNotAllowedCallsNothing) {
  // A code without a right and a code missing from the table are treated alike, on the direct
  // route as on the menu path: -1, one message naming the code, and no call to the container.
  for (const std::string request : {"AppCode=02;FunCode=NO1", "AppCode=02;FunCode=NO1;lookForPath=1;menuPath=a|b",
                                    "AppCode=02;FunCode=UNKNOWN"}) {
    SCOPED_TRACE(request);
    EXPECT_EQ(f_->DoExecuteFuncEx(request), -1);
    EXPECT_TRUE(Take().empty());
    const std::string code = brantle::GetFuncParamsValue(request, "FunCode");
    EXPECT_EQ(TakeMessages(), Calls{"#F1您没有该功能点[" + code + "]的使用权限。"});
  }
}

TEST_F(FuncExecTest, ModuleRequestFailureIsLoggedMaskedAndTheBorderFollows) {
  // A box of line width 1 gives the navigation bar a border of 1, which is the margin expected
  // around the work area on its four sides.
  f_->pnlNavBar->setFrameShape(QFrame::Box);
  f_->pnlNavBar->setLineWidth(1);
  // "Token=boom" makes the container hook throw. The exception must not leave DoExecuteFuncEx: the
  // caller gets -1 and the log gets the request with the values of Token and PWD replaced by ***.
  EXPECT_EQ(f_->DoExecuteFuncEx("Token=boom;PWD=x;AppCode=02;FunCode=F1"), -1);
  const std::string log = LogText();
  EXPECT_NE(log.find("DoExecuteFuncEx Param:Token=***;PWD=***;AppCode=02;FunCode=F1, Err :container broke :"),
            std::string::npos);
  // Searches the whole log text of this test, so a second line that wrote the request unmasked
  // would be found too.
  EXPECT_EQ(log.find("Token=boom"), std::string::npos);
  // The work area's border: the navigation bar's while the left list shows, none without it.
  EXPECT_EQ(f_->pnl_Client->contentsMargins(), QMargins(1, 1, 1, 1));
  // The margins above were read after a failed request and these after a successful one, so the
  // border has to be brought up to date in both cases.
  f_->pnl_ListBox->hide();
  f_->DoExecuteFuncEx("AppCode=02;FunCode=F1");
  EXPECT_EQ(f_->pnl_Client->contentsMargins(), QMargins(0, 0, 0, 0));
}

// ---- 2313 ----

TEST_F(FuncExecTest, CommandLineRoutes) {
  struct Case {
    std::string request;
    Calls calls;
  };
  // The window adds ";treefunccode=" and the function code to the request before passing it on. A
  // request without a code, as in the model case, ends in an empty "treefunccode=".
  const std::vector<Case> cases = {
      // The menu path wins over the model.
      {"OpenInZevoMode=2;AppCode=02;FuncCode=F1;lookForPath=1;menuPath=a|b",
       {"path a|b OpenInZevoMode=2;AppCode=02;FuncCode=F1;lookForPath=1;menuPath=a|b;treefunccode=F1"}},
      // The model route: AppCode from "appcode", the three numbers, the whole text.
      {"OpenInZevoMode=2;appcode=03;EventType=1;AppType=2;ExecMode=3",
       {"model 03 123 OpenInZevoMode=2;appcode=03;EventType=1;AppType=2;ExecMode=3;treefunccode="}},
      {"OpenInZevoMode=1;AppCode=02;FuncCode=F1", {"exec 02 F1 OpenInZevoMode=1;AppCode=02;FuncCode=F1;treefunccode=F1"}},
      // Neither code and no model: nothing.
      {"OpenInZevoMode=1;lookForPath=1", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    f_->DoExecuteCmdLineFunc(c.request);
    EXPECT_EQ(Take(), c.calls);
  }
  // Left by the first case, with treefunccode already added. The model and direct cases that
  // followed did not overwrite it.
  EXPECT_EQ(brantle::GetpSubAppInfo("02")->ParamVO.getStringParameter("MenuParams"),
            "OpenInZevoMode=2;AppCode=02;FuncCode=F1;lookForPath=1;menuPath=a|b;treefunccode=F1");
}

TEST_F(FuncExecTest, EmptyCommandLineRequestReadsTheStartupCommandLine) {
  brantle::TDataVO& bag = brantle::GetMainFrameDataVO();
  const char* const keys[] = {"DLCS_Appcode", "DLCS_funcode", "DLCS_funccode", "DLCS_lookForPath", "DLCS_menuPath"};
  // The data bag is shared by the whole process, so old keys are removed first. Without them an
  // empty request has nothing to run.
  for (const char* k : keys) bag.deleteParameter(k);
  f_->DoExecuteCmdLineFunc("");
  EXPECT_TRUE(Take().empty());
  bag.setStringParameter("DLCS_Appcode", "02");
  // An empty DLCS_funcode falls back to DLCS_funccode, which gives F1. The expected entry ends in
  // a blank because the request text is empty and, unlike a request given as text, gets no
  // treefunccode.
  bag.setStringParameter("DLCS_funcode", "");
  bag.setStringParameter("DLCS_funccode", "F1");
  f_->DoExecuteCmdLineFunc("");
  EXPECT_EQ(Take(), Calls{"exec 02 F1 "});
  bag.setStringParameter("DLCS_funcode", "F2");
  // With both path keys present the menu path is taken instead of the direct call. Its entry holds
  // the path and not the function code, so F2 does not appear in it.
  bag.setStringParameter("DLCS_lookForPath", "1");
  bag.setStringParameter("DLCS_menuPath", "x|y");
  f_->DoExecuteCmdLineFunc("");
  EXPECT_EQ(Take(), Calls{"path x|y "});
  for (const char* k : keys) bag.deleteParameter(k);
}

TEST_F(FuncExecTest, CommandLineForAFunctionNotAllowedCallsNothing) {
  // One request for each route: direct, menu path and model. The rights check has to come before
  // all three.
  for (const std::string request : {"OpenInZevoMode=1;AppCode=02;FuncCode=NO1",
                                    "OpenInZevoMode=1;AppCode=02;FuncCode=NO1;lookForPath=1;menuPath=a",
                                    "OpenInZevoMode=2;appcode=02;FuncCode=NO1"}) {
    SCOPED_TRACE(request);
    f_->DoExecuteCmdLineFunc(request);
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(TakeMessages(), Calls{"#F1您没有该功能点[NO1]的使用权限。"});
  }
}

// ---- located operation ----

TEST_F(FuncExecTest, LocatedOperation) {
  // A request without an application or a function does nothing and does not bring the window to
  // the front either.
  f_->DoLocateOperation("lookForPath=1");
  EXPECT_TRUE(Take().empty());
  EXPECT_EQ(foregrounds, 0);
  containerAppends = ";MenuSelect=1";
  f_->DoLocateOperation("Appcode=02;funccode=F1");
  EXPECT_EQ(Take(), (Calls{"exec 02 F1 Appcode=02;funccode=F1", "leftmenu F1"}));
  EXPECT_EQ(foregrounds, 2);  // the application and the main window come to the front
  // containerAppends still holds MenuSelect=1, so the missing "leftmenu" entry is due to the
  // result -1. The request also shows that funcode is preferred to funccode: F1 runs, not F2.
  containerResult = -1;
  f_->DoLocateOperation("Appcode=02;funcode=F1;funccode=F2");
  EXPECT_EQ(Take(), Calls{"exec 02 F1 Appcode=02;funcode=F1;funccode=F2"});
  containerResult = 0;
  f_->DoLocateOperation("Appcode=02;funcode=F1;lookForPath=1;menuPath=a|b");
  // The answer again asks for MenuSelect and the result is 0, yet on the menu path a located
  // operation selects neither the left menu nor the channel.
  EXPECT_EQ(Take(), Calls{"path a|b Appcode=02;funcode=F1;lookForPath=1;menuPath=a|b"});
  for (const std::string request : {"Appcode=02;funcode=NO1", "Appcode=02;funcode=NO1;lookForPath=1;menuPath=a"}) {
    f_->DoLocateOperation(request);
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(TakeMessages(), Calls{"#F1您没有该功能点[NO1]的使用权限。"});
  }
}

// ---- 3127 and 3031 ----

TEST_F(FuncExecTest, WebAddressRequestAnswersZero) {
  // WinCtrl is the window handle in decimal and becomes the first argument of the service. The
  // whole request goes along as the parameters and is also stored in the user record under the
  // value of innnerMsgParamUUID.
  EXPECT_EQ(f_->DoExecuteURLFunc("WinCtrl=4242;FuncURL=https://example.invalid/p;innnerMsgParamUUID=w-1"), 0);
  EXPECT_EQ(web_->calls,
            Calls{"webcs 4242 https://example.invalid/p|WinCtrl=4242;FuncURL=https://example.invalid/p;innnerMsgParamUUID=w-1"});
  EXPECT_EQ(brantle::GetUserInfoVO().getStringParameter("w-1"),
            "WinCtrl=4242;FuncURL=https://example.invalid/p;innnerMsgParamUUID=w-1");
  brantle::GetUserInfoVO().deleteParameter("w-1");
  // A failing page and the default that shows nothing answer 0 as well.
  EXPECT_EQ(f_->DoExecuteURLFunc("WinCtrl=x;FuncURL=throw"), 0);
  EXPECT_NE(LogText().find("Tfrm_MainFrame.DoExecuteURLFunc err :no form"), std::string::npos);
  SetWebShowService(nullptr);
  EXPECT_EQ(f_->DoExecuteURLFunc("FuncURL=https://example.invalid/q"), 0);
}

TEST_F(FuncExecTest, PageRecordChoosesItsParent) {
  QWidget subAppForm;
  HostState().gsCurSubAppParentForm = &subAppForm;
  const char url[] = "https://example.invalid/r";
  const char page[] = "页";
  int module = 0;
  // The records and the strings they point to are locals that live through both calls. They differ
  // in "ctrType=1": with it the page goes to the window's browser panel, without it to the form of
  // the current sub-application.
  TWebPageRecord browser{7, url, page, &module, "ctrType=1;x=2"};
  TWebPageRecord other{7, url, page, nullptr, "x=2"};
  // The record is handed over as its address in decimal text, so a number that passes the check
  // must be the address of a live record. Blanks around it are accepted; empty text, zero,
  // trailing letters and a minus sign are turned away before anything is read.
  f_->ShowWebPageRecord(std::to_string(reinterpret_cast<std::uintptr_t>(&browser)));
  f_->ShowWebPageRecord(" " + std::to_string(reinterpret_cast<std::uintptr_t>(&other)) + " ");
  for (const std::string bad : {"", "0", "12ab", "-5"}) f_->ShowWebPageRecord(bad);
  EXPECT_EQ(web_->calls,
            (Calls{"web " + std::to_string(win::HandleOf(f_->pnlBroswer)) + " " + url + "|页|" +
                       std::to_string(reinterpret_cast<std::uintptr_t>(&module)) + "|ctrType=1;x=2",
                   "web " + std::to_string(win::HandleOf(&subAppForm)) + " " + url + "|页|0|x=2"}));
  HostState().gsCurSubAppParentForm = nullptr;
}

// ---- settings ----

TEST_F(FuncExecTest, SettingsTargetApplication) {
  struct Case {
    const char* curFunc;
    const char* curSubApp;
    const char* last;
    const char* tab;
    const char* target;
  };
  const Case cases[] = {
      {"F2", "", "05", "", "05"},    // the current function belongs to the base application
      {"F2", "", "", "", "01"},      // none remembered: the base application
      {"F1", "04", "05", "", "02"},  // the current function's application
      {"", "04", "05", "", "04"},    // no current function: the current sub-application
      {"", "01", "", "", "01"},
      {"", "", "05", "", ""},
      {"F2", "", "05", "07", "07"},  // an active tab's application wins
  };
  // The first filled step decides: the active tab, then the current function's application, then
  // the current sub-application. When the function leads to the base application "01", the
  // remembered one replaces it if there is one: F2 with "05" gives "05", F2 with nothing gives
  // "01". A remembered application alone is not enough, as the row with just "05" shows.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.curFunc) + "/" + c.curSubApp + "/" + c.last + "/" + c.tab);
    EXPECT_EQ(SettingsTargetApp(c.curFunc, c.curSubApp, c.last, c.tab), c.target);
  }
}

TEST_F(FuncExecTest, SettingsItemRunsTheSettingsFunction) {
  TExecPropModel model("01", 0, "MenuBarTitle=设置");
  HostState().gsCurFuncCode = "F2";
  // F2 belongs to the base application, so the remembered "05" is the target and is appended to
  // the model's own parameters as curSubApp.
  f_->lastSettingsSubApp = "05";
  f_->ExecuteSettingFunc(&model);
  EXPECT_EQ(Take(), Calls{"func 0 01010-01-09 MenuBarTitle=设置;curSubApp=05"});
  EXPECT_EQ(f_->lastSettingsSubApp, "05");
  HostState().gsCurFuncCode = "F1";
  f_->ExecuteSettingFunc(&model);
  EXPECT_EQ(Take(), Calls{"func 0 01010-01-09 MenuBarTitle=设置;curSubApp=02"});
  EXPECT_EQ(f_->lastSettingsSubApp, "02");
  // The base application is not remembered; a failure only logs.
  HostState().gsCurFuncCode.clear();
  HostState().gsCurSubAppCode = "01";
  f_->lastSettingsSubApp.clear();
  f_->ExecuteSettingFunc(&model);
  EXPECT_EQ(Take(), Calls{"func 0 01010-01-09 MenuBarTitle=设置;curSubApp=01"});
  EXPECT_EQ(f_->lastSettingsSubApp, "");
  // The function is still called with target "04", but since it reports failure the target is not
  // remembered.
  funcResult = false;
  HostState().gsCurSubAppCode = "04";
  f_->ExecuteSettingFunc(&model);
  EXPECT_EQ(f_->lastSettingsSubApp, "");
  EXPECT_NE(LogText().find("执行功能点失败：[01010-01-09]"), std::string::npos);
  // Drops the entry of the failed run, so the final check for no calls covers just the senders and
  // the refusal below.
  Take();
  // Any other sender does nothing; nor does a settings function the operator may not use.
  TObject plain;
  f_->ExecuteSettingFunc(&plain);
  f_->ExecuteSettingFunc(nullptr);
  // Replaces the rights with F1 alone, which takes the settings function away. The single message
  // expected at the end comes from this last click; the two senders without a model were silent.
  brantle::SetFunctionRights({"F1"});
  f_->ExecuteSettingFunc(&model);
  EXPECT_TRUE(Take().empty());
  EXPECT_EQ(TakeMessages(), Calls{"#F1您没有该功能点[01010-01-09]的使用权限。"});
}

TEST_F(FuncExecTest, SettingsItemOfABarOrPopupCarriesTheModel) {
  // Declared before the menus so that it is destroyed after them; their items hold a pointer to
  // it.
  TExecPropModel model("01", 0, "k=1");
  HostState().gsCurSubAppCode = "04";
  TTvMenus bar;
  TTvMenuItem* channel = bar.Add();
  channel->SetData(&model);
  TTavrinMenus popup;
  TTavrinMenuItem* entry = &popup.Add();
  entry->SetData(&model);
  TTvMenuItem* empty = bar.Add();
  f_->ExecuteSettingFunc(channel);
  f_->ExecuteSettingFunc(entry);
  f_->ExecuteSettingFunc(empty);  // an item without a model does nothing
  EXPECT_EQ(Take(), (Calls{"func 0 01010-01-09 k=1;curSubApp=04", "func 0 01010-01-09 k=1;curSubApp=04"}));
}

// ---- breadcrumb, two-dimensional code, real-name link, cooperative edition ----

TEST_F(FuncExecTest, BreadcrumbRunsTheLabelsFunctionAfterItsPredecessor) {
  QWidget* area = f_->pnlNavFuncMenusArea;
  // A widget can have one layout only, so an existing one is used and a new one is made just when
  // there is none.
  auto* layout = qobject_cast<QHBoxLayout*>(area->layout());
  if (!layout) layout = new QHBoxLayout(area);
  std::vector<QLabel*> labels;
  for (const auto& [text, hint] : std::vector<std::pair<const char*, const char*>>{
           {" >> ", ""}, {"甲", "FA"}, {" >> ", ""}, {"乙", "FB"}, {" >> ", ""}, {"丙", "NO1"}}) {
    auto* l = new QLabel(QString::fromUtf8(text), area);
    l->setToolTip(QString::fromUtf8(hint));
    layout->addWidget(l);
    labels.push_back(l);
  }
  int closes = 0;
  // Counts real clicks of the close button. A disabled QPushButton ignores click(), so the second
  // breadcrumb click leaves the count at 1 although its function still runs.
  QObject::connect(f_->pngbtnPageClose, &QPushButton::clicked, [&] { ++closes; });
  f_->pngbtnPageClose->setEnabled(true);
  f_->lblNavFuncMenuClick(labels[3]);
  EXPECT_EQ(closes, 1);
  f_->pngbtnPageClose->setEnabled(false);
  f_->lblNavFuncMenuClick(labels[1]);
  EXPECT_EQ(closes, 1);
  // The predecessor is the nearest label to the left that has a hint; separators have none and are
  // skipped. For the label with FB that is FA, passed as "FA:甲". The label with FA has nothing
  // before it and sends an empty PrevFuncCode.
  EXPECT_EQ(Take(), (Calls{"funcex [] FB PrevFuncCode=FA:甲", "funcex [] FA PrevFuncCode="}));
  // A label without a hint does nothing; a function the operator may not use neither.
  f_->lblNavFuncMenuClick(labels[2]);
  f_->lblNavFuncMenuClick(nullptr);
  f_->lblNavFuncMenuClick(labels[5]);
  EXPECT_TRUE(Take().empty());
  EXPECT_EQ(TakeMessages(), Calls{"#F1您没有该功能点[NO1]的使用权限。"});
  // The bar's click reaches the handler after the label's own event.
  FormTabHooks().navLabelClick(labels[3]);
  EXPECT_TRUE(Take().empty());
  QApplication::processEvents();
  EXPECT_EQ(Take(), Calls{"funcex [] FB PrevFuncCode=FA:甲"});
}

TEST_F(FuncExecTest, TwoDimensionalCodeAndRealNameLink) {
  // Without a function code for the picture, a click runs nothing and the cursor keeps its shape.
  f_->imgERWMClick();
  f_->imgERWMMouseMove();
  EXPECT_TRUE(Take().empty());
  EXPECT_NE(f_->imgERWM->cursor().shape(), Qt::PointingHandCursor);
  f_->fields.ewmFuncCode = "EWM1";
  f_->imgERWMMouseMove();
  EXPECT_EQ(f_->imgERWM->cursor().shape(), Qt::PointingHandCursor);
  // Clicks of the picture and the link reach their handlers.
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(f_->imgERWM, &release);
  QApplication::sendEvent(f_->lblReg, &release);
  EXPECT_EQ(Take(), (Calls{"funcex [] EWM1 EnterType=dtEWM;", "exec 01 01004-02-13 "}));
  // A result other than 0 and an exception take different paths into the log, with different
  // texts. Neither reaches the caller.
  funcExResult = 1;
  f_->imgERWMClick();
  funcExThrows = true;
  f_->imgERWMClick();
  const std::string log = LogText();
  EXPECT_NE(log.find("执行功能点出错EWM1,err:EnterType=dtEWM;"), std::string::npos);
  EXPECT_NE(log.find("执行功能点出现异常EWM1,param:EnterType=dtEWM;, err:module broke"), std::string::npos);
  Take();
  brantle::SetFunctionRights({"F1"});
  f_->imgERWMClick();
  f_->lblRegClick();
  EXPECT_TRUE(Take().empty());
  EXPECT_EQ(TakeMessages(),
            (Calls{"#F1您没有该功能点[EWM1]的使用权限。", "#F1您没有该功能点[01004-02-13]的使用权限。"}));
}

TEST_F(FuncExecTest, CooperativeEditionNeedsItsDatabaseRight) {
  EXPECT_TRUE(f_->CheckCooperativeDBAccess());
  // The first call passed without looking at rights because the edition was not cooperative. Now
  // the missing code leads to the message and to the end of the application.
  cooperative = true;
  EXPECT_FALSE(f_->CheckCooperativeDBAccess());  // "01010-02-01" is not in the function table
  EXPECT_EQ(Take(), Calls{"terminate"});
  EXPECT_EQ(TakeMessages(), Calls{std::string(kCooperativeDbMsg)});
  auto node = std::make_unique<brantle::TFuncNode>();
  node->SetFuncCode("01010-02-01");
  brantle::FrameTables().gsAppFuncHash.Add("01010-02-01", std::move(node));
  // The code now stands in the function table, and with the rights cleared that is enough for
  // access. The node is removed by hand below because TearDown removes just the codes of kFuncs.
  brantle::ClearFunctionRights();
  EXPECT_TRUE(f_->CheckCooperativeDBAccess());
  brantle::FrameTables().gsAppFuncHash.Remove("01010-02-01");
  EXPECT_TRUE(Take().empty());
}

// ---- 1360 from another process ----

constexpr const char* kPeerTarget = "FUNCEXEC_PEER_TARGET";

// The second process: a copy of this program started with kPeerTarget. Each input line
// "count number text" sends that WM_COPYDATA command to the window from `count` threads at
// once and writes "answer <result>" for each. Without kPeerTarget this case does nothing.
TEST(FuncExecPeer, SendsCommandsFromItsInput) {
  const char* target = std::getenv(kPeerTarget);
  if (!target) return;
  const win::HWND hwnd = std::strtoull(target, nullptr, 10);
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    int count = 0, number = 0;
    std::string text;
    in >> count >> number >> text;
    std::vector<std::thread> senders;
    // Sized before the threads start, so that each thread writes its own element and the storage
    // never moves under them. The value -99 would show a send that wrote no answer.
    std::vector<win::LRESULT> answers(static_cast<std::size_t>(count), -99);
    for (int i = 0; i < count; ++i)
      senders.emplace_back([&, i] { answers[static_cast<std::size_t>(i)] = brantle::SendCopyDataMsgStr(hwnd, number, text); });
    // The answers are read after every thread has ended; reading earlier would race with the
    // writes.
    for (std::thread& t : senders) t.join();
    // std::endl flushes each line, so the waiting first process receives it at once instead of
    // when a buffer fills.
    for (win::LRESULT a : answers) std::cout << "answer " << a << std::endl;
  }
}

TEST_F(FuncExecTest, RequestsOfAnotherProcessOpenNoBoxAndAreAnswered) {
  const std::string self = *win::ProcessExePath(win::GetCurrentProcessId());
  ::setenv(kPeerTarget, std::to_string(f_->Handle()).c_str(), 1);
  // The child inherits the environment when it starts, so the variable is set just before and
  // removed just after. The function passed here keeps this process handling events and sent
  // messages while it waits for the child. Without it the child would wait for its answers and
  // this process for the child's output, and neither would move on.
  platform_test::Child peer({self, "--gtest_filter=FuncExecPeer.*"}, [] {
    QApplication::processEvents(QEventLoop::AllEvents, 5);
    win::DispatchSentMessages();
  });
  ::unsetenv(kPeerTarget);
  ASSERT_TRUE(peer.Started());
  // Collects n answers and skips the test framework's own lines, which arrive on the same output.
  // An empty line or 200 lines read end the loop, so a silent child makes the comparison fail
  // instead of hanging the test.
  auto answers = [&peer](int n) {
    std::vector<std::string> got;
    for (int i = 0; i < 200 && static_cast<int>(got.size()) < n; ++i) {
      const std::string line = peer.ReadLine(30000);
      if (line.empty()) break;
      if (line.rfind("answer ", 0) == 0) got.push_back(line);
    }
    return got;
  };
  // Sixty-four requests at once for a function the operator has no right to.
  peer.WriteLine("64 1360 AppCode=02;FunCode=NO1");
  EXPECT_EQ(answers(64), std::vector<std::string>(64, "answer -1"));
  EXPECT_TRUE(TakeMessages().empty());  // no box
  EXPECT_TRUE(Take().empty());
  const std::string log = LogText();
  // One refusal line per request is expected. The search goes on one byte after the last hit, so
  // no hit is counted twice.
  std::size_t refusals = 0;
  for (std::size_t at = log.find("您没有该功能点[NO1]"); at != std::string::npos; at = log.find("您没有该功能点[NO1]", at + 1))
    ++refusals;
  EXPECT_EQ(refusals, 64u);
  EXPECT_NE(log.find("request of process " + std::to_string(peer.Pid())), std::string::npos);
  // A later request is still served.
  peer.WriteLine("1 1360 AppCode=02;FunCode=F1");
  EXPECT_EQ(answers(1), std::vector<std::string>{"answer 0"});
  EXPECT_EQ(Take(), Calls{"exec 02 F1 AppCode=02;FunCode=F1"});
  // Closing the input ends the child's getline loop, after which its test case finishes and the
  // process exits with 0. Waiting first would leave both sides waiting.
  peer.CloseInput();
  EXPECT_EQ(peer.Wait(10000), 0);
  // The same refusal asked for by this process itself is shown.
  EXPECT_EQ(f_->DoExecuteFuncEx("AppCode=02;FunCode=NO1"), -1);
  EXPECT_EQ(TakeMessages(), Calls{"#F1您没有该功能点[NO1]的使用权限。"});
}

}  // namespace
}  // namespace corvell
