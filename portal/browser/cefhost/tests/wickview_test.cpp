// The staged host library and browser program with real pages of a loopback server: the
// control's scheme events from a page (portal functions only for a trusted page, the page
// staying where it is; a synchronous event with its segment list), the page's close request,
// and the browser program ending when its page closes its window.
#include <gtest/gtest.h>
#include <httplib.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "brantle/paramstr.h"
#include "brantle/records.h"
#include "browser/cefhost/cefwebbrowser.h"
#include "browser/cefhost/wickviewlib.h"
#include "tempdir.h"
#include "win/paths.h"
#include "win/process.h"
#include "win/widgets.h"

namespace {

namespace fs = std::filesystem;
using namespace corvell::cefhost;

constexpr int kWaitMs = 90000;

// Runs the event loop in slices of 20 ms between tests of the condition, because the pages' events
// reach the control only while this thread handles its events.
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

// Pages on 127.0.0.1 at an ephemeral port.
class TLoopback {
 public:
  TLoopback() {
    server_.Get("/start.html", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("<html><head><title>start</title></head><body>start"
                      "<script>function go(u) { location.href = u; }</script></body></html>",
                      "text/html");
    });
    server_.Get("/close.html", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("<html><head><title>close</title></head><body>"
                      "<script>setTimeout(function () { window.close(); }, 200);</script></body></html>",
                      "text/html");
    });
    // Binding comes before the thread starts, so the port is known when the constructor returns
    // and Url() can be used at once.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  // stop() makes the listening call return. The join must follow, because destroying a thread that
  // is still joinable ends the process.
  ~TLoopback() {
    server_.stop();
    thread_.join();
  }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

struct Raised {
  int type;
  std::string name, params;
};

TWickview& StagedLibrary() {
  static TWickview library(CORVELL_STAGE_DIR "/CefLib/Wickview.so");
  return library;
}

TEST(WickviewPages, SchemeEventsOfAPage) {
  platform_test::TempDir install;
  win::SetInstallDir(install.path());
  // Rewrites the configuration in the temporary install folder. The stream is a temporary that
  // closes at the end of the statement, so the file is complete before the next page event is
  // sent.
  auto trust = [&](const std::string& hosts) {
    fs::create_directories(install / "AppComs/Main");
    std::ofstream(install / "AppComs/Main/ZevoStatic.cfg") << "[Browser]\nTrustedHosts=" << hosts << "\n";
  };
  trust("127.0.0.1");
  // The function's code must be in the table for OnlineService to run it; the table takes over the
  // node.
  auto node = std::make_unique<brantle::TFuncNode>();
  node->SetFuncCode("01004-02-02");
  brantle::FrameTables().gsAppFuncHash.Add("01004-02-02", std::move(node));
  std::vector<std::pair<std::string, std::string>> executed;
  SetHostExecuteFuncProc([&](std::string_view, std::string_view func, std::string& buffer) {
    executed.emplace_back(std::string(func), buffer);
    return 0;
  });

  TLoopback server;
  QWidget owner;
  owner.resize(640, 480);
  auto* control = new TCefWebBrowser(&owner, &StagedLibrary());
  control->resize(640, 480);
  std::vector<Raised> raised;
  control->WebBrowserEvent = [&](QWidget*, int type, const std::string& name, std::string& params) {
    raised.push_back({type, name, params});
  };
  // Gives the first event of that type and name; an empty text matches whatever the event carries.
  // The pointer leads into the vector, and a later event may move its elements, so use it before
  // the event loop runs again.
  auto seen = [&](int type, const std::string& name, const std::string& text = {}) {
    for (const auto& r : raised)
      if (r.type == type && r.name == name && (text.empty() || brantle::ReadParamValue(r.params, "Text") == text))
        return &r;
    return static_cast<const Raised*>(nullptr);
  };
  owner.show();
  const std::string start = server.Url("/start.html");
  control->SetUrl(start);
  // go() is defined by the page, so no script may be sent before the page has loaded.
  ASSERT_TRUE(WaitFor([&] { return seen(kHostEventLoadEnd, "OnLoadEnd") != nullptr; }));
  ASSERT_TRUE(WaitFor([&] { return seen(kHostEventTitle, "OnTitleChange", "start") != nullptr; }));
  ASSERT_NE(seen(kHostEventNavigate, "OnBeforeNavigate2"), nullptr) << "navigations are reported";
  QWebEngineView* view = win::WidgetOf(control->HostWindow())->findChild<QWebEngineView*>();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->page()->profile()->urlSchemeHandler("tavrin") != nullptr, true) << "the portal's profile";

