// Function execution across sub-applications and inside the current one, over the view
// module (main views) and the controller's test module (functions).
#include "views_fixture.h"

#include <algorithm>

#include "browser/webshow.h"
#include "mainwindow/appbanner.h"
#include "nullbanner.h"
#include "startup/paramstr.h"

namespace corvell::testing {
namespace {

// The channel bar's selection as the container changes it.
class TFakeBanner : public TNullBanner {
 public:
  // The two null answers, here and for the label, mean that code under test which asks this banner
  // for its widgets gets none, so these tests need no real channel bar.
  TMenuBar* GetNavigatorChannelBar() override { return nullptr; }
  QLabel* Getlbl_qymc_top() override { return nullptr; }
  std::string GetTitleInfo() override { return {}; }
  void SetTitleInfo(const std::string&) override {}
  bool CanUseViewModel() override { return true; }
  bool ViewModelLoaded(const std::string& params) override {
    calls.push_back("Loaded|" + params);
    return true;
  }
  void SetViewModel(INavigatorViewModel*) override { calls.push_back("SetViewModel"); }
  void SetBannerDeal(IBaseBannerDeal*) override { calls.push_back("SetBannerDeal"); }
  void SetMorePopupMenu(TTavrinPopupMenu*) override {}
  TTavrinPopupMenu* GetMorePopupMenu() override { return nullptr; }
  void ClearChannelSelection(const std::string& app, const std::string& func) override {
    calls.push_back("Clear|" + app + "|" + func);
  }
  void SelectChannelItem(const std::string& app, const std::string& code) override {
    calls.push_back("Select|" + app + "|" + code);
  }
  TExecPropModel* FindChannelCommand(const std::string&, const std::string&) override { return nullptr; }
  std::string GetIndustryName() override { return {}; }
  std::string GetCompanyName() override { return {}; }
  void SetIndustryName(const std::string&) override {}
  void SetCompanyName(const std::string&) override {}
  // Calls in the order they arrive, with the fields joined by "|": ClearChannelSelection("02",
  // "F1") is kept as "Clear|02|F1". Tests compare the whole vector, so recording one more override
  // here would change what they expect.
  std::vector<std::string> calls;
};

class TExecServices : public TRecordingServices {
 public:
  IAppBannerIntf* Banner() override { return &banner; }
  bool IsLeftMenuShown() override { return leftMenuShown; }
  // The web tests recognise this value as the parent "555" when a page opens in the browser panel.
  win::HWND BrowserPanelHandle() override { return 555; }
  TFakeBanner banner;
  bool leftMenuShown = false;
};

// A host form whose control count the test sets for each call in turn.
class TCountingHost : public TFakeHost {
 public:
  QWidget* Widget() override { return reinterpret_cast<QWidget*>(this); }  // an identity only
  // Takes the next count from the front but keeps the last one for good. With {3, 4} the first
  // call gives 3 and each later one 4; an empty list gives 0.
  int ControlCount() override {
    const int n = counts.empty() ? 0 : counts.front();
    if (counts.size() > 1) counts.erase(counts.begin());
    return n;
  }
  std::vector<int> counts;
};

class TRecordingWebShow : public IWebShowService {
 public:
  void ShowModuleWeb(win::HWND parent, const std::string& url, const std::string& second, void* module,
                     const std::string&) override {
    // The module pointer is reduced to "module" or "none" because its address differs from run to
    // run. The last argument is not recorded.
    shows.push_back(std::to_string(parent) + "|" + url + "|" + second + "|" + (module ? "module" : "none"));
  }
  void OpenMultiProcBrowser(win::HWND, const std::string&, bool, const std::string&, const std::string&,
                            const std::string&) override {}
  std::vector<std::string> shows;
};

class ExecFuncTest : public ViewsTest {
 protected:
  void SetUp() override {
    ViewsTest::SetUp();
    // The path is built from dir_, which the base setup fills, so that call has to come first. The
    // test module learns the path through the environment variable set next, which must therefore
    // be in place before a test runs a function.
    funcLog_ = (dir_ / "func.log").string();
    ::setenv("FUNCCTRL_TEST_LOG", funcLog_.c_str(), 1);
    SetMainFrameServices(&exec_);
    // Whatever flag is passed, the same counting_ object is handed out, so its list of counts is
    // shared by all views of a test.
    SetFrmViewProvider([this](bool) { return &counting_; });
    web_ = std::make_shared<TRecordingWebShow>();
    SetWebShowService(web_);
    AddFunctionApp("02", "Second");
  }
  void TearDown() override {
    SetWebShowService(nullptr);
    ::unsetenv("FUNCCTRL_TEST_LOG");
    // These tables are global and HostingTest::SetUp does not empty them. The external application
    // test fills the two gs3rd lists, and its "T1" entry would otherwise stay visible to tests
    // that follow in the same process.
    brantle::FrameTables().gsAppFuncHash.Clear();
    brantle::FrameTables().gs3rdAppInfoList.clear();
    brantle::FrameTables().gs3rdInfoIndexs.clear();
    ViewsTest::TearDown();
  }

