// The default sub-application after the main window shows, and locating a sub-application's
// channel entry for the menu caption.
#include "brantle/splash.h"
#include "hosting/initmainframe.h"
#include "menu_fixture.h"
#include "startup/framework.h"
#include "win/ini.h"

namespace corvell::testing {
namespace {

class TRecordingSplash : public brantle::ISplashPresenter {
 public:
  void ShowStatus(const std::string& text) override { texts.push_back(text); }
  void Close() override { ++closed; }
  std::vector<std::string> texts;
  int closed = 0;
};

class DefaultSubAppTest : public MenuTest {
 protected:
  // Adds a second sub-application and swaps in the recording splash, keeping the old presenter for
  // TearDown.
  void SetUp() override {
    MenuTest::SetUp();
    AddApp("03", "Third");
    splash_ = std::make_shared<TRecordingSplash>();
    oldSplash_ = brantle::SetSplashPresenter(splash_);
  }
  void TearDown() override {
    // Closed while the recorder is still installed, so the restored presenter does not get a close
    // for a splash it never showed.
    brantle::CloseSplash();
    brantle::SetSplashPresenter(oldSplash_);
    auto& t = brantle::FrameTables();
    t.gsMicroPortalInfo = nullptr;
    t.gsDefaultMicroPortalInfo = nullptr;
    HostState().gsMainCloseEnabled = true;
    MenuTest::TearDown();
  }
  // The micro-portal main-view entity of a code with its default child view.
  void PortalEntity(const std::string& code, const std::string& defaultChildView) {
    auto e = std::make_unique<brantle::TAppViewEntity>();
    e->AppCode = code;
    e->ID = code;
    e->DefaultChildViewID = defaultChildView;
    brantle::FrameTables().gsAppMainViewCfgHash.Add(code + "_MainAPPView_Entity", std::move(e));
  }
  // Also points the record at the ini file; without that the written value would not be looked up.
  void SysSetting(const std::string& code, const std::string& section, const std::string& key, const std::string& v) {
    brantle::GetpSubAppInfo(code)->SysConfigFile = "SysConfig.ini";
    ASSERT_TRUE(win::WritePrivateProfileString(section, key, v, (dir_ / "Apps" / code / "SysConfig.ini").string()));
  }
  // Runs the default opening and checks what every way out leaves behind.
  void Load(const std::string& code) {
    GetAppFrameWork().LoadDefaultSubApp(code);
    EXPECT_TRUE(HostState().gsMainCloseEnabled);
    EXPECT_FALSE(brantle::IsSplashShown());
    ASSERT_FALSE(splash_->texts.empty());
    EXPECT_EQ(splash_->texts.back(), "正在加载页面，请稍候 ...");
  }

