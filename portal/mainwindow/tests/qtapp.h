#pragma once
// The one QApplication of the main window's tests (offscreen unless told otherwise).
#include <QApplication>

namespace corvell::testing {

inline void EnsureQApplication() {
  static int argc = 1;
  static char name[] = "mainwindow_tests";
  static char* argv[] = {name, nullptr};
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (!QApplication::instance()) new QApplication(argc, argv);
}

}  // namespace corvell::testing
