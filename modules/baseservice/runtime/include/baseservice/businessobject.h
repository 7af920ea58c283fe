#pragma once
// The base of every service, data-access object and support class of a service module:
// TBusinessObject and its interface IBusinessObject. It counts references with interlocked
// operations and lets any caller read and write the class's published properties as
// text, by index, by name or by a dotted path ("Sub.Name").
//
// Published properties: each class lists them in a static table, one macro line per
// property, chained to its base's table (inherited properties first, each in declaration
// order). In the class:
//
//   class TPayer : public baseservice::TBusinessObject {
//     BO_DECLARE_PROPERTIES()
//    private:
//     std::string name_;
//     int32_t count_ = 0;
//   };
//
// and in its source file:
//
//   BO_BEGIN_PROPERTIES(TPayer, baseservice::TBusinessObject)
//     BO_TEXT(Name, &Self::name_, &Self::name_)
//     BO_INTEGER(Count, &Self::count_, nullptr)        // read-only
//   BO_END_PROPERTIES()
//
// (inside the class's namespace). A getter is a data member or a parameterless member
// function; a setter is a data member, a member function taking the value, or nullptr
// (read-only). Self names the class inside the table. A class that lists no properties of
// its own has its base's.
//
// The same unit holds the module's text-to-date parser (TextToDate) with its date format
// record, two whole-file helpers and the SQL text helpers (FormatSQL, WideQuotedStr).
//
// Threads: only the reference count is safe across threads; property access has no lock.
#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "baseservice/runtime.h"
#include "baseservice/variant.h"
#include "sorrel/intf.h"
#include "win/values.h"

namespace baseservice {

class TBusinessObject;

// ---- Failures of property writes and date conversion ----
// The general kind; conversion and range failures derive from it.
class EBusinessObjectError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
// A text that is no value of the property's type (also TextToDate's failure).
class EConvertError : public EBusinessObjectError {
 public:
  using EBusinessObjectError::EBusinessObjectError;
};
// A value outside the type's least and greatest value, or an unknown enumeration name.
class ERangeError : public EBusinessObjectError {
 public:
  using EBusinessObjectError::EBusinessObjectError;
};

// ---- Property kinds (what GetPropKind answers) ----
enum TPropKind : int32_t {
  pkNone = -1,        // unknown kind, or no such property
  pkInteger = 0,      // 32-bit or smaller integer
  pkText = 1,         // texts
  pkFloat = 2,        // floating point other than the four below
  pkCurrency = 3,     // type "Currency"
  pkDate = 4,         // type "TDate"
  pkTime = 5,         // type "TTime"
  pkDateTime = 6,     // type "TDateTime"
  pkEnumeration = 8,  // Boolean included
  pkSet = 9,
  pkObject = 10,
  pkMethod = 11,
  pkStaticArray = 12,
  pkVariant = 13,
  pkRecord = 14,
  pkInterface = 15,
  pkInt64 = 16,
  pkDynamicArray = 17,
};

// The platform's least date-time: day -657434, 0100-01-01 00:00:00.
inline constexpr win::TDateTime MinDateTime = -657434.0;

// What a getter gives and a setter takes: int64_t for integers, enumerations (the
// ordinal), Booleans (0/1) and sets (bit i = element i); double for floating point and
// the date types; win::Currency; the text; the variant; the held object; the held
// interface.
using TPropValue = std::variant<std::monostate, int64_t, double, win::Currency, std::string, TVariant,
                                TBusinessObject*, sorrel::Ref<sorrel::IInterface>>;

// One published property.
struct TPropInfo {
  std::string_view name;
  TPropKind kind = pkNone;
  std::string_view typeName;  // "Integer", "Boolean", "TriState", "TDateTime", "Currency", ...
  int64_t least = 0;          // ordinals: the type's least and greatest value
  int64_t greatest = 0;
  std::vector<std::string_view> names;  // enumerations: the name of least+i; sets: of element i
  TPropValue (*get)(const TBusinessObject&) = nullptr;
  void (*set)(TBusinessObject&, const TPropValue&) = nullptr;  // null: read-only

