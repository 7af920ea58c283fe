// The library's entry: InitServiceFactory creates the process's factory and leads every
// module to it through the window class "TavrinSorrelClass".
#include <dlfcn.h>

#include <cstring>
#include <mutex>
#include <type_traits>

#include "sorrel_impl.h"
#include "win/library.h"
#include "win/wndclass.h"

namespace sorrel::impl {
namespace {

TServiceFactory* g_factory = nullptr;  // one reference, held for the life of the process
std::once_flag g_factoryOnce;

void GetServiceFactoryProc(IServiceFactory** factory) noexcept {
  if (!factory) return;
  IServiceFactory* f = g_factory;
  if (f) f->AddRef();
  *factory = f;
}

TServiceFactoryGetterRecord g_getterRecord{&GetServiceFactoryProc, nullptr};

}  // namespace

TServiceFactory* Factory() { return g_factory; }

std::string LibraryFolder() {
  std::string file = win::ModuleFileNameOfAddress(reinterpret_cast<const void*>(&LibraryFolder));
  const size_t slash = file.rfind('/');
  return slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
}

std::string ConfigFileName() { return LibraryFolder() + "Sorrel.ini"; }

void* LibraryInstance() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<const void*>(&LibraryInstance), &info) == 0) return nullptr;
  return info.dli_fbase;
}

namespace {

void RegisterWindowClass(TServiceFactory& factory) {
  win::WNDCLASS existing;
  if (win::GetClassInfo(LibraryInstance(), SorrelWindowClassName, &existing) &&
      existing.lpfnWndProc == &g_getterRecord)
    return;  // registered by an earlier call
  win::WNDCLASS wc;
  wc.lpszClassName = SorrelWindowClassName;
  wc.lpfnWndProc = &g_getterRecord;
  wc.hInstance = LibraryInstance();
  if (win::RegisterClass(wc) == 0) {
    Ref<IDebugger> debugger;
    factory.GetDebugger(debugger);
    debugger->Error("[InitServiceFactory]异常：窗口类TavrinSorrelClass已被其他库注册", {}, 0);
  }
}

}  // namespace
}  // namespace sorrel::impl

extern "C" __attribute__((visibility("default"))) void InitServiceFactory(const char* buffer) {
  using namespace sorrel::impl;
  try {
    std::call_once(g_factoryOnce, [] {
      auto* factory = new TServiceFactory();
      factory->AddRef();
      g_factory = factory;
    });
    if (buffer) g_factory->SetSubAppCode(std::string_view(buffer, strnlen(buffer, sorrel::InitServiceFactoryBufferSize)));
    RegisterWindowClass(*g_factory);
  } catch (...) {
    // Nothing may leave the export; without a factory modules find none.
  }
}

static_assert(std::is_same_v<decltype(&InitServiceFactory), sorrel::TInitServiceFactory>);
