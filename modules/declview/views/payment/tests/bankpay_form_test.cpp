// The bank-side vouchers form offscreen over recording surroundings: the page bar, the
// search 300 ms after creation, the columns of each mode, the cells' colours and pointer,
// the query panel, the clicks and the detail dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QTimer>

#include "common/Graphics.h"
#include "controls/buttons/QMXSpeedButton.h"
#include "controls/dateedit/DateEdit.h"
#include "controls/edit/QMXEdit.h"
#include "fake_bankpay.h"
#include "views/jfgzsb/ViewJfgzsb.h"
#include "views/payment/FrmYhjkpzMx.h"
#include "views/payment/ViewBankPayment.h"

namespace {

using namespace dunmere::payment;
using namespace bankpay_test;

QApplication& App() {
  // QApplication keeps references to argc and argv, so both must outlive it. The one instance is
  // made by the first test and shared by the rest, because Qt allows only one at a time.
  static int argc = 1;
  static char name[] = "bankpay_form_test";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

// The two numbers choose the cells: dyzt 1 with jkzt 0 reads "未缴款", while dyzt 2 with jkzt 0
// leaves the state and action cells empty. The amount 100.5 shows as "100.50".
json Voucher(const std::string& no, int dyzt, int jkzt) {
  return json{{"dzsphm", no}, {"zsjgDm", "1"}, {"dysj", "2024-03-15"}, {"zje", 100.5}, {"dyzt", dyzt}, {"jkzt", jkzt}};
}

std::string S(const QString& s) { return s.toStdString(); }

class BankForm : public ::testing::Test {
 protected:
  void SetUp() override { App(); }
  // The form owns the surroundings, so env must not be used after this.
  void TearDown() override { form.reset(); }
  // Switches and rows are set before the form is built, because the form starts its search by
  // itself and a test could not change them in time.
  TFrmBankPayment& Open(const std::string& online, const std::string& query, const json& rows) {
    auto e = std::make_unique<FakeBankEnv>();
    // The plain pointer is taken before the move below hands ownership to the form; the tests read
    // the recordings through it.
    env = e.get();
    env->differ = {{"sdmsylzf", online}, {"sfktKkjgCx", query}};
    env->mgr->rows = rows;
    form = std::make_unique<TFrmBankPayment>(nullptr, "", std::move(e));
    form->resize(1100, 600);
    form->show();
    // Runs the event loop until the timer's search has set a page, 0 meaning that none was loaded
    // yet. The 20 seconds are a bound, so a search that never comes fails the check below instead
    // of hanging the run.
    QElapsedTimer t;
    t.start();
    while (form->CurrentPage == 0 && t.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(form->CurrentPage, 1);
    return *form;
  }
  std::string Cell(int r, int c) { return S(form->grdMain->item(r, c)->text()); }
  FakeBankEnv* env = nullptr;
  std::unique_ptr<TFrmBankPayment> form;
};

TEST_F(BankForm, SearchesOnceAfterCreationOnTheFirstPageOnly) {
  auto& f = Open("", "", json::array({Voucher("A", 1, 0), Voucher("B", 2, 0)}));
  EXPECT_TRUE(f.tmrSearch->isSingleShot());
  EXPECT_EQ(f.tmrSearch->interval(), 300);
  // A single-shot timer is idle once it has fired, so no second search can follow on its own.
  EXPECT_FALSE(f.tmrSearch->isActive());
  // One show and one close stand for exactly one search.
  EXPECT_EQ(env->progress->events, (std::vector<std::string>{"show:数据查询中:100", "close"}));
  EXPECT_TRUE(f.pnlPageInfo->isHidden());
  EXPECT_TRUE(f.lblCountPerPage->isHidden());
  EXPECT_TRUE(f.edtPageSize->isHidden());
  EXPECT_TRUE(f.btnSetPageSize->isHidden());
  EXPECT_EQ(S(f.lblPageRecCount->text()), "共2条记录");
  EXPECT_EQ(f.grdMain->rowCount(), 2);
  EXPECT_EQ(S(f.windowTitle()), kBankPaymentCaption);
  // Both date boxes start without a date, which makes the first search unfiltered.
  EXPECT_FALSE(f.dtKjrqq->IsValidDate());
  EXPECT_FALSE(f.dtKjrqz->IsValidDate());
}

TEST_F(BankForm, ColumnsOfEachMode) {
  struct TCase {
    const char* online;
    const char* query;
    json row;
    int width4;
    const char* col4;
    const char* col6;
    bool link6;
  };
  // The pay state column has width 70 when either switch is "Y" and 0 otherwise. The online switch
  // alone turns "重新打印" into "缴费"; a voucher whose payment is running or done then repeats its
  // state in the action cell and cannot be clicked.
  const TCase cases[] = {
      {"", "", Voucher("A", 1, 0), 0, "未缴款", "重新打印", true},
      {"", "", Voucher("A", 2, 0), 0, "", "", false},
      {"", "Y", Voucher("A", 1, 0), 70, "未缴款", "重新打印", true},
      {"Y", "", Voucher("A", 1, 0), 70, "未缴款", "缴费", true},
      {"Y", "", Voucher("A", 1, 4), 70, "缴款失败", "缴费", true},
      {"Y", "", Voucher("A", 1, 1), 70, "处理中", "处理中", false},
      {"Y", "", Voucher("A", 1, 3), 70, "缴款成功", "缴款成功", false},
  };
  for (const TCase& c : cases) {
    auto& f = Open(c.online, c.query, json::array({c.row}));
    const std::string what = std::string(c.online) + "/" + c.query + " " + c.row.dump();
    EXPECT_EQ(f.grdMain->columnWidth(kColPayState), c.width4) << what;
    EXPECT_EQ(f.grdMain->columnWidth(0), 200) << what;
    EXPECT_EQ(f.grdMain->columnWidth(kColAction), 75) << what;
    EXPECT_EQ(Cell(0, kColAction), c.col6) << what;
    // With the column at width 0 its text is not compared here; the presenter's tests check it in
    // that mode too.
    if (c.width4) {
      EXPECT_EQ(Cell(0, kColPayState), c.col4) << what;
    }
    // The pointer and the colour must agree: a cell that reacts to a click shows both, one that
    // does not shows neither.
    EXPECT_EQ(f.HandOver(0, kColAction), c.link6) << what;
    EXPECT_EQ(f.grdMain->item(0, kColAction)->foreground().color() == corvell::ColorToQColor(kActionColor), c.link6)
        << what;
    EXPECT_TRUE(f.HandOver(0, kColDetail));
    EXPECT_FALSE(f.HandOver(0, 0));
    EXPECT_EQ(Cell(0, 2), "100.50");
    EXPECT_TRUE(f.grdMain->item(0, 2)->textAlignment() & Qt::AlignRight);
    // Destroys this form before the next Open; otherwise the assignment there would build the new
    // form while the old one still exists.
    form.reset();
  }
}

TEST_F(BankForm, ClicksDetailPayAndPanel) {
  auto& f = Open("Y", "", json::array({Voucher("A", 1, 1), Voucher("B", 1, 0)}));
  // The lines may be set after the search, since they are asked for when a cell is clicked.
  env->mgr->linesOf["B"] = json::array({{{"dzsphm", "B"}, {"yzpzxh", "Y1"}}});
  // Drops the calls of the opening search, so that the list below holds those of the clicks alone.
  env->mgr->calls.clear();
  f.grdMainClickCell(0, kColAction);  // "处理中": nothing
  EXPECT_TRUE(env->mgr->calls.empty());
  // The detail opens for voucher A as well, although its action cell does nothing.
  f.grdMainClickCell(0, kColDetail);
  EXPECT_EQ(env->details.size(), 1u);
  // Row 1 is voucher B, not paid yet, so the click prints it and leaves its number in the global
  // text "dzsphm", which the pay button reads later.
  f.grdMainClickCell(1, kColAction);
  EXPECT_EQ(env->printed.size(), 1u);
  EXPECT_EQ(env->texts["dzsphm"], "B");

  EXPECT_EQ(f.pnlTop->height(), 126);
  // Each click toggles the panel: 126 high, then 55 with the date boxes hidden, then 126 again.
  // The label names what the next click will do.
  f.lblExpandClick();
  EXPECT_EQ(f.pnlTop->height(), 55);
  EXPECT_EQ(S(f.lblExpand->text()), "展开查询条件");
  EXPECT_TRUE(f.dtKjrqq->isHidden());
  f.lblExpandClick();
  EXPECT_EQ(f.pnlTop->height(), 126);
  EXPECT_EQ(S(f.lblExpand->text()), "收起查询条件");
}

TEST_F(BankForm, DatesInTheWrongOrderAreRefused) {
  auto& f = Open("", "", json::array());
  // From 1 April to 1 March: the search must stop with the message before it asks the manager for
  // anything.
  f.dtKjrqq->SetDate(win::EncodeDate(2024, 4, 1));
  f.dtKjrqz->SetDate(win::EncodeDate(2024, 3, 1));
  env->mgr->calls.clear();
  f.btnSearchClick();
  EXPECT_EQ(env->errors, std::vector<std::string>{kDatesReversed});
  EXPECT_TRUE(env->mgr->calls.empty());
  // Clearing the dates also lifts the refusal: the next search goes out with the empty filter {}.
  f.btnResetClick();
  EXPECT_FALSE(f.dtKjrqq->IsValidDate());
  f.btnSearchClick();
  EXPECT_EQ(env->mgr->calls.at(0), "GetPrintCount {}");
}

TEST_F(BankForm, DetailDialogShowsTheLines) {
  App();
  // The first line has an empty zsxmDm, so the code is taken from the lower-case zsxmdm. The
  // second holds nothing but an amount that is not a number, which must read "0.00" and still keep
  // its row.
  const json lines = json::array({{{"qfje", "1234.5"}, {"skssqq", "2024-01-01"}, {"skssqz", "2024-01-31"},
                                   {"jkqx", "2024-02-15"}, {"zsxmDm", ""}, {"zsxmdm", "10212"},
                                   {"zspmdm", "102121000"}, {"yzpzxh", "Y1"}, {"yzpzmxxh", "2"}},
                                  {{"qfje", "x"}}});
  // Joins the codes it is asked for, so that a cell shows the path behind its name: the item
  // column asks for 10212, the next one for 10212 and 102121000.
  TFrmYhjkpzMx dlg(lines, [](const std::vector<std::string>& path) {
    std::string name = "名";
    for (const auto& p : path) name += "/" + p;
    return name;
  });
  EXPECT_EQ(S(dlg.windowTitle()), kYhjkpzMxTitle);
  ASSERT_EQ(dlg.grdMain->rowCount(), 2);
  ASSERT_EQ(dlg.grdMain->columnCount(), 8);
  EXPECT_EQ(S(dlg.grdMain->horizontalHeaderItem(7)->text()), "应征凭证序明细序号");
  EXPECT_EQ(S(dlg.grdMain->item(0, 0)->text()), "1,234.50");
  EXPECT_EQ(S(dlg.grdMain->item(1, 0)->text()), "0.00");
  EXPECT_EQ(S(dlg.grdMain->item(0, 4)->text()), "名/10212");
  EXPECT_EQ(S(dlg.grdMain->item(0, 5)->text()), "名/10212/102121000");
  EXPECT_EQ(S(dlg.grdMain->item(0, 7)->text()), "2");
  EXPECT_EQ(dlg.grdMain->columnWidth(4), 180);
}

}  // namespace
