#pragma once
// The string-keyed hash table of the service modules: 256 buckets, each a list of
// (key, value) pairs kept sorted by plain byte comparison of the keys (case-sensitive).
// Keys are numbered bucket by bucket (bucket 0 first) and within a bucket in byte order.
// Values are untyped pointers the table neither owns nor frees. No lock: one thread at a
// time. (Not the core library's table of the same name.)
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace baseservice {

class TBaseHashTable {
 public:
  virtual ~TBaseHashTable() = default;

  virtual int32_t GetCount() const = 0;
  // The key at the index of the global order; "" outside 0..count-1.
  virtual std::string GetKey(int32_t index) const = 0;
  // The number of keys at which a table of that many buckets would grow (buckets x 256).
  virtual int32_t GrowthStep(int32_t bucketCount) const = 0;
  // The bucket of the key.
  virtual uint32_t HashOf(std::string_view key) const = 0;
  // A bucket count held within 256 .. 1,048,576.
  virtual int32_t ClampBucketCount(int32_t bucketCount) const = 0;
  virtual void Rehash(int32_t count, int32_t capacity) = 0;
  virtual void SetUnsorted(bool unsorted) = 0;
  virtual bool ContainsKey(std::string_view key) const = 0;
  // The key's position in the global order; negative when absent.
  virtual int32_t IndexOf(std::string_view key) const = 0;
  // Null for an absent key.
  virtual void* GetValue(std::string_view key) const = 0;
  // Sets the value of a present key, adds the pair when the key is absent.
  virtual void SetValue(std::string_view key, void* value) = 0;
  // "Count:%d; Buckets:%d; Max:%d; Min:%d; Spare:%d; Rehash:%d".
  virtual std::string GetStatistics() const = 0;
  // Inserts the pair at its sorted place, also when the key is present already.
  virtual void Add(std::string_view key, void* value) = 0;
  virtual void Clear() = 0;
  // Removes the pair of the key when there is one.
  virtual void Delete(std::string_view key) = 0;
  // Replaces the value of a present key, else adds the pair.
  virtual void AddOrSet(std::string_view key, void* value) = 0;
};

class THashTable : public TBaseHashTable {
 public:
  static constexpr int32_t BucketCount = 256;
  static constexpr int32_t MinBuckets = 256;
  static constexpr int32_t MaxBuckets = 1048576;

  // Each bucket starts with room for that many pairs.
  explicit THashTable(int32_t bucketCapacity = 0);

  int32_t GetCount() const override;
  std::string GetKey(int32_t index) const override;
  // The value at the index of the global order (so also of a repeated key's later pairs);
  // null outside 0..count-1.
  void* GetValueAt(int32_t index) const;
  int32_t GrowthStep(int32_t bucketCount) const override;
  // CRC-8 (polynomial 0x07, initial value 0, no reflection, no final XOR) of every byte of a
  // key shorter than 32 bytes; of a longer key only the bytes at 0, s, 2s, ... (s = length
  // div 32 + 1) that lie before its last byte.
  uint32_t HashOf(std::string_view key) const override;
  int32_t ClampBucketCount(int32_t bucketCount) const override;
  // Does nothing: the table keeps its 256 buckets.
  void Rehash(int32_t count, int32_t capacity) override;
  // Only stored (Unsorted()); the buckets stay sorted.
  void SetUnsorted(bool unsorted) override;
  bool Unsorted() const { return unsorted_; }
  bool ContainsKey(std::string_view key) const override;
  int32_t IndexOf(std::string_view key) const override;
  void* GetValue(std::string_view key) const override;
  void SetValue(std::string_view key, void* value) override;
  std::string GetStatistics() const override;
  void Add(std::string_view key, void* value) override;
  void Clear() override;
  void Delete(std::string_view key) override;
  void AddOrSet(std::string_view key, void* value) override;

 private:
  using TPair = std::pair<std::string, void*>;
  using TBucket = std::vector<TPair>;

  // Position of the first pair of the key in its bucket, or -1.
  static int32_t Find(const TBucket& bucket, std::string_view key);
  void Changed() { cacheValid_ = false; }
  void RebuildCache() const;

  std::vector<TBucket> buckets_;
  bool unsorted_ = false;
  int32_t rehashCount_ = 0;
  // totals_[b] = number of keys in the buckets before b; totals_[256] = count.
  mutable std::vector<int32_t> totals_;
  mutable bool cacheValid_ = false;
};

}  // namespace baseservice
