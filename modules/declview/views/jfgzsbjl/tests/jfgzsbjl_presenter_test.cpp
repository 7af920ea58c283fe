// The records and results presenters over in-memory record services: conditions, paging
// and the recount of a query, cell texts and hints, the feedback with its messages and the
// automatic count-down, the opening of a record's results, the results' parameters,
// summary, columns and query, and the export.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fake_jfgzsbjl.h"
#include "views/jfgzsbjl/JfgzsbjlPresenter.h"

namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using namespace dunmere::jfgzsbjl;
using jfgzsbjl_test::FakeEnv;
using jfgzsbjl_test::FakePrompts;
using jfgzsbjl_test::TScript;

// Page table that closes the loop between paging and loading: a page change is stored in the base
// first, and the presenter then loads that page. The pointer is null until the test sets it,
// because the presenter takes the table in its constructor and so has to be built after it.
template <class P>
struct TestPages : declview::TPageTable {
  P* presenter = nullptr;
  // The base call has to come first, since LoadPage is meant to run with the new current page.
  // While no presenter is linked, the page is just stored.
  bool SetCurrentPage(int page) override {
    declview::TPageTable::SetCurrentPage(page);
    if (presenter) presenter->LoadPage();
    return true;
  }
};

// View without widgets. The tests edit the conditions directly, as a user would in the edits, and
// the presenter reads them back through Conditions(); the counters show how often it announced
// rows or a new count.
struct RecordsView : IJfgzsbjlView {
  TRecordConditions conditions;
  int rowChanges = 0, countShown = 0;
  void RowsChanged() override { ++rowChanges; }
  void ShowRecordCount() override { ++countShown; }
  TRecordConditions Conditions() override { return conditions; }
  void SetConditions(const TRecordConditions& c) override { conditions = c; }
};

// ParseInt accepts surrounding blanks and a plus sign but gives nullopt on an empty text, trailing
// characters, a fraction or a value beyond int such as 99999999999. StateCondition gives -1,
// meaning no state limit, for index 0 whatever the value is, and also for a value that is no
// number. MonthBounds has to know leap years: February ends on the 28th in 2026 and on the 29th in
// 2028.
TEST(JfgzsbjlHelpers, NumbersStatesAndMonths) {
  EXPECT_EQ(ParseInt(" 42 "), 42);
  EXPECT_EQ(ParseInt("+7"), 7);
  for (const char* bad : {"", "x", "4x", "1.5", "99999999999"}) EXPECT_EQ(ParseInt(bad), std::nullopt) << bad;
  EXPECT_EQ(StateCondition(0, "4"), -1);
  EXPECT_EQ(StateCondition(2, "4"), 4);
  EXPECT_EQ(StateCondition(2, "abc"), -1);
  EXPECT_EQ(MonthBounds("2026-02"), std::make_pair(std::string("2026-02-01"), std::string("2026-02-28")));
  EXPECT_EQ(MonthBounds("2028-02"), std::make_pair(std::string("2028-02-01"), std::string("2028-02-29")));
  EXPECT_EQ(MonthBounds("2026-12"), std::make_pair(std::string("2026-12-01"), std::string("2026-12-31")));
  EXPECT_EQ(MonthBounds("x"), std::make_pair(std::string(), std::string()));
}

// Fixture with one presenter over fakes. The presenter is declared last because it is constructed
// from env, view and pages, and it is therefore also destroyed before them.
class RecordsPresenter : public ::testing::Test {
 protected:
  // The link from the table to the presenter is needed before the first load, otherwise a page
  // change would store the number and load nothing.
  void SetUp() override {
    pages.PageSize = 10;
    pages.presenter = &presenter;
  }
  // The order matters: Create reads the parameters and sets the start conditions, and Load then
  // queries with them.
  void Open() {
    presenter.Create();
    presenter.Load();
  }
  // n records of office A in state zt submitted in the current month.
  void AddRecords(int n, int zt = 1, std::string swjg = "A") {
    // Days run from 01 to 09 and start over at the tenth record, which keeps the two-digit form.
    // The type alternates between 0 and 1 with i.
    for (int i = 0; i < n; ++i) env.records->Add(swjg, i % 2, 0, "2026-12-0" + std::to_string(1 + i % 9) + " 10:00:00", 25, zt);
  }

