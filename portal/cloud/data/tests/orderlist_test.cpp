// The sorted string index: order, uniqueness, the chain beside the array, OnFree.
#include "data/orderlist.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace corvell::cloud {
namespace {

using List = TStrOrderList<int>;

// Goes through the array by position and ignores the Prev and Next links, which
// ExpectChainMatchesArray checks separately.
std::vector<std::string> KeysByPosition(const List& list) {
  std::vector<std::string> keys;
  for (int i = 0; i < list.Count(); ++i) keys.push_back(list.Items(i)->Key);
  return keys;
}

// The chain from the first node forwards and from the last backwards gives the same nodes
// as the array, in the same order.
void ExpectChainMatchesArray(const List& list) {
  const List::Node* node = list.First();
  for (int i = 0; i < list.Count(); ++i) {
    // Stops at the first mismatch. If the chain is shorter than the array, node is null here and
    // the function returns before node->Prev would read through it.
    ASSERT_EQ(node, list.Items(i)) << "position " << i;
    EXPECT_EQ(node->Prev, i == 0 ? nullptr : list.Items(i - 1));
    node = node->Next;
  }
  // The chain must end where the array does; a node still linked here would be missing from the
  // array.
  EXPECT_EQ(node, nullptr);
  if (list.Count() > 0) {
    EXPECT_EQ(list.Last()->Next, nullptr);
  }
}

TEST(StrOrderList, KeepsKeysInOrderWithTheChain) {
  List list;
  // The order b, a, c makes the list insert into an empty list, then before its first node, then
  // after its last.
  EXPECT_TRUE(list.Add("b", 2));
  EXPECT_TRUE(list.Add("a", 1));
  EXPECT_TRUE(list.Add("c", 3));
  EXPECT_EQ(KeysByPosition(list), (std::vector<std::string>{"a", "b", "c"}));
  ExpectChainMatchesArray(list);
  EXPECT_EQ(list.Items(0)->Next->Key, "b");
  EXPECT_EQ(list.Items(0)->Next->Next->Key, "c");
  EXPECT_THROW(list.Items(3), std::out_of_range);
  EXPECT_THROW(list.Items(-1), std::out_of_range);
}

TEST(StrOrderList, SecondAddOfAKeyIsRefusedAndKeepsTheFirstValue) {
  List list;
  EXPECT_TRUE(list.Add("k", 1));
  EXPECT_FALSE(list.Add("k", 2));
  EXPECT_EQ(list.Count(), 1);
  List::Node* node = nullptr;
  ASSERT_TRUE(list.Find("k", node));
  EXPECT_EQ(node->Data, 1);
}

TEST(StrOrderList, FindAndRemoveOnMissingKeys) {
  List list;
  // Starts with a pointer that isn't null, so the check below proves that a failed Find resets it.
  // The pointer is never followed.
  List::Node* node = reinterpret_cast<List::Node*>(1);
  EXPECT_FALSE(list.Find("x", node));
  EXPECT_EQ(node, nullptr);
  EXPECT_FALSE(list.Exists(""));
  EXPECT_FALSE(list.Remove("x"));
  list.Add("m", 1);
  // "a" sorts before the only key and "z" after it, so the search misses at both ends.
  EXPECT_FALSE(list.Exists("a"));
  EXPECT_FALSE(list.Exists("z"));
  EXPECT_TRUE(list.Exists("m"));
}

// Unsigned bytes, case-sensitive, a prefix first.
TEST(StrOrderList, ComparesKeysAsUnsignedBytes) {
  List list;
  // As a signed char, 0xE4 is negative and would sort before the letters; as an unsigned byte it
  // comes last, after 0x7F.
  const std::string chinese = "\xE4\xB8\xAD";  // a key starting with byte 0xE4
  for (const std::string& key : {chinese, std::string("z"), std::string("a"), std::string("A"),
                                 std::string("ab"), std::string(""), std::string("\x7F")})
    ASSERT_TRUE(list.Add(key, 0));
  EXPECT_EQ(KeysByPosition(list),
            (std::vector<std::string>{"", "A", "a", "ab", "z", "\x7F", chinese}));
  ExpectChainMatchesArray(list);
}

TEST(StrOrderList, RemoveUnlinksWithoutOnFree) {
  List list;
  int freed = 0;
  list.OnFree = [&](int&) { ++freed; };
  for (const char* key : {"a", "b", "c", "d"}) list.Add(key, 0);
  // Takes out the first node, then a middle one (c between b and d), then the last, so each way of
  // relinking the neighbours is used.
  EXPECT_TRUE(list.Remove("a"));
  EXPECT_TRUE(list.Remove("c"));
  EXPECT_TRUE(list.Remove("d"));
  EXPECT_EQ(KeysByPosition(list), (std::vector<std::string>{"b"}));
  ExpectChainMatchesArray(list);
  EXPECT_EQ(freed, 0);
  // A removed key can be added again, here in front of the remaining b.
  EXPECT_TRUE(list.Add("a", 0));
  ExpectChainMatchesArray(list);
}

TEST(StrOrderList, ClearCallsOnFreeOncePerNodeInKeyOrder) {
  // Declared outside the inner block so that it can still be checked after the list is destroyed.
  std::vector<int> freed;
  {
    List list;
    list.OnFree = [&](int& v) { freed.push_back(v); };
    list.Add("c", 3);
    list.Add("a", 1);
    list.Add("b", 2);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.First(), nullptr);
    EXPECT_EQ(freed, (std::vector<int>{1, 2, 3}));
    list.Add("x", 9);  // the destructor frees it without OnFree
  }
  EXPECT_EQ(freed, (std::vector<int>{1, 2, 3}));
}

