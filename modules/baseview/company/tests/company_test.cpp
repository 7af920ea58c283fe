// The company login, the company manager and the start-up sequence offscreen against the
// authority peer: which company is logged in, the manager's modes, search, remark, delete
// and its message to the portal; the exact registration number; the caller's text of the
// start-up export.
#include <QApplication>
#include <QTableWidget>
#include <QTest>

#include "../../testing/PeerTestEnv.h"
#include "baseservice/asynccalls.h"
#include "bootstrap/Bootstrap.h"
#include "brantle/moduleabi.h"
#include "company/CompanyViews.h"
#include "controls/buttons/QMXSpeedButton.h"
#include "controls/edit/QMXEdit.h"
#include "register/PortalCompanyUtil.h"
#include "register/RegisterViews.h"

namespace {

namespace fs = std::filesystem;
using namespace ashlow;
using ashlow::testing::Peer;

const auto* g_env = ::testing::AddGlobalTestEnvironment(new ashlow::testing::TPeerEnvironment());

class CompanyTest : public ashlow::testing::TPeerTest {
 protected:
  void TearDown() override {
    if (mainFrame) win::DestroyWindow(mainFrame);
    // The start-up's background notice refresh ends before the services go.
    baseservice::FreeAsyncCallsHelper();
    TPeerTest::TearDown();
  }
  static std::string CurrentDjxh() {
    sorrel::Ref<baseservice::IKjywrInfo> info;
    baseservice::GetKjywrInfo(info);
    return info->GetDJXH();
  }
  static void MakeCurrentEmpty() {
    sorrel::Ref<baseservice::IKjywrInfo> info;
    baseservice::GetKjywrInfo(info);
    info->LoadFromJson("{}");
  }
  // What the next modal dialog is: its object name, and for a wizard its value object's
  // text; the wizard ends with OK when `ok`, else it is closed.
  struct TSeen {
    std::string form, flow, djxh, source, mode;
    bool deleteShown = false;
  };
  void WhenWizard(TSeen& seen, bool ok, std::function<void()> meanwhile = {}) {
    WhenModal([&seen, ok, meanwhile](QWidget* modal) {
      seen.form = modal->objectName().toStdString();
      if (auto* wizard = dynamic_cast<TfrmRegister*>(modal)) {
        sorrel::Ref<baseservice::IDataVO> value;
        wizard->GetDataVO(value);
        seen.flow = value->GetString("flow_type", "");
        seen.djxh = value->GetString("djxh", "");
        seen.source = value->GetString("source", "");
        if (meanwhile) meanwhile();
        if (ok) value->SetString("ModalResult", "1");
        wizard->CloseContainer();
      } else if (auto* manager = dynamic_cast<TfrmCompMgr*>(modal)) {
        seen.mode = manager->Mode();
        seen.deleteShown = !manager->btnDelete->isHidden();
        manager->done(corvell::mrCancel);
      } else {
        modal->close();
      }
    });
  }
  win::HWND mainFrame = 0;
};

TEST_F(CompanyTest, WhichCompanyIsLoggedIn) {
  TCompanyLoginAction& action = TCompanyLoginAction::Instance();
  // None: the start-up sequence's company step registers one, or fails when cancelled.
  EXPECT_EQ(action.HasCompanies(), 0);
  TSeen seen;
  WhenWizard(seen, false);
  EXPECT_FALSE(TBootstrapAction::Instance().CompanyStep());
  EXPECT_EQ(seen.flow, "register");
  WhenWizard(seen, true, [] { AddCompany("D5", "91N5", "五厂"); });
  EXPECT_TRUE(TBootstrapAction::Instance().CompanyStep());
  EXPECT_EQ(CurrentDjxh(), "D5");

  // One: its "login" wizard.
  MakeCurrentEmpty();
  seen = {};
  WhenWizard(seen, true);
  EXPECT_TRUE(action.LoginDefault());
  EXPECT_EQ(seen.flow, "login");
  EXPECT_EQ(seen.djxh, "D5");
  EXPECT_EQ(CurrentDjxh(), "D5");

  // Two, the start-up number in lower case: that company's wizard.
  AddCompany("D6", "91X", "六厂");
  SetStartupArgsSource([] { return std::vector<std::string>{"p", "a", "b", "01234567890nsrsbh=91x123456789"}; });
  seen = {};
  WhenWizard(seen, false);
  EXPECT_FALSE(action.LoginDefault());
  EXPECT_EQ(seen.djxh, "D6");
  EXPECT_EQ(CurrentDjxh(), "D5");  // not OK: nothing changes

  // Two, no start-up number: the manager in mode "0" without "删除".
  SetStartupArgsSource([] { return std::vector<std::string>{"p"}; });
  seen = {};
  WhenWizard(seen, false);
  EXPECT_FALSE(action.LoginDefault());
  EXPECT_EQ(seen.form, "frmCompMgr");
  EXPECT_EQ(seen.mode, "0");
  EXPECT_FALSE(seen.deleteShown);
}

TEST_F(CompanyTest, SelectCompanyTakesTheExactRegistrationNumber) {
  AddCompany("X1234", "91A", "甲");
  AddCompany("1234", "91B", "乙");
  EXPECT_TRUE(SelectCompany("1234"));
  EXPECT_EQ(CurrentDjxh(), "1234");
  EXPECT_FALSE(SelectCompany("123"));
  EXPECT_EQ(CurrentDjxh(), "1234");
  // The portal's current company follows the taxpayer number.
  ASSERT_TRUE(RegisterPortalCompany("91A", "甲"));
  EXPECT_TRUE(SelectCompany("X1234"));
  EXPECT_EQ(portal->accounts.CurrentCompany(), "1");
}

TEST_F(CompanyTest, ManagerListsSearchesAnnotatesAndDeletes) {
  AddCompany("D1", "91A", "甲厂");
  AddCompany("D2", "91B", "乙厂");
  ASSERT_TRUE(RegisterPortalCompany("91B", "乙厂"));
  ASSERT_TRUE(SelectCompany("D1"));
  TfrmCompMgr manager;
  manager.SetParams("compmgr_mode=1");
  manager.Search();
  QTableWidget* grid = manager.grdCompany;
  ASSERT_EQ(grid->rowCount(), 2);
  EXPECT_EQ(grid->item(0, 0)->text().toStdString(), "1");
  EXPECT_EQ(grid->item(0, 4)->text().toStdString(), "");  // the current company in mode "1"
  EXPECT_EQ(grid->item(1, 4)->text().toStdString(), "进入");
  EXPECT_EQ(grid->item(1, 2)->toolTip().toStdString(), "乙厂");
  EXPECT_FALSE(manager.btnDelete->isHidden());
  // Inert: no wizard opens (one would block here).
  manager.CellClick(0, 4);

  // Search by name.
  manager.edtNSRMC->SetText(" 乙 ");
  manager.Search();
  ASSERT_EQ(grid->rowCount(), 1);
  EXPECT_EQ(manager.Companies()[0].DJXH, "D2");
  manager.edtNSRMC->SetText("");
  manager.Search();

  // A remark is stored.
  grid->item(1, 3)->setText(QStringLiteral("备注一"));
  baseservice::TKjywrList list;
  std::string error;
  sorrel::Ref<baseservice::IKjywrService> service;
  baseservice::GetKjywrService(service);
  ASSERT_TRUE(service->getData(list, error, "D2", "", ""));
  EXPECT_EQ(list.at(0).BZ, "备注一");

  // Delete: no row, the current company, a failing delete, then the delete.
  grid->setCurrentCell(-1, -1);
  boxes.clear();
  manager.DeleteClick();
  EXPECT_EQ(boxes, std::vector<std::string>{"请选择需要删除的企业。"});
  grid->setCurrentCell(0, 1);
  boxes.clear();
  manager.DeleteClick();
  EXPECT_EQ(boxes, std::vector<std::string>{"不能删除当前企业。"});
  sorrel::Ref<sorrel::IDBObject> db = Connection();
  ASSERT_TRUE(db->ExecSQL("create trigger refuse before delete on KJYWRXXB begin select raise(abort, 'no'); end", {}))
      << db->LastError();
  grid->setCurrentCell(1, 1);
  boxes.clear();
  manager.DeleteClick();
  ASSERT_TRUE(db->ExecSQL("drop trigger refuse", {}));
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0], "确定删除？");
  EXPECT_EQ(portal->accounts.CompanyId("91B"), 1);  // the portal keeps the company of a unit that stays
  EXPECT_EQ(grid->rowCount(), 2);
  grid->setCurrentCell(1, 1);
  boxes.clear();
  manager.DeleteClick();
  EXPECT_EQ(boxes, std::vector<std::string>{"确定删除？"});
  EXPECT_EQ(grid->rowCount(), 1);
  EXPECT_EQ(portal->accounts.CompanyId("91B"), -1);
}

