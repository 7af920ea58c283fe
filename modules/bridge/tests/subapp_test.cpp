#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "baseservice/runtime.h"
#include "baseservice/services.h"
#include "bridge/subapp.h"
#include "sorrel/interfaces.h"
#include "win/debugout.h"
#include "win/paths.h"

namespace {

namespace fs = std::filesystem;

std::mutex g_mutex;
std::vector<std::string> g_lines;

std::vector<std::string> DebugLines() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_lines;
}

TEST(InitServiceLib, StartsTheFactoryOnceAndTriesAgainAfterAFailure) {
  win::SetDebugOutputSink([](std::string_view line) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_lines.emplace_back(line);
  });
  const fs::path common = fs::path(win::ProgramDir()) / "AppModules/DUNLIN/Common";
  fs::remove_all(fs::path(win::ProgramDir()) / "AppModules");

  // No service library: false with a debug line naming the loader's reason.
  EXPECT_FALSE(bridge::InitServiceLib());
  std::vector<std::string> lines = DebugLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("[InitServiceLib]", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find("Sorrel"), std::string::npos) << lines[0];
  baseservice::Ref<sorrel::IServiceFactory> factory;
  baseservice::GetServiceFactory(factory);
  EXPECT_FALSE(factory);

  // The library in place: the next call starts it.
  fs::create_directories(common);
  fs::copy_file(SORREL_FILE, common / "Sorrel.so", fs::copy_options::overwrite_existing);
  { std::ofstream(common.parent_path() / "ServiceConfig.app") << "<ServiceConfig></ServiceConfig>\n"; }
  EXPECT_TRUE(bridge::InitServiceLib());
  baseservice::GetServiceFactory(factory);
  ASSERT_TRUE(factory);
  sorrel::Ref<sorrel::IPlatformManager> pm;
  baseservice::GetPlatformManager(pm);
  ASSERT_TRUE(pm);
  EXPECT_EQ(pm->GetSubAppCode(), "M7");
  sorrel::IServiceFactory* first = factory.get();

  // Once loaded, a later call answers at once: the library is not loaded again and the
  // factory stays.
  fs::remove(common / "Sorrel.so");
  EXPECT_TRUE(bridge::InitServiceLib());
  baseservice::GetServiceFactory(factory);
  EXPECT_EQ(factory.get(), first);
  EXPECT_EQ(DebugLines().size(), 1u);
  win::SetDebugOutputSink({});
  fs::remove_all(fs::path(win::ProgramDir()) / "AppModules");
}

}  // namespace
