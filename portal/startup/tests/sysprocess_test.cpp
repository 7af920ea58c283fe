// The installation's start-up stages over the fake step-list module: stage ranges between
// the marker steps, the step rules, the run-once record and the start-up action.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <map>
#include <sstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "brantle/funcctrl.h"
#include "brantle/records.h"
#include "startup/initactions.h"
#include "startup/sysprocess.h"
#include "startup/sysprocessinf.h"
#include "test_support.h"
#include "win/ini.h"
#include "win/library.h"
#include "win/paths.h"

namespace corvell {
namespace {

namespace fs = std::filesystem;
using startup_test::FreshDir;
using startup_test::ReadFile;
using startup_test::WriteFile;

// What a step's function answers: the controller's return and the text it leaves.
struct TAnswer {
  // A step without a prepared answer succeeds and leaves its parameters as they were.
  int rc = 0;
  std::string reply;  // replaces the parameters when not empty
};

// Runs the manager on step lists from a fake module. A test writes the list as text, and a
// replacement for the function controller notes the calls and gives prepared answers.
class SysProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = FreshDir("sysprocess");
    setenv("STARTUP_FAKE_DIR", dir_.c_str(), 1);
    win::SetInstallDir(dir_.string());
    module_ = win::LoadLibrary(FAKE_SYSPROC_MODULE);
    ASSERT_NE(module_, nullptr) << win::GetLastErrorText();
    auto proc = reinterpret_cast<TGetSysProcessProc>(win::GetProcAddress(module_, "GetSysProcess"));
    live_ = reinterpret_cast<int (*)()>(win::GetProcAddress(module_, "FakeLiveObjects"));
    ASSERT_TRUE(proc && live_);
    // Stands in for the normal source of step lists. The pointer stays null when the module has no
    // list to give, and the name is copied because a string_view need not end in a zero.
    SetSysProcessSource([proc](std::string_view fileName) {
      ISysProcess* list = nullptr;
      proc(&list, std::string(fileName).c_str());
      return list;
    });
    AddMicroPortal();
  }
  void TearDown() override {
    // The order matters: the shared manager may hold a list whose code lives in the module, so it
    // goes first and the module is unloaded last.
    FreeSysProcessMgr();
    SetSysProcessSource({});
    auto& t = brantle::FrameTables();
    // This is a plain pointer into the list cleared on the next line, so it is reset before its
    // record is destroyed.
    t.gsMicroPortalInfo = nullptr;
    t.gsSubAppInfoList.clear();
    t.gsSubInfoIndexs.clear();
    win::SetInstallDir("");
    win::FreeLibrary(module_);
  }

  void AddMicroPortal() {
    auto rec = std::make_unique<brantle::TSubAppInfo>();
    rec->SubAppCode = "MP";
    rec->RootPath = "mp\\";
    rec->MicroPortal = true;
    rec->TagVO.setStringParameter("BaseAppPath", dir_.string());
    auto& t = brantle::FrameTables();
    // The pointer is taken before the record is moved into the list; moving a unique_ptr does not
    // change the object's address.
    t.gsMicroPortalInfo = rec.get();
    t.gsSubInfoIndexs.push_back("MP");
    t.gsSubAppInfoList.push_back(std::move(rec));
  }
  fs::path StepFile() const { return dir_ / "mp" / "SysInitPrcoess.app"; }
  // Steps given as "name" (a marker) or full lines of the fake's format.
  void WriteSteps(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& l : lines) text += l + "\n";
    WriteFile(StepFile(), text);
  }
  // A stage-1 step that can run and has the function `code`.
  static std::string Step(const std::string& name, const std::string& code, const std::string& params = "",
                          const std::string& runMode = "0", const std::string& visible = "1") {
    // Fields in order: name, stage flag, run mode ("1" for run once), function code, parameters,
    // may run, visible, has a function.
    return name + "|1|" + runMode + "|" + code + "|" + params + "|1|" + visible + "|1";
  }

  std::unique_ptr<TSysProcessMgr> Manager() {
    return std::make_unique<TSysProcessMgr>([this](std::string_view code, std::string& params) {
      // Noted before a prepared reply overwrites the parameters, so calls_ shows what the step was
      // given.
      calls_.push_back(std::string(code) + "|" + params);
      const TAnswer a = answers_.count(std::string(code)) ? answers_[std::string(code)] : TAnswer{};
      if (!a.reply.empty()) params = a.reply;
      return a.rc;
    });
  }
  std::vector<std::string> CalledCodes() const {
    std::vector<std::string> codes;
    for (const auto& c : calls_) codes.push_back(c.substr(0, c.find('|')));
    return codes;
  }

  fs::path dir_;
  win::HMODULE module_ = nullptr;
  int (*live_)() = nullptr;
  std::vector<std::string> calls_;
  std::map<std::string, TAnswer> answers_;
};

