// Test core libraries for the host initializer. Built twice:
//  - HostTestCore.so: stores a recording application (its registry counts the requests,
//    its context the registrations) and a finalize routine;
//  - HostTestNoApp.so (HOST_TEST_NO_APP): loads and stores nothing.
#include <atomic>
#include <mutex>
#include <vector>

#include "kernow/application.h"
#include "kernow/hostshared.h"

// C linkage keeps the plain name that the host test looks up at run time, and default visibility
// keeps the symbol exported even if the library is built with hidden symbols.
#define EXPORT extern "C" __attribute__((visibility("default")))

#ifdef HOST_TEST_NO_APP

EXPORT int HostTestNoAppLoaded() { return 1; }

#else

namespace {

using namespace kernow;

// Reference counting for an interface I. The count starts at 1, so whoever calls new owns one
// reference and must give it back through Release.
template <class I>
class Counted : public I {
 public:
  sorrel::HRESULT QueryInterface(const TGUID& iid, void** object) noexcept override {
    if (!object) return sorrel::E_POINTER;
    *object = nullptr;
    if (iid != I::IID && iid != IInterface::IID) return sorrel::E_NOINTERFACE;
    *object = static_cast<I*>(this);
    // The reference handed out belongs to the caller.
    AddRef();
    return sorrel::S_OK;
  }
  std::int32_t AddRef() noexcept override { return ++refs_; }
  std::int32_t Release() noexcept override {
    // The new count is kept in a local, because refs_ no longer exists once the object has deleted
    // itself.
    const std::int32_t n = --refs_;
    if (n == 0) delete this;
    return n;
  }

 protected:
  // Virtual, so the delete in Release also runs the derived clean-up, such as lowering
  // g_liveObjects.
  virtual ~Counted() = default;

 private:
  std::atomic<std::int32_t> refs_{1};
};

// These counters are constant-initialized, so they are ready when Load runs during loading and
// creates the first Bus.
std::atomic<int> g_requests{0};
std::atomic<int> g_registrations{0};
std::atomic<int> g_finalized{0};
std::atomic<int> g_liveObjects{0};

class Bus final : public Counted<IEventBus> {
 public:
  Bus() { ++g_liveObjects; }
  ~Bus() override { --g_liveObjects; }
  void Publish(const char*, const char*, std::int32_t) noexcept override {}
  std::int32_t Subscribe(const char*, TEventHandler) noexcept override { return 0; }
  void Unsubscribe(std::int32_t) noexcept override {}
};

class Registry final : public Counted<IServiceRegistry> {
 public:
  // The registry owns the Bus reference that comes from new. A client holding its own reference
  // keeps the Bus alive after the registry is gone.
  Registry() : bus_(new Bus) {}
  ~Registry() override { bus_->Release(); }
  bool GetService(const char* idText, const TGUID& iid, void** object) noexcept override {
    // Counted before the id is checked, so refused requests are included.
    ++g_requests;
    *object = nullptr;
    if (std::string_view(idText) != kEventBusId) return false;
    return bus_->QueryInterface(iid, object) == sorrel::S_OK;
  }
  bool RegisterService(const char*, IInterface*) noexcept override { return false; }

 private:
  Bus* bus_;
};

class Registration final : public Counted<IEndNotificationRegistration> {
 public:
  explicit Registration(TNotifyEvent n) : n_(n) { ++g_liveObjects; }
  ~Registration() override { --g_liveObjects; }
  void Activate() noexcept override { active_ = true; }
  void Deactivate() noexcept override { active_ = false; }
  bool IsActive() noexcept override { return active_; }
  void Fire() {
    // A registration starts inactive and stays silent until Activate is called.
    if (active_) n_.code(n_.object);
  }

 private:
  TNotifyEvent n_;
  bool active_ = false;
};

class Context final : public Counted<IApplicationContext> {
 public:
  ~Context() override {
    for (auto* r : list_) r->Release();
  }
  bool RegisterEndNotification(TNotifyEvent n, IEndNotificationRegistration** out) noexcept override {
    ++g_registrations;
    auto* r = new Registration(n);
    // Two references exist now: the one from new belongs to list_, this one to the caller. A
    // caller may therefore drop its own and still be notified.
    r->AddRef();
    list_.push_back(r);
    *out = r;
    return true;
  }
  void FireAll() {
    // Walks a copy, because a callback may register again and the growing list_ would invalidate
    // the iteration.
    for (auto* r : std::vector<Registration*>(list_)) r->Fire();
  }

 private:
  std::vector<Registration*> list_;
};

class App final : public Counted<IApplication> {
 public:
  bool GetServiceRegistry(IServiceRegistry** out) noexcept override {
    registry_->AddRef();
    *out = registry_;
    return true;
  }
  bool GetContext(IApplicationContext** out) noexcept override {
    context_->AddRef();
    *out = context_;
    return true;
  }
  bool GetInitializer(IApplicationInitializer** out) noexcept override {
    *out = nullptr;
    // There is no initializer here; callers get null together with false.
    return false;
  }
  Context* context() { return context_; }

 private:
  ~App() override {
    registry_->Release();
    context_->Release();
  }
  Registry* registry_ = new Registry;
  Context* context_ = new Context;
};

App* g_app = nullptr;

void Finalize() {
  // Counted before the check for g_app, so a call without an application shows up too.
  ++g_finalized;
  if (!g_app) return;
  // The announcement comes first, while the application and its context still exist. Clearing
  // g_app afterwards keeps a repeated call from releasing it twice.
  g_app->context()->FireAll();
  g_app->Release();
  g_app = nullptr;
}

// Runs while the library is being loaded, so the host must have published its accessor and the
// core slot beforehand. If either is missing, nothing is stored and g_app stays null.
__attribute__((constructor)) void Load() {
  const TModuleSharedAccessor* accessor = FindModuleSharedAccessor();
  if (!accessor) return;
  auto* core = static_cast<TModuleShared*>(accessor->GetModuleShared(kCoreSharedSlot));
  if (!core) return;
  g_app = new App;
  // Stored without AddRef: the one reference belongs to g_app and is released in Finalize.
  core->application = static_cast<IApplication*>(g_app);
  core->finalize = &Finalize;
}

}  // namespace

EXPORT int HostTestServiceRequests() { return g_requests; }
EXPORT int HostTestRegistrations() { return g_registrations; }
EXPORT int HostTestFinalized() { return g_finalized; }
// Objects handed out that are still alive (the bus and the registrations).
EXPORT int HostTestLiveObjects() { return g_liveObjects; }
// Announces the end without finalizing.
EXPORT void HostTestFireEnd() {
  if (g_app) g_app->context()->FireAll();
}

#endif
