// The browse control on the in-process engine with real pages offscreen: a local page's
// "external", the popup of a modal dialog's control, the wait for a page that never ends,
// the proposed download name and the parked views.
#include <gtest/gtest.h>
#include <httplib.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineSettings>
#include <QWidget>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "browser/bridge/pagebridge.h"
#include "brantle/paramstr.h"
#include "browser/engine/browseronline.h"
#include "browser/engine/browserwebkit.h"
#include "browser/engine/mychromium.h"
#include "browser/engine/webviewfactoryimpl.h"
#include "browser/plugin/browsepluginbase.h"
#include "browser/scheme/tavrinscheme.h"
#include "browser/tavrinbrowse.h"
#include "browser/vuskbrowser.h"

namespace {

namespace fs = std::filesystem;
using corvell::TTavrinBrowse;
using corvell::engine::TMyChromium;
using corvell::engine::TTavrinBrowserWebkit;

// An upper limit, not a delay: waits end as soon as their condition holds.
constexpr int kWaitMs = 60000;

// The pages' signals arrive on this thread, so it runs short event loops of 20 ms instead of
// sleeping. The condition is tested before the clock, so one that already holds returns true
// without running a loop.
bool WaitFor(const std::function<bool()>& done, int timeoutMs = kWaitMs) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > timeoutMs) return false;
    QEventLoop loop;
    QTimer::singleShot(20, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return true;
}

// A loopback server: fixed pages, a download, and a path that never answers until released.
class TServer {
 public:
  TServer() {
    server_.Get("/page.html", [](const httplib::Request&, httplib::Response& r) {
      r.set_content("<html><head><title>remote</title></head><body>remote</body></html>", "text/html");
    });
    server_.Get("/file", [](const httplib::Request&, httplib::Response& r) {
      // The name carries folder parts on purpose; the download test expects only its last part to
      // be proposed.
      r.set_header("Content-Disposition", "attachment; filename=\"../../x.sh\"");
      r.set_content("echo hi\n", "application/octet-stream");
    });
    server_.Get("/hang", [this](const httplib::Request&, httplib::Response& r) {
      std::unique_lock lock(mutex_);
      // The predicate also covers a Release that came before the request: release_ stays true, so
      // the handler then answers at once.
      released_.wait(lock, [this] { return release_; });
      r.set_content("", "image/png");
    });
    // Bound before the thread starts, so port_ is known and Url() is valid as soon as the
    // constructor returns.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~TServer() {
    // Comes before stop and join: a handler still waiting in "/hang" would keep the server thread
    // from ending, and join would block.
    Release();
    server_.stop();
    thread_.join();
  }
  void Release() {
    std::lock_guard lock(mutex_);
    // Set under the mutex, so a handler between testing the flag and going to sleep cannot miss
    // the notification.
    release_ = true;
    released_.notify_all();
  }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable released_;
  bool release_ = false;
};

class TAddPlugin : public corvell::TDefaultBrowsePlugin {
 protected:
  int DoInvokFunc(const std::string& funcName, corvell::IWebValues* args, corvell::IWebValue* result,
                  corvell::TRunScriptProc, void*) override {
    // -1 answers a name the plug-in does not know, 0 a call carried out. For add(2, 3) the loop
    // gives 0 + 2 + 3 = 5.
    if (funcName != "add") return -1;
    int sum = 0;
    for (int i = 0; i < args->Count(); ++i) sum += args->GetItem(i)->GetIntValue();
    result->SetIntValue(sum);
    return 0;
  }
};

// Makes the asynchronous script call synchronous by running the event loop until the result is in.
// World 0 is the main world, where the page's own scripts run, so the code sees the same
// "external" as they do.
QVariant Eval(QWebEnginePage* page, const QString& code) {
  bool done = false;
  QVariant value;
  page->runJavaScript(code, 0, [&](const QVariant& v) {
    value = v;
    done = true;
  });
  EXPECT_TRUE(WaitFor([&] { return done; })) << code.toStdString();
  return value;
}

// Parked views have no parent and so count as top-level widgets too; the visibility test keeps
// them out.
int TopLevelViews() {
  int n = 0;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (dynamic_cast<TMyChromium*>(w) && w->isVisible()) ++n;
  return n;
}

