// The regional banners and the industry drop-down, with a recording banner dispatch.
#include <unistd.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMouseEvent>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "banner/pngbuttons.h"
#include "banner/regionalbanners.h"
#include "brantle/config.h"
#include "brantle/datavo.h"
#include "brantle/paramstr.h"
#include "brantle/records.h"
#include "menubar/MenuBar.h"
#include "menubar/TvMenus.h"
#include "panel/VuskPanel.h"
#include "standinmodels.h"
#include "viewmodel/execprop.h"
#include "win/paths.h"

namespace corvell {
namespace {

namespace fs = std::filesystem;

// argc and argv are static because QApplication keeps references to them for as long as it lives.
// The platform plugin is picked before the application is constructed, and a QT_QPA_PLATFORM
// already set in the environment wins. The instance is made once and kept, so later fixtures in
// the same process reuse it.
void EnsureApp() {
  static int argc = 1;
  static char name[] = "regional_banner_tests";
  static char* argv[] = {name, nullptr};
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (!QApplication::instance()) new QApplication(argc, argv);
}

// Supplies the reference counting that the models need without real ownership. AddRef and Release
// both answer 1 and delete nothing, so the fixture can hold these objects as plain members.
template <typename Base>
class TCounted : public Base {
 public:
  long QueryInterface(const char*, void**) override { return kInfNoInterface; }
  int AddRef() override { return 1; }
  int Release() override { return 1; }
};
using TItems = TCounted<standin::TActionList>;
using TNav = TCounted<standin::TNavigator>;

// The dispatch's banner side: industries and binding calls recorded.
class TRecordingDeal : public IBaseBannerDeal {
 public:
  long QueryInterface(const char*, void**) override { return kInfNoInterface; }
  int AddRef() override { return 1; }
  int Release() override { return 1; }
  void ApplyPanelModel(QWidget*, IBaseViewModel*) override {}
  void ApplyLogo(TImage*, IImageModel*) override {}
  void ResolveLogoPath(const std::string&, const std::string&, std::string&) override {}
  void ApplyPanelBackground(TVuskPanel*, IImageModel*) override {}
  // Adds itemsPerBind items titled "c0", "c1" and so on. With the default of 0 the bar stays
  // empty, and just the "bind" entry shows that the call was made.
  void BindActionList(TMenuBar* bar, IActionList*, int) override {
    calls.push_back("bind");
    for (int i = 0; i < itemsPerBind; ++i) bar->Menus().Add()->SetTitle("c" + std::to_string(i));
  }
  void PrepareBar(TMenuBar*) override {}
  void BindItem(TTvMenuItem*, IAction*, int) override {}
  void SetPopMenuMore(TTavrinPopupMenu*, IActionList*, int) override {}
  bool ApplyDivider(TMenuDivider*, IAction*, int) override { return false; }
  std::string GetExtraText() override { return extra; }
  void SetExtraText(const std::string& t) override { extra = t; }
  TSelectEvent GetOnSelected() override { return nullptr; }
  void ShowItemHint(TObject*) override {}
  void HideItemHint() override {}
  bool LoadIndustries(std::vector<nav::TIndustry>& list) override {
    list = industries;
    return !list.empty();
  }
  // The call is recorded before accept is looked at, so a refused industry appears in calls too.
  // An accepted one also writes its name to HYMC in the process-wide company object, which
  // TearDown clears.
  bool SetCompanyIndustry(const nav::TIndustry& entry) override {
    calls.push_back("set " + entry.code);
    if (!accept) return false;
    brantle::GetCompanyInfoVO().setStringParameter("HYMC", entry.name);
    return true;
  }
  // Matches by code, not by name. With companyIndustry empty nothing matches, since the fixture's
  // codes run from H0 to H11, and found is left untouched.
  bool FindCompanyIndustry(const std::vector<nav::TIndustry>& list, nav::TIndustry& found) override {
    for (const auto& e : list)
      if (e.code == companyIndustry) {
        found = e;
        return true;
      }
    return false;
  }
  void BindPopupItem(TTavrinMenuItem*, IAction*, int) override {}
  TExecPropModel* CreateCommand(const IExecPropModel*, TObject*) override { return nullptr; }
  bool CheckMenuVisible(IAction*) override { return true; }

