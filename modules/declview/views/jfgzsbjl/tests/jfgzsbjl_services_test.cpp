// The records and results views over the real services (the views' test bed): records made
// by the real submit against the authority peer (whose seed refuses both items of E2 and
// one of E3's), the feedback with its answers, scripted refusals and the count-down, the
// opening of a record's results, the results' summary, columns and query, and the export
// read back from the workbook.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QLabel>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "brantle/params.h"
#include "brantle/paramstr.h"
#include "bridge/viewmanager.h"
#include "controls/buttons/QMXSpeedButton.h"
#include "controls/combo/QMXComboBox.h"
#include "controls/dateedit/DateEdit.h"
#include "controls/edit/QMXUnicodeEdit.h"
#include "declview/testing/viewsbed.h"
#include "forms/CountDownForm.h"
#include "views/ViewPrompts.h"
#include "views/accessors.h"
#include "views/jfgzsb/JfgzsbEnv.h"
#include "views/jfgzsbjl/JfgzsbjlEnv.h"
#include "views/jfgzsbjl/ViewJfgzsbjl.h"
#include "views/jfgzsbjl/ViewJfgzsbjlmx.h"
#include "win/values.h"
#include "workbook/workbook.h"

namespace {

namespace fs = std::filesystem;
using namespace dunmere::testing;
using namespace dunmere::jfgzsbjl;
using dunmere::TFrmCountDown;
using dunmere::TUIServiceEx;
using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// The initializer runs before main, so the bed with this seed is set up without any test asking
// for it.
const auto* g_bed = AddViewsEnvironment({"declview_jfgzsbjl_services_tests", RefuseE2AndOneOfE3});

// The real surroundings, with the portal function runs also kept.
class TRecordingEnv : public TJfgzsbjlServicesEnv {
 public:
  // Holds a reference, not a copy: the vector must outlive the view that owns this object.
  TRecordingEnv(std::string params, std::vector<std::string>& runs)
      : TJfgzsbjlServicesEnv(std::move(params)), runs_(runs) {}
  // Notes the call first and then forwards it, so a test can check both the arguments and the
  // window message that the real run causes.
  void RunPortalFunction(std::string_view code, std::string_view params) override {
    // Code and parameters are joined by a bar; the reader splits at the first one, so a bar within
    // the parameters does no harm.
    runs_.push_back(std::string(code) + "|" + std::string(params));
    TJfgzsbjlServicesEnv::RunPortalFunction(code, params);
  }

 private:
  std::vector<std::string>& runs_;
};

// Stands in for the file dialogs. A test sets the answer before the click and afterwards reads
// which file name the view proposed; an unset answer is handed back as nullopt.
class TPrompts : public dunmere::IViewPrompts {
 public:
  std::optional<std::string> answer;
  std::string proposed;
  std::optional<std::string> ChooseSaveFile(std::string_view, std::string_view name) override {
    proposed = name;
    return answer;
  }
  std::optional<std::string> ChooseOpenFile(std::string_view) override { return std::nullopt; }
};

class JfgzsbjlServices : public TViewsTest {
 protected:
  // The views go first, while the services they use still stand. The hook and the clock are
  // static, so they would carry over into the next test if they were not cleared here.
  void TearDown() override {
    records.reset();
    results.reset();
    TUIServiceEx::SetCreatedHook(nullptr);
    dunmere::jfgzsb::TJfgzsbServicesEnv::SetClock({});
    TViewsTest::TearDown();
  }

