// The shortcuts to single dictionaries of the dictionary manager (declservice/getters.h).
#include <string_view>

#include "declservice/getters.h"

namespace declservice {
namespace {

// Looks up one dictionary per call through the shared manager, which is fetched anew from
// GetDictMgr each time, so no manager reference is kept here between calls. Six shortcuts pass a
// fixed kind text to one helper; the other two call dedicated manager methods with their own
// interface types.
sorrel::Ref<IDictMgr> Manager() {
  sorrel::Ref<IDictMgr> manager;
  GetDictMgr(manager);
  return manager;
}

// Clearing out first keeps a dictionary from an earlier call from surviving if the lookup assigns
// nothing.
void KindDictionary(std::string_view kind, sorrel::Ref<IDictionary>& out) {
  out.Reset();
  Manager()->GetDictionary(kind, out);
}

}  // namespace

void GetSwjgDictionary(sorrel::Ref<IDictionary>& out) { KindDictionary("swjg", out); }
void GetSbjbjgDictionary(sorrel::Ref<IDictionary>& out) { KindDictionary("sbjbjg", out); }
void GetZjlxDictionary(sorrel::Ref<IDictionary>& out) { KindDictionary("zjlx", out); }
void GetGjdqDictionary(sorrel::Ref<IDictionary>& out) { KindDictionary("gjdq", out); }
void GetDjzclxDictionary(sorrel::Ref<IDictionary>& out) { KindDictionary("djzclx", out); }
void GetSshyDictionary(sorrel::Ref<IDictionary>& out) { KindDictionary("sshy", out); }

void GetXzGzDictionary(sorrel::Ref<ICbxmIntf>& out) {
  out.Reset();
  Manager()->GetXzGz(out);
}

void GetJfjsfwGzDictionary(sorrel::Ref<IJfjsqrsjIntf>& out) {
  out.Reset();
  Manager()->GetJfjsfwGz(out);
}

}  // namespace declservice
