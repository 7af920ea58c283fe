// The assessed declaration form's rules without widgets: the rate and amount texts, the
// submit step, the summary, the selection keys and runs, and the groups of a submission.
#include <gtest/gtest.h>

#include "declservice/rcsbmx.h"
#include "views/hdsb/HdsbPresenter.h"

namespace dunmere::hdsb {
namespace {

// Binary doubles don't hold these rates exactly: 0.29 * 100 comes to 28.999999999999996, which
// fifteen digits round back to 29. The last case also rules out exponent notation.
TEST(HdsbRules, RatesKeepFifteenSignificantDigits) {
  struct TCase {
    double jfbl;
    const char* text;
  };
  for (const TCase& c : {TCase{0.16, "16%"}, TCase{0.07, "7%"}, TCase{0.29, "29%"}, TCase{0.0075, "0.75%"},
                         TCase{0, "0%"}, TCase{1, "100%"}, TCase{0.123456, "12.3456%"}, TCase{0.0000001, "0.00001%"}}) {
    SCOPED_TRACE(c.jfbl);
    EXPECT_EQ(RateText(c.jfbl), c.text);
  }
}

TEST(HdsbRules, AmountsAndSteps) {
  EXPECT_EQ(MoneyText(1234.5), "1,234.50");
  EXPECT_EQ(MoneyText(0.1 + 0.2), "0.30");
  EXPECT_EQ(MoneyText(ToCurrency(0.1) + ToCurrency(0.2) + ToCurrency(0.3)), "0.60");
  // 100 / groups, halves to even.
  const std::pair<int, int> steps[] = {{1, 100}, {2, 50}, {3, 33}, {6, 17}, {8, 12}, {40, 2}, {200, 0}, {0, 0}};
  // 100 / 8 = 12.5 gives 12 and 100 / 40 = 2.5 gives 2, where rounding halves up would give 13 and
  // 3. Zero groups give 0 instead of a division by zero.
  for (auto [groups, step] : steps) EXPECT_EQ(SubmitStep(groups), step) << groups;
  EXPECT_EQ(IntOr(" 7 ", 10), 7);
  EXPECT_EQ(IntOr("x", 10), 10);
  EXPECT_EQ(IntOr("", 10), 10);
}

TEST(HdsbRules, SubmitSummaries) {
  // With all groups accepted the reason is dropped, so "x" must not show up in the text.
  EXPECT_EQ(SubmitSummary(2, 2, "x"), "提交成功");
  EXPECT_EQ(SubmitSummary(2, 0, "[E009]拒绝"), "提交失败，[E009]拒绝");
  EXPECT_EQ(SubmitSummary(2, 1, "[E009]拒绝"), "本次共提交申报2条\r\n成功1条\r\n失败1条，原因：[E009]拒绝");
}

// The day 28 exists in every month, so any month text makes a valid period.
sorrel::Ref<declservice::IRcsbMx> Item(const char* office, const char* month, const char* zsxm, const char* zjtzlsh,
                                       int group) {
  sorrel::Ref<declservice::IRcsbMx> item(new declservice::TRcsbMx());
  item->SetZgswjgDm(office);
  item->SetFkssqq(std::string("2026-") + month + "-01");
  item->SetFkssqz(std::string("2026-") + month + "-28");
  item->SetSbjbjgDm("32010000");
  item->SetDwsbbm("DW001");
  item->SetZsxmDm(zsxm);
  item->SetZjtzlsh(zjtzlsh);
  item->SetGroupIndex(group);
  return item;
}

TEST(HdsbRules, RunsOfEqualSelectionKeysIgnoringCase) {
  const TItemList items = {Item("A1", "01", "10212", "Z1", 1), Item("a1", "01", "10212", "Z1", 1),
                           Item("A1", "01", "10213", "Z1", 1), Item("A1", "02", "10212", "Z2", 2),
                           Item("B1", "02", "10212", "Z2", 3)};
  using TRuns = std::vector<std::pair<int, int>>;
  // Runs are inclusive index pairs. Items 0 and 1 differ only in case, and item 2 only in its
  // "zsxm" code, which splits it off here but not for kind 1 or mode "01".
  EXPECT_EQ(SelectionRuns(items, 0, "00"), (TRuns{{0, 1}, {2, 2}, {3, 3}, {4, 4}}));
  EXPECT_EQ(SelectionRuns(items, 1, "00"), (TRuns{{0, 2}, {3, 3}, {4, 4}}));
  EXPECT_EQ(SelectionRuns(items, 0, "01"), (TRuns{{0, 2}, {3, 3}, {4, 4}}));
  EXPECT_TRUE(SelectionRuns({}, 0, "00").empty());
}

TEST(HdsbRules, SelectedItemsGroupedInOrderOfFirstAppearance) {
  const TItemList items = {Item("A", "01", "1", "", 7), Item("A", "02", "1", "", 3), Item("A", "01", "2", "", 7),
                           Item("A", "03", "1", "", 9)};
  EXPECT_TRUE(GroupSelected(items).empty());
  items[0]->SetSelected(true);
  items[1]->SetSelected(true);
  items[2]->SetSelected(true);
  // Group index 7 comes before 3 because its first item stands earlier; index 9 has no selected
  // item and so makes no group.
  const TGroups groups = GroupSelected(items);
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0], (TItemList{items[0], items[2]}));
  EXPECT_EQ(groups[1], (TItemList{items[1]}));
}

}  // namespace
}  // namespace dunmere::hdsb
