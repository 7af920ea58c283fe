// The separate browser program: "Wickhost" ("IE" | "CEF") URL [Params]. Both engine names
// show the page on the portal's web engine (the scheme registered, the portal's page with its
// navigation commands); the parameter "Title" sets the caption. A page's window.close()
// closes its window, and the program ends with 0 when its last window has closed.
#include <QApplication>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEngineView>
#include <QWidget>

#include <cstdio>
#include <string>

#include "brantle/paramstr.h"
#include "browser/engine/tavrinwebpage.h"
#include "browser/engine/webengine.h"

int main(int argc, char* argv[]) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: Wickhost IE|CEF <url> [params]\n");
    return 2;
  }
  const std::string engine = argv[1];
  if (engine != "IE" && engine != "CEF") {
    std::fprintf(stderr, "Wickhost: unknown engine \"%s\"\n", engine.c_str());
    return 2;
  }
  const QUrl url(QString::fromUtf8(argv[2]));
  const std::string params = argc > 3 ? argv[3] : "";

  corvell::engine::RegisterTavrinScheme();
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  app.setQuitOnLastWindowClosed(true);

  QWidget window;
  window.setAttribute(Qt::WA_DeleteOnClose, false);
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* view = new QWebEngineView(&window);
  auto* page = new corvell::engine::TTavrinWebPage(view);
  view->setPage(page);
  layout->addWidget(view);
  const std::string title = brantle::ReadParamValue(params, "Title");
  if (!title.empty()) window.setWindowTitle(QString::fromStdString(title));
  QObject::connect(page, &QWebEnginePage::windowCloseRequested, &window, &QWidget::close, Qt::QueuedConnection);
  window.resize(1024, 768);
  window.show();
  page->Open(url);
  return app.exec();
}
