// The records and results forms offscreen over in-memory record services: controls and
// columns, the loading after the first show, the query panel, the opening of a record,
// the feedback through the real count-down prompt, the summary strip, the results' columns
// and colours, the query and the export.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include "common/Graphics.h"
#include "controls/buttons/QMXSpeedButton.h"
#include "controls/combo/QMXComboBox.h"
#include "controls/dateedit/DateEdit.h"
#include "controls/edit/QMXEdit.h"
#include "controls/edit/QMXUnicodeEdit.h"
#include "declview/viewbase.h"
#include "fake_jfgzsbjl.h"
#include "forms/CountDownForm.h"
#include "views/jfgzsb/ViewJfgzsb.h"
#include "views/jfgzsbjl/ViewJfgzsbjl.h"
#include "views/jfgzsbjl/ViewJfgzsbjlmx.h"
#include "win/window.h"

namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using namespace dunmere::jfgzsbjl;
using jfgzsbjl_test::FakeEnv;
using jfgzsbjl_test::FakePrompts;
using jfgzsbjl_test::TScript;
using dunmere::TFrmCountDown;
using dunmere::TUIServiceEx;

// Widgets need a living QApplication, and there may be only one per process, so every SetUp calls
// this and the first call creates it. Qt keeps references to argc and argv, which is why they are
// static too.
QApplication& App() {
  static int argc = 1;
  static char name[] = "jfgzsbjl_form_test";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

// Loading starts only after the show, from the event loop, so the loop is run until CurrentPage
// leaves 0 or 20 seconds have passed. A timeout is reported by EXPECT, so the test goes on and its
// later checks may fail as well.
template <class F>
void WaitLoaded(F& form) {
  QElapsedTimer t;
  t.start();
  while (form.CurrentPage == 0 && t.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  EXPECT_EQ(form.CurrentPage, 1);
}

// toStdString gives UTF-8, so results compare directly with the Chinese literals.
std::string S(const QString& s) { return s.toStdString(); }

// Seed env first, then call Open: the form loads while Open waits. Open moves the surroundings
// into the form, so it works once per SetUp, and env stays usable only as long as the form lives.
class RecordsForm : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    auto e = std::make_unique<FakeEnv>();
    env = e.get();
    pending = std::move(e);
  }
  // The hook of the derived fixture captures this, so it must be cleared before the fixture goes
  // away, or a later prompt would call into a dead object.
  void TearDown() override {
    form.reset();
    TUIServiceEx::SetCreatedHook(nullptr);
  }
  // PageSize is set before show because the load that follows already pages by it.
  TfrmJfgzsbjl& Open(std::string params = "") {
    form = std::make_unique<TfrmJfgzsbjl>(nullptr, params, std::move(pending));
    form->PageSize = 10;
    form->resize(1200, 700);
    form->show();
    WaitLoaded(*form);
    return *form;
  }
  QModelIndex Cell(int row, int column) const { return form->model->index(row, column); }

  // Owns the surroundings between SetUp and Open; afterwards it is null and env points at what the
  // form holds.
  std::unique_ptr<FakeEnv> pending;
  FakeEnv* env = nullptr;
  std::unique_ptr<TfrmJfgzsbjl> form;
};

