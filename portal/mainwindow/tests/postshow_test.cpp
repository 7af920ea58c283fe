/*
 * Exercises the main frame's post-show pass, tm_LoadDefaultTimer, against fakes that record each
 * outside call as a string. A test sets inputs on the fakes, runs the handler directly through
 * Pass, then compares two traces: the recorded calls, drained by Take, and the progress labels
 * read back from the log file by TakeLabels. Fields on the frame, such as postStartDone and the
 * occasion counters, show what a later pass will still do. Hooks, debug flag, install directory
 * and host state are shared beyond one test, so they are put back afterwards.
 */
#include <gtest/gtest.h>

#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <utility>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "brantle/frame.h"
#include "brantle/log.h"
#include "hosting/appcontainer.h"
#include "mainwindow/funcexec.h"
#include "mainwindow/mainframe.h"
#include "mainwindow/mainframehooks.h"
#include "menubar/MenuBar.h"
#include "mainwindow/appbanner.h"
#include "postshowfakes.h"
#include "qtapp.h"
#include "win/paths.h"

namespace corvell {
namespace {

using Calls = std::vector<std::string>;

// Order matters twice: full passes are compared with this list as a whole, and the other-frame
// test removes entries by index. The repeated LoadDefaultSubApp entry is intended, since a full
// pass logs that label twice. The empty brackets in the locate label match only when the request
// has already been emptied.
const std::vector<std::string> kLabels = {
    "tm_LoadDefaultTimer Enter.",
    "begin PipkinHelper.LoadAgent.",
    "end PipkinHelper.LoadAgent.",
    "begin PipkinHelper.ChangePipkinStyle.",
    "end PipkinHelper.ChangePipkinStyle.",
    "tm_LoadDefaultTimer  InitMonitor  End .",
    "tm_LoadDefaultTimer  DoExcAppOnStartup(11)  End .",
    "tm_LoadDefaultTimer  TMyThread.Create  End .",
    "tm_LoadDefaultTimer  Const_BaseAppCode  InitMenuModel  End .",
    "tm_LoadDefaultTimer  LoadDefaultSubApp   End .",
    "tm_LoadDefaultTimer  LoadDefaultSubApp   End .",
    "tm_LoadDefaultTimer  DoLocateOperation [] End",
    "tm_LoadDefaultTimer  TrackMessageData   End",
    "tm_LoadDefaultTimer  EnableAutoSearch3rd   End",
    "tm_LoadDefaultTimer  NavigatorChannelBar   End",
    "tm_LoadDefaultTimer  CheckUpgradeOnLogin   End",
    "tm_LoadDefaultTimer  DoExcAppOnStartup(10)   End",
    "tm_LoadDefaultTimer  AppAutoSetCA   End",
    "tm_LoadDefaultTimer  GatherZevoPortalRuningTime   End",
    "tm_LoadDefaultTimer  ForceResetTXMM   End",
    "tm_LoadDefaultTimer  PhoneVerify   End",
    "tm_LoadDefaultTimer  RunEvents   End",
    "tm_LoadDefaultTimer  GatherZevoPortalInstallInfo   End",
    "tm_LoadDefaultTimer  GatherCustomJSNoUsedFuncodes   End",
    "tm_LoadDefaultTimer  TrackDecryptAppCfg   End",
    "tm_LoadDefaultTimer End.",
};

class PostShowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::EnsureQApplication(); }

  void SetUp() override {
    wasDebug_ = brantle::IsDebug();
    brantle::SetDebug(true);
    fakes.Install();
    f = std::make_unique<Tfrm_MainFrame>();
    // The log lines of this test go to a folder of its own (tests run side by side).
    char dir[] = "/tmp/postshow_test.XXXXXX";
    // mkdtemp rewrites the template in place, so dir has to be a writable array. If it fails, the
    // assertion leaves SetUp with logDir_ still empty, and TearDown then skips the removal.
    ASSERT_NE(mkdtemp(dir), nullptr);
    logDir_ = dir;
    brantle::FreeZevoLog();
    win::SetInstallDir(logDir_);
  }

  void TearDown() override {
    // The frame goes first, while the fakes are still hooked in, so nothing its destructor calls
    // can meet hooks that were already reset.
    f.reset();
    brantle::FreeZevoLog();
    win::SetInstallDir("");
    std::error_code ec;
    if (!logDir_.empty()) std::filesystem::remove_all(logDir_, ec);
    ResetMainFrameHooks();
    ResetFuncExecHooks();
    brantle::SetDebug(wasDebug_);
  }

