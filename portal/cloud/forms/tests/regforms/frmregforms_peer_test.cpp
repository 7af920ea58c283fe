// The password dialog as the workflow's form against the simulated cloud with the built cloud
// library, in a private installation (sub-system "M7" with its keyed database): the password
// loop reopening the real form in its wrong-password mode, the recovery page with the peer's
// code, and the settings pages changing password and mobile on the peer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "access/clouddataaccess.h"
#include "access/clouddialogs.h"
#include "access/cloudsettings.h"
#include "brantle/dbconnection.h"
#include "brantle/frame.h"
#include "brantle/msgbox.h"
#include "brantle/paramstr.h"
#include "brantle/records.h"
#include "brantle/wendlow.h"
#include "client/cloudbackup.h"
#include "cloud/peer.h"
#include "data/cloudlog.h"
#include "forms/clouddialogforms.h"
#include "forms/frmvalidatecloud.h"
#include "inf/cloudinf.h"
#include "testing/cloudtestbed.h"
#include "win/paths.h"

namespace corvell::cloud {
namespace {

namespace fs = std::filesystem;
using testbed::ReadAll;
using testbed::TBoxRecorder;

// Limits both waits of the script: for the next dialog to show, and for the last one to close.
constexpr int kWaitMs = 60000;
const std::string kPassword = "Pw-Forms-6620";
const std::string kWrong = "Wrong-Pw-3391";
const std::string kMobile = "13800000000";
// The parts after the first repeat 440300, 91X and 1001 from SetTestCompany and the account 001
// from Login, so they have to change together. The peer's codes are looked up by this id.
const std::string kUserId = "znbf2$440300$001$91X$1001";

QString U(const std::string& text) { return QString::fromStdString(text); }
std::string S(const QString& text) { return text.toStdString(); }

// Runs each step on the password dialog that is the active modal widget (a new showing of
// the dialog counts as the next one); a dialog left open after the last step is closed.
class TPasswordFormScript {
 public:
  using TStep = std::function<void(TfrmValidateCloud*)>;
  // Polling starts at once, so the script must be built before the call that opens the dialog.
  // That call blocks in the dialog's own event loop, and the timer runs the steps from inside it.
  explicit TPasswordFormScript(std::vector<TStep> steps) : steps_(std::move(steps)) { Later(); }
  bool Done() const { return next_ >= steps_.size(); }

 private:
  // Each shot is single and is armed again only after a step has returned, so steps never overlap.
  void Later() {
    QTimer::singleShot(10, &context_, [this] { Poll(); });
  }
  void Poll() {
    if (Done()) return;
    auto* form = dynamic_cast<TfrmValidateCloud*>(QApplication::activeModalWidget());
    // The form that has had its step is skipped while it stays open. last_ turns null when that
    // form is destroyed, so a new form counts as new even at the same address.
    if (!form || !form->isVisible() || form == last_) {
      // 60000 / 10 allows 6000 polls for each showing. After that, whatever modal widget is active
      // gets closed so that the blocked call can return, and polling stops.
      if (++polls_ > kWaitMs / 10) {
        ADD_FAILURE() << "password dialog " << next_ << " did not show";
        if (QWidget* w = QApplication::activeModalWidget()) w->close();
        return;
      }
      Later();
      return;
    }
    polls_ = 0;
    last_ = form;
    // The step may close and destroy the form, so afterwards it is reached only through this
    // guard.
    QPointer<TfrmValidateCloud> guard(form);
    // next_ goes up before the step runs, so Done() is already true during the last step.
    steps_[next_++](form);
    if (guard && guard->isVisible() && Done()) {
      // This timer is not tied to context_ and can fire after the script is gone, so it captures
      // only the guard.
      QTimer::singleShot(kWaitMs, [guard] {
        if (guard && guard->isVisible()) {
          ADD_FAILURE() << "password dialog left open";
          guard->close();
        }
      });
    }
    Later();
  }
  std::vector<TStep> steps_;
  std::size_t next_ = 0;
  int polls_ = 0;
  QObject context_;  // the pending polls end with the script
  QPointer<TfrmValidateCloud> last_;
};

// Works on widgets that have no click() of their own. sendEvent delivers directly, so the handlers
// have run when this returns.
void Click(QWidget* w) {
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), w->mapToGlobal(QPointF(2, 2)), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), w->mapToGlobal(QPointF(2, 2)), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(w, &press);
  QApplication::sendEvent(w, &release);
}

