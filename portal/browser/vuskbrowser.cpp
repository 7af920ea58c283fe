#include "browser/vuskbrowser.h"

#include "browser/browserpagerules.h"

namespace corvell {

struct TVuskBrowser::TViewLink {};

TVuskBrowser::TVuskBrowser(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("VuskBrowser")); }

TVuskBrowser::~TVuskBrowser() { delete link_; }

bool TVuskBrowser::Navigate(std::string_view url) {
  bool cancel = false;
  const std::string target(url);
  if (OnBeforeNavigate) OnBeforeNavigate(target, cancel);
  if (cancel) return false;
  url_ = target;
  if (url_ != "about:blank") html_.clear();
  busy_ = true;
  return true;
}

void TVuskBrowser::LoadHtml(std::string_view html) {
  html_ = std::string(html);
  documentLoaded_ = true;
}

void TVuskBrowser::Stop() { busy_ = false; }

void TVuskBrowser::Refresh() {
  if (!url_.empty()) busy_ = true;
}

void TVuskBrowser::GoBack() {}

void TVuskBrowser::GoForward() {}

void TVuskBrowser::SetBodyBorderStyle(std::string_view style) { borderStyle_ = std::string(style); }

bool TVuskBrowser::ExecScript(std::string_view script, std::string_view language) {
  if (!IsJavaScriptLanguage(language) || !documentLoaded_ || scriptsFail_) return false;
  scripts_.push_back({std::string(script), std::string(language)});
  return true;
}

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

bool TVuskBrowser::CloseRequested() {
  bool canClose = true;
  if (OnCloseQuery) OnCloseQuery(canClose);
  if (canClose) hide();
  return canClose;
}

}  // namespace corvell
