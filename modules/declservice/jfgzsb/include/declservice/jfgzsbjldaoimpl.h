#pragma once
// The wage-declaration records' data-access objects: the class records of TJfgzsbjlDaoImpl
// (IJfgzsbjlDao) and TJfgzsbjlmxDaoImpl (IJfgzsbjlmxDao), placed in the module's
// registration table.
#include "sorrel/intf.h"

namespace declservice {

extern const sorrel::ServiceClass JfgzsbjlDaoServiceClass;
extern const sorrel::ServiceClass JfgzsbjlmxDaoServiceClass;

}  // namespace declservice
