#pragma once
// The module runtime every service module links (a static library compiled into each
// module, so each module keeps its own lists, caches and handles):
//  - the five protocol exports (ServicesInit_50F165E61988 and its companions, declared in
//    sorrel/protocol.h) through which the service library starts, queries and stops the
//    module;
//  - the registration lists its service units fill while the module loads, and the
//    registration of service classes in the service library's class list;
//  - the locator of the service factory (through the window class "TavrinSorrelClass");
//  - the log wrappers over the factory's debugger;
//  - the interface getters (TSingletonGetter, TNamedSingletonGetter);
//  - the business-object base with its date parser and file helpers
//    (baseservice/businessobject.h) and the value objects (baseservice/datavo.h).
// Everything runs on the calling thread; the lists and caches are safe to use from
// several threads.
#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

#include "sorrel/interfaces.h"

namespace baseservice {

using sorrel::Ref;
using sorrel::TGUID;

// ---- Registration ----
using TServiceProc = void (*)();

// Append a procedure to the registration or the unregistration list, unless it is null or
// already there. Service units add one of each while the module loads (static
// initialisation); ServicesInit_50F165E61988 runs the first list first to last,
// ServicesFinal_50F165E61988 the second last to first, each call guarded.
void AddServiceInitProc(TServiceProc proc);
void AddServiceFinalProc(TServiceProc proc);

// Registers the class under the braced upper-case text of the identifier.
void RegisterServiceClass(const TGUID& iid, const sorrel::ServiceClass* serviceClass);
// Does nothing for an empty key or without a class list; otherwise adds (key, class), or
// replaces the class of the key when the key is there. Failures of the class list
// propagate (ServicesInit_50F165E61988 swallows them per procedure).
void RegisterServiceClassByKey(std::string_view key, const sorrel::ServiceClass* serviceClass);
// Removes the key's entry when there is one; every failure is swallowed.
void UnregisterServiceClass(const TGUID& iid) noexcept;
void UnregisterServiceClassByKey(std::string_view key) noexcept;

// The value of "name=" in a "name=value;..." text: the first occurrence of "name="
// (case-sensitive, anywhere in the text), up to the next ";" or the end. "" when the name
// is empty or does not occur.
std::string ReadInitParam(std::string_view text, std::string_view name);

// The module's file name as ServicesInit_50F165E61988 received it (SERVICEDLL) and its
// folder with a trailing "/"; "" before, or when the parameter text lacked it.
std::string GetServicePath();
std::string GetServiceFolder();

// The module's application window handle (as SetAppHandle_50F165E61988 set it) and the
// one it replaced the first time (0 when never replaced).
uintptr_t GetModuleAppHandle();
uintptr_t GetSavedAppHandle();

// ---- The service factory ----
// The factory, with a reference for the caller; null when the service library is not in
// the process. Its getter procedure is looked up once; the factory is asked every call.
void GetServiceFactory(Ref<sorrel::IServiceFactory>& factory);
bool ServiceFactoryExists();
// Null when there is no factory.
void GetServiceObjects(Ref<sorrel::ISystemObjects>& objects);
void GetServiceDebugger(Ref<sorrel::IDebugger>& debugger);
// The class list (system object 389), fetched once while the factory exists and kept.
void GetServiceClassList(Ref<sorrel::INamedClassList>& classList);

// ---- Log wrappers over the debugger ----
// Each does nothing without a factory and never throws. DebugLog, DebugLogFmt, DebugEnter
// and DebugLeave write only while the debugger is active; DebugError always writes: a
// text that begins with "[" goes to ErrorW, any other text (the empty one too) to Error.
// Operation traces name the class and method joined by a full stop
// ("TTzggServiceImpl.updateData"); callers pass an empty source and level 0.
struct TFormatArg {
  enum class Kind { Integer, Unsigned, Float, Text };
  template <class I, std::enable_if_t<std::is_integral_v<I> && std::is_signed_v<I>, int> = 0>
  TFormatArg(I v) : kind(Kind::Integer), i(v) {}
  template <class I, std::enable_if_t<std::is_integral_v<I> && std::is_unsigned_v<I>, int> = 0>
  TFormatArg(I v) : kind(Kind::Unsigned), u(v) {}
  TFormatArg(double v) : kind(Kind::Float), f(v) {}
  TFormatArg(const char* v) : kind(Kind::Text), s(v ? v : "") {}
  TFormatArg(std::string_view v) : kind(Kind::Text), s(v) {}
  TFormatArg(const std::string& v) : kind(Kind::Text), s(v) {}

