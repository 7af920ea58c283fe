// Masking of logged parameter texts, message boxes, the splash state, copy-data senders
// and the time trace.
#include <gtest/gtest.h>

#include <thread>

#include "brantle/copydata.h"
#include "brantle/frame.h"
#include "brantle/log.h"
#include "brantle/msgbox.h"
#include "brantle/splash.h"
#include "brantle/timetrace.h"
#include "tempinstall.h"

namespace brantle {
namespace {

// The key decides what is masked, in any mix of case and also when the telling word is only part
// of it, as in pamPwdCrypted or TokenPath. The key itself and the neighbouring items must stay
// readable in the log.
TEST(MaskSecrets, LoggedParameterTexts) {
  struct Case {
    const char* in;
    const char* out;
  };
  // A value ends at the next ";", so the quoted "a b" is masked including its blank. In the nested
  // text "&eq%" and "&lim%" take the place of "=" and ";", so masking has to stop at "&lim%" and
  // leave "x&eq%1" alone.
  const Case cases[] = {
      {"PWD=1;a=2", "PWD=***;a=2"},
      {"DLCS_etaxPassword=secret;DLCS_FrameCode=A01", "DLCS_etaxPassword=***;DLCS_FrameCode=A01"},
      {"pamPWD=x;pamCZY_DM=001", "pamPWD=***;pamCZY_DM=001"},
      {"Token=abc;TokenPath=/home/u/t;n=1", "Token=***;TokenPath=***;n=1"},
      {"pamPwdCrypted=1", "pamPwdCrypted=***"},
      // A parameter text nested in a value, escaped.
      {"inParam=CZY_DM&eq%001&lim%pamPWD&eq%abc&lim%x&eq%1;y=2",
       "inParam=CZY_DM&eq%001&lim%pamPWD&eq%***&lim%x&eq%1;y=2"},
      // A command line: the arguments are parameter texts.
      {"/opt/p/Corvell FrameCode=A01;PWD=abc;CZY_DM=1 x=2", "/opt/p/Corvell FrameCode=A01;PWD=***;CZY_DM=1 x=2"},
      {"cmd=\"/opt/Corvell\" \"etaxPassword=a b;u=1\"", "cmd=\"/opt/Corvell\" \"etaxPassword=***;u=1\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(MaskSecrets(c.in), c.out);
  }
}

// Stores each box as one text, made of "?" for a confirmation or "i" for anything else, the
// caption, "|" and the message. The same answer is returned for every box until the test changes
// it.
class RecordingBoxes : public IMsgBoxPresenter {
 public:
  bool Show(TMsgBoxKind kind, const std::string& text, const std::string& caption) override {
    shown.push_back((kind == TMsgBoxKind::Confirmation ? "?" : "i") + caption + "|" + text);
    return answer;
  }
  std::vector<std::string> shown;
  bool answer = true;
};

TEST(MsgBox, GoesThroughThePresenter) {
  testing::TempInstall install;
  auto boxes = std::make_shared<RecordingBoxes>();
  // The setter hands back the previous presenter, which is put back at the end because the setting
  // outlives this test. The test keeps its own shared pointer to read the recorded boxes.
  auto old = SetMsgBoxPresenter(boxes);
  InfoMsgBox("");
  InfoMsgBox("text", "caption");
  EXPECT_TRUE(ConfirmMsgBoxC("continue?"));
  boxes->answer = false;
  EXPECT_FALSE(ConfirmMsgBoxC("continue?"));
  // An empty message still shows a box, and a box without a caption gets the default one.
  EXPECT_EQ(boxes->shown, (std::vector<std::string>{"i提示|", "icaption|text", "?提示|continue?",
                                                     "?提示|continue?"}));
  SetMsgBoxPresenter(nullptr);
  // With no presenter a confirmation counts as refused, so nothing goes ahead unasked.
  EXPECT_FALSE(ConfirmMsgBoxC("nobody answers"));
  SetMsgBoxPresenter(old);
}

TEST(Splash, StateWithoutWindow) {
  // The state is kept even when nothing can draw it. Closing first removes whatever an earlier
  // test left shown.
  SetSplashPresenter(nullptr);
  CloseSplash();
  EXPECT_FALSE(IsSplashShown());
  SplashStatus("");
  // Even an empty status text opens the splash.
  EXPECT_TRUE(IsSplashShown());
  EXPECT_EQ(SplashText(), "");
  SplashStatus("正在进行初始化，请稍候...");
  EXPECT_EQ(SplashText(), "正在进行初始化，请稍候...");
  CloseSplash();
  EXPECT_FALSE(IsSplashShown());
}

TEST(CopyData, SendsNumberAndZeroTerminatedText) {
  std::string got;
  std::uintptr_t number = 0;
  // The handler returns the number of bytes it received, so the senders' results below show the
  // size of the data. It writes to locals by reference, so the window has to be deallocated before
  // they go out of scope.
  const win::HWND h = win::AllocateHWnd([&](win::HWND, win::UINT msg, win::WPARAM, win::LPARAM lp) -> win::LRESULT {
    if (msg != win::WM_COPYDATA) return 0;
    const auto* cds = reinterpret_cast<const win::COPYDATASTRUCT*>(lp);
    number = cds->dwData;
    got.assign(static_cast<const char*>(cds->lpData));  // up to the zero byte
    return static_cast<win::LRESULT>(cds->cbData);
  });
  // Seven characters and the zero byte make 8. An empty text below still sends 1 byte.
  EXPECT_EQ(SendCopyDataMsgStr(h, 3030, "a=1;b=2", 512000), 8);
  EXPECT_EQ(number, 3030u);
  EXPECT_EQ(got, "a=1;b=2");
  EXPECT_EQ(DLLSendMsgStr(1316, ""), 0);  // no main window yet
  SetMainFrameHandle(h);
  EXPECT_EQ(DLLSendMsgStr(1316, ""), 1);
  EXPECT_EQ(number, 1316u);
  win::LRESULT r = -1;
  EXPECT_TRUE(DLLSendMsgStrEx(3074, "x", 1000, &r));
  EXPECT_EQ(r, 2);
  win::DeallocateHWnd(h);
  // The main window handle still names the destroyed window. The call reports failure and sets r
  // to 0, so the earlier result of 2 does not linger.
  EXPECT_FALSE(DLLSendMsgStrEx(3074, "x", 1000, &r));
  EXPECT_EQ(r, 0);
  EXPECT_EQ(SendCopyDataMsgStr(h, 1, "x"), 0);
  // The handle is shared state and would otherwise point later tests at a dead window.
  SetMainFrameHandle(0);
}

TEST(TimeTrace, LabelFollowedByMilliseconds) {
  testing::TempInstall install;
  ResetTimeConsumeEx("start");
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  const std::string line = TraceTimeConsumeEx("1 SystemInit_GlobalParam consume：");
  const std::string label = "1 SystemInit_GlobalParam consume：";
  ASSERT_EQ(line.compare(0, label.size(), label), 0);
  // The number follows the label directly, and stoi stops at the first character that is not a
  // digit.
  const int ms = std::stoi(line.substr(label.size()));
  // The lower bound sits below the 30 ms sleep to allow for rounding, and the upper one leaves
  // room for a slow machine.
  EXPECT_GE(ms, 25);
  EXPECT_LT(ms, 5000);
  EXPECT_NE(testing::ReadFile(ZevoLog().CurrentFileName()).find(line), std::string::npos);
}

TEST(Frame, RunModes) {
  EXPECT_FALSE(ISRunAtQelvar());
  EXPECT_FALSE(isDsSystem());
  EXPECT_FALSE(IsSilenceMode());
  GetMainFrameDataVO().setStringParameter("DLCS_silence", "1");
  EXPECT_TRUE(IsSilenceMode());
  // The parameters are shared, so silent mode would otherwise stay on for the tests that follow.
  GetMainFrameDataVO().deleteParameter("DLCS_silence");
}

}  // namespace
}  // namespace brantle
