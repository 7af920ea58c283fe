// The registration wizard offscreen against the authority peer: the taxpayer number
// checks, the unit query's outcomes, the methods offered, the placeholder rule, the
// relation check, the road after the check, the register and login flows with the
// portal's list, the declaration-password change and the relation page.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QScrollArea>
#include <QTableWidget>
#include <QTest>

#include "../../testing/PeerTestEnv.h"
#include "common/PwdUtil.h"
#include "controls/buttons/QMXSpeedButton.h"
#include "controls/combo/QMXComboBox.h"
#include "controls/edit/QMXEdit.h"
#include "pwdpages/PwdPages.h"
#include "register/PortalCompanyUtil.h"
#include "register/RegisterViews.h"
#include "win/library.h"

namespace {

namespace fs = std::filesystem;
using namespace ashlow;
using sim::authority::TAuthorityPeer;
using ashlow::testing::Find;
using ashlow::testing::Peer;
using ashlow::testing::QueryAnswer;
using ashlow::testing::RelationAnswer;
using ashlow::testing::Unit;
using ashlow::testing::kQuery;

// The global environment is registered while statics are initialised, so gtest sets it up before
// the first test runs. gtest owns the object, and nothing here may delete it.
const auto* g_env = ::testing::AddGlobalTestEnvironment(new ashlow::testing::TPeerEnvironment());

// Gives each test a fresh wizard whose pages are registered but not yet open. A test fills the
// shared value object, opens a page by its name and drives it with Next(), then looks at the
// messages, the peer's requests, the stored settings and the wizard's result.
class RegisterTest : public ashlow::testing::TPeerTest {
 protected:
  // The base is set up before the wizard is built and torn down after the wizard is deleted, so
  // the wizard lives wholly inside the base's lifetime. Keep this order when adding members.
  void SetUp() override {
    TPeerTest::SetUp();
    wizard = new TfrmRegister;
    RegisterRegisterPages(wizard);
  }
  void TearDown() override {
    delete wizard;
    TPeerTest::TearDown();
  }
  // The value object is the state the pages share. Tests write into it what an earlier page would
  // have left and read back what a page stored.
  sorrel::Ref<baseservice::IDataVO> Value() {
    sorrel::Ref<baseservice::IDataVO> value;
    wizard->GetDataVO(value);
    return value;
  }
  // Null when the current page is of another type or there is none, so asserting on the result
  // also proves which page is open.
  template <class T>
  T* Page() {
    return dynamic_cast<T*>(wizard->CurrentPage());
  }
  // Clears the collected messages first, so a check after Next() sees only those of this step. No
  // event loop runs between the steps, so pending deferred deletes are delivered by hand. A page
  // pointer taken earlier may therefore be dead once the step has left that page.
  void Next() {
    boxes.clear();
    wizard->btn_NextClick();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  static void Type(dunmere::TQMXEdit* edit, const std::string& text) { edit->SetText(text); }
  // The check page for a unit, as the add page leaves the value object.
  TfrmCheckPwd* OpenCheck(const std::string& flow, const std::string& djxh = "D1", const std::string& nsrsbh = "91N1") {
    baseservice::TKjywrEntity e;
    e.DJXH = djxh;
    e.KJYWRBM = nsrsbh;
    e.KJYWRMC = "深圳一厂";
    Value()->SetString("flow_type", flow);
    Value()->SetString("djxh", djxh);
    Value()->SetString("nsrsbh", nsrsbh);
    Value()->SetString("nsrmc", "深圳一厂");
    // "item" carries the whole unit as Base64 over its JSON, the form QueryOutcomes decodes again.
    // All values are set before ShowView so that the page finds them when it opens.
    Value()->SetString("item", baseservice::EncodeBase64Text(e.ToJson()));
    wizard->ShowView(kCheckPwdPage);
    return Page<TfrmCheckPwd>();
  }

  TfrmRegister* wizard = nullptr;
};

// ---- The add page ----
TEST_F(RegisterTest, TaxpayerNumberChecksComeFirst) {
  wizard->ShowView(kAddCompanyPage);
  auto* page = Page<TfrmAddCompany>();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(wizard->lbl_title->text().toStdString(), "添加单位");
  struct {
    std::string first, second, message;
  } cases[] = {
      {"", "", "请输入纳税人识别号。"},
      {"9144 0300", "9144 0300", kIllegalNsrsbhText},
      {"91440300MA5ABCDEF012 ", "91440300MA5ABCDEF012", "您输入的纳税人识别号长度不能大于20位，请检查有无空格。"},
      {"91A", "91B", "您两次输入的纳税人识别号不一致，请重新输入。"},
  };
  // Each case expects exactly one message, so the checks stop at the first that fails. In the
  // third case the number has 20 characters and the trailing space makes 21: the length is
  // reported, not the space as an illegal character and not the difference between the two edits.
  for (const auto& c : cases) {
    Type(page->edtNsrsbh, c.first);
    Type(page->edtReNsrsbh, c.second);
    Next();
    EXPECT_EQ(boxes, std::vector<std::string>{c.message}) << c.first;
  }
  // None of the refused inputs got as far as a query.
  EXPECT_EQ(Requests(kQuery), 0u);
  // An untouched edit shows its placeholder: it counts as empty.
  page->edtNsrsbh->SetText("请输入纳税人识别号");
  // The second edit still holds "91B" from the last case, yet the message is the one for an empty
  // number: emptiness is checked before the comparison.
  Next();
  EXPECT_EQ(boxes, std::vector<std::string>{"请输入纳税人识别号。"});
}

TEST_F(RegisterTest, QueryOutcomes) {
  wizard->ShowView(kAddCompanyPage);
  auto* page = Page<TfrmAddCompany>();
  ASSERT_NE(page, nullptr);
  // Lower case passes and goes out trimmed, as typed.
  Type(page->edtNsrsbh, " 91a-x ");
  // Only the first edit has outer spaces, so passing here shows that the two numbers are compared
  // without them.
  Type(page->edtReNsrsbh, "91a-x");
  // The box shows a text belonging to the code E002; the "x" of the answer does not appear in it.
  Peer()->SetAnswer(kQuery, TAuthorityPeer::ErrorAnswer("ERROR", "E002", "x"));
  Next();
  EXPECT_EQ(boxes, std::vector<std::string>{"[E002]单位不存在"});
  const nlohmann::json sent = nlohmann::json::parse(Peer()->Bodies(kQuery).at(0));
  EXPECT_EQ(sent["nsrsbh"], "91a-x");
  // An empty list is a successful query without a unit. It has its own message, and the page stays
  // open.
  Peer()->SetAnswer(kQuery, QueryAnswer({}));
  Next();
  EXPECT_EQ(boxes, std::vector<std::string>{"没有该企业的信息"});
  ASSERT_EQ(Page<TfrmAddCompany>(), page);

  // Two units: the choice dialog; Cancel stays on the page.
  Peer()->SetAnswer(kQuery, QueryAnswer({Unit("D1", "91A", "甲"), Unit("D2", "91A", "乙")}));
  // These start values differ from the expected 2 and 0, so the checks after Next() fail if the
  // dialog never opened.
  int rows = 0, checked = -1;
  // The handler has to be in place before Next(), because the dialog is modal and Next() does not
  // return until it is closed. A failed ASSERT inside leaves only the handler, not the test.
  WhenModal([&](QWidget* modal) {
    auto* dlg = dynamic_cast<TfrmSelectCompany*>(modal);
    ASSERT_NE(dlg, nullptr);
    rows = dlg->grdCompany->rowCount();
    checked = dlg->CheckedRow();
    EXPECT_EQ(dlg->width(), 924);
    EXPECT_EQ(dlg->grdCompany->columnCount(), 9);
    // Rows are numbered from 1 for the user, so row index 1 shows "2".
    EXPECT_EQ(dlg->grdCompany->item(1, 1)->text().toStdString(), "2");
    dlg->btnCancel->Click();
  });
  Next();
  EXPECT_EQ(rows, 2);
  EXPECT_EQ(checked, 0);
  EXPECT_EQ(Page<TfrmAddCompany>(), page);

  // A stored unit is refused; one whose number only contains it is not.
  AddCompany("D2", "91A", "乙");
  AddCompany("X1234Y", "91Z", "丙");
  WhenModal([](QWidget* modal) {
    auto* dlg = dynamic_cast<TfrmSelectCompany*>(modal);
    ASSERT_NE(dlg, nullptr);
    // Emitting the table's own signal stands for a mouse click on the second row. The check moves
    // from row 0 to row 1, so OK answers D2, which is already stored.
    dlg->grdCompany->cellClicked(1, 3);
    EXPECT_EQ(dlg->CheckedRow(), 1);
    dlg->btnOK->Click();
  });
  Next();
  EXPECT_EQ(boxes, std::vector<std::string>{"纳税人已经存在。"});

  // "1234" is part of the stored "X1234Y", and the number 91A is already stored under D2. Neither
  // stops this unit, so only an equal DJXH counts as existing. With a single unit there is no
  // choice dialog, so no modal handler is set.
  Peer()->SetAnswer(kQuery, QueryAnswer({Unit("1234", "91A", "丁", "1")}));
  Next();
  EXPECT_TRUE(boxes.empty()) << boxes.front();
  auto* check = Page<TfrmCheckPwd>();
  ASSERT_NE(check, nullptr);
  EXPECT_EQ(Value()->GetString("djxh", ""), "1234");
  EXPECT_EQ(Value()->GetString("nsrmc", ""), "丁");
  baseservice::TKjywrEntity item;
  ASSERT_TRUE(EntityFromJson(baseservice::DecodeBase64Text(Value()->GetString("item", "")), item));
  EXPECT_EQ(item.DJXH, "1234");
  EXPECT_EQ(item.KJYWRBM, "91A");
  // Compares the text and not just the fields, so a change in field order or formatting would fail
  // here too.
  EXPECT_EQ(baseservice::DecodeBase64Text(Value()->GetString("item", "")), item.ToJson());  // the service's own form
  // The last field of the queried unit is kept under its djxh, where the check page can find it
  // without asking again.
  EXPECT_EQ(Config("glqr", "1234"), "1");
  EXPECT_EQ(check->lblNsrsbh->text().toStdString(), "91A");
}

TEST_F(RegisterTest, TheStartPageAndTheStartupNumber) {
  // The edit is expected to show only "91START": the eleven characters before "nsrsbh=" and the
  // nine digits after the number are dropped.
  const std::string arg = "01234567890nsrsbh=91START123456789";
  // Captures the argument by value, so the source stays usable if it is called after this test's
  // locals are gone.
  SetStartupArgsSource([arg] { return std::vector<std::string>{"prog", "a", "b", arg}; });
  // Without a flow type the wizard starts at the add page. "LOGIN" in capitals still leads to the
  // security check, so case does not matter.
  for (const auto& [params, page] : {std::pair<const char*, const char*>{"flow_type=register", "frmAddCompany"},
                                     {"", "frmAddCompany"},
                                     {"flow_type=LOGIN;djxh=D1", "frmCheckPwd"}}) {
    std::string seen, edit;
    // ShowRegisterWizard builds its own wizard, separate from the fixture's, and blocks until it
    // ends. The handler therefore notes what it sees and closes the dialog, which makes the call
    // return false.
    WhenModal([&](QWidget* modal) {
      auto* dlg = dynamic_cast<TfrmRegister*>(modal);
      ASSERT_NE(dlg, nullptr);
      seen = dlg->CurrentPage()->objectName().toStdString();
      if (auto* add = dynamic_cast<TfrmAddCompany*>(dlg->CurrentPage())) edit = add->edtReNsrsbh->Text();
      EXPECT_EQ(dlg->windowTitle().toStdString(), "注册");
      dlg->close();
    });
    EXPECT_FALSE(ShowRegisterWizard(params));
    EXPECT_EQ(seen, page) << params;
    if (seen == "frmAddCompany") EXPECT_EQ(edit, "91START") << params;
  }
}

// ---- The security check ----
TEST_F(RegisterTest, OfferedMethods) {
  struct {
    std::string mask, remembered;
    std::vector<std::string> items;
    std::string selected;
    bool panel;
  } cases[] = {
      {"1", "", {"申报密码"}, "申报密码", false},
      {"15", "", {"CA", "IA", "申报密码", "网厅密码"}, "CA", true},
      {"15", "4", {"CA", "IA", "申报密码", "网厅密码"}, "网厅密码", true},
      {"3", "4", {"CA", "申报密码"}, "CA", true},
      {"x", "", {"申报密码"}, "申报密码", false},
  };
  // The mask adds up the methods: 1 is 申报密码 and 2 is CA, so 3 offers both. A remembered method is
  // selected only if it is offered: "4" picks 网厅密码 under mask 15 but falls back to the first
  // entry, CA, under mask 3. An unreadable mask such as "x" leaves 申报密码 alone, and with a single
  // method the choice panel is hidden.
  for (const auto& c : cases) {
    // The switches and the remembered method are set before the page is opened, since the page's
    // list and selection are checked right after opening.
    SetSwitches(c.mask, "");
    TConfigUtil::Set("yzfs", "D1", c.remembered);
    auto* page = OpenCheck("login");
    ASSERT_NE(page, nullptr);
    std::vector<std::string> items;
    for (const std::string& item : page->cbbYzfs->Items()) items.push_back(item);
    EXPECT_EQ(items, c.items) << c.mask;
    EXPECT_EQ(page->cbbYzfs->currentText().toStdString(), c.selected) << c.mask;
    // The wizard is never shown in this test, so isVisible() would be false for every child.
    // isHidden() and isVisibleTo() still tell what the code hid on purpose.
    EXPECT_EQ(!page->pnlYzfs->isHidden(), c.panel) << c.mask;
    EXPECT_FALSE(wizard->btn_Prev->isVisibleTo(wizard)) << "login flow";
    // Closes the page and delivers its deferred delete, so that nothing of it is left when the
    // next round sets other switches.
    page->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  auto* page = OpenCheck("register");
  EXPECT_TRUE(wizard->btn_Prev->isEnabled());
  EXPECT_EQ(wizard->btn_Next->Caption(), "确定");
  EXPECT_EQ(page->lblHint->x(), 50);
  EXPECT_EQ(page->lblHint->width(), 468);
}

TEST_F(RegisterTest, PlaceholderAndTheHiddenCaEdit) {
  // An untouched visible edit: nothing is posted.
  SetSwitches("1", "");
  // With the relation cached as "1" no query is due for it, so an empty request list below is down
  // to the password check alone.
  TConfigUtil::Set("glqr", "D1", "1");
  auto* page = OpenCheck("login");
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->edtPassword->Text(), "请输入密码验证身份");
  Next();
  EXPECT_EQ(boxes, std::vector<std::string>{"请输入申报密码。"});
  EXPECT_TRUE(Peer()->Received().empty());
  page->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

  // CA without a password: the controls are hidden and the area's library gets "".
  const fs::path fixture = subApp / "AppComs/Difference/4403/sbCA_4403.so";
  // Puts the test library at the path where the one for area 4403 is looked up.
  fs::create_directories(fixture.parent_path());
  fs::copy_file(SBCA_FIXTURE, fixture, fs::copy_options::overwrite_existing);
  // The test holds its own reference, so the library stays loaded when the page lets go of it and
  // the recorded call can still be read. After the FreeLibrary below, lastCall must not be used.
  win::HMODULE held = win::LoadLibrary(fixture.string());
  ASSERT_NE(held, nullptr);
  auto lastCall = reinterpret_cast<const char* (*)()>(win::GetProcAddress(held, "sbCALastCall"));
  SetSwitches("2", "N");
  page = OpenCheck("login", "D1", "91N1");
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(page->edtPassword->isHidden());
  EXPECT_TRUE(page->lblHint->isHidden());
  Next();
  EXPECT_EQ(boxes, std::vector<std::string>{"密码错误"});
  // The third field, the password, is empty: the placeholder in the hidden edit must not reach the
  // library as if it had been typed.
  EXPECT_STREQ(lastCall(), "91N1|D1||zeroed");
  EXPECT_EQ(Config("yzfs", "D1"), "2");  // stored also after a failed check
  win::FreeLibrary(held);
}

TEST_F(RegisterTest, TheRelationCheck) {
  ScriptLogin("1");
  // Not cached: the authority is asked; an empty answer stops.
  Peer()->SetAnswer(kQuery, QueryAnswer({}));
  auto* page = OpenCheck("login");
  Type(page->edtPassword, "pw123456");
  Next();
  EXPECT_EQ(boxes, std::vector<std::string>{"获取关联关系失败"});
  // The relation is settled before the password is sent, so a failure there leaves no login
  // request behind.
  EXPECT_EQ(Requests("/dkdj/rw/0024"), 0u);
  // A scripted failure shows its text.
  Peer()->SetAnswer(kQuery, TAuthorityPeer::ErrorAnswer("ERROR", "E002", "x"));
  // The page stayed open with the password still in its edit, so the step can be repeated without
  // typing again.
  Next();
  EXPECT_EQ(boxes, std::vector<std::string>{"[E002]单位不存在"});
  // A cached "1" asks nothing.
  Peer()->ClearReceived();
  TConfigUtil::Set("glqr", "D1", "1");
  Peer()->SetAnswer(kQuery, QueryAnswer({Unit("D1", "91N1", "深圳一厂")}));
  Next();
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(Requests("/dkdj/rw/0024"), 1u);
  EXPECT_EQ(Requests(kQuery), 1u);  // the login flow's one refresh of the unit
  EXPECT_EQ(wizard->result(), corvell::mrOk);
  // The checked password stays in the value object as "sbmm", the key under which ModifyPassword
  // supplies the old password.
  EXPECT_EQ(Value()->GetString("sbmm", ""), "pw123456");
}

TEST_F(RegisterTest, TheRoadAfterTheCheck) {
  struct {
    const char* sflsmm;  // "0": an initial password
    const char* glqr;
    const char* page;    // "" when the wizard ended
  } cases[] = {
      {"0", "1", "frmModifyPwd"},
      {"0", "0", "frmModifyPwd"},
      {"1", "1", ""},
      {"1", "0", "frmGlgxqr"},
  };
  // An initial password leads to the change page whatever the relation says. Only otherwise does
  // "glqr" decide: "0" opens the relation page and "1" ends the wizard with OK.
  for (const auto& c : cases) {
    ScriptLogin(c.sflsmm);
    // Empties the cached relation so that each round has to take it from the scripted answer,
    // which is checked below.
    TConfigUtil::Set("glqr", "D1", "");
    Peer()->SetAnswer(kQuery, QueryAnswer({Unit("D1", "91N1", "深圳一厂", c.glqr)}));
    // The rounds share one wizard. Without this reset, an OK left by an earlier round could make a
    // later one pass.
    wizard->setResult(0);
    Value()->SetString("ModalResult", "");
    auto* page = OpenCheck("login");
    Type(page->edtPassword, "pw123456");
    Next();
    EXPECT_TRUE(boxes.empty()) << c.sflsmm << c.glqr;
    EXPECT_EQ(Config("glqr", "D1"), c.glqr);
    // The two flags run in opposite directions: "sflsmm" "0" in the answer becomes "lsmm" "1" in
    // the value object.
    EXPECT_EQ(Value()->GetString("lsmm", ""), std::string(c.sflsmm) == "0" ? "1" : "0");
    EXPECT_EQ(Value()->GetString("glqr", ""), c.glqr);
    // The first character of "" is the terminating zero, so this is false for the case where the
    // wizard ended.
    if (*c.page) {
      ASSERT_NE(wizard->CurrentPage(), nullptr);
      EXPECT_EQ(wizard->CurrentPage()->objectName().toStdString(), c.page) << c.sflsmm << c.glqr;
      wizard->CurrentPage()->close();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    } else {
      EXPECT_EQ(wizard->result(), corvell::mrOk);
    }
  }
}

TEST_F(RegisterTest, RegisterFlowStoresTheUnitWithThePortalAndLoginRefreshesOnce) {
  ScriptLogin("1");
  // A cached relation lets the register flow run without a scripted query.
  TConfigUtil::Set("glqr", "D7", "1");
  auto* page = OpenCheck("register", "D7", "91N7");
  Type(page->edtPassword, "pw123456");
  Next();
  EXPECT_TRUE(boxes.empty()) << boxes.front();
  EXPECT_EQ(wizard->result(), corvell::mrOk);
  sorrel::Ref<baseservice::IKjywrService> service;
  baseservice::GetKjywrService(service);
  baseservice::TKjywrList list;
  std::string error;
  ASSERT_TRUE(service->getData(list, error, "D7", "", ""));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].KJYWRBM, "91N7");
  EXPECT_EQ(portal->accounts.CompanyId("91N7"), 1);
  EXPECT_EQ(portal->accounts.Users().at(0).account, "admin");
  // A second unit: the administrator is not created again.
  page = OpenCheck("register", "D8", "91N8");
  // Set after the page is opened and still in time, because the relation is looked up only when
  // Next runs.
  TConfigUtil::Set("glqr", "D8", "1");
  Type(page->edtPassword, "pw123456");
  Next();
  // The count stays at 1 from the first unit, while the second company gets the next id, 2.
  EXPECT_EQ(portal->userAdds, 1);
  EXPECT_EQ(portal->accounts.CompanyId("91N8"), 2);

