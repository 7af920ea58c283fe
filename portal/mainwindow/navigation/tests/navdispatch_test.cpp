// The navigation dispatch over the menu bar control: bars filled from action lists, items
// styled and wired by their identifiers, the company's industry.
#include "navigation/navdispatch.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "brantle/frame.h"
#include "brantle/log.h"
#include "brantle/records.h"
#include "menubar/MenuBar.h"
#include "menubar/TvMenus.h"
#include "standinmodels.h"
#include "startup/corbelle.h"
#include "win/paths.h"

namespace corvell {
namespace {

// Returns at once if an application already exists, as Qt allows only one per process. The
// arguments are static because QApplication refers to them for as long as it lives.
void EnsureApp() {
  static int argc = 1;
  static char name[] = "navigation_tests";
  static char* argv[] = {name, nullptr};
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (!QApplication::instance()) new QApplication(argc, argv);
}

// Fixed reference counts: the fixture's vector alone decides how long an item lives.
class TItem : public standin::TAction {
 public:
  long QueryInterface(const char*, void**) override { return kInfNoInterface; }
  int AddRef() override { return 1; }
  int Release() override { return 1; }
};

class TItems : public standin::TActionList {
 public:
  long QueryInterface(const char*, void**) override { return kInfNoInterface; }
  int AddRef() override { return 1; }
  int Release() override { return 1; }
};

// Binds action lists to a real menu bar and records what comes back. Clicks, selections and
// remembered items are kept as names, so expectations read as plain lists in the order of the
// events. Values a test changes in the frame tables are put back or emptied in TearDown, because
// those tables outlive the test.
class Dispatch : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureApp();
    // The bar is a widget and needs the application first. As a direct member it would be
    // constructed before SetUp runs, hence the pointer.
    barHolder = std::make_unique<TMenuBar>();
    ResetNavigationHooks();
    NavigationHooks().rememberItem = [this](const std::string& id, TTvMenuItem* item) { remembered.push_back(id); };
    // Reads the member at each call, so a test can change context between two bindings.
    dispatch.SkipContext = [this] { return context; };
    dispatch.SetOnClick([this](TObject* sender) { clicks.push_back(Name(sender)); });
    dispatch.SetOnSelected([this](TObject* sender, bool& allowed) {
      selects.push_back(Name(sender));
      allowed = true;
    });
    // Saved before it is overwritten, so TearDown can restore whatever the run had.
    savedVer_ = brantle::FrameTables().gsAppVerTypeCode;
    brantle::FrameTables().gsAppVerTypeCode = "50";
  }
  void TearDown() override {
    ResetNavigationHooks();
    brantle::FrameTables().gsAppVerTypeCode = savedVer_;
    brantle::FrameTables().gsSubAppInfoList.clear();
    brantle::FrameTables().gsSubInfoIndexs.clear();
  }
  static std::string Name(TObject* sender) {
    auto* item = dynamic_cast<TTvMenuItem*>(sender);
    // A sender of another type turns into "?", which fails the comparison instead of crashing the
    // test.
    return item ? item->Name() : std::string("?");
  }
  // The caption and hint are made from the id with a "c" or "h" in front, so a check can tell
  // which field of which item arrived. The reference stays valid across later calls because each
  // item has its own allocation.
  TItem& Add(const std::string& id, std::uint8_t eventType = kEventClick, const std::string& params = {}) {
    actions.push_back(std::make_unique<TItem>());
    TItem& a = *actions.back();
    a.id = id;
    a.caption = "c" + id;
    a.hint = "h" + id;
    a.exec.EventType = eventType;
    a.exec.Params = params;
    list.items.push_back(&a);
    return a;
  }
  // Null means that the item was not added to the bar; an item that was added but is hidden is
  // still found.
  TTvMenuItem* Find(const std::string& id) {
    for (int i = 0; i < bar().Menus().Count(); ++i)
      if (bar().Menus().Items(i)->Name() == id) return bar().Menus().Items(i);
    return nullptr;
  }
  // The record and its code are appended together, which keeps the two tables parallel: entry i of
  // one belongs to entry i of the other.
  static void AddApp(const std::string& code) {
    auto rec = std::make_unique<brantle::TSubAppInfo>();
    rec->SubAppCode = code;
    rec->Enabled = true;
    brantle::FrameTables().gsSubAppInfoList.push_back(std::move(rec));
    brantle::FrameTables().gsSubInfoIndexs.push_back(code);
  }

