#pragma once
// The system parameters (registered under iid::ISysParamIntf): the stored parameters of
// the current employer and the global ones (table sb_xtcsb), and the process-wide bag of
// values that are never stored.
#include <string>
#include <string_view>

#include "baseservice/datavo.h"
#include "declservice/iids.h"
#include "sorrel/intf.h"

namespace declservice {

class ISysParamIntf : public sorrel::IInterface {
 public:
  static constexpr sorrel::TGUID IID = iid::ISysParamIntf;
  // Makes the registration number current and reloads the cache (its lines, then the
  // global ones).
  virtual void SetDjxh(std::string_view djxh) = 0;
  // The process-wide bag (window handles, download flags); one object for the process.
  virtual void GetGlobalParams(sorrel::Ref<baseservice::IDataVO>& bag) = 0;
  // The cached value ("" when absent).
  virtual void GetValue(std::string_view key, std::string& value) = 0;
  // The cached value, or the default when it is empty.
  virtual void GetValueDef(std::string_view key, std::string_view defaultValue, std::string& value) = 0;
  // SetDjxhValue for the current registration number.
  virtual void SetValue(std::string_view key, std::string_view value) = 0;
  // Caches and stores the value (the first matching row is updated, else one appended).
  virtual void SetDjxhValue(std::string_view djxh, std::string_view key, std::string_view value) = 0;
  // The public IP and the adapter address, found when the service was created.
  virtual void GetPublicIp(std::string& text) = 0;
  virtual void GetMacAddr(std::string& text) = 0;

 protected:
  ~ISysParamIntf() = default;
};

}  // namespace declservice
