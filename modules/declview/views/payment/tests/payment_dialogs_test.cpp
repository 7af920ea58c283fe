// The payment dialogs offscreen: each function's dialog is acted on while its modal loop
// runs; the host's services are recording stand-ins.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <string>

#include "baseservice/services.h"
#include "controls/buttons/QMXSpeedButton.h"
#include "declservice/getters.h"
#include "declview/frame.h"
#include "fake_host.h"
#include "fake_services.h"
#include "views/payment/PaymentDialogs.h"

namespace {

using namespace dunmere;
using nlohmann::json;

// Creates one application on the first call and returns it from then on; nothing here deletes it.
// The argument count and array are static because QApplication refers to them for as long as it
// lives.
QApplication& App() {
  static int argc = 1;
  static char name[] = "payment_dialogs_test";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    // Has to happen before the constructor, which picks the platform plugin. A value already in
    // the environment wins, so the dialogs can be watched on a real screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QApplication(argc, argv);
  }();
  return *app;
}

// Runs the action on the modal dialog of type T as soon as its loop runs (polled by a timer
// that lives until then).
template <class T>
void WhenShown(std::function<void(T&)> action) {
  // Call this before the function that shows the dialog, since that one returns only after the
  // dialog has closed. If no dialog of type T appears, the timer keeps polling and the action
  // doesn't run, which is why several tests keep a "seen" flag.
  auto* timer = new QTimer();
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, action] {
    // The cast gives null both when nothing is modal and when the modal widget is of another type;
    // either way the next tick tries again.
    auto* dialog = dynamic_cast<T*>(QApplication::activeModalWidget());
    if (!dialog || !dialog->isVisible()) return;
    // Stopped before the action, because events processed during the action could otherwise fire
    // the timer again and act twice. The timer is in the middle of emitting its own signal, hence
    // deleteLater and not delete.
    timer->stop();
    timer->deleteLater();
    action(*dialog);
  });
  timer->start();
}

// Gives each test its own host and its own fakes. The getters are reset both before the services
// are registered and after the test, so one test doesn't build on what another left in them.
class PaymentDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    // Qt needs the application object before any widget is made.
    App();
    Reset();
    // Merely a default path; a test that cares about the configuration file sets its own before
    // showing a dialog.
    pm->subAppFolder = "/nonexistent/M7/";
    // The cast passes the pointer of the very interface that the ID names, not that of the
    // concrete fake. The three registrations below follow the same rule.
    host.factory->RegisterNamedSingleton(sorrel::IPlatformManager::IID, "Default",
                                         static_cast<sorrel::IPlatformManager*>(pm.get()));
    host.factory->RegisterNamedSingleton(sorrel::IBaseFuncs::IID, "Default", static_cast<sorrel::IBaseFuncs*>(funcs.get()));
    host.factory->RegisterNamedSingleton(sorrel::IUIService::IID, "Default", static_cast<sorrel::IUIService*>(ui.get()));
    host.factory->RegisterSingleton(declservice::IDictMgr::IID, static_cast<declservice::IDictMgr*>(dict.get()));
  }
  void TearDown() override { Reset(); }
  static void Reset() {
    baseservice::ResetServiceGetters();
    declservice::ResetDeclServiceGetters();
    declview::ResetFrameGetters();
  }

  // Declared first and so destroyed last: the references below are released while the host still
  // exists.
  runtime_test::FakeHost host;
  sorrel::Ref<payment_test::FakePlatformManager> pm{new payment_test::FakePlatformManager()};
  sorrel::Ref<payment_test::FakeBaseFuncs> funcs{new payment_test::FakeBaseFuncs()};
  sorrel::Ref<payment_test::FakeUIService> ui{new payment_test::FakeUIService()};
  sorrel::Ref<payment_test::FakeDictMgr> dict{new payment_test::FakeDictMgr()};
};

// ---- TFrmJkqr ----

