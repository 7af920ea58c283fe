// The daily cloud log: line format, file name, masking, the purge of old days.
#include "data/cloudlog.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "win/paths.h"
#include "win/values.h"

namespace corvell::cloud {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the \r\n line ends as they are on disk. A file that can't be opened gives an
// empty string, so a missing log shows up as a failed comparison and not as an exception.
std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Gives each test its own install folder and a clock it can move, so no test sees another's log
// files or the real date.
class CloudLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the six X characters in place, which is why the path is held in a
    // modifiable string and passed through data().
    std::string tmpl = (fs::temp_directory_path() / "cloudlog.XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    folder_ = tmpl + "/";
    win::SetInstallDir(folder_);
    now_ = win::EncodeDateTime(2024, 5, 1, 9, 30, 15, 42);
    // The clock reads now_ at each call, so a test moves time just by changing the member. The
    // lambda holds this, so TearDown has to take it out before the fixture is destroyed.
    SetCloudLogClockForTests([this] { return now_; });
    // The purge belongs to the first write of the process, and other tests in the same run may
    // have written already. The reset makes the next write a first one again.
    ResetCloudLogForTests();
  }
  void TearDown() override {
    SetCloudLogClockForTests(nullptr);
    ResetCloudLogForTests();
    win::SetInstallDir("");
    // The error_code overload keeps a failed clean-up from throwing out of TearDown.
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }
  fs::path LogFile(const std::string& date) const { return fs::path(folder_) / "Log" / ("CouldLog_[" + date + "].log"); }

  std::string folder_;
  win::TDateTime now_ = 0;
};

TEST_F(CloudLogTest, AppendsTimedLinesToTheDaysFile) {
  // The log doesn't make this folder itself, as WithoutLogFolderWritesNothing shows, so a test
  // that expects output has to create it.
  fs::create_directory(fs::path(folder_) / "Log");
  WriteCloudLog("text");
  // A TDateTime counts days, so 1/86400 is one second: the stamp goes from 09:30:15.042 to
  // 09:30:16.042.
  now_ += 1.0 / 86400;  // one second later
  WriteCloudLog("表%s字段数异常%d/%d", {"t", 3, 2});
  const fs::path file = LogFile("2024-05-01");
  EXPECT_EQ(CloudLogFileName(), file.string());
  EXPECT_EQ(ReadAll(file), "09:30:15.042: text\r\n09:30:16.042: 表t字段数异常3/2\r\n");
  // The mask 0777 leaves only the permission bits of st_mode. 0600 means that the owner alone can
  // read and write the log.
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(CloudLogTest, WithoutLogFolderWritesNothing) {
  WriteCloudLog("text");
  EXPECT_FALSE(fs::exists(fs::path(folder_) / "Log"));
  EXPECT_TRUE(fs::is_empty(folder_));
}

TEST_F(CloudLogTest, MasksSecrets) {
  fs::create_directory(fs::path(folder_) / "Log");
  // The masked value ends at the semicolon, so user=u has to survive.
  WriteCloudLog("login password=abc;user=u");
  // Here the secret arrives as an argument and the format is a bare %s, so masking the format
  // string alone would miss it.
  WriteCloudLog("%s", {"token=t0k"});
  const std::string text = ReadAll(LogFile("2024-05-01"));
  EXPECT_NE(text.find("password=***;user=u"), std::string::npos) << text;
  EXPECT_NE(text.find("token=***"), std::string::npos) << text;
  EXPECT_EQ(text.find("abc"), std::string::npos);
  EXPECT_EQ(text.find("t0k"), std::string::npos);
}

TEST_F(CloudLogTest, FirstWriteDeletesTheDays93To200Before) {
  fs::create_directory(fs::path(folder_) / "Log");
  const win::TDateTime today = win::EncodeDate(2024, 5, 1);
  auto fileOf = [&](int days) { return LogFile(win::FormatDateTime("yyyy-mm-dd", today - days)); };
  // Both edges are tested from each side: 93 days back is 2024-01-29 and 200 days back is
  // 2023-10-14, both deleted, while 92 and 201 lie just outside and stay.
  for (int days : {92, 93, 150, 200, 201}) std::ofstream(fileOf(days)) << "old";
  WriteCloudLog("first");
  EXPECT_TRUE(fs::exists(fileOf(92)));
  EXPECT_FALSE(fs::exists(fileOf(93)));
  EXPECT_FALSE(fs::exists(fileOf(150)));
  EXPECT_FALSE(fs::exists(fileOf(200)));
  EXPECT_TRUE(fs::exists(fileOf(201)));
  // Only the first line of the process purges.
  std::ofstream(fileOf(93)) << "old";
  WriteCloudLog("second");
  EXPECT_TRUE(fs::exists(fileOf(93)));
}

TEST(FormatCloudText, FillsDirectivesInOrder) {
  struct Case {
    const char* format;
    // Aggregate initialization extends the life of the arrays behind these lists to that of cases,
    // so the loop below can still read them.
    std::initializer_list<TCloudArg> values;
    const char* expected;
  };
  // Besides plain filling, the rows fix the odd inputs: %% gives one percent sign, an unknown
  // directive and a lone % at the end stay as text, and surplus values are ignored.
  const Case cases[] = {
      {"AppendTableData %s,字段数%d 记录数%d", {"t", 2, 10}, "AppendTableData t,字段数2 记录数10"},
      {"100%% %u", {7u}, "100% 7"},
      {"%d", {-3}, "-3"},
      {"%s %s", {"only"}, "only %s"},  // a directive without a value stays
      {"%d", {"text"}, "%d"},           // a value of the other kind too
      {"%x%", {1}, "%x%"},
      {"plain", {1, "x"}, "plain"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatCloudText(c.format, c.values), c.expected) << c.format;
}

}  // namespace
}  // namespace corvell::cloud
