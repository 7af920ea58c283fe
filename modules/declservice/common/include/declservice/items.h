#pragma once
// IItems: the reference-counted list of interface references that the declaration
// services hand to the views and to each other. An entry holds one counted reference, so
// an item stays alive while it is in the list. A list is used by one thread at a time.
// TItems is created directly (it is not registered with the service factory); the view
// module links the same unit. No Qt.
#include <cstdint>
#include <memory>
#include <vector>

#include "sorrel/object.h"

namespace declservice {

// One entry of the list.
struct TItemEntry {
  sorrel::Ref<sorrel::IInterface> item;
};

// The kinds of change, in the platform list's order.
enum class TListNotification : int32_t { Added = 0, Extracted = 1, Deleted = 2 };

// The change hook: a procedure with the object it belongs to (a method pointer). The
// entry is valid during the call.
using TItemsNotifyProc = void (*)(void* hookObject, TItemEntry* entry, TListNotification kind);
struct TItemsNotifyEvent {
  TItemsNotifyProc code = nullptr;
  void* object = nullptr;
  explicit operator bool() const { return code != nullptr; }
};

class IItems : public sorrel::IInterface {
 public:
  static constexpr sorrel::TGUID IID = sorrel::GUIDFromText("{0D9245BA-BE8E-4BD3-A675-9062D92C523F}");
  // The item at the index; nothing when the index is below 0 or not below the count.
  virtual void Get(int32_t index, sorrel::Ref<sorrel::IInterface>& item) = 0;
  virtual int32_t GetCount() = 0;
  virtual void GetOnNotify(TItemsNotifyEvent& hook) = 0;
  virtual void SetOnNotify(const TItemsNotifyEvent& hook) = 0;
  // Replaces the item at the index, releasing the old one. Put, Delete and Exchange throw
  // std::out_of_range "List index out of bounds (<index>)" for an index outside the list.
  virtual void Put(int32_t index, sorrel::IInterface* item) = 0;
  virtual void Changed() = 0;  // no effect
  virtual void Clear() = 0;    // "deleted" for each entry, last first, then releases them
  virtual void Delete(int32_t index) = 0;
  virtual void Exchange(int32_t index1, int32_t index2) = 0;
  virtual int32_t Add(sorrel::IInterface* item) = 0;  // the new entry's index

 protected:
  ~IItems() = default;
};

// The list of entries behind TItems, owning them: it calls the hook after each change it
// makes. Entries that leave it are handed back to the caller, so they are freed after the
// notification (or when it fails).
class TInternalList {
 public:
  explicit TInternalList(const TItemsNotifyEvent& hook) : hook_(hook) {}
  int32_t Count() const { return static_cast<int32_t>(entries_.size()); }
  TItemEntry* At(int32_t index) const;                // throws std::out_of_range
  int32_t Add(std::unique_ptr<TItemEntry> entry);     // notifies Added
  std::unique_ptr<TItemEntry> Delete(int32_t index);  // removes, notifies Deleted
  std::unique_ptr<TItemEntry> Extract(TItemEntry* entry);  // null when absent; notifies Extracted
  void Exchange(int32_t index1, int32_t index2);
  // Removes every entry and notifies Deleted for each, last first, while all are valid;
  // the entries are freed afterwards.
  void Clear();

 private:
  void Notify(TItemEntry* entry, TListNotification kind);
  void Check(int32_t index) const;
  const TItemsNotifyEvent& hook_;
  std::vector<std::unique_ptr<TItemEntry>> entries_;
};

class TItems : public sorrel::TInterfacedObject<IItems> {
 public:
  TItems();
  ~TItems() override;  // runs Clear

  void Get(int32_t index, sorrel::Ref<sorrel::IInterface>& item) override;
  int32_t GetCount() override;
  void GetOnNotify(TItemsNotifyEvent& hook) override;
  void SetOnNotify(const TItemsNotifyEvent& hook) override;
  void Put(int32_t index, sorrel::IInterface* item) override;
  void Changed() override;
  void Clear() override;
  void Delete(int32_t index) override;
  void Exchange(int32_t index1, int32_t index2) override;
  int32_t Add(sorrel::IInterface* item) override;

 private:
  TItemsNotifyEvent hook_;
  TInternalList list_{hook_};
};

}  // namespace declservice