  // The post-show labels written since the last look, in order.
  std::vector<std::string> TakeLabels() {
    // Reading starts at logStart_ and ends by moving it to the end of the file, so a second call
    // returns only what was logged in between.
    brantle::FreeZevoLog();
    std::ifstream in(brantle::ZevoLog().CurrentFileName(), std::ios::binary);
    in.seekg(logStart_);
    std::vector<std::string> labels;
    std::string line;
    while (std::getline(in, line)) {
      for (const std::string& label : kLabels) {
        // Labels are matched as line endings, which ignores whatever the logger puts in front. The
        // length test comes first because the unsigned subtraction would wrap on a shorter line
        // and compare would throw.
        if (line.size() >= label.size() && line.compare(line.size() - label.size(), label.size(), label) == 0) {
          labels.push_back(label);
          // Without the break, one LoadDefaultSubApp line would match both equal entries and be
          // counted twice.
          break;
        }
      }
    }
    // getline stops by setting the fail bit; unless it is cleared, tellg returns -1 and the next
    // read would start from a bad offset.
    in.clear();
    in.seekg(0, std::ios::end);
    logStart_ = in.tellg();
    return labels;
  }

  // Returns the text after logStart_ without advancing it, so a test that has not called
  // TakeLabels gets the whole file.
  std::string LogText() {
    brantle::FreeZevoLog();
    std::ifstream in(brantle::ZevoLog().CurrentFileName(), std::ios::binary);
    in.seekg(logStart_);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  // A pass as the timer runs it (an escaping exception stops at the handler's guard).
  void Pass() {
    Tfrm_MainFrame::RunHandler("tm_LoadDefaultTimer", [this] { f->tm_LoadDefaultTimer(); });
  }

  // Leaves the recorded list empty, so each result covers only the calls since the previous Take.
  Calls Take() { return std::exchange(fakes.calls, {}); }

  testing::TPostShowFakes fakes;
  std::unique_ptr<Tfrm_MainFrame> f;
  std::streamoff logStart_ = 0;
  std::string logDir_;
  bool wasDebug_ = false;
};

bool Has(const Calls& calls, const std::string& call) {
  return std::find(calls.begin(), calls.end(), call) != calls.end();
}
int Count(const Calls& calls, const std::string& call) {
  return static_cast<int>(std::count(calls.begin(), calls.end(), call));
}

TEST_F(PostShowTest, FirstPassRunsEveryStepAndLaterPassesSkipTheStartupPrograms) {
  fakes.firstArg = "OpenInZevoMode=1;AppCode=02";
  // Started only so that the pass can be seen to stop it; the handler itself is called directly by
  // Pass.
  f->tm_LoadDefault->start();
  Pass();
  EXPECT_FALSE(f->tm_LoadDefault->isActive());
  EXPECT_EQ(TakeLabels(), kLabels);
  // Startup 11 falls between "busy on" and "busy off", while startup 10 and the plug-ins come
  // after the window is released.
  EXPECT_EQ(Take(), (Calls{"busy on", "handle", "startup 11", "base app", "default 05", "exec 02 ", "busy off",
                           "upgrade", "startup 10", "plugins", "ca", "txmm", "phone", "install info", "decrypt"}));
  EXPECT_EQ(f->postStartDone, 1);
  EXPECT_TRUE(f->isEnabled());
  EXPECT_EQ(f->fields.occasion10, 0);
  EXPECT_EQ(f->fields.occasion11, 0);
  EXPECT_EQ(f->fields.lastCommandLine, "OpenInZevoMode=1;AppCode=02");
  EXPECT_TRUE(f->tmrcheckSvrTime->isActive());
  EXPECT_TRUE(f->tmrAsync->isActive());

  // After a re-initialisation: the same command line is not applied again, the pending
  // locate request is, and no start-up programs or plug-ins run.
  f->SetPostStartDone(false);
  f->SetInParam("Appcode=03");
  Pass();
  EXPECT_EQ(TakeLabels(), kLabels);  // the locate label shows the emptied request
  const Calls second = Take();
  // Compared with the first pass, "startup 11", "startup 10" and "plugins" are gone, and "exec 03
  // " from the pending request stands where "exec 02 " was.
  EXPECT_EQ(second, (Calls{"busy on", "handle", "base app", "default 05", "exec 03 ", "busy off", "upgrade", "ca",
                           "txmm", "phone", "install info", "decrypt"}));
  EXPECT_TRUE(f->inParam.empty());
  EXPECT_EQ(f->postStartDone, 1);

  // A new first argument is applied once more.
  fakes.firstArg = "OpenInZevoMode=1;AppCode=04";
  // postStartDone is still 1 here, so a changed first argument is applied even without a
  // re-initialisation.
  Pass();
  EXPECT_TRUE(Has(Take(), "exec 04 "));
  EXPECT_EQ(f->fields.lastCommandLine, "OpenInZevoMode=1;AppCode=04");
}

TEST_F(PostShowTest, FrameAndInstalledSubAppsChooseSteps) {
  // Another frame: no sprite style; no default sub-application; "M7" keeps the clock check off.
  fakes.frameCode = "A05";
  fakes.defaultCode.clear();
  fakes.installed = {"M7"};
  Pass();
  std::vector<std::string> expected = kLabels;
  // Indexes 3 and 4 are the begin and end labels of ChangePipkinStyle; the two LoadDefaultSubApp
  // labels stay although no default code is set.
  expected.erase(expected.begin() + 3, expected.begin() + 5);
  EXPECT_EQ(TakeLabels(), expected);
  const Calls calls = Take();
  EXPECT_FALSE(Has(calls, "default "));
  EXPECT_FALSE(f->tmrcheckSvrTime->isActive());
  EXPECT_EQ(f->postStartDone, 1);
}

TEST_F(PostShowTest, AutoSearch3rdFailureEndsThePassWithTheWindowRestored) {
  // The search runs when enable is "1" and alreadyRun is "0"; it ends the pass when it runs and
  // result is not 0, so both 1 and -1 count as failure.
  struct Case {
    const char* name;
    std::string enable, alreadyRun;
    int result;
    std::string buffer;
    bool runs, ends;
    Calls shown;
  };
  const std::vector<Case> cases = {
      {"failure with message", "1", "0", 1, "ResultMsgStr=搜索失败;", true, true, {"info 搜索失败"}},
      {"failure without message", "1", "0", -1, "", true, true, {}},
      {"success", "1", "0", 0, "", true, false, {}},
      {"already run", "1", "1", 1, "", false, false, {}},
      {"not enabled", "0", "0", 1, "", false, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fakes.autoSearch3rd = c.enable;
    fakes.isRunAutoSearch3rd = c.alreadyRun;
    fakes.funcExResult = c.result;
    fakes.funcExBuffer = c.buffer;
    // All cases share one frame, so the flag left at 1 by a completed pass is cleared before the
    // next.
    f->SetPostStartDone(false);
    Pass();
    const Calls calls = Take();
    const std::vector<std::string> labels = TakeLabels();
    EXPECT_EQ(Count(calls, "funcex 01014-01-03"), c.runs ? 1 : 0);
    for (const std::string& msg : c.shown) EXPECT_TRUE(Has(calls, msg));
    // The already-run mark is written only after a success, so a failed search remains due on the
    // next pass.
    EXPECT_EQ(Has(calls, "set AppInfo IsRunAutoSearch3rdProgram=1"), c.runs && !c.ends);
    EXPECT_TRUE(f->isEnabled());
    EXPECT_TRUE(Has(calls, "busy off"));
    if (c.ends) {
      EXPECT_EQ(f->postStartDone, 0);
      EXPECT_FALSE(Has(calls, "upgrade"));
      EXPECT_FALSE(Has(calls, "decrypt"));
      EXPECT_EQ(std::count(labels.begin(), labels.end(), "tm_LoadDefaultTimer  CheckUpgradeOnLogin   End"), 0);
      // The search's own label is missing too, because the pass ends before writing it.
      EXPECT_EQ(labels.back(), "tm_LoadDefaultTimer  TrackMessageData   End");
    } else {
      EXPECT_EQ(f->postStartDone, 1);
      EXPECT_EQ(labels.back(), "tm_LoadDefaultTimer End.");
    }
  }
}

TEST_F(PostShowTest, AFailingStepInTheGuardedRangeRestoresTheWindow) {
  fakes.baseAppThrows = true;
  // The banner or its bar may be absent, so every check on the bar is conditional.
  TMenuBar* bar = f->GetAppBanner() ? f->GetAppBanner()->GetNavigatorChannelBar() : nullptr;
  Pass();
  const Calls calls = Take();
  EXPECT_TRUE(Has(calls, "busy off"));
  EXPECT_FALSE(Has(calls, "upgrade"));
  EXPECT_TRUE(f->isEnabled());
  if (bar) EXPECT_TRUE(bar->Enabled());
  EXPECT_EQ(f->postStartDone, 0);
  // Occasion 11 ran before the failure and is not run again; occasion 10 is still due.
  EXPECT_EQ(f->fields.occasion11, 0);
  EXPECT_EQ(f->fields.occasion10, 1);

  // With menus disabled the channel bar stays disabled.
  if (bar) {
    f->SetMenusEnabled(false);
    // baseAppThrows is still set, so this pass fails at the same step; the window is enabled
    // again, but the bar follows the menu setting.
    Pass();
    EXPECT_TRUE(f->isEnabled());
    EXPECT_FALSE(bar->Enabled());
  }
}

TEST_F(PostShowTest, CooperativeModeWithoutTheFunctionEndsTheProgram) {
  fakes.cooperative = true;
  // The close request reaches the close sequence, which stops at once while closing is off.
  HostState().gsMainCloseEnabled = false;
  f->show();
  Pass();
  // Restored before the checks, since HostState outlives this test.
  HostState().gsMainCloseEnabled = true;
  const Calls calls = Take();
  EXPECT_NE(LogText().find("FormCloseQuery 0"), std::string::npos);
  // The fake only records the termination, so the test can go on to check that the base
  // application step was never reached and the busy state was still lifted.
  EXPECT_TRUE(Has(calls, "terminate"));
  EXPECT_FALSE(Has(calls, "base app"));
  EXPECT_TRUE(Has(calls, "busy off"));
  EXPECT_TRUE(f->isEnabled());
  EXPECT_EQ(f->postStartDone, 0);
  f->hide();
}

}  // namespace
}  // namespace corvell
