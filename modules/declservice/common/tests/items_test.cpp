// The item list: references held per entry, index checks, and the change hook.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "declservice/items.h"

namespace {

using declservice::IItems;
using declservice::TItemEntry;
using declservice::TItems;
using declservice::TListNotification;
using sorrel::IInterface;
using sorrel::Ref;

// Checks the item list by storing small probe objects with a known id and reading back ids,
// reference counts and hook calls. The probes are reached through IInterface and queried back to
// IProbe, the way the list hands them out. The log records the hook calls in order, so a test can
// compare the whole sequence at once.
class IProbe : public IInterface {
 public:
  static constexpr sorrel::TGUID IID = sorrel::GUIDFromText("{4D1C0B7E-2A55-4C3B-9F0A-6B1E2D3C4F50}");
  virtual int Id() = 0;
};

class TProbe final : public sorrel::TInterfacedObject<IProbe> {
 public:
  explicit TProbe(int id) : id_(id) {}
  int Id() override { return id_; }

 private:
  int id_;
};

// Release returns the count that is left, so the pair reads it without changing it: one holder
// gives 2 after AddRef and 1 after Release.
int32_t RefCount(IInterface* object) {
  object->AddRef();
  return object->Release();
}

Ref<IItems> NewItems() { return sorrel::MakeRef<TItems>(); }

// The answer is -1 both for an index without an item and for an item that is no IProbe, so probe
// ids should not be negative.
int IdOf(IItems& items, int32_t index) {
  Ref<IInterface> item;
  items.Get(index, item);
  Ref<IProbe> probe = sorrel::QueryAs<IProbe>(item);
  return probe ? probe->Id() : -1;
}

struct TLog {
  std::vector<std::pair<TListNotification, int>> calls;  // kind, the entry's item id
  // The hook is a plain function, so the log travels as the untyped object pointer and is cast
  // back here. The entry must still hold its item when a removal is reported, otherwise the id
  // would read -1.
  static void Hook(void* object, TItemEntry* entry, TListNotification kind) {
    Ref<IProbe> probe = sorrel::QueryAs<IProbe>(entry->item.get());
    static_cast<TLog*>(object)->calls.emplace_back(kind, probe ? probe->Id() : -1);
  }
};

TEST(Items, GetOutsideTheListGivesNothing) {
  Ref<IItems> items = NewItems();
  Ref<IInterface> item;
  items->Get(0, item);
  EXPECT_FALSE(item);
  items->Add(sorrel::MakeRef<TProbe>(1).get());
  // The indexes cover one below the list, the first past its single entry, and one far outside.
  for (int32_t index : {-1, 1, 100}) {
    items->Get(index, item);
    EXPECT_FALSE(item) << index;
  }
  EXPECT_EQ(IdOf(*items, 0), 1);
}

TEST(Items, EntriesHoldReferences) {
  Ref<IProbe> probe = sorrel::MakeRef<TProbe>(7);
  Ref<IItems> items = NewItems();
  EXPECT_EQ(items->Add(probe.get()), 0);
  EXPECT_EQ(items->Add(probe.get()), 1);
  EXPECT_EQ(items->GetCount(), 2);
  // Three holders: the local reference and one for each of the two entries, although both entries
  // name the same object.
  EXPECT_EQ(RefCount(probe.get()), 3);
  items->Delete(0);
  EXPECT_EQ(items->GetCount(), 1);
  EXPECT_EQ(RefCount(probe.get()), 2);

  Ref<IProbe> other = sorrel::MakeRef<TProbe>(8);
  // Put releases the replaced item and takes a reference to the new one, so probe drops from 2 to
  // 1 and other rises from 1 to 2.
  items->Put(0, other.get());
  EXPECT_EQ(RefCount(probe.get()), 1);
  EXPECT_EQ(RefCount(other.get()), 2);
  EXPECT_EQ(IdOf(*items, 0), 8);
  items.Reset();  // the last reference frees the list and releases its items
  EXPECT_EQ(RefCount(other.get()), 1);
}

TEST(Items, ExchangeSwapsEntries) {
  Ref<IItems> items = NewItems();
  for (int id : {1, 2, 3}) items->Add(sorrel::MakeRef<TProbe>(id).get());
  items->Exchange(0, 1);
  EXPECT_EQ(IdOf(*items, 0), 2);
  EXPECT_EQ(IdOf(*items, 1), 1);
  items->Exchange(2, 2);
  EXPECT_EQ(IdOf(*items, 2), 3);
}

TEST(Items, IndexesOutsideTheListThrow) {
  Ref<IItems> items = NewItems();
  Ref<IProbe> probe = sorrel::MakeRef<TProbe>(1);
  items->Add(probe.get());
  // Turns the outcome of a call into text, so a call that fails to throw shows up as "no
  // exception" in the comparison.
  auto message = [](auto&& call) {
    try {
      call();
    } catch (const std::out_of_range& e) {
      return std::string(e.what());
    }
    return std::string("no exception");
  };
  EXPECT_EQ(message([&] { items->Put(1, probe.get()); }), "List index out of bounds (1)");
  EXPECT_EQ(message([&] { items->Put(-1, probe.get()); }), "List index out of bounds (-1)");
  EXPECT_EQ(message([&] { items->Delete(1); }), "List index out of bounds (1)");
  EXPECT_EQ(message([&] { items->Exchange(0, 1); }), "List index out of bounds (1)");
  EXPECT_EQ(message([&] { items->Exchange(-2, 0); }), "List index out of bounds (-2)");
  // The refused calls changed nothing: one entry, and two references held by the local variable
  // and the list.
  EXPECT_EQ(items->GetCount(), 1);
  EXPECT_EQ(RefCount(probe.get()), 2);
}

TEST(Items, HookSeesEveryChange) {
  // The log is declared before the list and so outlives it; the hook holds only a bare pointer to
  // it.
  TLog log;
  Ref<IItems> items = NewItems();
  declservice::TItemsNotifyEvent hook{&TLog::Hook, &log};
  items->SetOnNotify(hook);
  declservice::TItemsNotifyEvent read;
  items->GetOnNotify(read);
  EXPECT_EQ(read.code, hook.code);
  EXPECT_EQ(read.object, &log);

  for (int id : {1, 2, 3}) items->Add(sorrel::MakeRef<TProbe>(id).get());
  items->Delete(1);
  items->Changed();
  items->Add(sorrel::MakeRef<TProbe>(4).get());
  // Clear reports from the end: after 2 was deleted and 4 added, the entries 1, 3, 4 are reported
  // as 4, 3, 1. Changed adds no call to the log.
  items->Clear();
  EXPECT_EQ(items->GetCount(), 0);
  using K = TListNotification;
  const std::vector<std::pair<K, int>> expected = {
      {K::Added, 1}, {K::Added, 2}, {K::Added, 3}, {K::Deleted, 2},
      {K::Added, 4}, {K::Deleted, 4}, {K::Deleted, 3}, {K::Deleted, 1},
  };
  EXPECT_EQ(log.calls, expected);
  // The numeric values are pinned as well, so reordering the enumeration fails here.
  EXPECT_EQ(static_cast<int>(K::Added), 0);
  EXPECT_EQ(static_cast<int>(K::Extracted), 1);
  EXPECT_EQ(static_cast<int>(K::Deleted), 2);
}

TEST(Items, InternalListExtractsWithoutFreeing) {
  TLog log;
  declservice::TItemsNotifyEvent hook{&TLog::Hook, &log};
  declservice::TInternalList list(hook);
  auto entry = std::make_unique<TItemEntry>();
  entry->item = Ref<IInterface>(sorrel::MakeRef<TProbe>(5).get());
  TItemEntry* raw = entry.get();
  list.Add(std::move(entry));
  std::unique_ptr<TItemEntry> extracted = list.Extract(raw);
  ASSERT_EQ(extracted.get(), raw);
  EXPECT_EQ(list.Count(), 0);
  // The raw pointer is still valid because extracted owns the entry; the list no longer knows it
  // and answers null.
  EXPECT_EQ(list.Extract(raw), nullptr);
  EXPECT_EQ(log.calls.back(), std::make_pair(TListNotification::Extracted, 5));
}

}  // namespace
