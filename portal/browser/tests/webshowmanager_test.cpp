// The web-show manager with the real controls, offscreen (no page engine is installed, so
// the browse controls keep their settings and show nothing).
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "baseforms/customdlg.h"
#include "baseforms/customform.h"
#include "brantle/frame.h"
#include "browser/browsermanager.h"
#include "browser/tavrinbrowse.h"
#include "browser/webshow.h"
#include "tempdir.h"
#include "win/paths.h"
#include "win/widgets.h"

namespace corvell {
namespace {

// Creates the one QApplication of the process on first use and leaves it alive for the tests that
// follow. QApplication keeps references to argc and argv, so both are static and outlive this
// call.
void EnsureApp() {
  static int argc = 1;
  static char name[] = "webshow_manager_tests";
  static char* argv[] = {name, nullptr};
  // Has to come before the constructor, which picks the platform plugin. A value already in the
  // environment wins, so the tests can also be run on a real display.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (!QApplication::instance()) new QApplication(argc, argv);
}

// Turns EnsureApp into a constructor, so that a fixture gets the application simply by holding a
// member of this type.
struct AppFirst {
  AppFirst() { EnsureApp(); }
};

// Each test starts from a manager without hooks and with its own installation folder.
class WebShowManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    win::SetInstallDir(dir_.path());
    // The manager is one object for the whole process, so hooks set by an earlier test would still
    // be in place.
    WebShowProcManager().SetHooks({});
  }
  // Hooks may capture a test's local variables by reference, so they must not stay for the next
  // test. The installation folder is reset here, before dir_ is destroyed with the fixture.
  void TearDown() override {
    WebShowProcManager().SetHooks({});
    brantle::SetDebug(false);
    win::SetInstallDir("");
  }
  TWebShowProcManager& M() { return WebShowProcManager(); }
  // Joins the text of every .log file below the installation folder. Directory iteration has no
  // fixed order, so callers should search for pieces of text and not rely on positions.
  std::string LogText() {
    std::string all;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir_.path()))
      if (e.path().extension() == ".log") {
        std::ifstream in(e.path());
        std::stringstream ss;
        ss << in.rdbuf();
        all += ss.str();
      }
    return all;
  }
  // Built with the fixture, before SetUp and the test body, because no QWidget may be created
  // without an application.
  AppFirst app_;
  platform_test::TempDir dir_;
};

// Closes the next modal dialog once it shows, recording it first.
struct ModalCloser {
  // A call with showmodal=1 returns only after its dialog has closed, so the test cannot inspect
  // the dialog after the call. This timer fires inside the dialog's own event loop instead; the
  // object must therefore exist before the call is made.
  explicit ModalCloser(std::function<void(TfrmWebShowDlg*)> inspect) : inspect_(std::move(inspect)) {
    timer_.setInterval(20);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      // The cast gives null when no modal widget is active or it is of another type; the timer
      // then tries again 20 ms later.
      auto* dlg = dynamic_cast<TfrmWebShowDlg*>(QApplication::activeModalWidget());
      if (!dlg || !dlg->isVisible()) return;
      // Stopped before inspecting, so the callback runs once even if the inspection lets events
      // through. A closer thus serves one dialog and ignores later ones.
      timer_.stop();
      seen = dlg;
      shown = true;
      inspect_(dlg);
      // Ends the modal loop, which lets the blocked ModuleWebShow call return to the test.
      dlg->close();
    });
    timer_.start();
  }
  QTimer timer_;
  std::function<void(TfrmWebShowDlg*)> inspect_;
  // Becomes null when the dialog is destroyed, which is how a test sees that it was freed.
  QPointer<TfrmWebShowDlg> seen;
  // Needed beside seen, which is null both when no dialog came up and when one was freed.
  bool shown = false;
};