TEST_F(PaymentDialogs, ConfirmationAnswersByItsButtonsAndTheTitleBar) {
  const json agreement = {{"yhyywdMc", "工商银行南山支行"}, {"jkzh", "1234567890"}};
  struct TCase {
    const char* press;  // "ok", "cancel", "close"
    bool result;
  };
  // Closing by the title bar has to count as a refusal, just like cancel; only "ok" may answer
  // true.
  for (const TCase& c : {TCase{"ok", true}, TCase{"cancel", false}, TCase{"close", false}}) {
    const std::string press = c.press;
    // Set up ahead of the call that shows the dialog. The key is captured by value, so the action
    // doesn't depend on the loop's variables.
    WhenShown<TFrmJkqr>([press](TFrmJkqr& f) {
      if (press == "ok") f.btnOk->Click();
      else if (press == "cancel") f.btnCancel->Click();
      else f.btn_Close->click();
    });
    EXPECT_EQ(ShowJkqr(1, "1,234.50", PaymentMethodIcon(1), &agreement), c.result) << press;
  }
}

TEST_F(PaymentDialogs, ConfirmationShowsAmountMethodAndBank) {
  const json agreement = {{"yhyywdMc", "工商银行南山支行"}, {"jkzh", "1234567890"}};
  // The expectations sit inside the action and would be skipped silently if it never ran; the flag
  // turns that into a failure.
  bool seen = false;
  WhenShown<TFrmJkqr>([&](TFrmJkqr& f) {
    seen = true;
    EXPECT_EQ(f.size(), QSize(700, 351));
    EXPECT_EQ(f.lblSysTitle->text(), QString::fromUtf8("确认缴款"));
    EXPECT_EQ(f.lblZjeTitle->text(), QString::fromUtf8("            缴款金额："));
    EXPECT_EQ(f.lblZje->text(), QStringLiteral("1,234.50"));
    EXPECT_TRUE(f.lblZje->font().bold());
    EXPECT_EQ(f.lblYuan->text(), QString::fromUtf8(" 元"));
    EXPECT_EQ(f.lblJkfsTitle->text(), QString::fromUtf8("缴款方式："));
    EXPECT_EQ(f.lblJkfs->text(), QString::fromUtf8("三方协议支付"));
    EXPECT_FALSE(f.imgIcon->pixmap().isNull());
    EXPECT_FALSE(f.lblSfxyyhxx->isHidden());
    // The account is grouped in threes with the remainder at the end: 1234567890 is shown as 123
    // 456 7890, on a line below the bank.
    EXPECT_EQ(f.lblSfxyyhxx->text(), QString::fromUtf8("工商银行南山支行\n123 456 7890"));
    EXPECT_EQ(f.btnOk->Caption(), "确认缴款");
    EXPECT_EQ(f.btnCancel->Caption(), "取消");
    const payment::TRect r = f.FrameRect();
    // The label widths are measured because they depend on the font. With a bank line the frame
    // spans 48 for the icon, the method label, 30, the bank label and another 16.
    EXPECT_EQ(r.Left, f.imgIcon->x() - 10);
    EXPECT_EQ(r.Width, 48 + f.lblJkfs->width() + 30 + f.lblSfxyyhxx->width() + 16);
    // Some button must end the dialog or the call below would not return; the answer itself
    // doesn't matter here.
    f.btnCancel->Click();
  });
  ShowJkqr(1, "1,234.50", PaymentMethodIcon(1), &agreement);
  EXPECT_TRUE(seen);
}

TEST_F(PaymentDialogs, VoucherConfirmationHasNoBankLine) {
  bool seen = false;
  WhenShown<TFrmJkqr>([&](TFrmJkqr& f) {
    seen = true;
    EXPECT_EQ(f.lblJkfs->text(), QString::fromUtf8("银行端缴款凭证缴款"));
    EXPECT_TRUE(f.lblSfxyyhxx->isHidden());
    // Without a bank line both its width and the extra 16 drop out.
    EXPECT_EQ(f.FrameRect().Width, 48 + f.lblJkfs->width() + 30);
    f.btnOk->Click();
  });
  EXPECT_TRUE(ShowJkqr(3, "10.00", PaymentMethodIcon(3), nullptr));
  EXPECT_TRUE(seen);
  // Checks the icons alone: method 2 has one, and 4 yields a null pixmap.
  EXPECT_FALSE(PaymentMethodIcon(2).isNull());
  EXPECT_TRUE(PaymentMethodIcon(4).isNull());
}

