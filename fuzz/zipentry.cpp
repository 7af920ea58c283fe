// The zip helpers' reader: an entry taken out of any bytes ends with its content or with
// a prefixed message and the bytes left as they were; what is read zips and reads back equal.
// Input: entry name NUL archive bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "data/ziphelpers.h"
#include "split.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto parts = fuzz::SplitInput(data, size, 2);
  const std::string& name = parts[0];
  std::string stream = parts[1];
  std::string msg;
  if (!corvell::cloud::UnzipStreamEntry(stream, name, msg)) {
    FUZZ_CHECK(msg.rfind("解压文件出现异常: ", 0) == 0);
    FUZZ_CHECK(stream == parts[1]);
    return 0;
  }
  const std::string content = stream;
  if (corvell::cloud::ZipEntryNameOf(name).empty()) return 0;
  FUZZ_CHECK(corvell::cloud::ZipStreamEntry(stream, name, "", false, msg));
  FUZZ_CHECK(corvell::cloud::UnzipStreamEntry(stream, name, msg));
  FUZZ_CHECK(stream == content);
  return 0;
}
