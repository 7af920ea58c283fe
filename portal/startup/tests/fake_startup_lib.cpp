// A library for the start-up programs' tests: plug-in handlers, a company hook and the
// business configuration export. Each appends what it was given to the record file named
// by the environment variable FAKE_STARTUP_RECORD.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <string>

namespace {

std::mutex gLock;
std::condition_variable gChanged;
bool gGateOpen = false;
int gRunning = 0;
int gMaxRunning = 0;
int gStarted = 0;

void Record(const std::string& line) {
  std::lock_guard<std::mutex> lock(gLock);
  const char* file = std::getenv("FAKE_STARTUP_RECORD");
  if (!file) return;
  std::ofstream out(file, std::ios::app);
  out << line << "\n";
}

}  // namespace

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

FAKE_EXPORT void PlugRecord() { Record("PlugRecord"); }
FAKE_EXPORT void PlugSecond() { Record("PlugSecond"); }
FAKE_EXPORT void PlugThrow() { throw std::runtime_error("plug-in failed"); }

// Runs until the gate opens (or a minute passes), counting how many run at once.
FAKE_EXPORT void PlugGated() {
  std::unique_lock<std::mutex> lock(gLock);
  ++gStarted;
  ++gRunning;
  if (gRunning > gMaxRunning) gMaxRunning = gRunning;
  gChanged.notify_all();
  gChanged.wait_for(lock, std::chrono::seconds(60), [] { return gGateOpen; });
  --gRunning;
  gChanged.notify_all();
}
FAKE_EXPORT void FakeResetGate() {
  std::lock_guard<std::mutex> lock(gLock);
  gGateOpen = false;
  gRunning = gMaxRunning = gStarted = 0;
}
FAKE_EXPORT void FakeOpenGate() {
  std::lock_guard<std::mutex> lock(gLock);
  gGateOpen = true;
  gChanged.notify_all();
}
// Waits up to a minute until `count` gated handlers have started; the number started.
FAKE_EXPORT int FakeWaitStarted(int count) {
  std::unique_lock<std::mutex> lock(gLock);
  gChanged.wait_for(lock, std::chrono::seconds(60), [count] { return gStarted >= count; });
  return gStarted;
}
// Waits up to a minute until none runs; the most that ran at once.
FAKE_EXPORT int FakeWaitIdle() {
  std::unique_lock<std::mutex> lock(gLock);
  gChanged.wait_for(lock, std::chrono::seconds(60), [] { return gRunning == 0; });
  return gMaxRunning;
}

FAKE_EXPORT bool OtherProc(std::intptr_t app, const char* qyid, const char* qysbh, char** buffer) {
  Record(std::string("OtherProc ") + qyid + "|" + qysbh + "|" + (buffer && *buffer ? "buffer" : "none"));
  return true;
}

FAKE_EXPORT void DoRegConfig(const char* path) { Record(std::string("DoRegConfig ") + path); }