TEST_F(RecordsForm, ShowsTheRecordsWithTheirColumnsAfterLoading) {
  // The six records of "A" go in first, so the six of "B" are the newer ones and row 0 shows
  // "乙区税务局".
  for (int i = 0; i < 12; ++i) env->records->Add(i < 6 ? "A" : "B", 0, 0, "2026-12-05 10:00:00", i < 6 ? 25 : 1);
  env->records->records[0].fkjg = "已受理";
  auto& f = Open();
  EXPECT_EQ(S(f.windowTitle()), "缴费工资申报记录");
  EXPECT_EQ(f.btnFeedback->Caption(), "获取反馈");
  EXPECT_EQ(f.cbbZt->count(), 6);
  EXPECT_EQ(S(f.cbbZt->itemText(5)), "异常");
  EXPECT_EQ(f.cbbZt->RelateItems()[5], "999");
  // Both dates follow from the double's month "2026-12": its first and its last day.
  EXPECT_EQ(f.dtSbrqq->EditControl()->Text(), "2026-12-01");
  EXPECT_EQ(f.dtSbrqz->EditControl()->Text(), "2026-12-31");
  EXPECT_EQ(f.dtSbrqq->DisplayText(), "请选择日期");
  EXPECT_THAT(env->events, Contains("wait:数据加载中..."));
  EXPECT_EQ(S(f.lblPageRecCount->text()), "共12条记录");
  // 12 records at 10 a page make 2 pages.
  EXPECT_EQ(S(f.lblPageInfo->text()), "1/2");
  ASSERT_EQ(f.model->rowCount(), 10);
  EXPECT_EQ(f.vtMain->header()->height(), 44);
  EXPECT_EQ(f.vtMain->visualRect(Cell(0, 1)).height(), 40);
  EXPECT_EQ(f.vtMain->header()->sectionSize(3), 300);
  EXPECT_EQ(S(f.model->headerData(6, Qt::Horizontal, Qt::DisplayRole).toString()), "操作");
  EXPECT_EQ(S(f.model->data(Cell(0, 3), Qt::DisplayRole).toString()), "乙区税务局");
  EXPECT_EQ(S(f.model->data(Cell(0, 6), Qt::DisplayRole).toString()), "查看");
  EXPECT_EQ(f.model->data(Cell(0, 6), Qt::ForegroundRole).value<QColor>(), corvell::ColorToQColor(16024898));
  // Row 0 has a feedback text and shows it as the hint; row 1 has none and falls back to the name
  // of its state.
  EXPECT_EQ(S(f.model->data(Cell(0, 5), Qt::ToolTipRole).toString()), "已受理");
  EXPECT_EQ(S(f.model->data(Cell(1, 5), Qt::ToolTipRole).toString()), "待反馈");

  // Page 2 goes on counting.
  f.imgPageNextClick();
  // Records 11 and 12 are left, and the number column continues at 11 instead of starting again at
  // 1.
  ASSERT_EQ(f.model->rowCount(), 2);
  EXPECT_EQ(S(f.model->data(Cell(0, 0), Qt::DisplayRole).toString()), "11");
}

TEST_F(RecordsForm, QueryPanelSearchAndReset) {
  // Three records in state 4 and one in state 1, all in December 2026. The one of "B" lies in
  // January 2027, outside the first range, hence 4 records at first.
  for (int i = 0; i < 4; ++i) env->records->Add("A", 0, 0, "2026-12-05 10:00:00", 25, i < 3 ? 4 : 1);
  env->records->Add("B", 0, 0, "2027-01-02 10:00:00", 1, 4);
  auto& f = Open();
  EXPECT_EQ(S(f.lblPageRecCount->text()), "共4条记录");
  EXPECT_EQ(f.pnlTop->height(), 126);
  f.lblExpandClick();
  EXPECT_EQ(f.pnlTop->height(), 56);
  EXPECT_EQ(S(f.lblExpand->text()), "展开查询条件");
  EXPECT_FALSE(f.cbbZt->isVisible());
  f.lblExpandClick();
  EXPECT_EQ(f.pnlTop->height(), 126);
  EXPECT_EQ(S(f.lblExpand->text()), "收起查询条件");

  f.cbbZt->setCurrentIndex(2);  // 全部申报成功
  f.dtSbrqz->SetDate(win::EncodeDate(2027, 1, 31));
  f.btnSearch->Click();
  // Again 4, but a different four: the three December records in state 4 and the January one that
  // the longer range lets in. The logged call below proves that the query changed.
  EXPECT_EQ(S(f.lblPageRecCount->text()), "共4条记录");
  EXPECT_EQ(env->records->calls.back(), "getData:1|4|2026-12-01|2027-01-31");
  // An edit without a valid date sends no limit.
  f.dtSbrqq->EditControl()->SetText("");
  f.btnSearch->Click();
  EXPECT_EQ(env->records->calls.back(), "getData:1|4||2027-01-31");

  // Reset puts the fields back but loads nothing; the list keeps its rows until the next search,
  // so the number of calls must not grow.
  const size_t calls = env->records->calls.size();
  f.btnReset->Click();
  EXPECT_EQ(f.cbbZt->currentIndex(), 0);
  EXPECT_EQ(f.dtSbrqq->EditControl()->Text(), "2026-12-01");
  EXPECT_EQ(f.dtSbrqz->EditControl()->Text(), "2026-12-31");
  EXPECT_EQ(env->records->calls.size(), calls);
}

