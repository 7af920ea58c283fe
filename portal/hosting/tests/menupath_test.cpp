// Channel views, menu paths and the helpers on channel and menu items.
#include "menu_fixture.h"

namespace corvell::testing {
namespace {

// The main frame handle is replaced by a window of the test's own that collects agent messages.
// Items made by AddItem only write down their clicks, so a path test sees which items were
// reached, in what order and with which parameters, without running their commands.
class MenuPathTest : public MenuTest {
 protected:
  void SetUp() override {
    MenuTest::SetUp();
    agent_ = win::CreateWindowHandle("TMenuPathTestMain", "", [this](win::HWND, win::UINT msg, win::WPARAM, win::LPARAM lp) {
      if (msg == win::WM_COPYDATA) {
        const auto* cd = reinterpret_cast<const win::COPYDATASTRUCT*>(lp);
        // The text is copied into a string at once, because the data of WM_COPYDATA is valid only
        // while the message is handled.
        if (cd->dwData == CONST_WM_USER_AGENT_EXEC) agentTexts_.emplace_back(static_cast<const char*>(cd->lpData));
      }
      return win::LRESULT{1};
    });
    brantle::SetMainFrameHandle(agent_);
    AddFunc("T100", "02", "FuncRun");
  }
  void TearDown() override {
    // The fixture's window becomes the main frame again before the agent window is destroyed, so
    // the global handle does not point to a dead window in between.
    brantle::SetMainFrameHandle(window_);
    win::DestroyWindow(agent_);
    MenuTest::TearDown();
  }
  // An item of a collection with a command whose clicks are counted.
  TTvMenuItem* AddItem(TTvMenus& menus, const std::string& name, TExecPropModel& cmd) {
    TTvMenuItem* item = menus.Add();
    item->SetName(name);
    item->SetData(&cmd);
    // The command is captured by reference and read at the time of the click, so parameters added
    // just for the click are recorded. It must therefore outlive the item's clicks.
    item->OnClick = [this, &cmd, name](TObject*) { clicks_.push_back(name + "|" + cmd.Params); };
    return item;
  }

