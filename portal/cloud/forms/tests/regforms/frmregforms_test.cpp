// The registration dialog and the password dialog as forms, offscreen: their controls
// (names, texts, visibility, places, colours), the model's view applied, the answers acted on
// (messages, focus, modal results), the wiring to the workflow (registration event, hint,
// remembered password, account operations), the self-confirm of a remembered password and
// the countdown on the real button. The decisions themselves are tested on the models
// (cloud_access_model_tests); the operations against the cloud peer in cloud_access_tests.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "access/clouddataaccess.h"
#include "access/clouddialogs.h"
#include "access/cloudsettings.h"
#include "access/testing/scripteddialogs.h"
#include "brantle/frame.h"
#include "brantle/msgbox.h"
#include "brantle/paramstr.h"
#include "brantle/records.h"
#include "brantle/wendlow.h"
#include "data/cloudlog.h"
#include "forms/clouddialogforms.h"
#include "forms/frmcloudagreement.h"
#include "forms/frmcloudsvrconfig.h"
#include "forms/frmvalidatecloud.h"
#include "testing/cloudtestbed.h"
#include "win/paths.h"

namespace corvell::cloud {
namespace {

namespace fs = std::filesystem;
using testbed::TBoxRecorder;
using testing::TDialogKind;
using testing::TScriptedCloudDialogs;

// Limit in milliseconds for a wait. TModalScript polls 10 ms apart and divides this by 10, so it
// gives up on a step after 6000 polls without its dialog.
constexpr int kWaitMs = 60000;

// The literals here are UTF-8, so they are decoded explicitly. S goes the other way, which lets
// gtest compare and print form texts as plain std::string.
QString U(const char* text) { return QString::fromUtf8(text); }
std::string S(const QString& text) { return text.toStdString(); }

bool WaitFor(const std::function<bool()>& done, int timeoutMs = kWaitMs) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > timeoutMs) return false;
    QEventLoop loop;
    QTimer::singleShot(10, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return true;
}

// While a modal dialog runs: waits for the active modal widget of the wanted class, runs the
// step on it, then goes on with the next step. A dialog that never shows (or a step list that
// does not end it) is closed after the wait so a failing test cannot hang.
template <class T>
class TModalScript {
 public:
  using TStep = std::function<void(T*)>;
  // Only queues the first poll. The script therefore has to be constructed before the blocking
  // Show call, whose own event loop then delivers the polls, and it has to live until that call
  // returns.
  explicit TModalScript(std::vector<TStep> steps) : steps_(std::move(steps)) { Next(); }
  bool Done() const { return next_ >= steps_.size(); }

 private:
  // The zero timer hands control back to the event loop first, so a click made by the last step
  // can take full effect before the next step looks for its dialog.
  void Next() {
    QTimer::singleShot(0, &context_, [this] { Poll(); });
  }
  // One poll runs at most one step. It either queues another poll, runs the step and queues the
  // next, or stops the script when the steps are used up or the wait is over.
  void Poll() {
    if (Done()) return;
    // The cast gives null while no modal widget is up or while one of another class is on top, so
    // a step never gets a form of the wrong type. It simply waits until the wanted one is active
    // again.
    auto* form = dynamic_cast<T*>(QApplication::activeModalWidget());
    if (!form || !form->isVisible()) {
      // Counts the polls since the last step that ran, so the limit holds for each step by itself
      // and not for the script as a whole.
      if (++polls_ > kWaitMs / 10) {
        ADD_FAILURE() << "modal dialog did not show";
        // Closing whatever is modal lets the blocked Show call return. No further poll is queued
        // after this, so the remaining steps do not run and Done() stays false.
        if (QWidget* w = QApplication::activeModalWidget()) w->close();
        return;
      }
      QTimer::singleShot(10, &context_, [this] { Poll(); });
      return;
    }
    polls_ = 0;
    // The index moves on before the step is called, so Done() is already true while the last step
    // runs. The next poll is queued after the step returns, so steps never overlap even when one
    // opens a nested event loop.
    steps_[next_++](form);
    if (Done()) {
      // The last step should have ended the dialog; one that stays is closed after the wait.
      QPointer<T> left(form);
      // This timer has no context object because the script is usually gone long before it fires.
      // It holds nothing but the QPointer, which turns null when the form is deleted, so a late
      // shot finds nothing to do.
      QTimer::singleShot(kWaitMs, [left] {
        if (left && left->isVisible()) {
          ADD_FAILURE() << "modal dialog left open";
          left->close();
        }
      });
      return;
    }
    Next();
  }
  std::vector<TStep> steps_;
  std::size_t next_ = 0;
  int polls_ = 0;
  QObject context_;  // the pending polls end with the script
};

// Stands in for click() on labels, which have none. The events go straight to the widget and
// sendEvent returns after the handlers have run, so a handler that opens a modal dialog holds this
// call until that dialog closes. The release carries NoButton as its held buttons because the left
// one is up by then.
void Click(QWidget* w) {
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), w->mapToGlobal(QPointF(2, 2)), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), w->mapToGlobal(QPointF(2, 2)), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(w, &press);
  QApplication::sendEvent(w, &release);
}

// Delivers the focus event without moving the real focus, so the enter and leave handling can be
// run on a form that was never shown.
void Focus(QWidget* w, bool in) {
  QFocusEvent e(in ? QEvent::FocusIn : QEvent::FocusOut, Qt::OtherFocusReason);
  QApplication::sendEvent(w, &e);
}

