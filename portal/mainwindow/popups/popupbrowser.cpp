/*
 * Shows a page in a modal dialog and puts off loading it until the dialog is on screen.
 * ShowPopupBrowser sizes the dialog, fills its public fields and hands it to the runner or to
 * exec(); the show event then starts a timer whose tick sets the caption and navigates. After that
 * the page control's callbacks drive the dialog: title changes go to the caption, and completed
 * documents try the script until one run succeeds. The fields must be filled before the tick reads
 * them.
 */
#include "mainwindow/popups/popupbrowser.h"

#include <QFont>
#include <QShowEvent>
#include <QVBoxLayout>

#include <charconv>

#include "brantle/log.h"
#include "brantle/paramstr.h"
#include "browser/browserpagerules.h"
#include "browser/vuskbrowser.h"

namespace corvell {
namespace {

std::function<void(Tfrm_PopupBrowser&)>& Runner() {
  static std::function<void(Tfrm_PopupBrowser&)> runner;
  return runner;
}

// Skips leading spaces because from_chars does not. Parsing stops at the first character that is
// no digit, so "700px" gives 700; "-5", empty text and a number too large for int give the
// fallback.
int PositiveOr(std::string_view text, int fallback) {
  int v = 0;
  const char* b = text.data();
  const char* e = b + text.size();
  while (b < e && *b == ' ') ++b;
  auto [p, ec] = std::from_chars(b, e, v);
  if (ec != std::errc() || p == b) return fallback;
  return v >= 1 ? v : fallback;
}

}  // namespace

TPopupSize PopupBrowserSize(std::string_view params) {
  TPopupSize s;
  s.width = PositiveOr(brantle::ReadParamValue(params, "width"), kPopupBrowserWidth);
  s.height = PositiveOr(brantle::ReadParamValue(params, "height"), kPopupBrowserHeight);
  return s;
}

std::string PopupBrowserScript(std::string_view params) { return PageScriptOfParams(params); }

std::string PopupBrowserScriptLanguage(std::string_view params) { return PageScriptLanguageOfParams(params); }

Tfrm_PopupBrowser::Tfrm_PopupBrowser(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("frm_PopupBrowser"));
  setWindowTitle(QStringLiteral("浏览"));
  resize(674, 450);
  setFont(QFont(QStringLiteral("宋体")));
  timer_ = new QTimer(this);
  timer_->setObjectName(QStringLiteral("Timer"));
  timer_->setInterval(100);
  connect(timer_, &QTimer::timeout, this, [this] { TimerTick(); });
  browser_ = new TVuskBrowser(this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(browser_);
  browser_->OnDocumentComplete = [this](const std::string&) { DocumentComplete(); };
  browser_->OnNavigateComplete = [this](const std::string&) { TitleToCaption(); };
  browser_->OnTitleChange = [this](const std::string&) { TitleToCaption(); };
  browser_->OnBeforeNavigate = [](const std::string&, bool&) {};
  // A new window of the page opens in the same control.
  browser_->OnNewWindow = [this](const std::string& url, bool& cancel) {
    cancel = true;
    browser_->Navigate(url);
  };
}

Tfrm_PopupBrowser::~Tfrm_PopupBrowser() {
  // These callbacks capture this, while the control is a child widget that is deleted only after
  // this body has run. Clearing them keeps a late event from reaching a half-destroyed dialog.
  browser_->OnDocumentComplete = nullptr;
  browser_->OnNavigateComplete = nullptr;
  browser_->OnTitleChange = nullptr;
  browser_->OnNewWindow = nullptr;
}

void Tfrm_PopupBrowser::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  timer_->start();
}

void Tfrm_PopupBrowser::TimerTick() {
  // QTimer repeats by default, so without the stop the page would be loaded again every 100 ms.
  timer_->stop();
  setWindowTitle(QString::fromStdString(CaptionText));
  browser_->Navigate(Address);
}

void Tfrm_PopupBrowser::TitleToCaption() { setWindowTitle(QString::fromStdString(browser_->Title())); }

void Tfrm_PopupBrowser::DocumentComplete() {
  TitleToCaption();
  if (ScriptDone || !browser_->HasDocumentWindow()) return;
  const std::string script = PopupBrowserScript(ParamText);
  if (!script.empty() && !browser_->ExecScript(script, PopupBrowserScriptLanguage(ParamText))) {
    brantle::WriteDebugLog("[Tfrm_PopupBrowser.DocumentComplete] the script did not run (language " +
                           PopupBrowserScriptLanguage(ParamText) + ")");
    return;  // the next completed document tries again
  }
  // Also set when there is no script, so later documents only update the caption.
  ScriptDone = true;
}

void ShowPopupBrowser(const std::string& address, const std::string& caption, const std::string& params) {
  Tfrm_PopupBrowser dlg;
  const TPopupSize size = PopupBrowserSize(params);
  dlg.resize(size.width, size.height);
  dlg.CaptionText = caption;
  dlg.Address = address;
  dlg.ParamText = params;
  if (auto& runner = Runner())
    runner(dlg);
  else
    dlg.exec();
}

void SetPopupBrowserRunner(std::function<void(Tfrm_PopupBrowser&)> runner) { Runner() = std::move(runner); }

}  // namespace corvell