TEST_F(WebShowManagerTest, OwnerRegistrySearchesNewestFirstAndForgetsFreedObjects) {
  auto* owner = new QWidget;
  auto* other = new QWidget;
  auto* a = new QWidget(owner);
  auto* b = new QWidget(owner);
  // Pairs may remain from elsewhere in the process, so the counts are compared with this starting
  // value and not with zero.
  const int before = M().OwnerPairCount();
  EXPECT_EQ(M().FindOwnerControl(owner), nullptr);
  M().RegisterOwnerControl(owner, a);
  M().RegisterOwnerControl(other, a);  // several pairs may name one control
  M().RegisterOwnerControl(owner, b);
  // The pairs stand as (owner,a), (other,a), (owner,b): for owner the newest is b, for other the
  // only one is a.
  EXPECT_EQ(M().FindOwnerControl(owner), b);
  EXPECT_EQ(M().FindOwnerControl(other), a);
  delete b;  // its free removes its pair: the older one answers again
  EXPECT_EQ(M().FindOwnerControl(owner), a);
  delete a;  // every pair naming it goes
  EXPECT_EQ(M().FindOwnerControl(owner), nullptr);
  EXPECT_EQ(M().FindOwnerControl(other), nullptr);
  EXPECT_EQ(M().OwnerPairCount(), before);

  // Made without a parent on purpose: c survives the deletion of owner below, so the pair can only
  // vanish because its owner ended.
  auto* c = new QWidget;
  M().RegisterOwnerControl(other, c);
  M().RegisterOwnerControl(owner, c);
  M().RemoveOwner(other);
  EXPECT_EQ(M().FindOwnerControl(other), nullptr);
  EXPECT_EQ(M().FindOwnerControl(owner), c);
  delete owner;  // an owner's end forgets its pairs too
  EXPECT_EQ(M().OwnerPairCount(), before);
  // Here the control is removed by call while both widgets still live, so no destructor is
  // involved in clearing the pair.
  M().RegisterOwnerControl(other, c);
  M().RemoveOwnerControl(c);
  EXPECT_EQ(M().OwnerPairCount(), before);
  delete c;
  delete other;
}

TEST_F(WebShowManagerTest, OwnerRegistryTakesCallsFromOtherThreads) {
  QWidget owner;
  // The widgets are created on the main thread, as Qt demands; the workers only pass their
  // pointers to the registry.
  std::vector<QWidget*> controls;
  for (int i = 0; i < 4; ++i) controls.push_back(new QWidget(&owner));
  const int before = M().OwnerPairCount();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      // Each thread removes the control it registered in the same round. All four share one owner,
      // so a lookup may meet another thread's control or none, and its result is not checked.
      for (int i = 0; i < 200; ++i) {
        M().RegisterOwnerControl(&owner, controls[t]);
        (void)M().FindOwnerControl(&owner);
        M().RemoveOwnerControl(controls[t]);
      }
    });
  // Joined before counting, and before owner and its child controls go out of scope.
  for (auto& th : threads) th.join();
  // 4 threads with 200 rounds make 800 registrations and as many removals, so nothing may be left
  // over.
  EXPECT_EQ(M().OwnerPairCount(), before);
}

TEST_F(WebShowManagerTest, WithoutControlTypeOrModalTheFormIsDocked) {
  QWidget parent;
  parent.resize(640, 480);
  // No ctrType and no showmodal: the call returns null and the form is reached through
  // LastWebForm.
  TTavrinBrowse* result = M().ModuleWebShow(&parent, "https://example.invalid/a", "f1,f2", 7,
                                            "FuncCode=3031;online=1;activeRef=1;ShowPageControl=0;OpenState=2");
  EXPECT_EQ(result, nullptr);
  TfrmWebShow* form = M().LastWebForm();
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->parentWidget(), &parent);
  EXPECT_FALSE(form->isWindow());
  ASSERT_NE(form->browser, nullptr);
  EXPECT_EQ(form->browser->parentWidget(), form);
  EXPECT_EQ(form->browser->Url, "https://example.invalid/a");
  EXPECT_EQ(form->browser->ModuleFuncs, "f1,f2");
  EXPECT_EQ(form->browser->ModuleHandle, 7u);
  EXPECT_FALSE(form->browser->IsLocal);
  EXPECT_FALSE(form->browser->IsIE);
  // The parameter and the field have opposite senses: ShowPageControl=0 becomes HidePageControl
  // true.
  EXPECT_TRUE(form->browser->HidePageControl);
  EXPECT_EQ(form->browser->OpenState, 2);
  EXPECT_NE(form->browser->Browser(), nullptr);  // opened

  // Refreshing reloads the last form's control.
  const int refreshes = form->browser->RefreshCount();
  M().ModuleWebRefresh();
  EXPECT_EQ(form->browser->RefreshCount(), refreshes + 1);
  ModuleWebReLoadProc(0);  // through the service only when the manager is the service
  M().ModuleWebActive();

  // The parent would free the form anyway; deleting it early shows that the manager's pointer is
  // cleared. The refresh after it has no form to act on and must cope with that.
  delete form;  // the manager forgets it
  EXPECT_EQ(M().LastWebForm(), nullptr);
  M().ModuleWebRefresh();
}

