// The main window's exports for modules (found by dlsym as modules find them), the guides it
// starts for the assistant, the functions and the USB key, on a real window (offscreen).
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QImage>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "../../tests/qtapp.h"
#include "brantle/copydata.h"
#include "brantle/log.h"
#include "brantle/messages.h"
#include "brantle/records.h"
#include "hosting/appcontainer.h"
#include "hosting/funcconfig.h"
#include "mainwindow/appbanner.h"
#include "mainwindow/assistant/mainframeassistant.h"
#include "mainwindow/assistant/pipkinhelper.h"
#include "mainwindow/guide/funnavigation.h"
#include "mainwindow/mainframe.h"
#include "mainwindow/mainframehooks.h"
#include "mainwindow/mainframemsgs.h"
#include "menubar/MenuBar.h"
#include "startup/microportalhooks.h"
#include "stubpipkin.h"
#include "viewmodel/execprop.h"
#include "win/paths.h"

namespace corvell {
namespace {
namespace fs = std::filesystem;

using GetFunNavigationProc = void (*)(IFunctionNavInterface**, void*, void*, std::uint8_t);
using ShowOnlineHelpsProc = std::int32_t (*)(const char*, const char*, std::int32_t);
using CloseOnlineHelpsProc = bool (*)(std::int32_t);
using SetChannelMenuMsgNumProc = bool (*)(const char*, std::int32_t);
using SetCustomNavMenuStyleProc = bool (*)(const char*, const char*);

// Drives the main window's exports and guide starters end to end, mostly on a real window built
// for the test. Exports are found by name with dlsym across the whole process and cast to the
// declared signature, so the compiler cannot notice a mismatch with the real one.
// AssistantWindowTest gives a test its own directory, fakes settings through the maps config_ and
// micro_, and resets shared state in TearDown. Tests write the files a call needs, make the call,
// then check its result, the log, the stub's call record or whether a guide is active.
template <typename F>
F Export(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_DEFAULT, name));
}

