// The menu command dispatch: busy guard, refusals, functions, web addresses, the external
// login, the drop-down items and the channel selection kept or restored.
#include <QMenu>
#include <QObject>

#include "menu_fixture.h"
#include "win/paths.h"
#include "win/registry.h"

namespace corvell::testing {
namespace {

// The hyphenated code serves as function code, as the key of the active tab in the pop-up test and
// as the item name the banner is asked to select.
constexpr const char* kFunc = "M7300-01-01-01-00";

// Both functions are registered for sub-application 02 and differ in their answer: FuncRun leaves
// the parameters as they came, FuncNoSelect adds CanSelect=0. A test can therefore tell whether a
// function ran apart from whether its entry may stay selected.
class MenuCommandTest : public MenuTest {
 protected:
  void SetUp() override {
    MenuTest::SetUp();
    AddFunc(kFunc, "02", "FuncRun");
    AddFunc("M7300-02", "02", "FuncNoSelect");
  }
  // The code goes in unescaped, so a caller whose code contains parameter syntax has to escape it
  // first. With extra "NoCTRLBusy=1" the text becomes "funccode=M7300-01-01-01-00;NoCTRLBusy=1";
  // without extra it ends in the semicolon.
  TExecPropModel Function(const std::string& code, const std::string& extra = {}) {
    return TExecPropModel("02", kExecFunction, "funccode=" + code + ";" + extra);
  }
};

TEST_F(MenuCommandTest, NoCtrlBusyRunsDuringAnotherCommandAndKeepsItsMark) {
  ASSERT_TRUE(TryEnterBusyState());  // another command is in progress
  TExecPropModel plain = Function(kFunc);
  EXPECT_FALSE(Select(&plain));
  EXPECT_EQ(Count("FuncRun"), 0);

  TExecPropModel free = Function(kFunc, "NoCTRLBusy=1");
  EXPECT_TRUE(Select(&free));
  EXPECT_EQ(Count("FuncRun"), 1);
  // The mark belongs to the command that was already in progress. If the second command cleared it
  // on its way out, a third one could start before the first has ended.
  EXPECT_TRUE(IsBusyState());
  LeaveBusyState();
  EXPECT_FALSE(IsBusyState());
}

TEST_F(MenuCommandTest, DisabledMenuRefusesWithoutRunningAndReleasesTheGuard) {
  menu_.menuEnabled = false;
  TExecPropModel cmd = Function(kFunc);
  TTvMenuItem* channel = AddChannel("ch", cmd);
  // True here says only that the selection is left alone; that the command was refused shows in
  // the run count of zero.
  EXPECT_TRUE(Select(channel));  // the entry stays as it is
  EXPECT_EQ(Count("FuncRun"), 0);
  EXPECT_FALSE(IsBusyState());
  // The window was not even disabled, so the refusal comes before that step and there is nothing
  // to enable again.
  EXPECT_FALSE(menu_.Has("Enabled|0"));
}

TEST_F(MenuCommandTest, LeftMenuFunctionWhileTheWorkFormIsBusyRunsNothing) {
  TAppMenuNode node;
  TExecPropModel cmd = Function(kFunc);
  // Function() sets no owner; the tree node as owner is what makes this a left menu command.
  cmd.SetOwner(&node);
  menu_.busyAnswer = kWorkFormBusyAnswer;
  EXPECT_FALSE(Select(&cmd));
  EXPECT_EQ(Count("FuncRun"), 0);
  // Several tabs: the single form's answer does not count.
  c_->MultiTab = true;
  // The busy answer is still in place, so MultiTab is the one thing that turns the refusal into a
  // run.
  EXPECT_TRUE(Select(&cmd));
  EXPECT_EQ(Count("FuncRun"), 1);
}

TEST_F(MenuCommandTest, ModuleAnswerDecidesTheSelection) {
  TExecPropModel cmd = Function("M7300-02");
  // The function does run, as the count of 1 shows; the false comes from the CanSelect=0 that the
  // module writes into its parameters.
  EXPECT_FALSE(Select(&cmd));
  EXPECT_EQ(Count("FuncNoSelect"), 1);
  TExecPropModel ok = Function(kFunc);
  EXPECT_TRUE(Select(&ok));
  // A menu folder runs nothing and stays selectable.
  TExecPropModel folder = Function(std::string(kFunc) + std::string(brantle::Const_NonFunctionMenu_Code));
  // The folder suffix is attached to a code that is registered, so a dispatch that overlooked it
  // would raise the count of FuncRun to 2.
  EXPECT_TRUE(Select(&folder));
  EXPECT_EQ(Count("FuncRun"), 1);
}

TEST_F(MenuCommandTest, DisablePageCloseReachesTheModuleWhole) {
  const std::string code = std::string(kFunc) + "^disablePageClose=1";
  // The code carries its own "=", so it is escaped to travel as one value; the module then reads
  // it back with the suffix still attached.
  TExecPropModel cmd = Function(EscapeParamText(code));
  EXPECT_TRUE(Select(&cmd));
  ASSERT_EQ(Count("FuncRun"), 1);
  EXPECT_EQ(ReadParamValue(LastIn("FuncRun"), "funccode"), code);
  // CloseOldForm is not in the command above; the dispatch adds it before the module is called.
  EXPECT_EQ(ReadParamValue(LastIn("FuncRun"), "CloseOldForm"), "1");
  EXPECT_TRUE(menu_.Has("PageClose|0"));
}

TEST_F(MenuCommandTest, InternetExplorerGate) {
  // The installed version is 8.
  struct RestoreConfigDir {
    // The configuration folder outlives the test, so it is reset in a destructor, which also runs
    // when an ASSERT leaves the test early.
    ~RestoreConfigDir() { win::SetUserConfigDir(""); }
  } restore;
  win::SetUserConfigDir((dir_ / "config").string() + "/");
  ASSERT_TRUE(win::RegWriteString(win::HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Internet Explorer\\Version Vector",
                                  "IE", "8.0"));
  // tips tells whether the version text is expected, shown whether the page opens. With 8
  // installed, IEVer=9 gives the text and no page, and IEVerLowCanContinue=1 gives both. IEVer=8
  // is met, and without IEVer nothing is compared, so the page opens silently in both cases.
  struct Case {
    const char* extra;
    bool tips;
    bool shown;
  } cases[] = {
      {"IEVer=9;IEVerTips=too old", true, false},
      {"IEVer=9;IEVerTips=too old;IEVerLowCanContinue=1", true, true},
      {"IEVer=8;IEVerTips=too old", false, true},
      {"IEVerTips=too old", false, true},
  };
  for (const Case& k : cases) {
    // Both records are emptied for each row; otherwise the text of the first row would still
    // satisfy the check in the third.
    boxes_->texts.clear();
    web_->shown.clear();
    TExecPropModel cmd("02", kExecSwitch, std::string("url=http://x/a;openMode=ie;") + k.extra, kLinkWebAddress);
    Select(&cmd);
    EXPECT_EQ(!boxes_->texts.empty() && boxes_->texts[0] == "too old", k.tips) << k.extra;
    EXPECT_EQ(web_->shown.size(), k.shown ? 1u : 0u) << k.extra;
  }
  // This looks at the last row alone, because the loop empties the record at the start of each
  // pass; the row has to stay one that opens its page.
  ASSERT_EQ(web_->shown.size(), 1u);
  // The 13 characters cover the parent and the address; the parameters that follow are not
  // compared.
  EXPECT_EQ(web_->shown[0].substr(0, 13), "55|http://x/a");
}

TEST_F(MenuCommandTest, DefaultBrowserGetsThePortalFolderInTheAddress) {
  TExecPropModel cmd("02", kExecSwitch, "url=file://%ZevoPath%help.html;UseDefaultBrowser=1;CanSelect=0",
                     kLinkWebAddress);
  // CanSelect=0 stands in the command itself here, so the address is opened and the entry is
  // refused all the same.
  EXPECT_FALSE(Select(&cmd));
  ASSERT_EQ(browsed_.size(), 1u);
  // The placeholder is replaced by the folder exactly as GetAppPath() gives it, and no separator
  // is put between it and the file name.
  EXPECT_EQ(browsed_[0], "file://" + brantle::GetAppPath() + "help.html");
  EXPECT_TRUE(web_->shown.empty());
}

TEST_F(MenuCommandTest, RefusedCommandSelectsThePreviousChannelWithoutItsHandler) {
  TExecPropModel first = Function(kFunc);
  TExecPropModel second = Function("M7300-02");
  TTvMenuItem* a = AddChannel("a", first);
  TTvMenuItem* b = AddChannel("b", second);
  // Reports of earlier work are dropped, so the single one expected below can come only from the
  // click on a.
  brantle::ClearWendlowReports();
  a->Click();
  ASSERT_TRUE(a->Selected());
  EXPECT_EQ(c_->CurChannelItem, a);
  EXPECT_EQ(Bag("CurChannelName"), "Title a");
  EXPECT_EQ(selections_, 1);
  const auto reports = brantle::WendlowReports();
  ASSERT_EQ(reports.size(), 1u);  // the channel switch
  EXPECT_EQ(reports[0].eventKey, "Rdcj_LQMH_ACTION_XL");
  EXPECT_NE(reports[0].params.find("Title a"), std::string::npos);

  b->Click();  // the bar clears its selection first
  // One handler call for a's click and one for b's. A count of 3 would mean that going back to a
  // had run a's command a second time.
  EXPECT_EQ(selections_, 2);  // b's handler only
  EXPECT_FALSE(b->Selected());
  EXPECT_TRUE(a->Selected());
  EXPECT_EQ(c_->CurChannelItem, a);
  // Selecting a silently must not cost it its handler, or the next click on it would do nothing.
  EXPECT_TRUE(static_cast<bool>(a->OnSelected));
  EXPECT_TRUE(menu_.banner.bar.isEnabled());
}

TEST_F(MenuCommandTest, BareCommandSelectsItsChannelItems) {
  TExecPropModel cmd = Function(kFunc, "childViewID=C1");
  EXPECT_TRUE(Select(&cmd));
  const std::vector<std::string> expected{"Clear||", std::string("Select|02|") + kFunc, "Select|02|C1"};
  // Only the last three banner calls are compared, and their order counts: the old selection is
  // cleared first, then the item named by the function code is selected, then the one named by
  // childViewID.
  std::vector<std::string> tail(menu_.banner.calls.end() - 3, menu_.banner.calls.end());
  EXPECT_EQ(tail, expected);
}

TEST_F(MenuCommandTest, ExceptionRestoresTheWindowAndRefusesTheSelection) {
  menu_.throwOnHomeCaption = true;
  // A view switch without a function reaches the home caption step, where the window double
  // throws. The exception must end inside the dispatch and come out as a refused selection.
  TExecPropModel cmd("02", kExecSwitch, "isshowview=1");
  EXPECT_FALSE(Select(&cmd));
  // Enabling has to be the last call recorded; any later step could leave the user with a disabled
  // window.
  EXPECT_EQ(menu_.calls.back(), "Enabled|1");
  EXPECT_FALSE(IsBusyState());
}

TEST_F(MenuCommandTest, SwitchSetsTheTitleAndTheHomeCaption) {
  TExecPropModel cmd("02", kExecSwitch, "isshowview=1;MenuBarTitleLeftMargin=12;HomeCaption=Start");
  TTvMenuItem* channel = AddChannel("tax", cmd);
  EXPECT_TRUE(Select(channel));
  // The command has no MenuBarTitle, so the title of the channel item is used.
  EXPECT_EQ(menu_.presenter.title, "Title tax");
  EXPECT_EQ(menu_.presenter.margin, 12);
  EXPECT_EQ(menu_.presenter.image, c_->GetMenuItemIcon(channel));
  EXPECT_TRUE(menu_.Has("TabCaption|02|Title tax"));
  EXPECT_TRUE(menu_.Has("Home|Start"));
  // Reshow belongs to the second command, which asks for the home page with NeedActiveHomePage=1.
  EXPECT_FALSE(menu_.Has("Reshow"));
  EXPECT_EQ(HostState().gsCurSubAppCode, "02");

  TExecPropModel home("02", kExecSwitch, "isshowview=1;NeedActiveHomePage=1;MenuBarTitle=T");
  EXPECT_TRUE(Select(&home));
  EXPECT_TRUE(menu_.Has("Activate|"));
  EXPECT_TRUE(menu_.Has("Reshow"));
  EXPECT_EQ(menu_.presenter.title, "T");
  // The margin falls back to the default instead of keeping the 12 of the previous switch.
  EXPECT_EQ(menu_.presenter.margin, kDefaultTitleLeftMargin);
}

TEST_F(MenuCommandTest, PopupEntryStaysSelectedOnlyForTheActiveTab) {
  TTavrinMenus list;
  TTavrinMenuItem& entry = list.Add();
  entry.SetCaption("Entry");
  TExecPropModel cmd("02", kExecSwitch, std::string("funccode=") + kFunc + ";PopMenuId=pm1");
  cmd.SetOwner(&entry);
  entry.SetData(&cmd);
  TExecPropModel channelCmd = Function(kFunc);
  TTvMenuItem* channel = AddChannel("ch", channelCmd);
  channel->SetSelected(true);
  ASSERT_TRUE(channel->Selected());

  menu_.activeIndex = 1;
  menu_.activeKey = "other";
  // The active tab has another key than the function code, so the entry is refused and the channel
  // keeps its selection.
  EXPECT_FALSE(Select(&entry));
  EXPECT_TRUE(channel->Selected());
  menu_.activeKey = kFunc;
  EXPECT_TRUE(Select(&entry));
  EXPECT_FALSE(channel->Selected());  // the channel bar gives up its selection
  EXPECT_EQ(Bag("CurChannelName"), "Entry");
  // The count takes in the selection of the channel and both selections of the entry: the function
  // also ran when the entry was refused.
  EXPECT_EQ(Count("FuncRun"), 3);
}

TEST_F(MenuCommandTest, LeftMenuNodeTakesTheSubApplicationMenuOnce) {
  TAppMenuNode node;
  TExecPropModel cmd("02", kExecSwitch, "isshowview=1;include_appmenu=1");
  cmd.SetOwner(&node);
  EXPECT_TRUE(Select(&cmd));
  // The dispatch writes loadSubApp=0 into the command itself, so a later selection of the same
  // node finds the menu already taken. The refresh below gets this changed text.
  EXPECT_EQ(ReadParamValue(cmd.Params, "loadSubApp"), "0");
  EXPECT_TRUE(menu_.Has("RefreshLeft|" + cmd.Params));

  // A child view without an entity refuses the selection.
  TExecPropModel child("02", kExecSwitch, "childViewID=C9;NeedShowChannelView=0;include_appmenu=1");
  child.SetOwner(&node);
  EXPECT_FALSE(Select(&child));
  // A refused command is not marked, so the next attempt can still load the menu.
  EXPECT_EQ(ReadParamValue(child.Params, "loadSubApp"), "");
}

TEST_F(MenuCommandTest, ExternalLogin) {
  ::setenv("MENUMODULE_LOGIN", "webmode=10;url=http://ext/;appcaption=Ext;script=s1", 1);
  TExecPropModel cmd("02", kExecSwitch, "silent=0", kLinkExternalLogin);
  EXPECT_TRUE(Select(&cmd));
  EXPECT_EQ(ReadParamValue(LastIn("Login3rdPartSysEx"), "AppCode"), "02");
  ASSERT_FALSE(web_->shown.empty());
  EXPECT_NE(web_->shown.back().find("http://ext/"), std::string::npos);
  const std::string& page = web_->shown.back();  // parent|url|params
  // The text is cut after the second "|", so a "|" inside the parameters would do no harm.
  const std::string pageParams = page.substr(page.find('|', page.find('|') + 1) + 1);
  // The page parameters are merged from two sources: script comes from the module's answer, silent
  // from the command, and modalCaption is the answer's appcaption under another name.
  EXPECT_EQ(ReadParamValue(pageParams, "script"), "s1");
  EXPECT_EQ(ReadParamValue(pageParams, "silent"), "0");
  EXPECT_EQ(ReadParamValue(pageParams, "modalCaption"), "Ext");

  TExecPropModel refused("02", kExecSwitch, "CanSelect=0", kLinkExternalLogin);
  EXPECT_FALSE(Select(&refused));
  ::setenv("MENUMODULE_LOGIN", "fail", 1);
  EXPECT_FALSE(c_->Login3rdPartSys("02", ""));
  ::unsetenv("MENUMODULE_LOGIN");
}

TEST_F(MenuCommandTest, MainMenuItems) {
  QAction exitAction;
  // The status tip carries the id of the action. It is compared without regard to case, hence one
  // tip in small letters and one in capitals.
  exitAction.setStatusTip("appexit");
  c_->MainMenuItemClick(&exitAction);
  EXPECT_TRUE(menu_.Has("System|AppExit"));
  QAction company;
  company.setStatusTip("APPCHANGECOMPANY");
  c_->MainMenuItemClick(&company);
  EXPECT_TRUE(menu_.Has("System|AppChangeCompany"));

  // A tip that names no system action is taken as a function code, here one of sub-application 01.
  AddFunc("B100", "01", "FuncRun");
  QAction function;
  function.setStatusTip("B100");
  c_->MainMenuItemClick(&function);
  EXPECT_EQ(Count("FuncRun"), 1);
  // The system menu's items reach the same handler.
  brantle::FrameTables().gsAppVerTypeCode = "100";
  QMenu menu;
  TMainAppViewMenuLayout layout;
  layout.SetPopup(&menu);
  layout.SetClickHandler([this](QObject* sender) { c_->MainMenuItemClick(sender); });
  TAppMenuNode root;
  layout.SetRoot(&root);
  layout.Rebuild();
  ASSERT_EQ(menu.actions().size(), 4);  // separator, company, user, exit
  EXPECT_EQ(menu.actions()[2]->text().toStdString(), "切换用户");
  menu.actions()[2]->trigger();
  EXPECT_TRUE(menu_.Has("System|AppLogout"));
  brantle::FrameTables().gsAppVerTypeCode = "10";

  QObject notAnItem;
  // A sender that is no action and a null sender are both ignored, so the count stays at 1.
  c_->MainMenuItemClick(&notAnItem);
  c_->MainMenuItemClick(nullptr);
  EXPECT_EQ(Count("FuncRun"), 1);
}

// The system menu: the tree filtered by whole allowed ids, the fixed actions by edition.
struct TLayoutCase {
  const char* edition;
  // A comma-separated list of ids; the empty text allows all of them.
  const char* allowed;
  std::vector<std::string> captions;  // "-" for the separator, ">" before a sub-menu
};

// A sub-menu's own entry gets one ">" and so does each line returned from inside it, so a group
// and its direct leaves look alike: group G with leaf L gives ">G", ">L". A group nested in G
// would show as ">>".
std::vector<std::string> Captions(QMenu* menu) {
  std::vector<std::string> out;
  for (QAction* a : menu->actions()) {
    if (a->isSeparator()) {
      out.push_back("-");
    } else if (a->menu()) {
      out.push_back(">" + a->text().toStdString());
      for (const std::string& sub : Captions(a->menu())) out.push_back(">" + sub);
    } else {
      out.push_back(a->text().toStdString());
    }
  }
  return out;
}

TEST(MainAppViewMenuLayoutTest, TreeAndFixedItemsByAllowedIdsAndEdition) {
  TAppMenuNode root;
  TAppMenuNode* group = root.AddChild();
  group->SetId("G1");
  group->SetCaption("系统设置");
  TAppMenuNode* leaf = group->AddChild();
  leaf->SetId("L1");
  leaf->SetCaption("参数");
  TAppMenuNode* other = root.AddChild();
  other->SetId("L2");
  other->SetCaption("帮助");
  // Edition 100 offers both switches, 50 only the company and 10 only the user. The ids then
  // filter the tree and the fixed actions alike, but the separator stays even when no fixed action
  // is left.
  const TLayoutCase cases[] = {
      {"100", "", {">系统设置", ">参数", "帮助", "-", "切换企业", "切换用户", "退出"}},
      {"50", "", {">系统设置", ">参数", "帮助", "-", "切换企业", "退出"}},
      {"10", "", {">系统设置", ">参数", "帮助", "-", "切换用户", "退出"}},
      {"100", "AppExit", {"-", "退出"}},
      {"100", "appexit,L2", {"帮助", "-", "退出"}},
      {"100", "AppExitX,G1", {">系统设置", "-"}},  // the group without its leaf, no "退出"
      {"100", "G1,L1,AppLogout", {">系统设置", ">参数", "-", "切换用户"}},
  };
  // The edition is global state that other tests read, so it is put back after the loop.
  const std::string saved = brantle::FrameTables().gsAppVerTypeCode;
  for (const TLayoutCase& c : cases) {
    SCOPED_TRACE(std::string(c.edition) + " [" + c.allowed + "]");
    brantle::FrameTables().gsAppVerTypeCode = c.edition;
    QMenu menu;
    std::vector<std::string> clicked;
    TMainAppViewMenuLayout layout;
    layout.SetPopup(&menu);
    layout.SetClickHandler([&](QObject* sender) {
      clicked.push_back(static_cast<QAction*>(sender)->statusTip().toStdString());
    });
    layout.SetAllowedIds(c.allowed);
    layout.Rebuild();
    EXPECT_TRUE(menu.actions().isEmpty());  // no root: nothing
    layout.SetRoot(&root);
    layout.Rebuild();
    layout.Rebuild();  // a second build replaces the first
    EXPECT_EQ(Captions(&menu), c.captions);
    // Items carry the node's id as hint and the node; the fixed ones the action.
    for (QAction* a : menu.actions()) {
      if (a->isSeparator()) continue;
      const std::string hint = a->statusTip().toStdString();
      // The loop sees the top level only, so L2 is the one leaf it can meet, and just in the rows
      // that allow it.
      if (hint == "L2") {
        EXPECT_EQ(a->data().value<void*>(), other);
      }
      // Entries that open a sub-menu are not triggered, since only leaves and fixed actions are
      // expected to reach the click handler.
      if (!a->menu()) a->trigger();
    }
    for (const std::string& hint : clicked) EXPECT_FALSE(hint.empty());
  }
  brantle::FrameTables().gsAppVerTypeCode = saved;
}

TEST(MainAppViewMenuLayoutTest, AllowedIdsMatchWholeIdsIgnoringCase) {
  EXPECT_TRUE(TMainAppViewMenuLayout::IsIdAllowed("", "AppExit"));
  EXPECT_TRUE(TMainAppViewMenuLayout::IsIdAllowed("a,appexit,b", "AppExit"));
  // A plain substring search would accept this and the next id; the line after them tests the
  // opposite case, an allowed id that is only part of the one asked for.
  EXPECT_FALSE(TMainAppViewMenuLayout::IsIdAllowed("AppExitX", "AppExit"));
  EXPECT_FALSE(TMainAppViewMenuLayout::IsIdAllowed("XAppExit", "AppExit"));
  EXPECT_FALSE(TMainAppViewMenuLayout::IsIdAllowed("App", "AppExit"));
  EXPECT_TRUE(TMainAppViewMenuLayout::IsIdAllowed("App", "app"));
}

TEST(MainAppViewMenuLayoutTest, OneObjectPerProcess) {
  TMainAppViewMenuLayout& a = GetMainAppViewMenuLayout();
  EXPECT_EQ(&a, &GetMainAppViewMenuLayout());
  EXPECT_EQ(a.Root(), nullptr);
  FreeMainAppViewMenuLayout();
}

}  // namespace
}  // namespace corvell::testing
