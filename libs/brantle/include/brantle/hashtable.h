#pragma once
// THashTable: text key -> owned object. Keys match exactly (case-sensitive); entries keep
// the order in which their keys were first added. The table owns its objects: Add with a
// key that is already there frees the old object and puts the new one in its place
// (same position), Remove and Clear free what they take out.
#include <cstddef>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace brantle {

template <typename T>
class THashTable {
 public:
  THashTable() = default;
  THashTable(const THashTable&) = delete;
  THashTable& operator=(const THashTable&) = delete;
  THashTable(THashTable&&) noexcept = default;
  THashTable& operator=(THashTable&&) noexcept = default;

  // Stores the object under key and returns it (nullptr when object is empty: then an
  // existing entry is removed, so Find never answers an empty slot).
  T* Add(std::string_view key, std::unique_ptr<T> object) {
    if (!object) {
      Remove(key);
      return nullptr;
    }
    T* raw = object.get();
    auto it = index_.find(std::string(key));
    if (it != index_.end()) {
      it->second->second = std::move(object);  // the old object is freed here
    } else {
      entries_.emplace_back(std::string(key), std::move(object));
      index_.emplace(entries_.back().first, std::prev(entries_.end()));
    }
    return raw;
  }

  T* Find(std::string_view key) const {
    auto it = index_.find(std::string(key));
    return it == index_.end() ? nullptr : it->second->second.get();
  }
  bool Contains(std::string_view key) const { return Find(key) != nullptr; }

  // Frees the object; true when the key was there.
  bool Remove(std::string_view key) {
    auto it = index_.find(std::string(key));
    if (it == index_.end()) return false;
    auto entry = it->second;
    index_.erase(it);
    entries_.erase(entry);
    return true;
  }

  void Clear() {
    index_.clear();
    entries_.clear();
  }

  int Count() const { return static_cast<int>(entries_.size()); }

  // Keys in insertion order.
  std::vector<std::string> keys() const {
    std::vector<std::string> out;
    out.reserve(entries_.size());
    for (const auto& e : entries_) out.push_back(e.first);
    return out;
  }

 private:
  using Entry = std::pair<std::string, std::unique_ptr<T>>;
  std::list<Entry> entries_;
  std::unordered_map<std::string, typename std::list<Entry>::iterator> index_;
};

}  // namespace brantle
