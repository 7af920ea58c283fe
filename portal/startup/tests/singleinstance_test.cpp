/*
 * Tests the single-instance check at three levels: the mutex name composed from settings files,
 * the decision whether to close other instances, and real portals meeting each other. The decision
 * runs against recorded effects, so no process or window is touched and the order of actions can
 * be compared. For the last level, copies of a probe program are started in temporary
 * installations and report each event as a line of output, which the tests wait for and compare.
 * The children inherit the runtime folder of the test, so they share the named objects and the
 * memory block with each other and with the test process.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../../../platform/tests/child.h"
#include "brantle/frame.h"
#include "si_support.h"
#include "startup/paramstr.h"
#include "startup/sharemem.h"
#include "startup/singleinstance.h"
#include "test_support.h"
#include "win/paths.h"
#include "win/process.h"

namespace {

namespace fs = std::filesystem;
using corvell::TOtherProcess;
using corvell::TSingleInstanceEnv;
using startup_test::WriteFile;

// ---- the mutex name ----

class MutexNameTest : public si_test::IsolatedTest {};

// Writes both settings files anew for each case and asks for the name with version 2 and frame
// A01. The name is the frame code followed either by the folder, without a version, or by an
// identifier and the version, as in "A01{MY-APP}2".
TEST_F(MutexNameTest, ComposedFromTheSettings) {
  const fs::path inst = Dir("my.inst");
  win::SetInstallDir(inst.string());
  std::string folderWithoutDots;
  // Dots are dropped from the folder in the name; the installation is called "my.inst" so that at
  // least one has to go.
  for (char c : Folder(inst))
    if (c != '.') folderWithoutDots += c;
  // The identifier used when neither the folder nor an AppNo applies, for instance for "2" with an
  // empty AppNo.
  const std::string dflt = "{3A415AA9-54F5-4333-91DB-82284E9B3194}";
  struct Case {
    const char* sys;     // [individuation] MutexByPath of SysConfig.ini
    const char* stat;    // [StaticInfo] MutexByPath of ZevoStatic.cfg
    const char* appNo;   // [StaticInfo] AppNo
    std::string expected;
  };
  const Case cases[] = {
      {"", "", "", "A01" + dflt + "2"},
      {"1", "", "", "A01" + folderWithoutDots},
      {"", "1", "", "A01" + folderWithoutDots},
      {"0", "1", "", "A01" + dflt + "2"},  // the system setting wins when not empty
      {"2", "", "{MY-APP}", "A01{MY-APP}2"},
      {"", "2", "{MY-APP}", "A01{MY-APP}2"},
      {"2", "", "", "A01" + dflt + "2"},
      {"3", "", "{MY-APP}", "A01" + dflt + "2"},  // AppNo counts only for "2"
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.sys) + "/" + c.stat + "/" + c.appNo);
    WriteFile(inst / "SysConfig.ini", std::string("[individuation]\nMutexByPath=") + c.sys + "\n");
    WriteFile(inst / "AppComs/Main/ZevoStatic.cfg",
              std::string("[StaticInfo]\nMutexByPath=") + c.stat + "\nAppNo=" + c.appNo + "\n");
    EXPECT_EQ(corvell::SingleInstanceMutexName(2, "A01"), c.expected);
  }
  EXPECT_EQ(folderWithoutDots.find('.'), std::string::npos);
}

// ---- CloseOtherInstance with recorded effects ----

struct Effects {
  // Actions in the order they were taken, as short texts such as "kill 11".
  std::vector<std::string> events;
  std::vector<TOtherProcess> others;
  bool answer = true;
  // The callbacks keep a pointer to this object, so it must outlive the returned environment and
  // stay where it is.
  TSingleInstanceEnv Env() {
    TSingleInstanceEnv e;
    e.listOthers = [this] { return others; };
    e.terminateProcess = [this](win::DWORD pid) {
      events.push_back("kill " + std::to_string(pid));
      return true;
    };
    // Just 77 and 88 count as live windows; a case uses another number, such as 99, for a handle
    // whose window is gone.
    e.isWindow = [](win::HWND h) { return h == 77 || h == 88; };
    e.mainFrameWindowExists = [] { return true; };
    e.activateWindow = [this](win::HWND h) {
      events.push_back("activate " + std::to_string(h));
      return true;
    };
    e.closeWindow = [this](win::HWND h) { events.push_back("close " + std::to_string(h)); };
    e.sendCopyData = [this](win::HWND h, int n, const std::string& t, win::DWORD) {
      events.push_back("copydata " + std::to_string(h) + " " + std::to_string(n) + " " + t);
    };
    e.confirm = [this](const std::string& q) {
      events.push_back("ask " + q);
      return answer;
    };
    e.closeHostHandleForm = [this] { events.push_back("close host"); };
    e.closeSplash = [] {};
    // Splash and log calls leave no event, so the expected lists hold only questions and actions
    // on others.
    e.log = [](const std::string&) {};
    return e;
  }
};

class CloseOtherTest : public si_test::IsolatedTest {
 protected:
  void SetUp() override {
    IsolatedTest::SetUp();
    win::SetInstallDir(Dir("inst").string());
    brantle::SetFrameAppCode("A01");
  }
};

// Each case gives the silence of this start, the other processes' command lines and the answer to
// a question, and expects the result, the continue flag and the exact order of actions.
TEST_F(CloseOtherTest, Table) {
  // Whether the other process runs the same program matters when both are silent: the same program
  // is left alone and the result is false, a different one is killed without a question.
  const std::string self = win::ProgramPath();
  const std::string other = "/elsewhere/Corvell";
  const std::string q1 = std::string("ask ") + corvell::kCloseClientQuestion;
  const std::string q2 = std::string("ask ") + corvell::kCloseSilentToolQuestion;
  struct Case {
    const char* name;
    bool selfSilent;
    std::vector<TOtherProcess> others;
    bool answer;
    bool result;
    bool needContinue;
    std::vector<std::string> events;
  };
  // A question comes up only if exactly one side is silent, and for a silent other only if its
  // host window exists: handle 99 leads straight to "kill 11". With two silent tools the one
  // answer covers both, and each window is closed before its process is killed. A refusal ends the
  // loop, closes this start's host form and is the one outcome that clears the continue flag.
  const Case cases[] = {
      {"no other process", false, {}, true, true, true, {}},
      {"neither silent", false, {{11, self + " FrameCode=A01"}}, true, false, true, {}},
      {"both silent, same program", true, {{11, self + " FrameCode=A01;silence=1"}}, true, false, true, {}},
      {"both silent, other program", true, {{11, other + " FrameCode=A01;silence=1"}}, true, true, true, {"kill 11"}},
      {"this silent, confirmed", true, {{11, self + " FrameCode=A01"}}, true, true, true, {q1, "kill 11"}},
      {"this silent, refused", true, {{11, self + " FrameCode=A01"}}, false, false, false, {q1, "close host"}},
      {"other silent, confirmed", false, {{11, self + " FrameCode=A01;silence=1;apphandle=77"}}, true, true, true,
       {q2, "close 77", "kill 11"}},
      {"other silent, refused", false, {{11, self + " FrameCode=A01;silence=1;apphandle=77"}}, false, false, false,
       {q2, "close host"}},
      {"other silent without a window", false, {{11, self + " FrameCode=A01;silence=1;apphandle=99"}}, false, true,
       true, {"kill 11"}},
      {"two silent tools: asked once", false,
       {{11, self + " silence=1;apphandle=77"}, {12, self + " silence=1;apphandle=88"}},
       true, true, true, {q2, "close 77", "kill 11", "close 88", "kill 12"}},
      {"refusal stops the loop", true, {{11, self + " FrameCode=A01"}, {12, other + " silence=1"}}, false, false,
       false, {q1, "close host"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // This start's own silence is read from the main frame's data, not from a command line.
    brantle::GetMainFrameDataVO().setStringParameter("DLCS_silence", c.selfSilent ? "1" : "0");
    Effects fx;
    fx.others = c.others;
    fx.answer = c.answer;
    // Starts as the opposite of the expected value, so a call that leaves the flag untouched
    // fails.
    bool needContinue = !c.needContinue;
    EXPECT_EQ(corvell::CloseOtherInstance(needContinue, fx.Env()), c.result);
    EXPECT_EQ(needContinue, c.needContinue);
    EXPECT_EQ(fx.events, c.events);
  }
}

TEST_F(CloseOtherTest, TheEntrysHostWindowComesBeforeTheCommandLines) {
  // Both 88 from the entry and 77 from the command line are live windows here, so the events show
  // which one is preferred: only 88 is closed.
  corvell::GetZevoShareMemory().SetZevoShareMapParam("DLCS_apphandle", "88");
  Effects fx;
  fx.others = {{11, win::ProgramPath() + " silence=1;apphandle=77"}};
  bool needContinue = false;
  EXPECT_TRUE(corvell::CloseOtherInstance(needContinue, fx.Env()));
  EXPECT_EQ(fx.events, (std::vector<std::string>{std::string("ask ") + corvell::kCloseSilentToolQuestion, "close 88",
                                                 "kill 11"}));
}

// ---- several portals: instances of the probe program in temporary installations ----

class PortalsTest : public si_test::IsolatedTest {
 protected:
  void SetUp() override {
    IsolatedTest::SetUp();
    // The process id in the program name keeps the probes of test runs going on at the same time
    // apart.
    probeName_ = "SiProbe" + std::to_string(::getpid());
  }
  void TearDown() override {
    // Must precede the base tear-down, which expects no objects left in the runtime folder and
    // then removes the whole root; running probes would still hold theirs.
    children_.clear();  // killed and reaped
    IsolatedTest::TearDown();
  }
  // A fresh installation with a copy of the probe.
  fs::path Install(const std::string& name) {
    const fs::path dir = Dir(name);
    // Each installation gets its own copy, so the program path of a probe lies in the folder it
    // belongs to.
    fs::copy_file(SI_PROBE, dir / probeName_, fs::copy_options::overwrite_existing);
    return dir;
  }
  // Starts a probe with one argument as its parameter text. Settings travel through this process's
  // environment, which the child inherits. The reference stays valid while more children are
  // added, since the vector holds pointers, but ends with children_.clear().
  platform_test::Child& Start(const fs::path& inst, const std::string& arg,
                              const std::map<std::string, std::string>& env = {}) {
    const char* names[] = {"SI_WINDOW", "SI_CONFIRM", "SI_USER", "SI_PWD", "SI_NSRSBH", "SI_INNERVER",
                           "SI_WRITE_NAMES", "SI_GO"};
    // Clears settings inherited from outside, so a probe sees just those in `env`; SI_INSTALL is
    // not in the list because each start overwrites it.
    for (const char* n : names) ::unsetenv(n);
    ::setenv("SI_INSTALL", inst.c_str(), 1);
    for (const auto& [k, v] : env) ::setenv(k.c_str(), v.c_str(), 1);
    children_.push_back(std::make_unique<platform_test::Child>(std::vector<std::string>{(inst / probeName_).string(), arg}));
    // Cleared again once the child has its copy, so nothing stays set in the test process.
    for (const char* n : names) ::unsetenv(n);
    return *children_.back();
  }
  // Lines up to and including the first that begins with `prefix` ("" when it does not come).
  static std::string WaitFor(platform_test::Child& c, const std::string& prefix, std::vector<std::string>* seen = nullptr,
                             int timeoutMs = 10000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
      const std::string line = c.ReadLine(200);
      // An empty line is taken as "nothing yet", so a child that has already ended is noticed only
      // when the deadline passes.
      if (line.empty()) continue;
      // Recorded before the comparison, so the matching line is in `seen` too.
      if (seen) seen->push_back(line);
      if (line.rfind(prefix, 0) == 0) return line;
    }
    return {};
  }
  // A first instance that is up.
  platform_test::Child& Running(const fs::path& inst, const std::string& arg, bool window,
                                std::map<std::string, std::string> env = {}) {
    // The `window` argument overrides any SI_WINDOW passed in `env`.
    env["SI_WINDOW"] = window ? "1" : "0";
    platform_test::Child& c = Start(inst, arg, env);
    EXPECT_EQ(WaitFor(c, "checked "), "checked go");
    // The probe prints "ready" after writing its entry, so callers may read the shared block from
    // here on.
    EXPECT_EQ(WaitFor(c, "ready"), "ready");
    return c;
  }
  // Starts a second instance and answers how its check ended ("go" or "stop"), with its lines.
  std::string Second(const fs::path& inst, const std::string& arg, std::vector<std::string>* lines = nullptr,
                     std::map<std::string, std::string> env = {}) {
    platform_test::Child& c = Start(inst, arg, env);
    const std::string line = WaitFor(c, "checked ", lines);
    // A stopped probe exits with 1 by itself. One that goes on keeps running and stays in
    // children_, where it can meet later starts of the same test.
    if (line == "checked stop") {
      EXPECT_EQ(c.Wait(5000), 1);
    }
    // "checked " has 8 characters, so "checked stop" becomes "stop"; "none" means no verdict came
    // in time.
    return line.empty() ? "none" : line.substr(8);
  }
  static bool Has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  // The rest of a child's lines once its input is closed and it ended.
  static std::vector<std::string> Finish(platform_test::Child& c) {
    // Closed input is the probe's signal to leave its message loop and shut down in order.
    c.CloseInput();
    std::vector<std::string> out;
    while (true) {
      const std::string line = c.ReadLine(5000);
      if (line.empty()) break;
      out.push_back(line);
      // "end" is the last line a probe prints; stopping here saves waiting for the read to time
      // out.
      if (line == "end") break;
    }
    c.Wait(5000);
    return out;
  }
  static std::vector<std::string> Without(const std::vector<std::string>& lines, const std::string& prefix) {
    std::vector<std::string> out;
    for (const auto& l : lines)
      if (l.rfind(prefix, 0) != 0) out.push_back(l);
    return out;
  }

  std::string probeName_;
  std::vector<std::unique_ptr<platform_test::Child>> children_;
};

TEST_F(PortalsTest, SecondStartActivatesTheRunningPortalAndHandsOverWhenAsked) {
  const fs::path inst = Install("inst");
  // One portal serves all the cases, and its events gather in its output until the end. Three
  // starts with two hand-overs make five expected events: activate, activate, copydata, activate,
  // copydata.
  platform_test::Child& first = Running(inst, "FrameCode=A01", true);
  struct Case {
    std::string arg;
    bool handOver;
  };
  const Case cases[] = {{"FrameCode=A01;x=1", false},
                        {"FrameCode=A01;SyncSvr=1", true},
                        {"FrameCode=A01;SyncQelvar=1", true}};
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arg);
    std::vector<std::string> lines;
    platform_test::Child& second = Start(inst, c.arg);
    EXPECT_EQ(WaitFor(second, "checked ", &lines), "checked stop");
    // Needed for the expected text below: the second start hands over its own parameters with
    // killProcess set to its process id, which differs on every run.
    const pid_t pid = second.Pid();
    EXPECT_EQ(second.Wait(5000), 1);
    EXPECT_TRUE(Has(lines, "log 未发现当前环境中存在门户残留进程."));
    EXPECT_EQ(Has(lines, "log CheckAppIsRun: SendCopyDataMsgStr"), c.handOver);
    expected.push_back("activate");
    if (c.handOver)
      expected.push_back("copydata 3030 " + corvell::SetParamValue(c.arg, "killProcess", std::to_string(pid)));
  }
  std::vector<std::string> got = Without(Finish(first), "log ");
  // "end" belongs to the probe's shutdown and is no effect of the second starts.
  got.erase(std::remove(got.begin(), got.end(), "end"), got.end());
  EXPECT_EQ(got, expected);
}

TEST_F(PortalsTest, CheckAppRunLetsTheSecondStartGoOn) {
  const fs::path inst = Install("inst");
  Running(inst, "FrameCode=A01", true);
  // This probe stays up as well, so the next start finds two portals and still has to stop.
  EXPECT_EQ(Second(inst, "FrameCode=A01;CHKAPPRUN=1"), "go");
  EXPECT_EQ(Second(inst, "FrameCode=A01;CHKAPPRUN=0"), "stop");
}

TEST_F(PortalsTest, TwoFramesOfOneInstallationRunSideBySideAsPartners) {
  const fs::path inst = Install("inst");
  Running(inst, "FrameCode=A01", true, {{"SI_USER", "op1"}, {"SI_PWD", "enc1"}, {"SI_NSRSBH", "9111"}});
  Running(inst, "FrameCode=A02", true, {{"SI_USER", "op2"}, {"SI_PWD", "enc2"}});
  // With the same folder and a matching frame code the test process computes the same keys as the
  // probes and reads their entries directly.
  win::SetInstallDir(inst.string());
  EXPECT_NE(corvell::SingleInstanceMutexName(0, "A01"), corvell::SingleInstanceMutexName(0, "A02"));
  std::string entry;
  brantle::SetFrameAppCode("A02");
  corvell::GetZevoShareMemory().GetPartnerEntry(entry);
  EXPECT_EQ(corvell::ReadParamValue(entry, "user"), "op1");
  EXPECT_EQ(corvell::ReadParamValue(entry, "password"), "enc1");
  EXPECT_EQ(corvell::ReadParamValue(entry, "nsrsbh"), "9111");
  brantle::SetFrameAppCode("A01");
  corvell::GetZevoShareMemory().GetPartnerEntry(entry);
  EXPECT_EQ(corvell::ReadParamValue(entry, "user"), "op2");
  EXPECT_NE(corvell::GetZevoShareMemory().GetMainAppHandle(), 0u);
  // Each frame's own second start stops.
  EXPECT_EQ(Second(inst, "FrameCode=A02"), "stop");
}

TEST_F(PortalsTest, MutexByPathDecidesWhetherCopiesInTwoFoldersMeet) {
  struct Case {
    const char* sys;
    const char* stat;
    bool independent;
  };
  // The copies are independent exactly when the folder is part of the mutex name. "2" has no AppNo
  // here and falls back to the common identifier, and a system setting of "0" overrides the "1" in
  // the static file.
  const Case cases[] = {{"1", "", true}, {"", "1", true}, {"", "", false}, {"2", "", false}, {"0", "1", false}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.sys) + "/" + c.stat);
    // Fresh folders for each case, so no program or settings file carries over.
    const fs::path a = Install("a" + std::to_string(n));
    const fs::path b = Install("b" + std::to_string(n));
    ++n;
    for (const fs::path& dir : {a, b}) {
      WriteFile(dir / "SysConfig.ini", std::string("[individuation]\nMutexByPath=") + c.sys + "\n");
      WriteFile(dir / "AppComs/Main/ZevoStatic.cfg", std::string("[StaticInfo]\nMutexByPath=") + c.stat + "\n");
    }
    platform_test::Child& first = Running(a, "FrameCode=A01", true);
    EXPECT_EQ(Second(b, "FrameCode=A01"), c.independent ? "go" : "stop");
    // The portals of this case must be gone before the next one: where the name does not depend on
    // the folder, they would stop the next first start too.
    children_.clear();
    (void)first;
  }
}

TEST_F(PortalsTest, StalePortalWithoutMainWindowIsKilled) {
  const fs::path inst = Install("inst");
  // Without a window this probe still holds the mutex, which is how a hung leftover looks to the
  // next start.
  platform_test::Child& first = Running(inst, "FrameCode=A01", false);
  const pid_t firstPid = first.Pid();
  std::vector<std::string> lines;
  EXPECT_EQ(Second(inst, "FrameCode=A01", &lines), "go");
  // Wait reports death by a signal as the negative signal number, so this shows that the probe was
  // killed and did not exit by itself.
  EXPECT_EQ(first.Wait(5000), -SIGKILL);
  EXPECT_TRUE(Has(lines, "log 发现可疑残留进程,开始查找门户残留进程列表.."));
  EXPECT_TRUE(Has(lines, "log 开始 结束门户进程中存在残留进程 PID:[" + std::to_string(firstPid) + "]"));
  EXPECT_TRUE(Has(lines, "log 发现门户进程中存在残留进程,且已全部结束"));
}

TEST_F(PortalsTest, EntryOfADeadPortalIsCleared) {
  const fs::path inst = Install("inst");
  platform_test::Child& first = Running(inst, "FrameCode=A01", true, {{"SI_USER", "gone"}});
  // Another portal (the test) keeps the block while the first one dies.
  win::SetInstallDir(inst.string());
  brantle::SetFrameAppCode("A01");
  EXPECT_NE(corvell::GetZevoShareMemory().GetMainAppHandle(), 0u);
  // A killed process cannot clear its entry, so the window handles of the dead portal stay in the
  // block for the next start to find.
  first.Kill();
  std::vector<std::string> lines;
  EXPECT_EQ(Second(inst, "FrameCode=A01", &lines, {{"SI_USER", "new"}}), "go");
  // The new portal writes its entry after its check: read the block once it is up.
  EXPECT_EQ(WaitFor(*children_.back(), "ready", &lines), "ready");
  EXPECT_TRUE(Has(lines, "log ZevoShareMemory.ClearCurMapParam"));
  EXPECT_TRUE(Has(lines, "log CheckAppIsRun Result:False"));
  std::string user;
  // Reads the entry of A01, which the dead portal had filled with "gone".
  corvell::GetZevoShareMemory().GetZevoShareMapParam("User", user);
  EXPECT_EQ(user, "new");
}

TEST_F(PortalsTest, TheHostWindowOfTheCommandLineIsStored) {
  const fs::path inst = Install("inst");
  std::vector<std::string> lines;
  // Uses Start directly: Running would read the log lines of the check without handing them back.
  platform_test::Child& c = Start(inst, "FrameCode=A01;apphandle=4711");
  EXPECT_EQ(WaitFor(c, "ready", &lines), "ready");
  EXPECT_TRUE(Has(lines, "log ZevoShareMemory.SetZevoShareMapParam:4711"));
  EXPECT_TRUE(Has(lines, "log ZevoShareMemory.GetZevoShareMapParam(CONST_DATAVO_APPHANDLE):4711"));
}

// Both probes have the same folder and frame code, so they change one and the same entry. A change
// that is not locked from reading to writing would overwrite names the other process has just
// added.
TEST_F(PortalsTest, TwoProcessesWritingAtOnceLoseNothing) {
  const fs::path inst = Install("inst");
  const fs::path go = root_ / "go";
  // The test holds the block open, so it outlives the writers.
  win::SetInstallDir(inst.string());
  brantle::SetFrameAppCode("A01");
  corvell::GetZevoShareMemory();
  platform_test::Child& p = Start(inst, "FrameCode=A01", {{"SI_WRITE_NAMES", "p:200"}, {"SI_GO", go.string()}});
  platform_test::Child& q = Start(inst, "FrameCode=A01", {{"SI_WRITE_NAMES", "q:200"}, {"SI_GO", go.string()}});
  // Gives both probes time to reach their wait for the file, so its creation releases them almost
  // together and their writes overlap.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  WriteFile(go, "");
  EXPECT_EQ(p.Wait(20000), 0);
  EXPECT_EQ(q.Wait(20000), 0);
  std::string entry;
  corvell::GetZevoShareMemory().GetOwnEntry(entry);
  // 200 names from each writer under different prefixes; the exact count also rules out stray
  // names.
  EXPECT_EQ(corvell::GetParamCount(entry), 400);
  for (int i = 0; i < 200; ++i) {
    EXPECT_EQ(corvell::ReadParamValue(entry, "p" + std::to_string(i)), std::to_string(i));
    EXPECT_EQ(corvell::ReadParamValue(entry, "q" + std::to_string(i)), std::to_string(i));
  }
}

}  // namespace
