// The main window's end of its helper processes over the real process table (copies of a
// small test program under the names the window looks for), the close-time page and the
// USB-key paths with recording device functions.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "brantle/config.h"
#include "brantle/copydata.h"
#include "brantle/datavo.h"
#include "brantle/frame.h"
#include "brantle/log.h"
#include "brantle/mainframeglobals.h"
#include "brantle/otherprocess.h"
#include "brantle/paramstr.h"
#include "brantle/records.h"
#include "browser/webshow.h"
#include "mainwindow/mainframe.h"
#include "mainwindow/mainframehooks.h"
#include "mainwindow/mainframemsgs.h"
#include "mainwindow/navigation/navdispatch.h"
#include "mainwindow/shutdown.h"
#include "qtapp.h"
#include "tabstrip/TabStrip.h"
#include "win/debugout.h"
#include "win/ini.h"
#include "win/paths.h"
#include "win/process.h"

namespace corvell {
namespace {
namespace fs = std::filesystem;

// Read as bytes, without line-end changes. A file that cannot be opened gives an empty string,
// which a caller can't tell from an empty file.
std::string ReadText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Waits (wide margin) until the condition holds.
template <class F>
bool WaitFor(F condition, int ms = 15000) {
  // The steady clock keeps the limit right when the system time is changed during the wait.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  // The condition is tested before the time, so one that already holds succeeds without any sleep.
  // Running out of time gives false and fails nothing by itself; the caller has to check the
  // result.
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Command-line texts that mark a browser host to be spared: the first in every case, the second
// unless the setting CloseOnlineHelp is "1".
const std::string kAlways = "MerrowbyMutex=" + std::string(kClassroomMutex);
const std::string kHelp = "MerrowbyMutex=" + std::string(kOnlineHelpMutex);

// Gives each test its own installation and common folder and real processes that run from them.
// Copies of the helper program take the names the window looks for, and their command-line texts
// decide which of them may be ended. The ids go into started_, from which TearDown ends whatever
// is left.
class ShutdownTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::EnsureQApplication(); }

