/*
 * Answers the browse controls' requests for views and engines with Qt WebEngine classes, and
 * settles where downloads go. Installation runs once: it hands over a static factory, connects the
 * shared profile's download signal and has parked views freed at quit. Each download then passes
 * from that signal through the replaceable dialog and is either cancelled or accepted with the
 * chosen folder and name.
 */
#include "browser/engine/webviewfactoryimpl.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <memory>
#include <mutex>

#include "browser/bridge/pagebridge.h"
#include "browser/engine/browseronline.h"
#include "browser/engine/browserwebkit.h"
#include "browser/engine/mychromium.h"
#include "browser/engine/webengine.h"
#include "browser/webviewfactory.h"
#include "win/widgets.h"

namespace corvell::engine {

namespace {

TDownloadDialog& DownloadDialog() {
  static TDownloadDialog dialog;
  return dialog;
}

class TEngineWebViewFactory : public IWebViewFactory {
 public:
  IWebView* CreateView(QWidget* parent) override { return new TMyChromium(parent, false); }
  std::unique_ptr<TTavrinBrowserBase> CreateLocalEngine(TTavrinBrowse& owner) override {
    return std::make_unique<TTavrinBrowserWebkit>(owner);
  }
  std::unique_ptr<TTavrinBrowserBase> CreateOnlineEngine(TTavrinBrowse& owner, int openState) override {
    return std::make_unique<TTavrinBrowserWebkitOnline>(owner, openState);
  }
  // A null widget has the handle 0 and is not passed on to win::HandleOf.
  std::uint64_t HandleOf(QWidget* widget) override { return widget ? win::HandleOf(widget) : 0; }
  std::string ExternalNames() override {
    std::string text;
    // Commas go only between names: "open" and "close" give "open,close", and no names give an
    // empty text.
    for (const std::string& name : bridge::ExternalNames()) text += (text.empty() ? "" : ",") + name;
    return text;
  }
};

// A download: the user's download folder plus the suggested name without folder parts is
// proposed in the save dialog; the download goes where the user chose, or is cancelled.
void OnDownloadRequested(QWebEngineDownloadRequest* request) {
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
  const QString proposed = QString::fromStdString(
      ProposedDownloadPath(folder.toStdString(), request->suggestedFileName().toStdString()));
  QWidget* parent = nullptr;
  // A download may have no page, or its page no view; the dialog then opens without a parent.
  if (QWebEnginePage* page = request->page())
    if (QWebEngineView* view = QWebEngineView::forPage(page)) parent = view->window();
  const QString chosen = DownloadDialog() ? DownloadDialog()(parent, proposed)
                                          : QFileDialog::getSaveFileName(parent, QString(), proposed);
  if (chosen.isEmpty()) {
    request->cancel();
    return;
  }
  // Qt takes folder and name separately, and only before accept(): "/tmp/a.pdf" is split into
  // "/tmp" and "a.pdf".
  const QFileInfo target(chosen);
  request->setDownloadDirectory(target.absolutePath());
  request->setDownloadFileName(target.fileName());
  request->accept();
}

}  // namespace

void SetDownloadDialog(TDownloadDialog dialog) { DownloadDialog() = std::move(dialog); }

void InstallWebViewFactory() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Only a pointer is handed over, so the factory is static and outlives this call.
    static TEngineWebViewFactory factory;
    SetWebViewFactory(&factory);
    // A second connection would show the dialog twice for one download, which is why this sits
    // inside call_once.
    QObject::connect(TavrinProfile(), &QWebEngineProfile::downloadRequested, TavrinProfile(), &OnDownloadRequested);
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, [] { FreeAllParkedViews(); });
  });
}

}  // namespace corvell::engine
