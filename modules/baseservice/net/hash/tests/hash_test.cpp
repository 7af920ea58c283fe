// Digests against the published vectors and the engine, the chaining value, and HMAC.
#include <openssl/evp.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "hmacutils.h"

namespace {

using namespace baseservice::hash;

// Gives two lowercase digits per byte, the form the expected values use. The loop variable is
// unsigned so that a byte such as 0xa9 indexes digits 10 and 9 instead of going negative.
std::string Hex(std::string_view bytes) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (unsigned char c : bytes) {
    s += digits[c >> 4];
    s += digits[c & 15];
  }
  return s;
}

// Takes the whole message in one piece through Create, so it serves as the counterpart to the
// tests that feed a message in parts.
std::string Digest(uint8_t algorithm, std::string_view message) {
  std::unique_ptr<THash> h = HashClassOf(algorithm)->Create(message.data(), message.size());
  return Hex(h->FinalString());
}

const std::string kMillionA(1000000, 'a');
// 56 bytes, or 448 bits: with a 64-byte block the marker byte and the 8-byte length no longer fit,
// so the padding spills into a second block.
const std::string k448 = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
// 112 bytes, or 896 bits: the same spill for 128-byte blocks, where the length field takes 16
// bytes.
const std::string k896 =
    "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu";
const std::string kAlnum = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// 80 bytes are exactly five MD2 blocks, so MD2 has to append a whole block of padding here.
const std::string kDigits80 = "12345678901234567890123456789012345678901234567890123456789012345678901234567890";

// A row sets either message or literal and leaves the other null. The pointer form lets several
// rows share one long string without copying it.
struct Vector {
  uint8_t algorithm;
  const std::string* message;  // null: the literal below
  const char* literal;
  const char* digest;
};

