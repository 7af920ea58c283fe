#pragma once
// The basics of every interface that crosses a library boundary: interface identifiers
// (TGUID and their braced text form), the reference-counted base IInterface, the smart
// reference Ref<T>, and the class record a module registers its services with.
//
// Rules at a library boundary:
//  - interfaces are abstract classes deriving from IInterface; each has a static IID;
//  - QueryInterface, AddRef and Release never throw; Release frees the object at zero;
//  - an out reference (Ref<T>& or T**) receives one reference held for the caller;
//  - in-texts are UTF-8; interface methods may take and give std::string, since one
//    toolchain builds every library; an out-text of an extern "C" function is allocated
//    with win::SysAllocString and freed by the receiver with win::SysFreeString;
//  - a method fails by its result (false, null, empty text) or, where its comment says
//    so, by a std::exception; no exception ever leaves an extern "C" function or a
//    procedure another library calls back (such as a class record's create procedure).
#include <cstdint>
#include <cstddef>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace sorrel {

// ---- Interface identifiers ----
struct TGUID {
  uint32_t D1 = 0;
  uint16_t D2 = 0;
  uint16_t D3 = 0;
  uint8_t D4[8] = {};
  friend constexpr bool operator==(const TGUID&, const TGUID&) = default;
};

namespace detail {
constexpr int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}
constexpr bool ParseGUID(std::string_view text, TGUID& out) {
  // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}
  if (text.size() != 38 || text.front() != '{' || text.back() != '}') return false;
  if (text[9] != '-' || text[14] != '-' || text[19] != '-' || text[24] != '-') return false;
  auto hex = [&](size_t pos, size_t digits, uint64_t& value) {
    value = 0;
    for (size_t i = 0; i < digits; ++i) {
      int v = HexValue(text[pos + i]);
      if (v < 0) return false;
      value = value * 16 + static_cast<uint64_t>(v);
    }
    return true;
  };
  uint64_t v = 0;
  if (!hex(1, 8, v)) return false;
  out.D1 = static_cast<uint32_t>(v);
  if (!hex(10, 4, v)) return false;
  out.D2 = static_cast<uint16_t>(v);
  if (!hex(15, 4, v)) return false;
  out.D3 = static_cast<uint16_t>(v);
  constexpr size_t pos4[8] = {20, 22, 25, 27, 29, 31, 33, 35};
  for (size_t i = 0; i < 8; ++i) {
    if (!hex(pos4[i], 2, v)) return false;
    out.D4[i] = static_cast<uint8_t>(v);
  }
  return true;
}
}  // namespace detail

// The identifier written as "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (hexadecimal digits in
// either case). Used for constants: a malformed text stops the compilation; at run time
// it throws std::invalid_argument.
constexpr TGUID GUIDFromText(std::string_view text) {
  TGUID g;
  if (!detail::ParseGUID(text, g)) throw std::invalid_argument("malformed interface identifier");
  return g;
}

// The same for outside input: nullopt for a malformed text.
inline std::optional<TGUID> TryStringToGUID(std::string_view text) {
  TGUID g;
  if (!detail::ParseGUID(text, g)) return std::nullopt;
  return g;
}

// The braced upper-case text form, the key a service class is registered under.
inline std::string GUIDToString(const TGUID& g) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string s = "{00000000-0000-0000-0000-000000000000}";
  auto put = [&](size_t pos, uint64_t value, size_t count) {
    for (size_t i = count; i-- > 0;) {
      s[pos + i] = digits[value & 0xF];
      value >>= 4;
    }
  };
  put(1, g.D1, 8);
  put(10, g.D2, 4);
  put(15, g.D3, 4);
  constexpr size_t pos4[8] = {20, 22, 25, 27, 29, 31, 33, 35};
  for (size_t i = 0; i < 8; ++i) put(pos4[i], g.D4[i], 2);
  return s;
}

// ---- The reference-counted base ----
using HRESULT = int32_t;
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);

class IInterface {
 public:
  static constexpr TGUID IID = GUIDFromText("{00000000-0000-0000-C000-000000000046}");
  // S_OK and *object = the interface with a new reference, or E_NOINTERFACE and
  // *object = nullptr (E_POINTER for a null object pointer).
  virtual HRESULT QueryInterface(const TGUID& iid, void** object) noexcept = 0;
  virtual int32_t AddRef() noexcept = 0;   // the new count
  virtual int32_t Release() noexcept = 0;  // the new count; 0 means the object is gone

 protected:
  ~IInterface() = default;
};

// One reference to an interface, released when the Ref goes.
template <class T>
class Ref {
 public:
  Ref() noexcept = default;
  Ref(std::nullptr_t) noexcept {}
  // Shares the object: takes a reference of its own.
  explicit Ref(T* object) noexcept : p_(object) {
    if (p_) p_->AddRef();
  }
  // Takes over a reference the caller holds (an out pointer's, a create procedure's).
  static Ref Adopt(T* object) noexcept {
    Ref r;
    r.p_ = object;
    return r;
  }
  Ref(const Ref& other) noexcept : Ref(other.p_) {}
  Ref(Ref&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ref(const Ref<U>& other) noexcept : Ref(other.get()) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ref(Ref<U>&& other) noexcept : p_(other.Detach()) {}
  ~Ref() { Reset(); }
  Ref& operator=(Ref other) noexcept {
    std::swap(p_, other.p_);
    return *this;
  }

  T* get() const noexcept { return p_; }
  T* operator->() const noexcept { return p_; }
  T& operator*() const noexcept { return *p_; }
  explicit operator bool() const noexcept { return p_ != nullptr; }

  void Reset() noexcept {
    if (T* p = std::exchange(p_, nullptr)) p->Release();
  }
  // Gives up the reference without releasing it.
  [[nodiscard]] T* Detach() noexcept { return std::exchange(p_, nullptr); }
  // Releases the current object and gives the address of the pointer, to be filled by a
  // procedure that stores an object with one reference held for the caller.
  T** Put() noexcept {
    Reset();
    return &p_;
  }

 private:
  T* p_ = nullptr;
};

template <class T, class U>
bool operator==(const Ref<T>& a, const Ref<U>& b) noexcept {
  return a.get() == b.get();
}

// The object as interface T (T::IID), or null when it does not implement it.
template <class T>
Ref<T> QueryAs(IInterface* object) noexcept {
  if (!object) return {};
  void* p = nullptr;
  if (object->QueryInterface(T::IID, &p) != S_OK || !p) return {};
  return Ref<T>::Adopt(static_cast<T*>(p));
}
template <class T, class U>
Ref<T> QueryAs(const Ref<U>& object) noexcept {
  return QueryAs<T>(static_cast<IInterface*>(object.get()));
}

// ---- Service classes ----
// Creates a new object of the class: its IInterface with one reference held for the
// caller, or nullptr when it cannot be made. Never throws.
using TCreateServiceProc = IInterface* (*)() noexcept;

// A "class reference": the address of a static record of the module that implements the
// class. The record outlives every object of the class (it lives as long as the module).
struct ServiceClass {
  const char* className = "";
  TCreateServiceProc create = nullptr;
  std::span<const TGUID> interfaces;  // the identifiers its objects answer
};

}  // namespace sorrel
