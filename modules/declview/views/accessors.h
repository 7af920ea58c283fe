#pragma once
// The declaration views' cached accessors of the contribution-wage and employee services
// they share. Each keeps one reference (filled on first use, released by
// ResetViewServiceGetters) to the service factory's singleton of its interface, creating
// and registering it when the factory has none; when the service cannot be had it throws
// std::runtime_error with its failure text.
#include "declservice/company.h"
#include "declservice/declaration.h"
#include "declservice/employeedetail.h"
#include "declservice/jfgzsb.h"
#include "declservice/payment.h"
#include "sorrel/intf.h"

#include <stdexcept>

namespace dunmere {

namespace failure {
inline constexpr const char* JfgzsbService = "创建JfgzsbService接口失败！";
inline constexpr const char* JfgzsbjlService = "创建JfgzsbjlService接口失败！";
inline constexpr const char* JfgzsbjlmxService = "创建JfgzsbjlmxService接口失败！";
inline constexpr const char* EmployeeDetailService = "创建EmployeeDetailService接口失败！";
inline constexpr const char* DwcbxxService = "创建DwcbxxService接口失败！";
inline constexpr const char* HdsbMgr = "创建平台组件接口失败！";
inline constexpr const char* JssbIntf = "创建平台组件接口[IJssbIntf]失败！";
inline constexpr const char* PaymentMgr = "创建平台组件接口失败！";
}  // namespace failure

void GetJfgzsbService(sorrel::Ref<declservice::IJfgzsbService>& out);
void GetJfgzsbjlService(sorrel::Ref<declservice::IJfgzsbjlService>& out);
void GetJfgzsbjlmxService(sorrel::Ref<declservice::IJfgzsbjlmxService>& out);
void GetEmployeeDetailService(sorrel::Ref<declservice::IEmployeeDetailService>& out);
void GetDwcbxxService(sorrel::Ref<declservice::IDwcbxxService>& out);
// The assessed declaration manager (IHdsbMgr).
void GetHdsbMgr(sorrel::Ref<declservice::IHdsbMgr>& out);
// The settlement declaration service.
void GetJssbIntf(sorrel::Ref<declservice::IJssbIntf>& out);
void GetPaymentMgr(sorrel::Ref<declservice::IPaymentMgr>& out);

// The reference a service getter fills, as a value: null when the service cannot be had.
template <class I>
sorrel::Ref<I> Fetched(void (*getter)(sorrel::Ref<I>&)) {
  sorrel::Ref<I> ref;
  getter(ref);
  return ref;
}
// The same for a service the caller cannot do without: std::runtime_error(failure) when
// there is none.
template <class I>
sorrel::Ref<I> Required(void (*getter)(sorrel::Ref<I>&), const char* failure) {
  sorrel::Ref<I> ref = Fetched(getter);
  if (!ref) throw std::runtime_error(failure);
  return ref;
}

// Releases the cached references (module end; tests between cases).
void ResetViewServiceGetters() noexcept;

}  // namespace dunmere
