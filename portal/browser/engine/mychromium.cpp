/*
 * Turns the signals and decisions of a web page into the callbacks of TWebViewEvents. A navigation
 * passes the page's command check first and then BeforeNavigate, where a handler can cancel it. A
 * new window starts as a throwaway page that learns the address and posts it to NewWindow, which
 * opens a popup unless the handler sets cancel. Every callback is optional, and the destructor
 * cuts them off before the page goes.
 */
#include "browser/engine/mychromium.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QVariant>
#include <QWebEngineScript>
#include <QWebEngineHistory>
#include <QWebEngineProfile>

#include <cmath>

#include "browser/bridge/pagebridge.h"
#include "browser/engine/webengine.h"

namespace corvell::engine {

namespace {

std::string StdText(const QString& text) { return text.toUtf8().toStdString(); }

// The page a new window gets first: its first main-frame navigation gives the address,
// which goes to the opening view; the page itself never loads anything.
class TPopupCatcher : public QWebEnginePage {
 public:
  // Being a child of the opener, a catcher that never sees a navigation is still freed with the
  // view.
  explicit TPopupCatcher(TMyChromium* opener) : QWebEnginePage(TavrinProfile(), opener), opener_(opener) {}

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
    // deleteLater acts only once control is back in the event loop, so a second request can still
    // arrive here; done_ keeps the opener from being told twice.
    if (!isMainFrame || done_) return false;
    done_ = true;
    QPointer<TMyChromium> opener = opener_;
    // Posted, so the opener's handler, which may load a page or create a window, runs after this
    // engine callback has returned. The view may be gone by then, hence the guarded pointer.
    QTimer::singleShot(0, qApp, [opener, url] {
      if (opener) opener->NewWindow(url);
    });
    deleteLater();
    return false;
  }

 private:
  QPointer<TMyChromium> opener_;
  bool done_ = false;
};

}  // namespace

TMyChromiumPage::TMyChromiumPage(TMyChromium* view) : TTavrinWebPage(view), view_(view) {}

bool TMyChromiumPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
  // The navigation commands first (a command carried out is cancelled), then the view's event.
  if (!TTavrinWebPage::acceptNavigationRequest(url, type, isMainFrame)) return false;
  if (!isMainFrame) return true;
  return view_->BeforeNavigate(url);
}

QWebEnginePage* TMyChromiumPage::createWindow(WebWindowType) { return new TPopupCatcher(view_); }

TMyChromium::TMyChromium(QWidget* parent, bool bridge) : QWebEngineView(parent), bridge_(bridge) {
  page_ = new TMyChromiumPage(this);
  // A view of ordinary pages is no browser of the bridge: its pages' calls are refused.
  if (!bridge_) bridge::UnregisterBrowser(page_);
  setPage(page_);
  connect(page_, &QWebEnginePage::loadStarted, this, [this] {
    loading_ = true;
    // The inner widget behind focusProxy() may not exist yet when SetRefuseFocus is called, so the
    // policy is applied again at each load start.
    ApplyFocusPolicy();
    if (events_.OnLoadStarted) events_.OnLoadStarted();
  });
  connect(page_, &QWebEnginePage::loadFinished, this, [this](bool ok) {
    loading_ = false;
    if (events_.OnLoadFinished) events_.OnLoadFinished(ok);
    HistoryChanged();
  });
  connect(page_, &QWebEnginePage::loadProgress, this, [this](int percent) {
    if (events_.OnLoadProgress) events_.OnLoadProgress(percent);
  });
  connect(page_, &QWebEnginePage::titleChanged, this, [this](const QString& title) {
    if (events_.OnTitleChanged) events_.OnTitleChanged(StdText(title));
  });
  connect(page_, &QWebEnginePage::urlChanged, this, [this](const QUrl& url) {
    if (events_.OnUrlChanged) events_.OnUrlChanged(StdText(url.toString(QUrl::FullyEncoded)));
    HistoryChanged();
  });
  connect(page_, &QWebEnginePage::windowCloseRequested, this, [this] {
    if (events_.OnCloseRequested) events_.OnCloseRequested();
  });
}

