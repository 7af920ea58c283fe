/*
 * Turns mouse events on an attached control into a moved or resized outline, and the outline into
 * new window bounds. Attach installs an event filter, and eventFilter passes presses, moves and
 * releases to MouseDown, MouseMove and MouseUp. A move begins in StartMove and is measured from
 * downPoint_; a resize begins with a press in a border zone and is measured from pressPoint_. Both
 * work from the window's unchanged geometry, so offsets do not add up from step to step. Track
 * also starts a timer whose WatchStep hides the outline when mouse moves stop arriving.
 */
#include "mainwindow/zoomform.h"

#include <chrono>
#include <exception>

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QTimer>
#include <QWidget>

#include "brantle/log.h"

namespace corvell {

namespace {

std::uint32_t SteadyMs() {
  using namespace std::chrono;
  // The cut to 32 bits wraps after about 49.7 days; unsigned differences stay right across one
  // wrap.
  return static_cast<std::uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

Qt::CursorShape CursorOf(int zone) {
  switch (zone) {
    case zoom::kZoneTopLeft:
    case zoom::kZoneBottomRight: return Qt::SizeFDiagCursor;
    case zoom::kZoneTopRight:
    case zoom::kZoneBottomLeft: return Qt::SizeBDiagCursor;
    case zoom::kZoneTop:
    case zoom::kZoneBottom: return Qt::SizeVerCursor;
    case zoom::kZoneLeft:
    case zoom::kZoneRight: return Qt::SizeHorCursor;
    default: return Qt::ArrowCursor;
  }
}

// A window that shows only a one-pixel outline of itself (masked, so no compositor is
// needed).
class TGhost : public QWidget {
 public:
  TGhost() : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
  }

 protected:
  void resizeEvent(QResizeEvent*) override {
    const QRect r = rect();
    // At 100 by 50 the inner 98 by 48 is cut out, which leaves the frame. The mask does not grow
    // with the widget, so each resize builds it again.
    setMask(QRegion(r).subtracted(QRegion(r.adjusted(1, 1, -1, -1))));
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
  }
};

zoom::TBounds BoundsOf(const QRect& r) { return {r.x(), r.y(), r.width(), r.height()}; }
QRect RectOf(const zoom::TBounds& b) { return QRect(b.left, b.top, b.width, b.height); }

}  // namespace

TZoomForm::TZoomForm(QObject* owner) : QObject(owner) {
  Clock = &SteadyMs;
  CursorPos = [] { return QCursor::pos(); };
  timer_ = new QTimer(this);
  timer_->setInterval(100);
  connect(timer_, &QTimer::timeout, this, [this] { WatchStep(); });
  // Counts as a switch-off, so StartMove also refuses moves in the first 600 ms after
  // construction.
  deactivatedAt_ = Clock();
}

TZoomForm::~TZoomForm() { Detach(); }

void TZoomForm::Attach(QWidget* control) {
  Detach();
  control_ = control;
  if (!control) return;
  SetActive(true);
  // Without tracking, moves arrive only while a button is held, and the cursor shape could not
  // follow the border.
  control->setMouseTracking(true);
  control->installEventFilter(this);
}

void TZoomForm::Detach() {
  if (control_) control_->removeEventFilter(this);
  control_ = nullptr;
}

QWidget* TZoomForm::Window() const { return control_ ? control_->window() : nullptr; }

bool TZoomForm::GhostShowing() const { return ghost_ && ghost_->isVisible(); }

QRect TZoomForm::GhostBounds() const { return ghost_ ? ghost_->geometry() : QRect(); }

void TZoomForm::SetActive(bool active) {
  active_ = active;
  if (QWidget* grabber = QWidget::mouseGrabber(); grabber && grabber == control_) grabber->releaseMouse();
  if (!active) deactivatedAt_ = Clock();
  // Either way no ghost shows afterwards, as a new widget starts hidden.
  if (ghost_)
    ghost_->hide();
  else
    ghost_ = std::make_unique<TGhost>();
}

void TZoomForm::Track(QPoint p) {
  curPoint_ = seenPoint_ = p;
  pending_ = true;
  cursorSnapshot_ = CursorPos();
  timer_->start();
}

void TZoomForm::StartMove(QWidget* sender, int x, int y) {
  if (!sender) {
    downPoint_ = pressPoint_ = QPoint(x, y);
    return;
  }
  QPoint p(x, y);
  // The later moves come from the control, so the start point must be in its coordinates too.
  if (control_ && sender != control_) p = control_->mapFromGlobal(sender->mapToGlobal(p));
  downPoint_ = p;
  if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
  // The subtraction is unsigned: switched off at 4294967000 and now at 304 gives 600, so the move
  // may start.
  if (!active_ || Clock() - deactivatedAt_ < 600) return;
  dragging_ = true;
  moved_ = false;
  // The press may have been on another widget; the grab sends the following moves and the release
  // to the control, where the event filter sees them.
  if (control_ && control_->isVisible()) control_->grabMouse();
  Track(p);
}

void TZoomForm::MouseDown(int x, int y) {
  pressPoint_ = QPoint(x, y);
  hitZone_ = control_ ? zoom::HitZone(x, y, control_->width(), control_->height()) : zoom::kZoneNone;
  Track(pressPoint_);
}

void TZoomForm::MouseMove(int x, int y, bool left) {
  if (!active_) return;
  curPoint_ = QPoint(x, y);
  if (dragging_) {
    MoveGhost(curPoint_);
    return;
  }
  if (control_) control_->setCursor(CursorOf(zoom::HitZone(x, y, control_->width(), control_->height())));
  if (left) SizeGhost(curPoint_);
}

void TZoomForm::MouseUp() {
  try {
    ApplyGhost();
  } catch (const std::exception& e) {
    brantle::WriteLog(std::string("TZoomForm.MouseUp err :") + e.what());
    if (ghost_) ghost_->hide();
    busy_ = false;
  }
  pending_ = false;
}

void TZoomForm::ShowGhost(const QRect& r) {
  if (!ghost_) ghost_ = std::make_unique<TGhost>();
  ghost_->setGeometry(r);
  if (!ghost_->isVisible()) ghost_->show();
}

void TZoomForm::MoveGhost(QPoint p) {
  QWidget* window = Window();
  if (!window) return;
  // Stays set for the rest of the drag, so the ghost also follows the mouse back to the start
  // point.
  if (p != downPoint_) moved_ = true;
  const QRect r = RectOf(zoom::Moved(BoundsOf(window->geometry()), p.x() - downPoint_.x(), p.y() - downPoint_.y()));
  if (ghost_) ghost_->setGeometry(r);
  if (moved_) ShowGhost(r);
}

void TZoomForm::SizeGhost(QPoint p) {
  QWidget* window = Window();
  if (!window || hitZone_ == zoom::kZoneNone) return;
  ShowGhost(RectOf(zoom::Sized(BoundsOf(window->geometry()), hitZone_, p.x() - pressPoint_.x(),
                               p.y() - pressPoint_.y(), MinWidth, MinHeight)));
}

void TZoomForm::ApplyGhost() {
  // Cleared before the early return, so a click without a move ends the drag as well.
  dragging_ = false;
  if (control_ && QWidget::mouseGrabber() == control_) control_->releaseMouse();
  QWidget* window = Window();
  if (!active_ || !GhostShowing() || !window) return;
  busy_ = true;
  const QRect target = ghost_->geometry();
  ghost_->hide();
  // Lets the hiding be handled before the window changes; busy_ is already set while these events
  // run.
  QCoreApplication::processEvents();
  if (window->geometry() != target) {
    window->setUpdatesEnabled(false);
    try {
      window->setGeometry(target);
    } catch (...) {
      // Updates must be on again before the exception reaches MouseUp, which logs it and clears
      // busy_; otherwise the window would stop repainting.
      window->setUpdatesEnabled(true);
      throw;
    }
    window->setUpdatesEnabled(true);
  }
  ghost_->hide();
  busy_ = false;
}

void TZoomForm::WatchStep() {
  timer_->stop();
  const QPoint p = CursorPos();
  if (p == cursorSnapshot_) {
    if (pending_) timer_->start();
    return;
  }
  cursorSnapshot_ = p;
  // The cursor moved, yet no mouse move has changed curPoint_ since the last step, so the drag
  // counts as lost. If curPoint_ did change, it is remembered and the watch goes on.
  if (seenPoint_ == curPoint_) {
    if (GhostShowing()) ghost_->hide();
    pending_ = false;
    busy_ = false;
    return;
  }
  seenPoint_ = curPoint_;
  timer_->start();
}

bool TZoomForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched != control_) return QObject::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* e = static_cast<QMouseEvent*>(event);
      const QPoint p = e->position().toPoint();
      MouseDown(p.x(), p.y());
      break;
    }
    case QEvent::MouseMove: {
      if (!active_) return true;  // neither the helper nor the control reacts while off
      auto* e = static_cast<QMouseEvent*>(event);
      const QPoint p = e->position().toPoint();
      MouseMove(p.x(), p.y(), e->buttons() & Qt::LeftButton);
      if (dragging_) return true;
      break;
    }
    case QEvent::MouseButtonRelease: {
      // A release that ends a move stays with the helper; any other reaches the control
      // after the helper applied the outline.
      const bool wasDragging = dragging_;
      // Clears dragging_ through ApplyGhost, hence the copy taken before the call.
      MouseUp();
      if (wasDragging) return true;
      break;
    }
    default: break;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace corvell
