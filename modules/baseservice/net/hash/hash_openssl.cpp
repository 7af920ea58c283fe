// The digests that run on the engine's own low-level contexts, whose chaining value
// GetDigest and SetDigest reach. These context functions are deprecated in OpenSSL 3 but
// still shipped; this is the one file that uses them.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/md5.h>
#include <openssl/ripemd.h>
#include <openssl/sha.h>

#include <cstring>

#include "hmacutils.h"

namespace baseservice::hash {

// Backs the digest classes with OpenSSL's low-level contexts, one table of function pointers per
// context type. Each concrete constructor hands its table to the base class, then calls Reset and
// Update, so an object is ready as soon as it exists. Update and Final work through ops_ on the
// raw bytes in context_, while Init calls the engine directly because SHA-224 and SHA-384 share a
// table with SHA-256 and SHA-512 and differ in starting values and length. GetDigest and SetDigest
// convert the chaining value between native words and each standard's byte order.
struct TBaseHash::TOps {
  size_t contextSize;  // the bytes of context_ the engine uses
  void (*update)(void* context, const void* data, size_t size);
  // Ends the message into md (room for 64 bytes); the state keeps the chaining value and
  // the byte count becomes 0.
  void (*final)(void* context, unsigned char* md);
  void (*transform)(void* context);
  void (*getState)(const void* context, uint8_t* out, size_t bytes);
  void (*setState)(void* context, const uint8_t* in, size_t bytes);
};

namespace {

// context_ is a plain byte array that Context reinterprets as one of these types, so a context
// larger than ContextSize would write past the end of the object. These checks turn that into a
// build error.
static_assert(sizeof(SHA_CTX) <= TBaseHash::ContextSize);
static_assert(sizeof(SHA256_CTX) <= TBaseHash::ContextSize);
static_assert(sizeof(SHA512_CTX) <= TBaseHash::ContextSize);
static_assert(sizeof(MD5_CTX) <= TBaseHash::ContextSize);
static_assert(sizeof(RIPEMD160_CTX) <= TBaseHash::ContextSize);

// ---- Words of the state as bytes ----
template <class W>
void StoreBig(W word, uint8_t* out, size_t bytes) {
  // Emits the most significant byte first: the 32-bit word 0x01020304 shifts by 24, 16, 8 and 0
  // and gives 01 02 03 04. With bytes below sizeof(W), the high-order bytes are the ones kept.
  for (size_t i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>(word >> (8 * (sizeof(W) - 1 - i)));
}
template <class W>
W LoadBig(const uint8_t* in) {
  W w = 0;
  for (size_t i = 0; i < sizeof(W); ++i) w = static_cast<W>((w << 8) | in[i]);
  return w;
}
template <class W>
void StoreLittle(W word, uint8_t* out, size_t bytes) {
  // Least significant byte first, so 0x01020304 gives 04 03 02 01.
  for (size_t i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>(word >> (8 * i));
}
template <class W>
W LoadLittle(const uint8_t* in) {
  W w = 0;
  // The test happens before the decrement, so the body sees sizeof(W)-1 down to 0 and the unsigned
  // index never has to go below zero to stop.
  for (size_t i = sizeof(W); i-- > 0;) w = static_cast<W>((w << 8) | in[i]);
  return w;
}

// Copies `bytes` bytes between the words and the buffer; a partial last word is copied
// in part (digests are whole words, so this does not happen in practice).
template <class W, bool Big>
void WordsOut(const W* words, uint8_t* out, size_t bytes) {
  // The word count follows from bytes, not from the state's size: 28 bytes of 4-byte words stop
  // after 7 words, and 48 bytes of 8-byte words after 6, so the shortened digests leave the last
  // state words out.
  for (size_t i = 0; i * sizeof(W) < bytes; ++i) {
    const size_t n = std::min(sizeof(W), bytes - i * sizeof(W));
    if constexpr (Big)
      StoreBig(words[i], out + i * sizeof(W), n);
    else
      StoreLittle(words[i], out + i * sizeof(W), n);
  }
}
template <class W, bool Big>
void WordsIn(W* words, const uint8_t* in, size_t bytes) {
  // Words past bytes keep their values. SetDigest on a SHA-224 object therefore replaces h[0] to
  // h[6] and leaves h[7] as it was.
  for (size_t i = 0; i * sizeof(W) < bytes; ++i) {
    const size_t n = std::min(sizeof(W), bytes - i * sizeof(W));
    uint8_t full[sizeof(W)];
    // Keep the bytes of a partial word that the buffer does not give.
    WordsOut<W, Big>(&words[i], full, sizeof(W));
    // Overlays the caller's bytes on the word's current ones; this must follow WordsOut, which
    // would otherwise overwrite them.
    std::memcpy(full, in + i * sizeof(W), n);
    words[i] = Big ? LoadBig<W>(full) : LoadLittle<W>(full);
  }
}

// ---- SHA-1 ----
SHA_CTX* Sha1(void* c) { return static_cast<SHA_CTX*>(c); }
// The entries are matched to the members of TOps by position, so their order here must follow the
// struct. The lambdas capture nothing, which is what lets them convert to plain function pointers.
const TBaseHash::TOps kSha1Ops{
    sizeof(SHA_CTX),
    [](void* c, const void* d, size_t n) { SHA1_Update(Sha1(c), d, n); },
    [](void* c, unsigned char* md) {
      SHA1_Final(md, Sha1(c));
      // SHA1_Final leaves the bit count in Nl and Nh. Clearing it lets a following Update continue
      // from the kept chaining value with a length that starts at zero; otherwise the next padding
      // would include the old message's length.
      Sha1(c)->Nl = Sha1(c)->Nh = 0;
    },
    [](void* c) { SHA1_Transform(Sha1(c), reinterpret_cast<const unsigned char*>(Sha1(c)->data)); },
    [](const void* c, uint8_t* out, size_t bytes) {
      const SHA_CTX* s = static_cast<const SHA_CTX*>(c);
      // SHA_CTX holds its state in separate fields, so they are gathered into an array that
      // WordsOut can walk.
      const SHA_LONG h[5] = {s->h0, s->h1, s->h2, s->h3, s->h4};
      WordsOut<SHA_LONG, true>(h, out, bytes);
    },
    [](void* c, const uint8_t* in, size_t bytes) {
      SHA_CTX* s = Sha1(c);
      // Starts from the current state because WordsIn reads each word before replacing it.
      SHA_LONG h[5] = {s->h0, s->h1, s->h2, s->h3, s->h4};
      WordsIn<SHA_LONG, true>(h, in, bytes);
      // WordsIn changed only the local array; the new chaining value takes effect here.
      s->h0 = h[0], s->h1 = h[1], s->h2 = h[2], s->h3 = h[3], s->h4 = h[4];
    },
};

// ---- SHA-224 and SHA-256 (one context type; md_len tells the digest length) ----
SHA256_CTX* Sha256(void* c) { return static_cast<SHA256_CTX*>(c); }
// Serves TSHA256 and TSHA224 alike, since both keep eight 32-bit words in a SHA256_CTX.
const TBaseHash::TOps kSha256Ops{
    sizeof(SHA256_CTX),
    [](void* c, const void* d, size_t n) { SHA256_Update(Sha256(c), d, n); },
    [](void* c, unsigned char* md) {
      // Writes md_len bytes, a field set by the Init function: 32 after SHA256_Init, 28 after
      // SHA224_Init.
      SHA256_Final(md, Sha256(c));
      Sha256(c)->Nl = Sha256(c)->Nh = 0;
    },
    [](void* c) { SHA256_Transform(Sha256(c), reinterpret_cast<const unsigned char*>(Sha256(c)->data)); },
    [](const void* c, uint8_t* out, size_t bytes) {
      WordsOut<SHA_LONG, true>(static_cast<const SHA256_CTX*>(c)->h, out, bytes);
    },
    [](void* c, const uint8_t* in, size_t bytes) { WordsIn<SHA_LONG, true>(Sha256(c)->h, in, bytes); },
};

// ---- SHA-384 and SHA-512 ----
SHA512_CTX* Sha512(void* c) { return static_cast<SHA512_CTX*>(c); }
// Shared by TSHA512 and TSHA384. The words are 64 bits wide, so a full state is 8 words, or 64
// bytes.
const TBaseHash::TOps kSha512Ops{
    sizeof(SHA512_CTX),
    [](void* c, const void* d, size_t n) { SHA512_Update(Sha512(c), d, n); },
    [](void* c, unsigned char* md) {
      // As with SHA-256, md_len decides the output: 64 or 48 bytes, both within the 64-byte buffer
      // FinalTo supplies.
      SHA512_Final(md, Sha512(c));
      Sha512(c)->Nl = Sha512(c)->Nh = 0;
    },
    [](void* c) { SHA512_Transform(Sha512(c), Sha512(c)->u.p); },
    [](const void* c, uint8_t* out, size_t bytes) {
      WordsOut<SHA_LONG64, true>(static_cast<const SHA512_CTX*>(c)->h, out, bytes);
    },
    [](void* c, const uint8_t* in, size_t bytes) { WordsIn<SHA_LONG64, true>(Sha512(c)->h, in, bytes); },
};

// ---- MD5 ----
MD5_CTX* Md5(void* c) { return static_cast<MD5_CTX*>(c); }
// The false argument to WordsOut and WordsIn selects little-endian words, the order in which MD5
// outputs its digest.
const TBaseHash::TOps kMd5Ops{
    sizeof(MD5_CTX),
    [](void* c, const void* d, size_t n) { MD5_Update(Md5(c), d, n); },
    [](void* c, unsigned char* md) {
      MD5_Final(md, Md5(c));
      Md5(c)->Nl = Md5(c)->Nh = 0;
    },
    [](void* c) { MD5_Transform(Md5(c), reinterpret_cast<const unsigned char*>(Md5(c)->data)); },
    [](const void* c, uint8_t* out, size_t bytes) {
      const MD5_CTX* s = static_cast<const MD5_CTX*>(c);
      const MD5_LONG h[4] = {s->A, s->B, s->C, s->D};
      WordsOut<MD5_LONG, false>(h, out, bytes);
    },
    [](void* c, const uint8_t* in, size_t bytes) {
      MD5_CTX* s = Md5(c);
      MD5_LONG h[4] = {s->A, s->B, s->C, s->D};
      WordsIn<MD5_LONG, false>(h, in, bytes);
      s->A = h[0], s->B = h[1], s->C = h[2], s->D = h[3];
    },
};

// ---- RIPEMD-160 ----
RIPEMD160_CTX* Rmd(void* c) { return static_cast<RIPEMD160_CTX*>(c); }
// Same shape as the MD5 table, with a fifth state word.
const TBaseHash::TOps kRipeMd160Ops{
    sizeof(RIPEMD160_CTX),
    [](void* c, const void* d, size_t n) { RIPEMD160_Update(Rmd(c), d, n); },
    [](void* c, unsigned char* md) {
      RIPEMD160_Final(md, Rmd(c));
      Rmd(c)->Nl = Rmd(c)->Nh = 0;
    },
    [](void* c) { RIPEMD160_Transform(Rmd(c), reinterpret_cast<const unsigned char*>(Rmd(c)->data)); },
    [](const void* c, uint8_t* out, size_t bytes) {
      const RIPEMD160_CTX* s = static_cast<const RIPEMD160_CTX*>(c);
      const RIPEMD160_LONG h[5] = {s->A, s->B, s->C, s->D, s->E};
      WordsOut<RIPEMD160_LONG, false>(h, out, bytes);
    },
    [](void* c, const uint8_t* in, size_t bytes) {
      RIPEMD160_CTX* s = Rmd(c);
      RIPEMD160_LONG h[5] = {s->A, s->B, s->C, s->D, s->E};
      WordsIn<RIPEMD160_LONG, false>(h, in, bytes);
      s->A = h[0], s->B = h[1], s->C = h[2], s->D = h[3], s->E = h[4];
    },
};

// ---- DigestInfo prefixes (DER, PKCS #1 v1.5) ----
constexpr uint8_t kSha1Prefix[15] = {0x30, 0x21, 0x30, 0x09, 0x06, 0x05, 0x2b, 0x0e,
                                     0x03, 0x02, 0x1a, 0x05, 0x00, 0x04, 0x14};
// Callers get a bare pointer from DigestInfoPrefix and the length from DigestInfoPrefixSize, so
// each array's size must equal what its class returns, 18 here.
constexpr uint8_t kMd5Prefix[18] = {0x30, 0x20, 0x30, 0x0c, 0x06, 0x08, 0x2a, 0x86, 0x48,
                                    0x86, 0xf7, 0x0d, 0x02, 0x05, 0x05, 0x00, 0x04, 0x10};
constexpr uint8_t kRipeMd160Prefix[15] = {0x30, 0x21, 0x30, 0x09, 0x06, 0x05, 0x2b, 0x24,
                                          0x03, 0x02, 0x01, 0x05, 0x00, 0x04, 0x14};
constexpr uint8_t kSha256Prefix[19] = {0x30, 0x31, 0x30, 0x0d, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01,
                                       0x65, 0x03, 0x04, 0x02, 0x01, 0x05, 0x00, 0x04, 0x20};
constexpr uint8_t kSha384Prefix[19] = {0x30, 0x41, 0x30, 0x0d, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01,
                                       0x65, 0x03, 0x04, 0x02, 0x02, 0x05, 0x00, 0x04, 0x30};
constexpr uint8_t kSha512Prefix[19] = {0x30, 0x51, 0x30, 0x0d, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01,
                                       0x65, 0x03, 0x04, 0x02, 0x03, 0x05, 0x00, 0x04, 0x40};

}  // namespace

// ---- TBaseHash ----
TBaseHash::~TBaseHash() { WipeBuffer(context_, static_cast<ptrdiff_t>(ops_->contextSize)); }

std::string TBaseHash::GetDigestString() const {
  // The result holds raw digest bytes, not hexadecimal text.
  std::string s(static_cast<size_t>(DigestSize()), '\0');
  GetDigest(s.data());
  return s;
}

// The rest of context_ is never written.
void TBaseHash::Wipe() { WipeBuffer(context_, static_cast<ptrdiff_t>(ops_->contextSize)); }

void TBaseHash::GetDigest(void* buffer) const {
  // DigestSize is virtual, so the same table entry yields 28 bytes for TSHA224 and 32 for TSHA256.
  // The context is only read, and hashing can go on afterwards.
  ops_->getState(context_, static_cast<uint8_t*>(buffer), static_cast<size_t>(DigestSize()));
}

void TBaseHash::SetDigest(const void* buffer) {
  // Only the chaining value changes; the byte count and any bytes waiting in the block buffer
  // stay, and they still count towards the next Final.
  ops_->setState(context_, static_cast<const uint8_t*>(buffer), static_cast<size_t>(DigestSize()));
}

void TBaseHash::Update(const void* buffer, uint64_t size) {
  // Keeps a null buffer of size 0 away from the engine; the default constructor arguments rely on
  // this.
  if (size == 0) return;
  ops_->update(context_, buffer, static_cast<size_t>(size));
}

void TBaseHash::FinalTo(void* digest) {
  unsigned char md[64];
  // The engine writes to a local buffer, so the message is ended and the count cleared even when
  // the caller passes null and wants no digest.
  ops_->final(context_, md);
  if (digest) std::memcpy(digest, md, static_cast<size_t>(DigestSize()));
  // The stack copy would otherwise outlive the call.
  WipeBuffer(md, sizeof md);
}

void TBaseSHA::Final(void* digest) { FinalTo(digest); }
void TBaseMD::Final(void* digest) { FinalTo(digest); }
void TSHA512::Final(void* digest) { FinalTo(digest); }

// ---- The concrete classes ----
TSHA1::TSHA1(const void* buffer, uint64_t size) : TBaseSHA(kSha1Ops) {
  // Reset reaches Init through a virtual call, which inside a constructor resolves to the class
  // being constructed. Here that is TSHA1::Init.
  Reset();
  Update(buffer, size);
}
// Compresses whatever the context's block buffer holds, without touching the byte count.
void TSHA1::Transform() { ops_->transform(context_); }
void TSHA1::Init() { SHA1_Init(Context<SHA_CTX>()); }
const uint8_t* TSHA1::DigestInfoPrefix() const { return kSha1Prefix; }

TSHA256::TSHA256(const void* buffer, uint64_t size) : TBaseSHA(kSha256Ops) {
  Reset();
  Update(buffer, size);
}
void TSHA256::Transform() { ops_->transform(context_); }
void TSHA256::Init() { SHA256_Init(Context<SHA256_CTX>()); }
const uint8_t* TSHA256::DigestInfoPrefix() const { return kSha256Prefix; }

// TDeferCreate skips the Reset and Update of the ordinary TSHA256 constructor, where the virtual
// Init would still be TSHA256's. The Reset in this body picks SHA224_Init, and the buffer is fed
// once.
TSHA224::TSHA224(const void* buffer, uint64_t size) : TSHA256(TDeferCreate{}, kSha256Ops) {
  Reset();
  Update(buffer, size);
}
void TSHA224::Init() { SHA224_Init(Context<SHA256_CTX>()); }

TMD5::TMD5(const void* buffer, uint64_t size) : TBaseMD(kMd5Ops) {
  Reset();
  Update(buffer, size);
}
void TMD5::Transform() { ops_->transform(context_); }
void TMD5::Init() { MD5_Init(Context<MD5_CTX>()); }
const uint8_t* TMD5::DigestInfoPrefix() const { return kMd5Prefix; }

TRipeMD160::TRipeMD160(const void* buffer, uint64_t size) : TBaseMD(kRipeMd160Ops) {
  Reset();
  Update(buffer, size);
}
void TRipeMD160::Transform() { ops_->transform(context_); }
void TRipeMD160::Init() { RIPEMD160_Init(Context<RIPEMD160_CTX>()); }
const uint8_t* TRipeMD160::DigestInfoPrefix() const { return kRipeMd160Prefix; }

TSHA512::TSHA512(const void* buffer, uint64_t size) : TBaseHash(kSha512Ops) {
  Reset();
  Update(buffer, size);
}
void TSHA512::Transform() { ops_->transform(context_); }
void TSHA512::Init() { SHA512_Init(Context<SHA512_CTX>()); }
const uint8_t* TSHA512::DigestInfoPrefix() const { return kSha512Prefix; }

// Defers the making as TSHA224 does, so that SHA384_Init supplies the starting values before any
// byte is fed.
TSHA384::TSHA384(const void* buffer, uint64_t size) : TSHA512(TDeferCreate{}, kSha512Ops) {
  Reset();
  Update(buffer, size);
}
void TSHA384::Init() { SHA384_Init(Context<SHA512_CTX>()); }
// Overridden because the prefix identifies the hash; the inherited one would label a 48-byte
// digest as SHA-512.
const uint8_t* TSHA384::DigestInfoPrefix() const { return kSha384Prefix; }

}  // namespace baseservice::hash
