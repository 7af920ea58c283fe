// The digest, DES file cipher, serial and file tag formats.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "../../../platform/tests/tempdir.h"
#include "sorrel/codec.h"

namespace codec = sorrel::codec;
namespace fs = std::filesystem;

namespace {

// Takes two digits at a time, so "1334" becomes the bytes 13 and 34. A single digit left at the
// end is ignored, and stoi throws on text that does not start as a number.
std::string FromHex(std::string_view hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  return out;
}
// The loop variable is unsigned so that bytes from 80 up give valid table indexes: 9B splits into
// 9 and 11 and yields "9B".
std::string ToHex(std::string_view bytes) {
  static const char* d = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) { out.push_back(d[c >> 4]); out.push_back(d[c & 15]); }
  return out;
}
// A file that cannot be opened reads as empty, so an empty result does not prove that the file
// exists.
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
// The temporary stream closes at the end of the statement, so the bytes can be read back by the
// next one.
void WriteFile(const fs::path& p, std::string_view bytes) { std::ofstream(p, std::ios::binary) << bytes; }

// The key text whose code units are 13 34 57 79 9B BC DF F1 (UTF-8).
const std::string kClassicKey = "\x13" "4Wy" "\xC2\x9B\xC2\xBC\xC3\x9F\xC3\xB1";

}  // namespace