TEST_F(WebShowManagerTest, ControlTypeOneKeepsOneBrowseControlPerParent) {
  QWidget parent;
  parent.resize(400, 300);
  QWidget sibling;
  TTavrinBrowse* first = M().ModuleWebShow(&parent, "https://example.invalid/1", "", 0,
                                           "ctrType=1;ShowToolBar=1;syncFuncs=s1");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->parentWidget(), &parent);
  // The test never showed the parent itself; the call did.
  EXPECT_TRUE(parent.isVisible());
  EXPECT_TRUE(first->isVisible());
  EXPECT_EQ(first->geometry(), parent.rect());
  EXPECT_EQ(first->Url, "https://example.invalid/1");
  EXPECT_TRUE(first->IsLocal);
  EXPECT_TRUE(first->ShowToolBar);
  EXPECT_EQ(first->SyncFuncs, "s1");
  EXPECT_EQ(M().FindOwnerControl(&parent), first);

  TTavrinBrowse* again = M().ModuleWebShow(&parent, "https://example.invalid/2", "", 0, "ctrType=1");
  EXPECT_EQ(again, first);
  EXPECT_EQ(again->Url, "https://example.invalid/2");
  // The reused control does not keep earlier settings: ShowToolBar=1 came with the first call, is
  // absent from the second, and falls back to false.
  EXPECT_FALSE(again->ShowToolBar);

  // Taken before the next call, because that call frees the control and first then dangles.
  // Comparing addresses would prove little, as a new object may be given the old one's memory.
  QPointer<TTavrinBrowse> old(first);
  TTavrinBrowse* fresh = M().ModuleWebShow(&parent, "https://example.invalid/3", "", 0, "ctrType=1;NeedClear=1");
  ASSERT_NE(fresh, nullptr);
  EXPECT_TRUE(old.isNull());  // the old control was freed
  EXPECT_EQ(M().FindOwnerControl(&parent), fresh);
  EXPECT_EQ(fresh->Url, "https://example.invalid/3");

  parent.resize(500, 350);
  // Lets pending resize work run before the geometry is compared.
  QApplication::processEvents();
  EXPECT_EQ(fresh->geometry(), parent.rect());

  // Without a parent no control or page list is made (it would be a window of its own).
  const int pairs = M().OwnerPairCount();
  TBrowserManager* pagesBefore = M().IEPageManager();
  EXPECT_EQ(M().ModuleWebShow(nullptr, "https://example.invalid/5", "", 0, "ctrType=1"), nullptr);
  EXPECT_EQ(M().ModuleWebShow(nullptr, "https://example.invalid/5", "", 0, "ctrType=1;openMode=ie"), nullptr);
  EXPECT_EQ(M().OwnerPairCount(), pairs);
  EXPECT_EQ(M().IEPageManager(), pagesBefore);

  // Another parent gets its own control.
  TTavrinBrowse* elsewhere = M().ModuleWebShow(&sibling, "https://example.invalid/4", "", 0, "ctrType=1");
  EXPECT_NE(elsewhere, fresh);
  EXPECT_EQ(elsewhere->parentWidget(), &sibling);
}

