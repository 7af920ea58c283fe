/*
 * Gives each test its own directory tree and points the process-wide state at it: install
 * directory, message list, frame tables and the container. SetUp resets the shared tables and
 * drops any earlier container before it fetches a new one, so c_ starts from this test's settings.
 * Tests then place files with WriteApp, WriteRaw and SysConfig, usually with text from Descriptor,
 * and call c_. TearDown frees the container before the install directory is reset and the tree
 * deleted.
 */
#pragma once
// A throw-away installation for the container's tests: descriptors enciphered as the
// installation's configuration files are, plain external descriptors and settings.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "brantle/cfgcipher.h"
#include "brantle/frame.h"
#include "brantle/keys.h"
#include "brantle/messages.h"
#include "brantle/records.h"
#include "brantle/wendlow.h"
#include "deploy/appdeployment.h"
#include "hosting/appcontainer.h"
#include "win/ini.h"
#include "win/paths.h"

namespace corvell::testing {

// A descriptor text: code, the frame codes (nullptr: element absent) and further elements.
inline std::string Descriptor(const std::string& code, const std::string& extra = {},
                              const char* frames = nullptr, bool modules = true) {
  std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<APP>\n";
  x += "<SUBAPPCODE>" + code + "</SUBAPPCODE>\n";
  x += "<SUBAPPNAME>Name " + code + "</SUBAPPNAME>\n";
  x += "<PRODUCTCODE>P" + code + "</PRODUCTCODE>\n<VERSION>1.0." + code + "</VERSION>\n";
  x += "<ROOTPATH>Apps\\" + code + "</ROOTPATH>\n";
  // Only nullptr leaves the element out; an empty string writes an empty element.
  if (frames) x += std::string("<BASEAPPFRAMECODE>") + frames + "</BASEAPPFRAMECODE>\n";
  x += extra;
  // For code "02" this gives module "02001" in lib02.so. The <OTHER/> beside it is an element that
  // is not a module.
  if (modules) x += "<MODULES><MODULE><MODULECODE>" + code + "001</MODULECODE><DLL_NAME>lib" + code +
                    ".so</DLL_NAME><TYPE>view</TYPE></MODULE><OTHER/></MODULES>\n";
  x += "</APP>\n";
  return x;
}

class HostingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = std::filesystem::temp_directory_path() /
           ("hosting_" + std::to_string(::getpid()) + "_" + info->test_suite_name() + "_" + info->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_ / "AppComs" / "Main");
    win::SetInstallDir(dir_.string());
    std::string msg;
    ASSERT_TRUE(brantle::InitMsgList("01", std::string(CORVELL_SOURCE_DIR) + "/install/ErrorMsg.erm", msg)) << msg;
    brantle::SetFrameAppCode("A01");
    auto& t = brantle::FrameTables();
    t.Const_BaseAppCode = "01";
    t.gsBaseAppProductCode.clear();
    t.gsMainFrameInfo = nullptr;
    t.gsAppVerTypeCode = "10";
    brantle::GetCompanyInfoVO().clear();
    brantle::ClearWendlowReports();
    FreeAppContainer();
    FreeDeploymentStatusCache();
    c_ = GetAppContainer();
  }
  void TearDown() override {
    FreeAppContainer();
    brantle::FreeMsgList();
    win::SetInstallDir("");
    std::error_code ec;
    // The error code form does not throw, so a file that cannot be deleted does not fail the test.
    std::filesystem::remove_all(dir_, ec);
  }

  // Ends in a slash because callers append the bare file name.
  std::string Main() const { return (dir_ / "AppComs" / "Main").string() + "/"; }
  // Writes an enciphered descriptor into AppComs/Main/ and answers its path.
  std::string WriteApp(const std::string& name, const std::string& plain) const {
    return WriteRaw(name, brantle::GetEncryptCfgMemToMem(plain, brantle::ConfigFileKey()));
  }
  std::string WriteRaw(const std::string& name, const std::string& bytes) const {
    const std::string path = Main() + name;
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before its path is returned.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  void SysConfig(const std::string& section, const std::string& key, const std::string& value) const {
    ASSERT_TRUE(win::WritePrivateProfileString(section, key, value, (dir_ / "SysConfig.ini").string()));
  }
  static std::string Bag(const std::string& key) { return brantle::GetMainFrameDataVO().getStringParameter(key); }

  std::filesystem::path dir_;
  TAppContainer* c_ = nullptr;
};

}  // namespace corvell::testing
