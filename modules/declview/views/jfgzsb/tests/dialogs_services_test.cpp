// The contribution-wage dialogs over the real services (the views' test bed: offices A and
// B, E1 insured at both, the others at A): the add dialog's refusals, offices, search,
// duplicate, continued and by-item saves read back from the service; the batch update by
// ratio and amount, its months and a write the database refuses; the unit numbers of the
// employer's registrations.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <QHeaderView>
#include <QTreeView>

#include <nlohmann/json.hpp>

#include "controls/buttons/QMXCheckBox.h"
#include "controls/buttons/QMXSpeedButton.h"
#include "controls/combo/QMXComboBox.h"
#include "controls/dateedit/DateEdit.h"
#include "controls/edit/QMXEdit.h"
#include "controls/search/IntelligentSearch.h"
#include "controls/search/IntelligentSearchPop.h"
#include "controls/unicode/TessamEditW.h"
#include "declservice/dictmgr.h"
#include "declservice/getters.h"
#include "declview/testing/viewsbed.h"
#include "run_modal.h"
#include "views/jfgzsb/DialogEnv.h"
#include "views/jfgzsb/JfgzsbDialogs.h"
#include "views/jfgzsb/JfgzsbEnv.h"
#include "views/jfgzsb/ViewAddSingle.h"
#include "views/jfgzsb/ViewBatchUpdate.h"
#include "views/jfgzsb/f_FrmSelectDwbh.h"

namespace {

using namespace dunmere::testing;
using namespace dunmere::jfgzsb;
using ::testing::ElementsAre;
using declservice::TJfgzsbEntity;
using declservice::TOwningList;
using jfgzsb_test::RunModal;
using sorrel::TUIBoxKind;

// Initialised at namespace scope so that the call runs during static initialisation, before any
// test starts.
const auto* g_bed = AddViewsEnvironment({"declview_jfgzsb_dialogs_services_tests"});

// The fixed day for the dialogs' clock, which makes months before May 2024 the earlier ones
// whenever the tests are run.
win::TDateTime May2024() { return win::EncodeDate(2024, 5, 10); }

win::TDateTime Month(int year, int month) { return win::EncodeDate(year, month, 1); }

std::string Str(const QString& s) { return s.toStdString(); }

class DialogServices : public TViewsTest {
 protected:
  // The base sets up its bed first and the clock is fixed after it; TearDown goes the opposite
  // way.
  void SetUp() override {
    TViewsTest::SetUp();
    TJfgzsbServicesEnv::SetClock(&May2024);
  }
  void TearDown() override {
    // The dialog goes first, while the clock and the bed it was used with are still in place.
    dialog.reset();
    // An empty clock takes May2024 away again, so that the fixed day does not reach later tests.
    TJfgzsbServicesEnv::SetClock({});
    TViewsTest::TearDown();
  }

  // The old dialog is destroyed before the new one is built; assigning alone would have both alive
  // for a moment. References from an earlier Open are no longer valid afterwards.
  TfrmAddSingle& Open(int sbtype, int sbly) {
    dialog.reset();
    dialog = std::make_unique<TfrmAddSingle>(nullptr, env, sbtype, sbly);
    dialog->show();
    return *dialog;
  }
  // The employee chosen as the search edits' choice does it.
  void Choose(const std::string& id) {
    for (const auto& e : dialog->Logic().Employees())
      if (e.rydjxh == Employee(id).rydjxh) {
        // The handler gets a pointer into the dialog's own employee list, not to a copy. It takes
        // a non-const pointer, hence the cast.
        dialog->edtXmCompleteSelect(const_cast<declservice::TYgcbxxEntity*>(&e));
        return;
      }
    // Not fatal: the test goes on with no new employee chosen, so failures after this one may only
    // be its consequence.
    ADD_FAILURE() << id << " is not offered";
  }
  std::vector<std::string> Infos() const { return BoxTexts(TUIBoxKind::Information); }
  std::vector<std::string> Errors() const { return BoxTexts(TUIBoxKind::Error); }
  QModelIndex Cell(int row, int column) const { return dialog->model->index(row, column); }