TEST_F(RecordsForm, OpeningTakesTheFocusedRow) {
  // This one gets id 1 and, being older, row 1; the record of "B" gets id 2 and row 0.
  env->records->Add("A", 0, 0, "2026-12-05 10:00:00");
  env->records->Add("B", 1, 1, "2026-12-06 10:00:00", 1);
  auto& f = Open();
  // Nothing focused: nothing opens.
  f.vtMain->setCurrentIndex(QModelIndex());
  // The handlers take the record from the focused row, not from an argument, so without focus both
  // must do nothing.
  f.vtMainColumnClick(kRecordColOpen);
  f.vtMainDblClick();
  EXPECT_EQ(env->Count("run:"), 0);

  // A click on "查看" of row 1.
  QTest::mouseClick(f.vtMain->viewport(), Qt::LeftButton, {}, f.vtMain->visualRect(Cell(1, 6)).center());
  ASSERT_EQ(env->Count("run:"), 1);
  // Row 1 is the record with id 1, and the pairs come in the order in which the presenter sets
  // them.
  EXPECT_EQ(env->events.back(), "run:M7300-01-03-03-00|swjgdm=A;zbid=1;sbtype=0;sbly=0;PrevFuncCode=M7300-01-03-02-00;");
  // A click elsewhere only focuses; a double click opens the focused row.
  f.vtMain->setCurrentIndex(Cell(0, 2));
  f.vtMainColumnClick(2);
  EXPECT_EQ(env->Count("run:"), 1);
  f.vtMainDblClick();
  EXPECT_EQ(env->events.back(), "run:M7300-01-03-03-00|swjgdm=B;zbid=2;sbtype=1;sbly=1;PrevFuncCode=M7300-01-03-02-00;");
}

TEST_F(RecordsForm, FeedbackButtonAsksThenLoadsThePage) {
  env->records->Add("A", 0, 0, "2026-12-05 10:00:00");
  auto& f = Open();
  // Declining the question must end the run before the service is asked.
  env->answer = false;
  f.btnFeedback->Click();
  EXPECT_EQ(env->records->Count("getResponseData"), 0);
  EXPECT_EQ(env->events.back(), "ask:" + std::string(kFeedbackQuestion));
  env->answer = true;
  // No script is set, so the double answers with state 4; the only record is then final, which
  // gives the message that all is done and a changed text in the list.
  f.btnFeedback->Click();
  EXPECT_EQ(env->events.back(), "info:" + std::string(kFeedbackAllDone));
  EXPECT_EQ(S(f.model->data(Cell(0, 5), Qt::DisplayRole).toString()), "全部申报成功");
  // No record is left in state 1, so there is nothing to fetch.
  f.btnFeedback->Click();
  EXPECT_EQ(env->events.back(), "info:" + std::string(kNothingWaiting));
}

// The real count-down prompt: its timer shortened, its text and title recorded, and an
// action run on it once shown.
class CountDownRecordsForm : public RecordsForm {
 protected:
  // The base SetUp must run first, as it creates the env changed here. ShowCountDown returns 1
  // both when the time runs out and on "立即获取"; only then is the feedback fetched.
  void SetUp() override {
    RecordsForm::SetUp();
    env->countDown = [](std::string_view f, int s, std::string_view t) { return TUIServiceEx::ShowCountDown(f, s, t) == 1; };
    TUIServiceEx::SetCreatedHook([this](TFrmCountDown& prompt) {
      // Ticks of 20 ms let the case that runs out finish quickly.
      prompt.tmrCountDown->setInterval(20);
      // The first text it shows (the later ones count down).
      QObject::connect(prompt.mmoText, &QTextEdit::textChanged, &prompt, [this, &prompt] {
        // Only the first text is kept, because it names the full number of seconds before the
        // count goes down.
        if (texts.empty()) texts.push_back(prompt.mmoText->toPlainText().toStdString());
      });
      title = prompt.lblSysTitle->text().toStdString();
      // The zero timer fires once the prompt's own event loop runs, so the click reaches a prompt
      // that is already up. With the prompt as context, it is dropped if the prompt goes first.
      if (action) QTimer::singleShot(0, &prompt, [this, &prompt] { action(prompt); });
    });
  }
  std::vector<std::string> texts;
  std::string title;
  // Empty means that nobody presses a button and the time runs out.
  std::function<void(TFrmCountDown&)> action;
};

