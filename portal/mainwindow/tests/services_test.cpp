// The main window's services to the container and the views' host form.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QMargins>

#include <stdexcept>
#include <iterator>
#include <chrono>
#include <thread>
#include <filesystem>
#include <fstream>
#include <optional>

#include "brantle/frame.h"
#include "brantle/log.h"
#include "hosting/appcontainer.h"
#include "hosting/frmview.h"
#include "mainwindow/formtabs.h"
#include "mainwindow/mainframe.h"
#include "mainwindow/mainframehooks.h"
#include "tabstrip/TabStrip.h"
#include "qtapp.h"
#include "menu/menumodel.h"
#include "viewmodel/execprop.h"
#include "menubar/MenuBar.h"
#include "win/paths.h"
#include "win/process.h"
#include "win/widgets.h"

namespace corvell {
namespace {

// Ignoring the close event makes QWidget::close() return false, so the handler set in AddTab
// reports no end for this page and leaves it alive.
class TStubbornForm : public QWidget {
 protected:
  void closeEvent(QCloseEvent* e) override { e->ignore(); }
};

// Each test gets a new main frame, while the tab list in HostState is shared by the whole process.
// The list is therefore emptied before and after each test. TearDown does not touch f_, which lets
// a test delete the window itself.
class MainFrameServicesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::EnsureQApplication(); }
  void SetUp() override {
    f_ = CreateMainFrame();
    // The services have to point at this test's window before anything below goes through
    // MainFrameServices().
    SetMainFrameServices(f_);
    GetAppContainer();  // the container exists before any tab (it starts the state afresh)
    HostState().gsFormTabsList.clear();
  }
  void TearDown() override { HostState().gsFormTabsList.clear(); }
  // Registers the page as a work form of the client panel; asked to close (1280), a page
  // that closes reports its end as a module form does.
  void AddTab(QWidget* page, const std::string& name) {
    page->setParent(f_->pnl_Client);
    const win::HWND h = win::HandleOf(page);
    // The handler owns copies of the page pointer and the name, because it runs long after AddTab
    // has returned. The form is reported as name|address, for example "F3|" followed by the page's
    // address. The page is removed with deleteLater, so it still exists while its own message is
    // being handled.
    win::SetWindowHandler(h, [this, page, name](win::HWND, win::UINT msg, win::WPARAM, win::LPARAM) -> win::LRESULT {
      if (msg == 1280 && page->close()) {
        f_->formTabs->FormGone(name + "|" + FormAddress(page));
        page->deleteLater();
      }
      return 0;
    });
    // A failed ASSERT leaves only AddTab; the calling test goes on and then fails at its own tab
    // counts.
    ASSERT_TRUE(f_->formTabs->RegisterFormTab(f_->pnl_Client, name, false, false, "F", h, name, "0", ""));
  }
  Tfrm_MainFrame* f_ = nullptr;
};

// Three tabs are made: home, F2 that refuses, and F3. Closing the forms removes F3 alone, which
// leaves two tabs with the refusing form at index 1.
TEST_F(MainFrameServicesTest, CloseAllWindowsKeepsFormsThatRefuse) {
  EXPECT_EQ(f_->actCloseAllWindows->text().toStdString(), "关闭所有窗口");
  auto* stubborn = new TStubbornForm;
  AddTab(new QWidget, "home");
  AddTab(stubborn, "F2");
  AddTab(new QWidget, "F3");
  MainFrameServices().CloseAllWorkForms();
  // The home tab stays; the form that refused keeps its tab.
  ASSERT_EQ(f_->pcWindows->count(), 2);
  ASSERT_EQ(HostState().gsFormTabsList.size(), 2u);
  EXPECT_EQ(HostState().gsFormTabsList[1]->Form, stubborn);
  // The form is shown again in its tab.
  AddTab(new QWidget, "F4");
  // F4 sits at index 2 and is made current first, so the later index 1 can come only from
  // ShowFormAgain and not from where the tabs stood before.
  f_->pcWindows->setCurrentIndex(2);
  MainFrameServices().ShowFormAgain("02", win::HandleOf(stubborn));
  EXPECT_EQ(f_->pcWindows->currentIndex(), 1);
  // Unlike CloseAllWorkForms, this drops the tab of the refusing form as well. The tab control
  // keeps one sheet although the list of form tabs ends up empty.
  MainFrameServices().CloseAllWorkTabs();
  EXPECT_EQ(f_->pcWindows->count(), 1);  // the home sheet
  EXPECT_TRUE(HostState().gsFormTabsList.empty());
}

