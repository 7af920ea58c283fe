// The modify-state buffer: where it lies, what it stores, the check decision, its mode.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "access/cloudsettings.h"
#include "access/modifystate.h"
#include "win/ini.h"
#include "win/paths.h"

namespace corvell::cloud {
namespace {

namespace fs = std::filesystem;

// The case table in the last test spells its section name out with this number, so the two have to
// be changed together.
const std::string kNsrsbh = "91440300MA5TEST01X";

class ModifyStateTest : public ::testing::Test {
 protected:
  // The buffer file has the same folder as the user settings, which without a current
  // sub-application is the installation's AppComs/Main.
  void SetUp() override {
    char pattern[] = "/tmp/modifystate-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    top_ = pattern;
    install_ = top_ + "/inst/";
    fs::create_directories(install_ + "AppComs/Main");
    win::SetInstallDir(install_);
    file_ = install_ + "AppComs/Main/TVCloudBuffer.ini";
  }
  void TearDown() override {
    win::SetInstallDir("");
    std::error_code ec;
    fs::remove_all(top_, ec);
  }
  std::string Value(const std::string& key) {
    return win::GetPrivateProfileString("SH_" + kNsrsbh, key, "<none>", file_);
  }

  std::string top_, install_, file_;
};

TEST_F(ModifyStateTest, LiesBesideTheUserSettings) {
  const std::string settings = CloudUserConfigFile();
  // Cutting after the last slash keeps the folder with its slash, so the expected path differs
  // from the settings path in the file name alone.
  EXPECT_EQ(CloudBufferFile(), settings.substr(0, settings.rfind('/') + 1) + "TVCloudBuffer.ini");
  EXPECT_EQ(TModifyStateBuffer().FileName(), CloudBufferFile());
  EXPECT_EQ(TModifyStateBuffer("/x/y.ini").FileName(), "/x/y.ini");
  EXPECT_EQ(ModifyStateSection("123"), "SH_123");
}

TEST_F(ModifyStateTest, SummaryGroupsEveryEntry) {
  // Every entry is closed by a bar, the last one too, and kModifyStateNoVersion appears as -100.
  // Summaries are compared as text, so a change of this form makes stored ones count as changed.
  EXPECT_EQ(ModifyStateSummary({{"ZW", 12}, {"SB", kModifyStateNoVersion}}), "ZW=12|SB=-100|");
  EXPECT_EQ(ModifyStateSummary({}), "");
}

TEST_F(ModifyStateTest, SaveWritesStampAndSummaryPrivately) {
  TModifyStateBuffer buffer;
  EXPECT_FALSE(buffer.Save("", {5, "ZW=1|"}));
  // Stamp 0 is a success that writes nothing, while an empty company number in the call above is a
  // failure.
  EXPECT_TRUE(buffer.Save(kNsrsbh, {0, "ZW=1|"}));
  EXPECT_FALSE(fs::exists(file_));  // stamp 0 writes nothing
  // 9007199254740993 is 2^53 + 1, the first whole number a double cannot hold. Passing the stamp
  // through a floating-point value would return it one too small.
  ASSERT_TRUE(buffer.Save(kNsrsbh, {9007199254740993LL, "ZW=1|SB=-100|"}));
  EXPECT_EQ(Value("MAXID"), "9007199254740993");
  EXPECT_EQ(Value("VERS"), "ZW=1|SB=-100|");
  EXPECT_EQ(buffer.ReadMaxId(kNsrsbh), 9007199254740993LL);
  EXPECT_EQ(buffer.ReadSummary(kNsrsbh), "ZW=1|SB=-100|");
  struct stat st {};
  ASSERT_EQ(::stat(file_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // A second company keeps the first's section; a rewrite keeps the mode.
  ASSERT_TRUE(buffer.Save("OTHER", {3, "ZW=2|"}));
  // Saves the first company again after the second: the sections must not disturb each other, and
  // 10 replaces the larger stamp, so a save does not keep the maximum.
  ASSERT_TRUE(buffer.Save(kNsrsbh, {10, "ZW=2|"}));
  EXPECT_EQ(buffer.ReadMaxId("OTHER"), 3);
  EXPECT_EQ(buffer.ReadMaxId(kNsrsbh), 10);
  ASSERT_EQ(::stat(file_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // No temporary file is left beside it.
  int files = 0;
  // is_regular_file adds 1 or 0, which makes this a count of files without the folders.
  for (const auto& e : fs::directory_iterator(install_ + "AppComs/Main")) files += e.is_regular_file();
  EXPECT_EQ(files, 1);
}

TEST_F(ModifyStateTest, SaveReportsAFileThatCannotBeWritten) {
  // A folder in the file's place makes the write fail for any user, root included, which removing
  // write permission would not do.
  fs::create_directories(file_);  // a folder where the file belongs
  EXPECT_FALSE(TModifyStateBuffer().Save(kNsrsbh, {5, "ZW=1|"}));
}

TEST_F(ModifyStateTest, NeedCheckDecidesByStampAndSummary) {
  // Each row plants a file text and checks both the answer and what NeedCheck leaves under MAXID.
  // Where the stored stamp is missing or not a plain decimal number, as with "7x" or "0x7", the
  // answer is true and the new stamp 7 is saved. Where a readable stamp differs, the answer is
  // true as well but the old 6 stays in the file.
  const struct {
    const char* name;
    const char* fileText;  // nullptr: no file
    TModifyState state;
    bool need;
    std::string maxIdAfter;
  } cases[] = {
      {"stamp 0", nullptr, {0, "ZW=1|"}, false, "<none>"},
      {"no file: saved", nullptr, {7, "ZW=1|"}, true, "7"},
      {"absent key: saved", "[SH_91440300MA5TEST01X]\r\nVERS=ZW=1|\r\n", {7, "ZW=1|"}, true, "7"},
      {"equal", "[SH_91440300MA5TEST01X]\r\nMAXID=7\r\nVERS=ZW=1|\r\n", {7, "ZW=1|"}, false, "7"},
      {"summary changed", "[SH_91440300MA5TEST01X]\r\nMAXID=7\r\nVERS=ZW=1|\r\n", {7, "ZW=2|"}, true, "7"},
      {"stamp changed", "[SH_91440300MA5TEST01X]\r\nMAXID=6\r\nVERS=ZW=1|\r\n", {7, "ZW=1|"}, true, "6"},
      {"other company only", "[SH_OTHER]\r\nMAXID=7\r\nVERS=ZW=1|\r\n", {7, "ZW=1|"}, true, "7"},
      {"not a number: as absent", "[SH_91440300MA5TEST01X]\r\nMAXID=7x\r\nVERS=ZW=1|\r\n", {7, "ZW=1|"}, true, "7"},
      {"hexadecimal is not decimal", "[SH_91440300MA5TEST01X]\r\nMAXID=0x7\r\nVERS=ZW=1|\r\n", {7, "ZW=1|"}, true,
       "7"},
      {"negative stamp", "[SH_91440300MA5TEST01X]\r\nMAXID=-5\r\nVERS=\r\n", {-5, ""}, false, "-5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ec;
    // The previous row may have saved a stamp, which would decide this one, so each row starts
    // without a file.
    fs::remove(file_, ec);
    if (c.fileText) {
      std::ofstream(file_, std::ios::binary) << c.fileText;
    }
    EXPECT_EQ(TModifyStateBuffer().NeedCheck(kNsrsbh, c.state), c.need);
    EXPECT_EQ(Value("MAXID"), c.maxIdAfter);
  }
}

}  // namespace
}  // namespace corvell::cloud
