/*
 * Brings a window to the foreground, answering false for a zero or dead handle.
 */
#include "startup/neighbours.h"

#include "brantle/log.h"
#include "startup/appinitframe.h"
#include "startup/framework.h"

namespace corvell {
bool ForceForegroundWindow(win::HWND hwnd) {
  if (hwnd == 0 || !win::IsWindow(hwnd)) return false;
  return win::ActivateWindow(hwnd);
}

}  // namespace corvell
