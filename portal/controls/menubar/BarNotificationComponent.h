#pragma once
// Tells its owner when a watched object is destroyed, so that the owner forgets it (a menu
// collection forgets its freed pop-up panel this way).
#include <QObject>

#include <functional>

namespace corvell {

enum TOperation { opInsert, opRemove };

class TBarNotificationComponent : public QObject {
 public:
  // Called with the object being destroyed and opRemove. The object is already past its
  // own destructor's body: compare the pointer, do not use the object. An exception thrown
  // by the handler is written to the debug output and goes no further.
  using TNotificationEvent = std::function<void(QObject* component, TOperation operation)>;

  explicit TBarNotificationComponent(QObject* parent = nullptr);
  ~TBarNotificationComponent() override;

  // Starts watching an object (again watching one already watched changes nothing);
  // RemoveFreeNotification stops it. Watching ends by itself when either side is destroyed.
  void FreeNotification(QObject* object);
  void RemoveFreeNotification(QObject* object);

  TNotificationEvent OnNotification;

 private:
  void ObjectDestroyed(QObject* object);
};

}  // namespace corvell
