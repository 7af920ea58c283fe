// The solution page of a message box's JSON detail: any text gives a page or a reason,
// never a crash, and no element text reaches the page unescaped.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "mainwindow/popups/solutionpage.h"
#include "split.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string error;
  const auto page = corvell::BuildSolutionPage(input, error);
  FUZZ_CHECK(page.has_value() || !error.empty());
  if (page && !page->solution) FUZZ_CHECK(page->html.empty());
  if (page && !page->html.empty()) FUZZ_CHECK(page->html.find("<script") == std::string::npos);
  const std::string escaped = corvell::HtmlEscape(input);
  FUZZ_CHECK(escaped.find('<') == std::string::npos && escaped.find('"') == std::string::npos);
  return 0;
}