TEST_F(SysProcessTest, WithoutListEveryStageAnswersMinusOne) {
  {  // no step file: the module is asked for the micro portal's file and gives nothing
    auto m = Manager();
    EXPECT_FALSE(m->Enabled());
    EXPECT_EQ(fs::path(m->FileName()), StepFile());
    for (int s = 0; s <= 5; ++s) EXPECT_EQ(m->ExcProcCustomPoint(s), -1);
    // One line after seven questions to the manager: it asks the module once and remembers that
    // there is no list.
    EXPECT_EQ(ReadFile(dir_ / "calls.txt"), "01021|GetSysProcess|" + StepFile().string() + "\n");
  }
  {  // an empty list
    WriteFile(StepFile(), "");
    EXPECT_FALSE(Manager()->Enabled());
  }
  {  // no micro portal: nothing is asked
    // The step file is valid this time, so the missing micro portal is the sole reason for the
    // manager being off.
    brantle::FrameTables().gsMicroPortalInfo = nullptr;
    fs::remove(dir_ / "calls.txt");
    WriteSteps({Step("A", "F0")});
    auto m = Manager();
    EXPECT_FALSE(m->Enabled());
    EXPECT_EQ(m->ExcProcCustomPoint(0), -1);
    EXPECT_FALSE(fs::exists(dir_ / "calls.txt"));
  }
  EXPECT_TRUE(calls_.empty());
}

TEST_F(SysProcessTest, EachStageRunsTheStepsBetweenItsMarkers) {
  WriteSteps({Step("A", "F0"), "ZevoLogin", Step("B", "F1"), "ZevoGuide", Step("C", "F2"), "ZevoCommanySwitch",
              Step("D", "F3"), "ZevoAuthUpdate", Step("E", "F4"), Step("E2", "F4b"), "ZevoMainForm",
              Step("F", "F5")});
  auto m = Manager();
  ASSERT_TRUE(m->Enabled());
  // Stage s covers the steps between marker s-1 and marker s. Stage 0 starts at the top of the
  // list, stage 4 runs F4 and F4b before ZevoMainForm, and stage 5 takes what follows it.
  const std::vector<std::vector<std::string>> expected = {{"F0"}, {"F1"}, {"F2"}, {"F3"}, {"F4", "F4b"}, {"F5"}};
  for (int s = 0; s <= 5; ++s) {
    calls_.clear();
    EXPECT_EQ(m->ExcProcCustomPoint(s), -1) << s;  // the functions leave no "returncode"
    EXPECT_EQ(CalledCodes(), expected[s]) << "stage " << s;
  }
  calls_.clear();
  // A number past the last stage runs nothing and is not an error.
  EXPECT_EQ(m->ExcProcCustomPoint(6), -1);
  EXPECT_TRUE(calls_.empty());
}

TEST_F(SysProcessTest, MissingLoginMarkerAndMainFormLast) {
  WriteSteps({Step("A", "F0"), Step("B", "F1"), "ZevoGuide", Step("C", "F2"), "ZevoMainForm"});
  auto m = Manager();
  // Without ZevoLogin stage 0 has no end marker and runs nothing. Stage 1 then starts at the top
  // of the list and takes both steps before ZevoGuide.
  EXPECT_EQ(m->ExcProcCustomPoint(0), -1);
  EXPECT_TRUE(calls_.empty());
  EXPECT_EQ(m->ExcProcCustomPoint(1), -1);
  EXPECT_EQ(CalledCodes(), (std::vector<std::string>{"F0", "F1"}));
  calls_.clear();
  // Nothing follows the last marker, so stage 5 is empty.
  EXPECT_EQ(m->ExcProcCustomPoint(5), -1);
  EXPECT_TRUE(calls_.empty());
}

