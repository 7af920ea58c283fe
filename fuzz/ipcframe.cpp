// The process socket's frame reader on arbitrary bytes through a socket pair: header,
// magic, kind, text length and text. A frame whose length is over the limit or that ends
// early is dropped, the text never grows past what arrived, and nothing is delivered.
#include "split.h"
#include "steps.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::TFrameOutcome got = fuzz::FrameStep(data, size);
  FUZZ_CHECK(got.textBytes + (got.sent >= 32 ? 32 : got.sent) <= got.sent);
  FUZZ_CHECK(got.textCapacity <= 2 * got.sent + 64);
  if (got.complete) FUZZ_CHECK(got.kind >= 1 && got.kind <= 5);
  return 0;
}
