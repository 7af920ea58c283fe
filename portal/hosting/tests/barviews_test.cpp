// The navigation-bar and menu-bar views and the main window's preparation at the end of
// start-up.
#include "views_fixture.h"

#include "brantle/frame.h"
#include "hosting/initmainframe.h"
#include "win/ini.h"

namespace corvell::testing {
namespace {

// Answers null for the banner, the navigate dispatch and the menu-bar presenter, and records each
// of these requests, so a test can prove that none was made.
class TBarServices : public TRecordingServices {
 public:
  IAppBannerIntf* GetAppBanner(const std::string& typeName) override {
    calls.push_back("GetAppBanner|" + typeName);
    return nullptr;
  }
  void ApplyMessageBadgeStyle() override { calls.push_back("ApplyMessageBadgeStyle"); }
  void ArrangeChannelBar() override { calls.push_back("ArrangeChannelBar"); }
  win::HWND WindowHandle() override { return window; }
  win::HWND ClientPanelHandle() override { return 88; }
  // InitMainFrame stores this pointer as the parent form and the test compares it. The object is
  // not a QWidget, so nothing may be called through it.
  QWidget* ClientPanel() override { return reinterpret_cast<QWidget*>(this); }  // an identity only
  void ShowWindow() override { calls.push_back("ShowWindow"); }
  INavigateDispatch* GetNavigateDispatch() override {
    calls.push_back("GetNavigateDispatch");
    return nullptr;
  }
  IAppMenuBarPresenter* GetAppMenuBarPresenter() override {
    calls.push_back("GetAppMenuBarPresenter");
    return nullptr;
  }
  // 0 means a main window without a handle; InitMainFrame then keeps the main frame handle it
  // finds.
  win::HWND window = 0;
};

class BarViewsTest : public ViewsTest {
 protected:
  void SetUp() override {
    ViewsTest::SetUp();
    SetMainFrameServices(&bar_);
    auto& t = brantle::FrameTables();
    // The frame tables are shared by all tests, and a portal pointer left from one of them would
    // change which configuration is chosen here.
    t.gsMicroPortalInfo = nullptr;
    t.gsDefaultMicroPortalInfo = nullptr;
  }
  void TearDown() override {
    auto& t = brantle::FrameTables();
    t.gsMicroPortalInfo = nullptr;
    t.gsDefaultMicroPortalInfo = nullptr;
    brantle::GetMainFrameDataVO().setStringParameter("DLCS_silence", "");
    // The parent form may still point at bar_, which is destroyed with the fixture.
    HostState().gsMainFrameParentForm = nullptr;
    ViewsTest::TearDown();
  }
  // Gives one sub-application its own canLoad3rd value: its record must name the ini file and the
  // file must hold the setting. The record has to exist already, because it is used without a
  // check.
  void Individuation(const std::string& code, const std::string& value) {
    brantle::GetpSubAppInfo(code)->SysConfigFile = "SysConfig.ini";
    ASSERT_TRUE(win::WritePrivateProfileString("individuation", "canLoad3rd", value,
                                               (dir_ / "Apps" / code / "SysConfig.ini").string()));
  }
  std::string Folder(const std::string& code) const { return brantle::GetSubAppPath(code); }
  TBarServices bar_;
};

// Configurations are added from the lowest rank upward and none is removed, so each expectation
// shows the newest one winning over those set before it: 04, then 01, 03 and 02.
TEST_F(BarViewsTest, ConfigurationFallsFromMicroPortalToDefaultToPostureOne) {
  auto* micro = AddApp("02", "Micro");
  auto* def = AddApp("03", "Default");
  AddApp("04", "Other");
  auto& t = brantle::FrameTables();
  // Find gives access to the table entry itself, so an assignment through this lambda changes what
  // the choosers read.
  auto entity = [](const std::string& code) { return brantle::FrameTables().gsAppMainViewCfgHash.Find(code); };
  entity("04")->NavBarConfig = "nav04.xml";
  entity("04")->MenuBarConfig = "menu04.xml";
  // Only another sub-application has one: the first main view in table order.
  t.gsMicroPortalInfo = micro;
  t.gsDefaultMicroPortalInfo = def;
  EXPECT_EQ(ChooseNavBarConfigFile(), Folder("04") + "nav04.xml");
  // The portal of posture 1 (the base application) comes before it.
  entity("01")->NavBarConfig = "nav01.xml";
  EXPECT_EQ(ChooseNavBarConfigFile(), Folder("01") + "nav01.xml");
  // Then the default micro portal, then the micro portal in force.
  entity("03")->NavBarConfig = "nav03.xml";
  EXPECT_EQ(ChooseNavBarConfigFile(), Folder("03") + "nav03.xml");
  entity("02")->NavBarConfig = "nav02.xml";
  EXPECT_EQ(ChooseNavBarConfigFile(), Folder("02") + "nav02.xml");
  // The menu bar chooses by its own configuration.
  EXPECT_EQ(ChooseMenuBarConfigFile(), Folder("04") + "menu04.xml");

  brantle::TAppViewEntity* found = nullptr;
  std::string config;
  EXPECT_TRUE(FindNavBarConfig("02", found, config));
  EXPECT_EQ(found, entity("02"));
  EXPECT_EQ(config, "nav02.xml");
  // The search for a single code has no fallback: 02 has no menu file, and the one of 04 is not
  // used in its place.
  EXPECT_FALSE(FindMenuBarConfig("02", found, config));
  EXPECT_FALSE(FindNavBarConfig("99", found, config));
  // The pointer set by the successful search does not survive the failed ones.
  EXPECT_EQ(found, nullptr);
}

TEST_F(BarViewsTest, NoConfigurationAnywhere) {
  EXPECT_EQ(ChooseNavBarConfigFile(), "");
  EXPECT_EQ(ChooseMenuBarConfigFile(), "");
  EXPECT_FALSE(c_->LoadAppNavBarView());
  EXPECT_FALSE(c_->LoadAppMenuBarView());
}

TEST_F(BarViewsTest, CanLoad3rdFromTheFirstMicroPortalThatSetsIt) {
  EXPECT_EQ(c_->GetCanLoad3rd(), "0");  // no setting anywhere
  ASSERT_TRUE(win::WritePrivateProfileString("individuation", "canLoad3rd", "2", (dir_ / "SysConfig.ini").string()));
  EXPECT_EQ(c_->GetCanLoad3rd(), "2");  // the portal's own
  AddApp("02", "Ordinary");
  Individuation("02", "5");  // not a micro portal
  EXPECT_EQ(c_->GetCanLoad3rd(), "2");
  // Trace: 02 is passed over although it holds 5, 03 has kind 1 but no setting, so the search goes
  // on to 04, whose 1 wins over the portal's own 2.
  AddApp("03", "Micro")->Kind = 1;
  AddApp("04", "Micro")->Kind = 1;
  Individuation("04", "1");
  EXPECT_EQ(c_->GetCanLoad3rd(), "1");
}

TEST_F(BarViewsTest, WithoutAViewTheBannerStaysAsItIs) {
  brantle::FrameTables().gsAppMainViewCfgHash.Find("01")->NavBarConfig = "nav.xml";
  brantle::FrameTables().gsAppMainViewCfgHash.Find("01")->MenuBarConfig = "menu.xml";
  // Emptied here so that the final check covers the two load calls and nothing from the set-up.
  bar_.calls.clear();
  EXPECT_FALSE(c_->LoadAppNavBarView());
  EXPECT_FALSE(c_->LoadAppMenuBarView());
  EXPECT_TRUE(bar_.calls.empty());
}

TEST_F(BarViewsTest, InitMainFrameNamesTheWindowAndShowsItUnlessSilent) {
  struct {
    const char* silence;
    bool shown;
  } rows[] = {{"", true}, {"1", false}};
  bar_.window = 4242;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.silence);
    bar_.calls.clear();
    // Each row starts from the old handle; otherwise the second would find 4242 left by the first
    // and pass without any renaming.
    brantle::SetMainFrameHandle(window_);
    brantle::GetMainFrameDataVO().setStringParameter("DLCS_silence", row.silence);
    // The old text shows that a successful run empties the message.
    std::string msg = "old";
    EXPECT_TRUE(InitMainFrame(true, msg));
    EXPECT_EQ(msg, "");
    EXPECT_EQ(brantle::GetMainFrameHandle(), 4242u);
    EXPECT_EQ(HostState().gsMainFrameParentForm, reinterpret_cast<QWidget*>(&bar_));
    // The badge style is applied in both rows; silence holds back the showing of the window, not
    // its preparation.
    EXPECT_EQ(std::count(bar_.calls.begin(), bar_.calls.end(), "ApplyMessageBadgeStyle"), 1);
    EXPECT_EQ(std::count(bar_.calls.begin(), bar_.calls.end(), "ShowWindow"), row.shown ? 1 : 0);
  }
  // Without a window nothing is renamed.
  bar_.window = 0;
  brantle::SetMainFrameHandle(window_);
  std::string msg;
  EXPECT_TRUE(InitMainFrame(false, msg));
  EXPECT_EQ(brantle::GetMainFrameHandle(), window_);
}

}  // namespace
}  // namespace corvell::testing
