// The base banner and the standard banner bound to navigation models through the dispatch.
#include <unistd.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "banner/baseappbanner.h"
#include "brantle/frame.h"
#include "brantle/log.h"
#include "menubar/MenuBar.h"
#include "menubar/TvMenus.h"
#include "navigation/navdispatch.h"
#include "panel/VuskPanel.h"
#include "standinmodels.h"
#include "win/paths.h"

namespace corvell {
namespace {

namespace fs = std::filesystem;

// Creates one QApplication for the whole process and leaves it alive between tests. QApplication
// keeps references to argc and argv, so they are static and outlive this call.
void EnsureApp() {
  static int argc = 1;
  static char name[] = "banner_tests";
  static char* argv[] = {name, nullptr};
  // Has to come before the QApplication, which picks its platform plugin when constructed. A value
  // already set in the environment wins, so the tests can also run on a real display.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (!QApplication::instance()) new QApplication(argc, argv);
}

template <typename Base>
class TCounted : public Base {
 public:
  long QueryInterface(const char*, void**) override { return kInfNoInterface; }
  int AddRef() override { return 1; }
  int Release() override { return 1; }
};
using TItem = TCounted<standin::TAction>;
using TItems = TCounted<standin::TActionList>;
using TNav = TCounted<standin::TNavigator>;

// A channel list whose tail cannot be read.
class TBrokenItems : public TItems {
 public:
  // Throws in the middle of binding, after the list has already offered its ordinary items.
  IAction* GetTailAction() const override { throw std::runtime_error("tail gone"); }
};

class BannerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureApp();
    // The process ID keeps test programs running side by side out of each other's directory. Tests
    // within one process share the path, so it is emptied first.
    dir_ = fs::temp_directory_path() / ("banner_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    win::SetInstallDir(dir_.string());
    brantle::FreeZevoLog();
    brantle::SetDebug(true);
    ResetNavigationHooks();
    // Installed after the reset, so that the reset does not undo these stubs.
    NavigationHooks().rememberItem = [](const std::string&, TTvMenuItem*) {};
    NavigationHooks().learnTipsImage = [] { return std::string(); };
    dispatch.SkipContext = [] { return nav::TSkipContext{"50", "", false, false, ""}; };
    nav.height = 70;
    // The system bar list is left unset, so a test that wants one assigns nav.sysBar itself.
    nav.channel = &channel;
    nav.toolBar = &tools;
  }
  void TearDown() override {
    ResetNavigationHooks();
    brantle::FreeZevoLog();
    brantle::SetDebug(false);
    win::SetInstallDir("");
    // With an error code, a failed removal is ignored instead of throwing out of the teardown.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  // The list gets a raw pointer while actions keeps ownership. Growing the vector moves the
  // unique_ptrs but not the items, so earlier pointers and returned references stay valid.
  TItem& Add(TItems& list, const std::string& id) {
    actions.push_back(std::make_unique<TItem>());
    actions.back()->id = id;
    list.items.push_back(actions.back().get());
    return *actions.back();
  }
  // Yields an empty string if the log cannot be opened, which makes the searches for expected text
  // fail.
  std::string Log() const {
    std::ifstream in(brantle::ZevoLog().CurrentFileName(), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }
  // Must run before SetViewModelToControls, which takes its data from the model and reports
  // through the dispatch.
  void Bind(TbaseAppBanner& banner) {
    banner.SetViewModel(&nav);
    banner.SetBannerDeal(&dispatch);
  }

  fs::path dir_;
  TNavigateDispatch dispatch;
  // Declared before the lists, so it is destroyed after them and no list outlives the items it
  // points to. Banners are locals of the test bodies and go before all of these.
  std::vector<std::unique_ptr<TItem>> actions;
  TItems channel, tools, sys;
  TItem tail;
  TNav nav;
};

TEST_F(BannerTest, BaseBannerHasNoControls) {
  TbaseAppBanner banner(nullptr);
  EXPECT_EQ(banner.GetVuskpnlMini(), nullptr);
  EXPECT_EQ(banner.GetBtnQelvarMenu(), nullptr);
  EXPECT_EQ(banner.GetOtherToolbar(), nullptr);
  EXPECT_TRUE(banner.CanPopMenuMore());
  EXPECT_TRUE(banner.CanUseViewModel());
  EXPECT_EQ(banner.FindChannelCommand("01", "x"), nullptr);
  // The name has to be kept by the banner itself, as there is no label to hold it.
  banner.SetCompanyName("甲公司");
  EXPECT_EQ(banner.GetCompanyName(), "甲公司");
  const std::string log = Log();
  EXPECT_NE(log.find("错误：GetVuskpnlMini未实现！"), std::string::npos) << log;
  EXPECT_NE(log.find("错误：GetBtnQelvarMenu未实现！"), std::string::npos);
  // Releasing never frees it; the interface is found.
  EXPECT_EQ(banner.Release(), -1);
  void* out = nullptr;
  EXPECT_EQ(banner.QueryInterface(IAppBannerIntf::kIID, &out), kInfOk);
  // The cast matters: with several base classes, the interface part may lie at a different address
  // from the banner.
  EXPECT_EQ(out, static_cast<IAppBannerIntf*>(&banner));
  // Without controls every step passes over what is missing.
  Bind(banner);
  EXPECT_TRUE(banner.SetViewModelToControls());
}

TEST_F(BannerTest, StandardBannerBindsItsBarsOnceEachTime) {
  Add(channel, "C1");
  Add(channel, "C2");
  channel.tail = &tail;
  tail.id = "ZEVO-NAVMORE";
  channel.headerHeight = 12;
  Add(tools, "T1");
  nav.rightBack.Normal->SetWidth(400);
  TAppStandardBanner banner(nullptr);
  Bind(banner);
  int events = 0;
  banner.OnBannerDblClick = [&](QObject*) { ++events; };
  // The second round proves that binding replaces the items: the channel bar must still hold 3,
  // not 6.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    EXPECT_TRUE(banner.SetViewModelToControls());
    EXPECT_EQ(banner.NavigatorChannelBar->Menus().Count(), 3);  // two items and the tail
    EXPECT_EQ(banner.NavigatorToolBar->Menus().Count(), 1);
    EXPECT_EQ(banner.Sysbar->Menus().Count(), 0);  // no system-bar list
    EXPECT_EQ(banner.IMGNavbar_Cap->height(), 12);
    EXPECT_EQ(banner.pnlAppBanner->height(), 70);
    EXPECT_TRUE(banner.updatesEnabled());
  }
  // The right panel takes its picture's width, less 132 pixels.
  EXPECT_EQ(banner.pnlNavbar_right->width(), 400 - 132);
  EXPECT_EQ(banner.vuskpnlMini->width(), 10);
  EXPECT_NE(Log().find("SetViewModelToControls成功！"), std::string::npos);

  // The same banner picks up a list that was absent in earlier bindings, so a missing bar must not
  // be remembered.
  nav.sysBar = &sys;
  Add(sys, "S1");
  sys.headerHeight = 4;
  EXPECT_TRUE(banner.SetViewModelToControls());
  EXPECT_EQ(banner.Sysbar->Menus().Count(), 1);
  EXPECT_EQ(banner.shpSysbarHeader->height(), 4);
}

TEST_F(BannerTest, FailingChannelBarStopsTheOtherBars) {
  TBrokenItems broken;
  Add(broken, "C1");
  nav.channel = &broken;
  nav.sysBar = &sys;
  Add(sys, "S1");
  Add(tools, "T1");
  nav.height = 55;
  TAppStandardBanner banner(nullptr);
  Bind(banner);
  EXPECT_FALSE(banner.SetViewModelToControls());
  EXPECT_EQ(dispatch.GetExtraText(), "接口数据给导航栏赋值发生异常. tail gone");
  // The system and tool bars each have an item waiting, so a count of 0 shows that the failed
  // channel step ended the binding before them.
  EXPECT_EQ(banner.Sysbar->Menus().Count(), 0);
  EXPECT_EQ(banner.NavigatorToolBar->Menus().Count(), 0);
  EXPECT_EQ(banner.pnlAppBanner->height(), 55);  // the outer panel was bound
  // The exception must not skip the closing half of the update pair; a count left above 0 would
  // mean an update was still open on the bar.
  EXPECT_EQ(banner.NavigatorChannelBar->Menus().UpdateCount(), 0);
  EXPECT_TRUE(banner.updatesEnabled());
  EXPECT_NE(Log().find("SetViewModelToNavigatebar异常！tail gone"), std::string::npos);
}

TEST_F(BannerTest, MouseOnTheBannerAreasReachesTheWindow) {
  TAppStandardBanner banner(nullptr);
  std::vector<std::string> seen;
  banner.OnBannerMouseDown = [&](QWidget* sender, int, int x, int y) {
    seen.push_back(sender->objectName().toStdString() + ":" + std::to_string(x) + "," + std::to_string(y));
  };
  banner.OnBannerDblClick = [&](QObject* sender) { seen.push_back("dbl:" + sender->objectName().toStdString()); };
  // A stack event is fine because sendEvent delivers it before returning and does not take
  // ownership.
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(3, 4), QPointF(3, 4), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(banner.pnlChannel, &press);
  QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(3, 4), QPointF(3, 4), Qt::LeftButton, Qt::LeftButton,
                  Qt::NoModifier);
  QApplication::sendEvent(banner.IMGNavbar_Cap, &dbl);
  // Comparing the whole list also shows that each event is reported once, that the double click
  // does not count as a press too, and that the sender is the child area, not the banner.
  EXPECT_EQ(seen, (std::vector<std::string>{"pnlChannel:3,4", "dbl:IMGNavbar_Cap"}));
}

}  // namespace
}  // namespace corvell
