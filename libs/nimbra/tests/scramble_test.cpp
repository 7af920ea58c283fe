/*
 * Pins the signature and storage key scrambling: the layout with a fixed stamp and random byte,
 * what the check refuses, and the way back to the input. Fixed arguments make results repeatable;
 * signatures made without them are judged by the check alone.
 */
#include "nimbra/scramble.h"

#include <gtest/gtest.h>

namespace {

TEST(NimbraScramble, SignatureLayout) {
  const std::string sig = nimbra::MakeSignature("Fixed", "k3y", "20240501093015", 0x5a);
  // Two digits of the random byte, then two per byte of "Fixed|20240501093015".
  EXPECT_EQ(sig.size(), 2u + 2u * 20u);
  EXPECT_EQ(sig.substr(0, 2), "5a");
  EXPECT_EQ(sig.find_first_not_of("0123456789abcdef"), std::string::npos);
  // First byte: 'F' ^ 'k' ^ 0x5a.
  EXPECT_EQ(sig.substr(2, 2), nimbra::HexLower(std::string(1, static_cast<char>('F' ^ 'k' ^ 0x5a))));
  // The random byte is read back from the first two digits, so the key alone is enough.
  EXPECT_EQ(nimbra::UnscrambleSignature(sig, "k3y"), "Fixed|20240501093015");
}

TEST(NimbraScramble, SignatureCheck) {
  const std::string good = nimbra::MakeSignature("Fixed", "key");
  EXPECT_TRUE(nimbra::CheckSignature(good, "Fixed", "key"));
  EXPECT_TRUE(nimbra::CheckSignature(nimbra::MakeSignature("Fixed", ""), "Fixed", ""));
  // Among these, "2024050109301" has 13 digits instead of 14, and "20241301093015" names month 13.
  struct {
    std::string sig;
    const char* why;
  } bad[] = {
      {"", "empty"},
      {"zz", "not hexadecimal"},
      {"abc", "odd length"},
      {nimbra::MakeSignature("Other", "key"), "another fixed text"},
      {nimbra::MakeSignature("Fixed", "key", "2024050109301", 1), "short stamp"},
      {nimbra::MakeSignature("Fixed", "key", "20241301093015", 1), "no such month"},
      {nimbra::MakeSignature("Fixed", "key", "2024050109301x", 1), "stamp not digits"},
      {nimbra::MakeSignature("Fixed", "wrong"), "another key"},
      {"00112233445566778899", "made up"},
  };
  for (const auto& b : bad) EXPECT_FALSE(nimbra::CheckSignature(b.sig, "Fixed", "key")) << b.why;
}

TEST(NimbraScramble, StorageKeyRoundTrip) {
  // Key lengths of 5, 20 and 35 characters lie below 16, between 16 and 32, and above 32.
  for (const std::string aesKey : {"short", "0123456789abcdef0123", "0123456789abcdef0123456789abcdefXYZ"}) {
    const std::string scrambled = nimbra::ScrambleStorageKey("a148faa8d76b100a", aesKey);
    // 32 digits stand for one 16-byte block.
    EXPECT_EQ(scrambled.size() % 32, 0u);
    EXPECT_EQ(scrambled.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    EXPECT_EQ(nimbra::UnscrambleStorageKey(scrambled, aesKey), "a148faa8d76b100a");
    // Changing the first key character must give another text or none.
    EXPECT_NE(nimbra::UnscrambleStorageKey(scrambled, "#" + aesKey.substr(1)), "a148faa8d76b100a");
  }
  EXPECT_EQ(nimbra::ScrambleStorageKey("", "k"), "");
  EXPECT_EQ(nimbra::UnscrambleStorageKey("", "k"), "");
  EXPECT_FALSE(nimbra::UnscrambleStorageKey("ABC", "k"));
  EXPECT_FALSE(nimbra::UnscrambleStorageKey("00112233", "k"));  // not a whole block
  // The length fits one block, so it is the digit check that refuses this.
  EXPECT_FALSE(nimbra::UnscrambleStorageKey(std::string(32, 'G'), "k"));
}

}  // namespace
