/*
 * Tests string values kept under registry roots and stored in an INI file in the user's
 * configuration directory. The fixture redirects that directory into a temporary one, so every
 * test starts without stored values and leaves the user's own file alone. Values are written and
 * read through the registry functions, and one test also reads the file as a plain INI file to pin
 * down its layout.
 */
#include "win/registry.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tempdir.h"
#include "win/ini.h"
#include "win/paths.h"

namespace {

class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override { win::SetUserConfigDir(dir.path() + "config"); }
  void TearDown() override { win::SetUserConfigDir(""); }
  platform_test::TempDir dir;
};

TEST_F(RegistryTest, RootNames) {
  EXPECT_EQ(win::RegRootName(win::HKEY_LOCAL_MACHINE), "HKEY_LOCAL_MACHINE");
  EXPECT_EQ(win::RegRootFromName("hkey_current_user"), win::HKEY_CURRENT_USER);
  EXPECT_EQ(win::RegRootFromName("HKCR"), win::HKEY_CLASSES_ROOT);
  EXPECT_EQ(win::RegRootFromName("HKEY_DYN_DATA"), win::HKEY_DYN_DATA);
  EXPECT_FALSE(win::RegRootFromName("HKEY_NOPE"));
  EXPECT_EQ(win::RegistryFileName(), dir.path() + "config/registry.ini");
}

TEST_F(RegistryTest, WriteReadDelete) {
  // A missing value gives no result at all, which callers can tell from an empty string.
  EXPECT_FALSE(win::RegReadString(win::HKEY_CURRENT_USER, "Software\\Tavrin", "InstallPath"));
  EXPECT_FALSE(win::RegKeyExists(win::HKEY_CURRENT_USER, "Software\\Tavrin"));
  // The blanks around this value and the quotes in the next are part of the data and must survive
  // the file.
  ASSERT_TRUE(win::RegWriteString(win::HKEY_CURRENT_USER, "Software\\Tavrin\\Corvell", "InstallPath", " C:\\Tavrin "));
  ASSERT_TRUE(win::RegWriteString(win::HKEY_CURRENT_USER, "Software\\Tavrin\\Corvell", "", "\"default\""));
  // Lookup ignores case as well as leading, doubled and trailing backslashes.
  EXPECT_EQ(win::RegReadString(win::HKEY_CURRENT_USER, "\\software\\TAVRIN\\\\corvell\\", "installpath"), " C:\\Tavrin ");
  EXPECT_EQ(win::RegReadString(win::HKEY_CURRENT_USER, "Software\\Tavrin\\Corvell", ""), "\"default\"");
  EXPECT_FALSE(win::RegReadString(win::HKEY_LOCAL_MACHINE, "Software\\Tavrin\\Corvell", "InstallPath"));
  // A parent key exists through its subkey, even with no value of its own. "Software\Tav" below is
  // only part of a name and does not match.
  EXPECT_TRUE(win::RegKeyExists(win::HKEY_CURRENT_USER, "software\\tavrin"));
  EXPECT_TRUE(win::RegKeyExists(win::HKEY_CURRENT_USER, "Software\\Tavrin\\Corvell"));
  EXPECT_FALSE(win::RegKeyExists(win::HKEY_CURRENT_USER, "Software\\Tav"));

  // Stored as an INI file with canonical root names and "@" for the default value.
  const std::string file = win::RegistryFileName();
  EXPECT_EQ(win::GetPrivateProfileString("HKEY_CURRENT_USER\\Software\\Tavrin\\Corvell", "@", "", file), "\"default\"");

  ASSERT_TRUE(win::RegDeleteValue(win::HKEY_CURRENT_USER, "Software\\Tavrin\\Corvell", "InstallPath"));
  EXPECT_FALSE(win::RegReadString(win::HKEY_CURRENT_USER, "Software\\Tavrin\\Corvell", "InstallPath"));
  // Deleting an absent value counts as success.
  EXPECT_TRUE(win::RegDeleteValue(win::HKEY_CURRENT_USER, "Software\\Tavrin\\Corvell", "NoSuchValue"));
  // The default value is still stored in the subkey, so this shows that deleting a key takes its
  // subkeys along.
  ASSERT_TRUE(win::RegDeleteKey(win::HKEY_CURRENT_USER, "Software\\Tavrin"));
  EXPECT_FALSE(win::RegKeyExists(win::HKEY_CURRENT_USER, "Software\\Tavrin\\Corvell"));
  // An empty key would mean the whole root, and is refused.
  EXPECT_FALSE(win::RegDeleteKey(win::HKEY_CURRENT_USER, ""));
}

// In an INI line '=' ends the name, a leading ';' starts a comment and a newline ends the value.
// Refusal must come before anything is written, so no file appears.
TEST_F(RegistryTest, UnstorableNamesAndValuesAreRefused) {
  EXPECT_FALSE(win::RegWriteString(win::HKEY_CURRENT_USER, "K", "a=b", "v"));
  EXPECT_FALSE(win::RegWriteString(win::HKEY_CURRENT_USER, "K", ";x", "v"));
  EXPECT_FALSE(win::RegWriteString(win::HKEY_CURRENT_USER, "K", "n", "two\nlines"));
  EXPECT_FALSE(std::filesystem::exists(win::RegistryFileName()));
}

TEST_F(RegistryTest, XdgConfigHomeIsReadOnEveryCall) {
  // The fixture's override must go first, because it takes precedence over the environment
  // variable.
  win::SetUserConfigDir("");
  const char* old = getenv("XDG_CONFIG_HOME");
  const std::string saved = old ? old : "";
  setenv("XDG_CONFIG_HOME", (dir.path() + "xdg").c_str(), 1);
  ASSERT_TRUE(win::RegWriteString(win::HKEY_LOCAL_MACHINE, "Software\\X", "v", "1"));
  EXPECT_TRUE(std::filesystem::exists(dir.path() + "xdg/corvell/registry.ini"));
  EXPECT_EQ(win::RegReadString(win::HKEY_LOCAL_MACHINE, "SOFTWARE\\x", "V"), "1");
  if (old) setenv("XDG_CONFIG_HOME", saved.c_str(), 1); else unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
