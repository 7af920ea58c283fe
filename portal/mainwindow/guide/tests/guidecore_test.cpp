// The guide's stepping, history, looks, buttons and actions over a window-less host.
#include "guide/guidecore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "brantle/frame.h"
#include "browser/webshow.h"
#include "tempdir.h"
#include "win/ini.h"

namespace corvell {
namespace {

using platform_test::TempDir;

// Parent folders are made first because std::ofstream does not create them. Binary mode keeps
// "\r\n" as given, and the temporary stream is closed at the end of the statement, so the bytes
// can be read back at once.
void WriteFile(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Carries a size and no pixels. Size is what the button tests depend on: a 30 by 90 picture comes
// out as button states of 30 by 30.
class TFakePicture : public TGuidePicture {
 public:
  TFakePicture(int w, int h) : w_(w), h_(h) {}
  int Width() const override { return w_; }
  int Height() const override { return h_; }

 private:
  int w_, h_;
};

// The guide over a host that only records what it is asked to do.
class TFakeGuide : public TGuideCore {
 public:
  // CreateGuide is called here and not in the base constructor, so virtual calls made during it
  // reach the overrides below, and the recording members they write to are already initialised.
  explicit TFakeGuide(const std::string& folder) : TGuideCore(folder) { CreateGuide(); }

  // Clears the caller's pointer before refusing, and accepts a null out.
  sorrel::HRESULT QueryInterface(const sorrel::TGUID&, void** out) noexcept override {
    if (out) *out = nullptr;
    return sorrel::E_NOINTERFACE;
  }
  // The count is a constant because the fixture's unique_ptr owns the object; releasing an
  // interface must not delete it.
  int32_t AddRef() noexcept override { return 1; }
  int32_t Release() noexcept override { return 1; }
  void SetTarget(QWidget*) override {}
  void StartOn(QWidget*) override {}
  // The target check comes before ShowCustomSteps, so a throw leaves the guide inactive. The
  // widget argument is ignored.
  void ShowCustom(QWidget*) override {
    if (!target) throw std::runtime_error(kNoTarget);
    ShowCustomSteps();
  }
  void ClickTarget() override { ++clicks; }
  void HighlightControl(QWidget*) override {}

  // Tests set this to false to act out a guide without a target window; HasTarget and ShowCustom
  // both read it.
  bool target = true;
  bool shown = false;
  int clicks = 0, focused = 0, reattached = 0, detached = 0;
  std::vector<std::string> loads;
  std::vector<int> tracking;

 protected:
  bool HasTarget() const override { return target; }
  // Gives the guide a fixed area, as a real target window would. Its offset of 10,20 differs from
  // zero, so a mix-up of screen and area coordinates shows in the results.
  void ReattachTarget() override {
    ++reattached;
    SetGuideArea({10, 20, 400, 300});
  }
  void DetachTarget() override { ++detached; }
  void ShowOverlay() override { shown = true; }
  void HideOverlay() override { shown = false; }
  void FocusTarget() override { ++focused; }
  // Succeeds for whatever path it gets and never opens the file, so a "picture does not exist"
  // result in a test has to come from the core's own check. The recorded paths let a test see what
  // was loaded and how often.
  std::shared_ptr<TGuidePicture> LoadPicture(const std::string& path) override {
    loads.push_back(path);
    return std::make_shared<TFakePicture>(30, 90);
  }
  // A desktop step is expected to take exactly this rectangle as its guide area.
  TGuideRect WorkArea() override { return {0, 0, 1024, 740}; }
  void StartTracking(int ms) override { tracking.push_back(ms); }
  // No time passes here: the interval is noted and the test calls RepeatTick itself, which keeps
  // the repeat tests independent of the clock.
  void StartRepeatTimer(int ms) override {
    repeat.push_back(ms);
    repeating = true;
  }
  void StopRepeatTimer() override { repeating = false; }
  bool RepeatTimerRunning() const override { return repeating; }

 public:
  std::vector<int> repeat;
  bool repeating = false;
};

// Installed through SetWebShowService, which is global, so TearDown has to take it out again.
class TRecordingWebShow : public IWebShowService {
 public:
  void ShowModuleWeb(win::HWND, const std::string&, const std::string&, void*, const std::string&) override {}
  void OpenMultiProcBrowser(win::HWND owner, const std::string& url, bool useIE, const std::string& options,
                            const std::string&, const std::string&) override {
    calls.push_back(std::to_string(owner) + " " + url + " " + (useIE ? "1" : "0") + " " + options);
  }
  std::vector<std::string> calls;
};

// f2 comes after f1 because it inherits from it, and it takes the look but not the buttons. "Lost"
// names a picture that SetUp does not write, s1 alone has a light area and a URL, and s3 asks for
// a click on the target when it is left with Next.
const char* const kGuide = R"(<?xml version="1.0" encoding="UTF-8"?>
<Guide ID="G1"><Forms>
  <Form ID="f1"><Buttons><Button Action="ACNext" Caption="下一步"/><Button Action="ACPreView" Caption="上一步"/>
    <Button Action="Custom" Caption="自定义" Width="80"/><Button Action="Lost" Image="nothing.png"/></Buttons></Form>
  <Form ID="f2" Inherited="f1"><MessageBox Width="320"/><Buttons><Button Action="ACClose"/></Buttons></Form>
</Forms><GuideSteps>
  <Step ID="s1" FormID="f1" LightArea="5,6,50,40" VerAlign="VATop" HorAlign="HALeft"><Content Title="T1" URL="http://127.0.0.1/one">M1</Content></Step>
  <Step ID="s2" FormID="f2"><Content Title="T2">M2</Content></Step>
  <Step ID="s3" FormID="f1" ExecuteTime="EWhenNext"><Content Title="T3">M3</Content></Step>
</GuideSteps></Guide>)";

class GuideCoreTest : public ::testing::Test {
 protected:
  // The pictures must be on disk before the guide is made, since its constructor already builds
  // the default look from them. The log sink is attached afterwards, so the log holds nothing from
  // creation.
  void SetUp() override {
    for (const char* pic : {"maskBackground.png", "HighLight.png", "Pointer.png", "MessageBox.png", "button.png",
                            "scrollBtn.png", "scrollMid.png"})
      WriteFile(program / (std::string("Guide/Image/") + pic), "png");
    WriteFile(program / "guides/g.xml", kGuide);
    brantle::SetDebug(true);
    guide = std::make_unique<TFakeGuide>(program.path());
    guide->GuideFile().SetLogSink([this](const std::string& t) { log.push_back(t); });
  }
  // The debug switch and the web service outlive the fixture, so they are put back here to keep
  // one test from affecting the next.
  void TearDown() override {
    brantle::SetDebug(false);
    SetWebShowService(nullptr);
  }
  bool Load() { return guide->LoadGuide(program / "guides", "g.xml"); }
  // Reads the step's entry from the section named after the guide's ID, in the .His file beside
  // g.xml. "1" means passed, and the empty default means not written.
  std::string His(const std::string& id) { return win::GetPrivateProfileString("G1", id, "", program / "guides/g.His"); }
  // Gives the actions in list order, with the three scroll parts in front.
  std::vector<std::string> Actions() {
    std::vector<std::string> a;
    for (const auto& b : guide->Buttons()) a.push_back(b.Action);
    return a;
  }
  // Look an index up again after a step change, because the list is rebuilt for the new form. The
  // first match wins; a miss records a test failure and returns one past the last index.
  std::size_t ButtonIndex(const std::string& action) {
    auto& b = guide->Buttons();
    for (std::size_t i = 0; i < b.size(); ++i)
      if (b[i].Action == action) return i;
    ADD_FAILURE() << "no button " << action;
    return b.size();
  }
  // Compares whole log lines, not parts of them.
  bool Logged(const std::string& text) const { return std::find(log.begin(), log.end(), text) != log.end(); }

