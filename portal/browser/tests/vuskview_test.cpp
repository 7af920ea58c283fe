// The page control and the page lists over views from a view factory: a fake view that
// records what it was asked and reports what a test tells it (no web engine).
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QTabWidget>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "brantle/paramstr.h"
#include "browser/browsermanager.h"
#include "browser/tavrinbrowse.h"
#include "browser/vuskbrowser.h"
#include "browser/webviewfactory.h"

namespace corvell {
namespace {

void EnsureApp() {
  static int argc = 1;
  static char name[] = "browsermanager_tests";
  static char* argv[] = {name, nullptr};
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (!QApplication::instance()) new QApplication(argc, argv);
}

class FakeView final : public QWidget, public IWebView {
 public:
  explicit FakeView(QWidget* parent) : QWidget(parent) {}
  QWidget* Widget() override { return this; }
  void SetEvents(TWebViewEvents events) override { e = std::move(events); }
  void Load(const std::string& url) override {
    calls.push_back("load " + url);
    // As the engine does: the navigation is announced, then it starts.
    bool cancel = false;
    if (e.OnBeforeNavigate) e.OnBeforeNavigate(url, cancel);
    if (cancel) return;
    url_ = url;
    loading = true;
    if (e.OnLoadStarted) e.OnLoadStarted();
  }
  void SetHtml(const std::string& html, const std::string& baseUrl) override {
    calls.push_back("html " + html + " " + baseUrl);
  }
  void Back() override { calls.push_back("back"); }
  void Forward() override { calls.push_back("forward"); }
  void Reload() override { calls.push_back("reload"); }
  void Stop() override {
    calls.push_back("stop");
    loading = false;
  }
  bool CanGoBack() const override { return false; }
  bool CanGoForward() const override { return false; }
  std::string Url() const override { return url_; }
  std::string Title() const override { return title_; }
  bool IsLoading() const override { return loading; }
  void RunJavaScript(const std::string& code, std::function<void(const std::string&)>) override {
    scripts.push_back(code);
  }

  // ---- what a test tells the view ----
  // A link of the page: announced, then loaded; false when the handler cancelled.
  bool Link(const std::string& url) {
    bool cancel = false;
    if (e.OnBeforeNavigate) e.OnBeforeNavigate(url, cancel);
    if (cancel) return false;
    url_ = url;
    loading = true;
    if (e.OnLoadStarted) e.OnLoadStarted();
    return true;
  }
  void Finish(const std::string& title) {
    title_ = title;
    if (e.OnLoadProgress) e.OnLoadProgress(100);
    if (e.OnTitleChanged) e.OnTitleChanged(title);
    loading = false;
    if (e.OnLoadFinished) e.OnLoadFinished(true);
    if (e.OnHistoryChanged) e.OnHistoryChanged(true, false);
  }

  TWebViewEvents e;
  std::vector<std::string> calls;
  std::vector<std::string> scripts;
  bool loading = false;

 private:
  std::string url_;
  std::string title_;
};

class FakeFactory final : public IWebViewFactory {
 public:
  IWebView* CreateView(QWidget* parent) override {
    auto* v = new FakeView(parent);
    views.push_back(v);
    return v;
  }
  std::unique_ptr<TTavrinBrowserBase> CreateLocalEngine(TTavrinBrowse&) override { return nullptr; }
  std::unique_ptr<TTavrinBrowserBase> CreateOnlineEngine(TTavrinBrowse&, int) override { return nullptr; }
  std::uint64_t HandleOf(QWidget*) override { return 0; }
  std::string ExternalNames() override { return {}; }
  std::vector<QPointer<FakeView>> views;
};

FakeView* ViewOf(TVuskBrowser* b) { return static_cast<FakeView*>(b->View()); }

bool WaitFor(const std::function<bool()>& done) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > 20000) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  return true;
}

struct AppFirst {
  AppFirst() { EnsureApp(); }
};

class ViewFactoryTest : public ::testing::Test, private AppFirst {
 protected:
  ViewFactoryTest() {
    SetWebViewFactory(&factory_);
    parent_.resize(800, 600);
    parent_.show();
  }
  ~ViewFactoryTest() override { SetWebViewFactory(nullptr); }
  FakeFactory factory_;
  QWidget parent_;
};

