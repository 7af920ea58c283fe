// The platform INI reader on arbitrary file contents: section names, section lines, values,
// numbers and flags of every key found, and a write-then-read of one key.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "split.h"
#include "win/ini.h"

namespace {

// One file per process in a private temporary folder, removed at exit.
const std::string& WorkFile() {
  static const std::string path = [] {
    std::string dir = (std::getenv("TMPDIR") ? std::string(std::getenv("TMPDIR")) : std::string("/tmp")) +
                      "/fuzz-ini-XXXXXX";
    if (!mkdtemp(dir.data())) std::abort();
    static std::string folder = dir;
    std::atexit([] {
      unlink((folder + "/f.ini").c_str());
      rmdir(folder.c_str());
    });
    return dir + "/f.ini";
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& file = WorkFile();
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) std::abort();
  }
  win::TIniFile ini(file);
  const auto sections = win::GetPrivateProfileSectionNames(file);
  std::size_t looked = 0;
  for (const auto& section : sections) {
    FUZZ_CHECK(ini.SectionExists(section) == !ini.ReadSection(section).empty());
    (void)win::GetPrivateProfileSection(section, file);
    (void)ini.ReadSectionValues(section);
    for (const auto& key : ini.ReadSection(section)) {
      if (++looked > 32) break;
      FUZZ_CHECK(ini.ValueExists(section, key));
      (void)ini.ReadString(section, key, "");
      (void)ini.ReadInteger(section, key, -1);
      (void)ini.ReadBool(section, key, false);
      (void)win::GetPrivateProfileInt(section, key, 0, file);
    }
  }
  FUZZ_CHECK(ini.WriteString("Fuzz", "Key", "Value 1"));
  FUZZ_CHECK(ini.ReadString("fuzz", "KEY", "") == "Value 1");
  return 0;
}
