/*
 * Checks how Windows-style paths become native ones: separators, drive letters, dot elements and
 * letter case. The fixture points the install folder and the common root into a temporary
 * directory, so relative inputs come out below "install/" and drive paths below "common/". Both
 * settings outlive a single test, so they are set before each fixture test and cleared after it.
 * Tests without the fixture count on finding them cleared.
 */
#include "win/paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "tempdir.h"

namespace fs = std::filesystem;
using platform_test::TempDir;

namespace {

class PathsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Passed without a trailing slash on purpose, because the tests expect the setter to add it.
    win::SetInstallDir(dir.path() + "install");
    win::SetCommonRoot(dir.path() + "common");
  }
  void TearDown() override {
    // An empty string brings back the default. Otherwise later tests would still resolve against
    // this test's directory.
    win::SetInstallDir("");
    win::SetCommonRoot("");
  }
  void MakeDir(const std::string& rel) { fs::create_directories(dir / rel); }
  void MakeFile(const std::string& rel) {
    // Opening an ofstream does not create folders, so the parents must exist first.
    fs::create_directories(fs::path(dir / rel).parent_path());
    std::ofstream(dir / rel) << "x";
  }
  TempDir dir;
};

TEST(Paths, ProgramDirIsTheTestProgramsFolder) {
  EXPECT_TRUE(win::IsNativeAbsolute(win::ProgramPath()));
  EXPECT_EQ(win::ProgramDir().back(), '/');
  // ProgramDir keeps its trailing slash, so adding the bare file name must give the full program
  // path.
  EXPECT_EQ(win::ProgramDir() + fs::path(win::ProgramPath()).filename().string(), win::ProgramPath());
  EXPECT_EQ(win::InstallDir(), win::ProgramDir());
}

TEST(Paths, IsNativeAbsolute) {
  EXPECT_TRUE(win::IsNativeAbsolute("/x"));
  EXPECT_FALSE(win::IsNativeAbsolute("x/y"));
  EXPECT_FALSE(win::IsNativeAbsolute("C:\\x"));
  EXPECT_FALSE(win::IsNativeAbsolute(""));
}

TEST_F(PathsTest, SettersAddTheTrailingSlashAndRestore) {
  EXPECT_EQ(win::InstallDir(), dir.path() + "install/");
  EXPECT_EQ(win::CommonRoot(), dir.path() + "common/");
  win::SetInstallDir("");
  EXPECT_EQ(win::InstallDir(), win::ProgramDir());
}

