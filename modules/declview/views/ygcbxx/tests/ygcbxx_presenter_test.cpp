// The employees' view presenter and the update popup's presenter over an in-memory employee
// service: unit numbers and document types, the summary, paging and conditions, reset, the
// once-per-company question, the update and its trace, the detail opening, cell texts, check
// marks, the export paths; the popup's start rules, result texts, time-out and handle.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fake_ygcbxx.h"
#include "views/ygcbxx/YgcbxxPresenter.h"

namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;
using namespace dunmere::ygcbxx;
using ygcbxx_test::FakeEnv;
using ygcbxx_test::FakePrompts;
using ygcbxx_test::TStaff;

// Closes the loop between the page table and the presenter: a page change made by either side
// leads to the rows of that page being loaded.
struct TestPages : declview::TPageTable {
  TYgcbxxPresenter* presenter = nullptr;
  bool SetCurrentPage(int page) override {
    // The base must take the new page first, because LoadPage is to read the page just set.
    declview::TPageTable::SetCurrentPage(page);
    // The pointer is null until the fixture connects it, since the table is built before the
    // presenter that needs it.
    if (presenter) presenter->LoadPage();
    return true;
  }
};

// Conditions live in one field that both sides use: a test writes it as a user's input, and the
// presenter's reset can be read back from it.
struct View : IYgcbxxView {
  TConditions conditions;
  int rowChanges = 0, countShown = 0, summaries = 0;
  void RowsChanged() override { ++rowChanges; }
  void ShowRecordCount() override { ++countShown; }
  void SummaryChanged() override { ++summaries; }
  TConditions Conditions() override { return conditions; }
  void SetConditions(const TConditions& c) override { conditions = c; }
};

// The id goes into two fields, so "2" gives the employee R2 with the document number 32012. Unless
// told otherwise, the employee has the one unit DW001.
TStaff Staff(const std::string& id, const std::string& xm, int jfzt, std::vector<std::string> dw = {"DW001"}) {
  TStaff s;
  s.row.rydjxh = "R" + id;
  s.row.xm = xm;
  s.row.jfzt = jfzt;
  s.row.xb = 1;
  s.row.zjlx = "201";
  s.row.zjhm = "3201" + id;
  s.row.csrq = "1990-01-01";
  s.row.gjdq = "156";
  s.dwsbbm = std::move(dw);
  return s;
}

class YgcbxxPresenterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Three employees at two per page make two pages, the second with a single row. Tests that
    // need all rows at once raise the size to 10.
    pages.PageSize = 2;
    pages.presenter = &presenter;
    env.employees->staff = {Staff("1", "张三", 1, {"DW001", "DW002"}), Staff("2", "李四", 1), Staff("3", "王五", 0)};
    // Three registrations carry only two different unit numbers, so the list of units has a
    // duplicate to remove.
    env.regs->regs.resize(3);
    env.regs->regs[0].dwsbbm = "DW001";
    env.regs->regs[1].dwsbbm = "DW001";
    env.regs->regs[2].dwsbbm = "DW002";
  }
  FakeEnv env;
  View view;
  TestPages pages;
  // Declared last of the connected parts because it takes the others by reference; the table
  // learns of it afterwards, in SetUp.
  TYgcbxxPresenter presenter{env, view, pages};
  FakePrompts prompts;
};

TEST_F(YgcbxxPresenterTest, CreateListsDocumentTypesAndDistinctUnitNumbers) {
  presenter.Create();
  EXPECT_THAT(presenter.ZjlxNames(), ElementsAre("请选择", "zjlx-A", "zjlx-B"));
  // The codes carry the placeholder too, so one index fits both lists and index 0 means that no
  // type is chosen.
  EXPECT_THAT(presenter.ZjlxCodes(), ElementsAre("请选择", "201", "208"));
  EXPECT_THAT(presenter.DwbhItems(), ElementsAre("请选择", "DW001", "DW002"));
  EXPECT_EQ(view.conditions.zjhm, kZjhmPlaceholder);
  // With the registrations failing, a second Create must also drop the units found by the first
  // and leave just the placeholder.
  env.regs->fail = true;
  presenter.Create();
  EXPECT_THAT(presenter.DwbhItems(), ElementsAre("请选择"));
}

