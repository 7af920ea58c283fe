/*
 * Runs a nested event loop for a pop-up panel and filters the application's events while it lasts.
 * Run registers the loop as innermost and installs a LoopFilter, which passes each event to
 * Data::Filter. Filter lets an event through, drops it, or ends the loop and holds copies of the
 * input from then on. The held events go back to Qt's queue in Replay, which the destructor also
 * calls. The list behind Running is shared by the loops and decides which one may act.
 */
#include "common/PopupLoop.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "win/debugout.h"

namespace corvell {
namespace {

using TFocusDrop = TPopupLoopOptions::TFocusDrop;
using TInputAt = TPopupLoopOptions::TInputAt;

bool IsFocusLoss(QEvent::Type t) {
  return t == QEvent::FocusOut || t == QEvent::WindowDeactivate ||
         t == QEvent::ApplicationDeactivate;
}

bool IsFocusOrActivation(QEvent::Type t) {
  return IsFocusLoss(t) || t == QEvent::FocusIn || t == QEvent::WindowActivate ||
         t == QEvent::ApplicationActivate;
}

// The input held back once the loop is ending.
bool IsHeldInput(QEvent::Type t, TInputAt at) {
  switch (t) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
      return true;
    case QEvent::ShortcutOverride:
    case QEvent::ContextMenu:
      return at == TInputAt::kWidgets;
    default:
      return false;
  }
}

// The pointer events that end the loop when aimed outside the panel.
bool EndsOutside(QEvent::Type t, const TPopupLoopOptions& options) {
  return t == QEvent::MouseButtonPress || t == QEvent::MouseButtonDblClick ||
         (t == QEvent::MouseMove && options.endOnMoveOutside);
}

// The widget a pointer event is aimed at: the receiver itself, or for an event delivered
// to a window first, the widget of that window under the point.
QWidget* PointerTarget(QObject* receiver, QEvent* event) {
  // Filter gets here only for the types EndsOutside accepts, so the event is a QMouseEvent and the
  // casts hold.
  if (receiver->isWidgetType()) return static_cast<QWidget*>(receiver);
  if (!receiver->isWindowType()) return nullptr;
  auto* window = static_cast<QWindow*>(receiver);
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (top->windowHandle() != window) continue;
    const QPoint p = static_cast<QMouseEvent*>(event)->position().toPoint();
    // A point on the window's bare surface has no child, so the top-level widget itself is the
    // target.
    QWidget* child = top->childAt(p);
    return child ? child : top;
  }
  return nullptr;
}

}  // namespace

struct TPopupLoop::Data {
  struct Held {
    // Guarded, since the receiver may be deleted between the hold and the replay.
    QPointer<QObject> receiver;
    std::unique_ptr<QEvent> event;
  };
  QPointer<QWidget> panel;
  TPopupLoopOptions options;
  // Points at the local loop in Run and is null outside it, which makes Quit do nothing then.
  QEventLoop* loop = nullptr;
  bool ran = false;
  // Set once input outside the panel has ended the loop and never reset; EndedByInput reports it.
  bool ending = false;
  std::vector<Held> held;

  void Quit() {
    if (loop) loop->quit();
  }
  void Hold(QObject* receiver, QEvent* event) {
    // Cloned because the original event belongs to Qt and does not outlive its delivery.
    held.push_back({QPointer<QObject>(receiver), std::unique_ptr<QEvent>(event->clone())});
  }
  bool Filter(QObject* receiver, QEvent* event);
};

namespace {

// The loops running now, of every kind, innermost last (GUI thread only).
std::vector<TPopupLoop::Data*>& Running() {
  static std::vector<TPopupLoop::Data*> loops;
  return loops;
}

class LoopFilter : public QObject {
 public:
  explicit LoopFilter(TPopupLoop::Data* data) : data_(data) {}
  bool eventFilter(QObject* receiver, QEvent* event) override {
    // Exceptions, for example from the keep predicate, must not pass through Qt's event dispatch.
    // They are logged and the event is delivered as usual.
    try {
      return data_->Filter(receiver, event);
    } catch (const std::exception& e) {
      win::OutputDebugString(std::string("[TPopupLoop.Filter]") + e.what());
    } catch (...) {
      win::OutputDebugString("[TPopupLoop.Filter]unknown exception");
    }
    return false;
  }

 private:
  TPopupLoop::Data* data_;
};

}  // namespace

