// The in-process browser's reading of a local page's path and of a download's suggested
// name on arbitrary text. Input: path NUL suggested name.
#include <cstddef>
#include <cstdint>
#include <string>

#include "browser/engine/browsecore.h"
#include "split.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto parts = fuzz::SplitInput(data, size, 2);
  const corvell::engine::TLocalPageSplit s = corvell::engine::SplitLocalPage(parts[0]);
  // The host never holds a separator at its end, and a valid split names its domain.
  const std::string host = s.Host();
  FUZZ_CHECK(host.empty() || (host.back() != '/' && host.back() != '\\'));
  FUZZ_CHECK(s.Valid() == !host.empty());
  const std::string path = corvell::engine::ProposedDownloadPath("/d", parts[1]);
  // The proposed file stays directly in the folder.
  FUZZ_CHECK(path.rfind("/d/", 0) == 0);
  const std::string name = path.substr(3);
  FUZZ_CHECK(!name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos);
  return 0;
}
