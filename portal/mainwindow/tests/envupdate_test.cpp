// The main window's environment-updater notices with the recording updater: the start,
// the application and page notices, the replay on close and the switch.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "brantle/config.h"
#include "brantle/datavo.h"
#include "brantle/frame.h"
#include "brantle/log.h"
#include "brantle/paramstr.h"
#include "brantle/records.h"
#include "brantle/strcipher.h"
#include "brantle/wendlow.h"
#include "hosting/appcontainer.h"
#include "mainwindow/envupdate.h"
#include "mainwindow/formtabs.h"
#include "mainwindow/mainframe.h"
#include "mainwindow/mainframehooks.h"
#include "qtapp.h"
#include "startup/framework.h"
#include "win/ini.h"
#include "win/paths.h"
#include "win/widgets.h"
#include "win/window.h"

namespace corvell {
namespace {
namespace fs = std::filesystem;

std::string ReadText(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A work form that goes when it is asked to close.
class TTabForm : public QWidget {
 public:
  // The handler keeps a reference to tabs, so the tab list has to outlive the form. Message 1335
  // brings the form its tab record, whose pointer is kept for the close.
  TTabForm(QWidget* parent, TWorkFormTabs& tabs, std::string name) : QWidget(parent), name_(std::move(name)) {
    win::SetWindowHandler(win::HandleOf(this), [this, &tabs](win::HWND, win::UINT msg, win::WPARAM, win::LPARAM lp) -> win::LRESULT {
      if (msg == 1335) record_ = reinterpret_cast<brantle::TWorkFormTab*>(lp);
      if (msg == 1280) {
        // On message 1280 the lock in the record is released before the tab list is told that the
        // form has gone. The list knows the form by name and address, so both are sent.
        if (record_) record_->CloseLock = 0;
        tabs.FormGone(name_ + "|" + FormAddress(this));
        // The form is still inside its own message handler here; deleteLater lets the handler
        // return before the object is destroyed.
        deleteLater();
      }
      return 0;
    });
  }

 private:
  std::string name_;
  brantle::TWorkFormTab* record_ = nullptr;
};

std::string P(const brantle::TWendlowCall& c, const char* key) { return brantle::ReadParamValue(c.args.at(2), key); }

// The updater calls, the pending notices, the application tables and the close switch belong to
// the process, so SetUp fills them and TearDown empties them. Tests that need a window create it
// themselves in f_; the others call the notice functions directly.
class EnvUpdateTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::EnsureQApplication(); }

