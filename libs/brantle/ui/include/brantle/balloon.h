#pragma once
// The core library's balloon: a tip shown for a window at a point, kept while the cursor
// stays in an area and closed after an interval. Main thread only.
#include <string>

class QWidget;

namespace brantle::ui {

// What the last ShowBalloon call showed, in the window's coordinates (for checks).
struct TBalloonState {
  bool Shown = false;
  std::string Text;
  int X = 0, Y = 0;                                   // where the tip points
  int AreaLeft = 0, AreaTop = 0, AreaRight = 0, AreaBottom = 0;  // kept while the cursor is inside
  int CloseMs = 0;
};

// Shows the tip text for the window at (x, y); the tip stays while the cursor is inside the
// area (window coordinates) and closes after closeMs milliseconds. An empty text or no window
// shows nothing.
void ShowBalloon(QWidget* window, const std::string& text, int x, int y, int areaLeft, int areaTop, int areaRight,
                 int areaBottom, int closeMs);
// Closes the tip when one is shown.
void CloseBalloon();
const TBalloonState& Balloon();

}  // namespace brantle::ui
