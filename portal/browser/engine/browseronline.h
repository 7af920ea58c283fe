#pragma once
// The browse control's engine of online pages: the out-of-process host control. Its
// "tavrin://" navigations run the navigation commands with the page's own address (so an
// online page never runs a portal function) and are cancelled when a command was carried out;
// the host's close event hides the window that holds the browse control.
#include <QPointer>

#include <string>

#include "browser/cefhost/cefwebbrowser.h"
#include "browser/tavrinbrowse.h"

namespace corvell::engine {

class TTavrinBrowserWebkitOnline : public TTavrinBrowserBase {
 public:
  // library: the host library binding (nullptr: the process's own).
  TTavrinBrowserWebkitOnline(TTavrinBrowse& owner, int openState, cefhost::TWickview* library = nullptr);
  ~TTavrinBrowserWebkitOnline() override;

  TBrowserEngineKind Kind() const override { return TBrowserEngineKind::WebkitOnline; }
  std::uint64_t GetBrowserHandle() override;
  void Back() override {}
  void Go() override {}
  void Refresh() override {}
  void New() override {}
  void Open() override;

  cefhost::TCefWebBrowser* Host() const { return host_; }
  // The host's event (the host control calls it; tests too).
  void OnHostEvent(QWidget* sender, int eventType, const std::string& eventName, std::string& params);

 private:
  QPointer<cefhost::TCefWebBrowser> host_;
};

}  // namespace corvell::engine
