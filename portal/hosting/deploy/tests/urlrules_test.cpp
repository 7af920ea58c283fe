/*
 * Tests the upgrade URL rules from the bottom up: version comparison, version items and lists,
 * single rule lines, address texts, and finally rule files on disk. The table tests build rules
 * and callers in memory with a fixed date. The file tests write GBK rule files into the fixture's
 * folder and mostly go through GetMatchedURL, which locates, loads and matches in one call. Two of
 * them also drive TURLMap directly, to see its exception and its reload behaviour, which
 * GetMatchedURL does not expose.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "brantle/frame.h"
#include "brantle/log.h"
#include "brantle/records.h"
#include "deploy/urlrules.h"
#include "deploy_fixture.h"
#include "startup/basedll.h"
#include "win/text.h"

namespace corvell {
namespace {

using deploy_test::DeployTest;

// ---------------------------------------------------------------- versions

TEST(ProductVersionTest, NormalisedFormsCompareAsNumbers) {
  // A leading "v" in either case and leading zeros vanish in the normalised form, so "v01.2.003"
  // equals "1.2.3".
  EXPECT_EQ(NormalizeVersion("1.2.3"), NormalizeVersion("V1.2.3"));
  EXPECT_EQ(NormalizeVersion("1.2.3"), NormalizeVersion("v01.2.003"));
  EXPECT_EQ(CompareProductVersions("1.2.3", "v01.2.003"), 0);

  struct Case {
    const char* a;
    const char* b;
    int expected;
  };
  // As plain text "3.1.10" would sort before "3.1.9" and "10.0.0" before "9.99.999", so these rows
  // fail if the parts are not compared as numbers.
  const Case cases[] = {
      {"1.10.0", "1.9.0", 1},     // minor parts of two digits compare as numbers
      {"1.9.0", "1.10.0", -1},
      {"3.1.10", "3.1.9", 1},
      {"10.0.0", "9.99.999", 1},
      {"1.2", "0.0.0", -1},       // two parts: below every valid version
      {"1.2.3.4", "0.0.0", -1},   // four parts
      {"1.1000.0", "0.0.0", -1},  // a part of 1000
      {"0.0.0", "1.2", 1},
      {"1.2", "1.2.3.4", 0},      // two texts without a normalised form are equal
      {"", "x", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(CompareProductVersions(c.a, c.b), c.expected) << c.a << " vs " << c.b;
}

TEST(ProductVersionTest, ItemsAndLists) {
  const TProductVer range("A1=1.0.0_2.0.0");
  EXPECT_EQ(range.Code, "A1");
  EXPECT_EQ(range.Min, "1.0.0");
  EXPECT_EQ(range.Max, "2.0.0");
  // A trailing "_" leaves Max empty, which means no upper limit.
  const TProductVer openTop("A1=1.0.0_");
  EXPECT_EQ(openTop.Min, "1.0.0");
  EXPECT_EQ(openTop.Max, "");
  // Without "=" nothing is parsed, not even the range.
  const TProductVer noCode("1.0.0_2.0.0");
  EXPECT_EQ(noCode.Code, "");

  struct Case {
    const char* rule;
    const char* caller;
    bool fits;
  };
  // Both ends of a range are inclusive. A rule without "_" such as "A=1.9.0" is a minimum only,
  // and "A=_1.9.0" a maximum only. The caller's "1.2" has no normalised form and so ranks below
  // 1.0.0.
  const Case cases[] = {
      {"A=1.0.0_2.0.0", "A=1.5.0", true},   {"A=1.0.0_2.0.0", "A=0.9.9", false},
      {"A=1.0.0_2.0.0", "A=2.0.1", false},  {"A=1.0.0_2.0.0", "A=2.0.0", true},
      {"A=1.0.0_2.0.0", "A=1.0.0", true},   {"A=1.9.0_1.10.0", "A=1.10.0", true},
      {"A=1.9.0", "A=1.10.0", true},        {"A=_1.9.0", "A=1.10.0", false},
      {"A=", "A=0.0.1", true},              {"A=1.0.0_2.0.0", "A=1.2_", false},
      {"A=1.0.0_2.0.0", "A=1.2.0_1.8.0", true},  // a caller range inside the rule's
      {"A=1.0.0_2.0.0", "A=1.2.0_2.5.0", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TProductVer(c.rule).Fits(TProductVer(c.caller)), c.fits) << c.rule << " / " << c.caller;

  const TProductVerLst list("a1=1.0.0;;A1=2.0.0;B2=3.0.0;junk");
  // The empty item between the two semicolons is dropped, but "junk" is kept as an item without a
  // code, which makes four.
  ASSERT_EQ(list.Items().size(), 4u);
  ASSERT_NE(list.Find("A1"), nullptr);
  EXPECT_EQ(list.Find("A1")->Min, "1.0.0");  // the first of the code, case ignored
  EXPECT_EQ(list.Find("C3"), nullptr);
  EXPECT_EQ(list.Find(""), nullptr);  // the item without "=" takes part in nothing
}

// ---------------------------------------------------------------- rules

struct RuleCase {
  const char* name;
  const char* line;
  // The caller's values come in the order area, frame code, GD version, while a rule line has the
  // GD version before the frame code.
  const char* area;
  const char* frame;
  const char* gdVer;
  // An empty text stands for a caller that has no version list at all.
  const char* productVers;
  bool matches;
};

TEST(URLRuleTest, MatchingTable) {
  // An empty area in a rule matches only an empty caller area, whereas an empty GD version or
  // frame code on either side accepts anything. "44|||u" has four fields and therefore no version
  // list, so it cannot match; "44||||u" has an empty list, which demands nothing.
  const RuleCase cases[] = {
      {"full rule", "44|GD|A01|M7=1.0.0_2.0.0|20240101_20241231|http://x/p.exe", "44", "A01", "GD", "M7=1.5.0", true},
      {"area case ignored", "gd44|||M7=|_|u", "GD44", "", "", "M7=1.0.0", true},
      {"other area", "44|||M7=||u", "45", "", "", "M7=1.0.0", false},
      {"empty rule area, caller area", "|||M7=||u", "44", "", "", "M7=1.0.0", false},
      {"empty rule area, empty area", "|||M7=||u", "", "", "", "M7=1.0.0", true},
      {"GD version wildcard on the rule", "44||A01|M7=||u", "44", "A01", "GD", "M7=1.0.0", true},
      {"GD version wildcard on the caller", "44|GD|A01|M7=||u", "44", "A01", "", "M7=1.0.0", true},
      {"other GD version", "44|GD|A01|M7=||u", "44", "A01", "XY", "M7=1.0.0", false},
      {"other frame code", "44||A01|M7=||u", "44", "A02", "", "M7=1.0.0", false},
      {"four fields never match", "44|||u", "44", "", "", "M7=1.0.0", false},
      {"five fields", "44|||M7=1.0.0|u", "44", "", "", "M7=1.0.0", true},
      {"empty version list passes", "44||||u", "44", "", "", "M7=1.0.0", true},
      {"caller without the rule's code", "44|||M7=1.0.0;M8=1.0.0||u", "44", "", "", "M7=1.0.0", false},
      {"caller without versions", "44||||u", "44", "", "", "", false},
      {"version below the range", "44|||M7=1.0.0_2.0.0||u", "44", "", "", "M7=0.9.0", false},
      {"mend: 1.10.0 is above 1.9.0", "44|||M7=1.9.0||u", "44", "", "", "M7=1.10.0", true},
      {"rule item without code skipped", "44|||junk;M7=1.0.0||u", "44", "", "", "M7=1.0.0", true},
      {"blank line", "", "", "", "", "M7=1.0.0", false},
  };
  for (const RuleCase& c : cases) {
    // The caller holds a pointer to this list, so the list has to outlive the Matches call.
    const TProductVerLst callerList(c.productVers);
    // An empty text is passed as a null pointer, the same way TURLMap passes it. The fixed date
    // lies inside the 2024 window of the first row.
    TURLCaller caller{c.area, c.frame, c.gdVer, *c.productVers ? &callerList : nullptr, "20240615"};
    EXPECT_EQ(TURLRule(c.line).Matches(caller), c.matches) << c.name;
  }
}

TEST(URLRuleTest, FieldsAndDateWindows) {
  // With five fields the last one is the address and there is no date window.
  const TURLRule five("44|||M7=1.0.0|dx=a;wt=b");
  EXPECT_EQ(five.FieldCount, 5);
  EXPECT_EQ(five.Address, "dx=a;wt=b");
  EXPECT_EQ(five.DateWindow, "");
  // The line is trimmed before it is split. With seven fields the fifth is still the window and
  // the last is the address, so the sixth is skipped.
  const TURLRule seven("  44||||20240101_|ignored|addr  ");
  EXPECT_EQ(seven.Address, "addr");
  EXPECT_EQ(seven.DateFrom, "20240101");
  EXPECT_EQ(seven.DateTo, "");

  const TProductVerLst list("M7=1.0.0");
  struct Case {
    const char* window;
    const char* today;
    bool matches;
  };
  // Both days of a window belong to it: 20241231 still matches and 20250101 does not. A side left
  // empty is open, so "_" sets no limit.
  const Case cases[] = {
      {"20240101_20241231", "20240615", true}, {"20240101_20241231", "20250101", false},
      {"20240101_20241231", "20231231", false}, {"20240101_20241231", "20241231", true},
      {"20240101_", "29991231", true},          {"20240101_", "20231231", false},
      {"_20241231", "19000101", true},          {"_20241231", "20250101", false},
      {"_", "20240615", true},                  {"", "20240615", true},
  };
  for (const Case& c : cases) {
    TURLCaller caller{"44", "", "", &list, c.today};
    EXPECT_EQ(TURLRule(std::string("44||||") + c.window + "|u").Matches(caller), c.matches)
        << c.window << " on " << c.today;
  }
}

TEST(URLRuleTest, AddressLinks) {
  std::string dx, wt;
  // The escapes are found in any letter case: "x&EQ%1&lim%y" becomes "x=1;y". They let a link
  // contain "=" and ";" although the address is split at ";".
  SplitAddressLinks("dx=http://a/p.exe?x&EQ%1&lim%y;wt=http://b/p.exe?k&eq%2", dx, wt);
  EXPECT_EQ(dx, "http://a/p.exe?x=1;y");
  EXPECT_EQ(wt, "http://b/p.exe?k=2");
  // The first "wt" wins over the later one, and "DX" is ignored because link names are compared
  // with their case.
  SplitAddressLinks("wt=first;dx=d;wt=second;DX=upper", dx, wt);
  EXPECT_EQ(dx, "d");
  EXPECT_EQ(wt, "first");
  SplitAddressLinks("http://host/p.exe?a=1", dx, wt);
  EXPECT_EQ(dx, "");
  EXPECT_EQ(wt, "");
  EXPECT_EQ(UnescapeRuleValue("a&Eq%b&LIM%c"), "a=b;c");
}

// ---------------------------------------------------------------- the file

class URLRuleFileTest : public DeployTest {
 protected:
  void WriteRules(const std::string& bytes, const std::string& where = "UpdateUrlRule.cfg") { Write(where, bytes); }
  // Runs GetMatchedURL with frame code A01 and no GD version; the links are copied out only where
  // the test asks for them.
  std::string Matched(const std::string& area, const std::string& productVers, std::string* dx = nullptr,
                      std::string* wt = nullptr) {
    std::string d, w;
    std::string address = GetMatchedURL(area, "A01", "", productVers, d, w);
    if (dx) *dx = d;
    if (wt) *wt = w;
    return address;
  }
  void AddSubApp(const std::string& code) {
    auto rec = std::make_unique<brantle::TSubAppInfo>();
    rec->SubAppCode = code;
    // The root path has backslashes while the tests write to "Apps/M8/...", so finding a rule file
    // there also depends on the path being converted.
    rec->RootPath = "Apps\\" + code + "\\";
    auto& t = brantle::FrameTables();
    t.gsSubInfoIndexs.push_back(code);
    t.gsSubAppInfoList.push_back(std::move(rec));
  }
};

TEST_F(URLRuleFileTest, FirstMatchingRuleOfTheInstallationFileWins) {
  // Mixes CRLF, a blank line, bare LF and a last line without an ending. The blank line becomes a
  // rule that cannot match.
  WriteRules("44|||M7=2.0.0||dx=http://d/two.exe;wt=http://w/two.exe\r\n"
             "\r\n"
             "44|||M7=1.0.0_1.9.0||dx=http://d/one&eq%.exe;wt=http://w/one.exe\r\n"
             "44|||M7=1.0.0||http://plain/any.exe\n"
             "44|||M7=||http://never/reached.exe");
  std::string dx, wt;
  // 1.5.0 is below the first rule's 2.0.0 and inside 1.0.0_1.9.0. The returned address keeps
  // "&eq%" as written; only the separate links are unescaped.
  EXPECT_EQ(Matched("44", "M7=1.5.0", &dx, &wt), "dx=http://d/one&eq%.exe;wt=http://w/one.exe");
  EXPECT_EQ(dx, "http://d/one=.exe");
  EXPECT_EQ(wt, "http://w/one.exe");
  // 1.10.0 is above 1.9.0, so the ranged rule is passed over and the plain address after it wins,
  // leaving both links empty.
  EXPECT_EQ(Matched("44", "M7=1.10.0", &dx, &wt), "http://plain/any.exe");
  EXPECT_EQ(dx, "");
  EXPECT_EQ(wt, "");
  EXPECT_EQ(Matched("44", "M7=2.1.0"), "dx=http://d/two.exe;wt=http://w/two.exe");
  // No rule has area 45, and in the next check a caller without versions matches nothing, not even
  // "M7=".
  EXPECT_EQ(Matched("45", "M7=2.1.0"), "");
  EXPECT_EQ(Matched("44", ""), "");
}

TEST_F(URLRuleFileTest, MissingFileGivesEmptyResults) {
  std::string dx = "x", wt = "y";
  EXPECT_EQ(Matched("44", "M7=1.0.0", &dx, &wt), "");
  EXPECT_EQ(dx, "");
  EXPECT_EQ(wt, "");
}

TEST_F(URLRuleFileTest, PrioritySubApplicationsComeBeforeTheInstallation) {
  AddSubApp("M7");
  AddSubApp("M8");
  WriteRules("44|||M7=||http://installation/p.exe");
  WriteRules("44|||M7=||http://m8/p.exe", "Apps/M8/UpdateUrlRule.cfg");
  // The leading "|" gives an empty code, which is skipped. M7 has no rule file yet and XX was not
  // added, so the search goes on to M8.
  WriteSysConfig("[SysCofig]\nPriorityRuleRulSubApp=|M7|XX|M8\n");
  EXPECT_EQ(LocateUpdateUrlRuleFile(), (Dir() / "Apps/M8/UpdateUrlRule.cfg").string());
  EXPECT_EQ(Matched("44", "M7=1.0.0"), "http://m8/p.exe");
  // M7 stands before M8 in the setting, so its file takes over as soon as it exists.
  WriteRules("44|||M7=||http://m7/p.exe", "Apps/M7/UpdateUrlRule.cfg");
  EXPECT_EQ(Matched("44", "M7=1.0.0"), "http://m7/p.exe");
  WriteSysConfig("[SysCofig]\nPriorityRuleRulSubApp=\n");
  EXPECT_EQ(Matched("44", "M7=1.0.0"), "http://installation/p.exe");
}

TEST_F(URLRuleFileTest, GbkTextIsConvertedBeforeItIsSplit) {
  // "\x81\x7C" is one GBK character whose second byte is "|".
  const std::optional<std::string> utf8 = win::GbkToUtf8("\x81\x7C");
  ASSERT_TRUE(utf8);
  const std::optional<std::string> name = win::Utf8ToGbk("下载");
  ASSERT_TRUE(name);
  // Splitting the raw bytes would cut the address at the 0x7C inside the last character and return
  // only what follows it.
  WriteRules("44|||M7=||http://host/" + *name + "\x81\x7C.exe");
  EXPECT_EQ(Matched("44", "M7=1.0.0"), "http://host/下载" + *utf8 + ".exe");
}

TEST_F(URLRuleFileTest, TextThatIsNotGbkGivesNoRulesAndALogLine) {
  brantle::SetDebug(true);
  // The first line is a valid rule, but one bad byte makes the conversion of the whole file fail,
  // so no rule is left to match.
  WriteRules("44|||M7=||http://host/p.exe\n\xFF\n");
  std::string dx = "x", wt = "y";
  EXPECT_EQ(Matched("44", "M7=1.0.0", &dx, &wt), "");
  EXPECT_EQ(dx, "");
  EXPECT_EQ(wt, "");
  brantle::FreeZevoLog();
  std::ifstream in(brantle::ZevoLog().CurrentFileName(), std::ios::binary);
  std::stringstream log;
  log << in.rdbuf();
  // The text after "err:" is not compared, because it contains the full path of the rule file.
  EXPECT_NE(log.str().find("GetMatchedURL Err AreaCode:44,Framecode:A01,GDVer:,ProductVers:M7=1.0.0,err:"),
            std::string::npos);
  brantle::SetDebug(false);
  brantle::FreeZevoLog();

  TURLMap map("44", "A01", "", "M7=1.0.0");
  // TURLMap lets the exception out; GetMatchedURL is what turns it into empty results and a log
  // line.
  EXPECT_THROW(map.SetRuleFile((Dir() / "UpdateUrlRule.cfg").string()), std::runtime_error);
  EXPECT_TRUE(map.Rules().empty());
}

TEST_F(URLRuleFileTest, MapLoadsOnlyWhenThePathChanges) {
  WriteRules("44|||M7=||http://first/p.exe");
  const std::string path = (Dir() / "UpdateUrlRule.cfg").string();
  TURLMap map("44", "A01", "", "M7=1.0.0");
  map.SetToday("20240615");
  map.SetRuleFile(path);
  EXPECT_EQ(map.Match(), "http://first/p.exe");
  ASSERT_NE(map.MatchedRule(), nullptr);
  // The file changes but the path does not, so the map keeps the rules it has read and still
  // answers with the first address.
  WriteRules("44|||M7=||http://second/p.exe");
  map.SetRuleFile(path);
  EXPECT_EQ(map.Match(), "http://first/p.exe");
  // A missing file is no error: it clears the old rules and the matched rule. It also changes the
  // remembered path, so the next SetRuleFile reads the original file again.
  map.SetRuleFile((Dir() / "missing.cfg").string());
  EXPECT_TRUE(map.Rules().empty());
  EXPECT_EQ(map.Match(), "");
  EXPECT_EQ(map.MatchedRule(), nullptr);
  map.SetRuleFile(path);
  EXPECT_EQ(map.Match(), "http://second/p.exe");
}

TEST_F(URLRuleFileTest, DateWindowUsesTodaysLocalDate) {
  const std::string today = LocalDateText();
  ASSERT_EQ(today.size(), 8u);
  // The first rule's window ended in 1900. The second starts and ends today, which matches because
  // both ends are inclusive.
  WriteRules("44||||19000101_19001231|http://past/p.exe\n"
             "44||||" + today + "_" + today + "|http://today/p.exe");
  EXPECT_EQ(Matched("44", "M7=1.0.0"), "http://today/p.exe");
}

}  // namespace
}  // namespace corvell