  TNavigateDispatch dispatch;
  nav::TSkipContext context{"50", "", false, false, ""};
  std::vector<std::unique_ptr<TItem>> actions;
  TItems list;
  // Declared after the dispatch, the actions and the list, so the bar is destroyed before the
  // things its items were bound from.
  std::unique_ptr<TMenuBar> barHolder;
  TMenuBar& bar() { return *barHolder; }
  std::vector<std::string> clicks, selects, remembered;
  std::string savedVer_;
};

// Five items go in and two come out. The home item falls to the exclude list, cloud backup to
// cloudEnabled being false and the USB key item to runAtQelvar being false; changing the company
// stays because the version is "50" and authMode is empty.
TEST_F(Dispatch, BindActionListSkipsExcludesAndAligns) {
  // Lower case, a doubled comma and a trailing one: matching has to ignore case and cope with
  // empty entries.
  context.excludeMenus = "a,,zevo-home,";
  TItem& home = Add("ZEVO-HOME");
  Add("ZEVO-CHANGECOMPANY");
  TItem& cloud = Add("EVRNS-CLOUDBACKUP");
  Add("ZEVO-TAVRINQELVAR");
  Add("X1");
  list.align = 2;
  dispatch.BindActionList(&bar(), &list, 3);
  EXPECT_EQ(bar().Menus().Count(), 2);
  EXPECT_EQ(Find("ZEVO-HOME"), nullptr);
  EXPECT_FALSE(home.visible);
  EXPECT_FALSE(cloud.visible);
  EXPECT_NE(Find("ZEVO-CHANGECOMPANY"), nullptr);
  EXPECT_NE(Find("X1"), nullptr);
  EXPECT_EQ(bar().Menus().MenuContainer().ItemAlign(), miaRight);

  for (const char* ver : {"10", "50"}) {
    SCOPED_TRACE(ver);
    TMenuBar other;
    // The first round drops the change-company item by version "10", the second by authMode "DWYH"
    // under "50". The exclude list is now empty, so the home item is back in the count even though
    // its model was made invisible above.
    context = {ver, std::string(ver) == "50" ? "DWYH" : "", false, false, ""};
    list.align = 0;
    dispatch.BindActionList(&other, &list, 3);
    EXPECT_EQ(other.Menus().Count(), 2);  // home and X1
    EXPECT_EQ(other.Menus().MenuContainer().ItemAlign(), miaLeft);
  }
}

TEST_F(Dispatch, GroupsOfDefunccodesAndReffunccodes) {
  // Makes "K1" the only known application, so of G1 and G2 just the second can be chosen as the
  // group's substitute.
  AddApp("K1");
  // Hidden after binding: the function codes are unknown.
  Add("G1", kEventClick, "defunccodes=Q1,Q2;reffunccodes=Q9").exec.AppCode = "ZZ";
  Add("G2", kEventClick, "defunccodes=Q1,Q2;reffunccodes=Q9").exec.AppCode = "K1";
  Add("R1", kEventClick, "reffunccodes=S1");
  Add("R2", kEventClick, "reffunccodes=S1");
  dispatch.BindActionList(&bar(), &list, 0);
  ASSERT_EQ(bar().Menus().Count(), 4);
  EXPECT_FALSE(Find("G1")->Visible());
  EXPECT_TRUE(Find("G2")->Visible());
  // Both visible only if "S1" were enabled; neither is, so nothing of the group shows.
  EXPECT_FALSE(Find("R1")->Visible());
}

