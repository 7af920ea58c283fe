#pragma once
// The core library's AES text cipher. The key text's bytes, zero-padded or cut, make a key
// of 16, 24 or 32 bytes (selector 0, 1, 2); mode 0 is ECB, mode 1 CBC with a zero vector;
// the plain text is padded as PKCS#7; the cipher text is Base64 (standard alphabet with
// "=" padding, no line breaks).
#include <stdexcept>
#include <string>
#include <string_view>

namespace brantle {

class EAesError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

namespace Aes {

// An unknown selector or mode raises EAesError.
std::string EncryptString(std::string_view text, std::string_view key, int selector, int mode);
// Raises EAesError for a text that is not Base64, whose length is not a whole number of
// blocks, or whose padding is wrong. An empty text gives an empty text.
std::string DecryptString(std::string_view text, std::string_view key, int selector, int mode);

}  // namespace Aes

// Base64 with the standard alphabet and "=" padding. Decoding takes no blanks or line
// breaks and raises EAesError for any other character or a wrong length.
std::string Base64Encode(std::string_view bytes);
std::string Base64Decode(std::string_view text);

}  // namespace brantle
