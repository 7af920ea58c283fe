#pragma once
// Start-up framework operations the main window calls whose own work comes later. Each
// logs "stand-in: <name>" to the debug log and answers the neutral result, so the callers
// stay as they are when the work lands.
#include <string>
#include <string_view>

#include "startup/asyncexec.h"
#include "startup/compentmgr.h"
#include "startup/maintenance.h"
#include "startup/startupprogs.h"
#include "win/window.h"

namespace corvell {

// Restores the window when minimised and brings it to the foreground; false when the
// window does not exist.
bool ForceForegroundWindow(win::HWND hwnd);


}  // namespace corvell
