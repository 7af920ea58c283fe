#pragma once
// The staff tables' data-access object: the class record of TEmployeeDaoImpl
// (IEmployeeDao), placed in the module's registration table, and the clock its queries
// take the current month from.
#include <string>

#include "sorrel/intf.h"
#include "win/values.h"

namespace declservice {

extern const sorrel::ServiceClass EmployeeDaoServiceClass;

// The local date-time whose month ("yyyy-mm") decides whether an employee pays this month.
// Null puts back the machine's clock (win::Now); tests set a fixed one.
using TEmployeeClock = win::TDateTime (*)();
void SetEmployeeClock(TEmployeeClock clock) noexcept;
// The month of the clock as "yyyy-mm".
std::string EmployeeCurrentMonth();

}  // namespace declservice
