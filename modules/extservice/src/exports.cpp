// The export of "Dunrell.so".
#include "extservice/service.h"

#define DUNRELL_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The library's one service object; its reference is dropped when the library unloads.
sorrel::Ref<extservice::IExternalService>& Service() {
  static sorrel::Ref<extservice::IExternalService> service;
  return service;
}

}  // namespace

DUNRELL_EXPORT void GetExternalService(extservice::IExternalService** service) {
  if (!service) return;
  *service = nullptr;
  try {
    sorrel::Ref<extservice::IExternalService>& kept = Service();
    if (!kept) kept = sorrel::MakeRef<extservice::TDunlin_ExternalService>(extservice::OwnLibraryFolder());
    kept->AddRef();
    *service = kept.get();
  } catch (...) {
    *service = nullptr;
  }
}
