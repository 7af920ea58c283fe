#pragma once
// The wire codec of the declaration services: the data part of a server message is one
// gzip member of the UTF-8 text, in Base64. No Qt.
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace declservice {

// A data part that is no intact gzip member: wrong header, damaged deflate data, CRC-32 or
// length not those of the trailer, too short.
class EDecompressionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The longest text a data part may unpack to: a few pages of employees are a few MiB, and a
// member that unpacks to more is refused before it can exhaust memory.
inline constexpr size_t DefaultMaxDataTextBytes = size_t{256} << 20;

class TCommUtils {
 public:
  TCommUtils() = delete;

  // Base64 of one gzip member of the UTF-8 text: the header 1F 8B 08 00 00 00 00 00 00 00,
  // raw deflate at the default level with memory level 9, the CRC-32 and the length
  // (both little-endian). Throws std::runtime_error when the compressor fails.
  static std::string EncodeData(std::string_view utf8Text);
  // The text of a data part: Base64 decoded (a length of 0 or not a multiple of 4 decodes
  // to nothing), then unpacked as one gzip member (FEXTRA, FNAME, FCOMMENT and FHCRC are
  // skipped). Throws EDecompressionError for a damaged member; with toAnsi the UTF-8
  // result is converted to GBK, and a text without a GBK form throws std::runtime_error.
  // A member that unpacks to more than maxTextBytes throws EDecompressionError.
  static std::string DecodeData(std::string_view base64Text, bool toAnsi = false,
                                size_t maxTextBytes = DefaultMaxDataTextBytes);
};

}  // namespace declservice
