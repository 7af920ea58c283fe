// The core helper library as the portal hosts it: while it loads it finds the portal's
// accessor through the application-shared block and stores its application object and its
// finalize routine in the core record; the finalize routine announces the end to the
// context's active registrations and lets the objects go.
#include <atomic>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "brantle/log.h"
#include "kernow/application.h"
#include "kernow/hostshared.h"
#include "win/files.h"
#include "win/paths.h"
#include "win/text.h"

namespace kernow {
namespace {

// Reference counting and QueryInterface for an object implementing the interfaces Is...
template <class... Is>
class Object : public Is... {
 public:
  sorrel::HRESULT QueryInterface(const TGUID& iid, void** object) noexcept override {
    if (!object) return sorrel::E_POINTER;
    *object = nullptr;
    // Each interface in the list derives from IInterface, so with several of them a direct cast
    // would be ambiguous. Going through the first one also gives the same IInterface address on
    // each query, so callers can compare identities.
    if (iid == IInterface::IID) {
      *object = static_cast<IInterface*>(static_cast<First*>(this));
    } else {
      ((iid == Is::IID ? (*object = static_cast<Is*>(this), true) : false) || ...);
    }
    if (!*object) return sorrel::E_NOINTERFACE;
    // The caller owns this reference and has to give it back with Release.
    AddRef();
    return sorrel::S_OK;
  }
  std::int32_t AddRef() noexcept override { return ++refs_; }
  std::int32_t Release() noexcept override {
    // The result of the atomic decrement is kept in n because, once the count has dropped, another
    // thread may release the last reference and delete the object; refs_ must not be read again
    // here.
    const std::int32_t n = --refs_;
    if (n == 0) delete this;
    return n;
  }

 protected:
  // Virtual, so that the delete in Release runs the destructor of the derived class.
  virtual ~Object() = default;

 private:
  using First = std::tuple_element_t<0, std::tuple<Is...>>;
  // Starts at 1: whoever creates the object owns that reference and must release it or hand it on.
  std::atomic<std::int32_t> refs_{1};
};

// Hands out a counted pointer: the count goes up before the pointer is stored. Without an out
// address nothing is counted, so a false result leaves no reference to release.
template <class T>
bool Give(T* object, T** out) {
  if (!out) return false;
  if (object) object->AddRef();
  *out = object;
  return object != nullptr;
}

class Registration final : public Object<IEndNotificationRegistration> {
 public:
  explicit Registration(TNotifyEvent n) : notification_(n) {}
  void Activate() noexcept override { active_ = true; }
  void Deactivate() noexcept override { active_ = false; }
  bool IsActive() noexcept override { return active_; }
  void Notify() noexcept {
    if (active_ && notification_.code) notification_.code(notification_.object);
  }

 private:
  TNotifyEvent notification_;
  // Atomic because a client may switch it on one thread while the end is being announced on
  // another; Notify reads it without the context's lock.
  std::atomic<bool> active_{false};
};

class Context final : public Object<IApplicationContext> {
 public:
  bool RegisterEndNotification(TNotifyEvent notification,
                               IEndNotificationRegistration** registration) noexcept override {
    if (!registration) return false;
    *registration = nullptr;
    if (!notification.code) return false;
    try {
      auto* r = new Registration(notification);
      {
        std::lock_guard lock(mutex_);
        registrations_.push_back(Ref<Registration>(r));
      }
      *registration = r;  // the creation's reference is the caller's
      return true;
    } catch (...) {
      return false;
    }
  }
  // Announces the end once; the context lets its registrations go afterwards.
  void AnnounceEnd() noexcept {
    // The list is swapped out under the lock and walked without it, so a routine may call
    // RegisterEndNotification without blocking on the mutex. What it registers then lands in the
    // new list and is not called in this pass. A second call finds the list empty.
    std::vector<Ref<Registration>> list;
    {
      std::lock_guard lock(mutex_);
      list.swap(registrations_);
    }
    for (auto& r : list) r->Notify();
  }

 private:
  std::mutex mutex_;
  std::vector<Ref<Registration>> registrations_;
};

class ServiceRegistry final : public Object<IServiceRegistry> {
 public:
  bool GetService(const char* idText, const TGUID& iid, void** object) noexcept override {
    if (!object) return false;
    *object = nullptr;
    if (!idText) return false;
    std::lock_guard lock(mutex_);
    // Identifiers are compared as text, so the braces must be there but "{57dd61e0-..." also finds
    // the bus. QueryInterface runs with the lock held, so a service must not call back into the
    // registry from it.
    for (auto& [id, service] : services_)
      if (win::SameTextAscii(id, idText)) return service->QueryInterface(iid, object) == sorrel::S_OK;
    return false;
  }
  bool RegisterService(const char* idText, IInterface* service) noexcept override {
    if (!idText || !*idText || !service) return false;
    try {
      std::lock_guard lock(mutex_);
      for (auto& [id, s] : services_)
        if (win::SameTextAscii(id, idText)) {
          s = Ref<IInterface>(service);
          return true;
        }
      services_.emplace_back(idText, Ref<IInterface>(service));
      return true;
    } catch (...) {
      return false;
    }
  }
  void Clear() noexcept {
    // Declared outside the locked block so that the services are released after the mutex is free;
    // a service's destructor may then use the registry.
    std::vector<std::pair<std::string, Ref<IInterface>>> gone;
    {
      std::lock_guard lock(mutex_);
      gone.swap(services_);
    }
  }