  bool CanRead() const { return get != nullptr; }
  bool CanWrite() const { return set != nullptr; }
  // The type name equals the given one ignoring ASCII case.
  bool IsType(std::string_view name) const;
};

// The published properties of a class: its base's first, then its own in declaration
// order (one that repeats a base's name takes that property's place).
class TPropTable {
 public:
  TPropTable(const TPropTable* base, std::initializer_list<TPropInfo> own);
  TPropTable(const TPropTable&) = delete;
  TPropTable& operator=(const TPropTable&) = delete;

  const TPropTable* Base() const { return base_; }
  const std::vector<TPropInfo>& Props() const { return props_; }
  // True when this is the table or one of its bases.
  bool IsOrDerivesFrom(const TPropTable* other) const;

 private:
  const TPropTable* base_;
  std::vector<TPropInfo> props_;
};

// ---- The interface ----
// Texts are UTF-8; indexes count from 0. SetPropText and SetPropTextByPath throw
// ERangeError, EConvertError or EBusinessObjectError (see TBusinessObject); the other
// operations do not fail for unknown names or indexes.
class IBusinessObject : public sorrel::IInterface {
 public:
  static constexpr sorrel::TGUID IID = sorrel::GUIDFromText("{925E9B5F-73A0-40C5-BA2A-36DFC8282801}");
  virtual std::string GetName() = 0;
  virtual int32_t GetRefCount() = 0;
  virtual int32_t GetPropKind(int32_t index) = 0;
  virtual int32_t GetPropKindByPath(std::string_view path) = 0;
  virtual int32_t GetPropCount() = 0;
  virtual std::string GetPropName(int32_t index) = 0;
  virtual std::string GetPropText(int32_t index) = 0;
  virtual std::string GetPropTextByPath(std::string_view path) = 0;
  virtual void SetName(std::string_view name) = 0;
  virtual void SetPropText(int32_t index, std::string_view text) = 0;
  virtual void SetPropTextByPath(std::string_view path, std::string_view text) = 0;
  // The implementing object itself.
  virtual TBusinessObject* GetObject() = 0;
  virtual void AssignFrom(IBusinessObject* source) = 0;
  virtual void ClearProps() = 0;
  virtual bool HasProp(std::string_view path) = 0;
  virtual int32_t IndexOfProp(std::string_view name) = 0;

 protected:
  ~IBusinessObject() = default;
};

// ---- The base class ----
// Reference count: 0 after construction; AddRef and Release change it with interlocked
// operations and answer the new count; the Release that reaches 0 deletes the object, so
// objects that are handed out as interfaces live on the heap. A constructor must not
// take references to the object it builds (the count is 0 while it runs). Destroying an
// object whose count is not 0 is a programming error: it is logged through DebugError and
// asserts in debug builds.
//
// Reading a property as text (GetPropText, GetPropTextByPath):
//   integers: decimal; texts: as they are; enumerations: the value's name, for the type
//   "Boolean" "1" and "0"; "TDateTime" "yyyy-MM-dd hh:mm:ss", "TDate" "yyyy-MM-dd",
//   "TTime" "hh:mm:ss", other floating point (currency too) "#0.00"; sets: the element
//   names joined by ","; variants: VarToStr; objects, interfaces and the other kinds: "".
// Writing from text (SetPropText, SetPropTextByPath, SetPropValueFromText): see
// SetPropValueFromText. A write to a read-only property or to an unknown name is ignored.
//
// Paths: a property name, or a name, "." and the rest of a path. The head names an object
// property (the rest goes to the object it holds) or an interface property (the rest goes
// to that interface as IBusinessObject); any other head gives "", -1 or false and writes
// nothing.
class TBusinessObject : public IBusinessObject {
 public:
  TBusinessObject() noexcept = default;
  // Exposes only the first `count` properties of `list` (the table of the object's class
  // or of one of its bases; another table is not used). A null list keeps the class's own.
  TBusinessObject(int32_t count, const TPropTable* list) noexcept;
  TBusinessObject(const TBusinessObject&) = delete;
  TBusinessObject& operator=(const TBusinessObject&) = delete;
  virtual ~TBusinessObject();