// The window is shown first because isVisible() is false for any child of a hidden window, which
// would make the checks for a visible panel fail.
TEST_F(MainFrameServicesTest, BarsCaptionAndNotices) {
  f_->show();
  auto& s = MainFrameServices();
  // A caption other than the expected one is stored beforehand, so the check below proves that
  // hiding the left menu set it to the home caption.
  brantle::GetMainFrameDataVO().setStringParameter("CurNavCaption", "申报");
  s.SetLeftMenuVisible(false);
  EXPECT_FALSE(f_->pnl_ListBox->isVisible());
  EXPECT_EQ(brantle::GetMainFrameDataVO().getStringParameter("CurNavCaption"), "首页");
  s.SetLeftMenuVisible(true);
  EXPECT_TRUE(f_->pnl_ListBox->isVisible());
  s.SetToolPanelVisible(false);
  EXPECT_FALSE(f_->pnlTools->isVisible());
  s.SetCaption("门户");
  EXPECT_EQ(f_->windowTitle().toStdString(), "门户");
  EXPECT_NE(s.ClientPanelHandle(), 0u);
  s.SubAppLoaded("02");
  // Reporting the same code twice must leave one entry, since loadedSubApps is compared as a whole
  // list.
  s.SubAppLoaded("02");
  EXPECT_EQ(f_->loadedSubApps, std::vector<std::string>{"02"});
  f_->pendingMenuRefresh = {"02"};
  s.ClearPendingMenuRefresh();
  EXPECT_TRUE(f_->pendingMenuRefresh.empty());
}

