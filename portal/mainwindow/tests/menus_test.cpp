// The main window's menu visibility requests (message 1314, kept and replayed after a
// switch), the left menu's operations and the system menu.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QApplication>
#include <QMenu>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "brantle/copydata.h"
#include "brantle/frame.h"
#include "brantle/log.h"
#include "brantle/records.h"
#include "hosting/appcontainer.h"
#include "hosting/menucommand.h"
#include "mainwindow/banner/pngbuttons.h"
#include "mainwindow/formtabs.h"
#include "mainwindow/funcexec.h"
#include "mainwindow/mainframe.h"
#include "mainwindow/mainframehooks.h"
#include "mainwindow/mainframemsgs.h"
#include "menu/menumodel.h"
#include "menubar/MenuBar.h"
#include "qtapp.h"
#include "viewmodel/execprop.h"
#include "win/paths.h"

namespace corvell {
namespace {
namespace fs = std::filesystem;

// A file that can't be opened reads as an empty string, so a search for an expected log text then
// fails the test instead of raising an error.
std::string ReadText(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The caption is "c" plus the id, so a node with id "B100" shows as "cB100", which the system menu
// test reads back from its action. The node is set visible explicitly, so that a later hidden
// state can only come from the request under test.
TAppMenuNode* Node(TAppMenuNode* parent, const std::string& code, const std::string& id) {
  TAppMenuNode* n = parent->AddChild();
  n->SetFuncCode(code);
  n->SetId(id);
  n->SetCaption("c" + id);
  n->SetVisible(true);
  return n;
}

// The name has the form "code|id" and pairs the item with a tree node: Node(&root, "A", "a") goes
// with "A|a". Tests that need no command leave the data null.
TTvMenuItem* Item(TTvMenus& menus, const std::string& name, TExecPropModel* command = nullptr) {
  TTvMenuItem* item = menus.Add();
  item->SetName(name);
  item->SetData(command);
  return item;
}

// Each test gets its own main frame, a temporary install directory and a recording function hook.
// Hooks, services and log live outside the fixture, so SetUp and TearDown both reset the hooks.
class MainFrameMenusTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::EnsureQApplication(); }
  void SetUp() override {
    // The process id and the test name keep parallel runs and neighbouring tests apart. A process
    // id can come round again, so a leftover directory is removed before the new one is made.
    dir_ = fs::temp_directory_path() / ("menus_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "AppComs" / "Main");
    win::SetInstallDir(dir_.string());
    ResetMainFrameHooks();
    ResetFormTabHooks();
    ResetFuncExecHooks();
    ResetMainFrameMsgHooks();
    // An empty function in this hook keeps frame code that calls it from serving events in the
    // middle of a test.
    MainFrameHooks().processMessages = [] {};
    // A call is recorded as "exec[app]code[params]" followed by the two flags as digits: no
    // application, code F100, no parameters and both flags false give "exec[]F100[]00". The record
    // is made before the throw, so a failing call is recorded too.
    FuncExecHooks().executeDiffAppsFunc = [this](std::string_view app, std::string_view code, std::string& params,
                                                 bool show, bool init) {
      calls_.push_back("exec[" + std::string(app) + "]" + std::string(code) + "[" + params + "]" + (show ? "1" : "0") +
                       (init ? "1" : "0"));
      if (execThrows_) throw std::runtime_error("function failed");
      return 0;
    };
    f_ = CreateMainFrame();
    // Ties the global services to this frame; the tests that go through MainFrameServices() expect
    // their effect on f_.
    SetMainFrameServices(f_);
    // The queue and the tree start empty, because the tests compare the queue's exact content and
    // one of them needs a frame without a tree.
    f_->pendingMenuRefresh.clear();
    f_->MenuViewPresenter()->SetRoot(nullptr);
  }
  void TearDown() override {
    // The root was a local of the test body and is already destroyed here, so the presenter lets
    // go of it before the frame is deleted. The bar's items are cleared for the same reason: their
    // commands may have been locals too.
    f_->MenuViewPresenter()->SetRoot(nullptr);
    f_->mnbrLeftMenu->Menus().ClearMenus();
    delete f_;
    FreeMainAppViewMenuLayout();
    ResetMainFrameHooks();
    ResetFormTabHooks();
    ResetFuncExecHooks();
    ResetMainFrameMsgHooks();
    brantle::FreeZevoLog();
    win::SetInstallDir("");
    fs::remove_all(dir_);
  }
  // Sends the text as a command to the frame's own window and returns the handler's answer, so the
  // tests can check the effects directly afterwards.
  win::LRESULT Send(win::UINT number, const std::string& text) {
    return brantle::SendCopyDataMsgStr(f_->Handle(), int(number), text);
  }
  std::string Log() const { return ReadText(brantle::ZevoLog().CurrentFileName()); }
  // The tree {A|a, G|g {G1|g1, G2|g2}} shown with one bar item per node.
  void ShowTree(TAppMenuNode& root) {
    a_ = Node(&root, "A", "a");
    g_ = Node(&root, "G", "g");
    g1_ = Node(g_, "G1", "g1");
    g2_ = Node(g_, "G2", "g2");
    TTvMenus& menus = f_->mnbrLeftMenu->Menus();
    // A second call in one test replaces the items of the first. The a_ and itemA_ style pointers
    // then refer to the new tree and bar, and the old items must not be used any more.
    menus.ClearMenus();
    itemA_ = Item(menus, "A|a");
    itemG_ = Item(menus, "G|g");
    itemG1_ = Item(itemG_->SubMenus(), "G1|g1");
    itemG2_ = Item(itemG_->SubMenus(), "G2|g2");
    // No node has the code X, so this item shows what a request does to entries outside the tree.
    itemOwn_ = Item(menus, "X|none");
    f_->MenuViewPresenter()->SetRoot(&root);
  }

  fs::path dir_;
  Tfrm_MainFrame* f_ = nullptr;
  std::vector<std::string> calls_;
  // Makes the function hook throw after it has recorded its call.
  bool execThrows_ = false;
  // These point into the tree and the bar of the latest ShowTree call; the fixture does not delete
  // them.
  TAppMenuNode *a_ = nullptr, *g_ = nullptr, *g1_ = nullptr, *g2_ = nullptr;
  TTvMenuItem *itemA_ = nullptr, *itemG_ = nullptr, *itemG1_ = nullptr, *itemG2_ = nullptr, *itemOwn_ = nullptr;
};

TEST_F(MainFrameMenusTest, RequestAppliesToTreeAndBarItemsByName) {
  TAppMenuNode root;
  ShowTree(root);
  // Hidden beforehand, so that a request which wrongly showed unmatched items would be noticed.
  itemOwn_->SetVisible(false);
  // In these requests 2 hides and 3 shows. G is asked to show, but G1 and G2 are both hidden in
  // the same request, so G ends up hidden as well.
  EXPECT_EQ(Send(CONST_WM_USER_SET_MENU_VISIBLE, "A,2;G1,2;G2,2;G,3"), 0);
  EXPECT_FALSE(a_->GetVisible());
  EXPECT_FALSE(g_->GetVisible());  // every child hidden
  EXPECT_FALSE(itemA_->Visible());
  EXPECT_FALSE(itemG_->Visible());
  EXPECT_FALSE(itemG1_->Visible());
  EXPECT_FALSE(itemOwn_->Visible());  // an item without a node keeps its flag
  // G2 can be shown again, but the group above it has no entry here and keeps its hidden state.
  // The later "G,3" then shows the group with G2 visible and G1 still hidden.
  Send(CONST_WM_USER_SET_MENU_VISIBLE, "G2,3;A,3");
  EXPECT_FALSE(itemG_->Visible());  // a hidden group without an entry stays hidden
  Send(CONST_WM_USER_SET_MENU_VISIBLE, "G,3");
  EXPECT_TRUE(itemA_->Visible());
  EXPECT_TRUE(itemG_->Visible());
  EXPECT_FALSE(itemG1_->Visible());
  EXPECT_TRUE(itemG2_->Visible());
  EXPECT_FALSE(itemOwn_->Visible());
  // Requests stay in the queue, word for word and in order, even though they were applied at once;
  // the replay after a menu switch depends on that.
  EXPECT_EQ(f_->pendingMenuRefresh, (std::vector<std::string>{"A,2;G1,2;G2,2;G,3", "G2,3;A,3", "G,3"}));
  const std::string log = Log();
  EXPECT_NE(log.find("===== begin SetVisible info: "), std::string::npos);
  EXPECT_NE(log.find("[A,2;G1,2;G2,2;G,3]"), std::string::npos);
  EXPECT_NE(log.find("vCurAppMenuRoot: is not Null:"), std::string::npos);
  EXPECT_NE(log.find("===== End SetVisible info ===="), std::string::npos);
}

// Without a tree a request can only be kept. The same text is sent twice to show that duplicates
// are not merged: the queue holds two entries, and the replay applies both.
TEST_F(MainFrameMenusTest, RequestsWithoutTreeWaitForTheReplay) {
  Send(CONST_WM_USER_SET_MENU_VISIBLE, "A,2");
  Send(CONST_WM_USER_SET_MENU_VISIBLE, "A,2");
  EXPECT_NE(Log().find("vCurAppMenuRoot: is Null: AppPath:["), std::string::npos);
  ASSERT_EQ(f_->pendingMenuRefresh.size(), 2u);
  TAppMenuNode root;
  ShowTree(root);
  // Shown explicitly, so that the isHidden check after the replay tells whether the replay left
  // the bar hidden.
  f_->mnbrLeftMenu->show();
  // Only the value of RefreshMenuFunccode reaches the function hook. The recorded call has empty
  // parameters, so "x=1" is not passed on.
  f_->SetDelayMenuVisible("RefreshMenuFunccode=F100;x=1");
  EXPECT_FALSE(itemA_->Visible());
  EXPECT_TRUE(f_->pendingMenuRefresh.empty());
  EXPECT_FALSE(f_->mnbrLeftMenu->isHidden());
  EXPECT_EQ(calls_, (std::vector<std::string>{"exec[]F100[]00"}));
  const std::string log = Log();
  EXPECT_NE(log.find("==== Begin SetDelayMenuVisible  MsgCount:[2],AppCode:["), std::string::npos);
  EXPECT_NE(log.find("==== End SetDelayMenuVisible  MsgCount:[2]"), std::string::npos);
  // Replayed twice: two begin lines after the two first ones.
  std::size_t n = 0;
  // Each search starts one character after the last hit, so that the same line is not counted
  // again.
  for (std::size_t p = log.find("begin SetVisible info"); p != std::string::npos; p = log.find("begin SetVisible info", p + 1))
    ++n;
  EXPECT_EQ(n, 4u);
}

// The container's order: clear before the switch, a request meanwhile (the old tree), the
// new tree shown, then the replay.
TEST_F(MainFrameMenusTest, RequestDuringASwitchShowsOnTheNewMenu) {
  // The old root stays alive until the end of the test, because the presenter still works on it
  // until the second ShowTree call.
  TAppMenuNode oldRoot;
  ShowTree(oldRoot);
  // Z matches no node. The request just puts an entry in the queue, which the clearing before the
  // switch must remove.
  Send(CONST_WM_USER_SET_MENU_VISIBLE, "Z,2");
  MainFrameServices().ClearPendingMenuRefresh();
  EXPECT_TRUE(f_->pendingMenuRefresh.empty());
  Send(CONST_WM_USER_SET_MENU_VISIBLE, "A,2");
  EXPECT_FALSE(a_->GetVisible());  // the old tree at once
  TAppMenuNode newRoot;
  ShowTree(newRoot);
  // Showing a new tree does not apply the waiting request by itself; the item is still visible
  // until RefreshLeftMenu replays the queue.
  EXPECT_TRUE(itemA_->Visible());
  MainFrameServices().RefreshLeftMenu();
  EXPECT_FALSE(a_->GetVisible());
  EXPECT_FALSE(itemA_->Visible());
  EXPECT_TRUE(f_->pendingMenuRefresh.empty());
  EXPECT_TRUE(calls_.empty());  // no function without "RefreshMenuFunccode"
  // After a menu command the parameters' function runs once.
  MainFrameServices().RefreshLeftMenuFrom("RefreshMenuFunccode=F7");
  EXPECT_EQ(calls_, (std::vector<std::string>{"exec[]F7[]00"}));
}

TEST_F(MainFrameMenusTest, ExceptionInTheReplayStillShowsTheBar) {
  TAppMenuNode root;
  ShowTree(root);
  f_->mnbrLeftMenu->show();
  execThrows_ = true;
  // SetDelayMenuVisible passes the exception on to its caller, but the bar must be visible again
  // by then, or a failing function would leave the user without a left menu.
  EXPECT_THROW(f_->SetDelayMenuVisible("RefreshMenuFunccode=F1"), std::runtime_error);
  EXPECT_FALSE(f_->mnbrLeftMenu->isHidden());
  // After a switch the window's entry catches it.
  Send(CONST_WM_USER_SET_MENU_VISIBLE, "A,2");
  MainFrameServices().RefreshLeftMenu();
  EXPECT_FALSE(f_->mnbrLeftMenu->isHidden());
  EXPECT_FALSE(itemA_->Visible());
}

TEST_F(MainFrameMenusTest, LeftMenuShownHiddenAndMaximisedWorkArea) {
  // isVisible is true only when the parents are shown as well, so the checks on the list panel
  // need a shown frame.
  f_->show();
  // Starts from another caption, so that the reset to 首页 when the menu is hidden can be seen.
  brantle::GetMainFrameDataVO().setStringParameter("CurNavCaption", "申报");
  EXPECT_EQ(Send(CONST_WM_USER_SHOW_LEFT_MENU, "false"), 0);
  EXPECT_FALSE(f_->pnl_ListBox->isVisible());
  EXPECT_EQ(brantle::GetMainFrameDataVO().getStringParameter("CurNavCaption"), "首页");
  EXPECT_NE(Log().find("============Rest CurNavCaption: 首页!"), std::string::npos);
  EXPECT_EQ(f_->fields.savedLeftListVisible, 0);
  // The value is compared without regard to case: "TRUE" shows the panel again, and the saved
  // state goes from 0 to 1.
  Send(CONST_WM_USER_SHOW_LEFT_MENU, "TRUE");
  EXPECT_TRUE(f_->pnl_ListBox->isVisible());
  EXPECT_EQ(f_->fields.savedLeftListVisible, 1);
  f_->SetLeftMenuVisible(false);
  f_->SetWorkAreaState("max");
  // While the work area is maximised, a request to show the left menu leaves the panel hidden.
  f_->SetLeftMenuVisible(true);
  EXPECT_FALSE(f_->pnl_ListBox->isVisible());
  f_->SetWorkAreaState("reset");
}

// Three items carry the same function code. The first lies under a hidden group, the second has
// the mode kExecSwitch, and only the third may be selected.
TEST_F(MainFrameMenusTest, SelectByFuncCodeSkipsHiddenSubtrees) {
  TExecPropModel hidden("02", kExecFunction, "funccode=f1");
  TExecPropModel switchMode("02", kExecSwitch, "funccode=F1");
  // The code is found although it is the second parameter, and the search for "f1" matches "F1".
  TExecPropModel visible("02", kExecFunction, "x=1;funccode=F1");
  TTvMenus& menus = f_->mnbrLeftMenu->Menus();
  TTvMenuItem* group = Item(menus, "G|g");
  TTvMenuItem* inHidden = Item(group->SubMenus(), "H|h", &hidden);
  group->SetVisible(false);
  TTvMenuItem* wrongMode = Item(menus, "S|s", &switchMode);
  TTvMenuItem* target = Item(menus, "F1|f", &visible);
  int selections = 0;
  // Counts runs of the handler. Selecting by code must mark the item without calling OnSelected,
  // and the handler must still be set afterwards for the user's next click.
  target->OnSelected = [&](TObject*, bool&) { ++selections; };
  FuncExecHooks().selectLeftMenuByFuncCode("f1");
  EXPECT_FALSE(inHidden->Selected());
  EXPECT_FALSE(wrongMode->Selected());
  EXPECT_TRUE(target->Selected());
  EXPECT_EQ(selections, 0);  // the function is not run again
  EXPECT_TRUE(static_cast<bool>(target->OnSelected));
}

TEST_F(MainFrameMenusTest, FindByTabNameMatchesTheFirstColumnExactly) {
  TTvMenus& menus = f_->mnbrLeftMenu->Menus();
  TTvMenuItem* group = Item(menus, "G|g");
  TTvMenuItem* child = Item(group->SubMenus(), "M7300|01");
  Item(menus, "M7300|02");
  // A group's children are searched before the group's next sibling, so the child "M7300|01" wins
  // over the later top-level "M7300|02".
  EXPECT_EQ(f_->FindLeftMenuItemByName("M7300"), child);
  // Another case, a mere prefix and the empty name all find nothing.
  EXPECT_EQ(f_->FindLeftMenuItemByName("m7300"), nullptr);
  EXPECT_EQ(f_->FindLeftMenuItemByName("M73"), nullptr);
  EXPECT_EQ(f_->FindLeftMenuItemByName(""), nullptr);
  // The work tabs' deselection reaches the item.
  child->SetSelected(true);
  ASSERT_TRUE(child->Selected());
  f_->formTabs->DeselectMenuItem("M7300");
  EXPECT_FALSE(child->Selected());
  child->SetSelected(true);
  FormTabHooks().clearMenuSelection();
  EXPECT_FALSE(child->Selected());
}

TEST_F(MainFrameMenusTest, SystemMenuIsBuiltOnceAndPlacedUnderItsSender) {
  // TearDown does not restore this global value, so the test sets it back to "10" at its end.
  brantle::FrameTables().gsAppVerTypeCode = "100";
  TAppMenuNode root;
  Node(&root, "B1", "B100");
  int rootAsked = 0;
  std::vector<std::string> clicked;
  // Counts how often the root is asked for. It is still 1 after the second use, which shows that
  // the menu was not built again.
  MainFrameHooks().baseAppMenuRoot = [&] { return ++rootAsked, &root; };
  // An action is recognised by its status tip, which is the node's id for a menu node and
  // "AppExit" for the exit entry.
  MainFrameHooks().containerMenuClick = [&](QObject* sender) {
    clicked.push_back(static_cast<QAction*>(sender)->statusTip().toStdString());
  };
  f_->show();
  f_->ShowSystemMenu(nullptr);  // no sender: built, not shown
  ASSERT_NE(f_->pm_system, nullptr);
  EXPECT_FALSE(f_->pm_system->isVisible());
  const QList<QAction*> first = f_->pm_system->actions();
  // Asserted rather than expected, because the actions at 0 and 4 are used below.
  ASSERT_EQ(first.size(), 5);  // the node, separator, company, user, exit
  EXPECT_EQ(first[0]->text().toStdString(), "cB100");
  // A bar item of a menu bar: under the item.
  TMenuBar* bar = f_->mnbrLeftMenu;
  TTvMenuItem* item = Item(bar->Menus(), "ZEVO-MAINMENU");
  f_->ShowSystemMenu(item);
  EXPECT_TRUE(f_->pm_system->isVisible());
  // Hidden by hand, so that the check after the unrelated sender proves that the call did not show
  // the menu.
  f_->pm_system->hide();
  EXPECT_EQ(f_->pm_system->actions(), first);  // shown as built at the first use
  EXPECT_EQ(rootAsked, 1);
  // Another sender does nothing.
  TExecPropModel other;
  f_->ShowSystemMenu(&other);
  EXPECT_FALSE(f_->pm_system->isVisible());
  // An action can be triggered while its menu is hidden, so both clicks reach the container hook
  // without the menu on screen.
  first[0]->trigger();
  first[4]->trigger();
  EXPECT_EQ(clicked, (std::vector<std::string>{"B100", "AppExit"}));
  brantle::FrameTables().gsAppVerTypeCode = "10";
}

}  // namespace
}  // namespace corvell
