// The staged "Modules/Corbelle.so" through the portal's company-manager wrapper.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "startup/corbelle.h"
#include "win/paths.h"

namespace {

namespace fs = std::filesystem;

// Runs the built library against a temporary installation folder, rewriting its SysConfig.ini for
// each case.
TEST(CorbelleLibrary, EnablesCloudBackupUnlessTheInstallationSwitchesItOff) {
  const std::string stage = std::string(CORVELL_STAGE_DIR) + "/";
  EXPECT_EQ(corvell::PortalModulesLibraryPath(stage, "Corbelle.so"), stage + "Modules/Corbelle.so");
  char pattern[] = "/tmp/corbelle-XXXXXX";
  // mkdtemp writes the real name over the X characters, so the pattern must be a writable array
  // and holds the folder's path afterwards.
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string install = std::string(pattern) + "/";
  win::SetInstallDir(install);
  {
    auto lib = corvell::TBaseDll::Create<corvell::TCorbelle>(stage + "Modules/Corbelle.so");
    ASSERT_NE(lib->IsTavrinCloudEnableProc, nullptr);
    EXPECT_EQ(lib->ChangeHYxxProc, nullptr);  // the one export
    std::string output;
    EXPECT_TRUE(lib->IsTavrinCloudEnable("91X", output));  // no SysConfig.ini
    // Only "0" under [Cloud] disables; an empty value or the same key in another section leaves it
    // enabled.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"[Cloud]\nCloudEnable=0\n", false}, {"[Cloud]\nCloudEnable=1\n", true},
        {"[Cloud]\nCloudEnable=\n", true},   {"[Other]\nCloudEnable=0\n", true}};
    for (const auto& [ini, enabled] : cases) {
      // The temporary stream closes at the end of this statement, so the text is on disk before
      // the call below reads it.
      std::ofstream(install + "SysConfig.ini", std::ios::trunc) << ini;
      EXPECT_EQ(lib->IsTavrinCloudEnable("91X", output), enabled) << ini;
    }
  }
  win::SetInstallDir("");
  // With an error code, a failed cleanup does not throw.
  std::error_code ec;
  fs::remove_all(pattern, ec);
}

}  // namespace
