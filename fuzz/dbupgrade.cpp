// The schema upgrade file's reader: a current version text, a NUL, then the deciphered
// document. Checks that only newer versions with statements are listed, in version order,
// and that the count is their number of statements.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "bridge/dbupgrade.h"
#include "split.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> parts = fuzz::SplitInput(data, size, 2);
  const std::string& current = parts[0];
  bridge::TUpgrdeInfoList list;
  int32_t count = 0;
  try {
    count = bridge::ParseUpgradeDocument(parts[1], current, list);
  } catch (const std::runtime_error&) {
    FUZZ_CHECK(list.empty());
    return 0;
  }
  int32_t statements = 0;
  for (std::size_t i = 0; i < list.size(); ++i) {
    FUZZ_CHECK(bridge::IsNewerVersion(list[i].version, current));
    FUZZ_CHECK(!list[i].statements.empty());
    for (const std::string& s : list[i].statements) FUZZ_CHECK(s.find_first_not_of(" \t\r\n") != std::string::npos);
    if (i > 0) FUZZ_CHECK(!bridge::IsNewerVersion(list[i - 1].version, list[i].version));
    statements += static_cast<int32_t>(list[i].statements.size());
  }
  FUZZ_CHECK(statements == count);
  return 0;
}
