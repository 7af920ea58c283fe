// The contribution-wage view's actions over an in-memory declaration service: the add menu
// (the download hint, single entry, template download, the additions with their office
// lines), the import with its question and file check, delete, batch update, submit with
// its checks and answers, the exports and the download of registered employees.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>

#include "fake_jfgzsb.h"
#include "views/jfgzsb/JfgzsbPresenter.h"

namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;
using namespace dunmere::jfgzsb;
using jfgzsb_test::FakeEnv;
namespace fs = std::filesystem;

// Stands in for the page control: turning to a page makes the presenter load it, which gives the
// tests the page reads that the service logs.
struct TestPages : declview::TPageTable {
  TJfgzsbPresenter* presenter = nullptr;
  bool SetCurrentPage(int page) override {
    // The base stores the page first, so that LoadPage already works with the new number.
    declview::TPageTable::SetCurrentPage(page);
    if (presenter) presenter->LoadPage();
    return true;
  }
};

// A view without widgets. It supplies the conditions and writes window changes into the same event
// list as the environment, so their order against waits and messages can be checked.
struct TestView : IJfgzsbView {
  TConditions conditions;
  // Points to the environment's list and is set in SetUp; the two window methods use it without a
  // check.
  std::vector<std::string>* events = nullptr;
  bool submitSeenDisabled = false;
  TJfgzsbPresenter* presenter = nullptr;
  void ModeChanged() override {}
  void RowsChanged() override {}
  void StatesChanged() override {
    // Submitting is a passing state that is over when Submit returns, so the button's state has to
    // be caught here, during the notification.
    if (presenter && presenter->Submitting()) submitSeenDisabled = !presenter->States().submitEnabled;
  }
  void ShowRecordCount() override {}
  TConditions Conditions() override { return conditions; }
  void SetConditions(const TConditions& c) override { conditions = c; }
  void DisableOtherWindows() override { events->push_back("disable"); }
  void EnableOtherWindows() override { events->push_back("enable"); }
};

// File choices answered in turn: a path, or nullopt for a cancelled dialog.
struct TestPrompts : dunmere::IViewPrompts {
  std::deque<std::optional<std::string>> answers;
  std::vector<std::string> asked;  // "save:<filter>|<name>", "open:<filter>"
  std::optional<std::string> Next() {
    // Running out of answers counts as a cancelled dialog.
    if (answers.empty()) return std::nullopt;
    auto a = answers.front();
    answers.pop_front();
    return a;
  }
  std::optional<std::string> ChooseSaveFile(std::string_view filter, std::string_view name) override {
    asked.push_back("save:" + std::string(filter) + "|" + std::string(name));
    return Next();
  }
  std::optional<std::string> ChooseOpenFile(std::string_view filter) override {
    asked.push_back("open:" + std::string(filter));
    return Next();
  }
};

// Answers the three dialogs with fixed results and logs their arguments, such as "add:1|0" for
// sbtype 1 and sbly 0.
struct TestDialogs : IJfgzsbDialogs {
  bool addAnswer = false, batchAnswer = true, dwbhAnswer = true;
  std::string dwbh = "DW002";
  std::vector<std::string> calls;
  std::vector<std::string> batchNames;
  bool AddSingle(int sbtype, int sbly) override {
    calls.push_back("add:" + std::to_string(sbtype) + "|" + std::to_string(sbly));
    return addAnswer;
  }
  bool BatchUpdate(int, int, declservice::TOwningList<declservice::TJfgzsbEntity>& rows) override {
    calls.push_back("batch:" + std::to_string(rows.size()));
    // The names are copied because the list belongs to the caller and may be gone when the test
    // looks at them.
    for (auto& r : rows) batchNames.push_back(r->xm);
    return batchAnswer;
  }
  bool SelectDwbh(std::string& out) override {
    calls.push_back("dwbh");
    // On a refusal out keeps its value, as with a dialog the user cancels.
    if (dwbhAnswer) out = dwbh;
    return dwbhAnswer;
  }
};

