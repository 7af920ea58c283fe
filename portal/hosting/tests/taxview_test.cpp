// The tax-view binder over a fake module "01021" of the base application, the navigation
// bar's JSON data, the fast refresh of the channel bar and the navigation view handed to
// the dispatcher.
#include <algorithm>

#include <nlohmann/json.hpp>

#include "hosting/barviewmodels.h"
#include "hosting/zevopolymer.h"
#include "menu/menubarpresenter.h"
#include "menu_fixture.h"
#include "navigation/navdispatch.h"
#include "win/library.h"

namespace corvell::testing {
namespace {

// Tests the binder to the tax-view module and the container operations that use its views. A test
// writes a control file that tells the fake module what to answer, installs the module, calls the
// container or the binder and then reads the module's log. The fake dispatcher and services record
// what reaches the main frame. Several tests follow the ownership of the module's objects through
// its count of live ones, because a view has to be given back while the module is still loaded.
class TFakeDispatch : public INavigateDispatch {
 public:
  void SetAppPath(const std::string& path) override { appPath = path; }
  void SetViewModel(INavigatorViewModel* v) override { view = v; }
  void SetOnSelected(TSelectCallback) override {}
  void SetOnClick(TClickCallback) override {}
  IBaseBannerDeal* BannerDeal() override { return nullptr; }
  void ApplySysButtons() override {}
  // Records the question and refuses just the id "hide", so tests can see which actions were asked
  // about and what came of the answer.
  bool CheckMenuVisible(IAction* action) override {
    checked.push_back(action->GetId());
    return action->GetId() != "hide";
  }
  void SetPopMenuMore(TTavrinPopupMenu*, IActionList* actions, int padding) override {
    // A missing list is noted as -1, which keeps it apart from an empty one.
    more.push_back(std::to_string(actions ? actions->GetCount() : -1) + "|" + std::to_string(padding));
  }
  std::string appPath;
  INavigatorViewModel* view = nullptr;
  std::vector<std::string> checked, more;
};

// Answers with the real object if a test has set one, otherwise with the fake if it is switched
// on, otherwise with null. The real objects are not owned here.
class TTaxViewServices : public TRecordingServices {
 public:
  IAppBannerIntf* GetAppBanner(const std::string& typeName) override {
    // The same banner is returned for every type, so the recorded name is what shows which type
    // was asked for.
    calls.push_back("GetAppBanner|" + typeName);
    return &banner;
  }
  void ArrangeChannelBar() override { calls.push_back("ArrangeChannelBar"); }
  INavigateDispatch* GetNavigateDispatch() override {
    if (realDispatch) return realDispatch;
    return withDispatch ? &dispatch : nullptr;
  }
  INavigateDispatch* realDispatch = nullptr;
  IAppMenuBarPresenter* GetAppMenuBarPresenter() override {
    if (realPresenter) return realPresenter;
    return withPresenter ? &presenter : nullptr;
  }
  IAppMenuBarPresenter* realPresenter = nullptr;
  TFakeBanner banner;
  TFakeDispatch dispatch;
  TFakeMenuBarPresenter presenter;
  // By default there is a dispatcher and no menu-bar presenter. Tests change this to see who ends
  // up holding a view.
  bool withDispatch = true;
  bool withPresenter = false;
};

class TaxViewTest : public ViewsTest {
 protected:
  void SetUp() override {
    ViewsTest::SetUp();
    // Puts this fixture's own services in place of those set up by the base class.
    SetMainFrameServices(&services_);
    taxLog_ = (dir_ / "taxview.log").string();
    control_ = (dir_ / "taxview.ctl").string();
    ::setenv("TAXVIEW_LOG", taxLog_.c_str(), 1);
    ::setenv("TAXVIEW_CONTROL", control_.c_str(), 1);
    auto& t = brantle::FrameTables();
    t.gsMicroPortalInfo = nullptr;
    t.gsDefaultMicroPortalInfo = nullptr;
  }
  void TearDown() override {
    ::unsetenv("TAXVIEW_LOG");
    ::unsetenv("TAXVIEW_CONTROL");
    ViewsTest::TearDown();
    GetZevoPolymer()->Bind();  // the records are gone: nothing stays bound
  }
  // Module "01021" of the base application in its folder, and the binder bound to it.
  void InstallTaxView() {
    auto* base = brantle::GetpSubAppInfo("01");
    // The first module of the base application serves as a pattern. Its handle and loaded flag are
    // reset below, so the copy does not pass for a library that is already loaded.
    auto m = std::make_unique<brantle::ModuleRec>(*base->Modules[0]);
    m->ModuleCode = "01021";
    m->DllName = "TaxView.so";
    m->LibraryPath = dir_.string() + "/" + base->RootPath.str() + "TaxView.so";
    m->Handle = 0;
    m->Loaded = false;
    base->Modules.push_back(std::move(m));
    // The library has to be in place before Bind, which loads it from the path set above.
    std::filesystem::copy_file(TAXVIEW_TEST_MODULE, dir_ / "Apps" / "01" / "TaxView.so",
                               std::filesystem::copy_options::overwrite_existing);
    ASSERT_TRUE(GetZevoPolymer()->Bind());
  }
  // Writes one instruction per line and replaces earlier ones. An action line holds id, caption,
  // visibility, application code, a number for the mode and parameters, separated by bars.
  void Control(const std::vector<std::string>& lines) {
    std::ofstream out(control_);
    for (const auto& l : lines) out << l << "\n";
  }
  std::vector<std::string> TaxCalls() const {
    std::vector<std::string> lines;
    // When the module was not called there may be no log, and the result is then empty.
    std::ifstream in(taxLog_);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
  }
  void NavBarConfig(const std::string& code, const std::string& file) {
    brantle::FrameTables().gsAppMainViewCfgHash.Find(code)->NavBarConfig = file;
  }
  long CountCalls(const std::string& line) const {
    const auto calls = TaxCalls();
    // Counts whole lines, so calls that were logged with arguments need their full text.
    return std::count(calls.begin(), calls.end(), line);
  }
  // How many of the module's counted objects are alive.
  static int LiveObjects() {
    auto live = reinterpret_cast<int (*)()>(
        win::GetProcAddress(reinterpret_cast<win::HMODULE>(GetZevoPolymer()->ModuleHandle), "TaxViewLiveObjects"));
    // Without the export the answer is -1, so a module that is not bound cannot be mistaken for
    // one with no objects left.
    return live ? live() : -1;
  }
  TTvMenuItem* AddChannel(const std::string& name, bool visible) {
    TTvMenuItem* item = services_.banner.bar.Menus().Add();
    item->SetName(name);
    item->SetVisible(visible);
    return item;
  }

