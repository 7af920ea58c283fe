// The runs' progress display over an injected clock, ring, status text and pump.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "access/cloudprogress.h"
#include "forms/progressring.h"

namespace corvell::cloud {
namespace {

// Keeps every percentage and caption it is given, so tests can count paints as well as check the
// last one. Colours are ignored.
class FakeRing : public IProgressRing {
 public:
  struct Shown {
    int percent;
    std::string caption;
  };
  std::vector<Shown> shown;
  int hidden = 0;
  // Stays -1 until SetShowCaption is called, which tells no call from a call with false.
  int captionOn = -1;
  void SetProgress(int percent, const std::string& caption) override { shown.push_back({percent, caption}); }
  void Hide() override { ++hidden; }
  void SetFirstColor(TCakeColor) override {}
  void SetSecondColor(TCakeColor) override {}
  void SetKnobColor(TCakeColor) override {}
  void SetShowCaption(bool show) override { captionOn = show; }
};

class CloudProgressTest : public ::testing::Test {
 protected:
  // The four hooks are the clock, the ring, the status text and the message pump. They capture the
  // fixture, so time moves only when a test changes now_.
  CloudProgressTest()
      : progress_({[this] { return now_; }, [this]() -> IProgressRing& { return ring_; },
                   [this](const std::string& t) { status_.push_back(t); }, [this] { ++pumps_; }}) {}

  std::uint64_t now_ = 100000;
  FakeRing ring_;
  std::vector<std::string> status_;
  int pumps_ = 0;
  // Declared last, so the members its hooks use are built before it and destroyed after it.
  TCloudProgress progress_;
};

TEST_F(CloudProgressTest, MapsTheStepIntoTheRunsRange) {
  // The percentage is base + span * position / maximum with fractions cut off: 20 + 40 * 50 / 100
  // = 40, and 33 * 2 / 3 = 22. The factor shrinks the span first, so 25 * 0.5 gives 12, and 10 +
  // 12 = 22. A maximum of zero or less stays at the base instead of dividing.
  const struct {
    int base, span;
    double factor;
    int maximum, position, percent, spanInUse;
  } cases[] = {
      {20, 40, 1, 100, 50, 40, 40}, {20, 40, 1, 0, 50, 20, 40}, {20, 40, 1, -3, 50, 20, 40},
      {0, 33, 1, 3, 2, 22, 33},     {10, 25, 0.5, 4, 4, 22, 12}, {50, 50, 1, 100, 100, 100, 50},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.base) + "/" + std::to_string(c.span) + " " + std::to_string(c.position) + "/" +
                 std::to_string(c.maximum));
    EXPECT_EQ(progress_.SetProgressRange("正在进行云备份 ", c.base, c.factor, c.span), c.spanInUse);
    // Setting a range forgets the last percentage, so the first report of each case is shown
    // although the clock stands still and two neighbouring cases both give 20.
    EXPECT_EQ(progress_.LastPercent(), -1);
    ring_.shown.clear();
    progress_.OnOperationProgress("ignored", c.maximum, c.position);
    ASSERT_EQ(ring_.shown.size(), 1u);
    EXPECT_EQ(ring_.shown[0].percent, c.percent);
    EXPECT_EQ(progress_.LastPercent(), c.percent);
  }
}

TEST_F(CloudProgressTest, ShowsOncePer100MsUnlessThePercentageChanges) {
  progress_.SetProgressRange("C", 20, 1, 40);
  progress_.OnOperationProgress("", 100, 50);
  progress_.OnOperationProgress("", 100, 50);  // same percentage, no time passed
  now_ += 50;
  // 20 + 40 * 51 / 100 is 40.4 and is cut to 40, whereas position 53 gives 41.2 and so a new
  // percentage.
  progress_.OnOperationProgress("", 100, 51);  // same 40 %
  EXPECT_EQ(ring_.shown.size(), 1u);
  progress_.OnOperationProgress("", 100, 53);  // 41 %
  EXPECT_EQ(ring_.shown.size(), 2u);
  now_ += 100;
  progress_.OnOperationProgress("", 100, 53);  // exactly 100 ms later: not more than 100
  EXPECT_EQ(ring_.shown.size(), 2u);
  now_ += 1;
  progress_.OnOperationProgress("", 100, 53);
  ASSERT_EQ(ring_.shown.size(), 3u);
  EXPECT_EQ(ring_.shown[2].percent, 41);
}