TEST_F(WebShowManagerTest, ControlTypeOneWithIEModeOpensAnIEPage) {
  QWidget parent;
  // openMode=ie takes precedence over the browse control that ctrType=1 gives otherwise, hence the
  // null result and the page list.
  TTavrinBrowse* r = M().ModuleWebShow(&parent, "https://example.invalid/ie", "", 0,
                                       "ctrType=1;openMode=ie;MuliTab=1;ShowToolBar=1;modalCaption=Page");
  EXPECT_EQ(r, nullptr);
  TBrowserManager* pages = M().IEPageManager();
  ASSERT_NE(pages, nullptr);
  EXPECT_EQ(pages->Parent(), &parent);
  EXPECT_TRUE(pages->UseTabs());
  EXPECT_TRUE(pages->ShowStatusLine());
  ASSERT_EQ(pages->PageCount(), 1);
  EXPECT_EQ(pages->Page(0)->Params(), "ctrType=1;openMode=ie;MuliTab=1;ShowToolBar=1;modalCaption=Page");
  EXPECT_EQ(pages->Page(0)->InitUrl(), "https://example.invalid/ie");  // an address stays an address
  EXPECT_EQ(M().FindOwnerControl(&parent), nullptr);  // pages are not browse controls

  // A local file name is opened by its full path; the previous page list goes.
  { std::ofstream(dir_ / "page.html") << "<html></html>"; }
  M().ModuleWebShow(&parent, "page.html", "", 0, "ctrType=1;openMode=ie");
  ASSERT_NE(M().IEPageManager(), nullptr);
  EXPECT_NE(M().IEPageManager(), pages);
  EXPECT_FALSE(M().IEPageManager()->UseTabs());
  ASSERT_EQ(M().IEPageManager()->PageCount(), 1);
  // The bare name was resolved against the installation folder, which SetUp pointed at dir_ and
  // where the file was just written.
  EXPECT_EQ(M().IEPageManager()->Page(0)->InitUrl(), dir_ / "page.html");
  // An empty address opens no page.
  M().ModuleWebShow(&parent, "", "", 0, "ctrType=1;openMode=ie");
  // The list itself is still there and can be asked; it merely holds no page.
  EXPECT_EQ(M().IEPageManager()->PageCount(), 0);
}

TEST_F(WebShowManagerTest, ModalDialogTakesItsSizeTitleAndIsFreedWhenClosed) {
  struct Case {
    const char* params;
    QSize size;
  } cases[] = {
      {"showmodal=1", QSize(800, 600)},
      {"showmodal=1;modalSize=1024,768", QSize(1024, 768)},
  };
  // Without modalSize the dialog is 800 by 600; "1024,768" is read as width, then height.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.params);
    QSize seenSize;
    ModalCloser closer([&](TfrmWebShowDlg* d) {
      // Copied while the dialog exists, since it is gone by the time the size is compared.
      seenSize = d->size();
      EXPECT_EQ(M().LastWebDialog(), d);
      // A failing ASSERT leaves only this lambda, so the closer still closes the dialog and the
      // test does not hang in the modal loop.
      ASSERT_NE(d->browser, nullptr);
      EXPECT_EQ(d->browser->parentWidget(), d->pnl_client);
      EXPECT_TRUE(d->browser->ShowModal);
      EXPECT_TRUE(d->browser->HidePageControl);  // keeps its default
      EXPECT_EQ(d->browser->Url, "https://example.invalid/dlg");
    });
    EXPECT_EQ(M().ModuleWebShow(nullptr, "https://example.invalid/dlg", "", 0, c.params), nullptr);
    // Checked first: if no dialog had come up, seen would be null as well and the check for its
    // release would pass for nothing.
    ASSERT_TRUE(closer.shown) << "no dialog was shown";
    EXPECT_EQ(seenSize, c.size);
    EXPECT_TRUE(closer.seen.isNull());  // freed after it closed
    EXPECT_EQ(M().LastWebDialog(), nullptr);
  }
}

