// The dispatch's binding of pictures, fonts, dividers, panels, the logo, the "more" popup,
// hints, the learn centre and the system buttons, and the program's export of it.
#include <dlfcn.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QWidget>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "brantle/balloon.h"
#include "brantle/frame.h"
#include "brantle/log.h"
#include "brantle/params.h"
#include "listmenu/ListMenu.h"
#include "listmenu/ListMenuItems.h"
#include "menubar/MenuBar.h"
#include "menubar/TvMenus.h"
#include "navigation/navdispatch.h"
#include "panel/VuskPanel.h"
#include "standinmodels.h"
#include "win/paths.h"

namespace corvell {
namespace {

namespace fs = std::filesystem;

// QApplication keeps references to argc and argv for its whole life, so they are static. The
// platform has to be chosen before the application is created; a value already in the environment
// is respected. The application is left to live until the process ends, because later tests share
// it.
void EnsureApp() {
  static int argc = 1;
  static char name[] = "navigation_tests";
  static char* argv[] = {name, nullptr};
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (!QApplication::instance()) new QApplication(argc, argv);
}

// The fixture's vector or the test's stack owns the item, so the reference counts are constant and
// Release never deletes. A dispatch that adds or drops references cannot end the item's life.
class TItem : public standin::TAction {
 public:
  long QueryInterface(const char*, void**) override { return kInfNoInterface; }
  int AddRef() override { return 1; }
  int Release() override { return 1; }
};

// An action whose caption cannot be read.
class TBrokenItem : public TItem {
 public:
  std::string GetCaption() const override { throw std::runtime_error("caption gone"); }
};

// Same fixed counts as TItem, since the list is a plain member of the fixture.
class TItems : public standin::TActionList {
 public:
  long QueryInterface(const char*, void**) override { return kInfNoInterface; }
  int AddRef() override { return 1; }
  int Release() override { return 1; }
};

// Counts its references but does not delete itself at zero, which lets a test keep it on the
// stack.
class TNav : public standin::TNavigator {
 public:
  long QueryInterface(const char*, void**) override { return kInfNoInterface; }
  int AddRef() override { return ++refs; }
  int Release() override { return --refs; }
  int refs = 0;
};

// Gives each test a dispatch of its own, a scratch image folder and an action list to bind. Tests
// add pictures with Png and items with Add, bind them to a control and read the styles back;
// selected and clicked collect the senders that the dispatch reports. The navigation hooks are
// reached through a shared accessor and outlast a test, so they are reset on both sides of it.
class Binding : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureApp();
    // The process id keeps test programs running side by side out of each other's folder; a
    // leftover from an earlier process with the same id is removed first.
    dir_ = fs::temp_directory_path() / ("navbinding_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "img");
    dispatch.ImageDir = (dir_ / "img").string() + "/";
    // The reset comes before the two hooks below, which would otherwise be lost again. They make
    // remembering an item do nothing and report no tips picture; a test that needs more replaces
    // them.
    ResetNavigationHooks();
    NavigationHooks().rememberItem = [](const std::string&, TTvMenuItem*) {};
    NavigationHooks().learnTipsImage = [] { return std::string(); };
    // Version "50" with nothing else set: by SkipRule the change-company and main-menu items are
    // added, while the cloud backup and USB key items are left out.
    dispatch.SkipContext = [] { return nav::TSkipContext{"50", "", false, false, ""}; };
    dispatch.SetOnSelected([this](TObject* sender, bool& allowed) {
      selected.push_back(sender);
      allowed = true;
    });
    dispatch.SetOnClick([this](TObject* sender) { clicked.push_back(sender); });
  }
  void TearDown() override {
    // Tests install hooks that capture their local variables by reference. Those locals are gone
    // by now, so the hooks must not stay in place.
    ResetNavigationHooks();
    brantle::ui::CloseBalloon();
    std::error_code ec;
    // The error_code overload keeps a folder that cannot be removed from throwing out of the
    // teardown.
    fs::remove_all(dir_, ec);
  }
  // A PNG of one colour in the image folder.
  std::string Png(const std::string& name, int w, int h, QRgb rgb) {
    // One colour for the whole picture means a single pixel is enough to tell later which file an
    // icon was loaded from.
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(rgb);
    const std::string path = (dir_ / "img" / name).string();
    EXPECT_TRUE(image.save(QString::fromStdString(path), "PNG"));
    return path;
  }
  // Each item sits in its own allocation, so the returned reference stays valid when the vector
  // grows with further calls. The list holds plain pointers to the same items.
  TItem& Add(const std::string& id, std::uint8_t eventType = kEventClick) {
    actions.push_back(std::make_unique<TItem>());
    TItem& a = *actions.back();
    a.id = id;
    a.caption = "c" + id;
    a.exec.EventType = eventType;
    list.items.push_back(&a);
    return a;
  }
  static QRgb IconPixel(const TBarMenuStyle& style) {
    const TPicture& p = style.Icon().IconImage();
    // 0 stands for "no picture" and cannot be mistaken for a colour, because qRgb sets the alpha
    // to 255 and even black is nonzero.
    return p.Empty() ? 0 : p.Image().pixel(0, 0);
  }

