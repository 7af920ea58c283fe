// The certificate checks: the area's CA library (found, missing, refused area codes, a
// library without the export, a file that is no library, GBK in and out) and the USB key
// device (no driver, a failing driver, each step's failure, the device closed on every
// path).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "security/CaVerify.h"
#include "win/library.h"

namespace {

namespace fs = std::filesystem;
using declview::ICertDevice;

// Builds a sub-application folder in which area 4403 has a working CA library. SetUp and TearDown
// both remove the folder, so leftovers under the same process id do not disturb a run.
class CaPluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("declview_security_" + std::to_string(::getpid()));
    fs::remove_all(root);
    // The trailing slash is required, because VerifyCaByPluginIn appends the rest of the path
    // directly.
    subApp = root.string() + "/M7/";
    Place("4403", SBCA_FIXTURE);
  }
  void TearDown() override { fs::remove_all(root); }
  // Copies a library as the area's CA library.
  void Place(const std::string& area, const std::string& source) {
    const fs::path folder = fs::path(subApp) / "AppComs/Difference" / area;
    fs::create_directories(folder);
    fs::copy_file(source, folder / ("sbCA_" + area + ".so"), fs::copy_options::overwrite_existing);
  }
  fs::path root;
  std::string subApp;
};

TEST_F(CaPluginTest, TheAreaLibraryAnswersWithGbkTexts) {
  // Keep the library loaded meanwhile, so its record of the last call stays.
  const std::string file = subApp + "AppComs/Difference/4403/sbCA_4403.so";
  // This has to be the very file the check will load: both loads then share one copy of the
  // library, and lastCall reads what the check's call recorded.
  win::HMODULE held = win::LoadLibrary(file);
  ASSERT_NE(held, nullptr) << win::GetLastErrorText();
  auto lastCall = reinterpret_cast<const char* (*)()>(win::GetProcAddress(held, "sbCALastCall"));
  ASSERT_NE(lastCall, nullptr);

  // A marker showing that a passed check leaves the message alone.
  std::string message = "keep";
  EXPECT_TRUE(declview::VerifyCaByPluginIn(subApp, "4403", "91440300X", "10014403", "right", message));
  EXPECT_EQ(message, "keep");
  EXPECT_STREQ(lastCall(), "91440300X|10014403|right|zeroed");

  EXPECT_FALSE(declview::VerifyCaByPluginIn(subApp, "4403", "91440300X", "10014403", "", message));
  EXPECT_EQ(message, "密码错误");
  // The empty password arrives as an empty text, hence the two bars in a row.
  EXPECT_STREQ(lastCall(), "91440300X|10014403||zeroed");

  // The texts reach the library as GBK.
  EXPECT_FALSE(declview::VerifyCaByPluginIn(subApp, "4403", "税号", "1", "口令", message));
  // Two bytes for each Chinese character; in UTF-8 there would be three.
  EXPECT_STREQ(lastCall(), "\xCB\xB0\xBA\xC5|1|\xBF\xDA\xC1\xEE|zeroed");
  win::FreeLibrary(held);
}

TEST_F(CaPluginTest, MissingLibrariesRefusedAreasAndBrokenLibraries) {
  Place("4404", SBCA_NOEXPORT);
  const fs::path notLibrary = fs::path(subApp) / "AppComs/Difference/4405/sbCA_4405.so";
  fs::create_directories(notLibrary.parent_path());
  // The temporary stream is closed at the end of this statement, so the content is on disk before
  // the library is tried.
  std::ofstream(notLibrary) << "not a library";
  // A library where an area "../44" would lead, outside the areas' folder.
  const fs::path outside = fs::path(subApp) / "AppComs/44/sbCA_..";
  fs::create_directories(outside);
  // With "../44" the path becomes AppComs/Difference/../44/sbCA_../44.so, which leads to this
  // working copy. The password in the cases is right as well, so only the check of the area code
  // can refuse it.
  fs::copy_file(SBCA_FIXTURE, outside / "44.so");
  struct {
    const char* area;
    const char* message;
  } cases[] = {
      {"4401", "当前地区不支持CA。"},    {"", "当前地区不支持CA。"},        {"../44", "当前地区不支持CA。"},
      {"44 03", "当前地区不支持CA。"},   {"４４０３", "当前地区不支持CA。"}, {"4404", "加载DLL失败。"},
      {"4405", "加载DLL失败。"},
  };
  for (const auto& c : cases) {
    std::string message;
    EXPECT_FALSE(declview::VerifyCaByPluginIn(subApp, c.area, "N", "D", "right", message)) << c.area;
    EXPECT_EQ(message, c.message) << c.area;
  }
  std::string message;
  // Area 4403 is valid here; the empty folder alone causes the refusal.
  EXPECT_FALSE(declview::VerifyCaByPluginIn("", "4403", "N", "D", "right", message));
  EXPECT_EQ(message, "当前地区不支持CA。");
}

