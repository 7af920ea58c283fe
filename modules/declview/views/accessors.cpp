/*
 * Binds each service interface to one file-local getter object and its failure text, and exposes
 * it as a plain function that fills a reference. The functions share one signature so that Fetched
 * and Required can take them as function pointers. All the getter objects are shared state of the
 * module, and they hold their references until the reset at the end.
 */
#include "views/accessors.h"

#include "baseservice/runtime.h"

namespace dunmere {
namespace {

// The failure text is bound here once, so callers of the accessors need not supply it.
baseservice::TSingletonGetter<declservice::IJfgzsbService> g_jfgzsb{failure::JfgzsbService};
baseservice::TSingletonGetter<declservice::IJfgzsbjlService> g_jfgzsbjl{failure::JfgzsbjlService};
baseservice::TSingletonGetter<declservice::IJfgzsbjlmxService> g_jfgzsbjlmx{failure::JfgzsbjlmxService};
baseservice::TSingletonGetter<declservice::IEmployeeDetailService> g_employeeDetail{failure::EmployeeDetailService};
baseservice::TSingletonGetter<declservice::IDwcbxxService> g_dwcbxx{failure::DwcbxxService};
baseservice::TSingletonGetter<declservice::IHdsbMgr> g_hdsbMgr{failure::HdsbMgr};
baseservice::TSingletonGetter<declservice::IJssbIntf> g_jssb{failure::JssbIntf};
baseservice::TSingletonGetter<declservice::IPaymentMgr> g_paymentMgr{failure::PaymentMgr};

}  // namespace

void GetJfgzsbService(sorrel::Ref<declservice::IJfgzsbService>& out) { g_jfgzsb.Get(out); }
void GetJfgzsbjlService(sorrel::Ref<declservice::IJfgzsbjlService>& out) { g_jfgzsbjl.Get(out); }
void GetJfgzsbjlmxService(sorrel::Ref<declservice::IJfgzsbjlmxService>& out) { g_jfgzsbjlmx.Get(out); }
void GetEmployeeDetailService(sorrel::Ref<declservice::IEmployeeDetailService>& out) { g_employeeDetail.Get(out); }
void GetDwcbxxService(sorrel::Ref<declservice::IDwcbxxService>& out) { g_dwcbxx.Get(out); }
void GetHdsbMgr(sorrel::Ref<declservice::IHdsbMgr>& out) { g_hdsbMgr.Get(out); }
void GetJssbIntf(sorrel::Ref<declservice::IJssbIntf>& out) { g_jssb.Get(out); }
void GetPaymentMgr(sorrel::Ref<declservice::IPaymentMgr>& out) { g_paymentMgr.Get(out); }

// A getter added above needs its line here too, or its reference outlives the reset. Being
// noexcept, an exception escaping from a release would end the process.
void ResetViewServiceGetters() noexcept {
  g_jfgzsb.Reset();
  g_jfgzsbjl.Reset();
  g_jfgzsbjlmx.Reset();
  g_employeeDetail.Reset();
  g_dwcbxx.Reset();
  g_hdsbMgr.Reset();
  g_jssb.Reset();
  g_paymentMgr.Reset();
}

}  // namespace dunmere
