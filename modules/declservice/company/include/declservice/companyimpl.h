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

// The feedback of service "0001" (UTF-8 XML): the root's code and message, whether it has a
// dwDjxxList, and the registration records it gives as a JSON array text (one record per
// agency registration, repeating its tax office's members, with the items in "cbxzlb";
// members are taken by position, a missing one reads ""). Throws std::exception when the
// text is not such a document.
struct TCbxxFeedback {
  std::string code;
  std::string message;
  bool hasList = false;
  std::string records;
};
TCbxxFeedback ReadCbxxFeedback(std::string_view xml);

// Whether the code matches an entry of a rule list of government and public institutions:
// "low..high" a range compared as text without regard to ASCII case, any other entry equal
// without regard to case.
bool MatchesCodeList(std::string_view code, const std::vector<std::string>& entries);

}  // namespace declservice
