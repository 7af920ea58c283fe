// The chrome rules: caption links, the registration link, the notice's filter and the
// deferred events.
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "mainwindow/chromerules.h"

namespace corvell::chrome {
namespace {

// An item's left edge is the running x less its width and 5 on both sides; a separator takes 15
// more. From 1000 - 10 = 990, exit lands at 990 - 40 = 950, its separator at 935 and logout at 935
// - 38 = 897. The hidden dev link takes no room, so affiche follows separate2 directly: 831 - 50 -
// 10 = 771.
TEST(CaptionLinks, FromTheRightEdge) {
  const TLink exit{true, 30, 5}, logout{true, 28, 5}, help{true, 26, 5}, dev{false, 80, 5};
  TLinkLefts r = LayoutCaptionLinks(1000, exit, logout, help, dev, 50);
  EXPECT_EQ(r.exit, 950);
  EXPECT_EQ(r.link, 935);
  EXPECT_EQ(r.logout, 897);
  EXPECT_EQ(r.separate4, 882);
  EXPECT_EQ(r.help, 846);
  EXPECT_EQ(r.separate2, 831);
  EXPECT_EQ(r.affiche, 771);
  // Without the exit link x starts at the width less 10.
  r = LayoutCaptionLinks(1000, TLink{false, 30, 5}, logout, TLink{}, TLink{}, 50);
  EXPECT_EQ(r.logout, 952);
  EXPECT_EQ(r.separate4, 937);
  EXPECT_EQ(r.affiche, 877);
}

// The first visible box decides, in the order tel, qelvar, about. The gap differs: 500 - 40 - 30 =
// 430 before tel, but 600 - 40 - 45 = 515 before qelvar. With no visible box the result is 770,
// taken from the hidden about box's 800 less 30.
TEST(RegistrationLink, FourCases) {
  const TLabelBox tel{true, 500}, qelvar{true, 600}, about{true, 700};
  const TLabelBox off{false, 800};
  EXPECT_EQ(RegLinkLeft(40, tel, qelvar, about), 430);
  EXPECT_EQ(RegLinkLeft(40, TLabelBox{false, 500}, qelvar, about), 515);
  EXPECT_EQ(RegLinkLeft(40, TLabelBox{}, TLabelBox{}, about), 630);
  EXPECT_EQ(RegLinkLeft(40, TLabelBox{}, TLabelBox{}, off), 770);
}

TEST(AboutLink, SkinThenMicroPortalThenPortal) {
  struct Case {
    const char* skin;
    std::optional<std::string> micro;
    const char* portal;
    bool hides;
  };
  const Case cases[] = {
      {"1", std::string("0"), "0", true},       // the skin's "1" wins
      {"0", std::string("1"), "0", true},       // else the micro portal's key
      {"", std::string("0"), "1", false},       // a micro portal with the key decides alone
      {"", std::nullopt, "1", true},            // without it the portal's
      {"", std::nullopt, "0", false},
      {"2", std::nullopt, "", false},
  };
  for (const Case& c : cases) EXPECT_EQ(HideAboutOf(c.skin, c.micro, c.portal), c.hides) << c.skin << "/" << c.portal;
}

// An id must lie above 1024 and may go up to the largest 32-bit unsigned value; other text gives
// no id.
TEST(Notice, MessageNumberAndFilter) {
  EXPECT_FALSE(NoticeMessageId("1024"));
  EXPECT_EQ(NoticeMessageId("1025"), 1025u);
  EXPECT_EQ(NoticeMessageId("4294967295"), 4294967295u);
  EXPECT_FALSE(NoticeMessageId("-5"));
  EXPECT_FALSE(NoticeMessageId("abc"));
  EXPECT_FALSE(NoticeMessageId(""));
  EXPECT_TRUE(NoticeReachesTab("a", "a,b", ""));
  EXPECT_TRUE(NoticeReachesTab("b", "a,b", ""));
  // The filter compares whole list items, so "ab" is not found in "a,b"; the last argument "1"
  // lets the notice through in spite of the list.
  EXPECT_FALSE(NoticeReachesTab("ab", "a,b", ""));
  EXPECT_TRUE(NoticeReachesTab("ab", "a,b", "1"));
}

TEST(UserAndTime, Texts) {
  EXPECT_EQ(WelcomeText(""), "欢迎您，主账户");
  EXPECT_EQ(WelcomeText("张三"), "欢迎您，张三");
  std::tm t{};
  // std::tm counts years from 1900 and months from 0, so 124 and 2 must come out as 2024 and 03.
  t.tm_year = 124;
  t.tm_mon = 2;
  t.tm_mday = 15;
  t.tm_hour = 9;
  t.tm_min = 5;
  t.tm_sec = 7;
  EXPECT_EQ(ClockText(t), "2024年03月15日 09:05:07");
}

TEST(TriggerEvents, RunInOrderAndKeepTheListAfterAnError) {
  TTriggerEventLst list;
  std::vector<int> ran;
  int a = 1, b = 2;
  bool fail = true;
  // The list keeps the bare address, so a and b have to outlive both runs.
  list.Add([&](void* d) { ran.push_back(*static_cast<int*>(d)); }, &a);
  list.Add([&](void*) {
    if (fail) throw std::runtime_error("not yet");
  }, nullptr);
  list.Add([&](void* d) { ran.push_back(*static_cast<int*>(d)); }, &b);
  // The error stays inside RunEvents but ends the run: the third event is not reached and the list
  // keeps its three entries.
  list.RunEvents();
  EXPECT_EQ(ran, std::vector<int>{1});
  EXPECT_EQ(list.Count(), 3);
  fail = false;
  ran.clear();
  // The second run starts again at the first event, so an event before a failing one runs twice;
  // the list is emptied once the run gets through.
  list.RunEvents();
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
  EXPECT_EQ(list.Count(), 0);
}

}  // namespace
}  // namespace corvell::chrome
