// The views' shared operations without widgets.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "baseservice/base64.h"
#include "utils/CodeTexts.h"
#include "utils/CommonUtils.h"
#include "utils/DateUtils.h"
#include "utils/GridRules.h"
#include "utils/KeyFilter.h"
#include "utils/NoticeUtils.h"
#include "win/values.h"

namespace dunmere {
namespace {

// Pins down the rules of the views' shared helpers: code texts, key filtering, dates, money,
// column widths, the check column, drop-down widths and notices. Table tests run a list of inputs
// through one function and print the case on a mismatch. The width and check-column tests pass
// in-memory fakes of the interfaces those operations take, so no real grid or settings file is
// involved. The fakes keep their state in public members, which a test fills before the call and
// reads afterwards. A test builds its own objects, but calls within one test often build on the
// state left by the previous call.
TEST(CodeTexts, KnownCodesHaveTheirTextsAndOthersNone) {
  // -1 is a real code here, while for the print status below it is unknown. An unknown code yields
  // an empty text rather than an error.
  EXPECT_EQ(DeclarationStatusText(-1), "待提交");
  EXPECT_EQ(DeclarationStatusText(0), "申报待反馈");
  EXPECT_EQ(DeclarationStatusText(5), "作废失败");
  EXPECT_EQ(DeclarationStatusText(6), "");
  EXPECT_EQ(PaymentStatusText(4), "缴款失败");
  EXPECT_EQ(PaymentStatusText(5), "");
  EXPECT_EQ(PrintStatusText(3), "已作废");
  EXPECT_EQ(PrintStatusText(-1), "");
  EXPECT_EQ(DeclarationBatchStatusText(999), "异常，请重新申报");
  EXPECT_EQ(DeclarationBatchStatusText(6), "全部申报失败");
  EXPECT_EQ(DeclarationBatchStatusText(7), "");
  EXPECT_EQ(SuccessStateText(0), "");
  EXPECT_EQ(SuccessStateText(3), "部分成功");
  EXPECT_EQ(SuccessStateText(4), "");
  EXPECT_EQ(PaymentMethodText(2), "银联支付");
  EXPECT_EQ(PaymentMethodText(0), "");
  EXPECT_EQ(DataSourceText("03"), "社保部门核定代征");
  EXPECT_EQ(DataSourceText("04"), "");
  EXPECT_EQ(DataSourceText(""), "");
  EXPECT_EQ(PlanAttributeText("01"), "政策性补缴");
  // Text codes are compared as written, so "1" is not taken for "01".
  EXPECT_EQ(PlanAttributeText("1"), "");
}

// ---- Key filter ----
struct KeyCase {
  const char* name;
  std::u16string text;
  // Positions count characters from 0. A selection length of 0 means nothing is selected, and the
  // key then goes in at the caret.
  int selStart, selLength, caret;
  char16_t key;
  int maxLength;
  bool minus;
  int decimals;
  // The expected answer: true when the key may reach the edit.
  bool passes;
};

// The length test looks at the text before the key goes in: 12 characters against a maximum of 12
// still take a digit, 13 do not. Selected characters count as already gone, so 13 with 2 selected
// compare as 11, and "12.34" with "34" selected has room for decimals again. Backspace passes even
// on an overlong text, but a maximum of zero refuses it too. A minus needs the flag, the start of
// the text and no other minus left standing.
TEST(NumericKeyFilter, Table) {
  const std::u16string twelve = u"123456789012", thirteen = u"1234567890123";
  const KeyCase cases[] = {
      {"digit after two decimals", u"12.34", 0, 0, 5, u'5', 12, false, 2, false},
      {"digit before the point", u"12.34", 0, 0, 1, u'5', 12, false, 2, true},
      {"minus without minus", u"12", 0, 0, 0, u'-', 12, false, 2, false},
      {"second point", u"12.3", 0, 0, 4, u'.', 12, false, 2, false},
      {"first point", u"12", 0, 0, 2, u'.', 12, false, 2, true},
      {"backspace after decimals", u"12.34", 0, 0, 5, kBackspaceKey, 12, false, 2, true},
      {"backspace over long text", thirteen, 0, 0, 13, kBackspaceKey, 12, false, 2, true},
      {"one more on twelve", twelve, 0, 0, 12, u'1', 12, false, 2, true},
      {"one more on thirteen", thirteen, 0, 0, 13, u'1', 12, false, 2, false},
      {"selection replaced", u"12.34", 3, 2, 5, u'5', 12, false, 2, true},
      {"selection lifts the length", thirteen, 0, 2, 2, u'1', 12, false, 2, true},
      {"letter", u"12", 0, 0, 2, u'a', 12, false, 2, false},
      {"control key", u"12", 0, 0, 2, char16_t(3), 12, false, 2, false},
      {"minus at start", u"12", 0, 0, 0, u'-', 12, true, 2, true},
      {"minus inside", u"12", 0, 0, 1, u'-', 12, true, 2, false},
      {"second minus", u"-12", 0, 0, 0, u'-', 12, true, 2, false},
      {"minus over selected start", u"12", 0, 2, 2, u'-', 12, true, 2, true},
      {"point without decimals", u"12", 0, 0, 2, u'.', 12, false, 0, false},
      {"negative decimals", u"12", 0, 0, 2, u'.', 12, false, -1, false},
      {"maximum zero", u"", 0, 0, 0, u'1', 0, false, 2, false},
      {"maximum zero backspace", u"1", 0, 0, 1, kBackspaceKey, 0, false, 2, false},
      {"negative maximum", u"", 0, 0, 0, u'1', -3, false, 2, false},
  };
  for (const KeyCase& c : cases) {
    const TNumericKeyInput in{c.text, c.selStart, c.selLength, c.caret, c.key};
    // The case name is printed on a mismatch, because the loop makes the line number the same for
    // all cases.
    EXPECT_EQ(NumericKeyAllowed(in, c.maxLength, c.minus, c.decimals), c.passes) << c.name;
  }
}

// ---- Dates ----
TEST(StrToDateTimeByFormat, Table) {
  // There are two levels of fallback. A part that is missing or not a number takes its own
  // default, so "2024-ab" keeps the year and gets month 1. Parts that are numbers but form no
  // valid date or time discard the whole text for 2018-01-01, as month 13 or February 30 do. A
  // two-digit year is taken literally: "24" is the year 24, not 2024.
  struct Case {
    const char* text;
    const char* format;
    int y, m, d, h, n, s;
  } const cases[] = {
      {"2024-03", "yyyy-mm", 2024, 3, 1, 0, 0, 0},
      {"2024-13", "yyyy-mm", 2018, 1, 1, 0, 0, 0},
      {"", "yyyy-mm", 2018, 1, 1, 0, 0, 0},
      {"24-03-05", "yy-mm-dd", 24, 3, 5, 0, 0, 0},
      {"xx-03-05", "yy-mm-dd", 18, 3, 5, 0, 0, 0},
      {"2024-ab", "yyyy-mm", 2024, 1, 1, 0, 0, 0},
      {"2024-02-30", "yyyy-mm-dd", 2018, 1, 1, 0, 0, 0},
      {"2024-06-07 08:09:10", "yyyy-mm-dd hh:nn:ss", 2024, 6, 7, 8, 9, 10},
      {"2024-06-07 25:00:00", "yyyy-mm-dd hh:nn:ss", 2018, 1, 1, 0, 0, 0},
      // The platform encodes 24:00:00 as the next midnight.
      {"2024-06-07 24:00:00", "yyyy-mm-dd hh:nn:ss", 2024, 6, 8, 0, 0, 0},
      {"2024年6月", "yyyy年m月", 2024, 6, 1, 0, 0, 0},  // places count characters
      {"2024年 6月", "yyyy年m月", 2024, 1, 1, 0, 0, 0},  // a short token reads one character
      {"2024", "yyyy-mm", 2024, 1, 1, 0, 0, 0},
      {"03/2024", "mm/yyyy", 2024, 3, 1, 0, 0, 0},
      {"-024-03", "yyyy-mm", 2018, 1, 1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const win::TDateTime want = win::EncodeDateTime(c.y, c.m, c.d, c.h, c.n, c.s, 0);
    // Times are fractions of a day, 08:09:10 being 29350/86400, so the comparison allows the few
    // units of rounding that EXPECT_DOUBLE_EQ tolerates.
    EXPECT_DOUBLE_EQ(TDateUtils::StrToDateTimeByFormat(c.text, c.format), want) << c.text << " / " << c.format;
  }
}

TEST(CommonUtils, FormatMoneyTextAndTheInheritedHelpers) {
  // Grouping commas in the input are accepted and two decimals always come out in these cases. A
  // text that is no amount gives an empty text, which keeps it apart from a real zero, shown as
  // "0.00".
  EXPECT_EQ(TCommonUtils::FormatMoneyText("1,234.5"), "1,234.50");
  EXPECT_EQ(TCommonUtils::FormatMoneyText("-1234567.891"), "-1,234,567.89");
  EXPECT_EQ(TCommonUtils::FormatMoneyText("0"), "0.00");
  EXPECT_EQ(TCommonUtils::FormatMoneyText("abc"), "");
  EXPECT_EQ(TCommonUtils::FormatMoneyText(""), "");
  // The declaration services' operations, reached through this class.
  win::Currency v{};
  EXPECT_TRUE(TCommonUtils::TryStrToMoney("12.345", v));
  // Raw counts ten-thousandths, so 123500 is 12.35: the input 12.345 was rounded to two decimals,
  // with the half going up.
  EXPECT_EQ(v.Raw(), 123500);
  // In binary floating point 0.1 + 0.2 is not exactly 0.3, so a plain == would fail here.
  EXPECT_TRUE(TCommonUtils::FloatEquals(0.1 + 0.2, 0.3));
  EXPECT_EQ(TCommonUtils::FormatMoney(1234.5), "1,234.50");
}

TEST(CommonUtils, DelayWaitsAtLeastTheMilliseconds) {
  const uint32_t start = win::GetTickCount();
  TCommonUtils::Delay(30);
  // The unsigned difference stays right even if the tick counter wraps to 0 during the wait. Only
  // a lower bound is checked, since a busy machine may take longer.
  EXPECT_GE(win::GetTickCount() - start, 30u);
}

// ---- Column widths ----
class FakeStore : public IColumnWidthStore {
 public:
  // The key joins both names with a bar, so a test can seed or inspect an entry directly as
  // "ygcbxx|col_1".
  std::map<std::string, std::string> values;  // section|ident
  int writes = 0;
  std::optional<std::string> Read(std::string_view section, std::string_view ident) override {
    const auto it = values.find(std::string(section) + "|" + std::string(ident));
    // A missing entry is nullopt, which differs from an entry stored as an empty text.
    if (it == values.end()) return std::nullopt;
    return it->second;
  }
  bool Write(std::string_view section, std::string_view ident, std::string_view value) override {
    // Counts calls, not changed entries, so a repeated write of the same value would show as well.
    ++writes;
    values[std::string(section) + "|" + std::string(ident)] = std::string(value);
    return true;
  }
};
class FakeColumns : public IColumnWidths {
 public:
  // Filling this sets both the number of columns and their current widths.
  std::vector<int> widths;
  int ColumnCount() const override { return static_cast<int>(widths.size()); }
  int ColumnWidth(int c) const override { return widths[static_cast<size_t>(c)]; }
  void SetColumnWidth(int c, int w) override { widths[static_cast<size_t>(c)] = w; }
};

TEST(ColumnWidths, StoredTextsAreWidthsOnlyWhenTheyAreWholeNumbers) {
  EXPECT_EQ(StoredColumnWidth("150"), 150);
  EXPECT_EQ(StoredColumnWidth(" 80 "), 80);
  // Zero is a valid stored width. The result is an optional, so 0 stays distinct from "no width".
  EXPECT_EQ(StoredColumnWidth("0"), 0);
  // The last text is made of digits only but exceeds the 32-bit range, so it is refused instead of
  // being cut down.
  for (const char* bad : {"", "abc", "12px", "-5", "1.5", "99999999999"})
    EXPECT_FALSE(StoredColumnWidth(bad)) << bad;
  EXPECT_EQ(ColumnIdent(0), "col_0");
  EXPECT_EQ(ColumnIdent(12), "col_12");
}

TEST(ColumnWidths, LoadTakesStoredValuesElseDefaultsElseTheCurrentWidth) {
  FakeStore store;
  store.values["ygcbxx|col_1"] = "150";
  store.values["ygcbxx|col_2"] = "abc";
  FakeColumns grid;
  grid.widths = {10, 20, 30};
  const std::vector<int> defaults = {70, 80, 90};
  LoadColumnWidths(grid, "ygcbxx", store, &defaults);
  // Column 0 has no entry and takes its default 70, column 1 takes the stored 150, and column 2
  // holds "abc", which counts as not stored and gives 90.
  EXPECT_EQ(grid.widths, (std::vector<int>{70, 150, 90}));

  FakeColumns tree;
  tree.widths = {10, 20, 30};
  // Without defaults, columns lacking a usable entry keep the width they have, here 10 and 30.
  LoadColumnWidths(tree, "ygcbxx", store);
  EXPECT_EQ(tree.widths, (std::vector<int>{10, 150, 30}));

  // Defaults are passed, yet they are not applied either: with them column 0 would have become 70.
  LoadColumnWidths(tree, "", store, &defaults);  // no section: nothing
  EXPECT_EQ(tree.widths, (std::vector<int>{10, 150, 30}));
}

TEST(ColumnWidths, SaveWritesEveryColumnAndNothingWithoutASection) {
  FakeStore store;
  FakeColumns grid;
  grid.widths = {64, 0, 120};
  EXPECT_TRUE(SaveColumnWidths(grid, "jfgzsbjl", store));
  EXPECT_EQ(store.values.at("jfgzsbjl|col_0"), "64");
  // A column of width 0 is written like the others, so a later load gives it 0 again and not its
  // default.
  EXPECT_EQ(store.values.at("jfgzsbjl|col_1"), "0");
  EXPECT_EQ(store.values.at("jfgzsbjl|col_2"), "120");
  EXPECT_EQ(store.writes, 3);
  SaveColumnWidths(grid, "", store);
  // The count is still 3 from the first save, which shows that the store was not called at all.
  EXPECT_EQ(store.writes, 3);
}

// ---- Check column ----
class FakeCheckGrid : public IGridCheckCells {
 public:
  // Row 0 is the header row, so FakeCheckGrid(5) has a header and four data rows, all unchecked.
  explicit FakeCheckGrid(int rows) : checked(static_cast<size_t>(rows), false) {}
  std::vector<bool> checked;
  std::set<int> readOnly;
  // Rows missing here are not merged. The fake ignores the column throughout, so a span applies to
  // whichever column is asked about.
  std::map<int, int> spans;  // base row -> rows spanned
  int updates = 0, depth = 0, maxDepth = 0;
  int RowCount() const override { return static_cast<int>(checked.size()); }
  bool Checked(int, int r) const override { return checked[static_cast<size_t>(r)]; }
  void SetChecked(int, int r, bool s) override { checked[static_cast<size_t>(r)] = s; }
  bool ReadOnly(int, int r) const override { return readOnly.count(r) > 0; }
  // A span of a single row does not make a merged cell.
  bool IsBaseCell(int, int r) const override { return spans.count(r) > 0 && spans.at(r) > 1; }
  bool IsCoveredCell(int, int r) const override {
    for (const auto& [base, n] : spans)
      if (r > base && r < base + n) return true;
    return false;
  }
  // The depth rises on begin and falls on end, so 0 after a call proves that the two were paired.
  void BeginUpdate() override { ++updates, maxDepth = std::max(maxDepth, ++depth); }
  void EndUpdate() override { --depth; }
  std::vector<bool> Rows() const { return checked; }
};

TEST(SyncCheckColumn, HeaderSetsEveryEditableRowWithUpdatesHeld) {
  FakeCheckGrid g(5);
  g.readOnly = {3};
  SyncCheckColumn(g, 0, 0, true);
  // Read-only row 3 stays unchecked, and this does not stop the header from being checked when the
  // header itself was the row clicked.
  EXPECT_EQ(g.Rows(), (std::vector<bool>{true, true, true, false, true}));
  EXPECT_EQ(g.updates, 1);
  EXPECT_EQ(g.depth, 0);
  SyncCheckColumn(g, 0, 0, false);
  EXPECT_EQ(g.Rows(), (std::vector<bool>{false, false, false, false, false}));
}

TEST(SyncCheckColumn, DataRowsDecideTheHeader) {
  FakeCheckGrid g(4);
  SyncCheckColumn(g, 0, 0, true);
  // Row 0 is cleared in the same call, while the other data rows keep their state.
  SyncCheckColumn(g, 0, 2, false);  // unchecking a row unchecks the header
  EXPECT_EQ(g.Rows(), (std::vector<bool>{false, true, false, true}));
  SyncCheckColumn(g, 0, 2, true);  // the last unchecked row checks it
  EXPECT_EQ(g.Rows(), (std::vector<bool>{true, true, true, true}));

  FakeCheckGrid h(4);
  SyncCheckColumn(h, 0, 1, true);  // others still unchecked
  EXPECT_EQ(h.Rows(), (std::vector<bool>{false, true, false, false}));

  FakeCheckGrid r(4);  // an unchecked read-only row keeps the header unchecked
  r.readOnly = {3};
  SyncCheckColumn(r, 0, 0, true);
  SyncCheckColumn(r, 0, 1, true);
  // The header pass had set row 0. The later call for data row 1 works the header out anew from
  // the rows and clears it because of row 3.
  EXPECT_FALSE(r.checked[0]);
  EXPECT_EQ(r.updates, 1);  // only the header pass holds updates
}

TEST(SyncCheckColumn, AMergedBaseCellCarriesItsRows) {
  FakeCheckGrid g(7);
  g.spans = {{2, 3}, {5, 2}};  // rows 2-4 and 5-6
  SyncCheckColumn(g, 0, 2, true);
  // Passing base row 2 sets rows 2 to 4 as well. The header stays off because rows 1, 5 and 6 are
  // still unchecked.
  EXPECT_EQ(g.Rows(), (std::vector<bool>{false, false, true, true, true, false, false}));
  SyncCheckColumn(g, 0, 5, true);
  EXPECT_EQ(g.Rows(), (std::vector<bool>{false, false, true, true, true, true, true}));
  SyncCheckColumn(g, 0, 1, true);  // now every row is checked
  EXPECT_TRUE(g.checked[0]);
  SyncCheckColumn(g, 0, 3, false);  // a covered row alone
  // Row 3 is covered, not a base, so its state is not spread to rows 2 and 4. The header still
  // drops, since one row is now unchecked.
  EXPECT_EQ(g.Rows(), (std::vector<bool>{false, true, true, false, true, true, true}));
}

TEST(SyncCheckColumn, OutsideTheGridNothingChanges) {
  // Three rows make 2 the last valid index, so 3 is the first one past the end.
  FakeCheckGrid g(3);
  SyncCheckColumn(g, 0, 3, true);
  SyncCheckColumn(g, 0, -1, true);
  SyncCheckColumn(g, -1, 1, true);
  EXPECT_EQ(g.Rows(), (std::vector<bool>{false, false, false}));
}

// ---- Drop-down width ----
TEST(DropDownWidthFor, Table) {
  // Twelve items of 8 bytes, with one of 30 that decides the width.
  std::vector<size_t> twelve(12, 8);
  twelve[5] = 30;
  // Traced for the long list: 30 bytes at 12 / 2 = 6 each give 180, plus 5 makes 185. The long
  // list adds 20 for a width of 205, and the extent is 5 more, 210. Starting at 800 of 1000 leaves
  // 200, and the width becomes 175. At 900 only 75 would remain, so the box's own 100 holds. With
  // a height of 13 the half is 6.5, rounded to the even 6, so 10 bytes give 60 + 5 = 65.
  struct Case {
    const char* name;
    TDropDownInput in;
    int width, extent;
  } const cases[] = {
      {"short items fit the box", {12, {4, 10, 6}, 8, 100, 10, 1000}, 100, 0},
      {"long list widened", {12, twelve, 8, 100, 10, 1000}, 205, 210},
      {"near the right edge", {12, twelve, 8, 100, 800, 1000}, 175, 210},
      {"at the right edge", {-12, twelve, 8, 100, 900, 1000}, 100, 210},
      {"few long items", {12, {30, 4}, 8, 100, 10, 1000}, 185, 0},
      {"capped at 400", {12, std::vector<size_t>(9, 80), 8, 100, 0, 2000}, 400, 510},
      {"no items", {12, {}, 8, 100, 0, 1000}, 100, 0},
      // The quirk of the rule: w is compared after its +5, so 2 bytes after 1 do not count.
      {"compared with the padded width", {10, {1, 2}, 8, 0, 0, 1000}, 10, 0},
      {"halves to even", {13, {10}, 8, 0, 0, 1000}, 65, 0},
  };
  for (const Case& c : cases) {
    const TDropDownWidth r = DropDownWidthFor(c.in);
    EXPECT_EQ(r.width, c.width) << c.name;
    EXPECT_EQ(r.extent, c.extent) << c.name;
  }
}

// ---- Notices ----
TEST(Notices, CopyKeepsEveryField) {
  // A field added to the entity needs a value and a comparison here too, or its loss in the copy
  // goes unnoticed.
  baseservice::TTzggEntity n;
  n.bt = "标题";
  n.djs = 3;
  n.lx = "1";
  n.nr = "bnI=";
  n.yxqq = "2024-01-01";
  n.fbgxsj = "2024-01-02 03:04:05";
  n.yxqz = "2024-12-31";
  n.xxId = "X'1";
  n.id = 7;
  n.sftc = 1;
  n.sfyd = 1;
  const baseservice::TTzggEntity c = CopyTzggEntity(n);
  EXPECT_EQ(c.bt, n.bt);
  EXPECT_EQ(c.djs, n.djs);
  EXPECT_EQ(c.lx, n.lx);
  EXPECT_EQ(c.nr, n.nr);
  EXPECT_EQ(c.yxqq, n.yxqq);
  EXPECT_EQ(c.fbgxsj, n.fbgxsj);
  EXPECT_EQ(c.yxqz, n.yxqz);
  EXPECT_EQ(c.xxId, n.xxId);
  EXPECT_EQ(c.id, n.id);
  EXPECT_EQ(c.sftc, n.sftc);
  EXPECT_EQ(c.sfyd, n.sfyd);
}

TEST(Notices, PageTextIsTheDecodedContentWithoutFullWidthQuestionMarks) {
  const std::string page = "<p>公告？内容？</p>?";
  // Only the full-width question marks go. The ASCII one at the end stays.
  EXPECT_EQ(NoticePageText(baseservice::EncodeBase64Text(page)), "<p>公告内容</p>?");
  EXPECT_EQ(NoticePageText(""), "");
  // Three characters without padding do not form a Base64 group, and the answer is an empty page
  // instead of an error.
  EXPECT_EQ(NoticePageText("abc"), "");  // not Base64
}

}  // namespace
}  // namespace dunmere
