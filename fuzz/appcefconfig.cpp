// The web function configuration on arbitrary text, in both forms (JSON and the module's
// name list), then the lookups a page's call makes; and the value conversions of a text a
// plug-in answers with.
#include <cstddef>
#include <cstdint>
#include <string>

#include "browser/appcefload.h"
#include "browser/plugin/webvalues.h"
#include "split.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto parts = fuzz::SplitInput(data, size, 2);
  static corvell::TAppCefLoadMgr* mgr = new corvell::TAppCefLoadMgr;
  mgr->Clear();
  mgr->SetSyncFuncs(parts[1]);
  std::string error;
  const int rc = mgr->LoadConfig(nullptr, parts[0], error, false);
  FUZZ_CHECK(rc == 0 || (rc == -1 && error == "解析CEF配置文件出错。"));
  for (int i = 0; i < mgr->Count() && i < 64; ++i) {
    corvell::TAppCefLoad* e = mgr->Items(i);
    FUZZ_CHECK(e != nullptr);
    FUZZ_CHECK(mgr->FindEntry(e->funcName) != nullptr);
  }
  mgr->Clear();
  FUZZ_CHECK(mgr->LoadConfig(nullptr, parts[1], error, true) == 0 || error == "解析CEF配置文件出错。");
  mgr->Clear();

  corvell::TWebValue v;
  v.SetStringValue(parts[0]);
  (void)v.GetBoolValue();
  (void)v.GetIntValue();
  (void)v.GetUIntValue();
  (void)v.GetDoubleValue();
  FUZZ_CHECK(v.GetStringValue() == parts[0]);
  return 0;
}
