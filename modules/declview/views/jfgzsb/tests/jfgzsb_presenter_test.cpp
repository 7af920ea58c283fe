// The contribution-wage view's presenter over an in-memory declaration service: start mode,
// columns and cell texts, menus, paging and the query, check states, the mode switch,
// loading and its failures, and the in-cell edits with their refusals.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "fake_jfgzsb.h"
#include "views/jfgzsb/JfgzsbEnv.h"
#include "views/jfgzsb/JfgzsbPresenter.h"
#include "win/values.h"

namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;
using namespace dunmere::jfgzsb;
using jfgzsb_test::FakeEnv;

// Changing the page here also loads it, which closes the loop between the pager and the presenter:
// a presenter call that sets a page comes back as LoadPage. Without this link the page number
// would move while the rows stayed the same.
struct TestPages : declview::TPageTable {
  // Null until the fixture or test connects it; until then a page change loads nothing.
  TJfgzsbPresenter* presenter = nullptr;
  bool SetCurrentPage(int page) override {
    // The base has to take the new page first, since LoadPage reads the current page from this
    // table.
    declview::TPageTable::SetCurrentPage(page);
    if (presenter) presenter->LoadPage();
    return true;
  }
};

// Counts the presenter's notifications instead of drawing anything, and keeps the query conditions
// as a plain value that tests set before a search and read after a reset.
struct TestView : IJfgzsbView {
  TConditions conditions;
  int modeChanges = 0, rowChanges = 0, stateChanges = 0, countShown = 0;
  void ModeChanged() override { ++modeChanges; }
  void RowsChanged() override { ++rowChanges; }
  void StatesChanged() override { ++stateChanges; }
  void ShowRecordCount() override { ++countShown; }
  TConditions Conditions() override { return conditions; }
  void SetConditions(const TConditions& c) override { conditions = c; }
};

class JfgzsbPresenterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Ten rows a page make 26 rows fill three pages of 10, 10 and 6.
    pages.PageSize = 10;
    pages.presenter = &presenter;
  }
  // Create comes first because it settles the start mode from the pending rows, and the load then
  // reads the rows of that mode.
  void Create() {
    presenter.Create();
    presenter.Load();
  }
  // Only events that begin with the prefix count, so "ask:" finds the questions and not a text
  // that merely contains it.
  int Count(std::string_view prefix) const {
    return static_cast<int>(std::count_if(env.events.begin(), env.events.end(),
                                          [&](const std::string& e) { return e.rfind(prefix, 0) == 0; }));
  }
  // Every third name, from number 0 on, starts with 张 and the others with 李. Of 26 rows, numbers
  // 0, 3 and so on up to 24 get 张, which makes 9.
  void AddRows(int n, int sbly = 0) {
    for (int i = 0; i < n; ++i) env.service->Add(env.sbtype, sbly, (i % 3 == 0 ? "张" : "李") + std::to_string(i));
  }

  FakeEnv env;
  TestView view;
  TestPages pages;
  // Declared last because it refers to the three members above: they are constructed before it and
  // destroyed after it.
  TJfgzsbPresenter presenter{env, view, pages};
};

