// The keyed hash, the class table and the wipe pattern.
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/provider.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "hmacutils.h"

namespace baseservice::hash {

// Computes HMACs by algorithm number, creates hash objects through a class table and overwrites
// sensitive memory. CalcHMAC sizes a string and passes it to CalcHMACBuffer, which looks up the
// class and then takes one of two routes: MD2 is built by hand from a THash object, and the other
// algorithms use a copy of a cached OpenSSL context. Both routes cut or zero-fill the digest to
// the requested size and wipe their temporary copies. The tables are indexed directly by algorithm
// number, so their order is part of the contract.
void WipeBuffer(void* buffer, ptrdiff_t size) noexcept {
  if (!buffer || size <= 0) return;
  // Volatile stores, a word at a time where the area is aligned, so none is optimised away.
  unsigned char* bytes = static_cast<unsigned char*>(buffer);
  const size_t n = static_cast<size_t>(size);
  // Bytes before the next 8-byte boundary: an address with remainder 5 gives 3. The outer modulo
  // turns the 8 of an already aligned address into 0.
  size_t head = (alignof(uint64_t) - reinterpret_cast<uintptr_t>(bytes) % alignof(uint64_t)) % alignof(uint64_t);
  // A short area may end before the boundary; without the clamp, n - head would wrap around.
  if (head > n) head = n;
  const size_t words = (n - head) / sizeof(uint64_t);
  // With n = 20 and head = 3, words is 2 and tail is 19, leaving one byte for the last loop.
  const size_t tail = head + words * sizeof(uint64_t);
  for (const uint8_t pattern : {uint8_t{0xFF}, uint8_t{0xAA}, uint8_t{0x55}, uint8_t{0x00}}) {
    volatile unsigned char* p = bytes;
    for (size_t i = 0; i < head; ++i) p[i] = pattern;
    volatile uint64_t* w = reinterpret_cast<volatile uint64_t*>(bytes + head);
    // Repeats the pattern in all eight bytes, for example 0xAA becomes 0xAAAAAAAAAAAAAAAA.
    const uint64_t wide = 0x0101010101010101ull * pattern;
    for (size_t i = 0; i < words; ++i) w[i] = wide;
    for (size_t i = tail; i < n; ++i) p[i] = pattern;
  }
}

std::string THash::FinalString() {
  // DigestSize is -1 for a class without a digest, which would turn into an enormous size_t if it
  // were not raised to 0.
  std::string digest(static_cast<size_t>(std::max(DigestSize(), 0)), '\0');
  Final(digest.data());
  return digest;
}

namespace {

// A constructor has no address, so each instantiation gives the table an ordinary function to
// point to.
template <class T>
std::unique_ptr<THash> Make(const void* buffer, uint64_t size) {
  return std::make_unique<T>(buffer, size);
}

// Row i must describe algorithm number i, because HashClassOf indexes without searching. The sizes
// repeat what the classes report and must change with them.
constexpr THashClass kClasses[8] = {
    {haSHA1, "TSHA1", 20, 64, 15, &Make<TSHA1>},
    {haMD5, "TMD5", 16, 64, 18, &Make<TMD5>},
    {haRipeMD160, "TRipeMD160", 20, 64, 15, &Make<TRipeMD160>},
    {haSHA256, "TSHA256", 32, 64, 19, &Make<TSHA256>},
    {haSHA384, "TSHA384", 48, 128, 19, &Make<TSHA384>},
    {haSHA512, "TSHA512", 64, 128, 19, &Make<TSHA512>},
    {haMD2, "TMD2", 16, 16, 18, &Make<TMD2>},
    {haSHA224, "TSHA224", 28, 64, 0, &Make<TSHA224>},
};

// Names passed to EVP_MD_fetch, in algorithm order. The null belongs to MD2, which CalcHMACBuffer
// diverts before Template could use it.
constexpr const char* kDigestNames[8] = {"SHA1", "MD5", "RIPEMD160", "SHA256", "SHA384", "SHA512", nullptr, "SHA224"};

std::string EngineError(const char* what) {
  const unsigned long code = ERR_get_error();
  // Drops the remaining queued errors so that a later failure does not report one of them.
  ERR_clear_error();
  if (code == 0) return what;
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  return std::string(what) + ": " + text;
}

// The HMAC of the engine and, per algorithm, a context that has its digest set; each call
// works on a copy of it, so the MAC and the digests are fetched once per process.
class TEngineMacs {
 public:
  static TEngineMacs& Instance() {
    static TEngineMacs* engine = new TEngineMacs();  // kept for the life of the process
    return *engine;
  }

