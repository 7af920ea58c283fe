#pragma once
// The single-instance tests' environment: every test gets its own runtime folder (named
// kernel objects, shared blocks and message sockets live there), so nothing meets the
// user's real portals or other tests; the folder is emptied and removed afterwards.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "brantle/frame.h"
#include "startup/cmdline.h"
#include "startup/sharemem.h"
#include "test_support.h"
#include "win/kernel.h"
#include "win/paths.h"

namespace si_test {

namespace fs = std::filesystem;

class IsolatedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A short path: socket paths must stay within the socket address's 108 bytes.
    static int counter = 0;
    root_ = startup_test::FreshDir("si" + std::to_string(++counter));
    run_ = root_ / "run";
    fs::create_directories(run_);
    ::chmod(run_.c_str(), 0700);
    if (const char* old = std::getenv("XDG_RUNTIME_DIR")) oldRuntime_ = old, hadRuntime_ = true;
    ::setenv("XDG_RUNTIME_DIR", run_.c_str(), 1);
    brantle::GetMainFrameDataVO().clear();
    brantle::SetFrameAppCode("");
    corvell::SetCommandLine({"test"});
  }
  void TearDown() override {
    corvell::FreeZevoShareMemory();
    win::SetInstallDir("");
    win::RemoveStaleObjects();
    std::error_code ec;
    const fs::path objects = run_ / "corvell";
    size_t left = 0;
    for (auto it = fs::directory_iterator(objects, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) ++left;
    EXPECT_EQ(left, 0u) << "named objects or sockets left in the runtime folder";
    if (hadRuntime_)
      ::setenv("XDG_RUNTIME_DIR", oldRuntime_.c_str(), 1);
    else
      ::unsetenv("XDG_RUNTIME_DIR");
    fs::remove_all(root_, ec);
  }
  // A folder below the test's root (created).
  fs::path Dir(const std::string& name) {
    const fs::path p = root_ / name;
    fs::create_directories(p);
    return p;
  }
  // The installation folder as the portal names it (trailing "/").
  static std::string Folder(const fs::path& dir) { return dir.string() + "/"; }

  fs::path root_;
  fs::path run_;

 private:
  std::string oldRuntime_;
  bool hadRuntime_ = false;
};

}  // namespace si_test
