/*
 * Wraps a web view from the factory in a Qt widget and keeps its own copy of the address, title,
 * busy flag and history state. Events from the view update that copy first and are then passed to
 * the optional handlers. Without a view the same methods still work on the stored state alone.
 * Loads started here are counted, so that the view's report of them does not ask the navigation
 * handler a second time.
 */
#include "browser/vuskbrowser.h"

#include <QVBoxLayout>

#include "browser/browserpagerules.h"
#include "browser/webviewfactory.h"

namespace corvell {
namespace {

// A text as a JavaScript string literal.
std::string JsString(std::string_view text) {
  std::string out = "'";
  for (const char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\'': out += "\\'"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      // Keeps a closing script tag from appearing in the literal, which would end the script early
      // if the text were placed inside an HTML page.
      case '<': out += "\\x3c"; break;
      default: out += c;
    }
  }
  return out + "'";
}

}  // namespace

// The view is optional: with no factory, or a factory that returns none, view_ stays null and the
// other methods test for that.
TVuskBrowser::TVuskBrowser(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("VuskBrowser"));
  if (IWebViewFactory* factory = WebViewFactory()) {
    view_ = factory->CreateView(this);
    if (view_) {
      auto* layout = new QVBoxLayout(this);
      layout->setContentsMargins(0, 0, 0, 0);
      layout->addWidget(view_->Widget());
      HookView();
    }
  }
}

TVuskBrowser::~TVuskBrowser() {
  // The view goes with the children; nothing it reports reaches this control any more.
  if (view_) view_->SetEvents({});
}

void TVuskBrowser::HookView() {
  TWebViewEvents e;
  e.OnLoadStarted = [this] { busy_ = true; };
  e.OnLoadProgress = [this](int percent) { ProgressChanged(percent); };
  // The success flag is ignored, so a failed load also ends the busy state and is reported as a
  // loaded document.
  e.OnLoadFinished = [this](bool) {
    busy_ = false;
    // Clears loads the view never announced, since a leftover count would swallow the next
    // navigation the user starts.
    ownLoads_ = 0;
    DocumentLoaded(view_->Url());
  };
  e.OnTitleChanged = [this](const std::string& title) { TitleChanged(title); };
  e.OnUrlChanged = [this](const std::string& url) { url_ = url; };
  e.OnBeforeNavigate = [this](const std::string& url, bool& cancel) {
    // Navigate raises the count to 1 and the view's report takes it back to 0, so a link clicked
    // afterwards reaches the handler.
    if (ownLoads_ > 0) {
      --ownLoads_;
      return;
    }
    if (OnBeforeNavigate) OnBeforeNavigate(url, cancel);
  };
  // The view never opens a window of its own for these pages: the handler decides, and
  // otherwise the address opens here.
  e.OnNewWindow = [this](const std::string& url, bool& cancel) {
    cancel = true;
    NewWindowRequested(url);
  };
  e.OnCloseRequested = [this] { CloseRequested(); };
  e.OnHistoryChanged = [this](bool back, bool forward) { CommandStateChanged(back, forward); };
  view_->SetEvents(std::move(e));
}

// Asks the handler before changing anything, so a refused navigation leaves the address, the
// stored HTML and the busy flag as they were.
bool TVuskBrowser::Navigate(std::string_view url) {
  bool cancel = false;
  const std::string target(url);
  if (OnBeforeNavigate) OnBeforeNavigate(target, cancel);
  if (cancel) return false;
  url_ = target;
  if (url_ != "about:blank") html_.clear();
  busy_ = true;
  if (view_) {
    // Counted before the call, because the view may report the navigation from inside Load.
    ++ownLoads_;
    view_->Load(target);
  }
  return true;
}

// Does not ask OnBeforeNavigate. Without a view the document counts as loaded at once and no
// completion handler runs.
void TVuskBrowser::LoadHtml(std::string_view html) {
  html_ = std::string(html);
  if (view_) {
    ++ownLoads_;
    busy_ = true;
    view_->SetHtml(html_, "about:blank");
    return;
  }
  documentLoaded_ = true;
}

bool TVuskBrowser::Busy() const { return view_ ? busy_ || view_->IsLoading() : busy_; }

void TVuskBrowser::Stop() {
  if (view_) view_->Stop();
  busy_ = false;
}

// This reload is not counted as an own load, so a navigation the view reports for it goes to the
// handler.
void TVuskBrowser::Refresh() {
  if (view_) {
    view_->Reload();
    return;
  }
  if (!url_.empty()) busy_ = true;
}

void TVuskBrowser::GoBack() {
  if (view_) view_->Back();
}

void TVuskBrowser::GoForward() {
  if (view_) view_->Forward();
}

void TVuskBrowser::SetBodyBorderStyle(std::string_view style) {
  borderStyle_ = std::string(style);
  if (view_)
    view_->RunJavaScript("if (document.body) document.body.style.border = " + JsString(style) + ";", nullptr);
}

// True means that the script was accepted and recorded, not that it ran without error, since no
// result callback is passed.
bool TVuskBrowser::ExecScript(std::string_view script, std::string_view language) {
  if (!IsJavaScriptLanguage(language) || !documentLoaded_ || scriptsFail_) return false;
  scripts_.push_back({std::string(script), std::string(language)});
  if (view_) view_->RunJavaScript(std::string(script), nullptr);
  return true;
}

// The state is updated before the handlers run, so a handler can already call ExecScript.
void TVuskBrowser::DocumentLoaded(std::string_view url) {
  url_ = std::string(url);
  busy_ = false;
  documentLoaded_ = true;
  if (OnNavigateComplete) OnNavigateComplete(url_);
  if (OnDocumentComplete) OnDocumentComplete(url_);
}

void TVuskBrowser::TitleChanged(std::string_view title) {
  title_ = std::string(title);
  if (OnTitleChange) OnTitleChange(title_);
}

void TVuskBrowser::ProgressChanged(int percent) {
  if (OnProgressChange) OnProgressChange(percent);
}

void TVuskBrowser::CommandStateChanged(bool canGoBack, bool canGoForward) {
  canGoBack_ = canGoBack;
  canGoForward_ = canGoForward;
  if (OnCommandStateChange) OnCommandStateChange(canGoBack, canGoForward);
}

// With no handler the page opens in this control. Navigate may still refuse it, but the result
// only tells whether the new window was cancelled.
bool TVuskBrowser::NewWindowRequested(std::string_view url) {
  bool cancel = false;
  if (OnNewWindow) OnNewWindow(std::string(url), cancel);
  if (!cancel) Navigate(url);
  return cancel;
}

bool TVuskBrowser::FollowLink(std::string_view url) {
  if (!Navigate(url)) return false;
  DocumentLoaded(url);
  return true;
}

// Closing only hides the widget, so its owner can show it again. Without a handler it is allowed.
bool TVuskBrowser::CloseRequested() {
  bool canClose = true;
  if (OnCloseQuery) OnCloseQuery(canClose);
  if (canClose) hide();
  return canClose;
}

}  // namespace corvell
