#include "browser/engine/browserwebkit.h"

#include <QCoreApplication>
#include <QWebEngineScript>

#include <optional>
#include <vector>

#include "brantle/log.h"
#include "browser/appcefload.h"
#include "browser/bridge/pagebridge.h"
#include "browser/scheme/tavrinscheme.h"
#include "win/widgets.h"

namespace corvell::engine {

namespace {

std::vector<std::string> WindowCommandNames() {
  return {std::begin(bridge::kWindowCommandNames), std::end(bridge::kWindowCommandNames)};
}

void FreeViews(const std::vector<void*>& views) {
  for (void* v : views) delete static_cast<TMyChromium*>(v);
}

}  // namespace

TParkedList& ParkedViews() {
  static TParkedList list;
  return list;
}

void FreeParkedViews() { FreeViews(ParkedViews().TakeOlderThan(ParkTick(), kParkedViewMs)); }

void FreeAllParkedViews() { FreeViews(ParkedViews().TakeAll()); }

TTavrinBrowserWebkit::TTavrinBrowserWebkit(TTavrinBrowse& owner) : TTavrinBrowserBase(owner) {
  // The scheme and its handler are the engine's (registered before the application); the
  // engine is part of the program, so there is no library to look for.
  FreeParkedViews();
  view_ = new TMyChromium(&owner, true);
  view_->setContextMenuPolicy(Qt::NoContextMenu);
  owner.HostView(view_);
  TWebViewEvents events;
  events.OnLoadStarted = [this] { SetLoaded(false); };
  events.OnLoadFinished = [this](bool) { SetLoaded(true); };
  events.OnNewWindow = [this](const std::string& url, bool& cancel) {
    // In a modal dialog the popup's page comes here instead; the page's own open applies the
    // bridge's rules (a remote page gets no "external").
    if (!ShowModal || !view_) return;
    cancel = true;
    view_->OpenPage(QUrl(QString::fromStdString(url)));
  };
  view_->SetEvents(std::move(events));
  // The page registered itself as a browser of the bridge (its id, its script runner).
}

TTavrinBrowserWebkit::~TTavrinBrowserWebkit() {
  if (!view_) return;
  TMyChromium* view = view_;
  bridge::UnregisterBrowser(view->Page());
  view->SetEvents({});
  view->hide();
  view->setParent(nullptr);
  ParkedViews().Park(view, ParkTick());
}

std::uint64_t TTavrinBrowserWebkit::GetBrowserHandle() { return view_ ? win::HandleOf(view_) : 0; }

void TTavrinBrowserWebkit::Back() {
  if (view_) view_->back();
}

void TTavrinBrowserWebkit::Refresh() {
  if (view_) view_->reload();
}

void TTavrinBrowserWebkit::Open() {
  if (!view_) return;
  SetLoaded(false);
  view_->SetRefuseFocus(ShowModal);
  AppCefLoadMgr().SetSyncFuncs(SyncFuncs);
  const std::string config = ModuleMode ? ModuleFuncs() : ConfigText;
  bridge::RegisterExternalFuncs(reinterpret_cast<win::HMODULE>(static_cast<std::uintptr_t>(ModuleHandle)), config,
                                ModuleMode, WindowCommandNames());
  if (ModuleMode && Plugin)
    bridge::SetBrowserModule(view_->Page(), bridge::TBrowserModule{Plugin, ModuleFuncList()});
  else
    bridge::SetBrowserModule(view_->Page(), std::nullopt);

  if (IsLocal) {
    split_ = SplitLocalPage(Url);
    if (!split_.Valid()) {
      brantle::WriteLog("[TTavrinBrowserWebkit] the local page has no folder: " + Url);
      return;
    }
    AppCefLoadMgr().SetPageSettings(split_.domain, split_.webpath, split_.webfile);
    scheme::SchemeDomains().SetDomain(split_.Host(), split_.webpath, split_.webfile);
    // A "\" is no character of a host: the domain goes without its separator.
    view_->OpenPage(QUrl(QString::fromStdString(scheme::SchemeUrl(split_.Host()))));
  } else {
    view_->OpenPage(QUrl(QString::fromStdString(Url)));
  }
}

void TTavrinBrowserWebkit::ExectJavaScript(const std::string& code, const std::string& url) {
  OnExecuteJavaScript(code, url);
}

void TTavrinBrowserWebkit::OnExecuteJavaScript(const std::string& code, const std::string&) {
  if (!view_) return;
  view_->page()->runJavaScript(QString::fromStdString(code), QWebEngineScript::MainWorld);
}

}  // namespace corvell::engine
