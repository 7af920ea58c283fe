// The DES file helpers and the checked containers.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../../../platform/tests/tempdir.h"
#include "sorrel/codec.h"
#include "sorrel/desfile.h"
#include "win/paths.h"

namespace codec = sorrel::codec;
namespace fs = std::filesystem;

namespace {

// Checks DES deciphering at three levels: the block cipher against a known answer, the
// file-to-file helpers with their path rules, and the checked container, a file made of an
// upper-case MD5 text followed by the enciphered payload. Most inputs are enciphered here with the
// library's own transform, so the known-answer test is what ties the cipher to values from
// outside. The container tests first point the installation folder at a temporary one, because the
// payload file of a container is written to the work folder below it.
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
// Replaces any old content, but does not create folders. The temporary stream closes at the end of
// the statement, so the bytes are in the file on return.
void WriteFile(const fs::path& p, std::string_view bytes) { std::ofstream(p, std::ios::binary) << bytes; }

// Works on its own copy and keeps the length: only whole blocks of 8 bytes are enciphered, so 13
// bytes become 8 enciphered ones and 5 unchanged ones.
std::string Encrypt(std::string bytes, std::string_view keyText) {
  std::string key8;
  EXPECT_TRUE(codec::DesKeyOfText(keyText, key8));
  EXPECT_TRUE(codec::DesEcbTransform(bytes, key8, true));
  return bytes;
}

// The digest in the form a container needs; the lower-case form of the same digest is refused, as
// ResultTable shows.
std::string UpperMd5(std::string_view bytes) {
  std::string hex = codec::Md5LowerHex(bytes);
  // The inner cast keeps the argument in the range toupper accepts, since a plain char may be
  // negative.
  for (char& c : hex) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return hex;
}

// A missing folder gives an empty list, so before and after can be compared even when the work
// folder does not exist yet.
std::vector<std::string> Entries(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  if (!fs::exists(folder, ec)) return names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  return names;
}

// The permission bits without the file type, or -1 when the file cannot be examined, which no
// expected mode equals.
int Mode(const fs::path& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
}

// Longer than the eight characters that count; by the rule in KeyTextRule the rest has no effect.
constexpr char kKey[] = "BrimQT73WXKRNP";
// 69 bytes, eight whole blocks and a tail of 5, so a round trip covers both enciphered and
// unchanged bytes.
const std::string kPlain = "<DATABASES><DATABASE>plain configuration bytes</DATABASE></DATABASES>";

// The installation folder (and so the work folder) inside a temporary folder.
class CheckedContainer : public ::testing::Test {
 protected:
  // Creates only the installation folder; the work folder below it is left to the library.
  void SetUp() override {
    win::SetInstallDir(dir.path() + "install/");
    fs::create_directories(dir.path() + "install");
  }
  // The setting is global to the process; without the reset later tests would refer to a folder
  // that is deleted with the fixture.
  void TearDown() override { win::SetInstallDir(""); }
  fs::path Work() const { return dir.path() + "install/TempLQMH"; }
  // The digest stands directly before the payload, without a separator. It is passed in and not
  // computed, so a case can give one that does not fit.
  std::string Container(std::string_view name, std::string_view digest, std::string_view payload) {
    const std::string file = dir / std::string(name);
    WriteFile(file, std::string(digest) + std::string(payload));
    return file;
  }
  platform_test::TempDir dir;
};

}  // namespace

TEST(Des, KnownAnswerThroughTheBlockCipher) {
  // Key code units 13 34 57 79 9B BC DF F1, as a UTF-8 text.
  const codec::TDes des("\x13" "4Wy" "\xC2\x9B\xC2\xBC\xC3\x9F\xC3\xB1");
  // The 64-bit block is held as four 16-bit units, the first hexadecimal digits in the first unit.
  codec::TDes::TBlock block{0x85E8, 0x1354, 0x0F0A, 0xB405};
  ASSERT_TRUE(des.DecryptBlock(block));
  EXPECT_EQ(block, (codec::TDes::TBlock{0x0123, 0x4567, 0x89AB, 0xCDEF}));
  ASSERT_TRUE(des.EncryptBlock(block));
  EXPECT_EQ(block, (codec::TDes::TBlock{0x85E8, 0x1354, 0x0F0A, 0xB405}));
  // A lone FF byte is not valid UTF-8, so no key can be made from it.
  EXPECT_FALSE(codec::TSubKey("\xFF").Valid());
}

TEST(Des, KeyTextRule) {
  const std::string sample = "0123456789ABCDEF-tail";
  // Each pair must act as the same key: longer texts are cut to eight characters, shorter ones
  // filled up with question marks.
  struct Case { const char* key; const char* same; } cases[] = {
      {"123456789", "12345678"},
      {"12345", "12345???"},
      {"", "????????"},
  };
  for (const Case& c : cases) {
    std::string a = sample, b = sample;
    ASSERT_TRUE(codec::TDes(c.key).Transform(a, false));
    ASSERT_TRUE(codec::TDes(c.same).Transform(b, false));
    EXPECT_EQ(a, b) << c.key;
    // Guards the comparison above, which would also hold if neither call had changed anything.
    EXPECT_NE(a, sample);
    // The sample has 21 bytes: two whole blocks, then 5 bytes that pass through unchanged.
    EXPECT_EQ(a.substr(16), "-tail");
  }
}

