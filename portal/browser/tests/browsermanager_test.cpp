// The page lists over the page control: tabs, captions, the status line, script injection
// and closing. The page control here has no view factory: the tests raise its events.
#include "browser/browsermanager.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTabBar>
#include <QTabWidget>
#include <QWidget>

#include <functional>
#include <string>

#include "brantle/paramstr.h"
#include "browser/vuskbrowser.h"

namespace corvell {
namespace {

// Creates the application once for the whole test process and never deletes it. Without a platform
// chosen in the environment it uses "offscreen", so no display is needed.
void EnsureApp() {
  // Static because QApplication keeps references to argc and argv for as long as it lives.
  static int argc = 1;
  static char name[] = "browsermanager_tests";
  static char* argv[] = {name, nullptr};
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (!QApplication::instance()) new QApplication(argc, argv);
}

// Serves events until the condition holds (at most 20 s).
bool WaitFor(const std::function<bool()>& done) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > 20000) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  return true;
}

std::string TabText(const TBrowserManager& m, int index) { return m.TabControl()->tabText(index).toStdString(); }

// A base class is constructed before the members of the derived class, so the application exists
// by the time parent_ is built; a QWidget cannot be created without one.
struct AppFirst {
  AppFirst() { EnsureApp(); }
};

class BrowserManagerTest : public ::testing::Test, private AppFirst {
 protected:
  BrowserManagerTest() {
    parent_.resize(800, 600);
    // Shown so that the later checks of isVisible can tell a parent hidden by the manager from one
    // that was never visible.
    parent_.show();
  }
  QWidget parent_;
};

TEST_F(BrowserManagerTest, EveryOpenMakesANewActiveTab) {
  TBrowserManager m(&parent_, true, true);
  ASSERT_NE(m.TabControl(), nullptr);
  EXPECT_EQ(m.TabControl()->geometry(), parent_.rect());
  EXPECT_TRUE(m.TabControl()->tabsClosable());
  // The blanks around the address are there to be trimmed: the browser's Url below has none. The
  // second page uses the same address and must still become a page of its own.
  TBrowserPage* a = m.OpenPage(" https://a.invalid/ ", "甲", false, "");
  TBrowserPage* b = m.OpenPage("https://a.invalid/", "", true, "x=1");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(m.PageCount(), 2);
  EXPECT_EQ(m.ActivePage(), b);
  EXPECT_EQ(m.IndexOfPage(a), 0);
  EXPECT_EQ(m.IndexOfPage(b), 1);
  EXPECT_EQ(m.IndexOfPage(nullptr), -1);
  EXPECT_EQ(a->Browser()->Url(), "https://a.invalid/");
  EXPECT_EQ(a->Browser()->BrowserPage, a);
  // Reuse only names the initial address.
  EXPECT_EQ(a->InitUrl(), "about:blank");
  // The two pages differ in the third argument of OpenPage: with true the initial address is the
  // one asked for, with false it stays "about:blank".
  EXPECT_EQ(b->InitUrl(), "https://a.invalid/");
  EXPECT_EQ(b->Params(), "x=1");
  // An address of blanks only is refused with null, and the page count stays at two.
  EXPECT_EQ(m.OpenPage("  ", "空", true, ""), nullptr);
  EXPECT_EQ(m.PageCount(), 2);
  // The status lines show, 24 pixels high.
  EXPECT_FALSE(a->StatusLine()->isHidden());
  EXPECT_EQ(a->StatusLine()->height(), 24);
}

TEST_F(BrowserManagerTest, CaptionsFollowThePageAndAreCut) {
  TBrowserManager m(&parent_, true, true);
  TBrowserPage* p = m.OpenPage("about:blank", "", false, "");
  EXPECT_EQ(TabText(m, 0), "空白页");
  // Twenty-five Han characters show in the tab as the first ten plus "...", while Caption() keeps
  // the full text; twenty ASCII letters are shown whole.
  std::string han25;
  for (int i = 0; i < 25; ++i) han25 += "汉";
  p->SetCaption(han25);
  EXPECT_EQ(p->Caption(), han25);
  EXPECT_EQ(TabText(m, 0), "汉汉汉汉汉汉汉汉汉汉...");
  p->SetCaption("abcdefghijklmnopqrst");
  EXPECT_EQ(TabText(m, 0), "abcdefghijklmnopqrst");
  // Before navigate the caption is the address; the title replaces it.
  TVuskBrowser* b = p->Browser();
  // No caption has been set from a title for this address yet, so the tab shows the address until
  // TitleChanged arrives.
  ASSERT_TRUE(b->FollowLink("https://b.invalid/x"));
  EXPECT_EQ(p->CurrentUrl(), "https://b.invalid/x");
  EXPECT_EQ(TabText(m, 0), "https://b.invalid/x");
  b->TitleChanged("页面标题");
  EXPECT_EQ(TabText(m, 0), "页面标题");
  // Loading shows its progress; the end of the load clears it.
  b->Navigate("https://b.invalid/y");
  b->ProgressChanged(42);
  EXPECT_EQ(p->StatusLine()->text().toStdString(), "正在加载页面[42%]，请稍候......");
  b->DocumentLoaded("https://b.invalid/y");
  EXPECT_TRUE(p->StatusLine()->text().isEmpty());
  b->CommandStateChanged(true, false);
  EXPECT_TRUE(p->CanGoBack());
  EXPECT_FALSE(p->CanGoForward());
}