// Only this process's sub-process hosts end; another program it started goes on.
TEST_F(MainFrameServicesTest, KillsOnlyItsOwnSubProcessHosts) {
  namespace fs = std::filesystem;
  // The programs lie under the folder of the running test program. Both are copies of the same
  // sleep binary, so the file name is the one thing that tells them apart.
  const fs::path folder = fs::path(win::ProgramDir()) / "AppFrameWork";
  fs::create_directories(folder);
  // Overwriting lets the test run again when an interrupted run left its files behind.
  fs::copy_file("/bin/sleep", folder / "Ottermere", fs::copy_options::overwrite_existing);
  fs::copy_file("/bin/sleep", folder / "OtherTool", fs::copy_options::overwrite_existing);
  // The argument is the sleep time in seconds, so a process left over from a failed run ends by
  // itself after two minutes.
  const win::DWORD host = win::CreateProcess((folder / "Ottermere").string(), {"120"});
  const win::DWORD other = win::CreateProcess((folder / "OtherTool").string(), {"120"});
  ASSERT_NE(host, 0u);
  ASSERT_NE(other, 0u);
  f_->KillSubProcMainProcesses();
  // It waited for the host; an ended process may still show for a moment on a loaded machine.
  for (int i = 0; i < 2000 && win::ProcessIsRunning(host); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(win::ProcessIsRunning(host));
  // Checked after the host is gone, when the ending of processes has had its effect.
  EXPECT_TRUE(win::ProcessIsRunning(other));
  int code = 0;
  // The second program is ended and waited for, at most 20 seconds, before its folder is removed.
  win::TerminateProcess(other, 0);
  EXPECT_TRUE(win::WaitForProcess(other, 20000, code));
  fs::remove_all(folder);
}

TEST_F(MainFrameServicesTest, ReplayNoticesAsksTheEnvironmentUpdater) {
  int replays = 0;
  // The lambda refers to a local counter, so the hook must not outlive this test. EXPECT_EQ goes
  // on after a failure, which means that a wrong count still reaches the reset below.
  MainFrameHooks().envUpdaterReplayNotices = [&] { ++replays; };
  MainFrameServices().ReplayNotices();
  EXPECT_EQ(replays, 1);
  ResetMainFrameHooks();
}

TEST_F(MainFrameServicesTest, WindowStateAMenuCommandChanges) {
  IMainFrameServices& s = MainFrameServices();
  // The window is disabled while a command runs and enabled at its end.
  s.SetWindowEnabled(false);
  EXPECT_FALSE(f_->isEnabled());
  s.SetWindowEnabled(true);
  EXPECT_TRUE(f_->isEnabled());
  // The work area's border follows the left list and the navigation bar's border.
  f_->pnlNavBar->setFrameShape(QFrame::Box);
  f_->pnlNavBar->setLineWidth(1);
  // Three cases follow. List shown and bar framed with line width 1 gives margins of 1; list
  // hidden with the same frame gives 0; list shown with an unframed bar gives 0. So both
  // conditions are needed for a border.
  f_->pnl_ListBox->show();
  s.RefreshWorkAreaBorder();
  EXPECT_EQ(f_->pnl_Client->contentsMargins(), QMargins(1, 1, 1, 1));
  f_->pnl_ListBox->hide();
  s.RefreshWorkAreaBorder();
  EXPECT_EQ(f_->pnl_Client->contentsMargins(), QMargins(0, 0, 0, 0));
  f_->pnl_ListBox->show();
  // The line width of 1 set above is not taken back; dropping the frame shape is enough to bring
  // the margins to 0.
  f_->pnlNavBar->setFrameShape(QFrame::NoFrame);
  s.RefreshWorkAreaBorder();
  EXPECT_EQ(f_->pnl_Client->contentsMargins(), QMargins(0, 0, 0, 0));
  // The container's request to close the bulletin window closes it when docked; a failure
  // there is ignored.
  const TFormTabHooks saved = FormTabHooks();
  // Counted by reference from the hook, so the hooks saved above have to be put back before this
  // variable goes out of scope.
  int closed = 0;
  FormTabHooks().closeDockedBulletin = [&] { ++closed; };
  s.CloseBulletinWindow();
  EXPECT_EQ(closed, 1);
  FormTabHooks().closeDockedBulletin = [] { throw std::runtime_error("bulletin"); };
  EXPECT_NO_THROW(s.CloseBulletinWindow());
  // Without this, later tests in the same process would run with the hook that throws.
  FormTabHooks() = saved;
}

// Goes from menu nodes through the presenter to the bar items and back to the click callback. The
// presenter is given the address of a local root, so the root is taken away again before the test
// ends.
TEST_F(MainFrameServicesTest, MenuPresenterFillsTheLeftMenuAndCallsBack) {
  IMenuViewPresenter* p = MainFrameServices().GetMenuViewPresenter();
  ASSERT_NE(p, nullptr);
  ASSERT_NE(MainFrameServices().LeftMenu(), nullptr);
  EXPECT_EQ(MainFrameServices().LeftMenu(), f_->mnbrLeftMenu);
  TAppMenuNode root;
  for (const char* caption : {"申报", "查询"}) {
    TAppMenuNode* n = root.AddChild();
    // Caption and function code get the same text, and both nodes share the Id "1". The item name
    // "查询|1" seen below therefore joins that text and the Id with a bar.
    n->Caption = caption;
    n->FuncCode = caption;
    n->Id = "1";
    n->Level = 1;
    n->Visible = true;
    n->ExecProp->EventType = kEventClick;
  }
  // Receives the object passed to the callback, which is the bar item itself and not the menu node
  // behind it.
  TObject* clicked = nullptr;
  p->SetAppPath("/x/Apps/02/");
  p->SetRoot(&root);
  p->SetOnMenuClick([&](TObject* item) { clicked = item; });
  // The bar items are looked at after this call, once path, root and callback are in place.
  p->Refresh();
  EXPECT_EQ(f_->MenuViewPresenter()->AppPath(), "/x/Apps/02/");
  TTvMenus& menus = f_->mnbrLeftMenu->Menus();
  ASSERT_EQ(menus.Count(), 2);
  EXPECT_EQ(menus.Items(0)->Title(), "申报");
  EXPECT_EQ(menus.Items(1)->Name(), "查询|1");
  menus.Items(1)->Click();
  EXPECT_EQ(clicked, menus.Items(1));
  // The work tabs name the remembered item after the bar item.
  EXPECT_EQ(FormTabHooks().menuItemName(menus.Items(1)), "查询|1");
  // A null root followed by Refresh empties the menu, so no bar item is left that came from the
  // local nodes.
  p->SetRoot(nullptr);
  p->Refresh();
  EXPECT_EQ(menus.Count(), 0);
}

// The menu-bar model of the activation test: its width is all it shows.
class TWidthOnlyMenuBar : public IMenuBarViewModel {
 public:
  // Reports that no other interface is supported and clears the out pointer, so a caller is not
  // left with an old value. A null out is allowed.
  long QueryInterface(const char*, void** out) override {
    if (out) *out = nullptr;
    return kInfNoInterface;
  }
  // Fixed counts mean that Release does not destroy the object. It lives on the test's stack, and
  // its lifetime is the test's concern.
  int AddRef() override { return 1; }
  int Release() override { return 1; }
  IColorModel* GetBackColor() const override { return nullptr; }
  IImageModel* GetBackImage() const override { return nullptr; }
  bool GetEnabled() const override { return true; }
  std::int32_t GetHeight() const override { return 0; }
  bool GetVisible() const override { return true; }
  std::int32_t GetWidth() const override { return width; }
  void SetBackColor(IColorModel*) override {}
  void SetBackImage(IImageModel*) override {}
  void SetEnabled(bool) override {}
  void SetHeight(std::int32_t) override {}
  void SetVisible(bool) override {}
  void SetWidth(std::int32_t value) override { width = value; }
  std::int32_t GetAlign() const override { return 0; }
  void Reserved1() override {}
  std::int32_t GetHeaderHeight() const override { return 0; }
  std::int32_t GetIndent() const override { return 0; }
  void Reserved2() override {}
  void Reserved3() override {}
  void Reserved4() override {}
  void Reserved5() override {}
  IImageProperty* GetLogo() const override { return nullptr; }
  IAction* GetTitle() const override { return nullptr; }
  void Reserved6() override {}
  IImageModel* GetLeftBarBack() const override { return nullptr; }
  // No bottom model is what makes the activation test expect a hidden bottom panel.
  IMenuBottomViewModel* GetBottom() const override { return nullptr; }
  std::int32_t width = 0;
};

// Two presenters share the left list. Activation must take the width from the menu-bar model and
// leave the items built by the left menu's presenter alone.
TEST_F(MainFrameServicesTest, ActivationRefreshesTheMenuBarPresenterNotTheLeftMenu) {
  IAppMenuBarPresenter* bar = MainFrameServices().GetAppMenuBarPresenter();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar, f_->AppMenuBarPresenter());
  TAppMenuNode root;
  TAppMenuNode* n = root.AddChild();
  n->Id = "1";
  n->Level = 1;
  n->Visible = true;
  IMenuViewPresenter* menu = MainFrameServices().GetMenuViewPresenter();
  menu->SetRoot(&root);
  menu->Refresh();
  // The pointer is kept so that it can be compared after FormActivate; a rebuilt menu would hold a
  // different object.
  TTvMenuItem* item = f_->mnbrLeftMenu->Menus().Items(0);
  ASSERT_NE(item, nullptr);
  TWidthOnlyMenuBar model;
  // An arbitrary width that is unlikely to be the panel's own, so finding it on the list shows
  // that the model was read.
  model.width = 177;
  bar->SetViewModel(&model);
  f_->FormActivate();
  EXPECT_EQ(f_->pnl_ListBox->width(), 177);
  // The left menu was not rebuilt: the same item.
  EXPECT_EQ(f_->mnbrLeftMenu->Menus().Items(0), item);
  // Without a bottom model the bottom panel hides.
  EXPECT_FALSE(f_->pnlMenuBottom->isVisibleTo(f_->pnl_ListBox));
  // Model and root are locals of this test and the window lives on after it, so the presenters are
  // made to let go of both here.
  bar->SetViewModel(nullptr);
  menu->SetRoot(nullptr);
  menu->Refresh();
}

