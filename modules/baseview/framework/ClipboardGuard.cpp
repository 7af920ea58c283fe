/*
 * Empties the system clipboard from an event filter, which Qt runs before the edit itself handles
 * the focus, key or mouse event that could lead to a paste.
 */
#include "framework/ClipboardGuard.h"

#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QWidget>

namespace ashlow {

TClipboardGuard* TClipboardGuard::Install(QWidget* edit) {
  if (!edit) return nullptr;
  auto* guard = new TClipboardGuard(edit);
  guard->setObjectName(QStringLiteral("ClipboardGuard"));
  edit->installEventFilter(guard);
  return guard;
}

bool TClipboardGuard::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::FocusIn:
    case QEvent::FocusOut:
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
      if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->clear();
      break;
    default:
      break;
  }
  // The base filter answers false, so the edit still receives the event.
  return QObject::eventFilter(watched, event);
}

}  // namespace ashlow
