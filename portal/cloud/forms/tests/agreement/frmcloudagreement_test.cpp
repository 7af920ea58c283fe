// The agreement dialog against the cloud peer's page: it loads; with the peer down the
// offline panel shows centred over a blank page; "刷新" after the peer is back loads it
// again; the host comes from SysConfig.ini; the open time runs from creation to close.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "cloud/peer.h"
#include "forms/frmcloudagreement.h"
#include "win/paths.h"

namespace corvell::cloud {
namespace {

namespace fs = std::filesystem;

constexpr int kWaitMs = 60000;

// Tests the condition about every 20 ms and runs a nested event loop in between, because page
// loads and timers advance only while events are processed. The condition is tested before the
// clock, so one that already holds returns true without running any events.
bool WaitFor(const std::function<bool()>& done, int timeoutMs = kWaitMs) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > timeoutMs) return false;
    QEventLoop loop;
    QTimer::singleShot(20, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return true;
}

// The page's text as the engine gives it ("?" until it answered).
std::string PageText(QWebEngineView* view) {
  bool done = false;
  QString text;
  view->page()->toPlainText([&](const QString& t) {
    text = t;
    done = true;
  });
  // "?" marks a missing answer, since an empty string is a real result: the tests wait for it on
  // the blank page.
  if (!WaitFor([&] { return done; })) return "?";
  return text.toStdString();
}

// Each test gets its own temporary directory as the install directory, so the SysConfig.ini it
// writes is not seen by the next test.
class CloudAgreement : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/cloudagreement-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    win::SetInstallDir(dir_.string() + "/");
  }
  void TearDown() override {
    // The peer goes first, because its root lies inside the directory removed below.
    peer_.reset();
    win::SetInstallDir("");
    // With an error code a failed clean-up does not throw out of TearDown.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  void WriteSysConfig(const std::string& text) { std::ofstream(dir_ / "SysConfig.ini", std::ios::binary) << text; }
  void StartPeer() {
    sim::cloud::TCloudPeerConfig config;
    config.root = (dir_ / "peer").string();
    peer_ = std::make_unique<sim::cloud::TCloudPeer>(config);
    // The port is read from the running peer, so the settings can be written only now; a dialog
    // has to be created after StartPeer.
    WriteSysConfig("[Cloud]\nAgreementHost=http://127.0.0.1:" + std::to_string(peer_->Port()) + "/\n");
  }

  fs::path dir_;
  std::unique_ptr<sim::cloud::TCloudPeer> peer_;
};

TEST_F(CloudAgreement, HostComesFromTheSettings) {
  // No settings file exists yet, so this is the built-in host. An empty value, as in the last
  // case, gives the same host.
  EXPECT_EQ(CloudAgreementUrl(), "http://127.0.0.1:18621/17mr/staticPage/views/index.html");
  WriteSysConfig("[Cloud]\nAgreementHost=https://agree.example.test:8443/\n");
  // The slash ending the configured host is not doubled where the path is joined on.
  EXPECT_EQ(CloudAgreementUrl(), "https://agree.example.test:8443/17mr/staticPage/views/index.html");
  WriteSysConfig("[Cloud]\nAgreementHost=\n");
  EXPECT_EQ(CloudAgreementUrl(), "http://127.0.0.1:18621/17mr/staticPage/views/index.html");
}

TEST_F(CloudAgreement, LoadsOffersRefreshWhileOfflineAndLoadsAgain) {
  StartPeer();
  const QString title = QString::fromUtf8(sim::cloud::kAgreementPageTitle);
  QElapsedTimer sinceCreation;
  sinceCreation.start();
  auto* dlg = new TfrmCloudAgreement();
  EXPECT_EQ(dlg->size(), QSize(805, 606));
  EXPECT_EQ(dlg->windowTitle(), QString::fromUtf8("云备份协议"));
  EXPECT_EQ(dlg->findChild<QPushButton*>("btnCancel")->text(), QString::fromUtf8("关闭"));
  EXPECT_EQ(dlg->findChild<QPushButton*>("btnRefresh")->text(), QString::fromUtf8("刷新"));
  for (const char* name : {"pnlOfflineHint", "pnlOfflineHintSub", "WebBrowser1", "rchAgreement"}) {
    EXPECT_NE(dlg->findChild<QWidget*>(name), nullptr) << name;
  }
  dlg->show();

  // Shown: the peer's page.
  ASSERT_TRUE(WaitFor([&] { return dlg->WebBrowser1->title() == title; }));
  EXPECT_EQ(dlg->WebBrowser1->url().path().toStdString(), kCloudAgreementPath);
  EXPECT_FALSE(dlg->pnlOfflineHint->isVisible());
  EXPECT_NE(PageText(dlg->WebBrowser1).find(sim::cloud::kAgreementPageTitle), std::string::npos);

  // The peer down: the offline panel over a blank page, its centre part centred.
  peer_->SetRefuse(true);
  dlg->btnRefresh->click();
  ASSERT_TRUE(WaitFor([&] { return dlg->pnlOfflineHint->isVisible(); }));
  // The blank page is a data: URL whose load may finish after the panel appears, so it is waited
  // for separately.
  ASSERT_TRUE(WaitFor([&] { return dlg->WebBrowser1->url().scheme() == QStringLiteral("data"); }));
  EXPECT_TRUE(WaitFor([&] { return PageText(dlg->WebBrowser1).empty(); }));
  const QRect sub = dlg->pnlOfflineHintSub->geometry();
  const QRect area = dlg->pnl1->rect();
  // One pixel of tolerance covers integer rounding: in an area 805 wide with centre 402, a part
  // 300 wide placed at 252 has its centre at 401.
  EXPECT_LE(std::abs(sub.center().x() - area.center().x()), 1);
  EXPECT_LE(std::abs(sub.center().y() - area.center().y()), 1);
  EXPECT_TRUE(dlg->lblOffline->isVisible());

  // Back: "刷新" loads the page and hides the panel.
  peer_->SetRefuse(false);
  dlg->btnRefresh->click();
  // Checked without waiting: the click itself hides the panel, before the page has loaded. The
  // later check shows that the finished load does not bring it back.
  EXPECT_FALSE(dlg->pnlOfflineHint->isVisible());
  ASSERT_TRUE(WaitFor([&] { return dlg->WebBrowser1->title() == title; }));
  EXPECT_FALSE(dlg->pnlOfflineHint->isVisible());

  // Closing notes the time since creation.
  EXPECT_EQ(dlg->OpenTime(), 0);
  dlg->btnCancel->click();
  // This clock started before the constructor and is read after the close, so it is an upper limit
  // for the dialog's own measurement.
  const qint64 upper = sinceCreation.elapsed();
  EXPECT_FALSE(dlg->isVisible());
  EXPECT_GT(dlg->OpenTime(), 0);
  EXPECT_LE(dlg->OpenTime(), upper);
  delete dlg;
}

TEST_F(CloudAgreement, PeerDownFromTheStart) {
  StartPeer();
  // Refusing starts before the dialog exists, so its very first load fails and the panel has to
  // appear without a click on the refresh button.
  peer_->SetRefuse(true);
  auto* dlg = new TfrmCloudAgreement();
  dlg->show();
  ASSERT_TRUE(WaitFor([&] { return dlg->pnlOfflineHint->isVisible(); }));
  EXPECT_TRUE(WaitFor([&] { return PageText(dlg->WebBrowser1).empty(); }));
  delete dlg;
}

}  // namespace
}  // namespace corvell::cloud
