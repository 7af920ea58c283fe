/*
 * Encrypts texts with AES through OpenSSL's EVP interface into Base64 texts, and turns them back.
 * Encryption runs the cipher and then encodes its bytes; decryption decodes first and then runs
 * the same cipher routine in the other direction. The key-size selector and the mode pick the
 * cipher, so both directions need the same key, selector and mode. No state is kept between calls,
 * and the failures detected here are raised as EAesError.
 */
#include "brantle/aes.h"

#include <openssl/evp.h>

#include <memory>
#include <string>

namespace brantle {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Gives -1 for "=" as well, so the decoder has to deal with padding before it asks here.
int DecodeChar(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Run calls this before KeyBytes, so a selector outside 0 to 2 throws before a key size is
// computed from it.
const EVP_CIPHER* CipherOf(int selector, int mode) {
  if (mode != 0 && mode != 1) throw EAesError("AES: unknown mode " + std::to_string(mode));
  switch (selector) {
    case 0: return mode == 0 ? EVP_aes_128_ecb() : EVP_aes_128_cbc();
    case 1: return mode == 0 ? EVP_aes_192_ecb() : EVP_aes_192_cbc();
    case 2: return mode == 0 ? EVP_aes_256_ecb() : EVP_aes_256_cbc();
    default: throw EAesError("AES: unknown key size selector " + std::to_string(selector));
  }
}

// Selectors 0, 1 and 2 give 16, 24 and 32 bytes. OpenSSL reads the cipher's full key length from
// the pointer, so the buffer must have exactly that size: a longer key is cut, a shorter one
// filled up with zero bytes.
std::string KeyBytes(std::string_view key, int selector) {
  const size_t size = 16 + 8 * static_cast<size_t>(selector);
  std::string out(size, '\0');
  out.replace(0, std::min(size, key.size()), key.substr(0, std::min(size, key.size())));
  return out;
}

struct CtxFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};

std::string Run(bool encrypt, std::string_view input, std::string_view key, int selector, int mode) {
  const EVP_CIPHER* cipher = CipherOf(selector, mode);
  const std::string k = KeyBytes(key, selector);
  const unsigned char iv[16] = {};
  std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx(EVP_CIPHER_CTX_new());
  if (!ctx) throw EAesError("AES: out of memory");
  if (EVP_CipherInit_ex(ctx.get(), cipher, nullptr, reinterpret_cast<const unsigned char*>(k.data()),
                        mode == 1 ? iv : nullptr, encrypt ? 1 : 0) != 1)
    throw EAesError("AES: cipher set-up failed");
  EVP_CIPHER_CTX_set_padding(ctx.get(), 1);
  // Padding adds 1 to 16 bytes when encrypting (5 bytes become 16, 16 become 32), so the spare 32
  // bytes cover the last block.
  std::string out(input.size() + 32, '\0');
  int n1 = 0, n2 = 0;
  if (EVP_CipherUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &n1,
                       reinterpret_cast<const unsigned char*>(input.data()),
                       static_cast<int>(input.size())) != 1)
    throw EAesError("AES: cipher failed");
  // Writes behind the n1 bytes already produced; when decrypting, this is where the padding is
  // checked and removed.
  if (EVP_CipherFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + n1, &n2) != 1)
    throw EAesError("AES: wrong padding of the cipher text");
  out.resize(static_cast<size_t>(n1 + n2));
  return out;
}

}  // namespace

std::string Base64Encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                       (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  // One byte left over fills two characters ("M" gives "TQ=="), two fill three ("Ma" gives
  // "TWE=").
  const size_t rest = bytes.size() - i;
  if (rest == 1) {
    const unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += "==";
  } else if (rest == 2) {
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                       (static_cast<unsigned char>(bytes[i + 1]) << 8);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

std::string Base64Decode(std::string_view text) {
  if (text.size() % 4 != 0) throw EAesError("Base64: the length is not a multiple of 4");
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    int v[4];
    int pad = 0;
    for (int j = 0; j < 4; ++j) {
      const char c = text[i + j];
      // Padding counts only in the last two places of the final group; elsewhere "=" ends in one
      // of the errors below.
      if (c == '=' && last && j >= 2) {
        v[j] = 0;
        ++pad;
        continue;
      }
      if (pad > 0) throw EAesError("Base64: data after the padding");
      v[j] = DecodeChar(c);
      if (v[j] < 0) throw EAesError(std::string("Base64: invalid character '") + c + "'");
    }
    const unsigned w = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
    out += static_cast<char>((w >> 16) & 0xFF);
    if (pad < 2) out += static_cast<char>((w >> 8) & 0xFF);
    if (pad < 1) out += static_cast<char>(w & 0xFF);
  }
  return out;
}

namespace Aes {

std::string EncryptString(std::string_view text, std::string_view key, int selector, int mode) {
  return Base64Encode(Run(true, text, key, selector, mode));
}

std::string DecryptString(std::string_view text, std::string_view key, int selector, int mode) {
  // Called only for its checks, so that a bad selector or mode throws even when the text is empty.
  CipherOf(selector, mode);
  if (text.empty()) return {};
  const std::string bytes = Base64Decode(text);
  if (bytes.empty() || bytes.size() % 16 != 0)
    throw EAesError("AES: the cipher text is not a whole number of blocks");
  return Run(false, bytes, key, selector, mode);
}

}  // namespace Aes
}  // namespace brantle