  fs::path dir_;
  TNavigateDispatch dispatch;
  std::vector<std::unique_ptr<TItem>> actions;
  TItems list;
  std::vector<TObject*> selected, clicked;
};

// Sets each state of one item differently so that a mix-up between states shows. The Disabled
// state names a file that does not exist and is expected to borrow the normal picture, while the
// Focused state names none and is expected to stay without an icon.
TEST_F(Binding, ItemIconsFontsAndBackgrounds) {
  Png("n.png", 20, 16, qRgb(255, 0, 0));
  Png("s.png", 20, 16, qRgb(0, 255, 0));
  Png("back.png", 4, 4, qRgb(0, 0, 255));
  TItem& a = Add("X1");
  a.icon.Normal->SetFileName("n.png");
  a.icon.Selected->SetFileName("s.png");
  a.icon.Disabled->SetFileName("missing.png");  // not found: the normal picture stands in
  a.icon.Selected->SetTransparent(true);
  a.icon.Normal->SetTransparent(false);
  a.icon.SetHorzAlign(kAlignEnd);
  // Only the focused state gets a background, so the normal style below must still have none.
  a.backImage.Focused->SetFileName("back.png");
  a.backImage.Focused->SetStretch(true);
  a.font.SetName("Noto Sans CJK SC");
  a.font.SetSize(11);
  a.font.SetBold(true);
  a.font.SetColor(0x0000FF);
  TMenuBar bar;
  dispatch.BindActionList(&bar, &list, 0);
  TTvMenuItem* item = bar.Menus().Items(0);
  ASSERT_NE(item, nullptr);
  TMenuStyles& st = item->Styles();
  EXPECT_EQ(IconPixel(st.NormalStyle()), qRgb(255, 0, 0));
  EXPECT_EQ(IconPixel(st.SelectedStyle()), qRgb(0, 255, 0));
  EXPECT_EQ(IconPixel(st.DisableStyle()), qRgb(255, 0, 0));
  EXPECT_TRUE(st.FocusedStyle().Icon().IconImage().Empty());
  // The picture is 20 by 16, hence 20.
  EXPECT_EQ(static_cast<int>(st.NormalStyle().Icon().Size()), 20);  // the larger side
  EXPECT_TRUE(st.SelectedStyle().Transparent());
  EXPECT_FALSE(st.NormalStyle().Transparent());
  EXPECT_EQ(st.NormalStyle().Icon().BackgroundImage().HorzAlign(), haRight);
  EXPECT_FALSE(st.FocusedStyle().BackgroundImage().Picture().Empty());
  EXPECT_EQ(st.FocusedStyle().BackgroundImage().StretchEffect(), seStretchAll);
  EXPECT_TRUE(st.NormalStyle().BackgroundImage().Picture().Empty());
  // The action has one font for all its states; reading it from the disabled style shows that it
  // reaches more than the normal one.
  const TFont& font = st.DisableStyle().Title().Font();
  EXPECT_EQ(font.Name(), "Noto Sans CJK SC");
  EXPECT_EQ(font.Size(), 11);
  EXPECT_TRUE(font.Style().Contains(fsBold));
  EXPECT_EQ(font.Color(), static_cast<TColor>(0x0000FF));
}

// Runs the same divider twice, first as a coloured bar and then as a picture. The answer tells the
// two apart: false for the colour, true for the picture. The last argument selects the side, 1
// giving dpEnd and 0 giving dpBegin.
TEST_F(Binding, DividerWithAndWithoutPicture) {
  Png("div.png", 3, 12, qRgb(9, 9, 9));
  TItem divider;
  divider.width = 7;
  divider.dividerColor = 0x123456;
  divider.margins[1] = 4;  // left
  TMenuDivider d;
  EXPECT_FALSE(dispatch.ApplyDivider(&d, &divider, 1));
  EXPECT_FALSE(d.Transparent());
  EXPECT_EQ(static_cast<int>(d.Size()), 7);
  EXPECT_EQ(d.Color(), static_cast<TColor>(0x123456));
  EXPECT_EQ(d.DividerPosion(), dpEnd);
  EXPECT_EQ(static_cast<int>(d.Margins().Left()), 4);

  divider.backImage.Normal->SetFileName("div.png");
  EXPECT_TRUE(dispatch.ApplyDivider(&d, &divider, 0));
  EXPECT_TRUE(d.Transparent());
  // The picture's own width of 3 replaces the model's width of 7.
  EXPECT_EQ(static_cast<int>(d.Size()), 3);
  EXPECT_EQ(d.DividerPosion(), dpBegin);
  EXPECT_EQ(d.BackgroundImage().HorzAlign(), haCenter);

  // A right-aligned bar puts its divider first.
  Add("X1");
  // Align 2 is the right-aligned bar. BindActionList has to derive the divider's side from it, and
  // since the divider has its picture by now, the container is expected to turn transparent as
  // well.
  list.align = 2;
  list.divider = &divider;
  TMenuBar bar;
  dispatch.BindActionList(&bar, &list, 0);
  EXPECT_EQ(bar.Menus().MenuContainer().Divider().DividerPosion(), dpBegin);
  EXPECT_TRUE(bar.Menus().MenuContainer().Transparent());
}

TEST_F(Binding, PanelsAndLogo) {
  const std::string logo = Png("logo.png", 30, 20, qRgb(1, 2, 3));
  Png("bg.png", 5, 5, qRgb(4, 5, 6));
  // Starts at a value no height can have, so the check below fails if the hook is not called at
  // all.
  int bannerHeight = -1;
  NavigationHooks().setBannerAreaHeight = [&](int h) { bannerHeight = h; };
  TNav nav;
  nav.height = 77;
  nav.width = 500;
  nav.backColor.SetColor(0x00FF00);
  TVuskPanel panel;
  dispatch.ApplyPanelModel(&panel, &nav);
  EXPECT_EQ(bannerHeight, 77);
  EXPECT_EQ(panel.height(), 77);
  EXPECT_EQ(panel.width(), 500);
  EXPECT_EQ(panel.Color(), static_cast<TColor>(0x00FF00));
  // Either argument may be null; both calls must return without touching the other one.
  dispatch.ApplyPanelModel(nullptr, &nav);  // nothing happens without a control
  dispatch.ApplyPanelModel(&panel, nullptr);

  nav.mainBack.Normal->SetFileName("bg.png");
  nav.mainBack.Normal->SetStretch(true);
  nav.mainBack.Normal->SetTransparent(true);
  dispatch.ApplyPanelBackground(&panel, &nav.mainBack);
  EXPECT_EQ(panel.BackgroundPicture().Width(), 5);
  EXPECT_TRUE(panel.BackgroundStretch());
  EXPECT_TRUE(panel.Transparent());

  // The control and the picture are checked apart: a model width of 999 brings the control to
  // width 0, yet the loaded picture still measures 30.
  TImage image;
  nav.logo.Normal->SetFileName("logo.png");
  nav.logo.Normal->SetWidth(999);
  nav.logo.Normal->SetHeight(20);
  dispatch.ApplyLogo(&image, &nav.logo);
  EXPECT_EQ(image.width(), 0);  // the logo area collapses
  EXPECT_EQ(image.Picture().Width(), 30);  // the picture keeps its size
  std::string resolved;
  // "logo.png" exists in the image folder itself, so it resolves directly. The result equals the
  // path from Png only because ImageDir ends in "/".
  dispatch.ResolveLogoPath(dispatch.ImageDir, "logo.png", resolved);
  EXPECT_EQ(resolved, logo);

  // A fresh control, so the width of 40 cannot be a remainder of the previous call.
  TImage other;
  nav.logo.Normal->SetWidth(40);
  dispatch.ApplyLogo(&other, &nav.logo);
  EXPECT_EQ(other.width(), 40);
  EXPECT_EQ(other.height(), 20);
}

// Checks that two results of one filling differ on purpose: the popup holds all three items, the
// hidden one included, while the list of ids names only the visible ones.
TEST_F(Binding, MorePopupListsVisibleIdsAndSelectsWithItsCommand) {
  // The old entry must be gone afterwards, which shows that the list is replaced and not appended
  // to.
  std::vector<std::string> more{"stale"};
  // The return type is spelled out because a lambda's deduced type drops the reference, and the
  // dispatch has to write into this very vector.
  NavigationHooks().channelItemList = [&]() -> std::vector<std::string>& { return more; };
  Png("pi.png", 10, 24, qRgb(200, 0, 0));
  TItem& a = Add("M1");
  a.exec.Params = "funccode=F1;";
  a.icon.Normal->SetFileName("pi.png");
  TItem& b = Add("M2");
  b.visible = false;
  Add("M3");
  TTavrinPopupMenu popup;
  dispatch.SetPopMenuMore(&popup, &list, 5);
  EXPECT_EQ(more, (std::vector<std::string>{"M1", "M3"}));
  TTavrinMenus& menus = popup.Menus();
  ASSERT_EQ(menus.Count(), 3);
  EXPECT_FALSE(menus.Items(1)->Visible());
  EXPECT_EQ(menus.Items(0)->Caption(), "cM1");
  EXPECT_EQ(static_cast<int>(menus.MenuOptions().Size()), 80);
  EXPECT_EQ(menus.MenuOptions().ContainerOptions().Color(), static_cast<TColor>(13801808));
  const TIconOptions& icon = menus.Items(0)->Styles().NormalStyle().IconOptions();
  // The picture is 10 by 24; the larger side is used for both measures, which gives a square of
  // 24.
  EXPECT_EQ(static_cast<int>(icon.Width()), 24);
  EXPECT_EQ(static_cast<int>(icon.Height()), 24);

  TTavrinMenuItem* first = menus.Items(0);
  // Selecting an item must report its command and not the menu item itself, hence the cast to
  // TExecPropModel. The command carries the item's id as "PopMenuId" next to the parameters it
  // already had, and the popup closes.
  first->SetSelected(true);
  ASSERT_EQ(selected.size(), 1u);
  auto* command = dynamic_cast<TExecPropModel*>(selected[0]);
  ASSERT_NE(command, nullptr);
  EXPECT_EQ(brantle::GetFuncParamsValue(command->Params, "PopMenuId"), "M1");
  EXPECT_EQ(brantle::GetFuncParamsValue(command->Params, "funccode"), "F1");
  EXPECT_FALSE(menus.Shown());

  // A second filling replaces the items.
  dispatch.SetPopMenuMore(&popup, &list, 5);
  // Three and not six: the items of the first filling are gone.
  EXPECT_EQ(popup.Menus().Count(), 3);
}

// The second of three items throws while its caption is read. The first must stay listed, the
// third must not be reached, and the exception must end up in the log instead of leaving
// SetPopMenuMore.
TEST_F(Binding, MorePopupStopsAtAnErrorAndLogsIt) {
  const fs::path logDir = dir_ / "log";
  win::SetInstallDir(dir_.string());
  // The log is released after the install folder is set, and again at the end before the folder is
  // put back, so that no log opened for one folder stays in use for the other. The checks are all
  // EXPECT, so this restoring runs even when one fails.
  brantle::FreeZevoLog();
  std::vector<std::string> more;
  NavigationHooks().channelItemList = [&]() -> std::vector<std::string>& { return more; };
  Add("M1");
  // Built by hand, since Add creates only plain items. It goes between the other two because the
  // order in the list is what the test depends on.
  actions.push_back(std::make_unique<TBrokenItem>());
  actions.back()->id = "BAD";
  list.items.push_back(actions.back().get());
  Add("M3");
  TTavrinPopupMenu popup;
  dispatch.SetPopMenuMore(&popup, &list, 5);
  EXPECT_EQ(more, std::vector<std::string>{"M1"});
  std::ifstream in(brantle::ZevoLog().CurrentFileName(), std::ios::binary);
  const std::string log((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(log.find("[TNavigateDispatch.SetPopMenuMore]caption gone"), std::string::npos) << log;
  brantle::FreeZevoLog();
  win::SetInstallDir("");
}

// Goes through the conditions in turn: no active main window, an active one with a blank hint,
// then both in order. Only the last may open the balloon.
TEST_F(Binding, HintsOnlyWhileTheMainWindowIsActive) {
  QWidget window;
  window.resize(400, 300);
  // The window is the parent and deletes the bar, so the bar must not be deleted here.
  TMenuBar* bar = new TMenuBar(&window);
  bar->setGeometry(0, 0, 400, 60);
  Add("X1").hint = "提示";
  Add("X2").hint = "  ";
  dispatch.BindActionList(bar, &list, 0);
  // The window is never shown, so the layout is run by hand to give the items the rectangles that
  // the balloon's position is checked against.
  bar->Menus().Layout(win::Rect(0, 0, 400, 60));
  TTvMenuItem* x1 = bar->Menus().Items(0);
  TTvMenuItem* x2 = bar->Menus().Items(1);
  brantle::ui::CloseBalloon();
  x1->OnMouseEnter(x1);  // the window is not active
  EXPECT_FALSE(brantle::ui::Balloon().Shown);
  NavigationHooks().activeMainWindow = [&]() -> QWidget* { return &window; };
  x2->OnMouseEnter(x2);  // blank hint
  EXPECT_FALSE(brantle::ui::Balloon().Shown);
  x1->OnMouseEnter(x1);
  EXPECT_TRUE(brantle::ui::Balloon().Shown);
  EXPECT_EQ(brantle::ui::Balloon().Text, "提示");
  EXPECT_EQ(brantle::ui::Balloon().CloseMs, 2000);
  const TRect body = x1->BodyRect();
  // The balloon points at the middle of the item's lower edge.
  EXPECT_EQ(brantle::ui::Balloon().X, (body.Left + body.Right) / 2);
  EXPECT_EQ(brantle::ui::Balloon().Y, body.Bottom);
  x1->OnMouseLeave(x1);
  EXPECT_FALSE(brantle::ui::Balloon().Shown);
}

// Follows the tips picture from binding to click. While tips are unread it covers the icons of all
// four states; the click reports the item, marks the tips as read once and brings back what each
// state had before.
TEST_F(Binding, LearnCentreTipsAndTheirReturn) {
  Png("learn.png", 8, 8, qRgb(10, 10, 10));
  const std::string tips = Png("tips.png", 8, 8, qRgb(250, 250, 0));
  int read = 0;
  NavigationHooks().markTipsRead = [&] { ++read; };
  NavigationHooks().learnTipsImage = [&] { return tips; };
  TItem& a = Add("ZEVO-LEARNXXZX");
  a.icon.Normal->SetFileName("learn.png");
  TMenuBar bar;
  dispatch.BindActionList(&bar, &list, 0);
  TTvMenuItem* item = bar.Menus().Items(0);
  TMenuStyles& st = item->Styles();
  for (TBarMenuStyle* s : {&st.NormalStyle(), &st.SelectedStyle(), &st.FocusedStyle(), &st.DisableStyle()})
    EXPECT_EQ(IconPixel(*s), qRgb(250, 250, 0));
  item->OnClick(item);
  EXPECT_EQ(clicked, std::vector<TObject*>{item});
  EXPECT_EQ(read, 1);
  EXPECT_EQ(IconPixel(st.NormalStyle()), qRgb(10, 10, 10));
  EXPECT_EQ(IconPixel(st.DisableStyle()), qRgb(10, 10, 10));  // the normal picture stood in
  // The focused state had no icon of its own, so bringing it back means emptying it and not giving
  // it the normal picture.
  EXPECT_TRUE(st.FocusedStyle().Icon().IconImage().Empty());

  // Read today: the tips picture is not shown.
  NavigationHooks().learnTipsImage = [] { return std::string(); };
  TMenuBar again;
  dispatch.BindActionList(&again, &list, 0);
  EXPECT_EQ(IconPixel(again.Menus().Items(0)->Styles().NormalStyle()), qRgb(10, 10, 10));
}

// Each row gives a context, the answer of the banner binding and the exact order of hook calls.
// The third row is the only one that meets all three conditions of ShowQelvarButton; the fourth
// and fifth each break one. Its binding answers false, which shows that the button is still set
// after a failed binding and that the answer is passed on.
TEST_F(Binding, SystemButtons) {
  struct Row {
    nav::TSysButtonContext context;
    bool bound;
    std::vector<std::string> calls;
  };
  const Row rows[] = {
      {{"1", "1", false, "A01"}, true, {"bind", "qelvar:0"}},
      {{"0", "1", false, "A01"}, true, {"sysmenu:0", "bind", "qelvar:0"}},
      {{"1", "1", true, "A01"}, false, {"bind", "qelvar:1"}},
      {{"1", "0", true, "A01"}, true, {"bind", "qelvar:0"}},
      {{"1", "1", true, "A02"}, true, {"bind", "qelvar:0"}},
  };
  for (const Row& r : rows) {
    std::vector<std::string> calls;
    NavigationHooks().sysButtonContext = [&] { return r.context; };
    NavigationHooks().setSysMenuButton = [&](bool v, bool) { calls.push_back("sysmenu:" + std::to_string(v)); };
    NavigationHooks().setQelvarButton = [&](bool v) { calls.push_back("qelvar:" + std::to_string(v)); };
    // The comma operator records the call first and then answers with the row's value.
    NavigationHooks().bindBannerModel = [&] { return calls.push_back("bind"), r.bound; };
    EXPECT_EQ(dispatch.BindSysButtons(), r.bound);
    EXPECT_EQ(calls, r.calls);
  }
}

// SkipRule compares whole identifiers, so only the first item falls under its main-menu rule. The
// strings hold both arguments: "00" is a call with false, false and "11" one with true, true.
// Afterwards the second item is hidden in its model as well as in the bar.
TEST_F(Binding, MainMenuButtonFollowsTheBar) {
  std::vector<std::string> calls;
  NavigationHooks().setSysMenuButton = [&](bool v, bool bind) {
    calls.push_back(std::to_string(v) + std::to_string(bind));
  };
  Add("ZEVO-MAINMENU");
  TItem& second = Add("ZEVO-MAINMENU-2");
  TMenuBar bar;
  dispatch.BindActionList(&bar, &list, 0);
  EXPECT_EQ(calls, (std::vector<std::string>{"00", "11"}));
  EXPECT_FALSE(second.visible);
  EXPECT_FALSE(bar.Menus().Items(1)->Visible());
}

TEST_F(Binding, ReLoginSendsTheAccountOfTheUser) {
  // The literal fixes the order of the two keys and the ";" between them, with none at the end.
  EXPECT_EQ(nav::ReLoginParams("u01", "张三"), "CZY_DM=u01;CZY_MC=张三");
}

// Looks the function up by name as a loaded module would. dlsym finds it only if the program
// exports it in its dynamic symbol table, so this also guards the link settings.
TEST(NavDispatchExport, FoundOnTheProgramAndNeverFreed) {
  using TGet = void (*)(IBaseBannerDeal**);
  auto get = reinterpret_cast<TGet>(dlsym(RTLD_DEFAULT, "GetNavDispatch"));
  ASSERT_NE(get, nullptr);
  IBaseBannerDeal* first = nullptr;
  IBaseBannerDeal* second = nullptr;
  get(&first);
  get(&second);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, second);
  EXPECT_EQ(first, static_cast<IBaseBannerDeal*>(GetNavigateDispatch()));
  // Two gets are matched by two releases, and the object is used right after them. It must
  // therefore outlive its last reference.
  first->Release();
  first->Release();
  void* again = nullptr;
  EXPECT_EQ(first->QueryInterface(IBaseBannerDeal::kIID, &again), kInfOk);
  EXPECT_EQ(again, first);
  // An identifier the object does not answer to must be refused.
  EXPECT_EQ(first->QueryInterface("{00000000-0000-0000-0000-000000000001}", &again), kInfNoInterface);
  first->SetExtraText("x");
  EXPECT_EQ(first->GetExtraText(), "x");
  EXPECT_EQ(GetNavigateDispatch()->BannerDeal(), first);
  get(nullptr);  // no place to answer: nothing happens
}

}  // namespace
}  // namespace corvell
