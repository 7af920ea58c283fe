// The main window's moments of the cloud backup reach the workflow: under frame code "A03"
// nothing happens; otherwise the check after a switch runs with Retry false (the account of
// the last login is dropped first) and nothing raises, even without any cloud.
#include "cloud/cloud.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "access/clouddataaccess.h"
#include "brantle/frame.h"
#include "brantle/records.h"
#include "data/cloudlog.h"
#include "inf/cloudinf.h"
#include "win/paths.h"

namespace corvell {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

class CloudTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/cloudmoments-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    top_ = pattern;
    fs::create_directories(top_ + "/Log");
    fs::create_directories(top_ + "/AppComs/Main");
    win::SetInstallDir(top_ + "/");
    cloud::ResetCloudLogForTests();
    cloud::SetCloudEnableCheck([](const std::string&) { return false; });
    auto& c = brantle::GetCompanyInfoVO();
    c.clear();
    c.setStringParameter("QYSBH", "91X");
    c.setStringParameter("DJXH", "1001");
  }
  void TearDown() override {
    cloud::CloudDataAccess().ResetForTests();
    cloud::ResetCloudInfForTests();
    brantle::GetCompanyInfoVO().clear();
    brantle::SetFrameAppCode("");
    win::SetInstallDir("");
    std::error_code ec;
    fs::remove_all(top_, ec);
  }
  std::string Log() const {
    std::ifstream in(cloud::CloudLogFileName(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::string top_;
};

TEST_F(CloudTest, FrameA03SkipsEveryMoment) {
  brantle::SetFrameAppCode("A03");
  EXPECT_EQ(CheckAndAutoEnableCloud(), 0);
  EXPECT_EQ(UploadModifiyData(), 0);
  EXPECT_FALSE(CheckCloudRegister(false));
  EXPECT_EQ(CreateCloudSetupPage(), nullptr);
  EXPECT_THAT(Log(), HasSubstr("当前为A03不走云备份流程"));
}

TEST_F(CloudTest, MomentsReachTheWorkflowWithoutCloud) {
  brantle::SetFrameAppCode("A01");
  cloud::CloudDataAccess().SetAccount("001", "kept-before");
  EXPECT_FALSE(CheckCloudRegister(false));
  EXPECT_EQ(cloud::CloudDataAccess().Account(), "");  // Retry false drops the last account
  EXPECT_THAT(Log(), HasSubstr("[91X]云备份流程开始！"));
  EXPECT_THAT(Log(), HasSubstr("当前云未生效!"));
  EXPECT_EQ(CheckAndAutoEnableCloud(), 0);
  EXPECT_EQ(UploadModifiyData(), 0);
  EXPECT_THAT(Log(), HasSubstr("[91X]开始数据备份"));
  EXPECT_EQ(CreateCloudSetupPage(), nullptr);
}

}  // namespace
}  // namespace corvell
