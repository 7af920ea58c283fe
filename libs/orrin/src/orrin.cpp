/*
 * Passes a view request on to the view module that lies beside this library and is already loaded.
 * DKDJViewCenter looks it up by full path, calls its export and gives back the window handle; a
 * failed step or a thrown exception gives -1, so nothing is thrown across the C interface.
 */
#include "orrin/orrin.h"

#include <string>

#include "declview/viewprotocol.h"
#include "win/library.h"

namespace {

// The folder this library lies in, ending in "/".
std::string OwnFolder() {
  // An address inside this library makes the lookup name this library, not the program.
  const std::string self = win::ModuleFileNameOfAddress(reinterpret_cast<const void*>(&OwnFolder));
  const std::size_t slash = self.rfind('/');
  return slash == std::string::npos ? std::string() : self.substr(0, slash + 1);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) std::intptr_t DKDJViewCenter(std::int32_t host, const char* funcCode,
                                                                                const char* params) {
  try {
    const std::string folder = OwnFolder();
    if (folder.empty()) return -1;
    win::HMODULE dunmere = win::GetModuleHandle(folder + orrin::kViewModuleFile);
    if (!dunmere) return -1;
    std::intptr_t view = -1;
    auto center = reinterpret_cast<declview::TInternalViewCenter>(
        win::GetProcAddress(dunmere, declview::InternalViewCenterExport));
    if (center) view = center(host, funcCode ? funcCode : "", params ? params : "");
    win::FreeLibrary(dunmere);  // the reference GetModuleHandle took; the library stays loaded
    return view;
  } catch (...) {
    return -1;
  }
}