TEST_F(YgcbxxPresenterTest, LoadShowsSummaryPagesAndClosesTheWaitBox) {
  presenter.Create();
  presenter.Load();
  EXPECT_EQ(env.events.front(), std::string("wait:") + kLoadingText);
  EXPECT_EQ(env.events.back(), "close");
  EXPECT_EQ(presenter.Summary().total, 3);
  EXPECT_EQ(presenter.Summary().normal, 2);
  EXPECT_EQ(presenter.Summary().stopped, 1);
  EXPECT_EQ(pages.RecordCount, 3);
  EXPECT_EQ(pages.PageCount, 2);
  EXPECT_EQ(presenter.RowCount(), 2);
  // The table calls LoadPage itself, so no further call is needed before the row is read.
  pages.SetCurrentPage(2);
  ASSERT_EQ(presenter.RowCount(), 1);
  EXPECT_EQ(presenter.Row(0)->xm, "王五");

  // A failing summary leaves the numbers; a throwing list still closes the wait box.
  env.employees->failCounts = true;
  // The staff now numbers two, so a total that still reads 3 shows that the old summary was kept
  // and not counted anew.
  env.employees->staff.pop_back();
  presenter.LoadSummary();
  EXPECT_EQ(presenter.Summary().total, 3);
  env.events.clear();
  // The failed list must not leave the former page standing: record count and rows both fall to
  // zero, and the wait box is closed as in a good load.
  env.employees->failList = true;
  presenter.Load();
  EXPECT_EQ(env.events.back(), "close");
  EXPECT_EQ(pages.RecordCount, 0);
  EXPECT_EQ(presenter.RowCount(), 0);
}

TEST_F(YgcbxxPresenterTest, ConditionsReachTheService) {
  presenter.Create();
  struct Case {
    TConditions c;
    std::string call;
    int rows;
  };
  // Conditions are name, type index, number, status index and unit index. The second case is
  // trimmed and translated: type 1 becomes 201, unit 2 becomes DW002. Status 0, 1 and 2 become -1,
  // 1 and 0, and the number's placeholder counts as empty.
  const Case cases[] = {
      {{"", 0, kZjhmPlaceholder, 0, 0}, "list:-1||||-1|", 3},
      {{" 张 ", 1, " 32011 ", 1, 2}, "list:-1|201|32011|张|1|DW002", 1},
      {{"", 0, "", 1, 0}, "list:-1||||1|", 2},
      {{"", 0, "", 2, 0}, "list:-1||||0|", 1},
      {{"", 0, "", 0, 1}, "list:-1||||-1|DW001", 3},
  };
  for (const Case& c : cases) {
    view.conditions = c.c;
    env.employees->calls.clear();
    presenter.Search();
    ASSERT_FALSE(env.employees->calls.empty());
    // Only the first call is compared, the one that asks for all rows; a further call for the page
    // itself would not disturb the check.
    EXPECT_EQ(env.employees->calls.front(), c.call);
    EXPECT_EQ(pages.RecordCount, c.rows) << c.call;
    EXPECT_EQ(pages.CurrentPage, 1);
  }
  env.employees->calls.clear();
  // Reset restores the fields, placeholder included, but does not search: the log stays empty
  // until the user asks.
  presenter.Reset();
  EXPECT_EQ(view.conditions, (TConditions{"", 0, kZjhmPlaceholder, 0, 0}));
  EXPECT_THAT(env.employees->calls, IsEmpty());
}