  // A sub-application whose module code + "02" is the controller's test module.
  void AddFunctionApp(const std::string& code, const std::string& name) {
    // The module code ties functions to the library: for "02" it is "0202", the same text
    // AddFunction writes into MODULECODE.
    brantle::TSubAppInfo* rec = AddApp(code, name);
    auto m = std::make_unique<brantle::ModuleRec>();
    m->ModuleCode = code + "02";
    m->AppCode = code;
    m->DllName = "Func.so";
    m->LibraryPath = dir_.string() + "/Apps/" + code + "/Func.so";
    // Each application gets its own copy under its own path. copy_file creates no directories and
    // throws on failure, so Apps/<code> must exist by now. The copy also has to precede the move
    // of m below, since it reads m->LibraryPath.
    std::filesystem::copy_file(FUNCCTRL_TEST_MODULE, m->LibraryPath.str(),
                               std::filesystem::copy_options::overwrite_existing);
    rec->Modules.push_back(std::move(m));
  }
  void AddFunction(const std::string& code, const std::string& app, const std::string& exportName,
                   const std::string& stype = "FORM", const std::string& display = "Function") {
    // The application's function records (initialising a view rebuilds the table from them).
    auto r = std::make_unique<brantle::TFuncConfig>();
    r->CODE = code;
    r->APPCODE = app;
    r->MODULECODE = app + "02";
    r->FUNC_NAME = exportName;
    r->STYPE = stype;
    r->DISPLAY = display;
    // The application must have been added before, because the looked-up record is used without a
    // null check. Resetting the hash afterwards makes the new record available to the very next
    // call, without waiting for a view to be initialised.
    brantle::GetpSubAppInfo(app)->FuncConfigs.push_back(std::move(r));
    brantle::ResetFuncConfigHash(app);
  }
  std::vector<std::string> FuncCalls() const {
    std::vector<std::string> lines;
    // If the module was never loaded there is no log file, the stream fails to open and the result
    // is empty. An empty result thus covers both "not loaded" and "loaded but no export called".
    std::ifstream in(funcLog_);
    for (std::string l; std::getline(in, l);)
      if (l != "loaded" && l != "unloaded") lines.push_back(l);
    return lines;
  }
  // The capacity the module saw for its parameter buffer (last field of a FuncWin line).
  std::size_t ParamsCapacity() const {
    // Stops at the first FuncWin line, so after several calls in one test this is still the
    // capacity of the first. 0 means that no such call was logged.
    for (const auto& l : FuncCalls())
      if (l.rfind("FuncWin|", 0) == 0) return std::stoul(l.substr(l.rfind('|') + 1));
    return 0;
  }
  bool LeftMenuHidden() const {
    return std::count(exec_.calls.begin(), exec_.calls.end(), "LeftMenu|0") > 0;
  }
  void MakeCurrent(const std::string& code) {
    // Starts as false so that only a switch that sets the flag passes. ASSERT_TRUE leaves just
    // this helper when it fails; the calling test carries on with the failure recorded.
    bool can = false;
    c_->SwitchSubApp(code, can, true);
    ASSERT_TRUE(can) << code;
  }

