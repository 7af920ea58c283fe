// The staged program run as a child in a temporary installation.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "../../../platform/tests/child.h"
#include "brantle/aes.h"
#include "brantle/cfgcipher.h"
#include "brantle/keys.h"
#include "win/ini.h"
#include "win/process.h"
#include "win/window.h"

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The shipped base application without its module "01099": these runs do not log in (its
// login step would wait for the operator in the declaration client's wizard).
std::string BaseWithoutLogin() {
  std::string base = ReadAll(std::string(CORVELL_SOURCE_DIR) + "/install/AppComs/Main/Base.app.plain");
  const size_t code = base.find("<MODULECODE>01099</MODULECODE>");
  if (code == std::string::npos) return base;
  const size_t from = base.rfind("<MODULE>", code);
  const size_t to = base.find("</MODULE>", code);
  if (from == std::string::npos || to == std::string::npos) return base;
  base.erase(from, to + std::string("</MODULE>").size() - from);
  return base;
}

// A copy of the program with links to the shared libraries beside it.
class Installation {
 public:
  Installation() {
    std::string tmpl = (fs::temp_directory_path() / "corvell_app_XXXXXX").string();
    dir_ = ::mkdtemp(tmpl.data());
    const fs::path stage = CORVELL_STAGE_DIR;
    fs::copy_file(stage / "Corvell", dir_ / "Corvell");
    for (const auto& e : fs::directory_iterator(stage))
      if (e.path().extension() == ".so") fs::create_symlink(e.path(), dir_ / e.path().filename());
    fs::copy_file(stage / "ErrorMsg.erm", dir_ / "ErrorMsg.erm");
    fs::create_directories(dir_ / "plugins");
    fs::copy_file(FAKE_PLUGIN, dir_ / "plugins" / "FakePlugin.so");
    setenv("FAKE_PLUGIN_DIR", dir_.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // A runtime folder of its own: the single-instance check of one test's portal must
    // never see (or end) the portal another test runs at the same time.
    const fs::path run = dir_ / "run";
    fs::create_directory(run);
    fs::permissions(run, fs::perms::owner_all, fs::perm_options::replace);
    setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
    // Information for other programs goes below a common root of its own.
    setenv("CORVELL_COMMON_ROOT", (dir_ / "common").c_str(), 1);
    // The network time asks loopback only (a port nobody serves: no answer, local time).
    fs::create_directories(dir_ / "AppComs" / "Main");
    std::ofstream(dir_ / "AppComs" / "Main" / "ZevoCommon.ini")
        << "[SysCofig]\nTimeSvcURL=http://127.0.0.1:9/\nTimeSvcURL2=http://127.0.0.1:9/\n"
           "TimeSvcDefaultURL=http://127.0.0.1:9/\n";
  }
  // The staged configuration beside the program (everything but the program and the
  // libraries), the base application without its login module.
  void CopyStagedConfiguration() const {
    const fs::path stage = CORVELL_STAGE_DIR;
    for (const auto& e : fs::directory_iterator(stage)) {
      const fs::path name = e.path().filename();
      if (name == "Corvell" || e.path().extension() == ".so") continue;
      fs::copy(e.path(), dir_ / name, fs::copy_options::recursive | fs::copy_options::skip_existing);
    }
    WriteDescriptor("Base.app", BaseWithoutLogin());
  }
  // Replaces a staged descriptor with an enciphered text.
  void WriteDescriptor(const std::string& name, const std::string& plain) const {
    std::ofstream(dir_ / "AppComs" / "Main" / name, std::ios::binary | std::ios::trunc)
        << brantle::GetEncryptCfgMemToMem(plain, brantle::ConfigFileKey());
  }
  ~Installation() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  const fs::path& dir() const { return dir_; }
  std::string program() const { return (dir_ / "Corvell").string(); }
  // Everything the plain log of today holds.
  std::string Log() const {
    std::string all;
    if (fs::exists(dir_ / "Log"))
      for (const auto& e : fs::directory_iterator(dir_ / "Log")) all += ReadAll(e.path());
    return all;
  }
  std::string ProcessLog(pid_t pid) const { return ReadAll(dir_ / ("Corvell_" + std::to_string(pid) + ".log")); }
  std::vector<std::string> Entries() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir_)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

 private:
  fs::path dir_;
};

std::string PluginData(const std::string& params) {
  return brantle::Aes::EncryptString(params, "pLm3vRtqb58nwxy*", 1, 0);
}

TEST(Program, ImmediateExitWritesNothing) {
  Installation inst;
  const auto before = inst.Entries();
  for (const char* arg : {"AutoRunWhenUpdated=0;PwdCrypted=1", "autorunwhenupdated=0;PWDCRYPTED=1"}) {
    SCOPED_TRACE(arg);
    platform_test::Child child({inst.program(), arg, "-DEBUG"});
    EXPECT_EQ(child.Wait(10000), 0);
    EXPECT_EQ(inst.Entries(), before);
  }
}

TEST(Program, PluginModeCallsTheBusinessHandler) {
  Installation inst;
  const std::string data =
      PluginData("plugindll=" + (inst.dir() / "plugins/FakePlugin.so").string() +
                 ";businessHandler=businessHandler;exceptHandler=exceptHandler;pwd=hidden");
  platform_test::Child child({inst.program(), "data=" + data});
  EXPECT_EQ(child.Wait(10000), 255);
  EXPECT_TRUE(fs::exists(inst.dir() / "business.marker"));
  EXPECT_FALSE(fs::exists(inst.dir() / "except.marker"));
  const std::string log = inst.Log();
  EXPECT_NE(log.find("end Call plugin"), std::string::npos);
  EXPECT_EQ(log.find("hidden"), std::string::npos);  // secrets are masked
}

// A library loaded into the running program finds its export and gets the deployment
// statuses' answer.
TEST(Program, ExportTellsWhetherAnApplicationStillHasToBeInstalled) {
  Installation inst;
  fs::create_directories(inst.dir() / "AppComs" / "YYZX");
  std::ofstream(inst.dir() / "AppComs" / "YYZX" / "AppUrls.json")
      << R"({"appUrls":[{"id":"P01","appcode":"A1","desc":"d","AppCenterID":"C1"}]})";
  const std::string data = PluginData("plugindll=plugins\\FakePlugin.so;businessHandler=needAppHandler");
  platform_test::Child child({inst.program(), "data=" + data});
  EXPECT_EQ(child.Wait(10000), 255);
  EXPECT_EQ(ReadAll(inst.dir() / "needapp.marker"), "A1=1;ZZ=0");
}

// A library loaded into the running program reaches the cloud exports: one management
// instance, the message of a request without company values in the caller's buffer, and
// Lock/Unlock answering true without a peer.
TEST(Program, CloudExportsHandOutTheManagementInstanceAndWriteTheMessage) {
  Installation inst;
  const std::string data = PluginData("plugindll=plugins\\FakePlugin.so;businessHandler=cloudInfHandler");
  platform_test::Child child({inst.program(), "data=" + data});
  EXPECT_EQ(child.Wait(10000), 255);
  EXPECT_EQ(ReadAll(inst.dir() / "cloudinf.marker"),
            "same=1;company=0;msg=未找到有效的税号及登记序号,云功能暂未启用;lock=1;unlock=1;lockmsg=untouched");
}

TEST(Program, PluginModeWithTolbrigRunningCallsTheExceptionHandler) {
  Installation inst;
  fs::copy_file("/bin/sleep", inst.dir() / "tolbrig");
  platform_test::Child tolbrig({(inst.dir() / "tolbrig").string(), "30"});
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const std::string data = PluginData("plugindll=plugins\\FakePlugin.so;businessHandler=businessHandler;exceptHandler=exceptHandler");
  platform_test::Child child({inst.program(), "data=" + data});
  EXPECT_EQ(child.Wait(10000), 255);
  EXPECT_TRUE(fs::exists(inst.dir() / "except.marker"));
  EXPECT_FALSE(fs::exists(inst.dir() / "business.marker"));
  EXPECT_NE(inst.Log().find("正在启动"), std::string::npos);
}

TEST(Program, PluginModeFailuresOnlyLog) {
  Installation inst;
  const fs::path outside = fs::temp_directory_path() / ("FakePlugin_" + std::to_string(getpid()) + ".so");
  fs::copy_file(FAKE_PLUGIN, outside, fs::copy_options::overwrite_existing);
  struct Case {
    std::string params;
    std::string logged;
  };
  const std::string inside = (inst.dir() / "plugins/FakePlugin.so").string();
  const Case cases[] = {
      {"plugindll=" + (inst.dir() / "plugins/Missing.so").string() + ";businessHandler=businessHandler", "未找到,本地执行将取消!"},
      {"plugindll=" + outside.string() + ";businessHandler=businessHandler", "未找到,本地执行将取消!"},
      {"plugindll=" + (inst.dir() / "plugins/../plugins/FakePlugin.so").string() + ";businessHandler=businessHandler",
       "未找到,本地执行将取消!"},
      {"plugindll=" + inside + ";businessHandler=noSuchExport", "相关的导出方法[noSuchExport]"},
      {"plugindll=" + inside + ";businessHandler=", "中 businessHandler 参数为空,请检查!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params);
    platform_test::Child child({inst.program(), "data=" + PluginData(c.params)});
    EXPECT_EQ(child.Wait(10000), 255);
    EXPECT_FALSE(fs::exists(inst.dir() / "business.marker"));
    EXPECT_NE(inst.Log().find(c.logged), std::string::npos);
  }
  // Garbage that does not decipher: logged too.
  platform_test::Child child({inst.program(), "data=not-base64"});
  EXPECT_EQ(child.Wait(10000), 255);
  EXPECT_NE(inst.Log().find("执行异常! "), std::string::npos);
  fs::remove(outside);
}

TEST(Program, StoppedStartCleansUpInOrderAndExitsWithOne) {
  Installation inst;
  inst.CopyStagedConfiguration();
  // The base application is no micro portal here: a portal frame without a micro-portal
  // record stops silently in group 3.1.
  std::string base = BaseWithoutLogin();
  const size_t at = base.find("<MICROPORTAL>true");
  ASSERT_NE(at, std::string::npos);
  base.replace(at, 17, "<MICROPORTAL>false");
  inst.WriteDescriptor("Base.app", base);
  for (const char* d : {"ZevoPortalTemp", "LQMHTemp", "task_temp"}) fs::create_directories(inst.dir() / d / "x");
  platform_test::Child child({inst.program(), "data=abc;FrameCode=A01", "-DEBUG"});
  const pid_t pid = child.Pid();
  EXPECT_EQ(child.Wait(15000), 1);
  EXPECT_FALSE(fs::exists(inst.dir() / "LQMHTemp"));
  EXPECT_FALSE(fs::exists(inst.dir() / "ZevoPortalTemp"));
  EXPECT_FALSE(fs::exists(inst.dir() / "task_temp"));
  const std::string log = inst.ProcessLog(pid);
  const char* order[] = {"1.0 LoadBaseAppContainerInfo consume：", "2.3 ChangeDBC consume：",
                         "Corvell.ClearZevoportalTempDir",         "Corvell.InvokeWLXAPIOnClose",
                         "Corvell.CloseAllDBConn",                 "Corvell.FreeZevoLog",
                         "Corvell.AppInitFrame.InitSystem:not end", "Corvell.AppInitFrame.FinallyApp",
                         "Corvell.TerminateProcess"};
  size_t from = 0;
  for (const char* line : order) {
    SCOPED_TRACE(line);
    const size_t p = log.find(line, from);
    ASSERT_NE(p, std::string::npos);
    from = p;
  }
  EXPECT_EQ(log.find("3.1 IsChineseEnvironment"), std::string::npos);
}

// Waits until the process log holds the text (at most 15 s).
bool WaitForLogLine(const Installation& inst, pid_t pid, const std::string& text) {
  for (int i = 0; i < 1500; ++i) {
    if (inst.ProcessLog(pid).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

constexpr const char* kLastStartLabel = "36 GetZevoAccountImp.SYNCData consume：";

// The staged installation configures the container and runs the whole start-up; the
// program then stays in its message loop.
TEST(Program, StagedInstallationStartsUpAndRuns) {
  Installation inst;
  inst.CopyStagedConfiguration();
  platform_test::Child child({inst.program(), "FrameCode=A01", "-DEBUG"});
  const pid_t pid = child.Pid();
  ASSERT_TRUE(WaitForLogLine(inst, pid, kLastStartLabel)) << inst.ProcessLog(pid);
  EXPECT_EQ(child.Wait(200), -1000);  // still running
  const std::string log = inst.ProcessLog(pid);
  size_t from = 0;
  for (const char* line : {"1.0 LoadBaseAppContainerInfo consume：", "3.1 IsChineseEnvironment consume：",
                           "10 LoadAppContainerInfo consume：", "11 LoadSubAppInfo consume：",
                           "12 InitSubModelParameter consume：", kLastStartLabel}) {
    SCOPED_TRACE(line);
    const size_t p = log.find(line, from);
    ASSERT_NE(p, std::string::npos);
    from = p;
  }
  for (const char* name : {"LoadBaseAppContainerInfo", "LoadAppContainerInfo", "LoadSubAppInfo",
                           "InstallPathRecord", "HasMicroPortalInfo"})
    EXPECT_EQ(log.find(std::string("stand-in: ") + name), std::string::npos) << name;
  // Information for other programs and the base application's function cache.
  const std::string runEnv = (inst.dir() / "RunEnvironment.ini").string();
  EXPECT_EQ(win::GetPrivateProfileString("RunEnv", "cpxllx", "", runEnv), "A01");
  const std::string installPath = (inst.dir() / "common" / "Tavrin" / "Common" / "installpath.ini").string();
  EXPECT_EQ(win::GetPrivateProfileString("LQMH31", "RunPath", "", installPath), inst.dir().string() + "/");
  EXPECT_EQ(win::GetPrivateProfileString("10000000000001", "Frame", "", installPath), "1");
  EXPECT_TRUE(fs::exists(inst.dir() / "FuncConfig.pf"));
  EXPECT_TRUE(fs::is_directory(inst.dir() / "Temp"));
}

// Either text alone is no reason to exit at once: start-up runs.
TEST(Program, EitherTextAloneStartsNormally) {
  for (const char* arg : {"AutoRunWhenUpdated=0", "PwdCrypted=1"}) {
    SCOPED_TRACE(arg);
    Installation inst;
    inst.CopyStagedConfiguration();
    platform_test::Child child({inst.program(), arg, "FrameCode=A01", "-DEBUG"});
    const pid_t pid = child.Pid();
    EXPECT_TRUE(WaitForLogLine(inst, pid, kLastStartLabel)) << inst.ProcessLog(pid);
    EXPECT_EQ(child.Wait(100), -1000);
  }
}

// Without a frame code the first group stops start-up silently.
TEST(Program, MissingFrameCodeStopsSilently) {
  Installation inst;
  platform_test::Child child({inst.program(), "-DEBUG"});
  const pid_t pid = child.Pid();
  EXPECT_EQ(child.Wait(15000), 1);
  EXPECT_EQ(inst.ProcessLog(pid).find("1 SystemInit_GlobalParam consume："), std::string::npos);
}

}  // namespace

// Closing the main window after start-up runs the numbered close steps to the end (the
// temporary folders go in step 17) and ends the process with exit code 0 (silent mode: no
// close question).
TEST(Program, ClosingTheMainWindowExitsWithZero) {
  Installation inst;
  inst.CopyStagedConfiguration();
  platform_test::Child child({inst.program(), "FrameCode=A01", "silence=1", "-DEBUG"});
  const pid_t pid = child.Pid();
  ASSERT_TRUE(WaitForLogLine(inst, pid, kLastStartLabel)) << inst.ProcessLog(pid);
  for (const char* d : {"ZevoPortalTemp", "LQMHTemp", "task_temp"}) fs::create_directories(inst.dir() / d / "x");
  win::HWND frame = 0;
  for (int i = 0; i < 500 && !frame; ++i) {
    frame = win::FindWindow("Tfrm_MainFrame", nullptr);
    if (!frame) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_NE(frame, 0u);
  EXPECT_EQ(win::GetWindowProcessId(frame), static_cast<win::DWORD>(pid));
  win::SendMessage(frame, win::WM_CLOSE, 0, 0);
  EXPECT_EQ(child.Wait(15000), 0);
  for (const char* d : {"ZevoPortalTemp", "LQMHTemp", "task_temp"}) EXPECT_FALSE(fs::exists(inst.dir() / d)) << d;
}

namespace {

win::LRESULT SendCommand(win::HWND frame, std::uintptr_t number, const std::string& text) {
  win::COPYDATASTRUCT cds;
  cds.dwData = number;
  cds.cbData = static_cast<win::DWORD>(text.size() + 1);
  cds.lpData = const_cast<char*>(text.c_str());
  return win::SendMessage(frame, win::WM_COPYDATA, 0, reinterpret_cast<win::LPARAM>(&cds));
}

}  // namespace

// Another process drives the running portal through its main window's commands: answers
// come back over the socket, an address-carrying command is refused, and logged parameter
// texts keep their secrets out of the log.
TEST(Program, AnotherProcessDrivesTheMainWindow) {
  Installation inst;
  inst.CopyStagedConfiguration();
  platform_test::Child child({inst.program(), "FrameCode=A01", "silence=1", "-DEBUG"});
  const pid_t pid = child.Pid();
  ASSERT_TRUE(WaitForLogLine(inst, pid, kLastStartLabel)) << inst.ProcessLog(pid);
  win::HWND frame = 0;
  for (int i = 0; i < 500 && !frame; ++i) {
    frame = win::FindWindow("Tfrm_MainFrame", nullptr);
    if (!frame) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_NE(frame, 0u);
  // No company was initialised in that sub-application.
  EXPECT_EQ(SendCommand(frame, 2310, "Nsrsbh=91000000000000000X;SubAppCode=01"), -1);
  EXPECT_EQ(SendCommand(frame, 3031, "140737488355328"), 0);
  EXPECT_EQ(SendCommand(frame, 3126, "Token=abc;PWD=x;AppCode=01"), 0);
  win::SendMessage(frame, win::WM_CLOSE, 0, 0);
  EXPECT_EQ(child.Wait(15000), 0);
  const std::string log = inst.Log() + inst.ProcessLog(pid);
  EXPECT_NE(log.find("CONST_WM_USER_SHOW_WEB_PAGE from process " + std::to_string(::getpid()) + " refused"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("begin  Recive CONST_WM_USER_ONLINE_HELP_GATHER.. Params:Token=***;PWD=***;AppCode=01"),
            std::string::npos);
  EXPECT_EQ(log.find("Token=abc"), std::string::npos);
}

namespace {

// Every regular file below the folder whose bytes hold one of the texts ("path: text").
std::vector<std::string> FilesHolding(const fs::path& dir, const std::vector<std::string>& texts) {
  std::vector<std::string> found;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dir, ec); it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) break;
    if (it->is_symlink() || !it->is_regular_file()) continue;
    const std::string bytes = ReadAll(it->path());
    for (const std::string& t : texts)
      if (bytes.find(t) != std::string::npos) found.push_back(it->path().string() + ": " + t);
  }
  return found;
}

}  // namespace

// Secrets on the command line, in both modes, reach no file of the installation or the
// runtime folder; the process log is the user's alone.
TEST(Program, CommandLineSecretsReachNoFile) {
  const std::vector<std::string> secrets = {"Pw1dValue", "EtaxValue2", "TokValue3", "DataValue4"};
  {
    Installation inst;
    inst.CopyStagedConfiguration();
    platform_test::Child child({inst.program(), "FrameCode=A01;PWD=Pw1dValue", "etaxPassword=EtaxValue2",
                                "Token=TokValue3;data=DataValue4", "-DEBUG"});
    const pid_t pid = child.Pid();
    ASSERT_TRUE(WaitForLogLine(inst, pid, kLastStartLabel)) << inst.ProcessLog(pid);
    EXPECT_NE(inst.ProcessLog(pid).find("data=***"), std::string::npos);
    const fs::path processLog = inst.dir() / ("Corvell_" + std::to_string(pid) + ".log");
    EXPECT_EQ(fs::status(processLog).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    for (const auto& e : fs::directory_iterator(inst.dir() / "Log"))
      EXPECT_EQ(fs::status(e.path()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    child.Kill();
    EXPECT_EQ(FilesHolding(inst.dir(), secrets), std::vector<std::string>{});
  }
  {
    // Plug-in mode: neither the cipher text nor what it deciphers to is written.
    Installation inst;
    const std::string data =
        PluginData("plugindll=" + (inst.dir() / "plugins/FakePlugin.so").string() +
                   ";businessHandler=businessHandler;PWD=Pw1dValue;etaxPassword=EtaxValue2;Token=TokValue3");
    platform_test::Child child({inst.program(), "data=" + data, "-DEBUG"});
    const pid_t pid = child.Pid();
    EXPECT_EQ(child.Wait(10000), 255);
    std::vector<std::string> texts = secrets;
    texts.push_back(data.substr(0, 24));
    EXPECT_EQ(FilesHolding(inst.dir(), texts), std::vector<std::string>{});
    const std::string log = inst.Log() + inst.ProcessLog(pid);
    EXPECT_NE(log.find("PluginParam Decrypt --->[plugindll;businessHandler;PWD;etaxPassword;Token]"), std::string::npos)
        << log;
  }
}
