/*
 * Offers the Windows library calls on top of the dynamic loader. File names are trimmed, given
 * Unix separators and suffixes and made native before dlopen sees them, and handles are the
 * loader's own. Load, lookup and free calls record their failures in a per-thread text that
 * GetLastErrorText returns. The remaining functions ask the loader which file a module or an
 * address belongs to and which libraries of a folder are loaded.
 */
#include "win/library.h"

#include <dlfcn.h>
#include <link.h>
#include <stdlib.h>

#include <climits>

#include "win/paths.h"
#include "win/process.h"
#include "win/text.h"

namespace win {
namespace {

thread_local std::string t_lastError;

void SetError(std::string text) { t_lastError = std::move(text); }

// dlerror also clears its message when read, so the text is copied here and can be fetched only
// once.
std::string DlError(const char* fallback) {
  const char* e = dlerror();
  return e ? std::string(e) : std::string(fallback);
}

// The name with "\" as "/" and the Windows suffix rules applied, not yet made native.
std::string MappedName(std::string_view fileName) {
  std::string s(fileName);
  for (char& c : s)
    if (c == '\\') c = '/';
  const size_t slash = s.rfind('/');
  // Only the last path part decides about the suffix, so the dot in "v1.2/foo" does not count and
  // the result is "v1.2/foo.so".
  const std::string_view last = std::string_view(s).substr(slash == std::string::npos ? 0 : slash + 1);
  if (last.empty()) return s;
  // "Foo" becomes "Foo.so", "Foo." becomes "Foo", "Foo.dll" becomes "Foo.so", and "libx.so.6"
  // stays as it is. A path ending in "/" was returned unchanged above.
  if (last.find('.') == std::string_view::npos) {
    s += ".so";
  } else if (last.back() == '.') {
    s.pop_back();
  } else if (last.size() > 4 && SameTextAscii(last.substr(last.size() - 4), ".dll")) {
    s.replace(s.size() - 4, 4, ".so");
  }
  return s;
}

// Returns an empty string when the path cannot be resolved, so callers must test for that before
// comparing.
std::string RealPath(const std::string& path) {
  char buf[PATH_MAX];
  return realpath(path.c_str(), buf) ? std::string(buf) : std::string();
}

// True when the name is the running program's own file ("X" or "X.exe").
bool IsOwnProgram(std::string_view name) {
  // Both sides are resolved first, so a symbolic link to the program is recognised as well.
  const std::string own = RealPath(ProgramPath());
  if (own.empty()) return false;
  const std::string native = NativePath(ProgramFileName(name));
  return !native.empty() && RealPath(native) == own;
}

}  // namespace

std::string LibraryFileName(std::string_view fileName) {
  std::string mapped = MappedName(Trim(fileName));
  return mapped.empty() ? mapped : NativePath(mapped);
}

HMODULE LoadLibrary(std::string_view fileName) {
  const std::string name = Trim(fileName);
  if (name.empty()) {
    SetError("LoadLibrary: empty file name");
    return nullptr;
  }
  // Discards an older message, so that a later DlError reports this call.
  dlerror();
  if (IsOwnProgram(name)) {
    // The loader refuses to open a position-independent program by its path; the program's
    // own handle is what loading its file means.
    void* self = dlopen(nullptr, RTLD_NOW);
    if (self) return self;
    SetError("LoadLibrary(" + name + "): " + DlError("dlopen failed"));
    return nullptr;
  }
  const std::string native = LibraryFileName(name);
  void* h = dlopen(native.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (h) return h;
  std::string error = DlError("dlopen failed");
  const std::string mapped = MappedName(name);
  // A bare name without a file at the native path gets a second try through the loader's search
  // path. If the file exists but failed to load, its error stands and no other library of that
  // name is taken instead.
  if (mapped.find('/') == std::string::npos && !FileExists(native)) {
    dlerror();
    h = dlopen(mapped.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (h) return h;
  }
  // Reports the first attempt's error, even when the search path was tried as well.
  SetError("LoadLibrary(" + name + "): " + error);
  return nullptr;
}

HMODULE GetModuleHandle(std::string_view fileName) {
  const std::string name = Trim(fileName);
  if (name.empty()) {
    SetError("GetModuleHandle: empty file name");
    return nullptr;
  }
  dlerror();
  if (IsOwnProgram(name)) return dlopen(nullptr, RTLD_NOW);
  // RTLD_NOLOAD makes dlopen find only libraries that are already loaded. The order of names is
  // the same as in LoadLibrary.
  void* h = dlopen(LibraryFileName(name).c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
  if (!h) {
    const std::string mapped = MappedName(name);
    if (mapped.find('/') == std::string::npos) h = dlopen(mapped.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
  }
  if (!h) SetError("GetModuleHandle(" + name + "): not loaded");
  return h;
}

FARPROC GetProcAddress(HMODULE module, const char* name) {
  // A null module must not reach dlsym, where it can mean a search through all global symbols.
  if (!module || !name) {
    SetError("GetProcAddress: no module or no name");
    return nullptr;
  }
  dlerror();
  void* p = dlsym(module, name);
  if (!p) SetError(std::string("GetProcAddress(") + name + "): " + DlError("symbol not found"));
  return p;
}

bool FreeLibrary(HMODULE module) {
  if (!module) {
    SetError("FreeLibrary: no module");
    return false;
  }
  dlerror();
  if (dlclose(module) != 0) {
    SetError("FreeLibrary: " + DlError("dlclose failed"));
    return false;
  }
  return true;
}

std::string GetLastErrorText() { return t_lastError; }

std::string GetModuleFileName(HMODULE module) {
  if (!module) return ProgramPath();
  link_map* map = nullptr;
  if (dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name) return {};
  // The loader keeps an empty name for the main program, so the path comes from ProgramPath
  // instead.
  if (map->l_name[0] == '\0') return ProgramPath();  // the program itself
  return map->l_name;
}

std::string ModuleFileNameOfAddress(const void* address) {
  Dl_info info{};
  if (!address || dladdr(address, &info) == 0 || !info.dli_fname) return {};
  std::string name = info.dli_fname;
  // The program's own entry carries argv[0] rather than a full path; libraries have theirs.
  if (name.empty() || name[0] != '/') return ProgramPath();
  return name;
}

std::vector<std::string> LoadedLibrariesIn(const std::string& folder) {
  std::vector<std::string> names;
  // The loader's callback is a plain function pointer and cannot capture, so the folder and the
  // result list travel through its data argument.
  std::pair<const std::string*, std::vector<std::string>*> data(&folder, &names);
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) -> int {
        auto& out = *static_cast<std::pair<const std::string*, std::vector<std::string>*>*>(data);
        const std::string name = info->dlpi_name ? info->dlpi_name : "";
        // The folder must end in "/". For "/app/lib/", the entry "/app/lib/a.so" gives "a.so",
        // while "/app/lib/sub/b.so" has a further slash and is skipped.
        if (name.rfind(*out.first, 0) == 0 && name.find('/', out.first->size()) == std::string::npos)
          out.second->push_back(name.substr(out.first->size()));
        return 0;
      },
      &data);
  return names;
}

}  // namespace win