TEST(Des, PadText) {
  // The length counts characters, not bytes: the three bytes E4 B8 AD are one character and get
  // two fill marks to reach 3. A longer fill repeats and is cut, so "xy" over three places gives
  // "xyx"; an empty fill means spaces.
  struct Case { const char* text; const char* fill; int length; bool atEnd; const char* result; } cases[] = {
      {"12345", "?", 8, true, "12345???"},
      {"123456789", "?", 8, true, "12345678"},
      {"ab", "", 4, true, "ab  "},
      {"ab", "xy", 5, false, "xyxab"},
      {"ab", "xy", 5, true, "abxyx"},
      {"\xE4\xB8\xAD", "?", 3, true, "\xE4\xB8\xAD??"},
      {"abc", "?", 0, true, ""},
  };
  for (const Case& c : cases) {
    // Starts with other content, so each case also shows that the result replaces it, even when
    // the result is empty.
    std::string out = "old";
    codec::PadText(c.text, c.fill, c.length, out, c.atEnd);
    EXPECT_EQ(out, c.result) << c.text << "/" << c.fill << "/" << c.length;
  }
}

TEST(Des, Md5HexUpper) {
  std::string text;
  codec::MD5HexUpper("abc", text);
  EXPECT_EQ(text, "900150983CD24FB0D6963F7D28E17F72");
}

TEST(DesFiles, ReadAndWriteStrings) {
  platform_test::TempDir dir;
  // Filled beforehand to show that a failed read leaves the caller's text alone.
  std::string bytes = "kept";
  EXPECT_FALSE(codec::ReadFileToString(dir / "missing", bytes));
  EXPECT_EQ(bytes, "kept");

  // Empty bytes: false, nothing created.
  EXPECT_FALSE(codec::WriteStringToFile(dir / "empty.bin", ""));
  EXPECT_FALSE(fs::exists(dir / "empty.bin"));

  // A new file in a missing folder chain, private.
  const std::string deep = dir / "a/b/c/file.bin";
  // The explicit length keeps the zero byte inside the string; a plain literal would end at "x".
  ASSERT_TRUE(codec::WriteStringToFile(deep, std::string("x\0y", 3)));
  EXPECT_EQ(ReadFile(deep), std::string("x\0y", 3));
  EXPECT_EQ(Mode(deep), 0600);
  ASSERT_TRUE(codec::ReadFileToString(deep, bytes));
  EXPECT_EQ(bytes, std::string("x\0y", 3));

  // A read-only file gets its write permission back and is replaced.
  const std::string ro = dir / "ro.bin";
  WriteFile(ro, "old content");
  fs::permissions(ro, fs::perms::owner_read);
  ASSERT_TRUE(codec::WriteStringToFile(ro, "new"));
  EXPECT_EQ(ReadFile(ro), "new");
  EXPECT_NE(Mode(ro) & 0200, 0);
}

TEST(DesFiles, EqualNames) {
  platform_test::TempDir dir;
  const std::string plain = "0123456789abcdefXYZ";
  const std::string file = dir / "conf.bin";
  WriteFile(file, Encrypt(plain, kKey));
  // Kept to prove that a refused call changed nothing, and to restore the file after it was
  // deciphered in place.
  const std::string enciphered = ReadFile(file);

  EXPECT_FALSE(codec::DesDecryptFile(file, file, kKey));
  EXPECT_EQ(ReadFile(file), enciphered);
  // The last argument decides: with false, equal names are refused and the file stays; with true,
  // the file is deciphered in place.
  EXPECT_FALSE(codec::DesDecryptFileEx(file, file, kKey, false));
  EXPECT_EQ(ReadFile(file), enciphered);

  // In place through the "tmp_" sibling, which does not stay.
  ASSERT_TRUE(codec::DesDecryptFileEx(file, file, kKey, true));
  EXPECT_EQ(ReadFile(file), plain);
  EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"conf.bin"});

  // The same file under another spelling is not deleted before it is read.
  WriteFile(file, enciphered);
  // A comparison of the two path texts would miss that both name one file.
  EXPECT_FALSE(codec::DesDecryptFile(file, dir.path() + "./conf.bin", kKey));
  EXPECT_EQ(ReadFile(file), enciphered);
}

