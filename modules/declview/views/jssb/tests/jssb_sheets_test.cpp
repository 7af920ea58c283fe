// The settlement sheets without widgets: the amounts to pay (exact decimals, halves to
// even at the cent, never negative), the adjustment sheet's rows from the first line's
// item lists, typed texts, totals and the deductible amount.
#include <gtest/gtest.h>

#include "views/jssb/JssbSheets.h"

namespace {

using namespace dunmere::jssb;

// The result of Parse is dereferenced without a check, so pass only texts that are valid amounts.
Currency M(const char* text) { return *Currency::Parse(text); }

// The same text serves as code and name, and the amount starts at 0, so every total in a test
// comes from its own edits.
Json Item(const char* name) { return Json{{"xmdm", name}, {"xmmc", name}, {"tzje", 0}}; }

// All amounts start at 0 and only the rate is given. The increase items go into tzxmlb, the
// decrease items into tjxmlb.
Json Line(const char* zsxm, double fl, Json up, Json down) {
  return Json{{"sbjbjgdm", "32010000"}, {"dwsbbm", "320100000001"}, {"zsxmdm", zsxm}, {"zspmdm", "P"},
              {"zszmdm", "Z"}, {"jsssqq", "2026-01-01"}, {"jsssqz", "2026-12-31"}, {"gzze", 0}, {"kkjxmje", 0},
              {"ybjfjs", 0}, {"ynfe", 0}, {"yjfe", 0}, {"fl", fl}, {"ybjfe", 0}, {"tzjehj", 0}, {"tjjehj", 0},
              {"tzxmlb", std::move(up)}, {"tjxmlb", std::move(down)}};
}

TSheetNames Names() {
  return {[](std::string_view code) { return "agency " + std::string(code); },
          [](const std::vector<std::string>& path) { return "item" + std::to_string(path.size()) + " " + path.back(); }};
}

TEST(JssbAmounts, LineTable) {
  struct TCase {
    const char *gzze, *kkjxmje;
    double fl;
    const char *ynfe, *yjfe, *ybjfjs, *ybjfe;
  };
  // In the first row (100000 - 20000) * 0.16 = 12800, and equal ynfe and yjfe leave it unchanged.
  // In the second 1600 is less than the 2000 in ynfe, which gives 0.00. The 121.25 row tells the
  // rounding rules apart: half up would give 2.43.
  const TCase cases[] = {
      {"100000.00", "20000.00", 0.16, "12000.00", "12000.00", "80000.00", "12800.00"},
      {"10000.00", "0", 0.16, "2000.00", "0", "10000.00", "0.00"},  // less than owed: 0, not negative
      {"53.00", "0", 0.015, "0", "0", "53.00", "0.80"},             // 0.795: half to even
      {"121.25", "0", 0.02, "0", "0", "121.25", "2.42"},            // 2.425: half to even
      {"74.00", "0", 0.0075, "0", "0", "74.00", "0.56"},            // 0.555: half to even
      {"100.00", "0", 0.123456, "0", "0", "100.00", "12.35"},       // six places of the rate
  };
  for (const TCase& c : cases) {
    TJssbSheets s;
    Json line = Line("10212", c.fl, Json::array(), Json::array());
    line["kkjxmje"] = M(c.kkjxmje).ToDouble();
    line["ynfe"] = M(c.ynfe).ToDouble();
    line["yjfe"] = M(c.yjfe).ToDouble();
    s.SetLines(Json::array({line}));
    // Committing the wage total triggers the calculation, so the other amounts must be in the line
    // before this call.
    ASSERT_TRUE(s.CommitGzze(0, c.gzze));
    EXPECT_EQ(s.MainCellText(0, 9, Names()), c.ybjfjs) << c.gzze;
    EXPECT_EQ(s.MainCellText(0, 13, Names()), c.ybjfe) << c.gzze;
    // With a single line, the total must equal that line's amount.
    EXPECT_EQ(AmountText(s.Total()), c.ybjfe) << c.gzze;
  }
}

TEST(JssbAmounts, RatesAndTypedTexts) {
  EXPECT_EQ(RateText(0.16), "0.16");
  EXPECT_EQ(RateText(0.0075), "0.0075");
  EXPECT_EQ(RateText(0.015), "0.015");
  EXPECT_EQ(RateText(0), "0");
  // The rate as a whole number of millionths: 0.015 * 1000000 = 15000.
  EXPECT_EQ(RateMillionths(0.015), 15000);
  EXPECT_EQ(RateMillionths(0.0075), 7500);
  EXPECT_EQ(AmountText(TypedAmount("abc")), "0.00");
  EXPECT_EQ(AmountText(TypedAmount("")), "0.00");
  // The thousands comma is dropped and 1234.567 is rounded to the cent. Text that is no number
  // counts as 0 rather than failing.
  EXPECT_EQ(AmountText(TypedAmount("1,234.567")), "1234.57");
  EXPECT_EQ(AmountText(TypedAmount("100")), "100.00");
  // Amounts as numbers and as texts.
  EXPECT_EQ(AmountText(AmountOf(Json{{"a", 12.5}}, "a")), "12.50");
  EXPECT_EQ(AmountText(AmountOf(Json{{"a", "12.5"}}, "a")), "12.50");
  EXPECT_EQ(AmountText(AmountOf(Json{{"a", nullptr}}, "a")), "0.00");
}

TEST(JssbSheets, AdjustmentRowsFollowTheFirstLinesItems) {
  TJssbSheets s;
  s.SetLines(Json::array({Line("10212", 0.16, Json::array({Item("补缴工资"), Item("少报人员")}), Json::array({Item("多报人员")})),
                          Line("10213", 0.08, Json::array({Item("补缴工资"), Item("少报人员")}), Json::array({Item("多报人员")}))}));
  // Each section has one row more than its items, for the total: 2 + 1 and 1 + 1. With the seven
  // fixed rows and the deductible row that makes 7 + 3 + 2 + 1 = 13.
  EXPECT_EQ(s.IncRows(), 3);
  EXPECT_EQ(s.DecRows(), 2);
  EXPECT_EQ(s.AdjRowCount(), 13);
  EXPECT_EQ(s.AdjColumnCount(), 4);
  const TSheetNames n = Names();
  EXPECT_EQ(s.AdjCellText(0, 0, n), "社保经办机构：");
  EXPECT_EQ(s.AdjCellText(0, 2, n), "agency 32010000");
  // Column 3 is the second line, since the first two columns hold labels.
  EXPECT_EQ(s.AdjCellText(2, 3, n), "item1 10213");
  EXPECT_EQ(s.AdjCellText(4, 2, n), "item3 Z");
  EXPECT_EQ(s.AdjCellText(5, 3, n), "0.08");
  EXPECT_EQ(s.AdjCellText(6, 2, n), "2026-01-01－2026-12-31");
  EXPECT_EQ(s.AdjCellText(7, 0, n), "调增项目");
  EXPECT_EQ(s.AdjCellText(7, 1, n), "补缴工资：");
  EXPECT_EQ(s.AdjCellText(9, 1, n), "合计：");
  EXPECT_EQ(s.AdjCellText(10, 0, n), "调减项目");
  EXPECT_EQ(s.AdjCellText(10, 1, n), "多报人员：");
  EXPECT_EQ(s.AdjCellText(12, 0, n), "可扣减项目金额：");
  // Only the item cells of the line columns take editors; totals are highlighted.
  struct TCell {
    int row, column;
    bool editable, highlighted;
  };
  const TCell cells[] = {{7, 2, true, false},  {8, 3, true, false},  {9, 2, false, true}, {10, 2, true, false},
                         {11, 2, false, true}, {12, 2, false, true}, {7, 1, false, false}, {5, 2, false, false},
                         {13, 2, false, false}};
  // The last cell lies below row 12, the end of the sheet; it must answer false to both questions.
  for (const TCell& c : cells) {
    EXPECT_EQ(s.AdjCellEditable(c.row, c.column), c.editable) << c.row << "," << c.column;
    EXPECT_EQ(s.AdjCellHighlighted(c.row, c.column), c.highlighted) << c.row << "," << c.column;
  }
  // No items: the seven rows and the deductible amount.
  s.SetLines(Json::array({Line("10212", 0.16, Json::array(), Json::array())}));
  // A section without items has no total row either, so 7 + 0 + 0 + 1 = 8 and the deductible row
  // moves up to 7.
  EXPECT_EQ(s.AdjRowCount(), 8);
  EXPECT_EQ(s.AdjRowKind(7), TAdjRow::Deductible);
}

TEST(JssbSheets, EditedItemsGiveTotalsDeductibleAndTheLine) {
  TJssbSheets s;
  s.SetLines(Json::array({Line("10212", 0.16, Json::array({Item("a"), Item("b")}), Json::array({Item("c")})),
                          Line("10213", 0.1, Json::array({Item("a"), Item("b")}), Json::array({Item("c")}))}));
  const TSheetNames n = Names();
  ASSERT_TRUE(s.CommitGzze(0, "10000"));
  // Unreadable text is accepted as 0, so the call still returns true.
  ASSERT_TRUE(s.CommitAdj(7, 2, "abc"));
  EXPECT_EQ(s.AdjCellText(7, 2, n), "0.00");
  EXPECT_EQ(s.AdjCellText(9, 2, n), "0.00");
  ASSERT_TRUE(s.CommitAdj(7, 2, "100"));
  ASSERT_TRUE(s.CommitAdj(8, 2, "200"));
  ASSERT_TRUE(s.CommitAdj(10, 2, "500"));
  EXPECT_EQ(s.AdjCellText(9, 2, n), "300.00");
  EXPECT_EQ(s.AdjCellText(11, 2, n), "500.00");
  // 500 - 300 = 200 is deductible. The wage typed earlier then gives 10000 - 200 = 9800, and 9800
  // * 0.16 = 1568, so an item edit also recalculates the main sheet.
  EXPECT_EQ(s.AdjCellText(12, 2, n), "200.00");
  EXPECT_EQ(s.MainCellText(0, 8, n), "200.00");
  EXPECT_EQ(s.MainCellText(0, 9, n), "9800.00");
  EXPECT_EQ(s.MainCellText(0, 13, n), "1568.00");
  // The items of the decrease section keep their amount in tzje.
  EXPECT_EQ(AmountText(AmountOf(s.Lines()[0]["tjxmlb"][0], "tzje")), "500.00");
  EXPECT_EQ(AmountText(AmountOf(s.Lines()[0], "tzjehj")), "300.00");
  // The other line is untouched; its wage gives the second part of the sum.
  EXPECT_EQ(s.AdjCellText(12, 3, n), "0.00");
  ASSERT_TRUE(s.CommitGzze(1, "1000"));
  // The second line adds 1000 * 0.1 = 100 to the first line's 1568.
  EXPECT_EQ(AmountText(s.Total()), "1668.00");
  // Cells that take no editor change nothing.
  EXPECT_FALSE(s.CommitAdj(9, 2, "1"));
  EXPECT_FALSE(s.CommitAdj(7, 1, "1"));
  EXPECT_FALSE(s.CommitGzze(2, "1"));
  EXPECT_EQ(s.AdjCellText(9, 2, n), "300.00");
}

}  // namespace
