// The start-up sequencer run with recorded actions.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "brantle/frame.h"
#include "startup/appinitframe.h"
#include "win/paths.h"

namespace corvell {
namespace {

// Every action answers its success value unless told otherwise; every call, label, box
// and splash change is recorded in one list.
struct Recorder {
  // Kept in a single list so that tests can compare the order of different kinds of events, such
  // as a call against a label.
  std::vector<std::string> events;
  std::set<std::string> failing;  // actions that answer their failure value
  std::map<int, int> stages;      // custom stage -> result
  std::map<std::string, std::string> errors;  // action -> error text it leaves
  std::string throwIn;

  // Starts from the real action table, so its names are the ones the sequencer looks up, and then
  // replaces every function with a recording one. None of the real actions runs.
  TInitActions Actions() {
    TInitActions a = DefaultInitActions();
    // The container's actions, which the program adds to the table.
    for (const char* n : {"LoadBaseAppContainerInfo", "LoadAppContainerInfo", "LoadSubAppInfo", "InstallPathRecord",
                          "HasMicroPortalInfo"})
      a[n] = nullptr;
    // Actions whose success value is True (the others answer False on success).
    static const std::set<std::string> trueIsFailure = {"CheckAppIsRun", "CheckAfterUserRights",
                                                         "ForeignProgramCheck", "IsHelpAgentEnabled"};
    // Bound by reference, so the assignment changes the table itself. The null entries added above
    // get their function here as well.
    for (auto& [name, fn] : a) {
      const std::string n = name;
      // The name is captured by value because the function outlives this loop. The recorder is
      // captured by address, so it must outlive the run; assigning a new Recorder to the same
      // variable keeps that address valid.
      fn = [this, n](TInitContext& ctx) {
        if (n == "ExcProcCustomPoint") {
          events.push_back("stage " + std::to_string(ctx.customStage));
          auto it = stages.find(ctx.customStage);
          // A custom stage reports through stageResult, with -1 when the test sets nothing. It is
          // recorded as "stage n" instead of as a call, and the return value carries no decision.
          ctx.stageResult = it == stages.end() ? -1 : it->second;
          return true;
        }
        // Recorded before the throw and before the answer, so a failing action still shows up in
        // the list.
        events.push_back("call " + n);
        if (n == throwIn) throw std::runtime_error("boom in " + n);
        // The text is left whether or not the action fails; a test that wants a failure with a
        // message has to set both.
        if (auto e = errors.find(n); e != errors.end()) ctx.errorText = e->second;
        const bool fail = failing.count(n) > 0;
        if (n == "HasMicroPortalInfo") return !fail;
        // For the names in trueIsFailure the meaning is reversed: CheckAppIsRun normally answers
        // false and answers true when listed in failing, while LoadSubAppInfo does the opposite.
        return trueIsFailure.count(n) ? fail : !fail;
      };
    }
    return a;
  }
  // Each hook writes its own prefix, which Only later uses to pick out one kind of event.
  TInitHooks Hooks() {
    TInitHooks h;
    h.traceStep = [this](const std::string& l) { events.push_back("label " + l); };
    h.messageBox = [this](const std::string& t) { events.push_back("box " + t); };
    h.splashStatus = [this](const std::string& t) { events.push_back("splash " + t); };
    h.closeSplash = [this] { events.push_back("close splash"); };
    h.log = [this](const std::string& t) { events.push_back("log " + t); };
    return h;
  }
  std::vector<std::string> Only(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const auto& e : events)
      if (e.rfind(prefix, 0) == 0) out.push_back(e.substr(prefix.size()));
    // The prefix must stand at the very start, so asking for "splash " does not pick up "close
    // splash".
    return out;
  }
  bool Has(const std::string& e) const { return std::find(events.begin(), events.end(), e) != events.end(); }
  // Events after the last label.
  std::vector<std::string> Tail() const {
    auto it = std::find_if(events.rbegin(), events.rend(), [](const std::string& e) { return e.rfind("label ", 0) == 0; });
    // The base of the reverse iterator points just behind the label that was found. When no label
    // was logged, it is the beginning, and the whole list is returned.
    return std::vector<std::string>(it.base(), events.end());
  }
};

class AppInitTest : public ::testing::Test {
 protected:
  // The application code is global and would otherwise carry over from one test to the next.
  void SetUp() override { brantle::SetFrameAppCode(""); }
  // The frame is local, so its stop information is copied into the fixture before it goes away.
  // The recorder is not cleared here; a test with several runs must reset it itself.
  bool Run() {
    TAppInitFrame frame;
    frame.SetAppTitle("门户");
    const bool ok = frame.InitSystem(rec.Actions(), rec.Hooks());
    stoppedIn = frame.StoppedInGroup();
    byCheck = frame.StoppedByCheckAppIsRun();
    return ok;
  }
  Recorder rec;
  std::string stoppedIn;
  bool byCheck = false;
};

TEST_F(AppInitTest, AllLabelsInTableOrder) {
  ASSERT_TRUE(Run());
  const auto labels = rec.Only("label ");
  ASSERT_EQ(labels.size(), 52u);
  EXPECT_EQ(labels, TAppInitFrame::Labels());
  EXPECT_EQ(labels.front(), "1 SystemInit_GlobalParam consume：");
  // Index 27 is the 28th label: sub-steps such as 15.1 have entries of their own, so the number in
  // a label is not its position.
  EXPECT_EQ(labels[27], "15.1 Application.CreateForm(Tfrm_MainFrame, frm_MainFrame)");
  EXPECT_EQ(labels.back(), "36 GetZevoAccountImp.SYNCData consume：");
  EXPECT_EQ(stoppedIn, "");
  // Splash texts in order.
  EXPECT_EQ(rec.Only("splash "), (std::vector<std::string>{"正在进行初始化，请稍候...", "启动门户",
                                                           "正在进入系统，请稍候 ...", "正在加载页面，请稍候 ..."}));
  EXPECT_TRUE(rec.Only("box ").empty());
  // A label follows its group's actions: the main window is created before its label.
  auto pos = [&](const std::string& e) { return std::find(rec.events.begin(), rec.events.end(), e) - rec.events.begin(); };
  // An event that is absent gets the position past the end, so this comparison also proves that
  // the main window action was called at all.
  EXPECT_LT(pos("call CreateMainForm"), pos("label 15.1 Application.CreateForm(Tfrm_MainFrame, frm_MainFrame)"));
  EXPECT_GT(pos("call CreateMainForm"), pos("label 14.3 LoadMessagesProc consume："));
  // Stage 3 is not requested in this run, although the step manager accepts it.
  EXPECT_EQ(rec.Only("stage "), (std::vector<std::string>{"0", "1", "2", "4", "5"}));
  // ChangeDBC runs only on the USB-key device, which never applies here.
  EXPECT_FALSE(rec.Has("call ChangeDBC"));
  EXPECT_FALSE(rec.Has("call CefLoadLibDefault"));  // frame code is not A03
  EXPECT_TRUE(brantle::GetMainFrameDataVO().exists("BeginMainFrameTime"));
  EXPECT_TRUE(brantle::GetMainFrameDataVO().exists("AfterMainFrameTime"));
  EXPECT_NE(brantle::GetMainFrameDataVO().getStringParameter("InnerTag_AppInitStatusHandle"), "");
}

// One failing action per row of the table: where it stops, whether the box shows (with
// an error text and without) and whether the splash closes.
TEST_F(AppInitTest, FailingGroupsStopAsTheirRowSays) {
  // A row with both box flags false stops silently even when an error text was left. A row with
  // both true shows a box even without a text.
  struct Case {
    const char* action;
    const char* lastLabel;  // the last label logged
    bool boxWithText;
    bool boxWithoutText;
    bool closesSplash;
  };
  // Two rows may name the same last label: LoadInitProc and InitGlobalUserInfo both leave label
  // 16, since no further label is logged before either of them.
  const Case cases[] = {
      {"SystemInit_GlobalParam", "", true, false, false},
      {"LoadBaseAppContainerInfo", "1 SystemInit_GlobalParam consume：", true, true, false},
      {"CheckAppIsRun", "2 LoadBaseAppContainerInfo consume：", false, false, false},
      {"CheckSystemInit", "8.1  before CheckSystemInit  consume：", false, false, false},
      {"LoadAppContainerInfo", "9 CheckSystemInit consume：", true, true, false},
      {"LoadSubAppInfo", "10 LoadAppContainerInfo consume：", true, true, false},
      {"InitSubModelParameter", "11 LoadSubAppInfo consume：", true, true, false},
      {"LoadMainDBConnect", "12 InitSubModelParameter consume：", true, true, false},
      {"LoadMessagesProc", "13 LoadMainDBConnect consume：", true, true, false},
      {"LoadLoginForm", "15.3 ExcProcCustomPoint consume：", true, false, false},
      {"LoadInitProc", "16 LoadLoginForm consume：", true, false, true},
      {"InitGlobalUserInfo", "16 LoadLoginForm consume：", true, false, false},
      {"FrameLoadSelectCompany", "18 RunZevoAccountTask consume：", true, false, false},
      {"InitGlobalCompanyInfo", "20 ExecOherProc consume：", true, false, false},
      {"FilterCompanyAuthrz", "23 doSecondDiffer consume：", true, true, false},
      {"FilterUserAuthrz", "24 FilterCompanyAuthrz consume：", true, true, false},
      {"CheckAfterUserRights", "25 FilterUserAuthrz consume：", true, false, false},
      {"InitMainFrame", "28 DoChangeAppIcon consume：", true, false, true},
  };
  for (const Case& c : cases) {
    for (bool withText : {true, false}) {
      SCOPED_TRACE(std::string(c.action) + (withText ? " with text" : " without text"));
      // Without a fresh recorder, the labels and boxes of the previous case would be counted again
      // and its failing action would still fail.
      rec = Recorder();
      rec.failing.insert(c.action);
      if (withText) rec.errors[c.action] = "错误信息";
      EXPECT_FALSE(Run());
      const auto labels = rec.Only("label ");
      // The empty text stands for a stop before any label, which is what the first row expects.
      EXPECT_EQ(labels.empty() ? std::string() : labels.back(), c.lastLabel);
      const auto all = TAppInitFrame::Labels();
      // The logged labels must be an unbroken beginning of the full table. A skipped or swapped
      // label fails here even when the last one is right.
      EXPECT_EQ(labels, std::vector<std::string>(all.begin(), all.begin() + labels.size()));
      const bool boxExpected = withText ? c.boxWithText : c.boxWithoutText;
      const auto boxes = rec.Only("box ");
      EXPECT_EQ(boxes.size(), boxExpected ? 1u : 0u);
      if (boxExpected && withText) EXPECT_EQ(boxes.front(), "错误信息");
      // Only events after the last label are searched, so a splash closed in an earlier group does
      // not count for the failing one.
      const auto tail = rec.Tail();
      const bool closed = std::find(tail.begin(), tail.end(), "close splash") != tail.end();
      // InitMainFrame closes the splash on failure only together with a message.
      const bool closeExpected = c.closesSplash && (withText || std::string(c.action) != "InitMainFrame");
      EXPECT_EQ(closed, closeExpected);
      // When a box is expected it must be the final event, which means the splash is closed before
      // the box and no action follows it.
      EXPECT_EQ(rec.events.back().rfind("box", 0) == 0 || !boxExpected, true);
    }
  }
}

TEST_F(AppInitTest, ForeignProgramAndLanguageShowTheirOwnTexts) {
  rec.failing.insert("ForeignProgramCheck");
  EXPECT_FALSE(Run());
  auto tail = rec.Tail();
  // The tips setting has no default: the box shows its (here empty) text.
  EXPECT_EQ(tail, (std::vector<std::string>{"call ForeignProgramCheck", "close splash", "box "}));
}

TEST_F(AppInitTest, MissingMicroPortalRecordStopsSilentlyForPortalFrames) {
  for (const char* code : {"A01", "A02", "A03"}) {
    SCOPED_TRACE(code);
    rec = Recorder();
    rec.failing.insert("HasMicroPortalInfo");
    brantle::SetFrameAppCode(code);
    // The record is missing in each of these runs, so the stop comes from the frame code together
    // with the missing record.
    EXPECT_FALSE(Run());
    EXPECT_EQ(rec.Only("label ").back(), "2.3 ChangeDBC consume：");
    EXPECT_TRUE(rec.Only("box ").empty());
  }
  brantle::SetFrameAppCode("B01");
  rec = Recorder();
  rec.failing.insert("HasMicroPortalInfo");
  // The counterpart: with another frame code the same missing record doesn't stop start-up.
  EXPECT_TRUE(Run());
  brantle::SetFrameAppCode("");
}

TEST_F(AppInitTest, CustomStageResultOneStopsWithoutMessage) {
  const std::map<int, std::string> lastLabel = {{0, "15 TransCertAndUserConfig consume："},
                                                {1, "16 LoadLoginForm consume："},
                                                {2, "18 RunZevoAccountTask consume："},
                                                {4, "28 DoChangeAppIcon consume："},
                                                {5, "31 ModuleWebReLoadProc consume："}};
  // Stage 3 has no row because the sequencer doesn't ask for it. Each stop leaves as last label
  // the one logged before the stage was run, for example label 16 for stage 1.
  for (const auto& [stage, label] : lastLabel) {
    SCOPED_TRACE(stage);
    rec = Recorder();
    rec.stages[stage] = 1;
    EXPECT_FALSE(Run());
    EXPECT_EQ(rec.Only("label ").back(), label);
    EXPECT_TRUE(rec.Only("box ").empty());
    EXPECT_TRUE(rec.Has("call CreateMainForm"));  // the main window exists from 15.1 on
  }
  rec = Recorder();
  // Answers of 0 and 2 let start-up go on just like the default of -1, so a result other than 1
  // must not be treated as a stop.
  rec.stages[0] = 0;
  rec.stages[1] = 2;
  EXPECT_TRUE(Run());
}

TEST_F(AppInitTest, CheckAppIsRunHandOverIsRecognised) {
  // Being listed as failing makes this action answer true, the value that stops start-up.
  rec.failing.insert("CheckAppIsRun");
  EXPECT_FALSE(Run());
  EXPECT_TRUE(byCheck);
  rec = Recorder();
  // A second run with a different failing action shows that the flag is tied to CheckAppIsRun and
  // is not raised by just any stop.
  rec.failing.insert("LoadSubAppInfo");
  EXPECT_FALSE(Run());
  EXPECT_FALSE(byCheck);
}

TEST_F(AppInitTest, ExceptionGivesInitSystemLogAndFalse) {
  rec.throwIn = "LoadMainDBConnect";
  EXPECT_FALSE(Run());
  // The log line is the last event, so after an exception neither a box nor a splash closing
  // follows. The last label is that of group 12, because group 13 never finished.
  EXPECT_EQ(rec.events.back(), "log [InitSystem]boom in LoadMainDBConnect");
  EXPECT_EQ(rec.Only("label ").back(), "12 InitSubModelParameter consume：");
}

TEST_F(AppInitTest, LoginParamsCarryTheOccasion) {
  std::string seen;
  TInitActions a = rec.Actions();
  // Replaces the recording function for this one action to look at the context it receives. The
  // frame is run directly because the fixture's Run would build an unmodified table.
  a["InitGlobalCompanyInfo"] = [&](TInitContext& ctx) {
    seen = ctx.loginParams;
    return true;
  };
  TAppInitFrame frame;
  EXPECT_TRUE(frame.InitSystem(a, rec.Hooks()));
  EXPECT_EQ(seen, "occasion=InitSystem");
}

TEST(AppInitFrame, TickMark) {
  TAppInitFrame f;
  f.MarkTicks();
  // An upper bound instead of an exact value, since the time between the two calls varies with the
  // machine.
  EXPECT_LT(f.GetElapsedTicks(), 1000u);
  // InitSystem was not run on this frame, so it holds no mutex.
  EXPECT_EQ(f.mutexHandle(), nullptr);
}

}  // namespace
}  // namespace corvell