// Drive letters are dropped, so C: and D: share one root. Repeated separators and "." vanish, ".."
// removes the element before it ("a\b\..\c" gives "a/c"), and a trailing separator stays. Native
// absolute and empty inputs pass unchanged.
TEST_F(PathsTest, ConversionTable) {
  const std::string inst = dir.path() + "install/";
  const std::string common = dir.path() + "common/";
  struct Case {
    const char* in;
    std::string out;
  } cases[] = {
      {"AppComs\\Main\\ZevoStatic.cfg", inst + "AppComs/Main/ZevoStatic.cfg"},
      {"AppComs/Main/ZevoStatic.cfg", inst + "AppComs/Main/ZevoStatic.cfg"},
      {"AppComs\\Main\\", inst + "AppComs/Main/"},
      {"AppComs\\\\Main", inst + "AppComs/Main"},
      {".\\a\\.\\b", inst + "a/b"},
      {"a\\b\\..\\c", inst + "a/c"},
      {"C:\\Tavrin\\Common\\x.dat", common + "Tavrin/Common/x.dat"},
      {"c:/Tavrin", common + "Tavrin"},
      {"D:\\data", common + "data"},
      {"C:\\", common},
      {"/usr/lib", "/usr/lib"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(win::NativePath(c.in), c.out) << c.in;
}

// The base is converted as well: it may lack its slash, use backslashes or be a drive path. In the
// second case ".." uses up "sub".
TEST_F(PathsTest, RelativeToAGivenBase) {
  EXPECT_EQ(win::NativePath("x\\y.txt", dir.path() + "base"), dir.path() + "base/x/y.txt");
  EXPECT_EQ(win::NativePath("..\\y.txt", dir.path() + "base\\sub\\"), dir.path() + "base/y.txt");
  EXPECT_EQ(win::NativePath("y.txt", "C:\\Tavrin"), dir.path() + "common/Tavrin/y.txt");
}

TEST_F(PathsTest, CaseInsensitiveFallbackFindsExistingElements) {
  MakeDir("install/Tavrin/Common");
  MakeFile("install/AppComs/Main/ZevoStatic.cfg");
  EXPECT_EQ(win::NativePath("TavRin\\x"), dir.path() + "install/Tavrin/x");
  // Elements are matched one by one: "Tavrin" and "Common" take the spelling on disk, while "New"
  // does not exist and stays as given.
  EXPECT_EQ(win::NativePath("TAVRIN\\common\\New\\f.txt"), dir.path() + "install/Tavrin/Common/New/f.txt");
  EXPECT_EQ(win::NativePath("appcoms\\MAIN\\zevostatic.CFG"), dir.path() + "install/AppComs/Main/ZevoStatic.cfg");
  EXPECT_TRUE(win::FileExists("APPCOMS\\main\\ZEVOSTATIC.cfg"));
  EXPECT_FALSE(win::FileExists("appcoms\\main"));  // a folder is not a file
  EXPECT_TRUE(win::DirectoryExists("appcoms\\main"));
  EXPECT_FALSE(win::DirectoryExists("appcoms\\none"));
}

TEST_F(PathsTest, ExactSpellingWinsOverOtherCases) {
  MakeDir("install/abc");
  MakeDir("install/ABC");
  EXPECT_EQ(win::NativePath("abc"), dir.path() + "install/abc");
  EXPECT_EQ(win::NativePath("ABC"), dir.path() + "install/ABC");
  // "ABC" wins because 'B' (0x42) sorts before 'b' (0x62).
  EXPECT_EQ(win::NativePath("Abc"), dir.path() + "install/ABC");  // first in byte order
}

TEST_F(PathsTest, CreatingThroughAMixedCasePathReusesTheFolder) {
  MakeDir("install/Tavrin");
  ASSERT_TRUE(win::ForceDirectories("TAVRIN\\Logs\\Today"));
  EXPECT_TRUE(fs::is_directory(dir / "install/Tavrin/Logs/Today"));
  EXPECT_FALSE(fs::exists(dir / "install/TAVRIN"));
  // The same folders in other cases must be found again, so the count below stays at one entry,
  // "Logs".
  ASSERT_TRUE(win::ForceDirectories("tavrin\\LOGS\\today\\"));
  int entries = 0;
  for ([[maybe_unused]] auto& e : fs::directory_iterator(dir / "install/Tavrin")) ++entries;
  EXPECT_EQ(entries, 1);
}

TEST_F(PathsTest, DrivePathsLieUnderTheCommonRoot) {
  ASSERT_TRUE(win::ForceDirectories("C:\\Tavrin\\Common"));
  EXPECT_TRUE(fs::is_directory(dir / "common/Tavrin/Common"));
  EXPECT_EQ(win::NativePath("c:\\TAVRIN\\common\\a.ini"), dir.path() + "common/Tavrin/Common/a.ini");
}

TEST_F(PathsTest, ResolveCaseInsensitiveOnNativePaths) {
  MakeDir("Data/Sub");
  EXPECT_EQ(win::ResolveCaseInsensitive(dir.path() + "DATA/sub/"), dir.path() + "Data/Sub/");
  // Once "none" is missing there is nothing to search below it, so "SUB" keeps its case although
  // "Data/Sub" exists.
  EXPECT_EQ(win::ResolveCaseInsensitive(dir.path() + "data/none/SUB"), dir.path() + "Data/none/SUB");
}

TEST(PathsEnv, CommonRootAndConfigFollowTheEnvironment) {
  TempDir dir;
  const char* oldCfg = getenv("XDG_CONFIG_HOME");
  // Copied because the setenv call below may invalidate the pointer getenv returned.
  std::string saved = oldCfg ? oldCfg : "";
  setenv("XDG_CONFIG_HOME", (dir.path() + "cfg").c_str(), 1);
  EXPECT_EQ(win::UserConfigDir(), dir.path() + "cfg/corvell/");
  win::SetUserConfigDir(dir.path() + "other");
  EXPECT_EQ(win::UserConfigDir(), dir.path() + "other/");
  win::SetUserConfigDir("");
  // An unset variable is removed again rather than left as an empty one.
  if (oldCfg) setenv("XDG_CONFIG_HOME", saved.c_str(), 1); else unsetenv("XDG_CONFIG_HOME");

  setenv("CORVELL_COMMON_ROOT", (dir.path() + "root").c_str(), 1);
  EXPECT_EQ(win::CommonRoot(), dir.path() + "root/");
  unsetenv("CORVELL_COMMON_ROOT");
  EXPECT_NE(win::CommonRoot().find("corvell/common/"), std::string::npos);
}

}  // namespace
