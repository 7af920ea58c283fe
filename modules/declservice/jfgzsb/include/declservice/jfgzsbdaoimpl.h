#pragma once
// The pending wage-declaration tables' data-access object: the class record of
// TJfgzsbDaoImpl (IJfgzsbDao), placed in the module's registration table, the clock its
// statements take the current month from, and a test hook.
#include <string>

#include "sorrel/intf.h"
#include "win/values.h"

namespace declservice {

extern const sorrel::ServiceClass JfgzsbDaoServiceClass;

// The local date-time whose month ("yyyy-mm") decides which insurance items are current.
// Null puts back the machine's clock (win::Now); tests set a fixed one.
using TJfgzsbClock = win::TDateTime (*)();
void SetJfgzsbClock(TJfgzsbClock clock) noexcept;
std::string JfgzsbCurrentMonth();

// Called by addData after the pending row was written and before its items are (tests use
// it to write from another connection in between). Null: nothing is called.
using TJfgzsbRowHook = void (*)();
void SetJfgzsbRowHook(TJfgzsbRowHook hook) noexcept;

}  // namespace declservice
