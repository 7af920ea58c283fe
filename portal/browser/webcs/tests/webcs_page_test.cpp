// The multi-process web windows with the web library and real pages (loopback server): a
// docked form whose page calls an allowed function synchronously and asynchronously, and a
// dialog whose page sets the title and closes it.
#include <gtest/gtest.h>
#include <httplib.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QEventLoop>
#include <QLabel>
#include <QTimer>
#include <QWebEngineView>
#include <QWidget>

#include <functional>
#include <thread>

#include "browser/webcs/webcsforms.h"
#include "browser/webcs/webcsmutilproc.h"
#include "testinstall.h"

namespace {

using namespace corvell::webcs;
using webcs_test::TInstall;
namespace fs = std::filesystem;

constexpr int kWaitMs = 90000;

// Waits by running a local event loop in 20 ms slices, so page loads, timers and repaints go on
// while the test waits. The condition is tested before the clock, so one that already holds
// returns at once; a wait can overrun the timeout by a slice or more.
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

class TLoopbackServer {
 public:
  explicit TLoopbackServer(std::string html) : html_(std::move(html)) {
    server_.Get("/page", [this](const httplib::Request&, httplib::Response& r) { r.set_content(html_, "text/html"); });
    // The port is bound before the thread starts, so Url() has the real port as soon as the
    // constructor returns.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~TLoopbackServer() {
    // stop() makes listen_after_bind return, which lets the join end. The join must come before
    // the members go: the thread uses server_ and html_, and destroying a std::thread that is
    // still joinable ends the program.
    server_.stop();
    thread_.join();
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/page"; }

 private:
  std::string html_;
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

// Each call starts only after the one before it has answered, and the title is set last, so a
// title starting with "done:" means all three are over. A refused call must resolve with null
// rather than reject, or the title would stay "start".
constexpr const char* kCallPage = R"(<!doctype html><html><head><title>start</title></head><body><script>
webcs.call('a.b', 'sync').then(function (r) {
  return webcs.callAsync('a.b', 'async').then(function (r2) {
    return webcs.call('a.c', 'refused').then(function (r3) {
      document.title = 'done:' + r + '|' + r2 + '|' + r3;
    });
  });
});
</script></body></html>)";

TEST(WebCSPages, DockedFormCallsAllowedFunctionSyncAndAsync) {
  // Only a.b is listed, so the page's a.c call has to be refused even though its library is
  // present.
  TInstall install("[Browser]\nWebCSFunctions=a.b\n", true);
  TLoopbackServer server(kCallPage);
  // A loading picture stands in the form until the page has loaded.
  fs::create_directories(install.dir / "img");
  QImage picture(16, 16, QImage::Format_RGB32);
  picture.fill(Qt::red);
  ASSERT_TRUE(picture.save(QString::fromStdString((install.dir / "img" / "wait.png").string())));
  QWidget parent;
  parent.resize(640, 480);
  parent.show();
  ModuleWebShowProcWebCS(&parent, server.Url(), "loadingimg=wait.png;BaseDir=img");
  Tfrm_WebCSFormShow* form = parent.findChild<Tfrm_WebCSFormShow*>();
  ASSERT_NE(form, nullptr);
  EXPECT_FALSE(form->pnlLoading->isHidden());
  EXPECT_TRUE(form->pnlClient->isHidden());
  EXPECT_TRUE(WaitFor([&] { return form->pnlLoading->isHidden() && !form->pnlClient->isHidden(); }));
  QWebEngineView* view = nullptr;
  // The view is looked up again on each round because it may appear later than the form; the
  // assignment inside the condition keeps the pointer for the checks below.
  ASSERT_TRUE(WaitFor([&] { return (view = form->findChild<QWebEngineView*>()) != nullptr; }));
  EXPECT_TRUE(WaitFor([&] { return view->title().startsWith("done:"); })) << view->title().toStdString();
  // The function b puts "B:" before the page's text, so 'sync' gives "B:sync" and 'async' gives
  // "B:async"; the refused third call shows as "null".
  EXPECT_EQ(view->title().toStdString(), "done:B:sync|B:async|null");
  // The control is the panel's "TMutiProcCef" child and follows the form's size.
  QWidget* control = view->parentWidget();
  EXPECT_STREQ(control->metaObject()->className(), "TMutiProcCef");
  EXPECT_EQ(control->parentWidget(), form->pnlClient);
  form->resize(500, 400);
  EXPECT_TRUE(WaitFor([&] { return control->size() == form->pnlClient->size(); }));
  const std::string log = install.Log();
  EXPECT_NE(log.find("启动WebCS子进程成功"), std::string::npos);
  EXPECT_NE(log.find("begin TWebCSMutilProc.IncWebControl  set url:" + server.Url()), std::string::npos);
  EXPECT_NE(log.find("end TWebCSMutilProc.AsyncCallDllFunEvent threadId:"), std::string::npos);
  EXPECT_NE(log.find("CallDllFun refused [a.c]"), std::string::npos);
  // The start configuration is logged without the product key.
  EXPECT_NE(log.find("\"ProductKey\":\"***\""), std::string::npos);
  EXPECT_EQ(log.find(std::string(48, '0')), std::string::npos);
}

TEST(WebCSPages, DialogTitleAndCloseEndWithOk) {
  TInstall install("", true);
  TLoopbackServer server(R"(<!doctype html><html><head><title>closing</title></head><body><script>
window.addEventListener('load', function () { setTimeout(function () { window.close(); }, 200); });
</script></body></html>)");
  Tfrm_WebCSDlgShow dlg;
  dlg.url = server.Url();
  // This is only the starting title; the page's own title "closing" has to replace it.
  dlg.params = "title=first";
  std::string titleSeen;
  // A watchdog ends the dialog if the page never asks to close.
  QTimer::singleShot(kWaitMs, &dlg, [&] { dlg.done(corvell::mrCancel); });
  QTimer poll;
  // ShowModal blocks the test, so the label is sampled from a timer that runs in the dialog's
  // event loop. The last sample stays in titleSeen; the page waits 200 ms after its load before
  // closing, which leaves time for several 20 ms samples.
  QObject::connect(&poll, &QTimer::timeout, [&] { titleSeen = dlg.lblSysTitle->text().toStdString(); });
  poll.start(20);
  const int result = dlg.ShowModal();
  poll.stop();
  // mrOk can only come from the page's close request here, as the watchdog ends the dialog with
  // mrCancel.
  EXPECT_EQ(result, corvell::mrOk);
  EXPECT_EQ(titleSeen, "closing");
}

}  // namespace
