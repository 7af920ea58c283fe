#pragma once
// The contract between Ashlow's dialogs and the page forms they host one at a time. A
// container owns the value object the steps fill; pages are registered by name in the
// module's view registry and created on demand.
//
// The interfaces are implemented by forms: their reference counting does not own them (a
// page lives as long as its widget, a container as long as its dialog).
#include <string_view>
#include <tuple>

#include "baseservice/datavo.h"
#include "declview/frame.h"
#include "sorrel/intf.h"

namespace ashlow {

struct TFlowModuleInfo;

class IContainerView : public sorrel::IInterface {
 public:
  static constexpr sorrel::TGUID IID = sorrel::GUIDFromText("{4B321345-5F43-4131-90BF-14C9E7A7921E}");
  virtual void GetDataVO(sorrel::Ref<baseservice::IDataVO>& value) = 0;
  virtual void RegisterView(std::string_view name, const declview::ViewClass* pageClass) = 0;
  virtual void ShowView(std::string_view name) = 0;
  virtual void CloseContainer() = 0;

 protected:
  ~IContainerView() = default;
};

class IContainerPageView : public sorrel::IInterface {
 public:
  static constexpr sorrel::TGUID IID = sorrel::GUIDFromText("{56B9F42E-9500-41C5-9299-312D8DD65C3E}");
  virtual void SetContainer(IContainerView* container) = 0;

 protected:
  ~IContainerPageView() = default;
};

class IFlowContainerView : public sorrel::IInterface {
 public:
  static constexpr sorrel::TGUID IID = sorrel::GUIDFromText("{52ADE14A-021F-43F7-8CC8-0F63E5400219}");
  virtual void GetDataVO(sorrel::Ref<baseservice::IDataVO>& value) = 0;
  virtual void RegisterView(std::string_view name, const declview::ViewClass* pageClass) = 0;
  virtual void ShowView(std::string_view name) = 0;
  virtual void RefreshModuleInfo() = 0;
  virtual void CloseContainer() = 0;

 protected:
  ~IFlowContainerView() = default;
};

class IFlowPageView : public sorrel::IInterface {
 public:
  static constexpr sorrel::TGUID IID = sorrel::GUIDFromText("{49473D08-3759-40A8-A3FE-22C7E1D1DCB1}");
  // The page's description (owned by the page).
  virtual TFlowModuleInfo* GetModuleInfo() = 0;
  virtual void SetContainer(IFlowContainerView* container) = 0;
  virtual void DoPrev() = 0;
  virtual void DoNext() = 0;

 protected:
  ~IFlowPageView() = default;
};

// QueryInterface over a list of interfaces a form implements, with a count that owns
// nothing (AddRef and Release answer 1).
template <class Self, class... Intfs>
sorrel::HRESULT QueryFormInterface(Self* self, const sorrel::TGUID& iid, void** object) noexcept {
  if (!object) return sorrel::E_POINTER;
  *object = nullptr;
  if (iid == sorrel::IInterface::IID) {
    *object = static_cast<sorrel::IInterface*>(static_cast<std::tuple_element_t<0, std::tuple<Intfs...>>*>(self));
    return sorrel::S_OK;
  }
  bool found = false;
  ((!found && iid == Intfs::IID ? (*object = static_cast<Intfs*>(self), found = true) : false), ...);
  return found ? sorrel::S_OK : sorrel::E_NOINTERFACE;
}

}  // namespace ashlow
