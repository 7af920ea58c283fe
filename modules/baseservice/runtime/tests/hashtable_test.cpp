/*
 * Pins down the table's hash, its ordering, its handling of repeated keys and its statistics. Keys
 * go to buckets by a CRC-8 of sampled bytes, and the global index walks the buckets in turn, so
 * the tests on order and indexes build on the one on hashing. Values are small integers dressed up
 * as pointers and are only compared, never followed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "baseservice/hashtable.h"

namespace {

using baseservice::THashTable;

// Values start at 1 where a test must tell a stored value from the nullptr of an absent key.
void* V(intptr_t n) { return reinterpret_cast<void*>(n); }

TEST(HashTable, HashOfIsCrc8OverTheSampledBytes) {
  THashTable t;
  // "123456789" is the customary check input for CRCs, and 0xF4 is the result for polynomial 0x07
  // with a start value of 0. An empty key leaves the start value.
  EXPECT_EQ(t.HashOf("123456789"), 0xF4u);
  EXPECT_EQ(t.HashOf(""), 0u);
  // A 40-byte key is sampled at 0, 2, 4, ... 38 (step 40 div 32 + 1 = 2): the odd positions
  // and the last byte do not count.
  std::string a(40, 'k'), b(40, 'k');
  b[1] = 'Z';
  b[39] = 'Y';
  EXPECT_EQ(t.HashOf(a), t.HashOf(b));
  // Position 2 is sampled. A CRC-8 notices any change confined to a single byte, so the hashes
  // must differ and no chance collision can upset this check.
  b[2] = 'Z';
  EXPECT_NE(t.HashOf(a), t.HashOf(b));
  // Shorter than 32 bytes: every byte, the last one too.
  std::string c(31, 'k'), d(31, 'k');
  // Here the step is 31 div 32 + 1 = 1, so position 30 is read as well.
  d[30] = 'Z';
  EXPECT_NE(t.HashOf(c), t.HashOf(d));

  a[1] = 'A';
  t.Add(a, V(1));
  t.Add(b, V(2));
  EXPECT_EQ(t.GetValue(a), V(1));
  EXPECT_EQ(t.GetValue(b), V(2));
}

TEST(HashTable, KeysAreCaseSensitiveAndAddKeepsDuplicates) {
  THashTable t;
  t.Add("Key", V(1));
  t.Add("key", V(2));
  EXPECT_EQ(t.GetCount(), 2);
  EXPECT_EQ(t.GetValue("Key"), V(1));
  EXPECT_EQ(t.GetValue("key"), V(2));
  EXPECT_EQ(t.GetValue("KEY"), nullptr);
  EXPECT_FALSE(t.ContainsKey("KEY"));

  t.AddOrSet("x", V(3));
  t.AddOrSet("x", V(4));
  EXPECT_EQ(t.GetCount(), 3);
  EXPECT_EQ(t.GetValue("x"), V(4));
  t.Add("y", V(5));
  t.Add("y", V(6));
  EXPECT_EQ(t.GetCount(), 5);
  t.SetValue("y", V(7));  // a present key: its value changes
  EXPECT_EQ(t.GetCount(), 5);
  t.SetValue("z", V(8));  // an absent one is added
  EXPECT_EQ(t.GetValue("z"), V(8));

  // Six pairs are stored by now: Key, key, x, y twice and z. Delete takes one pair at a time, so
  // five remain and y is still found.
  t.Delete("y");
  EXPECT_EQ(t.GetCount(), 5);
  EXPECT_TRUE(t.ContainsKey("y"));
  t.Delete("y");
  t.Delete("y");  // absent: nothing happens
  EXPECT_FALSE(t.ContainsKey("y"));
  EXPECT_LT(t.IndexOf("y"), 0);
  t.Clear();
  EXPECT_EQ(t.GetCount(), 0);
}

TEST(HashTable, GlobalOrderIsBucketByBucketThenByteOrder) {
  THashTable t;
  std::vector<std::string> keys;
  // With the two keys below this makes 602 distinct keys for 256 buckets, so some buckets must
  // hold several and the order inside a bucket gets tested.
  for (int i = 0; i < 600; ++i) keys.push_back("key" + std::to_string(i * 7919));
  keys.push_back("\xC3\xA9t\xC3\xA9");  // bytes above 0x7F compare as unsigned
  keys.push_back("A");
  for (size_t i = 0; i < keys.size(); ++i) t.Add(keys[i], V(static_cast<intptr_t>(i + 1)));
  ASSERT_EQ(t.GetCount(), static_cast<int32_t>(keys.size()));

  uint32_t lastBucket = 0;
  std::string lastKey;
  for (int32_t i = 0; i < t.GetCount(); ++i) {
    const std::string key = t.GetKey(i);
    const uint32_t bucket = t.HashOf(key);
    ASSERT_GE(bucket, lastBucket) << i;
    if (i > 0 && bucket == lastBucket) {
      // Strictly less, as no key was added twice. std::string also compares bytes as unsigned.
      EXPECT_LT(lastKey, key) << i;
    }
    EXPECT_EQ(t.IndexOf(key), i);
    lastBucket = bucket;
    lastKey = key;
  }
  EXPECT_EQ(t.GetKey(-1), "");
  EXPECT_EQ(t.GetKey(t.GetCount()), "");
  // The running totals follow changes.
  t.Delete(t.GetKey(0));
  EXPECT_EQ(t.GetCount(), static_cast<int32_t>(keys.size()) - 1);
  EXPECT_EQ(t.IndexOf(t.GetKey(0)), 0);
}

TEST(HashTable, StatisticsAndTheInertOperations) {
  THashTable t(4);
  EXPECT_EQ(t.GetStatistics(), "Count:0; Buckets:256; Max:0; Min:0; Spare:256; Rehash:0");
  t.Add("a", nullptr);
  t.Add("a", nullptr);
  // Both pairs share one bucket, so 255 of the 256 are spare and the largest holds 2. Min counts
  // empty buckets and stays 0.
  EXPECT_EQ(t.GetStatistics(), "Count:2; Buckets:256; Max:2; Min:0; Spare:255; Rehash:0");
  // Fill every bucket: Min is then the smallest size.
  THashTable full;
  for (int i = 0; i < 256 * 40 && full.GetStatistics().find("Spare:0;") == std::string::npos; ++i)
    full.Add(std::to_string(i), nullptr);
  const std::string stats = full.GetStatistics();
  EXPECT_NE(stats.find("Spare:0;"), std::string::npos) << stats;
  EXPECT_EQ(stats.find("Min:0;"), std::string::npos) << stats;

  EXPECT_EQ(t.GrowthStep(256), 65536);
  // The count is held between 256 and 1048576: 1 is raised, 5000 passes and 16777216 is cut.
  EXPECT_EQ(t.ClampBucketCount(1), 256);
  EXPECT_EQ(t.ClampBucketCount(5000), 5000);
  EXPECT_EQ(t.ClampBucketCount(1 << 24), 1048576);
  t.Rehash(100000, 100000);
  t.SetUnsorted(true);
  EXPECT_TRUE(t.Unsorted());
  EXPECT_EQ(t.GetStatistics(), "Count:2; Buckets:256; Max:2; Min:0; Spare:255; Rehash:0");
}

}  // namespace

TEST(HashTable, ValueAtFollowsTheGlobalOrderAndReachesRepeatedKeys) {
  THashTable t;
  const char* keys[] = {"b", "a", "b", "zz", "b", "c"};
  for (int i = 0; i < 6; ++i) t.Add(keys[i], V(i + 1));
  ASSERT_EQ(t.GetCount(), 6);
  // "b" is left out because a lookup by key yields a single value, while its three positions hold
  // different ones.
  for (int i = 0; i < t.GetCount(); ++i)
    if (t.GetKey(i) != "b") EXPECT_EQ(t.GetValueAt(i), t.GetValue(t.GetKey(i))) << i;
  // The pairs of "b" stand side by side in the order they were added.
  const int first = t.IndexOf("b");
  ASSERT_GE(first, 0);
  EXPECT_EQ(t.GetValueAt(first), V(1));
  EXPECT_EQ(t.GetValueAt(first + 1), V(3));
  EXPECT_EQ(t.GetValueAt(first + 2), V(5));
  EXPECT_EQ(t.GetValueAt(-1), nullptr);
  EXPECT_EQ(t.GetValueAt(6), nullptr);
}
