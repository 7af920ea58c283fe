// The page control placeholder, the popup browser and the URL opener.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "brantle/paramstr.h"
#include "browser/browsermanager.h"
#include "browser/vuskbrowser.h"
#include "mainwindow/popups/browsecontrol.h"
#include "mainwindow/popups/popupbrowser.h"
#include "qtapp.h"
#include "tempdir.h"
#include "win/paths.h"
#include "win/registry.h"

namespace corvell {
namespace {

// The runner, the opener's hooks and the browse control outlive a single test. TearDown resets
// them because the tests install lambdas that capture their own local variables, which would
// dangle in the next test.
class PopupBrowserTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::EnsureQApplication(); }
  void TearDown() override {
    SetPopupBrowserRunner(nullptr);
    ResetUrlOpenerHooks();
    FreeBrowseControl();
  }
};

// DocumentLoaded and TitleChanged play the part of a page engine here, so the test decides when a
// load ends and can check the exact order of the events.
TEST_F(PopupBrowserTest, PageControlKeepsWhatItWasToldAndRaisesItsEvents) {
  TVuskBrowser b;
  std::vector<std::string> events;
  b.OnBeforeNavigate = [&](const std::string& url, bool& cancel) {
    events.push_back("before " + url);
    cancel = url == "about:cancel";
  };
  b.OnNavigateComplete = [&](const std::string& url) { events.push_back("nav " + url); };
  b.OnDocumentComplete = [&](const std::string& url) { events.push_back("doc " + url); };
  b.OnTitleChange = [&](const std::string& t) { events.push_back("title " + t); };
  EXPECT_FALSE(b.ExecScript("x();", "JavaScript"));  // no document yet
  EXPECT_TRUE(b.Navigate("https://a.invalid/"));
  EXPECT_TRUE(b.Busy());
  // A handler that sets cancel makes Navigate return false, and the earlier address stays current.
  EXPECT_FALSE(b.Navigate("about:cancel"));
  EXPECT_EQ(b.Url(), "https://a.invalid/");
  b.DocumentLoaded("https://a.invalid/");
  EXPECT_FALSE(b.Busy());
  b.TitleChanged("T");
  EXPECT_TRUE(b.ExecScript("x();", "JavaScript"));
  ASSERT_EQ(b.Scripts().size(), 1u);
  EXPECT_EQ(b.Scripts()[0].Language, "JavaScript");
  // The refused address appears only with its "before" event; the navigation and document events
  // come from DocumentLoaded, in that order.
  EXPECT_EQ(events, (std::vector<std::string>{"before https://a.invalid/", "before about:cancel",
                                              "nav https://a.invalid/", "doc https://a.invalid/", "title T"}));
}

TEST_F(PopupBrowserTest, SizeAndScriptComeFromTheParameters) {
  struct Case {
    const char* params;
    // Width and height fall back separately: the last row keeps the default 939 for "abc" but
    // accepts 1, the smallest valid height.
    int w, h;
  } cases[] = {{"width=0;height=-5;", 939, 581}, {"", 939, 581}, {"width=700;height=400;", 700, 400},
               {"width=abc;height=1;", 939, 1}};
  for (const Case& c : cases) {
    const TPopupSize s = PopupBrowserSize(c.params);
    EXPECT_EQ(s.width, c.w) << c.params;
    EXPECT_EQ(s.height, c.h) << c.params;
  }
  // The parameter holds a backslash and the letter n as two characters; the expected text holds
  // one real line feed. The next check writes the key in lower case and it is still found.
  EXPECT_EQ(PopupBrowserScript(brantle::SetParamValue("", "Script", "a();\\nb();")), "a();\nb();");
  EXPECT_EQ(PopupBrowserScript(brantle::SetParamValue("", "script", "a();\\r\\nb();")), "a();\r\nb();");
  EXPECT_EQ(PopupBrowserScriptLanguage(""), "JavaScript");
  EXPECT_EQ(PopupBrowserScriptLanguage("language=VBScript"), "VBScript");
}

