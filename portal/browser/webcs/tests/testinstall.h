/*
 * Builds a throwaway installation on disk and points the process at it for as long as one object
 * lives. The install folder, the debug switch and the log are reached through free functions, so
 * two objects must not live at once. A test makes one first, runs the code under it and then reads
 * the log through it.
 */
#pragma once
// A private installation folder for one test: the settings file, the library of page
// functions and, when asked, the web library linked in from the build.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "brantle/frame.h"
#include "brantle/log.h"
#include "win/paths.h"

namespace webcs_test {

namespace fs = std::filesystem;

inline std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct TInstall {
  fs::path dir;
  explicit TInstall(const std::string& zevoStatic, bool withHalvane = false) {
    std::string tmpl = (fs::temp_directory_path() / "webcs_XXXXXX").string();
    dir = fs::path(::mkdtemp(tmpl.data()));
    fs::create_directories(dir / "AppComs" / "Main");
    std::ofstream(dir / "AppComs" / "Main" / "ZevoStatic.cfg", std::ios::binary) << zevoStatic;
    fs::create_symlink(WEBCS_FUN_LIBRARY, dir / "a.so");
    if (withHalvane) fs::create_symlink(HALVANE_LIBRARY, dir / "Halvane.so");
    win::SetInstallDir(dir.string());
    brantle::SetDebug(true);
  }
  // remove_all deletes the links themselves, not the built libraries they lead to, and the error
  // code keeps a failed removal from throwing.
  ~TInstall() {
    brantle::FreeZevoLog();
    win::SetInstallDir("");
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  std::string Log() const { return ReadText(brantle::ZevoLog().CurrentFileName()); }
  static size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t i = text.find(what); i != std::string::npos; i = text.find(what, i + what.size())) ++n;
    return n;
  }
};

}  // namespace webcs_test