  // A fresh context for the algorithm, keyed. Throws EHashError.
  EVP_MAC_CTX* NewKeyed(uint8_t algorithm, const void* key, size_t keyLen) {
    EVP_MAC_CTX* tmpl = Template(algorithm);
    // The template is never keyed itself. Keying a duplicate lets the lock cover only the lookup,
    // not the computation.
    EVP_MAC_CTX* ctx = EVP_MAC_CTX_dup(tmpl);
    if (!ctx) throw EHashError(EngineError("HMAC context"));
    // OpenSSL takes a null key to mean that no key is being supplied, so an empty key needs a
    // non-null pointer with length 0.
    static const unsigned char kNoKey = 0;
    if (!EVP_MAC_init(ctx, keyLen ? static_cast<const unsigned char*>(key) : &kNoKey, keyLen, nullptr)) {
      EVP_MAC_CTX_free(ctx);
      throw EHashError(EngineError("HMAC key"));
    }
    // The caller owns the context and must free it.
    return ctx;
  }

 private:
  EVP_MAC_CTX* Template(uint8_t algorithm) {
    // Held through the whole setup, so two threads asking for the same algorithm first cannot both
    // build it. The index must be below 8, which CalcHMACBuffer checks beforehand.
    std::lock_guard<std::mutex> lock(mutex_);
    if (templates_[algorithm]) return templates_[algorithm];
    if (!mac_) {
      mac_ = EVP_MAC_fetch(nullptr, OSSL_MAC_NAME_HMAC, nullptr);
      if (!mac_) throw EHashError(EngineError("HMAC"));
    }
    const char* name = kDigestNames[algorithm];
    EVP_MD* md = EVP_MD_fetch(nullptr, name, nullptr);
    if (!md) {
      // Older engines keep RIPEMD-160 in the legacy provider only.
      ERR_clear_error();
      // The final 1 keeps the fallback providers available; loading a provider explicitly could
      // otherwise disable the default one that the other digests come from.
      if (OSSL_PROVIDER_try_load(nullptr, "legacy", 1)) md = EVP_MD_fetch(nullptr, name, nullptr);
      if (!md) throw EHashError(EngineError(name));
    }
    digests_[algorithm] = md;
    EVP_MAC_CTX* ctx = EVP_MAC_CTX_new(mac_);
    if (!ctx) throw EHashError(EngineError("HMAC context"));
    OSSL_PARAM params[2] = {
        OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, const_cast<char*>(EVP_MD_get0_name(md)), 0),
        OSSL_PARAM_construct_end()};
    if (!EVP_MAC_CTX_set_params(ctx, params)) {
      EVP_MAC_CTX_free(ctx);
      throw EHashError(EngineError("HMAC digest"));
    }
    // Stored only once the digest is set, so a failed setup leaves the slot null and the next call
    // tries again.
    templates_[algorithm] = ctx;
    return ctx;
  }