  // A failing local store: "添加企业失败" and the page stays.
  sorrel::Ref<sorrel::IDBObject> db = Connection();
  // The trigger makes inserts into this table fail while reads still work, so the flow gets as far
  // as storing the unit. It is dropped again before the login runs below.
  ASSERT_TRUE(db->ExecSQL("create trigger refuse before insert on KJYWRXXB begin select raise(abort, 'no'); end", {}))
      << db->LastError();
  page = OpenCheck("register", "D9", "91N9");
  TConfigUtil::Set("glqr", "D9", "1");
  Type(page->edtPassword, "pw123456");
  Next();
  ASSERT_TRUE(db->ExecSQL("drop trigger refuse", {}));
  EXPECT_EQ(boxes, std::vector<std::string>{"添加企业失败"});
  EXPECT_EQ(wizard->CurrentPage(), page);
  page->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

  // Login twice in one run: the unit is refreshed ("0023") only the first time.
  Peer()->ClearReceived();
  // D7 still has its relation cached as "1", so the relation check asks nothing and the one query
  // counted below is the refresh. The login itself is posted in both runs.
  Peer()->SetAnswer(kQuery, QueryAnswer({Unit("D7", "91N7", "深圳七厂", "1")}));
  for (int run = 0; run < 2; ++run) {
    page = OpenCheck("login", "D7", "91N7");
    Type(page->edtPassword, "pw123456");
    Next();
    EXPECT_TRUE(boxes.empty());
  }
  EXPECT_EQ(Requests(kQuery), 1u);
  EXPECT_EQ(Requests("/dkdj/rw/0024"), 2u);
  // The password the user typed is in no log.
  EXPECT_EQ(ashlow::testing::ReadFile(win::InstallDir() + "/Log/Sorrel_" +
                                      win::FormatDateTime("yyyymmdd", win::Now()) + ".log")
                .find("pw123456"),
            std::string::npos);
}

