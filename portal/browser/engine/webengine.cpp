/*
 * Connects the tavrin scheme to Qt WebEngine and carries out window commands for its pages. A
 * profile's handler either serves a local page or, for a bridge address, checks the caller and
 * passes the call to the page bridge. The script built here turns each external function into a
 * synchronous request to such an address, and the interceptor adds the browser's id, without which
 * the handler refuses it. Window commands from the bridge and from navigations meet in the same
 * window functions. RegisterTavrinScheme() has to run before the application object exists, as Qt
 * requires of custom schemes.
 */
#include "browser/engine/webengine.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QMetaObject>
#include <QPointer>
#include <QScreen>
#include <QThread>
#include <QUrlQuery>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWidget>
#include <QWindow>

#include <cmath>
#include <mutex>

#include "brantle/log.h"
#include "browser/bridge/pagebridge.h"
#include "browser/scheme/tavrinscheme.h"
#include "browser/engine/tavrinwebpage.h"
#include "win/widgets.h"

namespace corvell::engine {
namespace {

const QByteArray kSchemeBytes = QByteArrayLiteral("tavrin");

QString QText(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
std::string StdText(const QString& text) { return text.toUtf8().toStdString(); }

// Changes A to Z only, independent of the locale, so the bytes of UTF-8 text stay intact.
std::string AsciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// A reply body the job owns (freed with the job).
void Reply(QWebEngineUrlRequestJob* job, const std::string& mime, const std::string& body) {
  // setData copies the bytes, so body may go away while the engine is still reading. The buffer
  // must be open before it is handed to reply().
  auto* buffer = new QBuffer(job);
  buffer->setData(body.data(), static_cast<qsizetype>(body.size()));
  buffer->open(QIODevice::ReadOnly);
  job->reply(QByteArray::fromStdString(mime), buffer);
}

// Runs the function on the GUI thread later (a posted window command); the window may be gone
// by then.
template <class F>
void PostToWindow(QWidget* window, F f) {
  if (!window) return;
  // The call is queued even on the GUI thread, so a window is not closed or resized from inside
  // the page callback that asked for it.
  QPointer<QWidget> guard(window);
  QMetaObject::invokeMethod(
      window,
      [guard, f] {
        if (guard) f(guard.data());
      },
      Qt::QueuedConnection);
}

// The page bridge's window commands on the root window of the browser's view.
class TWindowCommands final : public bridge::IWindowCommands {
 public:
  void Move(int browserId) override { OnGui(browserId, [](QWidget* w) { StartWindowMove(w); }); }
  void ToggleMax(int browserId) override { OnGui(browserId, [](QWidget* w) { ToggleMaximized(w); }); }
  void Minimize(int browserId) override { OnGui(browserId, [](QWidget* w) { MinimizeWindow(w); }); }
  void Close(int browserId) override { OnGui(browserId, [](QWidget* w) { CloseWindow(w); }); }
  void Resize(int browserId, int width, int height, bool centre) override {
    OnGui(browserId, [=](QWidget* w) { ResizeWindow(w, width, height, centre); });
  }

 private:
  template <class F>
  static void OnGui(int browserId, F f) {
    // Captures the id and not the page, since the page is looked up only when this runs on the GUI
    // thread. A browser that has gone by then leaves just a log line.
    auto run = [browserId, f] {
      TTavrinWebPage* page = TTavrinWebPage::FindPage(browserId);
      QWidget* window = page ? page->RootWindow() : nullptr;
      if (window)
        f(window);
      else
        brantle::WriteLog("[TTavronAppProcessHandler] no window for browser " + std::to_string(browserId));
    };
    // Move and Resize act at once when already on the GUI thread; the other commands are still
    // queued by PostToWindow.
    if (QThread::currentThread() == qApp->thread())
      run();
    else
      QMetaObject::invokeMethod(qApp, run, Qt::QueuedConnection);
  }
};

// The navigation commands' window command on the form of the handle.
void NavigationWindowCommand(win::HWND window, scheme::TWindowCommand command) {
  auto run = [window, command] {
    QWidget* form = win::WidgetOf(window);
    if (!form) {
      brantle::WriteLog("[RunNavigationCommand] no form for window " + std::to_string(window));
      return;
    }
    // The handle may belong to a form inside a larger window, and the command is meant for the
    // top-level one.
    QWidget* top = form->window();
    switch (command) {
      case scheme::TWindowCommand::Close: CloseWindow(top); break;
      case scheme::TWindowCommand::Maximize: MaximizeWindow(top); break;
      case scheme::TWindowCommand::Restore: RestoreWindow(top); break;
      case scheme::TWindowCommand::Minimize: MinimizeWindow(top); break;
    }
  };
  if (QThread::currentThread() == qApp->thread())
    run();
  else
    QMetaObject::invokeMethod(qApp, run, Qt::QueuedConnection);
}

}  // namespace

void RegisterTavrinScheme() {
  static std::once_flag once;
  // Qt accepts a scheme only once, so repeated calls must do nothing.
  std::call_once(once, [] {
    QWebEngineUrlScheme scheme(kSchemeBytes);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setFlags({});
    QWebEngineUrlScheme::registerScheme(scheme);
  });
}

QWebEngineProfile* TavrinProfile() {
  // The profile belongs to the application and dies with it. The QPointer then turns null, and a
  // later call builds a new profile instead of returning a dangling one.
  static QPointer<QWebEngineProfile> profile;
  if (!profile) {
    InstallWindowCommands();
    // A profile created without a storage name is off the record, so cookies and cache are not
    // kept on disk.
    profile = new QWebEngineProfile(qApp);
    profile->installUrlSchemeHandler(kSchemeBytes, new TTavrinSchemeHandler(profile));
  }
  return profile.data();
}

void InstallWindowCommands() {
  static std::once_flag once;
  std::call_once(once, [] {
    // The bridge is given the sink's address, so it has to be static and outlive this call.
    static TWindowCommands sink;
    bridge::SetWindowCommands(&sink);
    scheme::SetWindowCommandProc(NavigationWindowCommand);
  });
}

// Works on the encoded path, so a percent-encoded slash does not count as part of the prefix. The
// host is not looked at here; AnswerBridgeCall compares it with the caller.
bool IsBridgeUrl(const QUrl& url) {
  return url.scheme().compare(QLatin1String(kSchemeBytes), Qt::CaseInsensitive) == 0 &&
         url.path(QUrl::FullyEncoded).startsWith(QText(kBridgePathPrefix));
}

void TTavrinSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
  try {
    // Bridge addresses are sorted out first because they have a stricter check of their own than
    // the initiator rule for pages.
    if (IsBridgeUrl(job->requestUrl())) {
      AnswerBridgeCall(job);
      return;
    }
    const std::string initiator = StdText(job->initiator().toString(QUrl::FullyEncoded));
    if (!scheme::SchemeInitiatorAllowed(initiator)) {
      job->fail(QWebEngineUrlRequestJob::RequestDenied);
      return;
    }
    scheme::TTavrinScheme request;
    request.ProcessRequest(StdText(job->requestUrl().toString(QUrl::FullyEncoded)));
    Reply(job, scheme::ReplyMimeType(request.MimeType()), request.Body());
  } catch (const std::exception& e) {
    brantle::WriteLog(std::string("[TTavrinScheme] ") + e.what());
    job->fail(QWebEngineUrlRequestJob::RequestFailed);
  } catch (...) {
    job->fail(QWebEngineUrlRequestJob::RequestFailed);
  }
}

void TTavrinSchemeHandler::AnswerBridgeCall(QWebEngineUrlRequestJob* job) {
  const QUrl url = job->requestUrl();
  const QString origin = job->initiator().toString(QUrl::FullyEncoded);
  const QString ownOrigin = QStringLiteral("tavrin://") + url.host(QUrl::FullyEncoded).toLower();
  const auto headers = job->requestHeaders();
  bool idOk = false;
  const int browserId = headers.value(QByteArray(kBrowserHeader)).toInt(&idOk);
  // The bridge header comes from the page's script and the id from the interceptor. A missing or
  // non-numeric id leaves idOk false, so the 0 that toInt returns is not taken for a browser.
  const bool allowed = job->initiator().isValid() && origin.compare(ownOrigin, Qt::CaseInsensitive) == 0 &&
                       headers.value(QByteArray(kBridgeHeader)) == "1" && idOk &&
                       bridge::IsBrowserRegistered(browserId);
  if (!allowed) {
    brantle::WriteLog("[TTavrinScheme] bridge call refused: " + StdText(origin));
    job->fail(QWebEngineUrlRequestJob::RequestDenied);
    return;
  }
  // The prefix is cut off before decoding, so an encoded slash within the name stays part of it.
  const QString name = QUrl::fromPercentEncoding(
      url.path(QUrl::FullyEncoded).mid(static_cast<qsizetype>(kBridgePathPrefix.size())).toUtf8());
  // Decoding turns %5B2%2C3%5D into the JSON text [2,3].
  const QString args = QUrlQuery(url).queryItemValue(QStringLiteral("args"), QUrl::FullyDecoded);
  const std::string answer = bridge::CallExternal(browserId, StdText(name), StdText(args));
  Reply(job, "application/json", answer);
}

void TBridgeInterceptor::interceptRequest(QWebEngineUrlRequestInfo& info) {
  // The id is supplied on this side, so the answer goes by the browser that sent the request and
  // not by what the page claims.
  if (IsBridgeUrl(info.requestUrl())) info.setHttpHeader(kBrowserHeader, QByteArray::number(browserId_));
}

// Domain and names enter the script as JSON literals, so quotes or backslashes in them cannot
// break its syntax. The domain is lower-cased because the script compares it exactly with
// location.host.
std::string BridgeScript(std::string_view domain, const std::vector<std::string>& names) {
  QJsonArray list;
  for (const std::string& name : names) list.append(QText(name));
  const std::string namesJson = QJsonDocument(list).toJson(QJsonDocument::Compact).toStdString();
  // QJsonDocument writes only arrays and objects, so the string is boxed: ["app"] becomes "app"
  // once the brackets are cut.
  QJsonArray domainBox;
  domainBox.append(QText(AsciiLower(domain)));
  std::string domainJson = QJsonDocument(domainBox).toJson(QJsonDocument::Compact).toStdString();
  domainJson = domainJson.substr(1, domainJson.size() - 2);  // the string without the brackets

  std::string s;
  s += "(function () {\n";
  s += "  'use strict';\n";
  s += "  var domain = " + domainJson + ";\n";
  s += "  var names = " + namesJson + ";\n";
  s += "  try {\n";
  // On a page of another scheme or domain the script returns here and defines nothing.
  s += "    if (location.protocol !== 'tavrin:' || location.host !== domain) return;\n";
  s += "  } catch (e) { return; }\n";
  // Kept in locals so that calls go on using these built-ins if the page later replaces the
  // globals.
  s += "  var Request = XMLHttpRequest, stringify = JSON.stringify, parse = JSON.parse;\n";
  s += "  var encode = encodeURIComponent, Err = Error, freeze = Object.freeze;\n";
  s += "  var maxUrl = 2 * 1024 * 1024;\n";
  s += "  function make(name) {\n";
  s += "    return function () {\n";
  s += "      var args = [];\n";
  s += "      for (var i = 0; i < arguments.length; i++) {\n";
  s += "        var t = typeof arguments[i];\n";
  // Other types are left out and not sent as null, so later arguments move up: ('x', null, 3)
  // arrives as ["x",3].
  s += "        if (t === 'string' || t === 'boolean' || t === 'number') args.push(arguments[i]);\n";
  s += "      }\n";
  s += "      var url = 'tavrin://' + domain + '/__external__/' + encode(name) + '?args=' + encode(stringify(args));\n";
  // Measured after encoding, where one character can take three or more.
  s += "      if (url.length > maxUrl) throw new Err('external.' + name + ': arguments too long');\n";
  s += "      var xhr = new Request();\n";
  // false makes the request synchronous, which lets the function return its answer like an
  // ordinary call.
  s += "      xhr.open('GET', url, false);\n";
  s += "      xhr.setRequestHeader('X-Tavrin-Bridge', '1');\n";
  s += "      xhr.send();\n";
  s += "      var reply = parse(xhr.responseText);\n";
  // An own error member becomes an exception. Otherwise value is returned, and a reply without one
  // gives undefined.
  s += "      if (reply && typeof reply === 'object' && Object.prototype.hasOwnProperty.call(reply, 'error'))\n";
  s += "        throw new Err(String(reply.error));\n";
  s += "      return reply ? reply.value : undefined;\n";
  s += "    };\n";
  s += "  }\n";
  s += "  var external = {};\n";
  s += "  for (var n = 0; n < names.length; n++) external[names[n]] = make(names[n]);\n";
  // Freezing protects the members; the property definition below protects window.external itself.
  // Each covers what the other does not.
  s += "  freeze(external);\n";
  s += "  Object.defineProperty(window, 'external', {value: external, writable: false, configurable: false, "
       "enumerable: true});\n";
  s += "})();\n";
  return s;
}

// ---- window commands ----

void CloseWindow(QWidget* window) {
  // close() goes through the window's close event, which may still refuse it.
  PostToWindow(window, [](QWidget* w) { w->close(); });
}

void ToggleMaximized(QWidget* window) {
  PostToWindow(window, [](QWidget* w) {
    // The state is read when the queued call runs, so two queued toggles cancel out.
    if (w->isMaximized())
      w->showNormal();
    else
      w->showMaximized();
  });
}

void MaximizeWindow(QWidget* window) {
  PostToWindow(window, [](QWidget* w) { w->showMaximized(); });
}

void RestoreWindow(QWidget* window) {
  PostToWindow(window, [](QWidget* w) { w->showNormal(); });
}

void MinimizeWindow(QWidget* window) {
  PostToWindow(window, [](QWidget* w) { w->showMinimized(); });
}

void StartWindowMove(QWidget* window) {
  if (!window) return;
  // A widget still holding the mouse would keep the pointer events that the system move needs.
  // This function is not queued, as the move has to begin while the button is down.
  if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
  QWindow* handle = window->windowHandle();
  if (!handle || !handle->startSystemMove())
    brantle::WriteLog("[TTavronAppProcessHandler] windowMove: the window system does not move the window");
}

void ResizeWindow(QWidget* window, int width, int height, bool centre) {
  if (!window || width <= 0 || height <= 0) return;
  if (centre) {
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (screen) {
      const QRect area = screen->availableGeometry();
      // Centres by the new size, not the current one: 400 x 300 in an area of 1920 x 1040 at the
      // origin gives left 760 and top 370. The area's own offset is added for screens that do not
      // start at 0.
      const int left = area.left() + static_cast<int>(std::lround((area.width() - width) / 2.0));
      const int top = area.top() + static_cast<int>(std::lround((area.height() - height) / 2.0));
      window->move(left, top);
    }
  }
  window->resize(width, height);
}

}  // namespace corvell::engine
