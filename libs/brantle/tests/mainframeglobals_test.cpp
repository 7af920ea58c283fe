/*
 * These tests cover the services that the main frame shares with the rest of the program: user and
 * skin settings, skin colours, function rights, picture lookup, messages to the main window,
 * numbered questions and the USB key functions. Most of this state is global, so the fixtures fill
 * the tables or set the window handle and undo it in TearDown. Settings are checked by writing ini
 * files into a temporary installation and reading them through the library. The window tests start
 * a worker thread and serve its messages on the main thread, which is the path a cross-thread call
 * takes.
 */
#include "brantle/mainframeglobals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "brantle/config.h"
#include "brantle/frame.h"
#include "brantle/messages.h"
#include "brantle/msgbox.h"
#include "brantle/records.h"
#include "brantle/skin.h"
#include "tempinstall.h"
#include "win/window.h"

namespace brantle {
namespace {

// ---- settings and skin ----

class SkinAndUserSettings : public ::testing::Test {
 protected:
  // The application code, the two application lists and the loaded skin values outlive a test, so
  // each is put back here. The two lists are emptied together because AddBaseApp fills them in
  // step.
  void TearDown() override {
    SetFrameAppCode("");
    FrameTables().gsSubAppInfoList.clear();
    FrameTables().gsSubInfoIndexs.clear();
    ResetSysSkinValues();
  }
  // The base application's record, its folder "Base/" below the installation.
  void AddBaseApp() {
    auto rec = std::make_unique<TSubAppInfo>();
    rec->SubAppCode = FrameTables().Const_BaseAppCode;
    rec->RootPath = "Base\\";
    // The record's folder is taken relative to this path, which makes Base/ resolve inside the
    // temporary installation.
    rec->TagVO.setStringParameter("BaseAppPath", inst.dir() + "/");
    FrameTables().gsSubAppInfoList.push_back(std::move(rec));
    FrameTables().gsSubInfoIndexs.push_back(FrameTables().Const_BaseAppCode);
  }
  testing::TempInstall inst;
};

TEST_F(SkinAndUserSettings, UserConfigWriterWritesWhatTheReaderReads) {
  // Puts the folder AppComs/Main in place, where the writer stores its file.
  inst.write("AppComs/Main/keep.txt", "");
  // The code becomes part of the file name, as UserConfig_A01.ini shows below. One that holds a
  // path step is refused and the write answers false.
  SetFrameAppCode("..\\x");  // names no file
  EXPECT_FALSE(SetUserConfigParam("MainView", "MaxWindowState", "1"));
  SetFrameAppCode("A01");
  EXPECT_EQ(GetUserConfigParam("MainView", "MaxWindowState", "d"), "d");
  ASSERT_TRUE(SetUserConfigParam("MainView", "MaxWindowState", "0"));
  EXPECT_EQ(GetUserConfigParam("MainView", "MaxWindowState", "d"), "0");
  EXPECT_NE(testing::ReadFile(inst.path("AppComs/Main/UserConfig_A01.ini")).find("MaxWindowState=0"),
            std::string::npos);
}

TEST_F(SkinAndUserSettings, SkinFileLiesUnderTheBaseApplicationElseTheInstallation) {
  // With no skin file at all the caller's default comes back unchanged.
  EXPECT_EQ(GetSysSkinConfigParam("mainview", "NavBarBackColor", "$00F0F0F0"), "$00F0F0F0");
  EXPECT_FALSE(HasSysSkinConfigParam("StatusBar", "ShowPopQelvar"));
  inst.write("AppComs/Skins/SysSkin.ini", "[StatusBar]\nHideStatusBar=1\n");
  EXPECT_EQ(SysSkinFile(), inst.path("AppComs/Skins/SysSkin.ini"));
  EXPECT_EQ(GetSysSkinConfigParam("StatusBar", "HideStatusBar", "0"), "1");

  AddBaseApp();
  inst.write("Base/AppComs/Skins/SysSkin.ini", "[StatusBar]\nShowPopQelvar=\n[mainview]\nNavBarBackColor=$00112233\n");
  EXPECT_EQ(SysSkinFile(), inst.path("Base/AppComs/Skins/SysSkin.ini"));
  EXPECT_EQ(GetSysSkinConfigParam("mainview", "NavBarBackColor", "$00F0F0F0"), "$00112233");
  // The two skin files are not merged. Once the base application's file is found, the value 1 in
  // the installation's file no longer counts and the default 0 is returned.
  EXPECT_EQ(GetSysSkinConfigParam("StatusBar", "HideStatusBar", "0"), "0");
  EXPECT_TRUE(HasSysSkinConfigParam("StatusBar", "ShowPopQelvar"));  // empty value, key present
  EXPECT_FALSE(HasSysSkinConfigParam("StatusBar", "HideStatusBar"));
}

TEST(SkinColor, TextsAndDefaults) {
  // The default 7 marks every refused text: no digits, a wrong digit, a colour name, a value
  // beyond 32 bits or a negative number. Accepted are hexadecimal digits after $, 0x or #, and
  // plain decimal, with blanks around them ignored. The digits are taken in the order written,
  // also after #, so #D8B47D gives 0x00D8B47D.
  const struct {
    const char* text;
    TSkinColor expected;
  } cases[] = {
      {"$00F0F0F0", 0x00F0F0F0}, {"$EEEEEE", 0x00EEEEEE}, {" $454546 ", 0x00454546},
      {"0xCACACA", 0x00CACACA},  {"#D8B47D", 0x00D8B47D}, {"16381424", 16381424},
      {"", 7},                   {"$", 7},                {"$12G4", 7},
      {"clWhite", 7},            {"$1FFFFFFFF", 7},       {"-5", 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ColorFromText(c.text, 7), c.expected);
  }
}

TEST_F(SkinAndUserSettings, SkinValuesComeFromTheSkinFileWithDefaultsForBadValues) {
  const TSysSkinValues defaults;
  // The values are global and read once, so anything loaded earlier must be dropped before the
  // case without a file is checked.
  ResetSysSkinValues();
  EXPECT_EQ(SysSkinValues().giSysFontSize, defaults.giSysFontSize);  // no file
  EXPECT_EQ(SysSkinValues().gsSysFont, "宋体");
  inst.write("AppComs/Skins/SysSkin.ini",
             "[SysSkin]\nSysFontSize=11\nSysFontCharSet=x\nSysFont=微软雅黑\nFrameBackColor=$00FFEEDD\n"
             "FrameBoderColor=bad\n");
  EXPECT_EQ(SysSkinValues().giSysFontSize, defaults.giSysFontSize);  // read once, on first use
  LoadSysSkinValues();
  const TSysSkinValues& v = SysSkinValues();
  EXPECT_EQ(v.giSysFontSize, 11);
  // A bad number costs only its own value; the font size and font name from the same file are
  // still taken.
  EXPECT_EQ(v.giSysFontCharSet, defaults.giSysFontCharSet);
  EXPECT_EQ(v.gsSysFont, "微软雅黑");
  EXPECT_EQ(v.gclFrameBackColor, 0x00FFEEDDu);
  EXPECT_EQ(v.gcFrameBoderColor, defaults.gcFrameBoderColor);
  // A value taken out of the file goes back to its default on the next reading.
  inst.write("AppComs/Skins/SysSkin.ini", "[SysSkin]\nSysFontSize=12\n");
  LoadSysSkinValues();
  EXPECT_EQ(SysSkinValues().giSysFontSize, 12);
  EXPECT_EQ(SysSkinValues().gsSysFont, "宋体");
  EXPECT_EQ(SysSkinValues().gclFrameBackColor, defaults.gclFrameBackColor);
  ResetSysSkinValues();
  inst.write("AppComs/Skins/SysSkin.ini", "[SysSkin]\nSysFontSize=14\n");
  EXPECT_EQ(SysSkinValues().giSysFontSize, 14);  // first use after a reset reads again
}

// ---- rights ----

class FunctionRights : public ::testing::Test {
 protected:
  // A function counts as configured when its code is in this global table, so both codes are added
  // before each test.
  void SetUp() override {
    for (const char* code : {"01004-1", "01004-2"}) {
      auto node = std::make_unique<TFuncNode>();
      node->SetFuncCode(code);
      FrameTables().gsAppFuncHash.Add(code, std::move(node));
    }
  }
  // Rights left in place would go on restricting the functions in later tests.
  void TearDown() override {
    FrameTables().gsAppFuncHash.Clear();
    ClearFunctionRights();
  }
};

TEST_F(FunctionRights, EveryConfiguredFunctionUntilAFilterSetsTheRights) {
  EXPECT_FALSE(FunctionRightsSet());
  EXPECT_TRUE(CheckFunctionCanUse("01004-1"));
  // Blanks around the code and everything from the ^ on are ignored, so this asks for 01004-2.
  EXPECT_TRUE(CheckFunctionCanUse(" 01004-2^x "));
  EXPECT_FALSE(CheckFunctionCanUse("99999"));
  EXPECT_FALSE(CheckFunctionCanUse(""));

  // With rights set, a function must be both configured and listed. 01004-2 fails the second
  // condition and 99999 the first.
  SetFunctionRights({"01004-1", "99999"});
  EXPECT_TRUE(FunctionRightsSet());
  EXPECT_TRUE(CheckFunctionCanUse("01004-1^p"));
  EXPECT_FALSE(CheckFunctionCanUse("01004-2"));
  EXPECT_FALSE(CheckFunctionCanUse("99999"));  // in the rights but not configured

  // An empty list of rights is not the same as none: it denies every function until
  // ClearFunctionRights lifts the restriction.
  SetFunctionRights({});
  EXPECT_FALSE(CheckFunctionCanUse("01004-1"));
  ClearFunctionRights();
  EXPECT_TRUE(CheckFunctionCanUse("01004-2"));
}

TEST_F(FunctionRights, RightsCodesCompareWithoutCase) {
  auto node = std::make_unique<TFuncNode>();
  node->SetFuncCode("ab-1");
  FrameTables().gsAppFuncHash.Add("ab-1", std::move(node));
  // Only the entry in the rights differs in case; the question below uses the spelling that was
  // configured.
  SetFunctionRights({"AB-1"});
  EXPECT_TRUE(CheckFunctionCanUse("ab-1"));
}

// ---- pictures ----

TEST(ExistingImagePath, FolderThenInstallationThenNone) {
  // The given folder is searched first, then the installation itself, so top.png is found although
  // it is not in Skin/Images. Backslashes and a different case still lead to the name as it is on
  // disk, and full paths are accepted for the folder as well as for the name.
  testing::TempInstall inst;
  inst.write("Skin/Images/Logo.png", "p");
  inst.write("top.png", "p");
  const struct {
    std::string folder, name, expected;
  } cases[] = {
      {"Skin\\Images\\", "Logo.png", inst.path("Skin/Images/Logo.png")},
      {"skin\\images", "logo.PNG", inst.path("Skin/Images/Logo.png")},
      {inst.path("Skin/Images"), "Logo.png", inst.path("Skin/Images/Logo.png")},
      {"Skin\\Images\\", "top.png", inst.path("top.png")},
      {"", "Skin\\Images\\Logo.png", inst.path("Skin/Images/Logo.png")},
      {"Skin\\", inst.path("top.png"), inst.path("top.png")},
      {"Skin\\Images\\", "missing.png", ""},
      {"Skin\\Images\\", "", ""},
      {"", "Skin\\Images", ""},  // a folder is no picture
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder + " | " + c.name);
    EXPECT_EQ(GetExistsFullImagePath(c.folder, c.name), c.expected);
  }
}

// ---- messages to the main window ----

class MainFrameMsgTest : public ::testing::Test {
 protected:
  // The handle is withdrawn before the window is destroyed, so the library is never left with a
  // dead one. The window's callback captures this fixture and must not outlive it.
  void TearDown() override {
    SetMainFrameHandle(0);
    if (window) win::DestroyWindow(window);
  }
  // A main window recording plain messages; with `forward`, it takes the main-thread call.
  void MakeWindow(bool forward) {
    window = win::CreateWindowHandle("Tfrm_MainFrame", "", [this, forward](win::HWND, win::UINT msg, win::WPARAM w,
                                                                             win::LPARAM l) -> win::LRESULT {
      if (msg == static_cast<win::UINT>(kMainThreadProcMsg)) {
        ++callsSeen;
        // Without forward the call is counted but not run, and the answer 0 tells the sender that
        // nobody took it.
        return forward ? HandleMainThreadProcMsg(w, l) : 0;
      }
      received.push_back(msg);
      // The answer depends on the first parameter, so a sent 2 must come back as 42. This shows
      // that the parameter went in and the result came out.
      return 40 + static_cast<win::LRESULT>(w);
    });
    SetMainFrameHandle(window);
  }
  // Runs fn on a worker while this (main) thread serves the sends.
  std::intptr_t FromWorker(const TMainThreadProc& proc, const std::vector<std::string>& args) {
    // done is atomic because both threads use it. result needs no lock, as it is read only after
    // the join.
    std::atomic<bool> done{false};
    std::intptr_t result = -1;
    std::thread worker([&] {
      result = DLLRunMainThreadProc(proc, args);
      done = true;
    });
    // The worker's send is answered only while this thread dispatches. Joining at once would leave
    // both threads waiting for each other.
    while (!done) {
      win::DispatchSentMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    worker.join();
    return result;
  }
  win::HWND window = 0;
  std::vector<win::UINT> received;
  int callsSeen = 0;
};

TEST_F(MainFrameMsgTest, PlainMessagesNeedTheMainWindow) {
  EXPECT_EQ(DLLSendMsg(2049), 0);
  MakeWindow(false);
  EXPECT_EQ(DLLSendMsg(2049, 2), 42);
  EXPECT_EQ(received, (std::vector<win::UINT>{2049}));
}

TEST_F(MainFrameMsgTest, MainThreadCallRunsDirectlyOnTheMainThread) {
  const std::thread::id self = std::this_thread::get_id();
  std::thread::id ranOn;
  int high = -2;
  // The second argument is the highest index, not the count: three arguments give 2 and an empty
  // list gives -1. The result is ten times the count, so 30 proves that all three arrived.
  auto proc = [&](const std::vector<std::string>& args, int highIndex) -> std::intptr_t {
    ranOn = std::this_thread::get_id();
    high = highIndex;
    return static_cast<std::intptr_t>(args.size()) * 10;
  };
  MakeWindow(true);
  EXPECT_EQ(DLLRunMainThreadProc(proc, {"a", "b", "c"}), 30);
  EXPECT_EQ(ranOn, self);
  EXPECT_EQ(high, 2);
  EXPECT_EQ(callsSeen, 0);  // no message for a call on the main thread
  EXPECT_EQ(DLLRunMainThreadProc(proc, {}), 0);
  EXPECT_EQ(high, -1);
  // An empty procedure is answered with 0 instead of being called.
  EXPECT_EQ(DLLRunMainThreadProc(nullptr, {"a"}), 0);
}

TEST_F(MainFrameMsgTest, OtherThreadsReachTheMainThread) {
  const std::thread::id self = std::this_thread::get_id();
  std::thread::id ranOn;
  auto proc = [&](const std::vector<std::string>& args, int) -> std::intptr_t {
    ranOn = std::this_thread::get_id();
    return static_cast<std::intptr_t>(args.at(0).size());
  };
  // Through the main window.
  MakeWindow(true);
  EXPECT_EQ(FromWorker(proc, {"four"}), 4);
  EXPECT_EQ(ranOn, self);
  EXPECT_EQ(callsSeen, 1);
  // A main window that does not take message 1366, and none at all: the library's own window.
  win::DestroyWindow(window);
  window = 0;
  MakeWindow(false);
  ranOn = {};
  EXPECT_EQ(FromWorker(proc, {"seven77"}), 7);
  EXPECT_EQ(ranOn, self);
  // One call from the first window and one from this one, which did not run it. The result 7
  // therefore came by way of the library's own window, still on the main thread.
  EXPECT_EQ(callsSeen, 2);
  // With no handle set, the call goes to the library's own window without asking the test's window
  // first.
  SetMainFrameHandle(0);
  ranOn = {};
  EXPECT_EQ(FromWorker(proc, {"xy"}), 2);
  EXPECT_EQ(ranOn, self);
}

TEST_F(MainFrameMsgTest, AFailingProcedureAnswersZero) {
  // The exception must not leave the call, whether the procedure runs directly or was sent by a
  // worker. Both ways turn it into 0.
  auto proc = [](const std::vector<std::string>&, int) -> std::intptr_t { throw std::runtime_error("boom"); };
  EXPECT_EQ(DLLRunMainThreadProc(proc, {"a"}), 0);
  EXPECT_EQ(FromWorker(proc, {"a"}), 0);
  EXPECT_EQ(HandleMainThreadProcMsg(0, 0), 0);
  // This address does not come from DLLRunMainThreadProc, and the handler must answer 0 instead of
  // running it as a call.
  int stray = 5;
  EXPECT_EQ(HandleMainThreadProcMsg(0, reinterpret_cast<win::LPARAM>(&stray)), 0);
}

// ---- questions and the USB key ----

class Answering : public IMsgBoxPresenter {
 public:
  bool Show(TMsgBoxKind kind, const std::string& text, const std::string&) override {
    // The prefix records the kind of box, so the check below proves that a confirmation was asked
    // and not just which text was shown.
    asked.push_back((kind == TMsgBoxKind::Confirmation ? "?" : "i") + text);
    return answer;
  }
  std::vector<std::string> asked;
  bool answer = true;
};

TEST(NumberedQuestion, YesIsSixNoAndNobodyAreThree) {
  testing::TempInstall inst;
  inst.write("q.erm", "[Messages]\n7001=退出[%s]？\n");
  std::string msg;
  ASSERT_TRUE(InitMsgList("10000", inst.path("q.erm"), msg)) << msg;
  auto boxes = std::make_shared<Answering>();
  // The presenter is global; the old one is kept here and put back at the end.
  auto old = SetMsgBoxPresenter(boxes);
  EXPECT_EQ(InforMsgQuestion(7001, "x"), kMsgAnswerYes);
  boxes->answer = false;
  EXPECT_EQ(InforMsgQuestion(7001, "y"), kMsgAnswerNo);
  EXPECT_EQ(boxes->asked, (std::vector<std::string>{"?退出[x]？", "?退出[y]？"}));
  // With nobody to ask, the answer is No, so a caller never takes silence for consent.
  SetMsgBoxPresenter(nullptr);
  EXPECT_EQ(InforMsgQuestion(7001), kMsgAnswerNo);
  SetMsgBoxPresenter(old);
  FreeMsgList();
}

TEST(UsbKeyStandIns, AlwaysOff) {
  EXPECT_FALSE(ISRunAtQelvar());
  EXPECT_FALSE(ISRunAtQelvar4());
  // Filled beforehand, so that the check sees the function empty the buffer.
  std::string buffer = "old";
  EXPECT_EQ(WLXAppCABack(0, buffer), 0);
  EXPECT_EQ(buffer, "");
}

}  // namespace
}  // namespace brantle