TEST_F(BrowserManagerTest, TheScriptRunsOnceAfterTheFirstLoadAndOnlyInJavaScript) {
  // Pairs a parameter string with the number of scripts expected to run. The first case names no
  // language and still runs, so JavaScript is the default; the second has a script in another
  // language; the last two have no script.
  struct Case {
    std::string params;
    std::size_t runs;
  } cases[] = {
      {brantle::SetParamValue("", "Script", "a();\\nb();"), 1},
      {brantle::SetParamValue("language=other", "Script", "a();"), 0},
      {"language=JavaScript", 0},
      {"", 0},
  };
  for (const Case& c : cases) {
    TBrowserManager m(&parent_, false, true);
    TBrowserPage* p = m.OpenPage("https://s.invalid/", "", false, c.params);
    TVuskBrowser* b = p->Browser();
    b->DocumentLoaded("https://s.invalid/");
    // A second finished load on the same page must not run the script again, so the expected count
    // stays at one.
    b->DocumentLoaded("https://s.invalid/2");
    ASSERT_EQ(b->Scripts().size(), c.runs) << c.params;
    if (c.runs) {
      // The parameter held a backslash followed by "n" as two characters; the script that runs has
      // a real line break there.
      EXPECT_EQ(b->Scripts()[0].Text, "a();\nb();");
      EXPECT_EQ(b->Scripts()[0].Language, "JavaScript");
    }
    // The flag follows the presence of parameters, not a script having run: "language=JavaScript"
    // alone sets it with zero scripts.
    EXPECT_EQ(p->ScriptInjected(), !c.params.empty()) << c.params;
    EXPECT_TRUE(p->StatusLine()->isHidden());
  }
}

TEST_F(BrowserManagerTest, ClosingTheLastTabHidesTheParent) {
  TBrowserManager m(&parent_, true, true);
  m.OpenPage("https://1.invalid/", "1", false, "");
  m.OpenPage("https://2.invalid/", "2", false, "");
  m.OpenPage("https://3.invalid/", "3", false, "");
  // The close button of a tab closes that tab; the previous one becomes active.
  emit m.TabControl()->tabCloseRequested(1);
  ASSERT_EQ(m.PageCount(), 2);
  // Closing index 1 of three moves the third page down to index 1, and index 0 becomes active.
  EXPECT_EQ(m.Page(1)->CurrentUrl(), "https://3.invalid/");
  EXPECT_EQ(m.ActivePage(), m.Page(0));
  EXPECT_TRUE(parent_.isVisible());
  // A double click on a tab closes it as well; one page is left, so the parent stays visible.
  emit m.TabControl()->tabBarDoubleClicked(1);
  ASSERT_EQ(m.PageCount(), 1);
  EXPECT_TRUE(parent_.isVisible());
  m.CloseActivePage();
  EXPECT_EQ(m.PageCount(), 0);
  EXPECT_FALSE(parent_.isVisible());
  m.CloseActivePage();  // nothing left
  // An index beyond the end is ignored, as is -1 in the next test.
  m.ClosePage(5);
  EXPECT_EQ(m.ActivePage(), nullptr);
}

