// The contribution-wage view over the real services (the views' test bed): the start mode
// from the stored rows and switches, paging over the rows of addZczg, cell edits read back
// from the service, a write refused by the database, and the month notice.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QScrollBar>
#include <QTest>

#include <memory>
#include <string>

#include "controls/buttons/QMXCheckBox.h"
#include "controls/buttons/QMXSpeedButton.h"
#include "controls/combo/QMXComboBox.h"
#include "controls/dateedit/DateEdit.h"
#include "controls/edit/QMXEdit.h"
#include "controls/edit/QMXUnicodeEdit.h"
#include "declview/testing/viewsbed.h"
#include "fake_jfgzsb.h"
#include "views/accessors.h"
#include "views/jfgzsb/JfgzsbEnv.h"
#include "views/jfgzsb/ViewJfgzsb.h"
#include "win/values.h"

namespace {

using namespace dunmere::testing;
using namespace dunmere::jfgzsb;
using ::testing::ElementsAre;

// Calling it from the initialiser of a namespace-scope variable registers the environment without
// any test having to ask for it.
const auto* g_bed = AddViewsEnvironment({"declview_jfgzsb_services_tests"});

// The fixed "today" of these tests. The month test depends on it: October 2026 is an earlier month
// and December 2026 the current one.
win::TDateTime December2026() { return win::EncodeDate(2026, 12, 10); }

// Each test stores its rows and switches first and calls Open last, because the view reads them
// while it opens. The helpers then compare what the view shows with what the database holds.
class JfgzsbServices : public TViewsTest {
 protected:
  void SetUp() override {
    TViewsTest::SetUp();
    // The clock is set on the class, not on one object, so it also holds for the environment the
    // view builds for itself, and TearDown has to take it back.
    TJfgzsbServicesEnv::SetClock(&December2026);
  }
  void TearDown() override {
    // The view goes first, while the clock and the services it uses are still in place.
    form.reset();
    TJfgzsbServicesEnv::SetClock({});
    TViewsTest::TearDown();
  }

  // The view of the kind over the real services, shown and loaded.
  TfrmJfgzsb& Open(int sbtype) {
    form = std::make_unique<TfrmJfgzsb>(nullptr, "sbtype=" + std::to_string(sbtype));
    form->resize(1200, 700);
    form->show();
    // CurrentPage other than 0 means that rows have arrived. A view without records may stay at
    // page 0, so there the closed wait box ends the wait. EXPECT is used because the ASSERT macros
    // cannot stand in a function that returns a value.
    EXPECT_TRUE(WaitUntil([&] { return form->CurrentPage != 0 || form->RecordCount == 0 && Loaded(); }));
    return *form;
  }
  // The bed logs wait box events in order, "show:" with the text and then "close". A load is over
  // when the last event is "close"; before the first event the answer is false.
  bool Loaded() const { return !waits.empty() && waits.back() == "close"; }
  QModelIndex Cell(int row, int column) const { return form->model->index(row, column); }
  std::string Text(int row, int column) const { return Cell(row, column).data().toString().toStdString(); }
  // The names of the page's rows.
  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    for (int r = 0; r < form->model->rowCount(); ++r) out.push_back(Text(r, 2));
    return out;
  }
  // The stored wage of the employee's pending row at the office.
  std::string StoredWage(const std::string& id, const std::string& office = kOfficeA) {
    // The wage is formatted with two decimals in SQL, so tests compare plain text such as
    // "1234.50". No matching row gives an empty string, which differs from a stored "0.00".
    const auto v = Column("SELECT printf('%.2f', xjfgz) AS v FROM sb_jfgzsbb WHERE rydjxh = ? AND swjgdm = ?",
                          {Employee(id).rydjxh, office});
    return v.empty() ? "" : v[0];
  }
  // Searches only the rows of the page now shown and gives -1 if the employee is not among them.
  // Tests call it again after an edit instead of keeping the old index, as the rows may have been
  // loaded anew.
  int RowOf(const std::string& id) const {
    for (int r = 0; r < form->model->rowCount(); ++r)
      if (form->Presenter().Row(r)->rydjxh == Employee(id).rydjxh && form->Presenter().Row(r)->swjgdm == kOfficeA)
        return r;
    return -1;
  }