TEST_F(YgcbxxPresenterTest, CellsAndChecks) {
  // One employee with xb 2 and one with 0 cover 女 and the blank for an unknown value; the first
  // keeps 1.
  env.employees->staff[1].row.xb = 2;
  env.employees->staff[2].row.xb = 0;
  pages.PageSize = 10;
  presenter.Create();
  presenter.Search();
  const char* expected[3][9] = {
      {"", "张三", "男", "zjlx:201", "32011", "1990-01-01", "gjdq:156", "正常缴费", "查看"},
      {"", "李四", "女", "zjlx:201", "32012", "1990-01-01", "gjdq:156", "正常缴费", "查看"},
      {"", "王五", "", "zjlx:201", "32013", "1990-01-01", "gjdq:156", "停止缴费", "查看"},
  };
  // The expected table has nine columns, so kColumnCount must not exceed that or the loop reads
  // past it. The first column has no text and the last is the same in each row.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < kColumnCount; ++c) EXPECT_EQ(presenter.CellText(r, c), expected[r][c]) << r << "," << c;
  EXPECT_EQ(presenter.CellText(3, 1), "");
  // A status other than the known ones gives an empty text.
  EXPECT_EQ(JfztText(5), "");

  // AllChecked turns true only with the last unchecked row, and further down it must be false for
  // an empty page, where a plain check of each row would say yes.
  EXPECT_FALSE(presenter.AllChecked());
  presenter.SetChecked(0, true);
  presenter.SetChecked(1, true);
  EXPECT_FALSE(presenter.AllChecked());
  presenter.SetChecked(2, true);
  EXPECT_TRUE(presenter.AllChecked());
  presenter.CheckAll(false);
  EXPECT_FALSE(presenter.Checked(0));
  presenter.Search();  // new rows start unchecked
  EXPECT_FALSE(presenter.Checked(2));
  env.employees->staff.clear();
  presenter.Search();
  EXPECT_FALSE(presenter.AllChecked());
  EXPECT_FALSE(presenter.ExportEnabled());
}

TEST_F(YgcbxxPresenterTest, InqueryAsksOncePerCompanyWhileNothingIsDownloaded) {
  presenter.Create();
  // Five employees are already stored, so there is no reason to ask.
  env.employees->ygzs = 5;
  presenter.Inquery();
  EXPECT_THAT(env.events, IsEmpty());

  env.employees->ygzs = 0;
  env.answers = {false};
  presenter.Inquery();
  EXPECT_THAT(env.events, ElementsAre(std::string("ask:") + kFirstQuestion));
  // The mark is set although the answer was no, and its key ends in the company's number. That
  // keeps the next call silent for D1 while D2, with a key of its own, is asked again.
  EXPECT_TRUE(env.bools["ygcbxx_update_inquery" + env.djxh]);
  presenter.Inquery();
  EXPECT_EQ(env.events.size(), 1u);

  // Another company is asked again; yes runs the update.
  env.djxh = "D2";
  env.events.clear();
  // The scripted no is used up, so the double answers yes and the popup opens in mode 1.
  presenter.Inquery();
  EXPECT_THAT(env.events, Contains(std::string("update:1|") + kUpdateWaitText));
}

TEST_F(YgcbxxPresenterTest, UpdateReloadsOnlyOnNews) {
  presenter.Create();
  presenter.Search();
  env.answers = {false};
  // Declined: the question is the only event, with neither a trace entry nor a popup.
  presenter.UpdateClick();
  EXPECT_THAT(env.events, ElementsAre(std::string("ask:") + kUpdateQuestion));

  env.events.clear();
  // A fourth employee makes a reload visible: the record count stays at 3 while the popup reports
  // nothing new and becomes 4 once it reports news.
  env.employees->staff.push_back(Staff("4", "赵六", 1));
  env.updates = {false};
  presenter.UpdateClick();
  // The trace encloses the popup, entered after the yes and left once the popup has returned.
  EXPECT_THAT(env.events, ElementsAre(std::string("ask:") + kUpdateQuestion, std::string("enter:") + kTraceName,
                                      std::string("update:1|") + kUpdateWaitText, std::string("leave:") + kTraceName));
  EXPECT_EQ(pages.RecordCount, 3);

  env.updates = {true};
  presenter.UpdateClick();
  EXPECT_EQ(pages.RecordCount, 4);
  EXPECT_EQ(presenter.Summary().total, 4);
}

TEST_F(YgcbxxPresenterTest, OpenTakesTheRowsEmployee) {
  presenter.Create();
  presenter.Search();
  // Row 1 is the second employee, R2. The rows -1 and 7 do not exist and must be passed over
  // without opening anything.
  presenter.Open(1);
  presenter.Open(-1);
  presenter.Open(7);
  EXPECT_THAT(env.details, ElementsAre("D1|R2"));
}

