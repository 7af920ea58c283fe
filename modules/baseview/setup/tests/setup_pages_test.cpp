// The settings pages offscreen against the services on the test database and the
// authority peer: the pages embedded in a host window, the login password's store, the
// company fields and their refresh, the declaration password's change.
#include <QApplication>
#include <QLabel>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include "../../testing/PeerTestEnv.h"
#include "common/CompanyRules.h"
#include "controls/buttons/QMXCheckBox.h"
#include "controls/edit/QMXEdit.h"
#include "setup/SetupPages.h"

namespace {

using namespace ashlow;
using ashlow::testing::Peer;
using ashlow::testing::QueryAnswer;
using ashlow::testing::Unit;
using sim::authority::TAuthorityPeer;

// The initializer runs before main, so the environment is registered by the time the tests start.
// googletest owns the object from then on and deletes it itself.
const auto* g_env = ::testing::AddGlobalTestEnvironment(new ashlow::testing::TPeerEnvironment());

// Each test gets its own visible host window of 700 by 500, because the pages are handed a native
// window handle and have to find the widget behind it.
class SetupPagesTest : public ashlow::testing::TPeerTest {
 protected:
  void SetUp() override {
    TPeerTest::SetUp();
    host_ = new QWidget;
    host_->resize(700, 500);
    host_->show();
  }
  // The host goes first, so a page still embedded in it is destroyed while the services and the
  // peer are in place. A test that deleted the host itself leaves null here, which delete accepts.
  void TearDown() override {
    delete host_;
    TPeerTest::TearDown();
  }
  // Replaces the current company by sending the entity through JSON into the shared info object.
  // Nothing is written to the company table; AddCompany does that.
  static void MakeCurrent(const baseservice::TKjywrEntity& e) {
    sorrel::Ref<baseservice::IKjywrInfo> info;
    baseservice::GetKjywrInfo(info);
    info->LoadFromJson(EntityToJson(e));
  }
  // The texts all differ, so a value shown in the wrong edit is noticed. D1 and 91N1 are also the
  // keys used in the peer's answer below.
  static baseservice::TKjywrEntity Company(int sfssgs = 1) {
    baseservice::TKjywrEntity e;
    e.DJXH = "D1";
    e.KJYWRBM = "91N1";
    e.KJYWRMC = "深圳一厂";
    e.ZGSWJGMC = "税务局";
    e.ZGSWSKFJMC = "一所";
    e.CWFZR = "财";
    e.FRDB = "法";
    e.HYMC = "制造";
    e.DJZCLXMC = "有限";
    e.LXDZ = "深圳";
    e.YZBM = "518000";
    e.LXDH = "0755";
    e.DZXX = "a@b.c";
    e.SFSSGS = sfssgs;
    return e;
  }
  static void Type(dunmere::TQMXEdit* edit, const std::string& text) { edit->SetText(text); }
  win::HWND Host() const { return win::HandleOf(host_); }
  QWidget* host_ = nullptr;
};

// Covers a page's life: it takes the host's size, follows a resize, is not made for a dead handle
// and is forgotten when the host dies.
TEST_F(SetupPagesTest, PagesFillTheirParentAndAreForgottenWithIt) {
  ShowCompSetup(0x4321, Host());
  EXPECT_EQ(baseservice::GetModuleAppHandle(), 0x4321u);
  TfrmCompSetup* page = CompSetupPage();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->parentWidget(), host_);
  EXPECT_FALSE(page->isWindow());
  EXPECT_TRUE(page->isVisible());
  EXPECT_EQ(page->geometry(), QRect(0, 0, 700, 500));
  host_->resize(800, 600);
  // Waiting events are run before the comparison, so the page has had its chance to follow the
  // host.
  QCoreApplication::processEvents();
  EXPECT_EQ(page->geometry(), QRect(0, 0, 800, 600));

  auto* gone = new QWidget;
  // The handle is read while the widget lives and used after its deletion, so it no longer names a
  // widget. Both calls must then leave no page behind.
  const win::HWND dead = win::HandleOf(gone);
  delete gone;
  ShowLoginPwdSetup(0x4321, dead);
  ShowSBPwdSetup(0x4321, dead);
  EXPECT_EQ(LoginPwdSetupPage(), nullptr);
  EXPECT_EQ(SBPwdSetupPage(), nullptr);

  // Qt deletes a child with its parent, so the page dies here and the accessor has to return null
  // instead of the old address. Clearing host_ keeps TearDown from deleting it twice.
  delete host_;
  host_ = nullptr;
  EXPECT_EQ(CompSetupPage(), nullptr);
}

