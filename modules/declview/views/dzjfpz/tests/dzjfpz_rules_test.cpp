// The voucher rules without widgets or services: blocks of receipt numbers, vouchers of
// the ticked blocks (at most 18 lines, never mixing treasuries, offices or accounts,
// numbered on from the day's highest), the signed text, sequences and months.
#include <gtest/gtest.h>

#include "views/dzjfpz/DzjfpzPresenter.h"

namespace {

using namespace dunmere::dzjfpz;

// One paid line with a fixed amount of 1.00. treasuryKey chooses the spelling of the treasury's
// key, since lines arrive with "skgkdm" or "skgkDm" and both must be understood.
json Line(const std::string& dzsphm, const std::string& jkzh, const std::string& treasury = "K1",
          const char* treasuryKey = "skgkdm", const std::string& office = "Z1") {
  return {{"dzsphm", dzsphm}, {treasuryKey, treasury}, {"zsjgDm", office}, {"jkzh", jkzh}, {"qfje", "1.00"},
          {"yhyywdMc", "示范银行"}, {"skgkMc", "国库" + treasury}, {"zsswjgMc", "示范市税务局"}};
}

// Ticks just the first line of each block, where a line's start is its own index: starts {0, 0, 2,
// 3, 3} give ticks on 0, 2 and 3. BuildVouchers must then take the rest of a block from its first
// line's tick.
std::vector<bool> TickStarts(const std::vector<json>& lines) {
  const std::vector<size_t> starts = BlockStarts(lines);
  std::vector<bool> ticked(lines.size());
  for (size_t i = 0; i < lines.size(); ++i) ticked[i] = starts[i] == i;
  return ticked;
}

std::vector<size_t> Sizes(const std::vector<json>& vouchers) {
  std::vector<size_t> out;
  for (const json& v : vouchers) out.push_back(v["list"].size());
  return out;
}

std::vector<std::string> Numbers(const std::vector<json>& vouchers) {
  std::vector<std::string> out;
  for (const json& v : vouchers) out.push_back(v["no"].get<std::string>());
  return out;
}

TEST(DzjfpzRules, BlocksFollowTheReceiptNumberWithoutCase) {
  // Only neighbours are compared: "a1" joins "A1", but the "A1" after "B" opens a new block at 3
  // instead of going back to block 0.
  const std::vector<json> lines = {Line("A1", "X"), Line("a1", "X"), Line("B", "X"), Line("A1", "X"), Line("A1", "X")};
  EXPECT_EQ(BlockStarts(lines), (std::vector<size_t>{0, 0, 2, 3, 3}));
}

TEST(DzjfpzRules, VouchersOfTheTickedBlocks) {
  struct Case {
    const char* name;
    std::vector<json> lines;
    long long first;
    std::vector<size_t> sizes;
    std::vector<std::string> numbers;
  };
  std::vector<json> twenty, alternating, twoBlocks, treasuries;
  for (int i = 0; i < 20; ++i) twenty.push_back(Line("P20", "ACC"));
  // Two accounts give four vouchers, because a change from one line to the next ends the voucher
  // and lines are not regrouped by account.
  for (const char* a : {"A", "B", "A", "B"}) alternating.push_back(Line("P4", a));
  for (int i = 0; i < 3; ++i) twoBlocks.push_back(Line("Q1", "ACC"));
  for (int i = 0; i < 3; ++i) twoBlocks.push_back(Line("Q2", "ACC"));
  treasuries = {Line("T", "ACC", "K1"), Line("T", "ACC", "K2")};
  // The 20 lines break at the limit of 18. The two blocks would fit on one voucher with their 6
  // lines, yet stay apart, and first = 13 shows the numbering going on from a given start.
  const Case cases[] = {
      {"20 lines", twenty, 1, {18, 2}, {"2026121500000001", "2026121500000002"}},
      {"alternating accounts", alternating, 1, {1, 1, 1, 1},
       {"2026121500000001", "2026121500000002", "2026121500000003", "2026121500000004"}},
      {"two blocks", twoBlocks, 13, {3, 3}, {"2026121500000013", "2026121500000014"}},
      {"two treasuries in lower-case keys", treasuries, 1, {1, 1}, {"2026121500000001", "2026121500000002"}},
  };
  for (const Case& c : cases) {
    const std::vector<json> vouchers = BuildVouchers(c.lines, TickStarts(c.lines), c.first, "20261215");
    EXPECT_EQ(Sizes(vouchers), c.sizes) << c.name;
    EXPECT_EQ(Numbers(vouchers), c.numbers) << c.name;
    for (const json& v : vouchers) {
      EXPECT_EQ(v["dycs"], 1) << c.name;
      EXPECT_EQ(v["success"], false) << c.name;
      // The lines carry "skgkdm" while the voucher carries "skgkDm", so TreasuryOf has to read the
      // lower-case key for this to match.
      for (const json& line : v["list"]) EXPECT_EQ(TreasuryOf(line), v["skgkDm"].get<std::string>()) << c.name;
    }
  }
}

TEST(DzjfpzRules, AVoucherCopiesItsFirstLineAndSkipsUntickedBlocks) {
  const std::vector<json> lines = {Line("A", "X", "K9", "skgkDm", "Z7"), Line("B", "Y")};
  const std::vector<json> vouchers = BuildVouchers(lines, {true, false}, 5, "20260101");
  ASSERT_EQ(vouchers.size(), 1u);
  const json& v = vouchers[0];
  EXPECT_EQ(v["skgkDm"], "K9");
  EXPECT_EQ(v["zsjgDm"], "Z7");
  EXPECT_EQ(v["jkzh"], "X");
  EXPECT_EQ(v["yhyywdMc"], "示范银行");
  EXPECT_EQ(v["skgkMc"], "国库K9");
  EXPECT_EQ(v["zsswjgMc"], "示范市税务局");
  // The day followed by the sequence padded to eight digits: 5 becomes 00000005.
  EXPECT_EQ(v["no"], "2026010100000005");
  // Another office inside a block starts a voucher too.
  const std::vector<json> offices = {Line("A", "X", "K1", "skgkdm", "Z1"), Line("A", "X", "K1", "skgkdm", "z1"),
                                     Line("A", "X", "K1", "skgkdm", "Z2")};
  EXPECT_EQ(Sizes(BuildVouchers(offices, {true, false, false}, 1, "20260101")), (std::vector<size_t>{2, 1}));
}

TEST(DzjfpzRules, TheSignedTextIsTheSixPartsCutTo255Characters) {
  const json v = {{"skgkDm", "K1"}, {"zsjgDm", "Z1"}, {"jkzh", "ACC"}, {"yhyywdMc", "示范银行"}, {"no", "N1"}};
  EXPECT_EQ(SignText(v, "20261215093000123"), "K1Z1ACC示范银行20261215093000123N1");
  // The bank name alone has 900 characters, so the time and the number after it are cut off.
  const json long_ = {{"skgkDm", ""}, {"zsjgDm", ""}, {"jkzh", ""}, {"yhyywdMc", std::string(300 * 3, 'x')}, {"no", "N"}};
  EXPECT_EQ(SignText(long_, "T").size(), 255u);
  std::string han;
  for (int i = 0; i < 300; ++i) han += "银";
  // Each "银" takes three bytes in UTF-8, so the cut counts characters, not bytes: 255 of them are
  // 765 bytes. The absent keys add nothing to the text.
  const json wide = {{"yhyywdMc", han}, {"no", "N"}};
  EXPECT_EQ(SignText(wide, "T").size(), 255u * 3);
}

TEST(DzjfpzRules, SequencesAndMonths) {
  // Leading zeros do not make the number octal, surrounding blanks are ignored, and text that is
  // empty or not wholly a number gives 0.
  EXPECT_EQ(SequenceOf("00000012"), 12);
  EXPECT_EQ(SequenceOf(""), 0);
  EXPECT_EQ(SequenceOf("12a"), 0);
  EXPECT_EQ(SequenceOf(" 7 "), 7);
  EXPECT_FALSE(MonthOf("2026-13").has_value());
  EXPECT_FALSE(MonthOf("202612").has_value());
  ASSERT_TRUE(MonthOf("2026-06").has_value());
  const win::TDateTime today = win::EncodeDate(2026, 12, 27);
  // Calendar months are subtracted and the day is ignored: on 27 December, June is 12 - 6 = 6
  // months back. A month still to come is negative.
  EXPECT_EQ(MonthsBefore(*MonthOf("2026-06"), today), 6);
  EXPECT_EQ(MonthsBefore(*MonthOf("2026-05"), today), 7);
  EXPECT_EQ(MonthsBefore(*MonthOf("2027-01"), today), -1);
}

}  // namespace
