#pragma once
// One employee's insurance detail: the basic data and, per social-insurance agency and unit
// number, the registration and the insurance items ("职工参保明细", modal).
#include <string>

namespace dunmere {

// Shows the employee's detail modally and frees it.
void ShowYgcbxxMx(const std::string& djxh, const std::string& rydjxh);

}  // namespace dunmere