// The table is built on the first call, when a test is already running, so the namespace-level
// strings whose addresses it stores have been constructed by then.
const std::vector<Vector>& Vectors() {
  static const std::vector<Vector> v = {
      // FIPS 180-4
      {haSHA1, nullptr, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {haSHA1, &k448, nullptr, "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {haSHA1, &kMillionA, nullptr, "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
      {haSHA224, nullptr, "abc", "23097d223405d8228642a477bda255b32aadbce4bda0b3f7e36c9da7"},
      {haSHA224, &k448, nullptr, "75388b16512776cc5dba5da1fd890150b0c6455cb4f58b1952522525"},
      {haSHA224, &kMillionA, nullptr, "20794655980c91d8bbb4c1ea97618a4bf03f42581948b2ee4ee7ad67"},
      {haSHA256, nullptr, "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {haSHA256, &k448, nullptr, "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {haSHA256, &kMillionA, nullptr, "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
      {haSHA384, nullptr, "abc",
       "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7"},
      {haSHA384, &k448, nullptr,
       "3391fdddfc8dc7393707a65b1b4709397cf8b1d162af05abfe8f450de5f36bc6b0455a8520bc4e6f5fe95b1fe3c8452b"},
      {haSHA384, &k896, nullptr,
       "09330c33f71147e83d192fc782cd1b4753111b173b3b05d22fa08086e3b0f712fcc7c71a557e2db966c3e9fa91746039"},
      {haSHA384, &kMillionA, nullptr,
       "9d0e1809716474cb086e834e310a4a1ced149e9c00f248527972cec5704c2a5b07b8b3dc38ecc4ebae97ddd87f3d8985"},
      {haSHA512, nullptr, "abc",
       "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9a"
       "c94fa54ca49f"},
      {haSHA512, &k448, nullptr,
       "204a8fc6dda82f0a0ced7beb8e08a41657c16ef468b228a8279be331a703c33596fd15c13b1b07f9aa1d3bea57789ca031ad85c7a71dd70354e"
       "c631238ca3445"},
      {haSHA512, &k896, nullptr,
       "8e959b75dae313da8cf4f72814fc143f8f7779c6eb9f7fa17299aeadb6889018501d289e4900f7e4331b99dec4b5433ac7d329eeb6dd26545e9"
       "6e55b874be909"},
      {haSHA512, &kMillionA, nullptr,
       "e718483d0ce769644e2e42c7bc15b4638e1f98b13b2044285632a803afa973ebde0ff244877ea60a4cb0432ce577c31beb009c5c2c49aa2e4ea"
       "db217ad8cc09b"},
      // RFC 1321
      {haMD5, nullptr, "", "d41d8cd98f00b204e9800998ecf8427e"},
      {haMD5, nullptr, "a", "0cc175b9c0f1b6a831c399e269772661"},
      {haMD5, nullptr, "abc", "900150983cd24fb0d6963f7d28e17f72"},
      {haMD5, nullptr, "message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {haMD5, nullptr, "abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {haMD5, &kAlnum, nullptr, "d174ab98d277d9f5a5611c2c9f419d9f"},
      {haMD5, &kDigits80, nullptr, "57edf4a22be3c955ac49da2e2107b67a"},
      // RFC 1319
      {haMD2, nullptr, "", "8350e5a3e24c153df2275c9f80692773"},
      {haMD2, nullptr, "a", "32ec01ec4a6dac72c0ab96fb34c0b5d1"},
      {haMD2, nullptr, "abc", "da853b0d3f88d99b30283a69e6ded6bb"},
      {haMD2, nullptr, "message digest", "ab4f496bfb2a530b219ff33031fe06b0"},
      {haMD2, nullptr, "abcdefghijklmnopqrstuvwxyz", "4e8ddff3650292ab5a4108c3aa47940b"},
      {haMD2, &kAlnum, nullptr, "da33def2a42df13975352846c30338cd"},
      {haMD2, &kDigits80, nullptr, "d5976f79d83d3a0dc9806c3c66f3efd8"},
      // RIPEMD-160
      {haRipeMD160, nullptr, "", "9c1185a5c5e9fc54612808977ee8f548b2258d31"},
      {haRipeMD160, nullptr, "abc", "8eb208f7e05d987a9b044a8e98c6b087f15a0bfc"},
      {haRipeMD160, nullptr, "message digest", "5d0689ef49d2fae572b881b123a85ffa21595f36"},
      {haRipeMD160, &kMillionA, nullptr, "52783243c1697bdbe16d37f97f68f08325dc1528"},
  };
  return v;
}

// Feeding a message in pieces must give the same digest as handing it over whole, whatever the
// position of the cuts relative to the block size.
TEST(HashDigest, PublishedVectorsWholeAndInOddChunks) {
  for (const Vector& v : Vectors()) {
    const std::string message = v.message ? *v.message : std::string(v.literal);
    const std::string label = std::string(HashClassOf(v.algorithm)->className) + " len " + std::to_string(message.size());
    EXPECT_EQ(Digest(v.algorithm, message), v.digest) << label;
    if (message.size() > 100000) continue;  // chunked feeding of the long ones costs time only
    // 63 and 65 fall one byte either side of a 64-byte block. The 80-byte message in chunks of 63
    // arrives as 63 and 17 bytes: the second call completes a block with its first byte and leaves
    // 16 buffered.
    for (size_t chunk : {1u, 7u, 63u, 65u}) {
      std::unique_ptr<THash> h = HashClassOf(v.algorithm)->Create();
      // The last piece is cut to what remains. For an empty message the loop does not run, so the
      // digest is finished without a single Update.
      for (size_t at = 0; at < message.size(); at += chunk) h->Update(message.data() + at, std::min(chunk, message.size() - at));
      EXPECT_EQ(Hex(h->FinalString()), v.digest) << label << " chunk " << chunk;
    }
  }
}

// The engine's one-shot digest of the same bytes, as a reference for lengths around the
// padding boundaries.
std::string EngineDigest(const char* name, std::string_view message) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  // A fetched digest is a counted reference that the caller owns, so it must be released with
  // EVP_MD_free, and not before EVP_Digest has used it.
  EVP_MD* md_type = EVP_MD_fetch(nullptr, name, nullptr);
  // ASSERT macros need a function returning void, so this helper records a failure with EXPECT and
  // carries on.
  EXPECT_NE(md_type, nullptr) << name;
  EXPECT_TRUE(EVP_Digest(message.data(), message.size(), md, &len, md_type, nullptr));
  EVP_MD_free(md_type);
  return Hex(std::string_view(reinterpret_cast<char*>(md), len));
}

TEST(HashDigest, LengthsAroundThePaddingBoundary) {
  struct Case {
    uint8_t algorithm;
    const char* engineName;
    // The padding needs 9 bytes with 64-byte blocks and 17 with 128-byte blocks. So 55 and 111 are
    // the longest messages that still finish in one block, 56 and 112 need a second, and the other
    // two lengths sit at the block's end.
    std::vector<size_t> lengths;
  } cases[] = {
      {haSHA1, "SHA1", {55, 56, 63, 64}},          {haSHA224, "SHA224", {55, 56, 63, 64}},
      {haSHA256, "SHA256", {55, 56, 63, 64}},      {haMD5, "MD5", {55, 56, 63, 64}},
      {haRipeMD160, "RIPEMD160", {55, 56, 63, 64}}, {haSHA384, "SHA384", {111, 112, 127, 128}},
      {haSHA512, "SHA512", {111, 112, 127, 128}},
  };
  for (const Case& c : cases) {
    for (size_t n : c.lengths) {
      std::string message(n, '\0');
      // Because 7 is odd, the values do not repeat within 256 positions, so a byte that is lost,
      // doubled or moved changes the message.
      for (size_t i = 0; i < n; ++i) message[i] = static_cast<char>(i * 7 + 3);
      EXPECT_EQ(Digest(c.algorithm, message), EngineDigest(c.engineName, message)) << c.engineName << " " << n;
    }
  }
  // MD2 has no engine reference: whole and byte by byte must agree around its 16-byte block.
  for (size_t n : {15u, 16u, 17u, 31u, 32u}) {
    const std::string message(n, 'q');
    TMD2 bytewise;
    // One byte at a time goes through the partly filled buffer, while Digest copies whole blocks
    // directly. At 16 bytes the last call fills the block and must leave the buffer empty, so that
    // Final adds a full block of padding.
    for (char c : message) bytewise.Update(&c, 1);
    EXPECT_EQ(Hex(bytewise.FinalString()), Digest(haMD2, message)) << n;
  }
}

TEST(HashDigest, ResetStartsANewMessageAndNullInputIsValid) {
  // The constructor already takes in this text. If Reset left any of it behind, the digest of
  // "abc" below would not match.
  TSHA256 h("something else");
  h.Reset();
  h.Update(nullptr, 0);
  h.Update("abc");
  EXPECT_EQ(Hex(h.FinalString()), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // Final leaves the chaining value: it reads as the digest.
  EXPECT_EQ(Hex(h.GetDigestString()), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // Here the object has already been finished once and the result is not looked at; the call has
  // to accept a null pointer without writing through it.
  h.Final(nullptr);  // no output wanted
}

// The algorithm numbers are written as literals instead of the named constants, so renumbering an
// algorithm fails this test.
TEST(HashDigest, ClassTable) {
  struct Row {
    uint8_t number;
    // prefix is the length of the encoded DigestInfo header; 0 means that the class has none and
    // returns a null pointer for it.
    int32_t digest, block, prefix;
  } rows[] = {{0, 20, 64, 15}, {1, 16, 64, 18}, {2, 20, 64, 15}, {3, 32, 64, 19},
              {4, 48, 128, 19}, {5, 64, 128, 19}, {6, 16, 16, 18}, {7, 28, 64, 0}};
  for (const Row& r : rows) {
    const THashClass* cls = HashClassOf(r.number);
    // ASSERT ends the test here, since the lines below dereference cls.
    ASSERT_NE(cls, nullptr);
    std::unique_ptr<THash> h = cls->Create();
    EXPECT_EQ(h->Algorithm(), r.number);
    EXPECT_EQ(h->DigestSize(), r.digest);
    EXPECT_EQ(cls->digestSize, r.digest);
    EXPECT_EQ(cls->hmacBlockSize, r.block);
    EXPECT_EQ(h->DigestInfoPrefixSize(), r.prefix);
    EXPECT_EQ(h->DigestInfoPrefix() == nullptr, r.prefix == 0) << cls->className;
    if (r.prefix) {
      // DER: SEQUENCE of (algorithm, OCTET STRING of the digest's length).
      const uint8_t* p = h->DigestInfoPrefix();
      EXPECT_EQ(p[0], 0x30);
      // The outer length counts everything after the first two bytes, including the digest that is
      // appended later. For algorithm 3 that is 19 - 2 + 32 = 49.
      EXPECT_EQ(p[1], r.prefix - 2 + r.digest);
      // The prefix ends with the tag and length of the OCTET STRING, so the digest bytes can be
      // put directly behind it.
      EXPECT_EQ(p[r.prefix - 2], 0x04);
      EXPECT_EQ(p[r.prefix - 1], r.digest);
    }
  }
  // 8 is the first number past the table and 255 the largest a uint8_t can hold; both must give
  // null instead of reading beyond the entries.
  EXPECT_EQ(HashClassOf(8), nullptr);
  EXPECT_EQ(HashClassOf(255), nullptr);
  const uint8_t sha256Oid[] = {0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x01};
  // The identifier's content starts at offset 6, after two SEQUENCE headers and its own tag and
  // length, two bytes apiece. The temporary object lives until the end of the statement, so the
  // pointer is valid for the comparison.
  EXPECT_EQ(std::memcmp(TSHA256().DigestInfoPrefix() + 6, sha256Oid, sizeof sha256Oid), 0);
}

// Object a gives out its state after one full block; b, which has hashed a different block, takes
// that state over. With the same tail both must then end in the same digest.
TEST(HashChainingValue, ContinuesFromAGivenValue) {
  std::string block1(64, '\0'), other(64, '\0'), tail = "the same tail, longer than nothing";
  // The two blocks hold 0 to 63 and 255 down to 192, so they have no byte value in common and b's
  // own state cannot match by chance of input.
  for (int i = 0; i < 64; ++i) block1[i] = static_cast<char>(i), other[i] = static_cast<char>(255 - i);
  for (uint8_t algorithm : {haSHA1, haMD5, haRipeMD160, haSHA256}) {
    std::unique_ptr<THash> a = HashClassOf(algorithm)->Create();
    a->Update(block1.data(), 64);
    std::string cv(static_cast<size_t>(a->DigestSize()), '\0');
    // The read happens on a block boundary, when no input is waiting in the buffer. Buffered bytes
    // would not be part of the value.
    a->GetDigest(cv.data());
    std::unique_ptr<THash> b = HashClassOf(algorithm)->Create();
    b->Update(other.data(), 64);
    // This replaces the state but not the count of bytes taken in. The count goes into the final
    // padding, so b must have hashed as many bytes as a, here 64, for the digests to agree.
    b->SetDigest(cv.data());
    EXPECT_EQ(Hex(b->GetDigestString()), Hex(cv));
    a->Update(tail);
    b->Update(tail);
    EXPECT_EQ(Hex(a->FinalString()), Hex(b->FinalString())) << HashClassOf(algorithm)->className;
  }
  // SHA-512 on 128-byte blocks.
  for (uint8_t algorithm : {haSHA512}) {
    // Doubling the 64-byte strings gives exactly one SHA-512 block, so again nothing is left
    // buffered when the value is read.
    const std::string big1 = block1 + block1, big2 = other + other;
    std::unique_ptr<THash> a = HashClassOf(algorithm)->Create(big1.data(), 128);
    std::string cv(static_cast<size_t>(a->DigestSize()), '\0');
    a->GetDigest(cv.data());
    std::unique_ptr<THash> b = HashClassOf(algorithm)->Create(big2.data(), 128);
    b->SetDigest(cv.data());
    a->Update(tail);
    b->Update(tail);
    EXPECT_EQ(Hex(a->FinalString()), Hex(b->FinalString())) << HashClassOf(algorithm)->className;
  }
}

// Both algorithms keep eight state words but carry over fewer: 28 bytes are seven 32-bit words,
// and 48 bytes are six 64-bit words. The rest stays with the receiving object, so the test
// compares the value read back and does not continue the message.
TEST(HashChainingValue, TruncatedDigestsCarryOnlyTheirDigestBytes) {
  // SHA-224 and SHA-384 read and set digest-size bytes: the leading state words.
  for (uint8_t algorithm : {haSHA224, haSHA384}) {
    const std::string first = "first message", second = "second message";
    std::unique_ptr<THash> a = HashClassOf(algorithm)->Create(first.data(), first.size());
    const std::string cv = a->GetDigestString();
    std::unique_ptr<THash> b = HashClassOf(algorithm)->Create(second.data(), second.size());
    b->SetDigest(cv.data());
    EXPECT_EQ(Hex(b->GetDigestString()), Hex(cv)) << HashClassOf(algorithm)->className;
  }
}

// Objects without any input expose their starting state, which shows the byte order in which
// GetDigestString writes the words.
TEST(HashChainingValue, ByteOrderOfTheState) {
  // The initial chaining values, as the standards write them.
  EXPECT_EQ(Hex(TSHA256().GetDigestString()), "6a09e667bb67ae853c6ef372a54ff53a510e527f9b05688c1f83d9ab5be0cd19");
  EXPECT_EQ(Hex(TSHA1().GetDigestString()), "67452301efcdab8998badcfe10325476c3d2e1f0");
  // The first word is 0x67452301, as in SHA-1 above, but with its low byte first it reads
  // 01234567.
  EXPECT_EQ(Hex(TMD5().GetDigestString()), "0123456789abcdeffedcba9876543210");  // little-endian words
  // Sixteen hex digits are 8 bytes, the first 64-bit state word.
  EXPECT_EQ(Hex(TSHA512().GetDigestString()).substr(0, 16), "6a09e667f3bcc908");
}

TEST(HashChainingValue, MD2HasNone) {
  TMD2 h;
  uint8_t buffer[16] = {};
  EXPECT_THROW(
      {
        try {
          h.GetDigest(buffer);
        } catch (const EHashAssertion& e) {
          EXPECT_STREQ(e.what(), "Not supported");
          // The inner handler checks the text and must then rethrow; otherwise EXPECT_THROW would
          // see no exception and fail.
          throw;
        }
      },
      EHashAssertion);
  EXPECT_THROW(h.SetDigest(buffer), EHashAssertion);
}

TEST(HashWipe, PatternEndsInZeroAndSizeZeroDoesNothing) {
  uint8_t area[8];
  std::memset(area, 0x11, sizeof area);
  WipeBuffer(area, 0);
  // The size is signed, and a negative one must be treated like zero rather than as a huge length.
  WipeBuffer(area, -3);
  EXPECT_EQ(area[0], 0x11);
  // Wiping 6 of 8 bytes leaves a marked byte directly behind the range, which reveals a write that
  // goes too far.
  WipeBuffer(area, 6);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(area[i], 0);
  EXPECT_EQ(area[6], 0x11);

  TSHA256 h("abc");
  h.Wipe();
  // Wiped state is 32 zero bytes, printed as 64 zeros. That is not a valid start for SHA-256, so
  // Init has to load the starting words before the object is used again.
  EXPECT_EQ(Hex(h.GetDigestString()), std::string(64, '0'));
  h.Init();
  EXPECT_EQ(Hex(h.GetDigestString()).substr(0, 8), "6a09e667");
}

// ---- HMAC ----
struct HmacCase {
  uint8_t algorithm;
  std::string key, message;
  // In bytes. It is set to the length of the expected MAC, so a truncated MAC is compared over its
  // published part.
  uint32_t outputSize;
  const char* mac;
};

// Flattens the two differently shaped tables below into one list, so the test needs a single loop.
std::vector<HmacCase> HmacCases() {
  // The length is passed explicitly so that the key is exactly the 25 bytes 0x01 to 0x19.
  const std::string k4(reinterpret_cast<const char*>("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10"
                                                     "\x11\x12\x13\x14\x15\x16\x17\x18\x19"),
                       25);
  const std::string m6 = "Test Using Larger Than Block-Size Key - Hash Key First";
  const std::string m7 =
      "This is a test using a larger than block-size key and a larger than block-size data. The key needs to be hashed "
      "before being used by the HMAC algorithm.";
  const std::string d50(50, '\xdd'), c50(50, '\xcd');
  std::vector<HmacCase> v;
  // RFC 4231: per case the key, the data and the MACs for SHA-224, -256, -384, -512.
  struct Rfc4231 {
    std::string key, data;
    // The order must match sha2 below, because the same index picks the algorithm and its MAC.
    const char* mac[4];
  } rfc4231[] = {
      {std::string(20, '\x0b'), "Hi There",
       {"896fb1128abbdf196832107cd49df33f47b4b1169912ba4f53684b22",
        "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7",
        "afd03944d84895626b0825f4ab46907f15f9dadbe4101ec682aa034c7cebc59cfaea9ea9076ede7f4af152e8b2fa9cb6",
        "87aa7cdea5ef619d4ff0b4241a1d6cb02379f4e2ce4ec2787ad0b30545e17cdedaa833b7d6b8a702038b274eaea3f4e4be9d914eeb61f1702e"
        "696c203a126854"}},
      {"Jefe", "what do ya want for nothing?",
       {"a30e01098bc6dbbf45690f3a7e9e6d0f8bbea2a39e6148008fd05e44",
        "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843",
        "af45d2e376484031617f78d2b58a6b1b9c7ef464f5a01b47e42ec3736322445e8e2240ca5e69e2c78b3239ecfab21649",
        "164b7a7bfcf819e2e395fbe73b56e0a387bd64222e831fd610270cd7ea2505549758bf75c05a994a6d034f65f8f0e6fdcaeab1a34d4a6b4b63"
        "6e070a38bce737"}},
      {std::string(20, '\xaa'), d50,
       {"7fb3cb3588c6c1f6ffa9694d7d6ad2649365b0c1f65d69d1ec8333ea",
        "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe",
        "88062608d3e6ad8a0aa2ace014c8a86f0aa635d947ac9febe83ef4e55966144b2a5ab39dc13814b94e3ab6e101a34f27",
        "fa73b0089d56a284efb0f0756c890be9b1b5dbdd8ee81a3655f83e33b2279d39bf3e848279a722c806b485a47e67c807b946a337bee8942674"
        "278859e13292fb"}},
      {k4, c50,
       {"6c11506874013cac6a2abc1bb382627cec6a90d86efc012de7afec5a",
        "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b",
        "3e8a69b7783c25851933ab6290af6ca77a9981480850009cc5577c6e1f573b4e6801dd23c4a7d679ccf8a386c674cffb",
        "b0ba465637458c6990e5a8c5f61d4af7e576d97ff94b872de76f8050361ee3dba91ca5c11aa25eb4d679275cc5788063a5f19741120c4f2de2"
        "adebeb10a298dd"}},
      // case 5: only the first 128 bits are published
      {std::string(20, '\x0c'), "Test With Truncation",
       {"0e2aea68a90c8d37c988bcdb9fca6fa8", "a3b6167473100ee06e0c796c2955552b", "3abf34c3503b2a23a46efc619baef897",
        "415fad6271580a531d4179bc891d87a6"}},
      {std::string(131, '\xaa'), m6,
       {"95e9a0db962095adaebe9b2d6f0dbce2d499f112f2d2b7273fa6870e",
        "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54",
        "4ece084485813e9088d2c63a041bc5b44f9ef1012a2b588f3cd11f05033ac4c60c2ef6ab4030fe8296248df163f44952",
        "80b24263c7c1a3ebb71493c1dd7be8b49b46d1f41b4aeec1121b013783f8f3526b56d037e05f2598bd0fd2215d6a1e5295e64f73f63f0aec8b"
        "915a985d786598"}},
      {std::string(131, '\xaa'), m7,
       {"3a854166ac5d9f023f54d517d0b39dbd946770db9c2b95c9f6f565d1",
        "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2",
        "6617178e941f020d351e2f254e8fd32c602420feb0b8fb9adccebb82461e99c5a678cc31e799176d3860e6110c46523e",
        "e37b6a775dc87dbaa4dfa9f96e5e3ffddebd71f8867289865df5a32d20cdc944b6022cac3c4982b10d5eeb55c3e4de15134676fb6de0446065"
        "c97440fa8c6a58"}},
  };
  const uint8_t sha2[4] = {haSHA224, haSHA256, haSHA384, haSHA512};
  // Seven cases with four algorithms give 28 entries. Two hex digits make a byte, so the 32-digit
  // MACs of case 5 ask for 16 bytes and are tested as truncated output. The 131-byte keys exceed
  // even the 128-byte block, so they are hashed first with all four algorithms.
  for (const Rfc4231& c : rfc4231)
    for (int i = 0; i < 4; ++i)
      v.push_back({sha2[i], c.key, c.data, static_cast<uint32_t>(std::strlen(c.mac[i]) / 2), c.mac[i]});

  // RFC 2202: MD5 and SHA-1.
  const std::string m2202_7 = "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data";
  struct Rfc2202 {
    uint8_t algorithm;
    std::string key, data;
    const char* mac;
  } rfc2202[] = {
      {haMD5, std::string(16, '\x0b'), "Hi There", "9294727a3638bb1c13f48ef8158bfc9d"},
      {haMD5, "Jefe", "what do ya want for nothing?", "750c783e6ab0b503eaa86e310a5db738"},
      {haMD5, std::string(16, '\xaa'), d50, "56be34521d144c88dbb8c733f0e8b3f6"},
      {haMD5, k4, c50, "697eaf0aca3a3aea3a75164746ffaa79"},
      {haMD5, std::string(16, '\x0c'), "Test With Truncation", "56461ef2342edc00f9bab995690efd4c"},
      {haMD5, std::string(80, '\xaa'), m6, "6b1ab7fe4bd7bf8f0b62e6ce61b9d0cd"},
      {haMD5, std::string(80, '\xaa'), m2202_7, "6f630fad67cda0ee1fb1f562db3aa53e"},
      {haSHA1, std::string(20, '\x0b'), "Hi There", "b617318655057264e28bc0b6fb378c8ef146be00"},
      {haSHA1, "Jefe", "what do ya want for nothing?", "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
      {haSHA1, std::string(20, '\xaa'), d50, "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
      {haSHA1, k4, c50, "4c9007f4026250c6bc8414f9bf50c86c2d7235da"},
      {haSHA1, std::string(20, '\x0c'), "Test With Truncation", "4c1a03424b55e07fe7f27be1d58bb9324a9a5a04"},
      {haSHA1, std::string(80, '\xaa'), m6, "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
      {haSHA1, std::string(80, '\xaa'), m2202_7, "e8e99d0f45237d786d6bbaa7965c7808bbff1a91"},
  };
  // These MACs are complete, so the computed size comes out as 16 bytes for MD5 and 20 for SHA-1.
  for (const Rfc2202& c : rfc2202) v.push_back({c.algorithm, c.key, c.data, static_cast<uint32_t>(std::strlen(c.mac) / 2), c.mac});
  return v;
}

TEST(Hmac, PublishedVectors) {
  for (const HmacCase& c : HmacCases()) {
    EXPECT_EQ(Hex(CalcHMAC(c.algorithm, c.key, c.outputSize, c.message)), c.mac)
        << HashClassOf(c.algorithm)->className << " key " << c.key.size() << " data " << c.message.size();
  }
}

// A requested size below the digest size cuts the MAC, and a larger one fills up with zero bytes.
TEST(Hmac, OutputSizes) {
  const std::string full = Hex(CalcHMAC(haSHA256, "Jefe", 32, "what do ya want for nothing?"));
  EXPECT_EQ(full, "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
  EXPECT_EQ(CalcHMAC(haSHA256, "Jefe", 0, "what do ya want for nothing?"), "");
  // 10 bytes correspond to the first 20 hex digits, so truncation keeps the leading part.
  EXPECT_EQ(Hex(CalcHMAC(haSHA256, "Jefe", 10, "what do ya want for nothing?")), full.substr(0, 20));
  // 40 bytes are 8 more than SHA-256 yields; those 8 appear as 16 zero digits.
  EXPECT_EQ(Hex(CalcHMAC(haSHA256, "Jefe", 40, "what do ya want for nothing?")), full + std::string(16, '0'));
  // The buffer form writes exactly outputSize bytes.
  char out[12];
  // The filler makes an overrun visible: after 10 bytes are written, out[10] must still be '#'.
  std::memset(out, '#', sizeof out);
  CalcHMACBuffer("Jefe", 4, "what do ya want for nothing?", 28, haSHA256, out, 10);
  EXPECT_EQ(Hex(std::string_view(out, 10)), full.substr(0, 20));
  EXPECT_EQ(out[10], '#');
}

// HMAC composed by hand from the class: H((K ^ opad) || H((K ^ ipad) || m)).
std::string HandHmac(uint8_t algorithm, std::string key, std::string_view message) {
  const THashClass* cls = HashClassOf(algorithm);
  const size_t b = static_cast<size_t>(cls->hmacBlockSize);
  // Strictly longer than the block: a key of exactly block size is used as it is.
  if (key.size() > b) key = cls->Create(key.data(), key.size())->FinalString();
  // Runs after the hashing step, because a hashed key also has to be filled up: a 32-byte SHA-256
  // digest grows to 64 bytes here.
  key.resize(b, '\0');
  std::string ipad = key, opad = key;
  for (size_t i = 0; i < b; ++i) ipad[i] ^= 0x36, opad[i] ^= 0x5c;
  // The joined string is a temporary that lives until the end of the statement, so the pointer
  // given to Create stays valid until FinalString has returned.
  const std::string inner = cls->Create((ipad + std::string(message)).data(), ipad.size() + message.size())->FinalString();
  const std::string outer = opad + inner;
  return cls->Create(outer.data(), outer.size())->FinalString();
}

// Covers the switch between using a key directly and hashing it first, at block size and one byte
// above, and compares CalcHMAC with the hand-built form where the key is not hashed.
TEST(Hmac, KeysOfBlockSizeAndLonger) {
  const std::string message = "a message for the key tests";
  for (uint8_t algorithm : {haSHA1, haMD5, haRipeMD160, haSHA256, haSHA384, haSHA512, haMD2, haSHA224}) {
    const THashClass* cls = HashClassOf(algorithm);
    const uint32_t b = static_cast<uint32_t>(cls->hmacBlockSize);
    const uint32_t d = static_cast<uint32_t>(cls->digestSize);
    std::string exact(b, '\0'), longer(b + 1, '\0');
    for (uint32_t i = 0; i < b + 1; ++i) longer[i] = static_cast<char>(i * 13 + 1);
    // Takes the first b bytes of the longer key, so the two keys differ in nothing but the one
    // extra byte.
    exact = longer.substr(0, b);
    const std::string digestOfLonger = cls->Create(longer.data(), longer.size())->FinalString();
    // An overlong key must act like its own digest. For SHA-256 a 65-byte key equals its 32-byte
    // digest as key; for MD2 a 17-byte key becomes 16 bytes, which fill the block with no zeros
    // added.
    EXPECT_EQ(Hex(CalcHMAC(algorithm, longer, d, message)), Hex(CalcHMAC(algorithm, digestOfLonger, d, message)))
        << cls->className;
    EXPECT_EQ(Hex(CalcHMAC(algorithm, exact, d, message)), Hex(HandHmac(algorithm, exact, message))) << cls->className;
    // With an empty key the padded key is all zeros, and the empty message leaves the inner hash
    // with nothing but the pad block.
    EXPECT_EQ(Hex(CalcHMAC(algorithm, "", d, "")), Hex(HandHmac(algorithm, "", ""))) << cls->className;
  }
}

TEST(Hmac, UnknownAlgorithm) {
  // The marks show that the call throws before it writes any output.
  char out[4] = {'x', 'x', 'x', 'x'};
  try {
    CalcHMACBuffer("k", 1, "m", 1, 8, out, 4);
    // Without this line a call that returned normally would skip the handler and its check.
    FAIL() << "no exception";
  } catch (const EHashError& e) {
    EXPECT_STREQ(e.what(), "Algorithm not supported");
  }
  EXPECT_EQ(std::string(out, 4), "xxxx");
  // The form that returns a string must reject an unknown number in the same way.
  EXPECT_THROW(CalcHMAC(200, "k", 32, "m"), EHashError);
}

}  // namespace
