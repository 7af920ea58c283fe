#include "baseservice/asynccalls.h"

#include <memory>
#include <mutex>
#include <new>

#include "baseservice/runtime.h"

namespace baseservice {
namespace {

void ModuleFailureLog(std::string_view text) noexcept { DebugError(text); }

// Installed while the module's static objects are made, before any job can run.
const bool g_failureLogSet = (asynccalls::SetFailureLog(&ModuleFailureLog), true);

struct THelperSlot {
  std::mutex mutex;
  std::unique_ptr<TAsyncPool> pool;
  std::unique_ptr<TAsyncCallsHelper> helper;
};

THelperSlot& Slot() {
  // Never destroyed (the unit end frees what it holds), in the module's own storage.
  alignas(THelperSlot) static unsigned char storage[sizeof(THelperSlot)];
  static THelperSlot* slot = new (storage) THelperSlot();
  return *slot;
}

}  // namespace

TAsyncCallsHelper& GetAsyncCallsHelper() {
  THelperSlot& slot = Slot();
  std::lock_guard<std::mutex> lock(slot.mutex);
  if (!slot.helper) {
    if (!slot.pool) slot.pool = std::make_unique<TAsyncPool>();
    slot.helper = std::make_unique<TAsyncCallsHelper>(*slot.pool);
  }
  return *slot.helper;
}

void FreeAsyncCallsHelper() noexcept {
  THelperSlot& slot = Slot();
  std::unique_ptr<TAsyncCallsHelper> helper;
  std::unique_ptr<TAsyncPool> pool;
  {
    std::lock_guard<std::mutex> lock(slot.mutex);
    helper = std::move(slot.helper);
    pool = std::move(slot.pool);
  }
  helper.reset();  // waits for the calls that started
  pool.reset();    // ends the pool's threads
}

}  // namespace baseservice
