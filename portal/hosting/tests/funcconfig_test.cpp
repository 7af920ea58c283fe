// Function configuration: records, nodes and the ".pf" cache.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "brantle/aes.h"
#include "hosting/funcconfig.h"
#include "hosting_fixture.h"
#include "startup/commonfuncs2.h"

namespace corvell::testing {
namespace {

std::string Func(const std::string& code, const std::string& extra = {}) {
  // The blanks around the code are deliberate test input: the tests look for "F1", so each load
  // also checks that the code is trimmed.
  return "<FUNCTION><CODE> " + code + " </CODE>" + extra + "</FUNCTION>";
}
std::string FuncFile(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<FUNCTIONS>" + body + "</FUNCTIONS>\n";
}
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class FuncConfigTest : public HostingTest {
 protected:
  void SetUp() override {
    HostingTest::SetUp();
    brantle::FrameTables().gsAppFuncHash.Clear();
    // Counts each request before passing it on to the real reader. reads_ thus tells whether a
    // load deciphered the source or was served from the cache.
    SetEncryptConfigReader([this](std::string_view f, std::string& text, std::string& msg, int* code) {
      ++reads_;
      return LoadEncryptConfig(f, text, msg, code);
    });
  }
  void TearDown() override {
    // The installed lambda captures this, so it has to go before the fixture is destroyed.
    SetEncryptConfigReader(nullptr);
    brantle::FrameTables().gsAppFuncHash.Clear();
    HostingTest::TearDown();
  }
  bool Load(const std::string& file) {
    // The list and the message start empty on each load, but gsAppFuncHash does not. A test that
    // wants to see the table refilled must clear it itself.
    list_.clear();
    msg_.clear();
    return LoadFuncConfig("02", file, msg_, list_, "Name 02", "func.cfg");
  }
  // Sets the file's modification time to a fixed value.
  static void Stamp(const std::string& file) {
    // Five hours back keeps the stamp well apart from the time a fresh write would get.
    std::filesystem::last_write_time(file, std::filesystem::file_time_type::clock::now() - std::chrono::hours(5));
  }

  int reads_ = 0;
  TFuncConfigList list_;
  std::string msg_;
};

// Texts are cut to the field's width: 120 characters of DISPLAY become 100, and "ctrl+alt+shift+x"
// becomes the 10 characters "ctrl+alt+s". STYPE, PTYPE and the two zones are upper-cased. "1" and
// "TRUE" count as true, "0" and "abc" as false, and an absent ENABLE is false. Elements other than
// FUNCTION are skipped.
TEST_F(FuncConfigTest, FieldsOfTheRecordTable) {
  const std::string longText(120, 'd');
  const std::string file = WriteApp(
      "func.cfg",
      FuncFile(Func("F1", "<DISPLAY>" + longText + "</DISPLAY><STYPE>web</STYPE><ENABLE>1</ENABLE>"
                          "<VISIBLE>TRUE</VISIBLE><ISFORM>abc</ISFORM><REPEATABLE>0</REPEATABLE>"
                          "<PTYPE>x</PTYPE><OPENEDZONE>oz</OPENEDZONE><CLOSEDZONE>cz</CLOSEDZONE>"
                          "<HOTKEY>ctrl+alt+shift+x</HOTKEY><MODULECODE>M1</MODULECODE>") +
               "<OTHER><CODE>X</CODE></OTHER>" + Func("F2")));
  ASSERT_TRUE(Load(file)) << msg_;
  ASSERT_EQ(list_.size(), 2u);
  const auto& r = *list_[0];
  EXPECT_EQ(r.CODE.str(), "F1");
  EXPECT_EQ(r.DISPLAY.str(), std::string(100, 'd'));
  EXPECT_EQ(r.STYPE.str(), "WEB");
  EXPECT_TRUE(r.ENABLE);
  EXPECT_TRUE(r.VISIBLE);
  EXPECT_FALSE(r.ISFORM);
  EXPECT_FALSE(r.REPEATABLE);
  EXPECT_EQ(r.PTYPE.str(), "X");
  EXPECT_EQ(r.OPENEDZONE, "OZ");
  EXPECT_EQ(r.CLOSEDZONE, "CZ");
  EXPECT_EQ(r.HOTKEY.str(), "ctrl+alt+s");
  EXPECT_EQ(r.APPCODE.str(), "02");
  EXPECT_FALSE(list_[1]->ENABLE);
  auto* node = brantle::FrameTables().gsAppFuncHash.Find("F1");
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->GetMODULECODE(), "M1");
  EXPECT_TRUE(node->GetENABLE());
  EXPECT_NE(brantle::FrameTables().gsAppFuncHash.Find("F2"), nullptr);
  EXPECT_EQ(brantle::FrameTables().gsAppFuncHash.Find("X"), nullptr);
}

TEST_F(FuncConfigTest, CacheIsWrittenAndReadWhileTheSourceIsUnchanged) {
  const std::string file = WriteApp("func.cfg", FuncFile(Func("F1", "<ENABLE>true</ENABLE><DISPLAY>a b</DISPLAY>")));
  ASSERT_TRUE(Load(file)) << msg_;
  EXPECT_EQ(reads_, 1);
  const std::string cache = ReadAll(Main() + "func.pf");
  // The cache begins with 32 characters of MD5 and 14 of file time, 46 in all; the enciphered
  // records follow.
  ASSERT_GT(cache.size(), 46u);
  EXPECT_EQ(cache.substr(0, 32), GetFileMD5Text(file));
  EXPECT_EQ(cache.substr(32, 14), GetFileTimeText(file));

  // Emptied so that finding F1 at the end proves that a load from the cache fills the table too.
  brantle::FrameTables().gsAppFuncHash.Clear();
  ASSERT_TRUE(Load(file)) << msg_;
  EXPECT_EQ(reads_, 1);  // not deciphered again
  ASSERT_EQ(list_.size(), 1u);
  EXPECT_TRUE(list_[0]->ENABLE);
  EXPECT_EQ(list_[0]->DISPLAY.str(), "a b");
  EXPECT_NE(brantle::FrameTables().gsAppFuncHash.Find("F1"), nullptr);
}

TEST_F(FuncConfigTest, SourceChangedWithItsOldTimeStampIsParsedAgain) {
  const std::string file = WriteApp("func.cfg", FuncFile(Func("F1")));
  Stamp(file);
  ASSERT_TRUE(Load(file)) << msg_;
  const auto t = std::filesystem::last_write_time(file);
  WriteApp("func.cfg", FuncFile(Func("F1") + Func("F2")));
  // Putting the old time back leaves the content as the only difference, so the second read must
  // come from the MD5 comparison.
  std::filesystem::last_write_time(file, t);
  ASSERT_TRUE(Load(file)) << msg_;
  EXPECT_EQ(reads_, 2);
  EXPECT_EQ(list_.size(), 2u);
}

TEST_F(FuncConfigTest, DamagedCacheIsIgnoredAndRewritten) {
  const std::string file = WriteApp("func.cfg", FuncFile(Func("F1") + Func("F2")));
  // The head matches the source, so each cache below can fail only through its body: the first is
  // not base64, the second deciphers to broken JSON, and the third is valid JSON that repeats a
  // code.
  const std::string head = GetFileMD5Text(file) + GetFileTimeText(file);
  const std::string key = FuncCacheKey();
  for (const std::string& body : {std::string("not base64!"), brantle::Aes::EncryptString("{no json", key, 1, 0),
                                  brantle::Aes::EncryptString(R"([{"CODE":"A"},{"CODE":"A"}])", key, 1, 0)}) {
    WriteRaw("func.pf", head + body);
    reads_ = 0;
    ASSERT_TRUE(Load(file)) << msg_;
    EXPECT_EQ(reads_, 1);
    EXPECT_EQ(list_.size(), 2u);  // nothing of the failed cache stays
    EXPECT_NE(ReadAll(Main() + "func.pf"), head + body);
  }
}

TEST_F(FuncConfigTest, Failures) {
  EXPECT_FALSE(Load(Main() + "missing.cfg"));
  EXPECT_EQ(reads_, 0);

  const std::string dup = WriteApp("dup.cfg", FuncFile(Func("F1") + Func("F2") + Func("F1") + Func("F3")));
  EXPECT_FALSE(Load(dup));
  EXPECT_NE(msg_.find("70017015"), std::string::npos) << msg_;
  EXPECT_NE(msg_.find("重复"), std::string::npos) << msg_;
  // F1 and F2 were accepted, the second F1 ended the load and F3 was never reached. No cache is
  // written for such a file.
  EXPECT_EQ(list_.size(), 2u);  // taken before the repeated code
  EXPECT_FALSE(std::filesystem::exists(Main() + "dup.pf"));

  const std::string noRoot = WriteApp("noroot.cfg", "");
  EXPECT_FALSE(Load(noRoot));
  EXPECT_NE(msg_.find("70017017"), std::string::npos) << msg_;

  // WriteRaw skips the enciphering that WriteApp does, so the reader cannot decipher these bytes.
  const std::string bad = WriteRaw("bad.cfg", "plain bytes");
  reads_ = 0;
  EXPECT_FALSE(Load(bad));
  EXPECT_EQ(reads_, 2);  // asked twice
  EXPECT_NE(msg_.find("70017021"), std::string::npos) << msg_;
}

TEST(FuncConfigHelpers, Md5TimeAndCacheName) {
  const auto f = std::filesystem::temp_directory_path() / ("empty_" + std::to_string(::getpid()) + ".cfg");
  std::ofstream(f).close();
  // The MD5 of empty input, in upper-case hex. A missing file, by contrast, gives an empty time
  // text.
  EXPECT_EQ(GetFileMD5Text(f.string()), "D41D8CD98F00B204E9800998ECF8427E");
  EXPECT_EQ(GetFileTimeText(f.string()).size(), 14u);
  std::filesystem::remove(f);
  EXPECT_EQ(GetFileTimeText(f.string()), "");
  EXPECT_EQ(GetFuncCacheFileName("/a.b/func.cfg"), "/a.b/func.pf");
  // The dot in the directory "/a.b" is not taken for the start of an extension, so ".pf" is
  // appended to the file name.
  EXPECT_EQ(GetFuncCacheFileName("/a.b/func"), "/a.b/func.pf");
}

}  // namespace
}  // namespace corvell::testing