TEST_F(BrowserManagerTest, PagesGoByIndexObjectAndFrom) {
  TBrowserManager m(&parent_, true, true);
  // The address carries the original index, so the surviving pages can be told apart after others
  // are removed.
  for (int i = 0; i < 4; ++i) m.OpenPage("https://" + std::to_string(i) + ".invalid/", "", false, "");
  TBrowserPage* second = m.Page(1);
  m.ClosePageObj(second);
  EXPECT_EQ(m.PageCount(), 3);
  // The closed page's pointer serves only as a lookup key here; the test does not dereference it.
  EXPECT_EQ(m.IndexOfPage(second), -1);
  m.ClosePageObj(nullptr);
  m.ClosePage(-1);
  EXPECT_EQ(m.PageCount(), 3);
  // Removes index 1 and everything after it: of the remaining pages 0, 2 and 3 only page 0 is
  // left, and the tab count must agree.
  m.DeletePagesFrom(1);
  ASSERT_EQ(m.PageCount(), 1);
  EXPECT_EQ(m.Page(0)->CurrentUrl(), "https://0.invalid/");
  EXPECT_EQ(m.TabControl()->count(), 1);
  m.DeletePagesFrom(0);
  EXPECT_EQ(m.PageCount(), 0);
  EXPECT_EQ(m.TabControl()->count(), 0);
}

TEST_F(BrowserManagerTest, APageClosesItsWindowAndNewWindowsBecomePages) {
  TBrowserManager m(&parent_, true, true);
  TBrowserPage* p = m.OpenPage("https://w.invalid/", "", false, "");
  // A new window of the page opens as a new page.
  EXPECT_TRUE(p->Browser()->NewWindowRequested("https://w.invalid/new"));
  ASSERT_EQ(m.PageCount(), 2);
  EXPECT_EQ(m.Page(1)->CurrentUrl(), "https://w.invalid/new");
  EXPECT_EQ(m.ActivePage(), m.Page(1));
  // The page's window.close() closes its page through the manager, after the call.
  EXPECT_FALSE(m.Page(1)->Browser()->CloseRequested());
  // Still two, because the close is deferred until events are served; the page's browser is thus
  // not destroyed inside its own call.
  EXPECT_EQ(m.PageCount(), 2);
  ASSERT_TRUE(WaitFor([&] { return m.PageCount() == 1; }));
  EXPECT_EQ(m.Page(0), p);
}

TEST_F(BrowserManagerTest, WithoutTabsThePagesFillTheParent) {
  TBrowserManager m(&parent_, false, false);
  EXPECT_EQ(m.TabControl(), nullptr);
  TBrowserPage* p = m.OpenPage("https://n.invalid/", "标题", false, brantle::SetParamValue("", "Script", "x();"));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->TabSheet(), nullptr);
  // Without a tab sheet the browser sits in a holder widget placed directly in the parent, and
  // that holder has to follow the parent's size.
  QWidget* holder = p->Browser()->parentWidget();
  EXPECT_EQ(holder->parentWidget(), &parent_);
  EXPECT_EQ(holder->geometry(), parent_.rect());
  parent_.resize(640, 480);
  EXPECT_EQ(holder->geometry(), parent_.rect());
  EXPECT_TRUE(p->StatusLine()->isHidden());
  EXPECT_EQ(m.ActivePage(), p);
  p->Browser()->DocumentLoaded("https://n.invalid/");
  EXPECT_EQ(p->Browser()->Scripts().size(), 1u);
  // Closing the active page is a tab action.
  m.CloseActivePage();
  // Without tabs CloseActivePage changes nothing, although ActivePage() does return the page.
  EXPECT_EQ(m.PageCount(), 1);
  EXPECT_TRUE(parent_.isVisible());
}

TEST_F(BrowserManagerTest, FreeingTheManagerFreesItsPagesAndSurvivesItsParent) {
  // On the heap so that the test can delete it while a manager still refers to it.
  auto* parent = new QWidget;
  QPointer<QWidget> holder;
  {
    TBrowserManager m(parent, true, true);
    holder = m.OpenPage("https://f.invalid/", "", false, "")->Browser()->parentWidget();
  }
  // The guarded pointer shows that the holder went with the manager, although the parent widget is
  // still alive.
  EXPECT_TRUE(holder.isNull());
  EXPECT_TRUE(parent->findChildren<QTabWidget*>().isEmpty());
  TBrowserManager late(parent, true, true);
  late.OpenPage("https://f.invalid/", "", false, "");
  // The reverse order: the parent takes its child widgets with it, so the manager must drop its
  // tab control and still be able to delete pages, and to be destroyed itself at the end of the
  // test.
  delete parent;
  EXPECT_EQ(late.TabControl(), nullptr);
  late.DeletePagesFrom(0);
  EXPECT_EQ(late.PageCount(), 0);
}

}  // namespace
}  // namespace corvell
