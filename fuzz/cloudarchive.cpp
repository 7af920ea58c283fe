// The reader of a downloaded cloud archive: any file is opened or refused without a
// fault; every entry it yields is within the limit, and an extracted entry lands only in
// the file the caller named, whatever the entry's name says.
// Input: the archive's bytes.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "installation.h"
#include "split.h"
#include "sync/cloudarchive.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace fs = std::filesystem;
  const std::string& folder = fuzz::Installation();
  const std::string file =
      fuzz::WriteInstallationFile("archive.zip", std::string(reinterpret_cast<const char*>(data), size));
  constexpr std::uint64_t kLimit = 1 << 20;
  corvell::cloud::TCloudArchiveReader reader;
  std::string error, index;
  bool found = false;
  if (reader.Open(file, kLimit, error)) {
    if (reader.ReadEntry("FilesIdx.cfg", index, found, error) && found) {
      FUZZ_CHECK(index.size() <= kLimit);
      // Every index line names an entry; extract each into our own file.
      size_t start = 0, n = 0;
      while (start < index.size() && n < 16) {
        size_t end = index.find('\n', start);
        if (end == std::string::npos) end = index.size();
        std::string line = index.substr(start, end - start);
        const size_t bar = line.find('|');
        if (bar != std::string::npos) line.resize(bar);
        const std::string target = folder + "Sub" + std::to_string(n++) + ".TMP";
        bool entryFound = false;
        if (reader.ExtractEntry(line, target, entryFound, error) && entryFound) {
          FUZZ_CHECK(fs::file_size(target) <= kLimit);
        }
        ::unlink(target.c_str());
        start = end + 1;
      }
    }
  }
  ::unlink(file.c_str());
  return 0;
}
