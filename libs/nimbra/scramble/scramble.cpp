/*
 * Turns text into hexadecimal scrambled forms and back, for call signatures and for storage keys.
 * Both signature directions run through the same XOR helper, since applying it twice with one key
 * and random byte restores the text. Storage keys go through AES instead, with base64 as the step
 * between the cipher helper's text and the hexadecimal form. The functions share no state, and
 * malformed input comes back as nullopt or false.
 */
#include "nimbra/scramble.h"

#include <openssl/rand.h>

#include "brantle/aes.h"
#include "win/values.h"

namespace nimbra {
namespace {

std::string Hex(std::string_view bytes, const char* digits) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

int Nibble(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The same call scrambles and unscrambles. With text byte 0x41, key byte 0x02 and random 0x10 the
// result is 0x53, and 0x53 with the same two bytes gives 0x41 again.
std::string Xor(std::string_view text, std::string_view key, unsigned char random) {
  std::string out(text);
  for (size_t i = 0; i < out.size(); ++i) {
    const unsigned char k = key.empty() ? 0 : static_cast<unsigned char>(key[i % key.size()]);
    out[i] = static_cast<char>(static_cast<unsigned char>(out[i]) ^ k ^ random);
  }
  return out;
}

// Picks the AES key size by length: up to 16 bytes gives 0, 17 to 24 gives 1, longer gives 2. Both
// directions must use the same choice.
int SelectorOf(std::string_view key) { return key.size() <= 16 ? 0 : key.size() <= 24 ? 1 : 2; }

}  // namespace

std::string HexLower(std::string_view bytes) { return Hex(bytes, "0123456789abcdef"); }
std::string HexUpper(std::string_view bytes) { return Hex(bytes, "0123456789ABCDEF"); }

std::optional<std::string> HexDecode(std::string_view text) {
  if (text.size() % 2 != 0) return std::nullopt;
  std::string out;
  out.reserve(text.size() / 2);
  for (size_t i = 0; i < text.size(); i += 2) {
    const int hi = Nibble(text[i]), lo = Nibble(text[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
  }
  return out;
}

std::string SignatureStamp(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d%H%M%S", &local);
  return text;
}

bool IsSignatureStamp(std::string_view stamp) {
  if (stamp.size() != 14) return false;
  for (char c : stamp)
    if (c < '0' || c > '9') return false;
  // The digit check above has to come first, because std::stoi throws on text that is not a
  // number.
  auto num = [&](size_t at, size_t n) { return std::stoi(std::string(stamp.substr(at, n))); };
  win::TDateTime dt = 0;
  return win::TryEncodeDate(num(0, 4), num(4, 2), num(6, 2), dt) &&
         win::TryEncodeTime(num(8, 2), num(10, 2), num(12, 2), 0, dt);
}

std::string MakeSignature(std::string_view fixedText, std::string_view key, std::string_view stamp,
                          unsigned char random) {
  std::string text(fixedText);
  text += '|';
  text += stamp;
  // The random byte goes in front unscrambled, so that the reader can take it off before undoing
  // the XOR.
  return HexLower(std::string(1, static_cast<char>(random))) + HexLower(Xor(text, key, random));
}

std::string MakeSignature(std::string_view fixedText, std::string_view key) {
  unsigned char random = 0;
  if (RAND_bytes(&random, 1) != 1) random = static_cast<unsigned char>(std::time(nullptr));
  return MakeSignature(fixedText, key, SignatureStamp(std::time(nullptr)), random);
}

std::optional<std::string> UnscrambleSignature(std::string_view signature, std::string_view key) {
  auto bytes = HexDecode(signature);
  // HexDecode turns an empty text into an empty string, so this test guards the access to byte 0.
  if (!bytes || bytes->empty()) return std::nullopt;
  const unsigned char random = static_cast<unsigned char>((*bytes)[0]);
  return Xor(std::string_view(*bytes).substr(1), key, random);
}

bool CheckSignature(std::string_view signature, std::string_view fixedText, std::string_view key) {
  auto text = UnscrambleSignature(signature, key);
  // The 15 bytes are "|" and the 14 digits of the stamp. Testing the exact length first keeps the
  // index and substr below in range.
  if (!text || text->size() != fixedText.size() + 15) return false;
  if (std::string_view(*text).substr(0, fixedText.size()) != fixedText || (*text)[fixedText.size()] != '|')
    return false;
  return IsSignatureStamp(std::string_view(*text).substr(fixedText.size() + 1));
}

std::string ScrambleStorageKey(std::string_view storageKey, std::string_view aesKey) {
  if (storageKey.empty()) return {};
  const std::string base64 = brantle::Aes::EncryptString(storageKey, aesKey, SelectorOf(aesKey), 0);
  return HexUpper(brantle::Base64Decode(base64));
}

std::optional<std::string> UnscrambleStorageKey(std::string_view scrambled, std::string_view aesKey) {
  if (scrambled.empty()) return std::string();
  auto bytes = HexDecode(scrambled);
  // ECB output is whole blocks of 16 bytes, so any other length is refused before decrypting.
  if (!bytes || bytes->empty() || bytes->size() % 16 != 0) return std::nullopt;
  try {
    return brantle::Aes::DecryptString(brantle::Base64Encode(*bytes), aesKey, SelectorOf(aesKey), 0);
  } catch (const brantle::EAesError&) {
    return std::nullopt;
  }
}

}  // namespace nimbra