// Binds seven items that differ in event type or identifier, then checks the styles of one and the
// wiring of the others. The order of the later calls matters, since hooks and clicks are compared
// as sequences.
TEST_F(Dispatch, BindItemStylesAndWires) {
  TItem& a = Add("X1");
  a.width = 30;
  a.height = 44;
  // This layout value is expected to come out as glGlyphTop, in contrast to kGlyphRight on the
  // next item, which is kept.
  a.glyphLayout = 7;
  a.margins[1] = 2;  // left
  TItem& b = Add("S1", kEventSelect);
  b.glyphLayout = kGlyphRight;
  TItem& max = Add("ZEVO-MAX");
  max.visible = false;
  Add("ZEVO-HOME");
  Add("ZEVO-MESSAGE", kEventMouseEnter);
  Add("ZEVO-MIN");
  Add("ZEVO-LEARNXXZX");
  std::vector<std::string> hooks;
  NavigationHooks().markTipsRead = [&] { hooks.push_back("read"); };
  NavigationHooks().showMessagePopupAtItem = [&](TTvMenuItem* item) { hooks.push_back("message:" + item->Name()); };
  NavigationHooks().minimizeApp = [&](TTvMenuItem* item) { hooks.push_back("min"); };
  dispatch.BindActionList(&bar(), &list, 6);

  TTvMenuItem* x1 = Find("X1");
  ASSERT_NE(x1, nullptr);
  EXPECT_EQ(x1->Title(), "cX1");
  EXPECT_EQ(x1->Hint(), "hX1");
  EXPECT_FALSE(x1->CanSelected());
  TBarMenuStyle& st = x1->Styles().NormalStyle();
  EXPECT_EQ(st.GlyphLayout(), glGlyphTop);
  // The item's size is its height of 44 and not its width of 30; the padding of 6 is the last
  // argument of BindActionList.
  EXPECT_EQ(static_cast<int>(st.Size()), 44);
  EXPECT_EQ(static_cast<int>(st.Padding().Top()), 6);
  EXPECT_EQ(static_cast<int>(st.Padding().Bottom()), 6);
  EXPECT_EQ(static_cast<int>(st.Margins().Left()), 2);
  auto* command = dynamic_cast<TExecPropModel*>(x1->Data());
  ASSERT_NE(command, nullptr);
  EXPECT_EQ(command->OwnerItem(), x1);
  // The item has no parameters, so its command must carry no function code.
  EXPECT_TRUE(command->FuncCode.empty());
  x1->OnClick(x1);
  EXPECT_EQ(clicks, std::vector<std::string>{"X1"});

  TTvMenuItem* s1 = Find("S1");
  EXPECT_TRUE(s1->CanSelected());
  EXPECT_EQ(s1->Styles().SelectedStyle().GlyphLayout(), glGlyphRight);
  // Starts as false, so a true afterwards can only come from the selection handler.
  bool allowed = false;
  s1->OnSelected(s1, allowed);
  EXPECT_TRUE(allowed);
  EXPECT_EQ(selects, std::vector<std::string>{"S1"});

  // "ZEVO-MAX" shows while the window is not maximised, whatever its model says.
  EXPECT_TRUE(Find("ZEVO-MAX")->Visible());
  EXPECT_FALSE(max.visible);

  TTvMenuItem* home = Find("ZEVO-HOME");
  // Clicking home has to report the click and also take the selection away from the other item.
  s1->SetSelected(true);
  home->OnClick(home);
  EXPECT_EQ(clicks.back(), "ZEVO-HOME");
  EXPECT_FALSE(s1->Selected());

  TTvMenuItem* message = Find("ZEVO-MESSAGE");
  // ASSERT and not EXPECT, because calling an unset handler on the next line would end the test
  // badly.
  ASSERT_TRUE(message->OnMouseEnter);
  message->OnMouseEnter(message);
  TTvMenuItem* min = Find("ZEVO-MIN");
  min->OnClick(min);
  TTvMenuItem* learn = Find("ZEVO-LEARNXXZX");
  learn->OnClick(learn);
  EXPECT_EQ(clicks.back(), "ZEVO-LEARNXXZX");
  EXPECT_EQ(hooks, (std::vector<std::string>{"message:ZEVO-MESSAGE", "min", "read"}));
  // Of the seven items only these two are handed to the rememberItem hook.
  EXPECT_EQ(remembered, (std::vector<std::string>{"ZEVO-MAX", "ZEVO-MESSAGE"}));
  EXPECT_EQ(dispatch.Commands().size(), 7u);
}