// Reads the role a label is painted with. The line edits use QPalette::Text instead, which is why
// their colours are read from the palette directly.
QColor TextColour(QWidget* w) { return w->palette().color(QPalette::WindowText); }
// The lowest byte is red, then green, then blue. For example 16756042 is 0xFFAD4A and becomes
// QColor(74, 173, 255), while 0x0000FF is pure red.
QColor FromTColor(int c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// A private installation with company 91X (area code chosen per test), recorded boxes and
// scripted dialogs for the hint.
class RegForms : public ::testing::Test {
 protected:
  // Replaces process-wide state: install and common folders, current company, cloud dialogs,
  // message box presenter and the CloudDataAccess object. What is set here has to be undone in
  // TearDown, or the next test in the same process inherits it.
  void SetUp() override {
    top_ = testbed::MakeTempFolder("regforms");
    // A failure here skips the test body. With an empty path the folders below would be created
    // relative to the working directory.
    ASSERT_FALSE(top_.empty());
    fs::create_directories(top_ / "inst" / "Log");
    win::SetInstallDir((top_ / "inst").string() + "/");
    win::SetCommonRoot((top_ / "common").string() + "/");
    SetCompany("91X", "1001", "110100");
    ResetCloudLogForTests();
    brantle::ClearWendlowReports();
    dialogs_ = std::make_shared<TScriptedCloudDialogs>();
    SetCloudDialogs(dialogs_);
    boxes_ = std::make_shared<TBoxRecorder>();
    // The previous presenter is kept because TearDown puts it back. Until then boxes_ records the
    // message texts, and the tests read them from boxes_->shown.
    oldBoxes_ = brantle::SetMsgBoxPresenter(boxes_);
    CloudDataAccess().ResetForTests();
  }
  void TearDown() override {
    CloudDataAccess().ResetForTests();
    SetCloudDialogs(nullptr);
    brantle::SetMsgBoxPresenter(oldBoxes_);
    brantle::GetCompanyInfoVO().clear();
    brantle::ClearWendlowReports();
    win::SetInstallDir("");
    win::SetCommonRoot("");
    // The error_code overload keeps a folder that cannot be deleted from throwing out of TearDown.
    std::error_code ec;
    fs::remove_all(top_, ec);
  }
  // Sets the process-wide current company, whereas Company() below only builds the value handed to
  // a dialog. Both use 91X, so a remembered password saved for 91X is found by a dialog opened
  // with Company().
  static void SetCompany(const std::string& qysbh, const std::string& djxh, const std::string& areaCode) {
    testbed::SetTestCompany(qysbh, djxh, "甲公司", areaCode);
  }
  // The area decides whether cancelling a registration brings up the hint: 440300 does, the
  // default 110100 does not.
  static TCloudDialogCompany Company(const std::string& area = "110100") { return {"91X", "甲公司", area}; }
  std::string CloudLog() const { return testbed::ReadAll(CloudLogFileName()); }
  // The registration events sent: their items as "key=value".
  static std::vector<std::vector<std::string>> RegisterEvents() { return testbed::EventItems("ep-CloudRegister"); }

  fs::path top_;
  std::shared_ptr<TScriptedCloudDialogs> dialogs_;
  std::shared_ptr<TBoxRecorder> boxes_;
  std::shared_ptr<brantle::IMsgBoxPresenter> oldBoxes_;
};

// ---------------------------------------------------------------- TfrmCloudSvrConfig

TEST_F(RegForms, RegistrationDialogHasItsControls) {
  // The form is constructed but never shown, so the checks below see the state the constructor
  // leaves.
  TfrmCloudSvrConfig form;
  EXPECT_EQ(form.size(), QSize(665, 452));
  EXPECT_EQ(S(form.windowTitle()), "云备份");
  for (const char* name : {"btnEnter", "btnCancel", "lblCloudAgreement", "chkAgreement", "lbl1", "edtAccount", "lbl2",
                           "edtPassword", "lblMobile", "edtMobile", "chkRemember", "lblFindPwd", "lblTips",
                           "VuskPanel1", "imgCloud", "imgNewFun", "ImgNewVer", "imgBackup", "pnlHint", "rchContent",
                           "lbl_caption", "lblQYMC"})
    EXPECT_NE(form.findChild<QWidget*>(QString::fromLatin1(name)), nullptr) << name;
  EXPECT_EQ(S(form.edtAccount->text()), "001");
  EXPECT_FALSE(form.edtAccount->isEnabled());
  EXPECT_EQ(form.edtPassword->echoMode(), QLineEdit::Password);
  EXPECT_TRUE(form.chkAgreement->isChecked());
  EXPECT_EQ(TextColour(form.lblCloudAgreement), FromTColor(16756042));
  EXPECT_EQ(form.lblCloudAgreement->cursor().shape(), Qt::PointingHandCursor);
  EXPECT_EQ(TextColour(form.lblTips), QColor(Qt::red));
  // The caption and the company name have to be children of the title panel, since positions are
  // relative to the parent and the name is placed from the caption's geometry.
  EXPECT_EQ(form.lbl_caption->parentWidget(), form.pnl_Titile);
  EXPECT_EQ(form.lblQYMC->parentWidget(), form.pnl_Titile);
  EXPECT_EQ(TextColour(form.lbl_caption), QColor(Qt::white));

  // The placeholder: grey; entering empties it in black, leaving an empty edit puts it back.
  EXPECT_EQ(S(form.edtMobile->text()), kMobilePlaceholder);
  EXPECT_EQ(form.edtMobile->palette().color(QPalette::Text), QColor(0x80, 0x80, 0x80));
  Focus(form.edtMobile, true);
  EXPECT_EQ(S(form.edtMobile->text()), "");
  EXPECT_EQ(form.edtMobile->palette().color(QPalette::Text), QColor(Qt::black));
  Focus(form.edtMobile, false);
  EXPECT_EQ(S(form.edtMobile->text()), kMobilePlaceholder);
  EXPECT_EQ(form.edtMobile->palette().color(QPalette::Text), QColor(0x80, 0x80, 0x80));
  // Leaving the edit with a number in it must not bring the placeholder back.
  form.edtMobile->setText(U("13800000000"));
  Focus(form.edtMobile, false);
  EXPECT_EQ(S(form.edtMobile->text()), "13800000000");
}

// Runs each mode on a fresh form, so the places compared start from the designed layout and not
// from what an earlier mode moved.
TEST_F(RegForms, RegistrationDialogModesOnTheForm) {
  struct TRow {
    int mode;
    const char* enter;
    const char* cancel;
    const char* caption;
    const char* log;
    // The two lists need not be complete. A control missing from both, such as lblFindPwd in mode
    // 1, is simply not checked for that mode.
    std::vector<const char*> shown, hidden;
  };
  const std::vector<TRow> rows = {
      {0, "立即开通", "暂不开通", "开通云备份", "全新的用户注册",
       {"chkAgreement", "lblCloudAgreement", "imgCloud", "imgNewFun", "lblMobile", "edtMobile", "edtPassword"},
       {"ImgNewVer", "imgBackup", "pnlHint", "lblTips", "lblFindPwd"}},
      {1, "开通并备份", "暂不开通", "开通云备份", "老户注册",
       {"chkAgreement", "lblCloudAgreement", "imgCloud", "ImgNewVer", "lblMobile", "edtMobile"},
       {"imgNewFun", "imgBackup", "pnlHint", "lblTips"}},
      {2, "开始恢复", "暂不恢复", "数据恢复", nullptr,
       {"imgBackup", "pnlHint", "lblTips", "lbl1", "edtAccount"},
       {"lbl2", "edtPassword", "lblMobile", "edtMobile", "chkRemember", "chkAgreement", "lblCloudAgreement",
        "imgCloud", "imgNewFun", "ImgNewVer"}},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.mode);
    // Emptied per row, so a log text found below was written by this row's form and not by an
    // earlier one.
    ResetCloudLogForTests();
    TfrmCloudSvrConfig form;
    form.SetCompany(Company());
    // Taken before SetMode, because mode 2 moves these controls and its new places are expected
    // relative to the old ones.
    const QRect panelBefore = form.VuskPanel1->geometry();
    const QRect lbl1Before = form.lbl1->geometry();
    form.SetMode(row.mode);
    EXPECT_EQ(S(form.btnEnter->text()), row.enter);
    EXPECT_EQ(S(form.btnCancel->text()), row.cancel);
    EXPECT_EQ(S(form.lbl_caption->text()), row.caption);
    // isHidden() is used because the form itself is not shown: isVisible() would be false for each
    // control, whereas isHidden() tells whether the control was hidden explicitly.
    for (const char* name : row.shown)
      EXPECT_FALSE(form.findChild<QWidget*>(QString::fromLatin1(name))->isHidden()) << name;
    for (const char* name : row.hidden)
      EXPECT_TRUE(form.findChild<QWidget*>(QString::fromLatin1(name))->isHidden()) << name;
    if (row.log) EXPECT_NE(CloudLog().find(row.log), std::string::npos) << CloudLog();
    // The company name 8 pixels right of the caption.
    EXPECT_EQ(S(form.lblQYMC->text()), "甲公司");
    // QRect::right() is left + width - 1, so the added 1 gives the first pixel past the caption
    // and the 8 is the gap. A caption at x 10 and 100 wide has right() 109 and puts the name at
    // 118.
    EXPECT_EQ(form.lblQYMC->x(), form.lbl_caption->geometry().right() + 1 + 8);
    if (row.mode == 2) {
      const QRect panel = form.VuskPanel1->geometry();
      // The places build on each other. With the panel at y 100 and 100 high before, lbl1 goes to
      // 95, edtAccount to 92, the panel to 95 + 40 = 135 with height 125, and lblTips to 135 + 125
      // + 10 = 270.
      EXPECT_EQ(form.lbl1->y(), panelBefore.y() - 5);
      EXPECT_EQ(form.edtAccount->y(), form.lbl1->y() - 3);
      EXPECT_EQ(panel.y(), form.lbl1->y() + 40);
      EXPECT_EQ(panel.height(), panelBefore.height() + 25);
      EXPECT_EQ(form.lblTips->x(), panel.x());
      EXPECT_EQ(form.lblTips->y(), panel.y() + panel.height() + 10);
    } else {
      // The registration modes must leave the designed layout as it is.
      EXPECT_EQ(form.VuskPanel1->geometry(), panelBefore);
      EXPECT_EQ(form.lbl1->geometry(), lbl1Before);
    }
  }
}

