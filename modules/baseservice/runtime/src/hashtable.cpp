/*
 * Maps text keys to raw pointers through buckets chosen by an 8-bit checksum, each bucket kept
 * sorted by key for binary search. A pair also has a position, counted through the buckets in
 * order, so positions follow the hash and not the order of adding. Running totals of the bucket
 * sizes turn positions into buckets and back; they are rebuilt on demand. Adding, deleting and
 * clearing call Changed, because they move positions.
 */
#include "baseservice/hashtable.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace baseservice {
namespace {

// Each entry is the checksum of a single byte, worked out bit by bit with polynomial 0x07. For 1,
// seven shifts give 0x80 and the eighth drops the top bit and leaves 0x07.
constexpr std::array<uint8_t, 256> MakeCrc8Table() {
  std::array<uint8_t, 256> table{};
  for (int i = 0; i < 256; ++i) {
    uint8_t crc = static_cast<uint8_t>(i);
    for (int bit = 0; bit < 8; ++bit) crc = static_cast<uint8_t>((crc & 0x80) ? (crc << 1) ^ 0x07 : crc << 1);
    table[i] = crc;
  }
  return table;
}
constexpr std::array<uint8_t, 256> kCrc8 = MakeCrc8Table();

// Buckets left when the halving search switches to scanning.
constexpr int32_t kScanBuckets = 4;

bool KeyLess(const std::pair<std::string, void*>& pair, std::string_view key) {
  return std::string_view(pair.first) < key;
}

}  // namespace

// The capacity is reserved in every bucket, so it is not a total for the table.
THashTable::THashTable(int32_t bucketCapacity) : buckets_(BucketCount) {
  if (bucketCapacity > 0)
    for (TBucket& b : buckets_) b.reserve(static_cast<size_t>(bucketCapacity));
}

// Needs the bucket sorted by key. Among equal keys it returns the first.
int32_t THashTable::Find(const TBucket& bucket, std::string_view key) {
  auto it = std::lower_bound(bucket.begin(), bucket.end(), key, KeyLess);
  if (it == bucket.end() || it->first != key) return -1;
  return static_cast<int32_t>(it - bucket.begin());
}

// The total at b counts the pairs before bucket b: sizes 2, 0, 3 give 0, 2, 2, 5. Const methods
// may write this cache, so even concurrent readers need a lock of their own.
void THashTable::RebuildCache() const {
  if (cacheValid_) return;
  totals_.assign(buckets_.size() + 1, 0);
  for (size_t b = 0; b < buckets_.size(); ++b)
    totals_[b + 1] = totals_[b] + static_cast<int32_t>(buckets_[b].size());
  cacheValid_ = true;
}

int32_t THashTable::GetCount() const {
  RebuildCache();
  return totals_.back();
}

std::string THashTable::GetKey(int32_t index) const {
  RebuildCache();
  if (index < 0 || index >= totals_.back()) return {};
  // Halve the bucket range [low, high) that holds the index, then scan what is left.
  int32_t low = 0;
  int32_t high = static_cast<int32_t>(buckets_.size());
  // Throughout, the total at low is at most index and the total at high is above it, so the pair
  // stays within the range.
  while (high - low > kScanBuckets) {
    const int32_t mid = low + (high - low) / 2;
    if (totals_[mid] <= index)
      low = mid;
    else
      high = mid;
  }
  for (int32_t b = low; b < high; ++b) {
    // An empty bucket has equal totals on both sides and cannot pass this test.
    if (index < totals_[b + 1]) return buckets_[b][index - totals_[b]].first;
  }
  return {};
}

void* THashTable::GetValueAt(int32_t index) const {
  RebuildCache();
  if (index < 0 || index >= totals_.back()) return nullptr;
  // Finds the first total above index and steps back one. With totals 0, 2, 2, 5 and index 2 this
  // lands on bucket 2, past the empty bucket 1.
  const auto bucket = std::upper_bound(totals_.begin(), totals_.end() - 1, index) - totals_.begin() - 1;
  return buckets_[bucket][index - totals_[bucket]].second;
}

