#pragma once
// Helpers of the end-to-end tests: a copy of the staged installation and the bridge's entry
// point types.
#include <dlfcn.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QWidget>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "win/library.h"
#include "sorrel/host.h"
#include "sorrel/interfaces.h"
#include "win/debugout.h"
#include "win/paths.h"
#include "win/window.h"
#include "win/wndclass.h"

namespace e2e {

namespace fs = std::filesystem;

using TModuleTextProc = bool (*)(std::intptr_t, char**);
using TModuleShowProc = bool (*)(std::intptr_t, win::HWND, char**);

// A copy of the staged installation in the test program's own folder (the bridge finds
// the service library in the program folder), with a common root of its own; removed again
// when the test ends. Each test program of this folder has a folder of its own.
class StagedCopy {
 public:
  StagedCopy() {
    dir_ = win::ProgramDir();
    for (const auto& e : fs::directory_iterator(CORVELL_STAGE_DIR)) {
      const fs::path to = dir_ / e.path().filename();
      const bool folder = e.is_directory();
      if (!folder && e.path().extension() != ".so") continue;
      // Anything of these names here is what a run that did not end left behind, possibly
      // half copied: start again from the stage.
      std::error_code gone;
      fs::remove_all(to, gone);
      if (folder) {
        fs::copy(e.path(), to, fs::copy_options::recursive);
      } else {
        fs::create_symlink(e.path(), to);  // the libraries the staged modules link
      }
      made_.push_back(to);
    }
    made_.push_back(dir_ / "common");
    if (!fs::exists(dir_ / "Log")) made_.push_back(dir_ / "Log");  // the modules' log files
    if (!fs::exists(dir_ / "Temp")) made_.push_back(dir_ / "Temp");  // the service library's temporary files
    setenv("CORVELL_COMMON_ROOT", (dir_ / "common").c_str(), 1);
    // The bridge's debug lines in the test's output.
    win::SetDebugOutputSink([](std::string_view line) { std::fprintf(stderr, "%.*s\n", int(line.size()), line.data()); });
  }
  ~StagedCopy() {
    win::SetDebugOutputSink({});
    std::error_code ec;
    for (const fs::path& p : made_) fs::remove_all(p, ec);
  }
  std::string Dir() const { return dir_.string(); }

 private:
  fs::path dir_;
  std::vector<fs::path> made_;
};

// Runs the event loop (deferred deletions too) until the condition holds (wide margin: the
// machine is shared).
inline bool WaitFor(const std::function<bool()>& done) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > 20000) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  return true;
}

}  // namespace e2e
