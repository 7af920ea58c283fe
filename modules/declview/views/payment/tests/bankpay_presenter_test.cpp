// The bank-side vouchers view's presenter over an in-memory payment manager: modes and
// columns, cell texts and looks, the deduction results of the timer, the search, the
// detail and pay-or-print.
#include <gtest/gtest.h>

#include "fake_bankpay.h"
#include "views/payment/BankPaymentPresenter.h"

namespace {

using namespace dunmere::payment;
using namespace bankpay_test;

class FakeView : public IBankPaymentView {
 public:
  // The range the next search filters by; an empty text leaves that end open.
  std::pair<std::string, std::string> dates;
  int rowsChanged = 0, counts = 0, clears = 0;
  void RowsChanged() override { ++rowsChanged; }
  void ShowRecordCount() override { ++counts; }
  std::pair<std::string, std::string> Dates() override { return dates; }
  void ClearDates() override {
    ++clears;
    dates = {};
  }
};

// Lets the page table drive the presenter as the form does: setting a page loads it, which is how
// Search reaches GetPrintData.
class Pages : public declview::TPageTable {
 public:
  std::function<void()> onPage;
  bool SetCurrentPage(int page) override {
    // The base goes first, so the callback finds the table already on the new page. The answer is
    // true whatever the base returned.
    declview::TPageTable::SetCurrentPage(page);
    if (onPage) onPage();
    return true;
  }
};

// The print time has a clock part that the cell must drop, and the default amount has four whole
// digits so that the thousands separator shows.
json Voucher(const std::string& no, int dyzt, int jkzt, double zje = 1234.5) {
  return json{{"dzsphm", no}, {"zsjgDm", "13201000000"}, {"dysj", "2024-03-15 10:00:00"},
              {"zje", zje},   {"dyzt", dyzt},           {"jkzt", jkzt}};
}

class BankPresenter : public ::testing::Test {
 protected:
  // May be called again within a test to change the mode. The surroundings and the page table
  // stay, with their recordings, so tests clear the lists they compare.
  void Make(const std::string& online, const std::string& query) {
    env.differ["sdmsylzf"] = online;
    env.differ["sfktKkjgCx"] = query;
    presenter = std::make_unique<TBankPaymentPresenter>(env, view, pages);
    // This size is the last number in the expected "GetPrintData {} 1 1000"; the 1 before it is
    // the page.
    pages.PageSize = 1000;
    // Captures the fixture and not the presenter, so after another Make the callback reaches the
    // new one.
    pages.onPage = [this] { presenter->LoadPage(); };
    presenter->Create();
  }
  // The rows must be in place first, because Search counts and loads them before it returns.
  void Load(const json& rows) {
    env.mgr->rows = rows;
    presenter->Search();
  }
  FakeBankEnv env;
  FakeView view;
  Pages pages;
  std::unique_ptr<TBankPaymentPresenter> presenter;
};

TEST_F(BankPresenter, ModesColumnsAndCells) {
  struct TCase {
    const char* online;
    const char* query;
    json row;
    int width4;
    const char* col4;
    const char* col6;
    bool action6;
  };
  // Both switches take "y" as well as "Y". The last case would read "缴款成功" in online mode; as
  // "YES" does not count and dyzt 0 is not printed, its cells are empty.
  const TCase cases[] = {
      {"N", "", Voucher("A", 1, 0), 0, "未缴款", "重新打印", true},
      {"", "", Voucher("A", 2, 0), 0, "", "", false},
      {"", "y", Voucher("A", 1, 0), 70, "未缴款", "重新打印", true},
      {"Y", "", Voucher("A", 1, 0), 70, "未缴款", "缴费", true},
      {"y", "", Voucher("A", 1, 4), 70, "缴款失败", "缴费", true},
      {"Y", "", Voucher("A", 1, 1), 70, "处理中", "处理中", false},
      {"Y", "", Voucher("A", 1, 3), 70, "缴款成功", "缴款成功", false},
      {"YES", "", Voucher("A", 0, 3), 0, "", "", false},  // only "Y" switches the mode on
  };
  for (const TCase& c : cases) {
    Make(c.online, c.query);
    Load(json::array({c.row}));
    const std::string what = std::string(c.online) + "/" + c.query + " " + c.row.dump();
    // The column is hidden by its width alone: its text is worked out even at 0, as "未缴款" in the
    // first case shows.
    EXPECT_EQ(presenter->ColumnWidth(kColPayState), c.width4) << what;
    EXPECT_EQ(presenter->CellText(0, kColPayState), c.col4) << what;
    EXPECT_EQ(presenter->CellText(0, kColAction), c.col6) << what;
    EXPECT_EQ(presenter->IsAction(0, kColAction), c.action6) << what;
  }
}

TEST_F(BankPresenter, TextsAlignmentAndBorders) {
  Make("", "");
  Load(json::array({Voucher("3502", 1, 0, 1234.5)}));
  EXPECT_EQ(presenter->CellText(0, 0), "3502");
  EXPECT_EQ(presenter->CellText(0, 1), "2024-03-15");
  EXPECT_EQ(presenter->CellText(0, 2), "1,234.50");
  EXPECT_EQ(presenter->CellText(0, 3), "打印成功");
  EXPECT_EQ(presenter->CellText(0, kColDetail), "查看");
  EXPECT_TRUE(presenter->IsAction(0, kColDetail));
  EXPECT_FALSE(presenter->IsAction(0, 0));
  EXPECT_TRUE(presenter->RightAligned(2));
  EXPECT_TRUE(presenter->RightAligned(kColDetail));
  EXPECT_FALSE(presenter->RightAligned(3));  // column 4 hidden
  EXPECT_TRUE(presenter->RightBorder(3));
  EXPECT_FALSE(presenter->RightBorder(kColDetail));
  // One row is loaded, so row 5 must give an empty text instead of reading past the end.
  EXPECT_EQ(presenter->CellText(5, 0), "");  // outside the rows

  // With the pay state column shown, the right border moves from column 3 to it, and column 3
  // becomes right aligned.
  Make("", "Y");
  EXPECT_TRUE(presenter->RightAligned(3));
  EXPECT_FALSE(presenter->RightBorder(3));
  EXPECT_TRUE(presenter->RightBorder(kColPayState));

  // A day number (as the store answers) reads as its date.
  EXPECT_EQ(ParseVoucherRows(R"([{"dysj":45366.5},{"dysj":""},5])").at(0).dysj, "2024-03-15");
  // Text that is no JSON gives an empty list, not an exception.
  EXPECT_EQ(ParseVoucherRows("not json").size(), 0u);
}

TEST_F(BankPresenter, SearchFilterCountAndFirstPage) {
  Make("", "");
  view.dates = {"2024-03-01", "2024-03-31"};
  // The search counts first and then reads page 1, both with the same filter, so the count belongs
  // to the rows shown.
  Load(json::array({Voucher("A", 1, 0), Voucher("B", 1, 0)}));
  EXPECT_EQ(env.mgr->calls, (std::vector<std::string>{
                                R"(GetPrintCount {"dyrqq":"2024-03-01","dyrqz":"2024-03-31"})",
                                R"(GetPrintData {"dyrqq":"2024-03-01","dyrqz":"2024-03-31"} 1 1000)"}));
  EXPECT_EQ(pages.RecordCount, 2);
  EXPECT_EQ(view.counts, 1);
  EXPECT_EQ(presenter->RowCount(), 2);

  env.mgr->calls.clear();
  // An open end leaves its key out of the filter instead of sending an empty text.
  view.dates = {"", "2024-03-31"};
  presenter->Search();
  EXPECT_EQ(env.mgr->calls.at(0), R"(GetPrintCount {"dyrqz":"2024-03-31"})");

  env.mgr->calls.clear();
  // The start is after the end, so the message comes and the manager is not called.
  view.dates = {"2024-04-01", "2024-03-31"};
  presenter->Search();
  EXPECT_EQ(env.errors, std::vector<std::string>{kDatesReversed});
  EXPECT_TRUE(env.mgr->calls.empty());

  env.errors.clear();
  view.dates = {};
  // The count still works and the page read fails. The rows of the search before must go, or the
  // grid would show vouchers that do not belong to this search.
  env.mgr->failData = true;
  presenter->Search();
  EXPECT_EQ(presenter->RowCount(), 0);
  EXPECT_EQ(env.errors, std::vector<std::string>{"数据库查询失败"});

  presenter->Reset();
  EXPECT_EQ(view.clears, 1);
}

TEST_F(BankPresenter, TimerFetchesTheWaitingResultsOnceThenSearches) {
  Make("", "Y");
  // Three vouchers wait for their deduction result, but replies exist for Y1 and Y3 alone, which
  // makes the query for Y2 fail in the middle of the run.
  env.mgr->waiting = json::array({{{"yzpzxh", "Y1"}}, {{"yzpzxh", "Y2"}}, {{"yzpzxh", "Y3"}}});
  env.mgr->replies = {{"Y1", R"({"wjkje":0})"}, {"Y3", R"({"x":1})"}};
  presenter->TimerSearch();
  // The results are fetched before the search, so that the page read afterwards can already show
  // them. A failed query does not stop those after it.
  EXPECT_EQ(env.mgr->calls, (std::vector<std::string>{"GetWjkYhjkpzLb", "Kkqkcx Y1 33", "Kkqkcx Y2 33",
                                                      "Kkqkcx Y3 33", "GetPrintCount {}", "GetPrintData {} 1 1000"}));
  ASSERT_EQ(env.mgr->kkjg.size(), 2u);  // Y2's query failed: skipped
  EXPECT_EQ(env.mgr->kkjg[0], (std::pair<std::string, std::string>{"Y1", R"({"wjkje":0})"}));
  EXPECT_EQ(env.progress->events, (std::vector<std::string>{"show:数据查询中:100", "close"}));
  // The failure for Y2 stays silent; the user is not stopped by it.
  EXPECT_TRUE(env.errors.empty());

  // Without the mode nothing is asked; the window closes on a failure too.
  Make("", "");
  env.mgr->calls.clear();
  env.progress->events.clear();
  env.mgr->failCount = true;
  presenter->TimerSearch();
  EXPECT_EQ(env.mgr->calls, std::vector<std::string>{"GetPrintCount {}"});
  EXPECT_EQ(env.progress->events.back(), "close");
}

TEST_F(BankPresenter, DetailShowsTheLinesOrTheServiceText) {
  Make("", "");
  env.mgr->linesOf["A"] = json::array({{{"dzsphm", "A"}, {"qfje", "10"}}});
  Load(json::array({Voucher("A", 1, 0)}));
  presenter->CellClick(0, kColDetail);
  ASSERT_EQ(env.details.size(), 1u);
  EXPECT_EQ(json::parse(env.details[0])[0]["qfje"], "10");
  // The manager's own text is shown as it is here, without the prefix that a failed print or
  // payment puts before it.
  env.mgr->failLines = true;
  env.mgr->error = "凭证明细读取失败";
  presenter->CellClick(0, kColDetail);
  EXPECT_EQ(env.errors, std::vector<std::string>{"凭证明细读取失败"});
}

TEST_F(BankPresenter, ReprintWithoutOnlineMode) {
  Make("", "");
  env.mgr->linesOf["A"] = json::array({{{"dzsphm", "A"}, {"yzpzxh", "Y1"}}});
  Load(json::array({Voucher("A", 1, 0), Voucher("B", 2, 0)}));
  env.mgr->calls.clear();
  presenter->CellClick(1, kColAction);  // not printed: empty cell, nothing happens
  EXPECT_TRUE(env.mgr->calls.empty());
  presenter->CellClick(0, kColAction);
  ASSERT_EQ(env.printed.size(), 1u);
  // The flag is true while the report is printed and false again afterwards, so it cannot affect a
  // later print of another kind.
  EXPECT_TRUE(env.yhdjkpzdyWhilePrinting);
  EXPECT_FALSE(env.booleans["yhdjkpzdy"]);
  EXPECT_EQ(env.texts["dzsphm"], "A");
  // Without online mode a reprint neither asks about the payment nor writes a payment state.
  EXPECT_TRUE(env.questions.empty());
  EXPECT_TRUE(env.mgr->jkzt.empty());
  EXPECT_EQ(env.mgr->calls, std::vector<std::string>{"GetDataByDzsphm A"});  // no reload

  // When the lines cannot be read, the error is "打印失败：" followed by the service's text.
  env.mgr->failLines = true;
  presenter->CellClick(0, kColAction);
  EXPECT_EQ(env.errors, std::vector<std::string>{"打印失败：数据库查询失败"});
}

TEST_F(BankPresenter, OnlinePayTable) {
  struct TCase {
    const char* name;
    const char* query;
    bool paid;       // "缴款" pressed in the preview
    bool print;      // the print succeeds
    bool answer;     // "缴款成功"
    // The states written, as pairs of yzpzxh and jkzt. The voucher has the lines Y1 and Y2, but
    // the state is written once, under the first line's number.
    std::vector<std::pair<std::string, int>> jkzt;
    size_t questions;
    size_t errors;
  };
  // A confirmed payment is written as 3. With the result query on, nobody is asked and 1 is
  // written, since the real result is fetched later. A preview closed unpaid or a failed print
  // writes nothing.
  const TCase cases[] = {
      {"paid, answered success", "", true, true, true, {{"Y1", 3}}, 1, 0},
      {"paid, answered failure", "", true, true, false, {}, 1, 0},
      {"paid, result query", "Y", true, true, true, {{"Y1", 1}}, 0, 0},
      {"preview closed unpaid", "", false, true, true, {}, 0, 0},
      {"print failed", "", true, false, true, {}, 0, 1},
  };
  for (const TCase& c : cases) {
    // Drops the recordings and the switches of the case before, so Make has to follow and set the
    // mode again.
    env = FakeBankEnv();
    Make("Y", c.query);
    env.mgr->linesOf["A"] = json::array({{{"dzsphm", "A"}, {"yzpzxh", "Y1"}}, {{"dzsphm", "A"}, {"yzpzxh", "Y2"}}});
    Load(json::array({Voucher("A", 1, 0)}));
    env.payDuringPrint = c.paid;
    env.printResult = c.print;
    env.answer = c.answer;
    // Leaves just the calls of the click, so that a GetPrintData at the end can only come from a
    // reload.
    env.mgr->calls.clear();
    presenter->CellClick(0, kColAction);
    EXPECT_EQ(env.mgr->jkzt, c.jkzt) << c.name;
    EXPECT_EQ(env.questions.size(), c.questions) << c.name;
    EXPECT_EQ(env.errors.size(), c.errors) << c.name;
    if (c.errors) {
      EXPECT_EQ(env.errors[0], env.printError) << c.name;
    }
    if (c.questions) {
      EXPECT_EQ(env.questions[0], kYljkQuestion) << c.name;
    }
    EXPECT_TRUE(env.yhdjkpzdyWhilePrinting) << c.name;
    EXPECT_FALSE(env.booleans["yhdjkpzdy"]) << c.name;
    // The mark is cleared before anything else; one left from an earlier voucher would make this
    // one count as paid.
    EXPECT_EQ(env.flagTrail.front(), "clickYljk=0") << c.name;
    // The page is read again only after the pay button was used.
    const bool reloaded = !env.mgr->calls.empty() && env.mgr->calls.back().rfind("GetPrintData", 0) == 0;
    // The failed print has its payment pressed too, yet it must not reload: both conditions are
    // needed.
    EXPECT_EQ(reloaded, c.paid && c.print) << c.name;
  }
}

TEST_F(BankPresenter, OnlineVoucherInProcessingOrPaidDoesNothing) {
  Make("Y", "");
  // In online mode jkzt 1 is in processing and 3 is paid; neither may be paid a second time, so
  // the clicks must not even read the lines.
  Load(json::array({Voucher("A", 1, 1), Voucher("B", 1, 3)}));
  env.mgr->calls.clear();
  presenter->CellClick(0, kColAction);
  presenter->CellClick(1, kColAction);
  EXPECT_TRUE(env.mgr->calls.empty());
  EXPECT_TRUE(env.printed.empty());
  env.mgr->failLines = true;
  // The same voucher with jkzt 0 can be paid again, and in this mode the failure starts with
  // "缴费失败：" instead of "打印失败：".
  Load(json::array({Voucher("A", 1, 0)}));
  presenter->CellClick(0, kColAction);
  EXPECT_EQ(env.errors, std::vector<std::string>{"缴费失败：数据库查询失败"});
}

}  // namespace
