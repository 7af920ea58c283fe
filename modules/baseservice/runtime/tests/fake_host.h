#pragma once
// A recording service factory made reachable through the window class
// "TavrinSorrelClass" for as long as the object lives, so that the runtime's log
// wrappers reach its debugger.
#include <gtest/gtest.h>

#include "baseservice/runtime.h"
#include "fakes.h"
#include "win/wndclass.h"

namespace runtime_test {

class FakeHost {
 public:
  FakeHost() : factory(new FakeFactory()) {
    baseservice::FinalizeModuleRuntime();
    current() = factory.get();
    win::WNDCLASS wc;
    wc.lpszClassName = sorrel::SorrelWindowClassName;
    wc.lpfnWndProc = &record_;
    wc.hInstance = &instance_;
    registered_ = win::RegisterClass(wc) != 0;
    EXPECT_TRUE(registered_);
  }
  ~FakeHost() {
    baseservice::FinalizeModuleRuntime();
    if (registered_) win::UnregisterClass(sorrel::SorrelWindowClassName, &instance_);
    current() = nullptr;
  }
  FakeHost(const FakeHost&) = delete;
  FakeHost& operator=(const FakeHost&) = delete;

  // What the debugger received, as "Operation:text".
  std::vector<std::string> Calls() { return factory->debugger->Calls(); }
  void SetActive(bool active) { factory->debugger->active = active; }

  Ref<FakeFactory> factory;

 private:
  static FakeFactory*& current() {
    static FakeFactory* f = nullptr;
    return f;
  }
  static void Getter(sorrel::IServiceFactory** out) noexcept {
    *out = current();
    if (*out) (*out)->AddRef();
  }
  static inline sorrel::TServiceFactoryGetterRecord record_{&FakeHost::Getter, nullptr};
  static inline int instance_ = 0;
  bool registered_ = false;
};

}  // namespace runtime_test
