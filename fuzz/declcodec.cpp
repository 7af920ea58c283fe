// The wire codec of the declaration services: the data part of a server message (Base64 of
// one gzip member) on arbitrary text, with and without the GBK conversion; encode-then-
// decode must give a UTF-8 text back.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "declservice/commutils.h"
#include "split.h"
#include "win/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  using declservice::TCommUtils;
  for (bool toAnsi : {false, true}) {
    try {
      (void)TCommUtils::DecodeData(input, toAnsi, std::size_t{1} << 20);
    } catch (const std::runtime_error&) {
    }
  }
  if (win::IsValidUtf8(input)) FUZZ_CHECK(TCommUtils::DecodeData(TCommUtils::EncodeData(input)) == input);
  return 0;
}