TMyChromium::~TMyChromium() {
  // The page is a child of the view and outlives events_, as children are deleted in the base
  // destructor. A signal it sent in between would run a lambda on destroyed members.
  events_ = {};
  disconnect(page_, nullptr, this, nullptr);
}

void TMyChromium::OpenPage(const QUrl& url) { page_->Open(url); }

void TMyChromium::SetRefuseFocus(bool refuse) {
  refuseFocus_ = refuse;
  ApplyFocusPolicy();
}

void TMyChromium::ApplyFocusPolicy() {
  if (!refuseFocus_) return;
  setFocusPolicy(Qt::NoFocus);
  if (QWidget* inner = focusProxy()) inner->setFocusPolicy(Qt::NoFocus);
}

// Goes past TTavrinWebPage::Open, so no bridge script is installed for the address.
void TMyChromium::Load(const std::string& url) { page_->load(QUrl(QString::fromStdString(url))); }

void TMyChromium::SetHtml(const std::string& html, const std::string& baseUrl) {
  page_->setHtml(QString::fromStdString(html), QUrl(QString::fromStdString(baseUrl)));
}

bool TMyChromium::CanGoBack() const { return page_->history()->canGoBack(); }
bool TMyChromium::CanGoForward() const { return page_->history()->canGoForward(); }
std::string TMyChromium::Url() const { return StdText(page_->url().toString(QUrl::FullyEncoded)); }
std::string TMyChromium::Title() const { return StdText(page_->title()); }

void TMyChromium::RunJavaScript(const std::string& code, std::function<void(const std::string&)> done) {
  QPointer<TMyChromium> self(this);
  page_->runJavaScript(QString::fromStdString(code), QWebEngineScript::MainWorld,
                       [self, done](const QVariant& value) {
                         // The result comes back later, so done is dropped if the view has gone. A
                         // script without a value, such as one ending in undefined, reports an
                         // empty string.
                         if (self && done) done(value.isValid() ? StdText(value.toString()) : std::string());
                       });
}

bool TMyChromium::BeforeNavigate(const QUrl& url) {
  if (!events_.OnBeforeNavigate) return true;
  bool cancel = false;
  events_.OnBeforeNavigate(StdText(url.toString(QUrl::FullyEncoded)), cancel);
  return !cancel;
}

void TMyChromium::NewWindow(const QUrl& url) {
  bool cancel = false;
  if (events_.OnNewWindow) events_.OnNewWindow(StdText(url.toString(QUrl::FullyEncoded)), cancel);
  if (!cancel) OpenPopup(url, bridge_);
}

TMyChromium* TMyChromium::OpenPopup(const QUrl& url, bool bridge) {
  auto* popup = new TMyChromium(nullptr, bridge);
  popup->setAttribute(Qt::WA_DeleteOnClose);
  popup->setContextMenuPolicy(Qt::NoContextMenu);
  const int width = 800;
  const int height = 600;
  QRect screen(0, 0, width, height);
  // Without a screen the rectangle keeps the popup's own size, which puts the popup at 0, 0.
  if (QScreen* primary = QGuiApplication::primaryScreen()) screen = primary->geometry();
  // On a 1920 x 1080 screen at 0, 0 this gives left (1920 - 800) / 2 = 560 and top (1080 - 600) /
  // 2 = 240; the screen's own origin is added for desktops that do not start at 0.
  const int left = screen.left() + static_cast<int>(std::lround((screen.width() - width) / 2.0));
  const int top = screen.top() + static_cast<int>(std::lround((screen.height() - height) / 2.0));
  popup->setGeometry(left, top, width, height);
  TMyChromium* raw = popup;
  connect(popup->page_, &QWebEnginePage::windowCloseRequested, popup, [raw] { raw->close(); });
  connect(popup->page_, &QWebEnginePage::titleChanged, popup, [raw](const QString& t) { raw->setWindowTitle(t); });
  popup->show();
  // With the bridge the address goes through OpenPage, which decides between local and remote
  // pages; without it the page is loaded directly.
  if (bridge)
    popup->OpenPage(url);
  else
    popup->page_->load(url);
  return popup;
}

void TMyChromium::HistoryChanged() {
  if (events_.OnHistoryChanged) events_.OnHistoryChanged(CanGoBack(), CanGoForward());
}

}  // namespace corvell::engine
