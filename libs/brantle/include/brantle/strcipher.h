#pragma once
// The core library's text ciphers for short texts and the Base64 coding of a text's bytes.
//  - EncryptStr/DecryptStr: Aes::EncryptString/DecryptString with key-size selector 0, mode 0
//    and the key setting "ShortTextKey" (ShortTextKey()). A plain text holds at most 255
//    characters (UTF-8 code points).
//  - Base64EncryptStr/Base64DecryptStr: Base64 (standard alphabet, "=" padding) of the text's
//    bytes.
// Bad input raises EAesError: a plain text that is too long or not UTF-8, a cipher text that
// cannot be deciphered, a Base64 text with a wrong character or length.
#include <cstddef>
#include <string>
#include <string_view>

#include "brantle/aes.h"

namespace brantle {

inline constexpr std::size_t kShortTextMaxChars = 255;

std::string EncryptStr(std::string_view text);
std::string DecryptStr(std::string_view cipherText);

std::string Base64EncryptStr(std::string_view text);
std::string Base64DecryptStr(std::string_view base64Text);

}  // namespace brantle
