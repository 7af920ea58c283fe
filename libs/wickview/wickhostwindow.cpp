/*
 * Builds browser windows from Qt WebEngine views and ties each to one panel window. Page signals
 * become named events with a parameter text: Notify queues them, and FlushEvents sends them one by
 * one through a shared buffer, which also carries the panel's answer back. Navigation requests
 * bypass the queue, because the engine needs a yes or no on return. In the other direction,
 * messages to the host's handle arrive in HandleMessage. The buffer, queue and busy flag are
 * shared by all host windows and have no lock, so everything must run on the GUI thread.
 */
#include "wickhostwindow.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkCookie>
#include <QTabWidget>
#include <QTabBar>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <cstring>
#include <deque>

#include "brantle/paramstr.h"
#include "win/widgets.h"

namespace wickview {

using namespace corvell::cefhost;

namespace {

QString Q(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<int>(text.size())); }
std::string S(const QString& text) { return text.toUtf8().toStdString(); }

// Numbers start at 1 and run on across all host windows, which leaves 0 and below free to mean the
// current view.
int gNextWebId = 1;

// The event data is one buffer for all host windows: events go to the panels one at a time.
bool gBusy = false;
// The window is a guarded pointer: it can be destroyed while its event waits, and FlushEvents then
// drops the event.
struct TQueued {
  QPointer<TWickHostWindow> window;
  int type;
  std::string name, params;
};
std::deque<TQueued>& Queued() {
  static std::deque<TQueued> queue;
  return queue;
}

bool IsTavrinUrl(const QUrl& url) { return url.scheme().compare(QLatin1String("tavrin"), Qt::CaseInsensitive) == 0; }

}  // namespace

// The vector must keep its size: a reallocation would leave callers of getPProcData with a stale
// address.
std::vector<std::uint8_t>& EventData() {
  static std::vector<std::uint8_t> data(kEventDataSize, 0);
  return data;
}

// The search is repeated on each call, so a portal profile that appears later serves the pages
// made after it; existing pages keep theirs.
QWebEngineProfile* HostProfile() {
  static QPointer<QWebEngineProfile> own;
  if (qApp) {
    for (QWebEngineProfile* p : qApp->findChildren<QWebEngineProfile*>(QString(), Qt::FindDirectChildrenOnly))
      if (p != own && p->urlSchemeHandler("tavrin")) return p;
  }
  // The pointer turns null when the application deletes its children, so a later call makes a new
  // profile and does not return a dangling one.
  if (!own) own = new QWebEngineProfile(qApp);
  return own.data();
}

// ---- page ----

TWickPage::TWickPage(TWickHostWindow* host, int webId) : QWebEnginePage(HostProfile(), host), host_(host), webId_(webId) {}

bool TWickPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool) { return host_->AskNavigation(this, url); }

// The engine loads the new address into the page returned here. Mode 0 stays in this view, 2 adds
// a tab, and other values open another host window with the same options and therefore the same
// panel.
QWebEnginePage* TWickPage::createWindow(WebWindowType) {
  switch (host_->Options().openMode) {
    case 0: {
      // The same view: a page without a view hands its first address over and goes.
      auto* relay = new QWebEnginePage(HostProfile(), this);
      QPointer<TWickPage> self(this);
      connect(relay, &QWebEnginePage::urlChanged, relay, [self, relay](const QUrl& url) {
        if (self && !url.isEmpty()) self->load(url);
        // The relay is still inside its own signal, so it can only be deleted later.
        relay->deleteLater();
      });
      return relay;
    }
    case 2:
      return host_->AddView()->page();
    default: {
      auto* window = new TWickHostWindow(host_->Options());
      // The window has no parent and its pointer is not kept, so closing it has to delete it.
      window->setAttribute(Qt::WA_DeleteOnClose);
      // The larger value counts for each side: a host of 1000 by 500 gives 1000 by 600.
      window->resize(host_->size().expandedTo(QSize(800, 600)));
      window->show();
      return window->CurrentView()->page();
    }
  }
}

// ---- host window ----

