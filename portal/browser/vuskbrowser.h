#pragma once
// The page control of the popup browser and the page lists. Until the embedded browser
// lands it is a placeholder like TTavrinBrowse: it keeps what it was told (the address, a
// loaded HTML text, the document title), records the scripts it was asked to run and
// raises its events when the owner (or a test) says a navigation happened.
#include <QWidget>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace corvell {

class TVuskBrowser : public QWidget {
 public:
  explicit TVuskBrowser(QWidget* parent = nullptr);

  // Events. A before-navigate handler may cancel; a new-window handler may cancel the new
  // window (the address is then shown here when the handler navigates to it).
  std::function<void(const std::string& url, bool& cancel)> OnBeforeNavigate;
  std::function<void(const std::string& url)> OnNavigateComplete;
  std::function<void(const std::string& url)> OnDocumentComplete;
  std::function<void(const std::string& title)> OnTitleChange;
  std::function<void(const std::string& url, bool& cancel)> OnNewWindow;

  // Asks the before-navigate handler first; unless it cancels, keeps the address (the page
  // is loaded asynchronously: DocumentLoaded reports the end). True when not cancelled.
  bool Navigate(std::string_view url);
  // Puts the text into the current document (after "about:blank").
  void LoadHtml(std::string_view html);
  const std::string& Url() const { return url_; }
  const std::string& Html() const { return html_; }
  const std::string& Title() const { return title_; }
  bool Busy() const { return busy_; }
  // The document's body border style ("none" once set).
  void SetBodyBorderStyle(std::string_view style) { borderStyle_ = std::string(style); }
  const std::string& BodyBorderStyle() const { return borderStyle_; }
  // Whether the document has a window that scripts can run in (true once a document loaded).
  bool HasDocumentWindow() const { return documentLoaded_; }

  // Runs a script in the document's window in the language ("JavaScript"). False when it
  // could not run (no document, or a failure).
  bool ExecScript(std::string_view script, std::string_view language);
  struct TScript {
    std::string Text;
    std::string Language;
  };
  const std::vector<TScript>& Scripts() const { return scripts_; }

  // ---- what the embedded browser reports (tests raise these) ----
  // The navigation to the address ended: navigate complete, then document complete.
  void DocumentLoaded(std::string_view url);
  void TitleChanged(std::string_view title);
  // The page asks for a new window; true when a handler cancelled it.
  bool NewWindowRequested(std::string_view url);
  // A link of the page is followed: before-navigate (which may cancel), then the load.
  bool FollowLink(std::string_view url);
  // The next script runs fail (tests).
  void SetScriptsFail(bool fail) { scriptsFail_ = fail; }

 private:
  std::string url_;
  std::string html_;
  std::string title_;
  std::string borderStyle_;
  std::vector<TScript> scripts_;
  bool busy_ = false;
  bool documentLoaded_ = false;
  bool scriptsFail_ = false;
};

}  // namespace corvell