  std::unique_ptr<TfrmJfgzsb> form;
};

// ---- The start mode ----

struct TStartCase {
  const char* name;
  int pendingSbtype;  // -1: none
  // Has no effect when pendingSbtype is -1, since no row is stored then.
  int pendingSbly;
  const char* showAxzJfgz;
  bool jgsydw;
  // The Sbly the presenter must report after opening.
  int mode;
  bool switchShown;
};

class JfgzsbStartMode : public JfgzsbServices, public ::testing::WithParamInterface<TStartCase> {};

// The view is always opened with sbtype 1, so a stored row with pendingSbtype 0 belongs to the
// other kind.
TEST_P(JfgzsbStartMode, FollowsTheStoredRowsAndTheSwitch) {
  const TStartCase& c = GetParam();
  SetSwitches({{"showAxzJfgz", c.showAxzJfgz}});
  SetJgsydw(c.jgsydw);
  // The row has to exist before Open, which is when the start mode is chosen.
  if (c.pendingSbtype >= 0) AddEmployee("E2", c.pendingSbtype, c.pendingSbly, "6100");
  auto& f = Open(1);
  EXPECT_EQ(f.Presenter().Sbly(), c.mode);
  EXPECT_EQ(f.lblSbly->isVisibleTo(&f), c.switchShown);
  // The label names the mode a click leads to, not the current one: in mode 0 it offers declaring
  // by insurance item.
  if (c.switchShown) EXPECT_EQ(f.lblSbly->text().toStdString(), "按险种申报缴费工资");
  EXPECT_FALSE(f.vtMain->isColumnHidden(9));
}