TEST_F(RegForms, RestoreQuestionShowsTheRangeAndAnswers) {
  // Shows after the call that the step really ran. Without it, expectations inside a step that
  // never started would go unnoticed here.
  bool seen = false;
  TModalScript<TfrmCloudSvrConfig> script({[&](TfrmCloudSvrConfig* f) {
    seen = true;
    EXPECT_EQ(f->Mode(), 2);
    // The content without its control words (the blank after a word ends the word).
    EXPECT_EQ(S(f->rchContent->toPlainText().trimmed()),
              "2023年01月至 2023年12月的办税数据已经在云服务中备份，您是否需要恢复？");
    f->btnEnter->click();
  }});
  EXPECT_TRUE(forms::ShowCloudSvrRestoreQuestion(Company(), "202301", "202312"));
  EXPECT_TRUE(seen);
  EXPECT_NE(CloudLog().find("首次数据恢复时，用户选择立即恢复！"), std::string::npos);

  // The second question is given the same year at both ends, so the text names 2023 once instead
  // of a range. Six-digit periods like 202301 are shown as year and month, four-digit ones as a
  // year.
  TModalScript<TfrmCloudSvrConfig> no({[](TfrmCloudSvrConfig* f) {
    EXPECT_EQ(S(f->rchContent->toPlainText().trimmed()), "2023年的办税数据已经在云服务中备份，您是否需要恢复？");
    f->btnCancel->click();
  }});
  // The area starts with 44 on purpose: there a cancelled registration would ask the hint, so the
  // absence of a hint is due to the restore mode and not to the area.
  EXPECT_FALSE(forms::ShowCloudSvrRestoreQuestion(Company("440300"), "2023", "2023"));
  EXPECT_TRUE(dialogs_->CallsOf(TDialogKind::CloudHint).empty());  // no hint in restore mode
  EXPECT_NE(CloudLog().find("首次数据恢复时，用户选择暂不恢复！"), std::string::npos);
  EXPECT_TRUE(RegisterEvents().empty());  // only mode 0 reports
}

