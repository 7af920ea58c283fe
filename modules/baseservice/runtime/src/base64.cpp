// Base64 without line breaks, table-driven, three bytes a step.
#include "baseservice/base64.h"

#include <array>
#include <cstdint>

namespace baseservice {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<uint8_t, 256> MakeDecodeTable() {
  std::array<uint8_t, 256> t{};
  for (int i = 0; i < 64; ++i) t[static_cast<uint8_t>(kAlphabet[i])] = static_cast<uint8_t>(i);
  return t;
}
constexpr std::array<uint8_t, 256> kDecode = MakeDecodeTable();  // 0 outside the alphabet

inline uint32_t Value(char c) { return kDecode[static_cast<uint8_t>(c)]; }

}  // namespace

std::string EncodeBase64Text(std::string_view bytes) {
  std::string out((bytes.size() + 2) / 3 * 4, '=');
  size_t o = 0;
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const uint32_t n = (static_cast<uint32_t>(static_cast<uint8_t>(bytes[i])) << 16) |
                       (static_cast<uint32_t>(static_cast<uint8_t>(bytes[i + 1])) << 8) |
                       static_cast<uint8_t>(bytes[i + 2]);
    out[o++] = kAlphabet[(n >> 18) & 63];
    out[o++] = kAlphabet[(n >> 12) & 63];
    out[o++] = kAlphabet[(n >> 6) & 63];
    out[o++] = kAlphabet[n & 63];
  }
  const size_t rest = bytes.size() - i;
  if (rest) {
    uint32_t n = static_cast<uint32_t>(static_cast<uint8_t>(bytes[i])) << 16;
    if (rest == 2) n |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[i + 1])) << 8;
    out[o++] = kAlphabet[(n >> 18) & 63];
    out[o++] = kAlphabet[(n >> 12) & 63];
    if (rest == 2) out[o++] = kAlphabet[(n >> 6) & 63];
  }
  return out;
}

std::string DecodeBase64Text(std::string_view text) {
  if (text.empty() || text.size() % 4 != 0) return {};
  size_t length = text.size() / 4 * 3;
  if (text[text.size() - 1] == '=') --length;
  if (text[text.size() - 2] == '=') --length;
  std::string out(length, '\0');
  size_t o = 0;
  for (size_t i = 0; i + 4 <= text.size() && o < length; i += 4) {
    const uint32_t n = (Value(text[i]) << 18) | (Value(text[i + 1]) << 12) | (Value(text[i + 2]) << 6) |
                       Value(text[i + 3]);
    out[o++] = static_cast<char>(n >> 16);
    if (o < length) out[o++] = static_cast<char>(n >> 8);
    if (o < length) out[o++] = static_cast<char>(n);
  }
  return out;
}

}  // namespace baseservice
