#pragma once
// The error-text convention of the services: IBaseIntf. An operation of a service whose
// interface derives from it answers a result flag; when it fails it leaves the user-facing
// reason with SetErrorMsg and the caller reads it with GetErrorMsg. A later success does
// not clear the text, so a caller reads it only after a failure. An interface built on it
// has its own operations after these two.
//
// TSBBaseObj is the business object that keeps that text: the common base of the network
// component and of the declaration services.
#include <string>
#include <string_view>

#include "baseservice/businessobject.h"
#include "sorrel/intf.h"

namespace baseservice {

class IBaseIntf : public sorrel::IInterface {
 public:
  virtual std::string GetErrorMsg() = 0;
  virtual void SetErrorMsg(std::string_view text) = 0;

 protected:
  ~IBaseIntf() = default;
};

// A business object with the last error text (IBaseIntf): empty after construction,
// replaced by SetErrorMsg and by the operations of the classes built on it. A class that
// publishes an interface derived from IBaseIntf forwards its two operations here.
class TSBBaseObj : public TBusinessObject, public IBaseIntf {
 public:
  sorrel::HRESULT QueryInterface(const sorrel::TGUID& iid, void** object) noexcept override {
    return TBusinessObject::QueryInterface(iid, object);
  }
  int32_t AddRef() noexcept override { return TBusinessObject::AddRef(); }
  int32_t Release() noexcept override { return TBusinessObject::Release(); }
  std::string GetErrorMsg() override { return errorText_; }
  void SetErrorMsg(std::string_view text) override { errorText_ = std::string(text); }

 protected:
  std::string ErrorText() const { return errorText_; }
  void SetErrorText(std::string_view text) { errorText_ = std::string(text); }

 private:
  std::string errorText_;
};

}  // namespace baseservice
