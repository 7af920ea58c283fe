#pragma once
// A progress window for the services' tests: it records the positions it was given and
// lives on the test's stack (its reference count frees nothing).
#include <cstdint>
#include <string_view>
#include <vector>

#include "sorrel/interfaces.h"

namespace declservice::testing {

class TFakeProgress final : public sorrel::ICustomProgress {
 public:
  explicit TFakeProgress(int32_t start = 0) : position_(start) {}
  sorrel::HRESULT QueryInterface(const sorrel::TGUID& iid, void** object) noexcept override {
    if (!object) return sorrel::E_POINTER;
    *object = nullptr;
    if (!(iid == sorrel::IInterface::IID) && !(iid == sorrel::ICustomProgress::IID)) return sorrel::E_NOINTERFACE;
    *object = static_cast<sorrel::ICustomProgress*>(this);
    AddRef();
    return sorrel::S_OK;
  }
  int32_t AddRef() noexcept override { return ++count_; }
  int32_t Release() noexcept override { return --count_; }
  int32_t GetPosition() override { return position_; }
  void SetPosition(int32_t position) override {
    position_ = position;
    positions.push_back(position);
  }
  void SetText(std::string_view) override {}
  void Show(std::string_view, int32_t, std::string_view) override {}
  void Close() override {}

  std::vector<int32_t> positions;

 private:
  int32_t position_ = 0;
  int32_t count_ = 1;
};

}  // namespace declservice::testing
