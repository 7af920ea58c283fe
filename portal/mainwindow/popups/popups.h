#pragma once
// Installs the popups of the main window at start: the bulletin window, the URL opener on
// the window's browser panel (hidden on every tab change) and the message boxes' detail
// dialogs.
class QWidget;

namespace corvell {

void InstallPopups(QWidget* mainFrame);

}  // namespace corvell
