// The message boxes' detail dialogs and the solution page.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTextEdit>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "brantle/msgdlg.h"
#include "browser/vuskbrowser.h"
#include "mainwindow/funcexec.h"
#include "mainwindow/popups/msgdlgs.h"
#include "mainwindow/popups/solutionpage.h"
#include "qtapp.h"
#include "tempdir.h"
#include "win/paths.h"

namespace corvell {
namespace {

using brantle::ui::Tfrm_MsgDlg;

// The texts hold all five characters that need escaping in HTML: the angle brackets, the ampersand
// and both kinds of quote. Each key is a cause and its value the remedy.
constexpr const char* kSolution =
    R"({"type":"SOLUTION","content":[{"key":"<b>","value":"重启'程序' & \"再试\""},{"key":"网络","value":"检查"}]})";

// Reads in binary mode so the bytes compare unchanged; a file that cannot be opened gives an empty
// string.
std::string ReadText(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(SolutionPage, ListsEachCauseWithItsRemedyEscaped) {
  std::string error;
  const auto page = BuildSolutionPage(kSolution, error);
  ASSERT_TRUE(page);
  EXPECT_TRUE(page->solution);
  const std::string& h = page->html;
  EXPECT_NE(h.find("content=\"IE=EDGE\""), std::string::npos);
  EXPECT_NE(h.find("content=\"text/html; charset=utf-8\""), std::string::npos);
  EXPECT_NE(h.find("<link href=\"style_info.css\""), std::string::npos);
  EXPECT_NE(h.find("<dt>问题产生的可能原因：</dt>"), std::string::npos);
  // Compared as one run of text, so the indentation and line breaks count too. Causes are numbered
  // from 1 in the order of the JSON array, and the start of the second entry proves the first one
  // is closed before it.
  const std::string first =
      "        <dd>\n"
      "          <div>1、&lt;b&gt;</div>\n"
      "          <div style=\" height:10px;\"></div>\n"
      "          <div class=\"info_title\"> 解决方法：</div>\n"
      "          <span>重启&#39;程序&#39; &amp; &quot;再试&quot;</span>\n"
      "          <div class=\"line_1\">&nbsp;</div>\n"
      "        </dd>\n"
      "        <dd>\n"
      "          <div>2、网络</div>\n";
  EXPECT_NE(h.find(first), std::string::npos) << h;
  EXPECT_EQ(h.find("<b>"), std::string::npos);
}

// Three results are kept apart: a JSON object of another type gives a page with `solution` false,
// a solution without content gives `solution` true but no HTML, and a text that is no JSON object
// gives no page and an error. The type is compared without regard to case.
TEST(SolutionPage, OtherTextsMakeNoPage) {
  std::string error;
  auto page = BuildSolutionPage(R"({"type":"info","content":[{"key":"a","value":"b"}]})", error);
  ASSERT_TRUE(page);
  EXPECT_FALSE(page->solution);
  EXPECT_TRUE(page->html.empty());
  page = BuildSolutionPage(R"({"type":"Solution"})", error);
  ASSERT_TRUE(page);
  EXPECT_TRUE(page->solution);
  EXPECT_TRUE(page->html.empty());
  // "[1]" is well-formed JSON but an array, and is refused like broken text. The error is cleared
  // on each round so that an earlier message cannot satisfy the check.
  for (const char* bad : {"", "[1]", "{\"type\":", "not json"}) {
    error.clear();
    EXPECT_FALSE(BuildSolutionPage(bad, error)) << bad;
    EXPECT_FALSE(error.empty());
  }
  EXPECT_EQ(HtmlEscape("plain 文本 123"), "plain 文本 123");
}

// The name is built from hour, minute and second with two digits each and milliseconds with three:
// 9, 5, 7, 42 gives 090507042. The program folder may come with or without its closing slash, and
// a configured file name is used as it is.
TEST(SolutionPage, FileUnderTheProgramFolderUnlessConfigured) {
  EXPECT_EQ(SolutionPageFile("", "/opt/c/", 9, 5, 7, 42), "/opt/c/Image/MsgBox/MsgBox_090507042.html");
  EXPECT_EQ(SolutionPageFile("", "/opt/c", 23, 59, 59, 999), "/opt/c/Image/MsgBox/MsgBox_235959999.html");
  EXPECT_EQ(SolutionPageFile("/tmp/x.html", "/opt/c/", 1, 2, 3, 4), "/tmp/x.html");
}

// Installs the real dialog factories over a temporary program folder. Tests either build a dialog
// directly or let ShowMsgDlgDetail hand it to a runner that takes the place of the modal loop.
class MsgDlgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::EnsureQApplication();
    win::SetInstallDir(dir_.path());
    InstallMsgDlgFactories();
    FuncExecHooks().executeFuncEx = [this](std::string_view app, std::string_view code, std::string& buffer) {
      runs_.push_back(std::string(app) + "|" + std::string(code) + "|" + buffer);
      return 0;
    };
  }
  // The runners capture locals of their test by reference, so none may stay installed once the
  // test body has returned.
  void TearDown() override {
    brantle::ui::SetMsgDlgRunner(nullptr);
    brantle::ui::varMsgDlgRich() = nullptr;
    brantle::ui::varMsgDlgHtml() = nullptr;
    ResetFuncExecHooks();
    win::SetInstallDir("");
  }
  platform_test::TempDir dir_;
  std::vector<std::string> runs_;
};

