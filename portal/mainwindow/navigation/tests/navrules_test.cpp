// The navigation decisions: bar visibility, skip rules, grouping, the logo's file, the
// industry list and the learn centre's read mark.
#include "navigation/navrules.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "brantle/funcctrl.h"
#include "brantle/log.h"
#include "brantle/records.h"
#include "menu/menumodel.h"
#include "standinmodels.h"
#include "win/paths.h"

namespace {

namespace fs = std::filesystem;
using brantle::FrameTables;
using namespace corvell;
using namespace corvell::nav;

// A concrete item that can live on a test's stack. AddRef and Release answer 1 without counting,
// so nothing here is freed through a reference count, and QueryInterface refuses every interface
// without writing to the out pointer.
class TItem : public standin::TAction {
 public:
  long QueryInterface(const char*, void**) override { return kInfNoInterface; }
  int AddRef() override { return 1; }
  int Release() override { return 1; }
};

// A temporary installation with the core library's log in it.
class NavTemp : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run side by side apart. Tests of one process share
    // the name, so the directory is emptied before each of them.
    dir_ = fs::temp_directory_path() / ("navrules_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    win::SetInstallDir(dir_.string());
    // Dropped only after the install directory is set, so that a log left from an earlier test is
    // not carried into this one.
    brantle::FreeZevoLog();
    savedVer_ = FrameTables().gsAppVerTypeCode;
  }
  void TearDown() override {
    // The hooks and the function table are process-wide. Left as they are, a throwing hook or a
    // disabled code would reach the next test.
    corvell::SetMenuRightsHooks({});
    FrameTables().gsAppFuncHash.Clear();
    FrameTables().gsAppVerTypeCode = savedVer_;
    // The log goes before the directory that holds its file.
    brantle::FreeZevoLog();
    win::SetInstallDir("");
    // With an error code a failed removal does not throw out of TearDown.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  // Registers a function code under its own name and hands the node to the table. VISIBLE is fixed
  // at true, so the rows below depend on ENABLE alone.
  static void Func(const std::string& code, bool enabled) {
    auto node = std::make_unique<brantle::TFuncNode>();
    node->SetFuncCode(code);
    node->SetENABLE(enabled);
    node->SetVISIBLE(true);
    FrameTables().gsAppFuncHash.Add(code, std::move(node));
  }
  // Reads the current log file whole; a file that cannot be opened gives an empty string.
  static std::string LogText() {
    std::ifstream in(brantle::ZevoLog().CurrentFileName(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string File(const std::string& name, const std::string& text = "x") {
    const fs::path p = dir_ / name;
    fs::create_directories(p.parent_path());
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before a test reads it.
    std::ofstream(p, std::ios::binary) << text;
    return p.string();
  }
  fs::path dir_;
  std::string savedVer_;
};

using CheckVisible = NavTemp;

// needInstall is the callback's answer. In the first row it wins over both the hidden state and
// the disabled D1. In the last row the code is two blanks and the callback would say true, so the
// expected false shows that its answer was not used. The always-visible rows pair a shown item
// with disabled D1 and a hidden one with enabled E1: the item's own state decides in both.
TEST_F(CheckVisible, InstallAlwaysVisibleAndRules) {
  Func("D1", false);
  Func("E1", true);
  struct Case {
    const char* name;
    bool visible, alwaysVisible, needInstall;
    const char* appCode;
    const char* params;
    bool expected;
  } cases[] = {
      {"to be installed although every code is disabled", false, false, true, "Z9", "reffunccodes=D1", true},
      {"installed application, codes disabled", true, false, false, "", "reffunccodes=D1", false},
      {"always visible keeps shown", true, true, false, "", "reffunccodes=D1", true},
      {"always visible keeps hidden", false, true, false, "", "reffunccodes=E1", false},
      {"rules keep the item's own hidden state", false, false, false, "", "reffunccodes=E1", false},
      {"rules pass a shown item", true, false, false, "", "reffunccodes=E1", true},
      {"empty application code is not asked", false, false, true, "  ", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TItem action;
    action.visible = c.visible;
    action.alwaysVisible = c.alwaysVisible;
    action.exec.AppCode = c.appCode;
    action.exec.Params = c.params;
    std::string asked;
    const bool got = CheckMenuVisible(action, [&](std::string_view app) {
      asked = std::string(app);
      return c.needInstall;
    });
    EXPECT_EQ(got, c.expected);
  }
}

// CHK is registered and enabled, so the false result comes from the exception: it must be caught
// inside the check and end in the log, not in the caller.
TEST_F(CheckVisible, RaisingCheckFunctionHidesAndLogs) {
  Func("CHK", true);
  corvell::SetMenuRightsHooks({[](std::string_view, std::string&) -> int { throw std::runtime_error("broken"); }, {}});
  TItem action;
  action.exec.Params = "CheckVisibleByFunccode=CHK";
  EXPECT_FALSE(CheckMenuVisible(action, {}));
  // The log is searched in two pieces, which leaves the text between them free.
  EXPECT_NE(LogText().find("ExecuteFuncEx  Err! funcode :CHK"), std::string::npos) << LogText();
  EXPECT_NE(LogText().find("err:broken"), std::string::npos);
}

// Excluded menus match by whole entry and without regard to case: ",zevo-home," hides ZEVO-HOME,
// "zevo-homex,a" does not. An empty id does not match the empty entries of ",,".
// ZEVO-CHANGECOMPANY is skipped for "10" or for "DWYH". For EVRNS-CLOUDBACKUP either the
// always-visible flag or the fourth context value is enough to add it.
TEST(SkipRules, Table) {
  struct Case {
    const char* id;
    bool alwaysVisible;
    TSkipContext context;
    TSkip expected;
  } cases[] = {
      {"ZEVO-HOME", false, {"50", "", false, false, ",zevo-home,"}, TSkip::kSkipHideModel},
      {"ZEVO-HOME", false, {"50", "", false, false, "zevo-homex,a"}, TSkip::kAdd},
      {"zevo-home", false, {"50", "", false, false, "A,ZEVO-HOME"}, TSkip::kSkipHideModel},
      {"ZEVO-CHANGECOMPANY", false, {"10", "", false, false, ""}, TSkip::kSkip},
      {"ZEVO-CHANGECOMPANY", false, {"50", "DWYH", false, false, ""}, TSkip::kSkip},
      {"zevo-changecompany", false, {"50", "", false, false, ""}, TSkip::kAdd},
      {"ZEVO-TAVRINQELVAR", false, {"50", "", false, true, ""}, TSkip::kSkip},
      {"ZEVO-TAVRINQELVAR", false, {"50", "", true, true, ""}, TSkip::kAdd},
      {"EVRNS-CLOUDBACKUP", false, {"50", "", false, false, ""}, TSkip::kSkipHideModel},
      {"EVRNS-CLOUDBACKUP", true, {"50", "", false, false, ""}, TSkip::kAdd},
      {"EVRNS-CLOUDBACKUP", false, {"50", "", false, true, ""}, TSkip::kAdd},
      {"ZEVO-MAINMENU", false, {"50", "", false, false, ""}, TSkip::kAddHideMenuButton},
      {"", false, {"50", "", false, false, ",,"}, TSkip::kAdd},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.id) + " / " + c.context.excludeMenus);
    EXPECT_EQ(SkipRule(c.id, c.alwaysVisible, c.context), c.expected);
  }
}

// Entries hold the defunccodes key, the reffunccodes key, the visible flag and the known flag; the
// result has one flag per entry, in order. Keys are trimmed, so " A,B " joins "A,B", and as the
// first entry there is unknown the second one shows. In the K group each visible reffunccodes item
// hides those before it, its own kind included, so only the fourth stays. A group with
// reffunccodes alone has no such fallback to a first item.
TEST(Grouping, Table) {
  struct Case {
    const char* name;
    std::vector<TGroupEntry> entries;
    std::vector<bool> expected;
  } cases[] = {
      {"no visible item of a defunccodes group: the first known one shows",
       {{"A,B", "", false, false}, {" A,B ", "", false, true}, {"A,B", "", false, true}},
       {false, true, false}},
      {"a visible item keeps the group as it is",
       {{"A", "", false, true}, {"A", "", true, true}},
       {false, true}},
      {"a visible reffunccodes item hides the group's earlier items",
       {{"K", "", true, true}, {"K", "", true, true}, {"", "K", true, true}, {"", "K", true, true}},
       {false, false, false, true}},
      {"a hidden reffunccodes item hides nothing",
       {{"K", "", true, true}, {"", "K", false, true}},
       {true, false}},
      {"a group of reffunccodes only shows nothing",
       {{"", "R", false, true}, {"", "R", false, true}},
       {false, false}},
      {"items without a key are not grouped",
       {{"", "", false, true}, {"", "", true, true}},
       {false, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ApplyGrouping(c.entries), c.expected);
  }
}

using LogoPath = NavTemp;

TEST_F(LogoPath, Table) {
  // Expected paths are plain concatenations, so the trailing slash belongs to the folder.
  const std::string folder = (dir_ / "app").string() + "/";
  const std::string prog = dir_.string() + "/";
  File("app/logo.png");
  File("app/custom.png");
  File("prog_custom.png");
  File("pt/p1.png");
  File("app/def.png");
  // a.png, b.png and c.png are not created: a list entry is chosen by position, whether or not its
  // file exists. "10", "50" and "100" take the first, second and third entry; with two entries
  // "100" falls back to the first, not to the last. P1 is looked up in the folder given by the
  // fourth context value, while default entries come from the logo folder.
  struct Case {
    const char* name;
    TLogoContext context;
    std::string value;
    std::string expected;
  } cases[] = {
      {"custom logo in the folder", {"custom.png", prog, "", "", "10"}, "logo.png", folder + "custom.png"},
      {"custom logo in the program folder", {"prog_custom.png", prog, "", "", "10"}, "logo.png",
       prog + "prog_custom.png"},
      {"missing custom logo falls to the value", {"none.png", prog, "", "", "10"}, "logo.png", folder + "logo.png"},
      {"the value in the folder", {"", prog, "", "", "10"}, "logo.png", folder + "logo.png"},
      {"product type entry", {"", prog, "P1", prog + "pt/", "10"}, "P1=p1.png;default=def.png", prog + "pt/p1.png"},
      {"default entry without a product type", {"", prog, "", "", "10"}, "P1=p1.png;default=def.png",
       folder + "def.png"},
      {"default entry of another product type", {"", prog, "P2", folder, "10"}, "P1=p1.png;default=def.png",
       folder + "def.png"},
      {"list under 10", {"", prog, "", "", "10"}, "a.png,b.png,c.png", folder + "a.png"},
      {"list under 50", {"", prog, "", "", "50"}, "a.png,b.png,c.png", folder + "b.png"},
      {"list under 100", {"", prog, "", "", "100"}, "a.png,b.png,c.png", folder + "c.png"},
      {"short list under 100", {"", prog, "", "", "100"}, "a.png,b.png", folder + "a.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ResolveLogoPath(folder, c.value, c.context), c.expected);
  }
}

using Industries = NavTemp;

TEST_F(Industries, FixtureFile) {
  const std::string longName(120, 'n');
  // Seven lines give four entries. The line without a bar, the one with an empty name and the
  // blank one are dropped; C loses its surrounding blanks, D is cut from 120 characters to 100,
  // and E is split at its first bar only.
  File("AppComs/Dmzd/hy.txt", "A|农业\r\nno bar line\r\nB|\r\n  C|制造业  \r\n\r\nD|" + longName + "\r\nE|x|y");
  const std::vector<TIndustry> got = LoadIndustryFile(dir_.string() + "/");
  // Stops the test here on a wrong count, since the lines below index up to 3.
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0], (TIndustry{"A", "农业"}));
  EXPECT_EQ(got[1], (TIndustry{"C", "制造业"}));
  EXPECT_EQ(got[2].name, std::string(100, 'n'));
  EXPECT_EQ(got[3], (TIndustry{"E", "x|y"}));
  // 100 characters, not bytes.
  std::string wide;
  // This character takes three bytes in UTF-8, so 100 of them make the 300 bytes expected below. A
  // cut at 100 bytes would end inside the 34th character.
  for (int i = 0; i < 120; ++i) wide += "业";
  const auto cut = ParseIndustries("Z|" + wide);
  ASSERT_EQ(cut.size(), 1u);
  EXPECT_EQ(cut[0].name.size(), 300u);
  // A missing folder gives an empty list, not an exception.
  EXPECT_TRUE(LoadIndustryFile((dir_ / "none").string() + "/").empty());
}

TEST(LearnCentre, ReadToday) {
  // Read once and used on both sides, so that midnight passing between two calls cannot fail the
  // test.
  const std::string today = TodayYmd();
  EXPECT_EQ(today.size(), 8u);
  EXPECT_TRUE(TipsReadToday(today, today));
  EXPECT_FALSE(TipsReadToday("20000101", today));
  EXPECT_FALSE(TipsReadToday("", today));
}

}  // namespace
