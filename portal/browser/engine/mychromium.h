#pragma once
// The view of the portal's browser controls: a QWebEngineView over the engine's page, raising
// the web-view events. New windows a page opens are caught for their address and handed to
// the view's new-window event; unless that takes them, they open in a top-level view of their
// own, 800 x 600, centred on the screen.
#include <QPointer>
#include <QUrl>
#include <QWebEngineView>

#include <string>

#include "browser/engine/tavrinwebpage.h"
#include "browser/webviewfactory.h"

namespace corvell::engine {

class TMyChromium;

class TMyChromiumPage : public TTavrinWebPage {
 public:
  explicit TMyChromiumPage(TMyChromium* view);

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
  QWebEnginePage* createWindow(WebWindowType type) override;

 private:
  TMyChromium* view_;
};

class TMyChromium : public QWebEngineView, public IWebView {
 public:
  // bridge: whether the view's local pages get "external" (the in-process browser and its
  // popups); views of ordinary pages are no browser of the page bridge at all.
  TMyChromium(QWidget* parent, bool bridge);
  ~TMyChromium() override;

  TMyChromiumPage* Page() const { return page_; }
  bool HasBridge() const { return bridge_; }
  // Opens a page through the engine's page (a local page gets its bridge script).
  void OpenPage(const QUrl& url);
  // The view and its inner widget never take the focus.
  void SetRefuseFocus(bool refuse);

  // IWebView.
  QWidget* Widget() override { return this; }
  void SetEvents(TWebViewEvents events) override { events_ = std::move(events); }
  void Load(const std::string& url) override;
  void SetHtml(const std::string& html, const std::string& baseUrl) override;
  void Back() override { back(); }
  void Forward() override { forward(); }
  void Reload() override { reload(); }
  void Stop() override { stop(); }
  bool CanGoBack() const override;
  bool CanGoForward() const override;
  std::string Url() const override;
  std::string Title() const override;
  bool IsLoading() const override { return loading_; }
  void RunJavaScript(const std::string& code, std::function<void(const std::string& result)> done) override;

  // What the page reports (its navigation and new-window decisions).
  bool BeforeNavigate(const QUrl& url);
  void NewWindow(const QUrl& url);

  // A top-level view of its own for a popup: 800 x 600, centred, freed when closed.
  static TMyChromium* OpenPopup(const QUrl& url, bool bridge);

 private:
  void HistoryChanged();
  void ApplyFocusPolicy();

  TMyChromiumPage* page_;
  TWebViewEvents events_;
  bool bridge_;
  bool loading_ = false;
  bool refuseFocus_ = false;
};

}  // namespace corvell::engine