class BrowseControl : public ::testing::Test {
 protected:
  void SetUp() override {
    corvell::engine::InstallWebViewFactory();
    corvell::bridge::ResetBridgeForTests();
    std::string tmpl = (fs::temp_directory_path() / "corvell-browse-XXXXXX").string();
    // mkdtemp replaces the X's in the string's own buffer, so tmpl holds the real folder name
    // afterwards.
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    // The closing slash is needed because the tests append relative paths directly.
    root_ = tmpl + "/";
    window_.setGeometry(50, 50, 640, 480);
    auto* layout = new QVBoxLayout(&window_);
    browse_ = new TTavrinBrowse(&window_);
    layout->addWidget(browse_);
    window_.show();
  }
  void TearDown() override {
    // The control goes first: a view parked by its engine's destructor is then freed by the next
    // call instead of staying for the following test.
    delete browse_;
    corvell::engine::FreeAllParkedViews();
    corvell::engine::SetParkTickClock({});
    corvell::engine::SetDownloadDialog({});
    corvell::scheme::SchemeDomains().Clear();
    // With an error code a failed clean-up does not throw out of the tear-down.
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  void Write(const std::string& rel, const std::string& text) {
    fs::create_directories(fs::path(root_ + rel).parent_path());
    std::ofstream(root_ + rel, std::ios::binary) << text;
  }
  // Null when the control has no engine or another one, such as after IsIE was set.
  TTavrinBrowserWebkit* Engine() { return dynamic_cast<TTavrinBrowserWebkit*>(browse_->Browser()); }

  std::string root_;
  QWidget window_;
  QPointer<TTavrinBrowse> browse_;
  TServer server_;
};

// The page calls external.add while its head is parsed, so the title "sum 5" shows that the bridge
// script was there before the page's first script. ShowModal brings both the refused focus and the
// popup's way into this same control.
TEST_F(BrowseControl, ALocalPageCallsExternalAndAModalPopupLoadsInTheSameControlWithoutIt) {
  Write("web/app/index.html",
        "<html><head><script>document.title = 'sum ' + external.add(2, 3);</script></head><body></body></html>");
  auto plugin = sorrel::Ref<corvell::IBrowsePlugin>(new TAddPlugin);
  browse_->IsLocal = true;
  browse_->ShowModal = true;
  browse_->Url = root_ + "web/app/index.html";
  browse_->ModuleHandle = 64;
  browse_->ModuleFuncs = "add";
  browse_->Plugin = plugin;
  browse_->Open();
  ASSERT_NE(Engine(), nullptr);
  EXPECT_EQ(Engine()->LastSplit().webpath, root_ + "web/");
  EXPECT_EQ(Engine()->LastSplit().domain, "app/");
  ASSERT_TRUE(browse_->WaitLoaded(kWaitMs));
  TMyChromium* view = Engine()->View();
  EXPECT_EQ(view->Url(), "tavrin://app/");
  // Waited for separately, as the title signal need not have arrived when the load is reported as
  // finished.
  EXPECT_TRUE(WaitFor([&] { return view->Title() == "sum 5"; })) << view->Title();
  EXPECT_EQ(view->focusPolicy(), Qt::NoFocus);
  EXPECT_EQ(view->contextMenuPolicy(), Qt::NoContextMenu);

  // A popup of a remote page comes into this control, and the remote page gets no "external".
  const int before = TopLevelViews();
  // The script runs without a user's click, and the engine refuses window.open in that case unless
  // this attribute is set.
  view->page()->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);
  const std::string remote = server_.Url("/page.html");
  // The closing "1" makes the script's result a plain number instead of the window object that
  // open returns.
  Eval(view->page(), QString::fromStdString("window.open('" + remote + "'); 1"));
  // IsLoaded alone could still be true from the local page, so the new address is required as
  // well.
  ASSERT_TRUE(WaitFor([&] { return view->Url() == remote && browse_->IsLoaded(); })) << view->Url();
  // Asks for the member add, because browsers may have a window.external object of their own;
  // either way a page without the bridge gives "undefined".
  EXPECT_EQ(Eval(view->page(), "typeof (window.external && window.external.add)"),
            QVariant(QStringLiteral("undefined")));
  EXPECT_EQ(TopLevelViews(), before);
}

TEST_F(BrowseControl, WithoutAModalDialogAPopupGetsATopLevelViewOfItsOwn) {
  Write("web/app/index.html", "<html><body>local</body></html>");
  browse_->IsLocal = true;
  browse_->Url = root_ + "web/app/index.html";
  browse_->Open();
  ASSERT_TRUE(browse_->WaitLoaded(kWaitMs));
  TMyChromium* view = Engine()->View();
  const int before = TopLevelViews();
  view->page()->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);
  const std::string remote = server_.Url("/page.html");
  Eval(view->page(), QString::fromStdString("window.open('" + remote + "'); 1"));
  // The popup comes through a posted call, after the script has returned, so its window has to be
  // waited for.
  ASSERT_TRUE(WaitFor([&] { return TopLevelViews() == before + 1; }));
  TMyChromium* popup = nullptr;
  // The control's own view is a child of the window and not in this list, so the visible view
  // found here is the popup.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* v = dynamic_cast<TMyChromium*>(w); v && v->isVisible()) popup = v;
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(popup->size(), QSize(800, 600));
  EXPECT_TRUE(WaitFor([&] { return popup->Url() == remote; }));
  EXPECT_EQ(view->Url(), "tavrin://app/");
  popup->close();  // freed when closed
}

