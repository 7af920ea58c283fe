// The settings page offscreen with a recording action callback: its layouts (rich text and
// controls), its actions and their boxes, the security settings through the password dialog,
// the agreement's reading time and the registration event sent once when it closes and goes.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include "cloudformstest.h"
#include "forms/frmcloudagreement.h"
#include "forms/clouddialogforms.h"
#include "forms/frmcloudsetup.h"
#include "forms/frmvalidatecloud.h"
#include "imagebutton/PngImageButton.h"

namespace corvell::cloud::testing {
namespace {

// One call of the page's action callback. In the tests below action 0 is backup, 1 restore, 2
// enabling and 3 switching off. The defaulted comparison covers the four fields, so whole call
// lists can be compared.
struct TActionCall {
  int action;
  std::string mobile, account, password;
  bool operator==(const TActionCall&) const = default;
};

// Shows a settings page owned by the main form and replaces its action callback with one that
// records the call and answers nextResult_ and nextMsg_. A test sets these two before it clicks,
// then compares calls_, the recorded boxes and the layout.
class CloudSetupPage : public CloudFormsTest {
 protected:
  void SetUp() override {
    CloudFormsTest::SetUp();
    page_ = new Tfrm_CloudSetup(main_.get());
    page_->SetActionCallback([this](int action, const std::string& mobile, const std::string& account,
                                    const std::string& password, std::string& msg) {
      calls_.push_back({action, mobile, account, password});
      // The message is overwritten on each call, with an empty text too, so nothing from an
      // earlier case is left in it.
      msg = nextMsg_;
      return nextResult_;
    });
    page_->show();
  }
  void TearDown() override {
    // Some tests destroy the page themselves. The QPointer is null by then and deleting null does
    // nothing. Otherwise the page goes here, while its owner main_ and the recorders of the base
    // fixture still exist.
    delete page_.data();
    CloudFormsTest::TearDown();
  }

  // Whether the page shows the control (hidden ones and those in hidden parents do not count).
  bool Shown(const char* name) const {
    auto* w = page_->findChild<QWidget*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    // Visibility is asked relative to the page, so the answer does not depend on the page itself
    // being on screen. A missing control has already failed above, but EXPECT does not stop, hence
    // the null test.
    return w && w->isVisibleTo(page_);
  }
  std::string Text() const { return page_->rchContent->toPlainText().toStdString(); }
  // The character format of the first occurrence of the text in rchContent.
  QTextCharFormat FormatOf(const QString& text) const {
    QTextCursor c = page_->rchContent->document()->find(text);
    EXPECT_FALSE(c.isNull()) << text.toStdString();
    QTextCursor at(page_->rchContent->document());
    // charFormat describes the character before the cursor. For a match starting at 10 the cursor
    // goes to 11 and reads character 10; at 10 it could read the run before the match.
    at.setPosition(c.selectionStart() + 1);
    return at.charFormat();
  }
  // The flag says whether btnSetup is expected, since that button also depends on a registration
  // number being known.
  void ExpectEnabledLayout(bool setup) {
    EXPECT_TRUE(page_->EnabledLayout());
    EXPECT_FALSE(Shown("pnlAgreement"));
    EXPECT_FALSE(Shown("btnSetEnable"));
    for (const char* name : {"btnBackup", "btnRestore", "btnCloseFun", "lblHint"}) EXPECT_TRUE(Shown(name)) << name;
    EXPECT_EQ(Shown("btnSetup"), setup);
    EXPECT_NE(Text().find("　　您已开通云备份服务，"), std::string::npos) << Text();
  }
  void ExpectNotEnabledLayout() {
    EXPECT_FALSE(page_->EnabledLayout());
    EXPECT_TRUE(Shown("pnlAgreement"));
    EXPECT_TRUE(Shown("btnSetEnable"));
    for (const char* name : {"btnBackup", "btnRestore", "btnCloseFun", "lblHint", "btnSetup"})
      EXPECT_FALSE(Shown(name)) << name;
    EXPECT_NE(Text().find("　　只要云备份了数据，"), std::string::npos) << Text();
    EXPECT_EQ(Text().find("您已开通云备份服务"), std::string::npos);
  }

