// The login and company view module's entry: its page table, registered in the class
// repository under the page names when the module is loaded (the containers register their
// pages again when they open, so a table that could not be registered at load is caught
// up then), and the release of the module's cached references at stop.
#include <array>
#include <exception>
#include <string>

#include "declview/frame.h"
#include "login/LoginViews.h"
#include "register/RegisterViews.h"
#include "resetpwd/ResetPwdViews.h"

namespace ashlow {
namespace {

// Records the registrations of the container's RegisterView in the module's registry.
class TTableRegistrar final : public IContainerView, public IFlowContainerView {
 public:
  sorrel::HRESULT QueryInterface(const sorrel::TGUID&, void** object) noexcept override {
    if (object) *object = nullptr;
    return sorrel::E_NOINTERFACE;
  }
  int32_t AddRef() noexcept override { return 1; }
  int32_t Release() noexcept override { return 1; }
  void GetDataVO(sorrel::Ref<baseservice::IDataVO>& value) override { value = nullptr; }
  void RegisterView(std::string_view name, const declview::ViewClass* pageClass) override {
    declview::RegisterViewClass(pageClass, name);
  }
  void ShowView(std::string_view) override {}
  void RefreshModuleInfo() override {}
  void CloseContainer() override {}
};

void RegisterPageTable() noexcept {
  try {
    TTableRegistrar registrar;
    RegisterLoginPages(static_cast<IContainerView*>(&registrar));
    RegisterResetPwdPages(static_cast<IFlowContainerView*>(&registrar));
    RegisterRegisterPages(static_cast<IFlowContainerView*>(&registrar));
  } catch (const std::exception& e) {
    declview::LogText(std::string("[RegisterViewClass]") + e.what());
  } catch (...) {
    declview::LogText("[RegisterViewClass]unknown exception");
  }
}

constexpr std::array<declview::TViewRow, 0> kViews{};

const bool g_installed = (declview::InstallViewTable(kViews), RegisterPageTable(), true);

}  // namespace
}  // namespace ashlow
