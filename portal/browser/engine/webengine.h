#pragma once
// The in-process browser engine of the portal's local pages: the "tavrin" scheme registered
// with Qt WebEngine, the one profile of the portal's browser controls with the scheme's
// handler, and the window commands pages send, carried out on the page's top-level window.
#include <QByteArray>
#include <QUrl>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlSchemeHandler>

#include <string>
#include <string_view>
#include <vector>

class QWebEngineProfile;
class QWebEngineUrlRequestJob;
class QWidget;

namespace corvell::engine {

// Registers the scheme "tavrin" (host syntax, no flags: the local pages' isolation comes from
// the handler's origin checks). Call once before the QApplication is made.
void RegisterTavrinScheme();

// The one profile of the portal's browser controls (in memory, made on first use on the GUI
// thread), with the scheme's handler installed and the engine's window commands set up.
QWebEngineProfile* TavrinProfile();

// Bridge calls of a page: "tavrin://<domain>/__external__/<name>?args=<JSON array>".
inline constexpr std::string_view kBridgePathPrefix = "/__external__/";
inline constexpr const char* kBridgeHeader = "X-Tavrin-Bridge";
inline constexpr const char* kBrowserHeader = "X-Tavrin-Browser";

// Serves the scheme's requests on the GUI thread: files of the local pages' folders (refused
// for an initiator that is neither empty nor a "tavrin://" page) and bridge calls (answered
// only for their own page, with the bridge header and a registered browser's id).
class TTavrinSchemeHandler : public QWebEngineUrlSchemeHandler {
 public:
  using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
  void requestStarted(QWebEngineUrlRequestJob* job) override;

 private:
  void AnswerBridgeCall(QWebEngineUrlRequestJob* job);
};

// Writes the page's browser id into the page's own bridge requests (a page cannot forge it:
// the header is set after the page's script has made the request).
class TBridgeInterceptor : public QWebEngineUrlRequestInterceptor {
 public:
  TBridgeInterceptor(int browserId, QObject* parent) : QWebEngineUrlRequestInterceptor(parent), browserId_(browserId) {}
  void interceptRequest(QWebEngineUrlRequestInfo& info) override;

 private:
  int browserId_;
};

// Whether a URL is a bridge call (scheme "tavrin", path below "/__external__/").
bool IsBridgeUrl(const QUrl& url);

// The script that gives a local page of `domain` the object "external" with one function per
// name (see the engine's page). Without a list there is no script.
std::string BridgeScript(std::string_view domain, const std::vector<std::string>& names);

// The window commands on Qt widgets: the top-level window of the form.
void CloseWindow(QWidget* window);          // posted
void ToggleMaximized(QWidget* window);      // posted
void MaximizeWindow(QWidget* window);       // posted
void RestoreWindow(QWidget* window);        // posted
void MinimizeWindow(QWidget* window);       // posted
void StartWindowMove(QWidget* window);
// Sizes the window to width x height, keeping its position, or centred in its screen's
// available area when `centre`.
void ResizeWindow(QWidget* window, int width, int height, bool centre);

// Installs the engine's window commands: the navigation commands' proc (the form of the
// handle) and the page bridge's sink (the root window of the page's view). TavrinProfile does
// it; repeated calls do nothing more.
void InstallWindowCommands();

}  // namespace corvell::engine
