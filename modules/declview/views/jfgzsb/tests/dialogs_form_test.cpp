// The contribution-wage dialogs offscreen over the in-memory service: the add dialog's
// controls, search, offices, buttons, wage edits, item grid and saves; the batch dialog's
// types, month check and the refused update; the unit-number choice; each shown modally
// through its entry function.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include "controls/buttons/QMXCheckBox.h"
#include "controls/buttons/QMXSpeedButton.h"
#include "controls/combo/QMXComboBox.h"
#include "controls/dateedit/DateEdit.h"
#include "controls/edit/QMXEdit.h"
#include "controls/search/IntelligentSearch.h"
#include "controls/search/IntelligentSearchPop.h"
#include "controls/unicode/TessamEditW.h"
#include "fake_dialogs.h"
#include "run_modal.h"
#include "views/jfgzsb/JfgzsbDialogs.h"
#include "views/jfgzsb/ViewAddSingle.h"
#include "views/jfgzsb/ViewBatchUpdate.h"
#include "views/jfgzsb/f_FrmSelectDwbh.h"

namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;
using namespace dunmere::jfgzsb;
using declservice::TJfgzsbEntity;
using declservice::TOwningList;
using jfgzsb_test::FakeDlgEnv;
using jfgzsb_test::RunModal;

