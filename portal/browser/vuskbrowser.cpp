#include "browser/vuskbrowser.h"

namespace corvell {

TVuskBrowser::TVuskBrowser(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("VuskBrowser")); }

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

bool TVuskBrowser::ExecScript(std::string_view script, std::string_view language) {
  if (!documentLoaded_ || scriptsFail_) return false;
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

bool TVuskBrowser::NewWindowRequested(std::string_view url) {
  bool cancel = false;
  if (OnNewWindow) OnNewWindow(std::string(url), cancel);
  return cancel;
}

bool TVuskBrowser::FollowLink(std::string_view url) {
  if (!Navigate(url)) return false;
  DocumentLoaded(url);
  return true;
}

}  // namespace corvell
