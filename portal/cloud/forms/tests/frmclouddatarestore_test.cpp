// The period dialog offscreen over scripted callbacks: the controls and their mode texts,
// the year box, the tree's nodes (checks, texts, colours, rows), the year box and the dialog
// disabled while the workflow runs, the information box, and the modal show and close.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "access/clouddatarestoremodel.h"
#include "brantle/msgbox.h"
#include "forms/clouddialogforms.h"
#include "forms/frmclouddatarestore.h"
#include "forms/frmdoohckey.h"

namespace corvell::cloud {
namespace {

// Creates the application once for all tests and never deletes it. QApplication keeps references
// to argc and argv, hence the statics, and the platform has to be chosen before it is constructed;
// a platform already set in the environment is kept.
void EnsureApp() {
  static int argc = 1;
  static char name[] = "cloud_period_dialog_tests";
  static char* argv[] = {name, nullptr};
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (!QApplication::instance()) new QApplication(argc, argv);
}

// Stands in for the message boxes: it notes the text and answers true at once, so a click that
// raises a box does not block the test.
class TRecordingBoxes : public brantle::IMsgBoxPresenter {
 public:
  std::vector<std::string> texts;
  bool Show(brantle::TMsgBoxKind, const std::string& text, const std::string&) override {
    texts.push_back(text);
    return true;
  }
};

TRestoreInfo Row(std::string period, int status, std::string time = {}) {
  TRestoreInfo r;
  r.period = std::move(period);
  r.status = status;
  r.time = std::move(time);
  return r;
}

std::string Text(const QString& s) { return s.toStdString(); }

// Drives the dialog through two scripted callbacks. A test sets the rows and answers they give,
// and afterwards reads which years they were called with and whether the controls were enabled at
// that moment.
class PeriodDialogTest : public testing::Test {
 protected:
  void SetUp() override {
    EnsureApp();
    boxes = std::make_shared<TRecordingBoxes>();
    brantle::SetMsgBoxPresenter(boxes);
    form = std::make_unique<Tfrm_CloudDataRestore>();
    // A fixed year and company name keep the expected texts independent of the clock and of stored
    // data.
    form->currentYear = [] { return 2024; };
    form->companyName = [] { return std::string("测试公司"); };
  }
  void TearDown() override {
    // The form goes while the recording presenter is still installed and the members its callbacks
    // use still exist.
    form.reset();
    brantle::SetMsgBoxPresenter(nullptr);
  }
  void Open(bool backup, TRestoreInfoList rows) {
    form->Setup(backup, "", rows, execute, year);
    form->show();
    // Lets the pending layout and paint events run, so that row heights and the grabbed image are
    // those of a shown dialog.
    QApplication::processEvents();
  }
  void Choose(int index) {
    form->cmbYearSel->setCurrentIndex(index);
    // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so the
    // signal is sent by hand.
    emit form->cmbYearSel->activated(index);
  }
  std::string Summary() const { return Text(form->RichEdit1->toPlainText().trimmed()); }
  std::vector<std::string> CheckedPeriods() const {
    std::vector<std::string> out;
    for (int i = 0; i < form->VSTXhqd->topLevelItemCount(); ++i)
      if (form->VSTXhqd->topLevelItem(i)->checkState(0) == Qt::Checked)
        out.push_back(Text(form->VSTXhqd->topLevelItem(i)->text(0)));
    return out;
  }
  // Whether the cell's painted text has red in it.
  bool RedIn(int row, int column) {
    QTreeWidgetItem* node = form->VSTXhqd->topLevelItem(row);
    const QImage img = form->VSTXhqd->viewport()->grab().toImage();
    // The item's rectangle spans all columns and is cut down to one cell. The width has to be set
    // after the left edge, because setLeft keeps the right edge and so changes the width.
    QRect r = form->VSTXhqd->visualItemRect(node);
    r.setLeft(form->VSTXhqd->header()->sectionViewportPosition(column));
    r.setWidth(form->VSTXhqd->header()->sectionSize(column));
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x) {
        const QColor c = img.pixelColor(x, y);
        // Strong red with little green and blue: pure red passes, a white background fails on
        // green and black text fails on red.
        if (c.red() > 180 && c.green() < 90 && c.blue() < 90) return true;
      }
    return false;
  }