class RegFormsPeer : public ::testing::Test {
 protected:
  void SetUp() override {
    top_ = testbed::MakeTempFolder("regformspeer");
    ASSERT_FALSE(top_.empty());
    install_ = top_ + "/inst/";
    testbed::MakeInstallFolders(install_, {"M7"});
    // The stream is a temporary, so the file is written and closed at the end of this statement,
    // before the installation folder is put to use. ConnectName matches the connection that gets
    // the company table below.
    std::ofstream(install_ + "M7/CloudConfig.xml")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CloudConfig ExportPath=\"CloudExport\\\" "
           "ConnectName=\"DunlinMainCon\">\n  <ExportConfig PackFileName=\"TVData\">\n"
           "    <Table TableName=\"KJYWRXXB\"><DataExpRule><Rule PackName=\"tvdata\" Filter=\"kjywrbm = "
           "'@nsrsbh'\" RestoreFilter=\"kjywrbm = '@nsrsbh'\"/></DataExpRule></Table>\n  </ExportConfig>\n"
           "</CloudConfig>\n";
    win::SetInstallDir(install_);
    win::SetCommonRoot(top_ + "/common/");
    testbed::SetFrameSubSystems({"M7"});
    testbed::SetTestCompany("91X", "1001", "甲公司", "440300");
    ResetCloudInfForTests();
    InstallHooks();
    PubDataStore().ResetForTests();
    ResetCloudLogForTests();
    // The workflow asks through the real forms.
    SetCloudDialogs(forms::MakeCloudDialogForms());
    // Message texts are collected in boxes_->shown, where the tests compare them in order. The
    // previous presenter is kept for TearDown.
    boxes_ = std::make_shared<TBoxRecorder>();
    oldBoxes_ = brantle::SetMsgBoxPresenter(boxes_);
    CloudDataAccess().ResetForTests();
    testbed::CreateCompanyTable("DunlinMainCon");
    // A fatal failure inside a helper leaves only that helper, so it has to be checked here before
    // going on.
    if (HasFatalFailure()) return;

    peer_ = testbed::StartCloudPeer(top_ + "/peer");
    testbed::UseCloudPeer(install_, *peer_);
    RegisterAccount();
  }

  // Takes the process-wide dialogs and presenter back out, then ends the peer before deleting
  // top_, the folder that holds the peer's data.
  void TearDown() override {
    CloudDataAccess().ResetForTests();
    SetCloudDialogs(nullptr);
    brantle::SetMsgBoxPresenter(oldBoxes_);
    testbed::ResetCloudWorld();
    peer_.reset();
    testbed::RemoveFolder(top_);
  }

  // Goes with each ResetCloudInfForTests: SetUp, RegisterAccount and FreshRegistry all install the
  // hooks again after it. The enable check accepts whatever it is asked about, and the preparer
  // answers false.
  static void InstallHooks() {
    SetCloudEnableCheck([](const std::string&) { return true; });
    SetSubAppPreparer([](const std::string&) { return false; });
    InstallRememberedAccountProvider();
  }
  // Company 91X's enabled cloud account with kPassword and kMobile, then a fresh registry.
  void RegisterAccount() {
    testbed::TTestAccount account;
    account.password = kPassword;
    account.mobile = kMobile;
    testbed::RegisterCloudAccount(account);
    if (HasFatalFailure()) return;
    ResetCloudInfForTests();
    PubDataStore().ResetForTests();
    InstallHooks();
  }
  // Counts as a login only if CloudIsActive succeeds and also leaves notRegistered false.
  bool Login(const std::string& password) {
    CloudDataAccess().SetAccount("001", password);
    bool notRegistered = false;
    std::string msg;
    return CloudDataAccess().CloudIsActive(notRegistered, msg, false, 0) && !notRegistered;
  }
  // Resets the state held in this process while the peer keeps running with what it has stored, so
  // that a following login starts anew against it.
  void FreshRegistry() {
    ResetCloudInfForTests();
    PubDataStore().ResetForTests();
    InstallHooks();
  }