// A refused Enter leaves the dialog open, so one step can go through the refusals in turn and
// finish with the accepted input. The result is checked after the blocking call has returned.
TEST_F(RegForms, RegistrationEnterChecksTheFormsEditsAndAnswersTheTypedValues) {
  TModalScript<TfrmCloudSvrConfig> script({
      [&](TfrmCloudSvrConfig* f) {
        // The agreement unticked: the message and the dialog stays even with valid inputs.
        f->chkAgreement->setChecked(false);
        // Password and mobile are already valid here, so the agreement is the only reason left to
        // refuse.
        f->edtPassword->setText(U("Pw-1"));
        f->edtMobile->setText(U("13812345678"));
        f->btnEnter->click();
        EXPECT_TRUE(f->isVisible());
        // ASSERT_EQ returns from this lambda and not from the test. The dialog then stays up until
        // the script's closing timer ends it after kWaitMs.
        ASSERT_EQ(boxes_->shown, (std::vector<std::string>{"请同意《数据服务协议》"}));
        // The recorder keeps adding to the list, so it is emptied after each check to let the next
        // one compare exactly one message.
        boxes_->shown.clear();
        // A blank in the password: its message, the password edit focused.
        f->chkAgreement->setChecked(true);
        f->edtPassword->setText(U("a b"));
        f->btnEnter->click();
        EXPECT_TRUE(f->isVisible());
        EXPECT_EQ(boxes_->shown, (std::vector<std::string>{"密码不能包空格，请重新设置！"}));
        // The form's focusWidget() names the child that last received setFocus within the window,
        // so the check does not depend on the offscreen window being the active one.
        EXPECT_EQ(f->focusWidget(), f->edtPassword);
        boxes_->shown.clear();
        // A wrong mobile: the mobile edit focused.
        f->edtPassword->setText(U("Pw-1"));
        // Differs from the accepted number in its first digit alone, so the length cannot be what
        // is refused.
        f->edtMobile->setText(U("23812345678"));
        f->btnEnter->click();
        EXPECT_TRUE(f->isVisible());
        EXPECT_EQ(boxes_->shown, (std::vector<std::string>{"手机号码不正确，请重新输入！"}));
        EXPECT_EQ(f->focusWidget(), f->edtMobile);
        boxes_->shown.clear();
        f->chkRemember->setChecked(true);
        // The surrounding blanks have to be removed before the number is checked, or this Enter
        // would be refused as well.
        f->edtMobile->setText(U(" 13812345678 "));
        f->btnEnter->click();
        EXPECT_EQ(S(f->edtMobile->text()), "13812345678");  // trimmed back into the edit
      },
  });
  const TRegisterDialogResult r = forms::ShowCloudSvrConfigDialog({kRegisterModeNewCompany, Company()});
  EXPECT_TRUE(script.Done());
  EXPECT_TRUE(boxes_->shown.empty());
  EXPECT_EQ(r.answer, TRegisterAnswer::Enable);
  EXPECT_EQ(r.account, "001");
  EXPECT_EQ(r.password, "Pw-1");
  EXPECT_EQ(r.mobile, "13812345678");
  EXPECT_TRUE(r.remember);
  // Mode 0 reports its end: popped up, agreement not opened, enabled.
  const auto sent = RegisterEvents();
  ASSERT_EQ(sent.size(), 1u);
  // Only the first four items are compared, so the event may carry more after them.
  ASSERT_GE(sent[0].size(), 4u);
  EXPECT_EQ(std::vector<std::string>(sent[0].begin(), sent[0].begin() + 4),
            (std::vector<std::string>{"OpenType=自动弹出", "IsOpenAgreement=0", "OpenAgreementTime=0", "IsEnable=1"}));
}