  // Declared before the dialog, which is built over it and must be destroyed first.
  TJfgzsbDlgServicesEnv env;
  std::unique_ptr<TfrmAddSingle> dialog;
};

// ---- The add dialog ----

TEST_F(DialogServices, RefusalsInTheirOrderStoreNothing) {
  // E2 has one office, which is preselected, so its cases get past the office check and fail at a
  // later one. E1 has two and stops there.
  const struct {
    const char* name;
    int sbtype;
    int sbly;
    const char* employee;
    bool uncheckAll;
    const char* expected;
  } cases[] = {
      {"no employee", 0, 0, nullptr, false, "信息填写不完整"},
      {"two offices, none chosen", 0, 0, "E1", false, "请选择主管税务机关"},
      {"by item, nothing checked", 0, 1, "E2", true, "请选择险种"},
      {"by item, daily, an item without month", 1, 1, "E2", false, "请选择生效年月"},
      {"by person, daily, no month", 1, 0, "E2", false, "请选择生效年月"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The boxes collect over the whole test, and each case expects exactly one.
    boxes.clear();
    auto& d = Open(c.sbtype, c.sbly);
    if (c.employee) Choose(c.employee);
    // Has to follow the choice of the employee, which loads the office's items with their check
    // marks set.
    if (c.uncheckAll) d.chkAll->SetChecked(false);
    // The handler is called directly, so it answers even where the button itself is disabled, as
    // it is with two offices and none chosen.
    d.btnSaveClick();
    EXPECT_THAT(Infos(), ElementsAre(c.expected));
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(Count("sb_jfgzsbb"), 0);
  }
}

TEST_F(DialogServices, AnnualDeclarationOutsideTheOfficePeriod) {
  // Office A's rule: a period of three months that leaves out the current one.
  const std::filesystem::path file = Bed().m7 / "Dictionary" / (std::string(kOfficeA) + "_规则文件.dat");
  ASSERT_TRUE(std::filesystem::exists(file)) << file;
  std::string original;
  {
    // Read as binary so that the same bytes can be written back, and in a block of its own so that
    // the stream is closed before the file is rewritten.
    std::ifstream in(file, std::ios::binary);
    original.assign(std::istreambuf_iterator<char>(in), {});
  }
  int year = 0, month = 0, day = 0;
  // The period is built around win::Now() and not around the fixed May 2024, so the expected text
  // changes with the day of the run.
  win::DecodeDate(win::Now(), year, month, day);
  // Starts in the next month up to September and in January after that, so three months fit into
  // one year and leave out the current one. In May it runs from 06 to 08, in September from 10 to
  // 12, in October from 01 to 03.
  const int first = month <= 9 ? month + 1 : 1;
  char from[16], to[16], kssbyf[16];
  std::snprintf(from, sizeof from, "%04d%02d", year, first);
  std::snprintf(to, sizeof to, "%04d%02d", year, first + 2);
  std::snprintf(kssbyf, sizeof kssbyf, "%02d", first);
  nlohmann::json rules = nlohmann::json::parse(original);
  // Taken by reference, so the matching rule is changed inside the document that is dumped below.
  for (auto& rule : rules["jfjsfwGz"]["gzLb"])
    if (rule.value("swjgdm", "") == kOfficeA) {
      rule["kssbyf"] = kssbyf;
      // The length is given as text. Three months from the first one end at first + 2, the end
      // printed in the message.
      rule["sbsc"] = "3";
    }
  // Writes the rule file and has the dictionary manager load it again. The stream is a temporary,
  // so it is flushed and closed at the end of its statement, before LoadGzwj reads the file.
  auto reload = [&](const std::string& bytes) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    sorrel::Ref<declservice::IDictMgr> mgr;
    declservice::GetDictMgr(mgr);
    mgr->LoadGzwj(kOfficeA);
  };
  reload(rules.dump());
  auto& d = Open(0, 0);
  Choose("E2");
  d.btnSaveClick();
  // Put back as soon as the save has answered and before the expectations, so that the office's
  // own rules apply again for whatever runs next.
  reload(original);
  EXPECT_THAT(Infos(), ElementsAre(std::string("【") + kOfficeAName + "】当前时间不允许进行年度缴费工资申报，允许申报时间【" +
                                   from + "】至【" + to + "】。"));
  EXPECT_TRUE(d.isVisible());
  EXPECT_EQ(Count("sb_jfgzsbb"), 0);
}

TEST_F(DialogServices, OfficesOfTheChosenEmployee) {
  auto& d = Open(0, 0);
  // One office: preselected, both buttons at once, the old wage with groups.
  Choose("E2");
  EXPECT_THAT(d.cbbSwjg->ItemList(), ElementsAre("请选择", kOfficeAName));
  EXPECT_EQ(d.cbbSwjg->currentIndex(), 1);
  EXPECT_TRUE(d.btnSave->isEnabled());
  EXPECT_TRUE(d.btnSaveContinue->isEnabled());
  // With one office the old wage is filled in without a selection by the user.
  EXPECT_EQ(d.edtYjfgz->Text(), "5,200.00");
  // E1 at two offices: none chosen, buttons disabled.
  Choose("E1");
  EXPECT_THAT(d.cbbSwjg->ItemList(), ElementsAre("请选择", kOfficeAName, kOfficeBName));
  EXPECT_EQ(d.cbbSwjg->currentIndex(), 0);
  EXPECT_FALSE(d.btnSave->isEnabled());
  EXPECT_FALSE(d.btnSaveContinue->isEnabled());
  EXPECT_EQ(d.edtYjfgz->Text(), "-");
  d.cbbSwjg->setCurrentIndex(2);
  // The selection handler is called explicitly after the index is set, and it brings the old wage
  // of the second office.
  d.cbbSwjgSelect();
  EXPECT_EQ(d.edtYjfgz->Text(), "6,200.00");
  EXPECT_TRUE(d.btnSave->isEnabled());
}

TEST_F(DialogServices, PinyinInitialsFindTheEmployee) {
  auto& d = Open(0, 0);
  d.edtXm->OpenPopup();
  auto* pop = d.edtXm->Popup();
  ASSERT_TRUE(pop->isVisible());
  // "zs" are the pinyin initials of 张三, and only one employee matches them.
  pop->Edit->SetText(u"zs");
  ASSERT_EQ(pop->Matches.Count(), 1);
  EXPECT_EQ(pop->Matches.Strings(0), u"张三");
  // The row is made current first, because Choose takes no argument saying which match is meant.
  pop->lstListView->setCurrentRow(0);
  pop->Choose();
  EXPECT_EQ(d.edtXm->Text(), u"张三");
  EXPECT_EQ(Str(QString::fromStdU16String(d.edtZjhm->Text())), Employee("E1").zjhm);
  // The prompt and E1's two offices: a choice in the popup fills the offices just as the direct
  // call of the handler does.
  EXPECT_EQ(d.cbbSwjg->count(), 3);
}

TEST_F(DialogServices, SaveAndContinueThenTheSameEmployeeAgain) {
  auto& d = Open(0, 0);
  Choose("E2");
  d.edtXjfgz->SetText("6,000");
  d.btnSaveContinueClick();
  EXPECT_TRUE(Infos().empty());
  EXPECT_TRUE(d.isVisible());
  // After a save that continues, the dialog stays open with the employee and both wages cleared,
  // ready for the next entry.
  EXPECT_EQ(d.edtXm->Text(), u"");
  EXPECT_EQ(d.edtZjhm->Text(), u"");
  EXPECT_EQ(d.edtXjfgz->Text(), "0.00");
  EXPECT_EQ(d.edtYjfgz->Text(), "0.00");
  auto rows = PendingRows(0, 0);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]->rydjxh, Employee("E2").rydjxh);
  EXPECT_EQ(rows[0]->xjfgz.ToString(2), "6000.00");
  // The old wage stored with the row is the one the dialog showed for E2, 5,200.00.
  EXPECT_EQ(rows[0]->yjfgz.ToString(2), "5200.00");

  // The employee has to be chosen again, as the save before cleared it. This time the pending row
  // of E2 makes the service refuse.
  Choose("E2");
  d.btnSaveClick();
  EXPECT_THAT(Infos(), ElementsAre("您已添加该职工，请勿重复添加。"));
  EXPECT_TRUE(d.isVisible());
  EXPECT_EQ(PendingRows(0, 0).size(), 1u);
}

