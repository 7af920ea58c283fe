// A service module for the tests, built twice: "SampleServiceA.so" registers the two
// sample classes; "SampleServiceB.so" (SAMPLE_CONSUMER) registers nothing and only uses
// them through its own getters.
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "baseservice/asynccalls.h"
#include "baseservice/runtime.h"
#include "sample_interfaces.h"
#include "win/bstr.h"

#define SAMPLE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using sample::ISampleService;
using sample::ISlowService;
using sorrel::IInterface;
using sorrel::Ref;

// Both counters are atomic because threads may create services while a test reads the counts
// through SampleCount.
std::atomic<int> g_registrations{0};  // since the module was last finished (or loaded)
std::atomic<int> g_slowCreated{0};

// Reference-counted base for the sample classes. The count starts at zero, so a new object has no
// owner until the first AddRef, and the Release that brings the count back to zero deletes it.
template <class I>
class TObject : public I {
 public:
  sorrel::HRESULT QueryInterface(const sorrel::TGUID& iid, void** object) noexcept override {
    if (!object) return sorrel::E_POINTER;
    *object = nullptr;
    if (iid != IInterface::IID && iid != I::IID) return sorrel::E_NOINTERFACE;
    *object = static_cast<I*>(this);
    AddRef();
    return sorrel::S_OK;
  }
  int32_t AddRef() noexcept override { return ++refs_; }
  int32_t Release() noexcept override {
    // The result is kept in a local because the member must not be read once the object has
    // deleted itself.
    const int32_t left = --refs_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  // Protected, so holders end an object through Release; virtual, so that the delete there runs
  // the derived destructor.
  virtual ~TObject() = default;

 private:
  std::atomic<int32_t> refs_{0};
};

class TSampleService final : public TObject<ISampleService> {
 public:
  int Answer() override { return 42; }
};

class TSlowService final : public TObject<ISlowService> {
 public:
  // The atomic pre-increment gives each object its own number: the first gets 1, the second 2.
  // Callers that see the same Serial therefore hold the same object.
  TSlowService() : serial_(++g_slowCreated) {}
  int Serial() override { return serial_; }

 private:
  int serial_;
};

baseservice::TSingletonGetter<ISampleService> g_sample{"创建接口失败！"};
baseservice::TSingletonGetter<ISlowService> g_slow{"创建慢服务接口失败！"};

#ifndef SAMPLE_CONSUMER
IInterface* NewSampleService() noexcept {
  try {
    // Detach gives up the pointer without releasing it, so the reference passes to the caller. A
    // failed creation becomes null, as the function is noexcept.
    return Ref<ISampleService>(new TSampleService()).Detach();
  } catch (...) {
    return nullptr;
  }
}

IInterface* NewSlowService() noexcept {
  try {
    // Takes its time, so that threads asking at once all arrive while it is being made.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    return Ref<ISlowService>(new TSlowService()).Detach();
  } catch (...) {
    return nullptr;
  }
}

constexpr sorrel::TGUID kSampleIids[] = {ISampleService::IID};
constexpr sorrel::TGUID kSlowIids[] = {ISlowService::IID};
const sorrel::ServiceClass SampleServiceClass{"TSampleService", &NewSampleService, kSampleIids};
const sorrel::ServiceClass SlowServiceClass{"TSlowService", &NewSlowService, kSlowIids};

void RegisterSample() {
  ++g_registrations;
  baseservice::RegisterServiceClass(ISampleService::IID, &SampleServiceClass);
}
void UnregisterSample() {
  baseservice::UnregisterServiceClass(ISampleService::IID);
  // Only the registration count goes back to zero here; g_slowCreated keeps running, so serial
  // numbers do not restart.
  g_registrations = 0;  // a module the loader keeps mapped starts counting afresh
}
void RegisterSlow() { baseservice::RegisterServiceClass(ISlowService::IID, &SlowServiceClass); }
void UnregisterSlow() { baseservice::UnregisterServiceClass(ISlowService::IID); }

// Each unit adds its two procedures while the module loads.
const bool g_sampleUnit = (baseservice::AddServiceInitProc(&RegisterSample),
                           baseservice::AddServiceFinalProc(&UnregisterSample), true);
// The comma operator makes both calls for their effect and leaves true as the value.
// Initialisation follows the order in this file, so this unit is added after g_sampleUnit.
const bool g_slowUnit = (baseservice::AddServiceInitProc(&RegisterSlow),
                         baseservice::AddServiceFinalProc(&UnregisterSlow), true);
#endif

}  // namespace

SAMPLE_EXPORT bool SampleGet(int which, IInterface** object, char** error) {
  *object = nullptr;
  *error = nullptr;
  // Exceptions end here and become text, since the caller sees a plain C function. On failure
  // *object stays null.
  try {
    if (which == 0)
      *object = g_sample.Get().Detach();
    else
      *object = g_slow.Get().Detach();
    return true;
  } catch (const std::exception& e) {
    *error = win::SysAllocString(e.what());
  } catch (...) {
    *error = win::SysAllocString("unknown failure");
  }
  return false;
}

SAMPLE_EXPORT char* SampleInfo(int what) {
  try {
    switch (what) {
      case 0: return win::SysAllocString(baseservice::GetServicePath());
      case 1: return win::SysAllocString(baseservice::GetServiceFolder());
      case 2: return win::SysAllocString(baseservice::GetModulePathName());
      // Every value other than 0, 1 and 2 lands here and yields the handle in decimal.
      default: return win::SysAllocString(std::to_string(baseservice::GetModuleAppHandle()));
    }
  } catch (...) {
    return nullptr;
  }
}

// 0 reads the registrations; each other value reads the slow-service count.
SAMPLE_EXPORT int SampleCount(int what) { return what == 0 ? g_registrations.load() : g_slowCreated.load(); }

SAMPLE_EXPORT void SampleReset() {
  g_sample.Reset();
  g_slow.Reset();
}

SAMPLE_EXPORT void* SampleAsyncHelper() { return &baseservice::GetAsyncCallsHelper(); }