TEST(DesFiles, TransformValidation) {
  platform_test::TempDir dir;
  const std::string source = dir / "src.bin";
  WriteFile(source, Encrypt("12345678", kKey));
  // A missing source.
  EXPECT_FALSE(codec::TFileDES(dir / "none", dir / "out", kKey, 0).Ok());
  // One missing folder level is created; two are not.
  EXPECT_TRUE(codec::DesDecryptFile(source, dir / "one/out.bin", kKey));
  EXPECT_EQ(ReadFile(dir / "one/out.bin"), "12345678");
  EXPECT_FALSE(codec::DesDecryptFile(source, dir / "two/levels/out.bin", kKey));
  // Nothing of the chain is left behind, not even its first level.
  EXPECT_FALSE(fs::exists(dir / "two"));
  // Only mode 0 deciphers.
  codec::TFileDES other(source, dir / "mode1.bin", kKey, 1);
  // The mode is not checked on construction: the object reports itself usable, and only Decrypt
  // refuses.
  EXPECT_TRUE(other.Ok());
  EXPECT_FALSE(other.Decrypt());
}

TEST_F(CheckedContainer, ResultTable) {
  const std::string payload13 = "0123456789abc";
  struct Case {
    const char* name;
    std::string digest, payload;
    bool existingTarget;
    const char* target;
    // 0 is success, 2 a digest that does not match, 3 a payload that could not be deciphered into
    // the target. A missing container, 1, is tested separately below.
    int32_t result;
    const char* plain;  // expected target content, nullptr: no target afterwards
  } cases[] = {
      {"good", UpperMd5(Encrypt(kPlain, kKey)), Encrypt(kPlain, kKey), false, "out/good.xml", 0, kPlain.c_str()},
      {"good over an old target", UpperMd5(Encrypt(kPlain, kKey)), Encrypt(kPlain, kKey), true, "out/old.xml", 0,
       kPlain.c_str()},
      {"lower-case digest", codec::Md5LowerHex(Encrypt(kPlain, kKey)), Encrypt(kPlain, kKey), false, "out/lc.xml",
       2, nullptr},
      {"payload byte changed", UpperMd5(Encrypt(kPlain, kKey)), "x" + Encrypt(kPlain, kKey).substr(1), false,
       "out/bad.xml", 2, nullptr},
      {"empty payload", UpperMd5(""), "", true, "out/empty.xml", 3, nullptr},
      {"13 bytes", UpperMd5(Encrypt(payload13, kKey)), Encrypt(payload13, kKey), false, "out/13.bin", 0,
       payload13.c_str()},
      {"two missing folders", UpperMd5(Encrypt(kPlain, kKey)), Encrypt(kPlain, kKey), false, "x/y/deep.xml", 3,
       nullptr},
  };
  // Only "out" exists beforehand, so the target x/y/deep.xml lacks two folder levels and fails.
  fs::create_directories(dir / "out");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string target = dir / c.target;
    if (c.existingTarget) WriteFile(target, "previous");
    const std::string container = Container("c.dbc", c.digest, c.payload);
    // Compared with the state before and not with an empty folder, because a case that ends in 3
    // may leave its payload file for the following cases.
    const auto workBefore = Entries(Work());
    EXPECT_EQ(codec::DecryptCheckedFile(container, target, kKey), c.result);
    if (c.plain) {
      EXPECT_EQ(ReadFile(target), c.plain);
    } else {
      // Holds for the case with an existing target too: after the failure on an empty payload the
      // previous file is gone.
      EXPECT_FALSE(fs::exists(target));
    }
    if (c.result == 0 || c.result == 2) {
      // No payload file stays after success, none is written for a digest mismatch.
      EXPECT_EQ(Entries(Work()), workBefore);
    }
  }
  // The 13-byte payload: the last 5 bytes are stored as they are.
  EXPECT_EQ(Encrypt(payload13, kKey).substr(8), payload13.substr(8));
}

TEST_F(CheckedContainer, MissingContainerAndPrivatePayload) {
  EXPECT_EQ(codec::DecryptCheckedFile(dir / "none.dbc", dir / "t.xml", kKey), 1);
  EXPECT_FALSE(fs::exists(dir / "t.xml"));

  // A failed decipher leaves its payload file in the work folder, readable by the owner only.
  const std::string container = Container("c.dbc", UpperMd5(Encrypt(kPlain, kKey)), Encrypt(kPlain, kKey));
  EXPECT_EQ(codec::DecryptCheckedFile(container, dir / "p/q/t.xml", kKey), 3);
  const auto left = Entries(Work());
  // The folder belongs to this test alone, so the single entry comes from the failed call above.
  ASSERT_EQ(left.size(), 1u);
  const std::string& name = left[0];
  const size_t mark = name.find("tmpSour_");
  ASSERT_NE(mark, std::string::npos);
  const int number = std::stoi(name.substr(0, mark));
  EXPECT_GE(number, 0);
  EXPECT_LE(number, 998);
  // The digits before the mark, the 8 characters of the mark, 17 more and the 4 of the ending:
  // with the number 42 that makes 2 + 8 + 17 + 4 = 31.
  EXPECT_EQ(name.size(), mark + 8 + 17 + 4);
  EXPECT_EQ(name.substr(name.size() - 4), ".app");
  EXPECT_EQ(Mode(Work() / name), 0600);
  // The file holds the payload without its digest and still enciphered, so no plain text is left
  // on disk.
  EXPECT_EQ(ReadFile(Work() / name), Encrypt(kPlain, kKey));
}
