// The notice program's configuration template: any bytes as the document, then what the
// start-up step does with it (read the first window's width, add pages, write it out).
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "hosting/risewellconfig.h"
#include "split.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    auto config = corvell::ParseUpgradeConfig(text);
    auto displays = config->GetDisplay();
    const int count = displays->Count();
    FUZZ_CHECK(count >= 0);
    if (count > 0) {
      (void)displays->Get(0)->GetWidth();
      auto plate = displays->Get(0)->GetPlates()->Add();
      plate->SetName("page1");
      plate->SetRects("clickClose,clickIKnow");
      auto rect = config->GetRectDefs()->Insert(0);
      rect->GetRect()->SetContent("[7,451,7+15,451+15]");
      FUZZ_CHECK(displays->Count() == count);
      // What is written reads back with the added page.
      auto again = corvell::ParseUpgradeConfig(config->DocumentText());
      FUZZ_CHECK(again->GetDisplay()->Count() == count);
    }
  } catch (const corvell::EXMLDocError&) {
  }
  return 0;
}