TEST_F(SetupPagesTest, LoginPasswordChecksAndStores) {
  struct TCase {
    const char* name;
    bool ticked;
    const char* password;
    const char* repetition;
    bool readOnly;
    const char* shown;
    bool stored;
  };
  // "rule" is long enough but has letters only, and "differ" passes the rule and fails on the last
  // character. "trimmed" has blanks around the first entry only, yet it matches the repetition and
  // is stored without them.
  const TCase cases[] = {
      {"empty", true, "", "", false, "请输入密码。", false},
      {"rule", true, "abcdefgh", "abcdefgh", false, "密码8-20位，由字母、数字和符号中的至少两种组成。", false},
      {"differ", true, "abcd1234", "abcd1235", false, "您两次输入的密码不一致，请重新输入。", false},
      {"trimmed", true, " abcd1234 ", "abcd1234", false, "保存成功", true},
      {"off", false, "", "", false, "保存成功", true},
      {"read-only", true, "abcd1234", "abcd1234", true, "保存失败", false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Every round starts from a known password and the opposite flag, so the click below really
    // changes something. These writes must come before the triggers, which would abort them.
    ASSERT_TRUE(Czy()->SetPassword("zz998877"));
    Czy()->SetEnabled(!c.ticked);
    sorrel::Ref<sorrel::IDBObject> db = Connection();
    ASSERT_TRUE(db);
    // The triggers abort each insert and update on CZYXXB, so the save fails in the database
    // itself while reading still works.
    if (c.readOnly) {
      ASSERT_TRUE(db->ExecSQL("CREATE TRIGGER ro_u BEFORE UPDATE ON CZYXXB BEGIN SELECT RAISE(ABORT, 'ro'); END", {}));
      ASSERT_TRUE(db->ExecSQL("CREATE TRIGGER ro_i BEFORE INSERT ON CZYXXB BEGIN SELECT RAISE(ABORT, 'ro'); END", {}));
    }
    ShowLoginPwdSetup(0, Host());
    TfrmLoginPwdSetup* page = LoginPwdSetupPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->chkEnablePwd->Checked(), !c.ticked);
    EXPECT_EQ(page->edtPassword->Text(), "");
    EXPECT_EQ(page->edtPassword->isEnabled(), !c.ticked);
    // The click toggles the box from the stored flag to the wanted one, and both edits must follow
    // at once, before anything is saved.
    QTest::mouseClick(page->chkEnablePwd, Qt::LeftButton, {}, QPoint(6, page->chkEnablePwd->height() / 2));
    EXPECT_EQ(page->chkEnablePwd->Checked(), c.ticked);
    EXPECT_EQ(page->edtPassword->isEnabled(), c.ticked);
    EXPECT_EQ(page->edtRePassword->isEnabled(), c.ticked);
    Type(page->edtPassword, c.password);
    Type(page->edtRePassword, c.repetition);
    boxes.clear();
    page->btnSave->click();
    // Comparing the whole list also catches a second box, not just a wrong text.
    EXPECT_EQ(boxes, std::vector<std::string>{c.shown});
    // The database is shared by all tests of the program, so triggers left behind would break
    // later writes.
    if (c.readOnly) {
      ASSERT_TRUE(db->ExecSQL("DROP TRIGGER ro_u", {}));
      ASSERT_TRUE(db->ExecSQL("DROP TRIGGER ro_i", {}));
    }
    // With the services forgotten, the checks below read what reached the database and not what
    // the objects used by the page remember.
    ForgetServices();
    if (c.stored) {
      EXPECT_EQ(Czy()->IsEnabled(), c.ticked);
      if (c.ticked) EXPECT_TRUE(Czy()->CheckPassword("abcd1234"));
      // Switching the password off must also make the old one useless.
      if (!c.ticked) EXPECT_FALSE(Czy()->CheckPassword("zz998877"));
    } else {
      // A refused save leaves both halves as they were: the flag is still the opposite one and the
      // old password still fits.
      EXPECT_EQ(Czy()->IsEnabled(), !c.ticked);
      EXPECT_TRUE(Czy()->CheckPassword("zz998877"));
    }
    delete page;
  }
}

