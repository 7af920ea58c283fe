// The staged installation's service configuration, loaded by the staged service library as
// the bridge loads it: every listed module starts, in the configuration's order.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <QApplication>

#include <cstring>
#include <string>
#include <vector>

#include "win/library.h"
#include "sorrel/host.h"
#include "sorrel/interfaces.h"
#include "win/paths.h"
#include "win/wndclass.h"

namespace {

using namespace sorrel;

// Ends in a slash because the paths below are joined to it as plain text.
const std::string kStage = std::string(CORVELL_STAGE_DIR) + "/";

TEST(StagedServiceConfig, LoadsTheStagedModulesInOrder) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // QApplication keeps references to argc and argv for as long as it lives, so they are static.
  static int argc = 1;
  static char name[] = "sorrel_staged_tests";
  static char* argv[] = {name, nullptr};
  QApplication app(argc, argv);

  win::SetInstallDir(kStage);
  const std::string common = kStage + "AppModules/DUNLIN/Common/";
  // RTLD_NOW makes an unresolved symbol fail here, with a text from dlerror, and not at some later
  // call.
  void* library = dlopen((common + "Sorrel.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  auto init = reinterpret_cast<TInitServiceFactory>(dlsym(library, InitServiceFactoryExport));
  ASSERT_NE(init, nullptr);
  std::vector<char> buffer(InitServiceFactoryBufferSize, '\0');
  std::memcpy(buffer.data(), "M7", 2);
  init(buffer.data());

  win::WNDCLASS wc;
  ASSERT_TRUE(win::GetClassInfo(nullptr, SorrelWindowClassName, &wc));
  Ref<IServiceFactory> factory;
  // The class's lpfnWndProc carries a pointer to a record, not a window procedure. The record's
  // getter hands out the factory.
  static_cast<TServiceFactoryGetterRecord*>(wc.lpfnWndProc)->getter(factory.Put());
  ASSERT_TRUE(factory);

  EXPECT_TRUE(factory->LoadServiceConfig(kStage + "AppModules/DUNLIN/ServiceConfig.app", 0));
  factory->SwitchSubApp("M7");
  const std::vector<std::string> loaded = win::LoadedLibrariesIn(common);
  // The list is compared whole: the service library itself comes first, then the modules, so an
  // extra, missing or reordered library fails the test.
  const std::vector<std::string> expected = {"Sorrel.so", "Ashmeld.so", "Dunwick.so", "Dunmere.so", "Ashlow.so"};
  EXPECT_EQ(loaded, expected);

  QueryAs<IServiceHost>(factory)->FreeServiceModules();
  win::SetInstallDir("");
}

}  // namespace
