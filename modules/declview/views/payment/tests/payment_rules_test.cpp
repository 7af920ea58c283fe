// The payment dialogs' rules without widgets.
#include <gtest/gtest.h>

#include "views/payment/PaymentRules.h"

namespace {

using namespace dunmere::payment;

// Threes are split off while more than four characters remain, so the last group has up to four.
// Outer spaces count while grouping and are trimmed afterwards: two spaces and 12345 give "1
// 2345".
TEST(PaymentRules, AccountGrouping) {
  struct TCase {
    const char* in;
    const char* out;
  };
  for (const TCase& c : {TCase{"", ""}, TCase{"1234", "1234"}, TCase{"12345", "123 45"},
                         TCase{"1234567890", "123 456 7890"}, TCase{"6222021234567890123", "622 202 123 456 789 0123"},
                         TCase{"123", "123"}, TCase{"一二三四五六", "一二三 四五六"},  // code points, not bytes
                         TCase{"  12345", "1 2345"}})
    EXPECT_EQ(GroupAccount(c.in), c.out) << c.in;
}

TEST(PaymentRules, ConfirmationFrame) {
  const TRect icon{20, 40, 48, 48};
  // Left 20 - 10, top 40 - 6, width 48 + 120 + 30 = 198, height 48 + 12. A bank text 200 wide adds
  // 200 + 16, giving 414.
  EXPECT_EQ(JkqrFrameRect(icon, 120, std::nullopt), (TRect{10, 34, 198, 60}));
  EXPECT_EQ(JkqrFrameRect(icon, 120, 200).Width, 414);
  EXPECT_EQ(JkqrFrameRect(icon, 120, 200).Height, 60);
}

TEST(PaymentRules, FailureSummary) {
  EXPECT_EQ(JksbSummary(5, 2), "本次共缴款 5 条，成功 3 条，失败 2 条。失败明细如下：");
  EXPECT_EQ(JksbSummary(1, 1), "本次共缴款 1 条，成功 0 条，失败 1 条。失败明细如下：");
}

}  // namespace
