#pragma once
// The data-access objects of the daily declaration tables: the class records placed in
// the module's registration table (one procedure registers TRcsbRyxxDAO, TRcsbmxDAO,
// TRcsbDAO and TJssbDAO in this order) and the table of detail lists lent for one commit.
//
// A commit record names its list of details (IItems of IRcsbMx) in "mxlb" by the number
// LendItems gave; the number is valid while the guard lives:
//
//   declservice::TLentItems lent = declservice::LendItems(lines);
//   record["mxlb"] = lent.Number();
//   rcsbDAO->CommitData(text);
#include <cstdint>

#include "declservice/items.h"
#include "sorrel/intf.h"

namespace declservice {

extern const sorrel::ServiceClass RcsbRyxxDAOServiceClass;
extern const sorrel::ServiceClass RcsbmxDAOServiceClass;
extern const sorrel::ServiceClass RcsbDAOServiceClass;
extern const sorrel::ServiceClass JssbDAOServiceClass;
// The calculated declaration service (TJssbImpl), a unit of its own.
extern const sorrel::ServiceClass JssbServiceClass;

// The lending of one list: returns the number when it goes out of scope.
class TLentItems {
 public:
  TLentItems() = default;
  TLentItems(TLentItems&& other) noexcept : number_(other.number_) { other.number_ = 0; }
  TLentItems& operator=(TLentItems&& other) noexcept;
  TLentItems(const TLentItems&) = delete;
  TLentItems& operator=(const TLentItems&) = delete;
  ~TLentItems();
  int64_t Number() const { return number_; }

 private:
  friend TLentItems LendItems(IItems* list);
  explicit TLentItems(int64_t number) : number_(number) {}
  int64_t number_ = 0;
};

// Lends the list (the table holds a reference until the guard ends) under a number never
// given before (from 1 on). A null list is lent as well; it reads as an empty list.
TLentItems LendItems(IItems* list);
// The lent list of the number: false when the number is not lent now.
bool FindLentItems(int64_t number, sorrel::Ref<IItems>& list);

}  // namespace declservice