// The runner takes the place of exec(), so the whole life of the dialog is stepped through
// synchronously, without a modal loop.
TEST_F(PopupBrowserTest, ShownDialogNavigatesRunsTheScriptOnceAndFollowsTheTitle) {
  int runs = 0;
  SetPopupBrowserRunner([&](Tfrm_PopupBrowser& dlg) {
    ++runs;
    // The call below passes width 0 and height -5, both under 1, so the defaults apply instead of
    // the constructor's 674 by 450.
    EXPECT_EQ(dlg.width(), 939);
    EXPECT_EQ(dlg.height(), 581);
    dlg.show();
    EXPECT_TRUE(dlg.Timer()->isActive());
    // Calling the tick directly saves waiting for the interval and shows that it stops the timer
    // itself.
    dlg.TimerTick();
    EXPECT_FALSE(dlg.Timer()->isActive());
    EXPECT_EQ(dlg.windowTitle().toStdString(), "标题");
    TVuskBrowser* b = dlg.Browser();
    EXPECT_EQ(b->Url(), "https://p.invalid/");
    // A failed run leaves the script to the next completed document.
    b->SetScriptsFail(true);
    b->DocumentLoaded("https://p.invalid/");
    EXPECT_FALSE(dlg.ScriptDone);
    b->SetScriptsFail(false);
    // The page's title replaces the caption passed by the caller, and the completed document that
    // follows reads the same title again.
    b->TitleChanged("页面");
    b->DocumentLoaded("https://p.invalid/");
    EXPECT_TRUE(dlg.ScriptDone);
    b->DocumentLoaded("https://p.invalid/2");
    // One entry after three documents shows two things: the failed attempt was not recorded, and
    // ScriptDone kept the third document from running the script again.
    ASSERT_EQ(b->Scripts().size(), 1u);
    EXPECT_EQ(b->Scripts()[0].Text, "a();\nb();");
    EXPECT_EQ(b->Scripts()[0].Language, "JavaScript");
    EXPECT_EQ(dlg.windowTitle().toStdString(), "页面");
    // A new window of the page opens in the same control.
    EXPECT_TRUE(b->NewWindowRequested("https://p.invalid/new"));
    EXPECT_EQ(b->Url(), "https://p.invalid/new");
    dlg.hide();
  });
  ShowPopupBrowser("https://p.invalid/", "标题", brantle::SetParamValue("width=0;height=-5", "Script", "a();\\nb();"));
  // The checks inside the runner would be skipped silently if it were never called, so the count
  // is checked as well.
  EXPECT_EQ(runs, 1);
}

TEST_F(PopupBrowserTest, UrlOpenerModes) {
  QWidget host;
  std::vector<std::string> popups, defaults;
  // The hooks record the calls, so no real dialog or desktop handler starts during the test.
  UrlOpenerHooks().showPopupBrowser = [&](const std::string& a, const std::string& c, const std::string& p) {
    popups.push_back(a + "|" + c + "|" + p);
  };
  UrlOpenerHooks().openWithDefaultHandler = [&](const std::string& a) { defaults.push_back(a); };
  TBrowseControl* bc = GetBrowseControl(&host);
  EXPECT_EQ(GetBrowseControl(), bc);
  EXPECT_EQ(bc->BoundControl(), &host);
  // The page manager does not exist until the first page is opened, so binding a control alone
  // leaves it null.
  EXPECT_EQ(bc->PageManager(), nullptr);
  // Hidden first, so that the later check proves it was OpenURL that showed the control.
  host.hide();
  // Mode 10 opens a new page each time, on the bound control, which shows.
  bc->OpenURL("https://a.invalid/", kOpenUrlInPages, "x=1", "甲");
  bc->OpenURL("https://a.invalid/", kOpenUrlInPages, "x=1", "甲");
  ASSERT_NE(bc->PageManager(), nullptr);
  EXPECT_EQ(bc->PageManager()->PageCount(), 2);
  EXPECT_EQ(bc->PageManager()->Parent(), &host);
  EXPECT_FALSE(host.isHidden());
  bc->HidePopup();
  EXPECT_TRUE(host.isHidden());
  // Closing the pages empties the manager but keeps it, so it can still be asked for its count.
  bc->ClosePages();
  EXPECT_EQ(bc->PageManager()->PageCount(), 0);
  bc->OpenURL("https://b.invalid/", kOpenUrlInPopup, "width=1", "乙");
  EXPECT_EQ(popups, (std::vector<std::string>{"https://b.invalid/|乙|width=1"}));
  // 40 is no mode the opener handles: neither the popup nor the default handler is called.
  bc->OpenURL("https://c.invalid/", 40, "", "");
  EXPECT_TRUE(defaults.empty());
  EXPECT_EQ(popups.size(), 1u);
}

