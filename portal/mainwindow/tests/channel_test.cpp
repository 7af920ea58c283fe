// The channel bar's arrangement with the "more" popup, the badge requests and styles, and
// the popup's watch timer.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QApplication>
#include <QTimer>

#include <filesystem>
#include <string>
#include <vector>

#include "brantle/copydata.h"
#include "hosting/appcontainer.h"
#include "listmenu/ListMenu.h"
#include "listmenu/ListMenuPanel.h"
#include "mainwindow/channelrules.h"
#include "mainwindow/mainframe.h"
#include "mainwindow/mainframehooks.h"
#include "mainwindow/mainframemsgs.h"
#include "menubar/MenuBar.h"
#include "navigation/navdispatch.h"
#include "panel/VuskPanel.h"
#include "qtapp.h"
#include "viewmodel/execprop.h"
#include "win/paths.h"

namespace corvell {
namespace {
namespace fs = std::filesystem;

using channel::TItem;

// Turns "101" into {true, false, true}; any character other than '1' counts as false.
std::vector<bool> Bits(const char* s) {
  std::vector<bool> v;
  for (; *s; ++s) v.push_back(*s == '1');
  return v;
}

TEST(ChannelRulesTest, ArrangementTable) {
  const TItem L{100, true, false};   // listed
  const TItem P{100, true, true};    // listed, ShowInPopMenu
  const TItem U{100, false, false};  // unlisted
  // `start` is the last index that still fits on the bar, and 99 means no limit was set. Three
  // items of 100 in a width of 250 take 100, 200 and 300, so the start is 1 and the third goes to
  // the popup; a width of exactly 300 holds them all. In the overflow row the ShowInPopMenu item
  // takes no room: items 0 and 2 fill 200, while 1 and 3 move to the popup.
  struct Case {
    const char* name;
    std::vector<TItem> items;
    int w;
    bool a01, always;
    int start;
    bool more;
    const char* bar;
    const char* popup;
  } cases[] = {
      {"other frame keeps 99", {L, L, L}, 250, false, false, 99, false, "111", "000"},
      {"A01 computes the start", {L, L, L}, 250, true, false, 1, true, "110", "001"},
      {"A01 all fit", {L, L, L}, 300, true, false, 2, false, "111", "000"},
      {"always more", {L, P, L}, 1000, false, true, 2, true, "101", "010"},
      {"popup item fits without always", {L, P, L}, 1000, false, false, 2, false, "111", "000"},
      {"popup item with overflow", {L, P, L, L}, 250, false, false, 2, true, "1010", "0101"},
      {"unlisted counts 0 and hides", {L, U, L}, 200, true, false, 2, false, "101", "000"},
      {"first too wide keeps 99", {TItem{400, true, false}, L}, 250, true, false, 99, false, "11", "00"},
  };
  for (const Case& c : cases) {
    // Adds the row's name to a failure message, as all rows share the same checks.
    SCOPED_TRACE(c.name);
    const channel::TArrangement a = channel::Arrange(c.items, c.w, c.a01, c.always);
    EXPECT_EQ(a.startIndex, c.start);
    EXPECT_EQ(a.moreVisible, c.more);
    EXPECT_EQ(a.onBar, Bits(c.bar));
    EXPECT_EQ(a.inPopup, Bits(c.popup));
  }
  // The larger of the given width and the items' total: 3 * 80 = 240 stays at 300, while 4 * 80 =
  // 320 widens the popup.
  EXPECT_EQ(channel::PopupWidth(300, 80, 3), 300);
  EXPECT_EQ(channel::PopupWidth(300, 80, 4), 320);
}

TEST(ChannelRulesTest, BadgeRequestsAndStyles) {
  auto r = channel::ParseBadgeRequest("MENUID=zevo-x;MESSAGE=5;VISIBLE=1");
  EXPECT_EQ(r.menuId, "zevo-x");
  EXPECT_EQ(r.number, 5);
  // Blanks around the VISIBLE value are ignored, and a number that cannot be read becomes 0 while
  // the request stays valid.
  EXPECT_EQ(channel::ParseBadgeRequest("MENUID=a;MESSAGE=x;VISIBLE= 1 ").number, 0);
  EXPECT_EQ(channel::ParseBadgeRequest("MENUID=a;MESSAGE=x;VISIBLE= 1 ").menuId, "a");
  // An empty menuId marks a request to be ignored, whether it is not visible or names no menu.
  EXPECT_TRUE(channel::ParseBadgeRequest("MENUID=a;MESSAGE=5;VISIBLE=0").menuId.empty());
  EXPECT_TRUE(channel::ParseBadgeRequest("MESSAGE=5;VISIBLE=1").menuId.empty());

  // Keys that are absent leave their fields unset, which is different from a value of 0 or false.
  const channel::TBadgeStyle none = channel::ParseBadgeStyle("x=1");
  EXPECT_FALSE(none.backImage || none.backColor || none.fontColor || none.topMargin || none.rightMargin ||
               none.alwaysDisplay);
  const channel::TBadgeStyle s = channel::ParseBadgeStyle(
      "MsgHintBackColor=x;MsgHintFontColor=$0000FF;FlashNumtopMargin=y;FlashNumRightMargin=3;"
      "FlashNumAlwaysdisplay=1;MsgHintBackImg=img\\b.png");
  EXPECT_FALSE(s.backColor);  // not a number: the colour stays
  EXPECT_EQ(s.fontColor, 0xFF);
  // Unlike the colour above, a margin that is no number is set to 0 instead of being left unset.
  EXPECT_EQ(s.topMargin, 0);
  EXPECT_EQ(s.rightMargin, 3);
  EXPECT_EQ(s.alwaysDisplay, true);
  EXPECT_EQ(s.backImage, std::string("img\\b.png"));
  // A "$" introduces hexadecimal, so "$FF" is 255. The whole text has to be a number: "12a" gives
  // no value, not 12.
  EXPECT_EQ(channel::IntOfText("255"), 255);
  EXPECT_EQ(channel::IntOfText("$FF"), 255);
  EXPECT_FALSE(channel::IntOfText(""));
  EXPECT_FALSE(channel::IntOfText("12a"));
}

// Runs the real main frame with its channel bar over a temporary program folder. The frame's own
// channel items are removed first, so the indexes used by Bar and Pop start with the items a test
// adds.
class ChannelBarTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::EnsureQApplication(); }
  void SetUp() override {
    // The process id and the test's name keep runs side by side out of each other's folder;
    // leftovers under the same name are removed first.
    dir_ = fs::temp_directory_path() / ("channel_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "AppComs" / "Main");
    win::SetInstallDir(dir_.string());
    ResetMainFrameHooks();
    ResetMainFrameMsgHooks();
    // Replaced by nothing, so that no events are handled in the middle of a call under test.
    MainFrameHooks().processMessages = [] {};
    // `alwaysMore_` is read at each request, so a test may set it after the frame has been
    // created; other keys get their default.
    MainFrameHooks().microPortalParam = [this](std::string_view key, std::string_view def) {
      return key == "MoreMenuAlwaysDisplay" ? alwaysMore_ : std::string(def);
    };
    f_ = CreateMainFrame();
    f_->GetNavigateDispatch();  // binds the remembered items to the window
    banner_ = f_->GetAppBanner();
    bar_ = banner_->GetNavigatorChannelBar();
    ASSERT_NE(bar_, nullptr);
    bar_->Menus().ClearMenus();
    // Wide enough for every item (the available width is the channel panel's).
    if (QWidget* panel = banner_->GetPnlChannel()) panel->resize(4000, panel->height());
  }
  void TearDown() override {
    // The items hold raw pointers into `commands_`, so they are cleared while those commands still
    // exist, and before the frame that owns the bar is deleted.
    bar_->Menus().ClearMenus();
    delete f_;
    ResetNavigationHooks();
    ResetMainFrameHooks();
    ResetMainFrameMsgHooks();
    win::SetInstallDir("");
    fs::remove_all(dir_);
  }
  // Channel items "C0".."Cn-1" with one popup item each, then "more".
  void AddItems(int n, const std::vector<std::string>& listed, const std::string& popIds = {}) {
    for (int i = 0; i < n; ++i) {
      const std::string id = "C" + std::to_string(i);
      // `popIds` is searched as plain text, which is exact as long as the ids have one digit. The
      // unique_ptr keeps each command's address fixed while the vector grows.
      commands_.push_back(std::make_unique<TExecPropModel>(
          "02", kExecSwitch, popIds.find(id) != std::string::npos ? "ShowInPopMenu=1" : ""));
      TTvMenuItem* item = bar_->Menus().Add();
      item->SetName(id);
      item->SetTitle(id);
      item->SetData(commands_.back().get());
      // Bar item and popup item are paired by index, so one popup item is added for every channel
      // item; "more" comes last and has no partner.
      f_->PopMenuMore->Menus().Add();
    }
    TTvMenuItem* more = bar_->Menus().Add();
    more->SetName("ZEVO-NAVMORE");
    NavigationHooks().rememberItem("ZEVO-NAVMORE", more);
    f_->GetChannelItemList() = listed;
  }
  TTvMenuItem* Bar(int i) { return bar_->Menus().Items(i); }
  TTavrinMenuItem* Pop(int i) { return f_->PopMenuMore->Menus().Items(i); }

  fs::path dir_;
  Tfrm_MainFrame* f_ = nullptr;
  IAppBannerIntf* banner_ = nullptr;
  TMenuBar* bar_ = nullptr;
  std::string alwaysMore_ = "0";
  std::vector<std::unique_ptr<TExecPropModel>> commands_;
};

TEST_F(ChannelBarTest, ListedItemsStayAndPopupItemsFollowTheBar) {
  // "c2" is written in lower case on purpose: listed names match without regard to case. C1 is
  // left out and therefore appears nowhere.
  AddItems(3, {"C0", "c2"});
  Bar(0)->SetEnabled(false);
  f_->ArrangeChannelBar();
  EXPECT_FALSE(f_->MoreMenuItem()->Visible());
  EXPECT_TRUE(Bar(0)->Visible());
  EXPECT_FALSE(Bar(1)->Visible());  // unlisted: neither on the bar nor in the popup
  EXPECT_TRUE(Bar(2)->Visible());
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(Pop(i)->Visible());
  // The enabled state is copied to the popup item even while that item is hidden.
  EXPECT_FALSE(Pop(0)->Enabled());  // enabled as the bar item
  EXPECT_FALSE(f_->PopMenuMore->AutoWidth());
  EXPECT_EQ(f_->PopMenuMore->Height(), bar_->height());
}

// There is ample width, so C1 leaves the bar only because of its ShowInPopMenu mark and the
// setting. Items that stay on the bar are hidden in the popup and cannot be selected there.
TEST_F(ChannelBarTest, AlwaysMoreMovesPopupItemsIntoThePopup) {
  alwaysMore_ = "1";
  AddItems(3, {"C0", "C1", "C2"}, "C1");
  f_->ArrangeChannelBar();
  EXPECT_TRUE(f_->MoreMenuItem()->Visible());
  EXPECT_TRUE(Bar(0)->Visible());
  EXPECT_FALSE(Bar(1)->Visible());
  EXPECT_TRUE(Pop(1)->Visible());
  EXPECT_TRUE(Pop(1)->CanSelected());
  EXPECT_FALSE(Pop(0)->Visible());
  EXPECT_FALSE(Pop(0)->CanSelected());
}

TEST_F(ChannelBarTest, ABarOfOneItemChangesNothing) {
  TTvMenuItem* more = bar_->Menus().Add();
  more->SetName("ZEVO-NAVMORE");
  // Hidden beforehand, so that any arrangement of the lone "more" item would be noticed.
  more->SetVisible(false);
  NavigationHooks().rememberItem("ZEVO-NAVMORE", more);
  f_->ArrangeChannelBar();
  EXPECT_FALSE(more->Visible());
}

TEST_F(ChannelBarTest, BadgeOnChannelElseToolItem) {
  AddItems(1, {"C0"});
  TTvMenuItem* channelX = bar_->Menus().Add();
  // The same name exists on both bars in different case. The request must find the channel item
  // and leave the tool item at 0; only a name absent from the channel bar, such as ZEVO-Y, reaches
  // the tools.
  channelX->SetName("ZEVO-X");
  TMenuBar* tools = banner_->GetNavigatorToolBar();
  ASSERT_NE(tools, nullptr);
  TTvMenuItem* toolX = tools->Menus().Add();
  toolX->SetName("zevo-x");
  TTvMenuItem* toolY = tools->Menus().Add();
  toolY->SetName("ZEVO-Y");
  // Goes through the window message, so the frame's dispatch of the badge request is tested along
  // with the parsing.
  const auto send = [&](const std::string& t) {
    return brantle::SendCopyDataMsgStr(f_->Handle(), int(CONST_WM_USER_MENU_BADGE), t);
  };
  EXPECT_EQ(send("MENUID=zevo-x;MESSAGE=5;VISIBLE=1"), 0);
  EXPECT_EQ(channelX->FlashNum(), 5);
  EXPECT_EQ(toolX->FlashNum(), 0);
  send("MENUID=ZEVO-Y;MESSAGE=7;VISIBLE=1");
  EXPECT_EQ(toolY->FlashNum(), 7);
  send("MENUID=ZEVO-Y;MESSAGE=9;VISIBLE=0");
  send("MENUID=unknown;MESSAGE=9;VISIBLE=1");
  // Still 7: neither the request with VISIBLE=0 nor the one for an unknown menu changed it.
  EXPECT_EQ(toolY->FlashNum(), 7);
  tools->Menus().ClearMenus();
}

TEST_F(ChannelBarTest, MessageBadgePictureDefault) {
  f_->ApplyMessageBadgeStyle();  // no message item: nothing
  EXPECT_TRUE(f_->BadgePictureFile().empty());
  TMenuBar* tools = banner_->GetNavigatorToolBar();
  TTvMenuItem* message = tools->Menus().Add();
  message->SetName("ZEVO-MESSAGE");
  NavigationHooks().rememberItem("ZEVO-MESSAGE", message);
  f_->ApplyMessageBadgeStyle();
  EXPECT_EQ(f_->BadgePictureFile(), win::NativePath("image\\top_mail_bg.png", win::ProgramDir()));
  // The frame must not keep a pointer to the message item, which the next line removes from the
  // menu.
  f_->fields.badgeItem = nullptr;
  tools->Menus().ClearMenus();
}

TEST_F(ChannelBarTest, SpyTimerClosesThePopupWhenTheCursorLeavesTheProcess) {
  AddItems(2, {"C0", "C1"});
  Pop(0)->SetCaption("C0");
  f_->show();
  // No widget under the cursor stands for a pointer that has left all windows of this process.
  f_->WidgetUnderCursor = [] { return static_cast<QWidget*>(nullptr); };
  bool sawPanel = false;
  // Popup runs its own event loop and returns only after closing, so the check and the timer tick
  // are queued beforehand and run inside that loop.
  QTimer::singleShot(0, f_, [&] {
    sawPanel = f_->PopMenuMore->Panel() && f_->PopMenuMore->Panel()->isVisible();
    f_->tmrSpyPop->start();
    // Called directly instead of waiting for the interval; the tick has to stop the timer as well
    // as close the popup.
    f_->tmrSpyPopTimer();
  });
  // A safety net so the popup's loop never outlives the test.
  QTimer::singleShot(20000, f_, [&] { f_->PopMenuMore->Menus().CloseMenu(); });
  const QPoint p = f_->mapToGlobal(QPoint(10, 10));
  f_->PopMenuMore->Popup(p.x(), p.y());
  // Shows that the popup was really open, without which the check that it is closed would mean
  // nothing.
  EXPECT_TRUE(sawPanel);
  EXPECT_FALSE(f_->tmrSpyPop->isActive());
  EXPECT_FALSE(f_->PopMenuMore->Panel() && f_->PopMenuMore->Panel()->isVisible());
}

}  // namespace
}  // namespace corvell
