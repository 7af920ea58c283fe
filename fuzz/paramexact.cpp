// The exact-key parameter-string reader and writer on arbitrary text: lookup, replace and a
// write-then-read round trip. Input: params NUL key NUL value.
#include <cstddef>
#include <cstdint>
#include <string>

#include "browser/paramexact.h"
#include "split.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto parts = fuzz::SplitInput(data, size, 3);
  const std::string& params = parts[0];
  const std::string& key = parts[1];
  const std::string& value = parts[2];

  (void)corvell::exactkey::ReadParamValue(params, key);
  const std::string written = corvell::exactkey::SetParamValue(params, key, value);
  // Keys without separators and values without "&" (a written "&eq%" reads back as "=")
  // read back as written.
  if (!key.empty() && key.find_first_of(";=") == std::string::npos && value.find('&') == std::string::npos)
    FUZZ_CHECK(corvell::exactkey::ReadParamValue(written, key) == value);
  return 0;
}
