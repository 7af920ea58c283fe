// The online payment forms offscreen over recording surroundings: the method dialog's
// panels, height, title and agreement row; the security dialog's methods, password row,
// height and clipboard; the view's grid, merged boxes, colours, hints and the buttons
// while a load or a payment runs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFocusEvent>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QTimer>

#include "common/Graphics.h"
#include "controls/buttons/QMXRadioButton.h"
#include "controls/buttons/QMXSpeedButton.h"
#include "controls/combo/QMXComboBox.h"
#include "controls/edit/QMXEdit.h"
#include "fake_onlinepay.h"
#include "forms/ViewUtils.h"
#include "views/onlinepay/FrmJkfsXz.h"
#include "views/onlinepay/ViewOnlinePayment.h"

namespace {

using namespace dunmere::onlinepay;
using namespace onlinepay_test;

// Creates the one QApplication on the first call and returns the same object afterwards, since Qt
// allows a single instance per process. QApplication keeps references to argc and argv, so both
// are static and must outlive it. The object is never deleted.
QApplication& App() {
  static int argc = 1;
  static char name[] = "onlinepay_form_test";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

std::string S(const QString& s) { return s.toStdString(); }

// Runs the event loop until the condition holds or 20 seconds have passed. The condition is
// evaluated once more for the result, so a timeout returns false and the caller has to check it.
bool WaitFor(const std::function<bool()>& condition) {
  QElapsedTimer t;
  t.start();
  while (!condition() && t.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  return condition();
}

class OnlinePayForms : public ::testing::Test {
 protected:
  // Widgets need the application to exist first. Fixture members are built before SetUp runs, so
  // dialogs are created in the test bodies and not held here by value.
  void SetUp() override { App(); }
  FakeEnv env;
  json lines = json::array({Line("V1", "1", "100.00")});
  json agreements = json::array({json{{"sfxyh", "S1"}, {"yhyywdMc", "示范支行"}, {"jkzh", "6222021234567890"}}});
};

// The setting works as a bit mask: 1 shows pnlSfxy, 2 pnlYlzf and 4 pnlJkpzdy. So "7" shows all
// three and "6" = 2 + 4 leaves out pnlSfxy. With "1" alone the title changes to the account
// caption as well.
TEST_F(OnlinePayForms, MethodDialogShowsThePanelsOfTheMaskStacked) {
  const struct {
    const char* jkfs;
    bool sfxy, ylzf, jkpzdy;
    const char* title;
  } cases[] = {{"7", true, true, true, kJkfsXzCaption},
               {"1", true, false, false, kJkfsXzAccountCaption},
               {"6", false, true, true, kJkfsXzCaption}};
  for (const auto& c : cases) {
    // A fresh environment per case keeps one case's setting out of the next.
    FakeEnv e;
    e.differ["jkfs"] = c.jkfs;
    auto d = std::make_unique<TFrmJkfsXz>(e, lines, agreements, "100.00");
    ASSERT_TRUE(d->Prepare()) << c.jkfs;
    d->show();
    EXPECT_EQ(d->width(), 904);
    EXPECT_EQ(d->height(), 551);
    EXPECT_EQ(S(d->lblSysTitle->text()), c.title) << c.jkfs;
    // isHidden tells whether the panel itself was hidden, whatever the state of its parents.
    EXPECT_EQ(!d->pnlSfxy->isHidden(), c.sfxy) << c.jkfs;
    EXPECT_EQ(!d->pnlYlzf->isHidden(), c.ylzf) << c.jkfs;
    EXPECT_EQ(!d->pnlJkpzdy->isHidden(), c.jkpzdy) << c.jkfs;
    // top is the y expected of the next shown panel. A hidden panel must leave no gap: with "6",
    // pnlYlzf has to start at 0.
    int height = 0, top = 0;
    for (QWidget* p : {d->pnlSfxy, d->pnlYlzf, d->pnlJkpzdy})
      if (!p->isHidden()) {
        EXPECT_EQ(p->y(), top) << c.jkfs;
        top += p->height();
        height += p->height();
      }
    EXPECT_EQ(d->pnlJkfs->height(), height) << c.jkfs;
    EXPECT_EQ(S(d->lblZje->text()), "100.00");
    EXPECT_FALSE(d->btnOk->isEnabled());
    d.reset();
  }
}

TEST_F(OnlinePayForms, MethodDialogAgreementsAndTicks) {
  // nullopt means the agreements could not be had, which offers the refresh link. The empty array
  // further down means they were fetched and there are none, so that link is hidden.
  auto d = std::make_unique<TFrmJkfsXz>(env, lines, std::nullopt, "100.00");
  ASSERT_TRUE(d->Prepare());
  d->show();
  EXPECT_FALSE(d->pnlGetSfxy->isHidden());
  EXPECT_FALSE(d->lblRefresh->isHidden());
  EXPECT_EQ(S(d->lblGetSfxy->text()), kSfxyMissing);
  EXPECT_FALSE(d->rbSfxy->isEnabled());
  // Set after the dialog was prepared, so the list can come in only through the refresh click.
  env.mgr->agreements = agreements;
  d->lblRefreshClick();
  EXPECT_EQ(env.infos, std::vector<std::string>{kSfxyFetched});
  EXPECT_TRUE(d->pnlGetSfxy->isHidden());
  EXPECT_TRUE(d->rbSfxy->isEnabled());
  // One agreement gives two entries, because index 0 stands for no choice. Pressing OK on it gives
  // the kChooseBank error.
  ASSERT_EQ(d->cbbSfxy->ItemCount(), 2);
  // Of the 16 digits the last four stay readable and the other twelve become stars.
  EXPECT_EQ(d->cbbSfxy->Item(1), "示范支行（************7890）");
  EXPECT_EQ(d->cbbSfxy->ItemIndex(), 0);
  d->Pick(3);
  EXPECT_TRUE(d->rbJkpzdy->Checked());
  EXPECT_TRUE(d->btnOk->isEnabled());
  d->Pick(1);
  EXPECT_TRUE(d->rbSfxy->Checked());
  EXPECT_FALSE(d->rbJkpzdy->Checked());
  // No bank chosen: the dialog stays.
  d->btnOkClick();
  EXPECT_EQ(env.errors, std::vector<std::string>{kChooseBank});
  EXPECT_TRUE(d->isVisible());
  d.reset();

  auto e = std::make_unique<TFrmJkfsXz>(env, lines, json::array(), "100.00");
  ASSERT_TRUE(e->Prepare());
  e->show();
  EXPECT_EQ(S(e->lblGetSfxy->text()), kSfxyNone);
  EXPECT_TRUE(e->lblRefresh->isHidden());
  EXPECT_TRUE(e->lblRefreshTail->isHidden());
  e.reset();
}

TEST_F(OnlinePayForms, OnlineVoucherPanelText) {
  env.differ["sdmsylzf"] = "Y";
  auto d = std::make_unique<TFrmJkfsXz>(env, lines, agreements, "100.00");
  ASSERT_TRUE(d->Prepare());
  d->show();
  EXPECT_EQ(S(d->lblJkpzdyText->text()), kVoucherTextOnline);
  d.reset();
}

TEST_F(OnlinePayForms, SecurityDialogRowHeightAndClipboard) {
  // 15 = 1 + 2 + 4 + 8 offers all four methods.
  env.differ["yzfs"] = "15";
  env.remembered[env.djxh] = "2";  // CA, no password row
  auto d = std::make_unique<TFrmSecurity>(env);
  d->show();
  ASSERT_TRUE(WaitFor([&] { return d->isVisible(); }));
  ASSERT_EQ(d->cbbYzfs->ItemCount(), 4);
  EXPECT_EQ(d->cbbYzfs->Item(0), "CA");
  EXPECT_EQ(d->cbbYzfs->Item(3), "网厅密码");
  // The stored codes do not follow the list order: index 0 is "2", index 1 is "8" and index 2 is
  // "1". Code that saves or restores a method must go through the code, not the index.
  EXPECT_EQ(d->cbbYzfs->RelateItems().Strings(1), "8");
  EXPECT_EQ(d->cbbYzfs->ItemIndex(), 0);
  EXPECT_TRUE(d->pnlPassWord->isHidden());
  // The full height of 192 includes the password row, so hiding the row must shrink the dialog by
  // exactly the row's height.
  const int row = d->pnlPassWord->height();
  EXPECT_EQ(d->height(), 192 - row);
  d->cbbYzfs->SetItemIndex(2);
  // The handler is called by hand, so the test does not depend on SetItemIndex raising a change
  // event.
  d->cbbYzfsChange();
  EXPECT_FALSE(d->pnlPassWord->isHidden());
  EXPECT_EQ(S(d->lblMm->text()), "申报密码：");
  EXPECT_EQ(d->height(), 192);
  d->cbbYzfs->SetItemIndex(3);
  d->cbbYzfsChange();
  EXPECT_EQ(S(d->lblMm->text()), "网厅密码：");
  EXPECT_EQ(d->height(), 192);
  EXPECT_EQ(d->edtPassword->PasswordChar(), u'\u25CF');

  QApplication::clipboard()->setText(QStringLiteral("copied"));
  d->edtPassword->clearFocus();
  // Focus is not dependable offscreen, so the event is sent directly. sendEvent returns after
  // delivery, so the emptied clipboard can be checked at once.
  QFocusEvent in(QEvent::FocusIn);
  QApplication::sendEvent(d->edtPassword, &in);
  EXPECT_TRUE(QApplication::clipboard()->text().isEmpty());

  // A failed check keeps it open; a passing one closes it with OK.
  d->cbbYzfs->SetItemIndex(2);
  d->cbbYzfsChange();
  d->edtPassword->SetText("000");
  d->btnOkClick();
  EXPECT_EQ(env.errors, std::vector<std::string>{"申报密码验证失败：申报密码错误"});
  EXPECT_TRUE(d->isVisible());
  EXPECT_TRUE(d->btnOk->isEnabled());
  d->edtPassword->SetText(env.sbPassword);
  d->btnOkClick();
  EXPECT_EQ(d->result(), QDialog::Accepted);
  // The method that passed replaces the "2" remembered at the start.
  EXPECT_EQ(env.remembered[env.djxh], "1");
  d.reset();
}

class OnlinePayView : public ::testing::Test {
 protected:
  void SetUp() override { App(); }
  void TearDown() override { form.reset(); }
  // Builds the view over a fake environment and returns it after its first load. The form takes
  // ownership of the environment; env is a plain pointer into it and is valid only while form
  // lives.
  TFrmOnlinePayment& Open(std::function<void(FakeEnv&)> prepare = {}) {
    auto e = std::make_unique<FakeEnv>();
    env = e.get();
    env->mgr->arrears = json::array({Line("V1", "1", "100.10"), Line("V1", "2", "200.20"), Line("V1", "3", "0.05"),
                                     Line("V2", "1", "5.00", "B1")});
    // Runs before the form exists, so changed settings and hooks already apply to the first load.
    if (prepare) prepare(*env);
    form = std::make_unique<TFrmOnlinePayment>(nullptr, "", std::move(e));
    form->resize(1200, 600);
    form->show();
    // An idle timer alone does not prove that the load is finished, so rows are awaited too. A
    // case without arrears would wait the full 20 seconds and fail here.
    EXPECT_TRUE(WaitFor([&] { return !form->tmrDown->isActive() && form->grdMain->rowCount() > 0; }));
    return *form;
  }
  FakeEnv* env = nullptr;
  std::unique_ptr<TFrmOnlinePayment> form;
};

TEST_F(OnlinePayView, GridBlocksLooksAndTicks) {
  auto& f = Open();
  EXPECT_TRUE(f.tmrDown->isSingleShot());
  EXPECT_EQ(f.tmrDown->interval(), 300);
  ASSERT_EQ(f.grdMain->rowCount(), 4);
  // The three lines of V1 share one merged box, held by the block's first row.
  EXPECT_EQ(f.grdMain->rowSpan(0, 0), 3);
  EXPECT_EQ(S(f.lblZs->text()), "4");
  EXPECT_FALSE(f.pnlHint->isHidden());
  EXPECT_EQ(S(f.lblHint->text()), kHintBar);
  EXPECT_EQ(S(f.grdMain->item(3, 2)->text()), "处理中");
  EXPECT_EQ(f.grdMain->item(3, 2)->foreground().color(), corvell::ColorToQColor(kPendingFont));
  EXPECT_EQ(S(f.grdMain->item(3, 5)->toolTip()), "处理中");
  EXPECT_FALSE(f.grdMain->item(3, 0)->flags() & Qt::ItemIsUserCheckable);
  EXPECT_TRUE(f.grdMain->item(0, 1)->textAlignment() & Qt::AlignRight);
  EXPECT_FALSE(f.btnljjk->isEnabled());
  // Ticking a middle row takes the whole voucher: 100.10 + 200.20 + 0.05 = 300.35.
  f.ToggleRow(1);
  EXPECT_EQ(S(f.lblYxsl->text()), "3");
  EXPECT_EQ(S(f.lblZje->text()), "300.35");
  EXPECT_EQ(f.grdMain->item(0, 0)->checkState(), Qt::Checked);
  EXPECT_TRUE(f.btnljjk->isEnabled());
  f.ToggleRow(3);  // in processing
  EXPECT_EQ(S(f.lblYxsl->text()), "3");
  f.ToggleRow(0);
  EXPECT_EQ(S(f.lblYxsl->text()), "0");
  EXPECT_FALSE(f.btnljjk->isEnabled());
  ASSERT_TRUE(f.grdMain->horizontalHeaderItem(0)->data(Qt::CheckStateRole).isValid());
  // The header's box ticks every free voucher.
  dunmere::SyncGridCheckColumn(f.grdMain, 0, 0, true);
  // The signal stands in for the user's click. Three lines are counted, not four, as V2 is in
  // processing.
  emit f.grdMain->horizontalHeader()->sectionClicked(0);
  EXPECT_EQ(S(f.lblYxsl->text()), "3");
  EXPECT_EQ(f.grdMain->item(3, 0)->checkState(), Qt::Unchecked);
  dunmere::SyncGridCheckColumn(f.grdMain, 0, 0, false);
  emit f.grdMain->horizontalHeader()->sectionClicked(0);
  EXPECT_EQ(S(f.lblYxsl->text()), "0");
}

TEST_F(OnlinePayView, ButtonsAreDisabledWhileALoadOrAPaymentRuns) {
  // Both start as true, so the test also fails if the hook never runs.
  bool payDuringLoad = true, refreshDuringLoad = true;
  auto& f = Open([&](FakeEnv& e) {
    e.mgr->duringLoad = [&] {
      // form is assigned only after its constructor returns, so a load before that would find it
      // empty.
      if (!form) return;
      payDuringLoad = form->btnljjk->isEnabled();
      refreshDuringLoad = form->btnRefresh->isEnabled();
    };
  });
  f.ToggleRow(0);
  // The pay button must be enabled beforehand, or finding it disabled during the load would prove
  // nothing.
  ASSERT_TRUE(f.btnljjk->isEnabled());
  f.btnRefreshClick();
  EXPECT_FALSE(payDuringLoad);
  EXPECT_FALSE(refreshDuringLoad);
  EXPECT_TRUE(f.btnRefresh->isEnabled());
  env->mgr->duringLoad = nullptr;

  f.ToggleRow(0);
  bool refreshDuringPay = true;
  env->steps = {{1, 1}};
  env->mgr->agreements = json::array({json{{"sfxyh", "S1"}, {"yhyywdMc", "示范支行"}, {"jkzh", "1"}}});
  f.btnRefreshClick();
  f.ToggleRow(0);
  // Stands in for a successful payment: it samples the refresh button midway, marks each line with
  // state 3 and returns 0. The three V1 rows then leave the grid and V2's row remains.
  env->mgr->pay = [&](json& l) {
    refreshDuringPay = form->btnRefresh->isEnabled();
    for (json& x : l) x["jkzt"] = 3;
    return 0;
  };
  f.btnljjkClick();
  EXPECT_FALSE(refreshDuringPay);
  EXPECT_EQ(f.grdMain->rowCount(), 1);
  EXPECT_TRUE(f.btnRefresh->isEnabled());
}

TEST_F(OnlinePayView, SingleSelectionChoosesAVoucher) {
  auto& f = Open([](FakeEnv& e) { e.differ["sdmsylzf"] = "Y"; });
  // With this setting the header has no box to tick everything, but choosing one row still takes
  // all three lines of its voucher.
  EXPECT_FALSE(f.grdMain->horizontalHeaderItem(0)->data(Qt::CheckStateRole).isValid());
  f.ToggleRow(2);
  EXPECT_EQ(S(f.lblYxsl->text()), "3");
  EXPECT_TRUE(f.btnljjk->isEnabled());
}

}  // namespace