  void SetUp() override {
    // Process id and test name together keep test runs that go on at the same time out of each
    // other's folders.
    dir_ = fs::temp_directory_path() /
           ("shutdown_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // An earlier process may have had the same id and left its folder behind.
    fs::remove_all(dir_);
    install_ = dir_ / "inst all";  // a blank in the installation folder
    common_ = dir_ / "common";
    fs::create_directories(install_ / "AppComs" / "Main");
    fs::create_directories(common_);
    // From here on the program paths lead into the temporary folder, which is where Wickhost() and
    // Ottermere() put their copies.
    win::SetInstallDir(install_.string());
    win::SetCommonRoot(common_.string());
    brantle::SetDebug(true);
    brantle::SetFrameAppCode("A01");
    // The company number under which the tests store the close-time URL; with another number the
    // URL is not found.
    brantle::GetCompanyInfoVO().setStringParameter("QYSBH", "91110000X");
    ResetShutdownHooks();
    ResetMainFrameHooks();
    // The waits between steps are dropped, and the call to terminate is recorded, so the test
    // program itself goes on.
    MainFrameHooks().pause = [](int) {};
    MainFrameHooks().terminate = [this](int code) { calls_.push_back("terminate " + std::to_string(code)); };
  }

  // Processes are ended before the folder is removed. The settings after that belong to the whole
  // process and would otherwise carry over into the next test.
  void TearDown() override {
    // No copy outlives the test, also when it failed.
    for (win::DWORD pid : started_) {
      if (win::ProcessIsRunning(pid)) ::kill(static_cast<pid_t>(pid), SIGKILL);
      int code = 0;
      win::WaitForProcess(pid, 5000, code);
    }
    // Asked again by polling for each id. This also covers the copies from StartOthers, which are
    // not children of this process.
    for (win::DWORD pid : started_) EXPECT_TRUE(WaitFor([pid] { return !win::ProcessIsRunning(pid); })) << pid;
    brantle::SetQelvarDeviceForTests(false);
    brantle::GetMainFrameDataVO().setStringParameter("DLCS_silence", "");
    brantle::GetMainFrameDataVO().setStringParameter("DLCS_apphandle", "");
    brantle::GetCompanyInfoVO().setStringParameter("QYSBH", "");
    SetWebShowService(nullptr);
    ResetShutdownHooks();
    ResetQelvarMonitorForTests();
    ResetMainFrameHooks();
    brantle::FreeZevoLog();
    brantle::SetFrameAppCode("");
    win::SetCommonRoot("");
    win::SetInstallDir("");
    fs::remove_all(dir_);
  }

  // A copy of the test program under that name.
  static fs::path Copy(const fs::path& to) {
    // Linux refuses to write to a program file that is being run. A test that makes the same copy
    // again must therefore have seen the former process end, or copy_file throws.
    fs::create_directories(to.parent_path());
    fs::copy_file(SHUTDOWN_CHILD, to, fs::copy_options::overwrite_existing);
    fs::permissions(to, fs::perms::owner_all);
    // The path is returned with its links resolved, because Start compares it as text with the
    // path that the process table reports.
    return fs::canonical(to);
  }
  fs::path Wickhost() { return Copy(common_ / "TavRin" / "CommonFiles" / "Ceflib" / "Browser" / "Wickhost"); }
  fs::path Ottermere() { return Copy(install_ / "AppFrameWork" / "Ottermere"); }

  // A copy started by this process with the texts on its command line.
  win::DWORD Start(const fs::path& program, const std::vector<std::string>& texts) {
    // The first word makes the helper wait. The rest has no effect on it and merely stands on its
    // command line for the window to read.
    std::vector<std::string> args = {"idle"};
    args.insert(args.end(), texts.begin(), texts.end());
    const win::DWORD pid = win::CreateProcess(program.string(), args, dir_.string());
    EXPECT_NE(pid, 0u) << program;
    if (pid) started_.push_back(pid);
    // A new process can still show the path of its creator until it has loaded its own program.
    // Going on earlier could let the code under test overlook it.
    EXPECT_TRUE(WaitFor([&] { return win::ProcessExePath(pid) == program.string(); }));
    return pid;
  }
  // A copy whose parent is another copy, not this process.
  win::DWORD StartOthers(const fs::path& program, const std::vector<std::string>& texts) {
    // The number of ids so far makes the name unique, as each start adds to it. After five calls
    // of Start the file is "pid5".
    const fs::path pidFile = dir_ / ("pid" + std::to_string(started_.size()));
    std::vector<std::string> args = {"fork", pidFile.string()};
    args.insert(args.end(), texts.begin(), texts.end());
    const win::DWORD parent = win::CreateProcess(program.string(), args, dir_.string());
    EXPECT_NE(parent, 0u);
    if (parent) started_.push_back(parent);
    // The helper writes a temporary file and renames it, so once this file exists the number in it
    // is complete.
    EXPECT_TRUE(WaitFor([&] { return fs::exists(pidFile); }));
    const win::DWORD pid = static_cast<win::DWORD>(std::stoul(ReadText(pidFile)));
    // Both ids are noted, the parent's first, so TearDown ends the two of them even when a check
    // in the test fails.
    started_.push_back(pid);
    // Confirms the point of the arrangement: the process has the right program and texts but a
    // parent other than this process.
    EXPECT_EQ(win::ParentProcessId(pid), parent);
    return pid;
  }
  // A single look without waiting, whereas Ended polls for up to 15 seconds. The tests that use
  // both ask for the ended ones first, which gives a wrongly ended process time to disappear.
  static bool Alive(win::DWORD pid) { return win::ProcessIsRunning(pid); }
  static bool Ended(win::DWORD pid) { return WaitFor([pid] { return !win::ProcessIsRunning(pid); }); }

  // Writes to the system settings file, which the code under test reads at its next call. A failed
  // write ends this function, not the test that called it.
  void SetSys(const char* section, const char* key, const char* value) {
    ASSERT_TRUE(win::WritePrivateProfileString(section, key, value, win::NativePath(brantle::SysConfigFile())));
  }
  std::string Log() const { return ReadText(brantle::ZevoLog().CurrentFileName()); }

  fs::path dir_, install_, common_;
  // Ids of every process started, in order, including the copies made by another copy.
  std::vector<win::DWORD> started_;
  // One list for all recording hooks, so a comparison checks the order of the steps too.
  std::vector<std::string> calls_;
};

// Six hosts run from the same file and differ in their texts or parent. A Merrowby host is ended
// when its frame code is A01 and no sparing mutex is present. A BRELM host names no frame, so
// there the parent decides: this process's own goes and the other one stays.
TEST_F(ShutdownTest, BrowserHostsOfThisFrameEndSparingTheExcludedOnes) {
  const fs::path host = Wickhost();
  const std::string frame = "group=Merrowby;framecode=A01";
  const win::DWORD mine = Start(host, {frame});
  const win::DWORD otherFrame = Start(host, {"group=Merrowby;framecode=A02"});
  // The mutex is followed by a folder, as in the real parameters, so a test for the exact value
  // would miss it.
  const win::DWORD classroom = Start(host, {frame, kAlways + "/x/"});
  const win::DWORD help = Start(host, {frame, kHelp});
  const win::DWORD pageOfMine = Start(host, {"group=BRELM"});
  const win::DWORD pageOfOthers = StartOthers(host, {"group=BRELM"});

  KillBrowserHostProcesses();
  EXPECT_TRUE(Ended(mine));
  EXPECT_TRUE(Ended(pageOfMine));
  EXPECT_TRUE(Alive(otherFrame));
  EXPECT_TRUE(Alive(classroom));
  EXPECT_TRUE(Alive(help));
  EXPECT_TRUE(Alive(pageOfOthers));

  // With "CloseOnlineHelp" the online help goes too; the classroom mutex still spares.
  SetSys("individuation", "CloseOnlineHelp", "1");
  // Run again over the hosts that are left, so the changed setting alone accounts for the end of
  // the help host.
  KillBrowserHostProcesses();
  EXPECT_TRUE(Ended(help));
  EXPECT_TRUE(Alive(otherFrame));
  EXPECT_TRUE(Alive(classroom));
  EXPECT_TRUE(Alive(pageOfOthers));
}

// No copy is made in the common folder here, which leaves the one in the installation to be found.
TEST_F(ShutdownTest, TheInstallationsBrowserHostIsTheFallbackAndNoTargetTouchesNothing) {
  const fs::path host = Copy(install_ / "CefLib" / "Wickhost");
  const win::DWORD first = Start(host, {"group=Merrowby;framecode=A01"});
  KillBrowserHostProcesses();
  EXPECT_TRUE(Ended(first));

  // The program file is gone (the running copy keeps its path): nothing is touched.
  const win::DWORD second = Start(host, {"group=Merrowby;framecode=A01"});
  const fs::path ottermere = Ottermere();
  // Started before both files are removed; Linux lets a running program go on after its file is
  // deleted.
  const win::DWORD sub = Start(ottermere, {});
  fs::remove(host);
  fs::remove(ottermere);
  // Both functions would have ended these processes if the files were there, as the first half and
  // the next test show.
  KillBrowserHostProcesses();
  KillOttermereProcesses();
  EXPECT_TRUE(Alive(second));
  EXPECT_TRUE(Alive(sub));
}

// Two conditions are checked separately: the parent has to be this process, and the full path has
// to be that of the installation.
TEST_F(ShutdownTest, SubProcessHostsOfThisProcessEnd) {
  const fs::path host = Ottermere();
  const win::DWORD a = Start(host, {"a"});
  const win::DWORD b = Start(host, {"b"});
  const win::DWORD others = StartOthers(host, {});
  // The same file name in another folder. It is a child of this process, so its survival shows
  // that the name alone is not enough.
  const fs::path elsewhere = Copy(dir_ / "elsewhere" / "Ottermere");
  const win::DWORD notTheTarget = Start(elsewhere, {});
  KillOttermereProcesses();
  EXPECT_TRUE(Ended(a));
  EXPECT_TRUE(Ended(b));
  EXPECT_TRUE(Alive(others));
  EXPECT_TRUE(Alive(notTheTarget));
}

// Sends the message to a real window, so the path from the message to both kill functions is
// covered. The check sees that both processes end and that the answer is 0.
TEST_F(ShutdownTest, Message3128EndsSubProcessHostsThenBrowserHostsAndAnswersZero) {
  ResetMainFrameMsgHooks();
  Tfrm_MainFrame* f = CreateMainFrame();
  const win::DWORD sub = Start(Ottermere(), {});
  // A page without a frame code counts as this frame's own because this process started it.
  const win::DWORD page = Start(Wickhost(), {"group=BRELM"});
  EXPECT_EQ(brantle::SendCopyDataMsgStr(f->Handle(), 3128, ""), 0);
  EXPECT_TRUE(Ended(sub));
  EXPECT_TRUE(Ended(page));
  // The sequencer's re-initialisation ends the sub-process hosts the same way.
  const win::DWORD again = Start(Ottermere(), {});
  // Called directly on the window, with a new process, since the first one is already gone.
  f->KillSubProcMainProcesses();
  EXPECT_TRUE(Ended(again));
  delete f;
}

TEST_F(ShutdownTest, DoMyDestoryDetachesTellsClosesAndEndsTheHelpers) {
  Tfrm_MainFrame* f = CreateMainFrame();
  auto& h = ShutdownHooks();
  // Throws after recording, as when the other process no longer answers. The later steps have to
  // run all the same, and the error text has to reach the debug output.
  h.otherProcessDestroy = [this](const std::string& text) {
    calls_.push_back("operation13 [" + text + "]");
    throw std::runtime_error("peer gone");
  };
  h.closeHostHandleForm = [this] { calls_.push_back("closeHostHandleForm"); };
  std::vector<std::string> debug;
  // The sink writes to a local list, so it is taken away again right after the call.
  win::SetDebugOutputSink([&](std::string_view line) { debug.emplace_back(line); });
  const win::DWORD sub = Start(Ottermere(), {});
  const win::DWORD host = Start(Wickhost(), {"group=Merrowby;framecode=A01"});
  DoMyDestory(f);
  win::SetDebugOutputSink({});
  // The tab control no longer passes on changes once the window is being taken down.
  EXPECT_FALSE(f->pcWindows->ChangeAttached());
  // Both hooks ran in this order, so the exception from the first did not stop the second.
  EXPECT_EQ(calls_, (std::vector<std::string>{"operation13 []", "closeHostHandleForm"}));
  EXPECT_NE(std::find(debug.begin(), debug.end(), "[Tfrm_MainFrame.DoMyDestory]peer gone"), debug.end());
  EXPECT_TRUE(Ended(sub));
  EXPECT_TRUE(Ended(host));
  // The default tells the other-process object through operation 13.
  ResetShutdownHooks();
  // Empties the record first, so the single entry expected below comes from the next call.
  brantle::ClearOtherProcessCalls();
  // Works without a window too; the other process is still told.
  DoMyDestory(nullptr);
  const auto told = brantle::OtherProcessCalls();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].operation, 13);
  EXPECT_EQ(told[0].text, "");
  delete f;
}

