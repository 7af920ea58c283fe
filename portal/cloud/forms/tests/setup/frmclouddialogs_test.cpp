// The workflow's small dialogs offscreen, answered by a watcher that acts on the modal
// dialog: the conflict dialog's kinds, answers and "联系客服" through a recording function
// runner; the hint; the scope dialog that will not close before a scope is chosen; and the
// same dialogs reached through the installed ICloudDialogs.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>

#include "access/cloudsetupmodel.h"
#include "cloudformstest.h"
#include "forms/clouddialogforms.h"
#include "forms/frmclouddataareasel.h"
#include "forms/frmcloudhintform.h"
#include "forms/frmdealconflict.h"

namespace corvell::cloud::testing {
namespace {

// Adds a recording portal function runner to the shared fixture. Each call is kept as
// "code|params" and answered with 0.
class CloudDialogForms : public CloudFormsTest {
 protected:
  void SetUp() override {
    CloudFormsTest::SetUp();
    SetCloudFuncRunner([this](const std::string& code, std::string& params) {
      funcs_.push_back(code + "|" + params);
      return 0;
    });
  }
  void TearDown() override {
    // The runner captures this fixture, so it is removed before the fixture is taken down and
    // destroyed.
    SetCloudFuncRunner(nullptr);
    CloudFormsTest::TearDown();
  }
  std::vector<std::string> funcs_;
};

TEST_F(CloudDialogForms, DealConflictKindsAndAnswers) {
  struct Case {
    int kind;
    const char* button;
    const char* press;  // btnEnter, btnCancel or sbtn_Close
    bool expected;
  };
  const Case cases[] = {
      {kDealConflictRestore, "继续恢复", "btnEnter", true}, {kDealConflictBackup, "继续备份", "btnEnter", true},
      {kDealConflictRetry, "继续重试", "btnEnter", true},   {kDealConflictBackup, "继续备份", "btnCancel", false},
      {kDealConflictRetry, "继续重试", "sbtn_Close", false},
  };
  // The kind sets only the caption of btnEnter. The answer comes from the button pressed: btnEnter
  // gives true, btnCancel and sbtn_Close give false.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.button) + " " + c.press);
    // The checks run inside the dialog's own event loop, so they would be skipped silently if the
    // dialog never showed; seen turns that into a failure.
    bool seen = false;
    OnModal<Tfrm_DealConflict>([&](Tfrm_DealConflict* d) {
      seen = true;
      EXPECT_EQ(d->parentWidget(), main_.get());
      EXPECT_EQ(d->size(), QSize(530, 216));
      EXPECT_EQ(d->lblSysTitle->text(), QString::fromUtf8("提醒"));
      EXPECT_EQ(d->windowTitle(), QString::fromUtf8("云备份"));
      EXPECT_EQ(d->btnEnter->text(), QString::fromUtf8(c.button));
      EXPECT_EQ(d->btnCancel->text(), QString::fromUtf8("取消"));
      EXPECT_EQ(d->btnHelp->text(), QString::fromUtf8("联系客服"));
      EXPECT_NE(d->btnCancel->styleSheet().indexOf(QStringLiteral("background: #AFB6B6; color: #FCFCFC")), -1)
          << d->btnCancel->styleSheet().toStdString();
      EXPECT_NE(d->rchContent->toPlainText().indexOf(QString::fromUtf8("数据备份失败")), -1);
      // Looking the button up through the common base class lets the three names belong to
      // different button classes.
      d->findChild<QAbstractButton*>(QString::fromLatin1(c.press))->click();
    });
    EXPECT_EQ(forms::ShowDealConflictDialog(c.kind, "\\cf2\\fs22 数据备份失败，可能原因如下："), c.expected);
    EXPECT_TRUE(seen);
  }
  // Answering the dialog must not call a portal function; that is left to btnHelp.
  EXPECT_TRUE(funcs_.empty());
}

TEST_F(CloudDialogForms, DealConflictContactsTheServiceWithThePlainText) {
  OnModal<Tfrm_DealConflict>([](Tfrm_DealConflict* d) {
    // Asking for help leaves the dialog open, so a second click is needed to end the modal call,
    // here with the answer false.
    d->btnHelp->click();
    d->btnCancel->click();
  });
  EXPECT_FALSE(forms::ShowDealConflictDialog(kDealConflictRetry, "\\cf1\\fs22 数据备份失败\\par（1）电脑网络不通"));
  ASSERT_EQ(funcs_.size(), 1u);
  // The RTF is passed on as plain text: the \par between the two lines becomes one line break, and
  // the frame's own two \par add the two at the end.
  EXPECT_EQ(funcs_[0], "01004-02-02|MsgInfo=数据备份失败\n（1）电脑网络不通\n\n");
}

TEST_F(CloudDialogForms, HintAnswers) {
  // Mind the names: sBtnClose is the button that goes on to enable the service and answers true,
  // while sBtnCancle answers false.
  for (const auto& [press, expected] : {std::pair{"sBtnClose", true}, std::pair{"sBtnCancle", false}}) {
    SCOPED_TRACE(press);
    OnModal<TfrmCloudHintForm>([press = press](TfrmCloudHintForm* d) {
      EXPECT_EQ(d->size(), QSize(430, 249));
      EXPECT_TRUE(d->sbtn_Close->isHidden());
      EXPECT_EQ(d->lblSysTitle->text(), QString::fromUtf8("提示"));
      // The line breaks are part of the label's text, so wrapping it differently fails here too.
      EXPECT_EQ(d->lblHint->text().toStdString(),
                "不开通云备份，数据只保存在本电脑，无法在其他\n电脑下载恢复。建议您开通云备份，提高数据安全\n性，"
                "实现多电脑数据同步。");
      EXPECT_EQ(d->sBtnClose->text(), QString::fromUtf8("去开通"));
      EXPECT_EQ(d->sBtnCancle->text(), QString::fromUtf8("确认不开通"));
      d->findChild<QPushButton*>(QString::fromLatin1(press))->click();
    });
    EXPECT_EQ(forms::ShowCloudHintDialog(), expected);
  }
}

TEST_F(CloudDialogForms, ScopeDialogRefusesToCloseWithoutAScope) {
  for (const auto& [radio, expected] :
       {std::pair{"rdBakup12", TBackupScope::Last12Months}, std::pair{"rdBackupAll", TBackupScope::All}}) {
    SCOPED_TRACE(radio);
    // The recorder lives for the whole test, and each pass expects exactly one box.
    boxes_->shown.clear();
    bool stayed = false;
    OnModal<Tf_CloudDataAreaSel>([&, radio = radio](Tf_CloudDataAreaSel* d) {
      EXPECT_EQ(d->size(), QSize(568, 308));
      EXPECT_EQ(d->parentWidget(), main_.get());
      EXPECT_TRUE(d->sbtn_Close->isHidden());
      EXPECT_EQ(d->lblQYMC->text(), QString::fromUtf8("甲公司"));
      EXPECT_EQ(d->rdBakup12->text(), QString::fromUtf8("备份近12个月的数据（"));
      EXPECT_EQ(d->rdBackupAll->text(), QString::fromUtf8("备份全部数据（"));
      EXPECT_NE(d->lblBakup12Note->text().indexOf(QString::fromUtf8("需进入软件后手工备份")), -1);
      EXPECT_NE(d->lblBackupAllNote->text().indexOf(QStringLiteral("font-weight:bold")), -1);
      EXPECT_FALSE(d->rdBakup12->isChecked());
      EXPECT_FALSE(d->rdBackupAll->isChecked());
      // Neither the close request, the reject nor Escape ends it.
      d->close();
      d->reject();
      QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
      // sendEvent delivers the key at once, so its effect is already there when stayed is read
      // below.
      QCoreApplication::sendEvent(d, &esc);
      d->btnEnter->click();
      stayed = d->isVisible() && !d->MayClose();
      // The four attempts to leave without a scope show a single box between them.
      EXPECT_EQ(boxes_->Texts(), std::vector<std::string>{"请选择首次备份的数据范围！"});
      d->findChild<QRadioButton*>(QString::fromLatin1(radio))->setChecked(true);
      // With a radio button checked the same click ends the dialog. Nothing later in the act would
      // close it, so a refusal here would keep the modal call below from returning.
      d->btnEnter->click();
    });
    EXPECT_EQ(forms::ShowCloudDataAreaSelDialog({"91X", "甲公司", "440300"}), expected);
    EXPECT_TRUE(stayed);
  }
}

TEST_F(CloudDialogForms, InstalledFormsAnswerTheWorkflow) {
  // Replaces the scripted dialogs that SetUp installed, so CloudDialogs() opens the real forms
  // from here on. TearDown removes them again.
  forms::UseCloudDialogForms();
  // Each watcher has to be set before its blocking call, and setting one replaces the one before
  // it, so they are installed one by one.
  OnModal<Tfrm_DealConflict>([](Tfrm_DealConflict* d) { d->btnEnter->click(); });
  EXPECT_TRUE(CloudDialogs().ShowDealConflict(kDealConflictRestore, "x"));
  OnModal<TfrmCloudHintForm>([](TfrmCloudHintForm* d) { d->sBtnCancle->click(); });
  EXPECT_FALSE(CloudDialogs().ShowCloudHint());
  OnModal<Tf_CloudDataAreaSel>([](Tf_CloudDataAreaSel* d) {
    d->rdBackupAll->setChecked(true);
    d->btnEnter->click();
  });
  EXPECT_EQ(CloudDialogs().ShowBackupScope({"91X", "甲公司", ""}), TBackupScope::All);
}

}  // namespace
}  // namespace corvell::cloud::testing