  std::shared_ptr<TRecordingBoxes> boxes;
  std::unique_ptr<Tfrm_CloudDataRestore> form;
  std::vector<int> yearCalls, executeCalls;
  std::vector<bool> yearBoxEnabledDuringCall, dialogEnabledDuringCall;
  bool yearAnswer = true, executeAnswer = true;
  TRestoreInfoList yearRows;
  // The enabled state is noted inside the call, because the box is enabled again by the time the
  // choice returns to the test.
  TPeriodDialogCallback year = [this](bool, int y, TRestoreInfoList& rows) {
    yearCalls.push_back(y);
    yearBoxEnabledDuringCall.push_back(form->cmbYearSel->isEnabled());
    rows = yearRows;
    return yearAnswer;
  };
  TPeriodDialogCallback execute = [this](bool, int y, TRestoreInfoList&) {
    executeCalls.push_back(y);
    dialogEnabledDuringCall.push_back(form->isEnabled());
    return executeAnswer;
  };
};

TEST_F(PeriodDialogTest, ControlsAndModeTexts) {
  EXPECT_EQ(form->windowTitle().toStdString(), "云备份");
  for (const char* name : {"RichEdit1", "cmbYearSel", "VSTXhqd", "sBtnClose", "sBtnCancle"})
    EXPECT_NE(form->findChild<QWidget*>(QString::fromLatin1(name)), nullptr) << name;
  EXPECT_FALSE(form->RichEdit1->isEnabled());
  EXPECT_EQ(form->VSTXhqd->size(), QSize(631, 257));
  EXPECT_EQ(form->VSTXhqd->columnCount(), 4);
  const int widths[] = {100, 160, 178, 160};
  for (int c = 0; c < 4; ++c) EXPECT_EQ(form->VSTXhqd->columnWidth(c), widths[c]) << c;
  EXPECT_EQ(form->VSTXhqd->editTriggers(), QAbstractItemView::NoEditTriggers);
  // Asked directly, the delegate gives no editor either, so cells stay read-only even apart from
  // the edit triggers.
  EXPECT_EQ(form->VSTXhqd->itemDelegate()->createEditor(form->VSTXhqd->viewport(), {}, {}), nullptr);
  EXPECT_NE(TDoohckeyMgr::Instance().Find(form->VSTXhqd), nullptr);
  EXPECT_EQ(Text(form->sBtnCancle->text()), "关闭");

  struct Case {
    bool backup;
    const char *h1, *h2, *h3, *title, *button, *direction;
  };
  for (const Case& c : {Case{true, "与云端数据关系", "备份时间", "是否备份", "数据备份", "立即备份", "本地数据备份到云端"},
                        Case{false, "与本地数据关系", "备份时间", "是否恢复", "数据恢复", "立即恢复", "云端数据恢复到本地"}}) {
    SCOPED_TRACE(c.title);
    // Each mode gets a fresh form, so the year and company functions have to be set again before
    // it opens.
    form = std::make_unique<Tfrm_CloudDataRestore>();
    form->currentYear = [] { return 2024; };
    form->companyName = [] { return std::string("测试公司"); };
    // 5 when backing up and 2 when restoring are the statuses whose rows start checked.
    Open(c.backup, {Row("202401", c.backup ? 5 : 2)});
    QTreeWidgetItem* head = form->VSTXhqd->headerItem();
    EXPECT_EQ(Text(head->text(0)), "税款所属期");
    EXPECT_EQ(Text(head->text(1)), c.h1);
    EXPECT_EQ(Text(head->text(2)), c.h2);
    EXPECT_EQ(Text(head->text(3)), c.h3);
    EXPECT_EQ(Text(form->lblSysTitle->text()), c.title);
    EXPECT_EQ(Text(form->sBtnClose->text()), c.button);
    EXPECT_EQ(Text(form->VSTXhqd->topLevelItem(0)->text(3)), c.direction);
    EXPECT_EQ(form->VSTXhqd->topLevelItem(0)->textAlignment(1), int(Qt::AlignCenter));
    EXPECT_NE(form->VSTXhqd->topLevelItem(0)->textAlignment(3), int(Qt::AlignCenter));
  }
}

TEST_F(PeriodDialogTest, ShowFillsYearsTreeAndSummary) {
  Open(true, {Row("202401", 5), Row("202402", 3, "2024-03-01 10:00:00"), Row("202403", 4, "2024-04-01 09:00:00")});
  // The current year and the ten before it, 2024 down to 2014; the item text ends in a space, the
  // number itself is in the item data.
  ASSERT_EQ(form->cmbYearSel->count(), 11);
  for (int i = 0; i < 11; ++i) {
    EXPECT_EQ(Text(form->cmbYearSel->itemText(i)), std::to_string(2024 - i) + "年 ");
    EXPECT_EQ(form->cmbYearSel->itemData(i).toInt(), 2024 - i);
  }
  EXPECT_EQ(form->cmbYearSel->currentIndex(), 0);
  ASSERT_EQ(form->VSTXhqd->topLevelItemCount(), 3);
  EXPECT_EQ(CheckedPeriods(), std::vector<std::string>{"202401"});
  for (int i = 0; i < 3; ++i) {
    QTreeWidgetItem* node = form->VSTXhqd->topLevelItem(i);
    // A node leads to the model's own row, not to a copy, which is why checking a node further
    // down shows up in the model.
    EXPECT_EQ(form->RowOf(node), &form->Model().Rows()[i]);
    EXPECT_EQ(form->VSTXhqd->visualItemRect(node).height(), 30);
  }
  EXPECT_EQ(Text(form->VSTXhqd->topLevelItem(1)->text(1)), "与云端一致");
  EXPECT_EQ(Text(form->VSTXhqd->topLevelItem(2)->text(2)), "2024-04-01 09:00:00");
  // Status 4 is red in the relation column alone; the time in the same row keeps its normal
  // colour.
  EXPECT_TRUE(RedIn(2, 1));   // "与云端不一致"
  EXPECT_FALSE(RedIn(1, 1));  // "与云端一致"
  EXPECT_FALSE(RedIn(2, 2));
  // Statuses 3 and 4 count as backed up in the cloud, which makes two, and status 5 as the one
  // without a backup.
  EXPECT_EQ(Summary(), "[测试公司]在本软件中共有3个税款所属期的业务数据:其中2个税款所属期的数据在云端已有备份。还有1个税款所属期的数据在云端没有备份。");
  // Opening shows the rows handed to Setup and does not ask for the year again.
  EXPECT_TRUE(yearCalls.empty());

  // Checking a node changes its row.
  form->VSTXhqd->topLevelItem(1)->setCheckState(0, Qt::Checked);
  form->VSTXhqd->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
  EXPECT_TRUE(form->Model().Rows()[1].checked);
  EXPECT_FALSE(form->Model().Rows()[0].checked);
}

TEST_F(PeriodDialogTest, RestoreStatusesOneRedAndDefaultChecks) {
  // When restoring, the red status is 1 and the one checked from the start is 2.
  Open(false, {Row("202401", 0), Row("202402", 1), Row("202403", 2)});
  EXPECT_EQ(CheckedPeriods(), std::vector<std::string>{"202403"});
  EXPECT_FALSE(RedIn(0, 1));
  EXPECT_TRUE(RedIn(1, 1));
  EXPECT_FALSE(RedIn(2, 1));
}

TEST_F(PeriodDialogTest, YearBoxLoadsThroughTheCallback) {
  Open(true, {Row("202401", 5)});
  // Setup's rows count as the current year's, so choosing that year again loads nothing.
  Choose(0);  // the loaded year
  EXPECT_TRUE(yearCalls.empty());

  yearRows = {Row("202301", 3), Row("202302", 5)};
  Choose(1);
  EXPECT_EQ(yearCalls, std::vector<int>{2023});
  EXPECT_EQ(yearBoxEnabledDuringCall, std::vector<bool>{false});
  EXPECT_TRUE(form->cmbYearSel->isEnabled());
  EXPECT_EQ(form->VSTXhqd->topLevelItemCount(), 2);
  EXPECT_EQ(CheckedPeriods(), std::vector<std::string>{"202302"});
  // 2023 is now the loaded year, so this choice makes no second call.
  Choose(1);
  EXPECT_EQ(yearCalls.size(), 1u);

  // The callback still hands over the two rows of 2023 but answers false: the rows are dropped,
  // the tree is emptied and the box is usable again.
  yearAnswer = false;
  Choose(2);
  EXPECT_EQ(yearCalls, (std::vector<int>{2023, 2022}));
  EXPECT_EQ(form->VSTXhqd->topLevelItemCount(), 0);
  EXPECT_TRUE(form->cmbYearSel->isEnabled());
  EXPECT_EQ(Summary(), "[测试公司]获取云端备份信息失败。");
  // A failed year does not count as loaded, so choosing it again asks the callback once more.
  Choose(2);  // the failed year again
  EXPECT_EQ(yearCalls.size(), 3u);

  // Success without rows also leaves the tree empty, but the summary says there is no data instead
  // of reporting a failure.
  yearAnswer = true;
  yearRows.clear();
  Choose(3);
  EXPECT_EQ(form->VSTXhqd->topLevelItemCount(), 0);
  EXPECT_EQ(Summary(), "[测试公司]当前年无数据可以备份。");
}

TEST_F(PeriodDialogTest, ExecuteButton) {
  // Without any rows the button shows the request to choose data and does not reach the callback.
  Open(false, {});
  form->sBtnClose->click();
  EXPECT_EQ(boxes->texts, std::vector<std::string>{"请选择需要恢复的数据。"});
  EXPECT_TRUE(executeCalls.empty());

  form = std::make_unique<Tfrm_CloudDataRestore>();
  form->currentYear = [] { return 2024; };
  form->companyName = [] { return std::string("测试公司"); };
  Open(true, {Row("202401", 5)});
  yearRows = {Row("202301", 3)};
  // Moves away from the current year, so the run below shows that the callback gets the selected
  // year and not 2024.
  Choose(1);  // 2023, from the callback
  ASSERT_EQ(yearCalls.size(), 1u);
  // After a failed run the dialog stays open, is enabled again and keeps its rows without
  // reloading.
  executeAnswer = false;
  form->sBtnClose->click();
  EXPECT_EQ(executeCalls, std::vector<int>{2023});
  EXPECT_EQ(dialogEnabledDuringCall, std::vector<bool>{false});
  EXPECT_TRUE(form->isEnabled());
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(yearCalls.size(), 1u);  // not reloaded

  executeAnswer = true;
  // After a successful run the same year is loaded again although it is the loaded one, so the
  // tree shows the new state: two rows instead of one.
  yearRows = {Row("202301", 3), Row("202303", 5)};
  form->sBtnClose->click();
  EXPECT_EQ(executeCalls.size(), 2u);
  EXPECT_EQ(yearCalls, (std::vector<int>{2023, 2023}));  // the selected year reloads
  EXPECT_EQ(form->VSTXhqd->topLevelItemCount(), 2);
  EXPECT_TRUE(form->isEnabled());
}

// Through the forms' dialogs (as the workflow calls them): the modal dialog runs the checked
// rows, reloads the year and ends with "关闭" as not OK.
TEST(PeriodDialogShow, ModalDialogRunsAndEndsWithCloseAsNotOk) {
  EnsureApp();
  std::string title;
  bool sawTree = false;
  std::vector<int> runs, loads;
  TPeriodDialogCallback execute = [&](bool backup, int y, TRestoreInfoList& rows) {
    EXPECT_TRUE(backup);
    EXPECT_EQ(rows.size(), 1u);
    runs.push_back(y);
    return true;
  };
  TPeriodDialogCallback year = [&](bool, int y, TRestoreInfoList& rows) {
    loads.push_back(y);
    rows = {Row("202401", 3)};
    return true;
  };
  // Waits for the modal dialog, then works it and closes it.
  std::function<void(int)> watch = [&](int left) {
    // The call that shows the dialog blocks and does not hand out the form, so it is found as the
    // active modal window.
    auto* dlg = dynamic_cast<Tfrm_CloudDataRestore*>(QApplication::activeModalWidget());
    if (!dlg || !dlg->isVisible()) {
      // Tries again every 20 ms, up to 1500 times or about 30 seconds. After that, whatever modal
      // window is open gets closed, so the test fails instead of hanging.
      if (left > 0) QTimer::singleShot(20, [&, left] { watch(left - 1); });
      else if (QWidget* w = QApplication::activeModalWidget()) w->close();
      return;
    }
    title = dlg->lblSysTitle->text().toStdString();
    sawTree = dlg->VSTXhqd->topLevelItemCount() == 1;
    // The run and the reload finish within this click, so the dialog can be closed right after it.
    dlg->sBtnClose->click();
    dlg->sBtnCancle->click();
  };
  // Queued before the blocking call below; it fires inside the dialog's own event loop.
  QTimer::singleShot(0, [&] { watch(1500); });
  // The form is created out of reach here, so its year function cannot be replaced and the real
  // year is expected.
  const int thisYear = QDate::currentDate().year();
  const bool ok = forms::MakeCloudDialogForms()->ShowCloudDataRestore(true, "", {Row("202401", 5)}, execute, year);
  // Closing answers false even though a run succeeded, so the result does not tell whether
  // anything was backed up.
  EXPECT_FALSE(ok);
  EXPECT_EQ(title, "数据备份");
  EXPECT_TRUE(sawTree);
  EXPECT_EQ(runs, std::vector<int>{thisYear});
  EXPECT_EQ(loads, std::vector<int>{thisYear});
}

}  // namespace
}  // namespace corvell::cloud