// Mode 1 is chosen only when rows by item are pending for the env's own kind; such rows of the
// other kind leave mode 0. The switch needs both the setting "01" and jgsydw, and the setting is
// accepted with blanks around it.
TEST_F(JfgzsbPresenterTest, StartModeAndSwitchFollowPendingRowsAndSwitches) {
  struct Case {
    const char* name;
    int rowsSbtype;  // -1: none
    int rowsSbly;
    std::string showAxzJfgz;
    bool jgsydw;
    int mode;
    bool switchVisible;
  } cases[] = {
      {"no rows", -1, 0, "01", true, 0, true},
      {"by item of this kind", 0, 1, "00", true, 1, false},
      {"by item of the other kind", 1, 1, "01", true, 0, true},
      {"by person only", 0, 0, "01", false, 0, false},
      {"switch case ignored", -1, 0, " 01 ", true, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeEnv e;
    e.showAxzJfgz = c.showAxzJfgz;
    e.jgsydw = c.jgsydw;
    // The rows have to be there before Create, which looks at them to pick the mode.
    if (c.rowsSbtype >= 0) e.service->Add(c.rowsSbtype, c.rowsSbly, "张三");
    TestView v;
    TestPages p;
    p.PageSize = 10;
    TJfgzsbPresenter pr(e, v, p);
    p.presenter = &pr;
    pr.Create();
    EXPECT_EQ(pr.Sbly(), c.mode);
    EXPECT_EQ(pr.SwitchVisible(), c.switchVisible);
    EXPECT_EQ(pr.SblyCaption(), c.mode == 1 ? "按职工申报缴费工资" : "按险种申报缴费工资");
  }
}

// Two independent rules show in the table: mode 1 adds columns 5 and 6, and kind 1 adds column 9.
// Both together show all ten.
TEST_F(JfgzsbPresenterTest, ColumnsByKindAndMode) {
  struct Case {
    int sbtype, sbly;
    std::vector<int> visible;
  } cases[] = {
      {0, 0, {0, 1, 2, 3, 4, 7, 8}},
      {1, 0, {0, 1, 2, 3, 4, 7, 8, 9}},
      {0, 1, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
      {1, 1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
  };
  for (const Case& c : cases) {
    env.sbtype = c.sbtype;
    presenter.Create();
    presenter.SetMode(c.sbly);
    std::vector<int> shown;
    for (int col = 0; col < kColumnCount; ++col)
      if (presenter.ColumnVisible(col)) shown.push_back(col);
    EXPECT_EQ(shown, c.visible) << c.sbtype << "/" << c.sbly;
  }
}

TEST_F(JfgzsbPresenterTest, CellTexts) {
  // Kind 1 brings the month column, and the row by item makes Create start in mode 1, so every
  // column has something to show except the check column 0.
  env.sbtype = 1;
  auto& a = env.service->Add(1, 1, "张三", "330102199001011234");
  // A previous wage of -1 stands for none and is shown as "--" in column 7, not as a negative
  // amount.
  a.yjfgz = *win::Currency::Parse("-1");
  a.xjfgz = *win::Currency::Parse("1234.5");
  Create();
  ASSERT_EQ(presenter.Sbly(), 1);
  ASSERT_EQ(presenter.RowCount(), 1);
  std::vector<std::string> texts;
  for (int col = 0; col < kColumnCount; ++col) texts.push_back(presenter.CellText(0, col));
  EXPECT_THAT(texts, ElementsAre("", "某区税务局", "张三", "居民身份证", "330102199001011234", "企业职工基本养老保险",
                                 "养老保险单位缴纳", "--", "1,234.50", "请选择生效年月"));
  EXPECT_EQ(presenter.CellText(1, 2), "");  // outside the page
  EXPECT_TRUE(TJfgzsbPresenter::EditableFrame(3, 8, 0));
  EXPECT_TRUE(TJfgzsbPresenter::EditableFrame(3, 9, 0));
  EXPECT_FALSE(TJfgzsbPresenter::EditableFrame(0, 8, 0));
  EXPECT_FALSE(TJfgzsbPresenter::EditableFrame(3, 7, 0));
}

// The lists of names and codes run in parallel, so an index chosen in one is valid in the other;
// index 0 is the prompt in both.
TEST_F(JfgzsbPresenterTest, MenusHintsAndDocumentTypes) {
  Create();
  EXPECT_EQ(presenter.AddMenu().front(), (TMenuItem{"单个录入", "add_single"}));
  EXPECT_EQ(presenter.AddMenu().size(), 5u);
  EXPECT_EQ(presenter.Hint1(false), kHint1Annual);
  EXPECT_THAT(presenter.ExportCbzgMenu(), IsEmpty());
  EXPECT_FALSE(presenter.ExportCbzgIsMenu());
  EXPECT_THAT(presenter.ZjlxNames(), ElementsAre("请选择", "居民身份证", "外国护照"));
  EXPECT_THAT(presenter.ZjlxCodes(), ElementsAre("请选择", "201", "208"));
  EXPECT_THAT(presenter.ExportMenu(), ElementsAre(TMenuItem{"选中数据", "select_item"}, TMenuItem{"全部数据", "all_item"}));

  presenter.SetMode(1);
  EXPECT_TRUE(presenter.ExportCbzgIsMenu());
  EXPECT_THAT(presenter.ExportCbzgMenu(),
              ElementsAre(TMenuItem{"所有参保职工", ""}, TMenuItem{"【养老保险单位缴纳】参保职工", "102100100"},
                          TMenuItem{"【失业保险单位缴纳】参保职工", "103100100"}));

  // The presenter is not created again after this change, so the menu and the hint must read the
  // area at each call. Area "32" loses the single entry, leaving 4 of the 5 items.
  env.area = "32";
  EXPECT_THAT(presenter.AddMenu(), Not(Contains(TMenuItem{"单个录入", "add_single"})));
  EXPECT_EQ(presenter.AddMenu().size(), 4u);
  EXPECT_EQ(presenter.Hint1(true), kHint1Area32);
  EXPECT_EQ(presenter.Hint1(false), kHint1Annual);
  env.sbtype = 1;
  env.area = "33";
  presenter.Create();
  EXPECT_EQ(presenter.Hint1(true), kHint1Default);
}

TEST_F(JfgzsbPresenterTest, PagingCountsAndTheQueryStartsAgainOnPageOne) {
  AddRows(26);
  Create();
  EXPECT_EQ(pages.RecordCount, 26);
  EXPECT_EQ(pages.PageCount, 3);
  EXPECT_EQ(pages.PageInfo(), "1/3");
  EXPECT_EQ(declview::RecordCountText(pages.RecordCount), "共26条记录");
  EXPECT_EQ(presenter.RowCount(), 10);
  // The newest row comes first: number 25 was added last, and since 25 is not divisible by 3 its
  // name starts with 李.
  EXPECT_EQ(presenter.CellText(0, 2), "李25");

  pages.NextPage();
  // Setting the page to itself loads it again and must leave the pager on page 2.
  pages.SetCurrentPage(pages.CurrentPage);
  EXPECT_EQ(pages.CurrentPage, 2);
  ASSERT_EQ(presenter.RowCount(), 10);
  // Page 2 skips numbers 25 to 16 and so begins at 15; its tenth row is number 6. Both are
  // divisible by 3, hence 张.
  EXPECT_EQ(presenter.CellText(0, 2), "张15");  // the 11th row, newest first
  EXPECT_EQ(presenter.CellText(9, 2), "张6");   // the 20th

  // On page 3, a name query counts its matches and shows their first page.
  pages.SetCurrentPage(3);
  EXPECT_EQ(presenter.RowCount(), 6);
  // The blanks are trimmed before the query, as the recorded call shows.
  view.conditions.xm = " 张 ";
  // The search starts from page 3, which the 9 matches no longer have, so it has to go back to
  // page one.
  presenter.Search();
  EXPECT_EQ(pages.RecordCount, 9);
  EXPECT_EQ(pages.CurrentPage, 1);
  EXPECT_EQ(pages.PageCount, 1);
  ASSERT_EQ(presenter.RowCount(), 9);
  for (int i = 0; i < presenter.RowCount(); ++i) EXPECT_EQ(presenter.CellText(i, 2).rfind("张", 0), 0u);
  EXPECT_EQ(env.service->calls.back(), "getData:1|张||");
  // The placeholder is never sent as a condition; the document type is its code.
  view.conditions.zjlxIndex = 1;
  presenter.Search();
  for (const std::string& call : env.service->calls) EXPECT_EQ(call.find("支持模糊查询"), std::string::npos) << call;
  EXPECT_EQ(env.service->calls.back(), "getData:1|张|201|");

  // Reset empties the conditions and loads nothing.
  size_t calls = env.service->calls.size();
  presenter.Reset();
  EXPECT_EQ(view.conditions.xm, "");
  EXPECT_EQ(view.conditions.zjlxIndex, 0);
  EXPECT_EQ(view.conditions.zjhm, "支持模糊查询");
  EXPECT_EQ(env.service->calls.size(), calls);
}

// The first flag needs at least one mark and the second a mark on every row, while the last two
// need only a row on the page. An empty page does not count as fully checked.
TEST_F(JfgzsbPresenterTest, ButtonStatesFollowTheCheckMarks) {
  Create();
  EXPECT_EQ(presenter.States(), (TButtonStates{false, false, false, false}));  // empty page
  AddRows(3);
  presenter.FullReload();
  EXPECT_EQ(presenter.States(), (TButtonStates{false, false, true, true}));
  presenter.SetChecked(1, true);
  EXPECT_EQ(presenter.States(), (TButtonStates{true, false, true, true}));
  presenter.SetChecked(0, true);
  presenter.SetChecked(2, true);
  EXPECT_EQ(presenter.States(), (TButtonStates{true, true, true, true}));
  presenter.CheckAll(false);
  EXPECT_EQ(presenter.CheckedCount(), 0);
  presenter.CheckAll(true);
  EXPECT_TRUE(presenter.States().chkAllChecked);
  presenter.LoadPage();  // new nodes are unchecked
  EXPECT_EQ(presenter.CheckedCount(), 0);
}

// Switching drops the pending rows of the mode being left, so it asks first, but only when there
// is something to lose.
TEST_F(JfgzsbPresenterTest, ModeSwitchAsksOnlyWithPendingRows) {
  Create();
  ASSERT_EQ(presenter.Sbly(), 0);
  // No rows: no question.
  EXPECT_TRUE(presenter.SwitchMode());
  EXPECT_EQ(Count("ask:"), 0);
  EXPECT_EQ(presenter.Sbly(), 1);
  EXPECT_EQ(presenter.ExportCbzgMenu().size(), 3u);

  // Added for mode 1, the current one, so the reload finds them and the next switch has to ask.
  AddRows(2, 1);
  presenter.FullReload();
  env.answer = false;
  // A refusal leaves the mode and both rows as they were.
  EXPECT_FALSE(presenter.SwitchMode());
  EXPECT_EQ(Count(std::string("ask:") + kSwitchQuestion), 1);
  EXPECT_EQ(presenter.Sbly(), 1);
  EXPECT_EQ(presenter.RowCount(), 2);

  env.answer = true;
  // Earlier switches have already raised the counter, so only the difference tells that this one
  // notified the view once.
  int modeChanges = view.modeChanges;
  EXPECT_TRUE(presenter.SwitchMode());
  EXPECT_EQ(presenter.Sbly(), 0);
  EXPECT_EQ(view.modeChanges, modeChanges + 1);
  EXPECT_EQ(presenter.SblyCaption(), "按险种申报缴费工资");
  // The cleared rows are those of mode 1, the one being left, not of mode 0, the one being
  // entered.
  EXPECT_THAT(env.service->calls, Contains("clearData:0|1"));
  EXPECT_TRUE(env.service->rows.empty());
}

TEST_F(JfgzsbPresenterTest, LoadingShowsAndClosesTheWaitTextOnEveryPath) {
  Create();
  EXPECT_THAT(env.events, ElementsAre("wait:数据加载中...", "close"));
  env.events.clear();
  env.service->throwOnGetData = "读取待申报数据失败";
  // Guard turns the service's exception into an error message. The order matters: the wait text is
  // closed before the error is shown.
  presenter.Guard([&] { presenter.Load(); });
  EXPECT_THAT(env.events, ElementsAre("wait:数据加载中...", "close", "error:读取待申报数据失败"));
}

TEST_F(JfgzsbPresenterTest, WageEditsStoreRoundedAmountsAndARefusalShowsTheStoredOne) {
  auto& row = env.service->Add(0, 0, "张三");
  row.xjfgz = *win::Currency::Parse("1234.5");
  Create();
  // The cell groups the thousands but the editor text does not, since the editor's key rule takes
  // no comma.
  EXPECT_EQ(presenter.CellText(0, 8), "1,234.50");
  EXPECT_EQ(presenter.WageEditText(0), "1234.50");

  EXPECT_TRUE(presenter.CommitWage(0, "1234.5"));
  EXPECT_EQ(env.service->Find(row.id)->xjfgz.ToString(2), "1234.50");
  // Amounts are stored with four decimals, so the third decimal survives here although the cell
  // shows two.
  EXPECT_TRUE(presenter.CommitWage(0, "8000.126"));
  EXPECT_EQ(env.service->Find(row.id)->xjfgz.ToString(4), "8000.1260");
  EXPECT_TRUE(presenter.CommitWage(0, ""));
  EXPECT_EQ(env.service->Find(row.id)->xjfgz.Raw(), 0);
  EXPECT_THAT(env.events, Not(Contains(testing::StartsWith("error:"))));

  // A refused write: its text as an error, and the cell shows what is stored.
  presenter.CommitWage(0, "5000");
  env.service->updateFails = true;
  EXPECT_FALSE(presenter.CommitWage(0, "9999"));
  EXPECT_EQ(Count("error:更新缴费工资失败"), 1);
  EXPECT_EQ(presenter.CellText(0, 8), "5,000.00");
  // Only row 0 exists, so a commit to index 5 returns false.
  EXPECT_FALSE(presenter.CommitWage(5, "1"));  // no row there
}

TEST_F(JfgzsbPresenterTest, MonthEditsWarnBeforeTheCurrentMonthAndStore) {
  env.sbtype = 1;
  // The month to compare with comes from the env, so the result does not depend on the day the
  // test runs.
  env.month = "2026-12";
  auto& row = env.service->Add(1, 0, "张三");
  Create();
  EXPECT_FALSE(presenter.MonthEditDate(0).has_value());  // "请选择生效年月": empty picker

  win::TDateTime nov = 0, dec = 0;
  ASSERT_TRUE(win::TryStrToDate("2026-11-15", nov));
  ASSERT_TRUE(win::TryStrToDate("2026-12-03", dec));
  // An earlier month is not refused: it is stored, and the back-pay notice is shown with it.
  EXPECT_TRUE(presenter.CommitMonth(0, nov));
  EXPECT_EQ(Count(std::string("info:") + kBackPayNotice), 1);
  EXPECT_EQ(env.service->Find(row.id)->sxny, "2026-11");
  EXPECT_EQ(presenter.CellText(0, 9), "2026-11");
  auto date = presenter.MonthEditDate(0);
  // The stored text has no day, so the editor gets the first of the month: the 15th goes in and
  // 2026-11-01 comes back.
  ASSERT_TRUE(date.has_value());
  EXPECT_EQ(win::FormatDateTime("yyyy-mm-dd", *date), "2026-11-01");

  // The current month itself is not earlier, so the count of notices stays at 1.
  EXPECT_TRUE(presenter.CommitMonth(0, dec));
  EXPECT_EQ(Count(std::string("info:") + kBackPayNotice), 1);
  EXPECT_EQ(env.service->Find(row.id)->sxny, "2026-12");
}

// Both parsers take a text as a whole or not at all: "1.2.3" gives 0 and not 1.2, and "1x" gives
// kind 0 and not 1. Blanks around a number are ignored, and empty text gives 0. A wage is rounded
// to four decimals, so 0.00005 becomes 0.0001.
TEST(JfgzsbValues, WageTextsAndSbtypeTexts) {
  struct {
    const char* text;
    const char* stored;
  } wages[] = {{"1234.5", "1234.5000"}, {"", "0.0000"},       {"abc", "0.0000"},
               {" 12 ", "12.0000"},     {"0.00005", "0.0001"}, {"1.2.3", "0.0000"}};
  for (auto& w : wages) EXPECT_EQ(WageFromEditText(w.text).ToString(4), w.stored) << w.text;
  struct {
    const char* text;
    int value;
  } types[] = {{"1", 1}, {"0", 0}, {"", 0}, {"x", 0}, {" 1 ", 1}, {"1x", 0}};
  for (auto& t : types) EXPECT_EQ(SbtypeFromText(t.text), t.value) << t.text;
}

}  // namespace
