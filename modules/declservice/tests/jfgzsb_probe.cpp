// Two service modules for the contract tests:
//  - JfgzsbProvider: a stub contribution-wage declaration service registered under
//    IJfgzsbService's identifier;
//  - JfgzsbConsumer (PROBE_CONSUMER): no classes; it reaches the service through the
//    declared interface with a cached accessor and exports a call of getData.
#include <cstring>
#include <exception>
#include <string>

#include "baseservice/businessobject.h"
#include "baseservice/runtime.h"
#include "declservice/jfgzsb.h"

// One source builds two modules, chosen by PROBE_CONSUMER. The provider hands two procedures to
// the service runtime during static initialisation; they add and remove a stub class that the
// factory can then create. The consumer registers nothing and reaches the service through a
// caching accessor behind two exported functions. C linkage keeps the export names unmangled, so
// dlsym can find them by their plain names.
#define PROBE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
using namespace declservice;
}

#ifndef PROBE_CONSUMER
namespace {

// Only getData produces anything. The other operations exist because the interface demands them;
// they report false, or do nothing, and leave their output arguments untouched.
class TStubJfgzsbService final : public baseservice::TImplements<baseservice::TBusinessObject, IJfgzsbService> {
 public:
  bool getData(std::string_view djxh, int32_t sbtype, int32_t sbly, TOwningList<TJfgzsbEntity>& list,
               std::string& errMsg, int32_t, int32_t, std::string_view xm, std::string_view, std::string_view,
               std::string_view) override {
    list.clear();
    // The derived pointer converts to the base type that both arms share, but the object keeps its
    // own type, which the consumer later tests for. With sbly 1 the row is a TJfgzsbxzEntity,
    // otherwise a plain TJfgzsbEntity.
    auto row = sbly == 1 ? std::make_unique<TJfgzsbxzEntity>() : std::make_unique<TJfgzsbEntity>();
    row->djxh = std::string(djxh);
    row->sbtype = sbtype;
    row->sbly = sbly;
    row->xm = std::string(xm);
    list.push_back(std::move(row));
    errMsg.clear();
    return true;
  }
  bool addData(std::string_view, const TJfgzsbEntity&, const TOwningList<TJfgzsbzszmEntity>&, std::string&,
               bool) override {
    return false;
  }
  bool updateData(int32_t, const TOwningList<TJfgzsbEntity>&, std::string&) override { return false; }
  bool delData(int32_t, const TOwningList<TJfgzsbEntity>&, std::string&) override { return false; }
  void clearData(std::string_view, int32_t, int32_t, std::string_view) override {}
  bool getZspmData(std::string_view, std::string_view, std::string_view, TOwningList<TJfgzsbzspmEntity>&,
                   std::string&) override {
    return false;
  }
  bool getZszmData(std::string_view, std::string_view, std::string_view, TOwningList<TJfgzsbzszmEntity>&,
                   std::string&) override {
    return false;
  }
  bool addZczg(std::string_view, int32_t, int32_t, std::string&, std::string_view) override { return false; }
  bool importData(std::string_view, std::string_view, int32_t, int32_t, int32_t&, int32_t&, std::string&) override {
    return false;
  }
  bool submitData(std::string_view, int32_t, int32_t, int32_t&, int32_t&, std::string&) override { return false; }
  bool delSwjgData(std::string_view, int32_t, int32_t, std::vector<TSwjgEntity>&, std::string&) override {
    return false;
  }
  bool exportCbzgData(std::string_view, std::string_view, int32_t, int32_t, std::string&, std::string_view) override {
    return false;
  }
  bool exportData(std::string_view, int32_t, int32_t, const TOwningList<TJfgzsbEntity>&, std::string&) override {
    return false;
  }
};

constexpr sorrel::TGUID kIids[] = {IJfgzsbService::IID};
// Registered by address, so it needs static storage that lasts as long as the module is loaded.
const sorrel::ServiceClass kClass{"TJfgzsbServiceImpl", &baseservice::CreateBusinessObject<TStubJfgzsbService>,
                                  kIids};

void Register() { baseservice::RegisterServiceClass(IJfgzsbService::IID, &kClass); }
void Unregister() { baseservice::UnregisterServiceClass(IJfgzsbService::IID); }

// The flag exists only to run this code when the library is loaded. Nothing is registered yet at
// that point; the runtime calls Register later, and Unregister keeps the registry from pointing at
// kClass after an unload.
const bool g_added = [] {
  baseservice::AddServiceInitProc(&Register);
  baseservice::AddServiceFinalProc(&Unregister);
  return true;
}();

}  // namespace
#else
namespace {
// Holds the service once it has been obtained, separately for this library. The text is what its
// exception carries when the service cannot be had.
baseservice::TSingletonGetter<IJfgzsbService> g_jfgzsb{"创建接口失败！"};
}  // namespace

// getData through the cached accessor: the number of rows, their first name in `name`;
// -1 with the failure text in `name` when the service cannot be had.
PROBE_EXPORT int ProbeJfgzsbGetData(const char* xm, int sbly, char* name, int size) {
  // An exception must not cross the C interface, so it is turned into -1 and its text.
  try {
    sorrel::Ref<IJfgzsbService> service;
    g_jfgzsb.Get(service);
    TOwningList<TJfgzsbEntity> list;
    std::string error;
    if (!service->getData("10001", 0, sbly, list, error, -1, -1, xm, "", "", "")) return -2;
    // For 李四 with sbly 1 this gives 李四/xz; with sbly 0 the name stays bare.
    const std::string first = list.empty() ? std::string() : list.front()->xm +
                                  (dynamic_cast<TJfgzsbxzEntity*>(list.front().get()) ? "/xz" : "");
    // strncpy writes no terminator when it cuts the text, hence the explicit one after it. The
    // size must be at least 1.
    std::strncpy(name, first.c_str(), static_cast<size_t>(size - 1));
    name[size - 1] = '\0';
    return static_cast<int>(list.size());
  } catch (const std::exception& e) {
    std::strncpy(name, e.what(), static_cast<size_t>(size - 1));
    name[size - 1] = '\0';
    return -1;
  }
}

// Must be called before this library or the provider is unloaded.
PROBE_EXPORT void ProbeJfgzsbReset() { g_jfgzsb.Reset(); }
#endif