  TempDir program;
  std::unique_ptr<TFakeGuide> guide;
  std::vector<std::string> log;
};

// Alignment 0 places at the near edge, 1 in the centre and 2 at the far edge, and x and y are then
// added. Centred, 20 by 10 with offset 3,4 gives X 10+50-10+3 = 53 and Y 20+30-5+4 = 49. At the
// far edge with -1,-2 it gives 10+100-20-1 = 89 and 20+60-10-2 = 68. Alignment 3 keeps the current
// position but takes the new size; a width or height of zero or less returns the current rectangle
// unchanged.
TEST(GuidePlacement, PlaceInside) {
  const TGuideRect ref{10, 20, 100, 60};
  // Its four values are all different and lie outside ref's corner, so a result that fell back to
  // it is easy to tell.
  const TGuideRect cur{1, 2, 3, 4};
  struct Case {
    int x, y, w, h;
    std::uint8_t va, ha;
    TGuideRect want;
  } cases[] = {
      {0, 0, 20, 10, 0, 0, {10, 20, 20, 10}},   {3, 4, 20, 10, 1, 1, {10 + 50 - 10 + 3, 20 + 30 - 5 + 4, 20, 10}},
      {-1, -2, 20, 10, 2, 2, {89, 68, 20, 10}}, {0, 0, 20, 10, 3, 3, {1, 2, 20, 10}},
      {0, 0, 0, 10, 0, 0, cur},                 {0, 0, 20, -1, 0, 0, cur},
  };
  for (const auto& c : cases) EXPECT_EQ(PlaceInside(ref, cur, c.x, c.y, c.w, c.h, c.va, c.ha), c.want);
}

// The scroll parts and the default look exist before a guide file is loaded. The second half
// checks that setting a layer only changes the look, while loading the picture waits until Start
// applies it.
TEST_F(GuideCoreTest, CreationBuildsScrollPartsAndDefaultLook) {
  ASSERT_EQ(Actions(), (std::vector<std::string>{"PageDown", "PageUp", "PagePos"}));
  const auto& down = guide->Buttons()[0];
  // PageDown is drawn from scrollBtn.png turned half round.
  EXPECT_EQ(down.Rotation, 180);
  EXPECT_EQ(down.IsScrollPart, 1);
  EXPECT_EQ(down.StateWidth, 30);
  // The picture is 90 high and holds three states, so one state is 90 / 3 = 30 high.
  EXPECT_EQ(down.StateHeight, 30);
  EXPECT_EQ(down.Image, program / "Guide/Image/scrollBtn.png");
  EXPECT_EQ(guide->Buttons()[2].Image, program / "Guide/Image/scrollMid.png");
  // Scroll parts show only while the message has more lines than fit.
  EXPECT_FALSE(guide->ButtonShown(down));
  // Ten lines with room for four: 10 > 4, so the scroll parts appear.
  guide->SetLineCounts(10, 4);
  EXPECT_TRUE(guide->ButtonShown(down));
  EXPECT_EQ(guide->LoadedPicturePath(TGuideCore::kMsgBox), program / "Guide/Image/MessageBox.png");
  EXPECT_EQ(guide->Look().MaskStyle.AlphaBlend, 100);
  EXPECT_EQ(guide->GetLastMsg(), "");

  // A picture gone before the look is applied is named by its layer, and the layer keeps
  // the picture it had.
  WriteFile(program / "own/mask.png", "png");
  // The file has to exist at this point, because SetMaskLayer refuses a path it cannot find. It is
  // removed after the call so that the fault appears only when the look is applied.
  ASSERT_TRUE(guide->SetMaskLayer(program / "own/mask.png", TNavLayerStyle{}));
  std::filesystem::remove(program / "own/mask.png");
  // With the default mask on disk the form's look would bring it back at Start, as the end of
  // ButtonsAndLayers shows. With it gone, own/mask.png stays in the look and is the path named in
  // the message.
  std::filesystem::remove(program / "Guide/Image/maskBackground.png");
  ASSERT_TRUE(Load());
  guide->Start();
  EXPECT_EQ(guide->GetLastMsg(), "向导:BackGroundImg图片" + program / "own/mask.png" + "不存在");
  EXPECT_EQ(guide->LoadedPicturePath(TGuideCore::kMask), program / "Guide/Image/maskBackground.png");
  EXPECT_NE(guide->Picture(TGuideCore::kMask), nullptr);
}

// The two faults are reported differently: no steps leaves a message and returns, while steps
// without a target throw. Both leave the guide inactive.
TEST_F(GuideCoreTest, StartNeedsStepsAndTarget) {
  guide->Start();
  EXPECT_EQ(guide->GetLastMsg(), "未找到可展示的向导步骤");
  EXPECT_FALSE(guide->IsActive());
  ASSERT_TRUE(Load());
  guide->target = false;
  // Written out instead of using EXPECT_THROW because the text of the exception is compared as
  // well.
  try {
    guide->Start();
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "向导中未设置目标窗口");
  }
  EXPECT_FALSE(guide->IsActive());
  // The throw did not cost the loaded steps, so setting the target is enough to start; no second
  // Load is needed.
  guide->target = true;
  guide->Start();
  EXPECT_TRUE(guide->IsActive());
  // Stop empties the step list. The next Start therefore finds nothing to show and puts up no
  // overlay until the file is loaded again.
  guide->Stop();
  guide->Start();
  EXPECT_EQ(guide->GetLastMsg(), "未找到可展示的向导步骤");
  EXPECT_FALSE(guide->shown);
  ASSERT_TRUE(Load());
  guide->Start();
  EXPECT_TRUE(guide->shown);
}

TEST_F(GuideCoreTest, StartShowsTheFirstStep) {
  ASSERT_TRUE(Load());
  guide->Start();
  EXPECT_TRUE(guide->IsActive());
  EXPECT_TRUE(guide->shown);
  // A step on the target window attaches once, focuses once and does not detach; a desktop step is
  // the case that detaches.
  EXPECT_EQ(guide->reattached, 1);
  EXPECT_EQ(guide->focused, 1);
  EXPECT_EQ(guide->detached, 0);
  ASSERT_NE(guide->CurrentStep(), nullptr);
  EXPECT_EQ(guide->CurrentStep()->ID, "s1");
  EXPECT_EQ(guide->ShownFormID(), "f1");
  EXPECT_EQ(guide->GetTitle(), "T1");
  EXPECT_EQ(guide->GetMessage(), "M1");
  // The highlight is placed by the step's style inside the guide area.
  EXPECT_EQ(guide->HighlightArea(), (TGuideRect{5, 6, 50, 40}));
  // No message lines have been laid out at this point, since nothing here paints; -1 is the top
  // line until then.
  EXPECT_EQ(guide->TopLine(), -1);
  EXPECT_GE(guide->PaintCount(), 1);
  // The form's buttons follow the scroll parts; one whose picture is not found takes the
  // default button picture.
  EXPECT_EQ(Actions(),
            (std::vector<std::string>{"PageDown", "PageUp", "PagePos", "ACNext", "ACPreView", "Custom", "Lost"}));
  EXPECT_EQ(guide->Buttons()[ButtonIndex("Lost")].Image, program / "Guide/Image/button.png");
  const auto& custom = guide->Buttons()[ButtonIndex("Custom")];
  // The width comes from the file. No height is given there, so it falls back to the picture
  // state's 30, and StateWidth stays the picture's own whatever the button's width is.
  EXPECT_EQ(custom.Style.Width, 80);
  EXPECT_EQ(custom.Style.Height, 30);
  EXPECT_EQ(custom.StateWidth, 30);
  EXPECT_EQ(custom.Style.Font.Size, 12);  // the message font's size
  EXPECT_EQ(custom.Image, program / "Guide/Image/button.png");
  // "Back" is hidden on the first step.
  EXPECT_FALSE(guide->ButtonShown(guide->Buttons()[ButtonIndex("ACPreView")]));
  EXPECT_TRUE(guide->ButtonShown(guide->Buttons()[ButtonIndex("ACNext")]));
  // The filter can hide a button that would otherwise show, and it takes effect without a restart.
  guide->SetButtonFilter([](const std::string& a, std::string&) { return a != "ACNext"; });
  EXPECT_FALSE(guide->ButtonShown(guide->Buttons()[ButtonIndex("ACNext")]));
}

// Going forward marks the step being left as passed; going back marks nothing. Moving to s2 also
// swaps in form f2, whose single button replaces the four of f1.
TEST_F(GuideCoreTest, SteppingWritesTheHistory) {
  ASSERT_TRUE(Load());
  guide->Start();
  guide->NextStep();
  EXPECT_EQ(His("s1"), "1");
  EXPECT_EQ(guide->CurrentStep()->ID, "s2");
  EXPECT_EQ(guide->ShownFormID(), "f2");
  EXPECT_EQ(Actions(), (std::vector<std::string>{"PageDown", "PageUp", "PagePos", "ACClose"}));
  EXPECT_EQ(guide->Look().MessageStyle.Width, 320);
  // Index 3 is the first button after the three scroll parts, here ACClose.
  EXPECT_TRUE(guide->ButtonShown(guide->Buttons()[3]));
  guide->PriorStep();
  EXPECT_EQ(guide->CurrentStep()->ID, "s1");
  // s2 was left backwards, so it has no entry and would be shown again by a later load.
  EXPECT_EQ(His("s2"), "");
  guide->NextStep();
  guide->NextStep();
  EXPECT_EQ(guide->CurrentStep()->ID, "s3");
  // s3 is on show but its click is tied to leaving it, so nothing has been clicked yet.
  EXPECT_EQ(guide->clicks, 0);
  // Leaving the last step writes it (and clicks, as it asks) and stops.
  guide->NextStep();
  EXPECT_EQ(guide->clicks, 1);
  EXPECT_EQ(His("s3"), "1");
  EXPECT_FALSE(guide->IsActive());
  EXPECT_FALSE(guide->shown);
  // Stopping drops the forms together with the steps, so a new run needs a new load.
  EXPECT_TRUE(guide->GuideFile().Steps().empty());
  EXPECT_TRUE(guide->GuideFile().Forms().empty());

  // Back from the first step stops without writing.
  std::filesystem::remove(program / "guides/g.His");
  ASSERT_TRUE(Load());
  guide->Start();
  guide->PriorStep();
  EXPECT_FALSE(guide->IsActive());
  EXPECT_FALSE(std::filesystem::exists(program / "guides/g.His"));
}

// Covers three ways to end a run. Closing writes nothing for the step on show, finishing writes
// the whole list, and the last action also calls the terminator.
TEST_F(GuideCoreTest, CloseAndFinishActions) {
  ASSERT_TRUE(Load());
  guide->Start();
  guide->RunButtonAction(ButtonIndex("ACNext"));
  EXPECT_EQ(guide->CurrentStep()->ID, "s2");
  guide->RunButtonAction(ButtonIndex("ACClose"));
  EXPECT_FALSE(guide->IsActive());
  EXPECT_EQ(His("s2"), "");
  ASSERT_TRUE(Load());
  ASSERT_EQ(guide->GuideFile().Steps().size(), 2u);  // s1 passed; s2 and s3 again
  EXPECT_EQ(guide->GuideFile().Steps()[0].ID, "s2");

  // Finishing writes every step of the list.
  guide->Start();
  // Added after Start, because showing a step replaces the form buttons and f2 has no finish
  // button of its own.
  guide->AddButton(TNavButtonDef{.Action = "ACFinished"});
  guide->RunButtonAction(ButtonIndex("ACFinished"));
  EXPECT_FALSE(guide->IsActive());
  EXPECT_EQ(His("s2"), "1");
  // s3 was never shown in this run, yet finishing from s2 marks it too.
  EXPECT_EQ(His("s3"), "1");
  // A guide whose steps have all been passed still loads successfully; the empty list is what
  // tells the caller there is nothing to show.
  EXPECT_TRUE(Load());
  EXPECT_TRUE(guide->GuideFile().Steps().empty());

  // Finish and close the application: the history first, then the terminator.
  std::filesystem::remove(program / "guides/g.His");
  int terminated = 0;
  // The callback counts instead of ending the process. It reads the history at the moment of the
  // call, which proves that the file was written before the application would close.
  guide->SetTerminator([&] {
    ++terminated;
    EXPECT_EQ(His("s3"), "1");
  });
  ASSERT_TRUE(Load());
  guide->Start();
  guide->AddButton(TNavButtonDef{.Action = "ACFinishedAndCloseAPP"});
  guide->RunButtonAction(ButtonIndex("ACFinishedAndCloseAPP"));
  EXPECT_EQ(terminated, 1);
  EXPECT_FALSE(guide->IsActive());
}

// Loading already refuses a step whose form is unknown, so the form has to be taken away after
// Load to reach the check made while stepping. The log names the cause, and the last message says
// that the guide was ended.
TEST_F(GuideCoreTest, AFormGoneMidRunStopsTheGuide) {
  ASSERT_TRUE(Load());
  guide->Start();
  auto& forms = guide->GuideFile().Forms();
  // Index 1 is f2, the form that s2 needs; s1 on f1 stays valid.
  forms.erase(forms.begin() + 1);
  guide->NextStep();
  EXPECT_EQ(guide->GetLastMsg(), "步骤ID=s2配置有错误！当前向导已终止！");
  EXPECT_TRUE(Logged("步骤ID=s2未找到对应的FormID"));
  EXPECT_FALSE(guide->IsActive());
  EXPECT_FALSE(guide->shown);
}

TEST_F(GuideCoreTest, TitleAndMessageMarkTheLayoutOnlyWhenChanged) {
  guide->SetTitle("A");
  // Taken after the first SetTitle, so marks made by creation or by that change do not count
  // below.
  const int marks = guide->LayoutMarks();
  guide->SetTitle("A");
  // The message is still empty at this point, so setting it to an empty text is no change.
  guide->SetMessage("");
  EXPECT_EQ(guide->LayoutMarks(), marks);
  guide->SetMessage("B");
  EXPECT_EQ(guide->LayoutMarks(), marks + 1);
  // Refresh marks the layout although neither text has changed.
  guide->Refresh();
  EXPECT_EQ(guide->LayoutMarks(), marks + 2);
}

TEST_F(GuideCoreTest, OpenWebAndOtherActions) {
  auto web = std::make_shared<TRecordingWebShow>();
  SetWebShowService(web);
  ASSERT_TRUE(Load());
  guide->Start();
  guide->AddButton(TNavButtonDef{.Action = "ACOpenWeb"});
  std::string seen;
  // newUrl is the handler's answer: left empty it keeps the step's URL, and a text in it replaces
  // that URL. The two calls below cover both cases.
  guide->SetOnOpenURL([&](IFunctionNavInterface* sender, const std::string& url, std::string& newUrl) {
    EXPECT_EQ(sender, static_cast<IFunctionNavInterface*>(guide.get()));
    seen = url;
    newUrl = "";
  });
  guide->RunButtonAction(ButtonIndex("ACOpenWeb"));
  EXPECT_EQ(seen, "http://127.0.0.1/one");
  EXPECT_EQ(web->calls, (std::vector<std::string>{"0 http://127.0.0.1/one 0 OpenMode=2;HideToolBar=0"}));
  guide->SetOnOpenURL([](IFunctionNavInterface*, const std::string&, std::string& newUrl) { newUrl = "http://127.0.0.1/two"; });
  guide->RunButtonAction(ButtonIndex("ACOpenWeb"));
  EXPECT_EQ(web->calls.back(), "0 http://127.0.0.1/two 0 OpenMode=2;HideToolBar=0");

  // An action without a fixed meaning: the global handler, or the button's own.
  std::vector<std::string> calls;
  // Called for an action the guide has no meaning of its own for. The result text arrives empty on
  // each call: the button's own handler further down sees "[]" although this one has just set "x".
  guide->SetOnButtonAction([&](IFunctionNavInterface*, const std::string& action, std::string& result,
                               const std::string& caption) {
    calls.push_back("global " + action + " " + caption + " [" + result + "]");
    result = "x";
  });
  const int paints = guide->PaintCount();
  guide->RunButtonAction(ButtonIndex("Custom"));
  EXPECT_EQ(calls, (std::vector<std::string>{"global Custom 自定义 []"}));
  // Running the action repaints exactly once.
  EXPECT_EQ(guide->PaintCount(), paints + 1);
  TNavButtonDef own{.Action = "Own", .Caption = "C"};
  // A button's own handler takes the place of the global one. If both ran, calls would hold three
  // entries and not two.
  own.OnClick = [&](IFunctionNavInterface*, const std::string& action, std::string& result, const std::string&) {
    calls.push_back("own " + action + " [" + result + "]");
  };
  ASSERT_TRUE(guide->AddButton(own));
  guide->RunButtonAction(ButtonIndex("Own"));
  EXPECT_EQ(calls.back(), "own Own []");
  EXPECT_EQ(calls.size(), 2u);
  // Scroll parts run no action.
  guide->RunButtonAction(0);
  EXPECT_EQ(calls.size(), 2u);

  // Without a current step the open-web action does nothing.
  guide->Stop();
  guide->AddButton(TNavButtonDef{.Action = "ACOpenWeb"});
  guide->RunButtonAction(ButtonIndex("ACOpenWeb"));
  EXPECT_EQ(web->calls.size(), 2u);
}

TEST_F(GuideCoreTest, ButtonsAndLayers) {
  WriteFile(program / "own/b.png", "png");
  // Zeros are filled in: width 0 becomes the picture state's 30 and font size 0 becomes 12, while
  // height 12 is kept. The colour has red in its low byte, so 0x0000FF turns into the opaque ARGB
  // value 0xFFFF0000. The relative picture path is resolved under the program folder.
  TNavButtonDef def{.Action = "X", .Width = 0, .Height = 12, .Font = {"Sans", 0, 0x0000FF}, .Image = "own/b.png"};
  ASSERT_TRUE(guide->AddButton(def));
  const auto& b = guide->Buttons().back();
  EXPECT_EQ(b.Image, program / "own/b.png");
  EXPECT_EQ(b.Style.Width, 30);
  EXPECT_EQ(b.Style.Height, 12);
  EXPECT_EQ(b.Style.Font, (TNavFont{"Sans", 12, 0xFFFF0000u}));
  // A button added by code is refused when its picture is not found, unlike a form's button, which
  // falls back to the default picture. The list stays at three scroll parts plus one.
  EXPECT_FALSE(guide->AddButton(TNavButtonDef{.Action = "Y", .Image = "own/none.png"}));
  EXPECT_EQ(guide->Buttons().size(), 4u);
  // The scroll parts belong to the guide and survive the clearing.
  guide->ClearButtons();
  EXPECT_EQ(Actions(), (std::vector<std::string>{"PageDown", "PageUp", "PagePos"}));

  // Layer setters change the look; a picture is loaded when the look is next applied,
  // and only when its path changed.
  WriteFile(program / "own/mask.png", "png");
  TNavLayerStyle style;
  // Alpha keeps its low byte: 0x1C8 & 0xFF = 0xC8.
  style.AlphaBlend = 0x1C8;
  style.Font = {"Sans", 9, 0x00FF00};
  EXPECT_TRUE(guide->SetMaskLayer(program / "own/mask.png", style));
  // A refused layer leaves the look untouched, so the pointer below is still the default one.
  EXPECT_FALSE(guide->SetPointer(program / "own/none.png", style));
  EXPECT_EQ(guide->Look().MaskImage, program / "own/mask.png");
  EXPECT_EQ(guide->Look().MaskStyle.AlphaBlend, 0xC8);
  EXPECT_EQ(guide->Look().MaskStyle.Font.Color, 0xFF00FF00u);
  EXPECT_EQ(guide->Look().PointerImage, program / "Guide/Image/Pointer.png");
  ASSERT_TRUE(Load());
  // Remembers how many loads came before, so the count below sees those made by Start alone.
  const std::size_t loads = guide->loads.size();
  guide->Start();
  // The form's and the step's looks are the default pictures, already loaded.
  EXPECT_EQ(std::count(guide->loads.begin() + static_cast<std::ptrdiff_t>(loads), guide->loads.end(),
                       program / "Guide/Image/MessageBox.png"),
            0);
  EXPECT_EQ(guide->LoadedPicturePath(TGuideCore::kMask), program / "Guide/Image/maskBackground.png");

  guide->SetHighlightRect(4, 5, 6, 7);
  EXPECT_EQ(guide->HighlightArea(), (TGuideRect{5, 6, 6, 7}));
  // Places inside the current highlight, not the guide area. From 5,6 with size 6 by 7, the far
  // edges give X 5+6-2+1 = 10 and Y 6+7-2+1 = 12.
  guide->PlaceHighlight(1, 1, 2, 2, 2, 2);
  EXPECT_EQ(guide->HighlightArea(), (TGuideRect{5 + 6 - 2 + 1, 6 + 7 - 2 + 1, 2, 2}));
  EXPECT_FALSE(guide->HighlightPath("Frm,Btn"));
}

TEST_F(GuideCoreTest, TargetsThatCannotBeFoundWithoutWidgets) {
  // With ShowFlag 2, s1 is dropped during loading because its path finds no control. s2 has the
  // same flag but a light area and no path, and it stays. s3 has only a menu path.
  WriteFile(program / "guides/t.xml", R"(<Guide ID="G2"><Forms><Form ID="f1"/></Forms><GuideSteps>
    <Step ID="s1" FormID="f1" ShowFlag="2" FindPath="Frm,Btn"/><Step ID="s2" FormID="f1" ShowFlag="2" LightArea="0,0,9,9"/>
    <Step ID="s3" FormID="f1" MenuPath="File"><Content Title="T3"/></Step></GuideSteps></Guide>)");
  ASSERT_TRUE(guide->LoadGuide(program / "guides", "t.xml"));
  EXPECT_TRUE(Logged("步骤:s1 无法按路径：Frm,Btn 找到对应控件！"));
  EXPECT_TRUE(Logged("步骤：s1为无效导航点，忽略之"));
  ASSERT_EQ(guide->GuideFile().Steps().size(), 2u);
  guide->Start();
  guide->NextStep();
  // A menu path without a control path is placed by the step's style alone.
  EXPECT_TRUE(guide->IsActive());
  EXPECT_EQ(guide->CurrentStep()->ID, "s3");
  EXPECT_EQ(guide->GetTitle(), "T3");
  // s3 gives no light area, so the highlight is empty, and that does not end the run.
  EXPECT_TRUE(guide->HighlightArea().IsEmpty());
  EXPECT_EQ(guide->GetLastMsg(), "");

  // A desktop step: the default search finds no icon, and nothing is shown.
  WriteFile(program / "guides/d.xml", R"(<Guide ID="G3"><Forms><Form ID="f1"/></Forms><GuideSteps>
    <Step ID="s1" FormID="f1" DesktopIcoNav="我的电脑"/></GuideSteps></Guide>)");
  guide->Stop();
  ASSERT_TRUE(guide->LoadGuide(program / "guides", "d.xml"));
  guide->Start();
  EXPECT_TRUE(Logged("无法获取桌面图标：我的电脑"));
  EXPECT_EQ(guide->GetLastMsg(), "图标\"我的电脑\"导航失败！");
  // A desktop step lets go of the target window and uses the work area instead, even though the
  // icon is then not found and the run ends before tracking starts.
  EXPECT_EQ(guide->detached, 1);
  EXPECT_EQ(guide->GuideArea(), (TGuideRect{0, 0, 1024, 740}));
  EXPECT_FALSE(guide->IsActive());
  EXPECT_TRUE(guide->tracking.empty());
}

TEST_F(GuideCoreTest, ShowCustomShowsWithoutSteps) {
  ASSERT_TRUE(Load());
  // The loaded steps play no part: the overlay is up, but there is no guide ID and no current
  // step.
  guide->ShowCustom(nullptr);
  EXPECT_TRUE(guide->IsActive());
  EXPECT_TRUE(guide->shown);
  EXPECT_EQ(guide->GetGuideID(), "");
  EXPECT_EQ(guide->CurrentStep(), nullptr);
  guide->target = false;
  guide->Stop();
  EXPECT_THROW(guide->ShowCustom(nullptr), std::runtime_error);
  EXPECT_FALSE(guide->IsActive());
}

}  // namespace
}  // namespace corvell

