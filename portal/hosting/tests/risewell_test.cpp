// The upgrade notices: the notice program's configuration document, the choice of a
// version's notice section, the pages written for the program, and the start-up step with
// a recording stand-in program.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "hosting/risewell.h"
#include "hosting/risewellconfig.h"
#include "hosting_fixture.h"
#include "win/files.h"

namespace corvell::testing {
namespace {

namespace fs = std::filesystem;

// Checks how upgrade notices are read, chosen, written out and shown. The first tests work on the
// XML configuration and the deadline texts alone, and NoticeSectionTest picks a section from an
// ini file against a fixed day. RisewellTest then drives the start-up step with a shell script in
// the program's place, which records its arguments and keeps a copy of the configuration it found.
// Evidence therefore comes from files in the program folder and from the per-application marks.
// The ReadText and WriteText helpers serve these file exchanges, and a file that cannot be opened
// reads as empty text.
std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Creates the parent folders and replaces earlier content. The stream is a temporary, so it is
// closed and flushed at the end of the statement and the file is complete when the function
// returns.
void WriteText(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
}

// Shared by the parser tests and by the program folder of RisewellTest. The page-button test
// replaces the first width="730" together with the blank after it, so that spelling has to stay in
// the DisplayMain element.
const char* kTemplate =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<UpgradeConfig version=\"1.0\">\n"
    "  <!-- kept -->\n"
    "  <RectDefs>\n"
    "    <RectDef name=\"clickClose\" comment=\"关闭\"><Rect content=\"[700,10,720,30]\"/>"
    "<RectActions><RectAction type=\"click\" action=\"Close\" content=\"\"/></RectActions></RectDef>\n"
    "  </RectDefs>\n"
    "  <PlateDefs/>\n"
    "  <Display name=\"DisplayMain\" width=\"730\" height=\"500\"><Plates/></Display>\n"
    "  <Display name=\"Second\" width=\"100\"><Plates/></Display>\n"
    "</UpgradeConfig>\n";

// Works on one document from parsing to saving and loading again, so that edits made through the
// wrappers are shown to reach the file.
TEST(RisewellConfig, ElementsInDocumentOrderAndSavedIndented) {
  auto config = ParseUpgradeConfig(kTemplate);
  EXPECT_EQ(config->GetVersion(), "1.0");
  auto displays = config->GetDisplay();
  ASSERT_EQ(displays->Count(), 2);
  EXPECT_EQ(displays->Get(0)->GetName(), "DisplayMain");
  EXPECT_EQ(displays->Get(1)->GetName(), "Second");
  EXPECT_EQ(displays->Get(1)->GetBkImage(), "");  // a missing text attribute reads empty
  EXPECT_THROW(displays->Get(2), std::out_of_range);

  auto rectDefs = config->GetRectDefs();
  ASSERT_EQ(rectDefs->Count(), 1);
  EXPECT_EQ(rectDefs->Get(0)->GetRect()->GetContent(), "[700,10,720,30]");
  EXPECT_EQ(rectDefs->Get(0)->GetRectActions()->Get(0)->GetAction(), "Close");
  // Add appends and Insert(0) puts the element in front, so the order becomes first, clickClose,
  // second.
  auto added = rectDefs->Add();
  added->SetName("second");
  rectDefs->Insert(0)->SetName("first");
  ASSERT_EQ(rectDefs->Count(), 3);
  EXPECT_EQ(rectDefs->Get(0)->GetName(), "first");
  EXPECT_EQ(rectDefs->Get(1)->GetName(), "clickClose");
  EXPECT_EQ(rectDefs->Get(2)->GetName(), "second");

  auto plate = config->GetPlateDefs()->Add();
  plate->SetAlphaX(12);
  plate->SetAlphaY(-3);
  EXPECT_EQ(plate->GetAlphaX(), 12);
  EXPECT_EQ(plate->GetAlphaY(), -3);
  // Text that is no number reads as 0 through the integer getter instead of raising.
  plate->SetAttribute("alphaX", "x1");
  EXPECT_EQ(plate->GetAlphaX(), 0);

  const fs::path dir = fs::temp_directory_path() / ("risewellcfg_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string file = (dir / "out.xml").string();
  SaveUpgradeConfig(file, *config);
  const std::string saved = ReadText(file);
  EXPECT_NE(saved.find("<!-- kept -->"), std::string::npos);
  // RectDef lies two levels below the root and each level is indented by two blanks, hence four
  // blanks after the line break.
  EXPECT_NE(saved.find("\n    <RectDef name=\"second\" />"), std::string::npos) << saved;
  auto again = LoadUpgradeConfig(file);
  EXPECT_EQ(again->GetRectDefs()->Count(), 3);
  EXPECT_EQ(again->GetDisplay()->Count(), 2);
  fs::remove_all(dir);
}

// A missing file, badly nested tags, a foreign root element and empty text all raise the same
// exception type, so a caller needs one handler for them.
TEST(RisewellConfig, MissingBrokenOrForeignDocumentsRaise) {
  EXPECT_THROW(LoadUpgradeConfig("/nonexistent/TemplateConfig.xml"), EXMLDocError);
  EXPECT_THROW(ParseUpgradeConfig("<UpgradeConfig><Display></UpgradeConfig>"), EXMLDocError);
  EXPECT_THROW(ParseUpgradeConfig("<Other/>"), EXMLDocError);
  EXPECT_THROW(ParseUpgradeConfig(""), EXMLDocError);
}

// Dashes and slashes both separate the parts, and month and day may have one digit. Dates that do
// not exist, such as month 13 or 30 February, are refused, as is the order day, month, year.
TEST(Risewell, DeadLineTexts) {
  win::TDateTime a = 0, b = 0;
  ASSERT_TRUE(ParseDeadLine("2019-05-31", a));
  ASSERT_TRUE(ParseDeadLine("2019/05/31", b));
  EXPECT_EQ(a, b);
  EXPECT_EQ(a, win::EncodeDate(2019, 5, 31));
  ASSERT_TRUE(ParseDeadLine("2019-5-3", a));
  EXPECT_EQ(a, win::EncodeDate(2019, 5, 3));
  for (const char* bad : {"", "abc", "2019-13-01", "2019/02/30", "31.05.2019"}) EXPECT_FALSE(ParseDeadLine(bad, a)) << bad;
}

class NoticeSectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep the folders of parallel runs and of different tests
    // apart.
    dir_ = fs::temp_directory_path() / ("risewellini_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    ini_ = (dir_ / "UpdatePlateConfig.ini").string();
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
  std::string ini_;
};

TEST_F(NoticeSectionTest, HighestDueSectionOfTheMajorVersion) {
  // A fixed day keeps the deadline cases independent of the clock. For this day 2024-06-09 has
  // passed, while 2024-06-10 still counts.
  const win::TDateTime today = win::EncodeDate(2024, 6, 10);
  struct Case {
    const char* ini;
    const char* version;
    const char* chosen;
  } cases[] = {
      // 3.2.0 lies above the version; 3.1.5 is due; its passed deadline falls back to 3.1.2.
      {"[3.1.2]\nPlate_1=a.png\n[3.1.5]\nDeadLine=2024-12-31\n[3.2.0]\n", "3.1.9", "3.1.5"},
      {"[3.1.2]\nPlate_1=a.png\n[3.1.5]\nDeadLine=2024-06-09\n[3.2.0]\n", "3.1.9", "3.1.2"},
      // The deadline day itself still shows; an unreadable deadline sets no limit.
      {"[3.1.5]\nDeadLine=2024/06/10\n", "3.1.9", "3.1.5"},
      {"[3.1.5]\nDeadLine=soon\n", "3.1.9", "3.1.5"},
      // Another major version never counts.
      {"[9.5]\n", "10.0", ""},
      // Versions compare part by part: 3.1.9 lies below 3.1.10, 3.1.11 above 3.1.9.
      {"[3.1.5]\n[3.1.9]\n", "3.1.10", "3.1.9"},
      {"[3.1.11]\n[3.1.9]\n", "3.1.12", "3.1.11"},
      {"[3.1.5]\nDeadLine=2020-01-01\n", "3.1.9", ""},
      {"", "3.1.9", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.version) + " / " + c.ini);
    // The same ini file is overwritten in each round, so no section of an earlier case is left in
    // it.
    WriteText(ini_, c.ini);
    EXPECT_EQ(SelectNoticeSection(c.version, ini_, today), c.chosen);
  }
}

// The recording stand-in of the notice program: its arguments and a copy of the
// configuration it was given.
const char* kRecorder =
    "#!/bin/sh\n"
    "echo \"$@\" >> args.txt\n"
    "cp RisewellConfig.xml seen.xml\n";

// Builds a program folder at Startup/Risewell with the template and the recorder script, and
// registers application "01" in version 3.1.9. Tests add notices as UpdatePlateConfig.ini files in
// the application folders.
class RisewellTest : public HostingTest {
 protected:
  void SetUp() override {
    // The base set-up has to run first, because the paths below are built from its dir_.
    HostingTest::SetUp();
    notice_ = dir_ / "Startup" / "Risewell";
    fs::create_directories(notice_);
    WriteText(notice_ / "TemplateConfig.xml", kTemplate);
    WriteText(notice_ / "Risewell", kRecorder);
    ::chmod((notice_ / "Risewell").c_str(), 0755);
    AddRecord("01", "3.1.9", true);
  }
  void TearDown() override {
    // The frame tables are global, so the records and their codes are both removed before the base
    // class tears down.
    auto& t = brantle::FrameTables();
    t.gsSubAppInfoList.clear();
    t.gsSubInfoIndexs.clear();
    HostingTest::TearDown();
  }
  // Registers an application and creates its folder. The record list and the code list are filled
  // together so that their positions match. The list owns the record, and the returned pointer
  // stays good until the record is removed.
  brantle::TSubAppInfo* AddRecord(const std::string& code, const std::string& version, bool enabled) {
    auto rec = std::make_unique<brantle::TSubAppInfo>();
    rec->SubAppCode = code;
    rec->Version = version;
    rec->Enabled = enabled;
    rec->RootPath = "Apps\\" + code + "\\";
    rec->UserConfigFile = "UserConfig.ini";
    auto* p = rec.get();
    auto& t = brantle::FrameTables();
    t.gsSubAppInfoList.push_back(std::move(rec));
    t.gsSubInfoIndexs.push_back(code);
    fs::create_directories(dir_ / "Apps" / code);
    return p;
  }
  fs::path AppDir(const std::string& code) const { return dir_ / "Apps" / code; }
  // The default "0" makes an absent mark read as not yet shown, so "0" in a test also covers a
  // mark that was never written.
  std::string Mark(const std::string& code, const std::string& section) const {
    return brantle::GetSubAppCommonUserConfigParam(code, "Risewell", "HasShowed_" + section, "0");
  }
  fs::path notice_;
};

TEST_F(RisewellTest, ShowsTheDueNoticesOnceAndMarksThem) {
  AddRecord("02", "2.0.1", true);
  AddRecord("03", "1.0.0", false);  // not enabled: never asked
  WriteText(AppDir("01") / "one.png", "png");
  // Keys are matched without regard to case. PLATE_1 gives a page, plate_2 is left out because its
  // image does not exist, and Other is no plate key.
  WriteText(AppDir("01") / "UpdatePlateConfig.ini", "[3.1.5]\nPLATE_1=one.png\nplate_2=missing.png\nOther=x\n");
  WriteText(AppDir("02") / "img" / "two.png", "png");
  // The plate number need not start at 1, and the backslash in the value comes out as a forward
  // slash in the written path.
  WriteText(AppDir("02") / "UpdatePlateConfig.ini", "[2.0.1]\nPlate_9=img\\two.png\n");
  WriteText(AppDir("03") / "UpdatePlateConfig.ini", "[1.0.0]\nPlate_1=one.png\n");

  ShowRisewell();
  const std::string args = ReadText(notice_ / "args.txt");
  // The recorder appends a line per run, so this exact text also proves that one run served the
  // notices of both applications.
  EXPECT_EQ(args, "--ConfigFile=RisewellConfig.xml --DisplayName=DisplayMain\n");
  auto seen = LoadUpgradeConfig((notice_ / "seen.xml").string());
  auto plateDefs = seen->GetPlateDefs();
  ASSERT_EQ(plateDefs->Count(), 2);
  EXPECT_EQ(plateDefs->Get(0)->GetName(), "page1");
  // Image paths are relative to the program folder: two steps up from Startup/Risewell lead to the
  // folder that holds Apps.
  EXPECT_EQ(plateDefs->Get(0)->GetContent(), "../../Apps/01/one.png");
  EXPECT_EQ(plateDefs->Get(1)->GetContent(), "../../Apps/02/img/two.png");
  EXPECT_EQ(plateDefs->Get(1)->GetType(), "image");
  EXPECT_EQ(plateDefs->Get(1)->GetDrawArea(), "false");
  EXPECT_EQ(plateDefs->Get(1)->GetAlphaX(), 12);
  auto plates = seen->GetDisplay()->Get(0)->GetPlates();
  // Two image pages and the closing pageEnd make three plates.
  ASSERT_EQ(plates->Count(), 3);
  // On page N currentPageN takes the place of clickGoPageN. The first page has no clickPrevPage,
  // and the last has clickIKnow where the others have clickNextPage.
  EXPECT_EQ(plates->Get(0)->GetRects(), "clickClose,clickNextPage,currentPage1,clickGoPage2,clickGoPage3");
  EXPECT_EQ(plates->Get(1)->GetRects(), "clickClose,clickPrevPage,clickNextPage,clickGoPage1,currentPage2,clickGoPage3");
  EXPECT_EQ(plates->Get(2)->GetName(), "pageEnd");
  EXPECT_EQ(plates->Get(2)->GetRects(), "clickClose,clickPrevPage,clickGoPage1,clickGoPage2,currentPage3,clickIKnow");
  EXPECT_EQ(Mark("01", "3.1.5"), "1");
  EXPECT_EQ(Mark("02", "2.0.1"), "1");
  EXPECT_EQ(Mark("03", "1.0.0"), "0");

  // The next start finds everything shown: the program does not run again.
  fs::remove(notice_ / "args.txt");
  // The record of the first run was deleted above, so a new args.txt could only come from a second
  // run.
  ShowRisewell();
  EXPECT_FALSE(fs::exists(notice_ / "args.txt"));
}

// The expected positions agree with buttons 15 wide at steps of 28, centred in the display. For 25
// pages there are 26 buttons: 25 * 28 + 15 = 715, and (730 - 715) / 2 gives 7. With 26 pages the
// row needs 743, more than 730, and no button is defined. One page in width 100 needs 43, which
// gives 28.
TEST_F(RisewellTest, PageButtonsFitOrNotAndTheWidthDefault) {
  struct Case {
    int pages;
    const char* width;  // nullptr: no width attribute
    bool fits;
    int firstX;
  } cases[] = {{25, "730", true, 7}, {26, "730", false, 0}, {25, nullptr, true, 7}, {1, "100", true, 28}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pages);
    std::string tmpl = kTemplate;
    const std::string from = "width=\"730\" ";
    // Without a width the whole attribute is cut out, and the result has to equal that of width
    // 730.
    tmpl.replace(tmpl.find(from), from.size(), c.width ? "width=\"" + std::string(c.width) + "\" " : "");
    WriteText(notice_ / "TemplateConfig.xml", tmpl);
    // The images named here do not exist, which keeps the plate definitions empty while the plates
    // are still written.
    WriteRisewellConfig(win::NativePath(notice_.string() + "/"), std::vector<std::string>(c.pages, "none.png"));
    // The recorder script is what creates seen.xml, so WriteRisewellConfig also runs the program
    // and the copy is there when it returns.
    auto seen = LoadUpgradeConfig((notice_ / "seen.xml").string());
    auto rectDefs = seen->GetRectDefs();
    // The template's clickClose is joined by two areas per page, one to go there and one for the
    // current page, with pageEnd counted as a page. For 25 pages that makes 1 + 2 * 26 = 53.
    EXPECT_EQ(rectDefs->Count(), 1 + (c.fits ? 2 * (c.pages + 1) : 0));
    if (c.fits) {
      EXPECT_EQ(rectDefs->Get(1)->GetName(), "clickGoPage1");
      EXPECT_EQ(rectDefs->Get(1)->GetComment(), "第1页");
      const std::string x = std::to_string(c.firstX);
      EXPECT_EQ(rectDefs->Get(1)->GetRect()->GetContent(), "[" + x + ",451," + x + "+15,451+15]");
      auto actions = rectDefs->Get(1)->GetRectActions();
      ASSERT_EQ(actions->Count(), 3);
      EXPECT_EQ(actions->Get(0)->GetType(), "click");
      EXPECT_EQ(actions->Get(0)->GetContent(), "page1");
      EXPECT_EQ(actions->Get(2)->GetContent(), "Images\\GoPage_Hover.png");
      EXPECT_EQ(rectDefs->Get(2)->GetComment(), "当前页_1");
      // Index 3 is the go button of page 2, since go and current areas alternate. It lies one step
      // of 28 to the right.
      EXPECT_EQ(rectDefs->Get(3)->GetRect()->GetContent(),
                "[" + std::to_string(c.firstX + 28) + ",451," + std::to_string(c.firstX + 28) + "+15,451+15]");
    }
    auto plates = seen->GetDisplay()->Get(0)->GetPlates();
    ASSERT_EQ(plates->Count(), c.pages + 1);
    const std::string last = plates->Get(c.pages)->GetRects();
    EXPECT_NE(last.find("clickGoPage1,"), std::string::npos);
    // The text ",clickIKnow" is 11 characters long, so this compares the end of the list.
    EXPECT_EQ(last.substr(last.size() - 11), ",clickIKnow");
    EXPECT_EQ(seen->GetPlateDefs()->Count(), 0);  // the images do not exist; pageEnd has none
  }
}

// When a part of the program is gone, neither a configuration nor a mark is written, so the notice
// is still due at a later start.
TEST_F(RisewellTest, NothingWithoutProgramFolderOrTemplate) {
  WriteText(AppDir("01") / "one.png", "png");
  WriteText(AppDir("01") / "UpdatePlateConfig.ini", "[3.1.5]\nPlate_1=one.png\n");
  // The removals add up: first the template goes, then the program as well, and the empty name
  // stands for the whole folder.
  for (const char* gone : {"TemplateConfig.xml", "Risewell", ""}) {
    SCOPED_TRACE(gone);
    if (*gone) fs::remove(notice_ / gone);
    else fs::remove_all(notice_);
    ShowRisewell();
    EXPECT_FALSE(fs::exists(notice_ / "args.txt"));
    EXPECT_FALSE(fs::exists(notice_ / "RisewellConfig.xml"));
    EXPECT_EQ(Mark("01", "3.1.5"), "0");
  }
}

// Without the execute permission the script cannot be started. The configuration is written and
// the mark set all the same, so a failed start is not tried again for this section.
TEST_F(RisewellTest, MarksAreSetEvenWhenTheProgramCannotStart) {
  WriteText(AppDir("01") / "one.png", "png");
  WriteText(AppDir("01") / "UpdatePlateConfig.ini", "[3.1.5]\nPlate_1=one.png\n");
  ::chmod((notice_ / "Risewell").c_str(), 0644);
  ShowRisewell();
  EXPECT_TRUE(fs::exists(notice_ / "RisewellConfig.xml"));
  EXPECT_EQ(Mark("01", "3.1.5"), "1");
}

}  // namespace
}  // namespace corvell::testing