  std::string funcLog_;
  // The container is given plain pointers to exec_ and counting_. Both are fixture members and so
  // outlive the base TearDown, which frees the container.
  TExecServices exec_;
  TCountingHost counting_;
  std::shared_ptr<TRecordingWebShow> web_;
};

TEST_F(ExecFuncTest, WindowFunctionShowsItsApplicationAndMergesTheOutput) {
  AddFunction("F1", "02", "FuncWin");
  std::string params = "keep=1";
  // The application argument is empty, so "02" can only come from the record of F1. The last three
  // checks show how params is used both ways: the caller's key stays, the module's answer is added
  // and the executed code is written in.
  EXPECT_EQ(c_->ExecuteDiffAppsFunc("", "F1", params, true, false), 0);
  EXPECT_EQ(Count("InitSubApp"), 1);  // the main view was initialised and shown first
  EXPECT_EQ(Count("ShowView"), 1);
  ASSERT_EQ(FuncCalls().size(), 1u);
  // 5242880 is 5 * 1024 * 1024, the capacity for short parameter texts on this path.
  // ExecuteFuncCode uses 524288, a tenth of it.
  EXPECT_EQ(ParamsCapacity(), 5242880u);
  EXPECT_EQ(ReadParamValue(params, "keep"), "1");
  EXPECT_EQ(ReadParamValue(params, "answer"), "42");
  EXPECT_EQ(ReadParamValue(params, "funccode"), "F1");
}

TEST_F(ExecFuncTest, LargeParameterTextGetsItsLengthPlusOne) {
  AddFunction("F1", "02", "FuncWin");
  // The text already carries funccode, so writing the code in does not lengthen it. Its 6000000
  // characters exceed the usual 5242880, and the capacity becomes 6000001.
  const std::string head = "funccode=F1;pad=";
  std::string params = head + std::string(6000000 - head.size(), 'x');
  ASSERT_EQ(params.size(), 6000000u);
  EXPECT_EQ(c_->ExecuteDiffAppsFunc("", "F1", params, true, false), 0);
  EXPECT_EQ(ParamsCapacity(), 6000001u);
}

TEST_F(ExecFuncTest, NonFunctionMarkerOrMissingCodeExecutesNothing) {
  // The marker is part of the code itself. The record is otherwise complete and names a working
  // export, so the marker alone accounts for nothing being run.
  AddFunction("F1#NOFUNC#", "02", "FuncWin");
  std::string params;
  // The marker ends the call before anything is loaded or shown.
  EXPECT_EQ(c_->ExecuteDiffAppsFunc("02", "F1#NOFUNC#", params, true, false), 0);
  EXPECT_EQ(Count("ShowView"), 0);
  EXPECT_TRUE(FuncCalls().empty());
  // A code missing from the table still shows the application of the argument.
  EXPECT_EQ(c_->ExecuteDiffAppsFunc("02", "NOSUCH", params, true, false), 0);
  // The ShowView count builds up over the three calls: 0 after the marker, 1 after the unknown
  // code with application "02", and still 1 after the call that names no application.
  EXPECT_EQ(Count("ShowView"), 1);
  EXPECT_TRUE(FuncCalls().empty());
  // Neither entry nor application code: nothing at all.
  EXPECT_EQ(c_->ExecuteDiffAppsFunc("", "NOSUCH", params, true, false), 0);
  EXPECT_EQ(Count("ShowView"), 1);
}

// Both rows answer 0, so the return value cannot tell them apart. The effects of the parameters
// do: HideMenu=1 hides the left menu and NeedSelNavbar=1 reaches the banner only when the entry is
// treated as executed.
TEST_F(ExecFuncTest, EmptyExportNameRunsOnlyForUrlEntries) {
  struct {
    const char* stype;
    bool executed;
  } rows[] = {{"URL", true}, {"FORM", false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.stype);
    exec_.calls.clear();
    exec_.banner.calls.clear();
    // The second pass adds F2 again, now as FORM, to the same application. The expected result
    // depends on the later record being the one found.
    AddFunction("F2", "02", "", row.stype);
    std::string params = "HideMenu=1;NeedSelNavbar=1";
    EXPECT_EQ(c_->ExecuteDiffAppsFunc("02", "F2", params, true, false), 0);
    EXPECT_EQ(LeftMenuHidden(), row.executed);
    EXPECT_EQ(!exec_.banner.calls.empty(), row.executed);
  }
}

// The channel is selected when NeedSelNavbar=1 is given, or when the control count grew during the
// call while the left menu is hidden. Growth from 3 to 4 with the left menu shown selects nothing
// unless the parameter asks for it.
TEST_F(ExecFuncTest, ChannelSelectionFollowsNewControls) {
  AddFunction("F1", "02", "FuncWin");
  struct {
    std::vector<int> counts;  // before, after
    const char* params;
    bool leftMenu;
    bool selects;
  } rows[] = {
      {{3, 3}, "", false, false},
      {{3, 3}, "NeedSelNavbar=1", false, true},
      {{3, 4}, "", false, true},
      {{3, 4}, "", true, false},
      {{3, 4}, "NeedSelNavbar=1", true, true},
  };
  MakeCurrent("02");
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.params) + (row.leftMenu ? " left menu" : ""));
    // Set anew for each row, because ControlCount uses the list up: after one row only its last
    // value is left.
    counting_.counts = row.counts;
    exec_.leftMenuShown = row.leftMenu;
    exec_.banner.calls.clear();
    std::string params = row.params;
    EXPECT_EQ(c_->ExecuteDiffAppsFunc("02", "F1", params, true, false), 0);
    const std::vector<std::string> expected =
        row.selects ? std::vector<std::string>{"Clear|02|F1", "Select|02|F1"} : std::vector<std::string>{};
    EXPECT_EQ(exec_.banner.calls, expected);
  }
}

