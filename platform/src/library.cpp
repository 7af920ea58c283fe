#include "win/library.h"

#include <dlfcn.h>
#include <link.h>

#include "win/paths.h"
#include "win/text.h"

namespace win {
namespace {

thread_local std::string t_lastError;

void SetError(std::string text) { t_lastError = std::move(text); }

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
  const std::string_view last = std::string_view(s).substr(slash == std::string::npos ? 0 : slash + 1);
  if (last.empty()) return s;
  if (last.find('.') == std::string_view::npos) {
    s += ".so";
  } else if (last.back() == '.') {
    s.pop_back();
  } else if (last.size() > 4 && SameTextAscii(last.substr(last.size() - 4), ".dll")) {
    s.replace(s.size() - 4, 4, ".so");
  }
  return s;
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
  const std::string native = LibraryFileName(name);
  dlerror();
  void* h = dlopen(native.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (h) return h;
  std::string error = DlError("dlopen failed");
  const std::string mapped = MappedName(name);
  if (mapped.find('/') == std::string::npos && !FileExists(native)) {
    dlerror();
    h = dlopen(mapped.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (h) return h;
  }
  SetError("LoadLibrary(" + name + "): " + error);
  return nullptr;
}

FARPROC GetProcAddress(HMODULE module, const char* name) {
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

}  // namespace win