  // A QPointer, because the page may be deleted by a test or delete itself after closing; it then
  // becomes null instead of dangling.
  QPointer<Tfrm_CloudSetup> page_;
  std::vector<TActionCall> calls_;
  // Unless a test says otherwise, an action succeeds without a message.
  bool nextResult_ = true;
  std::string nextMsg_;
};

TEST_F(CloudSetupPage, ControlsOfThePage) {
  EXPECT_EQ(page_->size(), QSize(700, 483));
  EXPECT_EQ(page_->windowTitle(), QString::fromUtf8("云备份"));
  EXPECT_EQ(page_->parentWidget(), main_.get());
  EXPECT_EQ(page_->palette().color(QPalette::Window), QColor(Qt::white));
  for (TPNGImageButton* b : {page_->btnBackup, page_->btnRestore, page_->btnSetup}) {
    EXPECT_EQ(b->size(), QSize(170, 102));
    // Each button needs its three pictures, which is why the base fixture copies the image folder
    // into the private installation.
    EXPECT_FALSE(b->PngImg().Empty()) << b->objectName().toStdString();
    EXPECT_FALSE(b->PngOver().Empty());
    EXPECT_FALSE(b->PngDown().Empty());
  }
  // Before a layout every optional control is hidden.
  for (const char* name : {"btnBackup", "btnRestore", "btnSetup", "lblHint", "btnCloseFun", "pnlAgreement",
                           "btnSetEnable", "edtAccount", "edtPassword"})
    EXPECT_FALSE(Shown(name)) << name;
  EXPECT_TRUE(Shown("rchContent"));
  EXPECT_TRUE(Shown("Image1"));
  // The text is shown but disabled, so the user cannot edit it.
  EXPECT_FALSE(page_->rchContent->isEnabled());
  EXPECT_EQ(page_->rchContent->size(), QSize(572, 137));
  EXPECT_EQ(page_->btnSetEnable->size(), QSize(214, 62));
  EXPECT_TRUE(page_->chkAgreement->isChecked());
  EXPECT_EQ(page_->chkAgreement->text(), QString::fromUtf8("已阅读并同意"));
  EXPECT_EQ(page_->lblCloudAgreement->text(), QString::fromUtf8("数据服务协议"));
  EXPECT_EQ(page_->lblHint->text(), QString::fromUtf8("如果您不需要在云端备份数据，请选择"));
  // The account and password fields stay hidden, yet their contents go into the action calls: this
  // "001" is the account in the expected calls below.
  EXPECT_EQ(page_->edtAccount->text(), QStringLiteral("001"));
  EXPECT_EQ(page_->edtPassword->echoMode(), QLineEdit::Password);
}

TEST_F(CloudSetupPage, EnabledLayoutWithAndWithoutRegistrationNumber) {
  // The fixture's company has the registration number 1001, so the security button is expected.
  page_->SetLayout(true);
  ExpectEnabledLayout(true);
  const QTextCharFormat red = FormatOf(QString::fromUtf8("自动将数据备份在云端"));
  EXPECT_EQ(red.foreground().color(), QColor(226, 34, 33));
  EXPECT_TRUE(red.font().bold());
  EXPECT_TRUE(red.font().italic());
  const QTextCharFormat grey = FormatOf(QString::fromUtf8("在您每次退出软件时"));
  EXPECT_EQ(grey.foreground().color(), QColor(100, 100, 100));
  EXPECT_FALSE(grey.font().bold());
  EXPECT_TRUE(FormatOf(QString::fromUtf8("自动将云端的数据恢复")).font().italic());

  // No registration number of its own and no cloud entry: no security button.
  SetCompany("91X", "");
  // The number is looked up when a layout is set, so a change of company shows only after another
  // SetLayout.
  page_->SetLayout(true);
  ExpectEnabledLayout(false);
  // The entry's number of the same taxpayer counts.
  page_->Model().registrationNumber = [] { return std::string("2002"); };
  // The company still has no number of its own; the button returns only because the model's lookup
  // now answers 2002.
  page_->SetLayout(true);
  ExpectEnabledLayout(true);
}

TEST_F(CloudSetupPage, NotEnabledLayout) {
  // Starting from the enabled layout shows that switching hides its controls again, not merely
  // that they were never shown.
  page_->SetLayout(true);
  page_->SetLayout(false);
  ExpectNotEnabledLayout();
}

TEST_F(CloudSetupPage, MessageInsteadOfALayout) {
  page_->SetMessage("当前云服务未能生效！请先进入子系统下载基本信息后再试！");
  // The message replaces the whole content: no layout text and no trailing line breaks remain.
  EXPECT_EQ(Text(), "当前云服务未能生效！请先进入子系统下载基本信息后再试！");
  for (const char* name : {"btnBackup", "btnRestore", "btnSetup", "lblHint", "btnCloseFun", "pnlAgreement",
                           "btnSetEnable"})
    EXPECT_FALSE(Shown(name)) << name;
}

TEST_F(CloudSetupPage, BackupAndRestoreCallTheirActionsByClick) {
  page_->SetLayout(true);
  page_->edtPassword->setText(QStringLiteral("typed"));
  QTest::mouseClick(page_->btnBackup, Qt::LeftButton);
  QTest::mouseClick(page_->btnRestore, Qt::LeftButton);
  // The actions receive the hidden fields as they stand, here the typed password, and an empty
  // mobile number.
  EXPECT_EQ(calls_, (std::vector<TActionCall>{{0, "", "001", "typed"}, {1, "", "001", "typed"}}));
  EXPECT_TRUE(boxes_->shown.empty());
  // Without a callback nothing happens.
  page_->SetActionCallback(nullptr);
  // Calls the handler directly with an empty callback, which it has to tolerate; the count stays
  // at the two calls above.
  page_->btnBackupClick();
  EXPECT_EQ(calls_.size(), 2u);
}

TEST_F(CloudSetupPage, EnablingNeedsTheAgreement) {
  page_->SetLayout(false);
  // The box is checked when the page is made, so the refusal has to be provoked. It comes before
  // the callback, and calls_ stays empty.
  page_->chkAgreement->setChecked(false);
  QTest::mouseClick(page_->btnSetEnable, Qt::LeftButton);
  EXPECT_TRUE(calls_.empty());
  EXPECT_EQ(boxes_->Texts(), std::vector<std::string>{"请同意《数据服务协议》"});
  ExpectNotEnabledLayout();
}

TEST_F(CloudSetupPage, EnablingAnswers) {
  struct Case {
    const char* name;
    bool result;
    std::string msg;
    std::vector<std::string> boxes;
    bool enabledAfter;
  };
  // The layout changes only when the callback returns true. On false the message picks the box:
  // empty gives the default text, "取消" gives none, and another text is shown as it is.
  const std::vector<Case> cases = {
      {"success", true, "", {"开通成功，历史数据请使用“数据备份”功能手工备份！"}, true},
      {"failure without text", false, "", {"开通失败："}, false},
      {"cancelled", false, "取消", {}, false},
      {"failure with text", false, "用户名或密码错误！开通失败！", {"用户名或密码错误！开通失败！"}, false},
      // A request that stays pending comes back false with its text: the page shows that
      // text, not the success box.
      {"pending", false, "开通请求未能完成，将在退出或切换企业时自动重试。",
       {"开通请求未能完成，将在退出或切换企业时自动重试。"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Puts the page back after the success case, which leaves it in the enabled layout without
    // btnSetEnable.
    page_->SetLayout(false);
    boxes_->shown.clear();
    calls_.clear();
    nextResult_ = c.result;
    nextMsg_ = c.msg;
    QTest::mouseClick(page_->btnSetEnable, Qt::LeftButton);
    EXPECT_EQ(calls_, (std::vector<TActionCall>{{2, "", "001", ""}}));
    EXPECT_EQ(boxes_->Texts(), c.boxes);
    if (c.enabledAfter)
      ExpectEnabledLayout(true);
    else
      ExpectNotEnabledLayout();
  }
}

TEST_F(CloudSetupPage, SwitchingOffAsksFirst) {
  struct Case {
    const char* name;
    bool confirmed, result;
    std::string msg;
    std::vector<std::string> boxes;  // after the question
    bool enabledAfter;
  };
  // In the first case the result is true but never used: without the confirmation the callback is
  // not reached and the service stays on.
  const std::vector<Case> cases = {
      {"not confirmed", false, true, "", {}, true},
      {"success", true, true, "", {}, false},
      {"failure without text", true, false, "", {"关闭云备份失败："}, true},
      {"cancelled", true, false, "取消", {}, true},
      {"failure with text", true, false, "无法连接云服务器，关闭失败。", {"无法连接云服务器，关闭失败。"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    page_->SetLayout(true);
    boxes_->shown.clear();
    calls_.clear();
    // One scripted answer for the one question. With the queue empty the recorder would answer
    // false.
    boxes_->confirmAnswers = {c.confirmed};
    nextResult_ = c.result;
    nextMsg_ = c.msg;
    QTest::mouseClick(page_->btnCloseFun, Qt::LeftButton);
    // Must stop the test when no box was shown, since shown[0] and begin() + 1 below need at least
    // one.
    ASSERT_FALSE(boxes_->shown.empty());
    EXPECT_EQ(boxes_->shown[0].kind, brantle::TMsgBoxKind::Confirmation);
    EXPECT_EQ(boxes_->shown[0].text, "您确定要关闭云备份功能吗？");
    const std::vector<std::string> texts = boxes_->Texts();
    // The question is skipped, so the table lists only the boxes that follow it.
    EXPECT_EQ(std::vector<std::string>(texts.begin() + 1, texts.end()), c.boxes);
    EXPECT_EQ(calls_.size(), c.confirmed ? 1u : 0u);
    if (c.confirmed) EXPECT_EQ(calls_[0], (TActionCall{3, "", "001", ""}));
    if (c.enabledAfter)
      ExpectEnabledLayout(true);
    else
      ExpectNotEnabledLayout();
  }
}

TEST_F(CloudSetupPage, SecuritySettingsOpenThePasswordDialogInItsSettingsMode) {
  page_->SetLayout(true);
  QTest::mouseClick(page_->btnSetup, Qt::LeftButton);
  // The scripted dialogs are still installed here, so the request is only recorded and no form
  // opens.
  const auto shown = dialogs_->CallsOf(TDialogKind::Password);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].mode, kPasswordModeSettings);
  // Both values are those of the current company that SetUp stored.
  EXPECT_EQ(shown[0].company.nsrsbh, "91X");
  EXPECT_EQ(shown[0].company.qymc, "甲公司");
  // The security settings go straight to the dialog and do not pass through the action callback.
  EXPECT_TRUE(calls_.empty());
}

TEST_F(CloudSetupPage, SecuritySettingsShowTheValidationFormOfTheProgram) {
  forms::UseCloudDialogForms();
  page_->SetLayout(true);
  // Stays -1 if the validation form never shows.
  int mode = -1;
  OnModal<TfrmValidateCloud>([&](TfrmValidateCloud* d) {
    mode = d->Mode();
    d->btnCancel->click();
  });
  // Blocks until the watcher cancels the form, so mode is set when the call returns.
  page_->btnSetupClick();
  EXPECT_EQ(mode, kPasswordModeSettings);
  EXPECT_TRUE(calls_.empty());
}

TEST_F(CloudSetupPage, CloseThenDestroySendsTheRegistrationEventOnce) {
  page_->SetLayout(true);
  // A second tracking pointer for the wait below; it turns null when the page is destroyed.
  QPointer<Tfrm_CloudSetup> page = page_;
  page_->close();  // a closed page goes
  ASSERT_TRUE(WaitFor([&] {
    // Closing only schedules the deletion. Delivering the deferred deletions by hand lets the page
    // go without relying on the short loops that WaitFor runs.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return page.isNull();
  }));
  const auto sent = RegisterEvents();
  // Closing and destroying both happened, yet only one event may be sent.
  ASSERT_EQ(sent.size(), 1u);
  // Guards begin() + 4 below; further items may follow the four that are compared.
  ASSERT_GE(sent[0].size(), 4u);
  EXPECT_EQ(std::vector<std::string>(sent[0].begin(), sent[0].begin() + 4),
            (std::vector<std::string>{"OpenType=手工点击", "IsOpenAgreement=0", "OpenAgreementTime=0", "IsEnable=1"}));
}

TEST_F(CloudSetupPage, DestroyAloneSendsTheEventWithTheLayoutShown) {
  page_->SetLayout(false);
  // The page is never closed here, so the event has to come from its destruction. IsEnable=0
  // reflects the layout set above.
  delete page_.data();
  const auto sent = RegisterEvents();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0][0], "OpenType=手工点击");
  EXPECT_EQ(sent[0][3], "IsEnable=0");
}

TEST_F(CloudSetupPage, AgreementAddsItsOpenTime) {
  page_->SetLayout(false);
  QElapsedTimer seen;
  OnModal<TfrmCloudAgreement>([&](TfrmCloudAgreement* dialog) {
    EXPECT_EQ(dialog->parentWidget(), main_.get());
    // The clock starts only once the dialog is showing, so the time the page measures cannot be
    // shorter than the one waited for here.
    seen.start();
    // Left open a little (the check waits for the time to pass, it does not time anything).
    auto* timer = new QTimer(dialog);
    QObject::connect(timer, &QTimer::timeout, dialog, [dialog, &seen] {
      // Polled every 5 ms, the dialog is cancelled at the first tick with 30 ms or more elapsed.
      // The timer belongs to the dialog and goes with it, and seen outlives the modal call.
      if (seen.elapsed() >= 30) dialog->btnCancel->click();
    });
    timer->start(5);
  });
  // The click returns only after the agreement has been closed, so the reading time is complete on
  // the next line.
  QTest::mouseClick(page_->lblCloudAgreement, Qt::LeftButton);
  EXPECT_GE(page_->Model().ReadingTime(), 30);
  // Kept before the page is deleted, as the model cannot be asked afterwards; the event must carry
  // exactly this number.
  const long long first = page_->Model().ReadingTime();
  delete page_.data();
  const auto sent = RegisterEvents();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0][1], "IsOpenAgreement=1");
  EXPECT_EQ(sent[0][2], "OpenAgreementTime=" + std::to_string(first));
}

}  // namespace
}  // namespace corvell::cloud::testing