TEST_F(SysProcessTest, StepResultsDecideTheStage) {
  struct Case {
    TAnswer answer;
    int result;
    bool goesOn;
  };
  const std::vector<Case> cases = {
      {{0, "returncode=0;"}, 0, true},
      {{0, "x=1;returncode=1;"}, 1, false},
      {{0, "x=1;"}, -1, true},           // no decision
      {{0, "returncode=2;"}, -1, true},  // no decision
      {{1, "returncode=1;"}, -1, true},  // the controller failed
  };
  // Each case runs twice: first with a second step behind it, to see whether the stage goes on,
  // then alone, to see what the answer itself gives.
  for (const Case& c : cases) {
    WriteSteps({Step("A", "F0"), Step("B", "F1"), "ZevoLogin"});
    answers_ = {{"F0", c.answer}, {"F1", {0, "returncode=0;"}}};
    calls_.clear();
    auto m = Manager();
    const int r = m->ExcProcCustomPoint(0);
    EXPECT_EQ(calls_.size(), c.goesOn ? 2u : 1u) << c.answer.reply;
    // When the stage goes on, F1's 0 becomes its result, even if the first step left -1 as "x=1;"
    // does. A 1 ends the stage at once and is passed on.
    EXPECT_EQ(r, c.goesOn ? 0 : c.result) << c.answer.reply;
    // As the only step the answer is the stage's.
    WriteSteps({Step("A", "F0"), "ZevoLogin"});
    EXPECT_EQ(Manager()->ExcProcCustomPoint(0), c.result) << c.answer.reply;
  }
}

TEST_F(SysProcessTest, SkippedStepsAndStepsWithoutFunction) {
  WriteSteps({
      "A|0|0|F0||1|1|1",  // stage flag not 1
      "B|1|0|F1||0|1|1",  // cannot run
      "C|1|0|F2||1|1|0",  // no function: 0
      "ZevoLogin",
  });
  auto m = Manager();
  // The 0 comes from C, which may run but has no function; A and B are passed over and decide
  // nothing.
  EXPECT_EQ(m->ExcProcCustomPoint(0), 0);
  EXPECT_TRUE(calls_.empty());
}

TEST_F(SysProcessTest, ParametersCarryVisibilityAndAreCut) {
  // Longer than the parameter buffer, so the text must be cut.
  const std::string big(1100, 'p');
  WriteSteps({Step("A", "F0", "a=1", "0", "1"), Step("B", "F1", "b=2", "0", "0"), Step("C", "F2", big), "ZevoLogin"});
  Manager()->ExcProcCustomPoint(0);
  ASSERT_EQ(calls_.size(), 3u);
  EXPECT_EQ(calls_[0], "F0|a=1;visible=True;");
  EXPECT_EQ(calls_[1], "F1|b=2;visible=False;");
  // One place of the buffer is kept for the closing zero. The visibility text is added at the end
  // and so falls behind the cut: only p's are left.
  EXPECT_EQ(calls_[2], "F2|" + big.substr(0, kStepParamsBufferSize - 1));
}

TEST_F(SysProcessTest, RunOnceStepStopsStartUpOnceAndIsSkippedNextTime) {
  WriteSteps({Step("Once", "F0", "", "1"), "ZevoLogin", Step("Always", "F1"), "ZevoGuide"});
  answers_ = {{"F0", {0, "returncode=1;"}}};
  // The step is marked as done although it stops the start-up; without the mark every later start
  // would stop here again.
  EXPECT_EQ(Manager()->ExcProcCustomPoint(0), 1);
  const std::string record = RunOnceRecordFile();
  EXPECT_EQ(fs::path(record), dir_ / "Startup" / "appexc.ini");
  EXPECT_EQ(win::GetPrivateProfileString("Once", "excTag", "", record), "1");
  const std::string when = win::GetPrivateProfileString("Once", "excTime", "", record);
  EXPECT_EQ(when.size(), 19u);
  EXPECT_EQ(when[4], '-');
  // Together with the length of 19, these two positions fit a date and time written down to the
  // second.
  EXPECT_EQ(when[13], ':');
  // The next start: the step is done, the stage goes on.
  calls_.clear();
  // A new manager stands for the next program start and reads the list and the record again.
  auto next = Manager();
  // The skipped step gives no decision, so the stage answers -1 and not the step's earlier 1.
  EXPECT_EQ(next->ExcProcCustomPoint(0), -1);
  EXPECT_TRUE(calls_.empty());
  EXPECT_EQ(next->ExcProcCustomPoint(1), -1);
  EXPECT_EQ(CalledCodes(), std::vector<std::string>{"F1"});
  // Another mark lets the step run again; a step not run once leaves no mark.
  win::WritePrivateProfileString("Once", "excTag", "0", record);
  calls_.clear();
  Manager()->ExcProcCustomPoint(0);
  // Only the mark "1" counts as done; with "0" the step is called again.
  EXPECT_EQ(calls_.size(), 1u);
  EXPECT_TRUE(win::GetPrivateProfileSection("Always", record).empty());
}

