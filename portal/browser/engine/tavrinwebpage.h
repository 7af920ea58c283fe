#pragma once
// The page of the in-process browser: on the portal's profile, with its own browser id. Its
// main-frame "tavrin://" navigations go to the navigation commands; a local page it opens gets
// the bridge script (the object "external"); plug-ins run script back in it while it shows a
// local page.
#include <QUrl>
#include <QWebEnginePage>

#include <string>

namespace corvell::engine {

class TBridgeInterceptor;

class TTavrinWebPage : public QWebEnginePage {
 public:
  // A page with a new browser id, registered as a browser of the page bridge until it is
  // destroyed.
  explicit TTavrinWebPage(QObject* parent = nullptr);
  ~TTavrinWebPage() override;

  int BrowserId() const { return browserId_; }

  // Opens a page: a local page ("tavrin://" + a domain of the scheme's table) gets the bridge
  // script with this browser's names; any other page gets none.
  void Open(const QUrl& url);

  // Runs script code in the main world of the main frame, queued (after the current call has
  // returned), and only while the main frame shows a local page. Safe from any thread.
  static void RunScript(int browserId, const std::string& code, const std::string& url);

  // The live page of a browser id (GUI thread); nullptr when none.
  static TTavrinWebPage* FindPage(int browserId);

  // The top-level window of the view that shows the page; nullptr without a view.
  QWidget* RootWindow() const;

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;

 private:
  void InstallBridgeScript(const std::string& domain);
  void RemoveBridgeScript();

  int browserId_;
  TBridgeInterceptor* interceptor_;
};

}  // namespace corvell::engine
