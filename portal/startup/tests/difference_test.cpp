/*
 * Checks how difference folders adapt an installed sub-application to its area, frame, tax-office
 * type, edition and products. A test lays out folders with SysDifference.xml files, applies them,
 * and then looks at three results: the parameters in the sub-application's bag, the copied files,
 * and the state kept in cookie.ini. That state decides whether a later start has to copy again;
 * parameters are set on every start because they live in memory. The fixture fills process-wide
 * tables and clears them again, so the tests depend on one installation being alive at a time.
 */
#include "startup/difference.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "brantle/config.h"
#include "brantle/frame.h"
#include "brantle/log.h"
#include "brantle/records.h"
#include "startup/difffile.h"
#include "startup/framework.h"
#include "startup/microportalhooks.h"
#include "test_support.h"
#include "win/ini.h"
#include "win/paths.h"
#include "win/text.h"

namespace {
namespace fs = std::filesystem;
using startup_test::ReadFile;
using startup_test::WriteFile;

struct P {
  std::string name, type, value;
};
// Type "0" names a single file and "1" a folder. The target is relative to the sub-application's
// folder or absolute, and empty means that folder itself.
struct F {
  std::string name, type, target;
};

// A null zcode leaves the attribute out, which differs from an empty one. Values go in unescaped,
// so the caller has to escape any markup.
std::string Xml(const char* zcode, const std::vector<P>& params, const std::vector<F>& files = {}) {
  std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DIFF";
  if (zcode) x += std::string(" ZCODE=\"") + zcode + "\"";
  x += ">\n<DIFF-PARAMETERS>\n";
  for (const P& p : params)
    x += "<DIFF-PARAMETER><NAME>" + p.name + "</NAME><TYPE>" + p.type + "</TYPE><VALUE>" + p.value +
         "</VALUE></DIFF-PARAMETER>\n";
  x += "</DIFF-PARAMETERS>\n<DIFF-FILES>\n";
  for (const F& f : files)
    x += "<DIFF-FILE><NAME>" + f.name + "</NAME><TYPE>" + f.type + "</TYPE><TARGETDIR>" + f.target +
         "</TARGETDIR></DIFF-FILE>\n";
  return x + "</DIFF-FILES>\n</DIFF>\n";
}

// An installation with sub-applications whose difference roots are "<code>/AppComs/Difference/".
struct DiffInstall {
  fs::path dir;
  explicit DiffInstall(const std::string& name, const std::vector<std::string>& codes = {"M7"}) {
    dir = startup_test::FreshDir(name);
    win::SetInstallDir(dir.string());
    brantle::SetDebug(true);
    brantle::SetFrameAppCode("A01");
    auto& t = brantle::FrameTables();
    // These two values match lastUserType=1 and lastAppVerType=10 in the saved state. Tests that
    // change them alter which folders are chosen.
    t.gsFrameInnerVer = 1;
    t.gsAppVerTypeCode = "10";
    for (const std::string& code : codes) {
      auto rec = std::make_unique<brantle::TSubAppInfo>();
      rec->SubAppCode = code;
      rec->RootPath = code + "\\";
      rec->Version = "1.0";
      rec->DifferDir = "AppComs\\Difference";
      // The extension is in capitals here while Diff writes SysDifference.xml, so the lookup of
      // the file must ignore case.
      rec->DifferXml = "SysDifference.XML";
      rec->CookieFile = "cookie.ini";
      // The base path is the installation itself, so cookie.ini ends up in the sub-application's
      // own folder, where State reads it.
      rec->TagVO.setStringParameter("BaseAppPath", dir.string() + "/");
      t.gsSubAppInfoList.push_back(std::move(rec));
      t.gsSubInfoIndexs.push_back(code);
      fs::create_directories(dir / code / "AppComs/Difference");
    }
  }
  // Hooks, company values and tables outlive a test, so anything a test may have changed is put
  // back here.
  ~DiffInstall() {
    auto& t = brantle::FrameTables();
    t.gsSubAppInfoList.clear();
    t.gsSubInfoIndexs.clear();
    t.gsFrameInnerVer = 0;
    t.gsAppVerTypeCode = "10";
    t.gsBaseAppProductCode.clear();
    brantle::GetCompanyInfoVO().clear();
    corvell::SetMicroPortalHooks({});
    brantle::SetFrameAppCode("");
    brantle::SetDebug(false);
    brantle::FreeZevoLog();
    win::SetInstallDir("");
  }
  fs::path Root(const std::string& code = "M7") const { return dir / code / "AppComs/Difference"; }
  void Diff(const std::string& folder, const std::string& xml, const std::string& code = "M7") const {
    WriteFile(Root(code) / folder / "SysDifference.xml", xml);
  }
  brantle::TDataVO& Bag(const std::string& code = "M7") const { return brantle::GetpSubAppInfo(code)->ParamVO; }
  std::string Param(const std::string& name, const std::string& code = "M7") const {
    return Bag(code).getStringParameter(name);
  }
  // A missing key or file reads as an empty string, which the tests use to tell that no state was
  // saved.
  std::string State(const std::string& key, const std::string& code = "M7") const {
    return win::GetPrivateProfileString("Difference", key, "", (dir / code / "cookie.ini").string());
  }
  std::string Log() const { return ReadFile(brantle::ZevoLog().CurrentFileName()); }
};

TEST(Difference, AreaFoldersInheritFromTheLeastSpecific) {
  DiffInstall inst("areas");
  for (const char* f : {"45", "440305-x", "4403", "44", "Default"}) fs::create_directories(inst.Root() / f);
  const std::string root = inst.Root().string() + "/";
  auto names = [&](const corvell::TDifferenceImpl& d) {
    std::vector<std::string> out;
    for (const auto& [area, name] : d.ListAreaFolders(root, "4403050000")) out.push_back(area + "=" + name);
    return out;
  };
  {
    corvell::TDifferenceImpl d("4403050000", true);
    // A folder counts when its leading digits start the area code, so 45 is out and 440305-x
    // matches as 440305. Without the setting in Difference.ini, the two-digit folder 44 is left
    // out too.
    EXPECT_EQ(names(d), (std::vector<std::string>{"4403=4403", "440305=440305-x"}));
  }
  WriteFile(inst.dir / "Difference.ini", "[SysCofig]\nNoInheritAreaCodeList=4401\n");
  corvell::TDifferenceImpl d("4403050000", true);
  EXPECT_EQ(names(d), (std::vector<std::string>{"44=44", "4403=4403", "440305=440305-x"}));
  // The length is that of the longest matching folder: 440305-x gives 6 for 4403050000, and 44
  // gives 2 for 4409000000. With no match at all, as for 9900000000, it is 6.
  EXPECT_EQ(d.SignificantAreaLen("M7", "4403050000"), 6);
  EXPECT_EQ(d.SignificantAreaLen("M7", "4409000000"), 2);
  EXPECT_EQ(d.SignificantAreaLen("M7", "9900000000"), 6);

  // Applied in that order: the most specific folder's value stays, its area is recorded.
  inst.Diff("44", Xml("44", {{"Who", "string", "44"}, {"Prov", "string", "yes"}}));
  inst.Diff("4403", Xml("4403", {{"Who", "string", "4403"}}));
  inst.Diff("440305-x", Xml("440305", {{"Who", "string", "440305"}}));
  inst.Diff("45", Xml("45", {{"Who", "string", "45"}}));
  bool applied = false;
  // Folders are applied from 44 to 440305, so a later one overwrites Who, while Prov, set by 44
  // alone, is inherited. The folder 45 would set Who as well but never takes part.
  EXPECT_TRUE(d.ApplyForApp("M7", false, "", 3, applied));
  EXPECT_TRUE(applied);
  EXPECT_EQ(inst.Param("Who"), "440305");
  EXPECT_EQ(inst.Param("Prov"), "yes");
  EXPECT_EQ(inst.State("lastDirZonecode"), "440305");
  EXPECT_EQ(inst.State("lastRevenueCode"), "4403050000");
  EXPECT_EQ(inst.State("lastVersion"), "1.0");
  EXPECT_EQ(inst.State("lastFrameCode"), "A01");
  EXPECT_EQ(inst.State("lastUserType"), "1");
  EXPECT_EQ(inst.State("lastAppVerType"), "10");
}

// The ZCODE in an area folder's file has to equal the folder's area. Here 44 holds a file for
// 4403, so its parameters are refused, while those of the default folder are kept.
TEST(Difference, ZoneCodeMustMatchTheAreaFolder) {
  DiffInstall inst("zcode");
  inst.Diff("44", Xml("4403", {{"InArea", "string", "1"}}));
  inst.Diff("default", Xml(nullptr, {{"InDefault", "string", "1"}}));
  // The two-digit folder 44 takes part only with this setting, so without it the mismatch would go
  // unnoticed.
  WriteFile(inst.dir / "Difference.ini", "[SysCofig]\nNoInheritAreaCodeList=4401\n");
  corvell::TDifferenceImpl d("4403000000", true);
  // Starts as true so that a false afterwards must have been set by the call.
  bool applied = true;
  EXPECT_FALSE(d.ApplyForApp("M7", false, "", 3, applied));
  EXPECT_FALSE(applied);
  EXPECT_EQ(inst.Param("InDefault"), "1");
  EXPECT_EQ(inst.Param("InArea"), "");
  const std::string file = (inst.Root() / "44/SysDifference.xml").string();
  EXPECT_NE(inst.Log().find("差异化配置文件[" + file + "]配置有误：目标位置[ZCODE]！"), std::string::npos);
  EXPECT_EQ(inst.State("lastVersion"), "");  // a failed application leaves the state file

  // A missing ZCODE is refused in an area folder as well, although the default folder needs none.
  // Blanks around the value are trimmed.
  inst.Diff("44", Xml(nullptr, {{"InArea", "string", "1"}}));
  EXPECT_FALSE(d.ApplyForApp("M7", false, "", 3, applied));
  EXPECT_EQ(inst.Param("InArea"), "");
  inst.Diff("44", Xml(" 44 ", {{"InArea", "string", "1"}}));
  EXPECT_TRUE(d.ApplyForApp("M7", false, "", 3, applied));
  EXPECT_EQ(inst.Param("InArea"), "1");

  // The state was saved by the successful call before, yet the broken file is still noticed. An
  // unforced call reads the files again for their parameters.
  inst.Diff("44", "<DIFF><broken");
  EXPECT_FALSE(d.ApplyForApp("M7", false, "", 3, applied));
  EXPECT_NE(inst.Log().find("差异化配置文件[" + file + "]有错误[err:"), std::string::npos);
}

TEST(Difference, ASecondStartSetsParametersAndCopiesNothing) {
  DiffInstall inst("second");
  inst.Diff("default", Xml(nullptr, {{"Mode", "string", "x"}}, {{"a.txt", "0", "Data"}}));
  WriteFile(inst.Root() / "default/a.txt", "first");
  {
    corvell::TDifferenceImpl d("4403000000", true);
    bool applied = false;
    EXPECT_TRUE(d.NeedsApply("M7", ""));
    EXPECT_TRUE(d.ApplyForApp("M7", false, "", 3, applied));
    EXPECT_TRUE(applied);
  }
  const fs::path dest = inst.dir / "M7/Data/a.txt";
  EXPECT_EQ(ReadFile(dest), "first");
  const auto time = fs::last_write_time(dest);
  const std::string state = ReadFile(inst.dir / "M7/cookie.ini");
  // Changing the source makes an unwanted copy visible in the destination's content.
  WriteFile(inst.Root() / "default/a.txt", "second");
  // An empty bag stands for a new process, where parameters from the previous start are gone.
  inst.Bag().clear();

  corvell::TDifferenceImpl d("4403000000", true);
  EXPECT_FALSE(d.NeedsApply("M7", ""));
  bool applied = true;
  EXPECT_TRUE(d.ApplyForApp("M7", false, "", 3, applied));
  // The flag reports a full application with copies and saved state. Parameters set on an ordinary
  // start do not count, as Mode shows.
  EXPECT_FALSE(applied);
  EXPECT_EQ(inst.Param("Mode"), "x");
  EXPECT_EQ(ReadFile(dest), "first");
  EXPECT_EQ(fs::last_write_time(dest), time);
  EXPECT_EQ(ReadFile(inst.dir / "M7/cookie.ini"), state);

  // Forced, the file is copied again.
  EXPECT_TRUE(d.ApplyForApp("M7", true, "", 3, applied));
  EXPECT_TRUE(applied);
  EXPECT_EQ(ReadFile(dest), "second");
}

TEST(Difference, NeedsApplyTable) {
  DiffInstall inst("needs");
  fs::create_directories(inst.Root() / "4403");
  // The state that fits the fixture: version 1.0, frame A01, user type 1 and edition 10. The cases
  // depart from it to show what asks for a new application.
  const std::string good =
      "[Difference]\nlastVersion=1.0\nlastRevenueCode=4403000000\nlastFrameCode=A01\n"
      "lastDirZonecode=4403\nlastUserType=1\nlastAppVerType=10\n";
  struct Case {
    const char* what;
    std::string state, area, params;
    bool expected;
  };
  // With 4403 as the sole area folder, four digits count. 4403009999 and 4403000000 agree in
  // those, so nothing is due, while 4404000000 differs at the fourth digit.
  const std::vector<Case> cases = {
      {"nothing changed", good, "4403000000", "", false},
      {"no state", "", "4403000000", "", true},
      {"version", "[Difference]\nlastVersion=0.9\nlastRevenueCode=4403000000\nlastFrameCode=A01\nlastUserType=1\nlastAppVerType=10\n",
       "4403000000", "", true},
      {"tax-office type", good, "4403000000", "GDSVer=2", true},
      {"frame", "[Difference]\nlastVersion=1.0\nlastRevenueCode=4403000000\nlastFrameCode=A02\nlastUserType=1\nlastAppVerType=10\n",
       "4403000000", "", true},
      {"edition", "[Difference]\nlastVersion=1.0\nlastRevenueCode=4403000000\nlastFrameCode=A01\nlastUserType=1\nlastAppVerType=50\n",
       "4403000000", "", true},
      {"area beyond the significant length", good, "4403009999", "", false},
      {"area within the significant length", good, "4404000000", "", true},
  };
  for (const Case& c : cases) {
    WriteFile(inst.dir / "M7/cookie.ini", c.state);
    corvell::TDifferenceImpl d(c.area, true);
    EXPECT_EQ(d.NeedsApply("M7", c.params), c.expected) << c.what;
  }
}

TEST(Difference, FrameTypeAndEditionFolders) {
  DiffInstall inst("frames");
  brantle::SetFrameAppCode("A03");
  inst.Diff("default", Xml(nullptr, {}));
  inst.Diff("default/A02", Xml(nullptr, {{"Frame", "string", "A02"}}));
  corvell::TDifferenceImpl d("", true);
  const std::string def = inst.Root().string() + "/default/";
  // No folder exists for frame A03 yet, so A02 serves as fallback. Once A03 is there it takes
  // precedence.
  EXPECT_EQ(d.FindFrameDir("M7", def), def + "A02/");
  inst.Diff("default/A03", Xml(nullptr, {{"Frame", "string", "A03"}}));
  EXPECT_EQ(d.FindFrameDir("M7", def), def + "A03/");

  // Tax-office type: "GDSVer" first, then the inner version type or the app's own.
  inst.Diff("default/A03/DS_Differ", Xml(nullptr, {{"Type", "string", "DS"}}));
  inst.Diff("default/A03/GS_Differ", Xml(nullptr, {{"Type", "string", "GS"}}));
  // GDSVer=2 leads to DS_Differ, and type 1 from the frame tables leads to GS_Differ. With the
  // third argument false no type folder is looked for.
  EXPECT_EQ(d.FindTypeDir("M7", def, true, "GDSVer=2"), def + "A03/DS_Differ/");
  EXPECT_EQ(d.FindTypeDir("M7", def, true, ""), def + "A03/GS_Differ/");
  EXPECT_EQ(d.FindTypeDir("M7", def, false, "GDSVer=2"), "");
  // 7 is not an accepted type, so it is ignored and the frame's inner version 1 counts.
  EXPECT_EQ(d.GetTaxOfficeType("M7", "GDSVer=7"), 1);
  // Inner version 3 leaves the type to the sub-application's own ZevoStatic.cfg, here 2. An
  // explicit GDSVer in the parameters still wins over it.
  brantle::FrameTables().gsFrameInnerVer = 3;
  WriteFile(inst.dir / "M7/AppComs/ZevoStatic.cfg", "[StaticInfo]\nInnerVerType=2\n");
  corvell::TDifferenceImpl three("", true);
  EXPECT_EQ(three.GetTaxOfficeType("M7", ""), 2);
  EXPECT_EQ(three.GetTaxOfficeType("M7", "GDSVer=3"), 3);
  // Back to 1, because the edition folders below are laid out under GS_Differ.
  brantle::FrameTables().gsFrameInnerVer = 1;

  // Editions: below the type folder when it exists; other codes use none.
  inst.Diff("default/A03/GS_Differ/Mul", Xml(nullptr, {{"Edition", "string", "Mul"}}));
  inst.Diff("default/A03/GS_Differ/Normal", Xml(nullptr, {{"Edition", "string", "Normal"}}));
  auto& t = brantle::FrameTables();
  // Code 50 selects Mul and 10 selects Normal. 20 and the empty code select no folder, even though
  // edition folders exist.
  for (const auto& [code, expected] : std::vector<std::pair<std::string, std::string>>{
           {"50", def + "A03/GS_Differ/Mul/"}, {"10", def + "A03/GS_Differ/Normal/"}, {"20", ""}, {"", ""}}) {
    t.gsAppVerTypeCode = code;
    EXPECT_EQ(d.FindEditionDir("M7", def, true, true, ""), expected) << code;
  }
  t.gsAppVerTypeCode = "50";
  bool applied = false;
  // One call goes down through the frame, type and edition folders, and each sets its own
  // parameter.
  EXPECT_TRUE(d.ApplyForApp("M7", false, "", 3, applied));
  EXPECT_EQ(inst.Param("Frame"), "A03");
  EXPECT_EQ(inst.Param("Type"), "GS");
  EXPECT_EQ(inst.Param("Edition"), "Mul");

  // A custom frame folder replaces the frame code's and is logged.
  corvell::TMicroPortalHooks hooks;
  // The value is a list of code=folder pairs separated by "|". M7 finds Mine in it and the pair
  // for X1 is not used. Other settings are answered with their default, so nothing else changes.
  hooks.sysConfigParam = [](std::string_view s, std::string_view k, std::string_view def) {
    return s == "Diff" && k == "CustomFrameDir" ? std::string("X1=Other|M7=Mine") : std::string(def);
  };
  corvell::SetMicroPortalHooks(hooks);
  inst.Diff("default/Mine", Xml(nullptr, {{"Frame", "string", "Mine"}}));
  corvell::TDifferenceImpl custom("", true);
  EXPECT_TRUE(custom.ApplyForApp("M7", false, "", 3, applied));
  EXPECT_EQ(inst.Param("Frame"), "Mine");
  EXPECT_NE(inst.Log().find("新差异化目录：" + def + "Mine/|M7"), std::string::npos);
}

TEST(Difference, ProductFolderOfTheInstalledProducts) {
  DiffInstall inst("products", {"M7", "B1", "C2", "00"});
  auto& t = brantle::FrameTables();
  brantle::GetpSubAppInfo("M7")->ProductCode = "PM7";
  brantle::GetpSubAppInfo("B1")->ProductCode = "PB1";
  brantle::GetpSubAppInfo("C2")->ProductCode = "PC2";
  brantle::GetpSubAppInfo("00")->ProductCode = "PBASE";
  t.gsBaseAppProductCode = "PBASE";
  // C2 brings further product codes through this file, which is where ALTC in the lists below
  // comes from.
  WriteFile(inst.dir / "C2/zxtlb.ini", "[system]\ncpxx=ALTC|OTHERC\n");
  const std::string def = inst.Root().string() + "/default/";
  WriteFile(inst.Root() / "default/zxtcplb.ini",
            "[system]\nlong=pm7,pb1,pc2,extra\nmissing=PM7,PC2\nlower=PM7,PB1,altc\nfirst=PM7,PB1,ALTC\nsecond=PB1,PM7,ALTC\n");
  // The winning key lists three products. The line "second" holds the same three in another order
  // and comes later, so the earlier line wins.
  EXPECT_EQ(corvell::TZXTLB("M7", def).BestProductKey(), "first");
  WriteFile(inst.Root() / "default/zxtcplb.ini", "[system]\nnone=PM7\n");
  // A list with nothing but M7's own product gives no key, and neither does a folder without the
  // file.
  EXPECT_EQ(corvell::TZXTLB("M7", def).BestProductKey(), "");
  EXPECT_EQ(corvell::TZXTLB("M7", inst.Root().string() + "/nothing/").BestProductKey(), "");
}

TEST(Difference, ParametersByType) {
  struct Case {
    std::string type, value;
    std::string expected;  // as text
  };
  const std::vector<Case> cases = {
      {"integer", "42", "42"}, {"INTEGER", "x", "0"},   {"boolean", "true", "True"}, {"Boolean", "maybe", "False"},
      {"float", "2.5", "2.5"}, {"float", "abc", "0"},   {"string", " kept ", " kept "}, {"other", "v", "v"},
  };
  // Type names match in any case and an unknown type is stored as a string. Values that cannot be
  // read become 0 or False instead of raising an error, and blanks in strings are kept.
  for (const Case& c : cases) {
    brantle::TDataVO bag;
    corvell::SetDiffParameter(bag, "K", c.type, c.value);
    // The defaults differ from the values expected after a failed conversion, so a parameter that
    // was never stored would be noticed.
    if (win::SameTextAscii(c.type, "integer")) EXPECT_EQ(std::to_string(bag.getIntegerParameter("K", -1)), c.expected);
    else if (win::SameTextAscii(c.type, "boolean")) EXPECT_EQ(bag.getBooleanParameter("K", true) ? "True" : "False", c.expected);
    else if (win::SameTextAscii(c.type, "float")) EXPECT_DOUBLE_EQ(bag.getFloatParameter("K", -1), std::stod(c.expected));
    else EXPECT_EQ(bag.getStringParameter("K"), c.expected);
  }
  const auto doc = corvell::ParseDifferenceXml(
      "<R ZCODE=' 44 '><DIFF-PARAMETERS><DIFF-PARAMETER><NAME> a </NAME><TYPE>t</TYPE>"
      "<VALUE>&amp;lt;x&amp;gt;</VALUE></DIFF-PARAMETER></DIFF-PARAMETERS></R>");
  EXPECT_EQ(doc.zcode, "44");
  ASSERT_EQ(doc.parameters.size(), 1u);
  EXPECT_EQ(doc.parameters[0].name, "a");
  // The value is decoded twice: the XML parser turns &amp;lt;x&amp;gt; into &lt;x&gt;, and a
  // second pass gives <x>.
  EXPECT_EQ(doc.parameters[0].value, "<x>");
  EXPECT_THROW(corvell::ParseDifferenceXml("not xml <"), std::runtime_error);
}

TEST(Difference, FileCopies) {
  DiffInstall inst("copies");
  const fs::path def = inst.Root() / "default";
  WriteFile(def / "ro.txt", "new");
  WriteFile(def / "next.txt", "next");
  WriteFile(def / "Folder/inner/b.txt", "b");
  WriteFile(inst.dir / "M7/ro.txt", "old");
  WriteFile(inst.dir / "M7/Out/inner/b.txt", "old b");
  ::chmod((inst.dir / "M7/ro.txt").c_str(), 0444);
  const std::string absolute = (inst.dir / "Abs").string();
  // The missing file comes first, so the copies after it show that one failure does not stop the
  // rest. The folder entry puts the content of Folder into Out, giving Out/inner/b.txt without a
  // level named Folder.
  inst.Diff("default", Xml(nullptr, {}, {{"missing.txt", "0", ""}, {"ro.txt", "0", ""}, {"next.txt", "0", absolute},
                                         {"Folder", "1", "Out"}}));
  corvell::TDifferenceImpl d("", true);
  bool applied = false;
  EXPECT_FALSE(d.ApplyForApp("M7", true, "", 1, applied));
  // The destination was made read-only above, and it is replaced all the same.
  EXPECT_EQ(ReadFile(inst.dir / "M7/ro.txt"), "new");
  EXPECT_EQ(ReadFile(inst.dir / "Abs/next.txt"), "next");
  EXPECT_EQ(ReadFile(inst.dir / "M7/Out/inner/b.txt"), "b");
  EXPECT_FALSE(fs::exists(inst.dir / "M7/ro.txt.~tmp"));
  const std::string log = inst.Log();
  EXPECT_NE(log.find("找不到差异化文件" + (def / "missing.txt").string()), std::string::npos);
  EXPECT_NE(log.find("处理差异化配置文件[" + (def / "SysDifference.xml").string() + "]发生错误：拷贝文件失败！"),
            std::string::npos);
  EXPECT_NE(log.find("CopyFile: AreaCode:, subApp:M7,diffDir:"), std::string::npos);
  // A single failed copy keeps the state from being saved, so the next start finds the application
  // still due and tries again.
  EXPECT_EQ(inst.State("lastVersion"), "");
}

TEST(Difference, ReDifferAndApplyAreaDifference) {
  DiffInstall inst("redo", {"M7", "A1", "B2"});
  auto& company = brantle::GetCompanyInfoVO();
  struct Case {
    std::string swggdm, zone, xzqhdm, params, expected;
  };
  // The sources in order are RevenueCode from the parameters, GDS_SWGGDM, ZONECODE, XZQHDM and
  // last areaCode from the static configuration. An 11-character code loses its first character:
  // 14403000000 becomes 4403000000.
  const std::vector<Case> cases = {
      {"14403000000", "15500000000", "6600000000", "", "4403000000"},
      {"", "15500000000", "6600000000", "", "5500000000"},
      {"", "", "6600000000", "", "6600000000"},
      {"", "", "", "", "7700000000"},
      {"14403000000", "", "", "RevenueCode=8800000000", "8800000000"},
  };
  WriteFile(inst.dir / "AppComs/Main/ZevoStatic.cfg", "[StaticInfo]\nareaCode=7700000000\n");
  for (const Case& c : cases) {
    // Old state is removed so that the code read afterwards was written by this case.
    for (const char* code : {"M7", "A1", "B2"}) fs::remove(inst.dir / code / "cookie.ini");
    company.setStringParameter("GDS_SWGGDM", c.swggdm);
    company.setStringParameter("ZONECODE", c.zone);
    company.setStringParameter("XZQHDM", c.xzqhdm);
    EXPECT_TRUE(corvell::GetAppFrameWork().ReDiffer(c.params));
    EXPECT_EQ(inst.State("lastRevenueCode", "A1"), c.expected) << c.expected;
  }
  for (const char* code : {"M7", "A1", "B2"}) fs::remove(inst.dir / code / "cookie.ini");
  // With IndivSubApp just the listed codes are handled, so B2 gets no state.
  EXPECT_TRUE(corvell::GetAppFrameWork().ReDiffer("DiffType=IndivSubApp;SubAppCodes=M7,A1;"));
  EXPECT_NE(inst.State("lastVersion", "M7"), "");
  EXPECT_NE(inst.State("lastVersion", "A1"), "");
  EXPECT_EQ(inst.State("lastVersion", "B2"), "");

  // Start-up: each app's last revenue code; an 11-character one loses its first character.
  WriteFile(inst.dir / "M7/cookie.ini", "[Difference]\nlastRevenueCode=14401000000\n");
  WriteFile(inst.dir / "A1/cookie.ini", "[Difference]\nlastRevenueCode=4402000000\n");
  fs::remove(inst.dir / "B2/cookie.ini");
  // B2 has no saved code and falls back to areaCode. The company values of the last case above are
  // still set, but start-up does not use them.
  EXPECT_TRUE(corvell::GetAppFrameWork().ApplyAreaDifference());
  EXPECT_EQ(inst.State("lastRevenueCode", "M7"), "4401000000");
  EXPECT_EQ(inst.State("lastRevenueCode", "A1"), "4402000000");
  EXPECT_EQ(inst.State("lastRevenueCode", "B2"), "7700000000");
}

}  // namespace