TEST_F(SysProcessTest, ControllerFailureGivesMinusOneAndStepListIsGivenBack) {
  WriteSteps({Step("A", "NoSuchFunction"), "ZevoLogin"});
  {
    // The block ends the manager's life before the objects are counted again.
    TSysProcessMgr m;  // the function controller, which knows no such code
    EXPECT_TRUE(m.Enabled());
    EXPECT_EQ(m.ExcProcCustomPoint(0), -1);
    EXPECT_GT(live_(), 0);
  }
  // Back to zero: the manager has returned the list to the module that made it.
  EXPECT_EQ(live_(), 0);
}

TEST_F(SysProcessTest, StepFunctionsRunThroughTheFunctionController) {
  // The micro portal's module "MP02" (the fake) offers the window function "F9".
  brantle::TSubAppInfo* mp = brantle::GetMicroPortalInfo();
  auto m = std::make_unique<brantle::ModuleRec>();
  m->ModuleCode = "MP02";
  m->AppCode = "MP";
  m->DllName = "Func.so";
  // The path has to lie in the micro portal's folder, where the fake library is copied two lines
  // below.
  m->LibraryPath = (dir_ / "mp" / "Func.so").string();
  fs::create_directories(dir_ / "mp");
  fs::copy_file(FAKE_SYSPROC_MODULE, m->LibraryPath.str(), fs::copy_options::overwrite_existing);
  mp->Modules.push_back(std::move(m));
  auto f = std::make_unique<brantle::TFuncConfig>();
  f->CODE = "F9";
  f->APPCODE = "MP";
  // Ties the function to the module record above; both codes must match for the library to be
  // found.
  f->MODULECODE = "MP02";
  f->FUNC_NAME = "StepFunc";
  f->STYPE = "FORM";
  mp->FuncConfigs.push_back(std::move(f));
  // F9 was added after the records were set up, so the lookup table is reset to take it in.
  brantle::ResetFuncConfigHash("MP");

  WriteSteps({Step("Once", "F9", "k=v", "1"), Step("Next", "F9"), "ZevoLogin"});
  // Makes the fake's function leave "returncode=1;", which stops the first start. The file is
  // rewritten before the second start so that "Next" can answer 0.
  WriteFile(dir_ / "control.txt", "StepFunc.reply=returncode=1;\n");
  {
    TSysProcessMgr first;
    EXPECT_EQ(first.ExcProcCustomPoint(0), 1);
  }
  WriteFile(dir_ / "control.txt", "StepFunc.reply=returncode=0;\n");
  {
    TSysProcessMgr next;
    EXPECT_EQ(next.ExcProcCustomPoint(0), 0);
  }
  std::vector<std::string> steps;
  std::istringstream in(ReadFile(dir_ / "calls.txt"));
  for (std::string l; std::getline(in, l);)
    if (l.rfind("01021|StepFunc|", 0) == 0) steps.push_back(l.substr(15));
  ASSERT_EQ(steps.size(), 2u);  // "Once" ran at the first start only
  EXPECT_NE(steps[0].find("k=v;visible=True;"), std::string::npos) << steps[0];
  EXPECT_NE(steps[0].find("funccode=F9"), std::string::npos) << steps[0];
  // The parameters of "Once" must not turn up in the call of the other step.
  EXPECT_EQ(steps[1].find("k=v"), std::string::npos) << steps[1];
  // The table and the module library are let go while the records still exist; tear-down destroys
  // those afterwards.
  brantle::FrameTables().gsAppFuncHash.Clear();
  for (auto& rec : mp->Modules) brantle::FreeModuleLibrary(*rec);
}

TEST_F(SysProcessTest, StartUpActionAsksTheSharedManager) {
  WriteSteps({Step("A", "NoSuchFunction"), "ZevoLogin"});
  TInitActions actions = DefaultInitActions();
  TInitContext ctx;
  ctx.customStage = 0;
  // Preset to a value no stage gives here, so the -1 below shows that the action wrote the result.
  ctx.stageResult = 5;
  // The action answers true even though the stage itself gave -1; the stage's answer travels in
  // the context.
  EXPECT_TRUE(actions.at("ExcProcCustomPoint")(ctx));
  EXPECT_EQ(ctx.stageResult, -1);
  EXPECT_TRUE(GetSysProcessMgr().Enabled());
  EXPECT_EQ(&GetSysProcessMgr(), &GetSysProcessMgr());
}

}  // namespace
}  // namespace corvell