TEST_F(ExecFuncTest, WebFunctionOpensWhereCtrTypeSays) {
  AddFunctionApp("03", "Third");
  AddFunction("W1", "02", "FuncWeb", "WEB");
  // Making "03" current turns "02" into a different application, so the calls below cross from one
  // application to another.
  MakeCurrent("03");
  struct {
    const char* params;
    const char* parent;
  } rows[] = {{"ctrType=1", "555"}, {"", "77"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.params);
    web_->shows.clear();
    exec_.banner.calls.clear();
    std::string params = row.params;
    EXPECT_EQ(c_->ExecuteDiffAppsFunc("02", "W1", params, true, false), 0);
    ASSERT_EQ(web_->shows.size(), 1u);
    // With ctrType=1 the parent is the browser panel's handle; without it the page goes to another
    // parent, 77. The trailing "module" shows that a non-null module was passed along.
    EXPECT_EQ(web_->shows[0], std::string(row.parent) + "|http://127.0.0.1/func|w=2|module");
    // A page shown this way clears the old selection but selects no new channel, unlike the window
    // functions above, where Clear is followed by Select.
    EXPECT_EQ(exec_.banner.calls, std::vector<std::string>{"Clear|02|W1"});
  }
  // A modal page keeps the channel selection.
  exec_.banner.calls.clear();
  std::string params = "showmodal=1";
  EXPECT_EQ(c_->ExecuteDiffAppsFunc("02", "W1", params, true, false), 0);
  EXPECT_TRUE(exec_.banner.calls.empty());
}

TEST_F(ExecFuncTest, FailureShowsExecuteMsgAndAnswersMinusOne) {
  AddFunction("F3", "02", "NoSuchExport", "FORM", "Broken");
  std::string params = "keep=1";
  EXPECT_EQ(c_->ExecuteDiffAppsFunc("", "F3", params, true, false), -1);
  ASSERT_EQ(boxes_->texts.size(), 1u);
  EXPECT_EQ(boxes_->texts[0], "未找到导出方法[NoSuchExport]");
  // The text must come back exactly as passed, without even a funccode, so that a caller can use
  // it again after a failure.
  EXPECT_EQ(params, "keep=1");  // nothing merged
  // A module that declines without a message shows nothing.
  AddFunction("F4", "02", "FuncWinFails");
  EXPECT_EQ(c_->ExecuteDiffAppsFunc("", "F4", params, true, false), -1);
  // Still the one box from F3: the second failure is reported by -1 alone.
  EXPECT_EQ(boxes_->texts.size(), 1u);
}

TEST_F(ExecFuncTest, ExternalApplicationGoesToItsLogin) {
  auto rec = std::make_unique<brantle::TSubAppInfo>();
  rec->SubAppCode = "T1";
  rec->SubAppName = "External";
  // The record goes into one list and its code into the other; the test fills both for "T1" to
  // count as an external application.
  brantle::FrameTables().gs3rdAppInfoList.push_back(std::move(rec));
  brantle::FrameTables().gs3rdInfoIndexs.push_back("T1");
  // Module "01014" of the base application is the external login.
  auto m = std::make_unique<brantle::ModuleRec>();
  m->ModuleCode = "01014";
  m->AppCode = "01";
  m->DllName = "View.so";
  m->LibraryPath = dir_.string() + "/Apps/01/View.so";
  brantle::GetpSubAppInfo("01")->Modules.push_back(std::move(m));
  std::string params;
  // The function code is unknown, so the application argument alone leads to the login. The answer
  // is -1, and the checks below show that no view was created or shown for "T1".
  EXPECT_EQ(c_->ExecuteDiffAppsFunc("T1", "NOSUCH", params, true, false), -1);
  EXPECT_EQ(Count("Login3rdPartSysEx"), 1);
  EXPECT_EQ(c_->FindSubAppView("T1"), nullptr);
  EXPECT_EQ(Count("ShowView"), 0);
}

