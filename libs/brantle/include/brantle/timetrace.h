#pragma once
// The time-consumption trace: labelled lines with the milliseconds since the previous one.
// One clock for the process; thread-safe. Lines go to the core library's log (WriteLog).
#include <cstdint>
#include <string>
#include <string_view>

namespace brantle {

// Restarts the clock and logs the label; returns the logged line (the label).
std::string ResetTimeConsumeEx(std::string_view label);
// Logs the label followed by the milliseconds since the previous reset or trace and
// restarts the clock; returns the logged line ("12 LoadSubAppInfo consume：35").
std::string TraceTimeConsumeEx(std::string_view label);

}  // namespace brantle