  // Hides the inherited member of the same name, so the tests here see the services that were
  // registered in SetUp.
  TTaxViewServices services_;
  std::string taxLog_, control_;
};

TEST_F(TaxViewTest, WithoutTheModuleEveryOperationAnswersNilOrMinusOne) {
  TZevoPolymer* p = GetZevoPolymer();
  EXPECT_FALSE(p->Bind());
  std::string params = "canLoad3rd=0";
  EXPECT_EQ(p->InitParams(params), -1);
  EXPECT_EQ(p->GetChildViews("x.xml"), nullptr);
  EXPECT_EQ(p->GetNavbarView("x.xml"), nullptr);
  EXPECT_EQ(p->GetMenuBarView("x.xml"), nullptr);
  EXPECT_EQ(p->GetMenusView("dir", "v"), nullptr);
  EXPECT_EQ(p->GetSysProcess("steps.xml"), nullptr);
  // A navigation file is configured, so the failures below come from the missing module and not
  // from a missing setting.
  NavBarConfig("01", "nav.xml");
  std::string text = "old";
  EXPECT_FALSE(c_->GetNavbarMenuData(text));
  // The caller's text is left as it was when no data can be built.
  EXPECT_EQ(text, "old");
  EXPECT_FALSE(c_->FastRefreshAppNavBar());
  EXPECT_FALSE(c_->LoadAppNavBarView());
  EXPECT_EQ(services_.dispatch.view, nullptr);
}

TEST_F(TaxViewTest, TheSixExportsGetTheirPathsAndTheParameterBuffer) {
  Control({"init=7", "child=main|0101|1", "child=sub|0102|0"});
  InstallTaxView();
  TZevoPolymer* p = GetZevoPolymer();
  std::string params = "canLoad3rd=1";
  EXPECT_EQ(p->InitParams(params), 7);
  // The parameter buffer holds 500 characters with the closing zero, so 499 of the 600 letters
  // arrive.
  std::string longText(600, 'k');
  p->InitParams(longText);  // cut to the buffer

  IChildViewList* list = p->GetChildViews("/apps/01/child.xml");
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->GetCount(), 2);
  EXPECT_EQ(list->GetMainView()->GetID(), "main");
  EXPECT_EQ(list->GetChildView(1)->GetViewModuleCode(), "0102");
  EXPECT_EQ(list->GetChildView(1)->GetExportNameFreeCompany(), "FreeCompany");
  EXPECT_EQ(list->GetMainView()->GetDisplayType(), 1);
  // An index past the end answers null instead of raising.
  EXPECT_EQ(list->GetChildView(2), nullptr);
  // The caller owns the views it gets from the binder and has to release each one.
  list->Release();

