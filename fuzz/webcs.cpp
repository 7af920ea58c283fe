// The multi-process web windows' readers of outside input: the "lib.export" name a page calls
// against the allow-list text, the dialog style of a parameter text, the remote-debugging
// setting, and the start configuration with an arbitrary window title.
// Input: function name NUL allow-list NUL parameter text NUL port text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "browser/webcs/webcsconfig.h"
#include "split.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvell::webcs;
  const auto parts = fuzz::SplitInput(data, size, 4);
  const std::vector<std::string> allowed = ParseFunctionList(parts[1]);
  for (const std::string& item : allowed) FUZZ_CHECK(!item.empty() && item.find(',') == std::string::npos);
  if (RefusalOf(parts[0], allowed).empty()) {
    const auto spec = ParseFuncSpec(parts[0]);
    FUZZ_CHECK(spec.has_value());
    FUZZ_CHECK(!IsUnsafeName(spec->library) && !IsUnsafeName(spec->exportName));
    FUZZ_CHECK(!spec->library.empty() && spec->library.find('.') == std::string::npos);
    FUZZ_CHECK(spec->exportName.size() <= kMaxExportName);
  }
  const TWebCSDlgStyle style = ReadDlgStyle(parts[2]);
  FUZZ_CHECK(!style.width || *style.width > 0);
  FUZZ_CHECK(!style.height || *style.height > 0);
  if (const auto port = ParseRemoteDebuggingPort(parts[3])) FUZZ_CHECK(*port >= 1 && *port <= 65535);
  TStartConfig c;
  c.appTitle = parts[2];
  c.productKey = parts[0];
  FUZZ_CHECK(StartConfigLogText(c).find("\"ProductKey\":\"***\"") != std::string::npos);
  (void)BuildStartConfig(c);
  return 0;
}
