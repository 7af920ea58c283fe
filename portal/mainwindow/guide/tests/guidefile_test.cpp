// Guide files and their history: loading, value readers with their defaults, the history.
#include "guide/guidefile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "brantle/frame.h"
#include "tempdir.h"
#include "win/ini.h"
#include "win/paths.h"
#include "win/text.h"

namespace corvell {
namespace {

using platform_test::TempDir;

// Makes the parent folders first, which std::ofstream does not do, and writes in binary so that
// GBK bytes and "\r\n" reach the disk unchanged.
void WriteFile(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// A guide file with two forms and the given steps.
std::string GuideXml(const std::string& steps, const std::string& forms = {}) {
  // Without forms of its own a test gets f1, with a look and one button, and f2, which adds
  // nothing and so shows purely what is inherited.
  const std::string f = forms.empty() ? R"(<Form ID="f1"><MessageBox Width="300" Margins="1,1,1,1"/>
      <Buttons FontName="Sans" FontSize="9"><Button Action="ACNext" Caption="下一步" x="5" y="6"/></Buttons></Form>
    <Form ID="f2" Inherited="f1"/>)"
                                      : forms;
  // The XML comment ahead of Forms is there on purpose: the loader has to step over nodes that are
  // not elements.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Guide ID=\"G1\"><!-- looks --><Forms>" + f +
         "</Forms><GuideSteps>" + steps + "</GuideSteps></Guide>";
}

class GuideFileTest : public ::testing::Test {
 protected:
  // The install folder and the debug switch are global and are put back in TearDown. The guides
  // folder is created up front because LoadGuide refuses a folder that does not exist.
  void SetUp() override {
    win::SetInstallDir(program.path());
    for (const char* pic : {"maskBackground.png", "HighLight.png", "Pointer.png", "MessageBox.png", "button.png"})
      WriteFile(program / (std::string("Guide/Image/") + pic), "png");
    std::filesystem::create_directories(folder());
    brantle::SetDebug(true);
    guide.SetLogSink([this](const std::string& t) { log.push_back(t); });
  }
  void TearDown() override {
    brantle::SetDebug(false);
    win::SetInstallDir("");
  }
  // Ends in a slash, so file names can be appended directly.
  std::string folder() const { return program / "guides/"; }
  std::string Write(const std::string& name, const std::string& text) {
    WriteFile(folder() + name, text);
    return folder() + name;
  }
  // Matches a complete log line, not a part of one.
  bool Logged(const std::string& text) const { return std::find(log.begin(), log.end(), text) != log.end(); }
  std::vector<std::string> StepIDs() {
    std::vector<std::string> ids;
    for (const auto& s : guide.Steps()) ids.push_back(s.ID);
    return ids;
  }

