#pragma once
// Message digests and the keyed hash (HMAC) over them, chosen by algorithm number. The
// request signer computes its signatures with CalcHMAC(3, secret, 32, text) (HMAC-SHA-256).
//
// Class tree (plain objects, created and freed by their user):
//   THash
//   ├─ TBaseHash: digests on a block buffer, a byte count and a state (chaining value)
//   │   ├─ TBaseSHA: big-endian padding of 64-byte blocks — TSHA1, TSHA256 ─ TSHA224
//   │   ├─ TBaseMD: little-endian padding of 64-byte blocks — TMD5, TRipeMD160
//   │   └─ TSHA512 (128-byte blocks) ─ TSHA384
//   └─ TMD2 (16-byte blocks, its own fields)
//
// Every object is ready for a message when made; Update feeds bytes, Final ends the message
// (the chaining value stays in the state, the byte count becomes 0) and Reset starts the
// next one. GetDigest and SetDigest read and set the chaining value at any time, so that
// hashing can continue from a given value; the state's bytes are big-endian words for the
// SHA digests and little-endian words for MD5 and RIPEMD-160, which is the order each
// standard outputs. Freeing an object wipes its state and buffer. One object must not be
// used by two threads at once; the functions keep no shared state a caller could disturb.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace baseservice::hash {

// Algorithm numbers.
enum THashAlgorithm : uint8_t {
  haSHA1 = 0,
  haMD5 = 1,
  haRipeMD160 = 2,
  haSHA256 = 3,
  haSHA384 = 4,
  haSHA512 = 5,
  haMD2 = 6,
  haSHA224 = 7,
};

// "Algorithm not supported" (a number that names no class) and failures of the digest
// engine.
class EHashError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
// A call the class does not support ("Not supported": the chaining value of MD2).
class EHashAssertion : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

class THash {
 public:
  virtual ~THash() = default;
  THash(const THash&) = delete;
  THash& operator=(const THash&) = delete;

  // 1. Digest-size bytes of the state.
  virtual std::string GetDigestString() const = 0;
  // 2. Compresses the block in the block buffer into the state.
  virtual void Transform() = 0;
  // 3. Byte count 0, state and block buffer overwritten with the wipe pattern.
  virtual void Wipe() = 0;
  // 4. The standard initial values into the state.
  virtual void Init() = 0;
  // 5. Making an object (Reset, then Update with the constructor's buffer) is each class's
  //    constructor; THashClass::Create makes one by class.
  // 6. The algorithm number.
  virtual THashAlgorithm Algorithm() const = 0;
  // 7, 8. The DER DigestInfo prefix that stands before the digest (PKCS #1 v1.5): null and
  //    0 when the class has none.
  virtual const uint8_t* DigestInfoPrefix() const { return nullptr; }
  virtual int32_t DigestInfoPrefixSize() const { return 0; }
  // 9. Digest length in bytes (-1 for no digest).
  virtual int32_t DigestSize() const { return -1; }
  // 10. Pads and ends the message; copies the digest to digest unless it is null; byte
  //     count 0.
  virtual void Final(void* digest) = 0;
  // 11. Digest-size bytes of the chaining value into buffer.
  virtual void GetDigest(void* buffer) const = 0;
  // 12. Feeds size bytes (a null buffer with size 0 is valid).
  virtual void Update(const void* buffer, uint64_t size) = 0;
  // 13. Wipe, then Init.
  virtual void Reset() {
    Wipe();
    Init();
  }
  // 14. Digest-size bytes from buffer become the chaining value.
  virtual void SetDigest(const void* buffer) = 0;

  void Update(std::string_view bytes) { Update(bytes.data(), bytes.size()); }
  // Final into a text of DigestSize bytes.
  std::string FinalString();

 protected:
  THash() = default;
};

// A hash class: what HashClassOf gives.
struct THashClass {
  THashAlgorithm algorithm;
  const char* className;
  int32_t digestSize;
  int32_t hmacBlockSize;
  int32_t digestInfoPrefixSize;
  // A new object of the class, fed with the bytes (Create).
  std::unique_ptr<THash> (*create)(const void* buffer, uint64_t size);

  std::unique_ptr<THash> Create(const void* buffer = nullptr, uint64_t size = 0) const {
    return create(buffer, size);
  }
};