// ---- TFrmYljkcgqr ----

TEST_F(PaymentDialogs, ResultQuestionAnswersByItsButtonsAndTheTitleBar) {
  // The leading spaces are part of the text; the label has to show them unchanged, as the
  // comparison below is exact.
  const std::string text = "        支付完成后请确认缴费结果";
  struct TCase {
    const char* press;
    bool result;
  };
  for (const TCase& c : {TCase{"success", true}, TCase{"fail", false}, TCase{"close", false}}) {
    const std::string press = c.press;
    WhenShown<TFrmYljkcgqr>([press, text](TFrmYljkcgqr& f) {
      EXPECT_EQ(f.size(), QSize(497, 160));
      EXPECT_EQ(f.lblSysTitle->text(), QString::fromUtf8("提示"));
      EXPECT_EQ(f.lblText->text().toStdString(), text);
      EXPECT_TRUE(f.lblText->wordWrap());
      // The dialog creates only the buttons its mode needs, so the pointer of the other mode's
      // button stays null.
      EXPECT_EQ(f.btnOk, nullptr);
      // ASSERT, because the lines below dereference the button. Inside a lambda it leaves just the
      // lambda, not the whole test.
      ASSERT_NE(f.btnSuccess, nullptr);
      EXPECT_EQ(f.btnSuccess->Caption(), "缴款成功");
      EXPECT_EQ(f.btnFail->Caption(), "缴款失败");
      if (press == "success") f.btnSuccess->Click();
      else if (press == "fail") f.btnFail->Click();
      else f.btn_Close->click();
    });
    EXPECT_EQ(AskYljkResult(text), c.result) << press;
  }
}

TEST_F(PaymentDialogs, ResultTipHasOnlyOk) {
  bool seen = false;
  WhenShown<TFrmYljkcgqr>([&](TFrmYljkcgqr& f) {
    seen = true;
    EXPECT_EQ(f.btnSuccess, nullptr);
    EXPECT_EQ(f.btnFail, nullptr);
    ASSERT_NE(f.btnOk, nullptr);
    EXPECT_EQ(f.btnOk->Caption(), "确定");
    // Counts descendants whether visible or not, so a result button that was created and merely
    // hidden would be noticed too.
    EXPECT_EQ(f.findChildren<TQMXSpeedButton*>().size(), 1);
    f.btnOk->Click();
  });
  ShowYljkTip("        银行端线上缴款记录已保存");
  EXPECT_TRUE(seen);
}

// ---- TFrmJksbDetail ----

json FailedLines() {
  // The two lines differ on purpose. The first is complete; the second has an amount that isn't a
  // number, lacks the dates and the zspmDm member, and carries yzpzmxxh as a number where the
  // first has a string.
  return json::array({{{"kkfhmc", "余额不足"},
                       {"qfje", "1234.5"},
                       {"skssqq", "2026-01-01"},
                       {"skssqz", "2026-01-31"},
                       {"jkqx", "2026-02-15"},
                       {"zsxmDm", "01"},
                       {"zspmDm", "0101"},
                       {"yzpzxh", "Y001"},
                       {"yzpzmxxh", "1"}},
                      {{"kkfhmc", "账户冻结"}, {"qfje", "abc"}, {"zsxmDm", "02"}, {"yzpzxh", "Y002"}, {"yzpzmxxh", 2}}});
}

