// The period dialog's logic without widgets: mode texts, year items, default checks, cells,
// the summary and the year-change and execute flows over the workflow's callbacks.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "access/clouddatarestoremodel.h"
#include "access/rtftext.h"

namespace corvell::cloud {
namespace {

// The checked mark is not set here, so a ticked row comes from the model or from an explicit
// assignment in a test.
TRestoreInfo Row(std::string period, int status, std::string time = {}) {
  TRestoreInfo r;
  r.period = std::move(period);
  r.status = status;
  r.time = std::move(time);
  return r;
}

// Records what the model asks of the dialog, in order.
class TRecordingView : public ICloudDataRestoreView {
 public:
  // One list for the notifications of every kind, so comparing it whole proves both which calls
  // came and their order. A SelectedYear query leaves no entry.
  std::vector<std::string> events;
  std::string richText;
  std::vector<TPeriodYearItem> items;
  int selected = -1;
  bool yearBoxEnabled = true, dialogEnabled = true;
  const TCloudDataRestoreModel* model = nullptr;
  TRestoreInfoList treeRows;  // what the tree shows

  void ShowRichText(const std::string& rtf) override {
    richText = rtf;
    events.push_back("text");
  }
  void ShowYearItems(const std::vector<TPeriodYearItem>& i, int s) override {
    items = i;
    selected = s;
    events.push_back("years");
  }
  // Answers -1 when the selection lies outside the items, which is how a test plays a box with
  // nothing chosen.
  int SelectedYear() override { return selected >= 0 && selected < int(items.size()) ? items[selected].year : -1; }
  void ClearTree() override {
    treeRows.clear();
    events.push_back("clear");
  }
  // The call carries no rows, so the view fetches them through model, which must be set by then.
  // The assignment copies: a later SetChecked on the model does not show in treeRows until the
  // next ShowRows.
  void ShowRows() override {
    treeRows = model->Rows();
    events.push_back("rows");
  }
  void SetYearBoxEnabled(bool e) override {
    yearBoxEnabled = e;
    events.push_back(e ? "years on" : "years off");
  }
  void SetDialogEnabled(bool e) override {
    dialogEnabled = e;
    events.push_back(e ? "dialog on" : "dialog off");
  }
  void ShowAgain() override { events.push_back("show again"); }
  void ShowInfo(const std::string& text) override { events.push_back("info " + text); }

  // Moves the selection without telling the model, so a test must call YearSelChange itself. A
  // year not among the items leaves the selection as it was.
  void Choose(int year) {
    for (std::size_t i = 0; i < items.size(); ++i)
      if (items[i].year == year) selected = int(i);
  }
};

// The workflow's callbacks as a script: each call is recorded, and answers from the
// queued results and rows.
struct TCallbackScript {
  struct Call {
    bool backup;
    int year;
    TRestoreInfoList rows;  // as given
  };
  std::vector<Call> calls;
  // The entry at index n answers call n, counting from 0. A call past the end answers false, so a
  // forgotten entry looks like a failed callback.
  std::vector<bool> answers;
  std::vector<TRestoreInfoList> results;
  TRecordingView* view = nullptr;
  std::vector<bool> busySeen;  // the box / dialog enabled while the callback ran