TEST_F(SetupPagesTest, CompanyFieldsAndTheirRefresh) {
  // Only 1 is shown as 是; 2 and 0 both give 否.
  for (const int flag : {1, 2, 0}) {
    MakeCurrent(Company(flag));
    ShowCompSetup(0, Host());
    TfrmCompSetup* page = CompSetupPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->windowTitle(), QStringLiteral("企业信息设置"));
    EXPECT_EQ(page->pgcMain->tabText(0), QStringLiteral("基本信息"));
    EXPECT_EQ(page->Edit("edtKJYWRBM")->Text(), "91N1");
    EXPECT_EQ(page->Edit("edtKJYWRMC")->Text(), "深圳一厂");
    EXPECT_EQ(page->Edit("edtFDDBR")->Text(), "法");
    EXPECT_EQ(page->Edit("edtEmail")->Text(), "a@b.c");
    EXPECT_TRUE(page->Edit("edtAddr")->ReadOnly());
    EXPECT_EQ(page->Edit("edtSFSSGS")->Text(), flag == 1 ? "是" : "否");
    delete page;
  }

  AddCompany("D1", "91N1", "深圳一厂");
  MakeCurrent(Company());
  ShowCompSetup(0, Host());
  TfrmCompSetup* page = CompSetupPage();
  ASSERT_NE(page, nullptr);
  // The answer keeps D1 and 91N1 and changes the name only, from 深圳一厂 to 深圳二厂, so the edit shows
  // whether the refresh arrived without reopening the page.
  Peer()->SetAnswer(ashlow::testing::kQuery, QueryAnswer({Unit("D1", "91N1", "深圳二厂")}));
  boxes.clear();
  page->btnUpdate->click();
  EXPECT_EQ(boxes, std::vector<std::string>{"更新成功。"});
  EXPECT_EQ(page->Edit("edtKJYWRMC")->Text(), "深圳二厂");
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);  // the wait box is closed

  // The peer sends "x" as its text, but the box shows the wording that kPeerMessages holds for
  // E001, with the code in front.
  Peer()->SetAnswer(ashlow::testing::kQuery, TAuthorityPeer::ErrorAnswer("ERROR", "E001", "x"));
  boxes.clear();
  page->btnUpdate->click();
  EXPECT_EQ(boxes, std::vector<std::string>{"更新失败，失败原因：[E001]申报密码不正确"});

  // A task that succeeds with an empty list still counts as a failed update, with a reason of its
  // own.
  Peer()->SetAnswer(ashlow::testing::kQuery, QueryAnswer({}));
  boxes.clear();
  page->btnUpdate->click();
  EXPECT_EQ(boxes, std::vector<std::string>{"更新失败，失败原因：未获取到企业信息。"});
}

TEST_F(SetupPagesTest, DeclarationPasswordHintAndChange) {
  const std::string one =
      "该密码每次登录、切换单位及缴款的时候都要使用，请牢记并保管好该密码，如忘记密码请去税务部门办税大厅重置密码。";
  MakeCurrent(Company());
  ShowSBPwdSetup(0, Host());
  TfrmSBPwdSetup* page = SBPwdSetupPage();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->lblHint->text().toStdString(), one);  // "sbmmcsh" missing
  EXPECT_EQ(page->edtPassword->maxLength(), 20);
  EXPECT_EQ(page->edtOldPassword->PasswordChar(), u'l');

  struct TCase {
    const char* password;
    const char* repetition;
    std::string answer;  // "" sends nothing
    const char* shown;
  };
  // The first three rows fail the page's own checks, so nothing is sent; " " counts as empty. The
  // last two reach the peer, one refused and one accepted.
  const TCase cases[] = {
      {" ", "", "", "请输入新申报密码。"},
      {"abcdefgh", "abcdefgh", "", "密码8-20位，由字母、数字和符号中的至少两种组成。"},
      {"abcd1234", "abcd4321", "", "您两次输入的申报密码不一致，请重新输入。"},
      {"abcd1234", "abcd1234", TAuthorityPeer::ErrorAnswer("ERROR", "E001", "x"), "[E001]申报密码不正确"},
      {" abcd1234 ", "abcd1234", TAuthorityPeer::ReadyAnswer(), "修改成功"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.shown);
    // Requests counts what has arrived since this call, so without it earlier rounds would be
    // included.
    Peer()->ClearReceived();
    if (!c.answer.empty()) Peer()->SetPolledTask("/dkdj/rw/0025", "/dkdj/rw/0025/jg", 0, c.answer);
    Type(page->edtOldPassword, " old12345 ");
    Type(page->edtPassword, c.password);
    Type(page->edtRePassword, c.repetition);
    bool disabledInside = false;
    // The hook runs while the box is open, which is the only moment to see that the save button is
    // disabled. It holds references to this round's locals and is therefore removed right after
    // the click.
    onBox = [&](const std::string&) { disabledInside = !page->btnSave->isEnabled(); };
    boxes.clear();
    page->btnSave->click();
    onBox = {};
    EXPECT_EQ(boxes, std::vector<std::string>{c.shown});
    EXPECT_TRUE(disabledInside);
    EXPECT_TRUE(page->btnSave->isEnabled());
    // A sending round makes exactly one request, the others none.
    EXPECT_EQ(Requests("/dkdj/rw/0025"), c.answer.empty() ? 0u : 1u);
  }
}

}  // namespace
