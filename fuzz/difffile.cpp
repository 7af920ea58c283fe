// The difference file reader of the regional differences: any bytes as the file's text.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "split.h"
#include "startup/difffile.h"
#include "win/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    const corvell::TDiffDocument doc = corvell::ParseDifferenceXml(text);
    // Every text comes back trimmed.
    auto trimmed = [](const std::string& s) { return s == win::Trim(s); };
    FUZZ_CHECK(trimmed(doc.zcode));
    for (const auto& p : doc.parameters) FUZZ_CHECK(trimmed(p.name) && trimmed(p.type) && trimmed(p.value));
    for (const auto& f : doc.files) FUZZ_CHECK(trimmed(f.name) && trimmed(f.type) && trimmed(f.targetDir));
  } catch (const std::runtime_error&) {
  }
  return 0;
}