TEST_F(CountDownRecordsForm, AutomaticFeedbackFollowsTheCountDown) {
  struct Case {
    const char* name;
    const char* seconds;  // nullptr: no switch
    std::function<void(TFrmCountDown&)> action;
    // The seconds in the first text: the switch's number if it is one ("3" gives 3), otherwise 10,
    // as for a missing switch or "x".
    int expect;
    bool fetched;
  } cases[] = {
      {"runs out", "3", nullptr, 3, true},
      {"立即获取", nullptr, [](TFrmCountDown& p) { p.btnOk->Click(); }, 10, true},
      {"no number, 立即获取", "x", [](TFrmCountDown& p) { p.btnOk->Click(); }, 10, true},
      {"取消", "5", [](TFrmCountDown& p) { p.btnCancel->Click(); }, 5, false},
  };
  for (const Case& c : cases) {
    // Each case needs new surroundings, since Open has moved the previous ones into the form, and
    // the framework runs SetUp only once per test.
    form.reset();
    SetUp();
    texts.clear();
    action = c.action;
    if (c.seconds) env->switches[kCountDownSwitch] = c.seconds;
    env->params["autoresponse"] = "1";  // what the double reads of the text below
    env->records->Add("A", 0, 0, "2026-12-05 10:00:00");
    auto& f = Open("funcode=M7300-01-03-02-00;autoresponse=1");
    QElapsedTimer t;
    t.start();
    while (env->Count("countdown:") == 0 && t.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // An ASSERT, because texts[0] is read next.
    ASSERT_EQ(texts.size(), 1u) << c.name;
    EXPECT_EQ(texts[0], "系统将在 " + std::to_string(c.expect) + " 秒后自动获取申报结果，您也可以通过【申报记录】菜单界面的【获取反馈】按钮手动获取申报结果。")
        << c.name;
    EXPECT_EQ(title, "反馈提示") << c.name;
    // The automatic way must not put the question that the button puts.
    EXPECT_EQ(env->Count("ask:"), 0) << c.name;
    EXPECT_EQ(env->records->Count("getResponseData"), c.fetched ? 1 : 0) << c.name;
    // The list was loaded again after the prompt.
    EXPECT_EQ(env->records->Count("getData:-1|-1"), 2) << c.name;
    // After "取消" the record stays in state 1, which is why the button can still fetch it below.
    EXPECT_EQ(S(f.model->data(Cell(0, 5), Qt::DisplayRole).toString()), c.fetched ? "全部申报成功" : "待反馈") << c.name;
    if (!c.fetched) {
      // Then the feedback runs only by the button.
      f.btnFeedback->Click();
      EXPECT_EQ(env->events.back(), "info:" + std::string(kFeedbackAllDone)) << c.name;
    }
  }
}

// ---- Results ----

class ResultsForm : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    auto e = std::make_unique<FakeEnv>();
    env = e.get();
    pending = std::move(e);
    auto p = std::make_unique<FakePrompts>();
    prompts = p.get();
    pendingPrompts = std::move(p);
  }
  void TearDown() override { form.reset(); }
  // The parameters reach the form through the double's map, so its own text stays empty. Pass
  // false for waitForLoad when no load is expected, as waiting would run into the time limit and
  // fail.
  TfrmJfgzsbjlmx& Open(std::map<std::string, std::string> params, bool waitForLoad = true) {
    env->params = std::move(params);
    form = std::make_unique<TfrmJfgzsbjlmx>(nullptr, "", std::move(pending), std::move(pendingPrompts));
    form->PageSize = 10;
    form->resize(1200, 700);
    form->show();
    if (waitForLoad) WaitLoaded(*form);
    return *form;
  }
  // Makes 25 rows: 23 succeeded, 1 partly, 1 failed. The failed one is added last and so becomes
  // row 0, the partly succeeded one row 1.
  void AddAnswered(int zbid, int sbly) {
    for (int i = 0; i < 23; ++i) env->details->Add(zbid, sbly, "职工" + std::to_string(i), 1);
    env->details->Add(zbid, sbly, "钱部分", 3);
    env->details->Add(zbid, sbly, "孙失败", 2).fkjg = "缴费工资低于下限";
  }
  QModelIndex Cell(int row, int column) const { return form->model->index(row, column); }

  std::unique_ptr<FakeEnv> pending;
  FakeEnv* env = nullptr;
  std::unique_ptr<FakePrompts> pendingPrompts;
  FakePrompts* prompts = nullptr;
  std::unique_ptr<TfrmJfgzsbjlmx> form;
};