// Uses mode 1 throughout, which is why the final check can expect that none of the dialogs opened
// here sent a registration event.
TEST_F(RegForms, RegistrationCancelOffersTheHintInArea44AndCloseAborts) {
  // Area 44: "去开通" keeps the dialog, "确认不开通" ends with "not now".
  dialogs_->cloudHintAnswers = {true, false};
  // Two steps are needed because the first cancel does not end the dialog. The second step is run
  // on the same form after the event loop has turned.
  TModalScript<TfrmCloudSvrConfig> script({[&](TfrmCloudSvrConfig* f) {
                                             f->btnCancel->click();
                                             EXPECT_TRUE(f->isVisible());
                                             EXPECT_EQ(dialogs_->CallsOf(TDialogKind::CloudHint).size(), 1u);
                                           },
                                           [](TfrmCloudSvrConfig* f) { f->btnCancel->click(); }});
  EXPECT_EQ(forms::ShowCloudSvrConfigDialog({kRegisterModeExistingCompany, Company("440300")}).answer,
            TRegisterAnswer::NotNow);
  EXPECT_EQ(dialogs_->CallsOf(TDialogKind::CloudHint).size(), 2u);

  // Another area: "not now" at once.
  dialogs_->ClearCalls();
  TModalScript<TfrmCloudSvrConfig> other({[](TfrmCloudSvrConfig* f) { f->btnCancel->click(); }});
  EXPECT_EQ(forms::ShowCloudSvrConfigDialog({kRegisterModeExistingCompany, Company("110100")}).answer,
            TRegisterAnswer::NotNow);
  EXPECT_TRUE(dialogs_->CallsOf(TDialogKind::CloudHint).empty());

  // The close button: abort, nothing typed answered; mode 1 sends no event.
  TModalScript<TfrmCloudSvrConfig> close({[](TfrmCloudSvrConfig* f) {
    f->edtPassword->setText(U("Pw-1"));
    f->sbtn_Close->click();
  }});
  const TRegisterDialogResult closed = forms::ShowCloudSvrConfigDialog({kRegisterModeExistingCompany, Company()});
  EXPECT_EQ(closed.answer, TRegisterAnswer::Closed);
  EXPECT_TRUE(closed.password.empty());
  EXPECT_TRUE(RegisterEvents().empty());
}

TEST_F(RegForms, AgreementLinkAddsItsOpenTimeAndClosingMode0Reports) {
  std::vector<std::string> ordered;
  // A timer of its own is needed because the script is stuck inside its step while the agreement
  // is open. The agreement's nested event loop still serves this timer.
  QTimer watcher;
  bool agreementSeen = false;
  // The agreement dialog opened from the link: closed by its own button.
  QObject::connect(&watcher, &QTimer::timeout, [&] {
    if (auto* a = dynamic_cast<TfrmCloudAgreement*>(QApplication::activeModalWidget())) {
      // The timer keeps firing every 10 ms while the agreement is up, so the flag makes sure a
      // single closing click is queued.
      if (a->isVisible() && !agreementSeen) {
        agreementSeen = true;
        // The 50 ms keep the agreement open long enough to expect a reading time above zero.
        // Passing the dialog as context cancels the click should it go away earlier.
        QTimer::singleShot(50, a, [a] { a->btnCancel->click(); });
      }
    }
  });
  watcher.start(10);
  // Starts below zero so that the check for a positive time fails if the step never ran.
  long long readingTime = -1;
  TModalScript<TfrmCloudSvrConfig> script({[&](TfrmCloudSvrConfig* f) {
    Click(f->lblCloudAgreement);  // modal agreement until the watcher closes it
    // Read inside the step because the blocking call returns a result and no form. The event is
    // later expected to carry exactly this number.
    readingTime = f->ReadingTime();
    f->sbtn_Close->click();
  }});
  EXPECT_EQ(forms::ShowCloudSvrConfigDialog({kRegisterModeNewCompany, Company()}).answer, TRegisterAnswer::Closed);
  watcher.stop();
  EXPECT_TRUE(agreementSeen);
  EXPECT_GT(readingTime, 0);
  const auto sent = RegisterEvents();
  ASSERT_EQ(sent.size(), 1u);
  ASSERT_GE(sent[0].size(), 4u);
  EXPECT_EQ(sent[0][0], "OpenType=自动弹出");
  EXPECT_EQ(sent[0][1], "IsOpenAgreement=1");
  EXPECT_EQ(sent[0][2], "OpenAgreementTime=" + std::to_string(readingTime));
  EXPECT_EQ(sent[0][3], "IsEnable=0");
}

// ---------------------------------------------------------------- TfrmValidateCloud