  // sorrel::IInterface: IInterface and IBusinessObject (TImplements adds a class's other
  // interfaces).
  sorrel::HRESULT QueryInterface(const sorrel::TGUID& iid, void** object) noexcept override;
  int32_t AddRef() noexcept override;
  int32_t Release() noexcept override;

  // The published properties of the object's class.
  static const TPropTable& ClassPropTable();
  virtual const TPropTable& GetPropTable() const;

  // Writes the text to the property (which must be one of this object's), converting by
  // its type; a property without a setter is left alone:
  //   integers: the text as a number, rounded to a whole number (halves to even), within
  //     the type's range ("整型");
  //   texts: as they are ("文本");
  //   "Boolean": "1"/"TRUE" true, "0"/"FALSE" false (any case), else as a number within
  //     0..1 ("布尔");
  //   "TriState": "ALL" -1, "NO" 0, "YES" 1 (any case), else as a number ("三态");
  //   other enumerations: an integer text is the ordinal, else the name (any case); an
  //     unknown name is out of range ("枚举");
  //   "TDateTime", "TDate", "TTime": TextToDate ("日期/时间", "日期", "时间");
  //   other floating point: every "," and "￥" removed, trimmed, "" taken as "0.0", read
  //     as currency with "." as the decimal separator ("金额");
  //   sets: element names separated by "," (optionally in "[...]"); variants: the text.
  // Throws ERangeError "给[Class.Prop]属性赋值异常，[text]数据过大或者过小。" for a value
  // out of range, and "给[Class.Prop]属性赋值异常，[text]不是正确的<type word>数据格式。" for
  // any other failure, as EConvertError for a conversion failure, else as
  // EBusinessObjectError.
  virtual void SetPropValueFromText(const TPropInfo& prop, std::string_view text);

  // IBusinessObject
  std::string GetName() override;
  int32_t GetRefCount() override;
  int32_t GetPropKind(int32_t index) override;
  int32_t GetPropKindByPath(std::string_view path) override;
  int32_t GetPropCount() override;
  std::string GetPropName(int32_t index) override;
  std::string GetPropText(int32_t index) override;
  std::string GetPropTextByPath(std::string_view path) override;
  void SetName(std::string_view name) override;
  void SetPropText(int32_t index, std::string_view text) override;
  void SetPropTextByPath(std::string_view path, std::string_view text) override;
  // For each writable property of this object, the readable property of the source's
  // object with the same name (ignoring case), unless it is of object or interface kind,
  // is read and written here (enumerations and sets by their names). A value that does
  // not fit throws as SetPropValueFromText does.
  void AssignFrom(IBusinessObject* source) override;
  TBusinessObject* GetObject() override;
  // Every writable property: integers 0; texts and sets empty; "Boolean" false;
  // "TriState" -1 ("ALL"); the date types MinDateTime; other floating point 0; other
  // enumerations and the other kinds keep their value.
  void ClearProps() override;
  bool HasProp(std::string_view path) override;
  int32_t IndexOfProp(std::string_view name) override;

  // The property at the index (null outside 0..count-1) or of the name (first equal
  // ignoring ASCII case).
  const TPropInfo* PropAt(int32_t index) const;
  const TPropInfo* FindProp(std::string_view name) const;
  // The class name of the object ("TPayer"), without namespaces.
  std::string ClassName() const;

 protected:
  // When on, every change of the reference count is logged through DebugLogFmt. Off at
  // construction.
  std::atomic<bool> traceRefCount_{false};

 private:
  const std::vector<TPropInfo>& Props(size_t& count) const;
  std::string PropToText(const TPropInfo& prop) const;
  void WriteValue(const TPropInfo& prop, const TPropValue& value, std::string_view text);

  std::atomic<int32_t> refCount_{0};
  std::string name_;
  const TPropTable* adopted_ = nullptr;
  int32_t adoptedCount_ = 0;
};

// A business-object class that implements further interfaces: QueryInterface answers
// each of Interfaces, then whatever Base answers; the reference count is Base's.
//
//   class TPayerImpl : public baseservice::TImplements<baseservice::TBusinessObject, IPayer> {...};
template <class Base, class... Interfaces>
class TImplements : public Base, public Interfaces... {
  static_assert(std::is_base_of_v<TBusinessObject, Base>);

