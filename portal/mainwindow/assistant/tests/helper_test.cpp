// The assistant helper over the stand-in library: the settings decision, loading and the
// monitor's parameters, online helps and the functions the assistant asks for.
#include "mainwindow/assistant/pipkinhelper.h"
#include "mainwindow/assistant/mainframeassistant.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include "brantle/log.h"
#include "brantle/params.h"
#include "stubpipkin.h"
#include "win/paths.h"
#include "win/registry.h"

namespace corvell {
namespace {

using Strings = std::vector<std::string>;

// Returns the new directory's path, or an empty string when mkdtemp fails. mkdtemp overwrites the
// six trailing X characters in place, so it needs the writable buffer of a local string; the name
// "pipkin_helper_test" gives "/tmp/pipkin_helper_test." plus six generated characters.
std::string MakeTempDir(const char* name) {
  std::string pattern = std::string("/tmp/") + name + ".XXXXXX";
  if (!mkdtemp(pattern.data())) return {};
  return pattern;
}

// Recording fakes of the helper's outside calls.
struct THelperFakes {
  std::map<std::string, std::string> config;  // "section/key" -> value
  std::string skin;
  bool silent = false;
  // "A02" keeps the other-assistant rule out of the way by default; the test of that rule switches
  // to "A01" with inner version 1.
  std::string frameCode = "A02";
  int innerVer = 0;
  std::map<std::string, std::string> company;
  std::map<std::string, std::string> statics;
  std::map<std::string, std::string> mainFrame;
  // Empty means that no tab is active.
  std::optional<TPipkinHelperHooks::TTab> tab;
  std::map<std::string, std::string> funcApps;  // function code -> application code
  // Codes for which checkFuncRight answers false; a code that is absent is allowed.
  std::set<std::string> refused;
  // executeFuncEx puts this text in place of the caller's buffer.
  std::string funcExAnswer;
  int funcExResult = 0;
  // One log shared by four of the hooks, so that a test can check the order between different
  // hooks and not just their arguments.
  Strings calls;