// Creates the parent folders first. The stream is a temporary, so the file is closed and complete
// when the function returns; binary mode keeps line ends as given.
void WriteText(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// A file that cannot be opened gives "", so a check on its content fails rather than the read.
std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A small guide with one form and one step that refers to it by FormID; two tests start it.
constexpr const char* kGuide =
    R"(<Guide ID="G1"><Forms><Form ID="f1"/></Forms><GuideSteps><Step ID="s1" FormID="f1"/></GuideSteps></Guide>)";

// Covers the export before a main window exists: flag 0 has no window guide to give, while flag 1
// needs no window.
TEST(GetFunNavigationExport, NoMainWindowGivesNoneButANewInstance) {
  testing::EnsureQApplication();
  const auto get = Export<GetFunNavigationProc>("GetFunNavigation");
  ASSERT_NE(get, nullptr);
  ASSERT_EQ(MainFrame(), nullptr);
  // A non-null marker that is never dereferenced: finding null afterwards proves that the export
  // wrote the result.
  IFunctionNavInterface* guide = reinterpret_cast<IFunctionNavInterface*>(1);
  get(&guide, nullptr, nullptr, 0);
  EXPECT_EQ(guide, nullptr);
  get(&guide, nullptr, nullptr, 1);
  ASSERT_NE(guide, nullptr);
  EXPECT_EQ(guide->Release(), 0);  // the caller's one reference frees it
}

// Holds the window, its directory and the fake settings. The fakes capture this, so they must be
// taken out again before the fixture is destroyed.
class AssistantWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::EnsureQApplication(); }
  void SetUp() override {
    // Process id and test name together keep parallel runs and neighbouring tests out of each
    // other's files.
    dir_ = fs::temp_directory_path() / ("assistant_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "AppComs" / "Main");
    win::SetInstallDir(dir_.string());
    win::SetUserConfigDir((dir_ / "config").string());
    brantle::FreeZevoLog();
    // Hooks, decision and helper live for the whole process, so a previous test's values would
    // leak in. The resets come before the fakes below, which they would otherwise wipe out.
    ResetMainFrameHooks();
    ResetMainFrameMsgHooks();
    ResetPipkinHelperHooks();
    ResetHelpAgentDecision();
    FreePipkinHelper();
    MainFrameHooks().processMessages = [] {};
    // Reads the member at call time, so a test can change frameCode_ while the window exists.
    MainFrameHooks().frameCode = [this] { return frameCode_; };
    // Keys are written "section/key", as in "MainView/ShowHelpFloat"; a missing one gives the
    // caller's default.
    PipkinHelperHooks().configParam = [this](std::string_view s, std::string_view k, std::string_view def) {
      const auto it = config_.find(std::string(s) + "/" + std::string(k));
      return it == config_.end() ? std::string(def) : it->second;
    };
    PipkinHelperHooks().frmViewHandle = [] { return std::intptr_t{5}; };
    PipkinHelperHooks().monitorParams = [] { return std::string("M=1"); };
    PipkinHelperHooks().gatherDorrit = [this](const std::string& id, const std::string& title, const std::string&,
                                              const std::string& info) {
      gathered_.push_back(id + "|" + title + "|" + info);
    };
    TMicroPortalHooks micro;
    micro.sysConfigParam = [this](std::string_view s, std::string_view k, std::string_view def) {
      const auto it = micro_.find(std::string(s) + "/" + std::string(k));
      return it == micro_.end() ? std::string(def) : it->second;
    };
    // Must look in the same map as sysConfigParam, so that a key is reported present exactly when
    // a value can be read.
    micro.hasSysConfigKey = [this](std::string_view s, std::string_view k) {
      return micro_.count(std::string(s) + "/" + std::string(k)) > 0;
    };
    micro.appCode = [] { return std::string("MP"); };
    SetMicroPortalHooks(micro);
    std::string msg;
    ASSERT_TRUE(brantle::InitMsgList("01", std::string(CORVELL_SOURCE_DIR) + "/install/ErrorMsg.erm", msg)) << msg;
    // Created after the hooks are set, so that building and showing the window already runs on the
    // fakes.
    f_ = CreateMainFrame();
    f_->show();
    banner_ = f_->GetAppBanner();
    ASSERT_NE(banner_, nullptr);
    // "MP" is the code the micro portal hook reports, so its files belong under dir_/mp; those of
    // "S1" go under dir_/s1.
    AddSubApp("MP", "mp\\");
    AddSubApp("S1", "s1\\");
  }
  void TearDown() override {
    // The items hold plain pointers into commands_, so they are cleared while those commands still
    // exist.
    for (TMenuBar* bar : {banner_->GetNavigatorChannelBar(), banner_->GetNavigatorToolBar()})
      if (bar) bar->Menus().ClearMenus();
    delete f_;
    // Done while the test's hooks are still set, because the helper's destructor calls one of
    // them.
    FreePipkinHelper();
    ResetHelpAgentDecision();
    ResetPipkinHelperHooks();
    ResetMainFrameHooks();
    ResetMainFrameMsgHooks();
    SetMicroPortalHooks({});
    SetEncryptConfigReader(nullptr);
    brantle::FreeMsgList();
    auto& t = brantle::FrameTables();
    // These tables are shared by the process; without the clear, the next SetUp would add "MP" and
    // "S1" a second time.
    t.gsSubInfoIndexs.clear();
    t.gsSubAppInfoList.clear();
    HostState().gsCurFuncCode.clear();
    CurrentDorritNotice().clear();
    brantle::FreeZevoLog();
    win::SetInstallDir("");
    win::SetUserConfigDir("");
    fs::remove_all(dir_);
  }
  // Code and record are appended together, so both lists keep the same order and length.
  void AddSubApp(const std::string& code, const std::string& root) {
    auto rec = std::make_unique<brantle::TSubAppInfo>();
    rec->SubAppCode = code;
    rec->RootPath = root;
    rec->TagVO.setStringParameter("BaseAppPath", dir_.string());
    auto& t = brantle::FrameTables();
    t.gsSubInfoIndexs.push_back(code);
    t.gsSubAppInfoList.push_back(std::move(rec));
  }
  // The log is freed before its file is read, so the lines written so far can be checked from
  // disk.
  std::string Log() {
    brantle::FreeZevoLog();
    return ReadText(brantle::ZevoLog().CurrentFileName());
  }
  // The item gets only a plain pointer to its command; commands_ owns it. The vector holds
  // unique_ptrs, so the address stays valid when it grows.
  TTvMenuItem* AddItem(TMenuBar* bar, const std::string& name, const std::string& params = {}) {
    commands_.push_back(std::make_unique<TExecPropModel>("02", kExecSwitch, params));
    TTvMenuItem* item = bar->Menus().Add();
    item->SetName(name);
    item->SetData(commands_.back().get());
    return item;
  }

  fs::path dir_;
  Tfrm_MainFrame* f_ = nullptr;
  IAppBannerIntf* banner_ = nullptr;
  std::string frameCode_ = "A01";
  std::map<std::string, std::string> config_;
  std::map<std::string, std::string> micro_;
  std::vector<std::string> gathered_;
  std::vector<std::unique_ptr<TExecPropModel>> commands_;
};

