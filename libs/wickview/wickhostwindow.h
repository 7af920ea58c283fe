#pragma once
// A host window of the browser-host library: a page strip of web views on the portal's
// profile, a tool bar (back, forward, reload, address) and a status line, serving one panel.
#include <QPointer>
#include <QWebEnginePage>
#include <QWidget>

#include <string>
#include <vector>

#include "browser/cefhost/cefrecords.h"

class QLabel;
class QLineEdit;
class QTabWidget;
class QToolBar;
class QWebEngineProfile;
class QWebEngineView;

namespace wickview {

class TWickHostWindow;

// The profile the host's pages stand on: the application's profile with the "tavrin"
// scheme's handler (the portal's), else one of the library's own in memory.
QWebEngineProfile* HostProfile();

class TWickPage : public QWebEnginePage {
  Q_OBJECT

 public:
  TWickPage(TWickHostWindow* host, int webId);
  int WebId() const { return webId_; }

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
  QWebEnginePage* createWindow(WebWindowType type) override;

 private:
  TWickHostWindow* host_;
  int webId_;
};

class TWickHostWindow : public QWidget {
  Q_OBJECT

 public:
  explicit TWickHostWindow(const corvell::cefhost::TStartOptions& options);
  ~TWickHostWindow() override;

  win::HWND Handle() const { return hwnd_; }
  const corvell::cefhost::TStartOptions& Options() const { return options_; }

  void OpenUrl(const QUrl& url);
  // The view of a web identifier (the current one for 0 or less); nullptr when none.
  QWebEngineView* View(int webId) const;
  QWebEngineView* CurrentView() const;
  QWebEngineView* AddView();
  int RunScript(int webId, const std::string& script);

  // Hands an event to the panel (one at a time; events arriving meanwhile follow). For a
  // navigation the answer's "Cancel" ("1" or "True") tells whether to stop it.
  bool AskNavigation(TWickPage* page, const QUrl& url);
  void Notify(int type, const std::string& name, const std::string& params);

 private:
  win::LRESULT HandleMessage(win::UINT msg, win::WPARAM wParam, win::LPARAM lParam);
  std::string SendEvent(int type, const std::string& name, const std::string& params);
  void SetCookies(const std::string& text);
  static void FlushEvents();
  void ShowCurrent();

  corvell::cefhost::TStartOptions options_;
  win::HWND hwnd_ = 0;
  QTabWidget* tabs_ = nullptr;
  QToolBar* toolBar_ = nullptr;
  QLineEdit* address_ = nullptr;
  QLabel* status_ = nullptr;
  bool docked_ = false;
};

}  // namespace wickview