// Follows a click from the bar item to the container's command handler. The proof is a line in the
// log, since the handler stops early and leaves no other trace here.
TEST_F(MainFrameServicesTest, ALeftMenuClickReachesTheContainersMenuCommandWithTheBarItem) {
  TAppContainer* c = GetAppContainer();
  ASSERT_NE(c, nullptr);
  IMenuViewPresenter* p = MainFrameServices().GetMenuViewPresenter();
  TAppMenuNode root;
  TAppMenuNode* n = root.AddChild();
  n->Id = "77";
  n->FuncCode = "F77";
  n->Level = 1;
  n->Visible = true;
  // A select event; the click therefore has to pass through the selection callback bound below,
  // not just the click callback.
  n->ExecProp->EventType = kEventSelect;
  n->ExecProp->Params = "funccode=F77";
  // Bound as the container binds its views' menus.
  p->SetOnMenuSelected([c](TObject* item, bool& allowed) { c->OnMenuItemSelected(item, allowed); });
  p->SetOnMenuClick([c](TObject* item) { c->SubAppMenuClick(item); });
  p->SetRoot(&root);
  p->Refresh();
  TTvMenuItem* item = f_->mnbrLeftMenu->Menus().Items(0);
  ASSERT_NE(item, nullptr);
  // The item's data has to be the command model, because the expected log line is built from its
  // Params.
  auto* cmd = dynamic_cast<TExecPropModel*>(item->Data());
  ASSERT_NE(cmd, nullptr);
  // With the menus disabled the command handler only logs the item's command and stops.
  f_->menuEnabled = false;
  // The file name is asked for before the log is freed, while the log that receives the line is
  // still the current one.
  const std::string logFile = brantle::ZevoLog().CurrentFileName();
  item->Click();
  f_->menuEnabled = true;
  // Frees the log before its file is read back, so the read does not depend on a log that is still
  // in use.
  brantle::FreeZevoLog();
  std::ifstream in(logFile);
  const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(log.find("当前不允许切换,所有消息不响应! ExecProp.Params=" + cmd->Params), std::string::npos);
  p->SetRoot(nullptr);
  p->Refresh();
  // The callbacks are cleared so that they do not stay bound to the container after the test.
  p->SetOnMenuSelected(nullptr);
  p->SetOnMenuClick(nullptr);
}

