// The cloud settings page in the portal's main window over the staged installation: message
// 2323 to the main window answers the page the workflow made (owned by the main form, its
// picture buttons from the staged Images/Cloud/, the not-enabled layout for a company that
// declined cloud backup), and the page opens as a work page when a module puts it into the
// work area and registers it (1282), as module forms are shown; closing its tab frees it and
// sends the registration event once.
#include "e2e.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QPushButton>
#include <QTextEdit>

#include <cxxabi.h>

#include <functional>
#include <memory>
#include <typeinfo>

#include "access/cloudsettings.h"
#include "brantle/copydata.h"
#include "brantle/frame.h"
#include "brantle/paramstr.h"
#include "brantle/records.h"
#include "brantle/wendlow.h"
#include "brantle/workformtab.h"
#include "inf/cloudinf.h"
#include "hosting/appcontainer.h"
#include "mainwindow/formtabs.h"
#include "mainwindow/mainframe.h"
#include "win/widgets.h"

namespace corvell {
void InstallFormContextProvider();
}

namespace {

using namespace e2e;

// The widget's class without its namespaces.
std::string ClassOf(const QWidget* w) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(typeid(*w).name(), nullptr, nullptr, &status),
                                              std::free);
  const std::string full = status == 0 && name ? name.get() : typeid(*w).name();
  const size_t at = full.rfind("::");
  return at == std::string::npos ? full : full.substr(at + 2);
}

// Whether the page shows its control of that name.
bool Shown(QWidget* page, const char* name) {
  QWidget* w = page->findChild<QWidget*>(QString::fromLatin1(name));
  return w && w->isVisibleTo(page);
}

int RegisterEvents() {
  int n = 0;
  for (const auto& r : brantle::WendlowReports()) n += r.eventKey == "ep-CloudRegister";
  return n;
}

TEST(StagedPortal, Message2323GivesTheCloudSettingsPageAsAWorkPage) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "e2e_tests";
  static char* argv[] = {name, nullptr};
  QApplication app(argc, argv);

  StagedCopy install;
  // A company that declined cloud backup ("暂不开通" stored) and the company manager gives
  // it none.
  auto& company = brantle::GetCompanyInfoVO();
  company.clear();
  company.setStringParameter("QYSBH", "91E2E0000000000001");
  company.setStringParameter("DJXH", "10010000000000000001");
  company.setStringParameter("QYMC", "端到端公司");
  corvell::cloud::SetCloudEnableCheck([](const std::string&) { return false; });
  ASSERT_TRUE(corvell::cloud::StoreCloudRegState("91E2E0000000000001", 2));
  brantle::ClearWendlowReports();

  // The container first, as the program makes it before the main window.
  ASSERT_NE(corvell::GetAppContainer(), nullptr);
  Tfrm_MainFrame* frame = corvell::CreateMainFrame();
  corvell::InstallFormContextProvider();
  corvell::HostState().gsMainFrameParentForm = frame->pnl_Client;
  frame->resize(1024, 768);
  frame->show();
  QWidget* panel = frame->pnl_Client;
  ASSERT_TRUE(WaitFor([&] { return panel->isVisible() && panel->width() > 0; }));
  ASSERT_EQ(brantle::GetMainFrameHandle(), frame->Handle());

  // The message through the platform layer, as a module sends it.
  const win::LRESULT answer = win::SendMessage(frame->Handle(), 2323, 0, 0);
  auto* page = reinterpret_cast<QWidget*>(answer);
  ASSERT_NE(page, nullptr);
  QPointer<QWidget> guard = page;
  EXPECT_EQ(ClassOf(page), "Tfrm_CloudSetup");
  EXPECT_EQ(page->parentWidget(), frame);
  auto* text = page->findChild<QTextEdit*>(QStringLiteral("rchContent"));
  ASSERT_NE(text, nullptr);
  EXPECT_NE(text->toPlainText().indexOf(QString::fromUtf8("　　只要云备份了数据，")), -1);
  EXPECT_EQ(text->toPlainText().indexOf(QString::fromUtf8("您已开通云备份服务")), -1);
  for (const char* shown : {"pnlAgreement", "btnSetEnable"}) EXPECT_TRUE(Shown(page, shown)) << shown;
  for (const char* hidden : {"btnBackup", "btnRestore", "btnSetup", "btnCloseFun", "lblHint"})
    EXPECT_FALSE(Shown(page, hidden)) << hidden;
  // The picture buttons' pictures are staged.
  for (const char* picture : {"backup", "restore", "setup"})
    for (const char* state : {"normal", "over", "down"})
      EXPECT_TRUE(fs::exists(install.Dir() + "Images/Cloud/" + picture + "_" + state + ".png")) << picture << state;

  // The module puts it into the work area and registers it: a tab of its own.
  corvell::TWorkFormTabs* tabs = frame->formTabs.get();
  page->setParent(panel);
  page->show();
  const std::string description =
      "!00!|F|CLOUDSETUP|云备份|" + std::to_string(win::HandleOf(page));
  brantle::DLLSendMsgStr(1282, description);
  const int tab = tabs->FindTabByName("CLOUDSETUP");
  ASSERT_GE(tab, 0);
  EXPECT_EQ(tabs->FindTabByForm(page), tab);
  EXPECT_TRUE(WaitFor([&] { return page->isVisible() && Shown(page, "btnSetEnable"); }));
  EXPECT_TRUE(panel->isAncestorOf(page));

  // Closing the tab frees the page; the registration event goes once.
  tabs->CloseFormCmd("CLOUDSETUP");
  EXPECT_TRUE(WaitFor([&] { return guard.isNull(); }));
  EXPECT_TRUE(WaitFor([&] { return tabs->FindTabByName("CLOUDSETUP") < 0; }));
  EXPECT_EQ(RegisterEvents(), 1);

  tabs->ClearFormTabs();
  corvell::HostState().gsFormTabsList.clear();
  corvell::cloud::SetCloudEnableCheck(nullptr);
  corvell::cloud::ResetCloudInfForTests();
  company.clear();
}

}  // namespace
