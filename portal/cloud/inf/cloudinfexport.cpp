// The program's exports of the cloud backup: GetCloudMgntInf and GetCloudInf. No exception
// leaves them; the out interface is cleared first.
#include <exception>
#include <string>

#include "brantle/moduleabi.h"
#include "data/cloudlog.h"
#include "inf/cloudinf.h"

namespace {

// The registry exists from the program's start and is freed (objects, then entries) when
// the program ends.
struct TRegistryLifetime {
  TRegistryLifetime() { corvell::cloud::CloudInfRegistry(); }
  ~TRegistryLifetime() {
    try {
      corvell::cloud::FreeCloudInfRegistry();
    } catch (...) {
    }
  }
} gRegistryLifetime;

}  // namespace

extern "C" __attribute__((visibility("default"))) void GetCloudMgntInf(corvell::cloud::ICloudMgntInf** intf,
                                                                       std::int32_t /*reserved1*/,
                                                                       std::int32_t /*reserved2*/) {
  if (!intf) return;
  *intf = nullptr;
  try {
    corvell::cloud::TCloudInfObj* obj = corvell::cloud::GetCloudMgntObj();
    obj->AddRef();
    *intf = obj;
  } catch (...) {
  }
}

extern "C" __attribute__((visibility("default"))) void GetCloudInf(corvell::cloud::ITavrinCloudInf** intf,
                                                                   const char* subSys, const char* params,
                                                                   char** msg) {
  if (intf) *intf = nullptr;
  try {
    std::string message;
    sorrel::Ref<corvell::cloud::ITavrinCloudInf> result;
    corvell::cloud::GetCloudInfOf(subSys ? subSys : "", params ? params : "", message, result);
    if (!message.empty()) brantle::PutModuleText(msg, message);
    if (intf) *intf = result.Detach();
  } catch (const std::exception& e) {
    corvell::cloud::WriteCloudLog(std::string("GetCloudInf异常：") + e.what());
    brantle::PutModuleText(msg, e.what());
  } catch (...) {
    brantle::PutModuleText(msg, "GetCloudInf异常");
  }
}
