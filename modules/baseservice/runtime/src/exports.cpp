// The five protocol exports, compiled into every module that links the runtime.
#include <exception>
#include <type_traits>
#include <vector>

#include "baseservice/asynccalls.h"
#include "runtime_state.h"
#include "sorrel/protocol.h"
#include "win/bstr.h"

#define BASESERVICE_EXPORT extern "C" __attribute__((visibility("default")))

namespace baseservice::detail {
namespace {

std::vector<TServiceProc> Snapshot(std::vector<TServiceProc> TRuntimeState::*list) {
  TRuntimeState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  return state.*list;
}

void SetMessage(char** message, std::string_view text) noexcept {
  if (message) *message = win::SysAllocString(text);
}

}  // namespace
}  // namespace baseservice::detail

BASESERVICE_EXPORT void ServicesInit_50F165E61988(const char* params) {
  using namespace baseservice;
  using namespace baseservice::detail;
  try {
    const std::string_view text = params ? std::string_view(params) : std::string_view();
    std::string path = ReadInitParam(text, "SERVICEDLL");
    const size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    {
      TRuntimeState& state = State();
      std::lock_guard<std::mutex> lock(state.mutex);
      state.servicePath = std::move(path);
      state.serviceFolder = std::move(folder);
    }
    for (TServiceProc proc : Snapshot(&TRuntimeState::initProcs)) {
      if (!proc) continue;
      try {
        proc();
      } catch (...) {
        // One failed registration does not keep the later ones from running.
      }
    }
  } catch (...) {
  }
}

BASESERVICE_EXPORT void SetAppHandle_50F165E61988(uintptr_t handle) {
  using namespace baseservice;
  using namespace baseservice::detail;
  try {
    TRuntimeState& state = State();
    const uintptr_t previous = state.appHandle.exchange(handle);
    bool expected = false;
    if (state.appHandleSaved.compare_exchange_strong(expected, true)) state.savedAppHandle.store(previous);
  } catch (...) {
  }
}

BASESERVICE_EXPORT void SetServiceFactory_50F165E61988(intptr_t value) {
  (void)value;  // the module finds the factory through the window class
}

BASESERVICE_EXPORT const sorrel::ServiceClass* GetServiceClass_50F165E61988(const char* key, char** message) {
  using namespace baseservice;
  using namespace baseservice::detail;
  if (message) *message = nullptr;
  try {
    const std::string_view name = key ? std::string_view(key) : std::string_view();
    Ref<sorrel::INamedClassList> list;
    GetServiceClassList(list);
    const int32_t index = list ? list->IndexOf(name) : -1;
    if (index < 0) {
      SetMessage(message, std::string(name) + "服务不存在或尚未注册！");
      return nullptr;
    }
    const sorrel::ServiceClass* cls = list->GetClass(index);
    SetMessage(message, "");
    return cls;
  } catch (const std::exception& e) {
    SetMessage(message, e.what());
  } catch (...) {
    SetMessage(message, "unknown failure");
  }
  return nullptr;
}

BASESERVICE_EXPORT void ServicesFinal_50F165E61988() {
  using namespace baseservice;
  using namespace baseservice::detail;
  // The module's pending calls end here, before it is unloaded: a wait at unit end would
  // run under the loader's lock, which a running call may need (dladdr, dlsym).
  FreeAsyncCallsHelper();
  try {
    const std::vector<TServiceProc> procs = Snapshot(&TRuntimeState::finalProcs);
    for (auto it = procs.rbegin(); it != procs.rend(); ++it) {
      if (!*it) continue;
      try {
        (*it)();
      } catch (...) {
      }
    }
  } catch (...) {
  }
}

// The exports have the types the service library calls them by.
static_assert(std::is_same_v<decltype(&ServicesInit_50F165E61988), sorrel::TServicesInit>);
static_assert(std::is_same_v<decltype(&SetAppHandle_50F165E61988), sorrel::TSetAppHandle>);
static_assert(std::is_same_v<decltype(&SetServiceFactory_50F165E61988), sorrel::TSetServiceFactory>);
static_assert(std::is_same_v<decltype(&GetServiceClass_50F165E61988), sorrel::TGetServiceClass>);
static_assert(std::is_same_v<decltype(&ServicesFinal_50F165E61988), sorrel::TServicesFinal>);