TEST(BrowserCommand, ProgramBetweenTheFirstTwoQuotes) {
  // The text after the closing quote is dropped. A command without quotes, with an unclosed quote
  // or with no text gives an empty program.
  EXPECT_EQ(BrowserProgramOfCommand("\"/opt/b/browser\" -- \"%1\""), "/opt/b/browser");
  EXPECT_EQ(BrowserProgramOfCommand("/opt/b/browser %1"), "");
  EXPECT_EQ(BrowserProgramOfCommand("\"/opt/b"), "");
  EXPECT_EQ(BrowserProgramOfCommand(""), "");
}

// Polls because the started program runs on its own. END is the last thing it writes, so a
// half-written file is not taken for the result; a timeout returns empty text, which fails the
// comparison.
std::string WaitForFile(const std::string& file) {
  for (int i = 0; i < 600; ++i) {  // up to a minute
    std::ifstream in(file);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string s = ss.str();
    if (s.find("END") != std::string::npos) return s;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return {};
}

TEST_F(PopupBrowserTest, DefaultBrowserIsTheRegisteredProgramElseTheDesktopHandler) {
  platform_test::TempDir dir;
  win::SetUserConfigDir(dir.path());
  std::vector<std::string> defaults;
  UrlOpenerHooks().openWithDefaultHandler = [&](const std::string& a) { defaults.push_back(a); };
  // Nothing registered: the desktop's handler.
  GetBrowseControl()->OpenURL("https://d.invalid/?a=1&b=2", kOpenUrlInDefaultBrowser, "", "");
  EXPECT_EQ(defaults, (std::vector<std::string>{"https://d.invalid/?a=1&b=2"}));
  // A registered program gets the address as its only argument, without a shell.
  const std::string program = dir / "browser.sh";
  const std::string out = dir / "args.txt";
  {
    std::ofstream s(program);
    // The script reports its argument count before the first argument, so an extra argument or a
    // split address would show up in the file.
    s << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" END > '" << out << "'\n";
  }
  // The file must be executable, or it could not be started as a program.
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  // The registered command carries an extra -nohome, yet the expected count is 1: only the quoted
  // program is used, and the rest of the command is ignored.
  ASSERT_TRUE(win::RegWriteString(win::HKEY_CLASSES_ROOT, "HTTP\\Shell\\open\\command", "",
                                  "\"" + program + "\" -nohome \"%1\""));
  // In a shell the & and the ; would cut the address short; it has to arrive whole.
  GetBrowseControl()->OpenURL("https://d.invalid/?a=1&b=2;x", kOpenUrlInDefaultBrowser, "", "");
  EXPECT_EQ(WaitForFile(out), "1\nhttps://d.invalid/?a=1&b=2;x\nEND\n");
  // Still one entry, from the first call: the desktop's handler is not used once a program is
  // registered.
  EXPECT_EQ(defaults.size(), 1u);
  win::SetUserConfigDir("");
}

}  // namespace
}  // namespace corvell
