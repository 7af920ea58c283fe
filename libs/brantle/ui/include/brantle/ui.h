#pragma once
// The Qt forms of the core library: the start-up splash and the message boxes. The program
// calls InstallQtPresenters() once its QApplication exists.
#include <string>

class QWidget;

namespace brantle::ui {

// Installs the splash window and the Qt message boxes as the core library's presenters.
void InstallQtPresenters();

// The splash window (created on first use; nullptr before InstallQtPresenters).
QWidget* SplashWindow();
// Its status line as shown.
std::string SplashWindowText();

}  // namespace brantle::ui