  std::mutex mutex_;
  EVP_MAC* mac_ = nullptr;
  EVP_MD* digests_[8] = {};
  EVP_MAC_CTX* templates_[8] = {};
};

// HMAC after RFC 2104 on one of the classes (MD2, whose digest the engine lacks).
void HmacByClass(const THashClass& cls, const uint8_t* key, uint32_t keyLen, const void* message,
                 uint32_t messageLen, uint8_t* output, uint32_t outputSize) {
  std::unique_ptr<THash> h = cls.Create(nullptr, 0);
  const uint32_t b = static_cast<uint32_t>(cls.hmacBlockSize);
  const uint32_t digestSize = static_cast<uint32_t>(h->DigestSize());
  // Fills one block with the key and XORs the pad into it. With 16-byte blocks, a 16-byte key is
  // copied as is, while a 20-byte key is replaced by its 16-byte digest. That hashing reuses h, so
  // no message may be in progress when this is called.
  auto keyBlock = [&](uint8_t* block, uint8_t pad) {
    std::memset(block, 0, b);
    if (keyLen > b) {
      h->Reset();
      h->Update(key, keyLen);
      h->Final(block);
    } else if (keyLen > 0) {
      std::memcpy(block, key, keyLen);
    }
    for (uint32_t i = 0; i < b; ++i) block[i] ^= pad;
  };

  uint8_t k[128] = {};
  keyBlock(k, 0x36);
  h->Reset();
  h->Update(k, b);
  WipeBuffer(k, sizeof k);
  h->Update(message, messageLen);

  uint8_t w[192] = {};
  // The inner digest goes after the space for the outer key block, making the outer input
  // contiguous. It must be finished before the next keyBlock call, which may reset h and clears
  // only the first b bytes of w.
  h->Final(w + b);
  keyBlock(w, 0x5C);
  h->Reset();
  h->Update(w, b + digestSize);
  // Overwrites the start of w, which Update has already consumed.
  h->Final(w);

  // For a 16-byte digest, an outputSize of 10 gives its first 10 bytes and 20 gives all 16
  // followed by 4 zeros.
  if (digestSize > outputSize) {
    std::memcpy(output, w, outputSize);
  } else {
    std::memset(output, 0, outputSize);
    std::memcpy(output, w, digestSize);
  }
  WipeBuffer(w, sizeof w);
}

}  // namespace

const THashClass* HashClassOf(uint8_t algorithm) noexcept {
  // The pointer refers to the static table, so callers must not free it.
  return algorithm < 8 ? &kClasses[algorithm] : nullptr;
}

void CalcHMACBuffer(const void* key, uint32_t keyLen, const void* message, uint32_t messageLen,
                    uint8_t algorithm, void* output, uint32_t outputSize) {
  const THashClass* cls = HashClassOf(algorithm);
  if (!cls) throw EHashError("Algorithm not supported");
  uint8_t* out = static_cast<uint8_t*>(output);
  if (algorithm == haMD2) {
    HmacByClass(*cls, static_cast<const uint8_t*>(key), keyLen, message, messageLen, out, outputSize);
    return;
  }

  EVP_MAC_CTX* ctx = TEngineMacs::Instance().NewKeyed(algorithm, key, keyLen);
  unsigned char digest[EVP_MAX_MD_SIZE];
  size_t digestLen = 0;
  static const unsigned char kNoMessage = 0;
  // EVP_MAC_final runs only if the update succeeded. The context is freed before ok is examined,
  // so both outcomes release it.
  const bool ok = EVP_MAC_update(ctx, messageLen ? static_cast<const unsigned char*>(message) : &kNoMessage,
                                 messageLen) &&
                  EVP_MAC_final(ctx, digest, &digestLen, sizeof digest);
  EVP_MAC_CTX_free(ctx);  // clears the keyed state
  if (!ok) {
    WipeBuffer(digest, sizeof digest);
    throw EHashError(EngineError("HMAC"));
  }
  if (digestLen > outputSize) {
    std::memcpy(out, digest, outputSize);
  } else {
    std::memset(out, 0, outputSize);
    std::memcpy(out, digest, digestLen);
  }
  WipeBuffer(digest, sizeof digest);
}

std::string CalcHMAC(uint8_t algorithm, std::string_view key, uint32_t outputSize, std::string_view message) {
  // Sized in advance because CalcHMACBuffer writes exactly outputSize raw bytes, which may include
  // zeros.
  std::string result(outputSize, '\0');
  CalcHMACBuffer(key.data(), static_cast<uint32_t>(key.size()), message.data(), static_cast<uint32_t>(message.size()),
                 algorithm, result.data(), outputSize);
  return result;
}

}  // namespace baseservice::hash