  Kind kind;
  int64_t i = 0;
  uint64_t u = 0;
  double f = 0;
  std::string_view s;
};

// The format filled with the values: "%[-][width][.precision]type" with the types d
// (integers), u, x and X (hexadecimal), s (texts), f, e, g and n (floats; n with
// thousands separators) and "%%". Throws std::invalid_argument for a format that does
// not fit its values.
std::string FormatText(std::string_view format, std::initializer_list<TFormatArg> values);
std::string FormatText(std::string_view format, std::span<const TFormatArg> values);

void DebugLog(std::string_view text, std::string_view source = {}, int32_t level = 0) noexcept;
// The text is formatted only while the debugger is active; a format that does not fit
// its values is logged as it stands.
void DebugLogFmt(std::string_view format, std::initializer_list<TFormatArg> values,
                 std::string_view source = {}, int32_t level = 0) noexcept;
void DebugEnter(std::string_view name, std::string_view source = {}) noexcept;
void DebugLeave(std::string_view name, std::string_view source = {}) noexcept;
void DebugError(std::string_view text, std::string_view source = {}, int32_t level = 0) noexcept;

// ---- The module's own file ----
// The full file name of the module (the program's when the runtime is linked into a
// program) and its folder with a trailing "/".
std::string GetModulePathName();
std::string GetModuleFolder();

// ---- Unit end ----
// Forgets the located factory getter (the module never loads the service library itself).
void UnloadSorrel() noexcept;
// What the runtime does when the module is unloaded (also called then): frees the module's
// helper of asynchronous calls, waiting for its started calls (baseservice/asynccalls.h),
// releases the class list, puts the saved application handle back when it is not 0, empties both lists,
// forgets the service path, and runs UnloadSorrel.
void FinalizeModuleRuntime() noexcept;

// ---- Interface getters ----
namespace detail {
// The singleton of the identifier (named when name is not null): the factory's registered
// object, or a new one created by the identifier's key and registered. The steps for one
// identifier run under the factory's lock of that singleton. Throws std::runtime_error
// with failureText without a factory or when the factory refuses the creation.
Ref<sorrel::IInterface> AcquireSingleton(const TGUID& iid, const char* name, const char* failureText);
}  // namespace detail

// A getter of the shared instance of interface T. Declare one per interface as a static
// object of the unit that owns the getter; it keeps one reference (released at unit end)
// and asks the factory only until it holds one:
//
//   baseservice::TSingletonGetter<INetCommIntf> g_netComm{"创建平台组件接口失败！"};
//   void GetNetComm(Ref<INetCommIntf>& out) { g_netComm.Get(out); }
//
// A refused creation throws std::runtime_error with the failure text and leaves the cache
// empty, so the next call tries again. Threads that call a fresh getter at once all get
// the one object the first of them created.
template <class T>
class TSingletonGetter {
 public:
  constexpr explicit TSingletonGetter(const char* failureText, const char* name = nullptr) noexcept
      : failureText_(failureText), name_(name) {}
  TSingletonGetter(const TSingletonGetter&) = delete;
  TSingletonGetter& operator=(const TSingletonGetter&) = delete;
  ~TSingletonGetter() { Reset(); }

  void Get(Ref<T>& out) {
    out.Reset();
    if (T* cached = cache_.load(std::memory_order_acquire)) {
      out = Ref<T>(cached);
      return;
    }
    Ref<T> object = sorrel::QueryAs<T>(detail::AcquireSingleton(T::IID, name_, failureText_));
    if (!object) throw std::runtime_error(failureText_);
    T* expected = nullptr;
    if (cache_.compare_exchange_strong(expected, object.get(), std::memory_order_acq_rel)) {
      object->AddRef();  // the cache's own reference
      out = std::move(object);
    } else {
      out = Ref<T>(expected);  // another thread was first
    }
  }
  Ref<T> Get() {
    Ref<T> out;
    Get(out);
    return out;
  }
  bool Cached() const noexcept { return cache_.load(std::memory_order_acquire) != nullptr; }
  // Releases the cached reference (unit end).
  void Reset() noexcept {
    if (T* cached = cache_.exchange(nullptr, std::memory_order_acq_rel)) cached->Release();
  }

 private:
  std::atomic<T*> cache_{nullptr};
  const char* failureText_;
  const char* name_;
};

// The named-singleton kind: the instance registered under the name "Default".
template <class T>
class TNamedSingletonGetter : public TSingletonGetter<T> {
 public:
  constexpr explicit TNamedSingletonGetter(const char* failureText, const char* name = "Default") noexcept
      : TSingletonGetter<T>(failureText, name) {}
};

}  // namespace baseservice