TEST_F(DialogServices, ByItemStoresTheCheckedItemWithItsWage) {
  auto& d = Open(0, 1);
  Choose("E2");
  ASSERT_EQ(d.model->rowCount(), 2);
  EXPECT_TRUE(d.chkAll->Checked());
  EXPECT_EQ(Str(Cell(0, 1).data().toString()), kItemsA[0].zsxmMc);
  // Remembered from the logic before anything is unchecked, to compare with the code of the stored
  // row.
  const std::string kept = d.Logic().Item(0)->zspmdm;
  // The check mark is the check state of column 0; setting it through the model unchecks the
  // second item.
  d.model->setData(Cell(1, 0), Qt::Unchecked, Qt::CheckStateRole);
  // A click in the wage column opens the edit over that cell; without it there would be nothing to
  // type into.
  d.vtMainColumnClick(Cell(0, 4));
  ASSERT_FALSE(d.edtXjfgzxz->isHidden());
  d.edtXjfgzxz->SetText("5000");
  // The typed text reaches the item when the edit is left, so this has to come before the save.
  d.edtXjfgzxzExit();
  d.btnSaveClick();
  EXPECT_TRUE(Infos().empty());
  // Accepted shows that this button closes the dialog after a save, unlike save and continue.
  EXPECT_EQ(d.result(), QDialog::Accepted);
  auto rows = PendingRows(0, 1);
  ASSERT_EQ(rows.size(), 1u);
  auto* xz = dynamic_cast<declservice::TJfgzsbxzEntity*>(rows[0].get());
  ASSERT_NE(xz, nullptr);
  EXPECT_EQ(xz->zspmdm, kept);
  EXPECT_EQ(xz->xjfgz.ToString(2), "5000.00");
}

