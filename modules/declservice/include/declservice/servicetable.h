#pragma once
// The registration table of a service module: rows of (interface identifier, class
// record) grouped into units, one register and one unregister procedure per unit, handed
// to the runtime while the module loads. ServicesInit_50F165E61988 then runs the register
// procedures in table order (a unit's rows in their order), ServicesFinal_50F165E61988 the
// unregister procedures last unit first; a unit that fails does not stop the others.
//
//   constexpr declservice::TServiceRow kRows[] = {{iid::IDictMgr, &DictMgrClass}, ...};
//   constexpr size_t kUnitSizes[] = {1, ...};
//   const bool g_installed = declservice::TServiceTable<kRows, kUnitSizes>::Install();
//
// A row whose class is not in the module yet holds a null class and is passed over, so
// the table keeps every row in its place.
#include <cstddef>
#include <iterator>
#include <utility>

#include "baseservice/runtime.h"
#include "sorrel/intf.h"

namespace declservice {

struct TServiceRow {
  sorrel::TGUID iid;
  const sorrel::ServiceClass* serviceClass;
};

template <const auto& Rows, const auto& UnitSizes>
class TServiceTable {
  static constexpr size_t kUnits = std::size(UnitSizes);

  static constexpr size_t Start(size_t unit) {
    size_t start = 0;
    for (size_t u = 0; u < unit; ++u) start += UnitSizes[u];
    return start;
  }
  static_assert(Start(kUnits) == std::size(Rows), "the units must cover every row once");

  template <size_t U>
  static void RegisterUnit() {
    for (size_t i = Start(U); i < Start(U) + UnitSizes[U]; ++i)
      if (Rows[i].serviceClass) baseservice::RegisterServiceClass(Rows[i].iid, Rows[i].serviceClass);
  }
  template <size_t U>
  static void UnregisterUnit() {
    for (size_t i = Start(U); i < Start(U) + UnitSizes[U]; ++i)
      if (Rows[i].serviceClass) baseservice::UnregisterServiceClass(Rows[i].iid);
  }
  template <size_t... U>
  static void AddUnits(std::index_sequence<U...>) {
    ((baseservice::AddServiceInitProc(&RegisterUnit<U>), baseservice::AddServiceFinalProc(&UnregisterUnit<U>)),
     ...);
  }

 public:
  // Hands the units' procedures to the runtime; call once, while the module loads.
  static bool Install() {
    AddUnits(std::make_index_sequence<kUnits>{});
    return true;
  }
};

}  // namespace declservice
