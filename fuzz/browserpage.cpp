// The page lists' texts from outside: a page title cut for its tab, the script and language
// of a page's parameter text, and an installed version text. Input: title NUL params NUL
// version.
#include <cstddef>
#include <cstdint>
#include <string>

#include "browser/browserpagerules.h"
#include "browser/htmlcontrol.h"
#include "split.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto parts = fuzz::SplitInput(data, size, 3);
  const std::string& title = parts[0];
  const std::string& params = parts[1];
  const std::string& version = parts[2];

  // The tab text is the title whole, or a leading part of it followed by "...".
  const std::string tab = corvell::TabCaptionText(title);
  if (tab != title && tab != "空白页") {
    FUZZ_CHECK(tab.size() >= 3 && tab.compare(tab.size() - 3, 3, "...") == 0);
    FUZZ_CHECK(title.compare(0, tab.size() - 3, tab, 0, tab.size() - 3) == 0);
    FUZZ_CHECK(tab.size() - 3 <= corvell::kTabCaptionBytes * 2);
  }
  const std::string script = corvell::PageScriptOfParams(params);
  // No escaped line break is left over.
  FUZZ_CHECK(script.find("\\r") == std::string::npos && script.find("\\n") == std::string::npos);
  (void)corvell::IsJavaScriptLanguage(corvell::PageScriptLanguageOfParams(params));
  const int mode = corvell::DocumentModeOfVersion(version);
  FUZZ_CHECK(mode == 8000 || mode == 9000 || mode == 10000);
  (void)corvell::MajorVersionOfText(version);
  return 0;
}
