// The banner class registry: the program's exports and the wrappers that reach them
// through the program's own handle, so that code which does not link the container uses
// the same registry.
#include "brantle/log.h"
#include "hosting/appcontainer.h"
#include "win/library.h"
#include "win/paths.h"
#include "win/text.h"

namespace corvell {
namespace {

using TGetBanner = const TBannerClass* (*)(const char*);
using TRegisterBanner = int (*)(const TBannerClass*);

void* OwnExport(const char* name) {
  win::HMODULE self = win::LoadLibrary(win::ProgramPath());
  if (!self) return nullptr;
  void* proc = win::GetProcAddress(self, name);
  win::FreeLibrary(self);  // the program's own handle stays valid
  return proc;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) const TBannerClass* InnerGetBannerByType(const char* typeName) {
  try {
    if (!typeName || !*typeName || !GetAppContainer()) return nullptr;
    for (const TBannerClass* c : GetAppContainer()->Banners)
      if (c && c->ClassName && win::SameTextAscii(c->ClassName, typeName)) return c;
  } catch (...) {
  }
  return nullptr;
}

extern "C" __attribute__((visibility("default"))) int InnerRegisterBannerClass(const TBannerClass* bannerClass) {
  try {
    if (!bannerClass || !bannerClass->ClassName || !*bannerClass->ClassName) return 0;
    if (GetBannerByType(bannerClass->ClassName)) return 0;
    GetAppContainer()->Banners.push_back(bannerClass);
    return 1;
  } catch (...) {
    return 0;
  }
}

int RegisterBannerClass(const TBannerClass* bannerClass) {
  auto proc = reinterpret_cast<TRegisterBanner>(OwnExport("InnerRegisterBannerClass"));
  if (!proc) {
    brantle::WriteLog("RegisterBannerClass: export InnerRegisterBannerClass not found");
    return 0;
  }
  return proc(bannerClass);
}

const TBannerClass* GetBannerByType(std::string_view typeName) {
  auto proc = reinterpret_cast<TGetBanner>(OwnExport("InnerGetBannerByType"));
  if (!proc) return nullptr;
  const std::string name(typeName);
  return proc(name.c_str());
}

}  // namespace corvell
