/*
 * Links a form and its window handle in both directions: a dynamic property on the form holds the
 * handle, and a map under a mutex leads from the handle to the form. HandleOf sets up both,
 * together with the hooks and the title filter. Either side may go first, through the destroy hook
 * or the destroyed signal, and each path erases the map entry.
 */
#include "win/widgets.h"

#include <QEvent>
#include <QMetaObject>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <map>
#include <mutex>

namespace win {
namespace {

constexpr const char* kHandleProperty = "_corvell_hwnd";

// Guards Forms() and is released before window functions are called, since the destroy hook locks
// it too and it is not recursive.
std::mutex g_mutex;
std::map<HWND, QPointer<QWidget>>& Forms() {
  // Never freed, so a form destroyed during static teardown still finds the map.
  static auto* m = new std::map<HWND, QPointer<QWidget>>;
  return *m;
}

// Keeps the caption in step with the window title.
class TitleWatcher : public QObject {
 public:
  TitleWatcher(QWidget* form, HWND hwnd) : QObject(form), hwnd_(hwnd) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::WindowTitleChange) {
      if (auto* w = qobject_cast<QWidget*>(watched)) SetWindowText(hwnd_, w->windowTitle().toStdString());
    }
    // False lets the form handle the event as usual.
    return false;
  }

 private:
  HWND hwnd_;
};

}  // namespace

HWND HandleOf(QWidget* form) {
  if (!form) return 0;
  const QVariant known = form->property(kHandleProperty);
  if (known.isValid()) {
    const auto h = static_cast<HWND>(known.toULongLong());
    // A property whose handle is no longer a window is stale, so a new handle is registered below.
    if (IsWindow(h)) return h;
  }
  const HWND h = CreateWindowHandle(form->metaObject()->className(), form->windowTitle().toStdString(), nullptr);
  form->setProperty(kHandleProperty, QVariant::fromValue<qulonglong>(h));
  {
    std::lock_guard lock(g_mutex);
    Forms()[h] = form;
  }
  QPointer<QWidget> guard(form);
  WindowHooks hooks;
  hooks.close = [guard] {
    if (guard) guard->close();
  };
  hooks.activate = [guard] {
    if (!guard) return;
    if (guard->isMinimized()) guard->showNormal();
    if (guard->isHidden()) guard->show();
    guard->raise();
    guard->activateWindow();
  };
  hooks.destroy = [guard, h] {
    {
      std::lock_guard lock(g_mutex);
      Forms().erase(h);
    }
    if (guard) {
      guard->setProperty(kHandleProperty, QVariant());
      // Deletion is deferred because the hook may run inside one of the form's own handlers.
      guard->deleteLater();
    }
  };
  SetWindowHooks(h, std::move(hooks));
  form->installEventFilter(new TitleWatcher(form, h));
  QObject::connect(form, &QObject::destroyed, [h] {
    {
      std::lock_guard lock(g_mutex);
      Forms().erase(h);
    }
    SetWindowHooks(h, {});  // the form is gone: destroying the handle must not touch it
    DestroyWindow(h);
  });
  return h;
}

QWidget* WidgetOf(HWND hwnd) {
  std::lock_guard lock(g_mutex);
  auto it = Forms().find(hwnd);
  return it == Forms().end() ? nullptr : it->second.data();
}

}  // namespace win