  win::HWND agent_ = 0;
  std::vector<std::string> agentTexts_;
  std::vector<std::string> clicks_;
};

TEST(MenuFieldsTest, CountsAndFields) {
  // The count is the number of separators plus one, so "a|b|" has 3 fields and "|" has 2; only the
  // empty text has 0. Field indexes start at 0, so index 1 is the second field.
  struct Case {
    const char* text;
    int count;
    const char* second;
  } cases[] = {{"", 0, ""}, {"a", 1, ""}, {"a|b", 2, "b"}, {"a||c", 3, ""}, {"a|b|", 3, "b"}, {"|", 2, ""}};
  for (const Case& k : cases) {
    EXPECT_EQ(GetColCount(k.text), k.count) << k.text;
    EXPECT_EQ(GetCol(k.text, 1), k.second) << k.text;
  }
  EXPECT_EQ(GetCol("a|b|c", 2), "c");
  EXPECT_EQ(GetCol("a|b|c", 3), "");
  EXPECT_EQ(GetCol("a|b|c", -1), "");
}

TEST_F(MenuPathTest, ChildViewWithAnUnknownViewFunctionSwitchesOnly) {
  AddEntity("02", "C1", "0201");
  std::string params = "childViewID=C1;ViewFunccode=NOPE;MenuCaption=Child";
  // An unknown view function is no error: the switch still returns 0 and sets title, caption and
  // selection.
  EXPECT_EQ(c_->SwitchChannelView("02", params), 0);
  EXPECT_EQ(Count("FuncRun"), 0);
  EXPECT_EQ(menu_.presenter.title, "Child");
  EXPECT_TRUE(menu_.Has("TabCaption|02-C1|Child"));
  EXPECT_EQ(menu_.banner.calls.back(), "Select|02|C1");

  std::string known = "childViewID=C1;ViewFunccode=T100;ViewParams=" + EscapeParamText("a=1");
  EXPECT_EQ(c_->SwitchChannelView("02", known), 0);
  EXPECT_EQ(Count("FuncRun"), 1);
}

TEST_F(MenuPathTest, ChannelTitleAndMargin) {
  // MenuBarTitle wins over MenuTitle, and a margin that is not a number, such as "abc", is treated
  // like a missing one and gives 66.
  struct Case {
    const char* params;
    const char* title;
    int margin;
  } cases[] = {
      {"MenuBarTitle=Bar;MenuTitle=Menu;MenuBarTitleLeftMargin=20", "Bar", 20},
      {"MenuTitle=Menu;MenuBarTitleLeftMargin=abc", "Menu", 66},
      {"MenuTitle=Menu", "Menu", 66},
  };
  for (const Case& k : cases) {
    TExecPropModel prop("02", kExecSwitch, k.params);
    menu_.banner.found = &prop;
    std::string params = "isshowview=1";
    EXPECT_EQ(c_->SwitchChannelView("02", params), 0) << k.params;
    EXPECT_EQ(menu_.presenter.title, k.title) << k.params;
    EXPECT_EQ(menu_.presenter.margin, k.margin) << k.params;
  }
  // The banner would otherwise keep a pointer to a command that ended with the last pass of the
  // loop.
  menu_.banner.found = nullptr;
}

TEST_F(MenuPathTest, FailedSwitchLeavesTheMenuBar) {
  std::string params = "switchmode=1";
  EXPECT_EQ(c_->SwitchChannelView("ZZ", params), -1);
  // The margin is still -1 and the title empty, so the failed switch ended before the menu bar was
  // touched.
  EXPECT_EQ(menu_.presenter.margin, -1);
  EXPECT_TRUE(menu_.presenter.title.empty());
}

TEST_F(MenuPathTest, PathClicksThroughChannelAndLeftMenu) {
  TExecPropModel channelCmd("02", kExecSwitch, "x=1");
  TExecPropModel leftCmd("02", kExecSwitch, "y=2");
  TExecPropModel subCmd("02", kExecSwitch, "");
  // Path elements match item names without regard to case, and for left menu items the part after
  // "|" counts: "l1" finds "0|L1" and "S1" then finds "0|S1" below it.
  AddItem(menu_.banner.bar.Menus(), "TAX", channelCmd);
  TTvMenuItem* left = AddItem(menu_.leftMenu.Menus(), "0|L1", leftCmd);
  AddItem(left->SubMenus(), "0|S1", subCmd);

  // Each value is keyed by a path element and is handed to that item's command as ExternalParam.
  std::string params = "tax=ext1;L1=ext2";
  EXPECT_EQ(c_->RunDiffAppFuncByMenuPath("tax|l1|S1", params), 0);
  ASSERT_EQ(clicks_.size(), 3u);
  EXPECT_EQ(ReadParamValue(clicks_[0].substr(clicks_[0].find('|') + 1), "ExternalParam"), "ext1");
  EXPECT_EQ(ReadParamValue(clicks_[1].substr(clicks_[1].find('|') + 1), "ExternalParam"), "ext2");
  EXPECT_EQ(ReadParamValue(clicks_[1].substr(clicks_[1].find('|') + 1), "NoCTRLBusy"), "1");
  // The additions last for one click only; left in place, they would be sent again when the user
  // clicks the item.
  EXPECT_EQ(channelCmd.Params, "x=1");  // put back after the click
  EXPECT_EQ(leftCmd.Params, "y=2");

  clicks_.clear();
  EXPECT_EQ(c_->RunDiffAppFuncByMenuPath("TAX", params), 0);
  ASSERT_EQ(clicks_.size(), 1u);
  EXPECT_EQ(clicks_[0].substr(0, 4), "TAX|");
  EXPECT_EQ(c_->RunDiffAppFuncByMenuPath("", params), -1);
}

TEST_F(MenuPathTest, MissingElementStillRunsTheTreeFunction) {
  TExecPropModel channelCmd("02", kExecSwitch, "");
  AddItem(menu_.banner.bar.Menus(), "TAX", channelCmd);
  // With the element missing, treefunccode decides the result: the function runs and gives 0,
  // without it the path fails with -1.
  std::string params = "treefunccode=T100";
  EXPECT_EQ(c_->RunDiffAppFuncByMenuPath("TAX|missing", params), 0);
  EXPECT_EQ(Count("FuncRun"), 1);
  std::string none;
  EXPECT_EQ(c_->RunDiffAppFuncByMenuPath("TAX|missing", none), -1);
}

TEST_F(MenuPathTest, AgentMessageAfterThePath) {
  // The message needs a DorritId and is held back by CanContinue=0; CanContinue=1 alone sends
  // nothing. The path itself finds no channel in these rows, which does not stop the message.
  struct Case {
    const char* params;
    bool sent;
  } cases[] = {{"DorritId=d1", true}, {"DorritId=d1;CanContinue=0", false}, {"CanContinue=1", false}};
  for (const Case& k : cases) {
    agentTexts_.clear();
    std::string params = k.params;
    c_->RunDiffAppFuncByMenuPath("NOCHANNEL", params);
    EXPECT_EQ(agentTexts_.size(), k.sent ? 1u : 0u) << k.params;
    if (k.sent && !agentTexts_.empty()) {
      EXPECT_EQ(agentTexts_[0], k.params);
    }
  }
}

TEST_F(MenuPathTest, ItemHelpers) {
  TExecPropModel titled("02", kExecSwitch, "MenuBarTitle=Own");
  TExecPropModel plain("02", kExecSwitch, "");
  TTvMenuItem* a = AddItem(menu_.banner.bar.Menus(), "a", titled);
  a->SetTitle("A");
  TTvMenuItem* b = AddItem(menu_.banner.bar.Menus(), "b", plain);
  b->SetTitle("B");
  EXPECT_EQ(c_->GetMenuBarTitle(a), "Own");
  EXPECT_EQ(c_->GetMenuBarTitle(b), "B");
  // An object that is a command and not a menu item has no title and, below, no icon.
  EXPECT_EQ(c_->GetMenuBarTitle(&plain), "");
  EXPECT_EQ(c_->GetMenuItemIcon(a), &a->Styles().NormalStyle().Icon().IconImage());
  EXPECT_EQ(c_->GetMenuItemIcon(&plain), nullptr);

  EXPECT_TRUE(c_->HasNoVisibleSubItems(nullptr));
  EXPECT_TRUE(c_->HasNoVisibleSubItems(a));
  TTvMenuItem* sub = a->SubMenus().Add();
  EXPECT_FALSE(c_->HasNoVisibleSubItems(a));
  // Hidden sub-items count as none, just like an empty list or a null item.
  sub->SetVisible(false);
  EXPECT_TRUE(c_->HasNoVisibleSubItems(a));

  TAppMenuNode source, target;
  target.SetLevel(2);
  TAppMenuNode* child = source.AddChild();
  child->Caption = "child";
  child->AddChild()->Caption = "grandchild";
  c_->CopyMenuNodes(&source, &target);
  ASSERT_EQ(target.GetChildCount(), 1);
  EXPECT_EQ(target.GetChild(0)->GetCaption(), "child");
  // Levels are counted from the target and not copied: below a target of level 2 the child gets 3
  // and the grandchild 4.
  EXPECT_EQ(target.GetChild(0)->GetLevel(), 3);
  ASSERT_EQ(target.GetChild(0)->GetChildCount(), 1);
  EXPECT_EQ(target.GetChild(0)->GetChild(0)->GetLevel(), 4);
}

}  // namespace
}  // namespace corvell::testing
