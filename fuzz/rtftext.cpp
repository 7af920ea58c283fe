// The rich text the cloud dialogs show (frames built around texts from the cloud and from
// files): reading never fails, the plain text is the runs' text, no format reaches the HTML
// unescaped and every run's colour comes from the colour table.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "access/rtftext.h"
#include "split.h"
#include "win/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvell::cloud;
  const std::string_view rtf(reinterpret_cast<const char*>(data), size);
  const TRtfText t = ReadRtfText(rtf);
  const std::string plain = t.PlainText();
  FUZZ_CHECK(plain == RtfPlainText(rtf));
  FUZZ_CHECK(win::IsValidUtf8(plain));
  FUZZ_CHECK(t.undecodedBytes >= 0 && static_cast<std::size_t>(t.undecodedBytes) <= size);
  for (std::size_t i = 0; i < t.runs.size(); ++i) {
    const TRtfRun& r = t.runs[i];
    FUZZ_CHECK(!r.text.empty());
    FUZZ_CHECK(r.halfPoints >= 0);
    if (i > 0) FUZZ_CHECK(!r.SameFormat(t.runs[i - 1]));
    if (r.hasColor) {
      bool inTable = false;
      for (const auto& c : t.colors) inTable = inTable || (c && *c == r.color);
      FUZZ_CHECK(inTable);
    }
  }
  // Every '<' of the HTML opens one of the reader's own tags.
  const std::string html = t.Html();
  for (std::size_t p = html.find('<'); p != std::string::npos; p = html.find('<', p + 1)) {
    const std::string_view tag = std::string_view(html).substr(p);
    FUZZ_CHECK(tag.starts_with("<html>") || tag.starts_with("</html>") || tag.starts_with("<body ") ||
               tag.starts_with("</body>") || tag.starts_with("<span style=\"") ||
               tag.starts_with("</span>") || tag.starts_with("<br />"));
  }
  return 0;
}
