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

// The stored parameters (table sb_xtcsb of the main connection), read and written without a
// cache; the page tasks read an employer's markers through it with their own number.
// Registration numbers and keys are bound values; keys match without regard to case.
class ISysParamDao : public sorrel::IInterface {
 public:
  static constexpr sorrel::TGUID IID = iid::ISysParamDao;
  // The value of the first matching row, "" when there is none.
  virtual void getData(std::string_view djxh, std::string_view key, std::string& value) = 0;
  // Updates the first matching row or appends one.
  virtual void SaveData(std::string_view djxh, std::string_view key, std::string_view value) = 0;
  // The number's rows in the database's order as a JSON array of {"key": ..., "value": ...}.
  virtual void GetAllData(std::string_view djxh, std::string& json) = 0;

 protected:
  ~ISysParamDao() = default;
};

}  // namespace declservice