TEST_F(WebShowManagerTest, ModalDialogTitleBarIconMaxButtonAndColour) {
  // Stays at -1 when the callback never runs, which the ASSERT_GE after the call catches.
  int iconX = -1;
  ModalCloser withIcon([&](TfrmWebShowDlg* d) {
    EXPECT_TRUE(d->btn_SysTitile->isVisible());
    EXPECT_FALSE(d->sbtn_Max->isVisible());
    iconX = d->btn_SysTitile->x();
  });
  // With only showmodal given, the icon is shown and the maximize button is not; this also yields
  // the icon position the next dialog is measured against.
  M().ModuleWebShow(nullptr, "u", "", 0, "showmodal=1");
  ASSERT_GE(iconX, 0);

  bool checked = false;
  ModalCloser closer([&](TfrmWebShowDlg* d) {
    checked = true;
    EXPECT_EQ(d->lblSysTitle->text().toStdString(), "Title");
    EXPECT_TRUE(d->pnl_Titile->isVisible());
    EXPECT_FALSE(d->btn_SysTitile->isVisible());
    EXPECT_EQ(d->lblSysTitle->x(), iconX);  // the title takes the icon's place
    EXPECT_TRUE(d->sbtn_Max->isVisible());
    // The colour name clRed has to reach the style sheet as its red, green and blue values.
    EXPECT_NE(d->pnlBody->styleSheet().indexOf("rgb(255,0,0)"), -1);
  });
  // An empty showcaption keeps the title bar, as the callback checks; the value 0 in the last call
  // hides it.
  M().ModuleWebShow(nullptr, "u", "", 0, "showmodal=1;modalCaption=Title;showIcon=0;ShowMaxBtn=1;bordercolor=clRed;showcaption=");
  EXPECT_TRUE(checked);

  bool hidden = false;
  ModalCloser closer2([&](TfrmWebShowDlg* d) {
    // In a hidden title bar isVisible() is false for its children whatever their own state.
    // isVisibleTo(pnl_Titile) asks as if the bar were shown, so it tells that the icon itself was
    // not hidden.
    hidden = !d->pnl_Titile->isVisible() && d->btn_SysTitile->isVisibleTo(d->pnl_Titile) && !d->sbtn_Max->isVisibleTo(d);
  });
  M().ModuleWebShow(nullptr, "u", "", 0, "showmodal=1;showcaption=0");
  EXPECT_TRUE(hidden);
}

TEST_F(WebShowManagerTest, AttachOnlyForALiveHostAndTheViewFormOrBrowserPanel) {
  QWidget panel, frmView, other, host;
  std::vector<std::string> calls;
  TWebShowHooks hooks;
  hooks.browserPanel = [&] { return &panel; };
  hooks.frmView = [&] { return &frmView; };
  hooks.attach = [&](win::HWND page, win::HWND hostWindow, std::intptr_t app) {
    // The page handle is recorded only as zero or not, as its value is not predictable; host and
    // application handles are written out.
    calls.push_back(std::to_string(page != 0 ? 1 : 0) + " " + std::to_string(hostWindow) + " " + std::to_string(app));
    return true;
  };
  M().SetHooks(hooks);
  // Asking for the handle gives host a window that counts as alive, which the attach conditions
  // depend on.
  const win::HWND live = win::HandleOf(&host);
  ASSERT_TRUE(win::IsWindow(live));
  const std::string liveText = std::to_string(live);

  M().ModuleWebShow(&panel, "u", "", 0, "ctrType=1;hosthandle=987654321;apphandle=5");  // dead host
  EXPECT_TRUE(calls.empty());
  M().ModuleWebShow(&other, "u", "", 0, "ctrType=1;hosthandle=" + liveText);  // other parent
  EXPECT_TRUE(calls.empty());
  M().ModuleWebShow(&panel, "u", "", 0, "ctrType=1;hosthandle=" + liveText + ";apphandle=5");
  // The parent is the view form this time, and without apphandle the hook receives 0.
  M().ModuleWebShow(&frmView, "u", "", 0, "ctrType=1;hosthandle=" + liveText);
  M().ModuleWebShow(&panel, "https://example.invalid/", "", 0, "ctrType=1;openMode=ie;hosthandle=" + liveText);
  M().ModuleWebShow(&panel, "u", "", 0, "ctrType=1");  // no host
  // Six calls leave three entries. The dead host, the foreign parent and the call without a host
  // attach nothing, and only the page opened with openMode=ie passes a page handle other than
  // zero.
  EXPECT_EQ(calls, (std::vector<std::string>{"0 " + liveText + " 5", "0 " + liveText + " 0",
                                             "1 " + liveText + " 0"}));
}