TEST_F(ViewFactoryTest, ThePageControlDrivesItsView) {
  TVuskBrowser b(&parent_);
  FakeView* v = ViewOf(&b);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->parentWidget(), &b);
  std::vector<std::string> events;
  b.OnBeforeNavigate = [&](const std::string& url, bool& cancel) {
    events.push_back("before " + url);
    cancel = url.find("cancel") != std::string::npos;
  };
  b.OnDocumentComplete = [&](const std::string& url) { events.push_back("doc " + url); };
  b.OnTitleChange = [&](const std::string& t) { events.push_back("title " + t); };
  // Its own navigation asks the handler once, though the view announces it too.
  EXPECT_TRUE(b.Navigate("https://a.invalid/"));
  EXPECT_FALSE(b.Navigate("https://a.invalid/cancel"));
  EXPECT_TRUE(b.Busy());
  EXPECT_FALSE(b.ExecScript("x();", "JavaScript"));  // no document yet
  v->Finish("T");
  EXPECT_FALSE(b.Busy());
  EXPECT_EQ(b.Title(), "T");
  EXPECT_TRUE(b.CanGoBack());
  // A link of the page reaches the handler, which may cancel it.
  EXPECT_TRUE(v->Link("https://a.invalid/next"));
  EXPECT_FALSE(v->Link("https://a.invalid/cancel2"));
  EXPECT_EQ(events, (std::vector<std::string>{"before https://a.invalid/", "before https://a.invalid/cancel",
                                              "title T", "doc https://a.invalid/", "before https://a.invalid/next",
                                              "before https://a.invalid/cancel2"}));
  EXPECT_EQ(v->calls, (std::vector<std::string>{"load https://a.invalid/"}));
  // Scripts run in JavaScript only.
  EXPECT_TRUE(b.ExecScript("x();", "javascript"));
  EXPECT_FALSE(b.ExecScript("y()", "VBScript"));
  EXPECT_EQ(v->scripts, (std::vector<std::string>{"x();"}));
  b.Stop();
  b.Refresh();
  b.GoBack();
  b.GoForward();
  b.LoadHtml("<p>x</p>");
  EXPECT_EQ(v->calls, (std::vector<std::string>{"load https://a.invalid/", "stop", "reload", "back", "forward",
                                                "html <p>x</p> about:blank"}));
  b.SetBodyBorderStyle("none");
  ASSERT_EQ(v->scripts.size(), 2u);
  EXPECT_EQ(v->scripts[1], "if (document.body) document.body.style.border = 'none';");
}

TEST_F(ViewFactoryTest, NewWindowsAndCloseRequestsOfTheView) {
  TVuskBrowser b(&parent_);
  b.show();
  FakeView* v = ViewOf(&b);
  // A new window nobody takes opens in the control itself, never in a window of the view.
  bool cancel = false;
  v->e.OnNewWindow("https://n.invalid/", cancel);
  EXPECT_TRUE(cancel);
  EXPECT_EQ(v->calls, (std::vector<std::string>{"load https://n.invalid/"}));
  // window.close(): the control hides unless the close query refuses.
  b.OnCloseQuery = [](bool& canClose) { canClose = false; };
  v->e.OnCloseRequested();
  EXPECT_TRUE(b.isVisible());
  b.OnCloseQuery = nullptr;
  v->e.OnCloseRequested();
  EXPECT_FALSE(b.isVisible());
  // A control made without a factory stays the placeholder.
  SetWebViewFactory(nullptr);
  TVuskBrowser placeholder;
  EXPECT_EQ(placeholder.View(), nullptr);
}

TEST_F(ViewFactoryTest, PagesOfTheListRunTheirScriptOnceAndCloseThemselves) {
  TBrowserManager m(&parent_, true, true);
  TBrowserPage* p = m.OpenPage("https://s.invalid/", "标题", true,
                               brantle::SetParamValue("", "Script", "a();\\nb();"));
  ASSERT_NE(p, nullptr);
  FakeView* v = ViewOf(p->Browser());
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->calls, (std::vector<std::string>{"load https://s.invalid/"}));
  v->e.OnLoadProgress(30);
  EXPECT_EQ(p->StatusLine()->text().toStdString(), "正在加载页面[30%]，请稍候......");
  v->Finish("页面");
  EXPECT_EQ(m.TabControl()->tabText(0).toStdString(), "页面");
  EXPECT_TRUE(p->StatusLine()->text().isEmpty());
  ASSERT_TRUE(v->Link("https://s.invalid/2"));
  EXPECT_EQ(m.TabControl()->tabText(0).toStdString(), "https://s.invalid/2");
  v->Finish("第二页");
  EXPECT_EQ(v->scripts, (std::vector<std::string>{"a();\nb();"}));
  EXPECT_TRUE(p->CanGoBack());
  // window.open of the page makes a page of its own.
  bool cancel = false;
  v->e.OnNewWindow("https://s.invalid/popup", cancel);
  EXPECT_TRUE(cancel);
  ASSERT_EQ(m.PageCount(), 2);
  EXPECT_EQ(ViewOf(m.Page(1)->Browser())->calls, (std::vector<std::string>{"load https://s.invalid/popup"}));
  // window.close() of the new page closes it once the view's call returned.
  QPointer<FakeView> second = ViewOf(m.Page(1)->Browser());
  second->e.OnCloseRequested();
  ASSERT_TRUE(WaitFor([&] { return m.PageCount() == 1; }));
  EXPECT_TRUE(second.isNull());
  // Closing a loading page stops it first.
  v->Link("https://s.invalid/3");
  m.ClosePage(0);
  EXPECT_EQ(m.PageCount(), 0);
}

}  // namespace
}  // namespace corvell