  std::string top_, install_;
  std::unique_ptr<sim::cloud::TCloudPeer> peer_;
  std::shared_ptr<TBoxRecorder> boxes_;
  std::shared_ptr<brantle::IMsgBoxPresenter> oldBoxes_;
};

TEST_F(RegFormsPeer, PasswordLoopReopensTheFormUntilTheCloudAcceptsAndRemembersOnlyThen) {
  ASSERT_TRUE(Login(kPassword));
  // Saving an empty password with false leaves nothing remembered, which the first showing below
  // relies on.
  ASSERT_TRUE(SaveRememberedPassword("91X", "001", "", false));
  std::vector<std::string> remembered;
  // Notes what is stored at the moment a dialog shows. The second entry is the telling one: the
  // wrong password was entered with the box ticked and still must not have been saved.
  const auto rememberedNow = [&] {
    std::string a, p;
    remembered.push_back(LoadRememberedPassword("91X", a, p) ? p : "(none)");
  };
  TPasswordFormScript script({
      [&](TfrmValidateCloud* f) {
        EXPECT_EQ(f->Mode(), kPasswordModeRestore);
        EXPECT_FALSE(f->lblImportantTip->isHidden());
        rememberedNow();
        f->edtPassword->setText(U(kWrong));
        f->chkRemember->setChecked(true);
        f->btnEnter->click();
      },
      [&](TfrmValidateCloud* f) {
        // Asked again in the wrong-password mode, red hint and error picture.
        EXPECT_EQ(f->Mode(), kPasswordModeWrongPassword);
        EXPECT_FALSE(f->ImgError->isHidden());
        EXPECT_EQ(S(f->lblHint->text()), "您的云备份密码错误，请重新输入！");
        EXPECT_EQ(f->lblHint->palette().color(QPalette::WindowText), QColor(Qt::red));
        rememberedNow();
        f->edtPassword->setText(U(kPassword));
        f->chkRemember->setChecked(true);
        f->btnEnter->click();
      },
  });
  std::string msg;
  // Blocks until the loop ends; the two steps above answer its two showings from the script's
  // timer.
  EXPECT_TRUE(CloudDataAccess().ValidatePassword(msg, true, true, true)) << msg;
  EXPECT_TRUE(script.Done());
  EXPECT_EQ(remembered, (std::vector<std::string>{"(none)", "(none)"}));
  std::string account, password;
  EXPECT_TRUE(LoadRememberedPassword("91X", account, password));
  EXPECT_EQ(password, kPassword);

  // Now remembered: the mode-0 form confirms itself when shown, and the cloud accepts it.
  FreshRegistry();
  // The script has finished and polls no more, so nothing would answer this dialog if it waited
  // for input.
  EXPECT_TRUE(CloudDataAccess().ValidatePassword(msg, true, false, true)) << msg;
  EXPECT_EQ(CloudDataAccess().Password(), kPassword);
  const std::string log = ReadAll(CloudLogFileName());
  // Both passwords have been used by now, so either would be found here if it were logged in plain
  // text.
  EXPECT_EQ(log.find(kPassword), std::string::npos);
  EXPECT_EQ(log.find(kWrong), std::string::npos);
}

TEST_F(RegFormsPeer, RecoveryPageResetsThePasswordWithThePeersCode) {
  ASSERT_TRUE(Login(kPassword));
  const std::string newPassword = "New-Pw-7115";
  TPasswordFormScript script({[&](TfrmValidateCloud* f) {
    EXPECT_EQ(f->pgcInputType->currentWidget(), f->tabFindPwd);
    // The mask keeps the first three and the last five digits and puts four stars for the three
    // between, so 11 digits show as 12 characters. The full number is kept in a property of the
    // label.
    EXPECT_EQ(S(f->lblTelphone->text()), "138****00000");
    EXPECT_EQ(S(f->lblTelphone->property(kHiddenValueProperty).toString()), kMobile);
    f->btnGetVCode->click();
    EXPECT_EQ(S(f->btnGetVCode->text()), "30秒");
    // The code is taken straight from the peer, so it can be read only after the button has asked
    // for one.
    const std::string code = peer_->LastValidCode(kUserId);
    // A failed ASSERT leaves only this step. The dialog would then stay open until the script
    // closes it after kWaitMs.
    ASSERT_EQ(code.size(), 6u);
    // A wrong code: the peer's text, the dialog stays on the code.
    f->edtTheVCode->setText(U(code == "000000" ? "111111" : "000000"));
    f->edtPassword3->setText(U(newPassword));
    f->edtPassword33->setText(U(newPassword));
    f->btnEnter->click();
    EXPECT_TRUE(f->isVisible());
    EXPECT_EQ(f->focusWidget(), f->edtTheVCode);
    // Only the code is typed again; the refused attempt must have left both password fields
    // filled.
    f->edtTheVCode->setText(U(code));
    f->btnEnter->click();
  }});
  std::string msg;
  EXPECT_TRUE(CloudDataAccess().FindPassword(nullptr, "001", msg)) << msg;
  EXPECT_TRUE(script.Done());
  EXPECT_EQ(boxes_->shown,
            (std::vector<std::string>{"验证码错误，请重新输入!", "您已经成功重置密码，您可以使用新密码登录了！"}));
  FreshRegistry();
  EXPECT_TRUE(Login(newPassword));
}

