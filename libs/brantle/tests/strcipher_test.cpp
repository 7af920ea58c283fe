/*
 * Tests the short-text cipher, the Base64 pair and the keys behind them. Keys come from the [Keys]
 * section of a settings file in the installation folder, or from built-in defaults if it is
 * absent. Tests that depend on a key therefore create a TempInstall first.
 */
#include <gtest/gtest.h>

#include <string>

#include "brantle/aes.h"
#include "brantle/keys.h"
#include "brantle/strcipher.h"
#include "tempinstall.h"

namespace brantle {
namespace {

TEST(StrCipher, ShortTextRoundTrips) {
  testing::TempInstall inst;  // no key settings: the default key
  std::string longest;
  // These 255 characters take 765 bytes in UTF-8 and are still accepted, so the limit does not
  // count UTF-8 bytes.
  for (int i = 0; i < 255; ++i) longest += "中";
  for (const std::string& text : {std::string(), std::string("(*)proxy secret"), std::string("中文密码;x=1"), longest}) {
    SCOPED_TRACE(text.size());
    const std::string enc = EncryptStr(text);
    EXPECT_EQ(enc, Aes::EncryptString(text, ShortTextKey(), 0, 0));
    EXPECT_EQ(DecryptStr(enc), text);
  }
}

TEST(StrCipher, KeySettingAndBadInput) {
  testing::TempInstall inst;
  const std::string withDefault = EncryptStr("abc");
  EXPECT_EQ(ShortTextKey(), "Hx7#qT2vLm9!pZ4w");
  EXPECT_EQ(ShortTextKey().size(), 16u);
  inst.write("AppComs/Main/ZevoStatic.cfg", "[Keys]\nShortTextKey=another key 16b\n");
  // The new key applies without a reload call. It has 15 characters, one fewer than the default,
  // and encryption still works with it.
  EXPECT_EQ(ShortTextKey(), "another key 16b");
  EXPECT_NE(EncryptStr("abc"), withDefault);
  EXPECT_THROW(DecryptStr(withDefault), EAesError);  // padding is wrong under the other key

  std::string tooLong(256, 'x');
  EXPECT_THROW(EncryptStr(tooLong), EAesError);
  // These two bytes are not valid UTF-8.
  EXPECT_THROW(EncryptStr("\xff\xfe"), EAesError);
  EXPECT_THROW(DecryptStr("not base64!"), EAesError);
  // This is valid Base64, but it decodes to only 3 bytes.
  EXPECT_THROW(DecryptStr("YWJj"), EAesError);  // not a whole block
}

TEST(StrCipher, Base64OfTheBytes) {
  // The explicit length 3 is needed because the text starts with a zero byte.
  const std::string cases[] = {"", "a", "ab", "abc", "中文", std::string("\0\x01\xff", 3)};
  for (const std::string& text : cases) {
    const std::string enc = Base64EncryptStr(text);
    EXPECT_EQ(Base64DecryptStr(enc), text);
  }
  EXPECT_EQ(Base64EncryptStr("中文"), "5Lit5paH");
  // Seven characters are no whole group of four. The next line has a character outside the
  // alphabet.
  EXPECT_THROW(Base64DecryptStr("5Lit5pa"), EAesError);
  EXPECT_THROW(Base64DecryptStr("5L*t"), EAesError);
}

TEST(Keys, LoginKeysHaveTheDeliveredDefaults) {
  testing::TempInstall inst;
  EXPECT_EQ(TokenKey(), "wq47hj2!");
  EXPECT_EQ(EtaxPasswordKey(), "pLm3vRtqb58nwxy*");
  inst.write("AppComs/Main/ZevoStatic.cfg", "[Keys]\nTokenKey=otherkey\nEtaxPasswordKey=0123456789abcdef\n");
  EXPECT_EQ(TokenKey(), "otherkey");
  EXPECT_EQ(EtaxPasswordKey(), "0123456789abcdef");
}

}  // namespace
}  // namespace brantle
