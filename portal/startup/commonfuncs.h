#pragma once
// Portal common functions: the step-timing trace of start-up and the unit's own
// asynchronous-call helper.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "startup/asynccalls.h"

namespace corvell {

// The time since process creation as "%-.2d.%-.2ds": whole seconds and the remaining
// milliseconds, each with at least two digits (5037 -> "05.37s", 5370 -> "05.370s").
std::string FormatRunTime(std::uint64_t milliseconds);

// The process-times text: with the creation time "CT:yyyy-mm-dd hh:nn:ss zzz," first, then
// "RT:<run time>,". "" when the process times cannot be read.
std::string ProcessTimesText(bool withCreation);
// Process creation time (milliseconds since the epoch) and run time, from /proc.
struct TProcessTimes {
  std::int64_t creationMs = 0;
  std::uint64_t runMs = 0;
};
std::optional<TProcessTimes> ReadProcessTimes();

// With withTimes and the debug flag on, "[" + the process-times text + "]" is appended to
// the message; TraceReset restarts the step clock with it, TraceStep logs it followed by
// the milliseconds since the previous step. Both return the logged line.
std::string TraceReset(std::string_view message, bool withTimes);
std::string TraceStep(std::string_view message, bool withTimes);

// The common-functions unit's own helper (beside GetAsyncCallsHelper), created on first
// use, freed by FreeCommonAsyncCallsHelper or at exit.
TAsyncCallsHelper& GetCommonAsyncCallsHelper();
void FreeCommonAsyncCallsHelper();

}  // namespace corvell
