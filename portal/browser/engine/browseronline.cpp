/*
 * Adapts a hosted browser control to the browse control's engine interface over one string-based
 * event channel. The constructor creates the control and routes its events to OnHostEvent; Open
 * copies the display options over and then sets the address. OnHostEvent answers the host by
 * rewriting the caller's parameter string in place. The control is held by a guarded pointer, so
 * the methods that use it first test whether it still exists.
 */
#include "browser/engine/browseronline.h"

#include <exception>

#include "brantle/log.h"
#include "brantle/paramstr.h"
#include "browser/scheme/tavrinscheme.h"
#include "win/widgets.h"

namespace corvell::engine {

namespace {

constexpr int kHostEventClose = 8;

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char a = text[i], b = prefix[i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

}  // namespace

TTavrinBrowserWebkitOnline::TTavrinBrowserWebkitOnline(TTavrinBrowse& owner, int openState,
                                                       cefhost::TWickview* library)
    : TTavrinBrowserBase(owner), host_(new cefhost::TCefWebBrowser(&owner, library)) {
  host_->OpenMode = static_cast<TOpenState>(openState);
  host_->preOpenMode = static_cast<TOpenState>(openState);
  host_->WebBrowserEvent = [this](QWidget* sender, int type, const std::string& name, std::string& params) {
    OnHostEvent(sender, type, name, params);
  };
  owner.HostView(host_);
}

TTavrinBrowserWebkitOnline::~TTavrinBrowserWebkitOnline() {
  if (!host_) return;
  // The handler captures this, so it goes before the delete: an event raised while the control is
  // torn down must not reach an engine already in its destructor.
  host_->WebBrowserEvent = nullptr;
  delete host_.data();
}

std::uint64_t TTavrinBrowserWebkitOnline::GetBrowserHandle() { return host_ ? host_->PanelWindow() : 0; }

void TTavrinBrowserWebkitOnline::Open() {
  if (!host_) return;
  host_->bHideToolBar = !ShowToolBar;
  host_->bHidePageControl = HidePageControl;
  try {
    host_->SetUrl(Url);
  } catch (const std::exception& e) {
    brantle::WriteLog(std::string("[TTavrinBrowserWebkitOnline] the page cannot open: ") + e.what());
  }
}

void TTavrinBrowserWebkitOnline::OnHostEvent(QWidget*, int eventType, const std::string& eventName,
                                             std::string& params) {
  if (eventType == kHostEventClose) {
    // The window that holds the browse control (the host control's grandparent).
    if (QWidget* holder = Owner().parentWidget()) holder->hide();
    return;
  }
  if (eventName != "OnBeforeNavigate2") return;
  const std::string url = brantle::ReadParamValue(params, "URL");
  // Any other address returns with params untouched, so the host gets no "Cancel" entry at all for
  // it.
  if (!StartsWithNoCase(url, "tavrin://")) return;
  bool handled = false;
  try {
    QWidget* form = Owner().window();
    scheme::RunNavigationCommand(form ? win::HandleOf(form) : 0, url, handled,
                                 brantle::ReadParamValue(params, "PageUrl"));
  } catch (const std::exception& e) {
    brantle::WriteLog(std::string("[TTavrinBrowserWebkitOnline] navigation command failed: ") + e.what());
  }
  params = brantle::SetParamValue(params, "Cancel", handled ? "True" : "False");
}

}  // namespace corvell::engine
