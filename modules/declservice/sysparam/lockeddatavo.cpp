// The process-wide bag of the system parameters: a TDataVO behind one mutex.
#include <atomic>
#include <mutex>

#include "baseservice/datavo.h"
#include "declservice/sysparamimpl.h"

namespace declservice {
namespace {

using baseservice::TDataVO;
using baseservice::TVariant;

// Each getter and setter takes the lock once and forwards to the method of the same name in
// store_. A single call is therefore whole, but a read followed by a write is two locked periods,
// and another thread may change the value between them.
class TLockedDataVO final : public baseservice::IDataVO {
  // The plain auto return type makes f's result a value of its own, built before the guard leaves
  // scope, so no reference into store_ gets out of the lock. std::mutex is not recursive: f may
  // use store_ but must not call a locking method of this object.
  template <class F>
  auto Locked(F f) {
    std::lock_guard lock(mutex_);
    return f();
  }

 public:
  // Success adds a reference that the caller must release. An unknown iid sets the out pointer to
  // null, so no stale pointer stays behind.
  sorrel::HRESULT QueryInterface(const sorrel::TGUID& iid, void** object) noexcept override {
    if (!object) return sorrel::E_POINTER;
    if (iid == baseservice::IDataVO::IID || iid == sorrel::IInterface::IID) {
      *object = static_cast<baseservice::IDataVO*>(this);
      AddRef();
      return sorrel::S_OK;
    }
    *object = nullptr;
    return sorrel::E_NOINTERFACE;
  }
  int32_t AddRef() noexcept override { return ++refCount_; }
  int32_t Release() noexcept override {
    // The result is kept in a local because members are gone after delete this. When two threads
    // release at once, the atomic decrement lets just one of them see 0.
    const int32_t count = --refCount_;
    if (count == 0) delete this;
    return count;
  }

  // A pointer to store_ would let callers pass by the mutex, so both accessors answer null.
  baseservice::TMyDataVO* GetObject() override { return nullptr; }
  TDataVO* GetStore() override { return nullptr; }
  // An index is good only for the moment: between GetCount and GetName another thread may remove
  // an entry.
  std::string GetName(int32_t index) override { return Locked([&] { return store_.GetName(index); }); }
  int32_t GetCount() override { return Locked([&] { return store_.GetCount(); }); }
  int32_t GetInt7(std::string_view n, int32_t d) override { return Locked([&] { return store_.GetInt7(n, d); }); }
  std::string GetString(std::string_view n, std::string_view d) override {
    return Locked([&] { return store_.GetString(n, d); });
  }
  int32_t GetInt1(std::string_view n, int32_t d) override { return Locked([&] { return store_.GetInt1(n, d); }); }
  double GetFloat2(std::string_view n, double d) override { return Locked([&] { return store_.GetFloat2(n, d); }); }
  bool GetBoolean(std::string_view n, bool d) override { return Locked([&] { return store_.GetBoolean(n, d); }); }
  double GetFloat4(std::string_view n, double d) override { return Locked([&] { return store_.GetFloat4(n, d); }); }
  int32_t GetInt5(std::string_view n, int32_t d) override { return Locked([&] { return store_.GetInt5(n, d); }); }
  TVariant GetVariant(std::string_view n) override { return Locked([&] { return store_.GetVariant(n); }); }
  int32_t GetInt8(std::string_view n, int32_t d) override { return Locked([&] { return store_.GetInt8(n, d); }); }
  void SetInt7(std::string_view n, int32_t v) override { Locked([&] { store_.SetInt7(n, v); }); }
  void SetString(std::string_view n, std::string_view v) override { Locked([&] { store_.SetString(n, v); }); }
  void SetInt1(std::string_view n, int32_t v) override { Locked([&] { store_.SetInt1(n, v); }); }
  void SetFloat2(std::string_view n, double v) override { Locked([&] { store_.SetFloat2(n, v); }); }
  void SetBoolean(std::string_view n, bool v) override { Locked([&] { store_.SetBoolean(n, v); }); }
  void SetFloat4(std::string_view n, double v) override { Locked([&] { store_.SetFloat4(n, v); }); }
  void SetInt5(std::string_view n, int32_t v) override { Locked([&] { store_.SetInt5(n, v); }); }
  void SetVariant(std::string_view n, const TVariant& v) override { Locked([&] { store_.SetVariant(n, v); }); }
  void SetInt8(std::string_view n, int32_t v) override { Locked([&] { store_.SetInt8(n, v); }); }
  void Remove(std::string_view n) override { Locked([&] { store_.Remove(n); }); }
  void Delete(std::string_view n) override { Locked([&] { store_.Delete(n); }); }

 private:
  // Private, so that the object ends through Release and cannot live on the stack.
  ~TLockedDataVO() = default;

  // Counted atomically and apart from mutex_, so passing references around does not wait for a bag
  // operation.
  std::atomic<int32_t> refCount_{0};
  std::mutex mutex_;
  TDataVO store_;
};

}  // namespace

sorrel::Ref<baseservice::IDataVO> NewLockedDataVO() { return sorrel::Ref<baseservice::IDataVO>(new TLockedDataVO()); }

}  // namespace declservice
