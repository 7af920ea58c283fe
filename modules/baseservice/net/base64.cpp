// Base64 without line breaks (table-driven, three bytes a step) and the checking decoder.
#include <array>

#include "baseservice/netutils.h"

namespace baseservice {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Value of each character, -1 outside the alphabet.
constexpr std::array<int8_t, 256> MakeDecodeTable() {
  std::array<int8_t, 256> t{};
  for (auto& v : t) v = -1;
  for (int i = 0; i < 64; ++i) t[static_cast<uint8_t>(kAlphabet[i])] = static_cast<int8_t>(i);
  return t;
}
constexpr std::array<int8_t, 256> kDecode = MakeDecodeTable();

inline uint32_t Value(char c) {
  const int8_t v = kDecode[static_cast<uint8_t>(c)];
  return v < 0 ? 0u : static_cast<uint32_t>(v);
}

// Decodes whole groups into out, which has room for exactly `length` bytes.
void DecodeGroups(std::string_view text, std::string& out, size_t length) {
  size_t o = 0;
  for (size_t i = 0; i + 4 <= text.size() && o < length; i += 4) {
    const uint32_t n = (Value(text[i]) << 18) | (Value(text[i + 1]) << 12) | (Value(text[i + 2]) << 6) |
                       Value(text[i + 3]);
    out[o++] = static_cast<char>(n >> 16);
    if (o < length) out[o++] = static_cast<char>(n >> 8);
    if (o < length) out[o++] = static_cast<char>(n);
  }
}

}  // namespace

std::string EncodeBase64Text(std::string_view bytes) {
  std::string out((bytes.size() + 2) / 3 * 4, '=');
  size_t o = 0;
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const uint32_t n = (static_cast<uint8_t>(bytes[i]) << 16) | (static_cast<uint8_t>(bytes[i + 1]) << 8) |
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
  DecodeGroups(text, out, length);
  return out;
}

int32_t TBase64::Decode(std::string_view input, std::string& bytes) const {
  bytes.clear();
  std::string filtered;
  std::string_view text = input;
  if (filter) {
    filtered.reserve(input.size());
    for (char c : input)
      if (c == '=' || kDecode[static_cast<uint8_t>(c)] >= 0) filtered.push_back(c);
    text = filtered;
  }
  if (text.empty()) return Ok;
  if (text.size() % 4 != 0) return BadLength;
  const size_t groups = text.size() / 4;
  size_t length = groups * 3;
  for (size_t g = 0; g < groups; ++g) {
    const bool last = g + 1 == groups;
    const char* p = text.data() + g * 4;
    if (kDecode[static_cast<uint8_t>(p[0])] < 0 || kDecode[static_cast<uint8_t>(p[1])] < 0) return BadCharacter;
    if (p[2] == '=') {
      if (!last) return EarlyPadding;
      if (p[3] != '=') return BadPadding;
      length -= 2;
    } else if (kDecode[static_cast<uint8_t>(p[2])] < 0) {
      return BadCharacter;
    } else if (p[3] == '=') {
      if (!last) return EarlyPadding;
      length -= 1;
    } else if (kDecode[static_cast<uint8_t>(p[3])] < 0) {
      return BadCharacter;
    }
  }
  bytes.assign(length, '\0');
  DecodeGroups(text, bytes, length);
  return Ok;
}

}  // namespace baseservice
