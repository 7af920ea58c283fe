/*
 * Runs a nested Qt event loop for a pop-up panel and filters the application's events while it
 * lasts. Run installs a LoopFilter on the application and puts the loop's Data on the Running
 * stack; Data::Filter then decides for each event whether to pass, drop or hold it. Outside input
 * sets ending, is cloned into held and quits the loop. Replay, also called by the destructor,
 * later posts the clones again. The stack is plain static state without a lock, so it relies on
 * the GUI thread.
 */
#include "menubar/MenuPopupLoop.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "win/debugout.h"

namespace corvell {
namespace {

bool IsDropped(QEvent::Type t) {
  return t == QEvent::FocusOut || t == QEvent::WindowDeactivate ||
         t == QEvent::ApplicationDeactivate;
}

bool IsPointerActivity(QEvent::Type t) {
  // These three types can end a loop; IsInput is wider and tells what is held once the loop is
  // ending.
  return t == QEvent::MouseButtonPress || t == QEvent::MouseButtonDblClick ||
         t == QEvent::MouseMove;
}

bool IsInput(QEvent::Type t) {
  switch (t) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::ContextMenu:
      return true;
    default:
      return false;
  }
}

}  // namespace

struct TMenuPopupLoop::Data {
  struct Held {
    QPointer<QObject> receiver;
    std::unique_ptr<QEvent> event;
  };
  QPointer<QWidget> panel;
  TKeepPredicate keep;
  QEventLoop* loop = nullptr;
  bool ran = false;
  bool ending = false;
  std::vector<Held> held;

  void Quit() {
    if (loop) loop->quit();
  }
  void Hold(QObject* receiver, QEvent* event) {
    // Qt keeps ownership of the delivered event and it does not outlive the delivery, so a clone
    // is stored; the QPointer turns null if the receiver dies first.
    held.push_back({QPointer<QObject>(receiver), std::unique_ptr<QEvent>(event->clone())});
  }
  bool Filter(QObject* receiver, QEvent* event);
};

namespace {

// The loops running now, innermost last (GUI thread only).
std::vector<TMenuPopupLoop::Data*>& Running() {
  static std::vector<TMenuPopupLoop::Data*> loops;
  return loops;
}

class LoopFilter : public QObject {
 public:
  explicit LoopFilter(TMenuPopupLoop::Data* data) : data_(data) {}
  bool eventFilter(QObject* receiver, QEvent* event) override {
    // An exception must not travel through Qt's event dispatch, so it is logged here and the event
    // is delivered as usual.
    try {
      return data_->Filter(receiver, event);
    } catch (const std::exception& e) {
      win::OutputDebugString(std::string("[TMenuPopupLoop.Filter]") + e.what());
    } catch (...) {
      win::OutputDebugString("[TMenuPopupLoop.Filter]unknown exception");
    }
    return false;
  }

 private:
  TMenuPopupLoop::Data* data_;
};

}  // namespace

bool TMenuPopupLoop::Data::Filter(QObject* receiver, QEvent* event) {
  if (!receiver || !event) return false;
  const QEvent::Type type = event->type();
  // Tested before the innermost check, so an outer loop also learns that its own panel was hidden
  // while an inner one runs. A minimised window gets a Hide event yet still counts as visible,
  // hence the second test.
  if (type == QEvent::Hide && receiver == panel.data() && !panel->isVisible()) Quit();

  const auto& running = Running();
  if (running.empty() || running.back() != this) return false;  // an inner loop acts

  // The application object itself receives ApplicationDeactivate, so it is accepted beside
  // widgets.
  if (IsDropped(type)) return receiver->isWidgetType() || receiver == QCoreApplication::instance();
  if (!receiver->isWidgetType()) return false;
  // quit() only asks the loop to return; input arriving before exec() does so joins the queue
  // behind the first held event and keeps its order.
  if (ending) {
    if (!IsInput(type)) return false;
    Hold(receiver, event);
    return true;
  }
  if (!IsPointerActivity(type)) return false;

  auto* target = static_cast<QWidget*>(receiver);
  if (panel && (target == panel.data() || panel->isAncestorOf(target))) return false;
  // The cast holds because IsPointerActivity lets through mouse events alone.
  if (keep && keep(static_cast<QMouseEvent*>(event)->globalPosition().toPoint())) return false;
  // Also what EndedByInput reports afterwards, so it is not reset.
  ending = true;
  Hold(receiver, event);
  Quit();
  return true;
}

TMenuPopupLoop::TMenuPopupLoop(QWidget* panel, TKeepPredicate keep)
    : d_(std::make_unique<Data>()) {
  d_->panel = panel;
  d_->keep = std::move(keep);
}

TMenuPopupLoop::~TMenuPopupLoop() {
  auto& running = Running();
  // After a completed Run the Scope has already taken the entry out, and this finds nothing to
  // erase.
  running.erase(std::remove(running.begin(), running.end(), d_.get()), running.end());
  Replay();
}

int TMenuPopupLoop::Depth() { return static_cast<int>(Running().size()); }

bool TMenuPopupLoop::EndedByInput() const { return d_->ending; }

void TMenuPopupLoop::Run() {
  if (d_->ran) return;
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
    // Being the last local declared, it is destroyed first, so the filter is uninstalled and the
    // loop pointer cleared while both objects still exist.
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
      running.erase(std::remove(running.begin(), running.end(), d), running.end());
      d->loop = nullptr;
    }
  } scope(d_.get(), app, &filter, &loop);

  loop.exec();
  QObject::disconnect(destroyed);
  QObject::disconnect(quitting);
}

void TMenuPopupLoop::Replay() {
  // The list is taken over first, so a second Replay posts nothing twice. postEvent takes
  // ownership of a released clone; clones whose receiver is gone are freed with this vector.
  std::vector<Data::Held> held = std::move(d_->held);
  d_->held.clear();
  for (Data::Held& h : held)
    if (h.receiver && h.event) QCoreApplication::postEvent(h.receiver.data(), h.event.release());
}

}  // namespace corvell
