#pragma once
// Value objects: small bags of named, typed values that services and views hand each
// other across module borders. TDataVO is the bag; TMyDataVO wraps one as the
// reference-counted interface IDataVO; NewDataVO makes one.
//
// (The core library's brantle::TDataVO is another class: the portal's data bag.)
//
// Entries keep the order in which their names were first set. A name holds at most 255
// bytes (a longer one is cut to its first 255, on a character boundary) and is matched
// ignoring ASCII case. Each entry has a kind:
//   0 text, 1 32-bit integer, 2 double, 3 Boolean, 4 double, 5 32-bit integer,
//   6 variant, 7 32-bit integer, 8 32-bit integer
// and a value: a text, a variant and one 8-byte slot (a 32-bit value in its first half, a
// Boolean in its first byte, or a double in the whole). Setting a name that is there gives
// its entry the new kind and value in place. Getters answer the default for a missing name
// and otherwise the part of the value that belongs to their kind, without looking at the
// entry's kind (so a number getter reads the slot as its own type); the text getter
// answers "" for an entry that is not of kind 0.
//
// No lock: a value object is used by one thread at a time.
#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "baseservice/variant.h"
#include "sorrel/intf.h"

namespace baseservice {

class TDataVO {
 public:
  static constexpr size_t MaxNameLength = 255;

  struct TValue {
    std::string text;
    TVariant variant;
    std::array<unsigned char, 8> slot{};
  };
  struct TEntry {
    std::string name;
    uint8_t kind = 0;
    TValue value;
  };

  // The entry of the name, or null.
  TEntry* Find(std::string_view name);
  const TEntry* Find(std::string_view name) const;

  // The name at the index; "" outside 0..count-1.
  std::string GetName(int32_t index) const;
  int32_t GetCount() const;

  int32_t GetInt7(std::string_view name, int32_t defaultValue) const;
  std::string GetString(std::string_view name, std::string_view defaultValue) const;
  int32_t GetInt1(std::string_view name, int32_t defaultValue) const;
  double GetFloat2(std::string_view name, double defaultValue) const;
  bool GetBoolean(std::string_view name, bool defaultValue) const;
  double GetFloat4(std::string_view name, double defaultValue) const;
  int32_t GetInt5(std::string_view name, int32_t defaultValue) const;
  // The stored variant; the integer 0 when no entry has the name.
  TVariant GetVariant(std::string_view name) const;
  int32_t GetInt8(std::string_view name, int32_t defaultValue) const;

  void SetInt7(std::string_view name, int32_t value);
  void SetString(std::string_view name, std::string_view value);
  void SetInt1(std::string_view name, int32_t value);
  void SetFloat2(std::string_view name, double value);
  void SetBoolean(std::string_view name, bool value);
  void SetFloat4(std::string_view name, double value);
  void SetInt5(std::string_view name, int32_t value);
  void SetVariant(std::string_view name, const TVariant& value);
  void SetInt8(std::string_view name, int32_t value);

  // Remove the entry of the name, if there is one (the two are the same).
  void Remove(std::string_view name);
  void Delete(std::string_view name);

 private:
  TValue& Put(std::string_view name, uint8_t kind);
  int32_t IntOf(std::string_view name, int32_t defaultValue) const;
  double FloatOf(std::string_view name, double defaultValue) const;

