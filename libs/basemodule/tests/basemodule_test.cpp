// The base application's stand-in module: the login step's road to the declaration
// client's start-up sequence (the sub-application started once, the client's export, its
// answer and the portal's current company), the company steps and the user record.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "brantle/datavo.h"
#include "brantle/funcctrl.h"
#include "brantle/moduleabi.h"
#include "brantle/paramstr.h"
#include "brantle/portalaccounts.h"
#include "brantle/records.h"
#include "win/library.h"
#include "win/paths.h"

namespace {

namespace fs = std::filesystem;
using TTextProc = bool (*)(std::intptr_t, char**);

// Builds a fresh installation folder for each test and calls the module through its exported
// names, as a loaded library. The process id in the folder's name keeps parallel test processes
// apart. The install folder, the account list and the frame tables belong to the whole process, so
// TearDown has to put them back for the next test.
class BaseModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("basemodule_test_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "M7");
    fs::create_directories(dir / "AppModules/DUNLIN/Common");
    fs::create_directories(dir / "Modules");
    // The same fake library plays both the bridge here and, in LoadAshlow, the declaration client.
    fs::copy_file(FAKE_MODULE, dir / "M7/Fenbrook.so");
    fs::copy_file(BASE_MODULE, dir / "Modules/BaseModule.so");
    win::SetInstallDir(dir.string());
    // Comes after SetInstallDir, so that the list is reloaded with the new folder in force.
    brantle::TPortalAccounts::Default().Reload();
    module = win::LoadLibrary((dir / "Modules/BaseModule.so").string());
    ASSERT_NE(module, nullptr) << win::GetLastErrorText();
    ::unsetenv("BASEMODULE_TEST_ANSWER");
  }
  void TearDown() override {
    // The libraries are freed while their records still exist; clearing the list first would lose
    // the handles.
    for (auto& app : brantle::FrameTables().gsSubAppInfoList)
      for (auto& m : app->Modules) brantle::FreeModuleLibrary(*m);
    brantle::FrameTables().gsSubAppInfoList.clear();
    brantle::FrameTables().gsSubInfoIndexs.clear();
    if (ashlow) win::FreeLibrary(ashlow);
    win::FreeLibrary(module);
    win::SetInstallDir("");
    brantle::TPortalAccounts::Default().Reload();
    brantle::GetCompanyInfoVO().clear();
    fs::remove_all(dir);
  }
  // The sub-application "M7" with its bridge as first enabled module.
  void AddSubApp() {
    auto rec = std::make_unique<brantle::TSubAppInfo>();
    rec->SubAppCode = "M7";
    rec->RootPath = "M7\\";
    rec->TagVO.setStringParameter("BaseAppPath", dir.string() + "/");
    auto m = std::make_unique<brantle::ModuleRec>();
    m->ModuleCode = "M7-01";
    m->DllName = "Fenbrook.dll";
    m->AppCode = "M7";
    m->Enabled = true;
    // The record names a .dll while the folder holds Fenbrook.so. The login test gets past the
    // sub-application's start, which shows that the loader finds the file.
    m->LibraryPath = dir.string() + "/M7/Fenbrook.dll";
    rec->Modules.push_back(std::move(m));
    brantle::FrameTables().gsSubAppInfoList.push_back(std::move(rec));
    brantle::FrameTables().gsSubInfoIndexs.push_back("M7");
  }
  // The declaration client, loaded as the service library loads it.
  void LoadAshlow() {
    // Copied only now, so a test can first see the login fail without the client. The handle kept
    // here holds the library loaded, which the module's lookup relies on.
    fs::copy_file(FAKE_MODULE, dir / "AppModules/DUNLIN/Common/Ashlow.so");
    ashlow = win::LoadLibrary((dir / "AppModules/DUNLIN/Common/Ashlow.so").string());
    ASSERT_NE(ashlow, nullptr) << win::GetLastErrorText();
  }
  // Passes the text in a buffer of the portal's size and replaces it with what the export left
  // there. A missing export is reported with EXPECT and a false result, because ASSERT cannot be
  // used in a function that returns a value.
  bool Call(const char* name, std::string& text) {
    auto proc = reinterpret_cast<TTextProc>(win::GetProcAddress(module, name));
    EXPECT_NE(proc, nullptr) << name;
    if (!proc) return false;
    char* buffer = VuskGetMem(brantle::kModuleTextBufferSize);
    brantle::PutModuleText(&buffer, text);
    const bool result = proc(7, &buffer);
    text = buffer;
    VuskFreeMem(buffer);
    return result;
  }
  fs::path dir;
  win::HMODULE module = nullptr;
  win::HMODULE ashlow = nullptr;
};

