// The declaration services' cached accessors (declservice/getters.h).
#include "declservice/getters.h"

#include "baseservice/runtime.h"

namespace declservice {
namespace {
baseservice::TSingletonGetter<IDictMgr> g_dictMgr{failure::DictMgr};
}  // namespace

void GetDictMgr(sorrel::Ref<IDictMgr>& out) { g_dictMgr.Get(out); }

void ResetDeclServiceGetters() noexcept { g_dictMgr.Reset(); }

}  // namespace declservice
