// The data part of the authority's voucher seal reply ("0032", Base64 of the sealed PDF):
// the reader must either throw a std::runtime_error or give bytes that begin with "%PDF-"
// and are exactly the Base64 decoding of the (trimmed) text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

#include "baseservice/base64.h"
#include "declservice/paymentmgrimpl.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string pdf;
  try {
    pdf = declservice::payment::ReadSealedPdf(text);
  } catch (const std::runtime_error&) {
    return 0;
  }
  if (pdf.compare(0, 5, "%PDF-") != 0) std::abort();
  if (baseservice::EncodeBase64Text(pdf).size() > size) std::abort();
  return 0;
}
