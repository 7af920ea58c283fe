#pragma once
// The employee detail: the class records of TEmployeeDetailServiceImpl
// (IEmployeeDetailService) and TEmployeeDetailDaoImpl (IEmployeeDetailDao), placed in the
// module's registration table.
#include "sorrel/intf.h"

namespace declservice {

extern const sorrel::ServiceClass EmployeeDetailServiceClass;
extern const sorrel::ServiceClass EmployeeDetailDaoServiceClass;

}  // namespace declservice