// ---- The password change ----
TEST_F(RegisterTest, ModifyPassword) {
  // Opens the change page directly, with the value object filled as the security check would leave
  // it; "sbmm" is the old password.
  Value()->SetString("djxh", "D1");
  Value()->SetString("nsrsbh", "91N1");
  Value()->SetString("sbmm", "old12345");
  Value()->SetString("glqr", "1");
  wizard->ShowView(kModifyPwdPage);
  auto* page = Page<TfrmModifyPwd>();
  ASSERT_NE(page, nullptr);
  Next();
  EXPECT_EQ(boxes, std::vector<std::string>{"请输入新申报密码。"});
  Type(page->edtNewPassword, "abc");
  Next();
  EXPECT_EQ(boxes, std::vector<std::string>{kPasswordRuleText});
  // This password satisfies the rule, so the step gets as far as the comparison, where the last
  // digit differs.
  Type(page->edtNewPassword, "abc12345");
  Type(page->edtConfirmPassword, "abc12346");
  Next();
  EXPECT_EQ(boxes, std::vector<std::string>{"您两次输入的申报密码不一致，请重新输入。"});
  Type(page->edtConfirmPassword, "abc12345");
  // The change is a polled task: one path takes the request and the "/jg" path gives the result.
  // After the failure the page and both edits stay as they are, so the next attempt differs only
  // in the scripted answer.
  Peer()->SetPolledTask("/dkdj/rw/0025", "/dkdj/rw/0025/jg", 0, TAuthorityPeer::ErrorAnswer("ERROR", "E001", "x"));
  Next();
  EXPECT_EQ(boxes, std::vector<std::string>{"[E001]申报密码不正确"});
  EXPECT_EQ(Page<TfrmModifyPwd>(), page);
  Peer()->SetPolledTask("/dkdj/rw/0025", "/dkdj/rw/0025/jg", 0, TAuthorityPeer::ReadyAnswer());
  Next();
  EXPECT_EQ(boxes, std::vector<std::string>{"修改成功"});
  EXPECT_EQ(wizard->result(), corvell::mrOk);
  // "glqr" "0": the relation page follows.
  Value()->SetString("glqr", "0");
  wizard->ShowView(kModifyPwdPage);
  page = Page<TfrmModifyPwd>();
  // The page was opened anew, so both edits have to be filled again; the successful answer
  // scripted above still applies.
  Type(page->edtNewPassword, "abc12345");
  Type(page->edtConfirmPassword, "abc12345");
  Next();
  ASSERT_NE(Page<TfrmGlgxqr>(), nullptr);
}

