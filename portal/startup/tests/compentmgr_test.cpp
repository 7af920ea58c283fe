// The component manager over module libraries built for the tests, in a fixture
// installation whose base application lists them.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "brantle/config.h"
#include "brantle/frame.h"
#include "brantle/log.h"
#include "brantle/messages.h"
#include "brantle/records.h"
#include "startup/appinitframe.h"
#include "startup/bulletinform.h"
#include "startup/compentmgr.h"
#include "startup/framework.h"
#include "startup/initactions.h"
#include "startup/loginvalues.h"
#include "startup/paramstr.h"
#include "test_support.h"
#include "win/paths.h"

namespace corvell {
namespace {

namespace fs = std::filesystem;
using startup_test::ReadFile;
using startup_test::WriteFile;

// The last line counts even without a newline, and a closing newline adds no empty entry: "a\nb\n"
// and "a\nb" both give a and b.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// The export names of the recorded calls, in order.
std::vector<std::string> Names(const std::vector<std::string>& calls) {
  // A recorded call is the export name, a tab and the text passed in. Without a tab, find returns
  // npos and substr keeps the whole line.
  std::vector<std::string> out;
  for (const auto& c : calls) out.push_back(c.substr(0, c.find('\t')));
  return out;
}

// Builds an installation in a fresh directory with one base application, code 00, rooted at Base.
// AddModule registers a module there, Control writes the answers its fake library is to give, and
// Calls reads back what the library recorded. The manager, the frame table, the log and the
// installation directory are all process-wide, hence the resets at both ends.
class CompentMgrTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A manager left by an earlier test could still hold a library loaded from that test's
    // directory, so it goes before the directory changes.
    FreeAppCompentMgr();
    dir_ = startup_test::FreshDir("inst");
    win::SetInstallDir(dir_.string());
    brantle::FreeZevoLog();  // the log goes below the fixture
    fs::create_directories(dir_ / "Base");
    app_ = std::make_unique<brantle::TSubAppInfo>();
    app_->SubAppCode = "00";
    app_->RootPath = "Base\\";
    // The table gets a plain pointer while app_ keeps ownership, so TearDown must clear it before
    // the record is destroyed.
    brantle::FrameTables().gsMainFrameInfo = app_.get();
  }
  void TearDown() override {
    // The manager goes first, while the application record and the directory still exist, because
    // its end calls into the loaded module.
    FreeAppCompentMgr();
    brantle::FrameTables().gsMainFrameInfo = nullptr;
    win::SetInstallDir("");
  }
  // A module record of the base application; with copy the fake library is put in place.
  void AddModule(const std::string& code, bool copy = true, bool enabled = true) {
    auto m = std::make_unique<brantle::ModuleRec>();
    m->ModuleCode = code;
    // The record names a .dll although the file put in place is a .so, so the tests also cover the
    // manager's mapping from one to the other.
    m->DllName = code + ".dll";
    m->Enabled = enabled;
    m->AppCode = "00";
    app_->Modules.push_back(std::move(m));
    if (copy) fs::copy_file(fs::path(FAKE_MODULE_DIR) / (code + ".so"), dir_ / "Base" / (code + ".so"));
  }
  // Each line holds an export name, a tab, the answer (true, false, throw or a number), and
  // optionally a tab with the text to hand back. Several lines for one export answer its calls in
  // turn, and a single line goes on answering later calls. An export without a line answers true.
  void Control(const std::string& code, const std::string& lines) { WriteFile(dir_ / "Base" / (code + ".ctl"), lines); }
  // The record grows over the whole test, so later checks see earlier calls too. A module that was
  // never called has no file, which reads as an empty list.
  std::vector<std::string> Calls(const std::string& code = "01099") {
    const fs::path p = dir_ / "Base" / (code + ".calls");
    return fs::exists(p) ? Lines(ReadFile(p)) : std::vector<std::string>{};
  }
  // Today's lines of the core library's log.
  std::string LogText() const {
    // The log is released before reading, so its files are closed when their text is collected.
    brantle::FreeZevoLog();
    std::string all;
    if (fs::exists(dir_ / "Log"))
      for (const auto& e : fs::directory_iterator(dir_ / "Log")) all += ReadFile(e.path());
    return all;
  }
  // This is the path as messages show it, with backslashes and .dll, not the file's real place on
  // disk.
  std::string ModulePath(const std::string& code) const { return brantle::GetAppPath() + "Base\\" + code + ".dll"; }
  // Expected texts come from the same message table as the real ones, so the tests pin the number
  // and the three fields rather than the full wording.
  static std::string Msg(int number, const std::string& code, const std::string& label, const std::string& detail) {
    return brantle::GetMsg(number, brantle::JoinMsgFields({code, label, detail}));
  }

