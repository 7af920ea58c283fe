/*
 * Keeps process-wide state of the frame: the shared parameter bag, the frame code, the main window
 * handle and a few switches. The frame code is a string and needs a mutex, while the handle and
 * switches are atomics.
 */
#include "brantle/frame.h"

#include <atomic>
#include <mutex>

#include "win/paths.h"

namespace brantle {
namespace {

std::mutex gFrameMutex;
std::string gFrameAppCode;  // gsFrameAppCode
std::atomic<bool> gDebug{false};
std::atomic<win::HWND> gMainFrameHandle{0};

}  // namespace

TDataVO& GetMainFrameDataVO() {
  // Never destroyed: modules and late shutdown code may still read it.
  static TDataVO* bag = new TDataVO();
  return *bag;
}

std::string GetAppPath() { return win::InstallDir(); }

void SetFrameAppCode(std::string_view code) {
  std::lock_guard<std::mutex> lock(gFrameMutex);
  gFrameAppCode = std::string(code);
}

std::string GetFrameAppCode() {
  std::lock_guard<std::mutex> lock(gFrameMutex);
  // The copy is made while the lock is held, so a later SetFrameAppCode cannot change a string
  // already handed out.
  return gFrameAppCode;
}

std::string GetRealFrameCode() { return GetFrameAppCode(); }

// Relaxed order is enough, as the flag does not publish other data.
bool IsDebug() { return gDebug.load(std::memory_order_relaxed); }

void SetDebug(bool on) { gDebug.store(on, std::memory_order_relaxed); }

win::HWND GetMainFrameHandle() { return gMainFrameHandle.load(); }
void SetMainFrameHandle(win::HWND handle) { gMainFrameHandle.store(handle); }

// Compares the text form, so a stored integer 1 or boolean true also counts, but the text "true"
// does not.
bool IsSilenceMode() { return GetMainFrameDataVO().getStringParameter("DLCS_silence") == "1"; }
namespace {
std::atomic<bool> gQelvarForTests{false};
}  // namespace

bool ISRunAtQelvar() { return gQelvarForTests.load(); }
bool ISRunAtQelvar5() { return gQelvarForTests.load(); }
void SetQelvarDeviceForTests(bool on) { gQelvarForTests.store(on); }

namespace {
std::atomic<bool> gGenerateSYTForTests{false};
}  // namespace
bool ISGenerateSYT() { return gGenerateSYTForTests.load(); }
void SetGenerateSYTForTests(bool on) { gGenerateSYTForTests.store(on); }
bool isDsSystem() { return false; }

}  // namespace brantle