  IMenuBarViewModel* bar = p->GetMenuBarView("/apps/01/menubar.xml");
  ASSERT_NE(bar, nullptr);
  bar->Release();
  IMenusViewModel* menus = p->GetMenusView("/apps/01/", "sub");
  ASSERT_NE(menus, nullptr);
  menus->Release();
  EXPECT_EQ(p->GetSysProcess("/steps.xml"), nullptr);

  // This is the complete log in order. Giving back the menu-bar view leaves a line of its own,
  // while releasing the child-view list and the menus leaves none.
  const std::vector<std::string> expected = {
      "IniteVarnsParams|canLoad3rd=1|500",      "IniteVarnsParams|" + std::string(499, 'k') + "|500",
      "GeteVarnsChildViews|/apps/01/child.xml", "GeteVarnsMenuBarView|/apps/01/menubar.xml",
      "FreeMenuBarView",                        "GeteVarnsMenusView|/apps/01/|sub",
      "GetSysProcess|/steps.xml"};
  EXPECT_EQ(TaxCalls(), expected);
}

TEST_F(TaxViewTest, AnExportWithoutAnInterfaceAnswersNil) {
  // The exports exist but deliver no interface, which has to look to callers like a view that is
  // not there.
  Control({"none=GeteVarnsNavbarView", "none=GeteVarnsChildViews"});
  InstallTaxView();
  EXPECT_EQ(GetZevoPolymer()->GetNavbarView("nav.xml"), nullptr);
  EXPECT_EQ(GetZevoPolymer()->GetChildViews("child.xml"), nullptr);
  NavBarConfig("01", "nav.xml");
  std::string text;
  EXPECT_FALSE(c_->GetNavbarMenuData(text));
}

TEST_F(TaxViewTest, NavbarDataListsTheVisibleActionsInOrder) {
  // The parameters of the first action supply childViewID and FuncCode. The second action is
  // invisible and must be missing from the text.
  Control({"action=tax|申报|1|02|129|childViewID=cv1;FuncCode=F01;",
           "action=gone|Hidden|0|02|0|",
           "action=home|首页|1|01|0|"});
  InstallTaxView();
  AddApp("02", "Tax");
  NavBarConfig("02", "nav02.xml");  // the first entity in table order that has one
  std::string text;
  ASSERT_TRUE(c_->GetNavbarMenuData(text));
  // Mode 129 is written as execmode 1 and mode 0 as 0. Keys that the parameters do not name become
  // empty strings, so every entry has the same fields.
  EXPECT_EQ(text,
            "[{\"channelId\":\"tax\",\"displayName\":\"申报\",\"childViewID\":\"cv1\",\"AppCode\":\"02\","
            "\"execmode\":\"1\",\"FuncCode\":\"F01\"},"
            "{\"channelId\":\"home\",\"displayName\":\"首页\",\"childViewID\":\"\",\"AppCode\":\"01\","
            "\"execmode\":\"0\",\"FuncCode\":\"\"}]");
  // The view is given back once the text is built.
  EXPECT_EQ(TaxCalls(), (std::vector<std::string>{"GeteVarnsNavbarView|" + brantle::GetSubAppPath("02") + "nav02.xml",
                                                   "FreeNavView"}));
}

TEST_F(TaxViewTest, NavbarDataSwallowsTheModulesError) {
  // The module raises inside the call. The container catches this and answers false, and the text
  // from before stays.
  Control({"throw=GeteVarnsNavbarView"});
  InstallTaxView();
  NavBarConfig("01", "nav.xml");
  std::string text = "old";
  EXPECT_FALSE(c_->GetNavbarMenuData(text));
  EXPECT_EQ(text, "old");
  EXPECT_FALSE(c_->FastRefreshAppNavBar());
}

TEST_F(TaxViewTest, FastRefreshAppliesTheDispatchersVisibilityToMatchingChannels) {
  // Three actions meet four channels: TAX and hide find a partner, extra has no channel, and two
  // channels have no action.
  Control({"action=TAX|申报|1|02|0|", "action=hide|Hidden|1|02|0|", "action=extra|More|0|02|0|"});
  InstallTaxView();
  NavBarConfig("01", "nav.xml");
  TTvMenuItem* tax = AddChannel("tax", false);     // matched without regard to case
  TTvMenuItem* hide = AddChannel("hide", true);
  TTvMenuItem* alone = AddChannel("alone", false);  // no action: kept as it is
  TTvMenuItem* shown = AddChannel("shown", true);
  // Adding and preparing may have left entries, and the complete list is compared further down.
  services_.calls.clear();
  ASSERT_TRUE(c_->FastRefreshAppNavBar());
  EXPECT_TRUE(tax->Visible());
  EXPECT_FALSE(hide->Visible());
  EXPECT_FALSE(alone->Visible());
  EXPECT_TRUE(shown->Visible());
  // The dispatcher is asked just about actions with a matching channel, so extra does not appear.
  EXPECT_EQ(services_.dispatch.checked, (std::vector<std::string>{"TAX", "hide"}));
  // The popup gets all three actions, including extra, with a padding of 5.
  EXPECT_EQ(services_.dispatch.more, (std::vector<std::string>{"3|5"}));
  // Begun and ended updates have to balance, otherwise the menus would stay locked against
  // redrawing.
  EXPECT_EQ(services_.banner.bar.Menus().UpdateCount(), 0);
  EXPECT_EQ(services_.calls, (std::vector<std::string>{"GetAppBanner|", "ArrangeChannelBar"}));
  // The actions carry the decided visibility; the parameter text went first.
  const auto calls = TaxCalls();
  EXPECT_EQ(calls.front(), "IniteVarnsParams|canLoad3rd=0|500");
  EXPECT_NE(std::find(calls.begin(), calls.end(), "SetVisible|TAX|1"), calls.end());
  EXPECT_NE(std::find(calls.begin(), calls.end(), "SetVisible|hide|0"), calls.end());
  // The view was needed for this refresh alone and goes back as the last step.
  EXPECT_EQ(calls.back(), "FreeNavView");
}

// If the module has no view to give, the refresh stops before it touches a channel or the popup,
// and no update is left open.
TEST_F(TaxViewTest, FastRefreshWithoutAViewLeavesTheBarAlone) {
  Control({"none=GeteVarnsNavbarView"});
  InstallTaxView();
  NavBarConfig("01", "nav.xml");
  TTvMenuItem* item = AddChannel("tax", true);
  EXPECT_FALSE(c_->FastRefreshAppNavBar());
  EXPECT_TRUE(item->Visible());
  EXPECT_TRUE(services_.dispatch.more.empty());
  EXPECT_EQ(services_.banner.bar.Menus().UpdateCount(), 0);
  // Without any configuration nothing is asked.
  NavBarConfig("01", "");
  EXPECT_FALSE(c_->FastRefreshAppNavBar());
}

TEST_F(TaxViewTest, LoadAppNavBarViewHandsTheModulesViewToTheDispatcher) {
  Control({"banner=TRegionalBanner", "action=tax|申报|1|02|0|"});
  InstallTaxView();
  NavBarConfig("01", "nav.xml");
  ASSERT_TRUE(c_->LoadAppNavBarView());
  ASSERT_NE(services_.dispatch.view, nullptr);
  EXPECT_EQ(services_.dispatch.view->GetChannelBar()->GetItem(0)->GetId(), "tax");
  EXPECT_EQ(services_.dispatch.appPath, brantle::GetSubAppPath("01"));
  // The type name comes from the view itself, so the view is fetched before the banner is chosen.
  EXPECT_EQ(services_.calls.front(), "GetAppBanner|TRegionalBanner");
  const auto calls = TaxCalls();
  // The parameters have to reach the module before it is asked for the view.
  EXPECT_EQ(calls.front(), "IniteVarnsParams|canLoad3rd=0|500");
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "FreeNavView"), 0);  // the dispatcher holds it
}