// ---- the close-time page ----

class RecordingWebShow : public IWebShowService {
 public:
  void ShowModuleWeb(win::HWND, const std::string&, const std::string&, void*, const std::string&) override {}
  void OpenMultiProcBrowser(win::HWND owner, const std::string& url, bool useIE, const std::string& options,
                            const std::string&, const std::string&) override {
    // One line per page: owner, URL, 1 or 0 for useIE, and the options. The last two arguments are
    // not recorded.
    opened.push_back(std::to_string(owner) + " " + url + " " + (useIE ? "1" : "0") + " " + options);
  }
  std::vector<std::string> opened;
};

// Goes through the conditions one by one. Each of these calls returns true, whether or not a page
// is shown, so the list of opened pages is what tells the cases apart.
TEST_F(ShutdownTest, CloseTimePageNeedsTheSwitchAndAUrl) {
  auto web = std::make_shared<RecordingWebShow>();
  SetWebShowService(web);
  // Switch off: the URL stays.
  brantle::SetUserConfigParam("91110000X", "BRELMWhenCloseURL", "http://learn.example/page");
  EXPECT_TRUE(RunBRELMWhenClose(""));
  EXPECT_EQ(brantle::GetUserConfigParam("91110000X", "BRELMWhenCloseURL", ""), "http://learn.example/page");
  // Switch on, no URL for this company.
  SetSys("individuation", "ShowBRELMWhenClose", "1");
  // The switch is on now, but the URL is stored under the other company number and so is not
  // found.
  brantle::GetCompanyInfoVO().setStringParameter("QYSBH", "OTHER");
  EXPECT_TRUE(RunBRELMWhenClose(""));
  EXPECT_TRUE(web->opened.empty());
  // The browser window (the default), once.
  brantle::GetCompanyInfoVO().setStringParameter("QYSBH", "91110000X");
  // The first call opens the page and empties the stored URL; the second finds none. That is why a
  // single entry is expected, with owner 0 and useIE off.
  EXPECT_TRUE(RunBRELMWhenClose(""));
  EXPECT_TRUE(RunBRELMWhenClose(""));
  EXPECT_EQ(web->opened, (std::vector<std::string>{"0 http://learn.example/page 0 " + std::string(kBRELMPageOptions)}));
  // The result is empty and not the default "x", so the entry is still there with its value
  // cleared.
  EXPECT_EQ(brantle::GetUserConfigParam("91110000X", "BRELMWhenCloseURL", "x"), "");
  const std::string log = Log();
  EXPECT_NE(log.find("begin Tfrm_MainFrame.RunBRELMWhenClose "), std::string::npos);
  EXPECT_NE(log.find("end Tfrm_MainFrame.RunBRELMWhenClose"), std::string::npos);
}