// Covers the host form's whole life: creation on the client panel, freeing of its children, and
// its end together with the main window.
TEST_F(MainFrameServicesTest, HostFormLiesOnTheClientPanel) {
  InstallFrmView();
  TFrmView* v = GetFrmView();
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(GetFrmViewHost(), v);
  // A second request gives the same form, not a new one.
  EXPECT_EQ(GetFrmView(), v);
  EXPECT_EQ(v->objectName().toStdString(), "ZevoFrmView");
  EXPECT_EQ(v->windowTitle().toStdString(), "视图基类");
  EXPECT_EQ(v->parentWidget(), f_->pnl_Client);
  auto* label = v->findChild<QLabel*>();
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text().toStdString(), "视图基类窗口");
  // isVisibleTo asks whether the label would show if its parent did, so the result does not depend
  // on the host form being hidden in the test.
  EXPECT_FALSE(label->isVisibleTo(v));
  // An extra child that FreeChildForms has to remove. The single direct child left afterwards
  // shows that the label is spared.
  new QWidget(v);
  v->FreeChildForms();
  EXPECT_EQ(v->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).size(), 1);
  EXPECT_NE(v->Handle(), 0u);
  // The host form goes with the main window; views then find none.
  delete f_;
  // Qt deletes child widgets with their parent, so v is a dangling pointer from here on. The
  // argument false asks for the host without expecting one to be there.
  EXPECT_EQ(GetFrmViewHost(false), nullptr);
  EXPECT_EQ(MainFrame(), nullptr);
  // Leaves an empty provider, so later tests do not reach one that belongs to the deleted window.
  SetFrmViewProvider({});
}

}  // namespace
}  // namespace corvell