class JfgzsbActions : public ::testing::Test {
 protected:
  void SetUp() override {
    // Ten rows a page is more than any test here adds, so the row numbers used in the tests all
    // lie on the first page.
    pages.PageSize = 10;
    pages.presenter = &presenter;
    view.events = &env.events;
    view.presenter = &presenter;
    // Process id and test name together keep apart tests that run in parallel as well as those
    // that follow each other in one process.
    dir = fs::temp_directory_path() / ("jfgzsb_actions_" + std::to_string(::getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  // Sets the type before the presenter is created and loaded, then empties both logs so that a
  // test sees only its own calls. The service's rows are kept, so tests that loop over cases clear
  // them themselves.
  void Start(int sbtype = 0) {
    env.sbtype = sbtype;
    presenter.Create();
    presenter.Load();
    env.events.clear();
    env.service->calls.clear();
  }
  void AddRows(int n, int sbly = 0) {
    // The names are numbered from 0, 职员0, 职员1 and so on, which lets later checks tell which rows
    // were taken.
    for (int i = 0; i < n; ++i) env.service->Add(env.sbtype, sbly, "职员" + std::to_string(i));
  }
  int Rows() const { return static_cast<int>(env.service->rows.size()); }
  std::vector<std::string> Calls(std::string_view prefix) const {
    std::vector<std::string> out;
    for (auto& c : env.service->calls)
      if (c.rfind(prefix, 0) == 0) out.push_back(c);
    return out;
  }
  // The messages only (no waits, windows or getData).
  std::vector<std::string> Boxes() const {
    std::vector<std::string> out;
    for (auto& e : env.events)
      if (e.rfind("info:", 0) == 0 || e.rfind("error:", 0) == 0 || e.rfind("ask:", 0) == 0) out.push_back(e);
    return out;
  }
  std::string File(const std::string& name) const { return (dir / name).string(); }
  std::string Write(const std::string& name, const std::string& bytes) const {
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // its path is returned.
    std::ofstream(dir / name, std::ios::binary) << bytes;
    return File(name);
  }
  // A real workbook from the stage directory, for the imports that have to get past the file
  // check.
  std::string Template() const {
    return std::string(CORVELL_STAGE_DIR) + "/AppModules/DUNLIN/M7/Templates/Export/缴费工资申报_按人员.xlsx";
  }

  FakeEnv env;
  TestView view;
  TestPages pages;
  TestPrompts prompts;
  TestDialogs dialogs;
  // Built from the three members above it, so it has to stay declared after them; it is then also
  // destroyed before them.
  TJfgzsbPresenter presenter{env, view, pages};
  fs::path dir;
};

// ---- The add menu ----

TEST_F(JfgzsbActions, WithoutDownloadedStaffEveryAddItemOnlyShowsTheHint) {
  // No downloaded staff: each of the five menu items has to stop at the hint.
  env.ygzs = 0;
  Start();
  for (const char* key : {"add_single", "import", "download_template", "add_zczg", "add_dwbh"}) {
    SCOPED_TRACE(key);
    env.events.clear();
    presenter.AddMenuSelect(key, prompts, dialogs);
    EXPECT_THAT(Boxes(), ElementsAre(std::string("info:") + kNoStaffHint));
  }
  // Not even a reload is made, and no dialog of either kind was opened.
  EXPECT_THAT(env.service->calls, IsEmpty());
  EXPECT_THAT(dialogs.calls, IsEmpty());
  EXPECT_THAT(prompts.asked, IsEmpty());
}

TEST_F(JfgzsbActions, SingleEntryReloadsWhateverTheDialogAnswers) {
  Start(1);
  // The list is read again after a "false" too, so rows saved before the dialog was left do
  // appear.
  for (bool answer : {false, true}) {
    env.service->calls.clear();
    dialogs.addAnswer = answer;
    presenter.AddMenuSelect("add_single", prompts, dialogs);
    EXPECT_THAT(env.service->calls, Contains("getData:-1|||"));
  }
  EXPECT_THAT(dialogs.calls, ElementsAre("add:1|0", "add:1|0"));
  EXPECT_THAT(Boxes(), IsEmpty());
}

TEST_F(JfgzsbActions, AdditionReplacesTheRowsUnderTheWaitAndNamesClosedOffices) {
  struct Case {
    const char* name;
    int sbtype;
    // Offices whose annual period is closed, with first and last month. In the second case the
    // second code has no known name, so its line shows empty brackets, and both lines are joined
    // into one message.
    std::vector<declservice::TSwjgEntity> closed;
    // What the service answers to the addition; empty means it succeeded.
    std::string error;
    std::string box;
  } cases[] = {
      {"annual, all open", 0, {}, "", std::string("info:") + kAddDone},
      {"annual, two closed",
       0,
       {{"13301000000", "202401", "202403"}, {"13309999999", "202405", "202406"}},
       "",
       "info:【某区税务局】当前时间不允许进行年度缴费工资申报，允许申报时间【202401】至【202403】。"
       "【】当前时间不允许进行年度缴费工资申报，允许申报时间【202405】至【202406】。"},
      {"daily", 1, {{"13301000000", "202401", "202403"}}, "", std::string("info:") + kAddDone},
      {"refused", 0, {}, "没有正常缴费职工", "info:添加失败：没有正常缴费职工"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Start keeps the service's rows, so those of the previous case are removed here.
    env.service->rows.clear();
    env.service->closedOffices = c.closed;
    env.service->zczgError = c.error;
    Start(c.sbtype);
    // Two old rows that the addition has to clear first.
    AddRows(2);
    presenter.AddMenuSelect("add_zczg", prompts, dialogs);
    // The order matters: clear, add, drop the closed offices, reload. Dropping belongs to the
    // annual type only, which is why the daily case ignores its closed office and reports plain
    // success.
    std::vector<std::string> expected = {"clearData:" + std::to_string(c.sbtype) + "|0", "addZczg:"};
    if (c.sbtype == 0) expected.push_back("delSwjgData");
    expected.push_back("getData:-1|||");
    // Only the leading calls are compared, since page reads may follow; min keeps the range inside
    // the log if there are fewer calls than expected.
    std::vector<std::string> calls(env.service->calls.begin(),
                                   env.service->calls.begin() + std::min(env.service->calls.size(), expected.size()));
    EXPECT_EQ(calls, expected);
    // Three new rows replace the two old ones; adding without clearing would give five. After an
    // error 0 remain, because the clearing had already been done.
    EXPECT_EQ(Rows(), c.error.empty() ? 3 : 0);
    // The message comes after the wait is closed.
    ASSERT_GE(env.events.size(), 3u);
    EXPECT_EQ(env.events.front(), std::string("wait:") + kAddingText);
    // The message is the last event and "close" the one before it. A message shown under an open
    // wait would swap the two.
    EXPECT_EQ(env.events[env.events.size() - 2], "close");
    EXPECT_THAT(Boxes(), ElementsAre(c.box));
  }
}

TEST_F(JfgzsbActions, AdditionByUnitNumberOnlyAfterAChoice) {
  Start();
  dialogs.dwbhAnswer = false;
  presenter.AddMenuSelect("add_dwbh", prompts, dialogs);
  // A cancelled choice touches neither the service nor the screen; above all the pending rows are
  // not cleared.
  EXPECT_THAT(env.service->calls, IsEmpty());
  EXPECT_THAT(env.events, IsEmpty());
  dialogs.dwbhAnswer = true;
  presenter.AddMenuSelect("add_dwbh", prompts, dialogs);
  // The unit number goes to both calls. Clearing without it would also remove the employees of
  // other units.
  EXPECT_THAT(Calls("clearData"), ElementsAre("clearData:0|0|DW002"));
  EXPECT_THAT(Calls("addZczg"), ElementsAre("addZczg:DW002"));
}

TEST_F(JfgzsbActions, TemplateDownloadCopiesTheModesTemplateOntoANewFile) {
  Start();
  env.existing = {"/out/old.xlsx"};
  // One answer for each round of the loop: cancelled, a file that exists, a new file.
  prompts.answers = {std::nullopt, "/out/old.xlsx", "/out/new.xlsx"};
  for (int i = 0; i < 3; ++i) presenter.AddMenuSelect("download_template", prompts, dialogs);
  EXPECT_THAT(prompts.asked, ElementsAre("save:*.xlsx|参保职工列表模板.xlsx", "save:*.xlsx|参保职工列表模板.xlsx",
                                         "save:*.xlsx|参保职工列表模板.xlsx"));
  // Only the existing file gets a message; the cancel and the finished copy are silent.
  EXPECT_THAT(Boxes(), ElementsAre("info:[/out/old.xlsx]已经存在，请选择其他文件名。"));
  EXPECT_THAT(env.copies, ElementsAre("/m7/Templates/Export/缴费工资申报_按人员.xlsx|/out/new.xlsx"));
  // By item the other template; a copy that fails is said.
  presenter.SetMode(1);
  // The copy is attempted with the template by item and then fails, so the log holds it and the
  // error is shown.
  env.copyFails = true;
  env.events.clear();
  prompts.answers = {"/out/item.xlsx"};
  presenter.AddMenuSelect("download_template", prompts, dialogs);
  EXPECT_EQ(env.copies.back(), "/m7/Templates/Export/缴费工资申报_按险种.xlsx|/out/item.xlsx");
  EXPECT_THAT(Boxes(), ElementsAre("error:无法复制模板"));
}

// ---- Import ----

TEST_F(JfgzsbActions, ImportAsksOnlyOverPendingRowsAndStopsOnNoOrCancel) {
  Start();
  // No pending rows: no question, straight to the dialog (cancelled here).
  presenter.AddMenuSelect("import", prompts, dialogs);
  EXPECT_THAT(prompts.asked, ElementsAre("open:*.xlsx *.xls"));
  EXPECT_THAT(Boxes(), IsEmpty());
  AddRows(2);
  env.answer = false;
  presenter.AddMenuSelect("import", prompts, dialogs);
  EXPECT_THAT(Boxes(), ElementsAre(std::string("ask:") + kImportQuestion));
  // Still the one request from before: after "no" the dialog is not opened.
  EXPECT_EQ(prompts.asked.size(), 1u);
  env.answer = true;
  presenter.AddMenuSelect("import", prompts, dialogs);
  EXPECT_EQ(prompts.asked.size(), 2u);
  // Even after "yes" the rows stay until a file is chosen; clearing earlier would lose them on a
  // cancel.
  EXPECT_THAT(Calls("clearData"), IsEmpty());
  EXPECT_THAT(Calls("importData"), IsEmpty());
  EXPECT_EQ(Rows(), 2);
}

TEST_F(JfgzsbActions, AFileThatCannotBeReadKeepsThePendingRows) {
  Start();
  AddRows(3);
  // Two kinds of unreadable file: one that exists but holds plain text, and one that is not there.
  const std::string text = Write("x.xlsx", "not a workbook\n");
  const std::string missing = File("missing.xlsx");
  for (const std::string& file : {text, missing}) {
    SCOPED_TRACE(file);
    env.events.clear();
    prompts.answers = {file};
    presenter.AddMenuSelect("import", prompts, dialogs);
    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0], std::string("ask:") + kImportQuestion);
    EXPECT_EQ(boxes[1].rfind("error:导入失败：", 0), 0u) << boxes[1];
    // A cause has to follow the fixed text, whatever its wording.
    EXPECT_GT(boxes[1].size(), std::string("error:导入失败：").size());
    // Waits and windows closed before the message.
    EXPECT_THAT(env.events, Contains("enable"));
    EXPECT_THAT(env.events, Contains("close"));
  }
  // The file is checked before the pending rows are cleared. The other order would cost the user
  // all three rows for a wrong file.
  EXPECT_THAT(Calls("clearData"), IsEmpty());
  EXPECT_THAT(Calls("importData"), IsEmpty());
  EXPECT_EQ(Rows(), 3);
}

TEST_F(JfgzsbActions, ImportReportsTheCountsAndTheMarkedFile) {
  // Without the staged template the cases below would fail for a reason that has nothing to do
  // with the import.
  ASSERT_TRUE(fs::exists(Template())) << Template();
  struct Case {
    // Equal counts give the short message; 3 of 4 adds the hint to open the file. An error text
    // takes the place of both.
    int total, imported;
    std::string error;
    std::string box;
  } cases[] = {
      {4, 4, "", "info:共 4 条数据，成功导入 4 条数据。"},
      {4, 3, "", "info:共 4 条数据，成功导入 3 条数据。\r\n可打开导入文件，查询导入错误信息。"},
      {0, 0, "读取失败", "error:导入失败：读取失败"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.box);
    Start();
    env.service->importTotal = c.total;
    env.service->importImported = c.imported;
    env.service->importError = c.error;
    prompts.answers = {Template()};
    presenter.AddMenuSelect("import", prompts, dialogs);
    // No question is expected, as no rows are pending when the import starts.
    EXPECT_THAT(Boxes(), ElementsAre(c.box));
    EXPECT_THAT(env.service->calls, Contains("importData"));
    EXPECT_THAT(Calls("clearData"), ElementsAre("clearData:0|0"));
    const auto& calls = env.service->calls;
    // Old rows are cleared before new ones come in; the other way round the clearing would delete
    // what was just imported.
    EXPECT_LT(std::find(calls.begin(), calls.end(), "clearData:0|0"),
              std::find(calls.begin(), calls.end(), "importData"));
    EXPECT_EQ(env.service->importedFile, Template());
    EXPECT_THAT(env.events, Contains(std::string("wait:") + kImportingText));
    // The windows are disabled and enabled around the service calls.
    const auto dis = std::find(env.events.begin(), env.events.end(), "disable");
    const auto en = std::find(env.events.begin(), env.events.end(), "enable");
    // The other windows come back after the error as well; left disabled, they would lock the user
    // out.
    EXPECT_LT(dis, en);
  }
}

// ---- Delete, batch update ----

TEST_F(JfgzsbActions, DeleteAsksWithTheCheckedCountAndReportsARefusal) {
  Start();
  AddRows(4);
  // AddRows fills only the service; this reload brings the rows into the presenter, so that they
  // can be checked.
  presenter.FullReload();
  presenter.SetChecked(0, true);
  presenter.SetChecked(2, true);
  env.answer = false;
  presenter.Delete();
  EXPECT_THAT(Boxes(), ElementsAre("ask:是否确认删除选择的 2 条数据？"));
  EXPECT_EQ(Rows(), 4);
  env.answer = true;
  env.events.clear();
  // The check marks are still set after the "no", so the same two rows are asked about again and 4
  // - 2 = 2 remain.
  presenter.Delete();
  EXPECT_THAT(Boxes(), ElementsAre("ask:是否确认删除选择的 2 条数据？", std::string("info:") + kDeleteDone));
  EXPECT_EQ(Rows(), 2);
  EXPECT_EQ(presenter.RowCount(), 2);
  EXPECT_THAT(env.events, Contains(std::string("wait:") + kDeletingText));
  // A refusal is said, and the list is reloaded all the same.
  presenter.SetChecked(0, true);
  env.service->delFails = true;
  env.events.clear();
  env.service->calls.clear();
  presenter.Delete();
  EXPECT_THAT(Boxes(), ElementsAre("ask:是否确认删除选择的 1 条数据？", "error:删除失败：删除数据失败"));
  EXPECT_THAT(env.service->calls, Contains("getData:-1|||"));
  // The reload after the refusal drops the check mark, so a second delete needs a new choice.
  EXPECT_EQ(presenter.CheckedCount(), 0);
}

TEST_F(JfgzsbActions, BatchUpdateSaysSuccessOnlyForATrueDialog) {
  Start();
  AddRows(3);
  presenter.FullReload();
  presenter.SetChecked(1, true);
  dialogs.batchAnswer = false;
  presenter.BatchUpdate(dialogs);
  EXPECT_THAT(Boxes(), IsEmpty());
  dialogs.batchAnswer = true;
  // The same row is still checked after the first dialog was left without a result, hence
  // "batch:1" twice.
  presenter.BatchUpdate(dialogs);
  EXPECT_THAT(Boxes(), ElementsAre(std::string("info:") + kUpdateDone));
  EXPECT_THAT(dialogs.calls, ElementsAre("batch:1", "batch:1"));
  // The list shows the last added row first (职员2, 职员1, 职员0), so row 1 is 职员1.
  EXPECT_THAT(dialogs.batchNames, ElementsAre("职员1", "职员1"));
  EXPECT_THAT(Calls("getData:-1"), Not(IsEmpty()));
}

// ---- Submit ----

TEST_F(JfgzsbActions, SubmitChecksBeforeSending) {
  struct Case {
    const char* name;
    int sbtype;
    std::vector<std::pair<std::string, std::string>> rows;  // wage, month
    // Answers to the questions, in the order they are asked.
    std::deque<bool> answers;
    std::vector<std::string> boxes;
    // Whether submitData is reached. The sent cases leave the service's submit counts alone, and
    // the expected box is then the failure text with an empty reason.
    bool sent;
  } cases[] = {
      {"first question no", 0, {{"7000", ""}}, {false}, {"ask:共[1]条数据，是否确认提交申报？"}, false},
      {"daily, month missing before the wage",
       1,
       {{"7000", ""}, {"0", "2026-12"}},
       {true},
       {"ask:共[2]条数据，是否确认提交申报？", std::string("error:") + kNoMonthRefusal},
       false},
      {"annual, wage 0, no",
       0,
       {{"0", ""}, {"7000", ""}},
       {true, false},
       {"ask:共[2]条数据，是否确认提交申报？", std::string("ask:") + kNoWageQuestion},
       false},
      {"annual, wage 0, yes",
       0,
       {{"0", ""}},
       {true, true},
       {"ask:共[1]条数据，是否确认提交申报？", std::string("ask:") + kNoWageQuestion, "info:提交失败：\r\n"},
       true},
      {"daily, all filled", 1, {{"7000", "2026-12"}}, {true}, {"ask:共[1]条数据，是否确认提交申报？",
                                                                "info:提交失败：\r\n"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    env.service->rows.clear();
    Start(c.sbtype);
    for (auto& [wage, month] : c.rows) {
      auto& r = env.service->Add(c.sbtype, 0, "职员");
      // Parse gives an optional; the wages in the table above are all plain numbers, so it is
      // dereferenced directly.
      r.xjfgz = *win::Currency::Parse(wage);
      r.sxny = month;
    }
    // The rows were written to the service after Start, so the presenter has to read them before
    // the submit.
    presenter.FullReload();
    env.answers = c.answers;
    env.events.clear();
    env.service->calls.clear();
    // Reset for each case, or a value seen in an earlier one would still count.
    view.submitSeenDisabled = false;
    presenter.Submit();
    EXPECT_THAT(Boxes(), ::testing::ElementsAreArray(c.boxes));
    EXPECT_EQ(!Calls("submitData").empty(), c.sent);
    // The submitting state has to end on each way out, by refusal, by "no" or by the answer.
    EXPECT_FALSE(presenter.Submitting());
    // Only where the first question is answered "yes" does the submit get far enough to disable
    // the button.
    if (c.answers.front()) {
      EXPECT_TRUE(view.submitSeenDisabled);
      EXPECT_TRUE(presenter.States().submitEnabled);  // the rows are still there
    }
  }
}

TEST_F(JfgzsbActions, SubmitAnswersAndOpensTheRecords) {
  struct Case {
    const char* name;
    // The answer depends on both counts: done equal to total is success, 0 < done < total gives
    // the split, 26 - 1 = 25 refused, and done 0 is a plain failure.
    int total, done;
    std::string error;
    std::string feedback;  // "zdfk_jfgzsb" of area "33"
    std::string box;
    // Records are opened only when all was accepted; the parameter is added only with the switch
    // on.
    std::vector<std::string> runs;
  } cases[] = {
      {"all accepted, switch on", 26, 26, "", "TRUE", std::string("info:") + kSubmitDone,
       {"M7300-01-03-02-00|autoresponse=1"}},
      {"all accepted, switch off", 26, 26, "", "false", std::string("info:") + kSubmitDone, {"M7300-01-03-02-00|"}},
      {"all accepted, no switch", 1, 1, "", "", std::string("info:") + kSubmitDone, {"M7300-01-03-02-00|"}},
      {"one office refused", 26, 1, "[E100]申报数据校验未通过", "true",
       "info:本次共提交[26]条数据\r\n成功[1]条，请在“申报记录”模块获取反馈\r\n失败[25]条，错误原因 \r\n"
       "[E100]申报数据校验未通过",
       {}},
      {"all refused", 26, 0, "[E100]a\r\n[E100]b", "true", "info:提交失败：\r\n[E100]a\r\n[E100]b", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    env.service->rows.clear();
    env.portalRuns.clear();
    // The key joins the switch and the area with "@".
    env.areaSwitches = {{"zdfk_jfgzsb@33", c.feedback}};
    Start(0);
    // Two rows are listed while the cases speak of 26: the counts in the message come from the
    // service's answer, not from the list.
    AddRows(2);
    // A wage above 0 keeps the wage question away, so that exactly two boxes appear: the submit
    // question and the answer.
    for (auto& r : env.service->rows) r->xjfgz = *win::Currency::Parse("7000");
    env.service->submitTotal = c.total;
    env.service->submitDone = c.done;
    env.service->submitError = c.error;
    presenter.Submit();
    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1], c.box);
    EXPECT_EQ(env.portalRuns, c.runs);
    // The wait closed before the answer; the current page loaded again afterwards.
    const auto wait = std::find(env.events.begin(), env.events.end(), std::string("wait:") + kSubmittingText);
    ASSERT_NE(wait, env.events.end());
    // The wait is closed directly after the sending, with no message or window event in between.
    EXPECT_EQ(*(wait + 1), "close");
    EXPECT_EQ(env.service->calls.back(), "getData:1|||");
  }
}

// ---- Exports ----

TEST_F(JfgzsbActions, ExportRefusesWithoutRowsOrOverAFile) {
  Start();
  // Nothing checked, an empty page: said before any dialog.
  presenter.Export("select_item", prompts);
  presenter.Export("all_item", prompts);
  // Both refusals come before a dialog is opened.
  EXPECT_THAT(prompts.asked, IsEmpty());
  AddRows(3);
  presenter.FullReload();
  presenter.SetChecked(1, true);
  env.existing = {"/out/old.xlsx"};
  prompts.answers = {std::nullopt, "/out/old.xlsx"};
  presenter.Export("select_item", prompts);  // cancelled: nothing shown
  presenter.Export("all_item", prompts);
  EXPECT_THAT(Boxes(), ElementsAre("info:导出失败：请先选择要导出的数据。", "info:导出失败：没有数据可以导出。",
                                   "info:导出失败：[/out/old.xlsx]已经存在，请选择其他文件名"));
  EXPECT_THAT(prompts.asked, ElementsAre("save:*.xlsx|参保职工列表.xlsx", "save:*.xlsx|参保职工列表.xlsx"));
  // A file that exists is refused before the template is copied, so its content cannot be lost.
  EXPECT_THAT(env.copies, IsEmpty());
  EXPECT_THAT(Calls("exportData"), IsEmpty());
}

TEST_F(JfgzsbActions, ExportWritesTheCheckedRowsOrEveryRowOfTheConditions) {
  Start();
  AddRows(4);
  env.service->Add(0, 0, "张三");
  presenter.FullReload();
  presenter.SetChecked(1, true);
  presenter.SetChecked(3, true);
  prompts.answers = {"/out/a.xlsx", "/out/b.xlsx", "/out/c.xlsx"};
  presenter.Export("select_item", prompts);
  // With the last added row first the list is 张三, 职员3, 职员2, 职员1, 职员0, so rows 1 and 3 are 职员3 and
  // 职员1.
  EXPECT_THAT(env.service->exportedNames, ElementsAre("职员3", "职员1"));
  // The blanks around the name are intended: the read below has to arrive without them.
  view.conditions.xm = " 张 ";
  presenter.Export("all_item", prompts);
  EXPECT_THAT(env.service->exportedNames, ElementsAre("张三"));
  EXPECT_THAT(Calls("getData:-1"), Contains("getData:-1|张||"));
  env.service->exportError = "写入失败";
  // The rows checked at the start are still checked after two exports, so this one gets as far as
  // the service and shows its error.
  presenter.Export("select_item", prompts);
  EXPECT_THAT(Boxes(), ElementsAre(std::string("info:") + kExportDone, std::string("info:") + kExportDone,
                                   "info:导出失败：写入失败"));
  // The third copy is in the log although the writing failed: the template is copied to the target
  // first and filled afterwards.
  EXPECT_THAT(env.copies, ElementsAre("/m7/Templates/Export/缴费工资申报_按人员.xlsx|/out/a.xlsx",
                                      "/m7/Templates/Export/缴费工资申报_按人员.xlsx|/out/b.xlsx",
                                      "/m7/Templates/Export/缴费工资申报_按人员.xlsx|/out/c.xlsx"));
}

TEST_F(JfgzsbActions, DownloadOfRegisteredEmployeesByModeAndItem) {
  Start();
  env.existing = {"/out/old.xlsx"};
  // Three answers for the three calls without an item: a new file, an existing one, a cancel.
  prompts.answers = {"/out/a.xlsx", "/out/old.xlsx", std::nullopt};
  presenter.ExportCbzg("", prompts);
  presenter.ExportCbzg("", prompts);
  presenter.ExportCbzg("", prompts);
  presenter.SetMode(1);
  // Unlike the export of pending rows, this download does not show the service's reason; the
  // message is the plain failure text.
  env.service->exportError = "没有职工";
  prompts.answers = {"/out/b.xlsx", "/out/c.xlsx"};
  // By item an empty code stands for all employees, which the proposed name says, while a code
  // puts the item's name in front.
  presenter.ExportCbzg("", prompts);
  presenter.ExportCbzg("102100100", prompts);
  EXPECT_THAT(prompts.asked,
              ElementsAre("save:*.xlsx|参保职工列表.xlsx", "save:*.xlsx|参保职工列表.xlsx", "save:*.xlsx|参保职工列表.xlsx",
                          "save:*.xlsx|所有参保职工列表.xlsx", "save:*.xlsx|【养老保险单位缴纳】参保职工列表.xlsx"));
  EXPECT_THAT(Boxes(), ElementsAre(std::string("info:") + kExportDone, "info:[/out/old.xlsx]已经存在，请选择其他文件名",
                                   "info:导出失败。", "info:导出失败。"));
  // Five calls reach the service only three times; the existing file and the cancel end before it.
  EXPECT_THAT(Calls("exportCbzgData"), ElementsAre("exportCbzgData:", "exportCbzgData:", "exportCbzgData:102100100"));
  EXPECT_EQ(env.copies.back(), "/m7/Templates/Export/缴费工资申报_按险种.xlsx|/out/c.xlsx");
}

}  // namespace