  std::vector<std::string> calls;
  std::vector<nav::TIndustry> industries;
  std::string companyIndustry;
  std::string extra;
  bool accept = true;
  int itemsPerBind = 0;
};

class RegionalBannerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureApp();
    // The process id keeps test processes that run at the same time out of each other's folder.
    // Whatever an earlier run with the same id left behind is removed first.
    dir_ = fs::temp_directory_path() / ("regional_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    win::SetInstallDir(dir_.string());
    // Code, name and position share one number: index 7 is H7 and 行业7. The tests use this to go
    // from a menu index to the code they expect in calls.
    for (int i = 0; i < 12; ++i) deal.industries.push_back({"H" + std::to_string(i), "行业" + std::to_string(i)});
    nav.channel = &channel;
  }
  // The company and user objects and the installation folder outlive a test, so every key set here
  // or by a banner has to go, or the next test would start with it. The error_code overload keeps
  // a failed folder removal from throwing.
  void TearDown() override {
    brantle::GetCompanyInfoVO().deleteParameter("HYMC");
    brantle::GetCompanyInfoVO().deleteParameter("QYMC");
    brantle::GetCompanyInfoVO().deleteParameter("SHXYDM");
    brantle::GetCompanyInfoVO().deleteParameter("QYSBH");
    brantle::GetUserInfoVO().deleteParameter("GD_YHM");
    win::SetInstallDir("");
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  // The banner gets addresses of fixture members. That works because each banner is a local of the
  // test body and is gone before the fixture is destroyed.
  void Bind(TbaseAppBanner& b) {
    b.SetViewModel(&nav);
    b.SetBannerDeal(&deal);
  }
  // Reads the button's own hidden flag. The banners here are not shown, so isVisible would answer
  // false for a button that is switched on as well.
  static bool Shown(TPNGImageButtonEx* b) { return !PngButtonWidget(b)->isHidden(); }
  fs::path dir_;
  TRecordingDeal deal;
  TItems channel;
  TNav nav;
};

TEST_F(RegionalBannerTest, ChannelBindingReenteredRunsOnceMore) {
  TMRWYAppBanner b(nullptr);
  Bind(b);
  int runs = 0;
  bool inner = false;
  b.OnChannelBinding = [&] {
    ++runs;
    // Just the first run calls back in, which ends the recursion. A count of 2 therefore means
    // that the call made from inside the handler led to exactly one further run.
    if (runs == 1) inner = b.SetViewModelToNavigatebar();
  };
  EXPECT_TRUE(b.SetViewModelToNavigatebar());
  EXPECT_TRUE(inner);
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(b.BuildCount, 0);
  EXPECT_FALSE(b.NavigatorChannelBar->isHidden());
}

TEST_F(RegionalBannerTest, MicroPortalSettingsHideTheChannelRowAndTheCompanyLine) {
  auto rec = std::make_unique<brantle::TSubAppInfo>();
  rec->SubAppCode = "MP";
  rec->RootPath = "mp\\";
  rec->SysConfigFile = "mp.ini";
  rec->MicroPortal = true;
  rec->TagVO.setStringParameter("BaseAppPath", dir_.string());
  auto& t = brantle::FrameTables();
  // The raw pointer is taken before ownership moves into the list below. Moving the unique_ptr
  // does not move the record, so the pointer stays good.
  t.gsMicroPortalInfo = rec.get();
  t.gsSubInfoIndexs.push_back("MP");
  t.gsSubAppInfoList.push_back(std::move(rec));
  {
    // At this point mp.ini does not exist yet, so this banner shows the defaults: both the channel
    // row and the company line are there. The second block differs in nothing but the file.
    TMRWYAppBanner b(nullptr);
    Bind(b);
    b.SetViewModelToControls();
    EXPECT_FALSE(b.pnlNavBarBackground->isHidden());
    EXPECT_FALSE(b.lblTitleInfo->isHidden());
  }
  fs::create_directories(dir_ / "mp");
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the next banner reads it.
  std::ofstream(dir_ / "mp" / "mp.ini") << "[individuation]\nShowNavChannel=0\nshowQYXX=0\n";
  {
    TMRWYAppBanner b(nullptr);
    Bind(b);
    b.SetViewModelToControls();
    EXPECT_TRUE(b.pnlNavBarBackground->isHidden());
    EXPECT_TRUE(b.lblTitleInfo->isHidden());
    EXPECT_TRUE(b.lblHyMc->isHidden());
    EXPECT_TRUE(b.pnlEdit->isHidden());
  }
  // The pointer is cleared before the list drops the record it points to. All three tables are
  // global, so each change made above is undone.
  t.gsMicroPortalInfo = nullptr;
  t.gsSubInfoIndexs.pop_back();
  t.gsSubAppInfoList.pop_back();
}

TEST_F(RegionalBannerTest, CompanyAndIndustryLabels) {
  TMRWYAppBanner b(nullptr);
  Bind(b);
  b.SetViewModelToControls();
  EXPECT_EQ(b.xpModifyHY->count(), 12);
  // Without a company the line shows a prompt, and everything about the industry disappears:
  // label, drop-down button and closing bracket.
  b.SetCompanyName("");
  b.SetIndustryName("");
  EXPECT_EQ(b.lblTitleInfo->text().toStdString(), "您还没有选择企业，请选择企业");
  EXPECT_TRUE(b.lblHyMc->text().isEmpty());
  EXPECT_FALSE(Shown(b.btnHyDropDown));
  EXPECT_TRUE(b.Label1->isHidden());
  EXPECT_EQ(b.pnlEditHYMC->width(), 5);
  // Now there is a company, but companyIndustry is empty and the lookup finds nothing, so the
  // label asks for an industry. The bracket opens in lblHyMc and closes in Label1, which is why
  // the two texts are checked separately.
  b.SetCompanyName("甲公司");
  b.SetIndustryName("");
  EXPECT_EQ(b.lblTitleInfo->text().toStdString(), "甲公司");
  EXPECT_EQ(b.lblHyMc->text().toStdString(), "(请设置所属行业");
  EXPECT_EQ(b.Label1->text().toStdString(), ")");
  EXPECT_TRUE(Shown(b.btnHyDropDown));
  EXPECT_EQ(b.pnlEditHYMC->width(), 25);
}

TEST_F(RegionalBannerTest, AnAcceptedIndustryLocksTheSelector) {
  TMRWYAppBanner b(nullptr);
  Bind(b);
  b.SetViewModelToControls();
  // Set before SetIndustryName, because the empty name given there is filled from the dispatch: H3
  // is found in the list and its name 行业3 reaches both the label and the tooltip.
  deal.companyIndustry = "H3";
  b.SetCompanyName("甲公司");
  b.SetIndustryName("");
  EXPECT_EQ(b.lblHyMc->text().toStdString(), "(行业3");
  EXPECT_EQ(b.lblHyMc->toolTip().toStdString(), "行业3");
  EXPECT_FALSE(Shown(b.btnHyDropDown));
  EXPECT_EQ(b.Label1->x(), 2);
  // A click on a locked industry must not even create the drop-down.
  b.lblHyMcClick();
  EXPECT_EQ(b.IndustrySelector, nullptr);
}

TEST_F(RegionalBannerTest, IndustrySelectorIsReusedAndReportsOnlyChoices) {
  TMRWYAppBanner b(nullptr);
  Bind(b);
  b.SetViewModelToControls();
  b.SetCompanyName("甲公司");
  // With accept false the dispatch refuses any industry, and the click below can still open the
  // selector.
  deal.accept = false;
  b.SetIndustryName("行业2");
  b.lblHyMcClick();
  TfrmSelectHY* s = b.IndustrySelector;
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(s->isVisible());
  // This reference into the selector's menu is used again after hiding and reopening, which holds
  // as long as the same form is reused. The pointer comparison below checks that.
  TTvMenus& items = s->mbHySelect->Menus();
  ASSERT_EQ(items.Count(), 12);
  EXPECT_TRUE(items.Items(2)->Selected());
  // Marking the current industry while opening must not count as a choice, so the last recorded
  // call may be anything but H2.
  EXPECT_TRUE(deal.calls.empty() || deal.calls.back() != "set H2");
  s->hide();
  // The second click reuses it with the current industry selected and reports nothing.
  b.SetIndustryName("行业5");
  // Emptied here so that the check after the click sees nothing but what reopening causes.
  deal.calls.clear();
  b.lblHyMcClick();
  EXPECT_EQ(b.IndustrySelector, s);
  EXPECT_TRUE(items.Items(5)->Selected());
  EXPECT_FALSE(items.Items(2)->Selected());
  EXPECT_TRUE(deal.calls.empty());
  // A choice is reported and the drop-down closes.
  deal.accept = true;
  // Called directly in place of a mouse click on the entry. Index 7 carries code H7, and since
  // accept is true again the new name also reaches the label.
  s->ItemSelected(items.Items(7));
  EXPECT_EQ(deal.calls, (std::vector<std::string>{"set H7"}));
  EXPECT_FALSE(s->isVisible());
  EXPECT_EQ(b.lblHyMc->text().toStdString(), "(行业7");
}

TEST_F(RegionalBannerTest, SelectHYSizes) {
  TfrmSelectHY f(nullptr);
  f.Setup({{"1", "甲"}, {"2", "乙"}, {"3", "丙"}}, "", 310, nullptr);
  EXPECT_EQ(f.size(), QSize(155, 111));
  std::vector<nav::TIndustry> many;
  for (int i = 0; i < 20; ++i) many.push_back({std::to_string(i), "行"});
  // Setting up the same form again replaces its entries. The height does not grow in step with
  // them: 3 entries take 111, or 37 each, which would make 740 for 20, yet 324 is expected.
  f.Setup(many, "", 310, nullptr);
  EXPECT_EQ(f.height(), 324);
  EXPECT_EQ(SelectHYSize(1, 300, 32, 310).width, 340);
}

TEST_F(RegionalBannerTest, ChannelRowCentredOrIndented) {
  // Alignment 1 centres the row: (1000 - 400) / 2 = 300. In a banner 300 wide the same sum gives
  // -50, which is held at 0. Alignment 0 answers the fourth argument and alignment 2 the fifth.
  EXPECT_EQ(ChannelLeftAreaWidth(1, 1000, 400, 7, 105), 300);
  EXPECT_EQ(ChannelLeftAreaWidth(1, 300, 400, 7, 105), 0);
  EXPECT_EQ(ChannelLeftAreaWidth(0, 1000, 400, 7, 105), 7);
  EXPECT_EQ(ChannelLeftAreaWidth(2, 1000, 400, 7, 105), 105);
  TMRWYAppBanner b(nullptr);
  Bind(b);
  b.resize(1000, 175);
  b.pnlAppBanner->setFixedWidth(1000);
  // Set by hand, as no channel items are bound that could give the row a width. The alignment and
  // indent are read from the model on each resize call, so changing them between calls is enough.
  b.ChannelWidth = 400;
  channel.align = 1;
  b.pnlAppBannerResize();
  EXPECT_EQ(b.pnlLeftArea->width(), 300);
  channel.align = 0;
  channel.indent = 12;
  b.pnlAppBannerResize();
  EXPECT_EQ(b.pnlLeftArea->width(), 12);
}

TEST_F(RegionalBannerTest, ChannelItemsMatchedByCommand) {
  // A childViewID counts only if the first and fourth arguments agree. A function code, given
  // directly or as funccode=, counts even when they differ. Case is ignored, and an empty code
  // sought matches nothing, not even an empty one.
  EXPECT_TRUE(ChannelCommandMatches("02", "", "childViewID=V1", "02", "v1"));
  EXPECT_FALSE(ChannelCommandMatches("03", "", "childViewID=V1", "02", "V1"));
  EXPECT_TRUE(ChannelCommandMatches("03", "F1", "", "02", "f1"));
  EXPECT_TRUE(ChannelCommandMatches("03", "", "funccode=F2", "02", "F2"));
  EXPECT_FALSE(ChannelCommandMatches("03", "", "", "02", ""));
  TMRWYAppBanner b(nullptr);
  TTvMenus& menus = b.NavigatorChannelBar->Menus();
  std::vector<std::unique_ptr<TExecPropModel>> cmds;
  int ran = 0;
  for (const char* f : {"F1", "F2"}) {
    cmds.push_back(std::make_unique<TExecPropModel>());
    cmds.back()->FuncCode = f;
    TTvMenuItem* item = menus.Add();
    item->SetTitle(std::string("标题") + f);
    item->SetData(cmds.back().get());
    // Counts real activations. ran must stay 0, because SelectChannelItem marks an item without
    // running its command.
    item->OnSelected = [&](TObject*, bool&) { ++ran; };
  }
  b.SelectChannelItem("02", "F1");
  EXPECT_TRUE(menus.Items(0)->Selected());
  EXPECT_EQ(ran, 0);
  b.SelectChannelItem("02", "F1");  // already selected: nothing
  EXPECT_FALSE(menus.Items(1)->Selected());
  EXPECT_EQ(ran, 0);
  // F1 is the selected item and yields nullptr, while the unselected F2 below yields its command,
  // with the item's title added to Params as MenuTitle.
  EXPECT_EQ(b.FindChannelCommand("02", "F1"), nullptr);
  TExecPropModel* cmd = b.FindChannelCommand("02", "f2");
  ASSERT_EQ(cmd, cmds[1].get());
  EXPECT_EQ(brantle::ReadParamValue(cmd->Params, "MenuTitle"), "标题F2");
  // The selection survives when the code given belongs to the selected item. F9 belongs to none,
  // so the next call removes it.
  b.ClearChannelSelection("", "F1");
  EXPECT_TRUE(menus.Items(0)->Selected());
  b.ClearChannelSelection("", "F9");
  EXPECT_FALSE(menus.Items(0)->Selected());
  // The items hold raw pointers to cmds and handlers that refer to ran. Both are declared after
  // the banner and so destroyed before it, hence the items are dropped first.
  menus.ClearMenus();
}

TEST_F(RegionalBannerTest, GDShowsCompanyAndUserLines) {
  brantle::TDataVO& c = brantle::GetCompanyInfoVO();
  c.setStringParameter("QYMC", "甲");
  c.setStringParameter("SHXYDM", "9133");
  c.setStringParameter("QYSBH", "Q1");
  brantle::GetUserInfoVO().setStringParameter("GD_YHM", "u1");
  TGDAppBanner b(nullptr);
  Bind(b);
  b.SetViewModelToControls();
  EXPECT_EQ(b.lblQyMC->text().toStdString(), "企业：甲（9133）");
  EXPECT_EQ(b.lblNsrsbhUser->text().toStdString(), "用户名：u1");
  // The bracket shows SHXYDM and falls back to QYSBH when that is empty. The label is rebuilt by
  // SetViewModelToControls, so the call has to be repeated after the change.
  c.setStringParameter("SHXYDM", "");
  b.SetViewModelToControls();
  EXPECT_EQ(b.lblQyMC->text().toStdString(), "企业：甲（Q1）");
  // Without second tool-bar items the second tool area gives way to the spacer.
  EXPECT_TRUE(b.VuskPanel1->isHidden());
  EXPECT_FALSE(b.shp2->isHidden());
  EXPECT_EQ(b.GetBtnQelvarMenu(), nullptr);
  TSHAppBanner sh(nullptr);
  EXPECT_EQ(sh.GetBtnQelvarMenu(), sh.btnQelvar);
  EXPECT_EQ(sh.lblQyMC, nullptr);
}

}  // namespace
}  // namespace corvell