  fs::path dir_;
  std::unique_ptr<brantle::TSubAppInfo> app_;
};

// Every base-module operation through one signature, with its label.
struct TOp {
  const char* name;
  const char* exportName;
  const char* label;
  // The message number used when the module answers false: 101009 for the three operations without
  // a parameter text, 101010 for those that take one.
  int falseMessage;
  std::function<bool(TAppCompentMgr&, std::string& params, std::string& msg)> run;
};

// Lets a test run one check over all these operations. A lambda ignores params where the operation
// takes none. LoadSelectCompanyForm appears twice because its last argument selects another
// export, LoadAdvSwitchCompanyForm, under the same label.
std::vector<TOp> BaseOps() {
  return {
      {"InitSubModelParameter", "InitSubModelParameter", "初始化参数", 101009,
       [](TAppCompentMgr& m, std::string&, std::string& msg) { return m.InitSubModelParameter(msg); }},
      {"ReInitAppNetConfig", "ReInitAppNetConfig", "初始化网络参数", 101009,
       [](TAppCompentMgr& m, std::string&, std::string& msg) { return m.ReInitAppNetConfig(msg); }},
      {"UpdateZevoData", "UpdateZevoData", "数据库升级", 101009,
       [](TAppCompentMgr& m, std::string&, std::string& msg) { return m.UpdateZevoData(msg); }},
      {"LoadLoginForm", "LoadLoginForm", "用户登录向导", 101010,
       [](TAppCompentMgr& m, std::string& p, std::string& msg) { return m.LoadLoginForm(p, msg); }},
      {"InitGlobalUserInfo", "InitGlobalUserInfo", "用户信息设置", 101010,
       [](TAppCompentMgr& m, std::string& p, std::string& msg) { return m.InitGlobalUserInfo(p, msg); }},
      {"LoadSelectCompanyForm", "LoadSelectCompanyForm", "用户选择企业", 101010,
       [](TAppCompentMgr& m, std::string& p, std::string& msg) { return m.LoadSelectCompanyForm(p, msg); }},
      {"LoadAdvSwitchCompanyForm", "LoadAdvSwitchCompanyForm", "用户选择企业", 101010,
       [](TAppCompentMgr& m, std::string& p, std::string& msg) { return m.LoadSelectCompanyForm(p, msg, true); }},
      {"InitGlobalCompanyInfo", "InitGlobalCompanyInfo", "设置企业信息", 101010,
       [](TAppCompentMgr& m, std::string& p, std::string& msg) { return m.InitGlobalCompanyInfo(p, msg); }},
      {"FilterCompanyAuthrz", "FilterCompanyAuthrz", "设置企业信息", 101010,
       [](TAppCompentMgr& m, std::string& p, std::string& msg) { return m.FilterCompanyAuthrz(p, msg); }},
      {"FilterUserAuthrz", "FilterUserAuthrz", "用户权限设置", 101010,
       [](TAppCompentMgr& m, std::string& p, std::string& msg) { return m.FilterUserAuthrz(p, msg); }},
      {"LoadInitProc", "LoadInitProc", "初始化向导", 101010,
       [](TAppCompentMgr& m, std::string& p, std::string& msg) { return m.LoadInitProc(p, msg); }},
  };
}

TEST_F(CompentMgrTest, WithoutTheModuleRecordEveryOperationAnswersTrueAndCallsNothing) {
  // The library is in place on purpose: that nothing gets called then follows from the disabled
  // record and not from a missing file.
  fs::copy_file(fs::path(FAKE_MODULE_DIR) / "01099.so", dir_ / "Base" / "01099.so");
  AddModule("01099", false, /*enabled=*/false);  // a disabled record counts as none
  TAppCompentMgr& mgr = GetAppCompentMgr();
  for (const TOp& op : BaseOps()) {
    // The old message shows that a skipped operation still clears its output.
    std::string params = "a=1;", msg = "old";
    EXPECT_TRUE(op.run(mgr, params, msg)) << op.name;
    EXPECT_EQ(msg, "") << op.name;
  }
  std::string msg;
  EXPECT_TRUE(mgr.GatherCustomJSNoUsedFuncodes(msg));
  EXPECT_TRUE(mgr.ImportBulletin(msg));
  EXPECT_TRUE(mgr.PopupBulletin(true, msg));
  mgr.DoSyncHZPersonAccount();
  mgr.LoadDefaultAutoBakSetting();
  EXPECT_EQ(mgr.BaseModule(), 0u);
  EXPECT_TRUE(Calls().empty());
  // No base application record at all: the same.
  brantle::FrameTables().gsMainFrameInfo = nullptr;
  EXPECT_TRUE(mgr.InitSubModelParameter(msg));
}

