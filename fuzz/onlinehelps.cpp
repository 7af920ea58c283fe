// The assistant's readers on arbitrary text: the online-help document, the caption markup,
// the registered-function list turned into an online-help document and into guide steps.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "installation.h"
#include "mainwindow/assistant/onlinehelps.h"
#include "split.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Installation();  // the log lines go to a private folder
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<std::unique_ptr<corvell::THelpGroup>> groups;
  std::string first;
  corvell::ParseOnlineHelpGroups(text, groups, first);
  for (const auto& g : groups) {
    FUZZ_CHECK(!g->Items.empty());
    (void)corvell::BuildFixedOptionsJson(*g);
  }
  const corvell::TStrParse caption(text);
  FUZZ_CHECK(caption.PlainText().size() <= text.size());
  std::string kept;
  const std::string xml = corvell::BuildOnlineHelpsXml(text, "tvExtTools", kept);
  if (!xml.empty()) {
    // What was written reads back as one group.
    std::vector<std::unique_ptr<corvell::THelpGroup>> back;
    std::string backFirst;
    corvell::ParseOnlineHelpGroups(xml, back, backFirst);
    FUZZ_CHECK(back.size() == 1);
  }
  const std::string steps = corvell::BuildDorritGuideSteps(text, "IsAgent=1");
  (void)corvell::FillGuideTemplate("<Guide><GuideSteps></GuideSteps></Guide>", steps);
  return 0;
}
