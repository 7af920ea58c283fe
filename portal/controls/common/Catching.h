#pragma once
// The one guard of the controls' event and message handlers: no exception leaves a Qt
// event handler, a window message handler or a timer. What is caught goes to the debug
// output as "[" + where + "]" + the message.
#include <exception>
#include <string>
#include <utility>

#include "win/debugout.h"

namespace corvell {

// Runs f; an exception is written to the debug output instead of going further. Answers
// false when f threw.
template <typename F>
bool Catching(const char* where, F&& f) {
  try {
    std::forward<F>(f)();
    return true;
  } catch (const std::exception& e) {
    win::OutputDebugString(std::string("[") + where + "]" + e.what());
  } catch (...) {
    win::OutputDebugString(std::string("[") + where + "]unknown exception");
  }
  return false;
}

}  // namespace corvell
