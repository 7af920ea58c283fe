// The HTTP client's reading of an answer's header block (status, Set-Cookie, Location,
// Content-Length, Content-Range, Last-Modified) and of its date over arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "baseservice/httpcore.h"
#include "split.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const baseservice::TAnswerHeaders h = baseservice::ParseAnswerHeaders(input);
  FUZZ_CHECK(h.status >= 0 && h.status < 1000);
  FUZZ_CHECK(h.contentLength >= -1);
  FUZZ_CHECK((h.rangeFirst == -1) == (h.rangeLast == -1));
  FUZZ_CHECK(h.rangeFirst <= h.rangeLast);
  FUZZ_CHECK(h.rangeTotal >= -1);
  FUZZ_CHECK(h.statusText.size() <= input.size() && h.setCookie.size() <= input.size());
  const std::string local = baseservice::HttpDateToLocalText(h.lastModified);
  FUZZ_CHECK(local.size() == 19);  // "yyyy-mm-dd hh:nn:ss"
  FUZZ_CHECK(baseservice::HttpDateToLocalText(input.substr(0, 200)).size() == 19);
  return 0;
}
