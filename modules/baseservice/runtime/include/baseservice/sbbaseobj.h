#pragma once
// The error-text convention of the services: IBaseIntf. An operation of a service whose
// interface derives from it answers a result flag; when it fails it leaves the user-facing
// reason with SetErrorMsg and the caller reads it with GetErrorMsg. A later success does
// not clear the text, so a caller reads it only after a failure. An interface built on it
// has its own operations after these two.
#include <string>
#include <string_view>

#include "sorrel/intf.h"

namespace baseservice {

class IBaseIntf : public sorrel::IInterface {
 public:
  virtual std::string GetErrorMsg() = 0;
  virtual void SetErrorMsg(std::string_view text) = 0;

 protected:
  ~IBaseIntf() = default;
};

}  // namespace baseservice