// ---- The USB key device ----
struct TDeviceScript {
  // The cases below fill these fields by position, so their order matters. An error of 0 lets the
  // step succeed, and fields left out keep their defaults.
  int openErr = 0;
  std::string openMsg;
  int infoErr = 0;
  std::string infoMsg;
  std::string result = "91440300X";
  bool throwOnInfo = false;
  // What happened.
  std::string password;
  int infoType = 0;
  int closes = 0;
};

// Plays a TDeviceScript and records the calls in it. The record lives in the script because the
// device itself is destroyed before VerifyCaByCom returns. As with the interface, the error code
// and message are those of the latest step.
class TFakeDevice : public ICertDevice {
 public:
  explicit TFakeDevice(TDeviceScript& s) : s_(s) {}
  void OpenDevice(std::string_view password) override {
    s_.password = std::string(password);
    err_ = s_.openErr;
    msg_ = s_.openMsg;
  }
  int ErrCode() override { return err_; }
  std::string ErrMsg() override { return msg_; }
  void GetCertInfo(int infoType) override {
    // Noted before the throw, so the case with a throwing driver can still check it.
    s_.infoType = infoType;
    if (s_.throwOnInfo) throw std::runtime_error("driver");
    err_ = s_.infoErr;
    msg_ = s_.infoMsg;
  }
  std::string strResult() override { return s_.result; }
  void CloseDevice() override { ++s_.closes; }

 private:
  TDeviceScript& s_;
  int err_ = 0;
  std::string msg_;
};

TEST(CaDevice, WithoutADriverOrWithAFailingOne) {
  std::string message;
  declview::SetCertDeviceFactory({});
  EXPECT_FALSE(declview::VerifyCaByCom("N", "D", "p", message));
  EXPECT_EQ(message, "驱动无法识别，请先安装证书驱动。");
  // The return type must be spelled out: a lambda that only throws would be deduced as void and
  // not fit the factory type.
  declview::SetCertDeviceFactory([]() -> std::unique_ptr<ICertDevice> { throw std::runtime_error("no"); });
  EXPECT_FALSE(declview::VerifyCaByCom("N", "D", "p", message));
  EXPECT_EQ(message, "驱动识别错误，请先安装证书驱动。");
  declview::SetCertDeviceFactory({});
}

// Each case stops VerifyCaByCom at a different step. The first one keeps all defaults, whose
// result equals the number passed in, and so goes through to the end.
TEST(CaDevice, EachStepAndTheDeviceClosedOnEveryPath) {
  struct Case {
    const char* name;
    TDeviceScript script;
    bool result;
    const char* message;
  } cases[] = {
      {"passes", {}, true, "keep"},
      {"wrong pin", {1, "错误：打开加密设备时验证用户口令失败"}, false, "错误：密码错误，请输入正确的密码失败"},
      {"open fails", {2, "设备不存在"}, false, "设备不存在"},
      {"info fails", {0, "", 5, "读取证书失败"}, false, "读取证书失败"},
      {"foreign key", {0, "", 0, "", "91110000Y"}, false,
       "当前系统企业税号[91440300X]和当前CA内的税号[91110000Y]不一致，请插入正确的CA。"},
      {"driver throws", {0, "", 0, "", "x", true}, false, "增值税发票系统升级版证书调用失败。"},
  };
  for (Case& c : cases) {
    TDeviceScript& script = c.script;
    // The factory refers to this case's script, which stays alive in cases. The last line of the
    // test removes it before the array goes away.
    declview::SetCertDeviceFactory([&script] { return std::make_unique<TFakeDevice>(script); });
    std::string message = "keep";
    EXPECT_EQ(declview::VerifyCaByCom("91440300X", "D", "口令", message), c.result) << c.name;
    EXPECT_EQ(message, c.message) << c.name;
    EXPECT_EQ(script.password, "口令") << c.name;
    // Exactly one close is expected in every case, including a failed opening and a throwing
    // driver.
    EXPECT_EQ(script.closes, 1) << c.name;
    // After a failed opening the certificate is never asked for, so there is no type to compare.
    if (script.openErr == 0) EXPECT_EQ(script.infoType, 71) << c.name;
  }
  declview::SetCertDeviceFactory({});
}

}  // namespace
