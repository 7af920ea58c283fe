// Switching sub-applications and child views, the database mend and admission.
#include "views_fixture.h"

#include "hosting/containercfg.h"
#include "startup/initactions.h"
#include "startup/microportalhooks.h"
#include "win/ini.h"

namespace corvell::testing {
namespace {

// Drives the container through switches of sub-applications and child views and checks that a
// refused or failed switch leaves the earlier state in place. Message boxes, the frame services
// and the view module's calls are recorded by the inherited fixture, so tests read the outcome
// from the host state and from these records. The remaining tests cover opening databases,
// admission by code, version and external login, bar visibility and the start-up hooks.
class SwitchingTest : public ViewsTest {
 protected:
  // The record must already exist, since its settings file name is set here. The value goes into
  // the file in the application's own folder.
  void SysSetting(const std::string& code, const std::string& section, const std::string& key, const std::string& v) {
    brantle::GetpSubAppInfo(code)->SysConfigFile = "SysConfig.ini";
    ASSERT_TRUE(win::WritePrivateProfileString(section, key, v, (dir_ / "Apps" / code / "SysConfig.ini").string()));
  }
  // Forces a switch that has to succeed. The flag starts as false, so the check shows that the
  // container itself set it.
  void MakeCurrent(const std::string& code) {
    bool can = false;
    c_->SwitchSubApp(code, can, true);
    ASSERT_TRUE(can) << code;
  }
};

TEST_F(SwitchingTest, DecliningTheQuestionLeavesEverythingAsItWas) {
  AddApp("02", "Second");
  AddApp("03", "Third");
  MakeCurrent("02");
  OpenTabs(3);
  // The user answers no. With three tabs open the switch asks first, and the flag starts as true
  // to prove that the refusal is written to it.
  boxes_->answer = false;
  services_.calls.clear();
  bool can = true;
  c_->SwitchSubApp("03", can, true);
  EXPECT_FALSE(can);
  EXPECT_EQ(HostState().gsCurSubAppCode, "02");
  EXPECT_EQ(HostState().gsFormTabsList.size(), 3u);
  // No closing was even requested, because the question comes before the forms are closed.
  EXPECT_EQ(std::count(services_.calls.begin(), services_.calls.end(), "CloseAllWorkForms"), 0);
  EXPECT_EQ(c_->CurSubAppView, c_->FindSubAppView("02"));
}

TEST_F(SwitchingTest, AcceptedQuestionClosesTheFormsUnlessOneRefuses) {
  AddApp("02", "Second");
  AddApp("03", "Third");
  AddApp("04", "Fourth");
  MakeCurrent("02");
  OpenTabs(3);
  // The question is accepted, but the closing then fails, which has to stop the switch as well.
  services_.formsClose = false;  // a work form refuses to close
  bool can = true;
  c_->SwitchSubApp("03", can, true);
  EXPECT_FALSE(can);
  EXPECT_EQ(boxes_->texts.size(), 1u);  // the question; nothing more is shown
  EXPECT_EQ(HostState().gsCurSubAppCode, "02");
  services_.formsClose = true;
  MakeCurrent("04");
  EXPECT_EQ(HostState().gsCurSubAppCode, "04");
  // Once the forms agree to close, one of the three tabs is left.
  EXPECT_EQ(HostState().gsFormTabsList.size(), 1u);
  EXPECT_EQ(c_->CurSubAppView, c_->FindSubAppView("04"));
}

TEST_F(SwitchingTest, NoQuestionWhileTheBaseApplicationIsCurrent) {
  AddApp("02", "Second");
  MakeCurrent("01");
  OpenTabs(3);
  // A no would stop the switch if the question came, so success shows that it was not asked.
  boxes_->answer = false;
  boxes_->texts.clear();
  MakeCurrent("02");
  EXPECT_TRUE(boxes_->texts.empty());
  EXPECT_EQ(HostState().gsCurSubAppCode, "02");
}

TEST_F(SwitchingTest, FailingSwitchRestoresTheCurrentCode) {
  AddApp("02", "Second");
  AddApp("03", "Third");
  // The init export of the target fails, so the switch breaks off after it has begun. The earlier
  // code and view have to come back, and closing the main window has to be enabled again.
  brantle::GetAppMainViewCfgHash("03")->ExportNameInit = "InitFails";
  MakeCurrent("02");
  bool can = true;
  c_->SwitchSubApp("03", can, true);
  EXPECT_FALSE(can);
  EXPECT_EQ(HostState().gsCurSubAppCode, "02");
  EXPECT_EQ(c_->CurSubAppView, c_->FindSubAppView("02"));
  EXPECT_TRUE(HostState().gsMainCloseEnabled);
}

TEST_F(SwitchingTest, ChildViewOfAnotherSubApplicationLoadsItFirst) {
  AddApp("02", "Second");
  AddApp("03", "Third");
  // C1 is listed under "02", but its view module 0301 belongs to application "03".
  AddEntity("02", "C1", "0301", "InitChild");
  // "03" must not be loaded yet, otherwise its view below would not prove that the child view
  // brought it in.
  ASSERT_EQ(c_->FindSubAppView("03"), nullptr);
  MakeCurrent("02");
  std::string params = "x=1";
  bool can = false;
  EXPECT_TRUE(c_->SwitchChildView("02", "C1", params, can));
  EXPECT_TRUE(can);
  ASSERT_NE(c_->FindSubAppView("03"), nullptr);
  EXPECT_TRUE(c_->FindSubAppView("03")->Initialised);  // the owner's main view ran its init
  EXPECT_EQ(c_->CurChildView, c_->FindChildView("02", "C1"));
  EXPECT_EQ(Count("InitChild"), 1);
}

TEST_F(SwitchingTest, FailedDatabaseOpenLeavesNoLoadedView) {
  AddApp("02", "Second")->DBConfig = "DB.xml";
  int opens = 0;
  // The opener captures locals of this test by reference, so it has to be removed before the test
  // ends.
  SetDatabaseOpener([&](std::string_view, std::string& err) {
    ++opens;
    err = "cannot open";
    return false;
  });
  std::string err;
  EXPECT_FALSE(c_->LoadSubApp("02", err));
  EXPECT_EQ(err, "cannot open");
  EXPECT_FALSE(c_->LoadSubApp("02", err));
  // A failed opening is not remembered: the second load tries again and no half-loaded view is
  // kept.
  EXPECT_EQ(opens, 2);
  EXPECT_EQ(c_->FindSubAppView("02"), nullptr);
  // With the opener taken away the same code loads, so the two failures left nothing behind that
  // blocks it.
  SetDatabaseOpener({});
  EXPECT_TRUE(c_->LoadSubApp("02", err));
  EXPECT_NE(c_->FindSubAppView("02"), nullptr);
}

TEST_F(SwitchingTest, DatabaseOfAnUnknownCode) {
  std::string err;
  EXPECT_FALSE(c_->OpenSubAppDatabase("77", err));
  EXPECT_NE(err.find("70017034"), std::string::npos) << err;
  AddApp("02", "Second");
  EXPECT_TRUE(c_->OpenSubAppDatabase("02", err));  // no database configured
  EXPECT_FALSE(RepairAccessDB("02", err));
  // The text still held the message about "77", so an empty one shows that it was cleared on the
  // way.
  EXPECT_EQ(err, "");
}

TEST_F(SwitchingTest, AdmissionRefusesAnEmptyCodeAndUnknownCodes) {
  for (const char* code : {"", "  ", "77"}) {
    // Every refusal enables the left menu once more, so the count goes up by one per code.
    const int before = leftMenuEnables_;
    EXPECT_FALSE(CheckSubAppCanLoad(code)) << code;
    EXPECT_EQ(leftMenuEnables_, before + 1) << code;
  }
}

TEST_F(SwitchingTest, AdmissionComparesVersionsPartByPart) {
  AddApp("02", "Second");
  // Compared as plain text, "10.0" would sort before "9.0" and the first two cases would come out
  // the other way round. An empty lowest version sets no limit.
  struct Case {
    const char* base;
    const char* low;
    bool admitted;
  } cases[] = {{"10.0", "9.0", true}, {"9.0", "10.0", false}, {"2.1.5", "", true}};
  for (const auto& c : cases) {
    brantle::GetpSubAppInfo("01")->Version = c.base;
    brantle::GetpSubAppInfo("02")->FrameLowVersion = c.low;
    boxes_->texts.clear();
    const int before = leftMenuEnables_;
    EXPECT_EQ(CheckSubAppCanLoad("02"), c.admitted) << c.base << " / " << c.low;
    // An admission leaves the left menu alone. A refusal enables it once and shows exactly one
    // message.
    EXPECT_EQ(leftMenuEnables_, before + (c.admitted ? 0 : 1));
    if (!c.admitted) {
      ASSERT_EQ(boxes_->texts.size(), 1u);
      EXPECT_EQ(boxes_->texts[0], brantle::GetMsg(101042, "70017036", 1));
    }
  }
}

TEST_F(SwitchingTest, ExternalLoginDecidesAdmission) {
  AddApp("02", "Second");
  // Module "01014" of the base application is the external login.
  auto m = std::make_unique<brantle::ModuleRec>();
  m->ModuleCode = "01014";
  m->AppCode = "01";
  m->DllName = "View.so";
  m->LibraryPath = dir_.string() + "/Apps/01/View.so";
  brantle::GetpSubAppInfo("01")->Modules.push_back(std::move(m));
  // This setting in the application's own file makes admission go through the external login.
  SysSetting("02", "thirdinfo", "3rd", "1");
  EXPECT_FALSE(CheckSubAppCanLoad("02"));
  ::setenv("VIEWMODULE_CONTINUE", "1", 1);
  EXPECT_TRUE(CheckSubAppCanLoad("02"));
  // The login is asked at each admission, and its answer decides: refused first, let through after
  // the environment variable is set.
  EXPECT_EQ(Count("Login3rdPartSysEx"), 2);
  EXPECT_NE(std::find(Calls().begin(), Calls().end(), "Login3rdPartSysEx|AppCode=02"), Calls().end());
}

TEST_F(SwitchingTest, BarVisibilityFollowsTheView) {
  AddApp("02", "Second");
  TSubAppView* v = c_->GetSubAppView("02", "");
  // The two flags differ, so a mix-up of the menu bar and the tool bar would show in the recorded
  // calls.
  v->ViewEntity->MenuBarVisible = false;
  v->ViewEntity->ToolBarVisible = true;
  services_.calls.clear();
  ApplyBarVisibility(v);
  EXPECT_EQ(services_.calls, (std::vector<std::string>{"LeftMenu|0", "Tools|1"}));
}

TEST_F(SwitchingTest, StartUpReadsTheMicroPortalFromTheContainer) {
  AddApp("02", "Second");
  SysSetting("02", "individuation", "ShowRisewell", "0");
  InstallMicroPortalHooks();
  EXPECT_EQ(MicroPortalAppCode(), "");  // no micro portal yet
  // Without a micro portal the caller's default comes back. Further down the same call gives "0"
  // from the settings file of "02".
  EXPECT_EQ(MicroPortalSysConfigParam("individuation", "ShowRisewell", "1"), "1");
  brantle::FrameTables().gsMicroPortalInfo = brantle::GetpSubAppInfo("02");
  EXPECT_EQ(MicroPortalAppCode(), "02");
  EXPECT_EQ(MicroPortalSysConfigParam("individuation", "ShowRisewell", "1"), "0");
  EXPECT_TRUE(MicroPortalHasSysConfigKey("individuation", "ShowRisewell"));
  EXPECT_FALSE(MicroPortalHasSysConfigKey("individuation", "Other"));
  // The micro portal is still set here, so the empty answers come from the missing hooks.
  SetMicroPortalHooks({});
  EXPECT_EQ(MicroPortalAppCode(), "");
  EXPECT_FALSE(MicroPortalHasSysConfigKey("individuation", "ShowRisewell"));
}

}  // namespace
}  // namespace corvell::testing