TEST_F(CompentMgrTest, RecordWithoutFileGives70017001WithTheLabel) {
  AddModule("01099", /*copy=*/false);
  for (const TOp& op : BaseOps()) {
    std::string params, msg;
    EXPECT_FALSE(op.run(GetAppCompentMgr(), params, msg)) << op.name;
    // A missing file is reported under 101008 for every operation, whatever its own number for a
    // false answer, and the detail is the module path.
    EXPECT_EQ(msg, Msg(101008, "70017001", op.label, ModulePath("01099"))) << op.name;
  }
  EXPECT_EQ(GetAppCompentMgr().BaseModule(), 0u);
}

TEST_F(CompentMgrTest, FileThatIsNoLibraryGives70017004) {
  AddModule("01099", false);
  WriteFile(dir_ / "Base" / "01099.so", "not a library");
  std::string params, msg;
  EXPECT_FALSE(GetAppCompentMgr().LoadLoginForm(params, msg));
  // A file that exists but cannot be loaded comes under the operation's own number, 101010 here,
  // unlike the missing file's 101008.
  EXPECT_EQ(msg, Msg(101010, "70017004", "用户登录向导", ModulePath("01099")));
  // The searched text holds a backslash followed by the letter n, not a line break: the log keeps
  // the system's error detail on the same line as the message.
  EXPECT_NE(LogText().find("[ERROR 0] [70017004]系统启动装载业务组件时不成功：[" + ModulePath("01099") + "]\\n["),
            std::string::npos)
      << LogText();
}

TEST_F(CompentMgrTest, LibraryOutsideTheInstallationIsNotLoaded) {
  AddModule("01099", false);
  // Starting in Base, the two ".." steps lead above the installation directory. The answer carries
  // the same code as a missing file.
  app_->Modules.back()->DllName = "..\\..\\01099.dll";
  std::string msg;
  EXPECT_FALSE(GetAppCompentMgr().InitSubModelParameter(msg));
  EXPECT_NE(msg.find("70017001"), std::string::npos);
}

TEST_F(CompentMgrTest, FalseAnswersGiveTheirMessages) {
  AddModule("01099");
  std::string ctl;
  // One line per export, each with a refusal text of its own, so a message taken from the wrong
  // operation would be noticed.
  for (const TOp& op : BaseOps()) ctl += std::string(op.exportName) + "\tfalse\tResultMsgStr=拒绝 " + op.name + ";\n";
  Control("01099", ctl);
  for (const TOp& op : BaseOps()) {
    std::string params = "k=v;", msg;
    EXPECT_FALSE(op.run(GetAppCompentMgr(), params, msg)) << op.name;
    EXPECT_EQ(msg, Msg(op.falseMessage, "70017002", op.label, std::string("拒绝 ") + op.name)) << op.name;
    EXPECT_EQ(params, "k=v;") << op.name;  // a failure leaves the caller's text
  }
  // GatherCustomJSNoUsedFuncodes keeps its message to itself.
  Control("01099", "GatherCustomJSNoUsedFuncodes\tfalse\tResultMsgStr=x;\n");
  std::string msg;
  EXPECT_FALSE(GetAppCompentMgr().GatherCustomJSNoUsedFuncodes(msg));
  EXPECT_EQ(msg, "");
}