  // The closure holds a pointer to this script, so the script has to stay in place while the model
  // may call it. Answers and results are read at call time, which lets tests queue them after
  // Setup.
  TPeriodDialogCallback Callback(bool watchYearBox) {
    return [this, watchYearBox](bool backup, int year, TRestoreInfoList& rows) {
      // Recorded before the rows are replaced below, so the call keeps the model's own input and
      // not the scripted result.
      calls.push_back({backup, year, rows});
      if (view) busySeen.push_back(watchYearBox ? view->yearBoxEnabled : view->dialogEnabled);
      const std::size_t i = calls.size() - 1;
      if (i < results.size()) rows = results[i];
      return i < answers.size() && answers[i];
    };
  }
};

class PeriodDialogModel : public testing::Test {
 protected:
  void SetUp() override {
    view.model = &model;
    model.SetView(&view);
    model.SetCompanyName("测试公司");
    years.view = &view;
    runs.view = &view;
  }
  // Opens the dialog on 2024 and then forgets the opening events, so a test's expected list starts
  // with its own first action. A false flag passes an empty callback.
  void Open(bool backup, TRestoreInfoList rows, bool withExecute = true, bool withYear = true) {
    model.Setup(backup, "", std::move(rows), withExecute ? runs.Callback(false) : TPeriodDialogCallback{},
                withYear ? years.Callback(true) : TPeriodDialogCallback{});
    model.FormShow(2024);
    view.events.clear();
  }
  std::string SummaryPlain() const { return RtfPlainText(view.richText); }

