/*
 * The first tests check string rules for paths in Windows and Unix style, where both "\" and "/"
 * count as separators whatever the platform. The later ones check the program's own folders and
 * the expansion of a leading "%name|name%" macro from environment variables, shell folders and the
 * registry. Those depend on process-wide state, so variables set for a case are removed again at
 * its end.
 */
#include "startup/pathutil.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "test_support.h"
#include "win/paths.h"
#include "win/registry.h"

namespace corvell {
namespace {

// A leading ".." removes one part of the base, so "C:\a\b" with "..\c" gives "C:\a\c". Only a
// whole ".." part counts: "..x" is an ordinary name. A blank base or an empty relative part gives
// "", not the other argument.
TEST(PathUtilTest, CombinePath) {
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"C:\\a\\b", "..\\c", "C:\\a\\c"},
      {"C:\\a\\b\\", "x.dll", "C:\\a\\b\\x.dll"},
      {"", "x", ""},
      {"C:\\a", "", ""},
      {" \t", "x", ""},
      {"C:\\a\\b", "\\\\x", "\\\\x"},               // absolute relative part stays
      {"C:\\a\\b", "..\\..\\..\\x", "C:\\x"},      // ".." stops at the root
      {"C:\\a\\b", "..", "C:\\a\\"},
      {"C:\\a\\b", "../c/d", "C:\\a\\c/d"},        // joined with the base's separator
      {"/opt/corvell/", "Brantle\\x.so", "/opt/corvell/Brantle\\x.so"},
      {"/opt/corvell", "..\\lib", "/opt/lib"},
      {"/opt/corvell/", "/etc/x", "/etc/x"},
      {"/opt", "../x", "/x"},
      {"base", "x", "basex"},                       // a base without separators
      {"C:\\a\\b", "..x\\y", "C:\\a\\b\\..x\\y"},
      {"C:\\a\\b", "D:\\y", "D:\\y"},
  };
  for (const auto& [base, rel, expected] : cases)
    EXPECT_EQ(CombinePath(base, rel), expected) << "'" << base << "' + '" << rel << "'";
}

