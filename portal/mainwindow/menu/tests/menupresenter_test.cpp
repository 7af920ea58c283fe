// The left menu built from a menu tree on the menu bar control: items, headers, loading on
// the first click, selection guard, tips.
#include "menu/menupresenter.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "brantle/balloon.h"
#include "brantle/params.h"
#include "menutree.h"
#include "viewmodel/execprop.h"
#include "win/debugout.h"

namespace corvell {
namespace {

// Builds the left menu on a real menu bar control and checks its items, clicks, selection and
// tips. EnsureApp has to run before any widget is made; its arguments are static because
// QApplication keeps referring to them, and it picks the offscreen platform unless one is set. The
// fixture ties window, bar and presenter together through a host; tests fill root_ with Add(),
// call ShowMenus and then read or click the items. Clicks reach callbacks set on the presenter,
// and current_ and modal_ are shared with it by address.
void EnsureApp() {
  static int argc = 1;
  static char name[] = "menupresenter_tests";
  static char* argv[] = {name, nullptr};
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (!QApplication::instance()) new QApplication(argc, argv);
}

// Makes a node as the presenter needs it, without menu records: visible, with a command and a
// level. Function code and caption derive from the id, so id "11" gives the item name "F11|11" and
// the title "c11".
TAppMenuNode* Add(TAppMenuNode* parent, const std::string& id, int eventType = kEventSelect,
                  const std::string& params = {}) {
  TAppMenuNode* n = parent->AddChild();
  n->Id = id;
  n->FuncCode = "F" + id;
  n->Caption = "c" + id;
  n->Visible = true;
  // The root is at -1, so its children become 1 and not 0; theirs become 2. The item styles depend
  // on these numbers.
  n->Level = parent->GetLevel() < 0 ? 1 : parent->GetLevel() + 1;
  n->ExecProp->EventType = static_cast<std::uint8_t>(eventType);
  n->ExecProp->Params = params;
  return n;
}

class MenuPresenter : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { EnsureApp(); }
  void SetUp() override {
    window_ = std::make_unique<QWidget>();
    window_->resize(300, 600);
    // The window is the Qt parent and deletes the bar, so bar_ is a plain pointer that must not be
    // deleted here.
    bar_ = new TMenuBar(window_.get());
    bar_->setGeometry(0, 0, 200, 600);
    TMenuViewHost host;
    host.window = window_.get();
    host.bar = bar_;
    // The presenter gets the addresses of these two slots: it writes the current item and the
    // modal item there, and a test can set them from outside.
    host.currentItem = &current_;
    host.modalItem = &modal_;
    presenter_ = std::make_unique<TMenuViewPresenter>(host);
    root_.SetLevel(-1);
    presenter_->SetRoot(&root_);
  }
  void TearDown() override {
    // A test's sink refers to a vector local to that test, so it is removed before anything else
    // here can write a debug line.
    win::SetDebugOutputSink({});
    // Goes before the window, because the presenter works on the bar that the window deletes.
    presenter_.reset();
    window_.reset();
  }
  TTvMenus& Menus() { return bar_->Menus(); }