// Covers the other way to show the page, a separate program. Its failure must keep the URL for
// another try, and its success must clear it.
TEST_F(ShutdownTest, CloseTimeClassroomProgramGetsItsParametersOrKeepsTheUrl) {
  SetSys("individuation", "ShowBRELMWhenClose", "1");
  // With this value the classroom program is started in place of the browser window used in the
  // test before.
  SetSys("individuation", "ShowClientBtnInRELM", "0");
  const std::string url = "http://learn.example/page";
  brantle::SetUserConfigParam("91110000X", "BRELMWhenCloseURL", url);
  // The program is missing: false, the log line, the URL kept.
  EXPECT_FALSE(RunBRELMWhenClose(""));
  EXPECT_NE(Log().find("ShellExecute Err File:["), std::string::npos);
  // 2 is the system's code for a file that was not found.
  EXPECT_NE(Log().find("],LastErr:[2]"), std::string::npos);
  EXPECT_EQ(brantle::GetUserConfigParam("91110000X", "BRELMWhenCloseURL", ""), url);

  // The helper under this name writes its first argument and its working folder to the file named
  // in the environment, then ends.
  Copy(install_ / "Merrowby");
  const fs::path out = dir_ / "merrowby.out";
  ::setenv("SHUTDOWN_CHILD_OUT", out.c_str(), 1);
  // The variable is set just around this call, because the new process takes its environment when
  // it is started.
  EXPECT_TRUE(RunBRELMWhenClose("Extra=1"));
  ::unsetenv("SHUTDOWN_CHILD_OUT");
  // The function can return before the program has written anything. The file appears by a rename,
  // so it is complete as soon as it exists.
  ASSERT_TRUE(WaitFor([&] { return fs::exists(out); }));
  std::istringstream lines(ReadText(out));
  std::string params, cwd;
  std::getline(lines, params);
  std::getline(lines, cwd);
  std::string folder = brantle::GetAppPath();
  // getcwd gives no slash at the end, while the application path has one.
  EXPECT_EQ(cwd + "/", folder);
  std::string escaped = folder;
  // Blanks become %20, so "inst all" turns into "inst%20all". The loop ends because the
  // replacement contains no blank.
  for (size_t at = escaped.find(' '); at != std::string::npos; at = escaped.find(' ')) escaped.replace(at, 1, "%20");
  // The text passed by the caller arrives along with the parameters that the function adds.
  EXPECT_EQ(brantle::ReadParamValue(params, "Extra"), "1");
  EXPECT_EQ(brantle::ReadParamValue(params, "act"), "6");
  EXPECT_EQ(brantle::ReadParamValue(params, "Title"), "#blank");
  EXPECT_EQ(brantle::ReadParamValue(params, "framecode"), "A01");
  // The folder follows the mutex name directly, in its escaped form, which keeps a blank out of
  // the parameter.
  EXPECT_EQ(brantle::ReadParamValue(params, "MerrowbyMutex"), std::string(kClassroomMutex) + escaped);
  EXPECT_EQ(brantle::ReadParamValue(params, "LearnURL"), url);
  EXPECT_EQ(brantle::ReadParamValue(params, "ICO"), "#blank");
  EXPECT_NE(params.find("LearnURL=" + url), std::string::npos);
  // Cleared now that the program could be started.
  EXPECT_EQ(brantle::GetUserConfigParam("91110000X", "BRELMWhenCloseURL", "x"), "");
}