TEST_F(DialogServices, ByPersonDailyStoresTheMonthOnTheRowAndEveryItem) {
  auto& d = Open(1, 0);
  Choose("E2");
  d.edtXjfgz->SetText("6000");
  d.dtSxny->SetDate(Month(2024, 6));
  d.btnSaveClick();
  EXPECT_TRUE(Infos().empty());
  EXPECT_EQ(d.result(), QDialog::Accepted);
  EXPECT_THAT(Column("SELECT sxny AS v FROM sb_jfgzsbb"), ElementsAre("2024-06"));
  // One month for each of E2's two items, equal to the month on the row.
  EXPECT_THAT(Column("SELECT sxny AS v FROM sb_jfgzsbxzb"), ElementsAre("2024-06", "2024-06"));
  // Formatted in the query, so the comparison does not depend on how the database prints the
  // number.
  EXPECT_THAT(Column("SELECT printf('%.2f', xjfgz) AS v FROM sb_jfgzsbxzb"), ElementsAre("6000.00", "6000.00"));
}

TEST_F(DialogServices, EarlierMonthsGiveTheirNoticesAndAreKept) {
  auto& d = Open(1, 1);
  Choose("E2");
  d.vtMainColumnClick(Cell(0, 5));
  ASSERT_FALSE(d.dtSxnyxz->isHidden());
  d.dtSxnyxzSelectDate(Month(2024, 3));
  // The grid's notice ends without a full stop and the one of the month field below ends with it;
  // both are compared exactly.
  EXPECT_THAT(Infos(), ElementsAre("生效年月早于当前月份将产生补缴信息，请确认"));
  EXPECT_EQ(Str(Cell(0, 5).data().toString()), "2024-03");

  boxes.clear();
  // Open destroys the first dialog, so d must not be used from here on.
  auto& m = Open(1, 0);
  m.dtSxny->SetDate(Month(2024, 3));
  // Called after the date is set, and the date must still be in the field after the notice.
  m.dtSxnySelectDate(Month(2024, 3));
  EXPECT_THAT(Infos(), ElementsAre("生效年月早于当前月份将产生补缴信息，请确认。"));
  EXPECT_EQ(m.dtSxny->EditControl()->Text(), "2024-03");
}

TEST_F(DialogServices, EntryAnswersTrueOnlyWhenSaved) {
  // The first function opens the dialog and gives its answer; the second acts on the dialog while
  // it is open.
  EXPECT_TRUE(RunModal<TfrmAddSingle>([] { return ShowAddSingle(0, 0); },
                                      [&](TfrmAddSingle& d) {
                                        // The employee is looked up here because Choose works on
                                        // the fixture's own dialog, and this one is created inside
                                        // ShowAddSingle.
                                        for (const auto& e : d.Logic().Employees())
                                          if (e.rydjxh == Employee("E3").rydjxh)
                                            d.edtXmCompleteSelect(const_cast<declservice::TYgcbxxEntity*>(&e));
                                        d.btnSaveClick();
                                      }));
  EXPECT_EQ(PendingRows(0, 0).size(), 1u);
  EXPECT_FALSE(RunModal<TfrmAddSingle>([] { return ShowAddSingle(0, 0); },
                                       [](TfrmAddSingle& d) { d.btnCancelClick(); }));
}