// Walks SetCompanyIndustry through its outcomes: industry unchanged, change refused, a company
// that is not the current one, and success. Only success may alter the company's record and
// publish the event.
TEST_F(Dispatch, CompanyIndustry) {
  std::vector<std::string> calls, published;
  int answer = 0;
  NavigationHooks().changeIndustry = [&](std::string_view id, std::string_view code, std::string_view name) {
    calls.push_back(std::string(id) + "|" + std::string(code) + "|" + std::string(name));
    // The test changes answer between the calls: 0 is success and the 5 below a refusal.
    return answer;
  };
  NavigationHooks().publish = [&](const std::string& name, const std::string& text) {
    published.push_back(name + ":" + text);
  };
  brantle::TDataVO& company = brantle::GetCompanyInfoVO();
  brantle::GetMainFrameDataVO().setStringParameter("QYID", "Q1");
  company.setStringParameter("QYID", "Q1");
  company.setStringParameter("HYDM", "A");
  company.setStringParameter("HYMC", "农业");

  EXPECT_TRUE(dispatch.SetCompanyIndustry({"A", "农业"}));
  // The same industry again counts as done, without calling the service.
  EXPECT_TRUE(calls.empty());

  answer = 5;
  EXPECT_FALSE(dispatch.SetCompanyIndustry({"C", "制造业"}));
  EXPECT_EQ(company.getStringParameter("HYDM"), "A");

  answer = 0;
  // The company's QYID no longer matches the main frame's "Q1", so even a successful answer must
  // leave the record alone and publish nothing.
  company.setStringParameter("QYID", "OTHER");
  EXPECT_FALSE(dispatch.SetCompanyIndustry({"C", "制造业"}));
  EXPECT_EQ(company.getStringParameter("HYDM"), "A");
  EXPECT_TRUE(published.empty());

  company.setStringParameter("QYID", "Q1");
  // Drops whatever the earlier attempts recorded, so that the check covers the last call alone.
  calls.clear();
  EXPECT_TRUE(dispatch.SetCompanyIndustry({"C", "制造业"}));
  EXPECT_EQ(calls, std::vector<std::string>{"Q1|C|制造业"});
  EXPECT_EQ(company.getStringParameter("HYMC"), "制造业");
  EXPECT_EQ(published, std::vector<std::string>{"OnHYChanged:HYMC=制造业;HYDM=C"});
}

TEST(DispatchSingleton, OnePerProcess) {
  EXPECT_EQ(GetNavigateDispatch(), GetNavigateDispatch());
  EXPECT_NE(GetNavigateDispatch(), nullptr);
}

}  // namespace
}  // namespace corvell

namespace corvell {
namespace {

namespace fs = std::filesystem;

// Uses a temporary install folder with a fake library in place of the real one. The lookup is
// tried without the library, with a code that is in the list, and with one that is not.
TEST(CompanyIndustryLookup, FromTheCompanyManagerLibrary) {
  const fs::path dir = fs::temp_directory_path() / ("navindustry_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "Modules");
  win::SetInstallDir(dir.string());
  brantle::FreeZevoLog();
  // Set before anything can load the library, and the service is released next, so that no service
  // obtained by an earlier test is still in use.
  setenv("STARTUP_FAKE_DIR", dir.c_str(), 1);
  ReleaseCorbelleService();
  const std::vector<nav::TIndustry> list{{"A", "农业"}, {"C", "制造业"}};
  TNavigateDispatch dispatch;
  // The trailing "/" is part of the path expected in the log message below.
  const std::string folder = dir.string() + "/";

  EXPECT_FALSE(dispatch.FindCompanyIndustry(list, folder));
  {
    std::ifstream in(brantle::ZevoLog().CurrentFileName(), std::ios::binary);
    const std::string log((std::istreambuf_iterator<char>(in)), {});
    // A missing library must give no industry and leave a log line with the full path that was
    // tried.
    EXPECT_NE(log.find("文件[" + folder + "Modules/Quillon.so]未找到，加载DLL 失败"), std::string::npos) << log;
  }

  fs::copy_file(FAKE_QUILLON, dir / "Modules" / "Quillon.so");
  // The unnamed stream closes at the end of the statement, so the text is on disk before the
  // lookup reads it. The same holds for the rewrite below.
  std::ofstream(dir / "control.txt") << "NewCorbelleService.industry=C\n";
  const auto found = dispatch.FindCompanyIndustry(list, folder);
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, (nav::TIndustry{"C", "制造业"}));
  std::ofstream(dir / "control.txt") << "NewCorbelleService.industry=Z\n";
  // "Z" is answered by the service but missing from the list, so there is no entry to return.
  EXPECT_FALSE(dispatch.FindCompanyIndustry(list, folder));

  // The service is let go before its library's folder is deleted, and the install folder and
  // environment variable are reset for the tests that follow.
  ReleaseCorbelleService();
  brantle::FreeZevoLog();
  win::SetInstallDir("");
  unsetenv("STARTUP_FAKE_DIR");
  std::error_code ec;
  fs::remove_all(dir, ec);
}

}  // namespace
}  // namespace corvell
