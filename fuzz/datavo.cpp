// The data bag's text forms: a text value read as integer, Boolean, float and date-time,
// and the text form of each typed value read back as that type. Input: name NUL text.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "brantle/datavo.h"
#include "split.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto parts = fuzz::SplitInput(data, size, 2);
  const std::string& name = parts[0];
  const std::string& text = parts[1];
  brantle::TDataVO bag;
  bag.setStringParameter(name, text);
  FUZZ_CHECK(bag.getStringParameter(name) == text);
  const int64_t i = bag.getIntegerParameter(name, -7);
  (void)bag.getBooleanParameter(name, false);
  const double f = bag.getFloatParameter(name, 0.5);
  const double d = bag.getDateTimeParameter(name, 0.25);

  brantle::TDataVO round;
  round.setIntegerParameter("i", i);
  FUZZ_CHECK(round.getIntegerParameter("i", 0) == i);
  brantle::TDataVO texts;
  texts.setStringParameter("i", round.getStringParameter("i"));
  FUZZ_CHECK(texts.getIntegerParameter("i", i == 0 ? 1 : 0) == i);
  if (std::isfinite(f)) {
    round.setFloatParameter("f", f);
    texts.setStringParameter("f", round.getStringParameter("f"));
    FUZZ_CHECK(texts.getFloatParameter("f", f == 0 ? 1 : 0) == f);
  }
  if (std::isfinite(d)) {
    round.setDateTimeParameter("d", d);
    texts.setStringParameter("d", round.getStringParameter("d"));
    (void)texts.getDateTimeParameter("d", 0);
  }
  (void)bag.nameAt(0);
  (void)bag.valueAt(0);
  FUZZ_CHECK(bag.exists(name) && bag.deleteParameter(name) && bag.count() == 0);
  return 0;
}