TEST_F(CompanyTest, ModeZeroHidesDeleteAndEnterEndsWithOk) {
  AddCompany("D1", "91A", "甲厂");
  ASSERT_TRUE(SelectCompany("D1"));
  TfrmCompMgr manager;
  manager.SetParams("compmgr_mode=0");
  manager.Search();
  EXPECT_TRUE(manager.btnDelete->isHidden());
  EXPECT_EQ(manager.grdCompany->item(0, 4)->text().toStdString(), "进入");
  TSeen seen;
  WhenWizard(seen, true);
  manager.CellClick(0, 4);
  EXPECT_EQ(seen.source, "compMgr");
  EXPECT_EQ(manager.result(), corvell::mrOk);
}

TEST_F(CompanyTest, TheManagersMessageReachesTheMainWindow) {
  std::vector<std::pair<std::uintptr_t, std::string>> received;
  mainFrame = win::CreateWindowHandle("Tfrm_MainFrame", "门户",
                                      [&received](win::HWND, win::UINT msg, win::WPARAM, win::LPARAM lp) -> win::LRESULT {
                                        if (msg == win::WM_COPYDATA && lp) {
                                          auto* data = reinterpret_cast<const win::COPYDATASTRUCT*>(lp);
                                          received.emplace_back(data->dwData,
                                                                std::string(static_cast<const char*>(data->lpData), data->cbData));
                                        }
                                        return 1;
                                      });
  TfrmCompMgr manager;
  win::SendMessage(manager.Handle(), WM_COMPMGR_NOTIFY_FORMS, 0, 0);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].first, 3330u);
  EXPECT_EQ(received[0].second.substr(0, received[0].second.find('\0')), "MsgId=1334;NoNeedFilter=1");
}

