#pragma once
// Preparing the main window at the end of start-up and after a company change: its
// navigation-bar and menu-bar views, the globals that name it, its status bar, and showing
// it (not in silent mode).
#include <string>
#include <string_view>

namespace corvell {

// A view reference "<application code>#<view id>": both parts trimmed, the view part after
// the first "#"; without "#" the whole text is the view part. An empty view part gives two
// empty parts.
struct TViewRef {
  std::string app;
  std::string view;
};
TViewRef ParseViewRef(std::string_view text);

// Always true; the message is cleared. The first-start flag changes nothing here.
bool InitMainFrame(bool firstStart, std::string& msg);

}  // namespace corvell
