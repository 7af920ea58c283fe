// The engine with real pages offscreen: local pages served from their domain's folder, the
// page bridge of a local page and its absence on a page of a loopback server, the navigation
// commands and the window commands on the page's window.
#include "browser/engine/webengine.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariant>
#include <QWebEngineView>
#include <QWidget>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "brantle/mainframeglobals.h"
#include "brantle/records.h"
#include "browser/bridge/pagebridge.h"
#include "browser/engine/tavrinwebpage.h"
#include "browser/plugin/browsepluginbase.h"
#include "browser/scheme/tavrinscheme.h"

namespace {

namespace fs = std::filesystem;
using corvell::engine::TTavrinWebPage;

// An upper bound and not a delay: a wait ends within about one 20 ms turn of its condition coming
// true.
constexpr int kWaitMs = 60000;

// Runs the event loop until the condition holds or the (wide) time is up.
bool WaitFor(const std::function<bool()>& done, int timeoutMs = kWaitMs) {
  QElapsedTimer clock;
  clock.start();
  // The condition is tested before the loop first runs, so one that already holds returns without
  // handling any event.
  while (!done()) {
    if (clock.elapsed() > timeoutMs) return false;
    // Page callbacks and queued window commands arrive on this thread, so it has to keep handling
    // events; a plain sleep would hold back the very thing waited for. The loop is local to each
    // turn, which lets a condition call Eval and so wait inside a wait.
    QEventLoop loop;
    QTimer::singleShot(20, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return true;
}

// The stream is a temporary that closes at the end of its statement, so the text is on disk before
// a page can ask for it.
void WriteText(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A folder of local pages for the domain "app", removed afterwards.
class TWebFolder {
 public:
  TWebFolder() {
    // mkdtemp replaces the X characters in place, so the template has to be a writable string.
    std::string tmpl = (fs::temp_directory_path() / "corvell-webengine-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) ADD_FAILURE() << "mkdtemp failed";
    // The trailing slash matters because Write() joins root and relative path by plain
    // concatenation.
    root_ = tmpl + "/";
  }
  ~TWebFolder() {
    // The error_code form keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  const std::string& Root() const { return root_; }
  void Write(const std::string& rel, const std::string& text) const { WriteText(root_ + rel, text); }

 private:
  std::string root_;
};

// A loopback server: fixed pages, and the paths it was asked for.
class TLoopbackServer {
 public:
  // The handler runs on the server's own threads while the test reads and writes from another, so
  // pages_ and hits_ are touched only under mutex_. The path is recorded before the page is looked
  // up, so a probe address that has no page is answered with 404 and still counts as a hit.
  TLoopbackServer() {
    server_.Get(R"(/(.*))", [this](const httplib::Request& request, httplib::Response& response) {
      {
        std::lock_guard lock(mutex_);
        hits_.push_back(request.path);
      }
      std::lock_guard lock(mutex_);
      auto it = pages_.find(request.path);
      if (it == pages_.end()) {
        response.status = 404;
        response.set_content("", "text/plain");
      } else {
        response.set_content(it->second, "text/html");
      }
    });
    // Binding happens before the thread starts, so port_ is set once and Url() is usable as soon
    // as the constructor returns.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~TLoopbackServer() {
    // stop() makes listen_after_bind() return; joining first would wait forever. The join also
    // ends the handler's use of the members before they are destroyed.
    server_.stop();
    thread_.join();
  }
  void SetPage(const std::string& path, const std::string& html) {
    std::lock_guard lock(mutex_);
    pages_[path] = html;
  }
  bool WasHit(const std::string& path) {
    std::lock_guard lock(mutex_);
    return std::find(hits_.begin(), hits_.end(), path) != hits_.end();
  }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::map<std::string, std::string> pages_;
  std::vector<std::string> hits_;
};

// The page's navigations as they were decided.
class TRecordingPage : public TTavrinWebPage {
 public:
  std::vector<std::pair<QUrl, bool>> decided;
  // True once a decision was made for such an address, whether it was accepted or refused. Tests
  // wait on this before they check that nothing happened.
  bool Decided(const QString& prefix) const {
    for (const auto& d : decided)
      if (d.first.toString().startsWith(prefix)) return true;
    return false;
  }

 protected:
  // The verdict is the base class's own and is passed on unchanged. Frame navigations are left
  // out, so decided holds the main frame's only.
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
    const bool accepted = TTavrinWebPage::acceptNavigationRequest(url, type, isMainFrame);
    if (isMainFrame) decided.push_back({url, accepted});
    return accepted;
  }
};

// A top-level window holding a view of a recording page.
struct TBrowserWindow {
  TBrowserWindow() {
    window.setGeometry(100, 80, 640, 480);
    auto* layout = new QVBoxLayout(&window);
    view = new QWebEngineView(&window);
    page = new TRecordingPage;
    // setPage does not take ownership, so the page is made a child of the view. The view is a
    // child of window, and destroying window therefore frees both.
    page->setParent(view);
    view->setPage(page);
    layout->addWidget(view);
    window.show();
  }
  // Opens the URL and waits for its load to finish.
  bool Load(const QString& url) {
    bool finished = false;
    // Connected before Open() so that the signal cannot be missed. The success flag is ignored: a
    // load that ends in an error also counts as finished, and callers check the content
    // themselves.
    auto c = QObject::connect(page, &QWebEnginePage::loadFinished, [&](bool) { finished = true; });
    page->Open(QUrl(url));
    const bool ok = WaitFor([&] { return finished; });
    // The slot writes to a local by reference, so it must not outlive this call.
    QObject::disconnect(c);
    return ok;
  }
  // The value of a script run in the page's main world.
  QVariant Eval(const QString& code) {
    // runJavaScript only queues the script and its result comes back through the event loop, hence
    // the wait. World 0 is the one the page's own scripts run in, so the code sees the same window
    // object as they do. If the wait runs out, the test is marked failed and an invalid QVariant
    // is returned.
    bool done = false;
    QVariant value;
    page->runJavaScript(code, 0, [&](const QVariant& v) {
      value = v;
      done = true;
    });
    EXPECT_TRUE(WaitFor([&] { return done; })) << code.toStdString();
    return value;
  }
  QWidget window;
  QWebEngineView* view = nullptr;
  TRecordingPage* page = nullptr;
};

// A module plug-in for the pages: add(a, b), fail() with its LastError, later() that runs
// script back in the page, and a count of its calls.
class TTestPlugin : public corvell::TDefaultBrowsePlugin {
 public:
  // Counts a call before its name is looked at, so unknown names count too and an unchanged number
  // proves that no call arrived.
  std::atomic<int> calls{0};

 protected:
  int DoInvokFunc(const std::string& funcName, corvell::IWebValues* args, corvell::IWebValue* result,
                  corvell::TRunScriptProc runScript, void* runScriptData) override {
    ++calls;
    if (funcName == "add") {
      int sum = 0;
      // A string that is no number adds 0, as the test with 'x' relies on.
      for (int i = 0; i < args->Count(); ++i) sum += args->GetItem(i)->GetIntValue();
      result->SetIntValue(sum);
      return 0;
    }
    if (funcName == "fail") {
      // This text travels back as the reply's error and becomes the message of the exception the
      // page catches.
      SetLastError("the test plug-in failed");
      return -1;
    }
    if (funcName == "later") {
      // The script changes the title, which lets the test compare the title seen right after the
      // call with the one seen later.
      if (runScript) runScript(runScriptData, "document.title = 'ran later';", "");
      result->SetStringValue("queued");
      return 0;
    }
    return -1;
  }
};

// Gives each test a folder of local pages, a loopback server and a log of executed portal
// functions. The scheme domains, function table, rights, bridge and clock are process-wide, so
// SetUp fills them and TearDown empties them; a setting left behind would leak into the next test.
class WebEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    corvell::bridge::ResetBridgeForTests();
    // The script address carries a query while the file is plainly app/js/main.js, so mainLoaded
    // becomes true only if the lookup drops the query.
    web_.Write("app/index.html",
               "<html><head><title>index</title><script src='js/main.js?v=1#x'></script></head>"
               "<body>local</body></html>");
    web_.Write("app/js/main.js", "window.mainLoaded = true;");
    web_.Write("app/blank.html", "<html><head><title>blank</title></head><body></body></html>");
    corvell::scheme::SchemeDomains().SetDomain("app", web_.Root(), "index.html");
    // Replaces the real execution with a log entry of the form app|function|parameters and reports
    // success with 0. The hook holds this, which is why TearDown must remove it before the fixture
    // is gone.
    corvell::scheme::SetExecuteFuncSProc(
        [this](std::string_view app, std::string_view func, std::string& text, std::size_t) {
          executed_.push_back(std::string(app) + "|" + std::string(func) + "|" + text);
          return 0;
        });
    auto node = std::make_unique<brantle::TFuncNode>();
    node->SetFuncCode("01004-1");
    brantle::FrameTables().gsAppFuncHash.Add("01004-1", std::move(node));
  }
  void TearDown() override {
    corvell::scheme::SetExecuteFuncSProc({});
    corvell::scheme::SchemeDomains().Clear();
    brantle::FrameTables().gsAppFuncHash.Clear();
    brantle::ClearFunctionRights();
    corvell::bridge::SetTickClock({});
  }

  TWebFolder web_;
  TLoopbackServer server_;
  std::vector<std::string> executed_;
};

TEST_F(WebEngine, LocalPagesComeFromTheirDomainsFolder) {
  TBrowserWindow b;
  ASSERT_TRUE(b.Load("tavrin://app/"));
  EXPECT_EQ(b.page->title(), QStringLiteral("index"));
  EXPECT_EQ(b.Eval("window.mainLoaded === true"), QVariant(true));
  ASSERT_TRUE(b.Load("tavrin://app/missing.html"));
  // A missing file still gives a page with a readable body, so Load() succeeds and the text has to
  // be checked.
  EXPECT_TRUE(b.Eval("document.body.innerText").toString().contains(QStringLiteral("not found")));
  // A local page's sub-resources and frames of its own scheme are served.
  web_.Write("app/framed.html",
             "<html><body><iframe src='tavrin://app/probe.html'></iframe></body></html>");
  // The probe page holds an image on the loopback server. A hit there proves that the framed page
  // was really served and rendered, without having to look inside the frame.
  web_.Write("app/probe.html", "<html><body><img src='" + server_.Url("/local-probe") + "'></body></html>");
  ASSERT_TRUE(b.Load("tavrin://app/framed.html"));
  EXPECT_TRUE(WaitFor([&] { return server_.WasHit("/local-probe"); }));
}

TEST_F(WebEngine, ARemotePageReachesNothingOfTheScheme) {
  auto plugin = sorrel::Ref<corvell::IBrowsePlugin>(new TTestPlugin);
  // The raw pointer only reads the call count; plugin keeps the object alive for the whole test.
  auto* test = static_cast<TTestPlugin*>(plugin.get());
  web_.Write("app/probe.html", "<html><body><img src='" + server_.Url("/remote-probe") + "'></body></html>");
  // The image tries the bridge address without script and reports its refusal through the title.
  // The frame tries an ordinary local page, whose own image would reach the server if it were
  // rendered.
  server_.SetPage("/remote.html",
                  "<html><head><title>remote</title></head><body>"
                  "<img id='i' src='tavrin://app/__external__/add?args=%5B2%2C3%5D'"
                  " onerror=\"document.title='img refused'\">"
                  "<iframe src='tavrin://app/probe.html'></iframe></body></html>");
  TBrowserWindow b;
  // The browser does have a module offering add, so the refusals below come from where the page
  // was loaded and not from a missing plug-in.
  corvell::bridge::SetBrowserModule(b.page, corvell::bridge::TBrowserModule{plugin, {"add"}});
  ASSERT_TRUE(b.Load(QString::fromStdString(server_.Url("/remote.html"))));
  EXPECT_TRUE(WaitFor([&] { return b.page->title() == QStringLiteral("img refused"); }));
  EXPECT_EQ(b.Eval("typeof (window.external && window.external.add)"), QVariant(QStringLiteral("undefined")));
  // The script sets the bridge header itself, which shows that the header alone is not enough. A
  // refused synchronous request throws from send() and yields no status.
  EXPECT_EQ(b.Eval("(function () { try { var x = new XMLHttpRequest();"
                   " x.open('GET', 'tavrin://app/__external__/add?args=%5B2%2C3%5D', false);"
                   " x.setRequestHeader('X-Tavrin-Bridge', '1'); x.send(); return 'answered ' + x.status; }"
                   " catch (e) { return 'threw'; } })()"),
            QVariant(QStringLiteral("threw")));

  // Its navigation to a portal function runs nothing, and the page stays.
  const QString command = QStringLiteral("tavrin://zevoportal/executefuncode.func?funccode=01004-1");
  b.Eval("location.href = '" + command + "'; 1");
  // Waiting for the decision first gives the next check its meaning; executed_ would also be empty
  // if the navigation had not been looked at yet.
  ASSERT_TRUE(WaitFor([&] { return b.page->Decided(command); }));
  EXPECT_TRUE(executed_.empty());
  EXPECT_EQ(b.page->url().toString().toStdString(), server_.Url("/remote.html"));
  EXPECT_TRUE(b.window.isVisible());

  // Its frame of a local page stayed empty, and no plug-in was called.
  EXPECT_FALSE(server_.WasHit("/remote-probe"));
  EXPECT_EQ(test->calls.load(), 0);
}

TEST_F(WebEngine, ALocalPagesPortalFunctionRunsAndClosesTheWindow) {
  TBrowserWindow b;
  ASSERT_TRUE(b.Load("tavrin://app/blank.html"));
  // A code the operator may not use runs nothing.
  brantle::SetFunctionRights({"99999"});
  const QString refused = QStringLiteral("tavrin://zevoportal/executefuncode.func?appcode=A1&funccode=01004-1&n=1");
  b.Eval("location.href = '" + refused + "'; 1");
  ASSERT_TRUE(WaitFor([&] { return b.page->Decided(refused); }));
  EXPECT_TRUE(executed_.empty());
  brantle::ClearFunctionRights();

  const QString command =
      QStringLiteral("tavrin://zevoportal/executefuncode.func?appcode=A1&funccode=01004-1&winclose=1");
  b.Eval("location.href = '" + command + "'; 1");
  // The window closes because of winclose=1. The function must already have run by then, exactly
  // once, with its query handed over as name=value pairs joined by semicolons.
  ASSERT_TRUE(WaitFor([&] { return !b.window.isVisible(); }));
  ASSERT_EQ(executed_.size(), 1u);
  EXPECT_EQ(executed_[0], "A1|01004-1|appcode=A1;funccode=01004-1;winclose=1");
  // The command address was acted on but not followed, so the page still shows its old address.
  EXPECT_EQ(b.page->url(), QUrl(QStringLiteral("tavrin://app/blank.html")));
}

TEST_F(WebEngine, WindowCommandsOfNavigationsActOnTheTopLevelWindow) {
  TBrowserWindow b;
  ASSERT_TRUE(b.Load("tavrin://app/blank.html"));
  // The host part names the command. Each one is carried out from the event queue, so its effect
  // is waited for before the next is sent.
  b.Eval("location.href = 'tavrin://windowcmd.maxwindow/'; 1");
  EXPECT_TRUE(WaitFor([&] { return b.window.isMaximized(); }));
  b.Eval("location.href = 'tavrin://windowcmd.restorewindow/'; 1");
  EXPECT_TRUE(WaitFor([&] { return !b.window.isMaximized(); }));
  b.Eval("location.href = 'tavrin://windowcmd.closewindow/'; 1");
  EXPECT_TRUE(WaitFor([&] { return !b.window.isVisible(); }));
  EXPECT_EQ(b.page->url(), QUrl(QStringLiteral("tavrin://app/blank.html")));
}


TEST_F(WebEngine, ALocalPageCallsItsPlugInSynchronously) {
  auto plugin = sorrel::Ref<corvell::IBrowsePlugin>(new TTestPlugin);
  auto* test = static_cast<TTestPlugin*>(plugin.get());
  TBrowserWindow b;
  corvell::bridge::SetBrowserModule(b.page, corvell::bridge::TBrowserModule{plugin, {"add", "fail", "later"}});
  ASSERT_TRUE(b.Load("tavrin://app/blank.html"));
  EXPECT_EQ(b.Eval("external.add(2, 3)"), QVariant(5));
  // null and {} are dropped in the page, so the plug-in receives "x", 2 and 3 and adds 0 + 2 + 3 =
  // 5.
  EXPECT_EQ(b.Eval("external.add('x', 2, null, {}, 3)"), QVariant(5));
  EXPECT_EQ(b.Eval("(function () { try { external.fail(); return 'no error'; } catch (e) { return e.message; } })()"),
            QVariant(QStringLiteral("the test plug-in failed")));
  // The object cannot be replaced or changed.
  EXPECT_EQ(b.Eval("window.external = 1; external.add = 0; delete window.external;"
                   " typeof window.external.add + ' ' + Object.isFrozen(window.external) + ' ' +"
                   " Object.getOwnPropertyDescriptor(window, 'external').writable"),
            QVariant(QStringLiteral("function true false")));
  // Script the plug-in runs back in the page runs after the call has returned.
  EXPECT_EQ(b.Eval("var answer = external.later(); window.titleThen = document.title; answer"),
            QVariant(QStringLiteral("queued")));
  EXPECT_TRUE(WaitFor([&] { return b.page->title() == QStringLiteral("ran later"); }));
  // The title was read in the same script right after later() returned, and was then still the old
  // one.
  EXPECT_EQ(b.Eval("window.titleThen"), QVariant(QStringLiteral("blank")));
  // A request of the bridge without its header is refused.
  const int before = test->calls.load();
  // Same origin and same address as a real call, lacking only X-Tavrin-Bridge, so the header is
  // the sole reason for the refusal.
  EXPECT_EQ(b.Eval("(function () { try { var x = new XMLHttpRequest();"
                   " x.open('GET', 'tavrin://app/__external__/add?args=%5B2%2C3%5D', false); x.send();"
                   " return 'answered ' + x.status; } catch (e) { return 'threw'; } })()"),
            QVariant(QStringLiteral("threw")));
  // Arguments past the engine's address limit never leave the page.
  EXPECT_EQ(b.Eval("(function () { try { external.add(new Array(3 * 1024 * 1024).join('x')); return 'sent'; }"
                   " catch (e) { return e.message; } })()"),
            QVariant(QStringLiteral("external.add: arguments too long")));
  // The long string has 3145727 characters against a limit of 2097152, so the page's function
  // throws before sending. Neither that call nor the one without a header reached the plug-in.
  EXPECT_EQ(test->calls.load(), before);
  // A frame of the same local page gets the object too.
  web_.Write("app/outer.html", "<html><body><iframe id='f' src='tavrin://app/blank.html'></iframe></body></html>");
  ASSERT_TRUE(b.Load("tavrin://app/outer.html"));
  // A frame's initial empty document can already report complete, so the condition also asks for
  // external.add. Each try is an Eval with its own wait inside this one.
  EXPECT_TRUE(WaitFor([&] {
    return b.Eval("(function () { var f = document.getElementById('f').contentWindow;"
                  " return !!(f && f.document.readyState === 'complete' && f.external && f.external.add); })()") ==
           QVariant(true);
  }));
  EXPECT_EQ(b.Eval("document.getElementById('f').contentWindow.external.add(1, 1)"), QVariant(2));
}

TEST_F(WebEngine, ANameNobodyServesAnswersUndefined) {
  // The name is registered with no plug-in behind it. The page therefore gets a function whose
  // call returns undefined, whereas a name never registered has no property at all.
  corvell::bridge::RegisterExternalFuncs(nullptr, "", false, {"nobodyServes"});
  TBrowserWindow b;
  ASSERT_TRUE(b.Load("tavrin://app/blank.html"));
  EXPECT_EQ(b.Eval("typeof external.nobodyServes + ' ' + typeof external.nobodyServes()"),
            QVariant(QStringLiteral("function undefined")));
  EXPECT_EQ(b.Eval("typeof external.notANameAtAll"), QVariant(QStringLiteral("undefined")));
}

TEST_F(WebEngine, PagesSizeAndMaximiseTheirWindow) {
  std::uint64_t now = 5000;
  // The clock is a variable of the test, so the 1000 ms rule can be checked without real waiting.
  corvell::bridge::SetTickClock([&] { return now; });
  TBrowserWindow b;
  ASSERT_TRUE(b.Load("tavrin://app/blank.html"));
  const QPoint at = b.window.pos();
  b.Eval("external.windowResize(400, 300); 1");
  ASSERT_TRUE(WaitFor([&] { return b.window.size() == QSize(400, 300); }));
  // This resize does not centre, so the window keeps its position.
  EXPECT_EQ(b.window.pos(), at);
  // Two toggles within 1000 ms maximise once; a later one restores.
  b.Eval("external.windowMax(); external.windowMax(); 1");
  ASSERT_TRUE(WaitFor([&] { return b.window.isMaximized(); }));
  // One more round trip through the page gives a second toggle, had it been let through, the
  // chance to undo the first before the next check.
  b.Eval("1");
  EXPECT_TRUE(b.window.isMaximized());
  // The clock goes from 5000 to 6500, and 1500 ms is past the limit.
  now += 1500;
  b.Eval("external.windowMax(); 1");
  EXPECT_TRUE(WaitFor([&] { return !b.window.isMaximized(); }));
  b.Eval("external.windowClose(); 1");
  EXPECT_TRUE(WaitFor([&] { return !b.window.isVisible(); }));
}

}  // namespace