TEST(Codec, DigestIsLowerHexMd5OfGbkBytes) {
  EXPECT_EQ(codec::Digest("abc"), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(codec::Digest(""), "d41d8cd98f00b204e9800998ecf8427e");
  // "中" is D6 D0 in GBK.
  EXPECT_EQ(codec::Digest("\xE4\xB8\xAD"), codec::Md5LowerHex("\xD6\xD0"));
  // Failure gives an empty string, which cannot be confused with the digest of empty text, as that
  // has 32 digits.
  EXPECT_EQ(codec::Digest("\xFF"), "");  // no GBK form
}

// The key is the low byte of each of the first eight code units, filled up to eight bytes with
// "?". So "AshBasicLonger" is cut to "AshBasic", and "abcde" gets three fillers.
TEST(Codec, DesKeyOfText) {
  struct Case { std::string text, key; } cases[] = {
      {kClassicKey, FromHex("133457799BBCDFF1")},
      {"AshBasic", "AshBasic"},
      {"AshBasicLonger", "AshBasic"},
      {"abcde", "abcde???"},
      {"", "????????"},
      {"\xE4\xB8\xAD" "x", std::string("\x2D" "x??????", 8)},  // U+4E2D: low byte 2D
  };
  for (const Case& c : cases) {
    std::string key;
    ASSERT_TRUE(codec::DesKeyOfText(c.text, key)) << c.text;
    // Compared as hex so that a mismatch in unprintable bytes can be read in the test output.
    EXPECT_EQ(ToHex(key), ToHex(c.key)) << c.text;
  }
  std::string key;
  // A lone C3 starts a two-byte UTF-8 sequence that never ends, so the text cannot be decoded and
  // no key is made.
  EXPECT_FALSE(codec::DesKeyOfText("\xC3", key));
}

TEST(Codec, DesEcbKnownAnswerAndTail) {
  std::string key;
  ASSERT_TRUE(codec::DesKeyOfText(kClassicKey, key));
  std::string block = FromHex("0123456789ABCDEF");
  // The transform overwrites block, so the decrypting call below starts from this result and must
  // bring back the original bytes.
  ASSERT_TRUE(codec::DesEcbTransform(block, key, true));
  EXPECT_EQ(ToHex(block), "85E813540F0AB405");
  ASSERT_TRUE(codec::DesEcbTransform(block, key, false));
  EXPECT_EQ(ToHex(block), "0123456789ABCDEF");
}

// Whole blocks of 8 bytes are enciphered and a shorter rest is copied as it is, so the size never
// changes. Here 13 bytes are one block and the 5 bytes "HELLO".
TEST(Codec, TransformFileKeepsTheTailAndRoundTrips) {
  const platform_test::TempDir tmp;
  const fs::path dir = tmp / "codec_files";
  fs::create_directories(dir);
  const std::string plain = FromHex("0123456789ABCDEF") + "HELLO";  // 13 bytes
  WriteFile(dir / "p", plain);
  ASSERT_TRUE(codec::TransformFile((dir / "p").string(), (dir / "c").string(), kClassicKey, 1, true));
  const std::string cipher = ReadFile(dir / "c");
  ASSERT_EQ(cipher.size(), 13u);
  EXPECT_EQ(ToHex(cipher.substr(0, 8)), "85E813540F0AB405");
  EXPECT_EQ(cipher.substr(8), "HELLO");
  struct stat st{};
  ASSERT_EQ(::stat((dir / "c").c_str(), &st), 0);
  // The target may be read and written by its owner alone. The mask drops the file type bits that
  // st_mode also carries.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_TRUE(codec::TransformFile((dir / "c").string(), (dir / "d").string(), kClassicKey, 1, false));
  EXPECT_EQ(ReadFile(dir / "d"), plain);

  // A 5-character key acts as the 5 plus "???".
  ASSERT_TRUE(codec::TransformFile((dir / "p").string(), (dir / "k5").string(), "abcde", 1, true));
  ASSERT_TRUE(codec::TransformFile((dir / "p").string(), (dir / "k8").string(), "abcde???", 1, true));
  EXPECT_EQ(ReadFile(dir / "k5"), ReadFile(dir / "k8"));

  // Mode 0 is the same cipher.
  ASSERT_TRUE(codec::TransformFile((dir / "p").string(), (dir / "c0").string(), kClassicKey, 0, true));
  EXPECT_EQ(ReadFile(dir / "c0"), cipher);
  ASSERT_TRUE(codec::TransformFile((dir / "c0").string(), (dir / "d0").string(), kClassicKey, 0, false));
  EXPECT_EQ(ReadFile(dir / "d0"), plain);

  // Other modes, a missing source and source = target answer false.
  EXPECT_FALSE(codec::TransformFile((dir / "p").string(), (dir / "x").string(), "k", -1, true));
  EXPECT_FALSE(codec::TransformFile((dir / "p").string(), (dir / "x").string(), "k", 2, false));
  EXPECT_FALSE(codec::TransformFile((dir / "none").string(), (dir / "x").string(), "k", 1, true));
  EXPECT_FALSE(codec::TransformFile((dir / "p").string(), (dir / "p").string(), "k", 1, true));
  // The refused calls above that name "x" share this target, so one check shows that none of them
  // left a file behind.
  EXPECT_FALSE(fs::exists(dir / "x"));
}

// The serial is a version 4 UUID written as 32 upper-case digits without dashes. The digit at
// index 12 is the version, and the one at index 16 carries the variant bits 10, which leaves 8, 9,
// A or B.
TEST(Codec, NewSerialIsDistinctVersion4Hex) {
  std::set<std::string> seen;
  for (int i = 0; i < 10000; ++i) {
    std::string s = codec::NewSerial();
    // Must stop the test on failure, because the checks below index into the string.
    ASSERT_EQ(s.size(), 32u);
    ASSERT_EQ(s.find_first_not_of("0123456789ABCDEF"), std::string::npos) << s;
    ASSERT_EQ(s[12], '4') << s;
    ASSERT_NE(std::string("89AB").find(s[16]), std::string::npos) << s;
    seen.insert(std::move(s));
  }
  // The set drops repeated values, so a full count means that no two serials were equal.
  EXPECT_EQ(seen.size(), 10000u);
}

TEST(Codec, NewFileTagForm) {
  const std::string tag = codec::NewFileTag();
  // 17 decimal digits, an underscore and 8 hex digits make 26. The length is asserted first, since
  // substr(18) throws on a string shorter than 18.
  ASSERT_EQ(tag.size(), 26u) << tag;
  EXPECT_EQ(tag.substr(0, 17).find_first_not_of("0123456789"), std::string::npos) << tag;
  EXPECT_EQ(tag[17], '_');
  EXPECT_EQ(tag.substr(18).find_first_not_of("0123456789ABCDEF"), std::string::npos) << tag;
  // Two tags made right after one another must still differ.
  EXPECT_NE(codec::NewFileTag(), codec::NewFileTag());
}
