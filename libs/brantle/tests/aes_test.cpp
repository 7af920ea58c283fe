/*
 * Checks the AES text functions, the Base64 coding and the plugin key setting. The AES tests
 * combine round trips with fixed answers, differences between modes and key sizes, and rejection
 * of bad input. The key test works on a temporary install, so it does not depend on real config
 * files.
 */
#include <gtest/gtest.h>

#include "brantle/aes.h"
#include "brantle/keys.h"
#include "tempinstall.h"

namespace brantle {
namespace {

TEST(Aes, RoundTrips) {
  struct Case {
    const char* text;
    const char* key;
    int selector;
    int mode;
  };
  // The cases cover an empty text, a text of exactly one block, which PKCS#7 extends by a whole
  // padding block, multi-byte characters, and keys that are shorter and longer than the key size.
  const Case cases[] = {
      {"plugindll=a.so;businessHandler=Run", "pLm3vRtqb58nwxy*", 1, 0},
      {"", "k", 0, 0},
      {"exactly 16 bytes", "short", 0, 1},
      {"中文参数=值;x=1", "a key longer than thirty-two bytes in all", 2, 1},
      {"x", "0123456789abcdef", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string enc = Aes::EncryptString(c.text, c.key, c.selector, c.mode);
    EXPECT_EQ(Aes::DecryptString(enc, c.key, c.selector, c.mode), c.text);
  }
}

// Fixed answers catch a mistake that encryption and decryption share, which a round trip would not
// show.
TEST(Aes, KnownAnswers) {
  // Computed with an independent implementation (key bytes zero-padded, PKCS#7, Base64).
  EXPECT_EQ(Aes::EncryptString("FrameCode=;plugindll=x.so", "pLm3vRtqb58nwxy*", 1, 0),
            "J6LaogrzQSoBOxcDr4Io1cjmrV88hgy2Fb4bBKY3umI=");
  EXPECT_EQ(Aes::DecryptString("d1QG4T2tivoi0Kiu3NEmZQ==", "abc", 0, 1), "hello");
}

TEST(Aes, ModeAndKeySizeMatter) {
  // Two blocks: with a zero vector the first block of CBC equals ECB.
  const std::string text = "some text that fills two blocks";
  // The text has 31 bytes and is padded to 32, hence two blocks. The second one is where chaining
  // makes the modes differ.
  const std::string enc = Aes::EncryptString(text, "key", 0, 0);
  EXPECT_NE(enc, Aes::EncryptString(text, "key", 1, 0));
  EXPECT_NE(enc, Aes::EncryptString(text, "key", 0, 1));
  // 16 Base64 characters stand for 12 bytes, which lie wholly inside the first 16-byte block.
  EXPECT_EQ(enc.substr(0, 16), Aes::EncryptString(text, "key", 0, 1).substr(0, 16));
}

TEST(Aes, GarbageRaises) {
  const std::string good = Aes::EncryptString("text", "key", 1, 0);
  // The inputs fail at different stages: some are not proper Base64, while "QUJD" decodes but is
  // no whole block.
  const char* bad[] = {"not base64!", "abc", "QUJD",  // three bytes: not a block
                       "====", "QQ==QQ=="};
  for (const char* b : bad) {
    SCOPED_TRACE(b);
    EXPECT_THROW(Aes::DecryptString(b, "key", 1, 0), EAesError);
  }
  // A whole block with the wrong key: the padding does not check out (almost surely).
  EXPECT_THROW(Aes::DecryptString(good, "other key", 1, 0), EAesError);
  // Selector 3 and mode 2 lie just past the accepted values and must raise instead of falling back
  // to another setting.
  EXPECT_THROW(Aes::EncryptString("x", "k", 3, 0), EAesError);
  EXPECT_THROW(Aes::EncryptString("x", "k", 0, 2), EAesError);
  try {
    Aes::DecryptString("abc", "key", 1, 0);
  } catch (const EAesError& e) {
    EXPECT_STRNE(e.what(), "");
  }
}

TEST(Base64, Standard) {
  EXPECT_EQ(Base64Encode(""), "");
  // One, two and three input bytes cover the endings with two, one and no padding characters.
  EXPECT_EQ(Base64Encode("f"), "Zg==");
  EXPECT_EQ(Base64Encode("fo"), "Zm8=");
  EXPECT_EQ(Base64Encode("foo"), "Zm9v");
  // The bits of FB FF split into 62, 63 and 60, which reaches both special characters, "+" and
  // "/", and then "8".
  EXPECT_EQ(Base64Encode("\xfb\xff"), "+/8=");
  EXPECT_EQ(Base64Decode("+/8="), "\xfb\xff");
  EXPECT_EQ(Base64Decode("Zm9vYg=="), "foob");
}

TEST(Keys, PluginParamKeyIsASetting) {
  testing::TempInstall install;
  EXPECT_EQ(PluginParamKey(), "pLm3vRtqb58nwxy*");
  // The file changes between the calls, so the key has to be read anew each time and not cached.
  install.write("AppComs/Main/ZevoStatic.cfg", "[StaticInfo]\nareaCode=44\n[Keys]\nPluginParamKey=other key\n");
  EXPECT_EQ(PluginParamKey(), "other key");
  // A key that is present but empty counts as not set, so the built-in one returns.
  install.write("AppComs/Main/ZevoStatic.cfg", "[Keys]\nPluginParamKey=\n");
  EXPECT_EQ(PluginParamKey(), "pLm3vRtqb58nwxy*");
}

}  // namespace
}  // namespace brantle
