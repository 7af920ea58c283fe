// The declaration services' cached accessors (declservice/getters.h).
#include "declservice/getters.h"

#include "baseservice/runtime.h"

namespace declservice {
namespace {
// Keeps one file-local getter object per service or data-access interface and hands the interfaces
// out through free functions. Each accessor only forwards the caller's Ref to the getter of the
// same interface, so obtaining the object is left entirely to TSingletonGetter.
// ResetDeclServiceGetters clears the whole set. A new interface therefore needs three matching
// entries: the getter with its failure constant, the accessor and the reset line.
baseservice::TSingletonGetter<IEmployeeService> g_employeeService{failure::EmployeeService};
baseservice::TSingletonGetter<IEmployeeDao> g_employeeDao{failure::EmployeeDao};
baseservice::TSingletonGetter<ICompanyService> g_companyService{failure::CompanyService};
baseservice::TSingletonGetter<IDwcbxxDao> g_dwcbxxDao{failure::DwcbxxDao};
baseservice::TSingletonGetter<IJfgzsbDao> g_jfgzsbDao{failure::JfgzsbDao};
baseservice::TSingletonGetter<IJfgzsbjlDao> g_jfgzsbjlDao{failure::JfgzsbjlDao};
baseservice::TSingletonGetter<IJfgzsbjlmxDao> g_jfgzsbjlmxDao{failure::JfgzsbjlmxDao};
baseservice::TSingletonGetter<IEmployeeDetailDao> g_employeeDetailDao{failure::EmployeeDetailDao};
baseservice::TSingletonGetter<ISysParamIntf> g_sysParamIntf{failure::SysParamIntf};
baseservice::TSingletonGetter<ISysParamDao> g_sysParamDao{failure::SysParamDao};
// The dictionary shortcuts reach their manager through this getter too, so resetting it also
// affects them.
baseservice::TSingletonGetter<IDictMgr> g_dictMgr{failure::DictMgr};
baseservice::TSingletonGetter<IBgTaskService> g_bgTaskService{failure::BgTaskService};
baseservice::TSingletonGetter<IRcsbRyxxDAO> g_rcsbRyxxDAO{failure::RcsbRyxxDAO};
baseservice::TSingletonGetter<IRcsbmxDAO> g_rcsbmxDAO{failure::RcsbmxDAO};
baseservice::TSingletonGetter<IRcsbDAO> g_rcsbDAO{failure::RcsbDAO};
baseservice::TSingletonGetter<IJssbDAO> g_jssbDAO{failure::JssbDAO};
baseservice::TSingletonGetter<IPaymentDAO> g_paymentDAO{failure::PaymentDAO};
}  // namespace

void GetEmployeeService(sorrel::Ref<IEmployeeService>& out) { g_employeeService.Get(out); }
void GetEmployeeDao(sorrel::Ref<IEmployeeDao>& out) { g_employeeDao.Get(out); }
void GetCompanyService(sorrel::Ref<ICompanyService>& out) { g_companyService.Get(out); }
void GetDwcbxxDao(sorrel::Ref<IDwcbxxDao>& out) { g_dwcbxxDao.Get(out); }
void GetJfgzsbDao(sorrel::Ref<IJfgzsbDao>& out) { g_jfgzsbDao.Get(out); }
void GetJfgzsbjlDao(sorrel::Ref<IJfgzsbjlDao>& out) { g_jfgzsbjlDao.Get(out); }
void GetJfgzsbjlmxDao(sorrel::Ref<IJfgzsbjlmxDao>& out) { g_jfgzsbjlmxDao.Get(out); }
void GetEmployeeDetailDao(sorrel::Ref<IEmployeeDetailDao>& out) { g_employeeDetailDao.Get(out); }
void GetSysParamIntf(sorrel::Ref<ISysParamIntf>& out) { g_sysParamIntf.Get(out); }
void GetSysParamDao(sorrel::Ref<ISysParamDao>& out) { g_sysParamDao.Get(out); }
// Runs once for every dictionary shortcut call. Since those callers hold the manager only for the
// duration of the lookup, the first shortcut used after a reset goes through the getter again.
void GetDictMgr(sorrel::Ref<IDictMgr>& out) { g_dictMgr.Get(out); }
void GetBgTaskService(sorrel::Ref<IBgTaskService>& out) { g_bgTaskService.Get(out); }
void GetRcsbRyxxDAO(sorrel::Ref<IRcsbRyxxDAO>& out) { g_rcsbRyxxDAO.Get(out); }
void GetRcsbmxDAO(sorrel::Ref<IRcsbmxDAO>& out) { g_rcsbmxDAO.Get(out); }
void GetRcsbDAO(sorrel::Ref<IRcsbDAO>& out) { g_rcsbDAO.Get(out); }
void GetJssbDAO(sorrel::Ref<IJssbDAO>& out) { g_jssbDAO.Get(out); }
void GetPaymentDAO(sorrel::Ref<IPaymentDAO>& out) { g_paymentDAO.Get(out); }

// Resets the getters in the order they are defined. A getter left out would keep its state past
// this call. References that callers obtained earlier are not touched and remain theirs to
// release. Because of noexcept, an exception escaping any of these resets would end the program
// through std::terminate.
void ResetDeclServiceGetters() noexcept {
  g_employeeService.Reset();
  g_employeeDao.Reset();
  g_companyService.Reset();
  g_dwcbxxDao.Reset();
  g_jfgzsbDao.Reset();
  g_jfgzsbjlDao.Reset();
  g_jfgzsbjlmxDao.Reset();
  g_employeeDetailDao.Reset();
  g_sysParamIntf.Reset();
  g_sysParamDao.Reset();
  g_dictMgr.Reset();
  // Nothing here calls Stop on the task service; ending its worker thread is a separate step that
  // this reset does not perform.
  g_bgTaskService.Reset();
  g_rcsbRyxxDAO.Reset();
  g_rcsbmxDAO.Reset();
  g_rcsbDAO.Reset();
  g_jssbDAO.Reset();
  g_paymentDAO.Reset();
}

}  // namespace declservice