// Flag 0 gives the window's own guide again and again; flag 1 gives a separate instance per call.
TEST_F(AssistantWindowTest, GetFunNavigationGivesTheWindowsGuide) {
  const auto get = Export<GetFunNavigationProc>("GetFunNavigation");
  IFunctionNavInterface* a = nullptr;
  IFunctionNavInterface* b = nullptr;
  get(&a, nullptr, nullptr, 0);
  get(&b, nullptr, nullptr, 0);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  // The cast matters because the interface part of an object can lie at another address than the
  // object itself.
  EXPECT_EQ(a, static_cast<IFunctionNavInterface*>(&MainGuide(*f_)));
  IFunctionNavInterface* n1 = nullptr;
  IFunctionNavInterface* n2 = nullptr;
  get(&n1, nullptr, nullptr, 1);
  get(&n2, nullptr, nullptr, 1);
  ASSERT_NE(n1, nullptr);
  EXPECT_NE(n1, n2);
  EXPECT_NE(n1, a);
  // New instances belong to the caller and are released here, unlike the window's guide.
  n1->Release();
  n2->Release();
}

// Walks through the outcomes in turn: disabled, no file, failed decryption, unread file, success,
// close. The order matters, since the later steps build on the setting, file and reader put in
// place earlier.
TEST_F(AssistantWindowTest, ShowOnlineHelps) {
  const auto show = Export<ShowOnlineHelpsProc>("ShowOnlineHelps");
  const auto close = Export<CloseOnlineHelpsProc>("CloseOnlineHelps");
  ASSERT_NE(show, nullptr);
  ASSERT_NE(close, nullptr);
  // Stands in for the assistant library and records the calls it receives as lines of text.
  testing::TStubPipkin stub(dir_.string());
  ASSERT_TRUE(stub.Ok());
  // Disabled.
  EXPECT_EQ(show("S1", "t1", 0), 0);
  EXPECT_FALSE(close(0));
  // Enabled, no file.
  ResetHelpAgentDecision();
  // The first call above fixed the decision as disabled, so the new value counts only because the
  // decision was reset.
  config_["MainView/ShowHelpFloat"] = "1";
  EXPECT_EQ(show("S1", "t1", 0), 0);
  // Undecipherable, then a reader that was not reached.
  WriteText(dir_ / "s1" / "Help" / "eVarnisOLHelps.app", "enciphered");
  // Shows that the zeros which follow come from reading the file and not from a disabled
  // assistant.
  ASSERT_TRUE(IsHelpAgentEnabled());
  // Steers the reader below, which captures it by reference: 1 and -1 make it fail with that code,
  // 0 makes it return plain.
  int code = 1;
  std::string plain;
  SetEncryptConfigReader([&](std::string_view, std::string& text, std::string& msg, int* readerCode) {
    if (readerCode) *readerCode = code;
    if (code == 0) {
      text = plain;
      return 1;
    }
    msg = "bad check";
    return 0;
  });
  EXPECT_EQ(show("S1", "t1", 0), 0);
  EXPECT_NE(Log().find(brantle::GetMsg(101040, brantle::JoinMsgFields({"70017021", "S1", "bad check"}))),
            std::string::npos);
  // Guards the check before it: a message without the reader's text, or an empty one, could be
  // found in the log and prove nothing.
  EXPECT_NE(brantle::GetMsg(101040, brantle::JoinMsgFields({"70017021", "S1", "bad check"})).find("bad check"),
            std::string::npos);
  code = -1;
  EXPECT_EQ(show("S1", "t1", 0), 0);
  EXPECT_EQ(brantle::GetMsg(101041, brantle::JoinMsgFields({"70017021", "S1"})), "[70017021]子应用[S1]的在线帮助文件读取失败");
  // Good: the groups reach the assistant.
  code = 0;
  plain =
      "<OnlineHelps><ShowByID><Group id=\"t1\"><List><Item id=\"1\" Title=\"T\" funccode=\"f1\"/></List></Group>"
      "</ShowByID></OnlineHelps>";
  // Drops the calls recorded so far, so that what follows belongs to this one request.
  stub.Clear();
  EXPECT_EQ(show("S1", "t1", 0), 1) << Log();
  const std::string calls = stub.Calls();
  // The options for t1 must come directly before the show call, whose 0 is the flag passed in. The
  // title "T" arrives as "T,," and the function code as "Code".
  EXPECT_NE(calls.find("AddFixedOptions t1 {\"RegInfo\":[{\"Code\":\"f1\",\"Title\":\"T,,\",\"ActType\":\"4\",\"Params\":\"\"}]}\n"
                       "ShowPipkin 0\n"),
            std::string::npos)
      << calls;
  stub.Clear();
  EXPECT_TRUE(close(0));
  EXPECT_EQ(stub.Calls(), "ClosePipkin\n");
  // The stub is a local and goes away before TearDown, so the helper using it is freed first.
  FreePipkinHelper();
}

