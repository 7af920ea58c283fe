#pragma once
// A list of "ie" pages on a parent control: each page a TVuskBrowser with a status line
// under it, optionally as the tabs of a white tab control with close buttons. A page can
// have a script injected once it has loaded. Main thread only.
#include <QLabel>
#include <QPointer>
#include <QTabWidget>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "browser/vuskbrowser.h"

namespace corvell {

class TBrowserManager;

class TBrowserPage {
 public:
  TBrowserPage(TBrowserManager* manager, QWidget* holder);
  ~TBrowserPage();
  TBrowserPage(const TBrowserPage&) = delete;
  TBrowserPage& operator=(const TBrowserPage&) = delete;

  // Sets the caption and parameters and opens the address.
  void Open(const std::string& caption, const std::string& url, const std::string& params);
  // Keeps the caption; with tabs the tab shows it cut to 20 GBK bytes.
  void SetCaption(const std::string& text);
  // Navigates to the current address (errors ignored).
  void OpenCurrentUrl();

  TBrowserManager* Manager() const { return manager_; }
  // The tab (nullptr without tabs), the browser and its status line.
  QWidget* TabSheet() const { return tabSheet_.data(); }
  TVuskBrowser* Browser() const { return browser_.data(); }
  QLabel* StatusLine() const { return statusLine_.data(); }
  const std::string& Caption() const { return caption_; }
  const std::string& InitUrl() const { return initUrl_; }
  void SetInitUrl(const std::string& url) { initUrl_ = url; }
  const std::string& CurrentUrl() const { return currentUrl_; }
  const std::string& Params() const { return params_; }
  bool ScriptInjected() const { return scriptInjected_; }
  bool CanGoBack() const { return canGoBack_; }
  bool CanGoForward() const { return canGoForward_; }

 private:
  friend class TBrowserManager;
  void HookEvents(bool withTabs);
  void UnhookEvents();
  void InjectScript();

  TBrowserManager* manager_;
  QPointer<QWidget> holder_;  // the page's widget: browser over status line
  QPointer<QWidget> tabSheet_;
  QPointer<TVuskBrowser> browser_;  // these go with the holder, which may go with the parent
  QPointer<QLabel> statusLine_;
  std::string caption_;
  std::string initUrl_ = "about:blank";
  std::string currentUrl_ = "about:blank";
  std::string params_;
  bool scriptInjected_ = false;
  bool canGoBack_ = false;
  bool canGoForward_ = false;
};

class TBrowserManager {
 public:
  // The pages go on the parent (not owned), as tabs when asked; their status lines show
  // when asked.
  TBrowserManager(QWidget* parent, bool showStatusLine, bool useTabs);
  ~TBrowserManager();
  TBrowserManager(const TBrowserManager&) = delete;
  TBrowserManager& operator=(const TBrowserManager&) = delete;

  // Opens the address (trimmed) in a new page, which becomes the active one (an open page
  // of the same address is not reused; with Reuse the page's initial address is the
  // address). nullptr for an empty address. The page loads asynchronously.
  TBrowserPage* OpenPage(const std::string& url, const std::string& caption, bool reuse, const std::string& params);
  // Stops and frees the page (an index out of range is ignored); with tabs the previous tab
  // becomes active.
  void ClosePage(int index);
  void ClosePageObj(TBrowserPage* page);
  // With tabs: closes the active page, hiding the parent first when it is the last tab.
  // Not re-entered.
  void CloseActivePage();
  // Frees the pages from the index to the end.
  void DeletePagesFrom(int index);
  // The page's index; -1 when it is not one of these.
  int IndexOfPage(const TBrowserPage* page) const;

  int PageCount() const { return static_cast<int>(pages_.size()); }
  // The page at the index; nullptr out of range.
  TBrowserPage* Page(int index) const;
  // The active page: the current tab's, without tabs the last opened; nullptr for none.
  TBrowserPage* ActivePage() const;
  QWidget* Parent() const { return parent_; }
  // nullptr without tabs.
  QTabWidget* TabControl() const { return tabs_.data(); }
  bool UseTabs() const { return tabs_ != nullptr; }
  bool ShowStatusLine() const { return showStatusLine_; }

 private:
  friend class TBrowserPage;
  TBrowserPage* NewPage();
  // Makes the widget fill the parent's client area (through its layout when it has one).
  void ClientAlign(QWidget* w);
  QPointer<QWidget> parent_;
  QPointer<QTabWidget> tabs_;
  QPointer<QObject> align_;  // keeps the tab control or the pages filling the parent
  bool showStatusLine_;
  bool closing_ = false;
  std::vector<std::unique_ptr<TBrowserPage>> pages_;
};

}  // namespace corvell