// ---- the USB key ----

class QelvarTest : public ShutdownTest {
 protected:
  // The base class resets the hooks, so it has to run first; called later it would wipe out the
  // fakes set here.
  void SetUp() override {
    ShutdownTest::SetUp();
    auto& h = ShutdownHooks();
    // The answer is read at the time of the call, so a test can change confirm_ between two
    // clicks.
    h.confirm = [this](const std::string& text) {
      calls_.push_back("confirm " + text);
      return confirm_;
    };
    h.infoBox = [this](const std::string& text) { calls_.push_back("box " + text); };
    h.zevoDataBackup = [this](bool keyData, const std::string& params) {
      calls_.push_back(std::string("backup ") + (keyData ? "1 " : "0 ") + params);
      return 0;
    };
    // The comma operator records the call and then yields 0 as the function's result.
    h.wlxPullOut = [this](const std::string& buffer) { return calls_.push_back("pullOut " + buffer), 0; };
    // Records whether a callback was handed over, since a monitor without one could not report
    // anything.
    h.wlxUDiskMonit = [this](brantle::TQelvarPulledOutProc proc, std::string&) {
      calls_.push_back(proc ? "monitor" : "monitor without callback");
      return 0;
    };
    h.wlxControlShow = [this](const std::string& buffer) { return calls_.push_back("tool " + buffer), 0; };
    h.getInnerZevoDBMgrParams = [](int kind) { return "Kind=" + std::to_string(kind); };
    h.closeHostHandleForm = [this] { calls_.push_back("closeHostHandleForm"); };
    // Exactly one handle counts as a live window, the one in liveWindow_.
    h.isWindow = [this](win::HWND w) { return w == liveWindow_; };
  }
  bool confirm_ = true;
  win::HWND liveWindow_ = 0;
};