// The image holds back the end of the load while the server keeps its request open, so the first
// wait must run out its 200 ms. After the release the same load finishes and the second wait
// succeeds.
TEST_F(BrowseControl, WaitLoadedGivesUpAfterItsTimeOnAPageThatNeverEnds) {
  Write("web/app/index.html", "<html><body><img src='" + server_.Url("/hang") + "'></body></html>");
  browse_->IsLocal = true;
  browse_->Url = root_ + "web/app/index.html";
  browse_->Open();
  QElapsedTimer clock;
  clock.start();
  EXPECT_FALSE(browse_->WaitLoaded(200));
  EXPECT_GE(clock.elapsed(), 200);
  server_.Release();
  EXPECT_TRUE(browse_->WaitLoaded(kWaitMs));
}

TEST_F(BrowseControl, ADownloadProposesTheDownloadFolderAndTheBareName) {
  QString proposed;
  corvell::engine::SetDownloadDialog([&](QWidget*, const QString& path) {
    proposed = path;
    return QString();  // cancelled
  });
  auto* view = dynamic_cast<TMyChromium*>(corvell::WebViewFactory()->CreateView(&window_));
  ASSERT_NE(view, nullptr);
  view->Load(server_.Url("/file"));
  ASSERT_TRUE(WaitFor([&] { return !proposed.isEmpty(); }));
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
  // Of "../../x.sh" only "x.sh" remains, so the server's name cannot lead out of the download
  // folder.
  EXPECT_EQ(proposed, folder + "/x.sh");
  delete view;
}

// Freeing happens when an in-process engine is created, so each step moves the clock by hand and
// switches engines. The first view is parked at 100000: at 105000 its age is 5000, which is not
// more than the limit, and at 105001 it is 5001 and the view is freed.
TEST_F(BrowseControl, ParkedViewsAreFreedOnlyAfterFiveSeconds) {
  std::atomic<std::uint64_t> tick{100000};
  corvell::engine::SetParkTickClock([&] { return tick.load(); });
  Write("web/app/index.html", "<html><body>local</body></html>");
  browse_->IsLocal = true;
  browse_->Url = root_ + "web/app/index.html";
  browse_->Open();
  // The guarded pointer turns null when the view is deleted, which is how the test tells parked
  // from freed.
  QPointer<TMyChromium> first = Engine()->View();
  // Taken now, because the registration is checked after the engine has gone.
  const int firstId = first->Page()->BrowserId();
  browse_->IsIE = true;  // another engine: the in-process one is freed and its view parked
  browse_->Open();
  ASSERT_FALSE(first.isNull());
  EXPECT_FALSE(first->isVisible());
  EXPECT_EQ(first->parentWidget(), nullptr);
  EXPECT_FALSE(corvell::bridge::IsBrowserRegistered(firstId));
  EXPECT_EQ(corvell::engine::ParkedViews().Count(), 1u);

  browse_->IsIE = false;
  tick = 100000 + 5000;  // not more than 5000 ms: kept
  browse_->Open();
  EXPECT_FALSE(first.isNull());
  browse_->IsIE = true;
  browse_->Open();  // parks the second view at 105000
  EXPECT_EQ(corvell::engine::ParkedViews().Count(), 2u);
  browse_->IsIE = false;
  tick = 100000 + 5001;
  browse_->Open();
  EXPECT_TRUE(first.isNull());
  // The one left is the second view, parked at 105000 and only 1 ms old; the new engine's view is
  // in use and not in the list.
  EXPECT_EQ(corvell::engine::ParkedViews().Count(), 1u);
}

}  // namespace

