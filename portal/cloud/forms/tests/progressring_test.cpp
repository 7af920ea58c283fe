/*
 * Checks the colour packing and the routing of progress reports to whichever ring the provider
 * returns. A recording ring turns each call into a line of text, so one comparison covers the
 * calls, their arguments and their order. Without a provider, or with one that returns null,
 * reports go to a single silent ring.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "forms/progressring.h"

namespace corvell::cloud {
namespace {

class TRecordingRing : public IProgressRing {
 public:
  void SetProgress(int percent, const std::string& caption) override {
    calls.push_back("progress " + std::to_string(percent) + " " + caption);
  }
  void Hide() override { calls.push_back("hide"); }
  void SetFirstColor(TCakeColor c) override { calls.push_back("first " + std::to_string(c)); }
  void SetSecondColor(TCakeColor c) override { calls.push_back("second " + std::to_string(c)); }
  void SetKnobColor(TCakeColor c) override { calls.push_back("knob " + std::to_string(c)); }
  void SetShowCaption(bool show) override { calls.push_back(show ? "caption on" : "caption off"); }
  std::vector<std::string> calls;
};

// At namespace scope, so that the provider lambda can return it without capturing anything.
TRecordingRing g_ring;

TEST(ProgressRing, ColoursAreBuiltLikeThePlatformsRgb) {
  // Red is the lowest byte: 65 is 0x41, 186 is 0xBA and 99 is 0x63, which gives 0x0063BA41.
  EXPECT_EQ(CakeRGB(65, 186, 99), 0x0063BA41u);
  EXPECT_EQ(CakeRed(CakeRGB(80, 154, 211)), 80);
  EXPECT_EQ(CakeGreen(CakeRGB(80, 154, 211)), 154);
  EXPECT_EQ(CakeBlue(CakeRGB(80, 154, 211)), 211);
}

TEST(ProgressRing, ReportsGoToTheInstalledRingElseNowhere) {
  SetProgressRingProvider(nullptr);
  IProgressRing& silent = ProgressRing();
  silent.SetProgress(10, "x");  // shows nothing, fails nothing
  silent.Hide();

  SetProgressRingProvider([]() -> IProgressRing* { return &g_ring; });
  EXPECT_EQ(&ProgressRing(), &g_ring);
  ProgressRing().SetShowCaption(true);
  ProgressRing().SetKnobColor(CakeRGB(1, 2, 3));
  ProgressRing().SetProgress(40, "正在备份");
  ProgressRing().Hide();
  // The knob colour is recorded in decimal: 3 * 65536 + 2 * 256 + 1 = 197121.
  EXPECT_EQ(g_ring.calls, (std::vector<std::string>{"caption on", "knob 197121", "progress 40 正在备份", "hide"}));

  // A provider without a ring yet, and no provider: the silent ring again.
  SetProgressRingProvider([]() -> IProgressRing* { return nullptr; });
  EXPECT_EQ(&ProgressRing(), &silent);
  SetProgressRingProvider(nullptr);
  EXPECT_EQ(&ProgressRing(), &silent);
  EXPECT_EQ(g_ring.calls.size(), 4u);
}

}  // namespace
}  // namespace corvell::cloud
