// The module's interface getters of the shared services.
#include "baseservice/kjywr.h"
#include "baseservice/netcomm.h"
#include "baseservice/operatornotice.h"
#include "baseservice/runtime.h"
#include "baseservice/services.h"

namespace baseservice {
namespace {
// Holds one getter object per shared service and exposes each through a free function that fills
// the caller's Ref. The objects are private to this file, so other code reaches them only through
// those functions, and ResetServiceGetters resets them all together. Adding a service means
// touching three places: the object, its function and the reset list.
TNamedSingletonGetter<sorrel::IPlatformManager> g_platformManager{"创建门户代理平台组件接口失败！"};
TNamedSingletonGetter<sorrel::IBaseFuncs> g_baseFuncs{"创建公共函数集组件接口失败！"};
TSingletonGetter<ISysDiffer> g_sysDiffer{"创建差异化接口失败！"};
TSingletonGetter<IKjywrInfo> g_kjywrInfo{"创建门户代理平台组件接口失败！"};
TSingletonGetter<IMessageConvert> g_messageConvert{"创建平台组件接口失败！"};
TSingletonGetter<INetCommIntf> g_netComm{"创建平台组件接口失败！"};
// This text is what the std::runtime_error of GetKjywrDao carries, as kjywr.h promises its
// callers, so change both together. Several getters share a text, so the message alone does not
// tell which service failed.
TSingletonGetter<IKjywrDao> g_kjywrDao{"创建接口失败！"};
TSingletonGetter<IKjywrService> g_kjywrService{"创建门户代理平台组件接口失败！"};
TSingletonGetter<ICzyDao> g_czyDao{"创建接口失败！"};
TSingletonGetter<ICzyService> g_czyService{"创建CzyService接口失败！"};
TSingletonGetter<ITzggDao> g_tzggDao{"创建接口失败！"};
TSingletonGetter<ITzggService> g_tzggService{"创建TzggService接口失败！"};
}  // namespace

void GetPlatformManager(sorrel::Ref<sorrel::IPlatformManager>& out) { g_platformManager.Get(out); }
void GetBaseFuncs(sorrel::Ref<sorrel::IBaseFuncs>& out) { g_baseFuncs.Get(out); }
void GetSysDiffer(sorrel::Ref<ISysDiffer>& out) { g_sysDiffer.Get(out); }
void GetKjywrInfo(sorrel::Ref<IKjywrInfo>& out) { g_kjywrInfo.Get(out); }
void GetMessageConvert(sorrel::Ref<IMessageConvert>& out) { g_messageConvert.Get(out); }
void GetNetComm(sorrel::Ref<INetCommIntf>& out) { g_netComm.Get(out); }
void GetKjywrDao(sorrel::Ref<IKjywrDao>& out) { g_kjywrDao.Get(out); }
void GetKjywrService(sorrel::Ref<IKjywrService>& out) { g_kjywrService.Get(out); }
void GetCzyDao(sorrel::Ref<ICzyDao>& out) { g_czyDao.Get(out); }
void GetCzyService(sorrel::Ref<ICzyService>& out) { g_czyService.Get(out); }
void GetTzggDao(sorrel::Ref<ITzggDao>& out) { g_tzggDao.Get(out); }
void GetTzggService(sorrel::Ref<ITzggService>& out) { g_tzggService.Get(out); }

// Being noexcept, it ends the process if a Reset lets an exception out. A getter left off this
// list would not be reset with the others.
void ResetServiceGetters() noexcept {
  g_platformManager.Reset();
  g_baseFuncs.Reset();
  g_sysDiffer.Reset();
  g_kjywrInfo.Reset();
  g_messageConvert.Reset();
  g_netComm.Reset();
  g_kjywrDao.Reset();
  g_kjywrService.Reset();
  g_czyDao.Reset();
  g_czyService.Reset();
  g_tzggDao.Reset();
  g_tzggService.Reset();
}

}  // namespace baseservice
