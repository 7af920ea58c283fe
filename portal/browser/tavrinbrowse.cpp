/*
 * Separates what a browse control was told from the engine that acts on it. Opening picks an
 * engine kind from the two kind flags, keeps or replaces the engine held, copies the settings over
 * and only then starts it; navigation calls are passed on when an engine exists. The "ie" engine
 * is built here around a page control, while the other kinds come from the process-wide factory. A
 * placeholder fills in when no engine results. An engine of matching kind is kept, placeholder
 * included, so the factory has to be installed before a control first opens.
 */
#include "browser/tavrinbrowse.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>

#include "browser/plugin/browseplugin.h"
#include "browser/vuskbrowser.h"
#include "browser/webviewfactory.h"

namespace corvell {

namespace {

// Not owned and not locked: the setter only stores the pointer, so the factory must stay alive
// while controls can still call it.
IWebViewFactory* g_factory = nullptr;

std::string TrimAscii(std::string_view text) {
  const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  return std::string(text);
}

// The engine of a control without a factory: keeps its settings, shows nothing.
class TPlaceholderBrowser : public TTavrinBrowserBase {
 public:
  TPlaceholderBrowser(TTavrinBrowse& owner, TBrowserEngineKind kind) : TTavrinBrowserBase(owner), kind_(kind) {}
  TBrowserEngineKind Kind() const override { return kind_; }
  std::uint64_t GetBrowserHandle() override { return 0; }
  void Back() override {}
  void Go() override {}
  void Refresh() override {}
  void New() override {}
  void Open() override {}
  bool IsPlaceholder() const override { return true; }

 private:
  TBrowserEngineKind kind_;
};

// The "ie" engine: the page control. Its view runs the "tavrin://" commands itself with the
// page's address; loading is asynchronous, so Open does not wait for it.
class TTavrinBrowserIE : public TTavrinBrowserBase {
 public:
  explicit TTavrinBrowserIE(TTavrinBrowse& owner) : TTavrinBrowserBase(owner), control_(new TVuskBrowser(&owner)) {
    owner.HostView(control_);
  }
  // The view is also a Qt child of the owner; had it been destroyed already, the QPointer would be
  // null and this delete would do nothing.
  ~TTavrinBrowserIE() override { delete control_.data(); }
  TBrowserEngineKind Kind() const override { return TBrowserEngineKind::IE; }
  std::uint64_t GetBrowserHandle() override {
    return g_factory && control_ ? g_factory->HandleOf(control_) : 0;
  }
  void Back() override {
    if (control_) control_->GoBack();
  }
  void Go() override {
    if (control_) control_->GoForward();
  }
  void Refresh() override {
    if (control_) control_->Refresh();
  }
  void New() override {}
  void Open() override {
    if (control_) control_->Navigate(Url);
  }