  void SetUp() override {
    // The process id and the test name keep test runs that overlap out of each other's folders.
    dir_ = fs::temp_directory_path() /
           ("envupdate_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "install" / "AppComs" / "Main");
    fs::create_directories(dir_ / "common");
    win::SetInstallDir((dir_ / "install").string());
    win::SetCommonRoot((dir_ / "common").string());
    brantle::SetDebug(true);
    brantle::SetFrameAppCode("A01");
    brantle::GetCompanyInfoVO().setStringParameter("QYSBH", "91110000X");
    GetAppContainer();  // its creation starts with fresh tables: it comes first
    auto& t = brantle::FrameTables();
    t.gsBaseAppProductCode = "PBASE";
    // Application 01 belongs to the base product PBASE, so its version and name appear in the base
    // notice; M7 is the ordinary application.
    AddApp("01", "PBASE", "3.2", "门户");
    AddApp("M7", "PM7", "7.1", "社保");
    // The node ties the function code to M7 and MOD1. A page notice for 01010-02-01 takes its
    // application, module, caption and title from here.
    auto node = std::make_unique<brantle::TFuncNode>();
    node->SetFuncCode("01010-02-01");
    node->SetAPPCODE("M7");
    node->SetMODULECODE("MOD1");
    node->SetFUNCNAME("Declare");
    node->SetDISPLAY("申报");
    t.gsAppFuncHash.Add("01010-02-01", std::move(node));
    ResetMainFrameHooks();
    auto& h = MainFrameHooks();
    h.pause = [](int) {};
    // This answer lets the close go ahead without a question on screen.
    h.closeQuestion = [] { return 6; };
    h.releaseInstanceMutex = [] {};
    h.checkAndAutoEnableCloud = [] { return 0; };
    h.uploadModifiyData = [] { return 0; };
    h.freeAllViews = [] {};
    h.autoBackupLocalDB = [] {};
    h.writeSubAppVerInfo = [] {};
    h.doExcAppOnStartup = [](int) {};
    h.doSyncCompanyToTVCommon = [](const std::string&) {};
    h.splashText = [](std::string_view) {};
    h.closeSplash = [] {};
    h.closeAllDBConn = [] {};
    h.clearTempDir = [] {};
    h.saveLoginNsrsbh = [](const std::string&) {};
    // The exit code is recorded instead of ending the test process.
    h.terminate = [this](int code) { terminated_.push_back(code); };
    h.toggleMaximized = [](Tfrm_MainFrame&) {};
    Reset();
  }

  void TearDown() override {
    if (f_) {
      // The tabs are cleared while the window and its panel still exist; the forms are children of
      // that panel and go with it.
      f_->formTabs->ClearFormTabs();
      delete f_;
    }
    HostState().gsFormTabsList.clear();
    HostState().gsMainCloseEnabled = true;
    auto& t = brantle::FrameTables();
    t.gsSubAppInfoList.clear();
    t.gsSubInfoIndexs.clear();
    t.gsAppFuncHash.Remove("01010-02-01");
    t.gsBaseAppProductCode.clear();
    brantle::GetCompanyInfoVO().setStringParameter("QYSBH", "");
    ResetMainFrameHooks();
    Reset();
    // The log is released before its folder is removed below.
    brantle::FreeZevoLog();
    brantle::SetFrameAppCode("");
    win::SetCommonRoot("");
    win::SetInstallDir("");
    fs::remove_all(dir_);
  }

  // The base flag remembers that the base notice has been sent. If it stayed set, the next test
  // would miss the first PBASE call.
  static void Reset() {
    brantle::ClearWendlowCalls();
    ClearEnvUpdatePendingNotices();
    ResetEnvUpdateBaseFlag();
  }

  static void AddApp(const char* code, const char* product, const char* version, const char* name) {
    auto rec = std::make_unique<brantle::TSubAppInfo>();
    rec->SubAppCode = code;
    rec->ProductCode = product;
    rec->Version = version;
    rec->SubAppName = name;
    auto& t = brantle::FrameTables();
    // The code and the record are added together, so both lists keep the same order and length.
    t.gsSubInfoIndexs.push_back(code);
    t.gsSubAppInfoList.push_back(std::move(rec));
  }

  void SetSys(const char* section, const char* key, const char* value) {
    ASSERT_TRUE(win::WritePrivateProfileString(section, key, value, win::NativePath(brantle::SysConfigFile())));
  }

  void AddTab(const std::string& name) {
    // The panel owns the form as its parent, so the test does not delete it.
    auto* form = new TTabForm(f_->pnl_Client, *f_->formTabs, name);
    EXPECT_TRUE(f_->formTabs->RegisterFormTab(f_->pnl_Client, name, false, false, "F", win::HandleOf(form), name, "0", ""));
  }

  // The slots tell the calls apart: 3 is the start, 19 the proxy, 5 and 6 an application opened
  // and closed, 7 and 8 a page opened and closed.
  static std::vector<int> Slots() {
    std::vector<int> s;
    for (const auto& c : brantle::WendlowCalls()) s.push_back(c.slot);
    return s;
  }
  std::string Log() const { return ReadText(brantle::ZevoLog().CurrentFileName()); }

  fs::path dir_;
  Tfrm_MainFrame* f_ = nullptr;
  std::vector<int> terminated_;
};

TEST_F(EnvUpdateTest, ApplicationNoticesAreRecordedAndTheBaseGoesFirstOncePerCompany) {
  // The first notice for M7 sends two calls, the base and then M7; the second sends just M7
  // because the flag is set by then. That makes three calls and three pending notices.
  NotifyEnvUpdatePage("M7", false, true);
  NotifyEnvUpdatePage("M7", false, true);
  auto calls = brantle::WendlowCalls();
  ASSERT_EQ(Slots(), (std::vector<int>{5, 5, 5}));
  EXPECT_EQ(calls[0].args[0], "91110000X");
  EXPECT_EQ(calls[0].args[1], "PBASE");
  EXPECT_EQ(calls[0].args[2], "subAppCode=01;AppVer=3.2;ProductCaption=门户;IsOnQelvar=False");
  EXPECT_EQ(calls[1].args[1], "PM7");
  EXPECT_EQ(calls[1].args[2], "subAppCode=M7;AppVer=7.1;ProductCaption=社保;IsOnQelvar=False");
  EXPECT_EQ(EnvUpdatePendingNotices().size(), 3u);
  // The parameters are stored as one nested value and must come back whole, although they contain
  // semicolons themselves.
  EXPECT_EQ(brantle::ReadParamValue(EnvUpdatePendingNotices()[1], "params"), calls[1].args[2]);

  NotifyEnvUpdatePage("M7", true, true);
  EXPECT_EQ(Slots(), (std::vector<int>{5, 5, 5, 6}));
  // Closing M7 once takes one of its two pending entries away; the base and the other M7 entry
  // remain.
  EXPECT_EQ(EnvUpdatePendingNotices().size(), 2u);

  // After the company change the base notice goes first again.
  ReplayEnvUpdateNotices();
  EXPECT_EQ(Slots(), (std::vector<int>{5, 5, 5, 6, 6, 6}));
  // calls is a copy taken earlier, so it has to be fetched again to see the replayed notices.
  calls = brantle::WendlowCalls();
  EXPECT_EQ(calls[4].args[1], "PM7");  // last first
  EXPECT_EQ(calls[5].args[1], "PBASE");
  EXPECT_TRUE(EnvUpdatePendingNotices().empty());
  ResetEnvUpdateBaseFlag();
  brantle::ClearWendlowCalls();
  NotifyEnvUpdatePage("M7", false, true);
  calls = brantle::WendlowCalls();
  ASSERT_EQ(Slots(), (std::vector<int>{5, 5}));
  EXPECT_EQ(calls[0].args[1], "PBASE");
}

TEST_F(EnvUpdateTest, PageNoticesOfFunctionsViewsAndApplications) {
  // With the flag already set no base notice can slip in, and each row gives exactly one call.
  SetEnvUpdateBaseFlag(true);
  // A function code takes its data from the function table. In M7_SB01|2 the part before the
  // underscore is the application and SB01 the view; the page drops "|2" while the caption keeps
  // it. A bare M7 is described like an application, and the unknown ZZ is still sent with an empty
  // product. Closing changes the slot, not the arguments.
  struct Case {
    const char* name;
    bool closing;
    int slot;
    const char* product;
    const char* params;
    const char* page;
  } cases[] = {
      {"01010-02-01", false, 7, "PM7", "subAppCode=M7;AuthModule=MOD1;PageCaption=Declare;Title=申报;IsOnQelvar=False",
       "01010-02-01"},
      {"M7_SB01|2", false, 7, "PM7", "subAppCode=M7;PageCaption=M7_SB01|2;ChannelView=SB01;IsOnQelvar=False", "M7_SB01"},
      {"M7_SB01|2", true, 8, "PM7", "subAppCode=M7;PageCaption=M7_SB01|2;ChannelView=SB01;IsOnQelvar=False", "M7_SB01"},
      {"M7", false, 7, "PM7", "subAppCode=M7;AppVer=7.1;ProductCaption=社保;IsOnQelvar=False", "M7"},
      {"ZZ", true, 8, "", "subAppCode=ZZ;PageCaption=ZZ;ChannelView=;IsOnQelvar=False", "ZZ"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    brantle::ClearWendlowCalls();
    NotifyEnvUpdatePage(c.name, c.closing, false);
    const auto calls = brantle::WendlowCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].slot, c.slot);
    EXPECT_EQ(calls[0].args, (std::vector<std::string>{"91110000X", c.product, c.params, c.page}));
  }
  EXPECT_TRUE(EnvUpdatePendingNotices().empty());  // page notices are not recorded
}

TEST_F(EnvUpdateTest, TheStartWritesTheServiceFileAndHandsOverTheProxy) {
  const std::string userCfg = (dir_ / "install" / "AppComs" / "Main" / "UserConfig.ini").string();
  for (auto [k, v] : {std::pair{"ProxyEnable", "1"}, {"ProxyServer", "proxy.local"}, {"ProxyPort", "8080"},
                      {"ProxyAuthor", "1"}, {"ProxyUser", "alice"}, {"ProxyMode", "2"}})
    ASSERT_TRUE(win::WritePrivateProfileString("NetWork", k, v, userCfg));
  // The "(*)" prefix marks an encrypted password, which is decrypted before it is handed over; a
  // value without the prefix is passed on as it stands.
  struct Case {
    std::string stored;
    const char* handedOver;
  } cases[] = {{"(*)" + brantle::EncryptStr("s3cretA"), "s3cretA"}, {"plainB9", "plainB9"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.handedOver);
    Reset();
    ASSERT_TRUE(win::WritePrivateProfileString("NetWork", "ProxyPassword", c.stored, userCfg));
    StartEnvUpdater("3100");
    const auto calls = brantle::WendlowCalls();
    ASSERT_EQ(Slots(), (std::vector<int>{3, 19}));
    EXPECT_EQ(calls[0].args, (std::vector<std::string>{"AreaCode=3100", ""}));
    EXPECT_EQ(calls[1].args,
              (std::vector<std::string>{"proxy.local", "alice", "1", "1", "8080", "2", c.handedOver}));
    const std::string log = Log();
    // User and server must be in the log, which proves that the proxy line was written; the
    // password must not be in that same file.
    EXPECT_NE(log.find("alice"), std::string::npos);
    EXPECT_NE(log.find("proxy.local"), std::string::npos);
    EXPECT_EQ(log.find(c.handedOver), std::string::npos);
  }
  const std::string file = win::NativePath("C:\\TavRin\\Wendlow\\ZevoService.cfg");
  // The Windows path is mapped below the common root set in SetUp, so the service file lands in
  // the test's own folder.
  EXPECT_EQ(file, (dir_ / "common" / "TavRin" / "Wendlow" / "ZevoService.cfg").string());
  const std::string key = (dir_ / "common" / "TavRin" / "EnvUpdate" / "Wendlow").string();
  const std::string value = win::GetPrivateProfileString("ZevoUpdateInfo", key, "", file);
  // regex_match has to cover the whole value, so extra text after the time would fail; the time
  // itself varies and is checked by its form.
  EXPECT_TRUE(std::regex_match(value, std::regex("ProductID=42610300050000;updateTime=\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d")))
      << value;
}

TEST_F(EnvUpdateTest, AFailingServiceFileIsOnlyLogged) {
  // A file where the folder should be.
  std::ofstream(dir_ / "common" / "TavRin") << "x";
  // The folders below cannot be created now, yet the start and the proxy calls still go out: the
  // service file is not a condition for them.
  StartEnvUpdater("3100");
  EXPECT_EQ(Slots(), (std::vector<int>{3, 19}));
  EXPECT_NE(Log().find("StartEnvUpdater: the service file"), std::string::npos);
}

TEST_F(EnvUpdateTest, AFullCloseSendsPageClosedNoticesLastFirstThenClosesTheApplications) {
  f_ = CreateMainFrame();
  EXPECT_EQ(Slots(), (std::vector<int>{3, 19}));  // the start at creation
  HostState().gsMainCloseEnabled = true;
  AddTab("HOME");
  AddTab("M7_SB01|2");
  AddTab("01010-02-01");
  // The base notice was not sent at creation, so loading M7 sends and records both.
  f_->SubAppLoaded("M7");
  EXPECT_EQ(EnvUpdatePendingNotices().size(), 2u);  // the base and M7
  // The start calls and the notices sent so far are dropped, so the list below holds just what the
  // close produces.
  brantle::ClearWendlowCalls();
  // The flag starts as false, so the true below must come from the close query.
  bool can = false;
  f_->FormCloseQuery(can);
  EXPECT_TRUE(can);
  EXPECT_EQ(terminated_, std::vector<int>{0});
  const auto calls = brantle::WendlowCalls();
  std::vector<std::string> seen;
  // A page call is named by its page in args[3], an application call by its product in args[1].
  for (const auto& c : calls) seen.push_back(std::to_string(c.slot) + " " + (c.slot == 8 ? c.args[3] : c.args[1]));
  // Pages go in the reverse order of opening, then the applications, with the base last because it
  // was recorded first.
  const std::vector<std::string> expected = {"8 01010-02-01", "8 M7_SB01", "8 HOME", "6 PM7", "6 PBASE"};
  EXPECT_EQ(seen, expected);
  EXPECT_TRUE(EnvUpdatePendingNotices().empty());
}

TEST_F(EnvUpdateTest, SwitchedOffNothingReachesTheUpdater) {
  // The setting is written before the window is created, since creation already starts the
  // updater.
  SetSys("SysCofig", "NeedInstallerWendlow", "0");
  f_ = CreateMainFrame();
  HostState().gsMainCloseEnabled = true;
  AddTab("HOME");
  AddTab("M7_SB01|2");
  f_->SubAppLoaded("M7");
  // A direct notice is checked as well as those the window sends; it must be neither sent nor
  // recorded.
  NotifyEnvUpdatePage("M7", false, true);
  bool can = false;
  f_->FormCloseQuery(can);
  EXPECT_TRUE(can);
  EXPECT_TRUE(brantle::WendlowCalls().empty());
  EXPECT_TRUE(EnvUpdatePendingNotices().empty());
  // The missing folder shows that the service file was not written either.
  EXPECT_FALSE(fs::exists(dir_ / "common" / "TavRin"));
}

}  // namespace
}  // namespace corvell