TEST_F(YgcbxxPresenterTest, ExportPaths) {
  pages.PageSize = 10;
  presenter.Create();
  // Nothing checked; all on an empty page.
  presenter.Export(kExportSelected, prompts);
  // No name contains this text, so the page is empty although the service still has staff;
  // exporting all is then refused before the file dialog is shown.
  view.conditions.xm = "nobody";
  presenter.Search();
  presenter.Export(kExportAll, prompts);
  EXPECT_THAT(env.Infos(), ElementsAre("导出失败：请先选择要导出的职工。", "导出失败：没有数据可以导出。"));
  EXPECT_EQ(prompts.asked, 0);

  // All, under a name condition: every employee, without conditions.
  env.events.clear();
  // One employee matches on the page, yet three are exported: the rows are fetched again with
  // blank conditions, as the last logged call shows.
  view.conditions.xm = "张";
  presenter.Search();
  prompts.answer = "/out/a.xlsx";
  presenter.Export(kExportAll, prompts);
  EXPECT_EQ(prompts.filter, "*.xlsx");
  EXPECT_EQ(prompts.proposed, "职工参保信息表.xlsx");
  EXPECT_THAT(env.events, Contains("copy:/apps/M7/Templates/Export/员工社会保险费缴费登记表.xlsx>/out/a.xlsx"));
  EXPECT_EQ(env.employees->exported.size(), 3u);
  EXPECT_EQ(env.employees->calls.back(), "list:-1||||-1|");
  EXPECT_EQ(env.Infos().back(), "导出成功。");

  // Two checked: those two.
  view.conditions.xm = "";
  // A search renews the rows, so the marks are set after it. Rows 0 and 2 are chosen to leave a
  // gap, which a simple cut of the first two would not pass.
  presenter.Search();
  presenter.SetChecked(0, true);
  presenter.SetChecked(2, true);
  presenter.Export(kExportSelected, prompts);
  ASSERT_EQ(env.employees->exported.size(), 2u);
  EXPECT_EQ(env.employees->exported[1].xm, "王五");

  // An existing file; a failing export; cancel shows nothing.
  env.existing.insert("/out/a.xlsx");
  // The marks from above still hold, so the export gets past the check for chosen rows and stops
  // at the name.
  presenter.Export(kExportSelected, prompts);
  EXPECT_EQ(env.Infos().back(), "导出失败：[/out/a.xlsx]已经存在，请选择其他文件名");
  prompts.answer = "/out/b.xlsx";
  env.employees->failExport = true;
  presenter.Export(kExportSelected, prompts);
  EXPECT_EQ(env.Infos().back(), "导出失败：写入失败");
  // Counted before the cancelled dialog, because cancelling must add no message of any kind.
  const size_t shown = env.Infos().size();
  prompts.answer.reset();
  presenter.Export(kExportAll, prompts);
  EXPECT_EQ(env.Infos().size(), shown);
}

// The writer fills only the copy the export made: a failed copy (the reason given) or a name
// another program took between the check and the copy stops with the failure text.
TEST_F(YgcbxxPresenterTest, AFailedCopyStopsTheExport) {
  struct Case {
    const char* name;
    const char* item;
    bool appears;
    const char* text;
  };
  // Both export items are crossed with both reasons, since each must stop in the same way.
  const Case cases[] = {
      {"all, copy fails", kExportAll, false, "导出失败：No such file or directory"},
      {"checked, copy fails", kExportSelected, false, "导出失败：No such file or directory"},
      {"all, name taken", kExportAll, true, "导出失败：[/out/c.xlsx]已经存在，请选择其他文件名"},
      {"checked, name taken", kExportSelected, true, "导出失败：[/out/c.xlsx]已经存在，请选择其他文件名"},
  };
  pages.PageSize = 10;
  presenter.Create();
  presenter.Search();
  // Set once for all cases, so a failed export must not clear the marks, or the later checked
  // cases would end with the message about nothing chosen.
  presenter.SetChecked(1, true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    env.events.clear();
    // The copy of an earlier case may have put the name in here, which would stop the next export
    // before it copies.
    env.existing.clear();
    env.employees->calls.clear();
    env.employees->exportedTo.clear();
    // The copy fails in each case, also where the name is taken; there the text about the existing
    // file has to win over the copy's own reason.
    env.copyOk = false;
    env.appearsOnCopy = c.appears ? "/out/c.xlsx" : "";
    prompts.answer = "/out/c.xlsx";
    presenter.Export(c.item, prompts);
    EXPECT_THAT(env.events, Contains("copy:/apps/M7/Templates/Export/员工社会保险费缴费登记表.xlsx>/out/c.xlsx"));
    EXPECT_THAT(env.Infos(), ElementsAre(c.text));
    EXPECT_EQ(env.employees->exportedTo, "");
    // The copy comes before the employees are fetched, so when it fails even an export of all
    // makes no list call.
    EXPECT_THAT(env.employees->calls, IsEmpty());
  }
}

