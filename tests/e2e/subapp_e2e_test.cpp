// The staged installation started as the portal starts the sub-application "M7": the bridge
// is loaded from its folder and InitSubApp starts the real service library and modules.
#include "brantle/db.h"
#include "brantle/keys.h"
#include "e2e.h"

namespace {

using namespace e2e;

TEST(StagedSubApp, InitSubAppStartsTheServiceLibraryAndItsModulesOnce) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "e2e_tests";
  static char* argv[] = {name, nullptr};
  QApplication app(argc, argv);

  StagedCopy install;
  const std::string common = install.Dir() + "AppModules/DUNLIN/Common/";
  const std::string bridgeFile = install.Dir() + "AppModules/DUNLIN/M7/Fenbrook.so";
  ASSERT_TRUE(fs::exists(bridgeFile));
  EXPECT_TRUE(win::LoadedLibrariesIn(common).empty());

  // Loaded as the container loads a sub-application's module.
  void* bridge = dlopen(bridgeFile.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(bridge, nullptr) << dlerror();
  auto init = reinterpret_cast<TModuleTextProc>(dlsym(bridge, "InitSubApp"));
  ASSERT_NE(init, nullptr);
  std::vector<char> text(4096, '\0');
  char* params = text.data();

  ASSERT_TRUE(init(0, &params));
  const std::vector<std::string> expected = {"Sorrel.so", "Ashmeld.so", "Dunwick.so", "Dunmere.so", "Ashlow.so"};
  EXPECT_EQ(win::LoadedLibrariesIn(common), expected);

  // The service library's factory is up.
  win::WNDCLASS wc;
  ASSERT_TRUE(win::GetClassInfo(nullptr, sorrel::SorrelWindowClassName, &wc));
  sorrel::Ref<sorrel::IServiceFactory> factory;
  static_cast<sorrel::TServiceFactoryGetterRecord*>(wc.lpfnWndProc)->getter(factory.Put());
  ASSERT_TRUE(factory);

  // The staged "DBUpgrade.dat" brought the main database to the schema's newest version.
  {
    std::string error;
    auto db = brantle::db::Database::OpenReadOnly(brantle::DatabaseFileOf(brantle::kMainConnectionName), brantle::DatabaseKey(), error);
    ASSERT_TRUE(db) << error;
    brantle::db::Result result;
    ASSERT_TRUE(db->Query("SELECT value FROM sb_xtcsb WHERE djxh = 'global_param' AND key = 'DBVersion'", {}, result))
        << db->LastError();
    ASSERT_EQ(result.rows.size(), 1u);
    EXPECT_FALSE(brantle::db::ToText(result.rows[0][0]).empty());
    ASSERT_TRUE(db->Query("SELECT count(*) FROM KJYWRXXB", {}, result)) << db->LastError();
    std::error_code ec;
    EXPECT_TRUE(fs::is_empty(install.Dir() + "Temp", ec) || !fs::exists(install.Dir() + "Temp"));
  }

  // A second call answers true without loading anything again.
  fs::remove(common + "Sorrel.so");
  EXPECT_TRUE(init(0, &params));
  EXPECT_EQ(win::LoadedLibrariesIn(common), expected);

}

}  // namespace
