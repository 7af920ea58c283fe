/*
 * Counts the application-modal windows on screen by watching the whole application's show and hide
 * events. Showing a window adds it to a set and raises ModalFormCount(); hiding or destroying it
 * takes it out and lowers the count, so repeated events cannot count a window twice.
 */
#include "startup/modalwatcher.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>

#include <set>

#include "startup/asyncexec.h"

namespace corvell {
namespace {

bool IsProgressForm(const QObject* o) {
  return QString::fromLatin1(o->metaObject()->className()).compare(QLatin1String("Tfrm_CustomProgress"),
                                                                  Qt::CaseInsensitive) == 0;
}

class TModalWatcher : public QObject {
 public:
  using QObject::QObject;

  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (type != QEvent::Show && type != QEvent::Hide) return false;
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w || !w->isWindow()) return false;
    // Modality matters only on show; a hide removes whatever was counted, even if the modality has
    // changed since.
    if (type == QEvent::Show && w->windowModality() == Qt::ApplicationModal && !IsProgressForm(w))
      Add(w);
    else if (type == QEvent::Hide)
      Remove(w);
    return false;
  }

 private:
  void Add(QWidget* w) {
    if (!shown_.insert(w).second) return;
    ModalFormCount().fetch_add(1);
    connect(w, &QObject::destroyed, this, [this, w] { Remove(w); });
  }
  void Remove(QObject* w) {
    if (shown_.erase(w) != 0) ModalFormCount().fetch_sub(1);
  }
  std::set<QObject*> shown_;
};

}  // namespace

QObject* InstallModalFormWatcher() {
  // The QPointer turns null when the application deletes the watcher, so a later application
  // object gets a new one.
  static QPointer<TModalWatcher> watcher;
  if (!watcher && qApp) {
    watcher = new TModalWatcher(qApp);
    qApp->installEventFilter(watcher);
  }
  return watcher;
}

}  // namespace corvell