TEST_F(CompentMgrTest, EmptyModuleMessageFollowsTheOperationsRule) {
  AddModule("01099");
  Control("01099",
          "InitGlobalUserInfo\tfalse\t\nLoadLoginForm\tfalse\t\nLoadSelectCompanyForm\tfalse\t\n"
          "UpdateZevoData\tfalse\t\nFilterUserAuthrz\tfalse\t\n");
  TAppCompentMgr& mgr = GetAppCompentMgr();
  std::string params, msg;
  // An empty refusal is treated in three ways. The user information and user filter calls put a
  // fixed text in the detail field, the database upgrade leaves that field empty, and the login
  // and company forms take it as a cancel and give no message at all.
  EXPECT_FALSE(mgr.InitGlobalUserInfo(params, msg));
  EXPECT_EQ(msg, Msg(101010, "70017002", "用户信息设置", "模块返回空错误信息"));
  EXPECT_FALSE(mgr.FilterUserAuthrz(params, msg));
  EXPECT_EQ(msg, Msg(101010, "70017002", "用户权限设置", "模块返回空错误信息"));
  EXPECT_EQ(LogText().find("用户权限设置"), std::string::npos);  // the user filter logs nothing
  EXPECT_NE(LogText().find("[ERROR 0] " + Msg(101010, "70017002", "用户信息设置", "模块返回空错误信息")),
            std::string::npos);
  EXPECT_FALSE(mgr.UpdateZevoData(msg));
  EXPECT_EQ(msg, Msg(101009, "70017002", "数据库升级", ""));
  // Set to a non-empty text so that the empty message afterwards shows the call cleared it.
  msg = "old";
  EXPECT_FALSE(mgr.LoadLoginForm(params, msg));  // the user cancelled
  EXPECT_EQ(msg, "");
  msg = "old";
  EXPECT_FALSE(mgr.LoadSelectCompanyForm(params, msg));
  EXPECT_EQ(msg, "");
}

TEST_F(CompentMgrTest, ThrowingExportGives70017003AndBulletinsSwallowIt) {
  AddModule("01099");
  AddModule("01001");
  Control("01099", "FilterCompanyAuthrz\tthrow\n");
  // The export is looked up by exactly this spelling, so the control line has to repeat it.
  Control("01001", "ImportBulletinMeaage\tthrow\n");
  std::string params, msg;
  EXPECT_FALSE(GetAppCompentMgr().FilterCompanyAuthrz(params, msg));
  EXPECT_EQ(msg, Msg(101010, "70017003", "设置企业信息", ModulePath("01099")));
  // Also on a later call, when the module is already loaded.
  EXPECT_FALSE(GetAppCompentMgr().FilterCompanyAuthrz(params, msg));
  EXPECT_EQ(msg, Msg(101010, "70017003", "设置企业信息", ModulePath("01099")));
  msg = "old";
  // A throw in the bulletin import becomes a plain false with an empty message, while the same
  // throw in a base operation is reported with code 70017003.
  EXPECT_FALSE(GetAppCompentMgr().ImportBulletin(msg));
  EXPECT_EQ(msg, "");
}

TEST_F(CompentMgrTest, SecondCallKeepsTheLoadedModuleAndOutputsReachTheCaller) {
  AddModule("01099");
  Control("01099",
          "LoadSelectCompanyForm\ttrue\tQYSBH=91440300MA5;QYID=7;\n"
          "LoadInitProc\ttrue\tRealNsrsbh=REAL123;\n");
  TAppCompentMgr& mgr = GetAppCompentMgr();
  std::string params = "pamIsFirst=1;", msg;
  // The module's pairs come back in params beside the caller's own, so pamIsFirst is still there
  // after QYSBH and QYID were added.
  ASSERT_TRUE(mgr.LoadSelectCompanyForm(params, msg));
  EXPECT_EQ(ReadParamValue(params, "QYSBH"), "91440300MA5");
  EXPECT_EQ(ReadParamValue(params, "QYID"), "7");
  EXPECT_EQ(ReadParamValue(params, "pamIsFirst"), "1");
  const std::uintptr_t handle = mgr.BaseModule();
  EXPECT_NE(handle, 0u);
  // The list changes: the loaded module is used all the same.
  app_->Modules.clear();
  ASSERT_TRUE(mgr.LoadInitProc("", msg));
  // For this operation the module's output arrives in msg even on success, so a non-empty msg here
  // is no error.
  EXPECT_EQ(ReadParamValue(msg, "RealNsrsbh"), "REAL123");
  EXPECT_EQ(mgr.BaseModule(), handle);
  EXPECT_EQ(Names(Calls()), (std::vector<std::string>{"LoadSelectCompanyForm", "LoadInitProc"}));
  // The manager's end lets the module clean up.
  FreeAppCompentMgr();
  EXPECT_EQ(Names(Calls()).back(), "FreeDLLProc");
}

TEST_F(CompentMgrTest, LongInputIsCutToTheBuffer) {
  AddModule("01099");
  // 6000 characters exceed the buffer: 5119 go through, which with the closing null makes 5120
  // bytes. The caller's text comes back at the shortened length as well.
  std::string params(6000, 'x'), msg;
  ASSERT_TRUE(GetAppCompentMgr().InitGlobalUserInfo(params, msg));
  EXPECT_EQ(Calls().at(0), "InitGlobalUserInfo\t" + std::string(5119, 'x'));
  EXPECT_EQ(params.size(), 5119u);
}