// ---- The relation page ----
TEST_F(RegisterTest, RelationPage) {
  Value()->SetString("djxh", "D1");
  Value()->SetString("nsrsbh", "91N1");
  const std::string path = "/dkdj/rw/0001", poll = "/dkdj/rw/0001/jg";
  Peer()->SetPolledTask(path, poll, 0, TAuthorityPeer::ErrorAnswer("ERROR", "E002", "x"));
  wizard->ShowView(kGlqrPage);
  auto* page = Page<TfrmGlgxqr>();
  ASSERT_NE(page, nullptr);
  // The relation page sets the size of the wizard around it, already before the wizard is shown.
  EXPECT_EQ(wizard->width(), 820);
  EXPECT_EQ(wizard->height(), 650);
  // The first load starts once the page is shown.
  wizard->show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Requests(path) == 1; }, 30000));
  // The wait ends when the request has arrived, which can be before the page has dealt with the
  // answer. This lets it finish before its state is checked.
  QCoreApplication::processEvents();
  EXPECT_FALSE(page->Loaded());
  EXPECT_FALSE(page->pnlRetry->isHidden());
  EXPECT_EQ(page->lblError->text().toStdString(), "[E002]单位不存在");
  EXPECT_FALSE(page->chkConfirm->isEnabled());
  EXPECT_FALSE(wizard->btn_Next->isEnabled());

  // "刷新" then succeeds: frames in array order, values wrapped.
  const std::string agency30 = "社会保险经办机构社会保险经办机";  // 30 bytes
  // The agency name has fifteen Chinese characters: 30 bytes at two bytes each, not the 45 of
  // UTF-8. Exactly 30 stay on one line, and one more letter goes to a second. The unit number
  // breaks after 15, so its 16 digits become 15 and 1.
  Peer()->SetPolledTask(path, poll, 0,
                        RelationAnswer({{agency30, "1234567890123456", "甲"}, {agency30 + "a", "B2", "乙"}}));
  // The click loads within the call, so the result can be checked without waiting.
  page->btnRefresh->Click();
  ASSERT_TRUE(page->Loaded());
  EXPECT_TRUE(page->pnlRetry->isHidden());
  EXPECT_TRUE(page->chkConfirm->isEnabled());
  // A successful load only unlocks the tick box; Next waits for the tick.
  EXPECT_FALSE(wizard->btn_Next->isEnabled());
  ASSERT_EQ(page->Frames().size(), 2u);
  EXPECT_EQ(page->Frames()[0]->objectName().toStdString(), "Frame_0");
  // The + 1 turns this into "at most", so equal positions pass too.
  EXPECT_LT(page->Frames()[0]->y(), page->Frames()[1]->y() + 1);
  EXPECT_EQ(page->Frames()[0]->lblSbjbjg->text().toStdString(), agency30);
  EXPECT_EQ(page->Frames()[0]->lblDwbh->text().toStdString(), "123456789012345\n6");
  EXPECT_EQ(page->Frames()[1]->lblSbjbjg->text().toStdString(), agency30 + "\na");
  EXPECT_EQ(page->Frames()[1]->lblZgswjg->text().toStdString(), "乙");

  // Next needs the tick; unticking disables it again.
  page->chkConfirm->click();
  EXPECT_TRUE(wizard->btn_Next->isEnabled());
  page->chkConfirm->click();
  EXPECT_FALSE(wizard->btn_Next->isEnabled());
  page->chkConfirm->click();
  Peer()->SetAnswer("/dkdj/rw/0027", TAuthorityPeer::ErrorAnswer("ERROR", "E002", "x"));
  // The failed confirmation leaves the page open and the box ticked, so the next attempt needs no
  // further click.
  Next();
  EXPECT_EQ(boxes, std::vector<std::string>{"[E002]单位不存在"});
  Peer()->SetAnswer("/dkdj/rw/0027", R"({"type":"SUCCESS","data":null,"errorCode":null,"errorMessage":null})");
  Next();
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(wizard->result(), corvell::mrOk);
  wizard->hide();
}