  std::vector<TEntry> entries_;
};

class TMyDataVO;

// Texts are UTF-8. Operations in their fixed order.
class IDataVO : public sorrel::IInterface {
 public:
  static constexpr sorrel::TGUID IID = sorrel::GUIDFromText("{29803C7B-1C43-48A5-BF21-B578050A713F}");
  virtual TMyDataVO* GetObject() = 0;
  virtual TDataVO* GetStore() = 0;
  virtual std::string GetName(int32_t index) = 0;
  virtual int32_t GetCount() = 0;
  virtual int32_t GetInt7(std::string_view name, int32_t defaultValue) = 0;
  virtual std::string GetString(std::string_view name, std::string_view defaultValue) = 0;
  virtual int32_t GetInt1(std::string_view name, int32_t defaultValue) = 0;
  virtual double GetFloat2(std::string_view name, double defaultValue) = 0;
  virtual bool GetBoolean(std::string_view name, bool defaultValue) = 0;
  virtual double GetFloat4(std::string_view name, double defaultValue) = 0;
  virtual int32_t GetInt5(std::string_view name, int32_t defaultValue) = 0;
  virtual TVariant GetVariant(std::string_view name) = 0;
  virtual int32_t GetInt8(std::string_view name, int32_t defaultValue) = 0;
  virtual void SetInt7(std::string_view name, int32_t value) = 0;
  virtual void SetString(std::string_view name, std::string_view value) = 0;
  virtual void SetInt1(std::string_view name, int32_t value) = 0;
  virtual void SetFloat2(std::string_view name, double value) = 0;
  virtual void SetBoolean(std::string_view name, bool value) = 0;
  virtual void SetFloat4(std::string_view name, double value) = 0;
  virtual void SetInt5(std::string_view name, int32_t value) = 0;
  virtual void SetVariant(std::string_view name, const TVariant& value) = 0;
  virtual void SetInt8(std::string_view name, int32_t value) = 0;
  virtual void Remove(std::string_view name) = 0;
  virtual void Delete(std::string_view name) = 0;

 protected:
  ~IDataVO() = default;
};

// A reference-counted object that owns one TDataVO (count 0 after construction; the
// Release that reaches 0 frees it).
class TMyDataVO final : public IDataVO {
 public:
  TMyDataVO() = default;
  TMyDataVO(const TMyDataVO&) = delete;
  TMyDataVO& operator=(const TMyDataVO&) = delete;

  sorrel::HRESULT QueryInterface(const sorrel::TGUID& iid, void** object) noexcept override;
  int32_t AddRef() noexcept override;
  int32_t Release() noexcept override;

  TMyDataVO* GetObject() override { return this; }
  TDataVO* GetStore() override { return &store_; }
  std::string GetName(int32_t index) override { return store_.GetName(index); }
  int32_t GetCount() override { return store_.GetCount(); }
  int32_t GetInt7(std::string_view name, int32_t d) override { return store_.GetInt7(name, d); }
  std::string GetString(std::string_view name, std::string_view d) override { return store_.GetString(name, d); }
  int32_t GetInt1(std::string_view name, int32_t d) override { return store_.GetInt1(name, d); }
  double GetFloat2(std::string_view name, double d) override { return store_.GetFloat2(name, d); }
  bool GetBoolean(std::string_view name, bool d) override { return store_.GetBoolean(name, d); }
  double GetFloat4(std::string_view name, double d) override { return store_.GetFloat4(name, d); }
  int32_t GetInt5(std::string_view name, int32_t d) override { return store_.GetInt5(name, d); }
  TVariant GetVariant(std::string_view name) override { return store_.GetVariant(name); }
  int32_t GetInt8(std::string_view name, int32_t d) override { return store_.GetInt8(name, d); }
  void SetInt7(std::string_view name, int32_t v) override { store_.SetInt7(name, v); }
  void SetString(std::string_view name, std::string_view v) override { store_.SetString(name, v); }
  void SetInt1(std::string_view name, int32_t v) override { store_.SetInt1(name, v); }
  void SetFloat2(std::string_view name, double v) override { store_.SetFloat2(name, v); }
  void SetBoolean(std::string_view name, bool v) override { store_.SetBoolean(name, v); }
  void SetFloat4(std::string_view name, double v) override { store_.SetFloat4(name, v); }
  void SetInt5(std::string_view name, int32_t v) override { store_.SetInt5(name, v); }
  void SetVariant(std::string_view name, const TVariant& v) override { store_.SetVariant(name, v); }
  void SetInt8(std::string_view name, int32_t v) override { store_.SetInt8(name, v); }
  void Remove(std::string_view name) override { store_.Remove(name); }
  void Delete(std::string_view name) override { store_.Delete(name); }

 private:
  ~TMyDataVO() = default;

  std::atomic<int32_t> refCount_{0};
  TDataVO store_;
};

// A new, empty value object.
sorrel::Ref<IDataVO> NewDataVO();

}  // namespace baseservice
