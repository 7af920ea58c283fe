// The guide-file reader on arbitrary XML: from a file (forms, inheritance, steps) and the
// steps from text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "guide/guidefile.h"
#include "split.h"
#include "tempfile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::WriteTempFile("guide.xml", data, size);
  corvell::TGuideFile guide(fuzz::TempFolder());
  (void)guide.LoadGuide(fuzz::TempFolder(), "guide.xml");
  int count = 0;
  corvell::TGuideFile steps(fuzz::TempFolder());
  (void)steps.LoadStepsXml(std::string(reinterpret_cast<const char*>(data), size), count);
  FUZZ_CHECK(count >= 0);
  return 0;
}
