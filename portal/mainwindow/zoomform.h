#pragma once
// The move and resize helper of the frameless main window: dragging the header or banner
// moves it, dragging the attached control's border sizes it. While the mouse is dragged
// only an outline window (the ghost) follows; the window takes the ghost's bounds once, on
// release. The clock, the cursor position and the timer step can be replaced for checks.
#include <cstdint>
#include <functional>
#include <memory>

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>

#include "mainwindow/zoomrules.h"

class QTimer;
class QWidget;

namespace corvell {

class TZoomForm : public QObject {
  Q_OBJECT

 public:
  explicit TZoomForm(QObject* owner = nullptr);
  ~TZoomForm() override;

  // Detaches first; takes the control's mouse presses, moves and releases (they still reach
  // the control afterwards, except moves while the helper is off) and switches the helper on.
  void Attach(QWidget* control);
  void Detach();
  QWidget* Control() const { return control_.data(); }

  // On or off; releases the mouse; switching off records the time. Hides the ghost (made on
  // first use).
  void SetActive(bool active);
  bool Active() const { return active_; }

  // A move from the header or banner: (x, y) in the sender's coordinates. Without a sender
  // only the points are recorded. Nothing starts while off or within 600 ms of a switch-off.
  void StartMove(QWidget* sender, int x, int y);

  // The mouse on the control (x, y in the control's coordinates; left: the left button held).
  void MouseDown(int x, int y);
  void MouseMove(int x, int y, bool left);
  void MouseUp();
  // The 100 ms watch step.
  void WatchStep();

  bool Busy() const { return busy_; }
  bool Dragging() const { return dragging_; }
  int HitZone() const { return hitZone_; }
  // The outline window (none before the first activation).
  QWidget* Ghost() const { return ghost_.get(); }
  bool GhostShowing() const;
  QRect GhostBounds() const;

  int MinWidth = 100;
  int MinHeight = 100;
  // Milliseconds of a monotonic clock; the cursor's screen position.
  std::function<std::uint32_t()> Clock;
  std::function<QPoint()> CursorPos;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* Window() const;
  void Track(QPoint p);
  void MoveGhost(QPoint p);
  void SizeGhost(QPoint p);
  void ApplyGhost();
  void ShowGhost(const QRect& r);

  QPointer<QWidget> control_;
  std::unique_ptr<QWidget> ghost_;
  QTimer* timer_ = nullptr;
  bool active_ = false;
  bool busy_ = false;
  bool dragging_ = false;
  bool moved_ = false;
  bool pending_ = false;
  int hitZone_ = zoom::kZoneNone;
  std::uint32_t deactivatedAt_ = 0;
  QPoint downPoint_, pressPoint_, curPoint_, seenPoint_, cursorSnapshot_;
};

}  // namespace corvell
