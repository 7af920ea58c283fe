#pragma once
// The "ie" page control of the popup browser, the HTML message details and the page lists.
// Its page is the web view the installed view factory makes; without a factory (module
// tests) it is a placeholder that keeps what it was told (the address, a loaded HTML text,
// the document title), records the scripts it was asked to run and raises its events when
// the owner (or a test) says a navigation happened.
#include <QWidget>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace corvell {

class IWebView;
class TBrowserPage;

class TVuskBrowser : public QWidget {
 public:
  explicit TVuskBrowser(QWidget* parent = nullptr);
  ~TVuskBrowser() override;

  // Events. A before-navigate handler may cancel; a new-window handler may cancel the new
  // window (a window that is not cancelled opens in this control).
  std::function<void(const std::string& url, bool& cancel)> OnBeforeNavigate;
  std::function<void(const std::string& url)> OnNavigateComplete;
  std::function<void(const std::string& url)> OnDocumentComplete;
  std::function<void(const std::string& title)> OnTitleChange;
  std::function<void(const std::string& url, bool& cancel)> OnNewWindow;
  // The load's progress in percent (0 to 100) while a page loads.
  std::function<void(int percent)> OnProgressChange;
  // Whether going back and forward is possible changed.
  std::function<void(bool canGoBack, bool canGoForward)> OnCommandStateChange;
  // The page asks to close its window: carried out (the control hides) only when the
  // handler leaves the answer true.
  std::function<void(bool& canClose)> OnCloseQuery;

  // The page of a page list the control belongs to (nullptr outside one).
  TBrowserPage* BrowserPage = nullptr;

  // Asks the before-navigate handler first; unless it cancels, loads the address
  // asynchronously (DocumentComplete reports the end). True when not cancelled.
  bool Navigate(std::string_view url);
  // Puts the text into the current document (after "about:blank").
  void LoadHtml(std::string_view html);
  void Stop();
  void Refresh();
  void GoBack();
  void GoForward();
  bool CanGoBack() const { return canGoBack_; }
  bool CanGoForward() const { return canGoForward_; }
  const std::string& Url() const { return url_; }
  const std::string& Html() const { return html_; }
  const std::string& Title() const { return title_; }
  // True while a page loads.
  bool Busy() const;
  // The document's body border style ("none" once set).
  void SetBodyBorderStyle(std::string_view style);
  const std::string& BodyBorderStyle() const { return borderStyle_; }
  // Whether the document has a window that scripts can run in (true once a document loaded).
  bool HasDocumentWindow() const { return documentLoaded_; }
  // The web view inside, from the view factory (nullptr for the placeholder).
  IWebView* View() const { return view_; }

  // Runs a script in the document's window. Only JavaScript runs ("JavaScript" or
  // "JScript", any ASCII case). False when it did not run (no document, another language,
  // or a failure); the caller logs that.
  bool ExecScript(std::string_view script, std::string_view language);
  struct TScript {
    std::string Text;
    std::string Language;
  };
  // The scripts run so far.
  const std::vector<TScript>& Scripts() const { return scripts_; }

  // ---- what the page reports (the view, or tests of the placeholder) ----
  // The navigation to the address ended: navigate complete, then document complete.
  void DocumentLoaded(std::string_view url);
  void TitleChanged(std::string_view title);
  void ProgressChanged(int percent);
  void CommandStateChanged(bool canGoBack, bool canGoForward);
  // The page asks for a new window; true when a handler cancelled it.
  bool NewWindowRequested(std::string_view url);
  // A link of the page is followed: before-navigate (which may cancel), then the load.
  bool FollowLink(std::string_view url);
  // The page's window.close(): the close query, then the control hides when allowed.
  // True when it was carried out.
  bool CloseRequested();
  // The next script runs fail (tests of the placeholder).
  void SetScriptsFail(bool fail) { scriptsFail_ = fail; }

 private:
  void HookView();
  IWebView* view_ = nullptr;  // a child widget: it goes with this control
  // Loads this control started and asked its before-navigate handler for already: the
  // view's own before-navigate reports of them are not passed on.
  int ownLoads_ = 0;
  std::string url_;
  std::string html_;
  std::string title_;
  std::string borderStyle_;
  std::vector<TScript> scripts_;
  bool busy_ = false;
  bool documentLoaded_ = false;
  bool scriptsFail_ = false;
  bool canGoBack_ = false;
  bool canGoForward_ = false;
};

}  // namespace corvell