TEST_F(CompentMgrTest, BulletinCallsPassTheWindowAndTheNewRecordsKey) {
  AddModule("01001");
  // The provider supplies the window number that the module is given before each popup, so both
  // calls below record 4242.
  SetBulletinWindowProvider([] { return win::HWND{4242}; });
  std::string msg;
  EXPECT_TRUE(GetAppCompentMgr().PopupBulletin(true, msg));
  EXPECT_TRUE(GetAppCompentMgr().PopupBulletin(false, msg));
  // The provider is global and is taken out again so that later tests do not get this window.
  SetBulletinWindowProvider(nullptr);
  // The new-records flag travels as text: true sends RecNew=1 and false sends an empty text.
  EXPECT_EQ(Calls("01001"), (std::vector<std::string>{"BulletinWindow\t4242", "PopupBulletin\tRecNew=1",
                                                       "BulletinWindow\t4242", "PopupBulletin\t"}));
  EXPECT_NE(GetAppCompentMgr().BulletinModule(), 0u);
}

// A bulletin window that records what the framework does with it.
class TRecordingBulletinForm final : public IBulletinForm {
 public:
  win::HWND Handle() override { return win::HWND{5151}; }
  void SetShowState(int state) override { states.push_back(state); }
  // Reports the state set last, or 0 before the first one.
  int ShowState() const override { return states.empty() ? 0 : states.back(); }
  void ShowForm() override { ++shown; }
  void AlignToMainFrame() override { ++aligned; }
  std::vector<int> states;
  int shown = 0;
  int aligned = 0;
};

// The framework's bulletin operations over the bulletin module and an installed window.
TEST_F(CompentMgrTest, BulletinOperationsFillAndShowTheBulletinWindow) {
  AddModule("01001");
  TRecordingBulletinForm form;
  // The framework keeps a pointer to this local object, so the test must remove it before form
  // goes out of scope.
  SetBulletinForm(&form);
  TAppFrameWork& fw = GetAppFrameWork();
  std::string out;

  // The window shows whatever the module answers; the answer is true.
  Control("01001", "PopupBulletin\tfalse\tResultMsgStr=没有公告;\nPopupBulletin\tthrow\nPopupBulletin\ttrue\n");
  // The flag is false for the middle round alone, so the recorded texts are RecNew=1, empty,
  // RecNew=1. Each round also sets state 2 and shows the window once, whatever the module did.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(fw.ShowBulletin(0, out, i != 1)) << i;
  EXPECT_EQ(form.states, (std::vector<int>{2, 2, 2}));
  EXPECT_EQ(form.shown, 3);
  EXPECT_EQ(Calls("01001"), (std::vector<std::string>{"BulletinWindow\t5151", "PopupBulletin\tRecNew=1",
                                                       "BulletinWindow\t5151", "PopupBulletin\t",
                                                       "BulletinWindow\t5151", "PopupBulletin\tRecNew=1"}));

  // Import: the module's answer; an exception answers false with no message.
  Control("01001", "ImportBulletinMeaage\ttrue\nImportBulletinMeaage\tfalse\nImportBulletinMeaage\tthrow\n");
  EXPECT_TRUE(fw.ImportBulletin(out));
  EXPECT_FALSE(fw.ImportBulletin(out));
  EXPECT_FALSE(fw.ImportBulletin(out));
  EXPECT_TRUE(out.empty()) << out;

  // The start's popup only when the user configuration asks for new records.
  brantle::SetFrameAppCode("A01");
  fs::create_directories(dir_ / "AppComs" / "Main");
  // Earlier popups are already on record, so the check compares against this count instead of
  // expecting an empty list.
  const std::size_t before = Calls("01001").size();
  EXPECT_TRUE(fw.PopupBulletinOnStart(0, out));
  EXPECT_EQ(Calls("01001").size(), before);
  EXPECT_EQ(form.shown, 3);
  // Without this key the start-up popup answered true and did nothing; with the value 1 it asks
  // the module for new records and shows the window a fourth time.
  ASSERT_TRUE(brantle::WriteIniValueString(brantle::UserConfigFile(), "RunParameter", "AffichePopupNewRec", "1"));
  EXPECT_TRUE(fw.PopupBulletinOnStart(0, out));
  EXPECT_EQ(Calls("01001").back(), "PopupBulletin\tRecNew=1");
  EXPECT_EQ(form.shown, 4);

  fw.AlignBulletin();
  EXPECT_EQ(form.aligned, 1);

  // In the generation mode nothing uses the window or the module.
  brantle::SetGenerateSYTForTests(true);
  const std::size_t calls = Calls("01001").size();
  EXPECT_FALSE(fw.ImportBulletin(out));
  EXPECT_FALSE(fw.ShowBulletin(0, out, true));
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(Calls("01001").size(), calls);
  EXPECT_EQ(form.shown, 4);
  brantle::SetGenerateSYTForTests(false);

  // Without a window the module is still asked, and nothing is shown.
  SetBulletinForm(nullptr);
  EXPECT_TRUE(fw.ShowBulletin(0, out, false));
  EXPECT_EQ(Calls("01001").back(), "PopupBulletin\t");
  fw.AlignBulletin();
  EXPECT_EQ(form.aligned, 1);
}

