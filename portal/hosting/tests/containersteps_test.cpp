// The container's start-up steps, its list of main applications, the micro portal's code,
// the information for other programs and the external pages.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "browser/webshow.h"
#include "hosting/containercfg.h"
#include "hosting/funcconfig.h"
#include "hosting/subappconfig.h"
#include "hosting_fixture.h"
#include "startup/appinitframe.h"
#include "startup/cmdline.h"
#include "startup/paramstr.h"

namespace corvell::testing {
namespace {

// Two main applications and one element that must not be counted. The second carries blanks and a
// lower-case frame code, so reading it needs trimming and a comparison without regard to case to
// match A01.
const char* kList =
    "<APPLICATION>"
    "<MAINAPP><APPNAME>Other</APPNAME><APPFRAMECODE>A02</APPFRAMECODE><BASEAPPCONFIG>other.app</BASEAPPCONFIG>"
    "<VERSION>2.0</VERSION></MAINAPP>"
    "<MAINAPP><APPNAME> Named </APPNAME><APPFRAMECODE> a01 </APPFRAMECODE><BASEAPPCONFIG> base.app </BASEAPPCONFIG>"
    "<VERSION> 3.1 </VERSION></MAINAPP>"
    "<OTHER><APPFRAMECODE>A01</APPFRAMECODE></OTHER>"
    "</APPLICATION>";

class ContainerStepsTest : public HostingTest {
 protected:
  // Besides the base set-up it supplies the message file, redirects the common directory into the
  // test directory so that installpath.ini is written there, and starts as frame A01.
  void SetUp() override {
    HostingTest::SetUp();
    std::filesystem::copy_file(std::string(CORVELL_SOURCE_DIR) + "/install/ErrorMsg.erm", dir_ / "ErrorMsg.erm");
    win::SetCommonRoot((dir_ / "common").string());
    SetCommandLine({"Corvell", "FrameCode=A01"});
    brantle::FrameTables().gsAppFuncHash.Clear();
  }
  // Undoes the process-wide settings. The borrowed record pointers go first, before the base
  // fixture tears down.
  void TearDown() override {
    auto& t = brantle::FrameTables();
    t.gsMicroPortalInfo = nullptr;
    t.gsDefaultMicroPortalInfo = nullptr;
    t.gsAppFuncHash.Clear();
    SetWebShowService(nullptr);
    SetCommandLine({"Corvell"});
    win::SetCommonRoot("");
    HostingTest::TearDown();
  }
  // The base is the micro portal unless a test passes other text; an empty string leaves the flag
  // out.
  void WriteBase(const std::string& extra = "<MICROPORTAL>true</MICROPORTAL>") {
    WriteApp("base.app", Descriptor("01", extra));
  }
  // A missing key reads as an empty string, which is how a test shows that nothing was registered.
  std::string InstallPath(const std::string& section, const std::string& key) const {
    return win::GetPrivateProfileString(section, key, "", (dir_ / "common/Tavrin/Common/installpath.ini").string());
  }
};

TEST_F(ContainerStepsTest, BaseContainerInfoFailures) {
  struct Case {
    const char* name;
    std::function<void()> prepare;
    const char* expected;  // "" : success
  } cases[] = {
      {"message file missing", [this] { std::filesystem::remove(dir_ / "ErrorMsg.erm"); },
       "70017022"},
      {"container list missing", [this] { WriteBase(); }, ""},
      {"container list undecipherable",
       [this] {
         WriteBase();
         // Written raw, so it fails at deciphering with 70017021. The next case goes through
         // WriteApp, gets past that stage and fails for its missing root with 70017017.
         WriteRaw("application.app", "plain text");
       },
       "70017021"},
      {"container list without root",
       [this] {
         WriteBase();
         WriteApp("application.app", "no xml");
       },
       "70017017"},
      {"no base record", [] {}, "70017023"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs a fresh directory and fresh tables. Calling the pair by hand keeps the
    // set-ups and tear-downs balanced, because the framework's own SetUp ran before the loop and
    // its TearDown follows the test.
    TearDown();
    SetUp();
    // Runs after SetUp, since it changes files in the newly made directory.
    c.prepare();
    std::string msg;
    const bool ok = c_->LoadBaseAppContainerInfo(msg);
    EXPECT_EQ(ok, std::string(c.expected).empty()) << msg;
    // An empty expected code is found in any text, so this line only tests the failing cases.
    EXPECT_NE(msg.find(c.expected), std::string::npos) << msg;
  }
  // The message file's text names the code and the file.
  TearDown();
  SetUp();
  std::filesystem::remove(dir_ / "ErrorMsg.erm");
  std::string msg;
  EXPECT_FALSE(c_->LoadBaseAppContainerInfo(msg));
  EXPECT_EQ(msg, "系统错误：\r\n[70017022]没有找到主系统提示信息文件[" + dir_.string() + "/ErrorMsg.erm]！");
}

TEST_F(ContainerStepsTest, BaseContainerInfoConfiguresTheContainer) {
  WriteBase();
  WriteApp("m7.app", Descriptor("M7", "<ENABLE>true</ENABLE><OUTPRODUCTCODE>OM7</OUTPRODUCTCODE>"));
  WriteApp("m8.app", Descriptor("M8", "<ENABLE>false</ENABLE>"));
  WriteApp("application.app", kList);
  // Start-up empties the Temp directory but leaves the directory itself in place.
  std::filesystem::create_directories(dir_ / "Temp" / "old");
  std::string msg;
  ASSERT_TRUE(c_->LoadBaseAppContainerInfo(msg)) << msg;
  auto& t = brantle::FrameTables();
  ASSERT_NE(t.gsMainFrameInfo, nullptr);
  EXPECT_EQ(t.gsMainFrameInfo, brantle::GetpSubAppInfo("01"));
  EXPECT_EQ(t.gsMainFrameInfo->TagVO.getStringParameter("innerver"), "V1.2.102");
  EXPECT_EQ(t.gsMicroPortalInfo, t.gsMainFrameInfo);
  // M8 is disabled and still gets a record; what it does not get is an install path entry, as
  // checked further down.
  EXPECT_EQ(t.gsSubInfoIndexs, (std::vector<std::string>{"01", "M7", "M8"}));
  EXPECT_FALSE(GetAppInitFrame().AppTitle().empty());
  EXPECT_TRUE(std::filesystem::is_directory(dir_ / "Temp"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "Temp" / "old"));
  EXPECT_EQ(t.gsMainFrameInfo->Version.str(), "3.1");  // the container list's version

  const std::string runEnv = (dir_ / "RunEnvironment.ini").string();
  EXPECT_EQ(win::GetPrivateProfileString("RunEnv", "gdsVer", "", runEnv), std::to_string(t.gsFrameInnerVer));
  EXPECT_EQ(win::GetPrivateProfileString("RunEnv", "cpxllx", "", runEnv), "A01");
  EXPECT_EQ(win::GetPrivateProfileString("RunEnv", "MainMicroSubAppPath", "", runEnv), "Apps\\01\\");
  const std::string app = dir_.string() + "/";
  EXPECT_EQ(InstallPath("P01", "FileName"), app + "澜启门户V3.1");
  EXPECT_EQ(InstallPath("P01", "Version"), "3.1");
  EXPECT_EQ(InstallPath("P01", "Frame"), "1");
  // An enabled sub-application is registered twice: under P plus its code with a path in its own
  // directory, and under its OUTPRODUCTCODE with a path in the main directory.
  EXPECT_EQ(InstallPath("PM7", "FileName"), brantle::GetSubAppPath("M7") + "Name M7");
  EXPECT_EQ(InstallPath("PM7", "Version"), "1.0.M7");
  EXPECT_EQ(InstallPath("OM7", "FileName"), app + "Name M7");
  EXPECT_EQ(InstallPath("PM8", "FileName"), "");  // not enabled
  EXPECT_EQ(InstallPath("43580300040000", "FileName"), app + "Ledgrin.dll");
  EXPECT_EQ(InstallPath("LQMH31", "isRunAtQelvar"), "0");
  EXPECT_EQ(InstallPath("LQMH31", "RunPath"), app);
  EXPECT_EQ(InstallPath("LQMH31", "RunTime").size(), 19u);
}

TEST_F(ContainerStepsTest, ContainerListMakesTheRunningFrameCurrent) {
  // Taken before loading, because the current entry must keep this name and not take "Named" from
  // the list.
  const std::string program = c_->CurAppCfg.AppName;
  std::string msg;
  EXPECT_TRUE(c_->LoadContainerList(Main() + "application.app", msg));  // missing: nothing to read
  EXPECT_TRUE(c_->AppCfgs.empty());
  WriteApp("application.app", kList);
  ASSERT_TRUE(c_->LoadContainerList(Main() + "application.app", msg)) << msg;
  // The OTHER element also has frame code A01 but is not a MAINAPP, so two entries remain.
  ASSERT_EQ(c_->AppCfgs.size(), 2u);
  EXPECT_FALSE(c_->AppCfgs[0].IsCurrent);
  EXPECT_EQ(c_->AppCfgs[0].AppName, "Other");
  const TAppContainerCfg& own = c_->AppCfgs[1];
  EXPECT_TRUE(own.IsCurrent);
  EXPECT_EQ(own.AppName, program);
  EXPECT_EQ(own.BaseAppConfig, "base.app");
  EXPECT_EQ(own.Version, "3.1");
  // The matching entry also fills CurAppCfg, which later steps can read without searching the
  // list.
  EXPECT_EQ(c_->CurAppCfg.BaseAppConfig, "base.app");
  EXPECT_TRUE(c_->CurAppCfg.IsCurrent);
}

TEST_F(ContainerStepsTest, MicroPortalCandidatesFallThrough) {
  WriteBase("");
  WriteApp("m7.app", Descriptor("M7", "<MICROPORTAL>true</MICROPORTAL>"));
  WriteApp("m8.app", Descriptor("M8", "<MICROPORTAL>true</MICROPORTAL>"));
  WriteApp("m9.app", Descriptor("M9"));  // no main-view entity
  std::string msg;
  ASSERT_TRUE(c_->LoadAppBaseCfgFiles(msg)) << msg;
  // Loading may already have chosen a portal; clearing it makes the lookup start from none. With
  // no candidate configured the answer is empty.
  brantle::FrameTables().gsMicroPortalInfo = nullptr;
  EXPECT_EQ(GetMicroPortalAppCode(), "");

  SetCommandLine({"Corvell", "FrameCode=A01", "MicroAppCode=ZZ"});
  // None of these can be used: ZZ is unknown, M9 has no main-view entity, the next item is blank
  // and m8 differs in case. The search therefore reaches DefaultApp, whose blanks are trimmed.
  ASSERT_TRUE(win::WritePrivateProfileString("MircoPortal", "SubAppPriority", "M9, ,m8", Main() + "UserConfig_A01.ini"));
  SysConfig("MircoPortal", "DefaultApp", " M7 ");
  EXPECT_EQ(GetMicroPortalAppCode(), "M7");  // codes match exactly
  // The system's priority list is asked before DefaultApp, so M8 now wins although M7 is still
  // configured.
  SysConfig("MircoPortal", "SubAppPriority", "M8");
  EXPECT_EQ(GetMicroPortalAppCode(), "M8");

  ASSERT_TRUE(SetMicroPortal("M8"));
  auto& t = brantle::FrameTables();
  EXPECT_EQ(t.gsMicroPortalInfo, brantle::GetpSubAppInfo("M8"));
  // Choosing M8 does not move the default, which remains the M7 named by DefaultApp.
  EXPECT_EQ(t.gsDefaultMicroPortalInfo, brantle::GetpSubAppInfo("M7"));
}

TEST_F(ContainerStepsTest, StepsTenAndElevenLoadTheConfiguration) {
  const char* funcs = "<FUNCTIONS><FUNCTION><CODE>F1</CODE></FUNCTION></FUNCTIONS>";
  const char* menu = "<MENU><POSTTION><CODE>F1</CODE></POSTTION></MENU>";
  const std::string files = "<FUNCONFIG>AppComs\\Main\\f.xml</FUNCONFIG><MENUCONFIG>AppComs\\Main\\m.xml</MENUCONFIG>";
  const std::string ownRoot = "<ROOTPATH></ROOTPATH>";
  // Swaps the descriptor's root path for an empty one, so that the file paths are taken from the
  // main directory. The 11 is the length of the closing tag, which makes the replacement cover the
  // whole element.
  auto descriptor = [&](const std::string& code, const std::string& extra) {
    std::string d = Descriptor(code, extra);
    const size_t a = d.find("<ROOTPATH>");
    d.replace(a, d.find("</ROOTPATH>") + 11 - a, ownRoot);
    return d;
  };
  WriteApp("f.xml", funcs);
  WriteApp("m.xml", menu);
  WriteApp("base.app", descriptor("01", files));
  // A1 has a function file but an empty menu path, and it comes before A2, so it is the one that
  // stops the step.
  WriteApp("a1.app", descriptor("A1", "<FUNCONFIG>AppComs\\Main\\f.xml</FUNCONFIG><MENUCONFIG></MENUCONFIG>"));
  WriteApp("a2.app", descriptor("A2", files));
  std::string msg;
  ASSERT_TRUE(c_->LoadAppBaseCfgFiles(msg)) << msg;
  // Remembered before any loading, to prove later that A2 was not touched.
  const std::string unloaded = brantle::GetpSubAppInfo("A2")->TagVO.getStringParameter("InnerTag_AppRefFuncsLoaded");

  // Step 10: only "loaded now" counts.
  EXPECT_TRUE(c_->LoadAppContainerInfo(0, msg)) << msg;
  EXPECT_FALSE(c_->LoadAppContainerInfo(0, msg));  // already loaded

  // Step 11 stops at the first failure: A1 has no menu file, A2 is never read.
  EXPECT_FALSE(c_->LoadSubAppInfo(msg));
  EXPECT_NE(msg.find("没有配置功能菜单设置文件路径"), std::string::npos) << msg;
  // The failing record is removed from the tables, which is why the same call succeeds the second
  // time.
  EXPECT_EQ(brantle::GetpSubAppInfo("A1"), nullptr);
  ASSERT_NE(brantle::GetpSubAppInfo("A2"), nullptr);
  EXPECT_EQ(brantle::GetpSubAppInfo("A2")->TagVO.getStringParameter("InnerTag_AppRefFuncsLoaded"), unloaded);
  EXPECT_EQ(brantle::GetpSubAppInfo("A2")->FuncConfigs.size(), 0u);
  // Without the failing one it goes through; a loaded one answers 1 and does not stop it.
  EXPECT_TRUE(c_->LoadSubAppInfo(msg)) << msg;
  EXPECT_TRUE(c_->LoadSubAppInfo(msg)) << msg;
}

// The web-show calls of a test.
struct RecordingWebShow : IWebShowService {
  // Keeps the parameters as well as the call, since the panel modes pass their options in them;
  // the browser window gets its options as a separate argument.
  void ShowModuleWeb(win::HWND, const std::string& url, const std::string&, void*, const std::string& p) override {
    calls.push_back("panel " + url);
    params = p;
  }
  void OpenMultiProcBrowser(win::HWND, const std::string& url, bool useIE, const std::string& options,
                            const std::string&, const std::string&) override {
    calls.push_back("window " + url + " " + (useIE ? "ie" : "-") + " " + options);
  }
  std::vector<std::string> calls;
  std::string params;
};

TEST_F(ContainerStepsTest, ExternalPageOpenModes) {
  struct Case {
    int mode;
    const char* call;
    const char* muliTab;
    const char* openMode;
  } cases[] = {
      {10, "panel http://x/", "1", "ie"},
      {20, "window http://x/ ie OpenMode=2;HideToolBar=1", "", ""},
      {30, "panel http://x/", "0", "webkit"},
      {0, "panel http://x/", "0", "ie"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    // The test keeps its own share of the recorder, so the calls can be read after the service has
    // been handed over.
    auto rec = std::make_shared<RecordingWebShow>();
    SetWebShowService(rec);
    ShowExternalPage("http://x/", "标题", c.mode, "a=1");
    ASSERT_EQ(rec->calls, std::vector<std::string>{c.call});
    // This mode never reaches ShowModuleWeb, so there are no parameters to read.
    if (c.mode == 20) continue;
    // The caller's own parameter survives next to the ones that are added.
    EXPECT_EQ(ReadParamValue(rec->params, "a"), "1");
    EXPECT_EQ(ReadParamValue(rec->params, "modalCaption"), "标题");
    EXPECT_EQ(ReadParamValue(rec->params, "ctrType"), "1");
    EXPECT_EQ(ReadParamValue(rec->params, "MuliTab"), c.muliTab);
    EXPECT_EQ(ReadParamValue(rec->params, "showmodal"), "");
    EXPECT_EQ(ReadParamValue(rec->params, "openMode"), c.openMode);
  }
}

}  // namespace
}  // namespace corvell::testing