// A drive or a "\\" prefix needs at least one more character, so "C:" and "\\" alone are not
// absolute, yet "c:x" is. A single leading "/" is enough, while a single leading "\" is not.
TEST(PathUtilTest, IsAbsolutePath) {
  const std::pair<const char*, bool> cases[] = {
      {"C:", false}, {"C:\\x", true}, {"\\\\server\\share", true}, {"\\\\", false},
      {"/", true},   {"/opt/x", true}, {"x\\y", false},           {"", false},
      {"\\x", false}, {"ab:c", false}, {"c:x", true},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(IsAbsolutePath(path), expected) << path;
}

TEST(PathUtilTest, SeparatorHelpers) {
  EXPECT_EQ(StripLeadingSeparators("\\/\\a\\b/"), "a\\b/");
  EXPECT_EQ(StripTrailingSeparators("/a\\b/\\/"), "/a\\b");
  EXPECT_EQ(StripTrailingSeparators("\\/"), "");
  // These positions are 0-based with -1 for none, unlike PosIgnoreCase, which counts from 1 and
  // returns 0.
  EXPECT_EQ(FirstSeparatorPos("ab/c\\d"), 2);
  EXPECT_EQ(LastSeparatorPos("ab/c\\d"), 4);
  EXPECT_EQ(FirstSeparatorPos("abc"), -1);
  EXPECT_EQ(LastSeparatorPos(""), -1);

  // Trailing separators are dropped before the last part is cut, so "C:\a\b\" loses "b" and not
  // just its ending. The whole run of separators before the part goes too, and a text without
  // separators is returned unchanged.
  EXPECT_EQ(RemoveLastPathPart("C:\\a\\b\\"), "C:\\a");
  EXPECT_EQ(RemoveLastPathPart("C:\\a\\\\b"), "C:\\a");
  EXPECT_EQ(RemoveLastPathPart("abc"), "abc");
  EXPECT_EQ(RemoveLastPathPart("/opt"), "");

  // The result ends in one separator of the style the path already uses. Blank input stays empty,
  // because adding a separator would turn it into the root folder.
  EXPECT_EQ(NormalizeFolderPath("  C:\\a "), "C:\\a\\");
  EXPECT_EQ(NormalizeFolderPath("C:\\a\\"), "C:\\a\\");
  EXPECT_EQ(NormalizeFolderPath("/opt/x"), "/opt/x/");
  EXPECT_EQ(NormalizeFolderPath("/opt/x/"), "/opt/x/");
  EXPECT_EQ(NormalizeFolderPath("   "), "");
}

TEST(PathUtilTest, ProgramFolders) {
  const std::string exe = GetExeDir();
  ASSERT_FALSE(exe.empty());
  EXPECT_EQ(exe.back(), '/');
  EXPECT_EQ(exe, win::ProgramDir());
  // The startup code is linked into this test program, so the running module is the program.
  EXPECT_EQ(GetModuleDir(), exe);
  EXPECT_EQ(GetModuleFolder(), exe);
  // This name comes from the built test program; renaming that build target breaks the check.
  EXPECT_EQ(GetModuleFileNameOnly(), "startup_tests");
  EXPECT_TRUE(IsDirectory(exe));
  EXPECT_FALSE(IsDirectory(win::ProgramPath()));
  EXPECT_FALSE(IsDirectory(""));
}

// Names between the percent signs are tried from left to right and the first one that gives a
// value replaces the macro in place. The rest of the path is kept as it is, including its "\".
TEST(PathUtilTest, ExpandPathMacroFromEnvironment) {
  setenv("CORVELL_TEST_ROOT", "/srv/data", 1);
  std::string path = "%NOSUCHVAR_X|CORVELL_TEST_ROOT%\\x";
  EXPECT_TRUE(ExpandPathMacro(path));
  EXPECT_EQ(path, "/srv/data\\x");

  // A variable that is set but empty counts as unresolved, and so does the empty name between the
  // two bars. The search moves on to CORVELL_TEST_ROOT in both cases.
  setenv("CORVELL_TEST_EMPTY", "", 1);
  path = "%CORVELL_TEST_EMPTY||CORVELL_TEST_ROOT%";
  EXPECT_TRUE(ExpandPathMacro(path));
  EXPECT_EQ(path, "/srv/data");
  unsetenv("CORVELL_TEST_ROOT");
  unsetenv("CORVELL_TEST_EMPTY");
}

// Shell folder names may contain blanks and can stand in the same list as variable names. ASSERT
// is used because comparing the path makes no sense once the expansion has failed.
TEST(PathUtilTest, ExpandPathMacroShellFolders) {
  // test_support points XDG_CONFIG_HOME and XDG_DATA_HOME into the temporary root.
  std::string path = "%NOSUCHVAR_X|APPDATA%\\x";
  ASSERT_TRUE(ExpandPathMacro(path));
  EXPECT_EQ(path, (startup_test::TempRoot() / "config").string() + "\\x");

  path = "%Local AppData%\\y";
  ASSERT_TRUE(ExpandPathMacro(path));
  EXPECT_EQ(path, (startup_test::TempRoot() / "data").string() + "\\y");

  path = "%Common AppData%\\Tavrin";
  ASSERT_TRUE(ExpandPathMacro(path));
  EXPECT_EQ(path, (startup_test::TempRoot() / "common").string() + "\\Tavrin");

  setenv("XDG_DOCUMENTS_DIR", "/home/u/Docs", 1);
  path = "%Personal%";
  ASSERT_TRUE(ExpandPathMacro(path));
  EXPECT_EQ(path, "/home/u/Docs");
  unsetenv("XDG_DOCUMENTS_DIR");
}

// On failure the path must stay exactly as it was, since it is changed in place and the caller
// still holds it. The macro has to start at the first character and be closed: "x%APPDATA%" and
// "%APPDATA" are left alone although the name itself is known.
TEST(PathUtilTest, ExpandPathMacroLeavesUnresolvedPaths) {
  const char* cases[] = {"%NOSUCHVAR_X|NOSUCHVAR_Y%\\x", "NOSUCH\\x", "%APPDATA", "",
                         "x%APPDATA%", "%%\\x", "%|%"};
  for (const char* c : cases) {
    std::string path = c;
    EXPECT_FALSE(ExpandPathMacro(path)) << c;
    EXPECT_EQ(path, c);
  }
}

// A list entry can also be a registry reference of the form root\key@value, here with the root in
// lower case. A reference to a missing value makes the expansion return false, just like an
// unknown variable.
TEST(PathUtilTest, ExpandPathMacroFromRegistry) {
  ASSERT_TRUE(win::RegWriteString(win::HKEY_CURRENT_USER, "Software\\CorvellTest\\Paths", "Root",
                                  "/srv/from-registry"));
  std::string path = "%NOSUCHVAR_X|hkey_current_user\\Software\\CorvellTest\\Paths@Root%\\a";
  EXPECT_TRUE(ExpandPathMacro(path));
  EXPECT_EQ(path, "/srv/from-registry\\a");

  path = "%HKEY_CURRENT_USER\\Software\\CorvellTest\\Paths@Missing%\\a";
  EXPECT_FALSE(ExpandPathMacro(path));
}

// The root name ends at the first "\" and is compared without case; the value name follows "@" and
// may contain blanks. The "@" is required, but the name after it may be empty, which in the
// registry means the key's default value. The result must be tested before use, as text that
// doesn't fit gives an empty one.
TEST(PathUtilTest, ParseRegistryRef) {
  auto ref = ParseRegistryRef("hkey_local_machine\\Software\\A\\B@Install Dir");
  ASSERT_TRUE(ref);
  EXPECT_EQ(ref->root, win::HKEY_LOCAL_MACHINE);
  EXPECT_EQ(ref->keyPath, "Software\\A\\B");
  EXPECT_EQ(ref->valueName, "Install Dir");

  ref = ParseRegistryRef("HKEY_CURRENT_USER\\Software\\A@");
  ASSERT_TRUE(ref);
  EXPECT_EQ(ref->root, win::HKEY_CURRENT_USER);
  EXPECT_EQ(ref->keyPath, "Software\\A");
  EXPECT_EQ(ref->valueName, "");

  EXPECT_FALSE(ParseRegistryRef("APPDATA"));
  EXPECT_FALSE(ParseRegistryRef("HKEY_NOWHERE\\Software@x"));
  EXPECT_FALSE(ParseRegistryRef("HKEY_CURRENT_USER\\Software\\A"));
  EXPECT_FALSE(ParseRegistryRef("HKCU\\Software@x"));  // only the full root names
  const std::pair<const char*, win::HKEY> roots[] = {
      {"HKEY_CLASSES_ROOT", win::HKEY_CLASSES_ROOT},
      {"HKEY_USERS", win::HKEY_USERS},
      {"HKEY_PERFORMANCE_DATA", win::HKEY_PERFORMANCE_DATA},
      {"HKEY_CURRENT_CONFIG", win::HKEY_CURRENT_CONFIG},
      {"HKEY_DYN_DATA", win::HKEY_DYN_DATA}};
  for (const auto& [name, root] : roots) {
    ref = ParseRegistryRef(std::string(name) + "\\k@v");
    ASSERT_TRUE(ref) << name;
    EXPECT_EQ(ref->root, root) << name;
  }
}

}  // namespace
}  // namespace corvell