// Uses the real dispatcher instead of the fake, so the visibility comes from the installation hook
// and the menu rights.
TEST_F(TaxViewTest, TheNavigationDispatchGetsTheViewAndDecidesTheFastRefresh) {
  Control({"action=TAX|申报|1|02|0|", "action=later|稍后|1|09|0|"});
  InstallTaxView();
  NavBarConfig("01", "nav.xml");
  TNavigateDispatch dispatch;
  services_.realDispatch = &dispatch;
  // The hooks are global. They are reset before the test sets its own, and again at the end,
  // because the new ones capture locals.
  ResetNavigationHooks();
  std::vector<std::string> asked;
  // The application "09" still has to be installed: its channel stays visible.
  NavigationHooks().needAppTobeInstalled = [&](std::string_view app) {
    asked.emplace_back(app);
    return app == "09";
  };
  int bound = 0;
  // The comma expression counts the call and then reports success.
  NavigationHooks().bindBannerModel = [&] { return ++bound, true; };
  ASSERT_TRUE(c_->LoadAppNavBarView());
  ASSERT_NE(dispatch.NavigatorModel(), nullptr);
  EXPECT_EQ(dispatch.NavigatorModel()->GetChannelBar()->GetItem(0)->GetId(), "TAX");
  EXPECT_EQ(dispatch.ImageDir, brantle::GetSubAppPath("01"));
  EXPECT_EQ(bound, 1);  // the system-button step had the banner bind the model

  TTvMenuItem* tax = AddChannel("TAX", false);
  TTvMenuItem* later = AddChannel("later", false);
  ASSERT_TRUE(c_->FastRefreshAppNavBar());
  // The hook is asked for the application of both actions, in their order.
  EXPECT_EQ(asked, (std::vector<std::string>{"02", "09"}));
  EXPECT_TRUE(later->Visible());
  // "TAX" goes through the menu rights, which its application "02" does not pass here.
  EXPECT_FALSE(tax->Visible());
  // The dispatcher lets go of the view and the services forget the dispatcher before this local
  // object is destroyed.
  dispatch.SetViewModel(nullptr);
  services_.realDispatch = nullptr;
  ResetNavigationHooks();
}