namespace corvell {
namespace {

// Lays the scroll parts out as a paint would: PageUp at the top, PageDown at the bottom, the
// thumb between them.
void LayOutScrollParts(TFakeGuide& g, int total, int visible) {
  // Numbered texts let a test read off which lines are in view.
  std::vector<std::string> lines;
  for (int i = 0; i < total; ++i) lines.push_back("line " + std::to_string(i));
  g.SetMessageLines(lines, visible);
  auto& b = g.Buttons();
  // Bounds are relative to the guide area, so in an area 400 wide the parts fill the right-hand
  // column from 370 to 400. The indices follow the order in which creation adds the parts.
  b[0].Bounds = {370, 260, 30, 30};  // PageDown
  b[1].Bounds = {370, 0, 30, 30};    // PageUp
  b[2].Bounds = {370, 31, 30, 30};   // PagePos
  // The thumb's top edge may run from 31, one below PageUp's end at 30, to 229, where its 30
  // pixels end at 259, one short of PageDown at 260.
  g.SetThumbRange(31, 229);
}

TEST_F(GuideCoreTest, ScrollPartsScrollRepeatAndDrag) {
  // The guide is not started here, so nothing else sets the area that the mouse positions are
  // measured against.
  guide->SetGuideArea({10, 20, 400, 300});
  LayOutScrollParts(*guide, 10, 4);
  const int paints = guide->PaintCount();
  // Hover: onto PageDown turns it to 1 with one repaint; moving within it repaints nothing.
  guide->MouseMoveAt(10 + 380, 20 + 270);
  EXPECT_EQ(guide->Buttons()[0].State, 1);
  EXPECT_EQ(guide->PaintCount(), paints + 1);
  guide->MouseMoveAt(10 + 385, 20 + 275);
  EXPECT_EQ(guide->PaintCount(), paints + 1);

  // Pressing PageDown scrolls one line and starts the repeat at 500 ms, then 200 ms.
  EXPECT_TRUE(guide->MousePressAt(10 + 385, 20 + 275));
  EXPECT_EQ(guide->TopLine(), 1);
  EXPECT_EQ(guide->Buttons()[0].State, 2);
  EXPECT_EQ(guide->repeat, (std::vector<int>{500}));
  // A tick scrolls one line and asks for the next tick after 200 ms, so two of them take the top
  // line from 1 to 3.
  guide->RepeatTick();
  guide->RepeatTick();
  EXPECT_EQ(guide->TopLine(), 3);
  EXPECT_EQ(guide->repeat, (std::vector<int>{500, 200, 200}));
  EXPECT_EQ(guide->ShownMessageLines(), (std::vector<std::string>{"line 3", "line 4", "line 5", "line 6"}));
  EXPECT_EQ(guide->Buttons()[2].Bounds.Y, 31 + 3 * 198 / 9);
  guide->MouseRelease();
  EXPECT_FALSE(guide->repeating);
  // The pointer is still over the button, so it returns to the hover state 1 and not to 0.
  EXPECT_EQ(guide->Buttons()[0].State, 1);
  // More calls than there are lines left, to show that the top line stops at 9. The last line can
  // stand at the top by itself, and blank lines fill the other three rows.
  for (int i = 0; i < 20; ++i) guide->ScrollLines(1);
  EXPECT_EQ(guide->TopLine(), 9);
  EXPECT_EQ(guide->Buttons()[2].Bounds.Y, 229);
  EXPECT_EQ(guide->ShownMessageLines(), (std::vector<std::string>{"line 9", "", "", ""}));

  // The thumb drag: the lowest gives line 0, the highest the last line.
  ASSERT_TRUE(guide->MousePressAt(10 + 380, 20 + 235));  // on the thumb at its highest
  EXPECT_TRUE(guide->DraggingThumb());
  // Local y 0 lies above the thumb's range, so the thumb stops at 31. The later move to local y
  // 500 is held at the other end in the same way.
  guide->MouseMoveAt(10 + 380, 20 + 0);
  EXPECT_EQ(guide->TopLine(), 0);
  EXPECT_EQ(guide->Buttons()[2].Bounds.Y, 31);
  guide->MouseMoveAt(10 + 380, 20 + 500);
  EXPECT_EQ(guide->TopLine(), 9);
  guide->MouseRelease();
  EXPECT_FALSE(guide->DraggingThumb());
}

TEST_F(GuideCoreTest, ScrollPartsDoNothingWhenAllLinesFit) {
  guide->SetGuideArea({10, 20, 400, 300});
  LayOutScrollParts(*guide, 4, 4);
  // Not shown, so not pressed either.
  EXPECT_FALSE(guide->MousePressAt(10 + 385, 20 + 275));
  guide->ScrollLines(1);
  EXPECT_EQ(guide->TopLine(), 0);
  EXPECT_TRUE(guide->repeat.empty());
}

TEST_F(GuideCoreTest, HiddenPreviewButtonCannotBePressed) {
  ASSERT_TRUE(Load());
  guide->Start();
  ASSERT_EQ(guide->StepIndex(), 0);
  const std::size_t prev = ButtonIndex("ACPreView");
  // Nothing paints in these tests, so the bounds that hit testing relies on are set by hand. The
  // press lands at local 110,105, inside them.
  guide->Buttons()[prev].Bounds = {100, 100, 50, 20};
  const TGuideRect area = guide->GuideArea();
  EXPECT_FALSE(guide->MousePressAt(area.X + 110, area.Y + 105));
  // Releasing after a press that hit nothing must not run an action either.
  guide->MouseRelease();
  EXPECT_EQ(guide->StepIndex(), 0);

  // The next button on its release moves a step on.
  const std::size_t next = ButtonIndex("ACNext");
  guide->Buttons()[next].Bounds = {200, 100, 50, 20};
  // The press only turns the button to state 2; the step changes on the release below.
  EXPECT_TRUE(guide->MousePressAt(area.X + 210, area.Y + 105));
  EXPECT_EQ(guide->Buttons()[next].State, 2);
  guide->MouseRelease();
  EXPECT_EQ(guide->StepIndex(), 1);
}

}  // namespace
}  // namespace corvell