class TBaseHash : public THash {
 public:
  ~TBaseHash() override;
  std::string GetDigestString() const override;
  void Wipe() override;
  void GetDigest(void* buffer) const override;
  void Update(const void* buffer, uint64_t size) override;
  void SetDigest(const void* buffer) override;
  using THash::Update;

  // Room for the largest engine context (block buffer, byte count and state).
  static constexpr size_t ContextSize = 224;
  // The engine's operations on the context of one kind of class.
  struct TOps;

 protected:
  explicit TBaseHash(const TOps& ops) noexcept : ops_(&ops) {}
  // The engine context as the type the class's operations know.
  template <class C>
  C* Context() noexcept {
    return reinterpret_cast<C*>(context_);
  }
  template <class C>
  const C* Context() const noexcept {
    return reinterpret_cast<const C*>(context_);
  }
  void FinalTo(void* digest);

  const TOps* ops_;
  alignas(16) unsigned char context_[ContextSize] = {};
};

class TBaseSHA : public TBaseHash {
 public:
  void Final(void* digest) override;

 protected:
  using TBaseHash::TBaseHash;
};

class TBaseMD : public TBaseHash {
 public:
  void Final(void* digest) override;

 protected:
  using TBaseHash::TBaseHash;
};

// Constructors of classes that others derive from take this to leave the making (Reset
// and Update) to the derived class.
struct TDeferCreate {};

class TSHA1 : public TBaseSHA {
 public:
  static constexpr THashAlgorithm ClassAlgorithm = haSHA1;
  explicit TSHA1(const void* buffer = nullptr, uint64_t size = 0);
  explicit TSHA1(std::string_view bytes) : TSHA1(bytes.data(), bytes.size()) {}
  void Transform() override;
  void Init() override;
  THashAlgorithm Algorithm() const override { return ClassAlgorithm; }
  const uint8_t* DigestInfoPrefix() const override;
  int32_t DigestInfoPrefixSize() const override { return 15; }
  int32_t DigestSize() const override { return 20; }
};

class TSHA256 : public TBaseSHA {
 public:
  static constexpr THashAlgorithm ClassAlgorithm = haSHA256;
  explicit TSHA256(const void* buffer = nullptr, uint64_t size = 0);
  explicit TSHA256(std::string_view bytes) : TSHA256(bytes.data(), bytes.size()) {}
  void Transform() override;
  void Init() override;
  THashAlgorithm Algorithm() const override { return ClassAlgorithm; }
  const uint8_t* DigestInfoPrefix() const override;
  int32_t DigestInfoPrefixSize() const override { return 19; }
  int32_t DigestSize() const override { return 32; }

 protected:
  TSHA256(TDeferCreate, const TOps& ops) noexcept : TBaseSHA(ops) {}
};

// SHA-256's machinery with its own initial values and a 28-byte digest; no DigestInfo
// prefix.
class TSHA224 : public TSHA256 {
 public:
  static constexpr THashAlgorithm ClassAlgorithm = haSHA224;
  explicit TSHA224(const void* buffer = nullptr, uint64_t size = 0);
  explicit TSHA224(std::string_view bytes) : TSHA224(bytes.data(), bytes.size()) {}
  void Init() override;
  THashAlgorithm Algorithm() const override { return ClassAlgorithm; }
  const uint8_t* DigestInfoPrefix() const override { return nullptr; }
  int32_t DigestInfoPrefixSize() const override { return 0; }
  int32_t DigestSize() const override { return 28; }
};

class TMD5 : public TBaseMD {
 public:
  static constexpr THashAlgorithm ClassAlgorithm = haMD5;
  explicit TMD5(const void* buffer = nullptr, uint64_t size = 0);
  explicit TMD5(std::string_view bytes) : TMD5(bytes.data(), bytes.size()) {}
  void Transform() override;
  void Init() override;
  THashAlgorithm Algorithm() const override { return ClassAlgorithm; }
  const uint8_t* DigestInfoPrefix() const override;
  int32_t DigestInfoPrefixSize() const override { return 18; }
  int32_t DigestSize() const override { return 16; }
};

