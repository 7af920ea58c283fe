/*
 * Gives each page a browser id and uses that id, not a pointer, as its identity towards the
 * bridge. Open sets up or removes the injected script before it starts the load, and RunScript
 * comes back from the bridge with an id that is looked up again on the GUI thread. Main-frame
 * navigations of the "tavrin" scheme are offered to the command runner first. The table of live
 * pages ties these paths together, so the constructor and destructor must keep it in step with the
 * bridge's registration.
 */
#include "browser/engine/tavrinwebpage.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

#include <atomic>
#include <map>

#include "brantle/log.h"
#include "browser/bridge/pagebridge.h"
#include "browser/scheme/tavrinscheme.h"
#include "browser/engine/webengine.h"
#include "win/widgets.h"

namespace corvell::engine {
namespace {

const QString kBridgeScriptName = QStringLiteral("tavrin-external");

std::string StdText(const QString& text) { return text.toUtf8().toStdString(); }

int NextBrowserId() {
  // Counts up before returning, so the first id is 1.
  static std::atomic<int> next{0};
  return ++next;
}

// The live pages by browser id (GUI thread only).
std::map<int, TTavrinWebPage*>& Pages() {
  static std::map<int, TTavrinWebPage*> pages;
  return pages;
}

std::vector<std::string> WindowCommandNames() {
  return {std::begin(bridge::kWindowCommandNames), std::end(bridge::kWindowCommandNames)};
}

}  // namespace

TTavrinWebPage::TTavrinWebPage(QObject* parent)
    : QWebEnginePage(TavrinProfile(), parent), browserId_(NextBrowserId()), interceptor_(nullptr) {
  interceptor_ = new TBridgeInterceptor(browserId_, this);
  setUrlRequestInterceptor(interceptor_);
  Pages()[browserId_] = this;
  // The callback data is the id packed into a pointer, never the page's address: a call that
  // arrives after the page is gone finds no entry instead of a dangling pointer.
  bridge::RegisterBrowser(
      this, browserId_,
      [](void* data, const std::string& code, const std::string& url) {
        RunScript(static_cast<int>(reinterpret_cast<std::intptr_t>(data)), code, url);
      },
      reinterpret_cast<void*>(static_cast<std::intptr_t>(browserId_)));
}

TTavrinWebPage::~TTavrinWebPage() {
  bridge::UnregisterBrowser(this);
  Pages().erase(browserId_);
  setUrlRequestInterceptor(nullptr);
}

TTavrinWebPage* TTavrinWebPage::FindPage(int browserId) {
  auto it = Pages().find(browserId);
  return it == Pages().end() ? nullptr : it->second;
}

QWidget* TTavrinWebPage::RootWindow() const {
  QWebEngineView* view = QWebEngineView::forPage(this);
  return view ? view->window() : nullptr;
}

void TTavrinWebPage::Open(const QUrl& url) {
  const std::string text = StdText(url.toString(QUrl::FullyEncoded));
  if (scheme::IsLocalPageUrl(text)) {
    // Comes before InstallBridgeScript, which asks the bridge for the names to offer.
    bridge::RegisterExternalFuncs(nullptr, "", false, WindowCommandNames());
    InstallBridgeScript(scheme::SchemeUrlHost(text));
  } else {
    RemoveBridgeScript();
  }
  // Last, because the script is injected when the document is created; one inserted after the load
  // began could miss the page.
  load(url);
}

void TTavrinWebPage::RemoveBridgeScript() {
  for (const QWebEngineScript& old : scripts().find(kBridgeScriptName)) scripts().remove(old);
}

void TTavrinWebPage::InstallBridgeScript(const std::string& domain) {
  RemoveBridgeScript();
  const auto names = bridge::ExternalNamesFor(browserId_);
  // No names for this id means no script; the old one has already been removed.
  if (!names) return;
  QWebEngineScript script;
  script.setName(kBridgeScriptName);
  script.setWorldId(QWebEngineScript::MainWorld);
  script.setInjectionPoint(QWebEngineScript::DocumentCreation);
  script.setRunsOnSubFrames(true);
  script.setSourceCode(QString::fromStdString(BridgeScript(domain, *names)));
  scripts().insert(script);
}

void TTavrinWebPage::RunScript(int browserId, const std::string& code, const std::string& url) {
  // Queued in every case: a plug-in calls this during a page's call, which must return first.
  QMetaObject::invokeMethod(
      qApp,
      [browserId, code, url] {
        // Looked up when the queued call runs, since the page may have been destroyed after the
        // call was posted.
        TTavrinWebPage* page = FindPage(browserId);
        if (!page) return;
        // Tests the address shown now, not the one at the time of the call: the page may have
        // moved to a remote site meanwhile, and the code must not run there.
        if (!scheme::IsLocalPageUrl(StdText(page->url().toString(QUrl::FullyEncoded)))) {
          brantle::WriteLog("[TTavrinWebPage] script not run: the page is no local page");
          return;
        }
        (void)url;  // the main frame's own address is where the code runs
        page->runJavaScript(QString::fromStdString(code), QWebEngineScript::MainWorld);
      },
      Qt::QueuedConnection);
}

bool TTavrinWebPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
  if (isMainFrame && url.scheme().compare(QLatin1String("tavrin"), Qt::CaseInsensitive) == 0) {
    bool handled = false;
    try {
      QWidget* window = RootWindow();
      // The parameter url is the target, while this->url() is the page still shown, which the
      // command gets as its origin.
      scheme::RunNavigationCommand(window ? win::HandleOf(window) : 0, StdText(url.toString(QUrl::FullyEncoded)),
                                   handled, StdText(this->url().toString(QUrl::FullyEncoded)));
    } catch (const std::exception& e) {
      brantle::WriteLog(std::string("[TTavrinWebPage] navigation command failed: ") + e.what());
    } catch (...) {
      brantle::WriteLog("[TTavrinWebPage] navigation command failed");
    }
    if (handled) return false;
  }
  return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
}

}  // namespace corvell::engine