TWickHostWindow::TWickHostWindow(const TStartOptions& options) : QWidget(nullptr), options_(options) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  toolBar_ = new QToolBar(this);
  QAction* back = toolBar_->addAction(QStringLiteral("←"));
  QAction* forward = toolBar_->addAction(QStringLiteral("→"));
  QAction* reload = toolBar_->addAction(QStringLiteral("⟳"));
  address_ = new QLineEdit(toolBar_);
  toolBar_->addWidget(address_);
  connect(back, &QAction::triggered, this, [this] {
    if (auto* v = CurrentView()) v->back();
  });
  connect(forward, &QAction::triggered, this, [this] {
    if (auto* v = CurrentView()) v->forward();
  });
  connect(reload, &QAction::triggered, this, [this] {
    if (auto* v = CurrentView()) v->reload();
  });
  connect(address_, &QLineEdit::returnPressed, this, [this] { OpenUrl(QUrl::fromUserInput(address_->text())); });
  if (options_.hideNativate) {
    back->setVisible(false);
    forward->setVisible(false);
    reload->setVisible(false);
  }
  toolBar_->setVisible(!options_.hideToolBar);
  layout->addWidget(toolBar_);

  tabs_ = new QTabWidget(this);
  tabs_->setDocumentMode(true);
  tabs_->tabBar()->setVisible(!options_.hidePageControl);
  connect(tabs_, &QTabWidget::currentChanged, this, [this] { ShowCurrent(); });
  layout->addWidget(tabs_, 1);

  status_ = new QLabel(this);
  status_->setVisible(!options_.hideStatusBar);
  layout->addWidget(status_);

  // Adding the first tab can trigger currentChanged, and ShowCurrent then writes to address_, so
  // the bars have to exist by now.
  AddView();
  // hwnd_ is set before the handler is installed, because HandleMessage passes it on.
  hwnd_ = win::HandleOf(this);
  win::SetWindowHandler(hwnd_, [this](win::HWND, win::UINT msg, win::WPARAM w, win::LPARAM l) {
    return HandleMessage(msg, w, l);
  });
}

TWickHostWindow::~TWickHostWindow() = default;

QWebEngineView* TWickHostWindow::AddView() {
  auto* view = new QWebEngineView(tabs_);
  auto* page = new TWickPage(this, gNextWebId++);
  view->setPage(page);
  const int webId = page->WebId();
  connect(page, &QWebEnginePage::titleChanged, this, [this, view, webId](const QString& title) {
    // The index is looked up at each change, as a tab's position is not fixed.
    const int index = tabs_->indexOf(view);
    if (index >= 0) tabs_->setTabText(index, title);
    if (view == CurrentView()) setWindowTitle(title);
    std::string p = brantle::SetParamValue("", "Text", S(title));
    Notify(kHostEventTitle, "OnTitleChange", brantle::SetParamValue(p, "WebID", std::to_string(webId)));
  });
  connect(page, &QWebEnginePage::loadFinished, this, [this, page, webId](bool ok) {
    std::string p = brantle::SetParamValue("", "URL", S(page->url().toString()));
    p = brantle::SetParamValue(p, "WebID", std::to_string(webId));
    Notify(kHostEventLoadEnd, "OnLoadEnd", brantle::SetParamValue(p, "Success", ok ? "1" : "0"));
  });
  connect(page, &QWebEnginePage::windowCloseRequested, this, [this, webId] {
    Notify(kHostEventCloseRequest, "OnClose", brantle::SetParamValue("", "WebID", std::to_string(webId)));
  });
  connect(page, &QWebEnginePage::linkHovered, this, [this](const QString& link) { status_->setText(link); });
  connect(page, &QWebEnginePage::urlChanged, this, [this, view](const QUrl& url) {
    if (view == CurrentView()) address_->setText(url.toString());
  });
  // The new tab becomes the current one, so CurrentView returns this view right afterwards.
  tabs_->setCurrentIndex(tabs_->addTab(view, QString()));
  return view;
}

QWebEngineView* TWickHostWindow::CurrentView() const { return qobject_cast<QWebEngineView*>(tabs_->currentWidget()); }

// Identifiers are unique across host windows, so one that belongs to another window gives nullptr
// here.
QWebEngineView* TWickHostWindow::View(int webId) const {
  if (webId <= 0) return CurrentView();
  for (int i = 0; i < tabs_->count(); ++i) {
    auto* view = qobject_cast<QWebEngineView*>(tabs_->widget(i));
    auto* page = view ? qobject_cast<TWickPage*>(view->page()) : nullptr;
    if (page && page->WebId() == webId) return view;
  }
  return nullptr;
}

// Page signals update the address line and window title for the current view only; changes made in
// a background tab are caught up here on switching.
void TWickHostWindow::ShowCurrent() {
  if (auto* v = CurrentView()) {
    address_->setText(v->url().toString());
    setWindowTitle(v->title());
  }
}

void TWickHostWindow::OpenUrl(const QUrl& url) {
  if (auto* v = CurrentView()) v->load(url);
}

int TWickHostWindow::RunScript(int webId, const std::string& script) {
  QWebEngineView* v = View(webId);
  if (!v) return 0;
  v->page()->runJavaScript(Q(script));
  // 1 means the script was handed to the page, not that it succeeded: runJavaScript works
  // asynchronously and no result is collected.
  return 1;
}