TEST_F(MsgDlgTest, SolutionDetailWritesThePageAndRemovesItAfterwards) {
  std::string file;
  // The dialog exists only while the runner is active, so its checks are made inside. The runner's
  // return value becomes the result of ShowMsgDlgDetail, here 1.
  brantle::ui::SetMsgDlgRunner([&](Tfrm_MsgDlg& d) {
    auto* dlg = dynamic_cast<Tfrm_MsgDlgHtml*>(&d);
    EXPECT_NE(dlg, nullptr);
    // ASSERT macros need a function returning void, and this lambda returns int, hence the
    // explicit way out before the pointer is used.
    if (!dlg) return 0;
    EXPECT_TRUE(dlg->Solution());
    file = dlg->GeneratedFile();
    // rfind with position 0 tests for a prefix; the digits after it come from the clock and cannot
    // be fixed here.
    EXPECT_EQ(file.rfind(dir_.path() + "Image/MsgBox/MsgBox_", 0), 0u) << file;
    const std::string page = ReadText(file);
    EXPECT_NE(page.find("<div>1、&lt;b&gt;</div>"), std::string::npos);
    EXPECT_EQ(dlg->moInfo->Url(), "file://" + file);
    EXPECT_EQ(dlg->GetDetailMsg(), kSolution);
    EXPECT_EQ(dlg->DetailPanelHeight(), 280);
    EXPECT_EQ(dlg->btnDetail->text().toStdString(), "显示解决方法");
    dlg->ToggleDetail();
    EXPECT_EQ(dlg->btnDetail->text().toStdString(), "隐藏解决方法");
    EXPECT_EQ(dlg->pnlDetail->height(), 280);
    // "HelpOnline=1" in the parameters shows the online-help row with the solution.
    EXPECT_FALSE(dlg->pnlHelpOnline->isHidden());
    // isHidden reads the widget's own flag, so it works although the dialog is never shown on
    // screen. This control gives way when the help row appears.
    EXPECT_TRUE(dlg->ctlBesideDetail->isHidden());
    // Reports the page as loaded by hand, since the border is only checked as a result of that
    // event.
    dlg->moInfo->DocumentLoaded(dlg->moInfo->Url());
    EXPECT_EQ(dlg->moInfo->BodyBorderStyle(), "none");
    return 1;
  });
  EXPECT_EQ(brantle::ui::ShowMsgDlgDetail("出错了", "提示", kSolution, brantle::ui::kMsgDetailSolution, "HelpOnline=1"),
            1);
  // An empty name would mean the runner never reached the dialog, and the check for a removed file
  // would then pass without proving anything.
  ASSERT_FALSE(file.empty());
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(MsgDlgTest, OnlineHelpLinkIsCancelledAndRunsTheHelp) {
  Tfrm_MsgDlgHtml dlg(nullptr, brantle::ui::kMsgDetailHtmlText);
  dlg.SetDetailMsg("<a href='Zevo:\\\\HelpOnline.html'>帮助</a>");
  EXPECT_EQ(dlg.moInfo->Html(), "<a href='Zevo:\\\\HelpOnline.html'>帮助</a>");
  // False means the navigation is cancelled. The link matches although its case differs from the
  // one in the text, and the help function runs with an empty application and buffer; an ordinary
  // address returns true and runs nothing.
  EXPECT_FALSE(dlg.moInfo->FollowLink("ZEVO:\\\\helponline.html"));
  EXPECT_EQ(runs_, (std::vector<std::string>{"|01004-02-02|"}));
  EXPECT_TRUE(dlg.moInfo->FollowLink("https://h.invalid/"));
  EXPECT_EQ(runs_.size(), 1u);
  // Not a solution: the inherited captions; the help row stays hidden.
  EXPECT_FALSE(dlg.Solution());
  // No runner shows this dialog, so the layout that sets the captions is requested directly.
  dlg.LayoutDialog();
  EXPECT_EQ(dlg.btnDetail->text().toStdString(), "显示详细信息");
  dlg.ToggleDetail();
  EXPECT_EQ(dlg.btnDetail->text().toStdString(), "隐藏详细信息");
  EXPECT_TRUE(dlg.pnlHelpOnline->isHidden());
}

TEST_F(MsgDlgTest, HtmlKindsNavigateAsGiven) {
  struct Case {
    int kind;
    const char* detail;
    const char* url;
  } cases[] = {{brantle::ui::kMsgDetailHtmlText, "<p>x</p>", "about:blank"},
               {brantle::ui::kMsgDetailHtmlFile, "/tmp/a.html", "file:///tmp/a.html"},
               {brantle::ui::kMsgDetailHtmlUrl, "https://u.invalid/p", "https://u.invalid/p"},
               {brantle::ui::kMsgDetailSolution, R"({"type":"info"})", ""}};
  for (const Case& c : cases) {
    Tfrm_MsgDlgHtml dlg(nullptr, c.kind);
    dlg.SetDetailMsg(c.detail);
    EXPECT_EQ(dlg.moInfo->Url(), c.url) << c.kind;
    EXPECT_EQ(dlg.GetDetailMsg(), c.detail);
    EXPECT_TRUE(dlg.GeneratedFile().empty());
  }
  // The same text again changes nothing.
  Tfrm_MsgDlgHtml dlg(nullptr, brantle::ui::kMsgDetailHtmlUrl);
  dlg.SetDetailMsg("https://u.invalid/1");
  // Moves the browser away by hand, so a second navigation caused by the repeated text would show
  // up in the address.
  dlg.moInfo->Navigate("https://u.invalid/other");
  dlg.SetDetailMsg("https://u.invalid/1");
  EXPECT_EQ(dlg.moInfo->Url(), "https://u.invalid/other");
}

TEST_F(MsgDlgTest, RichDetailRoundTripsAndKindZeroTakesIt) {
  bool rich = false;
  brantle::ui::SetMsgDlgRunner([&](Tfrm_MsgDlg& d) {
    auto* dlg = dynamic_cast<Tfrm_MsgDlgRich*>(&d);
    // Kept outside the runner and checked at the end, so the test also fails if no dialog was ever
    // run.
    rich = dlg != nullptr;
    if (!dlg) return 0;
    EXPECT_TRUE(dlg->moInfo->isReadOnly());
    // The text comes back with its line break and a literal "<b>", so it is handled as plain text
    // and not as markup.
    EXPECT_EQ(dlg->GetDetailMsg(), "第一行\n第二行 <b>");
    EXPECT_EQ(dlg->windowTitle().toStdString(), "标题");
    EXPECT_EQ(dlg->lblMessage->text().toStdString(), "内容");
    EXPECT_EQ(dlg->btnDetail->text().toStdString(), "显示详细信息");
    return 0;
  });
  brantle::ui::ShowMsgDlgDetail("内容", "标题", "第一行\n第二行 <b>", brantle::ui::kMsgDetailRich, "");
  EXPECT_TRUE(rich);
}

}  // namespace
}  // namespace corvell
