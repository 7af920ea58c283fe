// The staged installation with a view module in place of "Dunmere.so": the sub-application's
// home view opened through the bridge.
#include "e2e.h"

#include <QWidget>

#include "win/widgets.h"

namespace {

using namespace e2e;

// The home view of the sub-application opened through the bridge's ShowFrmView: the
// staged Orrin finds the view module the service library loaded, and the view comes
// wrapped in the bridge's host form on the parent.
TEST(StagedSubApp, ShowFrmViewOpensTheHomeViewInAHostFormOnTheParent) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "e2e_tests";
  static char* argv[] = {name, nullptr};
  QApplication app(argc, argv);

  StagedCopy install;
  const std::string common = install.Dir() + "AppModules/DUNLIN/Common/";
  fs::copy_file(VIEW_MODULE_FILE, common + "Dunmere.so", fs::copy_options::overwrite_existing);
  void* bridge = dlopen((install.Dir() + "AppModules/DUNLIN/M7/Fenbrook.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(bridge, nullptr) << dlerror();
  auto init = reinterpret_cast<TModuleTextProc>(dlsym(bridge, "InitSubApp"));
  auto show = reinterpret_cast<TModuleShowProc>(dlsym(bridge, "ShowFrmView"));
  ASSERT_NE(init, nullptr);
  ASSERT_NE(show, nullptr);
  std::vector<char> text(4096, '\0');
  char* params = text.data();
  ASSERT_TRUE(init(0, &params));

  QWidget parent;
  parent.resize(640, 480);
  parent.show();
  EXPECT_TRUE(show(0, win::HandleOf(&parent), &params));
  std::vector<QWidget*> hosts;
  for (QWidget* w : parent.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (w->windowTitle() == QString::fromUtf8("代扣代缴封装窗体")) hosts.push_back(w);
  ASSERT_EQ(hosts.size(), 1u);
  EXPECT_EQ(hosts[0]->size(), QSize(640, 480));
  EXPECT_TRUE(hosts[0]->isVisible());
  QWidget* view = nullptr;
  for (QWidget* w : QApplication::allWidgets())
    if (std::string(w->metaObject()->className()) == "Tfrm_ProbeView") view = w;
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(hosts[0]->isAncestorOf(view));
  delete hosts[0];
}

}  // namespace
