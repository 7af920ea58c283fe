// The unread-message popup over a recording message centre and container.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

#include <filesystem>
#include <memory>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "brantle/frame.h"
#include "brantle/records.h"
#include "brantle/log.h"
#include "brantle/mainframeglobals.h"
#include "brantle/msgcenter.h"
#include "brantle/paramstr.h"
#include "brantle/strcipher.h"
#include "mainwindow/funcexec.h"
#include "mainwindow/mainframehooks.h"
#include "mainwindow/popups/messagepopup.h"
#include "mainwindow/popups/messagepopuprules.h"
#include "qtapp.h"
#include "tempdir.h"
#include "win/paths.h"

namespace corvell {
namespace {

using Calls = std::vector<std::string>;

// Copies each UTF-16 unit into one char, which suits the ASCII parameter texts and JSON recorded
// here but would not keep Chinese text intact.
std::string Narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

// The message centre: `unread` messages numbered from 1, five a page; records the calls.
class TRecordingCentre : public brantle::IMessageCenter {
 public:
  int Op5(const std::u16string& text) override {
    calls.push_back("5 " + Narrow(text));
    return 0;
  }
  void Op8SetLogin(const std::string&) override {}
  void Op9SetParams(const std::string&) override {}
  void Op17RegisterNewMessages(brantle::TNewMessagesCallback) override {}
  void Op18UnregisterNewMessages() override {}
  void Op19RegisterMessageRead(brantle::TMessageReadCallback) override {}
  void Op20UnregisterMessageRead() override {}
  int Op21UnreadCount(const std::u16string&) override { return unread; }
  // Records the request before looking at `fail`, so a failed query counts in `calls` too. On
  // failure the page stays untouched and only the error text is set.
  bool QueryPage(const std::u16string& params, brantle::TCenterPage& page, std::string& error) override {
    const std::string p = Narrow(params);
    calls.push_back("page " + p);
    if (fail) {
      error = "centre down";
      return false;
    }
    // std::stoi throws on an empty or non-numeric text, so each request has to carry a numeric
    // pageNo.
    const int no = std::stoi(brantle::GetSimpleParam(p, "pageNo"));
    // The total covers all unread messages, not just this page; the popup's title and page count
    // follow from it.
    page.total = unread;
    // Page `no` covers the zero-based indexes (no - 1) * 5 up to no * 5, cut at `unread`. With 6
    // unread, page 2 runs for i = 5 only and yields id "6"; a page past the end yields no items.
    for (int i = (no - 1) * 5; i < std::min(unread, no * 5); ++i) {
      brantle::TCenterPageItem item;
      item.id = std::to_string(i + 1);
      item.type = "通知公告";
      item.title = title.empty() ? "消息" + std::to_string(i + 1) : title;
      item.time = 46000;  // 2025-12-09
      item.bizCode = bizCode;
      item.link = link;
      page.items.push_back(item);
    }
    return true;
  }
  void OpenMessage(const std::string& params) override { calls.push_back("open " + params); }
  Calls calls;
  int unread = 0;
  bool fail = false;
  std::string bizCode = "other";
  std::string link;
  std::string title;
};

// Shows the real popup inside a real parent window, while the hooks for running functions, message
// boxes and the badge write into one list, `calls_`. Because they share that list, a test can
// check the order between them; requests to the message centre are kept apart in `centre_.calls`.
class MessagePopupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::EnsureQApplication();
    brantle::SetMessageCenter(&centre_);
    // The width of 1000 is the one the position checks count with, so changing it moves the
    // expected right-edge clamp.
    mainWindow_ = std::make_unique<QWidget>();
    mainWindow_->resize(1000, 700);
    mainWindow_->show();
    // `execResult_` is read when the function runs, not when the hook is set, so a test can turn
    // success into failure halfway through.
    FuncExecHooks().executeDiffAppsFunc = [this](std::string_view app, std::string_view func, std::string& params,
                                                 bool, bool) {
      calls_.push_back("exec [" + std::string(app) + "] " + std::string(func) + " " + params);
      return execResult_;
    };
    MainFrameHooks().infoMsgBox = [this](std::string_view text) { calls_.push_back("box " + std::string(text)); };
    MessageBadgeRefresher() = [this] { calls_.push_back("badge"); };
    brantle::FreeZevoLog();
    win::SetInstallDir(dir_.path());
  }
  // The popup goes before its parent window, since a QWidget deletes its children with itself. The
  // hooks and the centre pointer are reset here because they refer to this fixture, which is
  // destroyed right after.
  void TearDown() override {
    FreeMessagePopup();
    mainWindow_.reset();
    brantle::SetMessageCenter(nullptr);
    ResetFuncExecHooks();
    ResetMainFrameHooks();
    brantle::ClearFunctionRights();
    MessageBadgeRefresher() = nullptr;
    brantle::FreeZevoLog();
    win::SetInstallDir("");
  }
  // The anchor rectangle spans x 480 to 519 and y 10 to 43; the leave-timer test picks its cursor
  // points against these numbers.
  TfrmMessagePopup* Show() {
    ShowMessagePopup(mainWindow_.get(), 500, 40, QRect(480, 10, 40, 34));
    return MessagePopup();
  }
  // Releases the log before reading, so that its text is in the file, and then asks the log anew
  // for the file name.
  std::string LogText() {
    brantle::FreeZevoLog();
    std::ifstream in(brantle::ZevoLog().CurrentFileName(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  platform_test::TempDir dir_;
  std::unique_ptr<QWidget> mainWindow_;
  TRecordingCentre centre_;
  Calls calls_;
  int execResult_ = 0;
};

TEST_F(MessagePopupTest, NoUnreadMessages) {
  TfrmMessagePopup* p = Show();
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(MessagePopupShown());
  EXPECT_EQ(p->lblTitile->text().toStdString(), "您共有 0 条未查阅信息");
  EXPECT_TRUE(p->NoDataInFront());
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(p->PageButtonGreyed(i)) << i;
  // Even with nothing unread, showing the popup costs exactly one query, for page 1.
  EXPECT_EQ(centre_.calls, (Calls{"page readState=0;pageNo=1;needRemind=1;pageSize=5;"}));
  EXPECT_EQ(p->parentWidget(), mainWindow_.get());
  // The popup starts 20 px left of the x it is given: 500 becomes 480, as 100 becomes 80 in the
  // MessagePopupLeft check further down.
  EXPECT_EQ(p->pos(), QPoint(500 - 10 - 10, 40));
}

TEST_F(MessagePopupTest, SixUnreadMakeTwoPages) {
  centre_.unread = 6;
  TfrmMessagePopup* p = Show();
  EXPECT_EQ(p->lblTitile->text().toStdString(), "您共有 6 条未查阅信息");
  EXPECT_FALSE(p->NoDataInFront());
  // Six messages at five a page need two pages, so the button at index 1 is live and the one at
  // index 2 is grey.
  EXPECT_EQ(p->PageCount(), 2);
  EXPECT_FALSE(p->PageButtonGreyed(1));
  EXPECT_TRUE(p->PageButtonGreyed(2));
  EXPECT_EQ(p->rows[4].messageId, "5");
  // The type is broken after every two characters, with a line break after the last pair as well.
  EXPECT_EQ(p->rows[0].type->text().toStdString(), "通知\n公告\n");
  EXPECT_EQ(p->rows[0].date->text().toStdString(), "12.09");
  p->btnPageNext->click();
  EXPECT_EQ(p->CurrentPage(), 2);
  EXPECT_EQ(p->rows[0].messageId, "6");
  // Page 2 holds a single message. The other four rows must be emptied, or they would still show
  // and open the messages of page 1.
  for (int i = 1; i < 5; ++i) {
    EXPECT_TRUE(p->rows[i].messageId.empty());
    EXPECT_TRUE(p->rows[i].content->text().isEmpty());
    EXPECT_TRUE(p->rows[i].type->text().isEmpty());
  }
  // Counted before the click, to show that "next" on the last page sends no query at all rather
  // than one with an empty result.
  const size_t queries = centre_.calls.size();
  p->btnPageNext->click();  // the last page: nothing
  EXPECT_EQ(p->CurrentPage(), 2);
  EXPECT_EQ(centre_.calls.size(), queries);
  p->pageButtons[2]->click();  // greyed: nothing
  EXPECT_EQ(p->CurrentPage(), 2);
  p->btnPagePrev->click();
  EXPECT_EQ(p->CurrentPage(), 1);
  p->btnPagePrev->click();
  EXPECT_EQ(p->CurrentPage(), 1);
}

TEST_F(MessagePopupTest, PageButtonsRenumberPastTheFifthPage) {
  centre_.unread = 30;
  TfrmMessagePopup* p = Show();
  const auto tags = [p] {
    std::vector<int> t;
    for (QPushButton* b : p->pageButtons) t.push_back(b->text().toInt());
    return t;
  };
  // Thirty messages make six pages. Page 5 still belongs to the block 1 to 5, and stepping to page
  // 6 moves all five buttons on to 6 to 10.
  p->ShowPage(5);
  EXPECT_EQ(tags(), (std::vector<int>{1, 2, 3, 4, 5}));
  p->btnPageNext->click();
  EXPECT_EQ(p->CurrentPage(), 6);
  EXPECT_EQ(tags(), (std::vector<int>{6, 7, 8, 9, 10}));
  // Page 6 is the last one, so the buttons for 7 to 10 are grey.
  for (int i = 1; i < 5; ++i) EXPECT_TRUE(p->PageButtonGreyed(i));
  p->btnPagePrev->click();
  EXPECT_EQ(tags(), (std::vector<int>{1, 2, 3, 4, 5}));
  // The rule alone: a page already among the tags leaves them as they are, while page 1 seen from
  // the tags 6 to 10 brings back 1 to 5.
  EXPECT_EQ(RenumberPageTags({1, 2, 3, 4, 5}, 3), (std::array<int, 5>{1, 2, 3, 4, 5}));
  EXPECT_EQ(RenumberPageTags({6, 7, 8, 9, 10}, 1), (std::array<int, 5>{1, 2, 3, 4, 5}));
}

// The page number and the rows change only after a successful query, so a failure on the way to
// page 2 leaves page 1 whole. The centre's error text reaches the log behind the method's name.
TEST_F(MessagePopupTest, AFailingQueryKeepsTheRowsAndLogs) {
  centre_.unread = 6;
  TfrmMessagePopup* p = Show();
  centre_.fail = true;
  p->btnPageNext->click();
  EXPECT_EQ(p->CurrentPage(), 1);
  EXPECT_EQ(p->rows[0].messageId, "1");
  EXPECT_EQ(p->rows[4].messageId, "5");
  EXPECT_FALSE(p->NoDataInFront());
  EXPECT_NE(LogText().find("[TfrmMessagePopup.UpdatePageMessageInfo]centre down"), std::string::npos);
}

TEST_F(MessagePopupTest, TitlesAreCutToTheirPanelAndThePopupStaysInsideTheWindow) {
  // Every character counts as 10 px, which keeps the expected cuts independent of the installed
  // fonts.
  const auto tenEach = [](std::string_view) { return 10; };
  // An 80 px panel leaves 50 px: five characters and "...".
  EXPECT_EQ(CutTitle("一二三四五六七", 80 - 30, tenEach), "一二三四五...");
  EXPECT_EQ(CutTitle("一二三四五", 50, tenEach), "一二三四五");
  EXPECT_EQ(CutTitle("abc", 0, tenEach), "...");
  EXPECT_EQ(MessagePopupLeft(100, 344, 10, 1000), 80);
  centre_.unread = 1;
  centre_.title = "一二三四五六七八";
  TfrmMessagePopup* p = Show();
  p->CharWidth = tenEach;
  p->rows[0].content->setFixedWidth(80);
  // Titles are cut while the rows are being filled, so the popup is closed and shown again to
  // apply the new measure and panel width. Closing sets the current page to -1.
  p->ClosePopup();
  EXPECT_EQ(p->CurrentPage(), -1);
  // Near the right edge: left = window width - 374.
  ShowMessagePopup(mainWindow_.get(), 990, 40, QRect());
  // Without the clamp the popup would start at 990 - 20 = 970 and run past the window's right edge
  // at 1000; it is held at 626.
  EXPECT_EQ(p->x(), 1000 - 374);
  EXPECT_EQ(p->CurrentPage(), 1);
  EXPECT_EQ(p->rows[0].content->text().toStdString(), "一二三四五...");
  EXPECT_EQ(p->rows[0].content->toolTip().toStdString(), "一二三四五六七八");
}

TEST_F(MessagePopupTest, LeaveTimerKeepsThePopupOverTheAnchorAndClosesItOutside) {
  TfrmMessagePopup* p = Show();
  QPoint cursor = p->geometry().center();
  // The lambda captures `cursor` by reference, so each later assignment moves the pointer the
  // popup sees. The ticks are called directly instead of waiting for the timer.
  p->CursorPos = [&] { return cursor; };
  EXPECT_TRUE(p->LeaveTimer()->isActive());
  p->LeaveTimerTick();
  EXPECT_TRUE(p->isVisible());
  EXPECT_TRUE(p->LeaveTimer()->isActive());
  cursor = QPoint(490, 20);  // over the anchor
  p->LeaveTimerTick();
  EXPECT_TRUE(p->isVisible());
  cursor = QPoint(5, 690);  // outside both
  p->LeaveTimerTick();
  EXPECT_FALSE(p->isVisible());
  EXPECT_FALSE(p->LeaveTimer()->isActive());
  EXPECT_EQ(p->CurrentPage(), -1);
}

TEST_F(MessagePopupTest, HistoryRunsItsFunctionRefreshesTheBadgeAndCloses) {
  centre_.unread = 2;
  TfrmMessagePopup* p = Show();
  // The label reacts to the release of the mouse button, so the event is sent straight to it,
  // without a press before it.
  QMouseEvent click(QEvent::MouseButtonRelease, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(p->lblHistoryMessage, &click);
  EXPECT_EQ(calls_, (Calls{"exec [] 01011-01-01 bizCode=;searchKey=;needRemind=1;", "badge"}));
  EXPECT_FALSE(p->isVisible());
  EXPECT_EQ(p->CurrentPage(), -1);
}

TEST_F(MessagePopupTest, OtherBusinessCodesAreOpenedByTheCentre) {
  centre_.unread = 1;
  TfrmMessagePopup* p = Show();
  // Drops the page query made by showing the popup, leaving only what the click causes.
  centre_.calls.clear();
  QMouseEvent click(QEvent::MouseButtonRelease, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(p->rows[0].content, &click);
  EXPECT_EQ(centre_.calls, (Calls{"open msgID=1;bizCode=other"}));
  EXPECT_TRUE(calls_.empty());
}

TEST_F(MessagePopupTest, SystemNoticeRunsItsDecodedFunctionOnlyWithTheRight) {
  // Both codes are put in the function table but only F9 is granted, so the two outcomes differ by
  // the right alone. The row's link carries the code encoded, and the popup decodes it before the
  // check.
  auto& t = brantle::FrameTables();
  for (const char* code : {"F9", "F8"}) {
    auto node = std::make_unique<brantle::TFuncNode>();
    node->SetFuncCode(code);
    node->SetAPPCODE("02");
    t.gsAppFuncHash.Add(code, std::move(node));
  }
  brantle::SetFunctionRights({"F9"});
  centre_.unread = 1;
  centre_.bizCode = "xtbg";
  centre_.link = brantle::Base64EncryptStr("F9");
  TfrmMessagePopup* p = Show();
  p->OpenMessage(0);
  EXPECT_EQ(calls_, (Calls{"exec [] F9 msgID=1;bizCode=xtbg"}));
  calls_.clear();
  centre_.link = brantle::Base64EncryptStr("F8");
  // A row keeps the link from its last query. Closing and asking for page 1 again makes it take
  // the F8 link.
  p->ClosePopup();
  p->ShowPage(1);
  p->OpenMessage(0);
  EXPECT_EQ(calls_, (Calls{"box #F1您没有该功能点[F8]的使用权限。"}));
  // The table is shared by the whole process and TearDown does not clean it, so the two codes are
  // removed here.
  for (const char* code : {"F9", "F8"}) t.gsAppFuncHash.Remove(code);
}

TEST_F(MessagePopupTest, OpeningMessagesByBusinessCode) {
  centre_.unread = 1;
  centre_.bizCode = "tcfk";
  TfrmMessagePopup* p = Show();
  centre_.calls.clear();
  p->OpenMessage(0);
  EXPECT_EQ(calls_, (Calls{"exec [] 01004-02-01 msgID=1;bizCode=tcfk"}));
  // The message is marked as read through Op5 after its function has run with success. The id, a
  // text in the row, becomes a bare number in the JSON.
  EXPECT_EQ(centre_.calls, (Calls{R"(5 [{"ID":1,"BizCode":"tcfk","State":1,"StateType":0}])"}));
  EXPECT_EQ(MarkReadJson("42", "tcfk"), R"([{"ID":42,"BizCode":"tcfk","State":1,"StateType":0}])");
  // A failed run marks nothing.
  calls_.clear();
  centre_.calls.clear();
  // With -1 the function is still called once, but no mark-read request follows, so the message
  // stays unread.
  execResult_ = -1;
  p->OpenMessage(0);
  EXPECT_EQ(calls_.size(), 1u);
  EXPECT_TRUE(centre_.calls.empty());
  // An empty row opens nothing.
  p->OpenMessage(3);
  EXPECT_EQ(calls_.size(), 1u);
}

}  // namespace
}  // namespace corvell
