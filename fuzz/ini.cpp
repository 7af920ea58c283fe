// The platform INI reader on arbitrary file contents: section names, section lines, values,
// numbers and flags of every key found, and a write-then-read of one key.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "split.h"
#include "tempfile.h"
#include "win/ini.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string file = fuzz::WriteTempFile("f.ini", data, size);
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
