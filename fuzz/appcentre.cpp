// The application centre's answer on arbitrary text: the envelope parser, and the
// success rule the client applies to what it yields.
#include <cstddef>
#include <cstdint>
#include <string>

#include "deploy/appcenter.h"
#include "split.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  corvell::TAppCenterResponse response(std::string(reinterpret_cast<const char*>(data), size));
  const bool ok = response.Parse();
  FUZZ_CHECK(ok == response.Body().has_value());
  if (ok) {
    FUZZ_CHECK(response.Head().has_value());
    (void)(response.Head()->code == "00000000" && !response.Body()->appUrl.empty());
  }
  // Parsing again gives the same result.
  FUZZ_CHECK(response.Parse() == ok);
  return 0;
}
