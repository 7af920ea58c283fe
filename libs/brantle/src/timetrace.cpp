/*
 * Logs the milliseconds between successive trace calls, measured from one time stamp shared by all
 * threads. Each call moves the stamp.
 */
#include "brantle/timetrace.h"

#include <mutex>

#include "brantle/log.h"
#include "win/values.h"

namespace brantle {
namespace {

std::mutex gMutex;
bool gStarted = false;
std::uint32_t gLast = 0;

}  // namespace

std::string ResetTimeConsumeEx(std::string_view label) {
  {
    std::lock_guard<std::mutex> lock(gMutex);
    gLast = win::GetTickCount();
    gStarted = true;
  }
  std::string line(label);
  WriteLog(line);
  return line;
}

std::string TraceTimeConsumeEx(std::string_view label) {
  std::uint32_t elapsed = 0;
  {
    std::lock_guard<std::mutex> lock(gMutex);
    const std::uint32_t now = win::GetTickCount();
    // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 gives
    // 32. Without an earlier call the elapsed time is 0.
    if (gStarted) elapsed = now - gLast;
    gLast = now;
    gStarted = true;
  }
  std::string line = std::string(label) + std::to_string(elapsed);
  WriteLog(line);
  return line;
}

}  // namespace brantle
