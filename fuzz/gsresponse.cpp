// The XML answer reader and the multipart answer reader over arbitrary answer bytes: the
// reader either fails with an error or gives items whose names are trimmed and lower case,
// none of them empty-valued.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "baseservice/multipart.h"
#include "split.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  sorrel::Ref<baseservice::TGSHttpResponse> response(new baseservice::TGSHttpResponse());
  try {
    response->SetRawText(input);
    for (int32_t i = 0; i < response->ItemCount(); ++i) {
      const std::string name = response->ItemName(i);
      FUZZ_CHECK(!response->ItemValue(i).empty());
      for (char c : name) FUZZ_CHECK(!(c >= 'A' && c <= 'Z'));
      FUZZ_CHECK(name.empty() || (static_cast<unsigned char>(name.front()) > ' ' &&
                                  static_cast<unsigned char>(name.back()) > ' '));
      FUZZ_CHECK(name != "data");
      FUZZ_CHECK(response->IndexOfName(name) == i);
    }
    FUZZ_CHECK(response->GetData().size() <= input.size());
  } catch (const std::runtime_error&) {
    FUZZ_CHECK(response->GetRawText() == input);
  }
  FUZZ_CHECK(response->GetRawText() == input);

  sorrel::Ref<baseservice::TMultiPartFormDataDecoder> decoder(new baseservice::TMultiPartFormDataDecoder());
  decoder->SetRawText(input);
  FUZZ_CHECK(decoder->GetRawText() == input && decoder->ItemCount() == 0);
  return 0;
}
