#pragma once
// The application interface of the core helper library and what it hands out: the service
// registry, the application context (end notifications), the initializer that loads
// "ApplicationInitialize.xml", and the application event bus. The library stores its
// IApplication in the core record (kernow/hostshared.h) while it loads. The boundary rules
// are those of sorrel/intf.h; texts are UTF-8, zero-terminated; no method throws.
#include <cstdint>

#include "sorrel/intf.h"

namespace kernow {

using sorrel::IInterface;
using sorrel::Ref;
using sorrel::TGUID;

// A routine and the object it belongs to.
struct TNotifyEvent {
  void (*code)(void* object) noexcept = nullptr;
  void* object = nullptr;
};

// A registered end notification; it is called only while active.
class IEndNotificationRegistration : public IInterface {
 public:
  static constexpr TGUID IID = sorrel::GUIDFromText("{B64693DF-FB7A-4925-96D4-B6C7898F331C}");
  virtual void Activate() noexcept = 0;
  virtual void Deactivate() noexcept = 0;
  virtual bool IsActive() noexcept = 0;
};

// The application context: announces the end of the application (the library's finalize
// routine) to the active registrations, in the order they were registered.
class IApplicationContext : public IInterface {
 public:
  static constexpr TGUID IID = sorrel::GUIDFromText("{FD2E07E1-05B6-491E-A83F-2C1BE3143CBE}");
  // A new, inactive registration in *registration (one reference for the caller); false
  // for a notification without a routine.
  virtual bool RegisterEndNotification(TNotifyEvent notification,
                                       IEndNotificationRegistration** registration) noexcept = 0;
};

// Services of the library under the braced text of their identifiers.
class IServiceRegistry : public IInterface {
 public:
  static constexpr TGUID IID = sorrel::GUIDFromText("{398A5063-BE57-45DE-B9E1-AC1EC0491D50}");
  // The service registered under the text, as interface iid, in *object (one reference for
  // the caller); false and nullptr when there is none or it lacks the interface.
  virtual bool GetService(const char* idText, const TGUID& iid, void** object) noexcept = 0;
  // Registers (or replaces) a service; false for an empty text or a null service.
  virtual bool RegisterService(const char* idText, IInterface* service) noexcept = 0;
};

// A subscriber of the event bus.
struct TEventHandler {
  void (*code)(void* object, const char* params, const char* eventName, std::int32_t flag) noexcept = nullptr;
  void* object = nullptr;
};

// The application event bus; registered under the text of its identifier.
class IEventBus : public IInterface {
 public:
  static constexpr TGUID IID = sorrel::GUIDFromText("{57DD61E0-ABD4-434D-815D-9637D479E9D5}");
  // Hands the parameter text to every subscriber of the event name (ASCII case ignored), on
  // the calling thread, in the order they subscribed.
  virtual void Publish(const char* params, const char* eventName, std::int32_t flag) noexcept = 0;
  // A subscription number (> 0), or 0 for an empty name or a handler without a routine.
  virtual std::int32_t Subscribe(const char* eventName, TEventHandler handler) noexcept = 0;
  virtual void Unsubscribe(std::int32_t subscription) noexcept = 0;
};
// The text the bus is registered under.
inline constexpr const char* kEventBusId = "{57DD61E0-ABD4-434D-815D-9637D479E9D5}";

// Loads the library's initialisation file.
class IApplicationInitializer : public IInterface {
 public:
  static constexpr TGUID IID = sorrel::GUIDFromText("{E820BA71-1A6A-4F32-8AC7-620DE2782976}");
  // A relative name is taken in the application folder of the core record. A missing file
  // is logged and counts as success; a file that cannot be read fails.
  virtual bool LoadFromFile(const char* fileName) noexcept = 0;
};
inline constexpr const char* kApplicationInitializeFile = "ApplicationInitialize.xml";

// The application interface. Its operations keep this order: the service registry, the
// second interface (the context), the initializer.
class IApplication : public IInterface {
 public:
  static constexpr TGUID IID = sorrel::GUIDFromText("{F797EFED-5F60-420E-B7C9-F3DA8764000E}");
  virtual bool GetServiceRegistry(IServiceRegistry** registry) noexcept = 0;
  virtual bool GetContext(IApplicationContext** context) noexcept = 0;
  virtual bool GetInitializer(IApplicationInitializer** initializer) noexcept = 0;
};

}  // namespace kernow
