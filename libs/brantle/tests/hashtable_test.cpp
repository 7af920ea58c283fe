/*
 * These tests pin down how THashTable owns its objects and orders its keys. Tracked objects share
 * a counter with the test, so each add, replace, remove, clear and move can be checked by how many
 * objects are still alive. The order of keys() is compared as well, because replacing an entry and
 * re-adding a removed one place it differently.
 */
#include "brantle/hashtable.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace brantle {
namespace {

// Counts live instances so that the tests see when the table frees an object.
struct Tracked {
  // The counter is only pointed to, so it must outlive the object; the tests declare live before
  // the table for that reason.
  explicit Tracked(int v, int* live) : value(v), live(live) { ++*live; }
  ~Tracked() { --*live; }
  int value;
  int* live;
};

TEST(THashTable, AddFindRemoveOwnTheObjects) {
  int live = 0;
  {
    THashTable<Tracked> table;
    Tracked* a = table.Add("A01", std::make_unique<Tracked>(1, &live));
    table.Add("B02", std::make_unique<Tracked>(2, &live));
    EXPECT_EQ(live, 2);
    EXPECT_EQ(table.Find("A01"), a);
    EXPECT_EQ(table.Find("a01"), nullptr);  // keys match exactly
    EXPECT_EQ(table.Find("missing"), nullptr);

    EXPECT_TRUE(table.Remove("A01"));
    EXPECT_EQ(live, 1);
    EXPECT_FALSE(table.Remove("A01"));
    EXPECT_EQ(table.Count(), 1);
  }
  EXPECT_EQ(live, 0);  // the table frees what is left
}

TEST(THashTable, AddReplacesAndFreesTheOldObjectKeepingItsPlace) {
  int live = 0;
  THashTable<Tracked> table;
  table.Add("x", std::make_unique<Tracked>(1, &live));
  table.Add("y", std::make_unique<Tracked>(2, &live));
  table.Add("z", std::make_unique<Tracked>(3, &live));
  table.Add("x", std::make_unique<Tracked>(10, &live));
  EXPECT_EQ(live, 3);
  EXPECT_EQ(table.Count(), 3);
  EXPECT_EQ(table.Find("x")->value, 10);
  EXPECT_THAT(table.keys(), ::testing::ElementsAre("x", "y", "z"));

  // Unlike a replacement, a removal gives up the place, so y comes back at the end: x, z, y.
  table.Remove("y");
  table.Add("y", std::make_unique<Tracked>(4, &live));
  EXPECT_THAT(table.keys(), ::testing::ElementsAre("x", "z", "y"));

  table.Add("z", nullptr);  // an empty object removes the entry
  EXPECT_EQ(table.Find("z"), nullptr);
  EXPECT_EQ(live, 2);
  table.Clear();
  EXPECT_EQ(live, 0);
  EXPECT_EQ(table.Count(), 0);
}

TEST(THashTable, MovedTableKeepsItsEntries) {
  int live = 0;
  THashTable<Tracked> a;
  a.Add("k", std::make_unique<Tracked>(5, &live));
  THashTable<Tracked> b = std::move(a);
  ASSERT_NE(b.Find("k"), nullptr);
  EXPECT_EQ(b.Find("k")->value, 5);
  // Still one object: the move hands it over without copying or freeing it.
  EXPECT_EQ(live, 1);
}

}  // namespace
}  // namespace brantle
