/*
 * Converts text for the backup: XML entities in both directions, Base64 through the brantle
 * library, and random GUID texts from OpenSSL. The functions share no state and return new
 * strings, so they can be called in any order.
 */
#include "data/texthelpers.h"

#include <openssl/rand.h>

#include <array>
#include <cstdio>
#include <stdexcept>

#include "brantle/aes.h"

namespace corvell::cloud {
namespace {

// Copies the pieces between matches into a new string and does not search inserted text again.
// `from` must not be empty, or the search would never advance.
void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size());
  size_t start = 0;
  for (;;) {
    const size_t at = text.find(from, start);
    if (at == std::string::npos) break;
    out.append(text, start, at - start);
    out.append(to);
    start = at + from.size();
  }
  // Still zero means no match, since a match moves start past it; the text stays as it is.
  if (start == 0) return;
  out.append(text, start, std::string::npos);
  text.swap(out);
}

}  // namespace

std::string XmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Each input byte is looked at once, so the "&" of an added entity is not escaped again. Bytes
  // of multi-byte UTF-8 characters take the default branch.
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c; break;
    }
  }
  return out;
}

std::string XmlUnescape(std::string_view text) {
  std::string out(text);
  if (out.find('&') == std::string::npos) return out;
  ReplaceAll(out, "&lt;", "<");
  ReplaceAll(out, "&gt;", ">");
  ReplaceAll(out, "&quot;", "\"");
  ReplaceAll(out, "&apos;", "'");
  ReplaceAll(out, "&amp;", "&");
  return out;
}

std::string EncodeBase64Text(std::string_view bytes) { return brantle::Base64Encode(bytes); }

std::string DecodeBase64Text(std::string_view text) {
  if (text.empty() || text.size() % 4 != 0) return {};
  return brantle::Base64Decode(text);
}

std::string NewGuidText() {
  std::array<unsigned char, 16> b{};
  if (RAND_bytes(b.data(), static_cast<int>(b.size())) != 1)
    throw std::runtime_error("NewGuidText: the random source failed");
  // Keeps the low four bits and sets the high digit to 4: 0xAB becomes 0x4B.
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);  // version 4
  // Sets the top two bits to 10, so the digit is 8, 9, A or B: 0xFF becomes 0xBF.
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
  // 32 hex digits, 4 hyphens, 2 braces and the closing zero.
  char text[39];
  std::snprintf(text, sizeof text, "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", b[0],
                b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
  return text;
}

}  // namespace corvell::cloud