TEST_F(RegFormsPeer, SettingsPagesChangePasswordAndMobileOnThePeer) {
  ASSERT_TRUE(Login(kPassword));
  const std::string newPassword = "New-Pw-5521";
  const std::string newMobile = "13912345678";
  TPasswordFormScript script({[&](TfrmValidateCloud* f) {
    // The password: a wrong old one keeps the edits with the old one focused; the right one
    // clears them.
    f->edtOldPwd->setText(U(kWrong));
    f->edtPwd1->setText(U(newPassword));
    f->edtPwd2->setText(U(newPassword));
    f->btnEnter->click();
    EXPECT_EQ(f->focusWidget(), f->edtOldPwd);
    // Only the old password is replaced: the two new ones must have survived the refused attempt
    // for this click to succeed.
    f->edtOldPwd->setText(U(kPassword));
    f->btnEnter->click();
    // The joined text is empty only if all three fields are.
    EXPECT_EQ(S(f->edtOldPwd->text() + f->edtPwd1->text() + f->edtPwd2->text()), "");
    EXPECT_EQ(boxes_->shown, (std::vector<std::string>{"您输入的旧密码错误！", "密码修改成功！"}));
    // Emptied so that the next comparison sees only the mobile page's message.
    boxes_->shown.clear();

    // The mobile page shows the registered mobile; the code goes to the new number.
    Click(f->LblModiMobile);
    EXPECT_EQ(S(f->lblOldMobile->text()), "138****00000");
    // The password was changed a moment ago on the other page, so the new one is now the one to
    // confirm with.
    f->edtOldPwd2->setText(U(newPassword));
    f->edtNewMobile->setText(U(newMobile));
    f->btnGetVCode2->click();
    EXPECT_EQ(S(f->btnGetVCode2->text()), "30秒");
    EXPECT_FALSE(f->btnGetVCode2->isEnabled());
    f->edtNewPhoneVCode->setText(U(peer_->LastValidCode(kUserId)));
    f->btnEnter->click();
    EXPECT_EQ(boxes_->shown, (std::vector<std::string>{"手机号码修改成功！"}));
    EXPECT_EQ(S(f->lblOldMobile->text()), "139****45678");
    EXPECT_EQ(S(f->lblOldMobile->property(kHiddenValueProperty).toString()), newMobile);
    EXPECT_EQ(S(f->edtOldPwd2->text() + f->edtNewMobile->text() + f->edtNewPhoneVCode->text()), "");
    // Both changes are already on the peer; cancelling only closes the dialog, which is why the
    // request below returns ok as false.
    f->btnCancel->click();
  }});
  TPasswordDialogRequest request;
  request.mode = kPasswordModeSettings;
  request.company = {"91X", "甲公司", "440300"};
  EXPECT_FALSE(CloudDialogs().ShowPasswordDialog(request).ok);
  EXPECT_TRUE(script.Done());
  std::string mobile;
  // Asks for the registered number again after the dialog has closed, so the check does not rest
  // on the form's labels.
  CloudDataAccess().ReadRegisteredMobile("001", mobile);
  EXPECT_EQ(mobile, newMobile);
  FreshRegistry();
  EXPECT_TRUE(Login(newPassword));
}

}  // namespace
}  // namespace corvell::cloud
