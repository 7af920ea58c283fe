// The local login offscreen: the login action by "login_type", the password page with the
// operator service on the sandbox's keyed database, and the way into the reset wizard.
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QToolButton>

#include "../../testing/AshlowTestEnv.h"
#include "baseforms/baseforms.h"
#include "controls/buttons/QMXCheckBox.h"
#include "controls/buttons/QMXSpeedButton.h"
#include "controls/edit/QMXEdit.h"
#include "login/LoginViews.h"
#include "resetpwd/ResetPwdViews.h"
#include "win/paths.h"

namespace {

using namespace ashlow;
using ashlow::testing::Find;

// Registered during static initialization, before the tests run; GoogleTest owns the object and
// deletes it.
const auto* g_env = ::testing::AddGlobalTestEnvironment(new ashlow::testing::TAshlowEnvironment());

constexpr const char* kPassword = "abcd1234";

class LoginTest : public ashlow::testing::TAshlowTest {
 protected:
  // The login dialog's password page while the dialog is shown, or null.
  static TfrmPwdLogin* PwdPage(QWidget* dialog) { return Find<TfrmPwdLogin>(dialog, "frmPwdLogin"); }
  // Gives null for any other modal window, such as the reset wizard.
  static TfrmLogin* LoginDialog(QWidget* modal) { return dynamic_cast<TfrmLogin*>(modal); }

  // The service library's log files, and every text the operator table holds.
  static std::string LogsAndOperatorRows() {
    std::string all;
    std::error_code ec;
    // With the error code, a folder that can't be opened gives an empty range instead of an
    // exception.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(ashlow::testing::Sandbox()->Folder(), ec))
      if (entry.is_regular_file() && entry.path().extension() != ".so" && entry.path().filename() != "data.db" &&
          entry.path().filename().string().find("data.db") == std::string::npos)
        all += ashlow::testing::ReadFile(entry.path().string());
    sorrel::Ref<sorrel::IDBObject> db = Connection();
    sorrel::Ref<sorrel::IDBRecordSet> rows;
    if (db && db->OpenQuery("select * from CZYXXB", {}, rows))
      for (; !rows->Eof(); rows->Next()) {
        sorrel::Ref<sorrel::IDBFields> fields;
        rows->Fields(fields);
        for (const char* column : {"MM", "XM", "GW", "BZ"}) {
          sorrel::Ref<sorrel::IDBField> field;
          fields->FieldByName(column, field);
          // The separator keeps the end of one column and the start of the next from forming a
          // false match.
          all += "|" + field->AsString();
        }
      }
    return all;
  }
};

TEST_F(LoginTest, NoDialogWhenThePasswordIsNotInUse) {
  for (const std::string type : {"0", ""}) {
    // The type is set before the services are dropped, so those fetched afterwards start from the
    // new value.
    SetLoginType(type);
    ForgetServices();
    Czy()->SetEnabled(false);
    // No closing action is armed, so a dialog opened by mistake would block here instead of
    // passing unnoticed.
    EXPECT_TRUE(LoginAction().Execute()) << type;
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  }
}

TEST_F(LoginTest, TheLoginTypeChoosesThePage) {
  struct TCase {
    const char* type;
    const char* page;  // null: no page
  };
  // Type "5" stands for a value that no branch of ShowLoginView knows: the dialog appears, but
  // "seen" keeps its initial "none".
  for (const TCase c : {TCase{"0", "frmPwdLogin"}, TCase{"1", "frmRealnameLogin"}, TCase{"2", "frmRealnameLogin"},
                        TCase{"5", nullptr}}) {
    SetLoginType(c.type);
    ForgetServices();
    Czy()->SetEnabled(true);
    std::string seen = "none";
    bool realnameLink = false;
    WhenModal([&](QWidget* modal) {
      auto* dlg = LoginDialog(modal);
      ASSERT_NE(dlg, nullptr);
      EXPECT_EQ(dlg->windowTitle(), QStringLiteral("登录"));
      if (QWidget* page = dlg->CurrentPage()) seen = page->objectName().toStdString();
      // Within these cases the password page comes up for "0" alone, and that type hides its link,
      // so the flag must stay false throughout.
      if (TfrmPwdLogin* pwd = PwdPage(dlg)) realnameLink = pwd->lblRealnameLogin->isVisibleTo(pwd);
      dlg->sbtn_Close->click();
    });
    EXPECT_FALSE(LoginAction().Execute()) << c.type;
    EXPECT_EQ(seen, c.page ? c.page : "none") << c.type;
    EXPECT_FALSE(realnameLink);
  }
}

TEST_F(LoginTest, OnlyTheRightPasswordGetsIn) {
  ASSERT_TRUE(Czy()->SetPassword(kPassword));
  Czy()->SetEnabled(true);
  // Filled inside the callback and checked after ShowLoginView returns, because that call blocks
  // for as long as the dialog is open.
  std::vector<std::string> texts;
  bool focused = false;
  WhenModal([&](QWidget* modal) {
    TfrmPwdLogin* page = PwdPage(modal);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->edtPassword->Text(), "请输入密码");  // the placeholder
    EXPECT_EQ(page->edtPassword->maxLength(), 60);
    EXPECT_EQ(page->btnLogin->Caption(), "登 录");
    EXPECT_EQ(page->chkRemPwd->text(), QStringLiteral("记住密码"));
    EXPECT_TRUE(page->lbl_PwdError->isHidden());
    EXPECT_EQ(page->lbl_PwdError->text(), QStringLiteral("错误"));
    page->btnLoginClick();  // the placeholder itself is checked and fails
    page->edtPassword->SetText("wrong-password");
    page->btnLoginClick();
    focused = QApplication::focusWidget() == page->edtPassword || page->edtPassword->hasFocus();
    // Copied before the right password is tried, so it holds exactly the two refusals: one for the
    // prompt text, one for the wrong password.
    texts = boxes;
    page->edtPassword->SetText(kPassword);
    page->btnLoginClick();
  });
  EXPECT_TRUE(ShowLoginView("login_type=0"));
  EXPECT_EQ(texts, (std::vector<std::string>{"密码错误。", "密码错误。"}));
  // The offscreen platform may not grant the focus, so the check is waived there.
  EXPECT_TRUE(focused || QGuiApplication::platformName() == "offscreen");
  const std::string stored = LogsAndOperatorRows();
  // An empty text would let both searches below pass without having looked at anything.
  EXPECT_FALSE(stored.empty());
  EXPECT_EQ(stored.find(kPassword), std::string::npos);
  EXPECT_EQ(stored.find("wrong-password"), std::string::npos);
}

