/*
 * Drives the real upgrade dialog through Qt events and checks its layout, captions, link targets
 * and hover look. The fixture points the install directory at a temporary folder and swaps the
 * dialog's link hook for one that records addresses in opened_, so no browser starts. A test sets
 * the facts, lets the dialog decide or applies a decision itself, shows it, then clicks and
 * compares.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "brantle/frame.h"
#include "brantle/records.h"
#include "deploy/forms/upgradedownload.h"
#include "tessel/skinnedcontrols.h"
#include "win/paths.h"

namespace corvell {
namespace {

// QApplication keeps references to argc and argv for its whole life, hence the statics. A process
// may hold one application object, so an existing one is reused, and the offscreen platform lets
// the tests run without a display.
void EnsureApp() {
  static int argc = 1;
  static char name[] = "deployforms_tests";
  static char* argv[] = {name, nullptr};
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (!QApplication::instance()) new QApplication(argc, argv);
}

std::string S(const QString& q) { return q.toStdString(); }

class UpgradeDownloadTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { EnsureApp(); }
  void SetUp() override {
    // Process id and test name together keep parallel runs out of each other's folders.
    dir_ = std::filesystem::temp_directory_path() /
           ("deployforms_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_ / "AppComs" / "Main");
    win::SetInstallDir(dir_.string());
    brantle::FrameTables().gsMicroPortalInfo = nullptr;
    // The hook is process-wide and its replacement captures this fixture, so the old one is kept
    // here and must go back in TearDown before the fixture dies.
    saved_ = TfrmUpgradeDownload::OpenLinkHook();
    TfrmUpgradeDownload::OpenLinkHook() = [this](const std::string& url) { opened_.push_back(url); };
  }
  void TearDown() override {
    TfrmUpgradeDownload::OpenLinkHook() = saved_;
    win::SetInstallDir("");
    // The error_code overload keeps a failed cleanup from throwing.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  void Write(const std::string& relative, const std::string& text) {
    // The temporary stream closes at the end of the statement, so the file is complete before a
    // dialog reads it.
    std::ofstream(dir_ / relative, std::ios::binary | std::ios::trunc) << text;
  }
  static void Click(QLabel* label) { QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(5, 5)); }

  std::filesystem::path dir_;
  std::function<void(const std::string&)> saved_;
  std::vector<std::string> opened_;
};

TEST_F(UpgradeDownloadTest, ShowsItsTitleAndTheCloseButtonAnswersOk) {
  auto* d = new TfrmUpgradeDownload;
  EXPECT_EQ(d->width(), 580);
  EXPECT_EQ(d->height(), 183);
  bool shown = false;
  std::string title;
  // ShowModal blocks, so the checks are queued first and run inside its event loop; the click at
  // their end is what lets it return.
  QTimer::singleShot(0, d, [&] {
    shown = d->isVisible();
    title = S(d->lblSysTitle->text());
    EXPECT_EQ(d->pnl_client->height(), 96);
    EXPECT_EQ(d->pnl_bottom->y() - d->pnl_Titile->y(), 131);
    EXPECT_EQ(d->btnBtnCenter->geometry(), QRect(489, 12, 67, 30));
    EXPECT_EQ(S(d->btnBtnCenter->text()), "关闭");
    d->btnBtnCenter->click();
  });
  EXPECT_EQ(d->ShowModal(), mrOk);
  EXPECT_TRUE(shown);
  EXPECT_EQ(title, "软件升级");
  Tfrm_CustomDlgNew::Destroy(d);
}

TEST_F(UpgradeDownloadTest, BothLinksOpenTheirMirrors) {
  // The address writes "=" as "&eq%", because "=" also divides key from address: "a&eq%1" is
  // expected back as "a=1". The dx address goes to the first link, wt to the second.
  Write("UpdateUrlRule.cfg", "|||M7=1.0.0||dx=http://d/p.exe?a&eq%1;wt=http://w/p.exe\n");
  TfrmUpgradeDownload d;
  d.SetProductVers("M7=1.2.0");
  d.SetNoticeType("1");
  d.InitDownloadLinks();
  d.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
  EXPECT_EQ(S(d.lblUrlDownload->text()), "电信下载");
  EXPECT_EQ(S(d.lblwtURL->text()), "网通下载");
  EXPECT_TRUE(d.lblwtURL->isVisible());
  EXPECT_TRUE(d.img2->isVisible());
  EXPECT_NE(S(d.lblUpgradeTips->text()).find("升级包下载失败"), std::string::npos);
  Click(d.lblUrlDownload);
  Click(d.lblwtURL);
  EXPECT_EQ(opened_, (std::vector<std::string>{"http://d/p.exe?a=1", "http://w/p.exe"}));
}

TEST_F(UpgradeDownloadTest, OneLinkAndTheServicePage) {
  TfrmUpgradeDownload d;
  d.SetProductVers("M7=1.2.0");
  d.SetNoticeType("2");
  d.InitDownloadLinks();  // no rule file: the service page
  d.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
  EXPECT_EQ(S(d.lblUrlDownload->text()), "点击下载手工升级包");
  EXPECT_FALSE(d.lblwtURL->isVisible());
  EXPECT_FALSE(d.img2->isVisible());
  EXPECT_NE(S(d.lblUpgradeTips->text()).find("获取升级信息失败"), std::string::npos);
  Click(d.lblUrlDownload);
  ASSERT_EQ(opened_.size(), 1u);
  EXPECT_EQ(opened_[0], "https://service.invalid/service.php?3");

  // A rule whose address is not a web address is not handed to the desktop.
  TUpgradeLinkFacts f;
  f.Address = "/usr/bin/xterm";
  d.ApplyLinks(DecideUpgradeLinks(f));
  Click(d.lblUrlDownload);
  // Still 1 from the earlier click: the path passes into the view but OpenLink refuses it.
  EXPECT_EQ(opened_.size(), 1u);
}

TEST_F(UpgradeDownloadTest, HiddenLinksAndHover) {
  TfrmUpgradeDownload d;
  TUpgradeLinkFacts f;
  f.Address = "http://plain/p.exe";
  d.ApplyLinks(DecideUpgradeLinks(f));
  d.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
  // Sent straight to the label, so the result doesn't depend on where a real pointer is.
  QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
  QApplication::sendEvent(d.lblUrlDownload, &enter);
  EXPECT_TRUE(d.lblUrlDownload->font().underline());
  EXPECT_EQ(d.lblUrlDownload->cursor().shape(), Qt::PointingHandCursor);
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(d.lblUrlDownload, &leave);
  EXPECT_FALSE(d.lblUrlDownload->font().underline());
  EXPECT_EQ(d.lblUrlDownload->cursor().shape(), Qt::ArrowCursor);

  f.ShowDownloadUpgradPack = "0";
  // Applied while the dialog is on screen, so isVisible reflects the change at once.
  d.ApplyLinks(DecideUpgradeLinks(f));
  EXPECT_FALSE(d.img1->isVisible());
  EXPECT_FALSE(d.lblUrlDownload->isVisible());
  EXPECT_TRUE(d.lblUpgradeTips->isVisible());
  EXPECT_TRUE(d.btnBtnCenter->isVisible());
}

}  // namespace
}  // namespace corvell