TEST_F(PaymentDialogs, FailureListShowsCountsAndLines) {
  // "02" is left out, so the second failed line has no name to show.
  dict->items->names = {{"01", "养老保险"}, {"01|0101", "职工基本养老保险"}};
  bool seen = false;
  WhenShown<TFrmJksbDetail>([&](TFrmJksbDetail& f) {
    seen = true;
    EXPECT_EQ(f.size(), QSize(1024, 454));
    EXPECT_EQ(f.lblSysTitle->text(), QString::fromUtf8("提示信息"));
    // Only the total and the failed lines are passed in; the successes are derived as 5 - 2 = 3.
    EXPECT_EQ(f.lblInfo->text(), QString::fromUtf8("本次共缴款 5 条，成功 3 条，失败 2 条。失败明细如下："));
    QTableWidget* g = f.grdMain;
    // ASSERT for both counts, since the code below indexes nine columns and two rows.
    ASSERT_EQ(g->columnCount(), 9);
    ASSERT_EQ(g->rowCount(), 2);
    const char* titles[] = {"失败原因", "应缴费款(元)", "费款所属期起", "费款所属期止", "缴款期限",
                            "征收项目", "征收品目", "应征凭证序号", "应征凭证明细序号"};
    const int widths[] = {180, 110, 120, 120, 110, 180, 180, 150, 150};
    for (int c = 0; c < 9; ++c) {
      EXPECT_EQ(g->horizontalHeaderItem(c)->text(), QString::fromUtf8(titles[c]));
      EXPECT_EQ(g->columnWidth(c), widths[c]) << c;
    }
    const auto cell = [g](int r, int c) { return g->item(r, c)->text().toStdString(); };
    EXPECT_EQ(cell(0, 0), "余额不足");
    // The text "1234.5" is parsed and gains a thousands separator and two decimals.
    EXPECT_EQ(cell(0, 1), "1,234.50");
    EXPECT_EQ(cell(0, 2), "2026-01-01");
    EXPECT_EQ(cell(0, 4), "2026-02-15");
    EXPECT_EQ(cell(0, 5), "养老保险");
    EXPECT_EQ(cell(0, 6), "职工基本养老保险");
    EXPECT_EQ(cell(0, 7), "Y001");
    EXPECT_EQ(cell(0, 8), "1");
    // The amount "abc" can't be parsed and appears as zero, while the line itself stays in the
    // list.
    EXPECT_EQ(cell(1, 1), "0.00");
    // A code without a name leaves the cell empty; the bare code is not shown instead.
    EXPECT_EQ(cell(1, 5), "");
    // The numeric member is shown just as the string one in the first row.
    EXPECT_EQ(cell(1, 8), "2");
    EXPECT_EQ(g->verticalHeader()->defaultSectionSize(), 40);
    EXPECT_EQ(f.btnOk->Caption(), "确定");
    f.btnOk->Click();
  });
  ShowJksbDetail(5, FailedLines());
  EXPECT_TRUE(seen);
}

TEST_F(PaymentDialogs, FailureListKeepsAWidenedColumn) {
  // Can still be changed after SetUp, because the fake builds the configuration path at each call.
  // The INI values under that path stay in memory.
  pm->subAppFolder = "/tmp/payment_dialogs_cfg/";
  WhenShown<TFrmJksbDetail>([](TFrmJksbDetail& f) {
    // 260 differs from the preset 180, so finding it again proves that the width was restored.
    // Leaving by the title bar shows that saving doesn't depend on the OK button.
    f.grdMain->setColumnWidth(0, 260);
    f.btn_Close->click();
  });
  ShowJksbDetail(2, FailedLines());
  int width = 0;
  WhenShown<TFrmJksbDetail>([&](TFrmJksbDetail& f) {
    // Read while the dialog is open, then compared after the call has returned.
    width = f.grdMain->columnWidth(0);
    f.btnOk->Click();
  });
  ShowJksbDetail(2, FailedLines());
  EXPECT_EQ(width, 260);
  // The empty default makes a missing entry fail the comparison.
  EXPECT_EQ(funcs->ReadIniValue("/tmp/payment_dialogs_cfg/UserConfig.ini", "view_JksbDetail", "col_0", ""), "260");
}

}  // namespace
