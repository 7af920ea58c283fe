#include "brantle/absmutex.h"

#include <mutex>
#include <string>

#include "win/kernel.h"

namespace brantle {
namespace {

// The in-process part: one thread at a time, recursively; the kernel mutex is taken by the
// outermost enter and given back by the outermost leave.
std::recursive_mutex gLocal;
int gDepth = 0;                    // guarded by gLocal
bool gKernelHeld = false;          // guarded by gLocal
win::HANDLE gKernelMutex = nullptr;  // opened once, kept for the process

}  // namespace

bool AbsMutexEvent::EnterCriticalSectionCode() {
  gLocal.lock();
  if (gDepth++ > 0) return true;
  if (!gKernelMutex) {
    const std::string name(kMutexName);
    gKernelMutex = win::CreateMutex(nullptr, false, name.c_str());
  }
  if (!gKernelMutex) return false;
  const win::DWORD r = win::WaitForSingleObject(gKernelMutex, win::INFINITE);
  gKernelHeld = (r == win::WAIT_OBJECT_0 || r == win::WAIT_ABANDONED);
  return gKernelHeld;
}

void AbsMutexEvent::LeaveCriticalSectionCode() {
  // A leave without an enter of this thread is a caller's fault; try_lock keeps it harmless.
  if (!gLocal.try_lock()) return;
  if (gDepth == 0) {
    gLocal.unlock();
    return;
  }
  gLocal.unlock();  // the try_lock above
  if (--gDepth == 0 && gKernelHeld) {
    win::ReleaseMutex(gKernelMutex);
    gKernelHeld = false;
  }
  gLocal.unlock();  // the enter's lock
}

}  // namespace brantle