  // A trusted page's OnlineService runs the function; the page stays where it is.
  EXPECT_EQ(control->ExecuteScript(0, "go('tavrin://OnlineService/a/b')"), 1);
  ASSERT_TRUE(WaitFor([&] { return !executed.empty(); }));
  EXPECT_EQ(executed[0].first, "01004-02-02");
  // The part after OnlineService reaches the function with a semicolon behind each segment: "a/b"
  // becomes "a;b;".
  EXPECT_EQ(executed[0].second, "a;b;");
  EXPECT_EQ(view->url().toString().toStdString(), start);

  // syncFun raises its event at once, with its segment list behind funParams.
  control->ExecuteScript(0, "go('tavrin://syncFun/save/1')");
  // In "syncFun/save/1" the first segment is the event's name and only the rest, "1", goes into
  // the segment list.
  ASSERT_TRUE(WaitFor([&] { return seen(kEventScript, "save") != nullptr; }));
  const auto id = std::stoll(brantle::ReadParamValue(seen(kEventScript, "save")->params, "funParams"));
  EXPECT_EQ(*control->Segments(id), std::vector<std::string>{"1"});
  EXPECT_FALSE(control->Segments(id + 1000));

  // An untrusted host runs nothing: the later event arrives, the function did not run.
  trust("");
  // That something did not run can't be waited for, so a second navigation is sent 50 ms behind
  // the first. Once "done" has arrived, the count of 1 shows that the first one ran nothing. The
  // new trust list has to take effect without making a new control.
  control->ExecuteScript(0, "go('tavrin://OnlineService/c/d')");
  control->ExecuteScript(0, "setTimeout(function () { go('tavrin://done/x'); }, 50)");
  ASSERT_TRUE(WaitFor([&] { return seen(kEventScript, "done") != nullptr; }));
  EXPECT_EQ(executed.size(), 1u);
  EXPECT_EQ(view->url().toString().toStdString(), start);

  // Cookies are taken; window.close() reaches the handler.
  EXPECT_TRUE(control->SetCookies("k=v; other=w"));
  control->ExecuteScript(0, "window.close()");
  ASSERT_TRUE(WaitFor([&] { return seen(kHostEventCloseRequest, "OnClose") != nullptr; }));

  // Read before the delete, since the control can't be asked for it afterwards.
  const win::HWND host = control->HostWindow();
  delete control;
  EXPECT_TRUE(WaitFor([&] { return !win::IsWindow(host) && win::WidgetOf(host) == nullptr; }));
  QEventLoop settle;
  QTimer::singleShot(0, &settle, &QEventLoop::quit);
  settle.exec();  // the host window's deferred deletion
  // The hook, the function table and the install folder are shared by the whole process. The hook
  // also writes to this test's local list, so it must be gone before the test returns.
  SetHostExecuteFuncProc({});
  brantle::FrameTables().gsAppFuncHash.Clear();
  win::SetInstallDir("");
}

TEST(WickhostProgram, EndsWhenThePageClosesItsWindow) {
  TLoopback server;
  const auto pid = win::CreateProcess(CORVELL_STAGE_DIR "/CefLib/Wickhost", {"CEF", server.Url("/close.html"), "Title=T"});
  ASSERT_NE(pid, 0u);
  // Starts at -1 so that a code that was never filled in can't pass for the expected 0.
  int code = -1;
  const bool ended = win::WaitForProcess(pid, 120000, code);
  // The program is ended before the assertion leaves the test, so a failed run leaves no process
  // behind.
  if (!ended) win::TerminateProcess(pid, 9);
  ASSERT_TRUE(ended);
  EXPECT_EQ(code, 0);
}

}  // namespace