class TRipeMD160 : public TBaseMD {
 public:
  static constexpr THashAlgorithm ClassAlgorithm = haRipeMD160;
  explicit TRipeMD160(const void* buffer = nullptr, uint64_t size = 0);
  explicit TRipeMD160(std::string_view bytes) : TRipeMD160(bytes.data(), bytes.size()) {}
  void Transform() override;
  void Init() override;
  THashAlgorithm Algorithm() const override { return ClassAlgorithm; }
  const uint8_t* DigestInfoPrefix() const override;
  int32_t DigestInfoPrefixSize() const override { return 15; }
  int32_t DigestSize() const override { return 20; }
};

class TSHA512 : public TBaseHash {
 public:
  static constexpr THashAlgorithm ClassAlgorithm = haSHA512;
  explicit TSHA512(const void* buffer = nullptr, uint64_t size = 0);
  explicit TSHA512(std::string_view bytes) : TSHA512(bytes.data(), bytes.size()) {}
  void Transform() override;
  void Init() override;
  void Final(void* digest) override;
  THashAlgorithm Algorithm() const override { return ClassAlgorithm; }
  const uint8_t* DigestInfoPrefix() const override;
  int32_t DigestInfoPrefixSize() const override { return 19; }
  int32_t DigestSize() const override { return 64; }

 protected:
  TSHA512(TDeferCreate, const TOps& ops) noexcept : TBaseHash(ops) {}
};

// SHA-512's machinery with its own initial values and a 48-byte digest.
class TSHA384 : public TSHA512 {
 public:
  static constexpr THashAlgorithm ClassAlgorithm = haSHA384;
  explicit TSHA384(const void* buffer = nullptr, uint64_t size = 0);
  explicit TSHA384(std::string_view bytes) : TSHA384(bytes.data(), bytes.size()) {}
  void Init() override;
  THashAlgorithm Algorithm() const override { return ClassAlgorithm; }
  const uint8_t* DigestInfoPrefix() const override;
  int32_t DigestInfoPrefixSize() const override { return 19; }
  int32_t DigestSize() const override { return 48; }
};

// MD2 (RFC 1319 with the published correction of the checksum step).
class TMD2 : public THash {
 public:
  static constexpr THashAlgorithm ClassAlgorithm = haMD2;
  explicit TMD2(const void* buffer = nullptr, uint64_t size = 0);
  explicit TMD2(std::string_view bytes) : TMD2(bytes.data(), bytes.size()) {}
  ~TMD2() override;
  std::string GetDigestString() const override;
  void Transform() override;
  void Wipe() override;
  void Init() override;
  THashAlgorithm Algorithm() const override { return ClassAlgorithm; }
  const uint8_t* DigestInfoPrefix() const override;
  int32_t DigestInfoPrefixSize() const override { return 18; }
  int32_t DigestSize() const override { return 16; }
  void Final(void* digest) override;
  // Throw EHashAssertion("Not supported").
  void GetDigest(void* buffer) const override;
  void SetDigest(const void* buffer) override;
  void Update(const void* buffer, uint64_t size) override;
  using THash::Update;

 private:
  uint8_t fillCount_ = 0;   // bytes waiting in the current block (0..15)
  uint8_t checksum_[16] = {};
  uint8_t x_[48] = {};      // [0..15] state and digest, [16..31] block, [32..47] scratch
};

// The class of the number, or null for a number outside 0..7.
const THashClass* HashClassOf(uint8_t algorithm) noexcept;

// HMAC (RFC 2104) of the message under the key with the algorithm; writes exactly
// outputSize bytes: the digest cut to outputSize, or the whole digest followed by zero
// bytes. Throws EHashError("Algorithm not supported") for an unknown number before
// anything is made or written; null buffers with length 0 are valid.
void CalcHMACBuffer(const void* key, uint32_t keyLen, const void* message, uint32_t messageLen,
                    uint8_t algorithm, void* output, uint32_t outputSize);
// The same on byte strings: a result of exactly outputSize raw bytes.
std::string CalcHMAC(uint8_t algorithm, std::string_view key, uint32_t outputSize, std::string_view message);

// Overwrites the area with 0xFF, then 0xAA, then 0x55, then 0x00; a size of 0 or less does
// nothing.
void WipeBuffer(void* buffer, ptrdiff_t size) noexcept;

}  // namespace baseservice::hash
