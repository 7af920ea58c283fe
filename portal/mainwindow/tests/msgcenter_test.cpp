// The message centre seen from the main window: the login values by edition, the window
// handed over, the first unread count from the thread, new and read messages on the badge
// and the hint.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QApplication>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "brantle/copydata.h"
#include "brantle/frame.h"
#include "brantle/log.h"
#include "brantle/msgcenter.h"
#include "brantle/paramstr.h"
#include "brantle/records.h"
#include "mainwindow/mainframe.h"
#include "mainwindow/mainframehooks.h"
#include "mainwindow/mainframemsgs.h"
#include "menubar/MenuBar.h"
#include "qtapp.h"
#include "startup/commonfuncs2.h"
#include "win/paths.h"

namespace corvell {
namespace {
namespace fs = std::filesystem;

// Stands in for the message centre and notes each call as a short tag, such as "8|" plus the login
// text. The frame's message thread calls it as well as the test, so the list is guarded by the
// mutex.
class TFakeCenter : public brantle::IMessageCenter {
 public:
  int Op5(const std::u16string&) override {
    Record("5");
    return 0;
  }
  bool QueryPage(const std::u16string&, brantle::TCenterPage&, std::string&) override {
    Record("page");
    return false;
  }
  void OpenMessage(const std::string& t) override { Record("open|" + t); }
  void Op8SetLogin(const std::string& t) override { Record("8|" + t); }
  void Op9SetParams(const std::string& t) override { Record("9|" + t); }
  // Keeps the callback so that the test can play the centre. It adds its tag directly, because
  // Record would lock the same non-recursive mutex a second time.
  void Op17RegisterNewMessages(brantle::TNewMessagesCallback cb) override {
    std::lock_guard<std::mutex> l(m);
    onNew = std::move(cb);
    calls.push_back("17");
  }
  void Op18UnregisterNewMessages() override { Record("18"); }
  void Op19RegisterMessageRead(brantle::TMessageReadCallback cb) override {
    std::lock_guard<std::mutex> l(m);
    onRead = std::move(cb);
    calls.push_back("19");
  }
  void Op20UnregisterMessageRead() override { Record("20"); }
  // The query text is checked here on the calling thread: the exact expected text is noted as
  // "query", any other as "other". The count returned is whatever the test has set last.
  int Op21UnreadCount(const std::u16string& params) override {
    Record(std::string("21|") + (params == u"readState=0;needRemind=1" ? "query" : "other"));
    return unread.load();
  }
  void Record(const std::string& s) {
    std::lock_guard<std::mutex> l(m);
    calls.push_back(s);
  }
  // Returns a copy made under the lock, so the caller can compare it while the thread goes on
  // adding calls.
  std::vector<std::string> Calls() {
    std::lock_guard<std::mutex> l(m);
    return calls;
  }
  std::mutex m;
  std::vector<std::string> calls;
  brantle::TNewMessagesCallback onNew;
  brantle::TMessageReadCallback onRead;
  // Atomic, because the test changes it while another thread may be reading it.
  std::atomic<int> unread{0};
};

// Returns the bytes unchanged, or an empty string when the file can't be opened.
std::string ReadText(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Gives each test a frame with one badge item, known login values and a fake centre. The centre is
// not handed over in SetUp, so that a test can also run without one.
class MessageCenterTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::EnsureQApplication(); }
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("msgcenter_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "AppComs" / "Main");
    win::SetInstallDir(dir_.string());
    ResetMainFrameHooks();
    ResetMainFrameMsgHooks();
    // The saved hint is kept outside the frame and would otherwise pass from one test to the next,
    // so it is cleared here and in TearDown.
    ResetSavedMessageHint();
    MainFrameHooks().processMessages = [] {};
    f_ = CreateMainFrame();
    TMenuBar* tools = f_->GetAppBanner()->GetNavigatorToolBar();
    item_ = tools->Menus().Add();
    item_->SetName("ZEVO-MESSAGE");
    item_->SetHint("消息中心");
    // The badge item is set directly on the frame; counts and hints arrive on this item.
    f_->fields.badgeItem = item_;
    brantle::GetUserInfoVO().setStringParameter("CZY_DM", "op01");
    brantle::GetUserInfoVO().setStringParameter("PWD", "Secret#77");
    brantle::SetCurMainCompanyProvider([] { return std::string("MAIN01"); });
  }
  void TearDown() override {
    // The centre is a member of the fixture, so the global pointer to it is dropped first, and the
    // frame is then deleted with no centre set.
    brantle::SetMessageCenter(nullptr);
    brantle::SetCurMainCompanyProvider(nullptr);
    f_->fields.badgeItem = nullptr;
    delete f_;
    // The edition, the company number and the password are global values and are put back for the
    // tests that follow.
    brantle::FrameTables().gsAppVerTypeCode = "10";
    brantle::GetCompanyInfoVO().setStringParameter("QYSBH", "");
    brantle::GetUserInfoVO().setStringParameter("PWD", "");
    ResetSavedMessageHint();
    ResetMainFrameHooks();
    ResetMainFrameMsgHooks();
    brantle::FreeZevoLog();
    win::SetInstallDir("");
    fs::remove_all(dir_);
  }
  // Serves the GUI thread until the condition holds (wide margin for a loaded machine).
  template <class F>
  bool WaitFor(F&& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The condition is tested before the deadline, so one that already holds succeeds without
    // serving any events.
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      QApplication::processEvents(QEventLoop::AllEvents, 10);
      // Qt's own events and the messages sent from other threads are served separately. Without
      // this call a thread that waits for the window's answer would stay blocked.
      win::DispatchSentMessages();
    }
    return true;
  }