  TempDir program;
  // Declared after program because members are initialised in order and this one needs the
  // temporary folder's path.
  TGuideFile guide{program.path()};
  std::vector<std::string> log;
};

// Numbers may have blanks around them and a sign, and "$" starts a hexadecimal one; "0x" is not
// accepted. "$FFFFFFFF" fills 32 bits and reads as -1, while the decimal 99999999999 does not fit
// and fails.
TEST(GuideValues, IntegersColoursAndPaths) {
  struct Case {
    const char* text;
    bool ok;
    int value;
  } cases[] = {{"12", true, 12},      {" -7 ", true, -7},      {"$1F", true, 31},     {"$FFFFFFFF", true, -1},
               {"", false, 0},        {"12a", false, 0},       {"$", false, 0},       {"99999999999", false, 0},
               {"0x10", false, 0},    {"+3", true, 3}};
  for (const auto& c : cases) {
    int v = 0;
    EXPECT_EQ(guidexml::ParseInt(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
  EXPECT_EQ(guidexml::ColorToArgb(0x0000FF), 0xFFFF0000u);
  // Red is the low byte of the source colour, so 0x123456 has red 56, green 34 and blue 12 and
  // becomes 0xFF563412 with full alpha.
  EXPECT_EQ(guidexml::ColorToArgb(0x123456), 0xFF563412u);
  // The last extension alone is replaced, so "Setup.old.xml" keeps its ".old". In the next check
  // the dot belongs to the folder, and the ending is simply added.
  EXPECT_EQ(GuideHistoryPath("/a/Setup.old.xml"), "/a/Setup.old.His");
  EXPECT_EQ(GuideHistoryPath("/a.b/Setup"), "/a.b/Setup.His");
  EXPECT_TRUE(IsGuideAbsolutePath("/x/y.xml"));
  // A drive letter counts as absolute on every platform, since guide files may carry such paths.
  EXPECT_TRUE(IsGuideAbsolutePath("D:\\x\\y.xml"));
  EXPECT_FALSE(IsGuideAbsolutePath("sub/y.xml"));
}

TEST_F(GuideFileTest, LoadFailuresLeaveNothing) {
  struct Case {
    const char* name;
    std::string text;  // "" = no file
    std::string message;
    // True when the text must be the last message; false when it is looked for in the log.
    bool recorded;
  } cases[] = {
      {"noroot.xml", "<?xml version=\"1.0\"?>\n<!-- nothing -->", "未找到ＸＭＬ根结点！", false},
      {"noid.xml", "<Guide ID=\" \"><Forms/></Guide>", "Guide中ID未定义", true},
      {"noforms.xml", "<Guide ID=\"G\"><GuideSteps/></Guide>", "Guide中未找到Forms定义", true},
      {"missing.xml", "", "文件" + folder() + "missing.xml 不存在！", true},
      {"broken.xml", "<Guide ID=\"G\"><Forms>", "", true},
  };
  // Loaded before each case, so the empty lists afterwards prove that a failed load clears what
  // was there and does not merely add nothing.
  const std::string good = Write("good.xml", GuideXml(R"(<Step ID="s1" FormID="f1"/>)"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(guide.LoadGuide(folder(), good));
    ASSERT_FALSE(guide.Steps().empty());
    if (!c.text.empty()) Write(c.name, c.text);
    // Drops the lines of the good load, so a match can come only from the failing one.
    log.clear();
    EXPECT_FALSE(guide.LoadGuide(folder(), c.name));
    EXPECT_TRUE(guide.Forms().empty());
    EXPECT_TRUE(guide.Steps().empty());
    if (c.message.empty()) {
      // rfind with position 0 tests for a prefix. The rest of the text is the parser's own wording
      // and is left open.
      EXPECT_EQ(guide.LastMsg().rfind("解析文件错误:", 0), 0u) << guide.LastMsg();
    } else if (c.recorded) {
      EXPECT_EQ(guide.LastMsg(), c.message);
    } else {
      EXPECT_TRUE(Logged(c.message));
    }
  }
  // A folder that does not exist.
  ASSERT_TRUE(guide.LoadGuide(folder(), good));
  EXPECT_FALSE(guide.LoadGuide(program / "nowhere", "good.xml"));
  EXPECT_EQ(guide.LastMsg(), "传入的路径不正确：" + program / "nowhere");
  EXPECT_TRUE(guide.Forms().empty());
  EXPECT_TRUE(guide.Steps().empty());
}

TEST_F(GuideFileTest, FormsStepsAndDefaults) {
  // Mixes the odd spellings a guide file may hold: names in other letter cases, blanks around a
  // path, an unknown ExecuteTime, a light area without numbers. The step with an empty ID and the
  // element that is not a Step must both be passed over.
  const std::string path = Write("g.xml", GuideXml(R"(
    <!-- first --><Step ID="s1" FormID="f1" ShowFlag="0" FindPath=" Frm,Btn " VerAlign="vatop" HorAlign="HARIGHT"
        ExecuteTime="EWhenNext" ExecuteType="etclick" FuncCode="F1" RunParams="a=1" LightArea="1,2,30,40">
      <Content Title="第一\n步" URL="http://127.0.0.1/x">行一\n行二
行三</Content></Step>
    <Step ID="s2" FormID="f2" ExecuteTime="Later" LightArea="a,b,c,d"><MessageBox Margins="3,4"><Title FontColor="$0000FF" FontName="NoSuchFace" FontSize="$10"/></MessageBox></Step>
    <Step ID="" FormID="f1"/><Other ID="s9" FormID="f1"/>)"));
  // Set before the load, because fonts are checked while the file is read. It makes NoSuchFace
  // count as not installed.
  guide.SetFontInstalledTest([](const std::string& f) { return f != "NoSuchFace"; });
  // The blanks around both arguments are trimmed before the path is put together.
  ASSERT_TRUE(guide.LoadGuide(" " + folder() + " ", " g.xml ")) << guide.LastMsg();
  EXPECT_EQ(guide.ID(), "G1");
  EXPECT_EQ(guide.FilePath(), path);
  EXPECT_EQ(guide.HistoryPath(), folder() + "g.His");
  ASSERT_EQ(guide.Forms().size(), 2u);
  const TFaceConfig& f1 = guide.Forms()[0];
  EXPECT_EQ(f1.Look.MessageStyle.Width, 300);
  ASSERT_EQ(f1.Buttons.size(), 1u);
  const TButtonState& b = f1.Buttons[0];
  EXPECT_EQ(b.Action, "ACNext");
  EXPECT_EQ(b.Caption, "下一步");
  EXPECT_EQ(b.Style.X, 5);
  EXPECT_EQ(b.Style.Y, 6);
  // Face and size come from the Buttons element, not from the button itself, and the colour falls
  // back to opaque black.
  EXPECT_EQ(b.Style.Font, (TNavFont{"Sans", 9, 0xFF000000u}));
  EXPECT_EQ(b.Enabled, 1);
  EXPECT_EQ(b.Visible, 1);
  // The reader leaves an unnamed picture empty; the default button picture is not filled in at
  // this stage.
  EXPECT_TRUE(b.Image.empty());
  // The inheriting form copies the look of the one before it, buttons not.
  EXPECT_EQ(guide.Forms()[1].Look, f1.Look);
  EXPECT_TRUE(guide.Forms()[1].Buttons.empty());

  ASSERT_EQ(StepIDs(), (std::vector<std::string>{"s1", "s2"}));
  const TStepsCfg& s1 = guide.Steps()[0];
  EXPECT_EQ(s1.FindPath, "Frm,Btn");
  // The file text is a raw string, so it holds a backslash and an "n", which the reader turns into
  // "\r\n". The real line break in the content below stays a plain "\n".
  EXPECT_EQ(s1.Title, "第一\r\n步");
  EXPECT_EQ(s1.Content, "行一\r\n行二\n行三");
  EXPECT_EQ(s1.URL, "http://127.0.0.1/x");
  EXPECT_EQ(s1.ExecuteTime, kExecWhenNext);
  EXPECT_EQ(s1.ExecuteType, 1);
  EXPECT_EQ(s1.FuncCode, "F1");
  EXPECT_EQ(s1.RunParams, "a=1");
  const TParamsCfg& hl = s1.Look.HighLightStyle;
  EXPECT_EQ((TGuideRect{hl.X, hl.Y, hl.Width, hl.Height}), (TGuideRect{1, 2, 30, 40}));
  // "vatop" and "HARIGHT" are matched without regard to case and give 0 and 2. A step that names
  // no alignment has 1, as s2 shows.
  EXPECT_EQ(hl.VerAlign, 0);
  EXPECT_EQ(hl.HorAlign, 2);
  EXPECT_EQ(hl.KeyColor, 0xFFFFFF);
  EXPECT_EQ(hl.Visible, 0);
  EXPECT_EQ(hl.Font, DefaultNavFont());

  const TStepsCfg& s2 = guide.Steps()[1];
  EXPECT_EQ(s2.ExecuteTime, kExecNone);  // an unknown name leaves the field
  const TParamsCfg& hl2 = s2.Look.HighLightStyle;
  // Parts of the light area that are not numbers give 0 and do not fail the load.
  EXPECT_EQ((TGuideRect{hl2.X, hl2.Y, hl2.Width, hl2.Height}), (TGuideRect{0, 0, 0, 0}));
  EXPECT_EQ(hl2.VerAlign, 1);
  // A step starts from its form's look and overrides only what it names. f2 has 1,1,1,1 from f1,
  // and "3,4" replaces the first two.
  EXPECT_EQ(s2.Look.MessageStyle.Margins, (TGuideEdges{3, 4, 1, 1}));
  // The face that is not installed is replaced by the default one, while the size "$10" = 16 and
  // the red colour are still taken.
  EXPECT_EQ(s2.Look.TitleStyle.Font, (TNavFont{"宋体", 16, 0xFFFF0000u}));

  // The default look of a guide object.
  const TContentCfg& d = guide.DefaultContent();
  EXPECT_EQ(d.MaskImage, program / "Guide/Image/maskBackground.png");
  EXPECT_EQ(d.HighLightImage, program / "Guide/Image/HighLight.png");
  EXPECT_EQ(d.PointerImage, program / "Guide/Image/Pointer.png");
  EXPECT_EQ(d.MsgBoxImage, program / "Guide/Image/MessageBox.png");
  EXPECT_EQ(d.MaskStyle.AlphaBlend, 100);
  EXPECT_EQ(d.MessageStyle.Font, DefaultNavFont());
  // The pointer has a plain empty font, unlike the message, which gets the default one.
  EXPECT_EQ(d.PointerStyle.Font, TNavFont{});
  EXPECT_EQ(d.ScrollBarStyle, TParamsCfg{});
}

// A relative picture is found under the guide's folder, as own.png is, or under the program
// folder, as shared.png is. Backslashes in the name are accepted.
TEST_F(GuideFileTest, PicturesAndLayers) {
  WriteFile(folder() + "img/own.png", "png");
  WriteFile(program / "Guide/Image/shared.png", "png");
  Write("g.xml", GuideXml(R"(<Step ID="s1" FormID="f1"><HighLight Image="img/own.png" Visible="TRUE" AlphaBlend="$1FF"
      ExtendRect="-1,-2,3,4"/><MaskLayer Image="nothing.png" AlphaBlend="7"/></Step>
    <Step ID="s2" FormID="f1"><MaskLayer Image="Guide\Image\shared.png" AlphaBlend="300"/><HighLight Visible="no"/>
      <Pointer Image="missing.png" Margins="1"/></Step>)"));
  ASSERT_TRUE(guide.LoadGuide(folder(), "g.xml")) << guide.LastMsg();
  ASSERT_EQ(guide.Steps().size(), 2u);
  const TContentCfg& a = guide.Steps()[0].Look;
  EXPECT_EQ(a.HighLightImage, folder() + "img/own.png");
  EXPECT_EQ(a.HighLightStyle.Visible, 1);
  // Alpha keeps the low byte, so "$1FF" gives 0xFF. In the same way 300 gives 300 - 256 = 44
  // further down.
  EXPECT_EQ(a.HighLightStyle.AlphaBlend, 0xFF);
  EXPECT_EQ(a.HighLightStyle.ExtendRect, (TGuideEdges{-1, -2, 3, 4}));
  // A mask picture that is not found leaves the picture and the alpha.
  EXPECT_EQ(a.MaskImage, program / "Guide/Image/maskBackground.png");
  EXPECT_EQ(a.MaskStyle.AlphaBlend, 100);
  const TContentCfg& b = guide.Steps()[1].Look;
  EXPECT_EQ(b.MaskImage, program / "Guide/Image/shared.png");
  EXPECT_EQ(b.MaskStyle.AlphaBlend, 300 & 0xFF);
  EXPECT_EQ(b.HighLightStyle.Visible, 0);
  EXPECT_EQ(b.PointerImage, program / "Guide/Image/Pointer.png");
  // The pointer's picture is not found either, but its margins are still read, with the parts not
  // given staying 0. For a mask layer the alpha is skipped along with the picture.
  EXPECT_EQ(b.PointerStyle.Margins, (TGuideEdges{1, 0, 0, 0}));
}

TEST_F(GuideFileTest, FileNamesAndEncodings) {
  // Relative under the folder, absolute as it stands, a GBK file converted.
  Write("sub/rel.xml", GuideXml(R"(<Step ID="s1" FormID="f1"/>)"));
  ASSERT_TRUE(guide.LoadGuide(folder(), "sub/rel.xml")) << guide.LastMsg();
  EXPECT_EQ(guide.FilePath(), folder() + "sub/rel.xml");
  WriteFile(program / "elsewhere/abs.xml", GuideXml(R"(<Step ID="s1" FormID="f1"/>)"));
  ASSERT_TRUE(guide.LoadGuide(folder(), program / "elsewhere/abs.xml")) << guide.LastMsg();
  EXPECT_EQ(guide.FilePath(), program / "elsewhere/abs.xml");
  std::string text = GuideXml(R"(<Step ID="s1" FormID="f1"><Content Title="标题"/></Step>)");
  // The first "UTF-8" in the text is the one in the XML declaration. The declaration has to agree
  // with the bytes, which are converted to GBK on the next line.
  text.replace(text.find("UTF-8"), 5, "GBK");
  Write("gbk.xml", *win::Utf8ToGbk(text));
  ASSERT_TRUE(guide.LoadGuide(folder(), "gbk.xml")) << guide.LastMsg();
  EXPECT_EQ(guide.Steps()[0].Title, "标题");
  // An empty folder means the program folder.
  WriteFile(program / "top.xml", GuideXml(R"(<Step ID="s1" FormID="f1"/>)"));
  ASSERT_TRUE(guide.LoadGuide("", "top.xml")) << guide.LastMsg();
  EXPECT_EQ(guide.FilePath(), program / "top.xml");
}

TEST_F(GuideFileTest, InheritedAndFormFaults) {
  // Form a names b, which comes later in the file. Inheritance looks back only, so the load
  // succeeds with a message, and a keeps its own width 7 with height 0 instead of b's 9.
  Write("inh.xml", GuideXml(R"(<Step ID="s1" FormID="a"/>)",
                            R"(<Form ID="a" Inherited="b"><MessageBox Width="7"/></Form><Form ID="b"><MessageBox Height="9"/></Form>)"));
  ASSERT_TRUE(guide.LoadGuide(folder(), "inh.xml"));
  EXPECT_EQ(guide.LastMsg(), "Guide中未找到Inherited定义的被继承窗口！");
  EXPECT_EQ(guide.Forms()[0].Look.MessageStyle.Width, 7);
  EXPECT_EQ(guide.Forms()[0].Look.MessageStyle.Height, 0);

  // s3 refers to form zz, which does not exist. Through LoadGuide this fails the whole load.
  Write("bad.xml", GuideXml(R"(<Step ID="s1" FormID="f1"/><Step ID="s2" FormID="f2"/><Step ID="s3" FormID="zz"/>
      <Step ID="s4" FormID="f1"/>)"));
  EXPECT_FALSE(guide.LoadGuide(folder(), "bad.xml"));
  EXPECT_TRUE(guide.Steps().empty());  // a failed load keeps nothing

  Write("steps.xml", R"(<X><GuideSteps><Step ID="s1" FormID="f1"/><Step ID="s2" FormID="f2"/><Step ID="s3" FormID="zz"/>
      <Step ID="s4" FormID="f1"/></GuideSteps></X>)");
  Write("forms.xml", GuideXml(""));
  ASSERT_TRUE(guide.LoadGuide(folder(), "forms.xml"));
  int count = -1;
  // Called directly, the steps loader stops at the faulty step but keeps what it has read: s3 is
  // already in the list and counted, and s4 is not reached.
  EXPECT_FALSE(guide.LoadStepsFile("", folder() + "steps.xml", count));
  EXPECT_EQ(guide.LastMsg(), "当前向导步骤：ID=s3 未找到对应的FormID");
  EXPECT_EQ(StepIDs(), (std::vector<std::string>{"s1", "s2", "s3"}));
  EXPECT_EQ(count, 3);

  log.clear();
  // A steps file that is not there is reported in the log, which is why the log and not the last
  // message is checked.
  EXPECT_FALSE(guide.LoadStepsFile("", folder() + "none.xml", count));
  EXPECT_TRUE(Logged("传入的Steps文件" + folder() + "none.xml 不存在！"));
  EXPECT_FALSE(guide.LoadStepsXml("<X/>", count));
  EXPECT_EQ(guide.LastMsg(), "Guide中未找到GuideSteps定义");

  TGuideFile fresh{program.path()};
  std::vector<std::string> freshLog;
  fresh.SetLogSink([&](const std::string& t) { freshLog.push_back(t); });
  // Steps are checked against the forms, so an object that has loaded no forms turns them down
  // before reading one.
  EXPECT_FALSE(fresh.LoadStepsXml(R"(<X><GuideSteps><Step ID="s1" FormID="f1"/></GuideSteps></X>)", count));
  EXPECT_EQ(freshLog, (std::vector<std::string>{"请先执行parseConfig加载必要的界面配置！"}));
  EXPECT_TRUE(fresh.Steps().empty());
}

// s2 has ShowFlag 1 and is shown whatever the history says. It does not count as something new, so
// it cannot keep a guide alive by itself.
TEST_F(GuideFileTest, HistoryDecidesWhatIsShown) {
  const std::string steps = R"(<Step ID="s1" FormID="f1"/><Step ID="s2" FormID="f1" ShowFlag="1"/><Step ID="s3" FormID="f1"/>)";
  Write("Setup.old.xml", GuideXml(steps));
  ASSERT_TRUE(guide.LoadGuide(folder(), "Setup.old.xml"));
  const std::string his = folder() + "Setup.old.His";
  EXPECT_EQ(guide.HistoryPath(), his);
  EXPECT_EQ(StepIDs(), (std::vector<std::string>{"s1", "s2", "s3"}));

  guide.WriteHistory("s1");
  EXPECT_EQ(win::GetPrivateProfileString("G1", "s1", "", his), "1");
  log.clear();
  ASSERT_TRUE(guide.LoadGuide(folder(), "Setup.old.xml"));
  EXPECT_EQ(StepIDs(), (std::vector<std::string>{"s2", "s3"}));
  EXPECT_TRUE(Logged("步骤：s1已提示过，忽略之"));
  // Two steps are in the list but the count is 1, because the show-always s2 is left out of it.
  EXPECT_TRUE(Logged("找到有效步数：1"));

  // Only the show-always step is left: nothing to show.
  guide.WriteHistory("s3");
  // s1 and s3 are passed now. The count drops to zero, and the list is emptied although s2 would
  // always show.
  ASSERT_TRUE(guide.LoadGuide(folder(), "Setup.old.xml"));
  EXPECT_TRUE(guide.Steps().empty());
  EXPECT_EQ(guide.LastMsg(), "当前所有向导步骤已经提示过，不需要再提示!");

  // Every step shown once: true, Count 0, an empty list.
  Write("once.xml", GuideXml(R"(<Step ID="s1" FormID="f1"/><Step ID="s3" FormID="f1" ShowFlag="0"/>)"));
  WriteFile(folder() + "once.His", "[G1]\r\ns1=1\r\ns3=1\r\n");
  ASSERT_TRUE(guide.LoadGuide(folder(), "once.xml"));
  // Starts at -1 so that the 0 below must have been written by the call.
  int count = -1;
  ASSERT_TRUE(guide.LoadStepsFile("", folder() + "once.xml", count));
  EXPECT_EQ(count, 0);
  EXPECT_TRUE(guide.Steps().empty());
  EXPECT_EQ(guide.LastMsg(), "当前所有向导步骤已经提示过，不需要再提示!");

  // A step shown only where its target is found: the default locate finds nothing.
  Write("flag2.xml", GuideXml(R"(<Step ID="s1" FormID="f1" ShowFlag="2" FindPath="Frm,Btn"/><Step ID="s2" FormID="f1"/>)"));
  log.clear();
  ASSERT_TRUE(guide.LoadGuide(folder(), "flag2.xml"));
  EXPECT_TRUE(Logged("步骤：s1为无效导航点，忽略之"));
  EXPECT_EQ(StepIDs(), (std::vector<std::string>{"s2"}));
  // The callback decides whether a ShowFlag 2 step has a target. Returning true keeps s1, which
  // the default dropped.
  guide.SetLocateStep([](TStepsCfg& s) { return s.FindPath == "Frm,Btn"; });
  ASSERT_TRUE(guide.LoadGuide(folder(), "flag2.xml"));
  EXPECT_EQ(StepIDs(), (std::vector<std::string>{"s1", "s2"}));

  // Finishing writes every step; the next load shows only the show-always one... none new.
  guide.WriteAllHistory();
  // The entry goes into the history named after the file loaded last, and s2 gets one without
  // having been stepped through.
  EXPECT_EQ(win::GetPrivateProfileString("G1", "s2", "", folder() + "flag2.His"), "1");
}

TEST_F(GuideFileTest, LargeHistoryIsPruned) {
  Write("big.xml", GuideXml(R"(<Step ID="s1" FormID="f1"/><Step ID="s2" FormID="f1"/><Step ID="s3" FormID="f1"/>)"));
  std::string ini = "[Other]\r\nx=1\r\n[G1]\r\ns1=1\r\ns2=1\r\n";
  // Together with s1 and s2 this makes 2,001 entries, one more than is allowed to stay.
  for (int i = 0; i < 1999; ++i) ini += "old" + std::to_string(i) + "=1\r\n";
  WriteFile(folder() + "big.His", ini);
  ASSERT_TRUE(guide.LoadGuide(folder(), "big.xml"));
  EXPECT_EQ(StepIDs(), (std::vector<std::string>{"s3"}));
  const auto section = win::GetPrivateProfileSection("G1", folder() + "big.His");
  // Pruning keeps the entries of steps that the guide still has and drops the old ones. The
  // comparison uses a set because the order in the section does not matter, and the section
  // [Other] must stay as it was.
  EXPECT_EQ(std::set<std::string>(section.begin(), section.end()), (std::set<std::string>{"s1=1", "s2=1"}));
  EXPECT_EQ(win::GetPrivateProfileString("Other", "x", "", folder() + "big.His"), "1");

  // 2,000 entries stay as they are.
  ini = "[G1]\r\n";
  // Exactly 2,000 entries, none of them for a current step, so a limit set one too low would show
  // here.
  for (int i = 0; i < 2000; ++i) ini += "old" + std::to_string(i) + "=1\r\n";
  WriteFile(folder() + "big.His", ini);
  ASSERT_TRUE(guide.LoadGuide(folder(), "big.xml"));
  EXPECT_EQ(win::GetPrivateProfileSection("G1", folder() + "big.His").size(), 2000u);
}

// Without a loaded guide file there is no name to derive the history from, so a fixed path under
// the program folder is used.
TEST_F(GuideFileTest, HistoryWithoutGuideFile) {
  TGuideFile fresh{program.path()};
  EXPECT_EQ(fresh.HistoryPath(), program / "Guide/GuideHis.dat");
}

}  // namespace
}  // namespace corvell