// Stored rows of the opened kind decide the mode even against the switch: a row with sbtype 1 and
// sbly 1 gives mode 1 although the switch is "00". A row with sbtype 0 is ignored, so the third
// case starts in mode 0 like the first.
INSTANTIATE_TEST_SUITE_P(
    Table, JfgzsbStartMode,
    ::testing::Values(TStartCase{"NoRows", -1, 0, "01", true, 0, true},
                      TStartCase{"ByItemRowsOfTheKind", 1, 1, "00", true, 1, false},
                      TStartCase{"ByItemRowsOfTheOtherKindOnly", 0, 1, "01", true, 0, true},
                      TStartCase{"ByPersonRowsOnly", 1, 0, "01", false, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Paging ----

TEST_F(JfgzsbServices, PagesTheRowsOfAllInsuredAndQueriesFromPageOne) {
  // With 10 rows a page, the 26 rows make three pages of 10, 10 and 6. The size is stored before
  // the view opens.
  StorePageSize(10);
  AddZczg(0, 0);
  auto& f = Open(0);
  EXPECT_EQ(f.lblPageRecCount->text().toStdString(), "共26条记录");
  EXPECT_EQ(f.lblPageInfo->text().toStdString(), "1/3");
  EXPECT_EQ(f.model->rowCount(), 10);
  // As the service orders them.
  const auto all = PendingRows(0, 0);
  // An ASSERT, because the loop below reads the entries 10 to 19, which are the rows of page 2.
  ASSERT_EQ(all.size(), 26u);
  f.imgPageNextClick();
  EXPECT_EQ(f.lblPageInfo->text().toStdString(), "2/3");
  std::vector<std::string> expected;
  for (size_t i = 10; i < 20; ++i) expected.push_back(all[i]->xm);
  EXPECT_EQ(Names(), expected);
  f.imgPageNextClick();
  EXPECT_EQ(f.model->rowCount(), 6);

  // A name condition from page 3: the matches, counted, from page 1.
  f.edtXm->SetText("张");
  f.btnSearchClick();
  EXPECT_EQ(f.lblPageRecCount->text().toStdString(), "共4条记录");
  EXPECT_EQ(f.lblPageInfo->text().toStdString(), "1/1");
  std::vector<std::string> names = Names();
  // Sorted by bytes, so the check does not depend on the service's order. Both rows named "张三"
  // must be there, as equal names are separate employees.
  std::sort(names.begin(), names.end());
  EXPECT_THAT(names, ElementsAre("张三", "张三", "张华", "张敏"));

  // "重置" empties the conditions and loads nothing.
  f.btnResetClick();
  EXPECT_EQ(f.edtXm->Text(), "");
  // The four matches of the last search stay on screen until the next query.
  EXPECT_EQ(f.model->rowCount(), 4);
}

// ---- Editing ----

TEST_F(JfgzsbServices, WageEditsAreStoredAndARefusedWriteShowsTheStoredWage) {
  AddZczg(0, 0);
  auto& f = Open(0);
  const int row = RowOf("E3");
  ASSERT_GE(row, 0);
  f.vtMainColumnClick(Cell(row, 8));
  ASSERT_FALSE(f.edtXjfgz->isHidden());
  EXPECT_EQ(f.edtXjfgz->Text(), "0.00");
  // Emptied first, because keyClicks types into the text already there.
  f.edtXjfgz->clear();
  QTest::keyClicks(f.edtXjfgz, "1234.5");
  // The exit handler is called directly, so the commit does not depend on which window has the
  // focus.
  f.edtXjfgzExit();
  EXPECT_EQ(StoredWage("E3"), "1234.50");
  EXPECT_EQ(Text(RowOf("E3"), 8), "1,234.50");
  // The editor shows the stored text without separators.
  f.vtMainColumnClick(Cell(RowOf("E3"), 8));
  EXPECT_EQ(f.edtXjfgz->Text(), "1234.50");
  // A scroll commits; an emptied editor stores 0.
  f.edtXjfgz->clear();
  // A scroll bar signals only a changed value, so this step needs more rows than the view can show
  // at once.
  f.vtMain->verticalScrollBar()->setValue(f.vtMain->verticalScrollBar()->maximum());
  EXPECT_TRUE(f.edtXjfgz->isHidden());
  EXPECT_EQ(StoredWage("E3"), "0.00");

  // The database refuses the write: the service's text, and the cell shows what is stored.
  Exec("UPDATE sb_jfgzsbb SET xjfgz = 4321 WHERE rydjxh = ?", {Employee("E4").rydjxh});
  // Has to come after the direct UPDATE above, which it would refuse as well.
  RefuseWrites("sb_jfgzsbb", "UPDATE", "写入被拒绝");
  // The UPDATE went past the view, so the page is set again before the row is looked up and
  // edited.
  f.SetCurrentPage(1);
  const int r4 = RowOf("E4");
  ASSERT_GE(r4, 0);
  f.vtMainColumnClick(Cell(r4, 8));
  f.edtXjfgz->SetText("777");
  f.edtXjfgzExit();
  ASSERT_EQ(BoxTexts(sorrel::TUIBoxKind::Error).size(), 1u);
  EXPECT_NE(BoxTexts(sorrel::TUIBoxKind::Error)[0], "");
  // 777 must reach neither the table nor the cell; 4321 differs from the wages used earlier, so a
  // stale value would show up.
  EXPECT_EQ(StoredWage("E4"), "4321.00");
  EXPECT_EQ(Text(RowOf("E4"), 8), "4,321.00");
}

TEST_F(JfgzsbServices, AnEarlierMonthGivesTheNoticeOnceAndIsStored) {
  AddEmployee("E5", 1, 0);
  auto& f = Open(1);
  ASSERT_EQ(f.model->rowCount(), 1);
  EXPECT_EQ(Text(0, 9), "请选择生效年月");
  f.vtMainColumnClick(Cell(0, 9));
  ASSERT_FALSE(f.dtSxny->isHidden());
  EXPECT_EQ(f.dtSxny->EditControl()->text().toStdString(), "");
  // Only year and month are kept: the first of October is stored as "2026-10".
  f.dtSxnySelectDate(win::EncodeDate(2026, 10, 1));
  EXPECT_THAT(BoxTexts(sorrel::TUIBoxKind::Information), ElementsAre(kBackPayNotice));
  EXPECT_EQ(Column("SELECT sxny AS v FROM sb_jfgzsbb"), std::vector<std::string>{"2026-10"});
  EXPECT_EQ(Text(0, 9), "2026-10");

  // The current month: no notice.
  f.vtMainColumnClick(Cell(0, 9));
  f.dtSxnySelectDate(win::EncodeDate(2026, 12, 1));
  // The bed collects the box texts over the whole test, so a count that is still 1 proves that the
  // second choice gave no notice.
  EXPECT_EQ(BoxTexts(sorrel::TUIBoxKind::Information).size(), 1u);
  EXPECT_EQ(Column("SELECT sxny AS v FROM sb_jfgzsbb"), std::vector<std::string>{"2026-12"});
}

// ---- Mode switch ----

TEST_F(JfgzsbServices, SwitchingWithPendingRowsAsksAndClearsThemOnYes) {
  SetSwitches({{"showAxzJfgz", "01"}});
  // Together with the switch "01" this makes the link visible although by-person rows are pending.
  SetJgsydw(true);
  AddZczg(1, 0);
  auto& f = Open(1);
  ASSERT_EQ(f.Presenter().Sbly(), 0);
  ASSERT_TRUE(f.lblSbly->isVisibleTo(&f));

  // The answer for the next question box. After a no, the mode, the 26 stored rows and the 26
  // shown rows must all be unchanged.
  answers = {false};
  f.lblSblyClick();
  EXPECT_THAT(BoxTexts(sorrel::TUIBoxKind::Question), ElementsAre(kSwitchQuestion));
  EXPECT_EQ(f.Presenter().Sbly(), 0);
  EXPECT_EQ(Count("sb_jfgzsbb"), 26);
  EXPECT_EQ(f.model->rowCount(), 26);

  answers = {true};
  f.lblSblyClick();
  EXPECT_EQ(BoxTexts(sorrel::TUIBoxKind::Question).size(), 2u);
  EXPECT_EQ(f.Presenter().Sbly(), 1);
  // A yes deletes the pending rows from the database and not just from the view, and only then is
  // the other mode in force.
  EXPECT_EQ(Count("sb_jfgzsbb"), 0);
  EXPECT_EQ(f.model->rowCount(), 0);
  EXPECT_EQ(f.lblSbly->text().toStdString(), "按职工申报缴费工资");
  EXPECT_FALSE(f.vtMain->isColumnHidden(5));

  // Back without pending rows: no question.
  f.lblSblyClick();
  EXPECT_EQ(BoxTexts(sorrel::TUIBoxKind::Question).size(), 2u);
  EXPECT_EQ(f.Presenter().Sbly(), 0);
}

// ---- A service that fails while loading ----

TEST_F(JfgzsbServices, AServiceWhoseGetDataThrowsShowsItsTextAndClosesTheWaitBox) {
  // A double under the service's identifier, as the factory hands it to the view.
  sorrel::Ref<jfgzsb_test::FakeJfgzsbService> fake(new jfgzsb_test::FakeJfgzsbService);
  sorrel::Ref<sorrel::IServiceFactory> factory = Bed().sandbox->Factory();
  ASSERT_TRUE(factory);
  // The double is registered before the getters are reset and the form is built, so that the
  // view's lookup finds it and not a service fetched earlier.
  factory->RegisterSingleton(declservice::IJfgzsbService::IID, fake.get());
  dunmere::ResetViewServiceGetters();

  form = std::make_unique<TfrmJfgzsb>(nullptr, "sbtype=0");
  fake->throwOnGetData = "读取待申报数据失败";
  form->resize(1200, 700);
  form->show();
  // Waits for the closed box alone, as a failed load brings no page to wait for.
  EXPECT_TRUE(WaitUntil([&] { return Loaded(); }));
  EXPECT_THAT(BoxTexts(sorrel::TUIBoxKind::Error), ElementsAre("读取待申报数据失败"));
  // Exactly one show and one close: the exception must not leave the box open.
  EXPECT_THAT(waits, ElementsAre(std::string("show:") + kLoadingText, "close"));
  EXPECT_EQ(form->model->rowCount(), 0);

  // The form is destroyed before its service is taken out of the factory. The second reset keeps
  // later tests from getting the double.
  form.reset();
  factory->RegisterSingleton(declservice::IJfgzsbService::IID, nullptr);
  dunmere::ResetViewServiceGetters();
  EXPECT_EQ(Count("sb_jfgzsbb"), 0);
}

}  // namespace
