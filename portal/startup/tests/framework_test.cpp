/*
 * Runs the start-up steps and status displays of the framework against a throwaway installation
 * folder. Install builds that folder and points the process at it; a test then sets the command
 * line, calls the step and checks return value, files and log. Command line, company data, frame
 * code, tables and the loaded host are process-wide, so tests depend on the clean-up done by
 * ~Install and on what they reset themselves. Status output is captured by RecordingView, which
 * turns calls into strings so that their order can be compared.
 */
#include "startup/framework.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "brantle/config.h"
#include "brantle/frame.h"
#include "brantle/log.h"
#include "brantle/messages.h"
#include "brantle/records.h"
#include "startup/appinitframe.h"
#include "startup/cmdline.h"
#include "startup/hostinit.h"
#include "test_support.h"
#include "win/paths.h"

namespace {
namespace fs = std::filesystem;
using startup_test::ReadFile;
using startup_test::WriteFile;

// An installation folder for one test; with the core helper library when asked.
struct Install {
  fs::path dir;
  // The templates of A01 and A03 carry different From values, so a test can tell which one was
  // copied. Without withKernow the folder has no Kernow.so, and a start that gets as far as
  // loading it throws.
  explicit Install(const std::string& name, bool withKernow) {
    dir = startup_test::FreshDir(name);
    win::SetInstallDir(dir.string());
    WriteFile(dir / "AppComs/Main/DefaultUserConfig_A01.ini", "[RunParameter]\nFrom=A01\n");
    WriteFile(dir / "AppComs/Main/DefaultUserConfig_A03.ini", "[RunParameter]\nFrom=DefaultA03\n");
    WriteFile(dir / "ApplicationInitialize.xml", "<Application/>\n");
    // A link is enough, because the library only has to be found under this name in the
    // installation folder.
    if (withKernow) fs::create_symlink(KERNOW_LIBRARY, dir / "Kernow.so");
  }
  // Undoes the process-wide state for the next test. The host must be finalized here, since
  // initializing it while a library is still loaded changes nothing and the next test would keep
  // running on this one's library.
  ~Install() {
    corvell::FinalizeHost();
    brantle::FreeZevoLog();
    win::SetInstallDir("");
    corvell::SetCommandLine({"test"});
  }
  // Reads the file the logger is writing at present, so it has to be called while the Install is
  // alive; the destructor frees that log.
  std::string Log() const { return ReadFile(brantle::ZevoLog().CurrentFileName()); }
};

TEST(SystemInitGlobalParam, FrameCodes) {
  struct Case {
    std::vector<std::string> args;
    bool result;
  };
  // A start without a frame code, with the unknown A04 or with lower-case a01 is refused: the code
  // is compared with regard to case.
  const Case cases[] = {
      {{"Corvell"}, false},
      {{"Corvell", "FrameCode=A04"}, false},
      {{"Corvell", "FrameCode=a01"}, false},
      {{"Corvell", "FrameCode=A01"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    // Made anew for each case, so a user configuration written by one case cannot satisfy the
    // check of another.
    Install inst("sysinit", true);
    corvell::SetCommandLine(c.args);
    EXPECT_EQ(corvell::SystemInit_GlobalParam(), c.result);
    // The user configuration appears only when the start succeeds. The checks below it hold for
    // refused starts too, so the temp folder, handle and date format must not depend on a valid
    // frame code.
    EXPECT_EQ(fs::exists(inst.dir / "AppComs/Main/UserConfig_A01.ini"), c.result);
    EXPECT_TRUE(fs::is_directory(inst.dir / "LQMHTemp"));
    EXPECT_EQ(corvell::ProgramTempFolder(), (inst.dir / "LQMHTemp").string() + "/");
    EXPECT_NE(corvell::AppHandle(), 0u);
    EXPECT_EQ(corvell::DateConventions().shortDateFormat, "yyyy-mm-dd");
  }
}

TEST(SystemInitGlobalParam, TheCommandLineIsLoggedWithoutSecrets) {
  // No core library is installed, yet the call below returns false instead of throwing: the frame
  // code A04 is refused before the library is needed.
  Install inst("sysinit_log", false);
  corvell::SetCommandLine({"Corvell", "FrameCode=A04;PWD=secret;Token=abc"});
  EXPECT_FALSE(corvell::SystemInit_GlobalParam());
  const std::string log = inst.Log();
  EXPECT_NE(log.find("1 CmdLine:["), std::string::npos);
  // The key stays readable in the log while its value is masked. The next check makes sure the
  // value does not turn up in another log line either.
  EXPECT_NE(log.find("PWD=***"), std::string::npos);
  EXPECT_EQ(log.find("secret"), std::string::npos);
  EXPECT_NE(log.find("1 gsFrameAppCode:[A04]"), std::string::npos);
}

TEST(SystemInitGlobalParam, A03TakesTheA02UserConfigurationOnce) {
  Install inst("sysinit_a03", true);
  // With this file present, A03 starts from the user's A02 settings and not from its own template,
  // which would give From=DefaultA03.
  WriteFile(inst.dir / "AppComs/Main/UserConfig_A02.ini", "[RunParameter]\nFrom=A02\n");
  corvell::SetCommandLine({"Corvell", "FrameCode=A03"});
  ASSERT_TRUE(corvell::SystemInit_GlobalParam());
  const fs::path a03 = inst.dir / "AppComs/Main/UserConfig_A03.ini";
  EXPECT_NE(ReadFile(a03).find("From=A02"), std::string::npos);
  // Stands for a later edit by the user. The second copy call must leave it alone, because the
  // target now exists and has content.
  WriteFile(a03, "[RunParameter]\nFrom=Mine\n");
  corvell::CopyDefaultUserConfig();
  EXPECT_NE(ReadFile(a03).find("From=Mine"), std::string::npos);
  // Without an A02 file the A03 template is used.
  fs::remove(a03);
  // With both user files gone, the template is the one source left.
  fs::remove(inst.dir / "AppComs/Main/UserConfig_A02.ini");
  corvell::CopyDefaultUserConfig();
  EXPECT_NE(ReadFile(a03).find("From=DefaultA03"), std::string::npos);
}

// A start killed while it copied the user configuration loses nothing at the next start:
// an empty file left by an in-place copy counts as missing, and the temporary file of a
// killed copy is removed.
TEST(SystemInitGlobalParam, AnInterruptedCopyOfTheUserConfigurationIsRedone) {
  Install inst("sysinit_killed", true);
  const fs::path main = inst.dir / "AppComs/Main";
  const fs::path target = main / "UserConfig_A01.ini";
  // A child killed (SIGKILL) between creating and filling the files.
  const pid_t child = fork();
  if (child == 0) {
    // The name follows the pattern of a copy in progress: the target name, then ".~", the process
    // id and a counter. The id is the child's, so its owner is no longer running when the next
    // start looks at it.
    const std::string temp = (main / (".UserConfig_A01.ini.~" + std::to_string(getpid()) + "-0")).string();
    WriteFile(temp, "[RunPar");
    WriteFile(target, "");
    // SIGKILL cannot be caught, so the child ends without running destructors. ~Install must not
    // run in the child, since it would act on state inherited from the parent.
    raise(SIGKILL);
    _exit(0);
  }
  int status = 0;
  // Waiting guarantees that both files are written and that the child is gone before the parent
  // starts up. Otherwise its temporary file could still count as being in use.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  // Confirms the starting point: the target exists but is empty. A check for mere existence would
  // skip the copy and keep the empty file.
  ASSERT_EQ(fs::file_size(target), 0u);
  // The next normal start.
  corvell::SetCommandLine({"Corvell", "FrameCode=A01"});
  ASSERT_TRUE(corvell::SystemInit_GlobalParam());
  EXPECT_EQ(ReadFile(target), "[RunParameter]\nFrom=A01\n");
  // The search is for the ".~" marker and not for the exact name, so a temporary file left by the
  // new copy would be found as well.
  for (const auto& e : fs::directory_iterator(main))
    EXPECT_EQ(e.path().filename().string().find(".~"), std::string::npos) << e.path();
  // A filled file is the user's and stays.
  WriteFile(target, "[RunParameter]\nFrom=Mine\n");
  corvell::CopyDefaultUserConfig();
  EXPECT_EQ(ReadFile(target), "[RunParameter]\nFrom=Mine\n");
}

TEST(SystemInitGlobalParam, AMissingCoreLibraryStopsStartUp) {
  Install inst("sysinit_nokernow", false);
  corvell::SetCommandLine({"Corvell", "FrameCode=A01"});
  // Called directly, the step lets the exception out. A01 is a valid code, so the start gets as
  // far as loading the library.
  EXPECT_THROW(corvell::SystemInit_GlobalParam(), std::runtime_error);

  // Through the sequence: the runner reports the exception and stops in group 1.
  std::vector<std::string> logged;
  corvell::TInitHooks hooks;
  hooks.log = [&](const std::string& t) { logged.push_back(t); };
  corvell::TAppInitFrame frame;
  // InitSystem turns the same exception into a false result, a log line and the name of the group
  // it stopped in.
  EXPECT_FALSE(frame.InitSystem(corvell::DefaultInitActions(), hooks));
  EXPECT_EQ(frame.StoppedInGroup(), "1 SystemInit_GlobalParam consume：");
  ASSERT_FALSE(logged.empty());
  // rfind with position 0 tests for a prefix. The rest of the line is a path that differs between
  // machines.
  EXPECT_EQ(logged.back().rfind("[InitSystem]file not found:", 0), 0u) << logged.back();
}

// A view that records what the framework shows.
struct RecordingView : corvell::IMainFrameStatusView {
  std::vector<std::string> calls;
  void ClearCompanyLabels() override { calls.push_back("clear"); }
  void SetFootLogoVisible(bool v) override { calls.push_back(v ? "logo on" : "logo off"); }
  void SetBannerCompanyLabel(const std::string& t) override { calls.push_back("banner " + t); }
  void SetBottomCompanyLabel(const std::string& t) override { calls.push_back("bottom " + t); }
  void SetBannerCompany(const std::string& n, const std::string& i) override { calls.push_back("company " + n + "/" + i); }
  // The number is appended after "@", so a single string comparison covers text and number.
  void SetStatusLabel(const std::string& t, int m) override { calls.push_back("status " + t + " @" + std::to_string(m)); }
};

TEST(StatusBar, CompanyTexts) {
  brantle::TDataVO c;
  c.setStringParameter("QYMC", "测试公司");
  c.setStringParameter("QYSBH", "9144");
  // With false the text uses QYSBH in plain brackets. With true it uses full-width brackets and
  // prefers SHXYDM, falling back to QYSBH while that is not set.
  EXPECT_EQ(corvell::CompanyStatusText(c, false), "测试公司[9144]");
  EXPECT_EQ(corvell::CompanyStatusText(c, true), "测试公司（9144）");
  c.setStringParameter("SHXYDM", "91440300X");
  EXPECT_EQ(corvell::CompanyStatusText(c, true), "测试公司（91440300X）");
  // Without a name the number stands alone and the brackets go as well.
  c.setStringParameter("QYMC", "");
  EXPECT_EQ(corvell::CompanyStatusText(c, false), "9144");

  struct Case {
    const char* frame;
    const char* op;
    const char* text;
  };
  // An empty operator drops the user part together with its separator. A01 has its own wording,
  // while A02 and A03 share one.
  const Case cases[] = {
      {"A02", "", "公司[1]"},
      {"A02", "001", "公司[1]  用户[001]"},
      {"A03", "001", "公司[1]  用户[001]"},
      {"A01", "", "当前操作企业：公司[1]"},
      {"A01", "001", "当前操作企业：公司[1]，操作员：001"},
  };
  for (const Case& k : cases) EXPECT_EQ(corvell::BottomCompanyText(k.frame, "公司[1]", k.op), k.text) << k.frame << k.op;
}

TEST(StatusBar, ShowCompanyStatusFillsTheMainWindow) {
  Install inst("statusbar", false);
  auto& company = brantle::GetCompanyInfoVO();
  company.setStringParameter("QYMC", "测试公司");
  company.setStringParameter("QYSBH", "9144");
  company.setStringParameter("HYMC", "制造业");
  // Selects the A01 wording expected below and stays set for the process until the end of the
  // test.
  brantle::SetFrameAppCode("A01");
  // Nothing before the main window exists.
  corvell::GetAppFrameWork().ShowCompanyStatus();

  RecordingView view;
  // The framework keeps using this view until another is set. It is a local object, so it has to
  // be deregistered before the test returns.
  corvell::SetMainFrameStatusView(&view);
  // isShowSHXYDM=1 selects the full-width form. No SHXYDM is set, so the number shown is still
  // 9144.
  WriteFile(inst.dir / "SysConfig.ini",
            "[StatusBar]\nNetStatusPromt2=在线\nCompanyStatusPromt=企业：\n[individuation]\nisShowSHXYDM=1\n");
  corvell::GetAppFrameWork().ShowCompanyStatus();
  // The order counts: labels are cleared before new ones are set. The status text joins both
  // configured prompts, giving 在线, the separator, 企业： and the company text.
  EXPECT_EQ(view.calls, (std::vector<std::string>{"clear", "logo on", "bottom 当前操作企业：测试公司（9144）",
                                                  "company 测试公司/制造业", "status 在线 | 企业：测试公司（9144） @20"}));
  view.calls.clear();
  WriteFile(inst.dir / "Skin/SkinConfig.ini", "[StatusBar]\nCompanyNamePos=top\n");
  // An operator is now logged in, but the banner still shows exactly the text passed in, "X". With
  // the name at the top, the logo is hidden and the bottom label is not set.
  brantle::GetMainFrameDataVO().setStringParameter("AuthLoginCZY", "007");
  corvell::GetAppFrameWork().ShowStatusBarInfo("X");
  EXPECT_EQ(view.calls, (std::vector<std::string>{"clear", "logo off", "banner X", "company 测试公司/制造业"}));
  corvell::SetMainFrameStatusView(nullptr);
  brantle::GetMainFrameDataVO().deleteParameter("AuthLoginCZY");
  // The company record is shared. The area code test below expects it to be empty, or its first
  // lookup would not fall back to the configuration file.
  company.clear();
  brantle::SetFrameAppCode("");
}

TEST(Framework, AreaCodeOfTheCompany) {
  Install inst("areacode_company", false);
  WriteFile(inst.dir / "AppComs/Main/ZevoStatic.cfg", "[StaticInfo]\nAreaCode=4403\n");
  auto& company = brantle::GetCompanyInfoVO();
  std::string area;
  // No company data is set, so the value comes from the configuration file.
  corvell::GetAppFrameWork().GetAreaCode(area);
  EXPECT_EQ(area, "4403");
  company.setStringParameter("XZQHDM", "440300");
  corvell::GetAppFrameWork().GetAreaCode(area);
  EXPECT_EQ(area, "440300");
  // ZONECODE wins although XZQHDM is still set, and its first digit is dropped: 14401 becomes
  // 4401.
  company.setStringParameter("ZONECODE", "14401");
  corvell::GetAppFrameWork().GetAreaCode(area);
  EXPECT_EQ(area, "4401");
  company.clear();
}

TEST(Framework, DatabaseAndMessageTables) {
  Install inst("dbmsg", false);
  auto& t = brantle::FrameTables();
  std::string msg;
  // With no subsystem registered there is nothing to connect for, and the message carries the
  // number 70017005.
  EXPECT_FALSE(corvell::LoadMainDBConnect(msg));
  EXPECT_NE(msg.find("70017005"), std::string::npos);

  auto rec = std::make_unique<brantle::TSubAppInfo>();
  rec->SubAppCode = "M7";
  rec->RootPath = "M7\\";
  rec->MessageConfig = "M7Msg.erm";
  rec->TagVO.setStringParameter("BaseAppPath", inst.dir.string() + "/");
  // A plain pointer to a record that the list below will own. It is taken before the move and
  // stays valid after it, because only the ownership moves and not the record.
  t.gsMainFrameInfo = rec.get();
  t.gsSubAppInfoList.push_back(std::move(rec));
  t.gsSubInfoIndexs.push_back("M7");
  EXPECT_TRUE(corvell::LoadMainDBConnect(msg));

  // A missing file is skipped; a readable one is loaded; a broken one fails with the log.
  EXPECT_TRUE(corvell::LoadMessagesProc(msg));
  // The path is built from BaseAppPath, RootPath and MessageConfig, with the backslash of "M7\\"
  // acting as a folder separator. The "X" passed to GetMsg below replaces %s, which gives
  // "[X]七号消息".
  WriteFile(inst.dir / "M7/M7Msg.erm", "[Messages]\n909901=[%s]七号消息\n");
  EXPECT_TRUE(corvell::LoadMessagesProc(msg));
  EXPECT_EQ(brantle::GetMsg(909901, "X"), "[X]七号消息");
  WriteFile(inst.dir / "M7/M7Msg.erm", "[Messages]\nnot a message line\n");
  EXPECT_FALSE(corvell::LoadMessagesProc(msg));
  EXPECT_NE(inst.Log().find("[70017009]装载错误信息时出错，返回：[子系统编号：M7 : "), std::string::npos);
  const std::vector<std::string> none;
  // An explicit list takes the place of the registered subsystems. It is empty, so the broken file
  // is not read and the call succeeds.
  EXPECT_TRUE(corvell::LoadMessagesProc(msg, &none));
  EXPECT_FALSE(corvell::CheckAfterUserRights(msg));

  // The plain pointer is cleared first, because clearing the list destroys the record it points
  // to.
  t.gsMainFrameInfo = nullptr;
  t.gsSubAppInfoList.clear();
  t.gsSubInfoIndexs.clear();
  brantle::FreeMsgList();
}

}  // namespace
