// The host control's tests with windows and real pages: the engine's switches and the
// scheme are set before the application object exists, as the portal program does it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QByteArray>

#include <unistd.h>

#include "browser/engine/webengine.h"

int main(int argc, char* argv[]) {
  ::testing::InitGoogleTest(&argc, argv);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
  // The engine's own sandbox cannot start for the root user the tests may run as.
  if (::geteuid() == 0 && !flags.contains("--no-sandbox")) flags += " --no-sandbox";
  if (!flags.contains("--disable-gpu")) flags += " --disable-gpu";
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.trimmed());
  corvell::engine::RegisterTavrinScheme();
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
