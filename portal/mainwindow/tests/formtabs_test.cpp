// The work-form tabs of the main window with small fake module forms, in both tab modes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QAction>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "brantle/frame.h"
#include "brantle/log.h"
#include "brantle/workformtab.h"
#include "hosting/appcontainer.h"
#include "mainwindow/formtabs.h"
#include "mainwindow/mainframe.h"
#include "mainwindow/mainframehooks.h"
#include "qtapp.h"
#include "tabstrip/TabStrip.h"
#include "win/widgets.h"

namespace corvell {
namespace {

using brantle::TabText;
using brantle::TWorkFormTab;

// A module form: keeps its record (1335), answers busy (1331) and activation (1334); asked
// to close (1280) it ends unless its close lock... is its own business: it clears the lock
// and reports its end (1302 as FormGone) as the base forms do.
class TFakeForm : public QWidget {
 public:
  TFakeForm(QWidget* parent, TWorkFormTabs& tabs, std::string code) : QWidget(parent), code_(std::move(code)) {
    win::SetWindowHandler(win::HandleOf(this), [this, &tabs](win::HWND, win::UINT msg, win::WPARAM, win::LPARAM lp) -> win::LRESULT {
      switch (msg) {
        case 1335: record = reinterpret_cast<TWorkFormTab*>(lp); return 0;
        case 1331: return busy ? 999 : 0;
        case 1334: ++activations; return 0;
        case 1280:
          ++closeRequests;
          if (refuse) return 0;
          if (record) record->CloseLock = 0;
          tabs.FormGone(code_ + "|" + FormAddress(this));
          deleteLater();
          return 0;
        default: return 0;
      }
    });
  }
  win::HWND Handle() { return win::HandleOf(this); }
  TWorkFormTab* record = nullptr;
  bool busy = false, refuse = false;
  int activations = 0, closeRequests = 0;

