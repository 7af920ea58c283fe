// The checking Base64 decoder of the body key (the plain codec is the runtime's).
#include <array>

#include "baseservice/base64.h"
#include "baseservice/netutils.h"

namespace baseservice {
namespace {

// Checks Base64 text group by group before decoding it, so that each kind of damage gets its own
// result code. The check also works out the decoded length, and DecodeBase64Text must deliver just
// that many bytes for Ok.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Value of each character, -1 outside the alphabet.
constexpr std::array<int8_t, 256> MakeDecodeTable() {
  std::array<int8_t, 256> t{};
  for (auto& v : t) v = -1;
  for (int i = 0; i < 64; ++i) t[static_cast<uint8_t>(kAlphabet[i])] = static_cast<int8_t>(i);
  return t;
}
constexpr std::array<int8_t, 256> kDecode = MakeDecodeTable();

}  // namespace

int32_t TBase64::Decode(std::string_view input, std::string& bytes) const {
  bytes.clear();
  std::string filtered;
  std::string_view text = input;
  if (filter) {
    // Filtering drops whatever is neither in the alphabet nor '=', so "TW Fu" with a line break is
    // read as "TWFu".
    filtered.reserve(input.size());
    for (char c : input)
      if (c == '=' || kDecode[static_cast<uint8_t>(c)] >= 0) filtered.push_back(c);
    text = filtered;
  }
  if (text.empty()) return Ok;
  if (text.size() % 4 != 0) return BadLength;
  const size_t groups = text.size() / 4;
  // Three bytes per group, less the padding found below: "TWE=" gives 3 - 1 = 2 bytes, "TQ=="
  // gives 3 - 2 = 1.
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
  bytes = DecodeBase64Text(text);
  return bytes.size() == length ? Ok : BadLength;
}

}  // namespace baseservice
