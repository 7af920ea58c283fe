// MD2: the one digest the engine no longer offers.
#include <cstring>

#include "hmacutils.h"

namespace baseservice::hash {
namespace {

// The substitution of the bytes, from the digits of pi.
constexpr uint8_t S[256] = {
    41,  46,  67,  201, 162, 216, 124, 1,   61,  54,  84,  161, 236, 240, 6,   19,  98,  167, 5,   243, 192, 199,
    115, 140, 152, 147, 43,  217, 188, 76,  130, 202, 30,  155, 87,  60,  253, 212, 224, 22,  103, 66,  111, 24,
    138, 23,  229, 18,  190, 78,  196, 214, 218, 158, 222, 73,  160, 251, 245, 142, 187, 47,  238, 122, 169, 104,
    121, 145, 21,  178, 7,   63,  148, 194, 16,  137, 11,  34,  95,  33,  128, 127, 93,  154, 90,  144, 50,  39,
    53,  62,  204, 231, 191, 247, 151, 3,   255, 25,  48,  179, 72,  165, 181, 209, 215, 94,  146, 42,  172, 86,
    170, 198, 79,  184, 56,  210, 150, 164, 125, 182, 118, 252, 107, 226, 156, 116, 4,   241, 69,  157, 112, 89,
    100, 113, 135, 32,  134, 91,  207, 101, 230, 45,  168, 2,   27,  96,  37,  173, 174, 176, 185, 246, 28,  70,
    97,  105, 52,  64,  126, 15,  85,  71,  163, 35,  221, 81,  175, 58,  195, 92,  249, 206, 186, 197, 234, 38,
    44,  83,  13,  110, 133, 40,  132, 9,   211, 223, 205, 244, 65,  129, 77,  82,  106, 220, 55,  200, 108, 193,
    171, 250, 36,  225, 123, 8,   12,  189, 177, 74,  120, 136, 149, 139, 227, 99,  232, 109, 233, 203, 213, 254,
    59,  0,   29,  57,  242, 239, 183, 14,  102, 88,  208, 228, 166, 119, 114, 248, 235, 117, 75,  10,  49,  68,
    80,  180, 143, 237, 31,  26,  219, 153, 141, 51,  159, 17,  131, 20};

}  // namespace

TMD2::TMD2(const void* buffer, uint64_t size) {
  Reset();
  Update(buffer, size);
}

TMD2::~TMD2() { TMD2::Wipe(); }

std::string TMD2::GetDigestString() const { return std::string(reinterpret_cast<const char*>(x_), 16); }

// x_ holds the running state in bytes 0 to 15, the block in 16 to 31 and their XOR in 32 to 47.
// Callers fill the middle part first; the first loop also folds that block into the checksum.
void TMD2::Transform() {
  uint8_t l = checksum_[15];
  for (int j = 0; j < 16; ++j) {
    checksum_[j] ^= S[x_[16 + j] ^ l];
    l = checksum_[j];
    x_[32 + j] = x_[j] ^ x_[16 + j];
  }
  // t carries from byte to byte and from round to round, so the order of the steps matters. Adding
  // round wraps modulo 256, which keeps t a valid index into S.
  uint8_t t = 0;
  for (int round = 0; round < 18; ++round) {
    for (int k = 0; k < 48; ++k) t = x_[k] ^= S[t];
    t = static_cast<uint8_t>(t + round);
  }
}

void TMD2::Wipe() {
  WipeBuffer(x_, sizeof x_);
  WipeBuffer(checksum_, sizeof checksum_);
  fillCount_ = 0;
}

// MD2 starts from an all-zero state, so wiping is the whole initialisation.
void TMD2::Init() { Wipe(); }

const uint8_t* TMD2::DigestInfoPrefix() const {
  static constexpr uint8_t kPrefix[18] = {0x30, 0x20, 0x30, 0x0c, 0x06, 0x08, 0x2a, 0x86, 0x48,
                                          0x86, 0xf7, 0x0d, 0x02, 0x02, 0x05, 0x00, 0x04, 0x10};
  return kPrefix;
}

// Between calls fillCount_ stays below 16. With 10 bytes held and 25 given, 6 complete the block,
// 16 more go through the loop and 3 wait in x_ for the next call.
void TMD2::Update(const void* buffer, uint64_t size) {
  const uint8_t* in = static_cast<const uint8_t*>(buffer);
  if (size == 0) return;
  if (fillCount_ > 0) {
    const uint64_t room = 16 - fillCount_;
    if (size < room) {
      std::memcpy(x_ + 16 + fillCount_, in, static_cast<size_t>(size));
      fillCount_ = static_cast<uint8_t>(fillCount_ + size);
      return;
    }
    std::memcpy(x_ + 16 + fillCount_, in, static_cast<size_t>(room));
    Transform();
    in += room;
    size -= room;
    fillCount_ = 0;
  }
  while (size >= 16) {
    std::memcpy(x_ + 16, in, 16);
    Transform();
    in += 16;
    size -= 16;
  }
  if (size > 0) std::memcpy(x_ + 16, in, static_cast<size_t>(size));
  fillCount_ = static_cast<uint8_t>(size);
}

// The padding is 1 to 16 bytes that all hold the pad length: 13 held bytes get three 3s, and an
// empty buffer gets a full block of 16s.
void TMD2::Final(void* digest) {
  const uint8_t pad = static_cast<uint8_t>(16 - fillCount_);
  std::memset(x_ + 16 + fillCount_, pad, pad);
  Transform();
  // The checksum goes in as one last block. It is copied before Transform runs, because Transform
  // changes checksum_ as it works.
  std::memcpy(x_ + 16, checksum_, 16);
  Transform();
  fillCount_ = 0;
  // x_ keeps the digest, so GetDigestString can still read it when a null pointer was passed.
  if (digest) std::memcpy(digest, x_, 16);
}

// Sixteen bytes of x_ could not resume a message, because checksum_ is carried alongside them.
void TMD2::GetDigest(void*) const { throw EHashAssertion("Not supported"); }
void TMD2::SetDigest(const void*) { throw EHashAssertion("Not supported"); }

}  // namespace baseservice::hash
