// The installer's command line on arbitrary arguments (NUL-separated).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "deploy/setupargs.h"
#include "split.h"

// Trailing empty arguments are dropped before the parse, while an empty one between others stays.
// A successful parse must fill in both package and folder; a refused one must give an error text.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> args = fuzz::SplitInput(data, size, 8);
  while (!args.empty() && args.back().empty()) args.pop_back();
  corvell::TSetupArguments parsed;
  std::string error;
  if (corvell::ParseSetupArguments(args, parsed, error)) {
    FUZZ_CHECK(!parsed.package.empty());
    FUZZ_CHECK(!parsed.folder.empty());
  } else {
    FUZZ_CHECK(!error.empty());
  }
  return 0;
}