TEST_F(CompentMgrTest, SilentOperationsCallTheirExports) {
  AddModule("01099");
  // This export answers with a number instead of true or false, and the operation passes neither
  // the number nor the text on.
  Control("01099", "SyncHZPersonAccount\t3\tResultMsgStr=done;\n");
  TAppCompentMgr& mgr = GetAppCompentMgr();
  mgr.DoSyncHZPersonAccount();
  // The export behind this operation has a different name, DBSavRestoreDefaultSetting, which is
  // the one recorded.
  mgr.LoadDefaultAutoBakSetting();
  mgr.CheckUpgradeOnLogin();
  EXPECT_EQ(Names(Calls()), (std::vector<std::string>{"SyncHZPersonAccount", "DBSavRestoreDefaultSetting",
                                                       "CheckUpgradeOnLogin"}));
}

TEST_F(CompentMgrTest, FrameLoadSelectCompanyReturnsToTheLoginForm) {
  AddModule("01099");
  // Cancelled, then selected after a new login.
  Control("01099", "LoadSelectCompanyForm\tfalse\t\nLoadSelectCompanyForm\ttrue\tQYID=9;\n");
  std::string params = "pamIgnorelogin=0;", msg;
  // A cancelled selection opens the login form again, and a successful login leads back to the
  // selection. The login form has no control line and so succeeds, which gives the order select,
  // login, select and a true result.
  EXPECT_TRUE(FrameLoadSelectCompany(params, msg));
  EXPECT_EQ(Names(Calls()),
            (std::vector<std::string>{"LoadSelectCompanyForm", "LoadLoginForm", "LoadSelectCompanyForm"}));
  EXPECT_EQ(ReadParamValue(params, "QYID"), "9");
}

TEST_F(CompentMgrTest, FrameLoadSelectCompanyEndsWhenTheLoginIsSkipped) {
  AddModule("01099");
  Control("01099", "LoadSelectCompanyForm\tfalse\t\n");
  // The value 1 says that the login was skipped, so there is no form to go back to: the cancel
  // ends the loop with false and no message.
  std::string params = "pamIgnorelogin=1;", msg;
  EXPECT_FALSE(FrameLoadSelectCompany(params, msg));
  EXPECT_EQ(msg, "");
  EXPECT_EQ(Names(Calls()), (std::vector<std::string>{"LoadSelectCompanyForm"}));
  // Hiding the login form in the settings has the same effect as a skipped login. The call record
  // grows to two selections and still holds no login.
  WriteFile(dir_ / "SysConfig.ini", "[SysCofig]\nHideLoginForm=1\n");
  params = "pamIgnorelogin=0;";
  EXPECT_FALSE(FrameLoadSelectCompany(params, msg));
  EXPECT_EQ(Names(Calls()), (std::vector<std::string>{"LoadSelectCompanyForm", "LoadSelectCompanyForm"}));
  // A cancelled login form ends it too.
  WriteFile(dir_ / "SysConfig.ini", "");
  Control("01099", "LoadSelectCompanyForm\tfalse\t\nLoadLoginForm\tfalse\t\n");
  EXPECT_FALSE(FrameLoadSelectCompany(params, msg));
  EXPECT_EQ(Names(Calls()).back(), "LoadLoginForm");
}