  fs::path dir_;
  Tfrm_MainFrame* f_ = nullptr;
  TTvMenuItem* item_ = nullptr;
  TFakeCenter center_;
};

TEST_F(MessageCenterTest, NothingWithoutACentre) {
  f_->RefreshMessageCenter("");
  f_->StartMessageThread();
  EXPECT_TRUE(center_.Calls().empty());
}

TEST_F(MessageCenterTest, LoginValuesByEditionThenTheWindow) {
  brantle::SetMessageCenter(&center_);
  std::string area;
  GetAreaCode(area);
  // Edition "50" takes QYSBH as it is, even when it is empty. Edition "100" falls back to the main
  // company MAIN01 when it is empty, and edition "10" uses MAIN01 although "Q10" is set.
  struct Case {
    const char* edition;
    const char* qysbh;
    const char* taxpayer;
  } cases[] = {{"50", "Q50", "Q50"}, {"50", "", ""}, {"100", "Q100", "Q100"}, {"100", "", "MAIN01"}, {"10", "Q10", "MAIN01"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.edition) + " [" + c.qysbh + "]");
    brantle::FrameTables().gsAppVerTypeCode = c.edition;
    brantle::GetCompanyInfoVO().setStringParameter("QYSBH", c.qysbh);
    center_.calls.clear();
    f_->RefreshMessageCenter("x=1");
    const auto calls = center_.Calls();
    ASSERT_EQ(calls.size(), 2u);
    // rfind with position 0 tests for a prefix; substr(2) then drops the two characters of the
    // tag.
    ASSERT_EQ(calls[0].rfind("8|", 0), 0u);
    const std::string login = calls[0].substr(2);
    EXPECT_EQ(brantle::ReadParamValue(login, "taxpayerNo"), c.taxpayer);
    EXPECT_EQ(brantle::ReadParamValue(login, "user"), "op01");
    // The password must arrive unchanged, including its "#".
    EXPECT_EQ(brantle::ReadParamValue(login, "Password"), "Secret#77");
    EXPECT_EQ(brantle::ReadParamValue(login, "areaCode"), area);
    const std::string params = calls[1].substr(2);
    // The caller's own parameters are kept, and the window's handle is added to them in decimal.
    EXPECT_EQ(brantle::ReadParamValue(params, "x"), "1");
    EXPECT_EQ(brantle::ReadParamValue(params, "mainWnd"), std::to_string(f_->Handle()));
  }
  // Messages 2312 and 3075 reach it.
  center_.calls.clear();
  brantle::SendCopyDataMsgStr(f_->Handle(), int(CONST_WM_USER_RECIVE_MESSAGECENTER), "");
  const auto calls = center_.Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(brantle::ReadParamValue(calls[1].substr(2), "ShowMsgCenterPopMsg"), "1");
  // The password goes to the centre in clear but must not show up in the log file.
  EXPECT_EQ(ReadText(brantle::ZevoLog().CurrentFileName()).find("Secret#77"), std::string::npos);
}