 private:
  std::mutex mutex_;
  std::vector<std::pair<std::string, Ref<IInterface>>> services_;
};

class EventBus final : public Object<IEventBus> {
 public:
  void Publish(const char* params, const char* eventName, std::int32_t flag) noexcept override {
    if (!eventName) return;
    // Handlers are copied under the lock and called without it, so a handler may publish,
    // subscribe or unsubscribe. One removed after the copy is still called this time, so its
    // object must outlive any Publish in progress. If copying fails, no handler is called.
    std::vector<TEventHandler> targets;
    try {
      std::lock_guard lock(mutex_);
      for (const auto& s : subscriptions_)
        if (win::SameTextAscii(s.eventName, eventName)) targets.push_back(s.handler);
    } catch (...) {
      return;
    }
    for (const auto& h : targets) h.code(h.object, params ? params : "", eventName, flag);
  }
  std::int32_t Subscribe(const char* eventName, TEventHandler handler) noexcept override {
    if (!eventName || !*eventName || !handler.code) return 0;
    try {
      std::lock_guard lock(mutex_);
      // Numbers are not reused when a subscription goes: after 1 and 2, removing 2, the next is 3.
      // Counting up before storing keeps 0 free as the failure result.
      const std::int32_t id = ++lastId_;
      subscriptions_.push_back({id, eventName, handler});
      return id;
    } catch (...) {
      return 0;
    }
  }
  void Unsubscribe(std::int32_t subscription) noexcept override {
    std::lock_guard lock(mutex_);
    // An unknown number, 0 included, matches nothing and is ignored.
    std::erase_if(subscriptions_, [&](const Subscription& s) { return s.id == subscription; });
  }

 private:
  struct Subscription {
    std::int32_t id;
    std::string eventName;
    TEventHandler handler;
  };
  std::mutex mutex_;
  std::vector<Subscription> subscriptions_;
  std::int32_t lastId_ = 0;
};

class Initializer final : public Object<IApplicationInitializer> {
 public:
  explicit Initializer(std::string folder) : folder_(std::move(folder)) {}
  bool LoadFromFile(const char* fileName) noexcept override {
    try {
      std::string path = fileName ? fileName : "";
      if (path.empty()) return false;
      if (!win::IsNativeAbsolute(path)) path = win::NativePath(path, folder_);
      // Tested before reading, so that a missing file succeeds and only one that exists but cannot
      // be read fails.
      if (!win::FileExists(path)) {
        brantle::WriteLog("Kernow: " + path + " not found; nothing to initialise");
        return true;
      }
      if (!win::ReadFileBytes(path)) {
        brantle::Error("Kernow: " + path + " cannot be read");
        return false;
      }
      brantle::WriteLog("Kernow: loaded " + path);
      return true;
    } catch (...) {
      return false;
    }
  }

 private:
  // A copy taken at load; later changes to the core record's path have no effect here.
  std::string folder_;
};

class Application final : public Object<IApplication> {
 public:
  explicit Application(std::string folder)
      : registry_(new ServiceRegistry), context_(new Context), initializer_(new Initializer(std::move(folder))) {
    auto* bus = new EventBus;
    registry_->RegisterService(kEventBusId, bus);
    // Drops the creation's reference, leaving the registry to keep the bus alive until Clear.
    bus->Release();
  }
  bool GetServiceRegistry(IServiceRegistry** registry) noexcept override {
    return Give<IServiceRegistry>(registry_, registry);
  }
  bool GetContext(IApplicationContext** context) noexcept override {
    return Give<IApplicationContext>(context_, context);
  }
  bool GetInitializer(IApplicationInitializer** initializer) noexcept override {
    return Give<IApplicationInitializer>(initializer_, initializer);
  }
  // The end: notifications first, then the services go.
  void End() noexcept {
    // Announced while the registry is still filled, so that end routines can still look up
    // services such as the event bus.
    context_->AnnounceEnd();
    registry_->Clear();
  }

 private:
  // Gives back the creation references only; a registry, context or initializer that a client
  // still holds lives on.
  ~Application() override {
    registry_->Release();
    context_->Release();
    initializer_->Release();
  }
  ServiceRegistry* registry_;
  Context* context_;
  Initializer* initializer_;
};

std::mutex g_mutex;
Application* g_application = nullptr;  // the library's own reference

// The pointer is taken and cleared under the lock, so of several calls just one ends the
// application; the later call from KernowUnload then returns early. End runs without the lock,
// since it calls foreign routines.
void KernowFinalize() {
  Application* app = nullptr;
  {
    std::lock_guard lock(g_mutex);
    app = g_application;
    g_application = nullptr;
  }
  if (!app) return;
  app->End();
  app->Release();
}

__attribute__((constructor)) void KernowLoad() {
  try {
    const TModuleSharedAccessor* accessor = FindModuleSharedAccessor();
    // Outside a portal there is no accessor: the library still loads, but without an application
    // object.
    if (!accessor || !accessor->GetModuleShared) return;
    auto* core = static_cast<TModuleShared*>(accessor->GetModuleShared(kCoreSharedSlot));
    if (!core) return;
    auto* app = new Application(core->applicationPath ? core->applicationPath : "");
    std::lock_guard lock(g_mutex);
    g_application = app;
    // The cast fixes which address goes into the untyped field: readers must cast it back to
    // IApplication and nothing else.
    core->application = static_cast<IApplication*>(app);
    core->finalize = &KernowFinalize;
  } catch (...) {
  }
}

__attribute__((destructor)) void KernowUnload() {
  // Unloaded without the finalize routine: nobody may call into the objects any more.
  KernowFinalize();
}

}  // namespace
}  // namespace kernow
