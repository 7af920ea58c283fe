#pragma once
// The employer's insurance registrations: the class records of TCompanyService
// (ICompanyService), TDwcbxxServiceImpl (IDwcbxxService) and TDwcbxxDaoImpl (IDwcbxxDao),
// placed in the module's registration table.
#include <string>
#include <string_view>
#include <vector>

#include "sorrel/intf.h"

namespace declservice {

extern const sorrel::ServiceClass CompanyServiceClass;
extern const sorrel::ServiceClass DwcbxxServiceClass;
extern const sorrel::ServiceClass DwcbxxDaoServiceClass;

// Whether the code matches an entry of a rule list of government and public institutions:
// "low..high" a range compared as text without regard to ASCII case, any other entry equal
// without regard to case.
bool MatchesCodeList(std::string_view code, const std::vector<std::string>& entries);

}  // namespace declservice