TEST_F(RegForms, PasswordDialogHasItsControls) {
  TfrmValidateCloud form;
  EXPECT_EQ(form.size(), QSize(589, 362));
  for (const char* name :
       {"pcgMain", "TabStyle1", "TabStyle2", "pnl", "lblHint", "ImgError", "pnlAccount", "edtAccount", "lblNsrsbh",
        "pgcInputType", "TabInputPwd", "edtPassword", "lblFindPwd", "chkRemember", "lblImportantTip", "tabRegNewUser",
        "edtPassword2", "edtPassword22", "edtMobile", "tabFindPwd", "lblTelphone", "edtTheVCode", "btnGetVCode",
        "edtPassword3", "edtPassword33", "tabInputPhone", "edtMobile2", "lblModiPwd", "LblModiMobile", "pcgModify",
        "TabChangePwd", "edtOldPwd", "edtPwd1", "edtPwd2", "chkRemb2", "tabChangeMobile", "lblOldMobile",
        "edtOldPwd2", "edtNewMobile", "edtNewPhoneVCode", "btnGetVCode2", "btnEnter", "btnCancel", "lbl_caption",
        "lblCompanyName"})
    EXPECT_NE(form.findChild<QWidget*>(QString::fromLatin1(name)), nullptr) << name;
  // Looked up by object name, so the name is part of what is checked. It ticks once a second for
  // the code button's countdown and must stand still until a code is requested.
  auto* timer = form.findChild<QTimer*>(QStringLiteral("Timer1"));
  ASSERT_NE(timer, nullptr);
  EXPECT_FALSE(timer->isActive());
  EXPECT_EQ(timer->interval(), 1000);
  for (QLineEdit* e : {form.edtPassword, form.edtPassword2, form.edtPassword22, form.edtPassword3, form.edtPassword33,
                       form.edtOldPwd, form.edtPwd1, form.edtPwd2, form.edtOldPwd2})
    EXPECT_EQ(e->echoMode(), QLineEdit::Password) << S(e->objectName());
  EXPECT_EQ(S(form.edtAccount->text()), "001");
  EXPECT_TRUE(form.lblImportantTip->isHidden());
  for (QLineEdit* e : {form.edtMobile, form.edtMobile2}) EXPECT_EQ(S(e->text()), kMobilePlaceholder);
}

TEST_F(RegForms, PasswordDialogModesOnTheForm) {
  struct TRow {
    int mode;
    const char* page;  // the current page of the inner page control
    const char* title;
    const char* caption;
    // Red is in the lowest byte: 13600065 is QColor(65, 133, 207), 6496405 is QColor(149, 32, 99),
    // and mode 2 uses pure red for its hint.
    int hintColour;
  };
  const std::vector<TRow> rows = {
      {0, "TabInputPwd", "备份密码", "云备份安全认证", 13600065}, {1, "TabInputPwd", "数据恢复", "从云端恢复数据", 13600065},
      {2, "TabInputPwd", "备份密码", "云备份安全认证", 0x0000FF}, {3, "tabRegNewUser", "注册", "云备份注册", 6496405},
      {4, "tabRegNewUser", "注册", "云备份注册", 6496405},       {5, "tabFindPwd", "找回密码", "云备份密码找回", 13600065},
      {6, "tabInputPhone", "注意", "密保手机设置", 13600065},     {7, "TabChangePwd", "设置", "云备份安全设置", 13600065},
      {8, "TabChangePwd", "设置", "云备份安全设置", 13600065},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.mode);
    TfrmValidateCloud form;
    form.SetCompany(Company());
    form.SetMode(row.mode);
    // Modes 7 and 8 live on the second style page with their own inner page control and button
    // texts, modes 0 to 6 on the first. Modes 7 and 8 open on the same inner page.
    const bool settings = row.mode >= 7;
    EXPECT_EQ(form.pcgMain->currentWidget(), settings ? form.TabStyle2 : form.TabStyle1);
    QStackedWidget* inner = settings ? form.pcgModify : form.pgcInputType;
    EXPECT_EQ(S(inner->currentWidget()->objectName()), row.page);
    EXPECT_EQ(S(form.windowTitle()), row.title);
    EXPECT_EQ(S(form.lbl_caption->text()), row.caption);
    // Compared with the model's own view, so the wording can change there without touching this
    // check. What counts here is that the form shows what the model says.
    EXPECT_EQ(S(form.lblHint->text()), form.Model().View().hint);
    EXPECT_EQ(TextColour(form.lblHint), FromTColor(row.hintColour));
    EXPECT_EQ(form.ImgError->isHidden(), row.mode != 2);
    EXPECT_EQ(form.lblImportantTip->isHidden(), row.mode != 1);
    if (row.mode == 1) {
      EXPECT_EQ(form.lblImportantTip->x(), form.lblPassword->x());
      EXPECT_EQ(TextColour(form.lblImportantTip), QColor(Qt::red));
    }
    EXPECT_EQ(S(form.btnEnter->text()), settings ? "保存" : "确定");
    EXPECT_EQ(S(form.btnCancel->text()), settings ? "关闭" : "取消");
    // The company name 15 pixels right of the caption.
    EXPECT_EQ(form.lblCompanyName->x(), form.lbl_caption->geometry().right() + 1 + 15);
    EXPECT_EQ(S(form.lblCompanyName->text()), "甲公司");
  }
}