// The panel's answer is read from the same buffer as soon as SendMessage returns. Callers set
// gBusy first, since a second event in between would overwrite the buffer.
std::string TWickHostWindow::SendEvent(int type, const std::string& name, const std::string& params) {
  std::vector<std::uint8_t>& data = EventData();
  WriteEventData(data.data(), data.size(), type, name, params);
  win::SendMessage(options_.panel, kMsgHostEvent, 0, 0);
  return ReadEventData(data.data(), data.size()).params;
}

void TWickHostWindow::FlushEvents() {
  // An event raised while the panel handles another one ends here; the outer loop finds it in the
  // queue and sends it in order of arrival.
  if (gBusy) return;
  gBusy = true;
  while (!Queued().empty()) {
    TQueued next = std::move(Queued().front());
    Queued().pop_front();
    if (next.window) next.window->SendEvent(next.type, next.name, next.params);
  }
  gBusy = false;
}

void TWickHostWindow::Notify(int type, const std::string& name, const std::string& params) {
  Queued().push_back({this, type, name, params});
  FlushEvents();
}

// This cannot wait in the queue. While another event is under way the buffer is taken, so ordinary
// addresses go ahead unasked and "tavrin" ones are refused.
bool TWickHostWindow::AskNavigation(TWickPage* page, const QUrl& url) {
  if (gBusy) return !IsTavrinUrl(url);  // the panel is busy with another event: no command runs
  std::string p = brantle::SetParamValue("", "URL", S(url.toString(QUrl::FullyEncoded)));
  p = brantle::SetParamValue(p, "PageUrl", S(page->url().toString(QUrl::FullyEncoded)));
  p = brantle::SetParamValue(p, "WebID", std::to_string(page->WebId()));
  gBusy = true;
  const std::string answer = SendEvent(kHostEventNavigate, "OnBeforeNavigate2", p);
  gBusy = false;
  // A panel that leaves the buffer alone returns the event's own parameters, to which no "Cancel"
  // was added, and the navigation goes on. The value is copied out before FlushEvents reuses the
  // buffer.
  const std::string cancel = brantle::ReadParamValue(answer, "Cancel");
  FlushEvents();  // events that arrived meanwhile follow
  return !(cancel == "1" || QString::fromStdString(cancel).compare("True", Qt::CaseInsensitive) == 0);
}

void TWickHostWindow::SetCookies(const std::string& text) {
  QWebEngineView* v = CurrentView();
  if (!v) return;
  const QUrl page = v->url();
  QUrl origin;
  origin.setScheme(page.scheme());
  origin.setHost(page.host());
  // -1 means the address names no port, and the origin then keeps the scheme's default.
  if (page.port() != -1) origin.setPort(page.port());
  for (const auto& [name, value] : ParseCookieText(text)) {
    // No expiry date is set, which makes it a session cookie.
    QNetworkCookie cookie(QByteArray::fromStdString(name), QByteArray::fromStdString(value));
    cookie.setDomain(page.host());
    cookie.setPath(QStringLiteral("/"));
    HostProfile()->cookieStore()->setCookie(cookie, origin);
  }
}

win::LRESULT TWickHostWindow::HandleMessage(win::UINT msg, win::WPARAM wParam, win::LPARAM lParam) {
  try {
    switch (msg) {
      case kMsgHostServes:
        // The handle is compared with this window's own panel, so a caller can find out which host
        // serves it.
        return static_cast<win::HWND>(wParam) == options_.panel ? kHostServesAnswer : 0;
      case kMsgHostDocked:
        docked_ = wParam == 1;
        return 0;
      case kMsgHostPopped:
        return 0;
      case win::WM_COPYDATA: {
        const auto* data = reinterpret_cast<const win::COPYDATASTRUCT*>(lParam);
        if (!data || data->dwData != kCopyCookies) return 0;
        const char* bytes = static_cast<const char*>(data->lpData);
        std::string text(bytes, data->cbData);
        // Four bytes "a=1" plus a zero become "a=1". Without a zero, find gives npos and substr
        // keeps the whole text.
        text = text.substr(0, text.find('\0'));
        SetCookies(text);
        return 1;
      }
      case kMsgHostFree:
        // The call may end this object, so no member may be used after it.
        win::DestroyWindow(hwnd_);
        return 0;
      default:
        return win::DefWindowProc(hwnd_, msg, wParam, lParam);
    }
  } catch (...) {
    // An exception must not pass into the message dispatcher; the sender gets 0, as for a message
    // that was not accepted.
    return 0;
  }
}

}  // namespace wickview
