// The skin: the system skin file (an INI file of the installation) read into the skin
// values, and the colour texts on their own. Input: colour text NUL skin file.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "brantle/skin.h"
#include "installation.h"
#include "split.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto parts = fuzz::SplitInput(data, size, 2);
  const brantle::TSkinColor color = brantle::ColorFromText(parts[0], 0x12345678u);
  (void)color;
  fuzz::Installation();
  const std::string file = brantle::SysSkinFile();
  std::filesystem::create_directories(std::filesystem::path(file).parent_path());
  fuzz::WriteInstallationFile(std::filesystem::relative(file, fuzz::Installation()).string(), parts[1]);
  brantle::LoadSysSkinValues();
  const brantle::TSysSkinValues& values = brantle::SysSkinValues();
  (void)values;
  (void)brantle::GetSysSkinConfigParam("SysSkin", parts[0]);
  (void)brantle::HasSysSkinConfigParam("SysSkin", parts[0]);
  brantle::ResetSysSkinValues();
  return 0;
}