  std::unique_ptr<QWidget> window_;
  TMenuBar* bar_ = nullptr;
  void* current_ = nullptr;
  void* modal_ = nullptr;
  TAppMenuNode root_;
  std::unique_ptr<TMenuViewPresenter> presenter_;
};

// Every sub menu starts with a hidden header at index 0, so the children begin at index 1: two
// children make three items.
TEST_F(MenuPresenter, BuildsOneItemPerTopNodeWithHiddenHeaders) {
  TAppMenuNode* a = Add(&root_, "1");
  Add(a, "11");
  Add(a, "12");
  Add(&root_, "2");
  ASSERT_TRUE(presenter_->ShowMenus(nullptr));
  ASSERT_EQ(Menus().Count(), 2);
  EXPECT_EQ(Menus().Items(0)->Name(), "F1|1");
  EXPECT_EQ(Menus().Items(1)->Name(), "F2|2");
  TTvMenus& subs = Menus().Items(0)->SubMenus();
  ASSERT_EQ(subs.Count(), 3);
  EXPECT_FALSE(subs.Items(0)->Visible());  // header
  EXPECT_EQ(subs.Items(0)->Title(), "c1");
  EXPECT_EQ(subs.Items(1)->Name(), "F11|11");
  EXPECT_NE(subs.Items(1)->Tag(), kLastChildTag);
  // The last child is known by its tag, and the plan for it removes the bottom line; the item
  // before it keeps a line of width 1.
  EXPECT_EQ(subs.Items(2)->Tag(), kLastChildTag);
  EXPECT_EQ(subs.Items(2)->Styles().NormalStyle().Border().Width(), 0);
  EXPECT_EQ(subs.Items(1)->Styles().NormalStyle().Border().Width(), 1);
  // The children of a top item open in place, while the next level down pops up, as the plan asks
  // for by level.
  EXPECT_EQ(subs.MenuContainer().DisplayStyle(), dsExpand);
  EXPECT_EQ(subs.Items(1)->SubMenus().MenuContainer().DisplayStyle(), dsPopup);
  EXPECT_EQ(Menus().Items(0)->Styles().NormalStyle().Size(), 40);
  EXPECT_EQ(subs.Items(1)->Styles().NormalStyle().Size(), 30);
  EXPECT_EQ(subs.Items(1)->Styles().NormalStyle().Title().Font().Color(), 5592405);
  EXPECT_EQ(subs.Items(1)->Styles().SelectedStyle().Title().Font().Color(), 12356413);
  // Items carry their node's command with the node as owner.
  auto* cmd = TMenuViewLayout::Command(subs.Items(1));
  ASSERT_NE(cmd, nullptr);
  EXPECT_EQ(cmd->OwnerNode(), a->GetChild(0));
  // The node can be reached in two ways, by the owner pointer and by the number in the parameters.
  // The second still gives a clear answer after the node is freed.
  EXPECT_EQ(NodeOfParams(cmd->Params), a->GetChild(0));
  EXPECT_EQ(brantle::GetFuncParamsValue(cmd->Params, "Loaded"), "0");
}

// The file lookup is replaced by one that throws for the first node's picture. The exception must
// be caught for each item, so that one bad node does not cost the rest of the menu.
TEST_F(MenuPresenter, AFailingChildIsLoggedAndTheNextFollows) {
  Add(&root_, "1")->Icon->Normal->FileName = "boom.png";
  Add(&root_, "2");
  std::vector<std::string> lines;
  win::SetDebugOutputSink([&](std::string_view l) { lines.emplace_back(l); });
  presenter_->Layout().SetFileExists([](const std::string& p) {
    if (p.find("boom.png") != std::string::npos) throw std::runtime_error("bad picture");
    return false;
  });
  ASSERT_TRUE(presenter_->ShowMenus(nullptr));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "[TMenuViewLayout.CreateRootMenuItems]bad picture");
  // Whether the failed node leaves an item behind is left open, so the check looks at the last
  // item and not at a fixed index.
  ASSERT_GE(Menus().Count(), 1);
  EXPECT_EQ(Menus().Items(Menus().Count() - 1)->Name(), "F2|2");
}

// Passing a node rebuilds the items below that node's own item and leaves the rest of the menu
// alone.
TEST_F(MenuPresenter, ShowMenusWithANodeReplacesOnlyItsSubItems) {
  TAppMenuNode* a = Add(&root_, "1");
  Add(a, "11");
  TAppMenuNode* b = Add(&root_, "2");
  Add(b, "21");
  ASSERT_TRUE(presenter_->ShowMenus(nullptr));
  // Kept to compare by address at the end: the neighbour's sub item must be the same object, not a
  // new one that looks alike.
  TTvMenuItem* other = Menus().Items(1)->SubMenus().Items(1);
  a->DeleteChild(0);
  Add(a, "13");
  Add(a, "14");
  ASSERT_TRUE(presenter_->ShowMenus(a));
  TTvMenus& subs = Menus().Items(0)->SubMenus();
  // No header is added this way, so there are two items and the children start at index 0.
  ASSERT_EQ(subs.Count(), 2);
  EXPECT_EQ(subs.Items(0)->Name(), "F13|13");
  EXPECT_EQ(subs.Items(1)->Name(), "F14|14");
  EXPECT_EQ(subs.Items(1)->Tag(), kLastChildTag);
  EXPECT_EQ(Menus().Items(1)->SubMenus().Items(1), other);
  EXPECT_TRUE(Menus().Items(0)->Visible());
}

// A node with include_appmenu=1 does not get its children as items at first, but a visible header
// that marks them as still to be loaded.
TEST_F(MenuPresenter, IncludeAppMenuLoadsOnTheFirstClickOnly) {
  TAppMenuNode* a = Add(&root_, "1", kEventSelect, "include_appmenu=1");
  Add(a, "11");
  Add(a, "12");
  int selects = 0;
  presenter_->SetOnMenuSelected([&](TObject*, bool& allowed) {
    ++selects;
    allowed = true;
  });
  ASSERT_TRUE(presenter_->ShowMenus(nullptr));
  TTvMenuItem* item = Menus().Items(0);
  TTvMenus& subs = item->SubMenus();
  // Header at 0, the load-on-click header after it.
  ASSERT_EQ(subs.Count(), 2);
  EXPECT_TRUE(subs.Items(1)->Visible());
  EXPECT_EQ(subs.Items(1)->Tag(), kLoadOnClickTag);
  auto* cmd = TMenuViewLayout::Command(item);
  EXPECT_EQ(brantle::GetFuncParamsValue(cmd->Params, "Loaded"), "1");
  EXPECT_EQ(NodeOfParams(cmd->Params), a);

  // The first click turns Loaded from 1 to 0 and adds the two children behind the two headers, at
  // indexes 2 and 3. The second click then finds 0 and adds nothing.
  item->Click();
  EXPECT_EQ(brantle::GetFuncParamsValue(cmd->Params, "Loaded"), "0");
  ASSERT_EQ(subs.Count(), 4);
  EXPECT_EQ(subs.Items(2)->Name(), "F11|11");
  EXPECT_EQ(subs.Items(3)->Name(), "F12|12");
  EXPECT_NE(subs.Items(1)->Tag(), kLoadOnClickTag);
  // Takes the selection off so that the second click starts from the same state as the first.
  item->SetSelected(false);
  item->Click();
  EXPECT_EQ(subs.Count(), 4);
  // Both clicks reach the callback; only the loading is limited to the first.
  EXPECT_EQ(selects, 2);
}