TEST_F(TaxViewTest, TheChildViewListGoesBackOnceTheEntitiesAreBuilt) {
  Control({"child=main|0101|1", "child=sub|0102|0"});
  InstallTaxView();
  brantle::FrameTables().gsAppMainViewCfgHash.Find("01")->ChildViewConfig = "child.xml";
  ASSERT_TRUE(c_->LoadChildViewConfig("01"));
  const brantle::TAppViewEntity* sub = brantle::GetAppViewCfgHash("01", "sub");
  ASSERT_NE(sub, nullptr);
  // The entity still has its module code although the list is gone, so the values were taken over
  // and do not refer to the module's objects.
  EXPECT_EQ(sub->ViewModuleCode, "0102");
  // The list and its entries are released once the entities exist.
  EXPECT_EQ(LiveObjects(), 0);
}

TEST_F(TaxViewTest, AChildViewsMenusAreHeldByItsMenuMakerAlone) {
  InstallTaxView();
  AddEntity("01", "sub", "0101");
  TSubAppView* view = c_->GetSubAppView("01", "sub");
  ASSERT_NE(view, nullptr);
  view->BuildMenuModel();
  // One object stays alive: the menus held for this view. A second build must not raise the
  // number.
  EXPECT_EQ(LiveObjects(), 1);
  view->BuildMenuModel();  // the new menus take the place of the earlier ones
  EXPECT_EQ(LiveObjects(), 1);
  // Freeing the views releases their menus too, while the module is still loaded.
  c_->FreeSubAppViewHash();
  EXPECT_EQ(LiveObjects(), 0);
}