namespace {

TEST_F(BrowseControl, AViewOfOrdinaryPagesGivesALocalPageNoBridge) {
  Write("web/app/index.html", "<html><head><title>local</title></head><body></body></html>");
  // The domain is entered by hand, since Load does not go through the engine's Open, which would
  // otherwise do it.
  corvell::scheme::SchemeDomains().SetDomain("app", root_ + "web/", "index.html");
  auto* view = dynamic_cast<TMyChromium*>(corvell::WebViewFactory()->CreateView(&window_));
  ASSERT_NE(view, nullptr);
  bool finished = false;
  std::string title;
  corvell::TWebViewEvents events;
  events.OnLoadFinished = [&](bool) { finished = true; };
  events.OnTitleChanged = [&](const std::string& t) { title = t; };
  view->SetEvents(events);
  view->Load("tavrin://app/");
  ASSERT_TRUE(WaitFor([&] { return finished; }));
  // Shows that the local page really loaded, so the missing "external" below is not just the
  // result of a failed load.
  EXPECT_EQ(title, "local");
  EXPECT_FALSE(corvell::bridge::IsBrowserRegistered(view->Page()->BrowserId()));
  EXPECT_EQ(Eval(view->page(), "typeof (window.external && window.external.add)"),
            QVariant(QStringLiteral("undefined")));
  // Tries the bridge's address directly, without the object. "%5B%5D" is "[]", an empty argument
  // list. The request is synchronous, so a refusal throws, while any reply would return "answered"
  // and its status.
  EXPECT_EQ(Eval(view->page(), "(function () { try { var x = new XMLHttpRequest();"
                               " x.open('GET', 'tavrin://app/__external__/windowMax?args=%5B%5D', false);"
                               " x.setRequestHeader('X-Tavrin-Bridge', '1'); x.send(); return 'answered ' + x.status; }"
                               " catch (e) { return 'threw'; } })()"),
            QVariant(QStringLiteral("threw")));
  delete view;
}

}  // namespace

namespace {

// Opens two addresses in one control and goes back. The query makes the second address differ
// while the server still serves the same page, so the history gets a second entry.
TEST_F(BrowseControl, TheIEEngineShowsPagesInThePageControlWithHistory) {
  browse_->IsIE = true;
  browse_->Url = server_.Url("/page.html");
  browse_->Open();
  auto* control = browse_->findChild<corvell::TVuskBrowser*>();
  ASSERT_NE(control, nullptr);
  ASSERT_NE(control->View(), nullptr);
  corvell::IWebView* view = control->View();
  // The first load must be over before the second address is opened, so that it stands in the
  // history as an entry to return to.
  ASSERT_TRUE(WaitFor([&] { return view->Url() == server_.Url("/page.html") && !view->IsLoading(); }));
  browse_->Url = server_.Url("/page.html?second");
  browse_->Open();
  ASSERT_TRUE(WaitFor([&] { return view->Url() == server_.Url("/page.html?second") && view->CanGoBack(); }));
  browse_->Back();
  EXPECT_TRUE(WaitFor([&] { return view->Url() == server_.Url("/page.html"); })) << view->Url();
  EXPECT_FALSE(browse_->WaitLoaded(0));  // only the in-process engine reports its loading
}

}  // namespace

namespace {

TEST_F(BrowseControl, TheOnlineEngineAnswersTheHostsNavigationsAndCloseEvent) {
  browse_->IsLocal = false;
  browse_->Url = "about:blank";
  auto engine = corvell::WebViewFactory()->CreateOnlineEngine(*browse_, 1);
  auto* online = dynamic_cast<corvell::engine::TTavrinBrowserWebkitOnline*>(engine.get());
  ASSERT_NE(online, nullptr);
  struct TCase {
    std::string url;
    std::string cancel;  // empty: the parameters stay as they were
  };
  // One case for each answer: a command carried out, a "tavrin" address that is no command, and an
  // address of another scheme, which is not looked at further.
  const TCase cases[] = {{"tavrin://windowcmd.maxwindow/", "True"},
                         {"tavrin://nothing.here/", "False"},
                         {"http://127.0.0.1/x", ""}};
  for (const TCase& c : cases) {
    std::string params = brantle::SetParamValue("", "URL", c.url);
    params = brantle::SetParamValue(params, "PageUrl", "http://127.0.0.1/page");
    const std::string before = params;
    // The type only has to differ from 8, the close event; after that the event name decides.
    online->OnHostEvent(nullptr, 2, "OnBeforeNavigate2", params);
    // Comparing the whole string shows that not even a "Cancel" of "False" was added.
    if (c.cancel.empty())
      EXPECT_EQ(params, before) << c.url;
    else
      EXPECT_EQ(brantle::ReadParamValue(params, "Cancel"), c.cancel) << c.url;
  }
  std::string params;
  ASSERT_TRUE(window_.isVisible());
  // For type 8 neither the name nor the parameters are read. The window is hidden, not destroyed,
  // so it can still be asked for its visibility.
  online->OnHostEvent(nullptr, 8, "OnClose", params);
  EXPECT_FALSE(window_.isVisible());  // the window holding the browse control
}

}  // namespace