  FakeEnv env;
  RecordsView view;
  TestPages<TJfgzsbjlPresenter> pages;
  TJfgzsbjlPresenter presenter{env, view, pages};
};

// The conditions expected here are the whole of December 2026, the month the fake environment
// takes as current.
TEST_F(RecordsPresenter, StartsOnTheCurrentMonthWithNoStateAndReadsTheAutomaticFlag) {
  presenter.Create();
  EXPECT_EQ(view.conditions, (TRecordConditions{0, "", "2026-12-01", "2026-12-31"}));
  EXPECT_FALSE(presenter.AutoResponse());
  // The same presenter is created again for each value, so the flag must be read anew: after "1"
  // has turned it on, "0" has to turn it off. Exactly "1" counts, and "true" does not.
  for (auto [value, on] : {std::pair{"1", true}, {"0", false}, {"", false}, {"true", false}}) {
    env.params["autoresponse"] = value;
    presenter.Create();
    EXPECT_EQ(presenter.AutoResponse(), on) << value;
  }
}

// 26 records plus the two added below make 28, which is three pages of 10, 10 and 8. The running
// number goes on across pages: row 0 of page 2 is 10 + 0 + 1 = 11, and row 7 of page 3 is 20 + 7 +
// 1 = 28.
TEST_F(RecordsPresenter, PagesCarryTheRunningNumberAndTheCellTexts) {
  AddRecords(26);
  auto& r = env.records->Add("B", 1, 1, "2026-12-20 09:30:00", 1, 6);
  r.fkjg = "人员信息有误";
  // An office, a type and a state that are all unknown. The office and type cells stay empty,
  // while the state cell falls back to the text that asks for a new submission.
  env.records->Add("X", 2, 0, "2026-12-21 09:30:00", 3, 999);
  Open();
  EXPECT_EQ(pages.RecordCount, 28);
  EXPECT_EQ(pages.PageCount, 3);
  EXPECT_EQ(view.countShown, 1);
  ASSERT_EQ(presenter.RowCount(), 10);
  // Newest first: the record of X, then B's.
  EXPECT_EQ(presenter.CellText(0, 2), "");
  EXPECT_EQ(presenter.CellText(0, 3), "");
  EXPECT_EQ(presenter.CellText(0, 5), "异常，请重新申报");
  EXPECT_EQ(presenter.CellText(1, 0), "2");
  EXPECT_EQ(presenter.CellText(1, 1), "2026-12-20 09:30:00");
  EXPECT_EQ(presenter.CellText(1, 2), "日常缴费工资申报");
  EXPECT_EQ(presenter.CellText(1, 3), "乙区税务局");
  EXPECT_EQ(presenter.CellText(1, 4), "1");
  EXPECT_EQ(presenter.CellText(1, 5), "全部申报失败");
  EXPECT_EQ(presenter.CellHint(1, 5), "人员信息有误");
  // This record has no feedback text of its own, so the hint falls back to the state text; the row
  // above shows the stored text instead.
  EXPECT_EQ(presenter.CellHint(2, 5), "待反馈");
  EXPECT_EQ(presenter.CellText(2, 6), kOpenText);
  EXPECT_THAT(presenter.CellText(2, 2), ::testing::AnyOf("年度缴费工资申报", "日常缴费工资申报"));
  pages.SetCurrentPage(2);
  EXPECT_EQ(presenter.CellText(0, 0), "11");
  EXPECT_EQ(presenter.CellText(9, 0), "20");
  pages.SetCurrentPage(3);
  EXPECT_EQ(presenter.RowCount(), 8);
  EXPECT_EQ(presenter.CellText(7, 0), "28");
  // Page 3 ends at row 7. A row past the end gives an empty text instead of reading outside the
  // loaded rows.
  EXPECT_EQ(presenter.CellText(8, 0), "");
}