  // Rounds of "all insured" and submit: each gives a record of office A (25 employees)
  // and one of office B (E1). Annual and daily rounds alternate, annual first.
  void Submit(int rounds, int sbly = 0) {
    auto service = JfgzsbService();
    for (int i = 0; i < rounds; ++i) {
      // Round 0 is annual (0), round 1 daily (1), round 2 annual again; after an even number of
      // rounds the newest records are daily.
      const int sbtype = i % 2;
      AddZczg(sbtype, sbly);
      // Both tables get the same wage and month, and only daily rounds carry a month, which the
      // results view later shows as "2027-01".
      Exec("UPDATE sb_jfgzsbb SET xjfgz = 8000, sxny = ?", {std::string(sbtype ? "2027-01" : "")});
      Exec("UPDATE sb_jfgzsbxzb SET xjfgz = 8000, sxny = ?", {std::string(sbtype ? "2027-01" : "")});
      int32_t total = 0, submitted = 0;
      std::string error;
      // A failing ASSERT leaves only this helper, not the test that called it.
      ASSERT_TRUE(service->submitData(kUnit, sbtype, sbly, total, submitted, error)) << error;
      ASSERT_EQ(submitted, total);
    }
  }
  // Reads the records directly from the service, past the view. The tests rely on the newest
  // standing first: after a round, at(0) is office B and at(1) office A. State 1 picks those still
  // waiting for feedback.
  std::vector<declservice::TJfgzsbjlEntity> Records(int zt = -1) {
    sorrel::Ref<declservice::IJfgzsbjlService> service;
    dunmere::GetJfgzsbjlService(service);
    std::vector<declservice::TJfgzsbjlEntity> list;
    std::string error;
    EXPECT_TRUE(service->getData(kUnit, list, error, -1, 10, zt, "", "")) << error;
    return list;
  }
  // The "0005" requests the peer received.
  int ResultQueries() {
    int n = 0;
    for (const auto& r : Peer().Received()) {
      std::string code;
      bool poll = false;
      // A request counts whether or not RouteOf marks it as a poll.
      if (Peer().RouteOf(r.path, code, poll) && code == "0005") ++n;
    }
    return n;
  }
  // Opens the records view and returns once its first page is there. The reference holds until
  // records is reset or assigned again.
  TfrmJfgzsbjl& OpenRecords(const std::string& params = "") {
    records = std::make_unique<TfrmJfgzsbjl>(nullptr, params, std::make_unique<TRecordingEnv>(params, runs));
    records->resize(1200, 700);
    records->show();
    // CurrentPage is 0 until the first query has chosen a page, so both conditions together mean
    // that the page is set and the wait is over.
    EXPECT_TRUE(WaitUntil([&] { return records->CurrentPage != 0 && Loaded(); }));
    return *records;
  }
  // Opens the results view directly, with the four keys that opening a record from the list also
  // passes on.
  TfrmJfgzsbjlmx& OpenResults(const declservice::TJfgzsbjlEntity& r) {
    std::string params;
    params = brantle::SetParamValue(params, "swjgdm", r.swjgdm);
    params = brantle::SetParamValue(params, "zbid", std::to_string(r.id));
    params = brantle::SetParamValue(params, "sbtype", std::to_string(r.sbtype));
    params = brantle::SetParamValue(params, "sbly", std::to_string(r.sbly));
    auto p = std::make_unique<TPrompts>();
    // The view takes ownership of the prompts; this plain pointer stays usable only as long as
    // results lives.
    prompts = p.get();
    results = std::make_unique<TfrmJfgzsbjlmx>(nullptr, params, std::make_unique<TJfgzsbjlServicesEnv>(params),
                                               std::move(p));
    results->resize(1200, 700);
    results->show();
    EXPECT_TRUE(WaitUntil([&] { return results->CurrentPage != 0 && Loaded(); }));
    return *results;
  }
  // The last entry decides: a wait that has begun but not closed keeps this false, and so does an
  // empty list.
  bool Loaded() const { return !waits.empty() && waits.back() == "close"; }
  std::string RecordText(int row, int column) const {
    return records->model->index(row, column).data().toString().toStdString();
  }
  std::string ResultText(int row, int column) const {
    return results->model->index(row, column).data().toString().toStdString();
  }
  // Covers the rows the model holds, which is the current page and not the whole list.
  std::vector<std::string> RecordColumn(int column) const {
    std::vector<std::string> out;
    for (int r = 0; r < records->model->rowCount(); ++r) out.push_back(RecordText(r, column));
    return out;
  }
  // In the order shown, so back() is the latest message.
  std::vector<std::string> Infos() const { return BoxTexts(sorrel::TUIBoxKind::Information); }