  // Points the process-wide hooks at this object. The lambdas capture this and read the fields
  // when they are called, so a test may change a field after Install, but the object must stay
  // alive until the hooks are reset.
  void Install() {
    TPipkinHelperHooks& h = PipkinHelperHooks();
    h.silenceMode = [this] { return silent; };
    // The caller's default is used only for a key that is absent. A key stored with an empty value
    // returns that empty value.
    h.configParam = [this](std::string_view s, std::string_view k, std::string_view def) {
      const auto it = config.find(std::string(s) + "/" + std::string(k));
      return it == config.end() ? std::string(def) : it->second;
    };
    h.frameCode = [this] { return frameCode; };
    h.frameInnerVer = [this] { return innerVer; };
    h.skinShowHelpFloat = [this] { return skin; };
    h.setMainFrameValue = [this](std::string_view n, std::string_view v) { mainFrame[std::string(n)] = v; };
    h.setMainFrameInteger = [this](std::string_view n, std::int64_t v) { mainFrame[std::string(n)] = std::to_string(v); };
    // Erases the entry instead of blanking it, so a test can tell a deleted value from an empty
    // one with count().
    h.deleteMainFrameValue = [this](std::string_view n) { mainFrame.erase(std::string(n)); };
    // The two window handles differ on purpose: a call that received the wrong one shows up in the
    // recorded text as 88 instead of 77, or the reverse.
    h.mainFormHandle = [] { return std::intptr_t{77}; };
    h.frmViewHandle = [] { return std::intptr_t{88}; };
    h.monitorParams = [] { return std::string("Nsrsbh=N1"); };
    h.runAtQelvar = [] { return false; };
    // An unset key reads as an empty string, because operator[] inserts a default entry.
    h.companyValue = [this](std::string_view k) { return company[std::string(k)]; };
    h.staticParam = [this](std::string_view k) { return statics[std::string(k)]; };
    h.activeTab = [this] { return tab; };
    h.funcAppCode = [this](std::string_view code) -> std::optional<std::string> {
      const auto it = funcApps.find(std::string(code));
      if (it == funcApps.end()) return std::nullopt;
      return it->second;
    };
    h.baseAppCode = [] { return std::string("00"); };
    // Records params as they arrive and leaves them unchanged, so whatever the caller sees
    // afterwards was put there by the helper.
    h.containerExecuteFuncCode = [this](std::string_view app, std::string_view id, std::string& params) {
      calls.push_back("container " + std::string(app) + " " + std::string(id) + " " + params);
      return true;
    };
    // The buffer must be recorded before it is overwritten, or the log would show the answer
    // instead of the input.
    h.executeFuncEx = [this](std::string_view id, std::string& buffer) {
      calls.push_back("funcex " + std::string(id) + " " + buffer);
      buffer = funcExAnswer;
      return funcExResult;
    };
    // The question is recorded whether the right is granted or refused, so a refusal still leaves
    // a "right" entry.
    h.checkFuncRight = [this](std::string_view code) {
      calls.push_back("right " + std::string(code));
      return refused.count(std::string(code)) == 0;
    };
    h.gatherDorrit = [this](const std::string& id, const std::string& title, const std::string& style,
                            const std::string& info) {
      calls.push_back("gather " + id + "|" + title + "|" + style + "|" + info);
    };
  }
};

// Runs the real helper against one stub library shared by the suite and a fresh set of fakes per
// test. The helper, its enabling decision, the hooks and the log are process-wide, so SetUp and
// TearDown both reset them; a test that skipped this would see the state of the one before it.
class HelperTest : public ::testing::Test {
 protected:
  // The stub is built inside the temporary directory, which therefore has to exist first.
  static void SetUpTestSuite() {
    dir_ = new std::string(MakeTempDir("pipkin_helper_test"));
    stub_ = new testing::TStubPipkin(*dir_);
  }
  // Reverse order of creation: the stub goes before the directory it was given. The error_code
  // overload keeps a failed removal from throwing out of the teardown.
  static void TearDownTestSuite() {
    delete stub_;
    std::error_code ec;
    std::filesystem::remove_all(*dir_, ec);
    delete dir_;
  }
  void SetUp() override {
    // A fatal failure here makes GoogleTest skip the test body, so no test runs against a stub
    // that failed to set up.
    ASSERT_TRUE(stub_->Ok());
    stub_->Clear();
    brantle::FreeZevoLog();
    win::SetInstallDir(*dir_);
    win::SetUserConfigDir(*dir_ + "/config");
    FreePipkinHelper();
    ResetHelpAgentDecision();
    // Comes after the resets, so a helper created by the test reads these fakes from its first
    // call on.
    fakes.Install();
  }
  // The helper is freed while the fakes are still installed, because freeing it removes PIPKINOBJ
  // through a hook. Only then are the hooks reset, which also drops their pointers to the fakes
  // member before it is destroyed.
  void TearDown() override {
    FreePipkinHelper();
    ResetHelpAgentDecision();
    ResetPipkinHelperHooks();
    brantle::FreeZevoLog();
    win::SetInstallDir("");
    win::SetUserConfigDir("");
  }
  // Returns the whole text of the current log file, or an empty string if it can't be opened. The
  // log object is released before the file is read; the following ZevoLog() call supplies the file
  // name.
  std::string Log() {
    brantle::FreeZevoLog();
    std::ifstream in(brantle::ZevoLog().CurrentFileName(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // An enabled helper over the stub, with the calls of its creation forgotten.
  TPipkinHelper& Enabled() {
    // Has to be set before the helper is created, since the configuration is consulted once and
    // the decision then kept.
    fakes.config["MainView/ShowHelpFloat"] = "1";
    TPipkinHelper& h = GetPipkinHelper();
    stub_->Clear();
    return h;
  }

  // GoogleTest builds a new fixture object for each test, so these fields start from their
  // defaults every time.
  THelperFakes fakes;
  static std::string* dir_;
  static testing::TStubPipkin* stub_;
};
std::string* HelperTest::dir_ = nullptr;
testing::TStubPipkin* HelperTest::stub_ = nullptr;

TEST_F(HelperTest, EnabledDecision) {
  const struct {
    const char* config;
    const char* skin;
    bool silent;
    bool want;
  } cases[] = {
      {"0", "1", false, true},   // the skin's "1" wins over the configuration's "0"
      {"1", "0", false, false},  // and its "0" over "1"
      {"1", "", false, true},
      {"1", "1", true, false},  // silent mode
      {"0", "", false, false},
  };
  for (const auto& c : cases) {
    // Without this reset the later rows would reuse the configuration answer cached by the first
    // one.
    ResetHelpAgentDecision();
    fakes.config["MainView/ShowHelpFloat"] = c.config;
    fakes.skin = c.skin;
    fakes.silent = c.silent;
    EXPECT_EQ(IsHelpAgentEnabled(), c.want) << c.config << " " << c.skin << " " << c.silent;
  }
  // Read once per process: a later change of the configuration is not seen, the skin is.
  ResetHelpAgentDecision();
  fakes.silent = false;
  fakes.skin = "";
  fakes.config["MainView/ShowHelpFloat"] = "1";
  EXPECT_TRUE(IsHelpAgentEnabled());
  fakes.config["MainView/ShowHelpFloat"] = "0";
  EXPECT_TRUE(IsHelpAgentEnabled());
  fakes.skin = "0";
  EXPECT_FALSE(IsHelpAgentEnabled());
}

// The configuration leaves the assistant off, yet it is enabled because the frame is "A01", the
// inner version is 1 and the registry leads to an existing file. In that case the style code
// becomes "zs" and is also published to the main frame.
TEST_F(HelperTest, TheOtherAssistantGivesTheZsStyle) {
  fakes.frameCode = "A01";
  fakes.innerVer = 1;
  const std::string folder = *dir_ + "/other";
  std::filesystem::create_directories(folder);
  // The temporary stream is closed at the end of the statement, so the file is complete on disk
  // before the decision looks for it.
  std::ofstream(folder + "/run.bin") << "x";
  // The two values are joined to a path: the folder from InstalledPath and "run.bin" from
  // FileName.
  ASSERT_TRUE(win::RegWriteString(win::HKEY_CURRENT_USER, "Software\\TavRin\\pmzs2.0", "InstalledPath", folder));
  ASSERT_TRUE(win::RegWriteString(win::HKEY_CURRENT_USER, "Software\\TavRin\\pmzs2.0", "FileName", "run.bin"));
  EXPECT_TRUE(IsHelpAgentEnabled());
  EXPECT_EQ(GetAgentStyleCode(), "zs");
  EXPECT_EQ(fakes.mainFrame["AgentStylecode"], "zs");
  // Without the file: neither.
  ResetHelpAgentDecision();
  // Otherwise the "zs" published by the first half would still be there and the count below would
  // be 1.
  fakes.mainFrame.clear();
  // Only the file goes; the registry values stay. This shows that the registry entry alone doesn't
  // enable the assistant.
  std::filesystem::remove(folder + "/run.bin");
  EXPECT_FALSE(IsHelpAgentEnabled());
  EXPECT_EQ(GetAgentStyleCode(), "");
  EXPECT_EQ(fakes.mainFrame.count("AgentStylecode"), 0u);
}

// Follows creation from the configuration to the library's calls. The monitor's text starts with
// the hook's parameters and gains the style, the AutoShowAgent value as AlwaysDisplay, and the
// area code, which is GDS_SWGGDM without its first character: "144030000" becomes "44030000".
TEST_F(HelperTest, CreationLoadsTheLibraryAndStartsTheMonitor) {
  fakes.config["MainView/ShowHelpFloat"] = "1";
  fakes.config["MainView/Stylecode"] = "zs";
  fakes.config["MainView/AutoShowAgent"] = "0";
  // A non-empty company number is what makes the company's area code count.
  fakes.company["QYSBH"] = "Q1";
  fakes.company["GDS_SWGGDM"] = "144030000";
  TPipkinHelper& h = GetPipkinHelper();
  EXPECT_TRUE(h.Pipkin().Loaded());
  const std::string calls = stub_->Calls();
  EXPECT_NE(calls.find("SetApplicationHandleEx 0 77 ImpMode=local zeroed\n"), std::string::npos) << calls;
  EXPECT_NE(calls.find("InitMonitor 88 Nsrsbh=N1;stylecode=zs;AlwaysDisplay=0;areaCode=44030000\n"), std::string::npos)
      << calls;
  // PIPKINOBJ holds the address of the abstract base as a decimal number. The static_cast comes
  // first because a base subobject may lie at another address than the full object, and a reader
  // of the number needs the base.
  EXPECT_EQ(fakes.mainFrame["PIPKINOBJ"],
            std::to_string(reinterpret_cast<std::intptr_t>(static_cast<TAbstractPipkin*>(&h.Pipkin()))));
  // The library's parameter request is answered with the host form and the parameters.
  intptr_t window = 0;
  EXPECT_EQ(stub_->RequestParams(window), "Nsrsbh=N1");
  EXPECT_EQ(window, 88);
  // The reference h is dangling from here on, so the remaining checks use only the fakes and the
  // log.
  FreePipkinHelper();
  EXPECT_EQ(fakes.mainFrame.count("PIPKINOBJ"), 0u);
  EXPECT_NE(Log().find("正在加载沃衡精灵DLL相关导出方法"), std::string::npos);
}

// With an empty configuration and skin the library is left alone, but the helper object still
// exists and its address is still published, as the last check shows.
TEST_F(HelperTest, DisabledCreationLoadsNothing) {
  TPipkinHelper& h = GetPipkinHelper();
  EXPECT_FALSE(h.Pipkin().Loaded());
  EXPECT_EQ(stub_->Calls(), "");
  EXPECT_NE(Log().find("经判断无须加载沃衡精灵DLL相关导出方法"), std::string::npos);
  EXPECT_EQ(fakes.mainFrame.count("PIPKINOBJ"), 1u);
}

TEST_F(HelperTest, AreaCodeFallsBackToTheStaticValue) {
  fakes.config["MainView/ShowHelpFloat"] = "1";
  fakes.statics["areaCode"] = "4400";
  fakes.company["GDS_SWGGDM"] = "144030000";  // no company number: not used
  GetPipkinHelper();
  // The static value is used whole, "4400", without dropping a character. AlwaysDisplay is absent
  // because AutoShowAgent isn't configured here.
  EXPECT_NE(stub_->Calls().find("InitMonitor 88 Nsrsbh=N1;stylecode=;areaCode=4400\n"), std::string::npos)
      << stub_->Calls();
}

TEST_F(HelperTest, OnlineHelpsArePublished) {
  TPipkinHelper& h = Enabled();
  // Group t1 has no Mode and so takes the default, while t2 asks for Mode 2; the second call below
  // depends on that difference. The title's comma and the bar in funParams exercise the
  // conversions to "#44" and "&".
  const std::string xml =
      "<OnlineHelps><ShowByID>"
      "<Group id=\"t1\"><List><Item id=\"1\" Title=\"a,b\" caption=\"[COLOR=2]c[/COLOR]\" funccode=\"f1\" "
      "funParams=\"x|y\"/></List></Group>"
      "<Group id=\"t2\" Mode=\"2\"><List><Item id=\"1\" Title=\"z\" funccode=\"f2\" funParams=\"z=1\"/></List></Group>"
      "</ShowByID></OnlineHelps>";
  // Both groups are read, but only the topic named in the call, t1, is handed to the library. The
  // last argument reaches ShowPipkin unchanged.
  EXPECT_TRUE(ShowAgentOnlineHelps(xml, "t1", 3));
  EXPECT_EQ(stub_->Calls(),
            "AddFixedOptions t1 {\"RegInfo\":[{\"Code\":\"f1\",\"Title\":\"a#44b,c,\",\"ActType\":\"4\",\"Params\":\"x&y\"}]}\n"
            "ShowPipkin 3\n");
  // Fatal on purpose where the size is checked before an element is indexed, as further down with
  // Groups()[0].
  ASSERT_EQ(h.Groups().size(), 2u);
  stub_->Clear();
  // A second document replaces the groups of Mode 1 only.
  EXPECT_TRUE(ShowAgentOnlineHelps("", "t1", 0));
  // An empty document still works as a replacement: t1's options are withdrawn and nothing is
  // added for it.
  EXPECT_EQ(stub_->Calls(), "ClearFixedOptions t1\nShowPipkin 0\n");
  ASSERT_EQ(h.Groups().size(), 1u);
  EXPECT_EQ(h.Groups()[0]->id, "t2");
  stub_->Clear();
  std::string first = "unchanged";
  TakeFirstHelpParams(first);
  EXPECT_EQ(first, "z=1");  // the first item of the last group read
  // Unlike the replacement above, a clear with 0 also takes out t2, although its Mode is 2.
  h.ClearGroups(0);
  EXPECT_EQ(stub_->Calls(), "ShowPipkin 0\nClearFixedOptions t2\n");
}

// When the assistant is disabled the call returns false before reaching the library, and no first
// parameters are stored, so the caller's string keeps its content.
TEST_F(HelperTest, DisabledOnlineHelpsShowNothing) {
  EXPECT_FALSE(ShowAgentOnlineHelps("<OnlineHelps/>", "t1", 1));
  std::string first = "unchanged";
  TakeFirstHelpParams(first);
  EXPECT_EQ(first, "unchanged");
  EXPECT_EQ(stub_->Calls(), "");
}

TEST_F(HelperTest, TheAssistantsListBecomesTheXmlNotice) {
  std::vector<std::string> notices;
  // The events are process-wide and these handlers hold references to local vectors, so they have
  // to be dropped before the test returns. TearDown doesn't do it; the last line of this test
  // does.
  PipkinHelperEvents().xmlReady = [&](const std::string& xml) { notices.push_back(xml); };
  std::vector<std::string> clicks;
  PipkinHelperEvents().itemClick = [&](const std::string& item, const std::string& p) {
    clicks.push_back(item + "|" + p);
  };
  TPipkinHelper& h = Enabled();
  const std::string list = R"([{"Params":"","Code":"c0","Caption":"cap","Hint":"h","ID":"01"}])";
  // Kind 0 carries the registered list. The helper turns it into XML for xmlReady, keeps the list
  // and the parameters, and hands the parameters back unchanged.
  EXPECT_EQ(stub_->Notify(0, list, "k=v"), "k=v");
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_NE(notices[0].find("DorritCode=c0;DorritTitle=cap"), std::string::npos);
  EXPECT_EQ(h.RegListJson(), list);
  // The kept copy has the IsAgent mark appended, while the text returned to the library above
  // doesn't.
  EXPECT_EQ(h.AgentParams(), "k=v;IsAgent=1");
  // Kind 1 is a click: item and parameters go to itemClick as they are, without the mark.
  stub_->Notify(1, "{\"Code\":\"c\"}", "o=1");
  EXPECT_EQ(clicks, Strings{"{\"Code\":\"c\"}|o=1"});
  PipkinHelperEvents() = {};
}

// The helper appends DorritCall=1, asks for the right, then picks the route by application code:
// the base code "00" goes to the container, another code to executeFuncEx. The gather call comes
// last and is made even when nothing was executed.
TEST_F(HelperTest, FunctionsTheAssistantAsksFor) {
  Enabled();
  fakes.config["MainView/Stylecode"] = "";
  // "f-refused" has an application code, so only the right check can stop it. "f-unknown" is
  // missing here and passes the right check, but has no application to run in.
  fakes.funcApps = {{"f-base", "00"}, {"f-other", "07"}, {"f-refused", "07"}};
  fakes.refused = {"f-refused"};
  fakes.funcExAnswer = "back=1";
  fakes.tab = TPipkinHelperHooks::TTab{"07", "f-tab", "Tab"};
  // For "f-other^x" the right and the application are looked up under "f-other", while execution
  // and gathering keep the full id. In the first row Title fills the gathered title and RDCJ_KZXX
  // leads the info, giving "k;AppCode=07" and so on.
  const struct {
    const char* id;
    const char* params;
    Strings calls;
    // What the library gets back: the extended parameters, unless executeFuncEx replaced them with
    // "back=1".
    const char* paramsAfter;
  } cases[] = {
      {"f-base", "Title=T;RDCJ_KZXX=k",
       {"right f-base", "container 00 f-base Title=T;RDCJ_KZXX=k;DorritCall=1",
        "gather f-base|T||k;AppCode=07;FunCode=f-tab;TabName=Tab;EnterType=dtDorrit"},
       "Title=T;RDCJ_KZXX=k;DorritCall=1"},
      {"f-other^x", "a=1",
       {"right f-other", "funcex f-other^x a=1;DorritCall=1",
        "gather f-other^x|||AppCode=07;FunCode=f-tab;TabName=Tab;EnterType=dtDorrit"},
       "back=1"},
      {"f-refused", "a=1",
       {"right f-refused", "gather f-refused|||AppCode=07;FunCode=f-tab;TabName=Tab;EnterType=dtDorrit"},
       "a=1;DorritCall=1"},
      {"f-unknown", "a=1",
       {"right f-unknown", "gather f-unknown|||AppCode=07;FunCode=f-tab;TabName=Tab;EnterType=dtDorrit"},
       "a=1;DorritCall=1"},
  };
  for (const auto& c : cases) {
    fakes.calls.clear();
    // Starts at -1 so that the 0 expected below proves the result was written.
    int32_t result = -1;
    EXPECT_EQ(stub_->ExecFunc(0, c.id, c.params, result), c.paramsAfter) << c.id;
    EXPECT_EQ(result, 0);
    EXPECT_EQ(fakes.calls, c.calls) << c.id;
  }
  EXPECT_NE(Log().find("warning.. 未找到功能点[f-unknown],对应的文件 ,请检查."), std::string::npos);
}

TEST_F(HelperTest, RegisteredFunctionByCodeAndStyles) {
  TPipkinHelper& h = Enabled();
  std::string params;
  // The 7 is the stub's answer, passed through by the helper. The code's length goes along with
  // it: "D1" is recorded as codebytes=2.
  EXPECT_EQ(h.ExecAppRegFuncByCode(0, 0, params, "D1"), 7);
  h.ChangePipkinStyle("", "Style=2");
  h.ClearAllOptions();
  // Empty arguments leave two spaces in a row in the recorded lines. ClearAllOptions accounts for
  // the last two entries: options are cleared first, then the display is refreshed.
  EXPECT_EQ(stub_->Calls(),
            "ExecAppRegFuncByCode 0 0 D1  codebytes=2\n"
            "ChangePipkinStyle  Style=2\n"
            "ClearFixedOptions\n"
            "RefreshPipkin\n");
  const std::string log = Log();
  EXPECT_NE(log.find("begin TPipkinHelper.ExecAppRegFuncByCode id:D1;params"), std::string::npos);
  EXPECT_NE(log.find("End TPipkinHelper.ChangePipkinStyle topic:;paramsStyle=2"), std::string::npos);
}

// The style number follows from the two button settings: both on gives 2, both off gives 0, only
// the online button gives 1. It is sent bare, without the "Style=" prefix used elsewhere.
TEST_F(HelperTest, SgStyleFollowsTheButtons) {
  fakes.config["MainView/Stylecode"] = "SG";
  TPipkinHelper& h = Enabled();
  const struct {
    const char* more;
    const char* online;
    const char* style;
  } cases[] = {{"1", "1", "2"}, {"0", "0", "0"}, {"0", "1", "1"}};
  for (const auto& c : cases) {
    stub_->Clear();
    fakes.config["MainView/ShowMoreBtn"] = c.more;
    fakes.config["MainView/ShowOnlineBtn"] = c.online;
    // The settings are read again at each call, so one helper can serve the three rows.
    h.ChangeSGStyle();
    EXPECT_EQ(stub_->Calls(), std::string("ChangePipkinStyle  ") + c.style + "\n");
  }
}

TEST_F(HelperTest, PostShowStepsLoadStyleAndRestartTheMonitor) {
  fakes.config["MainView/ShowHelpFloat"] = "1";
  std::string visible = "PmzsVisible=1";
  // Replaces the fake from Install for this test. It answers through the by-reference variable
  // visible, so changing that string changes what the next pass is told.
  PipkinHelperHooks().containerExecuteFuncCode = [&](std::string_view app, std::string_view id, std::string& out) {
    fakes.calls.push_back("container " + std::string(app) + " " + std::string(id));
    out = visible;
    return true;
  };
  // First pass: the creation starts the monitor; "A01" styles the assistant.
  PostShowLoadAssistant("A01");
  // Frame "A01" asks the container about visibility; "PmzsVisible=1" leads to Style=2 and, in the
  // last pass, "PmzsVisible=0" to Style=1.
  EXPECT_EQ(fakes.calls, Strings{"container 00 01004-02-11"});
  std::string calls = stub_->Calls();
  EXPECT_NE(calls.find("InitMonitor 88 "), std::string::npos) << calls;
  EXPECT_NE(calls.find("ChangePipkinStyle  Style=2\n"), std::string::npos) << calls;
  // A later pass starts the monitor again; another frame is not styled.
  stub_->Clear();
  fakes.calls.clear();
  visible = "PmzsVisible=0";
  PostShowLoadAssistant("A02");
  // For "A02" the visibility question isn't even asked, so the changed answer has no effect until
  // the next "A01" pass.
  EXPECT_TRUE(fakes.calls.empty());
  calls = stub_->Calls();
  EXPECT_EQ(calls.find("ChangePipkinStyle"), std::string::npos) << calls;
  EXPECT_NE(calls.find("InitMonitor 88 Nsrsbh=N1;stylecode="), std::string::npos) << calls;
  stub_->Clear();
  PostShowLoadAssistant("A01");
  EXPECT_NE(stub_->Calls().find("ChangePipkinStyle  Style=1\n"), std::string::npos) << stub_->Calls();
}

}  // namespace
}  // namespace corvell
