// A stand-in database-manager library: NewDBService hands out a service that counts how
// often it was made.
#include <atomic>

#include "sorrel/interfaces.h"

namespace {

std::atomic<int> g_made{0};

// The count starts at zero, so whoever creates the object must take the first reference, as
// NewDBService does.
class TStubService final : public sorrel::IDBService {
 public:
  sorrel::HRESULT QueryInterface(const sorrel::TGUID& iid, void** object) noexcept override {
    if (!object) return sorrel::E_POINTER;
    *object = nullptr;
    if (iid != sorrel::IInterface::IID && iid != sorrel::IDBService::IID) return sorrel::E_NOINTERFACE;
    *object = static_cast<sorrel::IDBService*>(this);
    AddRef();
    return sorrel::S_OK;
  }
  int32_t AddRef() noexcept override { return ++refs_; }
  int32_t Release() noexcept override {
    const int32_t left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  bool LoadDBConfig(std::string_view, std::string_view, int32_t, int32_t) override { return true; }
  // No mechanism is offered: whatever the caller's reference held is dropped and it comes back
  // empty.
  void GetMechanism(std::string_view, sorrel::Ref<sorrel::IDBMechanism>& mechanism) override { mechanism.Reset(); }

 private:
  std::atomic<int32_t> refs_{0};
};

}  // namespace

// The caller receives one reference, or null when creation throws; no exception leaves the
// function.
extern "C" __attribute__((visibility("default"))) void NewDBService(sorrel::IDBService** service) {
  *service = nullptr;
  try {
    auto* s = new TStubService();
    s->AddRef();
    *service = s;
    // Counted only after the object exists, so a failed creation leaves the number unchanged.
    ++g_made;
  } catch (...) {
  }
}

extern "C" __attribute__((visibility("default"))) int StubMadeCount() { return g_made.load(); }