  // Declared before records, so it is destroyed after the view whose surroundings refer to it.
  std::vector<std::string> runs;
  std::unique_ptr<TfrmJfgzsbjl> records;
  std::unique_ptr<TfrmJfgzsbjlmx> results;
  // Not owned, and valid only between OpenResults and the reset of results.
  TPrompts* prompts = nullptr;
};

// ---- The records ----

TEST_F(JfgzsbjlServices, TheSubmitsRecordsArePagedWithTheirTexts) {
  // Six rounds with two offices each give 12 records, which at 10 a page makes two pages with 2
  // rows on the last.
  Submit(6);
  // Stored before the view is opened, because the view is to start with this size.
  StorePageSize(10);
  auto& f = OpenRecords();
  EXPECT_EQ(f.lblPageRecCount->text().toStdString(), "共12条记录");
  EXPECT_EQ(f.lblPageInfo->text().toStdString(), "1/2");
  ASSERT_EQ(f.model->rowCount(), 10);
  // Newest first: the last round was daily; within a round office B came after A.
  EXPECT_EQ(RecordText(0, 0), "1");
  // The last round has index 5, which is odd and therefore daily.
  EXPECT_EQ(RecordText(0, 2), "日常缴费工资申报");
  EXPECT_EQ(RecordText(0, 3), kOfficeBName);
  EXPECT_EQ(RecordText(0, 4), "1");
  EXPECT_EQ(RecordText(1, 3), kOfficeAName);
  EXPECT_EQ(RecordText(1, 4), "25");
  // Rows 0 and 1 belong to round 5, so row 2 is the first of round 4, an annual one.
  EXPECT_EQ(RecordText(2, 2), "年度缴费工资申报");
  EXPECT_THAT(RecordColumn(5), Each(std::string("待反馈")));
  EXPECT_THAT(RecordColumn(6), Each(std::string("查看")));
  EXPECT_EQ(RecordText(0, 1).size(), 19u);  // "yyyy-mm-dd hh:nn:ss"
  f.imgPageNextClick();
  ASSERT_EQ(f.model->rowCount(), 2);
  // The running number goes on across pages: the first row of page 2 is 10 + 1.
  EXPECT_EQ(RecordText(0, 0), "11");
}

TEST_F(JfgzsbjlServices, EveryRecordAnsweredGivesTheFinalStatesOfEachOffice) {
  Submit(6);
  auto& f = OpenRecords();
  // Answers the question that the button asks before it fetches.
  answers = {true};
  f.btnFeedbackClick();
  EXPECT_EQ(Infos().back(), kFeedbackAllDone);
  // One request for each of the 12 records.
  EXPECT_EQ(ResultQueries(), 12);
  // Office B has only E1, whom the seed accepts. Office A also has E2 and E3 with their refused
  // items, so its records succeed only in part.
  for (int r = 0; r < f.model->rowCount(); ++r)
    EXPECT_EQ(RecordText(r, 5), RecordText(r, 3) == kOfficeBName ? "全部申报成功" : "部分申报成功") << r;

  // "全部申报成功" lists only B's records, counted anew.
  f.cbbZt->setCurrentIndex(2);
  f.btnSearchClick();
  EXPECT_EQ(f.lblPageRecCount->text().toStdString(), "共6条记录");
  EXPECT_THAT(RecordColumn(3), Each(std::string(kOfficeBName)));

  // Nothing waits any more: only the information, and the list is loaded again.
  Peer().ClearReceived();
  f.btnFeedbackClick();
  EXPECT_EQ(Infos().back(), kNothingWaiting);
  EXPECT_EQ(ResultQueries(), 0);
  // The state filter is still set when the list is loaded again, so the six records of B remain.
  EXPECT_EQ(f.model->rowCount(), 6);
}

TEST_F(JfgzsbjlServices, DecliningTheQuestionAsksTheAuthorityNothing) {
  Submit(1);
  auto& f = OpenRecords();
  // The submit has talked to the peer as well; only requests from here on are to count.
  Peer().ClearReceived();
  answers = {false};
  f.btnFeedbackClick();
  EXPECT_THAT(BoxTexts(sorrel::TUIBoxKind::Question), ElementsAre(kFeedbackQuestion));
  EXPECT_TRUE(Infos().empty());
  EXPECT_EQ(ResultQueries(), 0);
  // Both records of the round are still in the waiting state.
  EXPECT_EQ(Records(1).size(), 2u);
}

TEST_F(JfgzsbjlServices, AStillProcessingOfficeKeepsWaitingAndARefusalEndsInTheFailedState) {
  Submit(1);
  // Newest first: B is asked first.
  ASSERT_EQ(Records(1).at(0).swjgdm, kOfficeB);
  // The script serves a single request. B is asked first and uses it up, and A then gets its
  // normal answer from the seed.
  Peer().AddScript("0005", sim::authority::TCodeScript{sim::authority::TScriptKind::NotReady, 1, "ERROR", "", ""});
  auto& f = OpenRecords();
  f.btnFeedbackClick();
  EXPECT_THAT(Infos().back(), StartsWith(std::string(kFeedbackPartly) + "【10042】"));
  EXPECT_EQ(RecordText(0, 5), "待反馈");
  EXPECT_EQ(RecordText(1, 5), "部分申报成功");

  // Every waiting record refused with "E001".
  Submit(1);
  // Three records wait now: the two of the new round and B's from the first one, which was not
  // ready. Each needs its own refusal.
  for (int i = 0; i < 3; ++i)
    Peer().AddScript("0005", sim::authority::TCodeScript{sim::authority::TScriptKind::Error, 0, "ERROR", "E001",
                                                         "申报记录不存在"});
  f.btnFeedbackClick();
  EXPECT_THAT(Infos().back(), StartsWith(std::string(kFeedbackFailed) + "【E001】"));
  f.btnSearchClick();
  ASSERT_EQ(f.model->rowCount(), 4);
  // Rows 0 and 1 are the new round and row 2 is B's older record. Row 3, A's older record, was
  // answered before and keeps its state.
  for (int r : {0, 1, 2}) EXPECT_EQ(RecordText(r, 5), "异常，请重新申报") << r;
  EXPECT_EQ(RecordText(3, 5), "部分申报成功");
}

TEST_F(JfgzsbjlServices, DatesOfTheViewsClockLimitTheListAndResetBringsThemBack) {
  Submit(1);
  // A step of 31 days lands in a later month whatever today is, so the first day of that month
  // lies after the records just made.
  const win::TDateTime later = win::Now() + 31;
  dunmere::jfgzsb::TJfgzsbServicesEnv::SetClock([later] { return later; });
  auto& f = OpenRecords();
  // The list starts from the first day of the clock's month, which leaves out records made under
  // the real date.
  EXPECT_EQ(f.lblPageRecCount->text().toStdString(), "共0条记录");
  // Yesterday by the real clock, so today's records fall into the range again.
  f.dtSbrqq->SetDate(win::Now() - 1);
  f.btnSearchClick();
  EXPECT_EQ(f.lblPageRecCount->text().toStdString(), "共2条记录");
  const std::string first = win::FormatDateTime("yyyy-mm", later) + "-01";
  f.btnResetClick();
  EXPECT_EQ(f.dtSbrqq->EditControl()->Text(), first);
  EXPECT_EQ(f.model->rowCount(), 2);  // not loaded
}

TEST_F(JfgzsbjlServices, TheRecordsWidthsAreKeptUnderTheirSection) {
  Submit(1);
  // Any width that differs from the column's own would do; it only has to be recognised later.
  OpenRecords().vtMain->header()->resizeSection(3, 211);
  // The first view must be gone before the second is built. Assigning over it would construct the
  // new one while the old one still lives, before its closing.
  records.reset();
  auto& again = OpenRecords();
  EXPECT_EQ(again.vtMain->header()->sectionSize(3), 211);
}

// ---- The count-down of the automatic feedback ----

struct TCountDownCase {
  // Becomes the suffix of the test's name, so it may hold only letters, digits and underscores.
  const char* name;
  const char* seconds;  // nullptr: no switch
  // The seconds named in the first text. A missing switch or one that is no number gives 10.
  int shown;
  int action;  // 0 runs out, 1 "立即获取", 2 "取消"
};

class JfgzsbjlCountDown : public JfgzsbjlServices, public ::testing::WithParamInterface<TCountDownCase> {};

TEST_P(JfgzsbjlCountDown, FollowsTheRegionalSwitchAndTheAnswer) {
  const TCountDownCase& c = GetParam();
  // Set before the view opens, since the count-down starts with it.
  if (c.seconds) SetSwitches({{kCountDownSwitch, c.seconds}});
  Submit(1);
  std::string text, title;
  // Runs for the prompt when it is created, which is the only chance to reach it before it counts.
  TUIServiceEx::SetCreatedHook([&](TFrmCountDown& prompt) {
    // A tick each 20 ms instead of the prompt's own interval, so a count from 3 is over in well
    // under a second.
    prompt.tmrCountDown->setInterval(20);
    QObject::connect(prompt.mmoText, &QTextEdit::textChanged, &prompt, [&text, &prompt] {
      // Every tick changes the text; only the first one, with the full number of seconds, is kept.
      if (text.empty()) text = prompt.mmoText->toPlainText().toStdString();
    });
    title = prompt.lblSysTitle->text().toStdString();
    // The click is queued and not made here, because the hook runs while the prompt is still being
    // set up. Action 0 queues nothing and lets the count run out.
    if (c.action)
      QTimer::singleShot(0, &prompt, [&prompt, &c] { (c.action == 1 ? prompt.btnOk : prompt.btnCancel)->Click(); });
  });
  Peer().ClearReceived();
  // The parameter "autoresponse=1" puts the view on the automatic path, which prompts without any
  // click.
  auto& f = OpenRecords("funcode=M7300-01-03-02-00;autoresponse=1");
  ASSERT_TRUE(WaitUntil([&] { return !text.empty(); }));
  EXPECT_EQ(text, "系统将在 " + std::to_string(c.shown) +
                      " 秒后自动获取申报结果，您也可以通过【申报记录】菜单界面的【获取反馈】按钮手动获取申报结果。");
  EXPECT_EQ(title, "反馈提示");
  // No question on the automatic path.
  EXPECT_TRUE(BoxTexts(sorrel::TUIBoxKind::Question).empty());
  // Running out and "立即获取" both fetch; only "取消" leaves the records waiting.
  const bool fetched = c.action != 2;
  // One round gives two waiting records, hence two requests.
  EXPECT_EQ(ResultQueries(), fetched ? 2 : 0);
  // The list was loaded again afterwards.
  EXPECT_EQ(RecordText(0, 5), fetched ? "全部申报成功" : "待反馈");
  if (!fetched) {
    // The feedback then runs by the button only.
    answers = {true};
    f.btnFeedbackClick();
    EXPECT_EQ(ResultQueries(), 2);
  }
}

// The table covers a number that runs out, the two ways to the default of 10 with the early
// button, and a number that is cancelled.
INSTANTIATE_TEST_SUITE_P(Table, JfgzsbjlCountDown,
                         ::testing::Values(TCountDownCase{"ThreeSecondsRunOut", "3", 3, 0},
                                           TCountDownCase{"MissingAtOnce", nullptr, 10, 1},
                                           TCountDownCase{"NoNumberAtOnce", "x", 10, 1},
                                           TCountDownCase{"FiveSecondsCancelled", "5", 5, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Opening a record's results ----

TEST_F(JfgzsbjlServices, OpeningSendsTheResultsFunctionWithItsKeysToTheMainWindow) {
  Submit(1);
  auto& f = OpenRecords();
  // Messages are compared against this count, since the bed may already hold some from before.
  const size_t sent = Bed().mainFrameMessages.size();
  // Without a current row a click in the open column must neither run a function nor send a
  // message.
  f.vtMain->setCurrentIndex(QModelIndex());
  f.vtMainColumnClick(kRecordColOpen);
  EXPECT_TRUE(runs.empty());
  EXPECT_EQ(Bed().mainFrameMessages.size(), sent);

  // Row 1 is office A's record, the same one that Records().at(1) gives below.
  f.vtMain->setCurrentIndex(f.model->index(1, 6));
  f.vtMainColumnClick(kRecordColOpen);
  ASSERT_EQ(runs.size(), 1u);
  const auto record = Records().at(1);
  // The recorded run is "code|params"; everything after the first bar is the parameter text.
  const std::string text = runs[0].substr(runs[0].find('|') + 1);
  EXPECT_EQ(runs[0].substr(0, runs[0].find('|')), kResultsFuncCode);
  EXPECT_EQ(brantle::ReadParamValue(text, "swjgdm"), kOfficeA);
  EXPECT_EQ(brantle::ReadParamValue(text, "zbid"), std::to_string(record.id));
  EXPECT_EQ(brantle::ReadParamValue(text, "sbtype"), "0");
  EXPECT_EQ(brantle::ReadParamValue(text, "sbly"), "0");
  EXPECT_EQ(brantle::ReadParamValue(text, "PrevFuncCode"), kRecordsFuncCode);
  // The portal's text, with the code the function controller adds, opens the results view
  // (the record's own code under "PrevFuncCode" does not).
  const std::string portal = brantle::SetFuncParamsValue(
      brantle::SetFuncParamsValue(text, "FunCode", kResultsFuncCode), "funccode", kResultsFuncCode);
  EXPECT_EQ(bridge::TViewManager::ViewCodeOf(portal), "01-03-03-00");
  ASSERT_EQ(Bed().mainFrameMessages.size(), sent + 1);
  EXPECT_EQ(Bed().mainFrameMessages.back(), win::WM_COPYDATA);
}

// ---- The results ----

TEST_F(JfgzsbjlServices, ResultsSummaryColumnsAndQuery) {
  Submit(1);
  // A record without results yet.
  auto& waiting = OpenResults(Records().at(1));
  // Before any feedback only the total is shown, without counts by outcome.
  EXPECT_EQ(waiting.SummaryText(), "温馨提示：共 25 条数据");
  results.reset();

  auto& r = OpenRecords();
  answers = {true};
  r.btnFeedbackClick();
  // Read after the feedback, so the records carry their final states into the views opened below.
  const auto list = Records();
  auto& a = OpenResults(list.at(1));
  // Of 25 employees E2 fails with both items and E3 succeeds in part with one refused, which
  // leaves 23.
  EXPECT_EQ(a.SummaryText(), "温馨提示：共 25 条数据，申报成功 23 条，部分成功1 条，申报失败 1 条");
  EXPECT_EQ(a.lblswjg->text().toStdString(), kOfficeAName);
  EXPECT_EQ(a.lblPageRecCount->text().toStdString(), "共25条记录");
  // An annual round that is not by item has no use for these columns; the daily one by item below
  // shows all of them.
  for (int c : {3, 4, 7}) EXPECT_TRUE(a.vtMain->isColumnHidden(c)) << c;
  // A failed employee: his state in the colour, the reasons as hint.
  a.cbbZt->setCurrentIndex(2);
  a.btnSearchClick();
  ASSERT_EQ(a.model->rowCount(), 1);
  EXPECT_EQ(ResultText(0, 0), Employee("E2").xm);
  EXPECT_EQ(ResultText(0, 8), "失败");
  EXPECT_THAT(a.model->index(0, 8).data(Qt::ToolTipRole).toString().toStdString(), HasSubstr(kRefusalReason));
  EXPECT_TRUE(a.model->index(0, 8).data(Qt::ForegroundRole).isValid());
  // A name narrows and counts anew.
  a.cbbZt->setCurrentIndex(0);
  a.edtXm->SetText("张");
  a.btnSearchClick();
  EXPECT_EQ(a.lblPageRecCount->text().toStdString(), "共3条记录");
  results.reset();

  auto& b = OpenResults(list.at(0));
  // Outcomes with a count of zero are left out of the text.
  EXPECT_EQ(b.SummaryText(), "温馨提示：共 1 条数据，申报成功 1 条");
  EXPECT_EQ(ResultText(0, 0), Employee("E1").xm);
}

TEST_F(JfgzsbjlServices, DailyByItemShowsTheItemsAndTheMonth) {
  // Round 0 is annual and round 1 daily, both by item, so the two newest records are the daily
  // ones.
  Submit(2, 1);
  auto& r = OpenRecords();
  answers = {true};
  r.btnFeedbackClick();
  const auto daily = Records().at(1);  // office A of the daily round
  ASSERT_EQ(daily.sbtype, 1);
  ASSERT_EQ(daily.sbly, 1);
  auto& f = OpenResults(daily);
  for (int c = 0; c < kResultColumnCount; ++c) EXPECT_FALSE(f.vtMain->isColumnHidden(c)) << c;
  // Stops here on an empty list, as the checks below read row 0.
  ASSERT_GT(f.model->rowCount(), 0);
  std::vector<std::string> items;
  for (int row = 0; row < f.model->rowCount(); ++row) items.push_back(ResultText(row, 3));
  EXPECT_THAT(items, ::testing::Contains(std::string(kItemsA[0].zsxmMc)));
  EXPECT_EQ(ResultText(0, 7), "2027-01");
}

TEST_F(JfgzsbjlServices, ExportWritesTheFilteredRowsIntoTheTemplate) {
  Submit(1);
  auto& r = OpenRecords();
  answers = {true};
  r.btnFeedbackClick();
  const auto a = Records().at(1);
  // An unknown old wage shows "--".
  Exec("UPDATE sb_jfgzsbjlmxb SET yjfgz = -1 WHERE zbID = ? AND rydjxh = ?",
       {static_cast<int64_t>(a.id), Employee("E2").rydjxh});
  // Opened only after the update, so that the view reads the changed wage.
  auto& f = OpenResults(a);
  const fs::path dir = fs::path(Bed().configDir) / "export";
  fs::create_directories(dir);
  // A file that is already there: the export must refuse it and leave its content alone.
  const std::string existing = (dir / "old.xlsx").string();
  { std::ofstream(existing) << "keep"; }
  prompts->answer = existing;
  f.btnExportClick();
  EXPECT_EQ(prompts->proposed, "缴费工资申报明细.xlsx");
  EXPECT_EQ(Infos().back(), "[" + existing + "]已经存在，请选择其他文件名。");
  {
    std::ifstream in(existing);
    std::string kept;
    in >> kept;
    EXPECT_EQ(kept, "keep");
  }

  f.cbbZt->setCurrentIndex(0);
  // No search is clicked after this: the export goes by the conditions as they stand in the
  // fields.
  f.edtXm->SetText(Employee("E2").xm);
  const std::string target = (dir / "new.xlsx").string();
  prompts->answer = target;
  f.btnExportClick();
  EXPECT_EQ(Infos().back(), kExportDone);
  workbook::TWorkbook book;
  book.Open(target);
  const workbook::TWorksheet& sheet = book.Sheet(0);
  // The arguments are column, then row. Row 0 is the template's heading, so row 1 is the first
  // employee.
  EXPECT_EQ(sheet.CellText(0, 1), Employee("E2").xm);
  EXPECT_EQ(sheet.CellText(1, 1), "居民身份证");
  // The stored -1 stands for an unknown old wage and must not reach the workbook as a number.
  EXPECT_EQ(sheet.CellText(5, 1), "--");
  EXPECT_EQ(sheet.CellText(8, 1), "失败");
  // Only E2 matches the name, so the row after it stays empty.
  EXPECT_EQ(sheet.CellText(0, 2), "");
  fs::remove_all(dir);
}

}  // namespace