// ---- The update popup ----

struct PopupCase {
  const char* name;
  int mode;
  bool success;
  int added, changed;
  bool cleared;
  bool result;
  std::vector<std::string> infos;
};

TEST(UpdatePopupPresenter, ResultTexts) {
  // The result is true only for a success with something added or changed. A part with count zero
  // is left out of the text. Mode 0 is silent on failure or no news, and after a full reload it
  // gives the short text, while mode 1 still names the count.
  const PopupCase cases[] = {
      {"two new", 1, true, 2, 0, false, true, {"更新成功，本次操作新增 2条职工参保信息。"}},
      {"new and changed", 1, true, 1, 1, false, true, {"更新成功，本次操作新增 1条职工参保信息，变更 1条职工参保信息。"}},
      {"changed only", 0, true, 0, 3, false, true, {"更新成功，变更 3条职工参保信息。"}},
      {"nothing, user", 1, true, 0, 0, false, false, {"已是最新数据，无需更新。"}},
      {"nothing, automatic", 0, true, 0, 0, false, false, {}},
      {"failed, user", 1, false, 0, 0, false, false, {"更新失败： 网络不通"}},
      {"failed, automatic", 0, false, 0, 0, false, false, {}},
      {"full reload, automatic", 0, true, 3, 0, true, true, {"更新成功。"}},
      {"full reload, user", 1, true, 3, 0, true, true, {"更新成功，本次操作新增 3条职工参保信息。"}},
  };
  for (const PopupCase& c : cases) {
    FakeEnv env;
    // Mode 0 would not start without this stored value, so it is set for all cases.
    env.stored["ygcbxx_gxsj"] = "2026-01-01";
    env.bools["ygcbxx_cleard"] = c.cleared;
    // This runs inside Start. The result must be reset before the service is started, otherwise
    // the outcome written here would be wiped before Finished reads it.
    env.employees->onStart = [&](ygcbxx_test::FakeUpdateInfo& info) {
      info.success = c.success;
      info.added = c.added;
      info.changed = c.changed;
      info.error = c.success ? "" : "网络不通";
    };
    TUpdateYgcbxxPresenter p(env, c.mode, "更新中");
    ASSERT_TRUE(p.Start(77)) << c.name;
    EXPECT_TRUE(p.Waiting());
    // The window's handle is kept in the shared bag while the popup is open, and closing the popup
    // sets it back to 0.
    EXPECT_EQ(env.handles["ygcbxx_handle"], 77);
    EXPECT_EQ(env.employees->info->resets, 1);
    EXPECT_THAT(env.employees->calls, ElementsAre("start:D1"));
    p.Finished();
    p.Closed(77);
    EXPECT_EQ(p.Result(), c.result) << c.name;
    EXPECT_EQ(env.Infos(), c.infos) << c.name;
    EXPECT_EQ(env.events.front(), "wait:更新中");
    // Finished and Closed both ran, but the wait box may be closed only once between them.
    EXPECT_EQ(std::count(env.events.begin(), env.events.end(), "close"), 1) << c.name;
    EXPECT_EQ(env.handles["ygcbxx_handle"], 0) << c.name;
  }
}

// The background step after an earlier download notifies the same window: a notice that
// finds this run without an outcome yet leaves the wait on, and the run's own notice ends it.
TEST(UpdatePopupPresenter, ANoticeBeforeTheOutcomeIsPassedOver) {
  for (const bool success : {true, false}) {
    FakeEnv env;
    env.stored["ygcbxx_gxsj"] = "2026-01-01";
    // No script is set, so after Start the result is blank, neither success nor error text, which
    // is how a run without an outcome looks.
    TUpdateYgcbxxPresenter p(env, 1, "更新中");
    ASSERT_TRUE(p.Start(77));
    ASSERT_EQ(env.employees->info->resets, 1);
    // A count alone is no outcome: with one employee added but no success and no error, the notice
    // must be passed over.
    env.employees->info->added = 1;  // a page stored, the download not over
    EXPECT_FALSE(p.Finished());
    EXPECT_TRUE(p.Waiting());
    EXPECT_THAT(env.Infos(), IsEmpty());
    EXPECT_EQ(std::count(env.events.begin(), env.events.end(), "close"), 0);

    // Either the success flag or an error text settles the run, so both ways are tried; the count
    // of 1 reaches the message only on success.
    env.employees->info->success = success;
    if (!success) env.employees->info->error = "网络不通";
    EXPECT_TRUE(p.Finished());
    EXPECT_FALSE(p.Waiting());
    EXPECT_EQ(p.Result(), success);
    EXPECT_THAT(env.Infos(), ElementsAre(success ? "更新成功，本次操作新增 1条职工参保信息。" : "更新失败： 网络不通"));
    EXPECT_EQ(std::count(env.events.begin(), env.events.end(), "close"), 1);
  }
}