 public:
  using Base::Base;

  sorrel::HRESULT QueryInterface(const sorrel::TGUID& iid, void** object) noexcept override {
    if (!object) return sorrel::E_POINTER;
    *object = nullptr;
    const bool found = ((iid == Interfaces::IID ? (*object = static_cast<Interfaces*>(this), true) : false) || ...);
    if (found) {
      Base::AddRef();
      return sorrel::S_OK;
    }
    return Base::QueryInterface(iid, object);
  }
  int32_t AddRef() noexcept override { return Base::AddRef(); }
  int32_t Release() noexcept override { return Base::Release(); }
};

// The create procedure of a service class record (sorrel::ServiceClass::create): a new T
// with one reference for the caller, as IInterface; null when it cannot be made.
template <class T>
sorrel::IInterface* CreateBusinessObject() noexcept {
  static_assert(std::is_base_of_v<TBusinessObject, T>);
  try {
    T* object = new T();
    object->AddRef();
    return static_cast<sorrel::IInterface*>(static_cast<IBusinessObject*>(object));
  } catch (...) {
    return nullptr;
  }
}

// ---- Dates ----
// A date format record: the separators and formats a text is read with.
struct TDateFormat {
  char dateSeparator;
  char timeSeparator;
  const char* shortDateFormat;
  const char* longDateFormat;
  const char* shortTimeFormat;
  const char* timeAMString;
  const char* timePMString;
};

// The module's date format: separators "-" and ":", short date "yyyy-m-d", long date
// "yyyy-mm-dd", short time "hh:nn:ss", no morning and afternoon markers.
const TDateFormat& ModuleDateFormat();

// The date (and time) the text gives under the format: "y-m-d" in the order of its short
// date format (a year of one or two digits lies within 50 years of the current one; two
// numbers are month and day of the current year), optionally followed by a time
// "h:n[:s[.z]]", or a time alone; blanks around the parts are allowed. False when it is
// none.
bool TryStrToDateTimeWith(std::string_view text, const TDateFormat& format, win::TDateTime& result);

// The date-time a text gives:
//  1. the platform's conversion (the process's current format);
//  2. failing that, a text of exactly 8 characters without "-", "/" and "." becomes
//     "xxxx-xx-xx"; any other is trimmed, every ".", "/", "年" and "月" becomes "-" and every
//     "日" goes;
//  3. every character but digits, ":", " " and the first two "-" is removed;
//  4. the result is read with the module date format, failing that with the platform's
//     (the user's locale format); failing that too, "<text>转为日期失败，当前日期格式：
//     <the locale's short date format>" goes to DebugError and EConvertError is thrown.
win::TDateTime TextToDate(std::string_view text);

// ---- Whole files ----
// Creates or replaces the file with the bytes (the new content is complete or the old
// one stays). Throws std::runtime_error when the file cannot be written.
void SaveStringToFile(std::string_view bytes, std::string_view fileName);
// The whole file. Throws std::runtime_error when it cannot be read.
std::string LoadStringFromFile(std::string_view fileName);

// ---- SQL texts ----
// The text between two quote characters, each quote inside it doubled: ("O'Neil", '\'')
// gives "'O''Neil'".
std::string WideQuotedStr(std::string_view text, char quote);
// The pattern filled as FormatText fills it, the values taken in order, except that every
// "%q" or "%Q" takes a text value and writes it as a single-quoted SQL literal
// (WideQuotedStr with "'"): ("a=%q and n=%d", {"O'N", 3}) gives "a='O''N' and n=3".
// Throws std::invalid_argument for a pattern that does not fit its values (a "%q" whose
// value is no text among them).
std::string FormatSQL(std::string_view pattern, std::initializer_list<TFormatArg> values);

// ---- Making property tables (used by the macros below) ----
namespace detail {

// Class and value type of a getter or setter.
template <class M>
struct MemberOf;
template <class C, class T>
struct MemberOf<T C::*> {
  using Class = C;
  using Value = std::remove_cvref_t<T>;
};
template <class C, class R>
struct MemberOf<R (C::*)()> {
  using Class = C;
  using Value = std::remove_cvref_t<R>;
};
template <class C, class R>
struct MemberOf<R (C::*)() const> {
  using Class = C;
  using Value = std::remove_cvref_t<R>;
};
template <class C, class R>
struct MemberOf<R (C::*)() noexcept> {
  using Class = C;
  using Value = std::remove_cvref_t<R>;
};
template <class C, class R>
struct MemberOf<R (C::*)() const noexcept> {
  using Class = C;
  using Value = std::remove_cvref_t<R>;
};
template <class C, class A>
struct MemberOf<void (C::*)(A)> {
  using Class = C;
  using Value = std::remove_cvref_t<A>;
};
template <class C, class A>
struct MemberOf<void (C::*)(A) noexcept> {
  using Class = C;
  using Value = std::remove_cvref_t<A>;
};

template <auto M>
using ValueOf = typename MemberOf<decltype(M)>::Value;

template <auto G>
decltype(auto) Read(const TBusinessObject& object) {
  using C = typename MemberOf<decltype(G)>::Class;
  static_assert(std::is_base_of_v<TBusinessObject, C>);
  C& self = const_cast<C&>(static_cast<const C&>(object));
  if constexpr (std::is_member_object_pointer_v<decltype(G)>)
    return (self.*G);
  else
    return (self.*G)();
}

template <auto S, class V>
void Write(TBusinessObject& object, V&& value) {
  using C = typename MemberOf<decltype(S)>::Class;
  static_assert(std::is_base_of_v<TBusinessObject, C>);
  C& self = static_cast<C&>(object);
  if constexpr (std::is_member_object_pointer_v<decltype(S)>)
    self.*S = std::forward<V>(value);
  else
    (self.*S)(std::forward<V>(value));
}

// Value categories: getters are functions, setters static members of a class template
// (so that a null setter names no thunk).
using TGetProc = TPropValue (*)(const TBusinessObject&);
using TSetProc = void (*)(TBusinessObject&, const TPropValue&);

template <auto G>
TPropValue GetOrdinal(const TBusinessObject& o) {
  return static_cast<int64_t>(Read<G>(o));
}
template <auto S>
struct SetOrdinal {
  static void Set(TBusinessObject& o, const TPropValue& v) {
    Write<S>(o, static_cast<ValueOf<S>>(std::get<int64_t>(v)));
  }
};
template <auto G>
TPropValue GetFloat(const TBusinessObject& o) {
  return static_cast<double>(Read<G>(o));
}
template <auto S>
struct SetFloat {
  static void Set(TBusinessObject& o, const TPropValue& v) {
    Write<S>(o, static_cast<ValueOf<S>>(std::get<double>(v)));
  }
};
template <auto G>
TPropValue GetCurrency(const TBusinessObject& o) {
  return win::Currency(Read<G>(o));
}
template <auto S>
struct SetCurrency {
  static void Set(TBusinessObject& o, const TPropValue& v) { Write<S>(o, std::get<win::Currency>(v)); }
};
template <auto G>
TPropValue GetText(const TBusinessObject& o) {
  return std::string(Read<G>(o));
}
template <auto S>
struct SetText {
  static void Set(TBusinessObject& o, const TPropValue& v) { Write<S>(o, std::get<std::string>(v)); }
};
template <auto G>
TPropValue GetVariant(const TBusinessObject& o) {
  return TVariant(Read<G>(o));
}
template <auto S>
struct SetVariant {
  static void Set(TBusinessObject& o, const TPropValue& v) { Write<S>(o, std::get<TVariant>(v)); }
};
template <class P>
TBusinessObject* ObjectPointer(const P& held) {
  if constexpr (std::is_pointer_v<P>)
    return held;
  else
    return held.get();  // unique_ptr, shared_ptr, Ref
}
template <auto G>
TPropValue GetObjectProp(const TBusinessObject& o) {
  return ObjectPointer(Read<G>(o));
}
template <class P>
sorrel::Ref<sorrel::IInterface> InterfacePointer(const P& held) {
  if constexpr (std::is_pointer_v<P>)
    return sorrel::Ref<sorrel::IInterface>(static_cast<sorrel::IInterface*>(held));
  else
    return sorrel::Ref<sorrel::IInterface>(static_cast<sorrel::IInterface*>(held.get()));
}
template <auto G>
TPropValue GetInterfaceProp(const TBusinessObject& o) {
  return InterfacePointer(Read<G>(o));
}

template <auto S, template <auto> class Thunk>
constexpr TSetProc SetterOf() {
  if constexpr (std::is_null_pointer_v<decltype(S)>)
    return nullptr;
  else
    return &Thunk<S>::Set;
}

template <class V>
constexpr std::string_view OrdinalTypeName() {
  if constexpr (sizeof(V) == 1) return std::is_signed_v<V> ? "ShortInt" : "Byte";
  else if constexpr (sizeof(V) == 2) return std::is_signed_v<V> ? "SmallInt" : "Word";
  else if constexpr (sizeof(V) == 4) return std::is_signed_v<V> ? "Integer" : "Cardinal";
  else return "Int64";
}

TPropInfo Prop(std::string_view name, TPropKind kind, std::string_view typeName, TGetProc get, TSetProc set);
TPropKind FloatKind(std::string_view typeName);

template <auto G, auto S>
TPropInfo MakeSubrange(std::string_view name, std::string_view typeName, int64_t least, int64_t greatest) {
  using V = ValueOf<G>;
  static_assert(std::is_integral_v<V> && !std::is_same_v<V, bool>, "an integer property needs an integer type");
  TPropInfo p = Prop(name, sizeof(V) == 8 ? pkInt64 : pkInteger, typeName, &GetOrdinal<G>,
                     SetterOf<S, SetOrdinal>());
  p.least = least;
  p.greatest = greatest;
  return p;
}
template <auto G, auto S>
TPropInfo MakeInteger(std::string_view name) {
  using V = ValueOf<G>;
  static_assert(std::is_integral_v<V> && !std::is_same_v<V, bool>, "an integer property needs an integer type");
  static_assert(!(std::is_unsigned_v<V> && sizeof(V) == 8), "unsigned 64-bit properties are not supported");
  return MakeSubrange<G, S>(name, OrdinalTypeName<V>(), static_cast<int64_t>(std::numeric_limits<V>::min()),
                            static_cast<int64_t>(std::numeric_limits<V>::max()));
}
template <auto G, auto S>
TPropInfo MakeEnum(std::string_view name, std::string_view typeName, int64_t least,
                   std::initializer_list<std::string_view> names) {
  TPropInfo p = Prop(name, pkEnumeration, typeName, &GetOrdinal<G>, SetterOf<S, SetOrdinal>());
  p.least = least;
  p.greatest = least + static_cast<int64_t>(names.size()) - 1;
  p.names = names;
  return p;
}
template <auto G, auto S>
TPropInfo MakeSet(std::string_view name, std::string_view typeName, std::initializer_list<std::string_view> names) {
  static_assert(std::is_integral_v<ValueOf<G>>, "a set property is a bit mask");
  TPropInfo p = Prop(name, pkSet, typeName, &GetOrdinal<G>, SetterOf<S, SetOrdinal>());
  p.names = names;
  return p;
}
template <auto G, auto S>
TPropInfo MakeFloat(std::string_view name, std::string_view typeName) {
  static_assert(std::is_floating_point_v<ValueOf<G>>, "a floating-point property needs a floating-point type");
  return Prop(name, FloatKind(typeName), typeName, &GetFloat<G>, SetterOf<S, SetFloat>());
}
template <auto G, auto S>
TPropInfo MakeCurrency(std::string_view name) {
  static_assert(std::is_same_v<ValueOf<G>, win::Currency>, "a currency property holds win::Currency");
  return Prop(name, pkCurrency, "Currency", &GetCurrency<G>, SetterOf<S, SetCurrency>());
}

}  // namespace detail
}  // namespace baseservice

