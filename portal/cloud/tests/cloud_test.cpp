// The main window's moments of the cloud backup reach the workflow: under frame code "A03"
// nothing happens; otherwise the check after a switch runs with Retry false (the account of
// the last login is dropped first) and nothing raises, even without any cloud. The settings
// page is created owned by the main form, filled with the workflow's layout and answered by
// the workflow's actions.
#include "cloud/cloud.h"

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTextEdit>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "access/clouddataaccess.h"
#include "access/cloudsettings.h"
#include "brantle/msgbox.h"
#include "forms/frmcloudsetup.h"
#include "win/widgets.h"
#include "brantle/frame.h"
#include "brantle/records.h"
#include "data/cloudlog.h"
#include "inf/cloudinf.h"
#include "win/paths.h"

namespace corvell {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

class TBoxRecorder : public brantle::IMsgBoxPresenter {
 public:
  bool Show(brantle::TMsgBoxKind, const std::string& text, const std::string&) override {
    shown.push_back(text);
    return false;
  }
  std::vector<std::string> shown;
};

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
    boxes_ = std::make_shared<TBoxRecorder>();
    oldBoxes_ = brantle::SetMsgBoxPresenter(boxes_);
    main_ = std::make_unique<QWidget>();
    brantle::SetMainFrameHandle(win::HandleOf(main_.get()));
  }
  void TearDown() override {
    brantle::SetMainFrameHandle(0);
    main_.reset();
    brantle::SetMsgBoxPresenter(oldBoxes_);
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
  // The page CreateCloudSetupPage made (freed at once when it is not one).
  std::unique_ptr<cloud::Tfrm_CloudSetup> NewPage() {
    QWidget* page = CreateCloudSetupPage();
    auto* setup = dynamic_cast<cloud::Tfrm_CloudSetup*>(page);
    if (!setup) delete page;
    return std::unique_ptr<cloud::Tfrm_CloudSetup>(setup);
  }
  std::string top_;
  std::shared_ptr<TBoxRecorder> boxes_;
  std::shared_ptr<brantle::IMsgBoxPresenter> oldBoxes_;
  std::unique_ptr<QWidget> main_;
};

TEST_F(CloudTest, FrameA03SkipsEveryMoment) {
  brantle::SetFrameAppCode("A03");
  EXPECT_EQ(CheckAndAutoEnableCloud(), 0);
  EXPECT_EQ(UploadModifiyData(), 0);
  EXPECT_FALSE(CheckCloudRegister(false));
  EXPECT_THAT(Log(), HasSubstr("当前为A03不走云备份流程"));
  // The settings page is still made (its enable check does nothing).
  EXPECT_NE(NewPage(), nullptr);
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
}

TEST_F(CloudTest, SettingsPageWithoutCloudShowsWhyItDoesNotWork) {
  brantle::SetFrameAppCode("A01");
  const auto page = NewPage();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->parentWidget(), main_.get());
  EXPECT_EQ(page->rchContent->toPlainText().toStdString().rfind("当前云服务未能生效！", 0), 0u)
      << page->rchContent->toPlainText().toStdString();
  EXPECT_FALSE(page->EnabledLayout());
  EXPECT_THAT(Log(), HasSubstr("当前云服务未能生效！"));
}

TEST_F(CloudTest, SettingsPageOfACompanyThatDeclinedAnswersThroughTheWorkflow) {
  brantle::SetFrameAppCode("A01");
  ASSERT_TRUE(cloud::StoreCloudRegState("91X", 2));
  const auto page = NewPage();
  ASSERT_NE(page, nullptr);
  EXPECT_FALSE(page->EnabledLayout());
  EXPECT_TRUE(page->btnSetEnable->isVisibleTo(page.get()));
  EXPECT_NE(page->rchContent->toPlainText().toStdString().find("　　只要云备份了数据，"), std::string::npos);
  // "立即开通" reaches the workflow's OnSetupAction: without any cloud it fails with its own text.
  ASSERT_TRUE(page->chkAgreement->isChecked());
  page->btnSetEnableClick();
  ASSERT_EQ(boxes_->shown.size(), 1u);
  EXPECT_NE(boxes_->shown[0], "开通成功，历史数据请使用“数据备份”功能手工备份！");
  EXPECT_NE(boxes_->shown[0], "开通失败：");
  EXPECT_FALSE(page->EnabledLayout());
}

}  // namespace
}  // namespace corvell

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
