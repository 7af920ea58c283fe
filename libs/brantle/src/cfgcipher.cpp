/*
 * Seals configuration text as a 4-byte marker, a 16-byte IV and an AES-128-CBC body that holds the
 * MD5 of the text followed by the text. Decryption takes the same layout apart and recomputes the
 * digest before it hands text out. The file functions wrap the memory ones with a whole-file read
 * and write under FileCipherKey. Failures come back as kCfg codes, except that encryption in
 * memory throws.
 */
#include "brantle/cfgcipher.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>
#include <stdexcept>

#include "brantle/keys.h"
#include "win/files.h"

namespace brantle {
namespace {

constexpr std::string_view kMagic = "ZCF1";
constexpr std::size_t kIvSize = 16;
constexpr std::size_t kBlock = 16;
constexpr std::size_t kMd5Size = 16;

struct CtxFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};

// AES-128 reads exactly 16 key bytes: a longer key loses its tail, and a 5-byte key gets 11 zero
// bytes. Both directions depend on this rule, so changing it makes existing data undecipherable.
std::string KeyBytes(std::string_view key) {
  std::string k(key.substr(0, 16));
  k.resize(16, '\0');
  return k;
}

std::string Md5(std::string_view data) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  if (EVP_Digest(data.data(), data.size(), md, &n, EVP_md5(), nullptr) != 1 || n != kMd5Size)
    throw std::runtime_error("MD5 failed");
  return std::string(reinterpret_cast<char*>(md), n);
}

// Runs AES-128-CBC; false when the data do not decipher (wrong padding).
bool Crypt(bool encrypt, std::string_view key, std::string_view iv, std::string_view in, std::string& out) {
  std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return false;
  const std::string k = KeyBytes(key);
  if (EVP_CipherInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, reinterpret_cast<const unsigned char*>(k.data()),
                        reinterpret_cast<const unsigned char*>(iv.data()), encrypt ? 1 : 0) != 1)
    return false;
  // Padding adds 1 to 16 bytes, so 32 bytes in become 48 out; the spare block leaves room for
  // that.
  out.assign(in.size() + kBlock, '\0');
  int n1 = 0, n2 = 0;
  if (EVP_CipherUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &n1,
                       reinterpret_cast<const unsigned char*>(in.data()), static_cast<int>(in.size())) != 1)
    return false;
  if (EVP_CipherFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + n1, &n2) != 1) return false;
  out.resize(static_cast<std::size_t>(n1 + n2));
  return true;
}

}  // namespace

int GetDecryptCfgMemToMem(std::string_view bytes, std::string_view key, std::string& text) {
  text.clear();
  // At least 4 + 16 + 16 = 36 bytes, which keeps the substr calls below in range. A single body
  // block still fails later, because it deciphers to at most 15 bytes, fewer than a digest.
  if (bytes.size() < kMagic.size() + kIvSize + kBlock || bytes.substr(0, kMagic.size()) != kMagic)
    return kCfgDecryptFailed;
  const std::string_view iv = bytes.substr(kMagic.size(), kIvSize);
  const std::string_view body = bytes.substr(kMagic.size() + kIvSize);
  if (body.size() % kBlock != 0) return kCfgDecryptFailed;
  std::string plain;
  try {
    if (!Crypt(false, key, iv, body, plain) || plain.size() < kMd5Size) return kCfgDecryptFailed;
    const std::string_view check = std::string_view(plain).substr(0, kMd5Size);
    const std::string_view data = std::string_view(plain).substr(kMd5Size);
    // A wrong key mostly breaks the padding, but now and then the padding looks valid by chance;
    // the digest catches that case and gives it its own code.
    if (Md5(data) != check) return kCfgCheckMismatch;
    text.assign(data);
  } catch (const std::exception&) {
    return kCfgDecryptFailed;
  }
  return kCfgDecryptOk;
}

std::string GetEncryptCfgMemToMem(std::string_view plain, std::string_view key) {
  std::string iv(kIvSize, '\0');
  // A fresh IV for each call makes equal texts encrypt differently. It travels unencrypted in the
  // output because decryption needs it first.
  if (RAND_bytes(reinterpret_cast<unsigned char*>(iv.data()), static_cast<int>(iv.size())) != 1)
    throw std::runtime_error("no random bytes for the cipher");
  std::string in = Md5(plain);
  in.append(plain);
  std::string body;
  if (!Crypt(true, key, iv, in, body)) throw std::runtime_error("the cipher failed");
  std::string out(kMagic);
  out += iv;
  out += body;
  return out;
}

std::string GetEncryptDecryptRetMsg(int code) {
  switch (code) {
    case kCfgDecryptFailed: return "解密失败";
    case kCfgCheckMismatch: return "校验码不一致";
    case kCfgFileUnreadable: return "文件读写失败";
    default: return {};
  }
}

int FileEncrypt(std::string_view source, std::string_view target) {
  auto plain = win::ReadFileBytes(source);
  if (!plain) return kCfgFileUnreadable;
  try {
    if (!win::WriteFileAtomic(target, GetEncryptCfgMemToMem(*plain, FileCipherKey()))) return kCfgFileUnreadable;
  } catch (const std::exception&) {
    return kCfgFileUnreadable;
  }
  return kCfgDecryptOk;
}

int FileDecrypt(std::string_view source, std::string_view target) {
  auto bytes = win::ReadFileBytes(source);
  if (!bytes) return kCfgFileUnreadable;
  std::string plain;
  const int code = GetDecryptCfgMemToMem(*bytes, FileCipherKey(), plain);
  // On a failed decryption the target has not been touched yet.
  if (code != kCfgDecryptOk) return code;
  return win::WriteFileAtomic(target, plain) ? kCfgDecryptOk : kCfgFileUnreadable;
}

}  // namespace brantle
