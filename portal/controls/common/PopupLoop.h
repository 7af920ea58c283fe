#pragma once
// The modal loop of a pop-up panel (the list menu's pop-ups and the menu bar's pop-up
// panels): a nested event loop that runs on the GUI thread while the panel exists, is
// visible and the application is not quitting (hiding the panel ends it).
//
// While it runs, the loop watches the events delivered in the application:
//   - focus and activation events to widgets and to the application are dropped, so that
//     the forms under the pop-up do not react to them (which ones, and for how long, is an
//     option); Qt's own focus tracking on the windows goes on;
//   - a press or double-click of any button, and with endOnMoveOutside a mouse move,
//     aimed at a widget that is neither the panel nor inside it ends the loop, unless the
//     keep-predicate accepts its screen position; it and every input event that follows
//     until the loop has returned are held back, and Replay posts them again, in their
//     order, to their receivers that still exist, once the caller has closed the pop-up;
//   - every other event, button releases included, is processed as usual.
// Non-client presses never reach Qt (the window manager owns the frame).
//
// Loops nest, whatever options each has: a sub-menu or another pop-up opened from inside
// a loop runs its own. Only the innermost loop acts on input; each loop ends when its own
// panel is hidden or destroyed. An input event replayed by an inner loop reaches the next
// loop out, which judges it against its own panel (so a press in a parent panel first
// closes the nested pop-up and is then handled by the parent panel).
#include <functional>
#include <memory>

class QPoint;
class QWidget;

namespace corvell {

struct TPopupLoopOptions {
  // Answers whether an event at a screen position outside the panel is still delivered.
  using TKeepPredicate = std::function<bool(const QPoint& globalPos)>;

  enum class TFocusDrop {
    // Focus in and out, window and application activation and deactivation, until input
    // outside the panel has ended the loop.
    kFocusAndActivation,
    // Focus out, window and application deactivation only, until the loop has returned.
    kLosses,
  };

  enum class TInputAt {
    // Where a window receives it (judged against the widget of that window under the
    // point) and where a widget receives it. Held: mouse, wheel, key, touch and tablet
    // events.
    kWindowsAndWidgets,
    // Where a widget receives it only; the windows see it first and are left alone. Held:
    // the same, plus shortcut overrides and context-menu requests.
    kWidgets,
  };

  TFocusDrop focusDrop = TFocusDrop::kFocusAndActivation;
  TInputAt inputAt = TInputAt::kWindowsAndWidgets;
  // A mouse move outside the panel ends the loop as a press does.
  bool endOnMoveOutside = false;
  // Empty: nothing outside the panel is kept.
  TKeepPredicate keep;
};

class TPopupLoop {
 public:
  explicit TPopupLoop(QWidget* panel, TPopupLoopOptions options = {});
  // Removes the loop's watch and delivers what is still held (Replay).
  ~TPopupLoop();
  TPopupLoop(const TPopupLoop&) = delete;
  TPopupLoop& operator=(const TPopupLoop&) = delete;

  // Runs the loop; returns at once when the panel is gone or not visible, or the
  // application is quitting. Call it once.
  void Run();
  // True when input outside the panel ended the loop.
  bool EndedByInput() const;
  // Posts the held input events again, in order, to their receivers that still exist.
  void Replay();

  // The number of loops running now, of every kind.
  static int Depth();

  struct Data;  // the loop's state, inside PopupLoop.cpp

 private:
  std::unique_ptr<Data> d_;
};

}  // namespace corvell