  TRecordingView view;
  TCloudDataRestoreModel model;
  TCallbackScript years, runs;
};

// ---- pure pieces

TEST(PeriodDialogTexts, ByMode) {
  // Columns 0 and 2 read the same in both modes; column 1 names the other side of the comparison
  // and column 3 the action.
  const TPeriodDialogTexts b = TCloudDataRestoreModel::Texts(true);
  EXPECT_EQ(b.columns[0], "税款所属期");
  EXPECT_EQ(b.columns[1], "与云端数据关系");
  EXPECT_EQ(b.columns[2], "备份时间");
  EXPECT_EQ(b.columns[3], "是否备份");
  EXPECT_EQ(b.title, "数据备份");
  EXPECT_EQ(b.executeButton, "立即备份");
  EXPECT_EQ(b.direction, "本地数据备份到云端");
  const TPeriodDialogTexts r = TCloudDataRestoreModel::Texts(false);
  EXPECT_EQ(r.columns[0], "税款所属期");
  EXPECT_EQ(r.columns[1], "与本地数据关系");
  EXPECT_EQ(r.columns[2], "备份时间");
  EXPECT_EQ(r.columns[3], "是否恢复");
  EXPECT_EQ(r.title, "数据恢复");
  EXPECT_EQ(r.executeButton, "立即恢复");
  EXPECT_EQ(r.direction, "云端数据恢复到本地");
}

TEST(PeriodDialogTexts, ElevenYearsNewestFirst) {
  // Both ends count: 2024 down to 2014 is 11 items. The trailing blank is part of each text.
  const std::vector<TPeriodYearItem> items = TCloudDataRestoreModel::YearItems(2024);
  ASSERT_EQ(items.size(), 11u);
  for (int i = 0; i < 11; ++i) {
    EXPECT_EQ(items[i].year, 2024 - i);
    EXPECT_EQ(items[i].text, std::to_string(2024 - i) + "年 ");
  }
  EXPECT_EQ(items.front().text, "2024年 ");
  EXPECT_EQ(items.back().text, "2014年 ");
}

TEST(PeriodDialogTexts, DefaultChecksAndCells) {
  TRestoreInfoList rows;
  for (int s = 0; s <= 5; ++s) {
    rows.push_back(Row("2024" + std::to_string(s), s, "2024-02-01 10:00:00"));
    // Ticks 0, 2 and 4 beforehand. The defaults want 2 and 5, so the call must clear 0 and 4, keep
    // 2 and set 5.
    rows.back().checked = (s % 2) == 0;  // stale checks are replaced
  }
  TCloudDataRestoreModel::ApplyDefaultChecks(rows);
  for (int s = 0; s <= 5; ++s) {
    SCOPED_TRACE(s);
    EXPECT_EQ(rows[s].checked, s == 2 || s == 5);
    EXPECT_EQ(TCloudDataRestoreModel::CellText(true, rows[s], 0), rows[s].period);
    EXPECT_EQ(TCloudDataRestoreModel::CellText(true, rows[s], 1), RestoreStatusText(s));
    EXPECT_EQ(TCloudDataRestoreModel::CellText(true, rows[s], 2), "2024-02-01 10:00:00");
    EXPECT_EQ(TCloudDataRestoreModel::CellText(true, rows[s], 3), "本地数据备份到云端");
    EXPECT_EQ(TCloudDataRestoreModel::CellText(false, rows[s], 3), "云端数据恢复到本地");
    // Only the status column gets a colour from the model. The other columns answer an empty
    // optional, not black.
    EXPECT_EQ(TCloudDataRestoreModel::CellColor(rows[s], 1), (s == 1 || s == 4) ? kPeriodTextRed : kPeriodTextBlack);
    for (int c : {0, 2, 3}) EXPECT_FALSE(TCloudDataRestoreModel::CellColor(rows[s], c).has_value());
  }
}

TEST(PeriodDialogSummary, Texts) {
  // Status 5 counts as not in the cloud, so these rows give 3 periods, 1 backed up and 2 missing.
  // A count of zero drops its whole sentence, as the next two backup cases show.
  const TRestoreInfoList three = {Row("202401", 5), Row("202402", 3), Row("202403", 5)};
  struct Case {
    // flag replaces the counts with a message that depends on the mode. With failure set as well,
    // backup and restore give the same text.
    bool backup, flag, failure;
    TRestoreInfoList rows;
    std::string text;
  };
  const std::string p = "\\cf1\\fs18[测试公司";
  for (const Case& c : {
           Case{true, false, false, three,
                p + "]在本软件中共有\\cf2\\fs18 3个税款所属期\\cf1\\fs18 的业务数据:其中\\cf2\\fs18 1个税款所属期\\cf1\\fs18 "
                    "的数据在云端已有备份。还有\\cf2\\fs18 2个税款所属期\\cf1\\fs18 的数据在云端没有备份。"},
           Case{true, false, false, {Row("202401", 3), Row("202402", 4)},
                p + "]在本软件中共有\\cf2\\fs18 2个税款所属期\\cf1\\fs18 的业务数据:其中\\cf2\\fs18 2个税款所属期\\cf1\\fs18 "
                    "的数据在云端已有备份。"},
           Case{true, false, false, {Row("202401", 5)},
                p + "]在本软件中共有\\cf2\\fs18 1个税款所属期\\cf1\\fs18 的业务数据:还有\\cf2\\fs18 1个税款所属期\\cf1\\fs18 "
                    "的数据在云端没有备份。"},
           Case{false, false, false, three, p + "]在云端共备份了\\cf2\\fs18 3个税款所属期的\\cf1\\fs18 业务数据:"},
           Case{true, true, false, {}, p + "]当前年无数据可以备份。"},
           Case{false, true, false, {}, p + "]当前年云端未备份数据。"},
           Case{true, true, true, {}, p + "]获取云端备份信息失败。"},
           Case{false, true, true, {}, p + "]获取云端备份信息失败。"},
       }) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(TCloudDataRestoreModel::SummaryText(c.backup, "测试公司", c.rows, c.flag, c.failure), c.text);
  }
  // In the frame, as the summary box reads it.
  const std::string rtf = TCloudDataRestoreModel::SummaryRtf(TCloudDataRestoreModel::SummaryText(true, "测试公司", three, false, false));
  // The entry before the first semicolon is empty, so \cf1 is the black and \cf2 the red 226, 34,
  // 33.
  EXPECT_NE(rtf.find("{\\colortbl ;\\red0\\green0\\blue0;\\red226\\green34\\blue33;}"), std::string::npos);
  const TRtfText read = ReadRtfText(rtf);
  EXPECT_EQ(read.PlainText(),
            " [测试公司]在本软件中共有3个税款所属期的业务数据:其中1个税款所属期的数据在云端已有备份。还有2个税款所属期的数据在云端没有备份。\n\n");
  bool sawRed = false;
  // The total is found by its text, so the test does not depend on how many runs the reader makes.
  // 3个税款所属期 occurs once in this summary, so no other count can satisfy the check.
  for (const TRtfRun& run : read.runs)
    if (run.text.find("3个税款所属期") != std::string::npos) sawRed = run.hasColor && run.color == TRtfColor{226, 34, 33};
  EXPECT_TRUE(sawRed);
}

TEST(PeriodDialogSummary, LongNameCutToNinetyCharacters) {
  std::string name;
  // One-byte and multi-byte characters alternate, so a cut counted in bytes would stop at a
  // different place than one counted in characters.
  for (int i = 0; i < 100; ++i) name += (i % 2) ? "公" : "A";
  const std::string prefix = TCloudDataRestoreModel::SummaryPrefix(name);
  // "\cf1\fs18[" (10) + 80 characters of the name.
  std::string expected = "\\cf1\\fs18[";
  for (int i = 0; i < 80; ++i) expected += (i % 2) ? "公" : "A";
  EXPECT_EQ(prefix, expected);
  // Only the prefix is cut. The closing bracket and the message come after it and stay whole.
  const std::string text = TCloudDataRestoreModel::SummaryText(true, name, {}, true, true);
  EXPECT_EQ(text, expected + "]获取云端备份信息失败。");
  // A short name stays whole; braces and backslashes of a name stay text.
  EXPECT_EQ(TCloudDataRestoreModel::SummaryPrefix("短名"), "\\cf1\\fs18[短名");
  EXPECT_EQ(RtfPlainText(TCloudDataRestoreModel::SummaryRtf(TCloudDataRestoreModel::SummaryText(true, "a{b}\\c", {}, true, false))),
            " [a{b}\\c]当前年无数据可以备份。\n\n");
}

// ---- the dialog's flows

TEST_F(PeriodDialogModel, ShowChecksDefaultsAndWritesSummary) {
  // Setup is called directly because Open would drop the opening events that this test compares.
  model.Setup(true, "{\\rtf1 header}", {Row("202401", 5), Row("202402", 3), Row("202403", 4)}, runs.Callback(false),
              years.Callback(true));
  model.FormShow(2024);
  // The view keeps only the latest text, so the summary read below is the second one, written
  // after the rows.
  EXPECT_EQ(view.events, (std::vector<std::string>{"text", "years", "clear", "rows", "text"}));
  EXPECT_EQ(view.items, TCloudDataRestoreModel::YearItems(2024));
  EXPECT_EQ(view.selected, 0);
  EXPECT_EQ(model.LoadedYear(), 2024);
  ASSERT_EQ(view.treeRows.size(), 3u);
  EXPECT_TRUE(view.treeRows[0].checked);
  EXPECT_FALSE(view.treeRows[1].checked);
  EXPECT_FALSE(view.treeRows[2].checked);
  EXPECT_EQ(SummaryPlain(),
            " [测试公司]在本软件中共有3个税款所属期的业务数据:其中2个税款所属期的数据在云端已有备份。还有1个税款所属期的数据在云端没有备份。\n\n");
  // The first rows come in through Setup; showing the dialog loads nothing by itself.
  EXPECT_TRUE(years.calls.empty());
  // Without rows the summary says there is nothing.
  model.Setup(false, "", {}, {}, {});
  model.FormShow(2024);
  EXPECT_EQ(model.Summary(), "\\cf1\\fs18[测试公司]当前年云端未备份数据。");
}

TEST_F(PeriodDialogModel, CheckingANodeChangesItsRow) {
  Open(true, {Row("202401", 5), Row("202402", 3)});
  model.SetChecked(1, true);
  model.SetChecked(0, false);
  model.SetChecked(7, true);  // no such row: nothing
  EXPECT_FALSE(model.Rows()[0].checked);
  EXPECT_TRUE(model.Rows()[1].checked);
}

TEST_F(PeriodDialogModel, YearChangeCallsTheYearCallbackOnlyForAnotherYear) {
  Open(true, {Row("202401", 5)});
  years.answers = {true};
  years.results = {{Row("202301", 3), Row("202302", 5)}};
  model.YearSelChange();  // still 2024: nothing
  EXPECT_TRUE(years.calls.empty());
  EXPECT_TRUE(view.events.empty());

  view.Choose(2023);
  model.YearSelChange();
  ASSERT_EQ(years.calls.size(), 1u);
  EXPECT_TRUE(years.calls[0].backup);
  EXPECT_EQ(years.calls[0].year, 2023);
  // The callback starts from an empty list and not from the rows of 2024.
  EXPECT_TRUE(years.calls[0].rows.empty());
  EXPECT_EQ(years.busySeen, std::vector<bool>{false});  // the box is disabled during the call
  // The old tree is cleared before the box goes off, and the box comes back last, when the new
  // rows are already shown.
  EXPECT_EQ(view.events, (std::vector<std::string>{"clear", "years off", "text", "clear", "rows", "years on"}));
  EXPECT_EQ(model.LoadedYear(), 2023);
  ASSERT_EQ(view.treeRows.size(), 2u);
  EXPECT_FALSE(view.treeRows[0].checked);
  EXPECT_TRUE(view.treeRows[1].checked);
  EXPECT_EQ(model.Summary(),
            "\\cf1\\fs18[测试公司]在本软件中共有\\cf2\\fs18 2个税款所属期\\cf1\\fs18 的业务数据:其中\\cf2\\fs18 "
            "1个税款所属期\\cf1\\fs18 的数据在云端已有备份。还有\\cf2\\fs18 1个税款所属期\\cf1\\fs18 的数据在云端没有备份。");

  model.YearSelChange();  // the same year again
  EXPECT_EQ(years.calls.size(), 1u);
}

TEST_F(PeriodDialogModel, YearChangeWithoutCallbackOrSelectionDoesNothing) {
  Open(true, {Row("202401", 5)}, true, false);
  view.Choose(2022);
  model.YearSelChange();
  EXPECT_TRUE(view.events.empty());
  EXPECT_EQ(model.LoadedYear(), 2024);
  Open(true, {Row("202401", 5)});
  // -1 differs from the loaded 2024, so a same-year check alone would not stop this; a missing
  // selection has to be turned away separately.
  view.selected = -1;
  model.YearSelChange();
  EXPECT_TRUE(view.events.empty());
  EXPECT_TRUE(years.calls.empty());
}

TEST_F(PeriodDialogModel, FailedOrEmptyYearLoad) {
  struct Case {
    bool backup;
    bool answer;
    bool throws;
    std::string ending;
  };
  for (const Case& c : {Case{true, false, false, "]获取云端备份信息失败。"}, Case{false, false, true, "]获取云端备份信息失败。"},
                        Case{true, true, false, "]当前年无数据可以备份。"}, Case{false, true, false, "]当前年云端未备份数据。"}}) {
    SCOPED_TRACE(c.ending);
    int calls = 0;
    // Written out here because TCallbackScript cannot throw. On success it leaves the rows empty,
    // which makes an answered but empty year.
    TPeriodDialogCallback year = [&](bool, int, TRestoreInfoList& rows) {
      ++calls;
      if (c.throws) throw std::runtime_error("down");
      if (!c.answer) rows = {Row("half", 3)};  // a failure's rows are not shown
      return c.answer;
    };
    // Opened with one row, so the empty lists below show that the old rows go even when the load
    // fails.
    model.Setup(c.backup, "", {Row("202401", 5)}, {}, year);
    model.FormShow(2024);
    view.Choose(2021);
    model.YearSelChange();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(model.Rows().empty());
    EXPECT_TRUE(view.treeRows.empty());
    EXPECT_TRUE(view.yearBoxEnabled);
    EXPECT_EQ(model.Summary(), "\\cf1\\fs18[测试公司" + c.ending);
    // An answered year counts as loaded even without rows. After a failure -1 matches no year
    // item, so choosing the same year runs the callback again.
    EXPECT_EQ(model.LoadedYear(), c.answer ? 2021 : -1);
    // The same year chosen again loads again after a failure only.
    model.YearSelChange();
    EXPECT_EQ(calls, c.answer ? 1 : 2);
  }
}

TEST_F(PeriodDialogModel, ExecuteWithoutRowsShowsTheTextAndCallsNothing) {
  for (const bool backup : {true, false}) {
    SCOPED_TRACE(backup);
    Open(backup, {});
    model.ExecuteClick();
    EXPECT_EQ(view.events, std::vector<std::string>{backup ? "info 请选择需要备份的数据。" : "info 请选择需要恢复的数据。"});
    EXPECT_TRUE(runs.calls.empty());
  }
}

TEST_F(PeriodDialogModel, ExecuteSuccessReloadsTheSelectedYear) {
  // Status 2 is ticked by default and status 0 is not, so row 1 needs its tick by hand for the run
  // to see both.
  Open(false, {Row("202401", 2, "t1"), Row("202402", 0, "t2")});
  model.SetChecked(1, true);
  runs.answers = {true};
  years.answers = {true};
  years.results = {{Row("202401", 0, "t3")}};
  model.ExecuteClick();
  ASSERT_EQ(runs.calls.size(), 1u);
  EXPECT_FALSE(runs.calls[0].backup);
  EXPECT_EQ(runs.calls[0].year, 2024);
  ASSERT_EQ(runs.calls[0].rows.size(), 2u);
  EXPECT_TRUE(runs.calls[0].rows[0].checked);
  EXPECT_TRUE(runs.calls[0].rows[1].checked);
  EXPECT_EQ(runs.busySeen, std::vector<bool>{false});  // the dialog is disabled during the run
  // The selected year (still 2024) loads again.
  ASSERT_EQ(years.calls.size(), 1u);
  // The reload goes through although 2024 is already the loaded year, where a plain YearSelChange
  // would do nothing. Without it the tree would still show t1 and not t3.
  EXPECT_EQ(years.calls[0].year, 2024);
  EXPECT_EQ(model.LoadedYear(), 2024);
  ASSERT_EQ(view.treeRows.size(), 1u);
  EXPECT_EQ(view.treeRows[0].time, "t3");
  // Only the ends are compared. The reload's events fall between them, so the dialog comes back on
  // after the new rows are shown.
  EXPECT_EQ(view.events.front(), "dialog off");
  EXPECT_EQ(view.events.back(), "dialog on");
}

TEST_F(PeriodDialogModel, ExecuteFailureShowsTheDialogAgain) {
  Open(true, {Row("202401", 5)});
  runs.answers = {false};
  model.ExecuteClick();
  EXPECT_EQ(runs.calls.size(), 1u);
  // After a failed run nothing is reloaded, and the year and the row below stay as they were.
  EXPECT_TRUE(years.calls.empty());
  EXPECT_EQ(view.events, (std::vector<std::string>{"dialog off", "show again", "dialog on"}));
  EXPECT_EQ(model.LoadedYear(), 2024);
  EXPECT_EQ(model.Rows().size(), 1u);
  // A run that throws counts as failed; the dialog is enabled again.
  model.Setup(true, "", {Row("202401", 5)}, [](bool, int, TRestoreInfoList&) -> bool { throw std::runtime_error("x"); },
              {});
  view.events.clear();
  model.ExecuteClick();
  EXPECT_EQ(view.events, (std::vector<std::string>{"dialog off", "show again", "dialog on"}));
  // No execute callback: nothing.
  model.Setup(true, "", {Row("202401", 5)}, {}, {});
  view.events.clear();
  // A row is present, so it is the missing callback that stops the click, before the dialog is
  // switched off.
  model.ExecuteClick();
  EXPECT_TRUE(view.events.empty());
}

}  // namespace
}  // namespace corvell::cloud
