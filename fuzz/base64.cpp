// Base64 decoding of arbitrary text by the core library's codec, the module runtime's
// codec and the checking decoder of the body key; encode-then-decode must give the bytes
// back in each.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "baseservice/base64.h"
#include "baseservice/netutils.h"
#include "brantle/aes.h"
#include "brantle/strcipher.h"
#include "split.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  try {
    const std::string bytes = brantle::Base64Decode(input);
    FUZZ_CHECK(bytes.size() <= input.size());
  } catch (const brantle::EAesError&) {
  }
  try {
    (void)brantle::Base64DecryptStr(input);
  } catch (const brantle::EAesError&) {
  }
  FUZZ_CHECK(brantle::Base64Decode(brantle::Base64Encode(input)) == input);
  FUZZ_CHECK(brantle::Base64DecryptStr(brantle::Base64EncryptStr(input)) == input);

  FUZZ_CHECK(baseservice::DecodeBase64Text(input).size() <= input.size());
  FUZZ_CHECK(baseservice::DecodeBase64Text(baseservice::EncodeBase64Text(input)) == input);

  baseservice::TBase64 checking;
  std::string decoded;
  for (bool filter : {true, false}) {
    checking.filter = filter;
    const int32_t code = checking.Decode(input, decoded);
    FUZZ_CHECK(code == baseservice::TBase64::Ok || decoded.empty());
    FUZZ_CHECK(checking.Decode(baseservice::EncodeBase64Text(input), decoded) == baseservice::TBase64::Ok);
    FUZZ_CHECK(decoded == input);
  }
  return 0;
}