 private:
  std::string code_;
};

std::string ReadLog() {
  std::ifstream in(brantle::ZevoLog().CurrentFileName(), std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class FormTabsTest : public ::testing::TestWithParam<bool> {
 protected:
  static void SetUpTestSuite() { testing::EnsureQApplication(); }
  void SetUp() override {
    GetAppContainer();  // the container exists before any tab (it starts the state afresh)
    HostState().gsFormTabsList.clear();
    ResetMainFrameHooks();
    ResetFormTabHooks();
    MainFrameHooks().executeFunc = [this](win::HWND parent, std::string_view code, std::string& buffer) {
      executed.push_back(std::string(code) + "@" + std::to_string(buffer.capacity() >= 5120));
      return true;
    };
    MainFrameHooks().processMessages = [] {};
    f_ = CreateMainFrame();
    f_->fields.multiTab = GetParam() ? 1 : 0;
    t_ = f_->formTabs.get();
    home_ = Add("HOME");
  }
  void TearDown() override {
    t_->ClearFormTabs();
    delete f_;
    HostState().gsFormTabsList.clear();
    ResetFormTabHooks();
    ResetMainFrameHooks();
  }
  TFakeForm* Add(const std::string& name, const std::string& prev = {}) {
    auto* form = new TFakeForm(f_->pnl_Client, *t_, name);
    EXPECT_TRUE(t_->RegisterFormTab(f_->pnl_Client, name, false, false, "F", form->Handle(), "cap " + name, "0", prev));
    return form;
  }
  std::string NameAt(int i) { return std::string(TabText(t_->Record(i)->Name)); }
  std::size_t Tabs() { return HostState().gsFormTabsList.size(); }
  Tfrm_MainFrame* f_ = nullptr;
  TWorkFormTabs* t_ = nullptr;
  TFakeForm* home_ = nullptr;
  std::vector<std::string> executed;
};

TEST_P(FormTabsTest, RegisteringAKnownNameActivatesItsTab) {
  TFakeForm* a = Add("F1");
  Add("F2");
  EXPECT_EQ(t_->ActiveIndex(), 2);
  auto* again = new TFakeForm(f_->pnl_Client, *t_, "F1");
  EXPECT_TRUE(t_->RegisterFormTab(f_->pnl_Client, "f1", false, false, "F", again->Handle(), "", "0", ""));
  EXPECT_EQ(Tabs(), 3u);
  EXPECT_EQ(t_->ActiveIndex(), 1);
  EXPECT_EQ(HostState().gsCurFuncCode, "F1");
  EXPECT_EQ(HostState().gsActiveTabPageIndex, 1);
  EXPECT_GE(a->activations, 1);
  EXPECT_EQ(f_->pcWindows->tabToolTip(1).toStdString(), "F1");
  EXPECT_EQ(a->record, t_->Record(1));
  EXPECT_EQ(brantle::GetTabParam(*a->record, "NeedTriggerOnShow"), "0");
  EXPECT_NE(ReadLog().find("窗体:" + FormAddress(a) + " F1 新建OK!"), std::string::npos);
}

TEST_P(FormTabsTest, ALongNameKeepsOneTabFoundByItsFullName) {
  std::string name;
  for (int i = 0; i < 60; ++i) name += char('A' + i % 26);
  TFakeForm* form = Add(name);
  EXPECT_EQ(NameAt(1), name.substr(0, 50));
  EXPECT_EQ(t_->FindTabByName(name), 1);
  auto* second = new TFakeForm(f_->pnl_Client, *t_, name);
  EXPECT_TRUE(t_->RegisterFormTab(f_->pnl_Client, name, false, false, "F", second->Handle(), "", "0", ""));
  EXPECT_EQ(Tabs(), 2u);
  t_->FormGone(name + "|0");
  EXPECT_EQ(Tabs(), 1u);
  delete form;
}

TEST_P(FormTabsTest, AHandleOfNoChildAddsNothingAndRunsTheFunctionAgain) {
  QWidget elsewhere;
  const win::HWND h = win::HandleOf(&elsewhere);
  t_->RegisterShownForm("!00!|F|F9|cap|" + std::to_string(h), {}, {});
  EXPECT_EQ(Tabs(), 1u);
  EXPECT_EQ(executed, std::vector<std::string>{"F9@1"});
  EXPECT_NE(ReadLog().find("warning not Found Form  ExecuteFunc Again Funccode:F9;"), std::string::npos);
  // A handle that is not a number stops the command.
  t_->RegisterShownForm("!00!|F|F9|cap|x", {}, {});
  EXPECT_EQ(executed.size(), 1u);
  // The command text with "ModalFormMsg": the description and the previous function.
  auto* form = new TFakeForm(f_->pnl_Client, *t_, "F8");
  t_->RegisterShownFormCmd("ModalFormMsg=!00!| F | F8 | 八 |" + std::to_string(form->Handle()) + "|1;PrevFuncCode=HOME:家");
  ASSERT_EQ(Tabs(), 2u);
  EXPECT_EQ(NameAt(1), "F8");
  EXPECT_EQ(TabText(t_->Record(1)->PrevFuncChain), "HOME:家");
  EXPECT_EQ(t_->Record(1)->HasHelp, 1);
  EXPECT_EQ(TabText(t_->Record(1)->PrevTabName), "HOME");
  EXPECT_FALSE(f_->pnlBroswer->isVisibleTo(f_));
}

TEST_P(FormTabsTest, CloseLockHomeTabAndCloseCommands) {
  TFakeForm* a = Add("F1");
  ASSERT_EQ(a->record, t_->Record(1));
  a->record->CloseLock = 1;
  t_->CloseActiveTab();
  EXPECT_EQ(a->closeRequests, 0);
  EXPECT_EQ(Tabs(), 2u);
  reinterpret_cast<unsigned char*>(a->record)[brantle::kWorkFormTabCloseLockOffset] = 0;
  t_->CloseActiveTab();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(Tabs(), 1u);
  // Sheet 0 active: nothing closes; the home record survives every close command.
  t_->CloseActiveTab();
  t_->CloseAllSheets();
  t_->CloseOtherSheets();
  t_->CloseFormsExcept("");
  t_->CloseWorkTabs(true, false);
  t_->CloseSheet(0);
  EXPECT_EQ(Tabs(), 1u);
  EXPECT_EQ(home_->closeRequests, 0);
  // A form that is not known any more: its tab goes at once.
  TFakeForm* b = Add("F2");
  f_->fields.knownForms.clear();
  t_->CloseFormCmd("F2|0");
  EXPECT_EQ(b->closeRequests, 0);
  EXPECT_EQ(Tabs(), 1u);
  EXPECT_NE(ReadLog().find(" 已失效，不执行关闭命令"), std::string::npos);
}

TEST_P(FormTabsTest, RemovalActivatesTheNeighbourOrTheParent) {
  Add("F1");
  Add("F2");
  Add("F3");
  // The last sheet: the new last sheet.
  t_->RemoveTabByName("F3");
  EXPECT_EQ(t_->ActiveIndex(), 2);
  EXPECT_EQ(HostState().gsCurFuncCode, "F2");
  // A middle sheet: the sheet that took its index.
  Add("F4");
  f_->pcWindows->setCurrentIndex(1);
  t_->RemoveTabByName("F1");
  EXPECT_EQ(t_->ActiveIndex(), 1);
  EXPECT_EQ(NameAt(1), "F2");
  // Return to the parent: the sheet of the form active at registration.
  f_->fields.returnParent = 1;
  f_->pcWindows->setCurrentIndex(0);
  Add("F5");
  t_->RemoveTabByName("F5");
  EXPECT_EQ(t_->ActiveIndex(), 0);
  for (int i = 0; i < t_->Count(); ++i) EXPECT_EQ(f_->pcWindows->Record(i), t_->Record(i));
}

TEST_P(FormTabsTest, CloseWorkTabsOnlyInSingleTabMode) {
  Add("F1");
  Add("F2");
  t_->CloseWorkTabs(true, true);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(Tabs(), GetParam() ? 3u : 1u);
}

TEST_P(FormTabsTest, FormGoneTable) {
  TFakeForm* x = Add("x");
  QWidget other;
  t_->FormGone("x|" + FormAddress(&other));
  EXPECT_EQ(Tabs(), 2u);
  t_->FormGone("x|" + FormAddress(x));
  EXPECT_EQ(Tabs(), 1u);
  TFakeForm* y = Add("y");
  t_->FormGone("y|0");
  EXPECT_EQ(Tabs(), 1u);
  delete y;
  // The sweep: only the tabs whose forms left the work area and the current parent form.
  QWidget parent;
  HostState().gsCurSubAppParentForm = &parent;
  auto* inParent = new TFakeForm(&parent, *t_, "P");
  EXPECT_TRUE(t_->RegisterFormTab(&parent, "P", false, false, "F", inParent->Handle(), "", "0", ""));
  TFakeForm* moved = Add("M");
  TFakeForm* freed = Add("D");
  Add("K");
  moved->setParent(nullptr);
  delete freed;
  t_->FormGone("");
  std::vector<std::string> names;
  for (std::size_t i = 0; i < Tabs(); ++i) names.push_back(NameAt(int(i)));
  EXPECT_EQ(names, (std::vector<std::string>{"HOME", "P", "K"}));
  HostState().gsCurSubAppParentForm = nullptr;
  delete moved;
  delete inParent;
}

TEST_P(FormTabsTest, BusyAnswerOfTheActiveForm) {
  EXPECT_EQ(t_->IsActiveFormBusy(), 0);
  TFakeForm* a = Add("F1");
  EXPECT_EQ(t_->IsActiveFormBusy(), 0);
  a->busy = true;
  EXPECT_EQ(t_->IsActiveFormBusy(), 999);
  f_->pcWindows->setCurrentIndex(0);
  EXPECT_EQ(t_->IsActiveFormBusy(), 0);
}

TEST_P(FormTabsTest, CaptionsAndPreviousFunction) {
  Add("F1^2");
  t_->SetTabCaptionCmd("F1^2|0|新名");
  EXPECT_EQ(f_->pcWindows->tabText(1).toStdString(), "新名");
  t_->SetTabCaptionCmd("F1^2|0|");
  EXPECT_EQ(f_->pcWindows->tabText(1).toStdString(), "新名");
  t_->SetFormTabCaption("F1^2", "再");
  EXPECT_EQ(f_->pcWindows->tabText(1).toStdString(), "再");
  EXPECT_EQ(t_->ResolvePrevFunc("F1:甲"), "F1^2:甲");
  EXPECT_EQ(t_->ResolvePrevFunc("home"), "HOME");
  EXPECT_EQ(t_->ResolvePrevFunc("ZZ:乙"), "ZZ:乙");
  EXPECT_EQ(t_->ResolvePrevFunc(""), "");
}

TEST_P(FormTabsTest, KnownFormsAreForgottenWhenDestroyed) {
  TFakeForm* a = Add("F1");
  const std::string addr = FormAddress(a);
  EXPECT_TRUE(t_->IsKnownForm(a));
  delete a;
  EXPECT_FALSE(t_->IsKnownForm(a));
  EXPECT_NE(ReadLog().find("窗体:" + addr + " 已释放"), std::string::npos);
  // The tab of the freed form is not followed: activation only logs.
  f_->pcWindows->setCurrentIndex(0);
  f_->pcWindows->setCurrentIndex(1);
  EXPECT_NE(ReadLog().find("窗体:" + addr + " 已失效，不执行置顶命令!"), std::string::npos);
  EXPECT_FALSE(t_->FormShortCut(Qt::Key_F5));
}

TEST_P(FormTabsTest, NavigationCaptionFromThePreviousFunction) {
  auto& hooks = FormTabHooks();
  hooks.funcDisplay = [](const std::string& code, std::string& display) {
    if (code != "B") return false;
    display = "乙";
    return true;
  };
  hooks.isFuncCodeExecutable = [](const std::string& code) { return code == "A"; };
  f_->show();
  t_->SetNavFuncCaption("B", "", "A:甲");
  std::vector<std::string> texts;
  QLabel* link = nullptr;
  for (QLabel* l : f_->pnlNavFuncMenusArea->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly)) {
    if (l == f_->lblNavFuncMenuCaptions) continue;
    texts.push_back(l->text().toStdString());
    if (l->toolTip() == "A") link = l;
  }
  EXPECT_EQ(texts, (std::vector<std::string>{" >> ", "甲", " >> ", "乙"}));
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
  EXPECT_EQ(f_->fields.navPath, "首页>>甲>>乙");
  const std::string nav = brantle::GetMainFrameDataVO().getStringParameter("CurNavCaption");
  EXPECT_EQ(nav, f_->IsLeftMenuShown() ? f_->lblNavHome->text().toStdString() + ">>甲>>乙" : std::string("首页"));
  EXPECT_NE(ReadLog().find("============CurNavCaption:" + nav), std::string::npos);
  // A node that is missing leaves the bar unchanged; an empty name empties it.
  t_->SetNavFuncCaption("C", "", "A:甲");
  EXPECT_EQ(f_->pnlNavFuncMenusArea->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly).size(), 5);
  t_->SetNavFuncCaption("", "", "");
  EXPECT_EQ(f_->pnlNavFuncMenusArea->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly).size(), 1);
}

TEST_P(FormTabsTest, TabStripCommandsAndCloseStates) {
  TTabStrip* strip = f_->pcWindows;
  EXPECT_FALSE(t_->pmuiCloseModuleForm->isEnabled());
  TFakeForm* a = Add("F1");
  TFakeForm* b = Add("F2");
  EXPECT_TRUE(f_->pngbtnPageClose->isEnabled());
  EXPECT_TRUE(t_->pmuiCloseAllModuleForm->isEnabled());
  EXPECT_EQ(f_->pngbtnPageClose->toolTip().toStdString(), "关闭当前业务窗体");
  // A right-button press on another tab activates it; the close button of the home tab
  // does nothing; that of a work tab closes it.
  strip->OnRightPress(1);
  EXPECT_EQ(t_->ActiveIndex(), 1);
  strip->OnCloseButton(0);
  EXPECT_EQ(home_->closeRequests, 0);
  strip->OnCloseButton(2);
  EXPECT_EQ(b->closeRequests, 1);
  EXPECT_EQ(Tabs(), 2u);
  // A double-click closes the active tab.
  strip->OnDoubleClick();
  EXPECT_EQ(a->closeRequests, 1);
  EXPECT_EQ(Tabs(), 1u);
  EXPECT_FALSE(f_->pngbtnPageClose->isEnabled());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_P(FormTabsTest, ActivationByNameKeepsOnlyThatFormInSingleTabMode) {
  Add("F1");
  TFakeForm* b = Add("F2");
  Add("F3");
  t_->KeepOnlyForm("x|" + FormAddress(b));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  if (GetParam()) {
    EXPECT_EQ(Tabs(), 4u);
    EXPECT_EQ(t_->ActiveIndex(), 2);
  } else {
    ASSERT_EQ(Tabs(), 2u);
    EXPECT_EQ(NameAt(1), "F2");
    EXPECT_EQ(t_->ActiveIndex(), 1);
  }
}

TEST_P(FormTabsTest, DeselectMenuItemByTabName) {
  int item = 0;
  std::vector<std::string> calls;
  auto& hooks = FormTabHooks();
  hooks.findLeftMenuItem = [&](const std::string& name) -> void* { return name == "F1" ? &item : nullptr; };
  hooks.deselectMenuItem = [&](void*) { calls.push_back("deselect"); };
  hooks.clearMenuSelection = [&] { calls.push_back("clear"); };
  t_->DeselectMenuItem("F1");
  EXPECT_EQ(f_->fields.lastDeselectedItem, &item);
  t_->DeselectMenuItem("F9");
  // Without an item, only single-tab mode with at most one sheet clears every selection.
  const std::vector<std::string> expected =
      GetParam() ? std::vector<std::string>{"deselect"} : std::vector<std::string>{"deselect", "clear"};
  EXPECT_EQ(calls, expected);
}

TEST_P(FormTabsTest, TheContainerSeesTheTabs) {
  IMainFrameServices& mf = *f_;
  TFakeForm* a = Add("F1");
  a->busy = true;
  EXPECT_EQ(mf.WorkTabPageCount(), 2);
  EXPECT_EQ(mf.ActiveWorkTabKey(), "F1");
  EXPECT_EQ(mf.QueryWorkFormBusy(), 999);
  mf.ActivateWorkTab("");
  EXPECT_EQ(mf.ActiveWorkTabIndex(), 0);
  EXPECT_EQ(mf.QueryWorkFormBusy(), 0);
  mf.ActivateWorkTab("f1");
  EXPECT_EQ(mf.ActiveWorkTabIndex(), 1);
  mf.SetFormTabCaption("F1", "一");
  EXPECT_EQ(f_->pcWindows->tabText(1).toStdString(), "一");
}

TEST_P(FormTabsTest, AFailingLinkClickIsLoggedAndGoesNoFurther) {
  auto& hooks = FormTabHooks();
  hooks.funcDisplay = [](const std::string&, std::string& display) {
    display = "甲";
    return true;
  };
  hooks.isFuncCodeExecutable = [](const std::string& code) { return code == "A"; };
  t_->SetNavFuncCaption("B", "", "A:甲");
  QLabel* link = nullptr;
  for (QLabel* l : f_->pnlNavFuncMenusArea->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
    if (l->toolTip() == "A") link = l;
  ASSERT_NE(link, nullptr);
  const auto release = [link](Qt::MouseButton button) {
    QMouseEvent e(QEvent::MouseButtonRelease, QPointF(2, 2), link->mapToGlobal(QPointF(2, 2)), button, Qt::NoButton,
                  Qt::NoModifier);
    QCoreApplication::sendEvent(link, &e);
  };
  std::vector<QWidget*> clicked;
  hooks.navLabelClick = [&](QWidget* label) { clicked.push_back(label); };
  release(Qt::RightButton);
  release(Qt::LeftButton);
  EXPECT_EQ(clicked, std::vector<QWidget*>{link});
  hooks.navLabelClick = [](QWidget*) { throw std::runtime_error("breadcrumb failed"); };
  EXPECT_NO_THROW(release(Qt::LeftButton));
  EXPECT_NE(ReadLog().find("系统异常:breadcrumb failed;ThreadId:"), std::string::npos);
}

// A control of a work form that lets every key pass on to its parents.
class TKeyField : public QWidget {
 public:
  using QWidget::QWidget;
  int keys = 0;

 protected:
  void keyPressEvent(QKeyEvent* e) override {
    ++keys;
    e->ignore();
  }
};

// A key pressed in the control (press and release, as the platform delivers them); true
// when the control received the key (no shortcut took it).
bool Press(TKeyField* field, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  const int before = field->keys;
  QKeyEvent press(QEvent::KeyPress, key, modifiers);
  QCoreApplication::sendEvent(field, &press);
  QKeyEvent release(QEvent::KeyRelease, key, modifiers);
  QCoreApplication::sendEvent(field, &release);
  return field->keys > before;
}

TEST_P(FormTabsTest, KeysInTheWindowGoToTheActiveFormsShortcuts) {
  auto& hooks = FormTabHooks();
  std::vector<std::pair<QWidget*, int>> asked;
  hooks.isShortCut = [&, own = hooks.isShortCut](QWidget* form, int key) {
    asked.emplace_back(form, key);
    return own(form, key);
  };
  TFakeForm* a = Add("F1");
  auto* save = new QAction(a);
  save->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
  int saved = 0;
  QObject::connect(save, &QAction::triggered, [&] { ++saved; });
  auto* field = new TKeyField(a);
  // A key that is no shortcut of the form is offered once, however far it travels up.
  EXPECT_TRUE(Press(field, Qt::Key_J));
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], std::make_pair(static_cast<QWidget*>(a), int(Qt::Key_J)));
  // A shortcut of the active form runs its action and the key goes no further.
  EXPECT_FALSE(Press(field, Qt::Key_K, Qt::ControlModifier));
  EXPECT_EQ(saved, 1);
  EXPECT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[1].second, (Qt::CTRL | Qt::Key_K).toCombined());
  // A disabled action is no shortcut.
  save->setEnabled(false);
  EXPECT_TRUE(Press(field, Qt::Key_K, Qt::ControlModifier));
  EXPECT_EQ(saved, 1);
  save->setEnabled(true);
  // Another form's tab is active: its own shortcuts count, not those of F1.
  TFakeForm* b = Add("F2");
  EXPECT_TRUE(Press(field, Qt::Key_K, Qt::ControlModifier));
  EXPECT_EQ(asked.back().first, b);
  EXPECT_EQ(saved, 1);
  // A key in another window is not the window's.
  TKeyField other;
  const std::size_t before = asked.size();
  EXPECT_TRUE(Press(&other, Qt::Key_K, Qt::ControlModifier));
  EXPECT_EQ(asked.size(), before);
  // A failing answer is logged; the key goes on to the control.
  hooks.isShortCut = [](QWidget*, int) -> bool { throw std::runtime_error("shortcut failed"); };
  EXPECT_TRUE(Press(field, Qt::Key_F5));
  EXPECT_NE(ReadLog().find("系统异常:shortcut failed;ThreadId:"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(TabModes, FormTabsTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "MultiTab" : "SingleTab"; });

}  // namespace
}  // namespace corvell