TEST(StrOrderList, ClearEmptiesTheListWhenOnFreeThrows) {
  List list;
  int calls = 0;
  list.OnFree = [&](int& v) {
    ++calls;
    // Only the first node's call throws. Two calls in all show that Clear goes on to b before the
    // exception reaches the caller, and the list still ends up empty.
    if (v == 1) throw std::runtime_error("bad");
  };
  list.Add("a", 1);
  list.Add("b", 2);
  EXPECT_THROW(list.Clear(), std::runtime_error);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(list.Count(), 0);
}

TEST(StrOrderList, ManyRandomAddsAndRemovesKeepSortedOrderAndLinks) {
  // The fixed seed makes a failing run repeatable with the same standard library.
  std::mt19937 rng(20240501);
  std::uniform_int_distribution<int> length(0, 6);
  std::uniform_int_distribution<int> byte(0, 255);
  List list;
  std::set<std::string> expected;  // std::string's order is the unsigned byte order
  // Counts distinct keys, so the loop runs more than 20000 times. Only one key has length 0 and
  // 256 have length 1, so repeats are certain to occur, and Add must refuse exactly those that the
  // set refuses.
  while (expected.size() < 20000) {
    std::string key(static_cast<size_t>(length(rng)), '\0');
    for (char& c : key) c = static_cast<char>(byte(rng));
    EXPECT_EQ(list.Add(key, static_cast<int>(expected.size())), expected.insert(key).second);
  }
  std::vector<std::string> keys(expected.begin(), expected.end());
  // Shuffled so that the removals hit random positions and don't just eat the list from its front.
  std::shuffle(keys.begin(), keys.end(), rng);
  for (size_t i = 0; i < 5000; ++i) {
    ASSERT_TRUE(list.Remove(keys[i]));
    expected.erase(keys[i]);
  }
  std::vector<std::string> sorted(expected.begin(), expected.end());
  std::sort(sorted.begin(), sorted.end());
  ASSERT_EQ(KeysByPosition(list), sorted);
  ExpectChainMatchesArray(list);
  for (size_t i = 0; i < 5000; ++i) EXPECT_FALSE(list.Exists(keys[i]));
  // Takes every 97th of the remaining keys, a sample that is enough because the comparison above
  // has already covered all of them by position.
  for (size_t i = 5000; i < keys.size(); i += 97) EXPECT_TRUE(list.Exists(keys[i]));
}

}  // namespace
}  // namespace corvell::cloud