TEST_F(RegForms, RememberedPasswordConfirmsMode0WhenShown) {
  // Stored under company 91X and account 001, which is what the dialog looks up. The last argument
  // is the state of the remember box.
  ASSERT_TRUE(SaveRememberedPassword("91X", "001", "Pw-Kept", true));
  // Mode 0: no script; the dialog confirms itself with the remembered pair.
  QTimer guard;
  // If the dialog did not confirm itself, the call below would block for good. The guard closes it
  // after kWaitMs, and the expectations on the result then fail instead.
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [] {
    if (QWidget* w = QApplication::activeModalWidget()) w->close();
  });
  guard.start(kWaitMs);
  // Mode and use of the remembered password are left at their defaults, which is the combination
  // that confirms by itself.
  TPasswordDialogRequest request;
  request.company = Company();
  const TPasswordDialogResult r = forms::ShowValidateCloudDialog(request);
  guard.stop();
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.account, "001");
  EXPECT_EQ(r.password, "Pw-Kept");
  EXPECT_TRUE(r.remember);

  // Mode 1 offers it and waits for the user; without use-remembered nothing is loaded and the
  // remember box is hidden.
  TModalScript<TfrmValidateCloud> restore({[](TfrmValidateCloud* f) {
    EXPECT_EQ(S(f->edtPassword->text()), "Pw-Kept");
    EXPECT_TRUE(f->chkRemember->isChecked());
    EXPECT_FALSE(f->chkRemember->isHidden());
    EXPECT_EQ(f->focusWidget(), f->edtPassword);
    f->btnCancel->click();
  }});
  request.mode = kPasswordModeRestore;
  EXPECT_FALSE(forms::ShowValidateCloudDialog(request).ok);
  TModalScript<TfrmValidateCloud> fresh({[](TfrmValidateCloud* f) {
    EXPECT_EQ(S(f->edtPassword->text()), "");
    EXPECT_TRUE(f->chkRemember->isHidden());
    f->edtPassword->setText(U("Typed"));
    f->btnEnter->click();
  }});
  request.mode = kPasswordModeInput;
  // With this off the saved pair is not loaded, so the edit starts empty although Pw-Kept is
  // stored, and the dialog waits for typed input instead of confirming itself.
  request.useRemembered = false;
  request.hint = "验证失败：错误";
  const TPasswordDialogResult typed = forms::ShowValidateCloudDialog(request);
  EXPECT_TRUE(typed.ok);
  EXPECT_EQ(typed.password, "Typed");
  // The dialog saved nothing itself.
  std::string account, password;
  ASSERT_TRUE(LoadRememberedPassword("91X", account, password));
  EXPECT_EQ(password, "Pw-Kept");
}

TEST_F(RegForms, PasswordDialogPagesThroughTheForm) {
  // Registration: the pair and the mobile checked on the form; the results.
  TModalScript<TfrmValidateCloud> reg({[&](TfrmValidateCloud* f) {
    EXPECT_EQ(f->focusWidget(), f->edtPassword2);
    // The mobile edit has not been filled yet, but the mismatch is the one message shown: the
    // password pair is checked before the mobile, and the first failure ends the check.
    f->edtPassword2->setText(U("Pw-9"));
    f->edtPassword22->setText(U("Pw-8"));
    f->btnEnter->click();
    EXPECT_EQ(boxes_->shown, (std::vector<std::string>{"您两次输入的密码不一致，请重新输入！"}));
    EXPECT_EQ(f->focusWidget(), f->edtPassword22);
    boxes_->shown.clear();
    f->edtPassword22->setText(U("Pw-9"));
    f->edtMobile->setText(U(" 13812345678 "));
    f->btnEnter->click();
  }});
  TPasswordDialogRequest request;
  request.company = Company();
  request.mode = kPasswordModeRegister;
  request.useRemembered = false;
  TPasswordDialogResult r = forms::ShowValidateCloudDialog(request);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.password, "Pw-9");
  EXPECT_EQ(r.mobile, "13812345678");

  // Recovery: the masked mobile with the real one kept; no code; a reset answering false
  // keeps the dialog on the code; the code button runs the callback and counts down.
  std::vector<std::string> resets, sends;
  // Captured by reference below, so the script can turn the answer from false to true between two
  // presses of Enter.
  bool resetAnswer = false;
  // Resets the fields to their defaults so nothing from the registration request above carries
  // over.
  request = {};
  request.company = Company();
  request.mode = kPasswordModeFindPassword;
  request.useRemembered = false;
  request.account = "001";
  request.mobile = "13812345678";
  request.sendCode = [&](const std::string& a) { sends.push_back(a); };
  // Records account, code and password of each attempt. The returned value decides whether the
  // dialog ends or stays open.
  request.resetPassword = [&](const std::string& a, const std::string& c, const std::string& p) {
    resets.push_back(a + "/" + c + "/" + p);
    return resetAnswer;
  };
  TModalScript<TfrmValidateCloud> find({[&](TfrmValidateCloud* f) {
    // The first three and the last five digits stay and the middle three become four stars, so 138
    // 123 45678 turns into a text one character longer than the number.
    EXPECT_EQ(S(f->lblTelphone->text()), "138****45678");
    EXPECT_EQ(S(f->lblTelphone->property(kHiddenValueProperty).toString()), "13812345678");
    EXPECT_EQ(f->focusWidget(), f->edtTheVCode);
    // Code and new passwords are both empty here, and the code is asked for first. The reset
    // callback is not reached, as the two recorded attempts at the end confirm.
    f->btnEnter->click();
    EXPECT_EQ(boxes_->shown, (std::vector<std::string>{"请输入您手机收到的验证码！"}));
    boxes_->shown.clear();
    // The countdown on the real button.
    f->btnGetVCode->click();
    EXPECT_EQ(sends, (std::vector<std::string>{"001"}));
    EXPECT_EQ(S(f->btnGetVCode->text()), "30秒");
    EXPECT_FALSE(f->btnGetVCode->isEnabled());
    EXPECT_TRUE(f->Timer1->isActive());
    // The tick is called directly to avoid waiting half a minute. One call goes from 30 to 29, and
    // the 29 calls below bring it to zero, where the button is enabled with its new text and the
    // timer stops.
    f->Timer1Timer();
    EXPECT_EQ(S(f->btnGetVCode->text()), "29秒");
    for (int i = 0; i < 29; ++i) f->Timer1Timer();
    EXPECT_EQ(S(f->btnGetVCode->text()), "重新获取");
    EXPECT_TRUE(f->btnGetVCode->isEnabled());
    EXPECT_FALSE(f->Timer1->isActive());
    // The blanks must be gone by the time the callback gets the code: it is recorded as 123456.
    f->edtTheVCode->setText(U(" 123456 "));
    f->edtPassword3->setText(U("New-1"));
    f->edtPassword33->setText(U("New-1"));
    f->btnEnter->click();
    EXPECT_TRUE(f->isVisible());
    EXPECT_EQ(f->focusWidget(), f->edtTheVCode);
    resetAnswer = true;
    // Nothing is typed again before this press, so a refused reset has to leave the code and both
    // passwords in their edits. That is why the two recorded attempts are identical.
    f->btnEnter->click();
  }});
  r = forms::ShowValidateCloudDialog(request);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.password, "New-1");
  EXPECT_EQ(resets, (std::vector<std::string>{"001/123456/New-1", "001/123456/New-1"}));

  // Without a mobile the label shows "无".
  TfrmValidateCloud form;
  form.SetMode(kPasswordModeFindPassword);
  form.SetMobile("");
  EXPECT_EQ(S(form.lblTelphone->text()), "无");
}

