/*
 * Checks that copy-data messages sent to the splash command window turn into the right calls on a
 * splash presenter. The messages come from the test's own thread, from a child process and from a
 * second thread, and a recording presenter keeps the resulting calls in order for comparison. A
 * message from outside the test thread is handled only while that thread dispatches, so those two
 * tests pump while they wait. The fixture installs a fresh recorder before each test.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <chrono>
#include <thread>

#include "../../../platform/tests/child.h"
#include "brantle/copydata.h"
#include "brantle/splash.h"
#include "startup/splashstatus.h"

namespace corvell {
namespace {

class RecordingSplash : public brantle::ISplashPresenter {
 public:
  void ShowStatus(const std::string& text) override { calls.push_back("show " + text); }
  void Close() override { calls.push_back("close"); }
  std::vector<std::string> calls;
};

void Pump() { QCoreApplication::processEvents(QEventLoop::AllEvents, 5); }

class SplashStatusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // QCoreApplication keeps references to argc and argv for its whole life, so they have to
    // outlive this call.
    static int argc = 1;
    static char name[] = "appinit_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    // Closing comes before the new recorder is set, so a splash left open cannot add a "close" to
    // this test's calls.
    brantle::CloseSplash();
    brantle::SetSplashPresenter(splash);
  }
  void TearDown() override {
    brantle::CloseSplash();
    brantle::SetSplashPresenter(nullptr);
  }
  std::shared_ptr<RecordingSplash> splash = std::make_shared<RecordingSplash>();
};

TEST_F(SplashStatusTest, CommandsOfTheWindow) {
  const win::HWND h = GetAppUniqInitStatus().Handle();
  ASSERT_NE(h, 0u);
  EXPECT_EQ(win::GetClassName(h), "TPUtilWindow");
  EXPECT_EQ(brantle::SendCopyDataMsgStr(h, CONST_WM_SPLASH_CLOSE, ""), 0);  // no splash: nothing
  EXPECT_TRUE(splash->calls.empty());
  EXPECT_EQ(brantle::SendCopyDataMsgStr(h, CONST_WM_SPLASH_STATUS, ""), 0);
  EXPECT_EQ(splash->calls, std::vector<std::string>{"show "});  // an empty line
  EXPECT_TRUE(brantle::IsSplashShown());
  // An unknown command answers 0 like the known ones; the list checked below shows that it made no
  // call.
  EXPECT_EQ(brantle::SendCopyDataMsgStr(h, 9732, "x"), 0);
  EXPECT_EQ(brantle::SendCopyDataMsgStr(h, CONST_WM_SPLASH_STATUS, "正在加载"), 0);
  EXPECT_EQ(brantle::SendCopyDataMsgStr(h, CONST_WM_SPLASH_CLOSE, ""), 0);
  EXPECT_EQ(splash->calls, (std::vector<std::string>{"show ", "show 正在加载", "close"}));
  EXPECT_FALSE(brantle::IsSplashShown());
}

TEST_F(SplashStatusTest, StatusFromAnotherProcess) {
  const win::HWND h = GetAppUniqInitStatus().Handle();
  platform_test::Child child({SPLASH_SENDER, std::to_string(h), "9730", "来自另一进程"}, Pump);
  EXPECT_EQ(child.ReadLine(), "answer 0");
  EXPECT_EQ(child.Wait(), 0);
  EXPECT_EQ(splash->calls, std::vector<std::string>{"show 来自另一进程"});
  platform_test::Child other({SPLASH_SENDER, std::to_string(h), "9732", "x"}, Pump);
  EXPECT_EQ(other.ReadLine(), "answer 0");
  EXPECT_EQ(other.Wait(), 0);
  EXPECT_EQ(splash->calls.size(), 1u);
}

TEST_F(SplashStatusTest, StatusFromAnotherThread) {
  const win::HWND h = GetAppUniqInitStatus().Handle();
  std::atomic<bool> sent{false};
  std::thread t([&] {
    brantle::SendCopyDataMsgStr(h, CONST_WM_SPLASH_STATUS, "thread");
    sent = true;
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // The window's message is handled on this thread, so joining at once could leave the sender
  // waiting for its answer.
  while (!sent && std::chrono::steady_clock::now() < deadline) {
    win::DispatchSentMessages();
    Pump();
  }
  t.join();
  EXPECT_EQ(splash->calls, std::vector<std::string>{"show thread"});
}

}  // namespace
}  // namespace corvell
