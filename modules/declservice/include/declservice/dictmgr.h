#pragma once
// The dictionary manager (registered under iid::IDictMgr): its error text; the dictionary
// operations follow these two slots.
#include "baseservice/sbbaseobj.h"
#include "declservice/iids.h"

namespace declservice {

class IDictMgr : public baseservice::IBaseIntf {
 public:
  static constexpr sorrel::TGUID IID = iid::IDictMgr;

 protected:
  ~IDictMgr() = default;
};

}  // namespace declservice