// The first count is 15 + 3 = 18, as the January record lies outside the month's bounds.
TEST_F(RecordsPresenter, SearchRecountsWithTheConditionsAndResetOnlySetsThem) {
  AddRecords(15, 1, "A");
  AddRecords(3, 4, "B");
  env.records->Add("B", 0, 0, "2027-01-05 08:00:00", 1, 4);  // next month
  Open();
  EXPECT_EQ(pages.RecordCount, 18);
  // Moving to page 2 first proves that a search goes back to page 1; with three matches left, page
  // 2 would no longer exist.
  pages.SetCurrentPage(2);
  view.conditions.ztIndex = 2;
  view.conditions.ztValue = "4";
  presenter.Search();
  EXPECT_EQ(pages.RecordCount, 3);
  EXPECT_EQ(pages.PageCount, 1);
  EXPECT_EQ(pages.CurrentPage, 1);
  ASSERT_EQ(presenter.RowCount(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(presenter.CellText(i, 5), "全部申报成功");
  // The recorded call shows the conditions as the service gets them: state 4 and both ends of the
  // month.
  EXPECT_EQ(env.records->calls.back(), "getData:1|4|2026-12-01|2026-12-31");

  // The next month's record appears once the dates include it.
  view.conditions.to = "2027-01-31";
  presenter.Search();
  // The three matches of December and the one of January.
  EXPECT_EQ(pages.RecordCount, 4);
  // No date limit where an edit holds no valid date.
  view.conditions.from.clear();
  view.conditions.to.clear();
  view.conditions.ztIndex = 0;
  presenter.Search();
  // Empty dates are passed on as empty texts and state index 0 as -1, so the service filters
  // nothing and the count is 15 + 3 + 1 = 19.
  EXPECT_EQ(env.records->calls.back(), "getData:1|-1||");
  EXPECT_EQ(pages.RecordCount, 19);

  // The number of calls is kept to show that Reset writes the conditions into the view without
  // asking the service; the list stays as it is until the next Search.
  const size_t calls = env.records->calls.size();
  presenter.Reset();
  EXPECT_EQ(view.conditions, (TRecordConditions{0, "", "2026-12-01", "2026-12-31"}));
  EXPECT_EQ(env.records->calls.size(), calls);
}

// Table of the outcomes of a feedback. The expected messages are the boxes the user sees, in
// order, and responses is the number of getResponseData calls: one call serves two waiting
// records, and none is made when nothing waits or the user declines.
TEST_F(RecordsPresenter, FeedbackMessagesFollowTheAnswers) {
  struct Case {
    const char* name;
    std::function<void(FakeEnv&)> setup;
    bool answer;
    std::vector<std::string> messages;
    int responses;
  } cases[] = {
      {"nothing waiting", [](FakeEnv& e) { e.records->Add("A", 0, 0, "2026-12-01 10:00:00", 25, 5); }, true,
       {"info:" + std::string(kNothingWaiting)}, 0},
      {"question declined", [](FakeEnv& e) { e.records->Add("A", 0, 0, "2026-12-01 10:00:00"); }, false,
       {"ask:" + std::string(kFeedbackQuestion)}, 0},
      {"every record answered",
       [](FakeEnv& e) {
         e.records->Add("A", 0, 0, "2026-12-01 10:00:00");
         e.records->Add("B", 0, 0, "2026-12-01 10:00:00");
       },
       true, {"ask:" + std::string(kFeedbackQuestion), "info:" + std::string(kFeedbackAllDone)}, 1},
      {"one still processing",
       [](FakeEnv& e) {
         e.records->Add("A", 0, 0, "2026-12-01 10:00:00");
         // Scripts are keyed by record id. A record without one is answered with success, so here
         // A succeeds and B is still processing, which gives the partly text followed by B's code
         // and message.
         e.records->scripts[e.records->Add("B", 0, 0, "2026-12-01 10:00:00").id] = TScript{"10042"};
       },
       true,
       {"ask:" + std::string(kFeedbackQuestion), "info:" + std::string(kFeedbackPartly) + "【10042】正在处理中\r\n"}, 1},
      {"every record refused",
       [](FakeEnv& e) {
         // Both records are refused with the same code and text, yet the message shows that line
         // once.
         e.records->scripts[e.records->Add("A", 0, 0, "2026-12-01 10:00:00").id] = TScript{"E001"};
         e.records->scripts[e.records->Add("B", 0, 0, "2026-12-01 10:00:00").id] = TScript{"E001"};
       },
       true, {"ask:" + std::string(kFeedbackQuestion), "info:" + std::string(kFeedbackFailed) + "【E001】请求被拒绝\r\n"},
       1},
  };
  // Each case builds its own environment, since the checks look at the complete list of events and
  // at the first service call.
  for (const Case& c : cases) {
    FakeEnv e;
    e.answer = c.answer;
    c.setup(e);
    RecordsView v;
    TestPages<TJfgzsbjlPresenter> p;
    p.PageSize = 10;
    TJfgzsbjlPresenter presenter(e, v, p);
    p.presenter = &presenter;
    presenter.Create();
    // Feedback runs without a Load before it, which makes its own query for waiting records the
    // first call the service sees.
    presenter.Feedback();
    std::vector<std::string> messages;
    // The wait box events are left out here and checked below by count: as many closes as
    // openings.
    for (const auto& ev : e.events)
      if (ev.rfind("info:", 0) == 0 || ev.rfind("ask:", 0) == 0) messages.push_back(ev);
    EXPECT_EQ(messages, c.messages) << c.name;
    EXPECT_EQ(e.records->Count("getResponseData"), c.responses) << c.name;
    // The waiting records are asked for without date limits.
    EXPECT_EQ(e.records->calls.front(), "getData:-1|1||") << c.name;
    if (c.responses) EXPECT_THAT(e.events, Contains("wait:" + std::string(kFeedbackWaitText))) << c.name;
    EXPECT_EQ(e.Count("wait:"), e.Count("close")) << c.name;
  }
}

TEST_F(RecordsPresenter, FeedbackStatesAndTheWaitBoxOnAThrow) {
  auto& a = env.records->Add("A", 0, 0, "2026-12-01 10:00:00");
  a.zgzs = 25;
  // The id is copied before B is added, because the later record goes to the front of the fake's
  // list. After both adds records[0] is B's and records[1] is A's, so the reference should not be
  // used any more.
  const int aId = a.id;
  const int bId = env.records->Add("B", 0, 0, "2026-12-01 10:00:00", 1).id;
  env.records->scripts[aId] = TScript{"", 5};
  env.records->scripts[bId] = TScript{"10042"};
  Open();
  // The click differs from a plain Feedback by the page load that follows. A's script stores state
  // 5, while B's processing code leaves it at state 1.
  presenter.FeedbackClick();
  EXPECT_EQ(env.records->records[1].zt, 5);
  EXPECT_EQ(env.records->records[0].zt, 1);
  // The page is loaded again after the click and shows the stored states.
  EXPECT_EQ(env.records->calls.back(), "getData:1|-1|2026-12-01|2026-12-31");
  EXPECT_EQ(presenter.CellText(1, 5), "部分申报成功");
  EXPECT_EQ(presenter.CellText(0, 5), "待反馈");

  // The exception leaves the service call while the wait box is open. The expected order proves
  // that the box is closed during unwinding, before Guard shows the error; a box left open would
  // stay over the view.
  env.records->throwOnResponse = "连接中断";
  env.events.clear();
  Guard(env, [&] { presenter.FeedbackClick(); });
  EXPECT_THAT(env.events, ElementsAre("ask:" + std::string(kFeedbackQuestion), "wait:" + std::string(kFeedbackWaitText),
                                      "close", "error:连接中断"));
}

// When the list itself can't be read, an empty result must not be taken for "nothing waiting": the
// user gets the failure text with the service's error, and no results are requested.
TEST_F(RecordsPresenter, FeedbackWithAFailingListSaysSoInsteadOfNothingWaiting) {
  struct Env : FakeEnv {
    struct Service final : runtime_test::TObject<declservice::IJfgzsbjlService> {
      bool getData(std::string_view, std::vector<declservice::TJfgzsbjlEntity>&, std::string& e, int32_t, int32_t,
                   int32_t, std::string_view, std::string_view) override {
        e = "数据库已损坏";
        return false;
      }
      bool getResponseData(std::string_view, std::vector<declservice::TJfgzsbjlEntity>&, int32_t&,
                           std::string&) override {
        // Reaching this call fails the test, as there are no records to ask for.
        ADD_FAILURE() << "asked without records";
        return false;
      }
    };
    sorrel::Ref<declservice::IJfgzsbjlService> RecordService() override { return sorrel::Ref<Service>(new Service()); }
  } failing;
  RecordsView v;
  TestPages<TJfgzsbjlPresenter> p;
  TJfgzsbjlPresenter pr(failing, v, p);
  p.presenter = &pr;
  pr.Create();
  pr.Load();
  EXPECT_EQ(p.RecordCount, 0);
  pr.Feedback();
  EXPECT_EQ(failing.events.back(), "info:" + std::string(kFeedbackFailed) + "数据库已损坏");
}

// With the flag set, Load counts down and then fetches by itself. The seconds come from the switch
// if it holds a number, otherwise 10 is used: "3" gives 3, while "x" and a missing switch give 10.
TEST_F(RecordsPresenter, AutomaticFeedbackAfterTheCountDown) {
  struct Case {
    const char* name;
    std::optional<std::string> seconds;
    bool ok;
    int expectSeconds;
  } cases[] = {{"switch 3, runs out", "3", true, 3},
               {"switch missing, at once", std::nullopt, true, 10},
               {"switch no number", "x", true, 10},
               {"switch 5, cancelled", "5", false, 5}};
  for (const Case& c : cases) {
    FakeEnv e;
    e.params["autoresponse"] = "1";
    if (c.seconds) e.switches[kCountDownSwitch] = *c.seconds;
    // True stands for a prompt that ran out or was confirmed early, false for a cancelled one; the
    // presenter gets no finer answer.
    e.countDownOk = c.ok;
    e.records->Add("A", 0, 0, "2026-12-01 10:00:00");
    RecordsView v;
    TestPages<TJfgzsbjlPresenter> p;
    p.PageSize = 10;
    TJfgzsbjlPresenter pr(e, v, p);
    p.presenter = &pr;
    pr.Create();
    pr.Load();
    EXPECT_THAT(e.events, Contains("countdown:" + std::to_string(c.expectSeconds) + "|反馈提示|" + kCountDownText))
        << c.name;
    // No question on the automatic path.
    EXPECT_EQ(e.Count("ask:"), 0) << c.name;
    // Cancelling skips the request, but the list is still reloaded, so the record is shown as
    // waiting.
    EXPECT_EQ(e.records->Count("getResponseData"), c.ok ? 1 : 0) << c.name;
    // The full reload ran before the count-down and again after it.
    EXPECT_EQ(v.countShown, 2) << c.name;
    EXPECT_EQ(pr.CellText(0, 5), c.ok ? "全部申报成功" : "待反馈") << c.name;
    // The loading wait text is closed before the count-down shows.
    EXPECT_EQ(e.events[0], "wait:" + std::string(kLoadingText)) << c.name;
    EXPECT_EQ(e.events[1], "close") << c.name;
  }
  // Without the flag: no count-down.
  env.records->Add("A", 0, 0, "2026-12-01 10:00:00");
  Open();
  EXPECT_EQ(env.Count("countdown:"), 0);
  EXPECT_EQ(view.countShown, 1);
}

// There is one row, so -1 and 5 both fall outside and must start nothing. Row 0 passes the
// record's keys on together with this view's function code as PrevFuncCode.
TEST_F(RecordsPresenter, OpeningARecordRunsTheResultsFunctionWithItsKeys) {
  env.records->Add("B", 1, 1, "2026-12-01 10:00:00", 1);
  Open();
  presenter.Open(-1);
  presenter.Open(5);
  EXPECT_EQ(env.Count("run:"), 0);
  presenter.Open(0);
  EXPECT_THAT(env.events, Contains("run:M7300-01-03-03-00|swjgdm=B;zbid=1;sbtype=1;sbly=1;PrevFuncCode=M7300-01-03-02-00;"));
}

// ---- Results ----

struct ResultsView : IJfgzsbjlmxView {
  TResultConditions conditions;
  int rowChanges = 0, countShown = 0, summaries = 0;
  void RowsChanged() override { ++rowChanges; }
  void ShowRecordCount() override { ++countShown; }
  void SummaryChanged() override { ++summaries; }
  TResultConditions Conditions() override { return conditions; }
  void SetConditions(const TResultConditions& c) override { conditions = c; }
};

// Same arrangement as the records fixture. The parameters set here are complete, so a test changes
// just the one it is about; zbid 7 is also the default of AddAnswered.
class ResultsPresenter : public ::testing::Test {
 protected:
  void SetUp() override {
    pages.PageSize = 10;
    pages.presenter = &presenter;
    env.params = {{"zbid", "7"}, {"swjgdm", "A"}, {"sbtype", "0"}, {"sbly", "0"}};
  }
  void Open() {
    presenter.Create();
    presenter.Load();
  }
  // 23 succeeded, 1 partly, 1 failed.
  void AddAnswered(int zbid = 7, int sbly = 0) {
    // Detail states are not in the order of the summary: 1 is succeeded, 2 failed and 3 partly.
    for (int i = 0; i < 23; ++i) env.details->Add(zbid, sbly, "职工" + std::to_string(i), 1);
    env.details->Add(zbid, sbly, "钱部分", 3);
    env.details->Add(zbid, sbly, "孙失败", 2).fkjg = "缴费工资低于下限";
  }

  FakeEnv env;
  ResultsView view;
  TestPages<TJfgzsbjlmxPresenter> pages;
  TJfgzsbjlmxPresenter presenter{env, view, pages};
};

// Both keys are required: zbid has to be a number other than 0 and swjgdm must not be empty. The
// service does hold a row for 7, and the export has a file name ready, so the silence comes from
// the parameters alone.
TEST_F(ResultsPresenter, WithoutItsRecordTheViewStaysEmptyAndCallsNoService) {
  for (auto params : std::vector<std::map<std::string, std::string>>{
           {{"swjgdm", "A"}}, {{"zbid", "x"}, {"swjgdm", "A"}}, {{"zbid", "0"}, {"swjgdm", "A"}}, {{"zbid", "7"}},
           {{"zbid", "7"}, {"swjgdm", ""}}}) {
    FakeEnv e;
    e.params = params;
    e.details->Add(7, 0, "张三", 1);
    ResultsView v;
    TestPages<TJfgzsbjlmxPresenter> p;
    TJfgzsbjlmxPresenter pr(e, v, p);
    p.presenter = &pr;
    pr.Create();
    pr.Load();
    pr.Search();
    FakePrompts prompts;
    prompts.answer = "/tmp/x.xlsx";
    pr.Export(prompts);
    EXPECT_FALSE(pr.Valid());
    EXPECT_THAT(e.details->calls, IsEmpty());
    EXPECT_EQ(pr.RowCount(), 0);
    EXPECT_THAT(e.events, IsEmpty());
  }
}

// sbtype 0 hides column 7 and sbly 0 hides columns 3 and 4, independently of each other. A value
// that is no number counts as 0, so "x" with an empty text hides the same columns as "0" with "0".
TEST_F(ResultsPresenter, ParametersOfficeAndColumns) {
  struct Case {
    const char* sbtype;
    const char* sbly;
    std::vector<int> hidden;
  } cases[] = {{"0", "0", {3, 4, 7}}, {"1", "1", {}}, {"1", "0", {3, 4}}, {"0", "1", {7}}, {"x", "", {3, 4, 7}}};
  for (const Case& c : cases) {
    env.params["sbtype"] = c.sbtype;
    env.params["sbly"] = c.sbly;
    presenter.Create();
    std::vector<int> hidden;
    for (int col = 0; col < kResultColumnCount; ++col)
      if (!presenter.ColumnVisible(col)) hidden.push_back(col);
    EXPECT_EQ(hidden, c.hidden) << c.sbtype << "/" << c.sbly;
  }
  EXPECT_TRUE(presenter.Valid());
  EXPECT_EQ(presenter.Zbid(), 7);
  EXPECT_EQ(presenter.SwjgName(), "甲区税务局");
  // Names and codes are parallel lists: the index chosen by name is used to look up the code.
  // Index 0 is the prompt entry in both and means no limit.
  EXPECT_THAT(presenter.ZjlxNames(), ElementsAre("请选择", "居民身份证", "外国护照"));
  EXPECT_THAT(presenter.ZjlxCodes(), ElementsAre("请选择", "201", "208"));
  EXPECT_EQ(view.conditions, (TResultConditions{0, "", 0, kZjhmPlaceholder}));
}

TEST_F(ResultsPresenter, SummaryCountsTheResults) {
  AddAnswered();
  Open();
  EXPECT_EQ(view.summaries, 1);
  EXPECT_EQ(presenter.Summary().total, 25);
  EXPECT_EQ(presenter.Summary().succeeded, 23);
  EXPECT_EQ(presenter.Summary().partly, 1);
  EXPECT_EQ(presenter.Summary().failed, 1);
  EXPECT_EQ(pages.RecordCount, 25);
  EXPECT_EQ(view.countShown, 1);
  // The summary query comes before the query for the rows.
  EXPECT_EQ(env.details->calls.front(), "count:7|0");
  // One wait box spans the whole load, summary and rows together.
  EXPECT_EQ(env.Count("wait:数据加载中..."), 1);
  EXPECT_EQ(env.Count("close"), 1);
}

// The row added last is shown first, so the succeeded row is row 0 and the failed one row 1.
TEST_F(ResultsPresenter, CellTextsHintsAndTheFailedColour) {
  env.params["sbtype"] = "1";
  env.params["sbly"] = "1";
  auto& failed = env.details->Add(7, 1, "孙失败", 2);
  failed.fkjg = "缴费工资低于下限";
  failed.sxny = "2026-11";
  // An amount of -1 marks a missing value and is shown as "--" instead of as a number.
  failed.yjfgz = *win::Currency::Parse("-1");
  env.details->Add(7, 1, "张成功", 1).zjlx = "208";
  Open();
  ASSERT_EQ(presenter.RowCount(), 2);
  EXPECT_EQ(presenter.CellText(0, 0), "张成功");
  EXPECT_EQ(presenter.CellText(0, 1), "外国护照");
  EXPECT_EQ(presenter.CellText(0, 3), "企业职工基本养老保险");
  EXPECT_EQ(presenter.CellText(0, 4), "养老保险单位缴纳");
  EXPECT_EQ(presenter.CellText(0, 5), "3,000.00");
  EXPECT_EQ(presenter.CellText(0, 6), "4,500.50");
  EXPECT_EQ(presenter.CellText(0, 8), "成功");
  EXPECT_EQ(presenter.CellHint(0, 8), "成功");
  EXPECT_FALSE(presenter.Highlighted(0, 8));
  EXPECT_EQ(presenter.CellText(1, 5), "--");
  EXPECT_EQ(presenter.CellText(1, 7), "2026-11");
  EXPECT_EQ(presenter.CellText(1, 8), "失败");
  EXPECT_EQ(presenter.CellHint(1, 8), "缴费工资低于下限");
  // The colour belongs to the result cell of a failed row; its other cells and a succeeded row
  // keep the normal one.
  EXPECT_TRUE(presenter.Highlighted(1, 8));
  EXPECT_FALSE(presenter.Highlighted(1, 7));
  // By person: no item names.
  env.params["sbly"] = "0";
  env.details->Add(8, 0, "王", 3);
  // The same presenter is opened again with another record, so Create must replace the id and the
  // columns of the first opening.
  env.params["zbid"] = "8";
  Open();
  EXPECT_EQ(presenter.CellText(0, 3), "");
  EXPECT_EQ(presenter.CellText(0, 8), "部分成功");
}

TEST_F(ResultsPresenter, ConditionsNarrowAndRecountAndResetDoesNotLoad) {
  AddAnswered();
  Open();
  view.conditions.ztIndex = 2;  // 失败
  presenter.Search();
  EXPECT_EQ(pages.RecordCount, 1);
  ASSERT_EQ(presenter.RowCount(), 1);
  EXPECT_EQ(presenter.CellText(0, 0), "孙失败");
  // The name is trimmed before it is sent and matches as a part of the name. Type index 1 becomes
  // code 201, and the placeholder in the number edit is sent as an empty text, not as a number to
  // search for.
  view.conditions = {0, " 职工1 ", 1, kZjhmPlaceholder};
  presenter.Search();
  EXPECT_EQ(pages.RecordCount, 11);  // 职工1, 职工10..19
  EXPECT_EQ(env.details->calls.back(), "getData:7|0|1|职工1|201||-1");
  view.conditions.zjhm = " 1234 ";
  presenter.Search();
  EXPECT_EQ(env.details->calls.back(), "getData:7|0|1|职工1|201|1234|-1");
  const size_t calls = env.details->calls.size();
  presenter.Reset();
  EXPECT_EQ(view.conditions, (TResultConditions{0, "", 0, kZjhmPlaceholder}));
  EXPECT_EQ(env.details->calls.size(), calls);
}

TEST_F(ResultsPresenter, ExportCopiesTheTemplateAndWritesTheMatchingRows) {
  AddAnswered();
  env.params["sbtype"] = "1";
  Open();
  FakePrompts prompts;
  // Cancelled: nothing.
  presenter.Export(prompts);
  EXPECT_EQ(prompts.filter, "*.xlsx");
  EXPECT_EQ(prompts.proposed, "缴费工资申报明细.xlsx");
  EXPECT_EQ(env.Count("info:"), 0);
  EXPECT_EQ(env.Count("copy:"), 0);

  // An existing file is refused and left alone.
  env.files.insert("/home/u/old.xlsx");
  prompts.answer = "/home/u/old.xlsx";
  presenter.Export(prompts);
  EXPECT_EQ(env.events.back(), "info:[/home/u/old.xlsx]已经存在，请选择其他文件名。");
  EXPECT_EQ(env.Count("copy:"), 0);

  // The filtered rows into a copy of the template.
  view.conditions.ztIndex = 2;
  prompts.answer = "/home/u/new.xlsx";
  // No Search runs after the state was changed, so the export takes the conditions from the view
  // at this moment and not those of the list on screen: 25 rows are loaded, one is written.
  presenter.Export(prompts);
  EXPECT_THAT(env.events, Contains("copy:/inst/M7/Templates/Export/缴费工资申报明细表.xlsx|/home/u/new.xlsx"));
  EXPECT_EQ(env.details->calls.back(), "export:/home/u/new.xlsx|1|0|1");
  EXPECT_THAT(env.details->exportedNames, ElementsAre("孙失败"));
  EXPECT_EQ(env.events.back(), "info:导出成功。");

  // Failures.
  env.details->exportFails = true;
  // A new name for each failure gets the export past the check for existing files, so the step
  // under test is the one that fails.
  prompts.answer = "/home/u/new2.xlsx";
  presenter.Export(prompts);
  EXPECT_EQ(env.events.back(), "info:导出失败。");
  env.details->exportFails = false;
  // A failed copy ends the export before the service is called, since there would be no file to
  // write into. The message is the same as for a failed write, and the unchanged number of calls
  // tells the two apart.
  env.copyFails = true;
  const size_t calls = env.details->calls.size();
  prompts.answer = "/home/u/new3.xlsx";
  presenter.Export(prompts);
  EXPECT_EQ(env.events.back(), "info:导出失败。");
  EXPECT_EQ(env.details->calls.size(), calls);
}

}  // namespace