TEST_F(ExecFuncTest, RefusedAdmissionShowsNothing) {
  AddFunction("F1", "02", "FuncWin");
  // Set after AddFunction, on the record the container will examine. The refusal comes before the
  // view is shown and before the module's export runs, which is why both logs stay empty.
  brantle::GetpSubAppInfo("02")->FrameLowVersion = "99.0";  // needs a newer container
  std::string params;
  EXPECT_EQ(c_->ExecuteDiffAppsFunc("", "F1", params, true, false), -1);
  EXPECT_EQ(Count("ShowView"), 0);
  EXPECT_TRUE(FuncCalls().empty());
}

TEST_F(ExecFuncTest, ExecuteFuncCodeReplacesTheParameters) {
  AddFunction("F1", "02", "FuncWin");
  MakeCurrent("02");
  std::string params = "keep=1";
  EXPECT_TRUE(c_->ExecuteFuncCode("02", "F1", params));
  EXPECT_EQ(ParamsCapacity(), 524288u);
  // The order is fixed: the caller's keys first, then the code that was written in, then the
  // module's output.
  EXPECT_EQ(params, "keep=1;funccode=F1;answer=42");
  // Unknown code: false without a call; failure: false with the message shown.
  EXPECT_FALSE(c_->ExecuteFuncCode("02", "NOSUCH", params));
  AddFunction("F3", "02", "NoSuchExport");
  EXPECT_FALSE(c_->ExecuteFuncCode("02", "F3", params));
  EXPECT_EQ(boxes_->texts, std::vector<std::string>{"未找到导出方法[NoSuchExport]"});
  // Of the three calls only the first reached an export. The unknown code stops at the lookup, and
  // the missing export leaves no line in the log.
  EXPECT_EQ(FuncCalls().size(), 1u);
}

TEST_F(ExecFuncTest, ExecuteFuncCodeShowsWebFunctions) {
  AddFunction("W1", "02", "FuncWeb", "WEB");
  MakeCurrent("02");
  std::string params = "ctrType=1";
  EXPECT_TRUE(c_->ExecuteFuncCode("02", "W1", params));
  EXPECT_EQ(web_->shows, std::vector<std::string>{"555|http://127.0.0.1/func|w=2|module"});
}

TEST_F(ExecFuncTest, ExecutableCodes) {
  AddFunction("F1", "02", "FuncWin");
  AddFunction("F2", "02", "");
  AddFunction("F5#NOFUNC#", "02", "FuncWin");
  struct {
    const char* code;
    bool executable;
  } rows[] = {{"F1", true}, {" F1^x=1", true}, {"F2", false}, {"F5#NOFUNC#", false}, {"NOSUCH", false}};
  // In " F1^x=1" the leading space and everything from "^" on are ignored, which leaves F1. F2 is
  // refused for its empty export name, and F5#NOFUNC# for its marker although it has one.
  for (const auto& row : rows) EXPECT_EQ(c_->IsFuncCodeExecutable(row.code), row.executable) << row.code;
}

TEST(MergeParams, OutputKeysOverrideAndAppendInOrder) {
  // b keeps its place and takes the new value, while c, unknown to the first text, goes to the
  // end.
  EXPECT_EQ(MergeParams("a=1;b=2", "b=3;c=4"), "a=1;b=3;c=4");
  EXPECT_EQ(MergeParams("", "x=1"), "x=1");
  EXPECT_EQ(MergeParams("a=1", ""), "a=1");
  // Escaped values survive the round trip.
  const std::string out = SetParamValue("", "inner", "k=v;w=x");
  EXPECT_EQ(ReadParamValue(MergeParams("a=1", out), "inner"), "k=v;w=x");
}

}  // namespace
}  // namespace corvell::testing
