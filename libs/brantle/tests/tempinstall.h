/*
 * Creates a unique folder, registers it through win::SetInstallDir() and removes both on
 * destruction. The setting is global, so two objects alive at once would overwrite each other's.
 */
#pragma once
// A throw-away installation folder for one test: win::InstallDir() points at it while
// the object lives.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "win/paths.h"

namespace brantle::testing {

class TempInstall {
 public:
  TempInstall() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "brantle_test_XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs a writable buffer. If it fails, dir_
    // stays empty and the destructor deletes nothing.
    char* made = ::mkdtemp(tmpl.data());
    if (made) dir_ = made;
    win::SetInstallDir(dir_);
  }
  ~TempInstall() {
    win::SetInstallDir("");
    // With an error code remove_all reports failure without throwing, which a destructor must not
    // do.
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }
  // A copy would delete the folder while the other object still uses it.
  TempInstall(const TempInstall&) = delete;
  TempInstall& operator=(const TempInstall&) = delete;

  const std::string& dir() const { return dir_; }
  // Native path below the folder, "/" separated.
  std::string path(const std::string& rel) const { return dir_ + "/" + rel; }

  void write(const std::string& rel, const std::string& content) const {
    std::filesystem::path p = path(rel);
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
  }

 private:
  std::string dir_;
};

// A file that cannot be opened gives an empty text.
inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace brantle::testing
