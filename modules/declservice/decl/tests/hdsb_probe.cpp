// A second module for the assessed declaration manager tests: it reaches the manager through
// its identifier and answers the instance (no reference is handed out).
#include <cstdio>
#include <exception>

#include "baseservice/runtime.h"
#include "declservice/getters.h"

#define PROBE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
baseservice::TSingletonGetter<declservice::IHdsbMgr> g_manager{"创建平台组件接口[IHdsbMgr]失败！"};
}  // namespace

PROBE_EXPORT bool ProbeHdsb(sorrel::IInterface** out, char* error, int size) {
  try {
    sorrel::Ref<declservice::IHdsbMgr> manager;
    g_manager.Get(manager);
    out[0] = manager.get();
    return true;
  } catch (const std::exception& e) {
    std::snprintf(error, static_cast<size_t>(size), "%s", e.what());
    return false;
  }
}

PROBE_EXPORT void ProbeReset() {
  g_manager.Reset();
  declservice::ResetDeclServiceGetters();
}
