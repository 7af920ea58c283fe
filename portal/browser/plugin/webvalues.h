#pragma once
// The value classes of the browse plug-in contract and their factories.
#include <mutex>
#include <string>
#include <vector>

#include "browser/plugin/browseplugin.h"
#include "sorrel/object.h"

namespace corvell {

// Conversions of a value as variants make them: "12" gives 12, "true"/"false" in any case
// are booleans (true as a number is -1, as variants count it), numbers become text with
// "." as decimal sign, a double becomes an integer rounded half to even; a value that does
// not convert gives 0, false or "".
bool WebVariantToBool(const TWebVariant& v);
std::int64_t WebVariantToInt64(const TWebVariant& v);
double WebVariantToDouble(const TWebVariant& v);
std::string WebVariantToString(const TWebVariant& v);

class TWebValue : public sorrel::TInterfacedObject<IWebValue> {
 public:
  explicit TWebValue(std::string name = {}) : name_(std::move(name)) {}
  bool IsUndefined() noexcept override { return Kind() == wvkUndefined; }
  bool IsNull() noexcept override { return Kind() == wvkNull; }
  bool IsBool() noexcept override { return Kind() == wvkBool; }
  bool IsInt() noexcept override { return Kind() == wvkInt; }
  bool IsUInt() noexcept override { return Kind() == wvkUInt; }
  bool IsDouble() noexcept override { return Kind() == wvkDouble; }
  bool IsDate() noexcept override { return Kind() == wvkDate; }
  bool IsString() noexcept override { return Kind() == wvkString; }
  bool GetBoolValue() noexcept override;
  std::int32_t GetIntValue() noexcept override;
  std::uint32_t GetUIntValue() noexcept override;
  double GetDoubleValue() noexcept override;
  std::string GetStringValue() noexcept override;
  TWebVariant GetValue() noexcept override;
  void SetNull() noexcept override { Set(nullptr); }
  void SetBoolValue(bool value) noexcept override { Set(value); }
  void SetIntValue(std::int32_t value) noexcept override { Set(value); }
  void SetUIntValue(std::uint32_t value) noexcept override { Set(value); }
  void SetDoubleValue(double value) noexcept override { Set(value); }
  void SetStringValue(const std::string& value) noexcept override;
  std::string GetName() noexcept override;
  void SetName(const std::string& name) noexcept override;

  int Kind() noexcept;

 private:
  void Set(TWebVariant value) noexcept;
  std::mutex lock_;
  std::string name_;
  TWebVariant value_;
};

class TWebValues : public sorrel::TInterfacedObject<IWebValues> {
 public:
  int Count() noexcept override;
  sorrel::Ref<IWebValue> GetItem(int index) noexcept override;
  sorrel::Ref<IWebValue> FindByName(const std::string& name) noexcept override;
  sorrel::Ref<IWebValue> Add(const std::string& name) noexcept override;
  void Clear() noexcept override;
  void Delete(int index) noexcept override;
  sorrel::Ref<IWebValue> Insert(int index, const std::string& name) noexcept override;
  int IndexOfName(const std::string& name) noexcept override;
  int IndexOf(IWebValue* value) noexcept override;

 private:
  std::mutex lock_;
  std::vector<sorrel::Ref<IWebValue>> items_;
};

// A new empty list.
sorrel::Ref<IWebValues> NewWebValues();
// A new undefined value named "RETURNVALUE", for a call's result.
sorrel::Ref<IWebValue> NewResultWebValue();

}  // namespace corvell
