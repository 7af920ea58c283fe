// The main window: creation, skin, status bar, frame, the close sequence, the exports and
// the exit signal, with recording fakes in place of the other parts' operations.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QSplitter>
#include <QToolButton>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "brantle/config.h"
#include "brantle/frame.h"
#include "brantle/log.h"
#include "brantle/mainframeglobals.h"
#include "brantle/records.h"
#include "brantle/skin.h"
#include "access/clouddataaccess.h"
#include "hosting/appcontainer.h"
#include "mainwindow/mainframe.h"
#include "mainwindow/mainframeexports.h"
#include "mainwindow/mainframehooks.h"
#include "mainwindow/mainframemsgs.h"
#include "mainwindow/zoomform.h"
#include "qtapp.h"
#include "startup/framework.h"
#include "startup/paramstr.h"
#include "win/kernel.h"
#include "win/paths.h"

namespace corvell {
namespace {
namespace fs = std::filesystem;

// Reads the file unchanged, in binary mode. A file that cannot be opened gives an empty string, so
// a missing log shows up as a missing first label in ExpectInOrder.
std::string ReadText(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Replaces the whole file, so keys from an earlier call are gone unless written again. The
// temporary stream closes at the end of its statement, which puts the text on disk before the
// caller's next step reads it.
void WriteText(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

// Runs the main window against a private install directory, with hooks that mostly record their
// name and arguments in calls_. SetUp first restores the installed hooks and then replaces those a
// test must not run for real; a test may replace more before it builds its frame. Results are read
// from three places: the window itself, the order of calls_, and the log file. Much of the state
// touched here belongs to the process and not to a frame, so TearDown has to put it back for the
// next test.
class MainWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::EnsureQApplication(); }

  void SetUp() override {
    // Process id plus test name keeps parallel runs apart; the removal that follows clears what an
    // interrupted run with the same name left behind.
    dir_ = fs::temp_directory_path() /
           ("mainwindow_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "AppComs" / "Main");
    win::SetInstallDir(dir_.string());
    brantle::SetDebug(true);
    brantle::SetFrameAppCode("A01");
    Tfrm_MainFrame::SetMaximizedState(kWindowStateNormal);
    // Must come before the assignments below, which it would otherwise undo. Hooks not assigned
    // here keep their installed behaviour.
    ResetMainFrameHooks();
    auto& h = MainFrameHooks();
    // The origin is deliberately not zero: a placement that forgets it gives x 295 instead of 395
    // for the 1010 wide window.
    h.workArea = [] { return win::Bounds(100, 50, 1600, 900); };
    // Recording without toggling leaves a new frame in the normal state, even though creation
    // calls this hook when "MaxWindowState" is absent.
    h.toggleMaximized = [this](Tfrm_MainFrame&) { Call("toggleMaximized"); };
    h.closeQuestion = [this] {
      Call("closeQuestion");
      return answer_;
    };
    h.releaseInstanceMutex = [this] { Call("releaseInstanceMutex"); };
    // This hook, the two splash hooks and forceForegroundWindow record nothing, so they do not
    // disturb exact comparisons of calls_.
    h.pause = [](int) {};
    // The comma expression records the call and then answers 0.
    h.checkAndAutoEnableCloud = [this] { return Call("checkAndAutoEnableCloud"), 0; };
    h.uploadModifiyData = [this] {
      Call("uploadModifiyData");
      // Thrown after the call is recorded, so the attempt still appears in calls_.
      if (uploadThrows_) throw std::runtime_error("upload failed");
      // 7 here and 9 in checkCloudRegister are distinct, which lets the export test tell whose
      // result came back.
      return 7;
    };
    h.checkCloudRegister = [this](int a, int b, int c) {
      // The three numbers are joined without separators: arguments 0, 1, 0 are recorded as
      // "checkCloudRegister 010".
      Call("checkCloudRegister " + std::to_string(a) + std::to_string(b) + std::to_string(c));
      return 9;
    };
    h.freeAllViews = [this] { Call("freeAllViews"); };
    h.autoBackupLocalDB = [this] { Call("autoBackupLocalDB"); };
    h.writeSubAppVerInfo = [this] { Call("writeSubAppVerInfo"); };
    h.doExcAppOnStartup = [this](int o) { Call("doExcAppOnStartup " + std::to_string(o)); };
    h.doSyncCompanyToTVCommon = [this](const std::string& p) { Call("doSync " + p); };
    h.backUpMirrorToPrivate = [this] { Call("backUpMirrorToPrivate"); };
    h.splashText = [](std::string_view) {};
    h.closeSplash = [] {};
    h.closeAllDBConn = [this] { Call("closeAllDBConn"); };
    h.clearTempDir = [this] { Call("clearTempDir"); };
    h.freeZevoLog = [this] { Call("freeZevoLog"); };
    // Records the exit code and returns, so the test process survives and the code after the close
    // sequence still runs.
    h.terminate = [this](int code) { Call("terminate " + std::to_string(code)); };
    h.showStatusBarInfo = [this](const std::string& t) { Call("showStatusBarInfo " + t); };
    h.forceForegroundWindow = [](win::HWND) {};
  }

  void TearDown() override {
    // The silent flag and the company number live in process-wide objects; left set, they would
    // suppress the next test's close question or be saved as its login.
    brantle::GetMainFrameDataVO().setStringParameter("DLCS_silence", "");
    brantle::GetCompanyInfoVO().setStringParameter("QYSBH", "");
    // An accepted close leaves this flag false, so it is set back to true.
    SetMainCloseQuery(true);
    HostState().gsMainCloseEnabled = true;
    ResetMainFrameHooks();
    brantle::FreeZevoLog();
    brantle::SetFrameAppCode("");
    win::SetInstallDir("");
    fs::remove_all(dir_);
  }

  // Appends one entry to calls_; the order of entries is what the sequence tests compare. The
  // constant 0 lets it serve in hooks that return a number.
  int Call(const std::string& what) {
    calls_.push_back(what);
    return 0;
  }
  // Compares whole entries, arguments included: "terminate 0" does not count a "terminate 1".
  int Count(const std::string& what) const { return int(std::count(calls_.begin(), calls_.end(), what)); }
  // Reads the file again at each call, so a test sees what has been written up to that moment.
  std::string Log() const { return ReadText(brantle::ZevoLog().CurrentFileName()); }
  // The labels appear in the log in this order.
  void ExpectInOrder(const std::vector<std::string>& labels) const {
    // The log is read once, and each search starts behind the previous match, so a label listed
    // twice needs two occurrences. Labels match as substrings: "FormCloseQuery 1" is also found at
    // the start of "FormCloseQuery 10". A missing label ends this helper, while the calling test
    // goes on.
    const std::string log = Log();
    std::size_t from = 0;
    for (const std::string& label : labels) {
      const std::size_t p = log.find(label, from);
      ASSERT_NE(p, std::string::npos) << label;
      from = p + label.size();
    }
  }

  fs::path dir_;
  std::vector<std::string> calls_;
  // Answer of the faked close question: with 6 FormCloseQuery carries on, with 3 it refuses.
  int answer_ = 6;
  // Makes the upload hook throw, for the test of a close step that fails.
  bool uploadThrows_ = false;
};

TEST_F(MainWindowTest, CreationSizesPlacesAndPublishes) {
  for (auto [frame, height] : {std::pair{"A01", 688}, std::pair{"A02", 720}, std::pair{"A03", 720}}) {
    SCOPED_TRACE(frame);
    brantle::SetFrameAppCode(frame);
    calls_.clear();
    Tfrm_MainFrame f;
    // Centred on the work area: x is 100 + (1600 - 1010) / 2 = 395; y is 500 - 344 = 156 for
    // height 688 and 500 - 360 = 140 for height 720.
    EXPECT_EQ(f.geometry(), QRect(395, 50 + 450 - height / 2, 1010, height));
    EXPECT_EQ(f.minimumWidth(), 800);
    EXPECT_EQ(f.minimumHeight(), 300);
    EXPECT_TRUE(f.windowFlags() & Qt::FramelessWindowHint);
    // Creation switches closing off, which is why the close tests set this flag after building
    // their frame.
    EXPECT_FALSE(HostState().gsMainCloseEnabled);
    EXPECT_EQ(Count("toggleMaximized"), 1);  // "MaxWindowState" defaults to "1"
    EXPECT_EQ(brantle::GetMainFrameHandle(), f.Handle());
    EXPECT_EQ(win::GetClassName(f.Handle()), "Tfrm_MainFrame");
    const win::HWND found = win::FindWindow("Tfrm_MainFrame", nullptr);
    EXPECT_NE(found, 0u);
    // FindWindow may return another window of the same class, so the handle is compared only when
    // no global main frame exists.
    if (!MainFrame()) {
      EXPECT_EQ(found, f.Handle());
    }
    // These names are looked up as object names, so renaming a widget object fails here even if
    // the member keeps its name.
    for (const char* name : {"pnl_all", "pnlAppStatusBar", "sbar", "pnlBannerArea", "pnlBoarder", "pnlAppEdge",
                             "pnlAppCaption", "lblExit", "pnl_Body", "AppSplitter", "AppSplitterArrow",
                             "pnl_ListBox", "mnbrLeftMenu", "pcWindows", "pnlNavBar", "pnl_Client", "HelpSplitter",
                             "wbHelp", "lblPopQelvar", "lblReg", "pnlMenuRightMergin"})
      EXPECT_NE(f.findChild<QWidget*>(name), nullptr) << name;
  }
  // Three frames have logged by now; one complete run of the labels in this order is enough.
  ExpectInOrder({"begin Tfrm_MainFrame.FormCreate.", "Begin Tfrm_MainFrame.FormCreate consume：",
                 " 4 Tfrm_MainFrame.FormCreate consume：", "End Tfrm_MainFrame.FormCreate consume：",
                 "End Tfrm_MainFrame.FormCreate."});
}

TEST_F(MainWindowTest, LeftAreaSkinKeys) {
  const fs::path skin = dir_ / "AppComs" / "Skins" / "SysSkin.ini";
  WriteText(skin, "[Default]\nLeftMenuBgColor=x\nShowLeftMenuTopBottomBorder=0\n");
  brantle::ResetSysSkinValues();
  Tfrm_MainFrame f;
  // The bar container loses its top and bottom border.
  const corvell::TSides sides = f.mnbrLeftMenu->Menus().MenuContainer().Border().BorderSides();
  EXPECT_FALSE(sides.Contains(corvell::sdTop));
  EXPECT_FALSE(sides.Contains(corvell::sdBottom));
  EXPECT_TRUE(sides.Contains(corvell::sdLeft));
  // A colour that is not a number paints the six panels in 65535.
  f.AppMenuBarPresenter()->ApplyLeftMenuBgColor();
  // 65535 is 0x00FFFF with red in the lowest byte: red 0xFF, green 0xFF, blue 0, hence yellow.
  for (QWidget* w : {f.pnlMenuTempLeft, f.vuskpnlMenuBodybkg, f.pnlMenuCaption, f.pnlMenuBottomClient,
                     static_cast<QWidget*>(f.pnlMenuBottom), f.vuskpnlERWM})
    EXPECT_EQ(w->palette().color(QPalette::Window), QColor(0xFF, 0xFF, 0x00)) << w->objectName().toStdString();
  // Unset: the panels keep their colours.
  WriteText(skin, "[Default]\n");
  // Blue serves as a marker: it survives only if the call leaves the palette alone, whereas a
  // repaint with some default colour would replace it.
  QPalette p = f.pnlMenuCaption->palette();
  p.setColor(QPalette::Window, Qt::blue);
  f.pnlMenuCaption->setPalette(p);
  f.AppMenuBarPresenter()->ApplyLeftMenuBgColor();
  EXPECT_EQ(f.pnlMenuCaption->palette().color(QPalette::Window), QColor(Qt::blue));
}

TEST_F(MainWindowTest, SkinKeys) {
  const fs::path skin = dir_ / "AppComs" / "Skins" / "SysSkin.ini";
  WriteText(skin, "[mainview]\nNavBarBackColor=$00123456\n");
  Tfrm_MainFrame f;
  // The number holds blue, green, red from high to low: $00123456 gives blue 0x12, green 0x34, red
  // 0x56.
  EXPECT_EQ(f.pnlNavBar->palette().color(QPalette::Window), QColor(0x56, 0x34, 0x12));
  // The frame is not shown in this test, so isVisible would be false for every child; isVisibleTo
  // asks whether the child would appear once the frame does.
  EXPECT_TRUE(f.pnlAppStatusBar->isVisibleTo(&f));
  EXPECT_EQ(f.LeftListWidth(), 195);
  WriteText(skin, "[StatusBar]\nHideStatusBar=1\n");
  f.ApplySkin();
  EXPECT_FALSE(f.pnlAppStatusBar->isVisibleTo(&f));
  // Rewriting the file removed the [mainview] colour, so applying the skin again falls back to
  // 0xF0 for all three channels instead of keeping the earlier one.
  EXPECT_EQ(f.pnlNavBar->palette().color(QPalette::Window), QColor(0xF0, 0xF0, 0xF0));
  // "MenuRightMergin" 0: the tag width when it lies between 181 and 249, else 195.
  WriteText(skin, "[mainview]\nMenuRightMergin=0\n");
  // One tag inside the range is taken as the width, one above it falls back to 195; in both cases
  // a margin of 0 hides the margin panel.
  for (auto [tag, width] : {std::pair{200, 200}, std::pair{300, 195}}) {
    f.listBoxTag = tag;
    f.ApplySkin();
    EXPECT_EQ(f.LeftListWidth(), width) << tag;
    EXPECT_FALSE(f.pnlMenuRightMergin->isVisibleTo(&f));
  }
  // A positive margin shows it and adds its width once.
  f.listBoxTag = 0;
  // Starts from a known width of 195, so that 195 + 10 = 205 can be checked below.
  f.MoveAppSplitter(195);
  WriteText(skin, "[mainview]\nMenuRightMergin=10\n");
  f.ApplySkin();
  EXPECT_TRUE(f.pnlMenuRightMergin->isVisibleTo(&f));
  EXPECT_EQ(f.LeftListWidth(), 205);
  // The width before the margin is kept in the tag. The second ApplySkin therefore arrives at 205
  // again; adding to the present width would give 215.
  EXPECT_EQ(f.listBoxTag, 195);
  f.ApplySkin();
  EXPECT_EQ(f.LeftListWidth(), 205);
}

TEST_F(MainWindowTest, SetStatusText) {
  Tfrm_MainFrame f;
  // The number before the bar counts panels from one, while StatusPanelText counts from zero:
  // "3|x" lands at index 2.
  f.SetStatusText("3|x");
  EXPECT_EQ(f.StatusPanelText(2), "x");
  f.SetStatusText("1|abc");
  EXPECT_EQ(f.StatusPanelText(0), "abc");
  // Text for panel 1 is also passed on to the hook, without its "1|" prefix.
  EXPECT_EQ(Count("showStatusBarInfo abc"), 1);
  f.SetStatusText("2|ab");
  EXPECT_EQ(f.pnl_status->text().toStdString(), "ab");
  // The second panel fits its text plus 10 pixels; with empty text it shrinks to 0 and not to the
  // bare 10.
  EXPECT_EQ(f.pnl_status->width(), f.pnl_status->fontMetrics().horizontalAdvance("ab") + 10);
  f.SetStatusText("2|");
  EXPECT_EQ(f.pnl_status->width(), 0);
  // A snapshot of the five panels, to show that a number out of range, a prefix that is no number
  // and an empty string change nothing and reach no hook.
  std::vector<std::string> before;
  for (int i = 0; i < 5; ++i) before.push_back(f.StatusPanelText(i));
  calls_.clear();
  for (const char* text : {"7|x", "x|y", ""}) {
    f.SetStatusText(text);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(f.StatusPanelText(i), before[i]) << text;
  }
  EXPECT_TRUE(calls_.empty());
  // Empty user information is ignored: the last call must not wipe the name set just before it.
  f.SetUserInfoText("");
  f.SetUserInfoText("管理员");
  f.SetUserInfoText("");
  EXPECT_EQ(f.lblAppUserInfo->text().toStdString(), "管理员");
}

TEST_F(MainWindowTest, FrameResizeLabelsSplittersAndState) {
  Tfrm_MainFrame f;
  f.resize(1200, 700);
  f.FormResize();
  // The caption labels are placed from the right: 25 pixels stay free beside lblAbout, and lblReg
  // ends 30 pixels before it.
  EXPECT_EQ(f.lblAbout->x(), 1200 - f.lblAbout->width() - 25);
  EXPECT_EQ(f.lblReg->x(), f.lblAbout->x() - f.lblReg->width() - 30);
  // The frame's border in the normal state gives a size command with the hit code.
  EXPECT_EQ(f.EdgeHitTest(0, 0), kHitTopLeft);
  // The command sent is a fixed base plus the hit code, so each edge or corner with its own code
  // yields its own size command.
  f.EdgeMouseDown(0, 0);
  EXPECT_EQ(f.LastSysCommand(), 61431 + kHitTopLeft);
  f.CaptionMouseDown(false);
  EXPECT_EQ(f.LastSysCommand(), 61463);
  // Maximised: no hit, the work area as bounds; the double-click goes back.
  ASSERT_TRUE(f.ZoomForm()->Active());
  // The state changes although the toggleMaximized hook does nothing but record, so the
  // double-click does not depend on that hook.
  f.CaptionDoubleClick();
  EXPECT_EQ(Tfrm_MainFrame::MaximizedState(), kWindowStateMaximized);
  EXPECT_FALSE(f.ZoomForm()->Active());  // the move helper is off while maximised
  EXPECT_EQ(f.geometry(), QRect(100, 50, 1600, 900));
  EXPECT_EQ(f.EdgeHitTest(0, 0), -1);
  // Each toggle also saves the state, which the next creation reads: "1" for maximised, "0" for
  // normal.
  EXPECT_EQ(brantle::GetUserConfigParam("MainView", "MaxWindowState", ""), "1");
  f.CaptionDoubleClick();
  EXPECT_EQ(Tfrm_MainFrame::MaximizedState(), kWindowStateNormal);
  EXPECT_EQ(brantle::GetUserConfigParam("MainView", "MaxWindowState", ""), "0");
  // Splitters.
  f.MoveAppSplitter(400);
  EXPECT_EQ(f.LeftListWidth(), 300);
  f.MoveAppSplitter(250);
  EXPECT_EQ(f.LeftListWidth(), 250);
  // 172 is the greatest height accepted; 173 is refused as a whole and leaves the pane at 172.
  EXPECT_TRUE(f.MoveHelpSplitter(172));
  EXPECT_FALSE(f.MoveHelpSplitter(173));
  EXPECT_EQ(f.pnlHelpInfo->height(), 172);
  // The collapse arrow toggles the left list.
  f.ToggleLeftList();
  // The field and the panel must change together; 0 stands for a hidden list.
  EXPECT_EQ(f.fields.leftListShown, 0);
  EXPECT_FALSE(f.pnl_ListBox->isVisibleTo(&f));
  f.ToggleLeftList();
  EXPECT_TRUE(f.pnl_ListBox->isVisibleTo(&f));
}

TEST_F(MainWindowTest, CloseRefusedBeforeCloseIsEnabled) {
  Tfrm_MainFrame f;
  bool can = true;
  f.FormCloseQuery(can);
  EXPECT_FALSE(can);
  // Creation may already have recorded its toggle; beyond that, a refused close must run no step.
  EXPECT_TRUE(calls_.empty() || calls_ == std::vector<std::string>{"toggleMaximized"});
  const std::string log = Log();
  // Label 0 is logged before the check of the enabled flag and label 1 after it, so the log shows
  // where the close stopped.
  EXPECT_NE(log.find("FormCloseQuery 0"), std::string::npos);
  EXPECT_EQ(log.find("FormCloseQuery 1"), std::string::npos);
}

TEST_F(MainWindowTest, CloseQuestionAndSilentMode) {
  Tfrm_MainFrame f;
  // Has to follow the creation of the frame, which clears the flag.
  HostState().gsMainCloseEnabled = true;
  answer_ = 3;
  bool can = true;
  f.FormCloseQuery(can);
  EXPECT_FALSE(can);
  EXPECT_EQ(Count("closeQuestion"), 1);
  // A refusal comes before the instance mutex is released, so the portal still holds it while it
  // keeps running.
  EXPECT_EQ(Count("releaseInstanceMutex"), 0);
  EXPECT_EQ(Log().find("FormCloseQuery 1.1"), std::string::npos);
  // Silent mode: no question.
  calls_.clear();
  brantle::GetMainFrameDataVO().setStringParameter("DLCS_silence", "1");
  // can is still false from the refusal above, so the true below was set by this call.
  f.FormCloseQuery(can);
  EXPECT_TRUE(can);
  // An accepted close flips this process-wide flag to false.
  EXPECT_FALSE(MainCloseQuery());
  EXPECT_EQ(Count("closeQuestion"), 0);
  EXPECT_EQ(Count("terminate 0"), 1);
}

TEST_F(MainWindowTest, FullCloseRunsEveryStepAndExitsWithZero) {
  Tfrm_MainFrame f;
  HostState().gsMainCloseEnabled = true;
  brantle::GetCompanyInfoVO().setStringParameter("QYSBH", "91110000X");
  // Drops the toggle recorded at creation, since the whole list is compared exactly below.
  calls_.clear();
  // Starts false, so the result shows that FormCloseQuery grants the close itself.
  bool can = false;
  f.FormCloseQuery(can);
  EXPECT_TRUE(can);
  // "FormCloseQuery 1.1 " stands twice because the log must hold two such entries after label 1,
  // before label 2.
  ExpectInOrder({"FormCloseQuery 0",  "FormCloseQuery 1",  "FormCloseQuery 1.1 ", "FormCloseQuery 1.1 ",
                 "FormCloseQuery 2",  "FormCloseQuery 3",  "未运行WLXAppCABack",   "FormCloseQuery 4",
                 "FormCloseQuery 5",  "FormCloseQuery 6",  "FormCloseQuery 7",    "FormCloseQuery 8",
                 "FormCloseQuery 9",  "FormCloseQuery 10", "FormCloseQuery 10.1", "FormCloseQuery 11",
                 "FormCloseQuery 12", "FormCloseQuery 13", "FormCloseQuery 14",   "FormCloseQuery 15",
                 "FormCloseQuery 16", "FormCloseQuery 17", "FormCloseQuery 18"});
  // The comparison covers order and number of calls. The views and the backup come before the
  // database connections are closed, the log is freed after the last other step, and terminate
  // ends the list.
  const std::vector<std::string> expected = {"closeQuestion",   "releaseInstanceMutex",
                                             "checkAndAutoEnableCloud", "uploadModifiyData",
                                             "freeAllViews",    "autoBackupLocalDB",
                                             "writeSubAppVerInfo", "doExcAppOnStartup 1",
                                             "doSync RecordLoginNsr=0", "closeAllDBConn",
                                             "clearTempDir",    "freeZevoLog",
                                             "terminate 0"};
  EXPECT_EQ(calls_, expected);
  EXPECT_EQ(f.fields.closing, 1);
  // The company number in use at closing is saved as the login's "Nsrsbh".
  EXPECT_EQ(brantle::GetUserConfigParam("Login", "Nsrsbh", ""), "91110000X");
}

TEST_F(MainWindowTest, AFailingStepDoesNotSkipTheDatabasesOrTheLogin) {
  Tfrm_MainFrame f;
  HostState().gsMainCloseEnabled = true;
  brantle::GetCompanyInfoVO().setStringParameter("QYSBH", "91330000Y");
  // The exception's text must appear in the log between labels 5 and 6, and the later steps must
  // still run: connections closed, process ended, login saved.
  uploadThrows_ = true;
  bool can = false;
  f.FormCloseQuery(can);
  EXPECT_TRUE(can);
  ExpectInOrder({"FormCloseQuery 5", "upload failed", "FormCloseQuery 6", "FormCloseQuery 7", "FormCloseQuery 10.1",
                 "FormCloseQuery 11", "FormCloseQuery 12", "FormCloseQuery 16", "FormCloseQuery 17",
                 "FormCloseQuery 18"});
  EXPECT_EQ(Count("closeAllDBConn"), 1);
  EXPECT_EQ(Count("terminate 0"), 1);
  EXPECT_EQ(brantle::GetUserConfigParam("Login", "Nsrsbh", ""), "91330000Y");
}

TEST_F(MainWindowTest, IndividuationLabelsAtCreation) {
  auto& h = MainFrameHooks();
  // Other keys get the caller's default back, so "realNameReg" stays unset and the registration
  // label hidden.
  h.individuationParam = [](std::string_view key, std::string_view def) {
    if (key == "TelMe") return std::string("400-800-1234");
    if (key == "checkTimeInterval") return std::string("20");
    return std::string(def);
  };
  Tfrm_MainFrame f;
  EXPECT_TRUE(f.lblTelMe->isVisibleTo(&f));
  EXPECT_EQ(f.lblTelMe->text().toStdString(), "400-800-1234");
  EXPECT_EQ(f.lblTelMe->y(), f.lblAbout->y());
  // The phone label takes the place that lblReg has in the resize test: 30 pixels left of
  // lblAbout.
  EXPECT_EQ(f.lblTelMe->x(), f.lblAbout->x() - f.lblTelMe->width() - 30);
  EXPECT_FALSE(f.lblReg->isVisibleTo(&f));  // no "realNameReg"
  // No value is supplied for the span, so the default of 15 applies; the interval is given in
  // seconds, and 20 becomes 20000 milliseconds.
  EXPECT_EQ(f.fields.checkSpanDays, 15);
  EXPECT_EQ(f.fields.checkIntervalMs, 20000);
  EXPECT_EQ(f.fields.leftListShown, 1);
  EXPECT_EQ(f.fields.asyncCheckFlag, -1);
}

TEST_F(MainWindowTest, TwoDimensionalCodeFunctionOfTheMicroPortal) {
  // The base application's individuation values do not count.
  MainFrameHooks().individuationParam = [](std::string_view key, std::string_view def) {
    return key == "FuncEWMFuncCode" ? std::string("BASE-EWM") : std::string(def);
  };
  {  // no micro portal: no function
    Tfrm_MainFrame f;
    EXPECT_EQ(f.fields.ewmFuncCode, "");
  }
  // Describes a sub-application whose configuration file is put together from "BaseAppPath",
  // RootPath and SysConfigFile: here mp/mp.ini below the test directory, the backslash counting as
  // a path separator.
  auto rec = std::make_unique<brantle::TSubAppInfo>();
  rec->SubAppCode = "MP";
  rec->RootPath = "mp\\";
  rec->SysConfigFile = "mp.ini";
  rec->MicroPortal = true;
  rec->TagVO.setStringParameter("BaseAppPath", dir_.string());
  auto& t = brantle::FrameTables();
  // A plain pointer to a record that the list owns: it is taken before the move empties rec, and
  // it is valid as long as the list keeps the record.
  t.gsMicroPortalInfo = rec.get();
  t.gsSubInfoIndexs.push_back("MP");
  t.gsSubAppInfoList.push_back(std::move(rec));
  {  // a micro portal without the value
    Tfrm_MainFrame f;
    EXPECT_EQ(f.fields.ewmFuncCode, "");
  }
  WriteText(dir_ / "mp" / "mp.ini", "[individuation]\nFuncEWMFuncCode=01010-09-01\n");
  {
    Tfrm_MainFrame f;
    EXPECT_EQ(f.fields.ewmFuncCode, "01010-09-01");
  }
  // The tables belong to the process. The pointer is cleared before the list destroys the record
  // it refers to.
  t.gsMicroPortalInfo = nullptr;
  t.gsSubInfoIndexs.clear();
  t.gsSubAppInfoList.clear();
}

TEST_F(MainWindowTest, HelpPaneAndWorkArea) {
  Tfrm_MainFrame f;
  HostState().gsCurSubAppPath = (dir_ / "Apps" / "02").string() + "/";
  f.ShowHelpPane(true, "1001.htm");
  EXPECT_TRUE(f.HelpSplitter->isVisibleTo(&f));
  // The page name gets the prefix "help_" and the "help" directory of the current sub-application:
  // "1001.htm" becomes help/help_1001.htm.
  EXPECT_EQ(f.HelpPageUrl(), (dir_ / "Apps" / "02" / "help" / "help_1001.htm").string());
  // TearDown does not reset this path, so the test clears it itself.
  HostState().gsCurSubAppPath.clear();
  f.SetHelpPaneShown(true);
  // The tooltip names what a click would do next: hide while the pane is shown, show while it is
  // hidden.
  EXPECT_EQ(f.tbtnHelp->toolTip().toStdString(), "隐藏帮助信息");
  f.SetHelpPaneShown(false);
  EXPECT_EQ(f.tbtnHelp->toolTip().toStdString(), "显示帮助信息");
  f.ShowHelpPane(false, "x");
  EXPECT_FALSE(f.HelpSplitter->isVisibleTo(&f));
  // Work-area maximise hides the banner area, the caption bar and the left list.
  f.MaxWorkArea("max");
  EXPECT_FALSE(f.pnlBannerArea->isVisibleTo(&f));
  EXPECT_FALSE(f.pnlAppCaption->isVisibleTo(&f));
  EXPECT_FALSE(f.pnl_ListBox->isVisibleTo(&f));
  f.MaxWorkArea("normal");
  EXPECT_TRUE(f.pnlBannerArea->isVisibleTo(&f));
  EXPECT_TRUE(f.pnl_ListBox->isVisibleTo(&f));
  // The company panel collapses only with a company-change content.
  f.pnlCompanyChange->setFixedHeight(40);
  f.CollapseCompanyPanel();
  EXPECT_EQ(f.pnlCompanyChange->height(), 40);
  // Any non-null pointer marks the content as present, so the address of a local is enough to let
  // the panel collapse to 0.
  int content = 0;
  f.fields.companyChangeContent = &content;
  f.CollapseCompanyPanel();
  EXPECT_EQ(f.pnlCompanyChange->height(), 0);
}

TEST_F(MainWindowTest, CaptionBarCommands) {
  auto& h = MainFrameHooks();
  std::vector<std::string> shown, opened;
  // Fails and leaves its reason in the buffer; the caller is expected to pick out the "ExecuteMsg"
  // value and show it without the key and the closing semicolon.
  h.executeFunc = [this](win::HWND, std::string_view code, std::string& buffer) {
    Call("execute " + std::string(code));
    buffer = "ExecuteMsg=功能未配置;";
    return false;
  };
  h.infoMsgBox = [&](std::string_view text) { shown.emplace_back(text); };
  h.openUrl = [&](const std::string& url) { opened.push_back(url); };
  WriteText(dir_ / "SysConfig.ini", "[NameConfig]\nFuncAppHelpCode=H01\nFuncAppAboutCode=A01\n");
  Tfrm_MainFrame f;
  f.ExecHelpFunc();
  f.ExecAboutFunc();
  EXPECT_EQ(Count("execute H01"), 1);
  EXPECT_EQ(Count("execute A01"), 1);
  EXPECT_EQ(shown, (std::vector<std::string>{"功能未配置", "功能未配置"}));
  // The developer link: nothing for the placeholder, the address otherwise.
  f.OpenDeveloperURL();
  // The configuration file has no developer address yet, so nothing is opened.
  EXPECT_TRUE(opened.empty());
  WriteText(dir_ / "SysConfig.ini", "[ForeignWordBook]\nSoftwareDevelopersURL=https://example.com/dev\n");
  f.OpenDeveloperURL();
  EXPECT_EQ(opened, std::vector<std::string>{"https://example.com/dev"});
  // Log-out tells the other process only after a successful company change.
  bool reinit = false;
  h.reInitCompany = [&](std::string& p) {
    // The changed parameter string is what the other process is told afterwards.
    p = "CZY_DM=01";
    return reinit;
  };
  h.tellOtherProcess = [this](const std::string& p) { Call("tell " + p); };
  f.AppLogout();
  reinit = true;
  f.DoSystemMenuAction("AppLogout");
  // One call for two log-outs; it also shows that the action name "AppLogout" leads to the same
  // code as AppLogout().
  EXPECT_EQ(Count("tell CZY_DM=01"), 1);
}

TEST_F(MainWindowTest, RightsAndBulletins) {
  auto& h = MainFrameHooks();
  // The hooks below read these through references, so flipping one changes the outcome of the next
  // call.
  bool companyOk = false, imported = false;
  std::string companyParams;
  h.filterCompanyAuthrz = [&](std::string& p, std::string&) {
    companyParams = p;
    Call("company");
    return companyOk;
  };
  h.resetFuncConfigHash = [this] { Call("reset"); };
  h.filterUserAuthrz = [this](std::string&, std::string&) { return Call("user"), true; };
  h.loadAppNavBarView = [this] { Call("navbar"); };
  h.importBulletin = [&](std::string&) { return Call("import"), imported; };
  h.showBulletin = [this](std::string&) { return Call("show"), true; };
  Tfrm_MainFrame f;
  f.GetAppBanner();
  // Clears whatever creating the frame and the banner recorded, leaving the calls of RefreshRights
  // alone to compare.
  calls_.clear();
  f.RefreshRights();
  // A failed company filter ends the refresh: the function hash, the user rights and the
  // navigation bar are left as they were.
  EXPECT_EQ(calls_, std::vector<std::string>{"company"});
  EXPECT_EQ(ReadParamValue(companyParams, "ReFlashAuth"), "1");
  companyOk = true;
  calls_.clear();
  f.RefreshRights();
  // On success the order counts: the function hash is reset before the user rights are filtered,
  // and the navigation bar is loaded last.
  EXPECT_EQ(calls_, (std::vector<std::string>{"company", "reset", "user", "navbar"}));
  calls_.clear();
  f.BulletinCommand("callback");  // "AffichePopupNewRec" is not "1"
  f.BulletinCommand("");          // import fails: nothing shown
  // A single import for the two commands: the callback did not import, and the failed import was
  // not followed by showing.
  EXPECT_EQ(calls_, std::vector<std::string>{"import"});
  imported = true;
  f.BulletinCommand("");
  EXPECT_EQ(Count("show"), 1);
}

TEST_F(MainWindowTest, ServicesTheContainerUses) {
  Tfrm_MainFrame f;
  IMainFrameServices& s = f;
  EXPECT_EQ(s.WindowHandle(), f.Handle());
  EXPECT_EQ(s.ClientPanel(), f.pnl_Client);
  EXPECT_EQ(s.MainMenu(), f.mu_Main);
  EXPECT_NE(s.BrowserPanelHandle(), 0u);
  // The answer follows the panel's own hidden flag, so it is true here although the frame itself
  // has not been shown.
  EXPECT_TRUE(s.IsLeftMenuShown());
  f.pnl_ListBox->hide();
  EXPECT_FALSE(s.IsLeftMenuShown());
  s.SetHomeCaption("申报");
  EXPECT_EQ(f.lblNavHome->text().toStdString(), "申报");
  // An empty caption brings back the default text instead of blanking the label.
  s.SetHomeCaption("");
  EXPECT_EQ(f.lblNavHome->text().toStdString(), "首页");
  MainFrameHooks().reInitCompany = [this](std::string&) { return Call("reInitCompany"), false; };
  s.SystemAction("AppLogout");
  EXPECT_EQ(Count("reInitCompany"), 1);
  // The company change runs only while the menus are enabled.
  MainFrameHooks().changeCompany = [this] { Call("changeCompany"); };
  f.menuEnabled = false;
  s.SystemAction("AppChangeCompany");
  f.menuEnabled = true;
  s.SystemAction("AppChangeCompany");
  // Two requests, one call: the request made while the menus were disabled is dropped and not
  // carried out later.
  EXPECT_EQ(Count("changeCompany"), 1);
}

// Gives the bounds export two bars with known places; each bar holds its own origin and the items'
// rectangles relative to it.
struct TFakeBars : IBannerBars {
  TBarItems channel, tool;
  TBarItems ChannelBarItems() override { return channel; }
  TBarItems ToolBarItems() override { return tool; }
};

TEST_F(MainWindowTest, ExportsFoundOnTheProgram) {
  using TBounds = std::int32_t (*)(const char*, win::TRect*);
  using TSwitch = std::int32_t (*)(std::uint8_t, std::int32_t);
  // Looked up by its plain name in the running program, as another module would do it. The lookup
  // needs C linkage and a symbol that the program exports dynamically; otherwise dlsym returns
  // null.
  auto bounds = reinterpret_cast<TBounds>(dlsym(RTLD_DEFAULT, "GetMenuItemBoundsRectFunc"));
  // The spelling of the name is part of the interface: callers find the function by this exact
  // string.
  auto switchEvent = reinterpret_cast<TSwitch>(dlsym(RTLD_DEFAULT, "SwitchCompayEvent"));
  ASSERT_NE(bounds, nullptr);
  ASSERT_NE(switchEvent, nullptr);
  // Removes a global frame if one exists; deleting null does nothing. Without a main frame the
  // export answers 1.
  delete MainFrame();
  win::TRect r;
  EXPECT_EQ(bounds("Msg", &r), 1);
  CreateMainFrame();
  EXPECT_EQ(bounds("Msg", &r), 2);  // the empty banner
  TFakeBars bars;
  // Item (5, 5, 25, 15) in a bar at (10, 20) gives (15, 25, 35, 35).
  bars.channel = {win::Point(10, 20), {{"Msg", win::Rect(5, 5, 25, 15)}}};
  // The same name in other letter case: the tool bar's match would give (300, 0, 309, 9), so the
  // result below shows that the channel bar wins and that case is ignored.
  bars.tool = {win::Point(300, 0), {{"msg", win::Rect(0, 0, 9, 9)}}};
  SetBannerBars(&bars);
  EXPECT_EQ(bounds("MSG", &r), 0);
  EXPECT_EQ(r, win::Rect(15, 25, 35, 35));
  EXPECT_EQ(bounds("none", &r), 2);
  // bars is a local that the portal refers to by pointer, so it is withdrawn before the frame
  // goes.
  SetBannerBars(nullptr);
  delete MainFrame();

  // Before a switch (first argument 1) the cloud check runs first, and the answer is that of the
  // upload, 7; after a switch (0) the answer is that of checkCloudRegister, 9.
  EXPECT_EQ(switchEvent(1, 0), 7);
  EXPECT_EQ(Count("checkAndAutoEnableCloud"), 1);
  EXPECT_EQ(switchEvent(0, 0), 9);
  EXPECT_EQ(Count("checkCloudRegister 010"), 1);
  ExpectInOrder({"切换企业前", "切换企业后"});
}

// Waits (with a wide margin) until the condition holds, handling events meanwhile.
template <class Cond>
bool WaitFor(Cond cond) {
  // Steady time is not affected by clock changes. Events are handled in slices of up to 20
  // milliseconds, so a condition that becomes true early ends the wait early.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!cond() && std::chrono::steady_clock::now() < deadline) QApplication::processEvents(QEventLoop::AllEvents, 20);
  // Asked once more after the loop, so a condition that became true in the last slice still
  // counts.
  return cond();
}

// The normal window is 1010 wide and 688 or 720 high, centred on the work area with its own
// origin; maximised it is the work area, and the banner takes its width.
TEST_F(MainWindowTest, WindowStatesSizeAndPlaceTheWindow) {
  for (auto [frame, height] : {std::pair{"A01", 688}, std::pair{"A02", 720}}) {
    SCOPED_TRACE(frame);
    brantle::SetFrameAppCode(frame);
    Tfrm_MainFrame f;
    f.show();
    ASSERT_TRUE(WaitFor([&] { return f.isVisible(); }));
    f.SetWindowState(TWindowState::wsMaximized);
    EXPECT_TRUE(WaitFor([&] { return f.geometry() == QRect(100, 50, 1600, 900); })) << f.geometry().x();
    EXPECT_EQ(dynamic_cast<QWidget*>(f.GetAppBanner())->width(), f.width());
    f.SetWindowState(TWindowState::wsNormal);
    // x is 395 for both frames; y is 156 for height 688 and 140 for height 720.
    const QRect normal(100 + (1600 - 1010) / 2, 50 + (900 - height) / 2, 1010, height);
    EXPECT_TRUE(WaitFor([&] { return f.geometry() == normal; })) << f.geometry().x() << "," << f.geometry().y();
    // Moved away, the window is centred again with its present size.
    f.move(0, 0);
    f.CenterOnWorkArea();
    EXPECT_TRUE(WaitFor([&] { return f.geometry() == normal; }));
  }
}

TEST_F(MainWindowTest, MinimisingArmsTheGuideTrigger) {
  std::vector<bool> trigger;
  MainFrameHooks().guideTrigger = [&](bool on) { trigger.push_back(on); };
  Tfrm_MainFrame f;
  f.SetWindowState(TWindowState::wsMinimized);  // not shown: nothing more
  EXPECT_FALSE(f.isMinimized());
  f.show();
  ASSERT_TRUE(WaitFor([&] { return f.isVisible(); }));
  // Drops calls made while the window was created and shown, so the first entry checked below
  // comes from minimising.
  trigger.clear();
  f.SetWindowState(TWindowState::wsMinimized);
  EXPECT_TRUE(f.isMinimized());
  ASSERT_FALSE(trigger.empty());
  EXPECT_FALSE(trigger.front());
  f.SetWindowState(TWindowState::wsNormal);
  EXPECT_FALSE(f.isMinimized());
}

// The toggle writes the state, switches the move helper and sizes the shown window.
TEST_F(MainWindowTest, ToggleMaximizedWritesTheStateAndSwitchesTheHelper) {
  Tfrm_MainFrame f;
  f.show();
  ASSERT_TRUE(WaitFor([&] { return f.isVisible(); }));
  // Ends the test here if the helper is missing, before the checks that follow it through the
  // pointer.
  ASSERT_NE(f.ZoomForm(), nullptr);
  EXPECT_TRUE(f.ZoomForm()->Active());
  f.ToggleMaximized();
  EXPECT_EQ(Tfrm_MainFrame::MaximizedState(), kWindowStateMaximized);
  EXPECT_EQ(brantle::GetUserConfigParam("MainView", "MaxWindowState", ""), "1");
  EXPECT_FALSE(f.ZoomForm()->Active());
  EXPECT_TRUE(WaitFor([&] { return f.geometry() == QRect(100, 50, 1600, 900); }));
  // Message 2049 fits a window moved off the work area back while maximised.
  f.move(10, 10);
  win::SendMessage(f.Handle(), CONST_WM_USER_FIT_WORKAREA, 0, 0);
  EXPECT_TRUE(WaitFor([&] { return f.geometry() == QRect(100, 50, 1600, 900); }));
  f.ToggleMaximized();
  EXPECT_EQ(Tfrm_MainFrame::MaximizedState(), kWindowStateNormal);
  EXPECT_EQ(brantle::GetUserConfigParam("MainView", "MaxWindowState", ""), "0");
  EXPECT_TRUE(f.ZoomForm()->Active());
  // Back to the creation size: y is 50 + 212 / 2 = 156.
  EXPECT_TRUE(WaitFor([&] { return f.geometry() == QRect(395, 50 + (900 - 688) / 2, 1010, 688); }));
  // A double click on the header's title label switches the helper off and toggles.
  QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(2, 2), f.lbl_xtmc->mapToGlobal(QPointF(2, 2)), Qt::LeftButton,
                  Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(f.lbl_xtmc, &dbl);
  EXPECT_EQ(Tfrm_MainFrame::MaximizedState(), kWindowStateMaximized);
  EXPECT_FALSE(f.ZoomForm()->Active());
  // Calls the handler directly; being a toggle, it takes the maximised window back to normal.
  f.Img_headDblClick();
  EXPECT_EQ(Tfrm_MainFrame::MaximizedState(), kWindowStateNormal);
}

// [MainView] "MaxWindowState" "1" maximises at creation; the shown window fills the work area.
TEST_F(MainWindowTest, TheLastMaximisedStateComesBackAtCreation) {
  // Brings back the installed toggle in place of the recording one, because here creation must
  // really maximise. The work area has to be given again, since the reset removed it too.
  ResetMainFrameHooks();
  MainFrameHooks().workArea = [] { return win::Bounds(100, 50, 1600, 900); };
  MainFrameHooks().forceForegroundWindow = [](win::HWND) {};
  brantle::SetUserConfigParam("MainView", "MaxWindowState", "1");
  Tfrm_MainFrame f;
  EXPECT_EQ(Tfrm_MainFrame::MaximizedState(), kWindowStateMaximized);
  EXPECT_FALSE(f.ZoomForm()->Active());
  f.show();
  EXPECT_TRUE(WaitFor([&] { return f.geometry() == QRect(100, 50, 1600, 900); }));
  // The state is static and outlives this frame.
  Tfrm_MainFrame::SetMaximizedState(kWindowStateNormal);
}

// The window's left of a label.
int WindowLeft(Tfrm_MainFrame& f, QWidget* w) { return w->mapTo(&f, QPoint(0, 0)).x(); }

TEST_F(MainWindowTest, CaptionLinksHideWithTheirSeparatorsAndStandFromTheRight) {
  // Set against the file on purpose: the parameter says hide, the file says 0, and the parameter
  // must win.
  brantle::GetMainFrameDataVO().setStringParameter("DLCS_HIDELOGOUT", "1");
  WriteText(dir_ / "SysConfig.ini", "[SysCofig]\nhidelogout=0\n");
  {
    Tfrm_MainFrame f;
    f.show();
    ASSERT_TRUE(WaitFor([&] { return f.isVisible(); }));
    f.FormResize();
    EXPECT_FALSE(f.lblLongOut->isVisible());
    EXPECT_FALSE(f.lblSeparate4->isVisible());
    for (QLabel* l : {f.lblExit, f.lblLink, f.lblHelp, f.lblSeparate2, f.lblDeveloperURL, f.lblSeparate,
                      f.lblPopupAffiche})
      EXPECT_TRUE(l->isVisible()) << l->objectName().toStdString();
    // lblExit 20 pixels from the right edge, its separator 10 left of it; the log-out link
    // hidden, the help link follows 10 pixels further left.
    const int w = f.width();
    // At a width of 1010 the exit link ends at 990. Each neighbour then ends 10 pixels before the
    // left edge of the one to its right, and hidden labels take no room.
    EXPECT_EQ(WindowLeft(f, f.lblExit), w - 20 - f.lblExit->width());
    EXPECT_EQ(WindowLeft(f, f.lblLink), WindowLeft(f, f.lblExit) - 10 - f.lblLink->width());
    EXPECT_EQ(WindowLeft(f, f.lblHelp), WindowLeft(f, f.lblLink) - 10 - f.lblHelp->width());
    EXPECT_EQ(WindowLeft(f, f.lblSeparate2), WindowLeft(f, f.lblHelp) - 10 - f.lblSeparate2->width());
    EXPECT_EQ(WindowLeft(f, f.lblDeveloperURL), WindowLeft(f, f.lblSeparate2) - 10 - f.lblDeveloperURL->width());
    EXPECT_EQ(WindowLeft(f, f.lblPopupAffiche), WindowLeft(f, f.lblSeparate) - 10 - f.lblPopupAffiche->width());
    // A resize lays them out again.
    f.resize(1200, f.height());
    EXPECT_TRUE(WaitFor([&] { return WindowLeft(f, f.lblExit) == 1200 - 20 - f.lblExit->width(); }));
  }
  // Cleared so that the second frame shows the log-out link; the parameter would otherwise outlive
  // this test.
  brantle::GetMainFrameDataVO().setStringParameter("DLCS_HIDELOGOUT", "");
  // Each link goes together with one separator: lblExit with lblLink, lblDeveloperURL with
  // lblSeparate.
  WriteText(dir_ / "SysConfig.ini", "[SysCofig]\nhideexit=1\nhideurl=1\n");
  Tfrm_MainFrame f;
  f.show();
  ASSERT_TRUE(WaitFor([&] { return f.isVisible(); }));
  f.FormResize();
  EXPECT_FALSE(f.lblExit->isVisible());
  EXPECT_FALSE(f.lblLink->isVisible());
  EXPECT_FALSE(f.lblDeveloperURL->isVisible());
  EXPECT_FALSE(f.lblSeparate->isVisible());
  EXPECT_TRUE(f.lblLongOut->isVisible());
  EXPECT_TRUE(f.lblSeparate4->isVisible());
  // Without the exit link x starts at the width less 10.
  EXPECT_EQ(WindowLeft(f, f.lblLongOut), f.width() - 10 - 10 - f.lblLongOut->width());
  // With the developer link and its separator gone, the bulletin link moves up to lblSeparate2.
  EXPECT_EQ(WindowLeft(f, f.lblPopupAffiche), WindowLeft(f, f.lblSeparate2) - 10 - f.lblPopupAffiche->width());
}

// "hideabout" is decided once per process: the custom skin's value first.
TEST_F(MainWindowTest, AboutLinkHidingIsDecidedOnce) {
  // An earlier test's frame may already have settled the decision for this process.
  ResetHideAboutDecision();
  WriteText(dir_ / "SysConfig.ini", "[SysCofig]\nhideabout=1\n");
  // Builds a new frame for each question and also checks that the link and its separator agree.
  const auto aboutShows = [] {
    Tfrm_MainFrame f;
    f.show();
    EXPECT_TRUE(WaitFor([&] { return f.isVisible(); }));
    EXPECT_EQ(f.lblAbout->isVisible(), f.lblSeparate3->isVisible());
    return f.lblAbout->isVisible();
  };
  EXPECT_FALSE(aboutShows());
  WriteText(dir_ / "SysConfig.ini", "[SysCofig]\nhideabout=0\n");
  EXPECT_FALSE(aboutShows());  // kept
  ResetHideAboutDecision();
  // After the reset the file's 0 is read, which shows that the earlier answer came from the kept
  // decision.
  EXPECT_TRUE(aboutShows());
  fs::create_directories(dir_ / "Skin");
  // SysConfig.ini still says 0, so a hidden link shows that the skin's value takes precedence.
  WriteText(dir_ / "Skin" / "SkinConfig.ini", "[individuation]\nhideabout=1\n");
  ResetHideAboutDecision();
  EXPECT_FALSE(aboutShows());
  // Leaves nothing decided, so later tests do not inherit the skin's value.
  ResetHideAboutDecision();
}

// The browser panel follows the body panel.
TEST_F(MainWindowTest, BrowserPanelTakesTheBodyBounds) {
  Tfrm_MainFrame f;
  f.show();
  ASSERT_TRUE(WaitFor([&] { return f.isVisible(); }));
  f.resize(1200, 760);
  EXPECT_TRUE(WaitFor([&] { return f.pnlBroswer->geometry() == f.pnl_Body->geometry(); }));
  // Rules out a match between two empty rectangles.
  EXPECT_GT(f.pnl_Body->width(), 0);
}

TEST_F(MainWindowTest, ExitSignalOnClose) {
  // Manual-reset and not signalled at first, so the waits below do not consume the signal. The
  // name is what connects it with the event that the close code signals.
  win::HANDLE watcher = win::CreateEvent(nullptr, true, false, "LQMH30_SafeExit");
  ASSERT_NE(watcher, nullptr);
  // Creating a named event that already exists opens it in its present state and ignores the
  // initial value, so it is reset explicitly.
  win::ResetEvent(watcher);
  InvokeWLXAPIOnClose(false);
  // A timeout of 0 only polls: false must neither signal the event nor run a hook.
  EXPECT_EQ(win::WaitForSingleObject(watcher, 0), win::WAIT_TIMEOUT);
  EXPECT_TRUE(calls_.empty());
  InvokeWLXAPIOnClose(true);
  EXPECT_EQ(win::WaitForSingleObject(watcher, 0), win::WAIT_OBJECT_0);
  EXPECT_EQ(calls_, std::vector<std::string>{"doSync RecordLoginNsr=0"});
  win::CloseHandle(watcher);
  // Set first, so that the false below is the work of the reset and not the starting value.
  SetEnvUpdateBaseFlag(true);
  ResetEnvUpdateBaseFlag();
  EXPECT_FALSE(EnvUpdateBaseFlag());
}

}  // namespace
}  // namespace corvell

namespace corvell {
namespace {

// The installed hooks reach the cloud workflow: the check after a switch runs with Retry
// false (the last login's account is dropped) and answers 0 without cloud.
TEST(MainFrameCloudHooks, SwitchAfterReachesTheCheckWithRetryFalse) {
  // This test does not use the fixture: it runs the installed hooks themselves and must restore by
  // hand the process-wide state it changes.
  ResetMainFrameHooks();
  brantle::SetFrameAppCode("A01");
  cloud::SetCloudEnableCheck([](const std::string&) { return false; });
  // Gives the account a value beforehand; otherwise an empty account afterwards would prove
  // nothing.
  cloud::CloudDataAccess().SetAccount("001", "kept-before");
  // The same arguments 0, 1, 0 that SwitchCompayEvent passes after a switch.
  EXPECT_EQ(MainFrameHooks().checkCloudRegister(0, 1, 0), 0);
  EXPECT_EQ(cloud::CloudDataAccess().Account(), "");
  EXPECT_EQ(MainFrameHooks().uploadModifiyData(), 0);
  // The account and the replaced cloud check belong to the process, so both are reset for the
  // tests that follow.
  cloud::CloudDataAccess().ResetForTests();
  cloud::ResetCloudInfForTests();
  brantle::SetFrameAppCode("");
}

}  // namespace
}  // namespace corvell