// The question comes first, then the backup where it applies, then the ejection. Refusing the
// question ends the matter before any other hook is called.
TEST_F(QelvarTest, PullingOutBacksUpWhereTheFrameAsksEndsTheHelpersAndEjects) {
  const std::string pullOut = "pullOut ProcessName=" + win::ProgramPath() + ";";
  // Refused: nothing.
  confirm_ = false;
  lblPopQelvarClick();
  EXPECT_EQ(calls_, (std::vector<std::string>{"confirm 您确定要拔出U盘吗？"}));
  confirm_ = true;

  // Frames A02 and A03 back up whatever the other two values are. A01 does so just when it runs on
  // the key and the panel setting is "1", so {"A01", true, "0"} gives no backup.
  struct Case {
    const char* frame;
    bool onKey;
    const char* panel;
    bool backup;
  } cases[] = {{"A02", false, "1", true}, {"A03", false, "0", true}, {"A01", false, "1", false},
               {"A01", true, "1", true},  {"A01", true, "0", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frame + std::string(c.onKey ? " on key " : " ") + c.panel);
    calls_.clear();
    brantle::SetFrameAppCode(c.frame);
    brantle::SetQelvarDeviceForTests(c.onKey);
    SetSys("SysCofig", "ShowQelvarPanel", c.panel);
    // A new process for each case; the Ended check of the round before makes it possible to write
    // the program file again.
    const win::DWORD sub = Start(Ottermere(), {});
    lblPopQelvarClick();
    std::vector<std::string> expected = {"confirm 您确定要拔出U盘吗？"};
    if (c.backup) expected.push_back("backup 1 NeedWait=1;ShowBackUpProgress=True");
    // The ejection request is expected in every case, and after the backup, which needs the key to
    // be still there.
    expected.push_back(pullOut);
    EXPECT_EQ(calls_, expected);
    EXPECT_TRUE(Ended(sub));
  }
}

