// The names the cloud client reads from the cloud: index lines, cloud folders and archive
// entry names. Any text is parsed without a fault, and what a parser accepts holds its
// promises.
#include <cstddef>
#include <cstdint>
#include <string>

#include "data/clouddatamgnt.h"
#include "installation.h"
#include "split.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Installation();
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string name, guid, subSys, table, subGroup, month;
  if (corvell::cloud::ParseIndexLine(text, name, guid, subSys, table, subGroup, month)) {
    FUZZ_CHECK(!name.empty() && !guid.empty() && !subSys.empty() && !table.empty() && !subGroup.empty());
    FUZZ_CHECK(text.find('|') != std::string::npos);
    FUZZ_CHECK(name.find('|') == std::string::npos);
  }
  corvell::cloud::TTvFileInfo info;
  if (corvell::cloud::ParseCloudDir(text, info)) {
    FUZZ_CHECK(text.size() > 5);
    for (const std::string* m : {&info.SpaceName, &info.AreaCode, &info.SoftType, &info.Djxh, &info.BusinessMonth}) {
      FUZZ_CHECK(!m->empty() && m->find('/') == std::string::npos);
    }
  }
  std::string first, second;
  if (corvell::cloud::ParsePackEntryName(text, first, second)) {
    FUZZ_CHECK(!first.empty() && !second.empty());
    FUZZ_CHECK(first.find(']') == std::string::npos && second.find(']') == std::string::npos);
  }
  return 0;
}