// The same rule as for the bare parameters, now with the text an item on the bar carries: after
// one Clear() the node is still found, after the second it is not.
TEST_F(MenuPresenter, ItemNodeIdentityGoesWithTheTree) {
  TAppViewMenuModelMaker maker(nullptr);
  maker.SetRoot(&root_);
  Add(&root_, "1");
  ASSERT_TRUE(presenter_->ShowMenus(nullptr));
  // Copied as text, so the checks do not depend on the item or its command.
  const std::string params = TMenuViewLayout::Command(Menus().Items(0))->Params;
  ASSERT_NE(NodeOfParams(params), nullptr);
  maker.Clear();
  EXPECT_NE(NodeOfParams(params), nullptr);
  maker.Clear();
  EXPECT_EQ(NodeOfParams(params), nullptr);
}

// Takes one item through refusal, approval and the modal rule. The callback gives whatever answer
// holds at that moment, so the same item can be refused first and allowed later.
TEST_F(MenuPresenter, SelectionGuard) {
  Add(&root_, "1");
  Add(&root_, "2", kEventSelect, "IsShowModal=1");
  Add(&root_, "3", kEventClick);
  bool answer = false;
  std::vector<TObject*> selected, executed;
  presenter_->SetOnMenuSelected([&](TObject* item, bool& allowed) {
    selected.push_back(item);
    allowed = answer;
  });
  presenter_->SetOnMenuClick([&](TObject* item) { executed.push_back(item); });
  ASSERT_TRUE(presenter_->ShowMenus(nullptr));
  TTvMenuItem* one = Menus().Items(0);
  TTvMenuItem* two = Menus().Items(1);
  TTvMenuItem* three = Menus().Items(2);

  // Refused by the command: not selected, remembered as the modal item, then forgotten.
  one->Click();
  EXPECT_FALSE(one->Selected());
  EXPECT_EQ(selected, std::vector<TObject*>{one});
  EXPECT_EQ(modal_, nullptr);  // the guard refused it once and forgot it
  bool allowed = true;
  // Nothing is remembered any more, so the guard leaves the given answer as it was.
  presenter_->Layout().GuardSelect(one, allowed);
  EXPECT_TRUE(allowed);

  // Allowed: selected and the window's current item.
  answer = true;
  one->Click();
  EXPECT_TRUE(one->Selected());
  EXPECT_EQ(current_, one);
  EXPECT_EQ(presenter_->Layout().LastSelected(), one);

  // "IsShowModal=1" refuses whatever the command answers.
  two->Click();
  EXPECT_FALSE(two->Selected());
  EXPECT_EQ(current_, one);

  // The modal item is refused once by the guard.
  modal_ = two;
  allowed = true;
  presenter_->Layout().GuardSelect(two, allowed);
  EXPECT_FALSE(allowed);
  EXPECT_EQ(modal_, nullptr);
  presenter_->Layout().GuardSelect(two, allowed);
  EXPECT_TRUE(allowed);

  // EventType 0: only the execution callback.
  selected.clear();
  three->Click();
  EXPECT_TRUE(selected.empty());
  EXPECT_EQ(executed, std::vector<TObject*>{three});
}

TEST_F(MenuPresenter, TipsShowAtTheItemsBottomEdge) {
  Add(&root_, "1", kEventSelect, "DETAILTIPS=a#13#10b#32c");
  Add(&root_, "2", kEventSelect, "DETAILTIPS=");
  window_->show();
  ASSERT_TRUE(presenter_->ShowMenus(nullptr));
  // Places the items now, so that BodyRect() has coordinates to compare the tip with.
  bar_->Menus().Layout(TRect{0, 0, 200, 600});
  TTvMenuItem* one = Menus().Items(0);
  const TRect r = one->BodyRect();
  // The balloon is shared by the whole process, so one left open earlier is closed before looking
  // at it.
  brantle::ui::CloseBalloon();
  presenter_->Layout().ShowTips(one);
  const auto& b = brantle::ui::Balloon();
  ASSERT_TRUE(b.Shown);
  EXPECT_EQ(b.Text, "a\nb　c");
  // Half the item's width less 30, as in TipPoint: a body from 0 to 200 would give 70.
  EXPECT_EQ(b.X, r.Left + (r.Right - r.Left) / 2 - 30);
  EXPECT_EQ(b.Y, r.Bottom);
  EXPECT_EQ(b.AreaTop, r.Top);
  EXPECT_EQ(b.CloseMs, 2000);
  brantle::ui::CloseBalloon();
  // An empty tip text opens no balloon. The one before was closed first, so Shown can tell.
  presenter_->Layout().ShowTips(Menus().Items(1));
  EXPECT_FALSE(brantle::ui::Balloon().Shown);
}

}  // namespace
}  // namespace corvell