// Creates the application on the first call and hands out the same one afterwards. argc and argv
// are static because QApplication keeps referring to them for as long as it lives.
QApplication& App() {
  static int argc = 1;
  static char name[] = "jfgzsb_dialogs_test";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

// Appends "-01", so "2024-03" becomes the first of March 2024. Text that does not parse records a
// failure naming the month but does not stop the test.
win::TDateTime Month(const char* yyyymm) {
  win::TDateTime d = 0;
  EXPECT_TRUE(win::TryStrToDate(std::string(yyyymm) + "-01", d)) << yyyymm;
  return d;
}

std::string Str(const QString& s) { return s.toStdString(); }

// The employee chosen as a search edit's choice does it.
void PickIn(TfrmAddSingle& d, const std::string& rydjxh) {
  // The handler takes a mutable pointer while the employee list is read-only here, hence the cast.
  // An id that is not in the list calls nothing and leaves the dialog as it was.
  for (const auto& e : d.Logic().Employees())
    if (e.rydjxh == rydjxh) d.edtXmCompleteSelect(const_cast<declservice::TYgcbxxEntity*>(&e));
}

class AddSingleForm : public ::testing::Test {
 protected:
  // The application has to exist before a test opens its first widget, and the company's data
  // before a dialog looks up employees.
  void SetUp() override {
    App();
    env.SeedCompany();
  }
  // Shows the dialog without a modal loop, so the test goes on and calls the handlers itself. A
  // second call destroys the dialog of the first, so a reference returned earlier must not be used
  // after it.
  TfrmAddSingle& Open(int sbtype, int sbly) {
    dialog = std::make_unique<TfrmAddSingle>(nullptr, env, sbtype, sbly);
    dialog->show();
    return *dialog;
  }
  // Types into the search edit's pop-up and chooses the only match.
  void Search(dunmere::TIntelligentSearch* edit, const char16_t* typed) {
    // A failed ASSERT leaves only this helper, not the calling test. Requiring exactly one match
    // is what makes row 0 the intended employee.
    edit->OpenPopup();
    auto* pop = edit->Popup();
    ASSERT_TRUE(pop->isVisible());
    pop->Edit->SetText(typed);
    ASSERT_EQ(pop->Matches.Count(), 1);
    pop->lstListView->setCurrentRow(0);
    pop->Choose();
  }
  void Pick(const std::string& rydjxh) { PickIn(*dialog, rydjxh); }
  QModelIndex Cell(int row, int column) const { return dialog->model->index(row, column); }

  // Declared before the dialog so that it is destroyed after it: the dialog is built over this
  // environment.
  FakeDlgEnv env;
  std::unique_ptr<TfrmAddSingle> dialog;
};

// The two arguments choose the layout. With sbly 0 the wage panel shows at height 400, with sbly 1
// the item grid at height 600. With sbtype 0 the effective month is hidden, as label and picker in
// the panel and as column 5 in the grid.
TEST_F(AddSingleForm, LaysOutByMode) {
  auto& d = Open(0, 0);
  EXPECT_EQ(Str(d.windowTitle()), "添加单个职工");
  EXPECT_EQ(Str(d.lblSysTitle->text()), "添加单个职工");
  EXPECT_EQ(d.height(), 400);
  EXPECT_FALSE(d.pnlSbInfoDetail->isHidden());
  EXPECT_TRUE(d.pnlSbInfoXZ->isHidden());
  EXPECT_TRUE(d.lblSxny->isHidden());
  EXPECT_TRUE(d.dtSxny->isHidden());
  EXPECT_EQ(d.edtXm->ShowMaxCount(), 1000);
  EXPECT_EQ(d.btnSaveContinue->Caption(), "保存并继续");
  EXPECT_EQ(d.btnSave->Caption(), "保存");
  EXPECT_EQ(d.btnCancel->Caption(), "取消");
  EXPECT_FALSE(d.btnSave->isEnabled());
  EXPECT_FALSE(d.cbbSwjg->isEnabled());
  EXPECT_EQ(d.edtYjfgz->Text(), "0.00");
  EXPECT_EQ(d.edtXjfgz->Text(), "0.00");
  EXPECT_FALSE(d.edtYjfgz->isEnabled());

  auto& m = Open(1, 1);
  EXPECT_EQ(m.height(), 600);
  EXPECT_TRUE(m.pnlSbInfoDetail->isHidden());
  EXPECT_FALSE(m.pnlSbInfoXZ->isHidden());
  EXPECT_EQ(m.vtMain->header()->height(), 32);
  EXPECT_FALSE(m.vtMain->isColumnHidden(5));
  EXPECT_TRUE(m.edtXjfgzxz->isHidden());
  EXPECT_TRUE(m.dtSxnyxz->isHidden());
  EXPECT_FALSE(m.dtSxnyxz->EditControl()->isEnabled());
  EXPECT_EQ(m.dtSxnyxz->EditControl()->Font().Color(), 16024898);
  EXPECT_EQ(m.dtSxny->EditControl()->Font().Color(), 3355443);
  EXPECT_EQ(Str(m.model->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString()), "征收项目");
  EXPECT_TRUE(Open(0, 1).vtMain->isColumnHidden(5));
}

// Choosing in either search edit fills both, the name and the document number. The letters "zs"
// are the pinyin initials of 张三. The two employees also cover both office cases: several offices
// wait for a choice, a single one is taken at once.
TEST_F(AddSingleForm, PinyinSearchChoosesTheEmployeeInBothEdits) {
  auto& d = Open(0, 0);
  Search(d.edtXm, u"zs");
  EXPECT_EQ(d.edtXm->Text(), u"张三");
  EXPECT_EQ(d.edtZjhm->Text(), u"110101199001011234");
  // Two offices besides "请选择", none chosen, saving not yet possible.
  EXPECT_THAT(d.cbbSwjg->ItemList(), ElementsAre("请选择", "甲区税务局", "乙区税务局"));
  EXPECT_EQ(d.cbbSwjg->currentIndex(), 0);
  EXPECT_TRUE(d.cbbSwjg->isEnabled());
  EXPECT_FALSE(d.btnSave->isEnabled());
  EXPECT_FALSE(d.btnSaveContinue->isEnabled());
  EXPECT_EQ(d.edtYjfgz->Text(), "-");
  // Index 2 is the second office, 乙区税务局. The select handler is called directly in place of a
  // user's choice; it replaces the "-" by that office's old wage and enables saving.
  d.cbbSwjg->setCurrentIndex(2);
  d.cbbSwjgSelect();
  EXPECT_EQ(d.edtYjfgz->Text(), "4,000.00");
  EXPECT_TRUE(d.btnSave->isEnabled());

  // By document number.
  Search(d.edtZjhm, u"110101199202022345");
  EXPECT_EQ(d.edtXm->Text(), u"李四");
  // One office: chosen at once, both buttons enabled, the old wage with groups.
  EXPECT_EQ(d.cbbSwjg->currentIndex(), 1);
  EXPECT_TRUE(d.btnSave->isEnabled());
  EXPECT_TRUE(d.btnSaveContinue->isEnabled());
  EXPECT_EQ(d.edtYjfgz->Text(), "3,500.50");
}

TEST_F(AddSingleForm, WageEditShowsPlainWhileFocusedAndGroupsAfter) {
  auto& d = Open(0, 0);
  // Entering the edit removes the grouping and fills up to two decimals, so "1,234.5" turns into
  // "1234.50".
  d.edtXjfgz->SetText("1,234.5");
  d.edtXjfgzEnter();
  EXPECT_EQ(d.edtXjfgz->Text(), "1234.50");
  EXPECT_EQ(d.edtXjfgz->InputStyle(), dunmere::ISNumber);
  d.edtXjfgz->clear();
  d.edtXjfgz->setFocus();
  // Typed key by key so that the number style filters each character: the minus and the comma are
  // refused and the third decimal is dropped, not rounded, which gives 12345.67 and not 12345.68.
  QTest::keyClicks(d.edtXjfgz, "-12,345.678");
  EXPECT_EQ(d.edtXjfgz->Text(), "12345.67");
  // Leaving switches back to the text style and puts the groups in again.
  d.edtXjfgzExit();
  EXPECT_EQ(d.edtXjfgz->InputStyle(), dunmere::ISText);
  EXPECT_EQ(d.edtXjfgz->Text(), "12,345.67");
}

// The save checks the employee first, then the tax office, then the month. Each step supplies what
// the last message asked for and meets the next refusal; the events are cleared in between so that
// each comparison sees one message.
TEST_F(AddSingleForm, RefusalsKeepTheDialogOpen) {
  auto& d = Open(1, 0);
  d.btnSaveClick();
  EXPECT_EQ(env.events, (std::vector<std::string>{"info:信息填写不完整"}));
  Pick("E1");
  // E1 comes without a chosen office, so the next refusal is about the office.
  env.events.clear();
  d.btnSaveClick();
  EXPECT_EQ(env.events, (std::vector<std::string>{"info:请选择主管税务机关"}));
  d.cbbSwjg->setCurrentIndex(1);
  d.cbbSwjgSelect();
  env.events.clear();
  // The month field is empty after showing.
  EXPECT_EQ(d.dtSxny->EditControl()->Text(), "");
  d.btnSaveClick();
  EXPECT_EQ(env.events, (std::vector<std::string>{"info:请选择生效年月"}));
  EXPECT_TRUE(d.isVisible());
  // Rejected is also the result of a dialog that was never closed, so it is read together with the
  // visibility above: the save did not accept.
  EXPECT_EQ(d.result(), QDialog::Rejected);
  EXPECT_TRUE(env.service->rows.empty());
}

TEST_F(AddSingleForm, SaveAndContinueStoresAndStartsAgain) {
  auto& d = Open(1, 0);
  // No office is picked by hand: choosing E2 selects one, otherwise the save below would stop at
  // the office check.
  Pick("E2");
  d.edtXjfgz->SetText("6,000");
  d.dtSxny->SetDate(Month("2024-03"));
  // The month handler is called directly. A month before the current one brings a notice about
  // back payments, and 2024-03 counts as earlier here.
  d.dtSxnySelectDate(Month("2024-03"));
  EXPECT_EQ(env.events, (std::vector<std::string>{"info:生效年月早于当前月份将产生补缴信息，请确认。"}));
  env.events.clear();
  d.dtSxny->SetDate(Month("2024-06"));
  // Stores like a plain save but keeps the dialog open and resets it. The grouped input "6,000"
  // arrives in the row as 6000.00.
  d.btnSaveContinueClick();
  EXPECT_TRUE(env.events.empty());
  ASSERT_EQ(env.service->rows.size(), 1u);
  EXPECT_EQ(env.service->rows[0]->xjfgz.ToString(2), "6000.00");
  EXPECT_EQ(env.service->rows[0]->sxny, "2024-06");
  // The items added along with the row must carry the row's month. Looking them up with at()
  // throws if nothing was added under that id.
  for (const auto& it : env.service->addedItems.at(env.service->rows[0]->id)) EXPECT_EQ(it->sxny, "2024-06");
  // Ready for the next employee.
  EXPECT_TRUE(d.isVisible());
  EXPECT_EQ(d.edtXm->Text(), u"");
  EXPECT_EQ(d.edtZjhm->Text(), u"");
  EXPECT_EQ(d.edtXjfgz->Text(), "0.00");
  EXPECT_EQ(d.edtYjfgz->Text(), "0.00");
  EXPECT_EQ(d.dtSxny->EditControl()->Text(), "");
  EXPECT_EQ(d.cbbSwjg->currentIndex(), 0);
  EXPECT_FALSE(d.cbbSwjg->isEnabled());

  // The same employee again is refused by the service.
  Pick("E2");
  d.dtSxny->SetDate(Month("2024-06"));
  d.btnSaveClick();
  EXPECT_EQ(env.events, (std::vector<std::string>{"info:您已添加该职工，请勿重复添加。"}));
  EXPECT_EQ(env.service->rows.size(), 1u);
  EXPECT_TRUE(d.isVisible());
}

// In item mode each insurance item is a row of its own: column 0 holds the check box, a click in
// column 4 opens the wage editor and one in column 5 the month picker.
TEST_F(AddSingleForm, ItemGridEditsAndStoresTheCheckedItems) {
  auto& d = Open(1, 1);
  Pick("E2");
  ASSERT_EQ(d.model->rowCount(), 2);
  EXPECT_TRUE(d.chkAll->Checked());
  EXPECT_TRUE(d.chkAll->isEnabled());
  EXPECT_EQ(d.vtMain->visualRect(Cell(0, 1)).height(), 32);
  EXPECT_EQ(Str(Cell(0, 3).data().toString()), "3,000.00");
  EXPECT_EQ(Str(Cell(0, 3).data(Qt::ToolTipRole).toString()), "3,000.00");
  EXPECT_EQ(Str(Cell(0, 5).data().toString()), "请选择生效年月");

  // The wage cell's editor, committed on leaving it.
  d.vtMainColumnClick(Cell(0, 4));
  ASSERT_FALSE(d.edtXjfgzxz->isHidden());
  EXPECT_EQ(d.edtXjfgzxz->Text(), "0.00");
  d.edtXjfgzxz->SetText("5000");
  d.edtXjfgzxzExit();
  EXPECT_TRUE(d.edtXjfgzxz->isHidden());
  EXPECT_EQ(Str(Cell(0, 4).data().toString()), "5,000.00");

  // The month cell's picker: an earlier month gives the notice without the full stop.
  d.vtMainColumnClick(Cell(0, 5));
  ASSERT_FALSE(d.dtSxnyxz->isHidden());
  EXPECT_EQ(d.dtSxnyxz->EditControl()->Text(), "");
  // The notice only informs: the month still goes into the cell and is stored as 2024-03 by the
  // save at the end.
  d.dtSxnyxzSelectDate(Month("2024-03"));
  EXPECT_TRUE(d.dtSxnyxz->isHidden());
  EXPECT_EQ(env.events, (std::vector<std::string>{"info:生效年月早于当前月份将产生补缴信息，请确认"}));
  EXPECT_EQ(Str(Cell(0, 5).data().toString()), "2024-03");

  // Unchecking one leaves check-all unchecked; saving stores the checked item only.
  d.model->setData(Cell(1, 0), Qt::Unchecked, Qt::CheckStateRole);
  EXPECT_FALSE(d.chkAll->Checked());
  env.events.clear();
  // Only row 0 was edited above. Row 1 is unchecked and left out, so a single entity is stored and
  // the dialog closes as accepted.
  d.btnSaveClick();
  // The streamed part is evaluated only when the expectation fails, so front() is not called on an
  // empty list.
  EXPECT_TRUE(env.events.empty()) << env.events.front();
  EXPECT_EQ(d.result(), QDialog::Accepted);
  ASSERT_EQ(env.service->rows.size(), 1u);
  // Items are stored as the derived entity, which holds the item code. The ASSERT after the cast
  // stops the test before a null pointer is used.
  auto* xz = dynamic_cast<declservice::TJfgzsbxzEntity*>(env.service->rows[0].get());
  ASSERT_NE(xz, nullptr);
  EXPECT_EQ(xz->zspmdm, "102100100");
  EXPECT_EQ(xz->xjfgz.ToString(2), "5000.00");
  EXPECT_EQ(xz->sxny, "2024-03");
}

// The check-all box drives both rows in either direction. With no row checked, the save asks for
// an insurance item.
TEST_F(AddSingleForm, CheckAllAndNoItemChecked) {
  auto& d = Open(0, 1);
  Pick("E2");
  d.chkAll->SetChecked(false);  // the user's click
  EXPECT_EQ(Cell(0, 0).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
  EXPECT_EQ(Cell(1, 0).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
  d.btnSaveClick();
  EXPECT_EQ(env.events, (std::vector<std::string>{"info:请选择险种"}));
  d.chkAll->SetChecked(true);
  EXPECT_EQ(Cell(1, 0).data(Qt::CheckStateRole).toInt(), Qt::Checked);
}

// The entry function returns only when the dialog has closed, so the second lambda does the user's
// part while it is open. Saving answers true, cancelling false.
TEST_F(AddSingleForm, EntryAnswersWhetherItWasClosedBySave) {
  EXPECT_TRUE(RunModal<TfrmAddSingle>([&] { return ShowAddSingle(0, 0, env); },
                                      [&](TfrmAddSingle& d) {
                                        // An annual declaration (sbtype 0) needs no month, so the
                                        // employee and a wage are enough to save.
                                        PickIn(d, "E2");
                                        d.edtXjfgz->SetText("5000");
                                        d.btnSaveClick();
                                      }));
  EXPECT_EQ(env.service->rows.size(), 1u);
  EXPECT_FALSE(RunModal<TfrmAddSingle>([&] { return ShowAddSingle(0, 0, env); },
                                       [&](TfrmAddSingle& d) { d.btnCancelClick(); }));
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// ---- The batch dialog ----

class BatchForm : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    // Two stored rows that differ in the old wage, 3000 and -1. Both start with the new wage 1234
    // and the month 2023-01, values the tests can tell apart from what an update writes.
    for (const char* old : {"3000", "-1"}) {
      auto& r = env.service->Add(1, 0, "职工");
      r.yjfgz = *win::Currency::Parse(old);
      r.xjfgz = *win::Currency::Parse("1234");
      r.sxny = "2023-01";
      // The dialog works on copies; the service keeps its own rows, and the shared id connects the
      // two.
      rows.push_back(CopyRow(r));
    }
  }
  TfrmBatchUpdate& Open(int sbtype) {
    dialog = std::make_unique<TfrmBatchUpdate>(nullptr, env, sbtype, 0, rows);
    dialog->show();
    return *dialog;
  }
  // Reads the service's row and not the copy given to the dialog, so it shows what was really
  // stored. The id must exist, since the result of Find is dereferenced.
  const TJfgzsbEntity& Stored(int i) const { return *env.service->Find(rows[i]->id); }
  // Counts the recorded calls that start with "updateData", whatever follows the name: rfind with
  // position 0 can match only at the beginning, and each comparison adds 0 or 1.
  int Updates() const {
    int n = 0;
    for (const auto& c : env.service->calls) n += c.rfind("updateData", 0) == 0;
    return n;
  }

  FakeDlgEnv env;
  TOwningList<TJfgzsbEntity> rows;
  std::unique_ptr<TfrmBatchUpdate> dialog;
};

// The chosen type decides the edit's default, its format and the unit label: a ratio starts at 100
// with "%", a fixed amount at 0.00 with "元".
TEST_F(BatchForm, TypesChangeTheEditAndTheUnit) {
  auto& d = Open(0);
  EXPECT_EQ(Str(d.windowTitle()), "批量修改");
  EXPECT_THAT(d.cbbUpdateType->ItemList(), ElementsAre("按比率", "按固定金额"));
  EXPECT_EQ(d.cbbUpdateType->currentIndex(), 0);
  EXPECT_EQ(d.edtJfgz->Text(), "100");
  EXPECT_EQ(Str(d.lblClassifier->text()), "%");
  EXPECT_TRUE(d.dtSxny->isHidden());
  EXPECT_TRUE(d.lblSxny->isHidden());
  // Entering and leaving keep a ratio as typed; two decimals and grouping belong to the fixed
  // amount.
  d.edtJfgzEnter();
  d.edtJfgzExit();
  EXPECT_EQ(d.edtJfgz->Text(), "100");

  d.cbbUpdateType->setCurrentIndex(1);
  d.cbbUpdateTypeChange();
  EXPECT_EQ(d.edtJfgz->Text(), "0.00");
  EXPECT_EQ(Str(d.lblClassifier->text()), "元");
  d.edtJfgz->SetText("5000");
  d.edtJfgzExit();
  EXPECT_EQ(d.edtJfgz->Text(), "5,000.00");
  d.edtJfgzEnter();
  EXPECT_EQ(d.edtJfgz->Text(), "5000.00");
  // Switching back drops the typed amount and restores 100, so 5000 is not carried over as a
  // percentage.
  d.cbbUpdateType->setCurrentIndex(0);
  d.cbbUpdateTypeChange();
  EXPECT_EQ(d.edtJfgz->Text(), "100");
}

TEST_F(BatchForm, RatioOfAnAnnualDeclarationClearsTheMonths) {
  auto& d = Open(0);
  d.edtJfgz->SetText("110");
  d.btnOKClick();
  EXPECT_EQ(d.result(), QDialog::Accepted);
  EXPECT_FALSE(d.isVisible());
  // The ratio applies to the old wage: 3000 at 110 percent gives 3300.00. The row whose old wage
  // is -1 keeps its new wage of 1234.00.
  EXPECT_EQ(Stored(0).xjfgz.ToString(2), "3300.00");
  EXPECT_EQ(Stored(1).xjfgz.ToString(2), "1234.00");
  // The months are emptied in both rows, also in the one whose wage did not change.
  EXPECT_EQ(Stored(0).sxny, "");
  EXPECT_EQ(Stored(1).sxny, "");
  EXPECT_EQ(env.events, (std::vector<std::string>{"wait:正在更新...", "close"}));
}

TEST_F(BatchForm, DailyNeedsAMonth) {
  auto& d = Open(1);
  EXPECT_FALSE(d.dtSxny->isHidden());
  EXPECT_EQ(d.dtSxny->EditControl()->Text(), "");
  // The month is checked before anything is sent: the dialog stays open and no update call is
  // recorded.
  d.btnOKClick();
  EXPECT_EQ(env.events, (std::vector<std::string>{"error:请选择生效年月"}));
  EXPECT_TRUE(d.isVisible());
  EXPECT_EQ(Updates(), 0);

  env.events.clear();
  d.dtSxnySelectDate(Month("2024-03"));
  EXPECT_EQ(env.events, (std::vector<std::string>{"info:生效年月早于当前月份将产生补缴信息，请确认。"}));
  // The date is set without the select handler, so no second notice is raised before the save.
  d.dtSxny->SetDate(Month("2024-06"));
  d.cbbUpdateType->setCurrentIndex(1);
  d.cbbUpdateTypeChange();
  d.edtJfgz->SetText("5000");
  d.btnOKClick();
  EXPECT_EQ(d.result(), QDialog::Accepted);
  // A fixed amount does not depend on the old wage, so the row with -1 gets 5000.00 as well, and
  // both rows get the month.
  for (int i : {0, 1}) {
    EXPECT_EQ(Stored(i).xjfgz.ToString(2), "5000.00");
    EXPECT_EQ(Stored(i).sxny, "2024-06");
  }
}

TEST_F(BatchForm, ARefusedUpdateIsReportedAndTheEntryAnswersFalse) {
  // Makes the service refuse the update. The dialog reports the reason, the entry answers false
  // and the stored wage stays at 1234.00.
  env.service->updateFails = true;
  const bool stored = RunModal<TfrmBatchUpdate>([&] { return ShowBatchUpdate(0, 0, rows, env); },
                                                [&](TfrmBatchUpdate& d) {
                                                  d.edtJfgz->SetText("110");
                                                  d.btnOKClick();
                                                });
  EXPECT_FALSE(stored);
  EXPECT_THAT(env.events, Contains("error:更新失败：更新缴费工资失败"));
  EXPECT_EQ(Stored(0).xjfgz.ToString(2), "1234.00");

  env.service->updateFails = false;
  // The same rows are used again after the failure. The ratio stays at its default of 100, so the
  // old wage of 3000 becomes the new one; the change from 1234.00 shows that the update went
  // through.
  EXPECT_TRUE(RunModal<TfrmBatchUpdate>([&] { return ShowBatchUpdate(0, 0, rows, env); },
                                        [&](TfrmBatchUpdate& d) { d.btnOKClick(); }));
  EXPECT_EQ(Stored(0).xjfgz.ToString(2), "3000.00");
  EXPECT_FALSE(RunModal<TfrmBatchUpdate>([&] { return ShowBatchUpdate(0, 0, rows, env); },
                                         [&](TfrmBatchUpdate& d) { d.btnCancelClick(); }));
}

// ---- The unit numbers ----

TEST(SelectDwbhForm, ChoosesOneOfTheDistinctNumbers) {
  App();
  FakeDlgEnv env;
  // DW001 is registered twice, so the list must show it once, after the prompt entry.
  env.registrations.resize(3);
  env.registrations[0].dwsbbm = "DW001";
  env.registrations[1].dwsbbm = "DW001";
  env.registrations[2].dwsbbm = "DW002";
  std::string dwbh = "unchanged";
  EXPECT_TRUE(RunModal<TFrmSelectDwbh>([&] { return SelectDwbh(dwbh, env); },
                                       [&](TFrmSelectDwbh& d) {
                                         EXPECT_EQ(Str(d.windowTitle()), "请选择单位编号");
                                         EXPECT_THAT(d.cbbDwbh->ItemList(), ElementsAre("  请选择  ", "DW001", "DW002"));
                                         EXPECT_EQ(d.cbbDwbh->currentIndex(), 0);
                                         // OK on the prompt entry reports an error and leaves the
                                         // dialog open, so the same dialog can go on to index 2,
                                         // which is DW002.
                                         d.btnOkClick();
                                         EXPECT_EQ(env.events, (std::vector<std::string>{"error:请选择单位编号。"}));
                                         EXPECT_TRUE(d.isVisible());
                                         d.cbbDwbh->setCurrentIndex(2);
                                         d.btnOkClick();
                                       }));
  EXPECT_EQ(dwbh, "DW002");
  // Set back to a marker value, so the cancelled run can show that it does not write to the
  // caller's string.
  dwbh = "unchanged";
  EXPECT_FALSE(RunModal<TFrmSelectDwbh>([&] { return SelectDwbh(dwbh, env); },
                                        [&](TFrmSelectDwbh& d) { d.btnCancelClick(); }));
  EXPECT_EQ(dwbh, "unchanged");
}

}  // namespace
