// The declaration service module's entry: the registration table of its service classes.
// ServicesInit_50F165E61988 runs its units in this order and ServicesFinal_50F165E61988
// undoes them last unit first. The rows stand here, in one table, because the module's
// units have no reliable order of static initialisation. A row's class is null until its
// service is built; the service then puts its class record in its row.
#include <cstddef>

#include "baseservice/runtime.h"
#include "declservice/bgtaskimpl.h"
#include "declservice/companyimpl.h"
#include "declservice/declimpl.h"
#include "declservice/dictmgrimpl.h"
#include "declservice/employeedaoimpl.h"
#include "declservice/employeedetailimpl.h"
#include "declservice/employeeserviceimpl.h"
#include "declservice/hdsbmgr.h"
#include "declservice/iids.h"
#include "declservice/jfgzsbdaoimpl.h"
#include "declservice/jfgzsbjldaoimpl.h"
#include "declservice/jfgzsbjlserviceimpl.h"
#include "declservice/jfgzsbserviceimpl.h"
#include "declservice/paymentdaoimpl.h"
#include "declservice/paymentmgrimpl.h"
#include "declservice/servicetable.h"
#include "declservice/sysparamimpl.h"

namespace {

using declservice::TServiceRow;
namespace iid = declservice::iid;

constexpr TServiceRow kRows[] = {
    {iid::IEmployeeService, &declservice::EmployeeServiceClass},  // TEmployeeServiceImpl
    {iid::IEmployeeDao, &declservice::EmployeeDaoServiceClass},  // TEmployeeDaoImpl
    {iid::IEmployeeDetailService, &declservice::EmployeeDetailServiceClass},  // TEmployeeDetailServiceImpl
    {iid::IEmployeeDetailDao, &declservice::EmployeeDetailDaoServiceClass},   // TEmployeeDetailDaoImpl
    {iid::ICompanyService, &declservice::CompanyServiceClass},  // TCompanyService
    {iid::IDwcbxxService, &declservice::DwcbxxServiceClass},    // TDwcbxxServiceImpl
    {iid::IDwcbxxDao, &declservice::DwcbxxDaoServiceClass},     // TDwcbxxDaoImpl
    {iid::ISysParamIntf, &declservice::SysParamServiceClass},   // TSysParamImpl
    {iid::ISysParamDao, &declservice::SysParamDaoServiceClass},  // TSysParamDaoImpl
    {iid::IDictMgr, &declservice::DictMgrServiceClass},  // TDictMgr
    {iid::IBgTaskService, &declservice::BgTaskServiceClass},  // TBgTaskServiceImpl
    {iid::IHdsbMgr, &declservice::HdsbMgrServiceClass},  // THdsbMgr
    // The declaration data-access unit: one procedure for its four classes.
    {iid::IRcsbRyxxDAO, &declservice::RcsbRyxxDAOServiceClass},  // TRcsbRyxxDAO
    {iid::IRcsbmxDAO, &declservice::RcsbmxDAOServiceClass},      // TRcsbmxDAO
    {iid::IRcsbDAO, &declservice::RcsbDAOServiceClass},          // TRcsbDAO
    {iid::IJssbDAO, &declservice::JssbDAOServiceClass},          // TJssbDAO
    {iid::IJssbIntf, &declservice::JssbServiceClass},  // TJssbImpl
    {iid::IPaymentMgr, &declservice::PaymentMgrServiceClass},  // TPaymentMgr
    {iid::IPaymentDAO, &declservice::PaymentDAOServiceClass},  // TPaymentDAO
    {iid::IJfgzsbService, &declservice::JfgzsbServiceClass},  // TJfgzsbServiceImpl
    {iid::IJfgzsbDao, &declservice::JfgzsbDaoServiceClass},  // TJfgzsbDaoImpl
    {iid::IJfgzsbjlService, &declservice::JfgzsbjlServiceClass},  // TJfgzsbjlServiceImpl
    {iid::IJfgzsbjlDao, &declservice::JfgzsbjlDaoServiceClass},  // TJfgzsbjlDaoImpl
    {iid::IJfgzsbjlmxService, &declservice::JfgzsbjlmxServiceClass},  // TJfgzsbjlmxServiceImpl
    {iid::IJfgzsbjlmxDao, &declservice::JfgzsbjlmxDaoServiceClass},  // TJfgzsbjlmxDaoImpl
};

constexpr bool RowsFollowTheIdentities() {
  if (std::size(kRows) != declservice::ServiceIdentities.size()) return false;
  for (size_t i = 0; i < std::size(kRows); ++i)
    if (!(kRows[i].iid == declservice::ServiceIdentities[i].iid)) return false;
  return true;
}
static_assert(RowsFollowTheIdentities(), "one row per registered identifier, in table order");

constexpr auto& kUnitSizes = declservice::ServiceUnitSizes;

const bool g_installed = declservice::TServiceTable<kRows, kUnitSizes>::Install();

// After the registrations the background task service loads its task file and starts;
// at the module's end it is stopped (its worker joined) before any unit is undone.
const bool g_bgTasks = (baseservice::AddServiceInitProc(&declservice::StartBgTaskService),
                        baseservice::AddServiceFinalProc(&declservice::StopBgTaskService), true);

}  // namespace