// ---- The start-up export ----
std::string RunWithText(const std::string& text, std::size_t size = brantle::kModuleTextBufferSize) {
  char* buffer = VuskGetMem(size);
  std::memcpy(buffer, text.data(), text.size());
  ashlow::RunBootstrap(&buffer);
  std::string result(buffer);
  VuskFreeMem(buffer);
  return result;
}

TEST_F(CompanyTest, TheCallersTextAfterTheStartUp) {
  AddCompany("D1", "91A", "甲厂");
  TSeen seen;
  WhenWizard(seen, true);
  EXPECT_EQ(RunWithText("a=1;ExecuteRet=x;b=2"), "a=1;ExecuteRet=True;b=2");
  EXPECT_EQ(seen.flow, "login");
  EXPECT_FALSE(Peer()->Bodies("/dkdj/rw/0002").empty());  // the initialisation data were asked for
  WhenWizard(seen, true);
  EXPECT_EQ(RunWithText("returncode=7"), "returncode=7;ExecuteRet=True");
  // A company step that is cancelled.
  WhenWizard(seen, false);
  EXPECT_EQ(RunWithText(""), "ExecuteRet=False;returncode=1");
  // A result that does not fit leaves the buffer as it was.
  const std::string big = std::string(5098, 'x') + "=1";
  WhenWizard(seen, false);
  EXPECT_EQ(RunWithText(big, 5120), big);
}

TEST_F(CompanyTest, ALoginThatIsCancelledStopsBeforeTheCompanyStep) {
  ASSERT_TRUE(Czy()->SetPassword("Abc12345"));
  Czy()->SetEnabled(true);
  AddCompany("D1", "91A", "甲厂");
  Peer()->ClearReceived();
  TSeen seen;
  WhenModal([&seen](QWidget* modal) {
    seen.form = modal->objectName().toStdString();
    modal->close();
  });
  EXPECT_EQ(RunWithText("k=v"), "k=v;ExecuteRet=False;returncode=1");
  EXPECT_EQ(seen.form, "frmLogin");
  EXPECT_FALSE(Peer()->Bodies("/dkdj/rw/0002").empty());
  Czy()->SetEnabled(false);
}

TEST_F(CompanyTest, AThrowingRunGivesAFailedRun) {
  // Without the notice service the sequence throws at its first step.
  baseservice::UnregisterServiceClass(baseservice::ITzggService::IID);
  factory->RegisterSingleton(baseservice::ITzggService::IID, nullptr);
  baseservice::ResetServiceGetters();
  EXPECT_EQ(RunWithText("a=1"), "a=1;ExecuteRet=False;returncode=1");
  baseservice::RegisterServiceClass(baseservice::ITzggService::IID, &baseservice::TzggServiceServiceClass);
}

}  // namespace