TEST_F(AssistantWindowTest, ChannelMenuBadgeAndIcons) {
  const auto badge = Export<SetChannelMenuMsgNumProc>("SetChannelMenuMsgNum");
  const auto icons = Export<SetCustomNavMenuStyleProc>("SetCustomNavMenuStyle");
  ASSERT_NE(badge, nullptr);
  ASSERT_NE(icons, nullptr);
  TMenuBar* channel = banner_->GetNavigatorChannelBar();
  TMenuBar* tool = banner_->GetNavigatorToolBar();
  ASSERT_NE(channel, nullptr);
  ASSERT_NE(tool, nullptr);
  // Emptying both bars leaves just the test's items, which makes Items(0) below the item "C1".
  channel->Menus().ClearMenus();
  tool->Menus().ClearMenus();
  AddItem(channel, "C1");
  TTvMenuItem* t = AddItem(tool, "zevo-t", "FlashNumtopMargin=3");
  // The item sits on the tool bar and is named in lower case, so this covers both the second bar
  // and matching without regard to case.
  EXPECT_TRUE(badge("ZEVO-T", 7));
  EXPECT_EQ(t->FlashNum(), 7);
  EXPECT_FALSE(badge("x", 1));
  const std::string log = Log();
  EXPECT_NE(log.find("未找到Id:[x] 对应的频道菜单按钮! 样式设置将取消."), std::string::npos);
  EXPECT_NE(log.find("End SetChannelMenuMsgNum."), std::string::npos);
  // Only the normal icon exists: all four states take it.
  fs::create_directories(dir_ / "s1");
  // The width of 7 serves as the mark by which the loop below recognises this picture.
  QImage(7, 5, QImage::Format_ARGB32).save(QString::fromStdString((dir_ / "s1" / "n.png").string()));
  TTvMenuItem* c = channel->Menus().Items(0);
  // The focused icon names a file that does not exist and the other two states name none; these
  // three must fall back to n.png.
  EXPECT_TRUE(icons("C1", "AppCode=S1;NormalIcoImg=n.png;FocusedIcoImg=missing.png"));
  TMenuStyles& st = c->Styles();
  for (TBarMenuStyle* s : {&st.NormalStyle(), &st.FocusedStyle(), &st.SelectedStyle(), &st.DisableStyle()})
    EXPECT_EQ(s->Icon().BackgroundImage().Picture().Width(), 7) << Log();
  EXPECT_FALSE(icons("nothing", "AppCode=S1"));
}

TEST_F(AssistantWindowTest, CustomGuideOfTheCurrentFunction) {
  HostState().gsCurFuncCode = "F1";
  // The path is relative to the root of "MP" and uses a backslash, so it must lead to
  // mp/guides/g.xml.
  micro_["CustomGuideFile/F1"] = "guides\\g.xml";
  // A missing file: only the begin and end lines.
  ShowCustomGuide(*f_);
  EXPECT_FALSE(MainGuide(*f_).IsActive());
  const std::string log = Log();
  EXPECT_NE(log.find("begin Tfrm_MainFrame.ShowCustomGuide"), std::string::npos);
  EXPECT_NE(log.find("end Tfrm_MainFrame.ShowCustomGuide"), std::string::npos);
  EXPECT_EQ(log.find("ShowCustomGuide err"), std::string::npos);
  // With the file: 3034 starts the main guide.
  WriteText(dir_ / "mp" / "guides" / "g.xml", kGuide);
  // SendMessage returns after the message is handled, so the guide can be checked at once.
  win::SendMessage(f_->Handle(), CONST_WM_USER_SHOW_CUSTOM_GUIDE, 0, 0);
  EXPECT_TRUE(MainGuide(*f_).IsActive());
  MainGuide(*f_).Stop();
}