bool TPopupLoop::Data::Filter(QObject* receiver, QEvent* event) {
  if (!receiver || !event) return false;
  const QEvent::Type type = event->type();
  // Tested before the innermost check, so an outer loop also notices its own panel being hidden
  // while a nested loop runs. The receiver is not null here, so a match means the panel still
  // exists.
  if (type == QEvent::Hide && receiver == panel.data() && !panel->isVisible()) Quit();

  const auto& running = Running();
  if (running.empty() || running.back() != this) return false;  // an inner loop acts

  const bool focusReceiver =
      receiver->isWidgetType() || receiver == QCoreApplication::instance();
  // Stands before the ending test, so losses are still dropped while the loop winds down. The
  // kFocusAndActivation test comes after it and no longer applies then.
  if (options.focusDrop == TFocusDrop::kLosses && IsFocusLoss(type)) return focusReceiver;

  const bool watched = receiver->isWidgetType() ||
                       (options.inputAt == TInputAt::kWindowsAndWidgets &&
                        receiver->isWindowType());
  if (ending) {
    if (watched && IsHeldInput(type, options.inputAt)) {
      // Returning true stops delivery, so the copy made here is the only one that can still
      // arrive.
      Hold(receiver, event);
      return true;
    }
    return false;
  }
  if (options.focusDrop == TFocusDrop::kFocusAndActivation && IsFocusOrActivation(type))
    return focusReceiver;
  if (!watched || !EndsOutside(type, options)) return false;

  QWidget* target = PointerTarget(receiver, event);
  if (!target) return false;
  // Once the panel is gone, any target counts as outside. isAncestorOf is true only within the
  // same window, so a child that is a window of its own is outside too.
  if (panel && (target == panel.data() || panel->isAncestorOf(target))) return false;
  if (options.keep &&
      options.keep(static_cast<QMouseEvent*>(event)->globalPosition().toPoint()))
    return false;
  // Set before Quit, because events may still be delivered until exec returns, and those must be
  // held behind this one to keep their order.
  ending = true;
  Hold(receiver, event);
  Quit();
  return true;
}

TPopupLoop::TPopupLoop(QWidget* panel, TPopupLoopOptions options)
    : d_(std::make_unique<Data>()) {
  d_->panel = panel;
  d_->options = std::move(options);
}

TPopupLoop::~TPopupLoop() {
  auto& running = Running();
  // Must precede the release of Data, as the list holds raw pointers.
  running.erase(std::remove(running.begin(), running.end(), d_.get()), running.end());
  Replay();
}

int TPopupLoop::Depth() { return static_cast<int>(Running().size()); }

bool TPopupLoop::EndedByInput() const { return d_->ending; }

void TPopupLoop::Run() {
  if (d_->ran) return;
  // Set before the early return below, so a Run that found no visible panel also uses up the one
  // call.
  d_->ran = true;
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || QCoreApplication::closingDown() || !d_->panel || !d_->panel->isVisible()) return;

  QEventLoop loop;
  LoopFilter filter(d_.get());
  const QMetaObject::Connection destroyed =
      QObject::connect(d_->panel.data(), &QObject::destroyed, &loop, &QEventLoop::quit);
  const QMetaObject::Connection quitting =
      QObject::connect(app, &QCoreApplication::aboutToQuit, &loop, &QEventLoop::quit);

  // Undone however the loop ends.
  struct Scope {
    Data* d;
    QCoreApplication* app;
    LoopFilter* filter;
    Scope(Data* data, QCoreApplication* a, LoopFilter* f, QEventLoop* l)
        : d(data), app(a), filter(f) {
      d->loop = l;
      Running().push_back(d);
      app->installEventFilter(filter);
    }
    ~Scope() {
      app->removeEventFilter(filter);
      auto& running = Running();
      // Removed by value, so the result does not depend on this loop being the last entry.
      running.erase(std::remove(running.begin(), running.end(), d), running.end());
      d->loop = nullptr;
    }
  } scope(d_.get(), app, &filter, &loop);

  loop.exec();
  QObject::disconnect(destroyed);
  QObject::disconnect(quitting);
}

void TPopupLoop::Replay() {
  // The list is emptied first, so a second call, such as the destructor's after an explicit
  // Replay, posts nothing twice.
  std::vector<Data::Held> held = std::move(d_->held);
  d_->held.clear();
  for (Data::Held& h : held) {
    // postEvent takes ownership, hence the release; it only queues, so delivery happens after
    // Replay returns. An event whose receiver is gone is freed with the local list.
    if (h.receiver && h.event) QCoreApplication::postEvent(h.receiver.data(), h.event.release());
  }
}

}  // namespace corvell
