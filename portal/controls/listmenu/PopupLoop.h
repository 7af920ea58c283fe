#pragma once
// The modal loop of a pop-up panel: a nested event loop that runs on the GUI thread while
// the panel exists, is visible and the application is not quitting (hiding the panel ends
// it).
//
// While it runs, the loop watches the events delivered in the application:
//   - focus and activation events (focus in and out, window and application activation
//     and deactivation) to widgets and to the application are dropped, so that the forms
//     under the pop-up do not react to them; Qt's own focus tracking on the windows goes on;
//   - a press or double-click of any button aimed at a widget that is neither the panel
//     nor inside it ends the loop; it and every input event (mouse, wheel, keys, touch,
//     tablet) that follows until the loop has returned are held back, and Replay delivers
//     them again, in their order, to their receivers that still exist, once the caller has
//     closed the pop-up;
//   - every other event is processed as usual.
// Non-client presses never reach Qt (the window manager owns the frame).
//
// Loops nest: a sub-menu opened from inside a loop runs its own. Only the innermost loop
// acts on input; each loop ends when its own panel is hidden or destroyed. An input event
// replayed by an inner loop reaches the next loop out, which judges it against its own
// panel (so a press in a parent panel first closes the nested pop-up and is then handled
// by the parent panel).
#include <memory>

class QWidget;

namespace corvell {

class TPopupLoop {
 public:
  explicit TPopupLoop(QWidget* panel);
  // Removes the loop's watch and delivers what is still held (Replay).
  ~TPopupLoop();
  TPopupLoop(const TPopupLoop&) = delete;
  TPopupLoop& operator=(const TPopupLoop&) = delete;

  // Runs the loop; returns at once when the panel is gone or not visible, or the
  // application is quitting. Call it once.
  void Run();
  // True when a press outside the panel ended the loop.
  bool EndedByPress() const;
  // Posts the held input events again, in order, to their receivers that still exist.
  void Replay();

  // The number of loops running now.
  static int Depth();

  struct Data;  // the loop's state, inside PopupLoop.cpp

 private:
  std::unique_ptr<Data> d_;
};

}  // namespace corvell
