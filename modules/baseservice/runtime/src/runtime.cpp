/*
 * Connects this module to the host's service factory and keeps the module's own runtime state:
 * paths, procedure lists, application handles and cached lookups. The debugger, the system objects
 * and the class list are reached through GetServiceFactory, which finds a getter through a
 * registered window class and caches it. The log wrappers fetch the debugger on each call and
 * swallow exceptions, so noexcept code can use them. One TRuntimeState holds the state: a mutex
 * guards its lists and strings, while the getter and the handles are atomics. At unload a static
 * guard runs FinalizeModuleRuntime, which empties it.
 */
#include "baseservice/runtime.h"

#include <dlfcn.h>

#include <algorithm>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "baseservice/asynccalls.h"
#include "runtime_state.h"
#include "win/library.h"
#include "win/wndclass.h"

namespace baseservice {
namespace detail {

TRuntimeState& State() {
  // Never destroyed: code that runs while the module unloads may still call in; the
  // unit end (FinalizeModuleRuntime) empties it instead. It lives in the module's own
  // storage, not on the heap, so that unloading the module leaves nothing behind.
  alignas(TRuntimeState) static unsigned char storage[sizeof(TRuntimeState)];
  // Built on the first call, with the thread-safe initialisation of a local static, so static
  // constructors of other units can call in before this unit's own statics exist.
  static TRuntimeState* state = new (storage) TRuntimeState();
  return *state;
}

namespace {
// Runs the unit end when the module is unloaded.
struct TRuntimeUnit {
  ~TRuntimeUnit() { FinalizeModuleRuntime(); }
} g_unit;

// Asks the dynamic linker which loaded file contains this very function. The result is the load
// address of the module the runtime is linked into, or null if the lookup fails.
void* ModuleInstance() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<const void*>(&ModuleInstance), &info) == 0) return nullptr;
  return info.dli_fbase;
}

// Skips null and a procedure that is already listed, so a repeated registration keeps its first
// position. The list must be one of those in State(), because that is the mutex taken here.
void AddProc(std::vector<TServiceProc>& list, TServiceProc proc) {
  if (!proc) return;
  std::lock_guard<std::mutex> lock(State().mutex);
  if (std::find(list.begin(), list.end(), proc) == list.end()) list.push_back(proc);
}

// Holds the factory's lock of one singleton.
class TSingletonLock {
 public:
  TSingletonLock(sorrel::IServiceFactory& factory, const TGUID& iid, std::string_view name)
      : factory_(factory), iid_(iid), name_(name) {
    factory_.LockSingleton(iid_, name_);
  }
  ~TSingletonLock() {
    // Destructors are noexcept by default, so an exception escaping from here would end the
    // process.
    try {
      factory_.UnlockSingleton(iid_, name_);
    } catch (...) {
    }
  }
  TSingletonLock(const TSingletonLock&) = delete;
  TSingletonLock& operator=(const TSingletonLock&) = delete;

 private:
  sorrel::IServiceFactory& factory_;
  const TGUID iid_;
  const std::string_view name_;
};

}  // namespace

// Looks the singleton up and, if it is absent, creates and registers it, all under the factory's
// lock for that singleton. A null name selects the unnamed calls; an empty but non-null name still
// takes the named ones. A missing factory or a failed creation throws failureText.
Ref<sorrel::IInterface> AcquireSingleton(const TGUID& iid, const char* name, const char* failureText) {
  Ref<sorrel::IServiceFactory> factory;
  GetServiceFactory(factory);
  if (!factory) throw std::runtime_error(failureText);
  const std::string_view singletonName = name ? std::string_view(name) : std::string_view();
  // Declared after factory, so it is destroyed first and the unlock still has a live factory
  // reference.
  TSingletonLock lock(*factory, iid, singletonName);
  Ref<sorrel::IInterface> object;
  if (name)
    factory->GetNamedSingleton(iid, singletonName, object);
  else
    factory->GetSingleton(iid, object);
  if (object) return object;
  const std::string key = sorrel::GUIDToString(iid);
  const bool created = name ? factory->CreateNamedService(key, iid, singletonName, object)
                            : factory->CreateService(key, iid, object);
  if (!created || !object) throw std::runtime_error(failureText);
  if (name)
    factory->RegisterNamedSingleton(iid, singletonName, object.get());
  else
    factory->RegisterSingleton(iid, object.get());
  return object;
}

}  // namespace detail

