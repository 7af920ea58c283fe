// The portal program: reads its command line, opens the per-process log when asked,
// and shows the portal's main window.
#include <QApplication>
#include <QMainWindow>
#include <QString>

#include <string>
#include <vector>

#include "startup/cmdline.h"
#include "startup/processlog.h"
#include "win/debugout.h"

namespace {

constexpr const char* kPortalTitle = "澜启门户";

}  // namespace

int main(int argc, char* argv[]) {
  std::vector<std::string> args(argv, argv + argc);
  corvell::SetCommandLine(args);
  corvell::StartProcessLog();
  // Debug output of the controls and the platform layer goes to the process log.
  win::SetDebugOutputSink([](std::string_view line) { corvell::WriteProcessLog(line); });

  QApplication app(argc, argv);
  QMainWindow window;
  window.setWindowTitle(QString::fromUtf8(kPortalTitle));
  window.resize(1024, 700);
  window.show();
  const int rc = app.exec();

  corvell::EndProcessLog();
  return rc;
}
