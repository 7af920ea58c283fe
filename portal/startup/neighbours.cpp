#include "startup/neighbours.h"

#include "brantle/log.h"
#include "startup/appinitframe.h"
#include "startup/framework.h"

namespace corvell {
namespace {

void LogStandIn(std::string_view name, std::string_view detail = {}) {
  std::string line = "stand-in: " + std::string(name);
  if (!detail.empty()) line += " " + std::string(detail);
  brantle::WriteDebugLog(line);
}

}  // namespace

void DoExcAppOnStartup(int occasion) { LogStandIn("DoExcAppOnStartup", std::to_string(occasion)); }

bool ForceForegroundWindow(win::HWND hwnd) {
  if (hwnd == 0 || !win::IsWindow(hwnd)) return false;
  return win::ActivateWindow(hwnd);
}

}  // namespace corvell