 private:
  // Becomes null by itself when the widget is destroyed, which is why each use tests it first.
  QPointer<TVuskBrowser> control_;
};

}  // namespace

void SetWebViewFactory(IWebViewFactory* factory) { g_factory = factory; }
IWebViewFactory* WebViewFactory() { return g_factory; }

// ---- TTavrinBrowserBase ----

TTavrinBrowserBase::TTavrinBrowserBase(TTavrinBrowse& owner) : owner_(owner) {}
TTavrinBrowserBase::~TTavrinBrowserBase() = default;

// Does nothing by default, so script calls are harmless on a placeholder, which does not override
// it.
void TTavrinBrowserBase::ExectJavaScript(const std::string&, const std::string&) {}

// Keeps the raw text as given and builds the list beside it: "a, ,b" yields the items "a" and "b",
// since the middle one is empty after trimming.
void TTavrinBrowserBase::SetModuleFuncs(std::string_view funcs) {
  moduleFuncs_ = std::string(funcs);
  moduleFuncList_.clear();
  std::size_t start = 0;
  // The bound includes the size because a trailing comma leaves start there: for "a," start
  // becomes 2, substr gives an empty item, and the loop breaks.
  while (start <= funcs.size()) {
    const std::size_t comma = funcs.find(',', start);
    const std::size_t end = comma == std::string_view::npos ? funcs.size() : comma;
    std::string item = TrimAscii(funcs.substr(start, end - start));
    if (!item.empty()) moduleFuncList_.push_back(std::move(item));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
}

// ---- TTavrinBrowse ----

TTavrinBrowse::TTavrinBrowse(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("TavrinBrowse"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
}

TTavrinBrowse::~TTavrinBrowse() {
  // Runs while the engine still exists, so the callback can reach it through Browser(). Exceptions
  // are swallowed because one leaving a destructor would end the process.
  if (OnFree) {
    try {
      OnFree(this);
    } catch (...) {
    }
  }
  try {
    // The engine goes before the QWidget base deletes the remaining children, so its owner
    // reference and view are still valid while it is torn down.
    browser_.reset();
  } catch (...) {
  }
}

void TTavrinBrowse::HostView(QWidget* view) {
  if (!view) return;
  if (view->parentWidget() != this) view->setParent(this);
  layout()->addWidget(view);
  // Needed after setParent, which leaves a widget hidden.
  view->show();
}

void TTavrinBrowse::Open() {
  const TBrowserEngineKind kind =
      IsIE ? TBrowserEngineKind::IE : (IsLocal ? TBrowserEngineKind::Webkit : TBrowserEngineKind::WebkitOnline);
  if (browser_ && browser_->Kind() != kind) browser_.reset();
  if (!browser_) {
    if (kind == TBrowserEngineKind::IE) {
      if (g_factory) browser_ = std::make_unique<TTavrinBrowserIE>(*this);
    } else if (g_factory) {
      browser_ = kind == TBrowserEngineKind::Webkit ? g_factory->CreateLocalEngine(*this)
                                                     : g_factory->CreateOnlineEngine(*this, OpenState);
    }
    // Also covers a factory that returned no engine, so browser_ is non-null from here on.
    if (!browser_) browser_ = std::make_unique<TPlaceholderBrowser>(*this, kind);
  }
  TTavrinBrowserBase& b = *browser_;
  b.Plugin = Plugin;
  b.ConfigText = ConfigText;
  b.IsLocal = IsLocal;
  b.SetModuleFuncs(ModuleFuncs);
  b.SyncFuncs = SyncFuncs;
  b.ModuleHandle = ModuleHandle;
  b.ShowModal = ShowModal;
  b.HidePageControl = HidePageControl;
  b.ShowToolBar = ShowToolBar;
  // Must follow SetModuleFuncs, as it reads the parsed list: a text such as " , " has no items and
  // leaves module mode off whatever the handle.
  b.ModuleMode = ModuleHandle > 32 && !b.ModuleFuncList().empty();
  std::string url = Url;
  // Only the engine's copy is changed; the control's own Url keeps its backslashes, as do local
  // addresses.
  if (!IsLocal) std::replace(url.begin(), url.end(), '\\', '/');
  b.Url = url;
  b.Open();
}

void TTavrinBrowse::Back() {
  if (browser_) browser_->Back();
}

void TTavrinBrowse::Go() {
  if (browser_) browser_->Go();
}

void TTavrinBrowse::Refresh() {
  // Counts requests, including those made before an engine exists.
  ++refreshCount_;
  if (browser_) browser_->Refresh();
}

void TTavrinBrowse::New() {
  if (browser_) browser_->New();
}

void TTavrinBrowse::ExecuteScript(const std::string& code, const std::string& url) {
  if (!browser_ || browser_->Kind() != TBrowserEngineKind::Webkit) return;
  try {
    browser_->ExectJavaScript(code, url);
  } catch (...) {
  }
}

bool TTavrinBrowse::Navigate(const std::string& url, const std::string& moduleFuncs) {
  if (!moduleFuncs.empty()) {
    ModuleFuncs = moduleFuncs;
    if (browser_) {
      browser_->SetModuleFuncs(moduleFuncs);
      // Recomputed for the engine already held, since with no address at all the call ends below
      // without reaching Open.
      browser_->ModuleMode = browser_->ModuleHandle > 32 && !browser_->ModuleFuncList().empty();
    }
  }
  // An empty url keeps the stored address, so the call then opens that page again.
  if (!url.empty()) Url = url;
  if (Url.empty()) return false;
  Open();
  return true;
}

bool TTavrinBrowse::IsLoaded() { return browser_ && browser_->Loaded(); }

bool TTavrinBrowse::WaitLoaded(int timeoutMs) {
  // Only the in-process engine reports its loading; any other answers its flag at once.
  if (!browser_ || browser_->Kind() != TBrowserEngineKind::Webkit || browser_->IsPlaceholder()) return IsLoaded();
  QElapsedTimer timer;
  timer.start();
  // Serving events can destroy this control; the guard turns null then, and the loop tests it
  // before touching any member.
  QPointer<TTavrinBrowse> self(this);
  while (self && !IsLoaded()) {
    // Zero or a negative timeout never breaks here, so the wait then ends only with the load or
    // the control's destruction.
    if (timeoutMs > 0 && timer.elapsed() >= timeoutMs) break;
    QApplication::processEvents(QEventLoop::AllEvents);
    QThread::msleep(1);
  }
  return self && IsLoaded();
}

std::string TTavrinBrowse::GetExternalNames() { return g_factory ? g_factory->ExternalNames() : std::string(); }

}  // namespace corvell
