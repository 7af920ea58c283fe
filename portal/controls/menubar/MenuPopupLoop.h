#pragma once
// The modal loop of a menu-bar pop-up panel: a nested event loop on the GUI thread that
// runs while the application is not quitting and the panel exists and is visible (hiding
// the panel ends it).
//
// While it runs it acts on the events delivered to widgets (the windows see them first
// and are left alone):
//   - focus-out, window deactivation and application deactivation are dropped, so the
//     forms under the pop-up do not react to the pop-up taking the pointer;
//   - a press, double-click or move aimed at the panel or a widget inside it is delivered,
//     and so is one whose screen position the caller's keep-predicate accepts (the owner
//     item's body);
//   - any other press, double-click or move ends the loop: it and every input event that
//     follows until the loop has returned are held back, and Replay posts them again, in
//     their order, to their receivers that still exist;
//   - everything else, button releases included, is processed as usual.
//
// Loops nest: a sub-menu opened from inside a loop runs its own, and only the innermost
// acts. An event replayed by an inner loop reaches the next loop out, which judges it
// against its own panel.
#include <functional>
#include <memory>

class QPoint;
class QWidget;

namespace corvell {

class TMenuPopupLoop {
 public:
  // Answers whether an event at a screen position outside the panel is still delivered.
  using TKeepPredicate = std::function<bool(const QPoint& globalPos)>;

  TMenuPopupLoop(QWidget* panel, TKeepPredicate keep);
  // Stops watching and replays what is still held.
  ~TMenuPopupLoop();
  TMenuPopupLoop(const TMenuPopupLoop&) = delete;
  TMenuPopupLoop& operator=(const TMenuPopupLoop&) = delete;

  // Runs the loop once; returns at once when the panel is gone or hidden or the
  // application is quitting.
  void Run();
  // True when input outside the panel ended the loop.
  bool EndedByInput() const;
  // Posts the held input events again, in order, to their receivers that still exist.
  void Replay();

  // The number of these loops running now.
  static int Depth();

  struct Data;

 private:
  std::unique_ptr<Data> d_;
};

}  // namespace corvell
