// The peer's own codecs against published test vectors, so that a fault in them cannot
// hide a fault of the client.
#include <gtest/gtest.h>

#include "authority/peer.h"

using sim::authority::TAuthorityPeer;

namespace {
// Bytes go through unsigned char because a negative char would index before the digit table: 0x5b
// gives "5" from the high half and "b" from the low one.
std::string Hex(const std::string& bytes) {
  static const char* d = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out.push_back(d[c >> 4]);
    out.push_back(d[c & 15]);
  }
  return out;
}
}  // namespace

TEST(AuthorityPeer, Base64Vectors) {
  // The lengths 1, 2 and 3 end in two, one and no "=", and the empty text codes to an empty text.
  struct Case { const char* plain; const char* coded; } cases[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"foobar", "Zm9vYmFy"}};
  for (const Case& c : cases) {
    EXPECT_EQ(TAuthorityPeer::Base64Encode(c.plain), c.coded);
    EXPECT_EQ(TAuthorityPeer::Base64Decode(c.coded), c.plain);
  }
}

TEST(AuthorityPeer, HmacSha256Vector) {
  EXPECT_EQ(Hex(TAuthorityPeer::HmacSha256("Jefe", "what do ya want for nothing?")),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
}

TEST(AuthorityPeer, AesAndGzipRoundTrip) {
  const std::string key(16, 'k');
  for (size_t n : {0u, 5u, 16u, 33u}) {
    const std::string plain(n, 'p');
    const std::string cipher = TAuthorityPeer::AesCbc(plain, key, true);
    // The padding adds 1 to 16 bytes, so a full last block still grows by a whole one: 0 and 5
    // bytes give 16, 16 give 32 and 33 give 48.
    EXPECT_EQ(cipher.size(), (n / 16 + 1) * 16);
    EXPECT_EQ(TAuthorityPeer::AesCbc(cipher, key, false), plain);
  }
  const std::string text(5000, 'g');
  EXPECT_EQ(TAuthorityPeer::GunzipBytes(TAuthorityPeer::GzipBytes(text)), text);
  // Bytes without a gzip header must throw rather than come back as they are or empty.
  EXPECT_THROW(TAuthorityPeer::GunzipBytes("plain"), std::runtime_error);
}

TEST(AuthorityPeer, ListensOnLoopbackOnly) {
  TAuthorityPeer peer;
  EXPECT_GT(peer.Port(), 0);
  EXPECT_EQ(peer.BaseUrl().rfind("http://127.0.0.1:", 0), 0u);
}
