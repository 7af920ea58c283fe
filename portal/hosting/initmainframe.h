#pragma once
// Preparing the main window at the end of start-up and after a company change: its
// navigation-bar and menu-bar views, the globals that name it, its status bar, and showing
// it (not in silent mode).
#include <string>

namespace corvell {

// Always true; the message is cleared. The first-start flag changes nothing here.
bool InitMainFrame(bool firstStart, std::string& msg);

}  // namespace corvell
