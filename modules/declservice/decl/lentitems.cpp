// The detail lists lent to one commit (declservice/declimpl.h).
#include <map>
#include <mutex>

#include "declservice/declimpl.h"

namespace declservice {
namespace {

// Guards both the counter and the map.
std::mutex g_lock;
int64_t g_last = 0;
std::map<int64_t, sorrel::Ref<IItems>>& Lent() {
  // Never deleted, so a TLentItems destroyed during program exit still finds the map.
  static auto* lent = new std::map<int64_t, sorrel::Ref<IItems>>();
  return *lent;
}

void Return(int64_t number) noexcept {
  if (number <= 0) return;
  sorrel::Ref<IItems> released;  // released after the lock
  std::lock_guard<std::mutex> lock(g_lock);
  auto it = Lent().find(number);
  if (it == Lent().end()) return;
  released = std::move(it->second);
  Lent().erase(it);
}

}  // namespace

TLentItems& TLentItems::operator=(TLentItems&& other) noexcept {
  if (this != &other) {
    // The loan held so far ends before the other's number is taken over; zeroing that number keeps
    // its destructor from ending the loan again.
    Return(number_);
    number_ = other.number_;
    other.number_ = 0;
  }
  return *this;
}

TLentItems::~TLentItems() { Return(number_); }

TLentItems LendItems(IItems* list) {
  std::lock_guard<std::mutex> lock(g_lock);
  // Numbers start at 1, since Return ignores 0 and below.
  const int64_t number = ++g_last;
  Lent().emplace(number, sorrel::Ref<IItems>(list));
  return TLentItems(number);
}

bool FindLentItems(int64_t number, sorrel::Ref<IItems>& list) {
  list.Reset();
  std::lock_guard<std::mutex> lock(g_lock);
  auto it = Lent().find(number);
  if (it == Lent().end()) return false;
  // The caller's own reference outlasts the loan.
  list = it->second;
  return true;
}

}  // namespace declservice
