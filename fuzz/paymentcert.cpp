// The data part of the authority's payment certificate reply ("0030", UTF-8 XML after
// Base64): the reader must either throw a std::exception or give a reply whose lines are
// objects of the 16 certificate keys, every one a text but sjtfe, a number; lines only
// when the code was "00000" and the list was there.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string_view>

#include "declservice/paymentmgrimpl.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  declservice::payment::TCertificateReply reply;
  try {
    reply = declservice::payment::ReadCertificates(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const std::exception&) {
    return 0;
  }
  if (!reply.lines.is_array()) std::abort();
  if (!reply.hasList && !reply.lines.empty()) std::abort();
  if (reply.hasList && !reply.succeeded) std::abort();
  for (const auto& line : reply.lines) {
    if (!line.is_object() || line.size() != 16) std::abort();
    for (const auto& [key, value] : line.items())
      if (key == "sjtfe" ? !value.is_number() : !value.is_string()) std::abort();
    (void)line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  }
  return 0;
}
