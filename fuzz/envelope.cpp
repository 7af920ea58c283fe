// The client's undoing of an authority answer (gzip, Base64, AES, UTF-8 check), the JSON
// members of the answer, the exchange-file masking and the task table reader. An answer
// that fails a step gives the client's failure result; one that would inflate past the
// answer limit is refused without being held.
#include "steps.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)fuzz::EnvelopeStep(data, size);
  return 0;
}
