#pragma once
// Debug output: a line for whoever listens. The program installs a sink (the process log
// when that is on); without a sink the line goes nowhere. Safe to call from any thread.
#include <functional>
#include <string_view>

namespace win {

using DebugOutputSink = std::function<void(std::string_view line)>;

// Replaces the sink; an empty function removes it. The sink is called on the caller's
// thread, one line at a time; an exception it throws is swallowed.
void SetDebugOutputSink(DebugOutputSink sink);

// Hands the text to the sink, if one is installed.
void OutputDebugString(std::string_view text) noexcept;

}  // namespace win
