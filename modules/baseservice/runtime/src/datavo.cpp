/*
 * Stores named values of several kinds in a list that keeps insertion order, and wraps that list
 * in a reference-counted interface object. Setters go through Put, which finds or adds the entry
 * and resets it; getters go through Find and fall back to a default when the name is absent.
 * Numbers and booleans share a raw byte slot, while texts and variants have members of their own.
 * Nothing here locks the entries, so callers sharing an object between threads must serialize
 * access; only the reference count is atomic.
 */
#include "baseservice/datavo.h"

#include <cstring>

#include "win/text.h"

namespace baseservice {
namespace {

// The name as it is stored: at most 255 bytes, cut before a character that would not fit.
std::string_view StoredName(std::string_view name) {
  if (name.size() <= TDataVO::MaxNameLength) return name;
  // The byte at cut is the first one dropped. If a three-byte character starts at 254, cut steps
  // back from 255 to 254 and the whole character goes.
  size_t cut = TDataVO::MaxNameLength;
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
  return name.substr(0, cut);
}

// Copying bytes avoids the alignment and aliasing trouble of a pointer cast. The size check keeps
// the read within eight bytes.
template <class T>
T SlotAs(const TDataVO::TValue& value) {
  static_assert(sizeof(T) <= 8);
  T out;
  std::memcpy(&out, value.slot.data(), sizeof(T));
  return out;
}

template <class T>
void PutSlot(TDataVO::TValue& value, T v) {
  std::memcpy(value.slot.data(), &v, sizeof(T));
}

}  // namespace

// The search name is shortened just as stored names are, so two long names that agree in their
// stored part address the same entry. The scan is linear and ignores ASCII case.
TDataVO::TEntry* TDataVO::Find(std::string_view name) {
  const std::string_view key = StoredName(name);
  for (TEntry& e : entries_)
    if (win::SameTextAscii(e.name, key)) return &e;
  return nullptr;
}

const TDataVO::TEntry* TDataVO::Find(std::string_view name) const {
  return const_cast<TDataVO*>(this)->Find(name);
}

std::string TDataVO::GetName(int32_t index) const {
  if (index < 0 || static_cast<size_t>(index) >= entries_.size()) return {};
  return entries_[static_cast<size_t>(index)].name;
}

int32_t TDataVO::GetCount() const { return static_cast<int32_t>(entries_.size()); }

// An existing entry keeps its position and the spelling it was first added with, but its kind
// changes and its old value is cleared. Setters write through the reference at once, since a later
// insertion or removal may invalidate it.
TDataVO::TValue& TDataVO::Put(std::string_view name, uint8_t kind) {
  TEntry* e = Find(name);
  if (!e) {
    entries_.push_back(TEntry{std::string(StoredName(name)), kind, {}});
    return entries_.back().value;
  }
  e->kind = kind;
  e->value = TValue{};
  return e->value;
}

// The entry's kind is not consulted: the default stands in for an absent name, not for a value of
// another kind.
int32_t TDataVO::IntOf(std::string_view name, int32_t defaultValue) const {
  const TEntry* e = Find(name);
  return e ? SlotAs<int32_t>(e->value) : defaultValue;
}

double TDataVO::FloatOf(std::string_view name, double defaultValue) const {
  const TEntry* e = Find(name);
  return e ? SlotAs<double>(e->value) : defaultValue;
}

// The numbered integer getters are interchangeable, so a value stored by SetInt1 can be read by
// GetInt7.
int32_t TDataVO::GetInt7(std::string_view name, int32_t d) const { return IntOf(name, d); }
int32_t TDataVO::GetInt1(std::string_view name, int32_t d) const { return IntOf(name, d); }
int32_t TDataVO::GetInt5(std::string_view name, int32_t d) const { return IntOf(name, d); }
int32_t TDataVO::GetInt8(std::string_view name, int32_t d) const { return IntOf(name, d); }
double TDataVO::GetFloat2(std::string_view name, double d) const { return FloatOf(name, d); }
double TDataVO::GetFloat4(std::string_view name, double d) const { return FloatOf(name, d); }

std::string TDataVO::GetString(std::string_view name, std::string_view defaultValue) const {
  const TEntry* e = Find(name);
  if (!e) return std::string(defaultValue);
  // An entry of another kind gives an empty text, not the default.
  return e->kind == 0 ? e->value.text : std::string();
}

bool TDataVO::GetBoolean(std::string_view name, bool defaultValue) const {
  const TEntry* e = Find(name);
  return e ? e->value.slot[0] != 0 : defaultValue;
}

TVariant TDataVO::GetVariant(std::string_view name) const {
  const TEntry* e = Find(name);
  return e ? e->value.variant : TVariant(int64_t{0});
}

// The number each setter hands to Put is the kind recorded in the entry; 0 is the one GetString
// tests for.
void TDataVO::SetString(std::string_view name, std::string_view value) { Put(name, 0).text = value; }
void TDataVO::SetInt1(std::string_view name, int32_t value) { PutSlot(Put(name, 1), value); }
void TDataVO::SetFloat2(std::string_view name, double value) { PutSlot(Put(name, 2), value); }
void TDataVO::SetBoolean(std::string_view name, bool value) {
  Put(name, 3).slot[0] = value ? 1 : 0;
}
void TDataVO::SetFloat4(std::string_view name, double value) { PutSlot(Put(name, 4), value); }
void TDataVO::SetInt5(std::string_view name, int32_t value) { PutSlot(Put(name, 5), value); }
void TDataVO::SetVariant(std::string_view name, const TVariant& value) { Put(name, 6).variant = value; }
void TDataVO::SetInt7(std::string_view name, int32_t value) { PutSlot(Put(name, 7), value); }
void TDataVO::SetInt8(std::string_view name, int32_t value) { PutSlot(Put(name, 8), value); }

// Later entries move down by one, so indexes used with GetName shift. An absent name is ignored.
void TDataVO::Remove(std::string_view name) {
  const std::string_view key = StoredName(name);
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (win::SameTextAscii(it->name, key)) {
      entries_.erase(it);
      return;
    }
  }
}

void TDataVO::Delete(std::string_view name) { Remove(name); }

// ---- TMyDataVO ----

sorrel::HRESULT TMyDataVO::QueryInterface(const sorrel::TGUID& iid, void** object) noexcept {
  if (!object) return sorrel::E_POINTER;
  *object = nullptr;
  if (iid == sorrel::IInterface::IID)
    *object = static_cast<sorrel::IInterface*>(this);
  else if (iid == IDataVO::IID)
    *object = static_cast<IDataVO*>(this);
  else
    return sorrel::E_NOINTERFACE;
  // The pointer handed out carries its own reference, which the receiver must release.
  AddRef();
  return sorrel::S_OK;
}

int32_t TMyDataVO::AddRef() noexcept { return refCount_.fetch_add(1, std::memory_order_relaxed) + 1; }

int32_t TMyDataVO::Release() noexcept {
  // The acquire-release order makes other threads' earlier writes to the object visible before the
  // last holder deletes it. The count is kept in a local because the member is gone after the
  // delete.
  const int32_t now = refCount_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (now == 0) delete this;
  return now;
}

sorrel::Ref<IDataVO> NewDataVO() { return sorrel::Ref<IDataVO>(new TMyDataVO()); }

}  // namespace baseservice