// The steps build on each other: each one removes the obstacle that stopped the login before it,
// so their order cannot be changed.
TEST_F(BaseModuleTest, TheLoginStepLeadsToTheDeclarationClient) {
  std::string text = "pamUser=a;pamPWD=secret";
  EXPECT_FALSE(Call("LoadLoginForm", text));
  EXPECT_EQ(brantle::ReadParamValue(text, "ResultMsgStr"), "未找到子应用[M7]的模块");

  AddSubApp();
  // The bridge now starts, and the login gets as far as the missing client library.
  text = "pamUser=a";
  EXPECT_FALSE(Call("LoadLoginForm", text));
  EXPECT_EQ(brantle::ReadParamValue(text, "ResultMsgStr"), "登录组件未加载：AppModules/DUNLIN/Common/Ashlow.so");

  LoadAshlow();
  // Cancelled: false without a reason.
  text = "pamUser=a";
  // The answer variable is unset, so "ExecuteRet" is not "True" and the parameters come back
  // unchanged.
  EXPECT_FALSE(Call("LoadLoginForm", text));
  EXPECT_EQ(text, "pamUser=a");
  // Shows that the caller's parameters reached the client's export as they were.
  EXPECT_STREQ(std::getenv("BASEMODULE_TEST_SEEN"), "pamUser=a");
  // Done, but no current company in the portal's list.
  ::setenv("BASEMODULE_TEST_ANSWER", "True", 1);
  EXPECT_FALSE(Call("LoadLoginForm", text));
  EXPECT_EQ(brantle::ReadParamValue(text, "ResultMsgStr"), "未找到当前企业");
  // Done with a current company: its keys.
  brantle::TPortalAccounts& accounts = brantle::TPortalAccounts::Default();
  ASSERT_EQ(accounts.AddUser("Account=admin;Name=系统管理员;Mobile=0"), 0);
  // "&lim%" stands for a semicolon inside a value, since a bare one would end the pair; the name
  // is read back as "甲;厂" below. The first company gets the id 1, used in the next line.
  ASSERT_EQ(accounts.RegisterCompany("UserId=1;Nsrsbh=91A;Nsrmc=甲&lim%厂"), 0);
  ASSERT_TRUE(accounts.SetCurrentCompany(1));
  text = "pamUser=a";
  EXPECT_TRUE(Call("LoadLoginForm", text));
  EXPECT_EQ(brantle::ReadParamValue(text, "QYID"), "1");
  EXPECT_EQ(brantle::ReadParamValue(text, "QYSBH"), "91A");
  EXPECT_EQ(brantle::ReadParamValue(text, "QYMC"), "甲;厂");

  // The company steps answer the current company.
  text = "";
  // Without "ChangeCompanyMenu" no window is asked for; only the current company is answered.
  EXPECT_TRUE(Call("LoadSelectCompanyForm", text));
  EXPECT_EQ(brantle::ReadParamValue(text, "QYSBH"), "91A");
  // The records of the user and the company.
  text = "";
  EXPECT_TRUE(Call("InitGlobalUserInfo", text));
  EXPECT_EQ(brantle::GetUserInfoVO().getStringParameter("CZY_DM"), "admin");
  EXPECT_EQ(brantle::GetUserInfoVO().getStringParameter("CZY_MC"), "系统管理员");
  text = "QYID=1";
  EXPECT_TRUE(Call("InitGlobalCompanyInfo", text));
  EXPECT_EQ(brantle::GetCompanyInfoVO().getStringParameter("QYMC"), "甲;厂");
  text = "QYID=999";
  EXPECT_FALSE(Call("InitGlobalCompanyInfo", text));
  EXPECT_EQ(brantle::ReadParamValue(text, "ResultMsgStr"), "未找到企业[999]");
  // The record filled for company 1 is emptied by the failed search for 999.
  EXPECT_EQ(brantle::GetCompanyInfoVO().getStringParameter("QYMC"), "");
  text = "";
  EXPECT_TRUE(Call("FilterCompanyAuthrz", text));
  EXPECT_TRUE(Call("FilterUserAuthrz", text));
}

// The accounts added by the other test must not show up here. An empty "ResultMsgStr" is expected
// because the company step refuses without giving a reason.
TEST_F(BaseModuleTest, WithoutACurrentCompanyTheCompanyStepFails) {
  std::string text = "";
  EXPECT_FALSE(Call("LoadSelectCompanyForm", text));
  EXPECT_EQ(brantle::ReadParamValue(text, "ResultMsgStr"), "");
  text = "";
  EXPECT_FALSE(Call("LoadAdvSwitchCompanyForm", text));
}

}  // namespace
