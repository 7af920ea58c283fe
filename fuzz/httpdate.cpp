// The HTTP date of the network time ("Tue, 15 Dec 2026 08:49:28 GMT") on arbitrary text.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "split.h"
#include "startup/nettime.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  win::TDateTime parsed{};
  if (corvell::TryParseHttpDate(text, parsed)) FUZZ_CHECK(std::isfinite(static_cast<double>(parsed)));
  try {
    const win::TDateTime t = corvell::ParseHttpDate(text);
    FUZZ_CHECK(std::isfinite(static_cast<double>(t)));
  } catch (const std::invalid_argument&) {
  }
  return 0;
}