// Whatever the message does, each case has to close the host form, end with code -1 and take the
// browser host down.
TEST_F(QelvarTest, PulledOutShowsTheMessageOnlyWhereAUserSeesItAndEnds) {
  const std::string fallback = "box 您的凯瓦匣已被拔出，程序即将关闭！";
  // With silence off the box is shown. With silence "1" it is shown just when the application
  // handle is a live window, so "42" gives a box, while "77" and an empty handle give none. A null
  // text is replaced by the default message.
  struct Case {
    const char* silence;
    const char* appHandle;
    const char* text;
    const char* box;  // "" none
  } cases[] = {
      {"", "", nullptr, fallback.c_str()},
      {"", "", "key gone", "box key gone"},
      {"1", "", nullptr, ""},
      {"1", "77", nullptr, ""},  // not a live window
      {"1", "42", nullptr, fallback.c_str()},
  };
  // The one live handle, matching the "42" in the table, which is stored there as text.
  liveWindow_ = 42;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.silence) + "|" + c.appHandle);
    calls_.clear();
    brantle::GetMainFrameDataVO().setStringParameter("DLCS_silence", c.silence);
    brantle::GetMainFrameDataVO().setStringParameter("DLCS_apphandle", c.appHandle);
    const win::DWORD host = Start(Wickhost(), {"group=Merrowby;framecode=A01"});
    OnQelvarPulledOut(c.text);
    std::vector<std::string> expected;
    if (*c.box) expected.push_back(c.box);
    // The message comes before closing and ending, otherwise the user would not get to see it.
    expected.push_back("closeHostHandleForm");
    expected.push_back("terminate -1");
    EXPECT_EQ(calls_, expected);
    EXPECT_TRUE(Ended(host));
  }
  // The display name of the key from the settings.
  calls_.clear();
  brantle::GetMainFrameDataVO().setStringParameter("DLCS_silence", "");
  SetSys("SysCofig", "QelvarDisplayName", "密钥盘");
  // An empty text counts as none, just like null. The default message is used, now with the name
  // from the settings in it.
  OnQelvarPulledOut("");
  EXPECT_EQ(calls_.front(), "box 您的密钥盘已被拔出，程序即将关闭！");
}

// False has two meanings here: not on the key, or already started. The recorded calls show that
// neither case reaches the device function.
TEST_F(QelvarTest, TheMonitorStartsOnceAndOnlyOnTheKey) {
  EXPECT_FALSE(StartQelvarMonitor());
  EXPECT_TRUE(calls_.empty());
  brantle::SetQelvarDeviceForTests(true);
  EXPECT_TRUE(StartQelvarMonitor());
  // The second call is turned away by a state that outlasts the call, which is why TearDown resets
  // the monitor.
  EXPECT_FALSE(StartQelvarMonitor());
  EXPECT_EQ(calls_, (std::vector<std::string>{"monitor"}));
  // The stand-in device starts no monitor.
  ResetQelvarMonitorForTests();
  // Passes the request on to the real device function in place of the recording one, so its own
  // refusal is what StartQelvarMonitor has to report.
  ShutdownHooks().wlxUDiskMonit = [](brantle::TQelvarPulledOutProc proc, std::string& buffer) {
    return brantle::WLXUDiskMonit(0, proc, buffer);
  };
  EXPECT_FALSE(StartQelvarMonitor());
}

// Two ways to the same tool: the direct call, and the hook that is bound when the window makes its
// navigation dispatcher.
TEST_F(QelvarTest, TheDataToolGetsTheManagerParametersAndTheDefenceTool) {
  ShowQelvarDataTool();
  ASSERT_EQ(calls_.size(), 1u);
  // "Kind=0" comes from the fake above and shows that the parameters were asked for with kind 0.
  // The tool's path is added after a semicolon.
  EXPECT_EQ(calls_[0], "tool Kind=0;DefendToolPath=" + brantle::GetAppPath() + "Fennick");
  // The banner's button reaches it through the navigation hook the window binds.
  Tfrm_MainFrame* f = CreateMainFrame();
  // Called for its side effect of binding the hook; the result is not needed.
  f->GetNavigateDispatch();
  // Removes the entry of the direct call, so the count of one below belongs to the hook.
  calls_.clear();
  NavigationHooks().showQelvarDataTool(nullptr);
  EXPECT_EQ(calls_.size(), 1u);
  delete f;
}

}  // namespace
}  // namespace corvell
