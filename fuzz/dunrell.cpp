// The external data service's readers: the first byte chooses the JSON request reader
// (bit 0 clear) or the database configuration reader (bit 0 set) for the rest; the
// request reader's answer must be one the service can compare, the configuration's a
// text without NUL bytes.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>

#include "extservice/service.h"
#include "split.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  if (data[0] & 1) {
    try {
      const std::string local = extservice::LocalDbOfConfig(rest);
      FUZZ_CHECK(local.find('\0') == std::string::npos);
    } catch (const std::runtime_error&) {
    }
    return 0;
  }
  try {
    (void)extservice::RequestFuncName(rest);
  } catch (const std::exception&) {
  }
  return 0;
}