// ---- The batch update ----

class BatchServices : public DialogServices {
 protected:
  // The pending rows of E2, E3 and E4 by person, with the old wages given (as the view's
  // copies carry them).
  TOwningList<TJfgzsbEntity> Rows(int sbtype, const std::vector<std::string>& oldWages) {
    // Each row is stored with a new wage of 1234, so that a wage the update leaves alone can be
    // recognised. Only daily rows get a month.
    for (const char* id : {"E2", "E3", "E4"}) AddEmployee(id, sbtype, 0, "1234", sbtype == 1 ? "2023-01" : "");
    auto rows = PendingRows(sbtype, 0);
    // The old wages are set on the copies alone. A list shorter than the rows, such as the empty
    // one, leaves the remaining rows as they were read.
    for (size_t i = 0; i < rows.size() && i < oldWages.size(); ++i)
      rows[i]->yjfgz = *win::Currency::Parse(oldWages[i]);
    return rows;
  }
  // Reads the rows from the service again each time, so it shows what was written and not what the
  // copies hold.
  std::vector<std::string> Stored(int sbtype, const char* column) {
    std::vector<std::string> out;
    for (const auto& r : PendingRows(sbtype, 0))
      out.push_back(std::string(column) == "sxny" ? r->sxny : r->xjfgz.ToString(2));
    return out;
  }
  bool Run(int sbtype, TOwningList<TJfgzsbEntity>& rows, int kind, const char* value,
           std::optional<win::TDateTime> month = std::nullopt) {
    return RunModal<TfrmBatchUpdate>([&] { return ShowBatchUpdate(sbtype, 0, rows); },
                                     [&](TfrmBatchUpdate& d) {
                                       // Index 0 is the ratio and index 1 the fixed amount. The
                                       // change handler is called directly, and the value is
                                       // entered after it.
                                       d.cbbUpdateType->setCurrentIndex(kind);
                                       d.cbbUpdateTypeChange();
                                       d.edtJfgz->SetText(value);
                                       if (month) d.dtSxny->SetDate(*month);
                                       d.btnOKClick();
                                     });
  }
};

TEST_F(BatchServices, ByRatioFromTheOldWage) {
  auto rows = Rows(0, {"3000", "-1", "1000.01"});
  EXPECT_TRUE(Run(0, rows, 0, "110"));
  // 110 percent of 3000 is 3300.00 and of 1000.01 is 1100.011, stored as 1100.01. The old wage of
  // -1 keeps its 1234.00.
  EXPECT_THAT(Stored(0, "xjfgz"), ElementsAre("3300.00", "1234.00", "1100.01"));
  EXPECT_THAT(waits, ::testing::Contains("show:正在更新..."));
  EXPECT_EQ(waits.back(), "close");
  rows = PendingRows(0, 0);
  // The rows were read again, so the old wage is set on the new copy. The result of 333.30 is
  // 33.33 percent of this old wage; taken from the 1100.01 just written it would be 366.63.
  rows[2]->yjfgz = *win::Currency::Parse("1000.01");
  EXPECT_TRUE(Run(0, rows, 0, "33.33"));
  EXPECT_EQ(Stored(0, "xjfgz")[2], "333.30");
}

TEST_F(BatchServices, FixedAmountAndTheMonthsByKind) {
  auto annual = Rows(0, {"3000", "-1", "1"});
  // Annual rows are added without a month, so one is written by SQL and the rows are read again.
  // The update then has something to clear.
  Exec("UPDATE sb_jfgzsbb SET sxny = '2023-01'");
  annual = PendingRows(0, 0);
  EXPECT_TRUE(Run(0, annual, 1, "5000"));
  EXPECT_THAT(Stored(0, "xjfgz"), ElementsAre("5000.00", "5000.00", "5000.00"));
  EXPECT_THAT(Stored(0, "sxny"), ElementsAre("", "", ""));

  auto daily = Rows(1, {});
  EXPECT_TRUE(Run(1, daily, 1, "5000", Month(2024, 6)));
  EXPECT_THAT(Stored(1, "sxny"), ElementsAre("2024-06", "2024-06", "2024-06"));
  // The items must follow their rows. The annual rows are still in the table, so the query is
  // limited to items whose zbID belongs to a row with sbtype 1.
  EXPECT_THAT(Column("SELECT DISTINCT sxny AS v FROM sb_jfgzsbxzb WHERE zbID IN (SELECT id FROM sb_jfgzsbb WHERE "
                     "sbtype = 1)"),
              ElementsAre("2024-06"));
}