TEST_F(MessageCenterTest, ThreadCountNewAndReadMessages) {
  brantle::SetMessageCenter(&center_);
  center_.unread = 4;
  f_->StartMessageThread();
  // The count travels from the thread to the badge through the GUI thread, so the test has to
  // serve events while it waits.
  ASSERT_TRUE(WaitFor([&] { return item_->FlashNum() == 4; }));
  const auto calls = center_.Calls();
  // Both callbacks are registered before the first count is asked for. More calls may follow, so
  // only the first three are fixed.
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(calls[0], "17");
  EXPECT_EQ(calls[1], "19");
  EXPECT_EQ(calls[2], "21|query");
  brantle::TNewMessagesCallback onNew;
  brantle::TMessageReadCallback onRead;
  {
    // The callbacks are copied under the lock and called without it: they ask for the unread
    // count, and the fake's Record would then block on the mutex held here.
    std::lock_guard<std::mutex> l(center_.m);
    onNew = center_.onNew;
    onRead = center_.onRead;
  }
  ASSERT_TRUE(onNew && onRead);
  // A new message: its title becomes the hint, its id is remembered.
  center_.unread = 5;
  // Of the two messages only the first counts, so the hint becomes "T" and the remembered id "42",
  // while the badge takes its number from the centre.
  EXPECT_EQ(onNew("a", "b", 1, {{"42", "T"}, {"43", "U"}}), 0);
  EXPECT_EQ(item_->FlashNum(), 5);
  EXPECT_EQ(item_->Hint(), "T");
  EXPECT_EQ(f_->fields.badgeMessageId, "42");
  EXPECT_EQ(SavedMessageHint(), "消息中心");
  // A later list whose first id is "-1": the saved hint comes back.
  onNew("a", "b", 0, {{"-1", "none"}});
  EXPECT_EQ(item_->Hint(), "消息中心");
  EXPECT_TRUE(f_->fields.badgeMessageId.empty());
  // Reading the remembered message restores the hint too.
  onNew("a", "b", 1, {{"77", "V"}});
  EXPECT_EQ(item_->Hint(), "V");
  center_.unread = 2;
  // 78 is not the remembered message: the badge falls to 2, but the hint "V" stays until 77 is
  // read.
  onRead(78, 0, 0, "");
  EXPECT_EQ(item_->FlashNum(), 2);
  EXPECT_EQ(item_->Hint(), "V");
  onRead(77, 0, 0, "");
  EXPECT_EQ(item_->Hint(), "消息中心");
  // From another thread the badge still changes on the GUI thread.
  center_.unread = 9;
  // The test must go on serving events while this thread runs its callback; joining at once could
  // block both, so the join comes after the wait.
  std::thread other([&] { onRead(1, 0, 0, ""); });
  ASSERT_TRUE(WaitFor([&] { return item_->FlashNum() == 9; }));
  other.join();
  // The window's end unregisters both callbacks.
  center_.calls.clear();
  f_->UnregisterMessageCenter();
  EXPECT_EQ(center_.Calls(), (std::vector<std::string>{"18", "20"}));
}

}  // namespace
}  // namespace corvell