using detail::State;

void AddServiceInitProc(TServiceProc proc) { detail::AddProc(State().initProcs, proc); }
void AddServiceFinalProc(TServiceProc proc) { detail::AddProc(State().finalProcs, proc); }

void RegisterServiceClass(const TGUID& iid, const sorrel::ServiceClass* serviceClass) {
  RegisterServiceClassByKey(sorrel::GUIDToString(iid), serviceClass);
}

// Adds the key or, if it is listed already, replaces its class, so the last registration wins. An
// empty key or an unavailable class list makes this a silent no-op.
void RegisterServiceClassByKey(std::string_view key, const sorrel::ServiceClass* serviceClass) {
  if (key.empty()) return;
  Ref<sorrel::INamedClassList> list;
  GetServiceClassList(list);
  if (!list) return;
  const int32_t index = list->IndexOf(key);
  if (index < 0)
    list->Add(key, serviceClass);
  else
    list->SetClass(index, serviceClass);
}

void UnregisterServiceClass(const TGUID& iid) noexcept {
  try {
    UnregisterServiceClassByKey(sorrel::GUIDToString(iid));
  } catch (...) {
  }
}

void UnregisterServiceClassByKey(std::string_view key) noexcept {
  try {
    Ref<sorrel::INamedClassList> list;
    GetServiceClassList(list);
    if (!list) return;
    const int32_t index = list->IndexOf(key);
    if (index >= 0) list->Delete(index);
  } catch (...) {
  }
}

// Returns the text between "name=" and the next semicolon or the end. With "A=1;B=2" and the name
// "B", the pattern is found at 4, the value begins at 6 and the result is "2". An absent name and
// an empty value both give an empty string.
std::string ReadInitParam(std::string_view text, std::string_view name) {
  if (name.empty()) return {};
  const std::string pattern = std::string(name) + "=";
  const size_t at = text.find(pattern);
  if (at == std::string_view::npos) return {};
  const size_t begin = at + pattern.size();
  const size_t end = text.find(';', begin);
  return std::string(text.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin));
}

std::string GetServicePath() {
  std::lock_guard<std::mutex> lock(State().mutex);
  return State().servicePath;
}

std::string GetServiceFolder() {
  std::lock_guard<std::mutex> lock(State().mutex);
  return State().serviceFolder;
}

uintptr_t GetModuleAppHandle() { return State().appHandle.load(); }
uintptr_t GetSavedAppHandle() { return State().savedAppHandle.load(); }

// Leaves factory empty when no getter is found. A failed lookup is not cached, so a host that
// registers its window class later is still found.
void GetServiceFactory(Ref<sorrel::IServiceFactory>& factory) {
  factory.Reset();
  TRuntimeState& state = State();
  sorrel::TServiceFactoryGetter getter = state.factoryGetter.load(std::memory_order_acquire);
  if (!getter) {
    win::WNDCLASS wc;
    if (win::GetClassInfo(detail::ModuleInstance(), sorrel::SorrelWindowClassName, &wc) && wc.lpfnWndProc) {
      // The window class serves as a lookup channel: its lpfnWndProc field holds the address of a
      // getter record, not a window procedure.
      auto* record = static_cast<const sorrel::TServiceFactoryGetterRecord*>(wc.lpfnWndProc);
      getter = record->getter;
      if (getter) state.factoryGetter.store(getter, std::memory_order_release);
    }
  }
  if (getter) getter(factory.Put());
}

bool ServiceFactoryExists() {
  Ref<sorrel::IServiceFactory> factory;
  GetServiceFactory(factory);
  return static_cast<bool>(factory);
}

void GetServiceObjects(Ref<sorrel::ISystemObjects>& objects) {
  objects.Reset();
  Ref<sorrel::IServiceFactory> factory;
  GetServiceFactory(factory);
  if (factory) factory->GetSystemObjects(objects);
}

void GetServiceDebugger(Ref<sorrel::IDebugger>& debugger) {
  debugger.Reset();
  Ref<sorrel::IServiceFactory> factory;
  GetServiceFactory(factory);
  if (factory) factory->GetDebugger(debugger);
}