int32_t THashTable::GrowthStep(int32_t bucketCount) const { return bucketCount * 256; }

// The result, 0 to 255, indexes the buckets directly, so there must be at least 256 of them. Keys
// of 32 bytes or more are sampled: 100 bytes give a step of 4 and 25 bytes read. Keys that differ
// elsewhere share a bucket, and Find tells them apart by the full key.
uint32_t THashTable::HashOf(std::string_view key) const {
  uint8_t crc = 0;
  const size_t n = key.size();
  if (n < 32) {
    for (unsigned char c : key) crc = kCrc8[crc ^ c];
  } else {
    const size_t step = n / 32 + 1;
    for (size_t i = 0; i < n - 1; i += step) crc = kCrc8[crc ^ static_cast<unsigned char>(key[i])];
  }
  return crc;
}

int32_t THashTable::ClampBucketCount(int32_t bucketCount) const {
  return std::clamp(bucketCount, MinBuckets, MaxBuckets);
}

void THashTable::Rehash(int32_t, int32_t) {}

void THashTable::SetUnsorted(bool unsorted) { unsorted_ = unsorted; }

bool THashTable::ContainsKey(std::string_view key) const { return Find(buckets_[HashOf(key)], key) >= 0; }

int32_t THashTable::IndexOf(std::string_view key) const {
  const uint32_t b = HashOf(key);
  const int32_t at = Find(buckets_[b], key);
  if (at < 0) return -1;
  RebuildCache();
  return totals_[b] + at;
}

void* THashTable::GetValue(std::string_view key) const {
  const TBucket& bucket = buckets_[HashOf(key)];
  const int32_t at = Find(bucket, key);
  return at < 0 ? nullptr : bucket[at].second;
}

void THashTable::SetValue(std::string_view key, void* value) { AddOrSet(key, value); }

std::string THashTable::GetStatistics() const {
  int32_t count = 0, max = 0, spare = 0;
  int32_t minFilled = -1;
  for (const TBucket& b : buckets_) {
    const int32_t size = static_cast<int32_t>(b.size());
    count += size;
    max = std::max(max, size);
    if (size == 0)
      ++spare;
    else if (minFilled < 0 || size < minFilled)
      minFilled = size;
  }
  // One empty bucket makes the minimum 0; minFilled stays -1 when the table holds nothing.
  const int32_t min = (spare > 0 || minFilled < 0) ? 0 : minFilled;
  char text[160];
  std::snprintf(text, sizeof text, "Count:%d; Buckets:%d; Max:%d; Min:%d; Spare:%d; Rehash:%d", count,
                static_cast<int>(buckets_.size()), max, min, spare, rehashCount_);
  return text;
}

// Duplicates are allowed. Lookups see the one added first, and deleting it uncovers the next.
void THashTable::Add(std::string_view key, void* value) {
  TBucket& bucket = buckets_[HashOf(key)];
  // After any equal keys: the bucket stays sorted.
  auto it = std::upper_bound(bucket.begin(), bucket.end(), key,
                             [](std::string_view k, const TPair& pair) { return k < std::string_view(pair.first); });
  bucket.emplace(it, std::string(key), value);
  Changed();
}

// The stored pointers are dropped without freeing what they point to; that stays with the caller.
void THashTable::Clear() {
  for (TBucket& b : buckets_) b.clear();
  Changed();
}

void THashTable::Delete(std::string_view key) {
  TBucket& bucket = buckets_[HashOf(key)];
  const int32_t at = Find(bucket, key);
  if (at < 0) return;
  bucket.erase(bucket.begin() + at);
  Changed();
}

void THashTable::AddOrSet(std::string_view key, void* value) {
  TBucket& bucket = buckets_[HashOf(key)];
  const int32_t at = Find(bucket, key);
  if (at >= 0) {
    // Overwriting moves no pair, so the cached totals remain right and Changed is not needed.
    bucket[at].second = value;
    return;
  }
  Add(key, value);
}

}  // namespace baseservice
