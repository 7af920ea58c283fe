// The item list (declservice/items.h).
#include "declservice/items.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace declservice {

// ---- TInternalList ----
void TInternalList::Check(int32_t index) const {
  // Valid indexes run from 0 to Count() - 1, so an empty list refuses 0 as well.
  if (index < 0 || index >= Count())
    throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
}

void TInternalList::Notify(TItemEntry* entry, TListNotification kind) {
  // hook_ refers to the owner's field, so a hook set later applies from the next change. Without a
  // code pointer the change stays silent.
  if (hook_) hook_.code(hook_.object, entry, kind);
}

TItemEntry* TInternalList::At(int32_t index) const {
  Check(index);
  return entries_[static_cast<size_t>(index)].get();
}

int32_t TInternalList::Add(std::unique_ptr<TItemEntry> entry) {
  // The raw pointer is taken before the move, which leaves entry null.
  TItemEntry* added = entry.get();
  entries_.push_back(std::move(entry));
  // The index is fixed before the hook runs, so a hook that alters the list does not change the
  // result. If the hook throws, the entry stays in the list.
  const int32_t index = Count() - 1;
  Notify(added, TListNotification::Added);
  return index;
}

std::unique_ptr<TItemEntry> TInternalList::Delete(int32_t index) {
  Check(index);
  // The entry leaves the list before the hook is called, while this local keeps it alive. Deleting
  // index 1 of A, B, C shows the hook a list of A, C and the entry B.
  std::unique_ptr<TItemEntry> entry = std::move(entries_[static_cast<size_t>(index)]);
  entries_.erase(entries_.begin() + index);
  Notify(entry.get(), TListNotification::Deleted);
  return entry;
}

std::unique_ptr<TItemEntry> TInternalList::Extract(TItemEntry* entry) {
  auto it = std::find_if(entries_.begin(), entries_.end(), [&](const auto& e) { return e.get() == entry; });
  if (it == entries_.end()) return nullptr;
  std::unique_ptr<TItemEntry> extracted = std::move(*it);
  entries_.erase(it);
  Notify(extracted.get(), TListNotification::Extracted);
  return extracted;
}

void TInternalList::Exchange(int32_t index1, int32_t index2) {
  Check(index1);
  // Both indexes are checked before the swap, so a bad second one leaves the order untouched. No
  // notification is sent.
  Check(index2);
  std::swap(entries_[static_cast<size_t>(index1)], entries_[static_cast<size_t>(index2)]);
}

void TInternalList::Clear() {
  std::vector<std::unique_ptr<TItemEntry>> removed;
  // Swapping first means the hook sees an empty list, and entries it adds go to the fresh vector
  // and survive. If it throws, the rest go unnotified but are still freed.
  removed.swap(entries_);
  for (auto it = removed.rbegin(); it != removed.rend(); ++it) Notify(it->get(), TListNotification::Deleted);
}

// ---- TItems ----
TItems::TItems() = default;

TItems::~TItems() {
  try {
    Clear();
  } catch (...) {
    // A hook that fails while the list goes cannot stop it.
  }
}

void TItems::Get(int32_t index, sorrel::Ref<sorrel::IInterface>& item) {
  // Resetting first keeps a refused index from leaving the caller's previous reference in place.
  item.Reset();
  if (index < 0 || index >= list_.Count()) return;
  item = list_.At(index)->item;
}

int32_t TItems::GetCount() { return list_.Count(); }

void TItems::GetOnNotify(TItemsNotifyEvent& hook) { hook = hook_; }

void TItems::SetOnNotify(const TItemsNotifyEvent& hook) { hook_ = hook; }

void TItems::Put(int32_t index, sorrel::IInterface* item) {
  // Only the reference inside the entry changes, so the hook is not called.
  list_.At(index)->item = sorrel::Ref<sorrel::IInterface>(item);
}

void TItems::Changed() {}

void TItems::Clear() { list_.Clear(); }

// The returned owner is dropped here, which frees the entry after its notification.
void TItems::Delete(int32_t index) { list_.Delete(index); }

void TItems::Exchange(int32_t index1, int32_t index2) { list_.Exchange(index1, index2); }

int32_t TItems::Add(sorrel::IInterface* item) {
  auto entry = std::make_unique<TItemEntry>();
  entry->item = sorrel::Ref<sorrel::IInterface>(item);
  return list_.Add(std::move(entry));
}

}  // namespace declservice