  std::shared_ptr<TRecordingSplash> splash_;
  std::shared_ptr<brantle::ISplashPresenter> oldSplash_;
};

// The text splits at the first # and both parts are trimmed, so "A#B#C" gives A and "B#C". Without
// a # the whole text is the view. An empty view part voids the application too, as "M7#" shows.
TEST(ViewRefTest, Parts) {
  struct Case {
    const char* text;
    const char* app;
    const char* view;
  } cases[] = {
      {"M7#V1", "M7", "V1"}, {" M7 # V1 ", "M7", "V1"}, {" V1 ", "", "V1"}, {"#V1", "", "V1"},
      {"M7#", "", ""},       {"M7# ", "", ""},          {"", "", ""},       {"A#B#C", "A", "B#C"},
  };
  for (const Case& k : cases) {
    const TViewRef ref = ParseViewRef(k.text);
    EXPECT_EQ(ref.app, k.app) << k.text;
    EXPECT_EQ(ref.view, k.view) << k.text;
  }
}

TEST_F(DefaultSubAppTest, DefaultChildViewNamingASubApplicationSwitchesToItAndLocatesItsChannel) {
  // A bare reference is normally a view, but "03" is the code of a sub-application, so the whole
  // of 03 is opened instead of a child view of 02.
  PortalEntity("02", "03");
  TExecPropModel whole("03", kExecSwitch, "MenuBarTitle=Third bar;MenuBarTitleLeftMargin=40");
  // Entries that do not switch to the whole sub-application come later and change nothing.
  TExecPropModel child("03", kExecSwitch, "childViewID=C3;MenuBarTitle=Child");
  TExecPropModel web("03", kExecSwitch, "MenuBarTitle=Web", kLinkWebAddress);
  TExecPropModel func("03", kExecFunction, "MenuBarTitle=Func");
  TExecPropModel other("02", kExecSwitch, "MenuBarTitle=Other");
  AddChannel("whole", whole);
  AddChannel("child", child);
  AddChannel("web", web);
  AddChannel("func", func);
  AddChannel("other", other);
  // An entry without a command has to be passed over, not dereferenced.
  menu_.banner.bar.Menus().Add()->SetName("bare");  // no command model
  Load("02");
  EXPECT_EQ(HostState().gsCurSubAppCode, "03");
  EXPECT_EQ(c_->CurSubAppView, c_->FindSubAppView("03"));
  EXPECT_EQ(menu_.menuCaption, "Third bar");
  EXPECT_EQ(menu_.menuCaptionLeft, 40);
  EXPECT_TRUE(menu_.Has("TabCaption|03|Third bar"));
}

TEST_F(DefaultSubAppTest, ApplicationAndViewSwitchTheContainerToThatChildView) {
  AddEntity("02", "C1", "0201");
  // Opening 03 leads into another sub-application: C1 belongs to 02, and the child view is looked
  // up there.
  PortalEntity("03", "02#C1");
  Load("03");
  ASSERT_NE(c_->FindChildView("02", "C1"), nullptr);
  EXPECT_EQ(c_->CurChildView, c_->FindChildView("02", "C1"));
  // No whole switch happened, so no channel was located.
  EXPECT_EQ(menu_.menuCaption, "xx 子系统");
  // A view part alone is a child view of the sub-application itself.
  AddEntity("03", "C3", "0301");
  // Uses the same key as the entity above, and the test relies on the later one being taken.
  PortalEntity("03", "C3");
  Load("03");
  EXPECT_EQ(c_->CurChildView, c_->FindChildView("03", "C3"));
}

TEST_F(DefaultSubAppTest, FailingSwitchClearsTheCurrentSubApplication) {
  bool can = false;
  // Opens 02 first, so that there is a current sub-application to clear. After the failure the
  // state is empty and does not fall back to 02.
  c_->SwitchSubApp("02", can, true);
  ASSERT_TRUE(can);
  brantle::GetAppMainViewCfgHash("03")->ExportNameInit = "InitFails";
  Load("03");
  const THostState& h = HostState();
  EXPECT_TRUE(h.gsCurSubAppCode.empty());
  EXPECT_EQ(h.gsCurSubAppInfo, nullptr);
  EXPECT_EQ(h.gsCurSubAppVo, nullptr);
  EXPECT_TRUE(h.gsCurSubAppPath.empty());
}

TEST_F(DefaultSubAppTest, ClosingIsEnabledAgainAfterAnException) {
  AddEntity("02", "C1", "0201");
  PortalEntity("03", "02#C1");
  // The exception comes out of closing the forms, in the middle of the switch. The flag recorded
  // at that moment must be false, and Load checks that it is true again afterwards.
  menu_.throwOnCloseForms = true;
  Load("03");
  ASSERT_FALSE(menu_.closeEnabledOnCloseForms.empty());
  EXPECT_FALSE(menu_.closeEnabledOnCloseForms.front());  // the window could not close meanwhile
}

TEST_F(DefaultSubAppTest, UnknownCodeOpensNothing) {
  // The checks in Load still apply, so the splash and the close flag are restored even when there
  // is nothing to open.
  Load("99");
  EXPECT_TRUE(HostState().gsCurSubAppCode.empty());
  EXPECT_EQ(Count("ShowView"), 0);
}

TEST_F(DefaultSubAppTest, MainViewSettingsApplyWhenTheyNameAShowExport) {
  brantle::TAppViewEntity* cfg = brantle::GetAppMainViewCfgHash("03");
  // The starting values are the opposite of the settings written below, so a setting that is
  // applied shows as a change.
  cfg->MenuBarVisible = false;
  cfg->NavToolBarVisible = true;
  cfg->ToolBarVisible = false;
  SysSetting("03", "MainView", "MenubarVisible", "1");
  SysSetting("03", "MainView", "MenuBarCaptin", "Caption");
  // Without "ShowIntfName" nothing changes.
  Load("03");
  EXPECT_FALSE(cfg->MenuBarVisible);
  EXPECT_TRUE(cfg->MenuBarCaption.empty());

  SysSetting("03", "MainView", "ShowIntfName", "ShowView");
  SysSetting("03", "MainView", "NavToolBarVisible", "0");
  SysSetting("03", "MainView", "ToolBarVisible", "1");
  // "Form" maps to the Window display type.
  SysSetting("03", "MainView", "DisplayType", "Form");
  Load("03");
  EXPECT_EQ(cfg->ExportNameShow, "ShowView");
  EXPECT_TRUE(cfg->MenuBarVisible);
  EXPECT_FALSE(cfg->NavToolBarVisible);
  EXPECT_TRUE(cfg->ToolBarVisible);
  EXPECT_EQ(cfg->DisplayType, brantle::TViewDisplayType::Window);
  EXPECT_EQ(cfg->MenuBarCaption, "Caption");
  EXPECT_EQ(HostState().gsCurSubAppCode, "03");

  // A missing show export: the settings still apply, the switch fails.
  SysSetting("03", "MainView", "ShowIntfName", "NoSuchShow");
  SysSetting("03", "MainView", "DisplayType", "web");
  Load("03");
  EXPECT_EQ(cfg->ExportNameShow, "NoSuchShow");
  EXPECT_EQ(cfg->DisplayType, brantle::TViewDisplayType::Web);
}

TEST_F(DefaultSubAppTest, DefaultViewComesFromThePortalRecordsThenTheMainView) {
  AddEntity("02", "C1", "0201");
  AddEntity("03", "C3", "0301");
  // The blanks are trimmed before the view is looked up.
  brantle::GetAppMainViewCfgHash("03")->DefaultChildViewID = " C3 ";
  // No portal record names one: the main view's own.
  Load("03");
  EXPECT_EQ(HostState().gsCurSubAppCode, "03");
  EXPECT_EQ(c_->CurChildView, c_->FindChildView("03", "C3"));

  // The micro portal's [individuation] "DefaultViewID" wins, held by the micro portal.
  brantle::FrameTables().gsMicroPortalInfo = brantle::GetpSubAppInfo("02");
  // C1 has no application part, so it is resolved against the micro portal 02 that holds the
  // setting, not against the 03 being opened.
  SysSetting("02", "individuation", "DefaultViewID", "C1");
  Load("03");
  EXPECT_EQ(c_->CurChildView, c_->FindChildView("02", "C1"));

  // A reference whose view part is empty counts as none; the portal record (posture 1)
  // comes next.
  SysSetting("02", "individuation", "DefaultViewID", "02#");
  SysSetting("01", "individuation", "DefaultViewID", "03#C3");
  // Cleared so that the result below can only come from this load and not from the previous one.
  c_->CurChildView = nullptr;
  Load("03");
  EXPECT_EQ(c_->CurChildView, c_->FindChildView("03", "C3"));
}

TEST_F(DefaultSubAppTest, LocateChildViewMenuCaptions) {
  TExecPropModel titled("02", kExecSwitch, "MenuBarTitle=Bar;MenuBarTitleLeftMargin=abc");
  AddChannel("ch", titled);
  struct Case {
    const char* params;
    const char* mainCaption;
    const char* label;
    int left;
  } cases[] = {
      {"MenuBarTitle=Bar;MenuBarTitleLeftMargin=abc", "", "Bar", 66},
      {"MenuBarTitleLeftMargin=12", "", "Title ch", 12},
      {"MenuBarTitle=Bar;MenuBarTitleLeftMargin=12", "Main caption", "Main caption", -1},
  };
  for (const Case& k : cases) {
    // The channel refers to this object and does not copy it, so the change is seen by the next
    // lookup and the object must live as long as the menu uses it.
    titled.Params = k.params;
    brantle::GetAppMainViewCfgHash("02")->MenuBarCaption = k.mainCaption;
    // A marker that no row sets as a margin, so -1 afterwards means it was left alone.
    menu_.menuCaptionLeft = -1;
    menu_.calls.clear();
    std::string caption;
    GetAppFrameWork().LocateChildViewMenu("02", caption);
    EXPECT_EQ(caption, k.label) << k.params;
    EXPECT_EQ(menu_.menuCaption, k.label) << k.params;
    EXPECT_EQ(menu_.menuCaptionLeft, k.left) << k.params;
    EXPECT_TRUE(menu_.Has(std::string("TabCaption|02|") + k.label)) << k.params;
  }
  // The code is compared without regard to case; no matching entry keeps the label.
  brantle::GetAppMainViewCfgHash("02")->MenuBarCaption.clear();
  titled.Params = "MenuBarTitle=Lower";
  // Starts empty, so the text returned for 03 is the label the last table row left on the menu.
  std::string caption;
  GetAppFrameWork().LocateChildViewMenu("03", caption);
  EXPECT_EQ(caption, "Main caption");
  titled.AppCode = "ab";
  AddApp("AB", "Letters");
  GetAppFrameWork().LocateChildViewMenu("AB", caption);
  EXPECT_EQ(caption, "Lower");
  // An empty code walks nothing and names no tab.
  menu_.calls.clear();
  // The caption keeps its earlier text, because nothing is written to it.
  GetAppFrameWork().LocateChildViewMenu("", caption);
  EXPECT_EQ(caption, "Lower");
  EXPECT_TRUE(menu_.calls.empty());
}

}  // namespace
}  // namespace corvell::testing