// Both settings pages are driven in a single dialog run. Saving does not end the dialog here, so
// the script walks on and leaves with Cancel.
TEST_F(RegForms, SettingsPagesSwitchAndReachTheWorkflow) {
  ASSERT_TRUE(SaveRememberedPassword("91X", "001", "Pw-Kept", false));
  TPasswordDialogRequest request;
  request.company = Company();
  request.mode = kPasswordModeSettings;
  TModalScript<TfrmValidateCloud> script({[&](TfrmValidateCloud* f) {
    EXPECT_EQ(f->pcgModify->currentWidget(), f->TabChangePwd);
    // There is one account panel for both pages. It is reparented to the page in front and takes
    // the geometry of that page's pnlAccountPwd, so code that holds on to its parent would go
    // stale after a switch.
    EXPECT_EQ(f->pnlAccount->parentWidget(), f->TabChangePwd);
    EXPECT_EQ(f->pnlAccount->geometry(), f->pnlAccountPwd->geometry());
    EXPECT_FALSE(f->chkRemb2->isChecked());
    // All three edits empty: only the remember box saved.
    f->chkRemb2->setChecked(true);
    f->btnEnter->click();
    EXPECT_EQ(boxes_->shown, (std::vector<std::string>{"保存成功！"}));
    EXPECT_TRUE(f->isVisible());
    boxes_->shown.clear();
    // A change of password goes to the workflow (no cloud entry here: its system text), the
    // old password focused.
    f->edtOldPwd->setText(U("Old-1"));
    f->edtPwd1->setText(U("New-1"));
    f->edtPwd2->setText(U("New-1"));
    f->btnEnter->click();
    EXPECT_EQ(boxes_->shown, (std::vector<std::string>{"系统异常！无法执行密码修改操作！"}));
    EXPECT_EQ(f->focusWidget(), f->edtOldPwd);
    boxes_->shown.clear();

    // The mobile page: links coloured, underline and account row moved, the registered
    // mobile read (none without an entry).
    Click(f->LblModiMobile);
    EXPECT_EQ(f->pcgModify->currentWidget(), f->tabChangeMobile);
    // The active link is 22761, which is QColor(233, 88, 0), and the inactive one 4079166, an even
    // grey of 62. Switching has to recolour both links.
    EXPECT_EQ(TextColour(f->LblModiMobile), FromTColor(22761));
    EXPECT_EQ(TextColour(f->lblModiPwd), FromTColor(4079166));
    EXPECT_EQ(f->shpLine->geometry().center().x(), f->LblModiMobile->geometry().center().x());
    EXPECT_EQ(f->pnlAccount->parentWidget(), f->tabChangeMobile);
    EXPECT_EQ(S(f->lblOldMobile->text()), "无");
    // With the page still empty, the cloud password is the first thing asked for, before the new
    // mobile and its code.
    f->btnEnter->click();
    EXPECT_EQ(boxes_->shown, (std::vector<std::string>{"请输入云备份密码！"}));
    boxes_->shown.clear();
    // A valid number is needed to get past the form's own check and reach the workflow. The send
    // fails there, so no countdown starts, and the button stays enabled for another try.
    f->edtNewMobile->setText(U("13812345678"));
    f->btnGetVCode2->click();
    EXPECT_EQ(boxes_->shown, (std::vector<std::string>{"系统异常！无法发送验证码！"}));
    EXPECT_TRUE(f->btnGetVCode2->isEnabled());
    EXPECT_EQ(f->focusWidget(), f->edtNewMobile);
    boxes_->shown.clear();
    Click(f->lblModiPwd);
    EXPECT_EQ(f->pcgModify->currentWidget(), f->TabChangePwd);
    EXPECT_EQ(TextColour(f->lblModiPwd), FromTColor(22761));
    EXPECT_EQ(f->shpLine->geometry().center().x(), f->lblModiPwd->geometry().center().x());
    f->btnCancel->click();
  }});
  // The result is not ok although settings were saved along the way: the settings pages act while
  // the dialog is open, so a caller must not read a false ok as nothing changed.
  EXPECT_FALSE(forms::ShowValidateCloudDialog(request).ok);
  EXPECT_TRUE(script.Done());
  std::string account, password;
  // Loading succeeds even though the password comes back empty, so a true result does not mean
  // there is a password to use.
  EXPECT_TRUE(LoadRememberedPassword("91X", account, password));
  EXPECT_EQ(password, "");  // the kept (empty) remembered password with the box now ticked
}

}  // namespace
}  // namespace corvell::cloud
