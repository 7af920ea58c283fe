// The portal's own pieces over the staged installation: the container reads the "M7"
// descriptor and its function table, the function controller loads the bridge and runs its
// entry points, and the views open in tabs of the main window through the module helper's
// registration (1282), wrapped in the bridge's host form.
#include "e2e.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QThread>

#include <functional>

#include "brantle/frame.h"
#include "brantle/funcctrl.h"
#include "brantle/records.h"
#include "brantle/workformtab.h"
#include "hosting/appcontainer.h"
#include "hosting/subappconfig.h"
#include "mainwindow/formtabs.h"
#include "mainwindow/mainframe.h"
#include "win/widgets.h"

// The program's providers of the base forms and the module helper (mainwindow/formcontext.h,
// whose base-forms header repeats two message constants of the tabs' header).
namespace corvell {
void InstallFormContextProvider();
}

namespace {

using namespace e2e;

// The host form on the panel wrapping a view of that class, or nullptr.
QWidget* HostOf(QWidget* panel, const char* viewClass, QWidget** view) {
  for (QWidget* host : panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (host->windowTitle() != QString::fromUtf8("代扣代缴封装窗体")) continue;
    for (QWidget* w : host->findChildren<QWidget*>())
      if (std::string(w->metaObject()->className()) == viewClass) {
        *view = w;
        return host;
      }
  }
  return nullptr;
}

TEST(StagedPortal, FunctionControllerOpensTheSubApplicationsViewsInTabs) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "e2e_tests";
  static char* argv[] = {name, nullptr};
  QApplication app(argc, argv);

  StagedCopy install;
  const std::string common = install.Dir() + "AppModules/DUNLIN/Common/";
  fs::copy_file(VIEW_MODULE_FILE, common + "Dunmere.so", fs::copy_options::overwrite_existing);

  // The container: the staged descriptor and the sub-application's function table.
  corvell::TAppContainer* c = corvell::GetAppContainer();
  std::string err, root, code, upgrade;
  ASSERT_TRUE(c->LoadAppCfgFile(install.Dir() + "AppComs/Main/M7.app", err, root, code, upgrade)) << err;
  ASSERT_EQ(code, "M7");
  ASSERT_EQ(corvell::LoadSubAppConfig("M7", err), 0) << err;
  brantle::ResetFuncConfigHash("M7");
  ASSERT_NE(brantle::GetFuncConfigHash("M7300-01-01-01-00"), nullptr);

  // The main window with its work area, and the providers the program installs with it.
  Tfrm_MainFrame* frame = corvell::CreateMainFrame();
  corvell::InstallFormContextProvider();
  corvell::HostState().gsMainFrameParentForm = frame->pnl_Client;
  frame->resize(1024, 768);
  frame->show();
  QWidget* panel = frame->pnl_Client;
  ASSERT_TRUE(WaitFor([&] { return panel->isVisible() && panel->width() > 0; }));
  corvell::TWorkFormTabs* tabs = frame->formTabs.get();

  // InitSubApp through the function controller, as the container starts the sub-application.
  brantle::ModuleRec* rec = brantle::LoadAppMoudle("M7", "M7Main");
  ASSERT_NE(rec, nullptr);
  std::string msg;
  ASSERT_TRUE(brantle::LoadInitView(rec->Handle, msg, "InitSubApp")) << msg;
  const std::vector<std::string> loaded = {"Sorrel.so", "Ashmeld.so", "Dunwick.so", "Dunmere.so", "Ashlow.so"};
  EXPECT_EQ(win::LoadedLibrariesIn(common), loaded);
  msg.clear();
  EXPECT_TRUE(brantle::LoadInitView(rec->Handle, msg, "InitSubApp")) << msg;
  EXPECT_EQ(win::LoadedLibrariesIn(common), loaded);

  // The home function: ShowFrmView from the function table opens the home view in its tab.
  std::string buffer;
  ASSERT_TRUE(brantle::ExecuteFunc(win::HandleOf(panel), "M7300-01-01-01-00", buffer)) << buffer;
  const int homeTab = tabs->FindTabByName("M7300-01-01-01-00");
  ASSERT_GE(homeTab, 0);
  QWidget* homeView = nullptr;
  QWidget* home = HostOf(panel, "Tfrm_E2eHomeView", &homeView);
  ASSERT_NE(home, nullptr);
  EXPECT_EQ(tabs->FindTabByForm(home), homeTab);
  EXPECT_EQ(std::string(brantle::TabText(tabs->Record(homeTab)->Caption)), "首页");
  EXPECT_TRUE(WaitFor([&] { return home->size() == panel->size() && homeView->size() == home->size(); }))
      << home->width() << "x" << home->height() << " in " << panel->width() << "x" << panel->height();

  // Another opener with its own code: the contribution view in a second tab, its parameter
  // text holding the caller's values and the view centre's marker.
  std::string params = "funcode=M7300-01-03-01-01;sbtype=0";
  ASSERT_TRUE(brantle::LoadShowFrmView("M7", rec->Handle, win::HandleOf(panel), params, "showJfgzsb", ""))
      << params;
  const int otherTab = tabs->FindTabByName("M7300-01-03-01-01");
  ASSERT_GE(otherTab, 0);
  EXPECT_NE(otherTab, homeTab);
  QWidget* otherView = nullptr;
  QPointer<QWidget> other = HostOf(panel, "Tfrm_E2eContributionView", &otherView);
  ASSERT_FALSE(other.isNull());
  EXPECT_EQ(tabs->FindTabByForm(other), otherTab);
  const std::string viewParams = otherView->property("params").toString().toStdString();
  EXPECT_NE(viewParams.find("sbtype=0"), std::string::npos) << viewParams;
  EXPECT_NE(viewParams.find(";VIEW_ID=DUNLIN"), std::string::npos) << viewParams;

  // A code no view has: the opener answers false and no tab or host form is added.
  const int tabCount = tabs->Count();
  const auto hostCount = panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size();
  params = "funcode=M7300-09-09-09-09";
  EXPECT_FALSE(brantle::LoadShowFrmView("M7", rec->Handle, win::HandleOf(panel), params, "showJfgzsb", ""));
  EXPECT_EQ(tabs->Count(), tabCount);
  EXPECT_EQ(panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size(), hostCount);

  // The views follow the work area's size.
  frame->resize(1200, 900);
  EXPECT_TRUE(WaitFor([&] {
    return panel->size() != QSize(0, 0) && other->size() == panel->size() && otherView->size() == other->size();
  })) << other->width() << "x" << other->height() << " in " << panel->width() << "x" << panel->height();

  // Closing the tab closes the host form, which frees its view; the tab goes.
  QPointer<QWidget> view = otherView;
  tabs->CloseFormCmd("M7300-01-03-01-01");
  EXPECT_TRUE(WaitFor([&] { return other.isNull() && view.isNull(); }));
  EXPECT_TRUE(WaitFor([&] { return tabs->FindTabByName("M7300-01-03-01-01") < 0; }));
  EXPECT_GE(tabs->FindTabByName("M7300-01-01-01-00"), 0);

  tabs->ClearFormTabs();
  corvell::HostState().gsFormTabsList.clear();
}

}  // namespace
