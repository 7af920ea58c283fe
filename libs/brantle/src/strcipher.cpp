/*
 * Encrypts and decrypts short texts with one fixed key and the same cipher settings on both sides,
 * and wraps plain Base64 coding, which uses no key.
 */
#include "brantle/strcipher.h"

#include "brantle/keys.h"
#include "win/text.h"

namespace brantle {
namespace {

// Counts the bytes that are not continuation bytes; this equals the character count only for valid
// UTF-8, so EncryptStr validates first.
std::size_t CodePoints(std::string_view utf8) {
  std::size_t n = 0;
  for (unsigned char c : utf8)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

}  // namespace

std::string EncryptStr(std::string_view text) {
  if (!win::IsValidUtf8(text)) throw EAesError("EncryptStr: the text is not UTF-8");
  if (CodePoints(text) > kShortTextMaxChars)
    throw EAesError("EncryptStr: the text holds more than 255 characters");
  return Aes::EncryptString(text, ShortTextKey(), 0, 0);
}

std::string DecryptStr(std::string_view cipherText) { return Aes::DecryptString(cipherText, ShortTextKey(), 0, 0); }

std::string Base64EncryptStr(std::string_view text) { return Base64Encode(text); }

std::string Base64DecryptStr(std::string_view base64Text) { return Base64Decode(base64Text); }

}  // namespace brantle