// The portal-modules library is loaded once per process: every check is in this test.
TEST_F(CompentMgrTest, CompanyCheckAndItsAsyncRecheck) {
  fs::create_directories(dir_ / "Modules");
  TAppCompentMgr& mgr = GetAppCompentMgr();
  std::string params = "AsyncResponseCode=7;";
  // The failure is not remembered: once the library has been copied in, later calls on the same
  // manager load it.
  EXPECT_FALSE(mgr.CheckCompanyOnLogin("1", "2", "3", params));  // no library yet
  fs::copy_file(fs::path(FAKE_MODULE_DIR) / "01014.so", dir_ / "Modules" / "Quillon.so");
  WriteFile(dir_ / "Modules" / "Quillon.ctl", "LoadCheckCompanyOnLoginEx\ttrue\tChecked=1;\n");
  const fs::path calls = dir_ / "Modules" / "Quillon.calls";
  // The response code 5 differs from the company id 7, so the answer belongs to another company
  // and the library is not called.
  params = "AsyncResponseCode=5;";
  mgr.RecheckOnAsyncResponse("7", "9144", params, "公司");
  EXPECT_FALSE(fs::exists(calls));
  // Now code and id agree, so the check runs. The module receives a copy with IsAsyncCall set to
  // 0, while the caller's text keeps its 1 and is not replaced by the answer.
  params = "AsyncResponseCode=7;IsAsyncCall=1;";
  mgr.RecheckOnAsyncResponse("7", "9144", params, "公司");
  EXPECT_EQ(params, "AsyncResponseCode=7;IsAsyncCall=1;");
  ASSERT_TRUE(fs::exists(calls));
  EXPECT_EQ(Lines(ReadFile(calls)),
            (std::vector<std::string>{"LoadCheckCompanyOnLoginEx\t7|9144|公司|" +
                                      SetParamValue("AsyncResponseCode=7;IsAsyncCall=1;", "IsAsyncCall", "0")}));
  mgr.RecheckOnAsyncResponse("", "9144", params, "公司");  // no company id: nothing
  EXPECT_EQ(Lines(ReadFile(calls)).size(), 1u);
  // Long texts are cut to their buffers; the answer replaces params.
  params = "p=1;";
  // Of the 300 characters 254 reach the module, one fewer than a 255-byte buffer because of the
  // closing null.
  EXPECT_TRUE(mgr.CheckCompanyOnLogin("1", "2", std::string(300, 'n'), params));
  EXPECT_EQ(Lines(ReadFile(calls)).back(), "LoadCheckCompanyOnLoginEx\t1|2|" + std::string(254, 'n') + "|p=1;");
  EXPECT_EQ(params, "p=1;Checked=1;");
}

// Start-up with every action but the base-module calls recorded.
struct TStartupRun {
  std::vector<std::string> labels;
  std::vector<std::string> boxes;
  bool ok = false;
};

TStartupRun RunStartup() {
  TInitActions own;
  // Collects the names of the actions that call the component manager. These keep their real
  // functions below, and the rest of the defaults are replaced, so a run depends on the module's
  // answers and the settings files.
  AddCompentActions(own);
  TInitActions a = DefaultInitActions();
  for (auto& [name, fn] : a) {
    if (own.count(name)) continue;
    // The name is copied because C++17 does not let a lambda capture a structured binding.
    const std::string n = name;
    fn = [n](TInitContext& ctx) {
      if (n == "ExcProcCustomPoint") ctx.stageResult = -1;
      // The replaced actions answer true except for these four names, which answer false so that
      // start-up goes on past them.
      return !(n == "CheckAppIsRun" || n == "CheckAfterUserRights" || n == "IsHelpAgentEnabled" ||
               n == "ForeignProgramCheck");
    };
  }
  for (const char* n : {"LoadBaseAppContainerInfo", "LoadAppContainerInfo", "LoadSubAppInfo", "InstallPathRecord",
                        "HasMicroPortalInfo"})
    a[n] = [](TInitContext&) { return true; };
  TStartupRun run;
  TInitHooks h;
  // The hooks write into run by reference, which holds because InitSystem finishes before run is
  // returned.
  h.traceStep = [&](const std::string& l) { run.labels.push_back(l); };
  h.messageBox = [&](const std::string& t) { run.boxes.push_back(t); };
  h.splashStatus = [](const std::string&) {};
  h.closeSplash = [] {};
  h.log = [](const std::string&) {};
  TAppInitFrame frame;
  run.ok = frame.InitSystem(a, h);
  return run;
}

