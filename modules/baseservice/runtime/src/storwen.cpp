// The link to the database-manager library: loaded once per module, freed at unit end.
#include <mutex>
#include <new>
#include <string>

#include "baseservice/commonutils.h"
#include "win/library.h"
#include "win/paths.h"
#include "win/text.h"

namespace baseservice {
namespace {

struct TStorwenLink {
  std::mutex mutex;
  win::HMODULE handle = nullptr;
  std::string path;  // as it was loaded (trimmed)
  TNewDBService newDBService = nullptr;
};

TStorwenLink& Link() {
  // Outlives the unit-end guard below; in the module's own storage, not on the heap, so
  // that unloading the module leaves nothing behind.
  alignas(TStorwenLink) static unsigned char storage[sizeof(TStorwenLink)];
  static TStorwenLink* link = new (storage) TStorwenLink();
  return *link;
}

bool LoadLocked(TStorwenLink& link, std::string_view libraryPath) {
  if (link.handle) return true;
  const std::string path = win::Trim(libraryPath);
  if (path.empty() || !win::FileExists(win::LibraryFileName(path))) return false;
  if (!link.path.empty() && win::SameTextAscii(path, link.path)) return true;
  win::HMODULE handle = win::LoadLibrary(path);
  if (!handle) return false;
  link.handle = handle;
  link.path = path;
  link.newDBService = reinterpret_cast<TNewDBService>(win::GetProcAddress(handle, NewDBServiceExport));
  return true;
}

// Frees the library when the module unloads.
struct TStorwenUnit {
  ~TStorwenUnit() { FreeStorwenLibrary(); }
} g_unit;

}  // namespace

bool LoadStorwenLibrary(std::string_view libraryPath) {
  TStorwenLink& link = Link();
  std::lock_guard<std::mutex> lock(link.mutex);
  return LoadLocked(link, libraryPath);
}

void CreateDBService(std::string_view libraryPath, sorrel::Ref<sorrel::IDBService>& service) {
  TStorwenLink& link = Link();
  TNewDBService create = nullptr;
  {
    std::lock_guard<std::mutex> lock(link.mutex);
    if (!link.newDBService && !link.handle) LoadLocked(link, libraryPath);
    create = link.newDBService;
  }
  if (!create) return;
  service.Reset();
  create(service.Put());
}

void FreeStorwenLibrary() noexcept {
  TStorwenLink& link = Link();
  std::lock_guard<std::mutex> lock(link.mutex);
  link.newDBService = nullptr;
  std::string().swap(link.path);  // gives its memory back too
  if (link.handle) win::FreeLibrary(link.handle);
  link.handle = nullptr;
}

}  // namespace baseservice
