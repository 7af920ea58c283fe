#pragma once
// The module-wide state of the runtime (one per module, as the runtime is linked into each).
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "baseservice/runtime.h"

namespace baseservice {

struct TRuntimeState {
  std::mutex mutex;  // guards the lists, the service path and the class list cache
  std::vector<TServiceProc> initProcs;
  std::vector<TServiceProc> finalProcs;
  std::string servicePath;
  std::string serviceFolder;
  Ref<sorrel::INamedClassList> classList;
  std::atomic<sorrel::TServiceFactoryGetter> factoryGetter{nullptr};
  std::atomic<uintptr_t> appHandle{0};
  std::atomic<uintptr_t> savedAppHandle{0};
  std::atomic<bool> appHandleSaved{false};
};

namespace detail {
TRuntimeState& State();
}

}  // namespace baseservice
