#pragma once
// The system parameters: the class records of TSysParamImpl (ISysParamIntf) and
// TSysParamDaoImpl (ISysParamDao), placed in the module's registration table, and the
// locked value bag the service hands out as its global bag.
#include "baseservice/datavo.h"
#include "sorrel/intf.h"

namespace declservice {

extern const sorrel::ServiceClass SysParamServiceClass;
extern const sorrel::ServiceClass SysParamDaoServiceClass;

// A new, empty value bag whose every operation runs under one lock, so the views and the
// workers may use it at once. It has no TMyDataVO and no unlocked store: GetObject and
// GetStore answer null.
sorrel::Ref<baseservice::IDataVO> NewLockedDataVO();

}  // namespace declservice
