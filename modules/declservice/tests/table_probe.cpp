// A service module for the frame tests. Built twice:
//  - DunwickProbeA: the declaration service module's table layout (every identifier, the
//    same units) with sample classes, a sample dictionary manager under IDictMgr's
//    identifier among them;
//  - DunwickProbeB (PROBE_CONSUMER): no table, only the accessors.
// Both export their accessor of IDictMgr and the reset of their caches.
#include <array>
#include <cstdio>
#include <exception>
#include <span>
#include <string>
#include <utility>

#include "baseservice/businessobject.h"
#include "baseservice/runtime.h"
#include "declservice/getters.h"
#include "declservice/iids.h"
#include "declservice/servicetable.h"

#define PROBE_EXPORT extern "C" __attribute__((visibility("default")))

#ifndef PROBE_CONSUMER
namespace {

using declservice::ServiceIdentities;

class TSampleDictMgr final : public baseservice::TImplements<baseservice::TBusinessObject, declservice::IDictMgr> {
 public:
  std::string GetErrorMsg() override { return error_; }
  void SetErrorMsg(std::string_view text) override { error_ = std::string(text); }
  void LoadGzwj(std::string_view) override {}
  int32_t Update(sorrel::ICustomProgress*, int32_t, bool) override { return 0; }
  void GetDictionary(std::string_view, sorrel::Ref<declservice::IDictionary>& d) override { d.Reset(); }
  void GetXzGz(sorrel::Ref<declservice::ICbxmIntf>& t) override { t.Reset(); }
  void GetJfjsfwGz(sorrel::Ref<declservice::IJfjsqrsjIntf>& r) override { r.Reset(); }
  void GetDqdmmc(sorrel::Ref<declservice::IDictionary>& d) override { d.Reset(); }

 private:
  std::string error_;
};

class TSampleService final : public baseservice::TBusinessObject {};

constexpr sorrel::TGUID kDictMgrIids[] = {declservice::IDictMgr::IID};
constexpr size_t kDictMgrRow = 9;
static_assert(ServiceIdentities[kDictMgrRow].iid == declservice::IDictMgr::IID);

template <size_t... I>
constexpr std::array<sorrel::ServiceClass, sizeof...(I)> MakeClasses(std::index_sequence<I...>) {
  return {{sorrel::ServiceClass{
      ServiceIdentities[I].className,
      I == kDictMgrRow ? &baseservice::CreateBusinessObject<TSampleDictMgr>
                       : &baseservice::CreateBusinessObject<TSampleService>,
      I == kDictMgrRow ? std::span<const sorrel::TGUID>(kDictMgrIids) : std::span<const sorrel::TGUID>()}...}};
}
constexpr auto kClasses = MakeClasses(std::make_index_sequence<ServiceIdentities.size()>{});

template <size_t... I>
constexpr std::array<declservice::TServiceRow, sizeof...(I)> MakeRows(std::index_sequence<I...>) {
  return {{declservice::TServiceRow{ServiceIdentities[I].iid, &kClasses[I]}...}};
}
constexpr auto kRows = MakeRows(std::make_index_sequence<ServiceIdentities.size()>{});

const bool g_installed = declservice::TServiceTable<kRows, declservice::ServiceUnitSizes>::Install();

}  // namespace
#endif

// The module's IDictMgr instance (no reference is handed out), or null with the accessor's
// failure text in error.
PROBE_EXPORT sorrel::IInterface* ProbeDictMgr(char* error, int size) {
  try {
    sorrel::Ref<declservice::IDictMgr> manager;
    declservice::GetDictMgr(manager);
    return manager.get();
  } catch (const std::exception& e) {
    std::snprintf(error, static_cast<size_t>(size), "%s", e.what());
    return nullptr;
  }
}

PROBE_EXPORT void ProbeReset() { declservice::ResetDeclServiceGetters(); }
