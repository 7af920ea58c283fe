// The main of every test program that shows real pages: the engine's switches (offscreen,
// no sandbox for the root user, no GPU) and the portal's scheme are set before the
// application object exists, as the portal program does it. A program built with
// WEBENGINE_TEST_NO_SCHEME needs no scheme and does not link the engine library.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QByteArray>

#ifndef WEBENGINE_TEST_NO_SCHEME
#include "browser/engine/webengine.h"
#endif

int main(int argc, char* argv[]) {
  ::testing::InitGoogleTest(&argc, argv);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
  // The engine's own sandbox cannot start for the root user the tests may run as.
  if (::geteuid() == 0 && !flags.contains("--no-sandbox")) flags += " --no-sandbox";
  if (!flags.contains("--disable-gpu")) flags += " --disable-gpu";
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.trimmed());
#ifndef WEBENGINE_TEST_NO_SCHEME
  corvell::engine::RegisterTavrinScheme();
#endif
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
