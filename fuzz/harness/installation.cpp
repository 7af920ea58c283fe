/*
 * Builds the folder inside a static initialiser on first use, so later calls return the same
 * string without setting up again.
 */
#include "installation.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "brantle/messages.h"
#include "win/paths.h"

namespace fuzz {

const std::string& Installation() {
  static const std::string folder = [] {
    std::string dir = (std::getenv("TMPDIR") ? std::string(std::getenv("TMPDIR")) : std::string("/tmp")) +
                      "/fuzz-install-XXXXXX";
    if (!mkdtemp(dir.data())) std::abort();
    // atexit takes a plain function pointer, so the handler cannot capture dir; this static, built
    // before the registration, outlives the handler's run.
    static std::string made = dir;
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(made, ec);
    });
    std::filesystem::create_directories(dir + "/AppComs/Main");
    win::SetInstallDir(dir);
    std::string msg;
    if (!brantle::InitMsgList("01", std::string(CORVELL_SOURCE_DIR) + "/install/ErrorMsg.erm", msg)) std::abort();
    return dir + "/";
  }();
  return folder;
}

// Truncation drops the previous input's bytes; ofstream creates no folders, so a path under an
// absent one aborts.
std::string WriteInstallationFile(const std::string& relative, const std::string& bytes) {
  const std::string path = Installation() + relative;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) std::abort();
  return path;
}

}  // namespace fuzz