TEST_F(WebShowManagerTest, ParamLineMasksCookies) {
  // Switched on before the calls whose parameter lines are read back; TearDown switches it off
  // again.
  brantle::SetDebug(true);
  QWidget parent;
  M().ModuleWebShow(&parent, "u", "", 0, "ctrType=1;cookies=sid=abc123");
  // The cookie value runs to the next plain semicolon, so the mask must cover all of it and leave
  // x=1 readable.
  M().ModuleWebShow(&parent, "u", "", 0, "ctrType=1;cookies=sid&eq%1&lim%uid&eq%7;x=1");
  const std::string log = LogText();
  EXPECT_NE(log.find("Param:ctrType=1;cookies=***"), std::string::npos) << log;
  EXPECT_NE(log.find("cookies=***;x=1"), std::string::npos) << log;
  // Searched in the whole log, not just in the parameter line, so a cookie value written anywhere
  // else fails the test too.
  EXPECT_EQ(log.find("abc123"), std::string::npos);
  EXPECT_EQ(log.find("uid"), std::string::npos);
}

TEST_F(WebShowManagerTest, ExportsReachTheManager) {
  // Makes the manager the default service, so the exports that go through the service end up at
  // the same object as M().
  InstallWebShowManager({});
  EXPECT_EQ(WebShowService().get(), &M());
  QWidget parent;
  const win::HWND h = win::HandleOf(&parent);
  IBrowseControl* control = ModuleWebShowProcEx(h, "https://example.invalid/x", "fa", nullptr, nullptr, "ctrType=1");
  ASSERT_NE(control, nullptr);
  // The registry's result is cast down to TTavrinBrowse and then to the interface, because the
  // interface part of an object may have another address than its widget part.
  EXPECT_EQ(control, static_cast<IBrowseControl*>(dynamic_cast<TTavrinBrowse*>(M().FindOwnerControl(&parent))));
  EXPECT_EQ(control->GetUrl(), "https://example.invalid/x");
  EXPECT_EQ(control->GetModuleFuncs(), "fa");
  EXPECT_EQ(ModuleWebShowProcEx(h, "u", nullptr, nullptr, nullptr, "ctrType=1;openMode=ie"), nullptr);
  EXPECT_EQ(ModuleWebShowProcEx(0, nullptr, nullptr, nullptr, nullptr, nullptr), nullptr);  // no parent: no form
  // The landed export goes through the service, which is the manager.
  ModuleWebShowProc(h, "https://example.invalid/y", "", nullptr, "ctrType=1");
  // The pointer from the first call still serves: ctrType=1 reuses the parent's control, and the
  // openMode=ie call in between did not replace it.
  EXPECT_EQ(control->GetUrl(), "https://example.invalid/y");
  // Reloading through the service refreshes the last form's control.
  ModuleWebShowProc(h, "https://example.invalid/z", "", nullptr, "");
  // Without ctrType the call made a docked form, and this is what a reload refreshes.
  ASSERT_NE(M().LastWebForm(), nullptr);
  const int refreshes = M().LastWebForm()->browser->RefreshCount();
  ModuleWebReLoadProc(0);
  EXPECT_EQ(M().LastWebForm()->browser->RefreshCount(), refreshes + 1);
  // Takes the manager out of the default slot again, so later tests do not reach it through the
  // exports.
  SetDefaultWebShowService(nullptr);
}

}  // namespace
}  // namespace corvell