TEST_F(CompentMgrTest, StartupCallsTheBaseModuleInItsOrder) {
  AddModule("01099");
  // The two answers feed later steps: the initial guide supplies a taxpayer number and the company
  // selection supplies a company id, and the checks at the end follow both.
  Control("01099",
          "LoadInitProc\ttrue\tRealNsrsbh=REAL123;\n"
          "LoadSelectCompanyForm\ttrue\tQYSBH=REAL123;QYID=7;\n");
  const TStartupRun run = RunStartup();
  EXPECT_TRUE(run.ok);
  EXPECT_TRUE(run.boxes.empty());
  ASSERT_FALSE(run.labels.empty());
  // The last label belongs to the final step, which shows that start-up went through to its end
  // and did not stop early.
  EXPECT_EQ(run.labels.back(), "36 GetZevoAccountImp.SYNCData consume：");
  const auto calls = Calls();
  EXPECT_EQ(Names(calls), (std::vector<std::string>{"InitSubModelParameter", "UpdateZevoData", "LoadLoginForm",
                                                     "LoadInitProc", "InitGlobalUserInfo", "LoadSelectCompanyForm",
                                                     "InitGlobalCompanyInfo", "SyncHZPersonAccount",
                                                     "FilterCompanyAuthrz", "FilterUserAuthrz",
                                                     "DBSavRestoreDefaultSetting"}));
  // The guide's taxpayer number reaches the company selection; its answer the later calls.
  const std::string select = calls.at(5).substr(calls.at(5).find('\t') + 1);
  EXPECT_EQ(ReadParamValue(select, "pamQysbh"), "REAL123");
  const std::string company = calls.at(6).substr(calls.at(6).find('\t') + 1);
  EXPECT_EQ(ReadParamValue(company, "QYID"), "7");
  EXPECT_EQ(ReadParamValue(company, "occasion"), "InitSystem");
}

TEST_F(CompentMgrTest, StartupWithoutTheBaseModuleRunsToItsEnd) {
  // No module record exists, so every base operation answers true without a call and start-up has
  // no reason to stop.
  const TStartupRun run = RunStartup();
  EXPECT_TRUE(run.ok);
  ASSERT_FALSE(run.labels.empty());
  EXPECT_EQ(run.labels.back(), "36 GetZevoAccountImp.SYNCData consume：");
  EXPECT_TRUE(run.boxes.empty());
}

TEST_F(CompentMgrTest, StartupStopsOnTheModulesAnswers) {
  AddModule("01099");
  // One scenario: the module's answers, where start-up must stop, and whether the user sees a
  // message. Where sysConfig is left out it is empty.
  struct TCase {
    std::string ctl;
    std::string lastLabel;  // the last label logged before the stop
    bool box;
    std::string sysConfig;
  };
  // The expected label is that of the last step finished before the failing one. A cancel, meaning
  // false without a text, stops silently; a refusal with a text shows one box. In the third case
  // the first login succeeds, the company selection is cancelled, and the login form opened again
  // is cancelled as well, so start-up ends after step 18.
  const std::vector<TCase> cases = {
      {"LoadLoginForm\tfalse\t\n", "15.3 ExcProcCustomPoint consume：", false},  // cancelled login
      {"InitSubModelParameter\tfalse\tResultMsgStr=bad;\n", "11 LoadSubAppInfo consume：", true},
      {"LoadSelectCompanyForm\tfalse\t\nLoadLoginForm\ttrue\t\nLoadLoginForm\tfalse\t\n",
       "18 RunZevoAccountTask consume：", false},
      {"FilterUserAuthrz\tfalse\tResultMsgStr=no;\n", "24 FilterCompanyAuthrz consume：", true},
      // With the login form hidden a cancelled selection ends start-up at once.
      {"LoadSelectCompanyForm\tfalse\t\n", "18 RunZevoAccountTask consume：", false,
       "[SysCofig]\nHideLoginForm=1\n"},
  };
  for (const TCase& c : cases) {
    // Each round needs a fresh manager and an empty call record, so that the module is loaded anew
    // and the last call read below belongs to this run.
    FreeAppCompentMgr();
    fs::remove(dir_ / "Base" / "01099.calls");
    Control("01099", c.ctl);
    // Written in every round, even when empty, so that the hidden login form of one case cannot
    // carry over into another.
    WriteFile(dir_ / "SysConfig.ini", c.sysConfig);
    const TStartupRun run = RunStartup();
    EXPECT_FALSE(run.ok) << c.ctl;
    ASSERT_FALSE(run.labels.empty());
    EXPECT_EQ(run.labels.back(), c.lastLabel) << c.ctl;
    EXPECT_EQ(run.boxes.size(), c.box ? 1u : 0u) << c.ctl;
    // With the login form hidden the cancelled selection must be the last call; a login after it
    // would mean that the setting was ignored.
    if (!c.sysConfig.empty()) EXPECT_EQ(Names(Calls()).back(), "LoadSelectCompanyForm");
  }
}

}  // namespace
}  // namespace corvell
