// The page lists on the embedded engine: a loopback page in a tab takes its title as the
// tab text and runs the parameters' script once, its escaped line break a real one.
#include <gtest/gtest.h>
#include <httplib.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTabWidget>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <string>
#include <thread>

#include "brantle/paramstr.h"
#include "browser/browsermanager.h"
#include "browser/engine/webviewfactoryimpl.h"
#include "browser/vuskbrowser.h"
#include "browser/webviewfactory.h"

namespace corvell {
namespace {

bool WaitFor(const std::function<bool()>& done) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > 60000) return false;
    QEventLoop loop;
    QTimer::singleShot(20, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return true;
}

TEST(PageListOnTheEngine, ALoopbackPageTakesItsTitleAndRunsItsScriptOnce) {
  httplib::Server server;
  server.Get("/page.html", [](const httplib::Request&, httplib::Response& r) {
    r.set_content("<html><head><title>start</title></head><body>page</body></html>", "text/html");
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread thread([&] { server.listen_after_bind(); });
  engine::InstallWebViewFactory();
  ASSERT_NE(WebViewFactory(), nullptr);
  {
    QWidget parent;
    parent.resize(640, 480);
    parent.show();
    TBrowserManager m(&parent, true, true);
    // Two lines: the second only runs when the "\n" became a line break (a "//" comment
    // would otherwise swallow it).
    const std::string script = "document.title += '-a'; // one\\ndocument.title += '-b';";
    TBrowserPage* page = m.OpenPage("http://127.0.0.1:" + std::to_string(port) + "/page.html", "", false,
                                    brantle::SetParamValue("", "Script", script));
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->Browser()->View(), nullptr);
    EXPECT_TRUE(WaitFor([&] { return m.TabControl()->tabText(0) == QStringLiteral("start-a-b"); }))
        << m.TabControl()->tabText(0).toStdString();
    EXPECT_TRUE(page->ScriptInjected());
    EXPECT_EQ(page->Browser()->Scripts().size(), 1u);
    m.DeletePagesFrom(0);
    EXPECT_EQ(m.PageCount(), 0);
  }
  server.stop();
  thread.join();
}

}  // namespace
}  // namespace corvell
