#pragma once
// The employee insurance data service: the class record of TEmployeeServiceImpl
// (IEmployeeService) for the module's registration table, and what the service and the
// background tasks that finish its downloads share.
#include <string_view>

#include "sorrel/intf.h"

namespace declservice {

extern const sorrel::ServiceClass EmployeeServiceClass;

// Whether the employer has rows in the staff table (sb_ryxxb) or in the contribution-base
// table (sb_rycbxmjfjsb). A downloaded page is stored as a first load (inserted without
// matching) only while the table it fills holds nothing of the employer. A query that
// cannot run counts as rows present, so nothing is inserted twice.
bool HasStaffRows(std::string_view djxh);
bool HasBaseRows(std::string_view djxh);

// Posts WM_STAFF_DATA_UPDATED (both parameters 0) to the window whose handle the global
// bag of the system parameters keeps under the key (a 64-bit integer; 0 or none: nothing).
void NotifyBagWindow(std::string_view key);

}  // namespace declservice
