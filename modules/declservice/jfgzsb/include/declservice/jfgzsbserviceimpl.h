#pragma once
// The contribution-wage declaration service: the class record of TJfgzsbServiceImpl
// (IJfgzsbService), placed in the module's registration table.
#include "sorrel/intf.h"

namespace declservice {

extern const sorrel::ServiceClass JfgzsbServiceClass;

}  // namespace declservice
