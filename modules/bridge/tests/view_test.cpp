/*
 * Opens views through TViewManager against a fake view module and checks the host form put on the
 * parent. The same request runs before and after the module is loaded, then one with an unknown
 * code; a single text buffer carries the parameters in and the completed text out.
 */
#include "win/qtestenvironment.h"
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <QApplication>

#include <filesystem>
#include <string>
#include <vector>

#include "brantle/moduleabi.h"
#include "bridge/viewmanager.h"
#include "bridge/warpedform.h"
#include "win/paths.h"
#include "win/widgets.h"

namespace {

namespace fs = std::filesystem;

// Initialised before main, so the Qt environment is registered before the tests run and create
// widgets.
const ::testing::Environment* const g_qt = win::testing::AddQtEnvironment("fenbrook_view_tests");

// The host forms directly on the parent (the form class has no meta-object of its own).
std::vector<bridge::Tfrm_DKDJWarpedCustom*> Hosts(QWidget& parent) {
  std::vector<bridge::Tfrm_DKDJWarpedCustom*> out;
  for (QWidget* w : parent.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (auto* h = dynamic_cast<bridge::Tfrm_DKDJWarpedCustom*>(w)) out.push_back(h);
  return out;
}

const fs::path kCommon = fs::path(win::ProgramDir()) / "AppModules/DUNLIN/Common";

TEST(ViewCentre, OpensTheCodesViewInAHostFormOnTheParent) {
  // copy_file creates no directories: the Common folder must already exist.
  fs::copy_file(ORRIN_FILE, kCommon / "Orrin.so", fs::copy_options::overwrite_existing);
  bridge::TViewManager manager;
  QWidget parent;
  parent.resize(640, 480);
  parent.show();
  // Passed by address, since LoadViewer writes the completed text back. It is released with the
  // matching VuskFreeMem.
  char* buffer = VuskGetMem(brantle::kModuleTextBufferSize);
  brantle::PutModuleText(&buffer, "funcode=M7300-01-03-01-01;sbtype=0");

  // The view module is not loaded: the view centre never loads it, so there is no view.
  EXPECT_FALSE(manager.LoadViewer(0, win::HandleOf(&parent), &buffer));
  EXPECT_TRUE(Hosts(parent).empty());

  void* dunmere = dlopen((kCommon / "Dunmere.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_TRUE(dunmere) << dlerror();
  // RTLD_LOCAL keeps the module's symbols out of the global scope, so the function is looked up
  // through the handle.
  auto lastCall = reinterpret_cast<const char* (*)()>(dlsym(dunmere, "FakeLastCall"));
  ASSERT_TRUE(lastCall);
  brantle::PutModuleText(&buffer, "funcode=M7300-01-03-01-01;sbtype=0");
  ASSERT_TRUE(manager.LoadViewer(0, win::HandleOf(&parent), &buffer));
  // The module gets the code without its "M7300-" prefix, and the parameters with VIEW_ID
  // appended.
  EXPECT_STREQ(lastCall(), "01-03-01-01|funcode=M7300-01-03-01-01;sbtype=0;VIEW_ID=DUNLIN");
  EXPECT_STREQ(buffer, "funcode=M7300-01-03-01-01;sbtype=0;VIEW_ID=DUNLIN");
  const auto hosts = Hosts(parent);
  ASSERT_EQ(hosts.size(), 1u);
  EXPECT_EQ(hosts[0]->size(), QSize(640, 480));
  EXPECT_NE(win::WidgetOf(hosts[0]->ViewWindow()), nullptr);

  // A code no view has: false, no further host form.
  brantle::PutModuleText(&buffer, "funcode=M7300-01-09-09-09");
  EXPECT_FALSE(manager.LoadViewer(0, win::HandleOf(&parent), &buffer));
  // The count stays at 1, so the refused view leaves no empty host behind.
  EXPECT_EQ(Hosts(parent).size(), 1u);

  // Deleting a child also detaches it from its parent, so the parent's destructor does not delete
  // it again.
  delete hosts[0];
  VuskFreeMem(buffer);
  fs::remove(kCommon / "Orrin.so");
}

}  // namespace