void GetServiceClassList(Ref<sorrel::INamedClassList>& classList) {
  classList.Reset();
  TRuntimeState& state = State();
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    if (state.classList) {
      classList = state.classList;
      return;
    }
  }
  // The mutex is free during the calls into the host, so host code that calls back into this
  // runtime does not deadlock on it.
  if (!ServiceFactoryExists()) return;
  Ref<sorrel::ISystemObjects> objects;
  GetServiceObjects(objects);
  if (!objects) return;
  Ref<sorrel::IInterface> object;
  if (!objects->GetSystemObject(sorrel::SystemObjectClassList, object)) return;
  Ref<sorrel::INamedClassList> list = sorrel::QueryAs<sorrel::INamedClassList>(object);
  if (!list) return;
  std::lock_guard<std::mutex> lock(state.mutex);
  // Another thread may have filled the cache meanwhile; the list stored first is kept and handed
  // out.
  if (!state.classList) state.classList = list;
  classList = state.classList;
}

// ---- Log wrappers ----
void DebugLog(std::string_view text, std::string_view source, int32_t level) noexcept {
  try {
    Ref<sorrel::IDebugger> debugger;
    GetServiceDebugger(debugger);
    if (debugger && debugger->IsActive()) debugger->Log(text, source, level);
  } catch (...) {
  }
}

// Formats only after an active debugger is found, so an idle one costs no formatting. When the
// values do not fit the format, the raw format text is logged instead.
void DebugLogFmt(std::string_view format, std::initializer_list<TFormatArg> values, std::string_view source,
                 int32_t level) noexcept {
  try {
    Ref<sorrel::IDebugger> debugger;
    GetServiceDebugger(debugger);
    if (!debugger || !debugger->IsActive()) return;
    std::string text;
    try {
      text = FormatText(format, values);
    } catch (const std::invalid_argument&) {
      text = format;
    }
    debugger->Log(text, source, level);
  } catch (...) {
  }
}

void DebugEnter(std::string_view name, std::string_view source) noexcept {
  try {
    Ref<sorrel::IDebugger> debugger;
    GetServiceDebugger(debugger);
    if (debugger && debugger->IsActive()) debugger->EnterMethod(name, source);
  } catch (...) {
  }
}

void DebugLeave(std::string_view name, std::string_view source) noexcept {
  try {
    Ref<sorrel::IDebugger> debugger;
    GetServiceDebugger(debugger);
    if (debugger && debugger->IsActive()) debugger->LeaveMethod(name, source);
  } catch (...) {
  }
}

// Unlike the other wrappers, this does not ask IsActive, so errors reach an inactive debugger too.
// Text that starts with an opening bracket goes to ErrorW, other text, even when empty, to Error.
void DebugError(std::string_view text, std::string_view source, int32_t level) noexcept {
  try {
    Ref<sorrel::IDebugger> debugger;
    GetServiceDebugger(debugger);
    if (!debugger) return;
    if (!text.empty() && text.front() == '[')
      debugger->ErrorW(text, source, level);
    else
      debugger->Error(text, source, level);
  } catch (...) {
  }
}

// ---- The module's file ----
std::string GetModulePathName() {
  return win::ModuleFileNameOfAddress(reinterpret_cast<const void*>(&GetModulePathName));
}

std::string GetModuleFolder() {
  const std::string path = GetModulePathName();
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// ---- Unit end ----
void UnloadSorrel() noexcept { State().factoryGetter.store(nullptr, std::memory_order_release); }

void FinalizeModuleRuntime() noexcept {
  FreeAsyncCallsHelper();  // first: its calls may still use what follows
  try {
    TRuntimeState& state = State();
    Ref<sorrel::INamedClassList> classList;  // released after the lock is left
    {
      std::lock_guard<std::mutex> lock(state.mutex);
      classList = std::move(state.classList);
      // Swapped out rather than cleared, so that their memory is given back too.
      std::vector<TServiceProc>().swap(state.initProcs);
      std::vector<TServiceProc>().swap(state.finalProcs);
      std::string().swap(state.servicePath);
      std::string().swap(state.serviceFolder);
    }
    classList.Reset();
    // The exchange hands the saved handle to one caller; 0 means that nothing was saved, and
    // appHandle then stays as it is.
    const uintptr_t saved = state.savedAppHandle.exchange(0);
    if (saved != 0) state.appHandle.store(saved);
    state.appHandleSaved.store(false);
    UnloadSorrel();
  } catch (...) {
  }
}

}  // namespace baseservice