TEST_F(AssistantWindowTest, AssistantGuideFromTheTemplate) {
  // The opening guidesteps tag is in lower case on purpose for this test: the expected file shows
  // it as GuideSteps, so it must be found whatever its case.
  WriteText(dir_ / "Guide" / "DorritGuide_Template.xml",
            R"(<Guide ID="D"><Forms><Form ID="f1"/></Forms><guidesteps></GuideSteps></Guide>)");
  // The step names the assistant's form (here the window itself) by its handle.
  const std::string form = "IsAgent=1;AgentForm=" + std::to_string(f_->Handle());
  // One entry whose content holds a raw "<", to see it escaped in the file.
  const std::string list =
      R"([{"Code":"c0","GuideInfo":{"ID":"s1","ShowFlag":"0","FindPath":"","MenuPath":"","ShowParams":")" + form +
      R"(","FormID":"f1","ContentTitle":"T","Content":"x<y"}}])";
  GetPipkinHelper().SetRegListJson(list);
  // 3032 posts 3033, which writes the guide and starts it.
  brantle::SendCopyDataMsgStr(f_->Handle(), CONST_WM_USER_DORRIT_SHOW_NOTIFY, "notice");
  // The second message is posted, so events must be pumped before the guide can start. The limit
  // of 50 rounds lets a failure end in the next check instead of an endless loop.
  for (int i = 0; i < 50 && !DorritGuide(*f_).IsActive(); ++i) QCoreApplication::processEvents();
  EXPECT_TRUE(DorritGuide(*f_).IsActive());
  const std::string written = ReadText(dir_ / "Guide" / "DorritGuide.xml");
  // Compared byte for byte: a line break after the opening tag, ShowParams closed with ";", and
  // "x<y" written as "x&lt;y".
  EXPECT_EQ(written,
            "<Guide ID=\"D\"><Forms><Form ID=\"f1\"/></Forms><GuideSteps>\r\n<Step ID=\"s1\" ShowFlag=\"0\" "
            "FindPath=\"\" MenuPath=\"\" ShowParams=\"" + form + ";\" FormID=\"f1\"><Content  Title=\"T\">x&lt;y</Content>"
            "</Step></GuideSteps></Guide>");
  // Building the guide uses up the list, so the same entries are not built twice.
  EXPECT_EQ(GetPipkinHelper().RegListJson(), "");
  // A second notice while it runs does not build or restart it.
  GetPipkinHelper().SetRegListJson(R"([{"GuideInfo":{"ID":"other"}}])");
  ShowDorritGuide(*f_);
  EXPECT_EQ(ReadText(dir_ / "Guide" / "DorritGuide.xml"), written);
  // The list given during the running guide must still be there, which shows it was not consumed.
  EXPECT_FALSE(GetPipkinHelper().RegListJson().empty());
  DorritGuide(*f_).Stop();
  // The filter compares DorritCode exactly.
  CurrentDorritNotice() = "DorritCode=c1;x=2";
  const TNavAgentFilter filter = DorritGuide(*f_).GetAgentFilter();
  ASSERT_TRUE(filter);
  // The code is found as a whole value anywhere in the text; "C1" differs in case and "c10" merely
  // begins with it, so both are refused.
  EXPECT_TRUE(filter("a=1;DorritCode=c1"));
  EXPECT_FALSE(filter("DorritCode=C1"));
  EXPECT_FALSE(filter("DorritCode=c10"));
}

TEST_F(AssistantWindowTest, UsbKeyGuideOnlyOnA01WithTheMarker) {
  // Guide and marker are present for all cases, so the outcome depends on the frame code and the
  // panel setting alone.
  WriteText(dir_ / "Guide" / "QelvarMainGuid.xml", kGuide);
  WriteText(dir_ / "AppComs" / "Main" / "ZevoStatic.cfg", "[StaticInfo]\nEXECDEVICETYPE=qelvardevice\n");
  const struct {
    const char* frame;
    const char* panel;  // "" none
    bool want;
  } cases[] = {{"A02", "", false}, {"A01", "0", false}, {"A01", "", true}};
  for (const auto& c : cases) {
    frameCode_ = c.frame;
    micro_.clear();
    // An empty panel entry leaves the key out altogether, which is not the same as a key with an
    // empty value.
    if (*c.panel) micro_["SysConfig/ShowQelvarPanel"] = c.panel;
    ShowQelvarGuide(*f_);
    EXPECT_EQ(MainGuide(*f_).IsActive(), c.want) << c.frame << " " << c.panel;
    // Without the stop, a guide started in one case would still count as active in the next.
    MainGuide(*f_).Stop();
  }
}

}  // namespace
}  // namespace corvell
