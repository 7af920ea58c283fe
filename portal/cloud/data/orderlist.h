#pragma once
// TStrOrderList: the ordered map from a text key to a small value that the cloud backup
// uses for its lookups. Keys are unique and kept in ascending order, compared as byte
// strings (unsigned bytes, case-sensitive, a prefix before the longer key). The nodes are
// held twice in the same order: in an array (lookups are binary searches, Items(i) walks
// by position) and in a chain of Prev/Next links.
//
// Only Clear() calls OnFree; Remove() and the destructor free the nodes without it. Not
// thread-safe: every owner uses its lists on one thread.
#include <cstring>
#include <exception>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvell::cloud {

template <class T>
struct TStrOrderListNode {
  TStrOrderListNode* Prev = nullptr;
  TStrOrderListNode* Next = nullptr;
  std::string Key;
  T Data{};
};

// <0, 0, >0: the byte order of the keys.
inline int CompareOrderKeys(std::string_view a, std::string_view b) {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  const int c = n == 0 ? 0 : std::memcmp(a.data(), b.data(), n);
  if (c != 0) return c;
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

template <class T = void*>
class TStrOrderList {
 public:
  using Node = TStrOrderListNode<T>;

  // The release callback Clear() calls with each node's value (unset by default).
  std::function<void(T&)> OnFree;

  TStrOrderList() = default;
  ~TStrOrderList() {
    for (Node* node : items_) delete node;
  }
  TStrOrderList(const TStrOrderList&) = delete;
  TStrOrderList& operator=(const TStrOrderList&) = delete;

  int Count() const { return static_cast<int>(items_.size()); }
  // The node at a position (0-based, ascending key order); std::out_of_range outside.
  Node* Items(int position) const {
    if (position < 0 || position >= Count()) throw std::out_of_range("TStrOrderList index out of range");
    return items_[static_cast<size_t>(position)];
  }
  Node* First() const { return items_.empty() ? nullptr : items_.front(); }
  Node* Last() const { return items_.empty() ? nullptr : items_.back(); }

  bool Exists(std::string_view key) const {
    Node* node = nullptr;
    return Find(key, node);
  }

  bool Find(std::string_view key, Node*& node) const {
    const Search s = Locate(key);
    node = s.found ? items_[static_cast<size_t>(s.position)] : nullptr;
    return s.found;
  }

  // False, and nothing changed, when the key is present.
  bool Add(std::string_view key, T data) {
    const Search s = Locate(key);
    if (s.found) return false;
    Node* node = new Node;
    node->Key = std::string(key);
    node->Data = std::move(data);
    try {
      items_.insert(items_.begin() + (s.position + 1), node);
    } catch (...) {
      delete node;
      throw;
    }
    if (s.node) {
      node->Prev = s.node;
      node->Next = s.node->Next;
      if (node->Next) node->Next->Prev = node;
      s.node->Next = node;
    } else {
      node->Next = items_.size() > 1 ? items_[1] : nullptr;
      if (node->Next) node->Next->Prev = node;
    }
    return true;
  }

  // False when absent; the node is freed without OnFree.
  bool Remove(std::string_view key) {
    const Search s = Locate(key);
    if (!s.found) return false;
    Node* node = items_[static_cast<size_t>(s.position)];
    if (node->Prev) node->Prev->Next = node->Next;
    if (node->Next) node->Next->Prev = node->Prev;
    items_.erase(items_.begin() + s.position);
    delete node;
    return true;
  }

  // Calls OnFree (when set) for each node from the first, then frees it. The list is empty
  // afterwards even when a callback throws; the first such exception is passed on.
  void Clear() {
    std::vector<Node*> nodes;
    nodes.swap(items_);
    std::exception_ptr failure;
    for (Node* node : nodes) {
      if (OnFree) {
        try {
          OnFree(node->Data);
        } catch (...) {
          if (!failure) failure = std::current_exception();
        }
      }
      delete node;
    }
    if (failure) std::rethrow_exception(failure);
  }

 private:
  struct Search {
    bool found = false;
    int position = -1;     // found: the key's position; else the one after which it belongs
    Node* node = nullptr;  // not found: the node after which it belongs (none: first)
  };

  int KeyAt(int position, std::string_view key) const {
    return CompareOrderKeys(key, items_[static_cast<size_t>(position)]->Key);
  }

  Search Locate(std::string_view key) const {
    int lo = 0;
    int hi = Count() - 1;
    for (;;) {
      if (lo > hi) return {false, -1, nullptr};
      const int atLo = KeyAt(lo, key);
      if (atLo == 0) return {true, lo, nullptr};
      const int atHi = KeyAt(hi, key);
      if (atHi == 0) return {true, hi, nullptr};
      if (atLo < 0) return {false, lo - 1, items_[static_cast<size_t>(lo)]->Prev};
      if (atHi > 0) return {false, hi, items_[static_cast<size_t>(hi)]};
      if (lo >= hi - 1) return {false, lo, items_[static_cast<size_t>(lo)]};
      const int mid = (lo + hi) / 2;
      const int atMid = KeyAt(mid, key);
      if (atMid == 0) return {true, mid, nullptr};
      if (atMid < 0) hi = mid - 1;
      else lo = mid;
    }
  }

  std::vector<Node*> items_;
};

}  // namespace corvell::cloud
