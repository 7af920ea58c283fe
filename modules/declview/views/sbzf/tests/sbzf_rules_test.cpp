// The void views' rules: the span of declaration dates, the first dates of the dialog, the
// period box's text and the lines of the void-result box.
#include <gtest/gtest.h>

#include "views/sbzf/SbzfPresenter.h"

namespace dunmere::sbzf {
namespace {

// EXPECT_TRUE is used because an ASSERT macro needs a void function. A text that does not parse
// marks the test failed, and the run goes on with whatever d then holds.
win::TDateTime Day(const char* text) {
  win::TDateTime d = 0;
  EXPECT_TRUE(win::TryStrToDate(text, d)) << text;
  return d;
}

TEST(SbzfRules, DateSpan) {
  struct TCase {
    const char* start;
    const char* end;
    std::string answer;
  };
  // The end must lie before the same day one year later. From 2019-01-01 the last accepted end is
  // 2019-12-31. From 2020-02-29, which 2021 lacks, the limit falls on 2021-02-28, so 2021-02-27 is
  // the last one accepted. An empty answer means the span is accepted, as for a span of a single
  // day.
  const TCase cases[] = {
      {"2019-01-01", "2020-01-01", kSpanTooLong},
      {"2019-01-01", "2019-12-31", ""},
      {"2020-01-01", "2020-12-31", ""},  // twelve months of a leap year
      {"2020-02-29", "2021-02-28", kSpanTooLong},
      {"2020-02-29", "2021-02-27", ""},
      {"2020-05-02", "2020-05-01", kEndBeforeStart},
      {"2020-05-02", "2020-05-02", ""},
      {"2020-01-31", "2021-01-30", ""},
      {"2020-01-31", "2021-01-31", kSpanTooLong},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.start) + " / " + c.end);
    EXPECT_EQ(CheckDateSpan(Day(c.start), Day(c.end)), c.answer);
  }
}

TEST(SbzfRules, FirstDatesByKind) {
  const win::TDateTime today = Day("2026-07-15");
  // Kind 2 gives the whole calendar year before today's; kinds 1 and -1 run from 1 January of this
  // year up to today itself.
  EXPECT_EQ(DefaultDates(2, today), std::make_pair(std::string("2025-01-01"), std::string("2025-12-31")));
  EXPECT_EQ(DefaultDates(1, today), std::make_pair(std::string("2026-01-01"), std::string("2026-07-15")));
  EXPECT_EQ(DefaultDates(-1, today), std::make_pair(std::string("2026-01-01"), std::string("2026-07-15")));
}

TEST(SbzfRules, PeriodText) {
  EXPECT_EQ(PeriodText("2018-06-01"), "201806");
  // A short month is not padded, so the result can have five digits.
  EXPECT_EQ(PeriodText("2018-6"), "20186");
  EXPECT_EQ(PeriodText(""), "");
}

TEST(SbzfRules, VoidResultLines) {
  const nlohmann::json done = {{"yzpzxh", "A"}, {"sbzt", 4}};
  const nlohmann::json failed = {{"yzpzxh", "B"}, {"sbzt", 5}, {"sbjgxxxx", "基数错误"}};
  const nlohmann::json asked = {{"yzpzxh", "C"}, {"sbzt", 3}};
  // Settled lines carry no line break while pending and failed fetches end in one, so callers that
  // join the lines get no separator after a settled one.
  EXPECT_EQ(VoidResultLine(done, true, ""), "应征凭证序号:[A]作废成功");
  EXPECT_EQ(VoidResultLine(failed, true, ""), "应征凭证序号:[B]作废失败，基数错误");
  EXPECT_EQ(VoidResultLine(asked, false, ""), "应征凭证序号:[C]正在处理中，请稍后重试\r\n");
  // An error text starting with [10042] still reads as "in progress" and its wording is dropped;
  // other texts, with or without a code, are shown as the reason of a failure.
  EXPECT_EQ(VoidResultLine(asked, false, "[10042]处理中"), "应征凭证序号:[C]正在处理中，请稍后重试\r\n");
  EXPECT_EQ(VoidResultLine(asked, false, "[E100]报文有误"), "应征凭证序号:[C]获取作废结果失败：[E100]报文有误\r\n");
  EXPECT_EQ(VoidResultLine(asked, false, "网络异常"), "应征凭证序号:[C]获取作废结果失败：网络异常\r\n");
}

}  // namespace
}  // namespace dunmere::sbzf