// ---- The table macros ----
#define BO_DECLARE_PROPERTIES()                                                       \
 public:                                                                              \
  static const ::baseservice::TPropTable& ClassPropTable();                           \
  const ::baseservice::TPropTable& GetPropTable() const override { return ClassPropTable(); }

#define BO_BEGIN_PROPERTIES(Class, Base)                     \
  const ::baseservice::TPropTable& Class::ClassPropTable() { \
    using Self = Class;                                      \
    static const ::baseservice::TPropTable table(&Base::ClassPropTable(), {
#define BO_END_PROPERTIES() \
  });                       \
  return table;             \
  }

// Integers: the kind (0, or 16 for 64 bits) and the range come from the value type.
#define BO_INTEGER(Name, Getter, Setter) ::baseservice::detail::MakeInteger<Getter, Setter>(#Name),
#define BO_SUBRANGE(Name, TypeName, Least, Greatest, Getter, Setter) \
  ::baseservice::detail::MakeSubrange<Getter, Setter>(#Name, TypeName, Least, Greatest),
#define BO_TEXT(Name, Getter, Setter)                                                                  \
  ::baseservice::detail::Prop(#Name, ::baseservice::pkText, "string", &::baseservice::detail::GetText<Getter>, \
                              ::baseservice::detail::SetterOf<Setter, ::baseservice::detail::SetText>()),
#define BO_BOOLEAN(Name, Getter, Setter) \
  ::baseservice::detail::MakeEnum<Getter, Setter>(#Name, "Boolean", 0, {"False", "True"}),
// Values -1, 0 and 1 named "ALL", "NO" and "YES".
#define BO_TRISTATE(Name, Getter, Setter) \
  ::baseservice::detail::MakeEnum<Getter, Setter>(#Name, "TriState", -1, {"ALL", "NO", "YES"}),
// Enumerations: the names of the ordinals 0, 1, 2, ...
#define BO_ENUM(Name, TypeName, Getter, Setter, ...) \
  ::baseservice::detail::MakeEnum<Getter, Setter>(#Name, TypeName, 0, {__VA_ARGS__}),
// Sets: an integer bit mask; bit i is the element named by the i-th name.
#define BO_SET(Name, TypeName, Getter, Setter, ...) \
  ::baseservice::detail::MakeSet<Getter, Setter>(#Name, TypeName, {__VA_ARGS__}),
#define BO_FLOAT(Name, Getter, Setter) ::baseservice::detail::MakeFloat<Getter, Setter>(#Name, "Double"),
#define BO_DATE(Name, Getter, Setter) ::baseservice::detail::MakeFloat<Getter, Setter>(#Name, "TDate"),
#define BO_TIME(Name, Getter, Setter) ::baseservice::detail::MakeFloat<Getter, Setter>(#Name, "TTime"),
#define BO_DATETIME(Name, Getter, Setter) ::baseservice::detail::MakeFloat<Getter, Setter>(#Name, "TDateTime"),
#define BO_CURRENCY(Name, Getter, Setter) ::baseservice::detail::MakeCurrency<Getter, Setter>(#Name),
#define BO_VARIANT(Name, Getter, Setter)                                                                       \
  ::baseservice::detail::Prop(#Name, ::baseservice::pkVariant, "Variant",                                    \
                              &::baseservice::detail::GetVariant<Getter>,                                    \
                              ::baseservice::detail::SetterOf<Setter, ::baseservice::detail::SetVariant>()),
// Object and interface properties are read-only: they lead paths to the held object.
// The getter gives a pointer (or unique_ptr/shared_ptr/Ref) to a TBusinessObject, or a
// pointer or Ref to an interface.
#define BO_OBJECT(Name, Getter)                                                                              \
  ::baseservice::detail::Prop(#Name, ::baseservice::pkObject, "TObject",                                    \
                              &::baseservice::detail::GetObjectProp<Getter>, nullptr),
#define BO_INTERFACE(Name, Getter)                                                                           \
  ::baseservice::detail::Prop(#Name, ::baseservice::pkInterface, "IInterface",                              \
                              &::baseservice::detail::GetInterfaceProp<Getter>, nullptr),
// A property of a kind that has no text form (method, static array, record, dynamic
// array): listed with its kind, reads "", is never written.
#define BO_OPAQUE(Name, Kind, TypeName) ::baseservice::detail::Prop(#Name, Kind, TypeName, nullptr, nullptr),
