// The password reset wizard offscreen: the start page by sub-application, the unit-number
// and taxpayer-number checks, the new password page with the rule, the stored password and
// the refused store; the confirmation edit's anti-paste guard.
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QTest>

#include "../../testing/AshlowTestEnv.h"
#include "baseforms/baseforms.h"
#include "common/PwdUtil.h"
#include "controls/buttons/QMXSpeedButton.h"
#include "controls/combo/QMXComboBox.h"
#include "controls/edit/QMXEdit.h"
#include "resetpwd/ResetPwdViews.h"

namespace {

using namespace ashlow;
using ashlow::testing::Find;

// Adds the environment during static initialisation, before the tests run. GoogleTest takes
// ownership of the object, so the pointer must not be deleted here.
const auto* g_env = ::testing::AddGlobalTestEnvironment(new ashlow::testing::TAshlowEnvironment());

class ResetPwdTest : public ashlow::testing::TAshlowTest {
 protected:
  // The base set-up runs before the wizard is created. The pages are registered by hand because
  // most tests open one page directly with ShowView instead of going through ShowResetPwdWizard.
  void SetUp() override {
    TAshlowTest::SetUp();
    wizard = new TfrmResetPwd;
    RegisterResetPwdPages(wizard);
  }
  // Undoes SetUp in reverse. No event loop runs between tests, so objects released with
  // deleteLater would linger; the flush destroys them before the base class tears down what they
  // may still use.
  void TearDown() override {
    delete wizard;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    TAshlowTest::TearDown();
  }
  // Stores the unit number of a company (sb_dwcbjgxxb, as the payer service checks it).
  void SetUnitNumber(const std::string& djxh, const std::string& dwbh) {
    sorrel::Ref<sorrel::IDBObject> db = Connection();
    // A failing ASSERT leaves only this helper, not the calling test, which carries on without the
    // row.
    ASSERT_TRUE(db);
    ASSERT_TRUE(db->ExecSQL("insert into sb_dwcbjgxxb (djxh, dwsbbm) values (?, ?)", {djxh, dwbh})) << db->LastError();
  }
  // Null when the current page is of another class, so one call both fetches a page and tells
  // which page the wizard is on.
  template <class T>
  T* Page() {
    return dynamic_cast<T*>(wizard->CurrentPage());
  }
  // Clicks through the same handler as the button, then flushes deferred deletions, so that
  // whatever the step released with deleteLater is gone before the test looks again.
  void Next() {
    wizard->btn_NextClick();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  TfrmResetPwd* wizard = nullptr;
};

// "M7" and "m7" must open the same page, so the code is compared without regard to case; "M8"
// stands for the other codes.
TEST_F(ResetPwdTest, TheSubApplicationChoosesTheStartPage) {
  for (const auto& [code, page] : {std::pair<const char*, const char*>{"M7", "frmCheckDwbh"},
                                  {"m7", "frmCheckDwbh"},
                                  {"M8", "frmCheckNsrsbh"}}) {
    factory->SwitchSubApp(code);
    std::string seen;
    std::string title;
    // The handler must be set before ShowResetPwdWizard, which blocks until the dialog ends. The
    // findings are copied out and compared afterwards; if the handler never ran, both strings stay
    // empty and the comparisons fail.
    WhenModal([&](QWidget* modal) {
      auto* dlg = dynamic_cast<TfrmResetPwd*>(modal);
      ASSERT_NE(dlg, nullptr);
      seen = dlg->CurrentPage()->objectName().toStdString();
      title = dlg->lbl_title->text().toStdString();
      EXPECT_EQ(dlg->btn_Next->Caption(), "下一步");
      dlg->close();
    });
    EXPECT_FALSE(ShowResetPwdWizard("a=1"));
    EXPECT_EQ(seen, page) << code;
    EXPECT_EQ(title, "找回登录密码");
  }
  // The loop ends on "M8", so the factory is put back to "M7".
  factory->SwitchSubApp("M7");
}

TEST_F(ResetPwdTest, OneCompanyIsPreselectedWithItsTaxpayerNumber) {
  AddCompany("10011", "91320000MA1ABCDE2X", "甲 乙公司");
  wizard->ShowView(kCheckDwbhPage);
  auto* page = Page<TfrmCheckDwbh>();
  ASSERT_NE(page, nullptr);
  // Two entries: the prompt at index 0 and the single company at index 1, which is why index 1 is
  // the preselected one.
  ASSERT_EQ(page->cbbSelectCompany->count(), 2);
  EXPECT_EQ(page->cbbSelectCompany->itemText(0), QStringLiteral("请选择"));
  EXPECT_EQ(page->cbbSelectCompany->ItemIndex(), 1);
  EXPECT_EQ(page->lbl_Nsrsbh->text(), QStringLiteral("91320000MA1ABCDE2X"));
  page->cbbSelectCompany->SetItemIndex(0);  // as the user chooses it
  // Qt raises activated only for a choice made by the user, not for an index set in code, so the
  // test emits it itself to reach the page's change handler.
  emit page->cbbSelectCompany->activated(0);
  EXPECT_EQ(page->lbl_Nsrsbh->text(), QString());
  page->cbbSelectCompany->SetItemIndex(1);
  emit page->cbbSelectCompany->activated(1);
  EXPECT_EQ(page->lbl_Nsrsbh->text(), QStringLiteral("91320000MA1ABCDE2X"));
}

// With two companies nothing is preselected. The three refused steps come in order: index 0 gives
// the company message, index 2 with the untouched prompt text counts as no number, and "D-99"
// differs from the stored "D-77".
TEST_F(ResetPwdTest, UnitNumberChecksInOrderThenGoesToTheNewPassword) {
  AddCompany("10011", "91320000MA1ABCDE2X", "甲公司");
  AddCompany("10012", "91320000MA1ABCDE3Y", "乙公司");
  SetUnitNumber("10012", "D-77");
  wizard->ShowView(kCheckDwbhPage);
  auto* page = Page<TfrmCheckDwbh>();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->cbbSelectCompany->ItemIndex(), 0);
  EXPECT_EQ(page->edt_Dwbh->Text(), "请输入单位编号");
  Next();
  page->cbbSelectCompany->SetItemIndex(2);
  Next();
  page->edt_Dwbh->SetText("  D-99 ");
  Next();
  EXPECT_EQ(boxes, (std::vector<std::string>{"请选择企业。", "请输入单位编号。", "企业与单位编号不匹配。"}));
  // The same pointer shows that the refusals kept the page instead of building a new one.
  EXPECT_EQ(Page<TfrmCheckDwbh>(), page);
  page->edt_Dwbh->SetText("D-77");
  Next();
  ASSERT_NE(Page<TfrmInputPwd>(), nullptr);
  EXPECT_EQ(wizard->btn_Next->Caption(), "确定");
  sorrel::Ref<baseservice::IDataVO> value;
  wizard->GetDataVO(value);
  // The chosen company's djxh travels in the wizard's shared data object, where the password page
  // can find it.
  EXPECT_EQ(value->GetString("djxh", ""), "10012");
}

TEST_F(ResetPwdTest, TaxpayerNumberMatchesIgnoringCase) {
  AddCompany("10011", "91320000MA1ABCDE2X", "甲公司");
  wizard->ShowView(kCheckNsrsbhPage);
  auto* page = Page<TfrmCheckNsrsbh>();
  ASSERT_NE(page, nullptr);
  Next();
  // Differs from the stored number only in its last two characters, so it is refused by the
  // comparison and not for being empty.
  page->edt_Nsrsbh->SetText("91320000MA1ABCDE9Z");
  Next();
  EXPECT_EQ(boxes, (std::vector<std::string>{"请输入纳税人识别号。", "纳税人识别号无法通过校验，请确认纳税人识别号。"}));
  page->edt_Nsrsbh->SetText("91320000ma1abcde2x");
  Next();
  EXPECT_NE(Page<TfrmInputPwd>(), nullptr);
}

TEST_F(ResetPwdTest, NewPasswordChecksStoresAndAnswersCancel) {
  ASSERT_TRUE(Czy()->SetPassword("old-pass1"));
  wizard->ShowView(kInputPwdPage);
  auto* page = Page<TfrmInputPwd>();
  ASSERT_NE(page, nullptr);
  Next();
  // Letters alone break the password rule, while "abcd1234" below passes it and so reaches the
  // comparison with the repetition.
  page->edtNewPassword->SetText("abcdefgh");
  Next();
  page->edtNewPassword->SetText("abcd1234");
  page->edtConfirmPassword->SetText("abcd12345");
  Next();
  EXPECT_EQ(boxes, (std::vector<std::string>{"请输入新密码。", kPasswordRuleText, "您两次输入的密码不一致，请重新输入。"}));
  // Offscreen there may be no focus widget at all, so that case is accepted too.
  EXPECT_TRUE(page->edtConfirmPassword->hasFocus() || QApplication::focusWidget() == nullptr);
  EXPECT_TRUE(Czy()->CheckPassword("old-pass1"));

  boxes.clear();
  page->edtConfirmPassword->SetText(" abcd1234 ");
  // The successful step ends the dialog, so it has to run inside ShowModal. Success answers
  // mrCancel, and the blanks around the repetition do not count as a difference.
  WhenModal([&](QWidget*) { Next(); });
  EXPECT_EQ(wizard->ShowModal(), corvell::mrCancel);
  EXPECT_EQ(boxes, std::vector<std::string>{"修改成功。"});
  EXPECT_TRUE(Czy()->CheckPassword("abcd1234"));
  std::string message;
  EXPECT_TRUE(TPwdUtil::CheckPassword("abcd1234", message));
}

TEST_F(ResetPwdTest, ARefusedStoreSaysSoAndThePageStays) {
  ASSERT_TRUE(Czy()->SetPassword("old-pass1"));
  wizard->ShowView(kInputPwdPage);
  auto* page = Page<TfrmInputPwd>();
  ASSERT_NE(page, nullptr);
  sorrel::Ref<sorrel::IDBObject> db = Connection();
  // SQLite refuses writes on this connection while query_only is on, which makes the store fail
  // without a fake service. It is switched off again before the checks, so that later work can
  // write.
  ASSERT_TRUE(db->ExecSQL("PRAGMA query_only = 1")) << db->LastError();
  page->edtNewPassword->SetText("abcd1234");
  page->edtConfirmPassword->SetText("abcd1234");
  Next();
  ASSERT_TRUE(db->ExecSQL("PRAGMA query_only = 0")) << db->LastError();
  EXPECT_EQ(boxes, std::vector<std::string>{"修改失败。"});
  EXPECT_EQ(Page<TfrmInputPwd>(), page);
  EXPECT_TRUE(Czy()->CheckPassword("old-pass1"));
}

// The window must be exposed before the simulated clicks and keys. The first edit leaves the
// clipboard alone; the confirmation edit empties it on a click and again on a key press, so the
// text is set anew between the two.
TEST_F(ResetPwdTest, OnlyTheConfirmationEditClearsTheClipboard) {
  wizard->ShowView(kInputPwdPage);
  auto* page = Page<TfrmInputPwd>();
  ASSERT_NE(page, nullptr);
  wizard->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(wizard));
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->setText(QStringLiteral("abcd1234"));
  QTest::mouseClick(page->edtNewPassword, Qt::LeftButton);
  QTest::keyClick(page->edtNewPassword, Qt::Key_A);
  EXPECT_EQ(clipboard->text(), QStringLiteral("abcd1234"));
  QTest::mouseClick(page->edtConfirmPassword, Qt::LeftButton);
  EXPECT_TRUE(clipboard->text().isEmpty());
  clipboard->setText(QStringLiteral("abcd1234"));
  QTest::keyClick(page->edtConfirmPassword, Qt::Key_B);
  EXPECT_TRUE(clipboard->text().isEmpty());
  wizard->hide();
}

}  // namespace
