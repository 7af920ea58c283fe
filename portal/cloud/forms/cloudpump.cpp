/*
 * Gives pending Qt events a turn before the sends of other threads, and does nothing until an
 * application object exists.
 */
#include "forms/cloudpump.h"

#include <QCoreApplication>

#include "access/cloudprogress.h"
#include "win/window.h"

namespace corvell::cloud {

void CloudMessagePump() {
  if (!QCoreApplication::instance()) return;
  QCoreApplication::processEvents();
  win::DispatchSentMessages();
}

void UseCloudMessagePump() { SetCloudMessagePump(&CloudMessagePump); }

}  // namespace corvell::cloud
