/*
 * Points the configuration, data and common folders of a test process at one temporary folder and
 * offers file helpers for use below it. A namespace-level constant creates that folder during
 * static initialization, before main starts the tests. The single static root owns the folder and
 * deletes it when the process ends normally.
 */
#include "test_support.h"

#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace startup_test {
namespace fs = std::filesystem;
namespace {

struct Root {
  fs::path path;
  Root() {
    std::string pattern = (fs::temp_directory_path() / "corvell-startup-XXXXXX").string();
    // mkdtemp writes the real name over the six X characters, so the pattern must be a writable
    // string and is the path afterwards.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder");
    path = pattern;
    fs::create_directories(path / "config");
    fs::create_directories(path / "data");
    fs::create_directories(path / "common");
    setenv("XDG_CONFIG_HOME", (path / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (path / "data").c_str(), 1);
    setenv("CORVELL_COMMON_ROOT", (path / "common").c_str(), 1);
  }
  ~Root() {
    std::error_code ec;
    // Owner rights are added to an entry before the iterator advances, so a folder that a test
    // locked can be entered and emptied.
    for (auto it = fs::recursive_directory_iterator(path, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path, ec);
  }
};

// Set up before any test runs, so the platform layer sees the redirected folders.
const Root& TheRoot() {
  static Root root;
  return root;
}
[[maybe_unused]] const bool kEarly = (TheRoot(), true);

}  // namespace

const fs::path& TempRoot() { return TheRoot().path; }

fs::path FreshDir(const std::string& name) {
  fs::path p = TempRoot() / name;
  fs::remove_all(p);
  fs::create_directories(p);
  return p;
}

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteFile(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << text;
}

}  // namespace startup_test
