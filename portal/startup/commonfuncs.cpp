/*
 * Measures how long the process has run and records the steps of start-up. TraceReset and
 * TraceStep add the process times in debug mode, hand the message to the brantle step clock, and
 * send the line it returns both to the process log and to the caller. The times are read anew from
 * /proc for each such message. The asynchronous-call helper is separate state, made on first use.
 */
#include "startup/commonfuncs.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <memory>
#include <sstream>

#include "brantle/frame.h"
#include "brantle/timetrace.h"
#include "startup/processlog.h"

namespace corvell {

std::string FormatRunTime(std::uint64_t milliseconds) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%02llu.%02llus", static_cast<unsigned long long>(milliseconds / 1000),
                static_cast<unsigned long long>(milliseconds % 1000));
  return buf;
}

std::optional<TProcessTimes> ReadProcessTimes() {
  std::ifstream stat("/proc/self/stat");
  std::string line;
  if (!std::getline(stat, line)) return std::nullopt;
  // Field 2 is "(name)" and may hold blanks: count fields after the last ")".
  const size_t close = line.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream rest(line.substr(close + 1));
  std::string field;
  unsigned long long startTicks = 0;
  // The text after the parenthesis begins with field 3, hence the start of the count; field 22 is
  // the start time in clock ticks since boot.
  for (int i = 3; i <= 22 && rest >> field; ++i)
    if (i == 22) startTicks = std::stoull(field);
  if (startTicks == 0) return std::nullopt;
  std::ifstream up("/proc/uptime");
  double uptime = 0;
  if (!(up >> uptime)) return std::nullopt;
  const long hz = sysconf(_SC_CLK_TCK);
  if (hz <= 0) return std::nullopt;
  // Both times count from boot: at 100 ticks a second, 12350 ticks are 123.5 s, and an uptime of
  // 130.0 s gives a run time of 6500 ms.
  const double startSec = static_cast<double>(startTicks) / static_cast<double>(hz);
  const double run = uptime > startSec ? uptime - startSec : 0;
  TProcessTimes t;
  t.runMs = static_cast<std::uint64_t>(run * 1000.0);
  const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  // The creation time is worked back from the wall clock, so setting the system clock during the
  // run moves it.
  t.creationMs = now - static_cast<std::int64_t>(t.runMs);
  return t;
}

std::string ProcessTimesText(bool withCreation) {
  const auto t = ReadProcessTimes();
  if (!t) return {};
  std::string out;
  if (withCreation) {
    const std::time_t secs = static_cast<std::time_t>(t->creationMs / 1000);
    std::tm tm{};
    localtime_r(&secs, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "CT:%04d-%02d-%02d %02d:%02d:%02d %03d,", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(t->creationMs % 1000));
    out = buf;
  }
  out += "RT:" + FormatRunTime(t->runMs) + ",";
  return out;
}

namespace {

std::string WithTimes(std::string_view message, bool withTimes, bool withCreation) {
  std::string text(message);
  if (withTimes && brantle::IsDebug()) text += "[" + ProcessTimesText(withCreation) + "]";
  return text;
}

}  // namespace

std::string TraceReset(std::string_view message, bool withTimes) {
  const std::string line = brantle::ResetTimeConsumeEx(WithTimes(message, withTimes, true));
  WriteProcessLog(line);
  return line;
}

std::string TraceStep(std::string_view message, bool withTimes) {
  const std::string line = brantle::TraceTimeConsumeEx(WithTimes(message, withTimes, false));
  WriteProcessLog(line);
  return line;
}

namespace {
std::unique_ptr<TAsyncCallsHelper>& CommonHelperSlot() {
  static std::unique_ptr<TAsyncCallsHelper> helper;
  return helper;
}
}  // namespace

TAsyncCallsHelper& GetCommonAsyncCallsHelper() {
  auto& h = CommonHelperSlot();
  // A call after FreeCommonAsyncCallsHelper makes a new helper; references obtained before the
  // release must no longer be used.
  if (!h) h = std::make_unique<TAsyncCallsHelper>();
  return *h;
}

void FreeCommonAsyncCallsHelper() { CommonHelperSlot().reset(); }

}  // namespace corvell
