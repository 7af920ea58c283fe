#pragma once
// The wage-declaration records' services: the class records of TJfgzsbjlServiceImpl
// (IJfgzsbjlService: the records and the authority's results, service "0005") and
// TJfgzsbjlmxServiceImpl (IJfgzsbjlmxService: the employees of a record, their counts and
// the workbook export), placed in the module's registration table.
#include "sorrel/intf.h"

namespace declservice {

extern const sorrel::ServiceClass JfgzsbjlServiceClass;
extern const sorrel::ServiceClass JfgzsbjlmxServiceClass;

}  // namespace declservice
