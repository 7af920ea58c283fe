// An installation package on arbitrary bytes: the reader and its checks, then the placing
// of the entries into a private folder, which must stay inside that folder.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "deploy/package.h"
#include "split.h"
#include "tempfile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  corvell::TPackage package;
  if (!package.OpenBytes(data, size)) return 0;
  for (const auto& entry : package.Entries()) FUZZ_CHECK(corvell::IsSafeEntryName(entry.name));
  namespace fs = std::filesystem;
  const fs::path folder = fs::path(fuzz::TempFolder()) / "out";
  std::error_code ec;
  fs::remove_all(folder, ec);
  const int result = package.Extract(folder.string());
  FUZZ_CHECK(result == corvell::kSetupOk || result == corvell::kSetupBadPackage || result == corvell::kSetupWriteFailed);
  // Nothing lands beside the folder.
  for (const auto& item : fs::directory_iterator(fuzz::TempFolder())) FUZZ_CHECK(item.path().filename() == "out");
  fs::remove_all(folder, ec);
  return 0;
}
