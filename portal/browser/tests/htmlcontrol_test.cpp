// The "ie" page control's start-up set-up and version, and the Qt-free rules of the pages.
#include "browser/htmlcontrol.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "brantle/paramstr.h"
#include "browser/browserpagerules.h"
#include "tempdir.h"
#include "win/paths.h"
#include "win/registry.h"

namespace corvell {
namespace {

// Every test runs with its own temporary folder as the user config directory. TearDown clears the
// override while dir_ still exists, because the fixture's members are destroyed only after it.
class HtmlControlTest : public ::testing::Test {
 protected:
  void SetUp() override { win::SetUserConfigDir(dir_.path()); }
  void TearDown() override { win::SetUserConfigDir(""); }
  // Returns no value when the entry is missing. An empty optional never equals a text, so the
  // comparisons below fail for an entry that was not written.
  static std::optional<std::string> Read(std::string_view key, std::string_view name = "Corvell") {
    return win::RegReadString(win::HKEY_LOCAL_MACHINE, key, name);
  }
  // The ASSERT leaves only this helper: a failed write is recorded as a fatal failure, but the
  // calling test runs on.
  static void Write(std::string_view key, std::string_view value, std::string_view name = "Corvell") {
    ASSERT_TRUE(win::RegWriteString(win::HKEY_LOCAL_MACHINE, key, name, value));
  }
  // The second emulation key, which has to carry the same document mode as kBrowserEmulationKey.
  static std::string Wow() { return std::string(kWow64FeatureControlKey) + "\\FEATURE_BROWSER_EMULATION"; }
  platform_test::TempDir dir_;
};

// The mode is the number before the first dot times 1000, for 8, 9 and 10 only: "9.11.9600" gives
// 9000. Blanks around that number are ignored. Version 11 maps to 9000, and everything else falls
// back to 8000, including a version without a dot such as "11" and a missing value.
TEST(HtmlControlRules, DocumentModeOfTheInstalledVersion) {
  struct Case {
    std::optional<std::string> version;
    int mode;
  } cases[] = {{"8.0.7601", 8000},  {"9.11.9600", 9000}, {" 10 .0", 10000}, {"11.0.9600", 9000},
               {"7.0", 8000},       {"0.1", 8000},       {"-3.0", 8000},    {"x.1", 8000},
               {"11", 8000},        {"", 8000},          {std::nullopt, 8000}};
  for (const Case& c : cases) EXPECT_EQ(DocumentModeOfVersion(c.version), c.mode) << c.version.value_or("<none>");
}

TEST_F(HtmlControlTest, SetUpWritesTheDocumentModeToBothEmulationKeys) {
  struct Case {
    const char* version;  // nullptr: no value
    const char* mode;
  } cases[] = {{"9.0.8112", "9000"}, {"11.0.9600", "9000"}, {"7.0.5730", "8000"}, {nullptr, "8000"}};
  for (const Case& c : cases) {
    // Clears what the previous case left. Otherwise the second case, which also ends in 9000,
    // would find all its values in place and write none instead of four.
    win::RegDeleteKey(win::HKEY_LOCAL_MACHINE, "Software");
    if (c.version) Write(kHtmlControlKey, c.version, "Version");
    const THtmlControlSetup r = PrepareHtmlControl("Corvell");
    EXPECT_TRUE(r.broadcast);
    // Two document modes and two switches make the four values.
    EXPECT_EQ(r.valuesWritten, 4);
    EXPECT_EQ(Read(kBrowserEmulationKey), c.mode);
    EXPECT_EQ(Read(Wow()), c.mode);
    EXPECT_EQ(Read(kZoneElevationKey), "1");
    EXPECT_EQ(Read(kNavigationSoundsKey), "1");
  }
}

TEST_F(HtmlControlTest, EqualValuesAreNotWrittenAgainAndNothingIsBroadcast) {
  // This version stands for mode 9000, which is why " 9000" further down counts as equal.
  Write(kHtmlControlKey, "9.11.9600.1", "Version");
  EXPECT_TRUE(PrepareHtmlControl("Corvell").broadcast);
  // A second start finds every value in place.
  const THtmlControlSetup again = PrepareHtmlControl("Corvell");
  EXPECT_EQ(again.valuesWritten, 0);
  EXPECT_FALSE(again.broadcast);
  // Switches the user set to 0 stay; a mode written in another form of the same number too.
  Write(kZoneElevationKey, "0");
  Write(kBrowserEmulationKey, " 9000");
  EXPECT_EQ(PrepareHtmlControl("Corvell").valuesWritten, 0);
  EXPECT_EQ(Read(kZoneElevationKey), "0");
  // A changed version rewrites both modes only; an unreadable mode counts as 0.
  Write(kHtmlControlKey, "10.0", "Version");
  Write(Wow(), "abc");
  const THtmlControlSetup changed = PrepareHtmlControl("Corvell");
  // Version 10.0 asks for 10000. Neither " 9000" nor "abc" equals it, so two values are written,
  // while the switches, one of them "0", are left alone.
  EXPECT_EQ(changed.valuesWritten, 2);
  EXPECT_TRUE(changed.broadcast);
  EXPECT_EQ(Read(kBrowserEmulationKey), "10000");
  EXPECT_EQ(Read(Wow()), "10000");
  // The values are the program's own: another program's name gets its own.
  EXPECT_EQ(PrepareHtmlControl("Other").valuesWritten, 4);
  EXPECT_EQ(Read(kBrowserEmulationKey, "Other"), "10000");
}

// Without an argument the value name comes from the running executable, so the expected name is
// taken from its path here and not written out.
TEST_F(HtmlControlTest, TheRunningProgramsFileNameIsTheValueName) {
  PrepareHtmlControl();
  const std::string self = std::filesystem::path(win::ProgramPath()).filename().string();
  EXPECT_EQ(Read(kNavigationSoundsKey, self), "1");
}

// A missing key and an unreadable value have different fallbacks: 11 without the key, 8 when the
// key is there but gives no number. As in the mode rule, a version without a dot is not read, so
// "10" gives 8.
TEST_F(HtmlControlTest, MajorVersionFromTheVersionVector) {
  // Has to come before the first Write, which creates the key and so ends the no-key case.
  EXPECT_EQ(GetIEMajorVersion(), 11);  // no key
  struct Case {
    const char* ie;
    int major;
  } cases[] = {{"11.0.9600", 11}, {"8.0", 8}, {"9.0000", 9}, {"x", 8}, {"x.0", 8}, {"10", 8}, {"", 8}};
  for (const Case& c : cases) {
    Write(kVersionVectorKey, c.ie, "IE");
    EXPECT_EQ(GetIEMajorVersion(), c.major) << c.ie;
  }
  // The key without an "IE" value: no number.
  ASSERT_TRUE(win::RegDeleteValue(win::HKEY_LOCAL_MACHINE, kVersionVectorKey, "IE"));
  // Another value in the key makes sure that it still exists, so the answer is the 8 of an
  // unreadable version and not the 11 of a missing key.
  Write(kVersionVectorKey, "1", "Other");
  EXPECT_EQ(GetIEMajorVersion(), 8);
}

// Lengths count in GBK bytes, two for a Chinese character and one for an ASCII letter, although
// the texts here are UTF-8. 25 characters are 50 bytes, so 10 of them (20 bytes) stay and "..." is
// added. Exactly 20 bytes pass uncut: "a", nine characters and "b" are 1 + 18 + 1.
TEST(BrowserPageRules, TabCaptionIsCutAtTwentyGbkBytes) {
  const std::string han25 = [] {
    std::string s;
    for (int i = 0; i < 25; ++i) s += "汉";
    return s;
  }();
  struct Case {
    std::string caption, text;
  } cases[] = {
      {han25, "汉汉汉汉汉汉汉汉汉汉..."},
      {"abcdefghijklmnopqrst", "abcdefghijklmnopqrst"},
      {"abcdefghijklmnopqrstu", "abcdefghijklmnopqrst..."},
      // The 20th byte would be the first half of a character: it is left out.
      {"a汉汉汉汉汉汉汉汉汉汉", "a汉汉汉汉汉汉汉汉汉..."},
      {"a汉汉汉汉汉汉汉汉汉b", "a汉汉汉汉汉汉汉汉汉b"},
      {"汉汉汉汉汉汉汉汉汉汉", "汉汉汉汉汉汉汉汉汉汉"},
      {"", ""},
      {"about:blank", "空白页"},
  };
  for (const Case& c : cases) EXPECT_EQ(TabCaptionText(c.caption), c.text) << c.caption;
  // The title wins, then the address. The blank page's address is replaced by its caption on this
  // path too.
  EXPECT_EQ(NewTabText("标题", "https://a.invalid/"), "标题");
  EXPECT_EQ(NewTabText("", "https://a.invalid/"), "https://a.invalid/");
  EXPECT_EQ(NewTabText("", "about:blank"), "空白页");
}

// The script is stored with its line breaks written as backslash and letter, and reading turns
// them into real ones. A missing language means JavaScript, while an unknown one is handed back as
// it stands.
TEST(BrowserPageRules, ScriptAndLanguageOfTheParameters) {
  struct Case {
    std::string params, script, language;
  } cases[] = {
      {brantle::SetParamValue("", "Script", "a();\\nb();"), "a();\nb();", "JavaScript"},
      {brantle::SetParamValue("language=other", "Script", "a();\\r\\nb();"), "a();\r\nb();", "other"},
      {"Script=;language=JScript", "", "JScript"},
      {"", "", "JavaScript"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PageScriptOfParams(c.params), c.script) << c.params;
    EXPECT_EQ(PageScriptLanguageOfParams(c.params), c.language) << c.params;
  }
  // Case does not matter here. An empty name is refused, so the JavaScript default has to be
  // filled in before, as PageScriptLanguageOfParams does.
  EXPECT_TRUE(IsJavaScriptLanguage("JavaScript"));
  EXPECT_TRUE(IsJavaScriptLanguage("javascript"));
  EXPECT_TRUE(IsJavaScriptLanguage("JScript"));
  EXPECT_FALSE(IsJavaScriptLanguage("VBScript"));
  EXPECT_FALSE(IsJavaScriptLanguage(""));
  EXPECT_EQ(LoadingStatusText(42), "正在加载页面[42%]，请稍候......");
}

}  // namespace
}  // namespace corvell
