// The contribution-wage view's form offscreen over an in-memory declaration service: its
// controls and columns, the loading after the first show, the in-cell editors with the key
// rule and their commits, the check states and the layout of area "32".
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QScrollBar>
#include <QTest>

#include "controls/buttons/QMXCheckBox.h"
#include "controls/buttons/QMXSpeedButton.h"
#include "controls/combo/QMXComboBox.h"
#include "controls/dateedit/DateEdit.h"
#include "controls/edit/QMXEdit.h"
#include "controls/edit/QMXUnicodeEdit.h"
#include "controls/popmenu/PopMenuControl.h"
#include "fake_jfgzsb.h"
#include "views/jfgzsb/ViewJfgzsb.h"

namespace {

using ::testing::Contains;
using namespace dunmere::jfgzsb;
using jfgzsb_test::FakeEnv;

// The application is made on the first call and never deleted, so every test shares one instance.
// QApplication keeps references to argc and argv for its whole life, which is why both are static
// here.
QApplication& App() {
  static int argc = 1;
  static char name[] = "jfgzsb_form_test";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

// The env is owned by the form; the test keeps a pointer to it.
struct SharedEnv : FakeEnv {};

// Each test owns one form, and the form owns the env. The raw pointer env is therefore usable only
// while that form lives, and a test that builds a second form must set env again.
class JfgzsbForm : public ::testing::Test {
 protected:
  void SetUp() override { App(); }
  void TearDown() override { form.reset(); }

  // The rows, the kind and the area are put into the env before the form is built, because the
  // first load reads them as soon as the form is shown. Each row gets the wage 1234.5, which the
  // later tests rely on.
  TfrmJfgzsb& Open(int rows, int sbtype = 0, std::string area = "33") {
    auto e = std::make_unique<SharedEnv>();
    // Taken before the move below, after which e is empty.
    env = e.get();
    env->sbtype = sbtype;
    env->area = std::move(area);
    for (int i = 0; i < rows; ++i) {
      auto& r = env->service->Add(sbtype, 0, "职工" + std::to_string(i));
      r.xjfgz = *win::Currency::Parse("1234.5");
    }
    form = std::make_unique<TfrmJfgzsb>(nullptr, "sbtype=" + std::to_string(sbtype), std::move(e));
    // Set before show so that the first load already pages by 30 and all the rows of these tests
    // fit on page one.
    form->PageSize = 30;
    form->resize(1200, 700);
    form->show();
    // The load runs from the message the form posts to itself when first shown.
    QElapsedTimer t;
    // The posted message is delivered only while events are processed, so the loop pumps them in
    // slices of up to 50 ms until CurrentPage leaves 0. The 20 second limit keeps a failed load
    // from hanging the run.
    t.start();
    while (form->CurrentPage == 0 && t.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // An EXPECT, because the fatal ASSERT macros need a function that returns void and this one
    // returns a reference.
    EXPECT_EQ(form->CurrentPage, 1);
    return *form;
  }
  QModelIndex Cell(int row, int column) const { return form->model->index(row, column); }

  SharedEnv* env = nullptr;
  // Not owned: the form holds the prompts. Only the import test sets it, to change the file answer
  // after the move.
  dunmere::IViewPrompts* prompts_ = nullptr;
  std::unique_ptr<TfrmJfgzsb> form;
};

TEST_F(JfgzsbForm, ShowsTheRowsWithTheirColumnsAfterLoading) {
  auto& f = Open(3);
  EXPECT_EQ(f.windowTitle().toStdString(), "缴费工资申报");
  EXPECT_THAT(env->events, Contains("wait:数据加载中..."));
  // The wait text must be closed last, after the load has finished.
  EXPECT_EQ(env->events.back(), "close");
  EXPECT_EQ(f.lblPageRecCount->text().toStdString(), "共3条记录");
  EXPECT_EQ(f.model->rowCount(), 3);
  EXPECT_EQ(f.vtMain->header()->height(), 44);
  EXPECT_EQ(f.vtMain->visualRect(Cell(0, 2)).height(), 40);
  // Columns 5 and 6 belong to the mode by insurance item and column 9 to kind 1. This form has
  // kind 0 and starts by person, so all three are hidden.
  for (int c : {5, 6, 9}) EXPECT_TRUE(f.vtMain->isColumnHidden(c)) << c;
  for (int c : {1, 2, 3, 4, 7, 8}) EXPECT_FALSE(f.vtMain->isColumnHidden(c)) << c;
  EXPECT_EQ(Cell(0, 8).data(Qt::DisplayRole).toString().toStdString(), "1,234.50");
  EXPECT_EQ(Cell(0, 8).data(Qt::ToolTipRole).toString().toStdString(), "1,234.50");
  EXPECT_EQ(f.lblHint1->text().toStdString(), kHint1Annual);
  EXPECT_EQ(f.lblSbly->text().toStdString(), "按险种申报缴费工资");
  EXPECT_FALSE(f.btnDelete->isHidden());
  EXPECT_EQ(f.cbbZjlx->count(), 3);
  EXPECT_EQ(f.cbbZjlx->currentIndex(), 0);
  // The placeholder is the edit's real text, so a search has to leave it out of the conditions, as
  // the next test checks.
  EXPECT_EQ(f.edtZjhm->Text(), "支持模糊查询");
}

TEST_F(JfgzsbForm, SearchAndResetUseTheEditsWithoutThePlaceholder) {
  auto& f = Open(12);
  // The rows are numbered 0 to 11, so the name matches 1, 10 and 11, which gives the three records
  // below.
  f.edtXm->SetText("职工1");
  f.btnSearchClick();
  EXPECT_EQ(env->service->calls.back(), "getData:1|职工1||");
  EXPECT_EQ(f.lblPageRecCount->text().toStdString(), "共3条记录");
  EXPECT_EQ(f.model->rowCount(), 3);
  // Index 2 of the document types is sent as its code, 208, not as its position or caption.
  f.cbbZjlx->setCurrentIndex(2);
  f.edtZjhm->SetText("123");
  f.btnSearchClick();
  EXPECT_EQ(env->service->calls.back(), "getData:1|职工1|208|123");
  // The count is kept to show that the reset changes the controls without querying again.
  const size_t calls = env->service->calls.size();
  f.btnResetClick();
  EXPECT_EQ(f.edtXm->Text(), "");
  EXPECT_EQ(f.cbbZjlx->currentIndex(), 0);
  EXPECT_EQ(f.edtZjhm->Text(), "支持模糊查询");
  EXPECT_EQ(env->service->calls.size(), calls);
}

TEST_F(JfgzsbForm, DailyViewShowsTheMonthColumn) {
  auto& f = Open(1, 1);
  EXPECT_FALSE(f.vtMain->isColumnHidden(9));
  EXPECT_EQ(Cell(0, 9).data().toString().toStdString(), "请选择生效年月");
}

TEST_F(JfgzsbForm, WageEditorTakesDigitsOnlyAndCommitsOnScroll) {
  // Thirty rows of 40 pixels need 1200, more than the 700 pixel form, so the tree really scrolls
  // below.
  auto& f = Open(30);
  f.vtMainColumnClick(Cell(0, 8));
  ASSERT_FALSE(f.edtXjfgz->isHidden());
  EXPECT_EQ(f.edtXjfgz->Text(), "1234.50");
  f.edtXjfgz->clear();
  // The typed minus and comma are dropped and a third decimal is refused, so "-1,234.567" leaves
  // "1234.56".
  QTest::keyClicks(f.edtXjfgz, "-1,234.567");
  EXPECT_EQ(f.edtXjfgz->Text(), "1234.56");
  f.edtXjfgz->clear();
  QTest::keyClicks(f.edtXjfgz, "1234.5");
  const int id = env->service->rows.front()->id;
  // Scrolling would leave the editor over the wrong cell, so it has to commit its text and hide.
  f.vtMain->verticalScrollBar()->setValue(f.vtMain->verticalScrollBar()->maximum());
  EXPECT_TRUE(f.edtXjfgz->isHidden());
  EXPECT_EQ(env->service->Find(id)->xjfgz.ToString(2), "1234.50");

  // An emptied editor stores 0.
  f.vtMainColumnClick(Cell(1, 8));
  f.edtXjfgz->clear();
  f.edtXjfgzExit();
  EXPECT_EQ(Cell(1, 8).data().toString().toStdString(), "0.00");

  // A refused write shows the service's text and the cell shows the stored wage.
  env->service->updateFails = true;
  f.vtMainColumnClick(Cell(2, 8));
  f.edtXjfgz->SetText("777");
  f.edtXjfgzExit();
  EXPECT_THAT(env->events, Contains("error:更新缴费工资失败"));
  EXPECT_EQ(Cell(2, 8).data().toString().toStdString(), "1,234.50");
}

TEST_F(JfgzsbForm, MonthPickerOpensEmptyAndStoresTheChosenMonth) {
  auto& f = Open(1, 1);
  f.vtMainColumnClick(Cell(0, 9));
  ASSERT_FALSE(f.dtSxny->isHidden());
  // The cell still shows its prompt instead of a month, so the picker has no date to start from.
  EXPECT_EQ(f.dtSxny->EditControl()->text().toStdString(), "");
  win::TDateTime d = 0;
  ASSERT_TRUE(win::TryStrToDate("2026-10-01", d));
  // Only year and month are kept: 2026-10-01 ends up as "2026-10" in the cell.
  f.dtSxnySelectDate(d);
  EXPECT_TRUE(f.dtSxny->isHidden());
  EXPECT_EQ(Cell(0, 9).data().toString().toStdString(), "2026-10");
  EXPECT_THAT(env->events, Contains(std::string("info:") + kBackPayNotice));
}

TEST_F(JfgzsbForm, CheckMarksDriveTheButtons) {
  // Two rows separate the rules: one mark enables delete and batch update, while the select-all
  // box needs both.
  auto& f = Open(2);
  EXPECT_FALSE(f.btnDelete->isEnabled());
  EXPECT_FALSE(f.btnBatchUpdate->isEnabled());
  EXPECT_TRUE(f.btnSubmit->isEnabled());
  f.model->setData(Cell(0, 0), Qt::Checked, Qt::CheckStateRole);
  EXPECT_TRUE(f.btnDelete->isEnabled());
  EXPECT_TRUE(f.btnBatchUpdate->isEnabled());
  EXPECT_FALSE(f.chkAll->Checked());
  f.model->setData(Cell(1, 0), Qt::Checked, Qt::CheckStateRole);
  EXPECT_TRUE(f.chkAll->Checked());
  // Clearing the box clears the marks of the rows too, and with them the buttons that need a mark.
  f.chkAll->SetChecked(false);  // the user's click
  EXPECT_EQ(Cell(1, 0).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
  EXPECT_FALSE(f.btnDelete->isEnabled());

  // The rows vanish from the service only; the form learns of it through the search, whose empty
  // page disables select-all and submit.
  env->service->rows.clear();
  f.btnSearchClick();
  EXPECT_FALSE(f.chkAll->isEnabled());
  EXPECT_FALSE(f.btnSubmit->isEnabled());
}

TEST_F(JfgzsbForm, AreaThirtyTwoHasNoDeleteAndNoSingleEntry) {
  auto& f = Open(1, 0, "32");
  EXPECT_TRUE(f.btnDelete->isHidden());
  EXPECT_EQ(f.lblHint1->text().toStdString(), kHint1Area32);
  EXPECT_LT(f.btnBatchUpdate->x(), f.shpLine->x());
  for (const auto& m : f.Presenter().AddMenu()) EXPECT_NE(m.key, "add_single");
}

TEST_F(JfgzsbForm, QueryPanelCollapsesAndExpands) {
  auto& f = Open(0);
  EXPECT_EQ(f.pnlTop->height(), 126);
  f.lblExpandClick();
  EXPECT_EQ(f.pnlTop->height(), 56);
  EXPECT_EQ(f.lblExpand->text().toStdString(), "展开查询条件");
  f.lblExpandClick();
  EXPECT_EQ(f.pnlTop->height(), 126);
}

// ---- Actions ----

// One file answer for every choice.
struct OneFile : dunmere::IViewPrompts {
  // Read at each call, so a test can change the answer between two imports.
  std::string file;
  std::optional<std::string> ChooseSaveFile(std::string_view, std::string_view) override { return file; }
  std::optional<std::string> ChooseOpenFile(std::string_view) override { return file; }
};

TEST_F(JfgzsbForm, MenusReachTheActionsAndTheImportDisablesTheOtherWindows) {
  auto& f = Open(2);
  // The menu items' keys reach the actions.
  env->service->calls.clear();
  dunmere::PPopRec item = nullptr;
  dunmere::TPopRec zczg{"添加全部正常缴费职工", "add_zczg"};
  item = &zczg;
  // The handler is called directly with the menu as sender, so no popup has to open.
  f.ppAdd->OnPopSelect(f.ppAdd, item);
  EXPECT_THAT(env->service->calls, Contains("addZczg:"));
  dunmere::TPopRec selected{"选中数据", "select_item"};
  // Cleared so that the message found below can only come from this export, which is refused
  // because no row is checked.
  env->events.clear();
  f.ppExport->OnPopSelect(f.ppExport, &selected);
  EXPECT_THAT(env->events, Contains("info:导出失败：请先选择要导出的数据。"));
  // The custom click of the download only without items (mode 0).
  EXPECT_TRUE(static_cast<bool>(f.ppExportCbzg->OnCustomClick));
  // In mode 1 the download offers a menu of items, so the custom click has to be gone.
  f.Presenter().SetMode(1);
  EXPECT_FALSE(static_cast<bool>(f.ppExportCbzg->OnCustomClick));
  f.Presenter().SetMode(0);
  // This destroys the first env as well; f and the old env pointer must not be used from here on.
  form.reset();

  // The import: another visible window is disabled during the service call and enabled
  // after it; the view's own window stays enabled.
  auto e = std::make_unique<SharedEnv>();
  env = e.get();
  auto prompts = std::make_unique<OneFile>();
  prompts->file = "/nonexistent/not-read.xlsx";
  prompts_ = prompts.get();
  form = std::make_unique<TfrmJfgzsb>(nullptr, "sbtype=0", std::move(e), std::move(prompts));
  form->show();
  QWidget other;
  other.show();
  // The windows are disabled only during the service call, so their state is recorded inside the
  // hook and checked afterwards.
  bool otherDisabled = false, ownEnabled = false;
  // The hook refers to locals of this test, so no import may run once the body has ended.
  env->service->onImport = [&] {
    otherDisabled = !other.isEnabled();
    ownEnabled = form->isEnabled();
  };
  // A file that cannot be read: no service call, the windows enabled again.
  form->ppAddPopSelect("import");
  EXPECT_THAT(env->events, Contains(::testing::StartsWith("error:导入失败：")));
  EXPECT_TRUE(other.isEnabled());
  EXPECT_FALSE(otherDisabled);  // the service was never reached
  // A workbook: the service runs with the other window disabled, and it comes back.
  static_cast<OneFile&>(*prompts_).file =
      std::string(CORVELL_STAGE_DIR) + "/AppModules/DUNLIN/M7/Templates/Export/缴费工资申报_按人员.xlsx";
  env->events.clear();
  form->ppAddPopSelect("import");
  EXPECT_THAT(env->service->calls, Contains("importData"));
  EXPECT_TRUE(otherDisabled);
  EXPECT_TRUE(ownEnabled);
  EXPECT_TRUE(other.isEnabled());
  EXPECT_THAT(env->events, Contains("info:共 4 条数据，成功导入 4 条数据。"));
}

}  // namespace
