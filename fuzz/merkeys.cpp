// The merchant-key table on arbitrary deciphered text (the JSON array of merId and key).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "views/payment/MerKey.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  dunmere::payment::TmerKey table;
  table.LoadFromText(std::string_view(reinterpret_cast<const char*>(data), size), [](const std::string&) {});
  (void)table.GetKey("898350273990001");
  return 0;
}