TEST_F(BatchServices, DailyWithoutMonthWritesNothing) {
  auto rows = Rows(1, {});
  EXPECT_TRUE(RunModal<TfrmBatchUpdate>([&] { return ShowBatchUpdate(1, 0, rows); },
                                        [&](TfrmBatchUpdate& d) {
                                          // The field is emptied by hand so that OK finds no month
                                          // whatever the dialog opened with.
                                          d.dtSxny->EditControl()->clear();
                                          d.btnOKClick();
                                          EXPECT_THAT(Errors(), ElementsAre("请选择生效年月"));
                                          EXPECT_TRUE(d.isVisible());
                                          // Checked while the dialog is still open: the refused OK
                                          // wrote nothing. The second OK, with a month, gives the
                                          // true answer.
                                          EXPECT_THAT(Stored(1, "sxny"), ElementsAre("2023-01", "2023-01", "2023-01"));
                                          d.dtSxny->SetDate(Month(2024, 7));
                                          d.btnOKClick();
                                        }));
  EXPECT_THAT(Stored(1, "sxny"), ElementsAre("2024-07", "2024-07", "2024-07"));
}

TEST_F(BatchServices, ARefusedWriteIsReportedAndAnswersFalse) {
  auto rows = Rows(0, {"3000", "3000", "3000"});
  // Set after the rows are stored and for updates only, so the preparation works and the batch
  // write is what fails.
  RefuseWrites("sb_jfgzsbb", "UPDATE", "缴费工资不可修改");
  EXPECT_FALSE(Run(0, rows, 0, "110"));
  ASSERT_EQ(Errors().size(), 1u);
  // The fixed prefix and the database's message are checked separately, since other text may stand
  // around the message.
  EXPECT_EQ(Errors()[0].rfind("更新失败：", 0), 0u) << Errors()[0];
  EXPECT_NE(Errors()[0].find("缴费工资不可修改"), std::string::npos) << Errors()[0];
  // No row took its new wage, so the refused update left nothing half written.
  EXPECT_THAT(Stored(0, "xjfgz"), ElementsAre("1234.00", "1234.00", "1234.00"));
  EXPECT_EQ(waits.back(), "close");
}

// ---- The unit numbers ----

TEST_F(DialogServices, UnitNumbersOfTheRegistrations) {
  std::string dwbh = "unchanged";
  EXPECT_TRUE(RunModal<TFrmSelectDwbh>([&] { return SelectDwbh(dwbh); },
                                       [&](TFrmSelectDwbh& d) {
                                         // "DW001" has two registration rows (one per item).
                                         EXPECT_THAT(d.cbbDwbh->ItemList(), ElementsAre("  请选择  ", kDwsbbmA, kDwsbbmB));
                                         EXPECT_EQ(d.cbbDwbh->currentIndex(), 0);
                                         d.btnOkClick();
                                         // The prompt at index 0 is not a choice: OK reports it
                                         // and leaves the dialog open.
                                         EXPECT_THAT(Errors(), ElementsAre("请选择单位编号。"));
                                         EXPECT_TRUE(d.isVisible());
                                         // Index 2 is the second number, since the prompt takes
                                         // index 0.
                                         d.cbbDwbh->setCurrentIndex(2);
                                         d.btnOkClick();
                                       }));
  EXPECT_EQ(dwbh, kDwsbbmB);
  EXPECT_FALSE(RunModal<TFrmSelectDwbh>([&] { return SelectDwbh(dwbh); },
                                        [](TFrmSelectDwbh& d) { d.btnCancelClick(); }));
  // Cancelling answers false and leaves the number from the first run in the caller's variable.
  EXPECT_EQ(dwbh, kDwsbbmB);
}

}  // namespace
