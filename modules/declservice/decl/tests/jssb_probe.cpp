// A second module for the calculated declaration tests: it reaches the service through its
// identifier and the tables through their accessor, and answers the instances (no
// reference is handed out).
#include <cstdio>
#include <exception>

#include "baseservice/runtime.h"
#include "declservice/getters.h"

#define PROBE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
baseservice::TSingletonGetter<declservice::IJssbIntf> g_service{"创建平台组件接口[IJssbIntf]失败！"};
}  // namespace

PROBE_EXPORT bool ProbeJssb(sorrel::IInterface** out, char* error, int size) {
  try {
    sorrel::Ref<declservice::IJssbIntf> service;
    sorrel::Ref<declservice::IJssbDAO> tables;
    g_service.Get(service);
    declservice::GetJssbDAO(tables);
    out[0] = service.get();
    out[1] = tables.get();
    return true;
  } catch (const std::exception& e) {
    std::snprintf(error, static_cast<size_t>(size), "%s", e.what());
    return false;
  }
}

PROBE_EXPORT void ProbeReset() {
  g_service.Reset();
  declservice::ResetDeclServiceGetters();
}
