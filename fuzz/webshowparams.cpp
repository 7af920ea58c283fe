// The web-show request's parameter text on arbitrary text: every key of the table read, the
// colour text and the integer text converted. Input: the parameter text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "browser/webshowparams.h"
#include "split.h"
#include "win/values.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const corvell::TWebShowParams p = corvell::ReadWebShowParams(text);
  // A size only comes from a modalSize value; none gives 800 x 600.
  if (p.modalSize.empty()) FUZZ_CHECK(p.modalWidth == 800 && p.modalHeight == 600);
  FUZZ_CHECK(p.isLocal == (corvell::WebShowIntDef(p.online, 0) == 0));
  (void)win::StringToColor(text);
  (void)corvell::WebShowIntDef(text, -1);
  return 0;
}
