/*
 * Checks how settings are found and read below a temporary installation folder. The tests write
 * small ini files, call the readers and compare the value or the default that comes back. The
 * frame's application code is shared process state and picks the user configuration file, so it
 * has to be set before such a read. The database settings build on the same files and can also be
 * given another folder.
 */
#include "brantle/config.h"

#include <gtest/gtest.h>

#include "brantle/frame.h"
#include "brantle/keys.h"
#include "tempinstall.h"

namespace brantle {
namespace {

using testing::TempInstall;

class ConfigTest : public ::testing::Test {
 protected:
  // The code outlives the fixture, so it is emptied to keep one test from choosing the next one's
  // file.
  void TearDown() override { SetFrameAppCode(""); }
  TempInstall install;
};

TEST_F(ConfigTest, AppPathIsTheInstallationWithTrailingSeparator) {
  EXPECT_EQ(GetAppPath(), install.dir() + "/");
}

TEST_F(ConfigTest, ReadersTakeTheirFilesBelowTheInstallation) {
  install.write("AppComs/Main/ZevoStatic.cfg", "[StaticInfo]\ndebug=1\nareaCode=4403\n");
  install.write("SysConfig.ini", "[SysCofig]\nMultiTab=1\n");
  install.write("AppComs/Main/UserConfig_A02.ini", "[MircoPortal]\nSubAppPriority=10002\n");
  SetFrameAppCode("A02");

  // The caller names no section; the value comes from StaticInfo. Keys match without regard to
  // case, so DEBUG below finds debug=1.
  EXPECT_EQ(GetZevoStaticParam("areaCode", "x"), "4403");
  EXPECT_EQ(GetZevoStaticParam("DEBUG", "0"), "1");
  EXPECT_EQ(GetSysConfigParam("SysCofig", "MultiTab", "0"), "1");
  EXPECT_EQ(GetUserConfigParam("MircoPortal", "SubAppPriority", ""), "10002");
}

TEST_F(ConfigTest, MissingFileSectionOrKeyGivesTheDefault) {
  // No files at all.
  EXPECT_EQ(GetZevoStaticParam("debug", "0"), "0");
  EXPECT_EQ(GetSysConfigParam("SysCofig", "MultiTab", "0"), "0");
  SetFrameAppCode("A01");
  EXPECT_EQ(GetUserConfigParam("MircoPortal", "SubAppPriority", "dflt"), "dflt");

  // The files exist from here on, so the default must come from the section and key lookup and not
  // from a missing file.
  install.write("AppComs/Main/ZevoStatic.cfg", "[Other]\ndebug=1\n");
  install.write("SysConfig.ini", "[SysCofig]\nOther=1\n");
  EXPECT_EQ(GetZevoStaticParam("debug", "0"), "0");  // key in another section
  EXPECT_EQ(GetSysConfigParam("SysCofig", "MultiTab", "0"), "0");
  // The key Other does exist, but under SysCofig.
  EXPECT_EQ(GetSysConfigParam("NoSection", "Other", "d"), "d");
}

TEST_F(ConfigTest, UserConfigFollowsTheFrameCode) {
  install.write("AppComs/Main/UserConfig_A01.ini", "[s]\nk=one\n");
  install.write("AppComs/Main/UserConfig_A03.ini", "[s]\nk=three\n");
  SetFrameAppCode("A01");
  EXPECT_EQ(GetUserConfigParam("s", "k", ""), "one");
  // The file is chosen at the time of the read: no reload is needed between A01 and A03.
  SetFrameAppCode("A03");
  EXPECT_EQ(GetUserConfigParam("s", "k", ""), "three");
}

TEST_F(ConfigTest, FrameCodeThatIsNoPlainNameReadsNoFile) {
  install.write("x.ini", "[s]\nk=outside\n");
  // This is the name an empty code would give; a refused code that fell back to empty would read
  // "empty-code" instead of the default.
  install.write("AppComs/Main/UserConfig_.ini", "[s]\nk=empty-code\n");
  SetFrameAppCode("../../x");
  EXPECT_EQ(UserConfigFile(), "");
  EXPECT_EQ(GetUserConfigParam("s", "k", "dflt"), "dflt");
  // Backslashes count as separators too, so this is refused like the slashes above.
  SetFrameAppCode("A01\\..\\..");
  EXPECT_EQ(GetUserConfigParam("s", "k", "dflt"), "dflt");
}

TEST_F(ConfigTest, WriteIniValueStringWritesBelowTheInstallation) {
  ASSERT_TRUE(WriteIniValueString("SysConfig.ini", "RunEnv", "gdsVer", "2"));
  EXPECT_EQ(GetSysConfigParam("RunEnv", "gdsVer", ""), "2");
  // A full path is used as given, while the bare name above landed in the installation.
  ASSERT_TRUE(WriteIniValueString(install.path("cookie.ini"), "AppInfo", "gdsVer", "3"));
  EXPECT_NE(testing::ReadFile(install.path("cookie.ini")).find("gdsVer=3"), std::string::npos);
  EXPECT_FALSE(WriteIniValueString("", "s", "k", "v"));
}

}  // namespace
}  // namespace brantle

namespace brantle {
namespace {

TEST(DatabaseSettings, KeyAndFilesOfConnections) {
  testing::TempInstall install;
  const std::string dir = install.dir() + "/";
  EXPECT_EQ(DatabaseKey(), "DunlinDb");
  // With no settings at all, this one connection has a built-in file; other names give an empty
  // text.
  EXPECT_EQ(DatabaseFileOf("DunlinMainCon"), dir + "AppModules/DUNLIN/Data/data.db");
  EXPECT_EQ(DatabaseFileOf("OtherCon"), "");
  EXPECT_EQ(DatabaseFileOf(""), "");

  install.write("AppComs/Main/ZevoStatic.cfg", "[Keys]\nDatabaseKey=Site-Key\n");
  install.write("AppModules/DUNLIN/Common/Sorrel.ini",
                "[Config]\nDBFile_DunlinMainCon=Data\\main.db\nDBFile_OtherCon=/srv/other.db\n");
  // The files written after the first reads take effect at once, so neither the key nor the paths
  // are held from before.
  EXPECT_EQ(DatabaseKey(), "Site-Key");
  // The backslash in Data\main.db becomes a slash and the folder goes in front.
  EXPECT_EQ(DatabaseFileOf("DunlinMainCon"), dir + "Data/main.db");  // relative: below the installation
  EXPECT_EQ(DatabaseFileOf("OtherCon"), "/srv/other.db");

  // Another installation folder and settings file, as the external data service passes them.
  testing::TempInstall other;
  const std::string otherDir = other.dir() + "/";
  other.write("AppComs/Main/ZevoStatic.cfg", "[Keys]\nDatabaseKey=Other-Key\n");
  other.write("my.ini", "[Config]\nDBFile_X=x.db\n");
  EXPECT_EQ(DatabaseKey(otherDir), "Other-Key");
  // The relative x.db is joined to the folder passed in.
  EXPECT_EQ(DatabaseFileOf("X", otherDir + "my.ini", otherDir), otherDir + "x.db");
  // my.ini has no entry for this connection, so the built-in path applies, again below the folder
  // passed in.
  EXPECT_EQ(DatabaseFileOf("DunlinMainCon", otherDir + "my.ini", otherDir),
            otherDir + "AppModules/DUNLIN/Data/data.db");
}

}  // namespace
}  // namespace brantle
