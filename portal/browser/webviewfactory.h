#pragma once
// Where the browse controls get their web views. The program installs a factory (on the
// embedded engine) at start-up; without one (the view modules' tests) the controls stay
// placeholders that only keep what they were told.
//
// A view is its own widget: a Qt parent owns it like any other child, and deleting the
// IWebView deletes the widget. All calls and events are on the GUI thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QWidget;

namespace corvell {

class TTavrinBrowse;
class TTavrinBrowserBase;

// What a view reports. Unset handlers are skipped.
struct TWebViewEvents {
  // The main frame started / finished loading (ok: the page loaded without error).
  std::function<void()> OnLoadStarted;
  std::function<void(bool ok)> OnLoadFinished;
  // Loading progress of the main frame, 0 to 100.
  std::function<void(int percent)> OnLoadProgress;
  std::function<void(const std::string& title)> OnTitleChanged;
  std::function<void(const std::string& url)> OnUrlChanged;
  // A main-frame navigation is about to start (a link, a script, Load, the history). Not
  // raised for "tavrin://" commands the view has carried out itself. cancel = true stops it.
  std::function<void(const std::string& url, bool& cancel)> OnBeforeNavigate;
  // The page opens a new window (window.open, a link with a target) to `url`. cancel = true:
  // nothing more opens (the handler shows the address where it wants); otherwise the view
  // opens it in a top-level window of its own, 800 x 600, centred on the screen.
  std::function<void(const std::string& url, bool& cancel)> OnNewWindow;
  // The page asked to close its window (window.close()).
  std::function<void()> OnCloseRequested;
  // Going back or forward became possible or impossible (raised after each navigation).
  std::function<void(bool canGoBack, bool canGoForward)> OnHistoryChanged;
};

// A web view of ordinary pages.
class IWebView {
 public:
  virtual ~IWebView() = default;
  virtual QWidget* Widget() = 0;
  // Replaces all handlers.
  virtual void SetEvents(TWebViewEvents events) = 0;
  virtual void Load(const std::string& url) = 0;
  // Shows an HTML text as the document (relative links resolve against baseUrl).
  virtual void SetHtml(const std::string& html, const std::string& baseUrl) = 0;
  virtual void Back() = 0;
  virtual void Forward() = 0;
  virtual void Reload() = 0;
  virtual void Stop() = 0;
  virtual bool CanGoBack() const = 0;
  virtual bool CanGoForward() const = 0;
  virtual std::string Url() const = 0;
  virtual std::string Title() const = 0;
  virtual bool IsLoading() const = 0;
  // Runs script code in the main frame's page world; `done` (optional) gets the result as
  // text (empty for undefined or a result that is not a plain value) once it ran.
  virtual void RunJavaScript(const std::string& code, std::function<void(const std::string& result)> done) = 0;
};

class IWebViewFactory {
 public:
  virtual ~IWebViewFactory() = default;
  // A view of ordinary pages for the page control and the page lists (child of parent). It
  // gives pages no "external" object; its "tavrin://" main-frame navigations run the
  // navigation commands with the page's own address (so a remote page never runs a portal
  // function) and are then cancelled.
  virtual IWebView* CreateView(QWidget* parent) = 0;
  // The in-process engine of a browse control (local pages with "external").
  virtual std::unique_ptr<TTavrinBrowserBase> CreateLocalEngine(TTavrinBrowse& owner) = 0;
  // The out-of-process host engine; nullptr when the program has none.
  virtual std::unique_ptr<TTavrinBrowserBase> CreateOnlineEngine(TTavrinBrowse& owner, int openState) = 0;
  // The window handle of a widget's window (the platform layer's handle), 0 for none.
  virtual std::uint64_t HandleOf(QWidget* widget) = 0;
  // The page bridge's external function names, comma separated.
  virtual std::string ExternalNames() = 0;
};

// Installs the factory (not owned; nullptr goes back to the placeholders). Controls made
// before keep what they have.
void SetWebViewFactory(IWebViewFactory* factory);
IWebViewFactory* WebViewFactory();

}  // namespace corvell
