#include "win/debugout.h"

#include <memory>
#include <mutex>
#include <utility>

namespace win {
namespace {

std::mutex g_sinkLock;
// Calls run on a copy of the pointer, so a sink replaced while a line is being written
// stays alive until that line is done.
std::shared_ptr<const DebugOutputSink> g_sink;

}  // namespace

void SetDebugOutputSink(DebugOutputSink sink) {
  std::shared_ptr<const DebugOutputSink> next;
  if (sink) next = std::make_shared<const DebugOutputSink>(std::move(sink));
  std::lock_guard<std::mutex> lock(g_sinkLock);
  g_sink.swap(next);
}

void OutputDebugString(std::string_view text) noexcept {
  std::shared_ptr<const DebugOutputSink> sink;
  {
    std::lock_guard<std::mutex> lock(g_sinkLock);
    sink = g_sink;
  }
  if (!sink) return;
  try {
    (*sink)(text);
  } catch (...) {
    // Debug output must never disturb the caller.
  }
}

}  // namespace win