TEST_F(ResultsForm, SummaryStripShowsOnlyTheGroupsWithResults) {
  struct Case {
    const char* name;
    // Runs before Open, because the counts are fetched with the first load.
    std::function<void(FakeEnv&)> seed;
    const char* text;
  } cases[] = {
      {"answered record of A",
       [](FakeEnv& e) {
         for (int i = 0; i < 23; ++i) e.details->Add(7, 0, "职工" + std::to_string(i), 1);
         e.details->Add(7, 0, "钱部分", 3);
         e.details->Add(7, 0, "孙失败", 2);
       },
       "温馨提示：共 25 条数据，申报成功 23 条，部分成功1 条，申报失败 1 条"},
      {"answered record of B", [](FakeEnv& e) { e.details->Add(7, 0, "张一", 1); }, "温馨提示：共 1 条数据，申报成功 1 条"},
      {"record without results",
       [](FakeEnv& e) {
         for (int i = 0; i < 25; ++i) e.details->Add(7, 0, "职工" + std::to_string(i), 0);
       },
       "温馨提示：共 25 条数据"},
  };
  // A group appears only if its count is above 0: 23, 1 and 1 show all three, while 25 rows in
  // state 0 leave just the total.
  for (const Case& c : cases) {
    form.reset();
    SetUp();
    c.seed(*env);
    auto& f = Open({{"zbid", "7"}, {"swjgdm", "A"}});
    EXPECT_EQ(f.SummaryText(), c.text) << c.name;
    EXPECT_TRUE(f.lblTotal->font().bold()) << c.name;
    // Font and colour must hold in each case, also where the failed group is hidden.
    EXPECT_TRUE(f.lblFail->font().bold()) << c.name;
    EXPECT_EQ(f.lblFail->palette().color(QPalette::WindowText), corvell::ColorToQColor(551935)) << c.name;
  }
}

TEST_F(ResultsForm, ColumnsByKindAndModeWithTheirTexts) {
  AddAnswered(7, 0);
  auto& annual = Open({{"zbid", "7"}, {"swjgdm", "A"}, {"sbtype", "0"}, {"sbly", "0"}});
  EXPECT_EQ(S(annual.windowTitle()), "员工缴费工资申报");
  EXPECT_EQ(S(annual.lblswjg->text()), "甲区税务局");
  // Columns 3, 4 and 7 hold the item, the sub-item and the month, which this kind of record does
  // not show.
  for (int c : {3, 4, 7}) EXPECT_TRUE(annual.vtMain->isColumnHidden(c)) << c;
  EXPECT_EQ(annual.vtMain->header()->height(), 44);
  EXPECT_EQ(annual.vtMain->visualRect(Cell(0, 0)).height(), 40);
  EXPECT_EQ(annual.vtMain->header()->sectionResizeMode(0), QHeaderView::Fixed);
  EXPECT_EQ(S(annual.lblPageRecCount->text()), "共25条记录");
  // Newest first: the failed one.
  EXPECT_EQ(S(annual.model->data(Cell(0, 8), Qt::DisplayRole).toString()), "失败");
  EXPECT_EQ(annual.model->data(Cell(0, 8), Qt::ForegroundRole).value<QColor>(), corvell::ColorToQColor(16024898));
  EXPECT_EQ(S(annual.model->data(Cell(0, 8), Qt::ToolTipRole).toString()), "缴费工资低于下限");
  // Row 1 succeeded partly; only a failed result has its own colour, and an invalid value leaves
  // the view's default.
  EXPECT_FALSE(annual.model->data(Cell(1, 8), Qt::ForegroundRole).isValid());
  EXPECT_EQ(annual.model->data(Cell(0, 5), Qt::TextAlignmentRole).toInt() & Qt::AlignRight, Qt::AlignRight);

  // This destroys the first form, so annual must not be used from here on.
  form.reset();
  SetUp();
  auto& r = env->details->Add(9, 1, "李日常", 1);
  r.sxny = "2027-01";
  // The amount -1 is shown as "--" in column 5, not as a number.
  r.yjfgz = *win::Currency::Parse("-1");
  auto& daily = Open({{"zbid", "9"}, {"swjgdm", "B"}, {"sbtype", "1"}, {"sbly", "1"}});
  for (int c = 0; c < kResultColumnCount; ++c) EXPECT_FALSE(daily.vtMain->isColumnHidden(c)) << c;
  EXPECT_EQ(S(daily.model->data(Cell(0, 3), Qt::DisplayRole).toString()), "企业职工基本养老保险");
  EXPECT_EQ(S(daily.model->data(Cell(0, 4), Qt::DisplayRole).toString()), "养老保险单位缴纳");
  EXPECT_EQ(S(daily.model->data(Cell(0, 5), Qt::DisplayRole).toString()), "--");
  EXPECT_EQ(S(daily.model->data(Cell(0, 7), Qt::DisplayRole).toString()), "2027-01");
}

