/*
 * Turns Qt's destroyed signal into a removal notice for one handler. FreeNotification connects a
 * watched object to ObjectDestroyed, RemoveFreeNotification disconnects it, and ObjectDestroyed
 * passes the pointer on to OnNotification.
 */
#include "menubar/BarNotificationComponent.h"

#include <exception>
#include <string>

#include "win/debugout.h"

namespace corvell {

TBarNotificationComponent::TBarNotificationComponent(QObject* parent) : QObject(parent) {}

TBarNotificationComponent::~TBarNotificationComponent() = default;

void TBarNotificationComponent::FreeNotification(QObject* object) {
  if (!object || object == this) return;
  // The unique flag makes Qt refuse a second identical connection, so an object watched twice
  // still gives one notice.
  connect(object, &QObject::destroyed, this, &TBarNotificationComponent::ObjectDestroyed,
          Qt::UniqueConnection);
}

void TBarNotificationComponent::RemoveFreeNotification(QObject* object) {
  if (!object) return;
  disconnect(object, &QObject::destroyed, this, &TBarNotificationComponent::ObjectDestroyed);
}

void TBarNotificationComponent::ObjectDestroyed(QObject* object) {
  if (!OnNotification) return;
  try {
    OnNotification(object, opRemove);
  } catch (const std::exception& e) {
    win::OutputDebugString(std::string("[TBarNotificationComponent.Notification]") + e.what());
  } catch (...) {
    win::OutputDebugString("[TBarNotificationComponent.Notification]unknown exception");
  }
}

}  // namespace corvell
