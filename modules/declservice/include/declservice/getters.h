#pragma once
// The cached accessors of the declaration services. Each module that links this library
// keeps one reference per interface (filled on first use, released at unit end or by
// ResetDeclServiceGetters); the objects themselves are one per process, the service
// factory's singletons, created and registered by whichever module asks first. An accessor
// throws std::runtime_error with its failure text when the service cannot be had (before
// the declaration service module has registered its classes, for instance).
//
// An accessor is added here with its interface's declaration, over one
// baseservice::TSingletonGetter in getters.cpp with the failure text below.
#include "declservice/bgtask.h"
#include "declservice/company.h"
#include "declservice/declaration.h"
#include "declservice/dictmgr.h"
#include "declservice/dwcbxxdao.h"
#include "declservice/employee.h"
#include "declservice/employeedao.h"
#include "declservice/employeedetaildao.h"
#include "declservice/jfgzsbdao.h"
#include "declservice/jfgzsbjldao.h"
#include "declservice/payment.h"
#include "declservice/sysparam.h"
#include "sorrel/intf.h"

namespace declservice {

// The failure texts of the accessors.
namespace failure {
inline constexpr const char* EmployeeService = "创建EmployeeService接口失败！";
inline constexpr const char* EmployeeDao = "创建接口失败！";
inline constexpr const char* EmployeeDetailDao = "创建接口失败！";
inline constexpr const char* CompanyService = "创建平台组件接口失败！";
inline constexpr const char* DwcbxxDao = "创建接口失败！";
inline constexpr const char* SysParamIntf = "创建系统参数组件接口失败！";
inline constexpr const char* SysParamDao = "创建接口失败！";
inline constexpr const char* DictMgr = "创建平台组件接口失败！";
inline constexpr const char* BgTaskService = "创建BgTaskService接口失败！";
inline constexpr const char* RcsbRyxxDAO = "创建平台组件接口[IRcsbRyxxDAO]失败！";
inline constexpr const char* RcsbmxDAO = "创建平台组件接口[IRcsbmxDAO]失败！";
inline constexpr const char* RcsbDAO = "创建平台组件接口[IRcsbDAO]失败！";
inline constexpr const char* JssbDAO = "创建平台组件接口[IJssbDAO]失败！";
inline constexpr const char* PaymentDAO = "创建平台组件接口[IPaymentDAO]失败！";
inline constexpr const char* JfgzsbDao = "创建接口失败！";
inline constexpr const char* JfgzsbjlDao = "创建接口失败！";
inline constexpr const char* JfgzsbjlmxDao = "创建接口失败！";
}  // namespace failure

void GetEmployeeService(sorrel::Ref<IEmployeeService>& out);
void GetEmployeeDao(sorrel::Ref<IEmployeeDao>& out);
void GetCompanyService(sorrel::Ref<ICompanyService>& out);
void GetDwcbxxDao(sorrel::Ref<IDwcbxxDao>& out);
void GetJfgzsbDao(sorrel::Ref<IJfgzsbDao>& out);
void GetJfgzsbjlDao(sorrel::Ref<IJfgzsbjlDao>& out);
void GetJfgzsbjlmxDao(sorrel::Ref<IJfgzsbjlmxDao>& out);
void GetEmployeeDetailDao(sorrel::Ref<IEmployeeDetailDao>& out);
void GetSysParamIntf(sorrel::Ref<ISysParamIntf>& out);
void GetSysParamDao(sorrel::Ref<ISysParamDao>& out);
void GetDictMgr(sorrel::Ref<IDictMgr>& out);
void GetBgTaskService(sorrel::Ref<IBgTaskService>& out);
// Shortcuts to single dictionaries of the dictionary manager's loaded rules (GetDictionary
// of "swjg", "sbjbjg", "zjlx", "gjdq", "djzclx", "sshy"; GetXzGz; GetJfjsfwGz). They throw
// as GetDictMgr does; a dictionary is null before the manager loaded a rule file.
void GetSwjgDictionary(sorrel::Ref<IDictionary>& out);
void GetSbjbjgDictionary(sorrel::Ref<IDictionary>& out);
void GetZjlxDictionary(sorrel::Ref<IDictionary>& out);
void GetGjdqDictionary(sorrel::Ref<IDictionary>& out);
void GetDjzclxDictionary(sorrel::Ref<IDictionary>& out);
void GetSshyDictionary(sorrel::Ref<IDictionary>& out);
void GetXzGzDictionary(sorrel::Ref<ICbxmIntf>& out);
void GetJfjsfwGzDictionary(sorrel::Ref<IJfjsqrsjIntf>& out);
void GetRcsbRyxxDAO(sorrel::Ref<IRcsbRyxxDAO>& out);
void GetRcsbmxDAO(sorrel::Ref<IRcsbmxDAO>& out);
void GetRcsbDAO(sorrel::Ref<IRcsbDAO>& out);
void GetJssbDAO(sorrel::Ref<IJssbDAO>& out);
void GetPaymentDAO(sorrel::Ref<IPaymentDAO>& out);

// Releases the module's cached references (unit end; modules call it before the service
// module that made the objects is unloaded, tests between cases).
void ResetDeclServiceGetters() noexcept;

}  // namespace declservice