TEST_F(CloudProgressTest, CaptionCyclesThroughTheDiamonds) {
  progress_.SetProgressRange("正在恢复数据中 ", 0, 1, 100);
  std::vector<std::string> captions;
  // Each step gives a new percentage, so all five reports are shown without moving the clock. The
  // fourth caption has no filled diamond and the fifth starts the cycle again.
  for (int i = 1; i <= 5; ++i) {
    progress_.OnOperationProgress("", 100, i);
    captions.push_back(ring_.shown.back().caption);
  }
  EXPECT_EQ(captions, (std::vector<std::string>{"正在恢复数据中 ◆◇◇", "正在恢复数据中 ◆◆◇", "正在恢复数据中 ◆◆◆",
                                                "正在恢复数据中 ◇◇◇", "正在恢复数据中 ◆◇◇"}));
}

TEST_F(CloudProgressTest, RingOnlyAboveZeroOrStatusTextWithTheSplashFlag) {
  progress_.SetProgressRange("C", 0, 1, 100);
  progress_.OnOperationProgress("", 100, 0);
  EXPECT_TRUE(ring_.shown.empty());
  EXPECT_EQ(progress_.AnimationStep(), 1);  // the display step counts although nothing is painted
  progress_.SetSplashProgress(true);
  // A new range does not restart the diamonds: the step counted above makes the next caption show
  // two. With the flag set, even zero percent is written as status text.
  progress_.SetProgressRange("正在检查云端是否有新数据 ", 0, 1, 50);
  progress_.OnOperationProgress("", 10, 0);
  progress_.OnOperationProgress("", 10, 5);
  EXPECT_TRUE(ring_.shown.empty());
  EXPECT_EQ(status_, (std::vector<std::string>{"正在检查云端是否有新数据 ◆◆◇", "正在检查云端是否有新数据 ◆◆◆"}));
  progress_.SetSplashProgress(false);
  progress_.OnOperationProgress("", 10, 10);
  ASSERT_EQ(ring_.shown.size(), 1u);
  EXPECT_EQ(ring_.shown[0].percent, 50);
  progress_.ShowRingCaption(true);
  EXPECT_EQ(ring_.captionOn, 1);
  progress_.HideRing();
  EXPECT_EQ(ring_.hidden, 1);
}

TEST_F(CloudProgressTest, PumpsAtMostOncePer100Ms) {
  // The percentage changes with every report here, yet the pump follows time alone. The report at
  // 100 ms does not pump because more than 100 ms must have passed.
  progress_.SetProgressRange("C", 0, 1, 100);
  for (int i = 0; i < 10; ++i) {
    progress_.OnOperationProgress("", 100, i);
    now_ += 20;
  }
  // Reports at 0, 20, ... 180 ms: pumps at 0 and 120 ms.
  EXPECT_EQ(pumps_, 2);
  now_ += 200;
  progress_.OnOperationProgress("", 100, 10);
  EXPECT_EQ(pumps_, 3);
}

// The counter is global because the installed pump is a plain function and cannot capture a local.
int gInstalledPumps = 0;
void CountingPump() { ++gInstalledPumps; }

TEST(CloudMessagePump, DefaultHookRunsTheInstalledPump) {
  PumpCloudMessages();  // none installed: nothing
  SetCloudMessagePump(&CountingPump);
  std::uint64_t now = 1000;
  // The empty pump hook selects the installed pump. The ring hook can be empty because the splash
  // flag sends the progress to the status text.
  TCloudProgress progress({[&] { return now; }, nullptr, [](const std::string&) {}, nullptr});
  progress.SetSplashProgress(true);
  progress.SetProgressRange("C", 0, 1, 100);
  progress.OnOperationProgress("", 100, 1);
  progress.OnOperationProgress("", 100, 2);
  EXPECT_EQ(gInstalledPumps, 1);
  // The pump is shared by the whole process, so it is removed here; the report 500 ms later is due
  // for a pump but finds none.
  SetCloudMessagePump(nullptr);
  now += 500;
  progress.OnOperationProgress("", 100, 3);
  EXPECT_EQ(gInstalledPumps, 1);
}

}  // namespace
}  // namespace corvell::cloud
