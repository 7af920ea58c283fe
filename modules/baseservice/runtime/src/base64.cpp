// Base64 without line breaks, table-driven, three bytes a step.
#include "baseservice/base64.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace baseservice {
namespace {

// The position of a character is its 6-bit value; the pair table and the decode table are both
// built from this one string.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<uint8_t, 256> MakeDecodeTable() {
  std::array<uint8_t, 256> t{};
  for (int i = 0; i < 64; ++i) t[static_cast<uint8_t>(kAlphabet[i])] = static_cast<uint8_t>(i);
  return t;
}
constexpr std::array<uint8_t, 256> kDecode = MakeDecodeTable();  // 0 outside the alphabet

// Every 12-bit value as its two characters.
struct TPairTable {
  std::array<std::array<char, 2>, 4096> chars{};
  constexpr TPairTable() {
    for (int i = 0; i < 4096; ++i) chars[i] = {kAlphabet[i >> 6], kAlphabet[i & 63]};
  }
};
constexpr TPairTable kPairs;

// "=" is outside the alphabet and so reads as 0, which lets the decoder run padding through the
// same shifts as data.
inline uint32_t Value(char c) { return kDecode[static_cast<uint8_t>(c)]; }

}  // namespace

// out needs room for four characters per started group of three bytes; no terminating zero is
// written.
size_t EncodeBase64To(std::string_view bytes, char* out) {
  // Three bytes make two 12-bit halves, each looked up as two finished characters.
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  char* o = out;
  const size_t whole = bytes.size() / 3;
  for (size_t k = 0; k < whole; ++k, p += 3, o += 4) {
    const uint32_t n = (static_cast<uint32_t>(p[0]) << 16) | (static_cast<uint32_t>(p[1]) << 8) | p[2];
    std::memcpy(o, kPairs.chars[n >> 12].data(), 2);
    std::memcpy(o + 2, kPairs.chars[n & 4095].data(), 2);
  }
  const size_t rest = bytes.size() - whole * 3;
  if (rest) {
    // After the loop p stands on the first leftover byte. A single "M" (0x4D) gives the 6-bit
    // values 19 and 16, so "TQ==".
    uint32_t n = static_cast<uint32_t>(p[0]) << 16;
    if (rest == 2) n |= static_cast<uint32_t>(p[1]) << 8;
    *o++ = kAlphabet[(n >> 18) & 63];
    *o++ = kAlphabet[(n >> 12) & 63];
    *o++ = rest == 2 ? kAlphabet[(n >> 6) & 63] : '=';
    *o++ = '=';
  }
  return static_cast<size_t>(o - out);
}

std::string EncodeBase64Text(std::string_view bytes) {
  std::string out(Base64Length(bytes.size()), '\0');
  EncodeBase64To(bytes, out.data());
  return out;
}

// An empty text, or a length that is not a multiple of 4, gives "".
std::string DecodeBase64Text(std::string_view text) {
  if (text.empty() || text.size() % 4 != 0) return {};
  // Four characters stand for three bytes, less one for each closing "=": "TQ==" gives 3 - 2 = 1
  // byte.
  size_t length = text.size() / 4 * 3;
  if (text[text.size() - 1] == '=') --length;
  if (text[text.size() - 2] == '=') --length;
  std::string out(length, '\0');
  size_t o = 0;
  for (size_t i = 0; i + 4 <= text.size() && o < length; i += 4) {
    const uint32_t n = (Value(text[i]) << 18) | (Value(text[i + 1]) << 12) | (Value(text[i + 2]) << 6) |
                       Value(text[i + 3]);
    out[o++] = static_cast<char>(n >> 16);
    // length already leaves out the padding, so these tests end the last group before its filler
    // bytes.
    if (o < length) out[o++] = static_cast<char>(n >> 8);
    if (o < length) out[o++] = static_cast<char>(n);
  }
  return out;
}

}  // namespace baseservice
