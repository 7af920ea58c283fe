/*
 * Hands out one event bus to the libraries in the process and to the portal itself. The export
 * EventBus looks the bus up in the service registry and caches it in g_bus; GetEventBus calls that
 * export and keeps what it got in g_ownBus. The end notification of the application context
 * releases both, so a later call looks the bus up afresh. One mutex guards both pointers.
 */
#include "startup/eventbus.h"

#include <mutex>

#include "startup/hostinit.h"
#include "win/library.h"
#include "win/paths.h"

namespace corvell {
namespace {

// Recursive because GetEventBus calls the export EventBus while it holds the lock, and the export
// locks again on the same thread.
std::recursive_mutex g_mutex;
kernow::IEventBus* g_bus = nullptr;       // the export's cache
kernow::IEventBus* g_ownBus = nullptr;    // what GetEventBus keeps

// Owns the notification that empties the caches when the application context ends.
class TApplicationContextEvents {
 public:
  static void ContextEnded(void* object) noexcept {
    auto* self = static_cast<TApplicationContextEvents*>(object);
    std::lock_guard lock(g_mutex);
    if (g_bus) g_bus->Release();
    g_bus = nullptr;
    if (g_ownBus) g_ownBus->Release();
    g_ownBus = nullptr;
    // The context and its library are going: nothing of theirs may be kept.
    self->registration_.Reset();
  }
  // Registers with the context once per loaded application.
  void RegisterWith(kernow::IApplicationContext* context, std::uint64_t generation) {
    // A reloaded application brings a new generation and so needs a new registration. The number
    // is stored only after a successful one, so a failed registration does not count as done.
    if (generation_ == generation) return;
    kernow::IEndNotificationRegistration* r = nullptr;
    if (context->RegisterEndNotification({&ContextEnded, this}, &r) && r) {
      registration_ = kernow::Ref<kernow::IEndNotificationRegistration>::Adopt(r);
      registration_->Activate();
      generation_ = generation;
    }
  }

 private:
  kernow::Ref<kernow::IEndNotificationRegistration> registration_;
  std::uint64_t generation_ = 0;
};

TApplicationContextEvents* g_events = nullptr;

}  // namespace

void GetEventBus(kernow::Ref<kernow::IEventBus>& bus) {
  bus.Reset();
  std::lock_guard lock(g_mutex);
  if (!g_ownBus) {
    win::HMODULE self = win::LoadLibrary(win::ProgramPath());
    using Export = void (*)(kernow::IEventBus**);
    auto fn = self ? reinterpret_cast<Export>(win::GetProcAddress(self, "EventBus")) : nullptr;
    if (fn) fn(&g_ownBus);
  }
  bus = kernow::Ref<kernow::IEventBus>(g_ownBus);
}

}  // namespace corvell

extern "C" __attribute__((visibility("default"))) void EventBus(kernow::IEventBus** bus) {
  if (!bus) return;
  *bus = nullptr;
  // No exception may cross the C boundary into a calling library; the caller gets nullptr instead.
  try {
    using namespace corvell;
    std::lock_guard lock(g_mutex);
    kernow::IApplicationContext* context = HostApplicationContext();
    kernow::IServiceRegistry* registry = HostServiceRegistry();
    if (!g_bus && context && registry) {
      if (!g_events) g_events = new TApplicationContextEvents;
      g_events->RegisterWith(context, HostGeneration());
      void* found = nullptr;
      if (registry->GetService(kernow::kEventBusId, kernow::IEventBus::IID, &found) && found)
        g_bus = static_cast<kernow::IEventBus*>(found);
    }
    if (g_bus) {
      g_bus->AddRef();
      *bus = g_bus;
    }
  } catch (...) {
    *bus = nullptr;
  }
}