TEST(UpdatePopupPresenter, AutomaticModeStopsForHiddenFunctionOrNoDownload) {
  struct Case {
    const char* name;
    std::string hide, dzHide, zsms, gxsj;
    bool goOn;
  };
  // A run stops when the first list holds the function's code, when the second does and zsms is
  // 01, or when no download time is stored. Under zsms 00 the second list has no effect.
  const Case cases[] = {
      {"hidden", "M7300-01-01-01-00,M7300-01-02-01-00", "", "00", "t", false},
      {"hidden for zsms 01", "", "M7300-01-02-01-00", "01", "t", false},
      {"dz list ignored for zsms 00", "", "M7300-01-02-01-00", "00", "t", true},
      {"never downloaded", "", "", "00", "", false},
      {"goes on", "", "", "00", "t", true},
  };
  for (const Case& c : cases) {
    FakeEnv env;
    env.differ["hide_menu_code"] = c.hide;
    env.differ["dz_hide_menu_code"] = c.dzHide;
    env.zsms = c.zsms;
    env.stored["ygcbxx_gxsj"] = c.gxsj;
    TUpdateYgcbxxPresenter automatic(env, 0, "w");
    EXPECT_EQ(automatic.Start(5), c.goOn) << c.name;
    if (!c.goOn) {
      // A run that stops must leave no trace: no wait box, no message and no start at the service.
      EXPECT_THAT(env.events, IsEmpty()) << c.name;
      EXPECT_THAT(env.employees->calls, IsEmpty()) << c.name;
      EXPECT_FALSE(automatic.Result());
    }
    // User mode always goes on.
    FakeEnv user;
    // The same hiding lists apply, and no download time is stored here, yet mode 1 starts all the
    // same.
    user.differ = env.differ;
    TUpdateYgcbxxPresenter manual(user, 1, "w");
    EXPECT_TRUE(manual.Start(6)) << c.name;
  }
}

TEST(UpdatePopupPresenter, TimeOutAndForeignHandle) {
  // Both modes end without a result and with the handle cleared; they differ only in the message,
  // which mode 0 keeps to itself.
  for (int mode : {1, 0}) {
    FakeEnv env;
    env.stored["ygcbxx_gxsj"] = "t";
    TUpdateYgcbxxPresenter p(env, mode, "w");
    ASSERT_TRUE(p.Start(9));
    // The result object is still blank here, so the failure text comes from the time-out itself
    // and not from the service.
    p.TimedOut();
    p.Closed(9);
    EXPECT_FALSE(p.Result());
    EXPECT_FALSE(p.Waiting());
    if (mode == 1)
      EXPECT_THAT(env.Infos(), ElementsAre("更新失败： 等待更新结果超时。"));
    else
      EXPECT_THAT(env.Infos(), IsEmpty());
    EXPECT_EQ(env.handles["ygcbxx_handle"], 0);
  }
  // A later popup's handle stays.
  FakeEnv env;
  TUpdateYgcbxxPresenter p(env, 1, "w");
  ASSERT_TRUE(p.Start(9));
  // Stands for a second popup that has registered itself meanwhile. Closing with 9 must clear the
  // entry only if it still holds 9, or the newer window would lose its notices.
  env.handles["ygcbxx_handle"] = 10;
  p.Closed(9);
  EXPECT_EQ(env.handles["ygcbxx_handle"], 10);
}

TEST(YgcbxxGuard, ExceptionBecomesErrorMessage) {
  FakeEnv env;
  // The exception ends inside Guard and its text becomes the message; were it to escape, the test
  // would fail here.
  Guard(env, [] { throw std::runtime_error("坏了"); });
  EXPECT_THAT(env.events, ElementsAre("error:坏了"));
}

}  // namespace