TEST_F(TaxViewTest, ALaterNavigationViewTakesThePlaceOfTheEarlierOne) {
  Control({"action=tax|申报|1|02|0|"});
  InstallTaxView();
  NavBarConfig("01", "nav.xml");
  ASSERT_TRUE(c_->LoadAppNavBarView());
  // A view may consist of several counted objects, so the number after the first load serves as
  // the measure. The second load has to end with the same number.
  const int live = LiveObjects();
  ASSERT_GT(live, 0);
  ASSERT_TRUE(c_->LoadAppNavBarView());
  EXPECT_EQ(LiveObjects(), live);
  // The one release belongs to the earlier view. The later one is still in use by the dispatcher.
  EXPECT_EQ(CountCalls("FreeNavView"), 1);
  EXPECT_EQ(services_.dispatch.view->GetChannelBar()->GetItem(0)->GetId(), "tax");  // the one in use lives
  FreeAppContainer();  // gives back the one it held, while the module is loaded
  // The container no longer exists, so the fixture's pointer is cleared before the tear-down could
  // use it.
  c_ = nullptr;
  EXPECT_EQ(CountCalls("FreeNavView"), 2);
}

// No dispatcher is there and the banner declines the view, so nobody would ever release it. The
// container gives it back itself and still reports success.
TEST_F(TaxViewTest, ANavigationViewHandedToNobodyGoesBackAtOnce) {
  InstallTaxView();
  NavBarConfig("01", "nav.xml");
  services_.withDispatch = false;
  services_.banner.canUseViewModel = false;
  EXPECT_TRUE(c_->LoadAppNavBarView());
  EXPECT_EQ(CountCalls("FreeNavView"), 1);
  EXPECT_EQ(LiveObjects(), 0);
}

TEST_F(TaxViewTest, TheMenuBarViewIsHeldWhileThePresenterHasIt) {
  InstallTaxView();
  brantle::FrameTables().gsAppMainViewCfgHash.Find("01")->MenuBarConfig = "menubar.xml";
  EXPECT_FALSE(c_->LoadAppMenuBarView());  // no presenter: nobody has it
  EXPECT_EQ(LiveObjects(), 0);
  services_.withPresenter = true;
  ASSERT_TRUE(c_->LoadAppMenuBarView());
  ASSERT_TRUE(c_->LoadAppMenuBarView());
  EXPECT_EQ(LiveObjects(), 1);
  // The first call found no presenter and gave its view back. The third call replaced the view of
  // the second, which makes two releases and leaves one object alive.
  EXPECT_EQ(CountCalls("FreeMenuBarView"), 2);
  FreeAppContainer();
  c_ = nullptr;
  // Freeing the container releases the view that was still held, the third one.
  EXPECT_EQ(CountCalls("FreeMenuBarView"), 3);
}

TEST_F(TaxViewTest, TheModulesMenuBarViewReachesTheMenuBarPresentersRefresh) {
  InstallTaxView();
  brantle::FrameTables().gsAppMainViewCfgHash.Find("01")->MenuBarConfig = "menubar.xml";
  QWidget list;
  // The panel starts with a width other than 0, so the width checked below must come from the
  // module's view.
  list.resize(200, 300);
  // The panel belongs to its Qt parent, which deletes it at the end of the test.
  auto* bottom = new TMenuBottomPanel(&list);
  TMenuBarControls controls;
  controls.listPanel = &list;
  controls.bottomPanel = bottom;
  TAppMenuBarPresenter real(controls);
  services_.realPresenter = &real;
  ASSERT_TRUE(c_->LoadAppMenuBarView());
  EXPECT_NE(real.Model(), nullptr);
  EXPECT_FALSE(real.SkinPath().empty());
  // The module's view: width 0 and no bottom.
  EXPECT_EQ(list.width(), 0);
  // The list is never shown, so isVisible would be false in any case. isVisibleTo asks whether the
  // panel would appear if its parent were shown.
  EXPECT_FALSE(bottom->isVisibleTo(&list));
  services_.realPresenter = nullptr;
  // The presenter drops the module's view before it is destroyed, and the services no longer point
  // at it.
  real.SetViewModel(nullptr);
}

}  // namespace
}  // namespace corvell::testing