// No relations is a valid answer and not a failure: the page counts as loaded, shows no frames and
// can still be confirmed.
TEST_F(RegisterTest, AnEmptyRelationArray) {
  Peer()->SetPolledTask("/dkdj/rw/0001", "/dkdj/rw/0001/jg", 0, RelationAnswer({}));
  wizard->ShowView(kGlqrPage);
  auto* page = Page<TfrmGlgxqr>();
  // The wizard is not shown here, so the load that starts with showing is called directly.
  page->LoadData();
  EXPECT_TRUE(page->Loaded());
  EXPECT_TRUE(page->Frames().empty());
  EXPECT_TRUE(page->chkConfirm->isEnabled());
}

// ---- The portal helpers ----
TEST_F(RegisterTest, PortalHelpers) {
  ashlow::testing::WriteFile(fs::path(ashlow::testing::Sandbox()->Folder()) / "AppComs/Main/ZevoStatic.cfg",
                             "[PortalAdmin]\nAccount=boss\n");
  sorrel::Ref<sorrel::IPlatformManager> pm = ashlow::testing::Sandbox()->PlatformManager();
  // The file above takes effect only if the platform path is the sandbox folder. Otherwise the
  // account name comes from elsewhere and is not checked.
  const bool ownCfg = pm->GetPlatformPath() == ashlow::testing::Sandbox()->Folder();
  int32_t id = -1;
  // The check creates the administrator when there is none, which is why it succeeds on an empty
  // portal and answers id 1.
  ASSERT_TRUE(TZevoportalReact::CheckBSYExist(id));
  EXPECT_EQ(id, 1);
  if (ownCfg) EXPECT_EQ(portal->accounts.Users().at(0).account, "boss");
  EXPECT_EQ(portal->accounts.Users().at(0).mobile, "00000000000");
  ASSERT_TRUE(RegisterPortalCompany("91A", "甲"));
  SelectPortalCompany("91A");
  // The current company is kept as its portal id in text form, not as the taxpayer number.
  EXPECT_EQ(portal->accounts.CurrentCompany(), "1");
  RemovePortalCompany("91A");
  EXPECT_EQ(portal->accounts.CompanyId("91A"), -1);
  // Registering the company found the administrator from the first call and did not add a second
  // one.
  EXPECT_EQ(portal->userAdds, 1);
  // Without the portal's answers the helpers answer false.
  host->SetPlatformHost(nullptr);
  EXPECT_FALSE(RegisterPortalCompany("91B", "乙"));
}

}  // namespace
