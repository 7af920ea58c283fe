// The agreement dialog's test program: the browser engine's switches are set before the
// application object exists.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QByteArray>

int main(int argc, char* argv[]) {
  ::testing::InitGoogleTest(&argc, argv);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
  // The engine's own sandbox cannot start for the root user the tests may run as.
  if (::geteuid() == 0 && !flags.contains("--no-sandbox")) flags += " --no-sandbox";
  if (!flags.contains("--disable-gpu")) flags += " --disable-gpu";
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.trimmed());
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
