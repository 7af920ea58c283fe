#pragma once
// Reference counting and interface lookup for objects that implement interfaces: the
// service library's own and the modules' plain interface objects (those that are no
// business objects).
#include <atomic>
#include <cstdint>
#include <utility>

#include "sorrel/intf.h"

namespace sorrel {

// Implements IInterface for a class that implements the listed interfaces (each derived
// from IInterface alone). The count starts at 0; the object frees itself when a Release
// brings it back to 0.
template <class First, class... Rest>
class TInterfacedObject : public First, public Rest... {
 public:
  HRESULT QueryInterface(const TGUID& iid, void** object) noexcept override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (iid == IInterface::IID) {
      *object = static_cast<IInterface*>(static_cast<First*>(this));
    } else if (iid == First::IID) {
      *object = static_cast<First*>(this);
    } else {
      ((iid == Rest::IID ? (void)(*object = static_cast<Rest*>(this)) : (void)0), ...);
    }
    if (!*object) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  int32_t AddRef() noexcept override { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
  int32_t Release() noexcept override {
    const int32_t left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
  }

 protected:
  TInterfacedObject() = default;
  virtual ~TInterfacedObject() = default;

 private:
  std::atomic<int32_t> refs_{0};
};

// A new object with the caller's reference.
template <class T, class... Args>
Ref<T> MakeRef(Args&&... args) {
  return Ref<T>(new T(std::forward<Args>(args)...));
}

}  // namespace sorrel