TEST_F(ResultsForm, QueryRecountsAndResetKeepsTheList) {
  AddAnswered(7, 0);
  auto& f = Open({{"zbid", "7"}, {"swjgdm", "A"}});
  EXPECT_EQ(f.cbbZt->count(), 4);
  EXPECT_EQ(S(f.cbbZjlx->itemText(0)), "请选择");
  // The hint is the edit's actual text, so Text() returns it until something is entered.
  EXPECT_EQ(f.edtZjhm->Text(), kZjhmPlaceholder);
  EXPECT_EQ(f.pnlTop->height(), 111);
  f.lblExpandClick();
  EXPECT_EQ(f.pnlTop->height(), 56);
  f.lblExpandClick();

  f.cbbZt->setCurrentIndex(2);  // 失败
  f.btnSearch->Click();
  // The total follows the query: one of the 25 rows is in state 2.
  EXPECT_EQ(S(f.lblPageRecCount->text()), "共1条记录");
  ASSERT_EQ(f.model->rowCount(), 1);
  // Back to all states first; with "失败" still chosen, the name "职工2" would match no row, as those
  // rows all succeeded.
  f.cbbZt->setCurrentIndex(0);
  f.edtXm->SetText("职工2");
  f.btnSearch->Click();
  EXPECT_EQ(S(f.lblPageRecCount->text()), "共4条记录");  // 职工2, 职工20, 职工21, 职工22
  const size_t calls = env->details->calls.size();
  f.btnReset->Click();
  EXPECT_EQ(f.edtXm->Text(), "");
  EXPECT_EQ(f.edtZjhm->Text(), kZjhmPlaceholder);
  // As in the records form, reset only clears the fields, so no call is added.
  EXPECT_EQ(env->details->calls.size(), calls);
}

TEST_F(ResultsForm, ExportThroughThePrompts) {
  AddAnswered(7, 0);
  auto& f = Open({{"zbid", "7"}, {"swjgdm", "A"}, {"sbtype", "1"}});
  env->files.insert("/home/u/a.xlsx");
  prompts->answer = "/home/u/a.xlsx";
  f.btnExport->Click();
  EXPECT_EQ(prompts->proposed, "缴费工资申报明细.xlsx");
  // A name that is already taken is turned down with a message, and the user has to choose again.
  EXPECT_EQ(env->events.back(), "info:[/home/u/a.xlsx]已经存在，请选择其他文件名。");
  prompts->answer = "/home/u/b.xlsx";
  f.btnExport->Click();
  EXPECT_EQ(env->events.back(), "info:导出成功。");
  // All 25 rows go out although a page holds 10, and sbly arrives as 0 because the parameter was
  // not given.
  EXPECT_EQ(env->details->calls.back(), "export:/home/u/b.xlsx|1|0|25");
}

TEST_F(ResultsForm, WithoutItsRecordNothingIsLoaded) {
  env->details->Add(7, 0, "张一", 1);
  // There is no "zbid", so Open must not wait for a first page.
  auto& f = Open({{"swjgdm", "A"}}, false);
  // The load runs as the posted message would run it.
  win::SendMessage(f.Handle(), declview::WM_VIEW_LOAD_DATA, 0, 0);
  // Neither rows nor counts may be asked for, so the log stays empty and the strip shows a total
  // of 0.
  EXPECT_THAT(env->details->calls, IsEmpty());
  EXPECT_EQ(f.model->rowCount(), 0);
  EXPECT_EQ(f.SummaryText(), "温馨提示：共 0 条数据");
}

}  // namespace
