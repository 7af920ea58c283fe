/*
 * Tests the command line for two special modes, checks where a plug-in library lies and empties
 * the program folder of its temporary folders. The functions share no state.
 */
#include "startup/mainblock.h"

#include <filesystem>

#include "startup/fileutil.h"
#include "win/paths.h"

namespace corvell {
namespace {

// Changes ASCII letters only, so the bytes of UTF-8 characters pass through untouched.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}

}  // namespace

bool IsImmediateExit(std::string_view commandLine) {
  const std::string l = Lower(commandLine);
  return l.find("autorunwhenupdated=0") != std::string::npos && l.find("pwdcrypted=1") != std::string::npos;
}

bool IsPluginMode(std::string_view commandLine, std::string_view frameCode) {
  return Lower(commandLine).find("data=") != std::string::npos && frameCode.empty();
}

std::optional<std::string> PluginLibraryInInstallation(std::string_view path) {
  if (path.empty()) return std::nullopt;
  std::string p(path);
  for (char& c : p)
    if (c == '\\') c = '/';
  // No ".." element anywhere.
  size_t start = 0;
  // Compares whole elements: "Modules/../x.so" is refused at its second element, while "a..b"
  // passes. The bound includes the end so that the last element is tested too.
  while (start <= p.size()) {
    size_t end = p.find('/', start);
    if (end == std::string::npos) end = p.size();
    if (p.compare(start, end - start, "..") == 0) return std::nullopt;
    start = end + 1;
  }
  const std::string native = win::NativePath(path);
  std::error_code ec;
  const std::filesystem::path real = std::filesystem::weakly_canonical(native, ec);
  if (ec) return std::nullopt;
  const std::filesystem::path root = std::filesystem::weakly_canonical(win::InstallDir(), ec);
  if (ec) return std::nullopt;
  const std::string r = real.string();
  std::string base = root.string();
  // The closing slash keeps a sibling out: with the root "/opt/app", "/opt/app2/x.so" does not
  // begin with "/opt/app/". Links are already resolved on both sides, so one leading outside is
  // refused.
  if (base.empty() || base.back() != '/') base += '/';
  if (r.compare(0, base.size(), base) != 0) return std::nullopt;
  return native;
}

void ClearZevoportalTempDir() {
  for (const char* folder : {"ZevoPortalTemp", "LQMHTemp", "task_temp"}) {
    const std::string path = win::NativePath(win::ProgramDir() + folder);
    if (win::DirectoryExists(path)) DeleteDirTree(path);
  }
}

}  // namespace corvell