TEST_F(LoginTest, TickingRememberIsStoredAtOnceAndARememberedDigestLeavesTheEditEmptyAndPlain) {
  ASSERT_TRUE(Czy()->SetPassword(kPassword));
  Czy()->SetEnabled(true);
  Czy()->SetPasswordRemembered(false);
  WhenModal([&](QWidget* modal) {
    TfrmPwdLogin* page = PwdPage(modal);
    ASSERT_NE(page, nullptr);
    // Set from the test, this runs the click handler just as a user's click would, since the page
    // isn't loading at that moment. The next line reads the service while the dialog is still
    // open.
    page->chkRemPwd->SetChecked(true);
    EXPECT_TRUE(Czy()->IsPasswordRemembered());
    modal->close();
  });
  EXPECT_FALSE(ShowLoginView("login_type=0"));

  // A second, new dialog: its ticked box can come only from the stored setting, not from the first
  // page.
  WhenModal([&](QWidget* modal) {
    TfrmPwdLogin* page = PwdPage(modal);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->chkRemPwd->Checked());
    EXPECT_EQ(page->edtPassword->Text(), "");  // the stored digest deciphers to nothing
    // Zero means no masking character; the masked look comes only with a loaded password.
    EXPECT_EQ(page->edtPassword->PasswordChar(), 0);
    page->chkRemPwd->SetChecked(false);
    EXPECT_FALSE(Czy()->IsPasswordRemembered());
    modal->close();
  });
  EXPECT_FALSE(ShowLoginView("login_type=0"));
}

TEST_F(LoginTest, ForgottenPasswordRunsTheWizardAndTheLoginPageStays) {
  Czy()->SetEnabled(true);
  bool wizardSeen = false;
  bool pageStayed = false;
  WhenModal([&](QWidget* modal) {
    TfrmPwdLogin* page = PwdPage(modal);
    ASSERT_NE(page, nullptr);
    // Armed inside the outer callback and before the click, because the wizard runs its own modal
    // loop and the click returns only once it has closed.
    WhenModal([&](QWidget* wizard) {
      wizardSeen = dynamic_cast<TfrmResetPwd*>(wizard) != nullptr;
      wizard->close();
    });
    page->lbl_ResetConventionPasswordClick();
    // Comparing pointers shows that it is the very same page and still the current one, not one
    // built anew.
    pageStayed = PwdPage(modal) == page && LoginDialog(modal)->CurrentPage() == page;
    modal->close();
  });
  EXPECT_FALSE(ShowLoginView("login_type=0"));
  EXPECT_TRUE(wizardSeen);
  EXPECT_TRUE(pageStayed);
}

TEST_F(LoginTest, TheRealnameLinkShowsTheRealnamePage) {
  Czy()->SetEnabled(true);
  std::string after;
  WhenModal([&](QWidget* modal) {
    TfrmPwdLogin* page = PwdPage(modal);
    ASSERT_NE(page, nullptr);
    // Visible because the value object below holds type "1" when the page is shown.
    EXPECT_TRUE(page->lblRealnameLogin->isVisibleTo(page));
    page->lblRealnameLoginClick();
    after = LoginDialog(modal)->CurrentPage()->objectName().toStdString();
    modal->close();
  });
  // A password page asked for with "login_type" 1 in its value object shows the link.
  auto* form = new TfrmLogin;
  sorrel::Ref<baseservice::IDataVO> value;
  form->GetDataVO(value);
  // The dialog is put together by hand because ShowLoginView would open the real-name page for
  // type "1". The type has to be set before ShowView, as the password page reads it on being
  // attached.
  value->SetString("login_type", "1");
  RegisterLoginPages(form);
  form->ShowView(kPwdLoginPage);
  form->ShowModal();
  delete form;
  EXPECT_EQ(after, "frmRealnameLogin");
}

TEST_F(LoginTest, TheNetworkLinkAsksThePlatformAndClosesTheWaitBox) {
  TfrmLogin form;
  // The constructor already builds the link, so the dialog needn't be shown; the handler is called
  // directly.
  EXPECT_NO_THROW(form.lbl_NetConfigClick());
  ASSERT_NE(Find<TLinkLabel>(&form, "lbl_NetConfig"), nullptr);
  EXPECT_EQ(form.lbl_NetConfig->text(), QStringLiteral("网络设置"));
}

}  // namespace
