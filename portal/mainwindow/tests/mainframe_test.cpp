/*
 * Runs the main window with real Qt widgets and checks its handle, banner, panels, buttons,
 * deferred events and calls from other threads. Some cases build the window through
 * CreateMainFrame, which also publishes it for the rest of the program, and delete it themselves;
 * others use a local window that goes with its scope. No case enters the Qt event loop, so those
 * that depend on timers or on messages from a worker pump events themselves, up to a deadline.
 * Hooks and banner registrations are shared by the whole process, so a case that changes them puts
 * them back before it ends.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "brantle/frame.h"
#include "brantle/funcctrl.h"
#include "brantle/mainframeglobals.h"
#include "brantle/records.h"
#include "banner/baseappbanner.h"
#include "hosting/appcontainer.h"
#include "mainwindow/mainframe.h"
#include "mainwindow/mainframeexports.h"
#include "mainwindow/mainframehooks.h"
#include "menubar/MenuBar.h"
#include "menubar/TvMenus.h"
#include "postshowfakes.h"
#include "qtapp.h"
#include "startup/framework.h"
#include "win/kernel.h"

namespace corvell {
namespace {

class MainFrameTest : public ::testing::Test {
 protected:
  // Qt widgets can't be constructed before a QApplication exists, so this has to run ahead of the
  // first window.
  static void SetUpTestSuite() { testing::EnsureQApplication(); }
};

// Its address travels in a message parameter, where the compiler can't check the type, so the
// signature has to match what the window's handler calls.
win::LRESULT Twice(win::LPARAM x) { return 2 * x; }

TEST_F(MainFrameTest, CreationPublishesTheHandle) {
  Tfrm_MainFrame* f = CreateMainFrame();
  ASSERT_EQ(MainFrame(), f);
  EXPECT_EQ(brantle::GetMainFrameHandle(), f->Handle());
  EXPECT_EQ(win::GetClassName(f->Handle()), "Tfrm_MainFrame");
  // Modules' function calls get the application handle start-up keeps.
  EXPECT_EQ(brantle::GetModuleAppHandle(), static_cast<std::intptr_t>(AppHandle()));
  EXPECT_TRUE(f->menuEnabled);
  // WPARAM carries the procedure and LPARAM its argument; the procedure's result comes back as the
  // result of the message, here 2 * 21 = 42.
  EXPECT_EQ(win::SendMessage(f->Handle(), WM_RUN_MAIN_THREAD_PROC, reinterpret_cast<win::WPARAM>(&Twice), 21), 42);
  // The post-start timer: 100 ms, then stops and marks the post-start actions done.
  testing::TPostShowFakes fakes;
  // The fakes go in before the timer is started, so they are in place when the post-start step
  // runs from the event loop below.
  fakes.Install();
  f->EnableLoadDefault();
  EXPECT_EQ(f->tm_LoadDefault->interval(), 100);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  // The timer fires only while events are processed. The deadline turns a timer that never fires
  // into a failed check rather than a hang.
  while (!f->postStartDone && std::chrono::steady_clock::now() < deadline) {
    QApplication::processEvents(QEventLoop::AllEvents, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(f->postStartDone, 1);
  EXPECT_FALSE(f->tm_LoadDefault->isActive());
  // The hooks outlive this case, while the fakes are local to it, so the hooks are reset before
  // the fakes go out of scope.
  ResetMainFrameHooks();
  ResetFuncExecHooks();
  delete f;
  // Destroying the window has to clear both the published pointer and the published handle, or
  // later callers would reach a window that is gone.
  EXPECT_EQ(MainFrame(), nullptr);
  EXPECT_EQ(brantle::GetMainFrameHandle(), 0u);
}

// The core library's main-thread call from another thread reaches the window (message 1366).
TEST_F(MainFrameTest, MainThreadCallFromAWorker) {
  Tfrm_MainFrame* f = CreateMainFrame();
  const auto mainThread = std::this_thread::get_id();
  // Only this flag is polled while the worker runs, so only it is atomic. The result and onMain
  // are read after the join, which makes the worker's writes visible here.
  std::atomic<bool> done{false};
  std::intptr_t result = 0;
  bool onMain = false;
  std::thread worker([&] {
    const brantle::TMainThreadProc proc = [&](const std::vector<std::string>& args, int high) {
      onMain = std::this_thread::get_id() == mainThread;
      // The second parameter is the highest index of the arguments, not their count: two arguments
      // give 2 * 10 + 1 = 21.
      return static_cast<std::intptr_t>(args.size() * 10 + high);
    };
    result = brantle::DLLRunMainThreadProc(proc, {"a", "b"});
    done = true;
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done && std::chrono::steady_clock::now() < deadline) {
    QApplication::processEvents(QEventLoop::AllEvents, 10);
    // The worker's call waits for the main thread, so sent messages have to be dispatched here
    // before the join; joining first would leave each thread waiting for the other.
    win::DispatchSentMessages();
  }
  worker.join();
  EXPECT_EQ(result, 21);
  EXPECT_TRUE(onMain);
  delete f;
}

TEST_F(MainFrameTest, StandardBanner) {
  Tfrm_MainFrame f;
  IAppBannerIntf* b = f.GetAppBanner();
  ASSERT_NE(b, nullptr);
  EXPECT_NE(dynamic_cast<TAppStandardBanner*>(b), nullptr);
  // A second request returns the banner already made instead of building another.
  EXPECT_EQ(f.GetAppBanner(""), b);
  EXPECT_NE(b->GetNavigatorChannelBar(), nullptr);
  EXPECT_EQ(b->FindChannelCommand("93", "x"), nullptr);
  EXPECT_EQ(b->GetMorePopupMenu(), f.PopMenuMore);
  b->SetCompanyName("测试公司");
  EXPECT_EQ(b->GetCompanyName(), "测试公司");
  b->SetIndustryName("制造业");
  EXPECT_EQ(b->GetIndustryName(), "制造业");
  // The interface is not itself a widget, so a cast across to the widget base is needed to reach
  // the parent.
  EXPECT_EQ(dynamic_cast<TbaseAppBanner*>(b)->parentWidget(), f.pnlBannerArea);
}

// This builds an ordinary standard banner, so the two registered classes differ in name alone, and
// the replacement below can only come from comparing names.
IAppBannerIntf* MakeOtherBanner(QWidget* owner) { return new TAppStandardBanner(owner); }
const TBannerClass kOtherBanner{"TOtherBannerOfTheTests", &MakeOtherBanner};

TEST_F(MainFrameTest, BannerClassesChooseKeepAndReplaceTheBanner) {
  // Registrations last for the process: the case takes its class out again at its end (after
  // the window is gone), so a repeated run registers it anew.
  struct TUnregister {
    // Locals are destroyed in reverse order, so this object has to be declared before the window
    // to run after it. It removes the entry by its address, the same pointer that was registered.
    ~TUnregister() {
      auto& banners = GetAppContainer()->Banners;
      banners.erase(std::remove(banners.begin(), banners.end(), &kOtherBanner), banners.end());
    }
  } unregister;
  EXPECT_EQ(RegisterBannerClass(&kOtherBanner), 1);
  EXPECT_EQ(RegisterBannerClass(&kOtherBanner), 0);
  Tfrm_MainFrame f;
  IAppBannerIntf* standard = f.GetAppBanner("");
  EXPECT_EQ(f.GetAppBanner("tappstandardbanner"), standard);  // the same class in another case
  EXPECT_EQ(f.GetAppBanner("TNoSuchBanner"), standard);       // not registered: kept
  int replaced = 0;
  QObject::connect(dynamic_cast<TbaseAppBanner*>(standard), &QObject::destroyed, [&] { ++replaced; });
  IAppBannerIntf* other = f.GetAppBanner("TOtherBannerOfTheTests");
  // No events are processed between the request and this check, so the old banner is destroyed
  // within the call itself. The pointer to the standard banner must not be used from here on.
  EXPECT_EQ(replaced, 1);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(f.GetAppBanner("tOTHERbannerOfTheTests"), other);

  // The bounds export searches the banner's channel bar.
  TMenuBar* bar = other->GetNavigatorChannelBar();
  ASSERT_NE(bar, nullptr);
  // The item is added through the new banner, so finding it below shows that the bounds export
  // follows the replacement and not the banner it first had.
  TTvMenuItem* item = bar->Menus().Add();
  item->SetName("ZEVO-HOME");
  bar->Menus().Layout(win::Rect(0, 0, 300, 48));
  ASSERT_NE(BannerBars(), nullptr);
  const TBarItems items = BannerBars()->ChannelBarItems();
  ASSERT_EQ(items.items.size(), 1u);
  EXPECT_EQ(items.items[0].name, "ZEVO-HOME");
  win::TRect r;
  EXPECT_EQ(FindBarItemBounds(items, BannerBars()->ToolBarItems(), "zevo-home", r), 0);
}

TEST_F(MainFrameTest, UserAndTimePanel) {
  auto& hooks = MainFrameHooks();
  const auto saved = hooks.microPortalParam;
  std::string show = "0";
  // The lambda reads the local string by reference, so changing it later switches the setting
  // without installing the hook again. Other keys get their default.
  hooks.microPortalParam = [&](std::string_view key, std::string_view def) {
    return key == "ShowUserAndTime" ? show : std::string(def);
  };
  brantle::GetUserInfoVO().setStringParameter("GD_YHM_XM", "");
  {
    Tfrm_MainFrame f;
    // A fixed clock makes the label predictable. Years count from 1900 and months from 0, so 124
    // and 2 mean March 2024; the one-digit values show that the label pads with zeros.
    f.Now = [] {
      std::tm t{};
      t.tm_year = 124;
      t.tm_mon = 2;
      t.tm_mday = 15;
      t.tm_hour = 9;
      t.tm_min = 5;
      t.tm_sec = 7;
      return t;
    };
    f.ShowUserAndTime();
    // The window is never shown, so isVisible would be false for its children in any case;
    // isHidden reads the panel's own state instead.
    EXPECT_TRUE(f.pnlRightUser->isHidden());
    EXPECT_FALSE(f.tmrTime->isActive());
    show = "1";
    f.ShowUserAndTime();
    EXPECT_FALSE(f.pnlRightUser->isHidden());
    EXPECT_EQ(f.lblUsr->text().toStdString(), "欢迎您，主账户");
    EXPECT_EQ(f.lblCurTime->text().toStdString(), "2024年03月15日 09:05:07");
    EXPECT_TRUE(f.tmrTime->isActive());
  }
  // The hook refers to a local string, so it must not outlast this case. The inner block has
  // already destroyed the window and its clock timer by now.
  hooks.microPortalParam = saved;
}

TEST_F(MainFrameTest, WorkAreaButtons) {
  Tfrm_MainFrame f;
  // The window starts with the restore buttons hidden.
  EXPECT_TRUE(f.pngbtnPageReset->isHidden());
  EXPECT_TRUE(f.pngbtnStatusPageReset->isHidden());
  // In state 2 the maximise buttons are hidden and also moved out of sight to y = -20, while the
  // restore buttons appear at y = 9. State 1 swaps the two positions. Both pairs, on the
  // navigation bar and the status panel, change together.
  f.SetPageButtonsState(2);
  for (QPushButton* max : {f.pngbtnPageMax, f.pngbtnStatusPageMax}) {
    EXPECT_EQ(max->y(), -20);
    EXPECT_TRUE(max->isHidden());
  }
  for (QPushButton* reset : {f.pngbtnPageReset, f.pngbtnStatusPageReset}) {
    EXPECT_EQ(reset->y(), 9);
    EXPECT_FALSE(reset->isHidden());
  }
  EXPECT_EQ(f.fields.workAreaMode, 2);
  f.SetPageButtonsState(1);
  for (QPushButton* max : {f.pngbtnPageMax, f.pngbtnStatusPageMax}) EXPECT_EQ(max->y(), 9);
  for (QPushButton* reset : {f.pngbtnPageReset, f.pngbtnStatusPageReset}) EXPECT_EQ(reset->y(), -20);
  // The status panel's maximise button (tab mode) maximises the work area as the navigation
  // bar's does.
  f.pnl_MultTab->setEnabled(true);
  f.pngbtnStatusPageMax->click();
  EXPECT_EQ(f.fields.workAreaMode, 2);
  EXPECT_FALSE(f.pnlBannerArea->isVisibleTo(&f));
  f.pngbtnStatusPageReset->click();
  EXPECT_EQ(f.fields.workAreaMode, 1);
  f.SetPageButtonsState(7);  // only stored
  EXPECT_EQ(f.fields.workAreaMode, 7);
  // The button is still where state 1 put it: an unknown state is stored without moving anything.
  EXPECT_EQ(f.pngbtnPageMax->y(), 9);
  // Message 1329's handler: the work-area state.
  f.SetPageButtonsState(1);
  f.SetWorkAreaState("max");
  EXPECT_EQ(f.fields.workAreaMode, 2);
  EXPECT_FALSE(f.pnlBannerArea->isVisibleTo(&f));
  f.SetWorkAreaState("reset");
  EXPECT_EQ(f.fields.workAreaMode, 1);
  EXPECT_TRUE(f.pnlBannerArea->isVisibleTo(&f));
}

// The post-show step runs the deferred events once; an entry added later waits for the next run.
TEST_F(MainFrameTest, PostShowStepRunsTheDeferredEvents) {
  Tfrm_MainFrame f;
  std::vector<int> ran;
  // The queue is handed plain pointers to these values, so they have to stay alive until the
  // events have run.
  int one = 1, two = 2;
  const auto record = [&](void* data) { ran.push_back(*static_cast<int*>(data)); };
  f.TriggerEvents().Add(record, &one);
  f.TriggerEvents().Add(record, &two);
  EXPECT_EQ(f.fields.triggerEvents, &f.TriggerEvents());
  f.RunTriggerEvents();
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
  EXPECT_EQ(f.TriggerEvents().Count(), 0);
  f.TriggerEvents().Add(record, &one);
  f.RunTriggerEvents();
  // The single 1 added at the end shows that the first run emptied the queue; otherwise the
  // earlier entries would run a second time.
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 1}));
}

TEST_F(MainFrameTest, SafeExitEvent) {
  // The event is manual-reset and starts unsignalled. Holding it open under this name lets the
  // test see the signal from the closing code, and the zero timeouts only poll: nothing after
  // false, signalled after true.
  win::HANDLE watcher = win::CreateEvent(nullptr, true, false, "LQMH30_SafeExit");
  ASSERT_NE(watcher, nullptr);
  InvokeWLXAPIOnClose(false);
  EXPECT_EQ(win::WaitForSingleObject(watcher, 0), win::WAIT_TIMEOUT);
  InvokeWLXAPIOnClose(true);
  EXPECT_EQ(win::WaitForSingleObject(watcher, 0), win::WAIT_OBJECT_0);
  win::CloseHandle(watcher);
  EXPECT_FALSE(IsHelpAgentEnabled());
}

// The left menu's caption label as the container's services reach it.
TEST_F(MainFrameTest, MenuCaptionLabel) {
  Tfrm_MainFrame* f = CreateMainFrame();
  corvell::IMainFrameServices& services = *f;
  EXPECT_EQ(services.MenuCaption(), "xx 子系统");
  const int top = f->lblMenuCaption->y();
  services.SetMenuCaption("申报");
  services.SetMenuCaptionLeft(40);
  EXPECT_EQ(f->lblMenuCaption->text().toStdString(), "申报");
  EXPECT_EQ(services.MenuCaption(), "申报");
  EXPECT_EQ(f->lblMenuCaption->x(), 40);
  // Setting the left edge must leave the vertical position alone, so it is compared with the value
  // read before the move.
  EXPECT_EQ(f->lblMenuCaption->y(), top);
  delete f;
}

}  // namespace
}  // namespace corvell
