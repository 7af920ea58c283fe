#pragma once
// One file per process and name in a private temporary folder, removed at exit: for readers
// that only read files.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fuzz {

inline const std::string& TempFolder() {
  static const std::string folder = [] {
    std::string dir = (std::getenv("TMPDIR") ? std::string(std::getenv("TMPDIR")) : std::string("/tmp")) +
                      "/fuzz-XXXXXX";
    if (!mkdtemp(dir.data())) std::abort();
    static std::string made = dir;
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(made, ec);
    });
    return dir;
  }();
  return folder;
}

// Writes the bytes to TempFolder()/name and answers the path.
inline std::string WriteTempFile(const std::string& name, const std::uint8_t* data, std::size_t size) {
  const std::string path = TempFolder() + "/" + name;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  if (!out) std::abort();
  return path;
}

}  // namespace fuzz
