/*
 * Measures a stream by seeking to its end, then restores the position.
 */
#include "win/stream.h"

namespace win {

std::int64_t TStream::Size() {
  const std::int64_t pos = Seek(0, TSeekOrigin::soCurrent);
  const std::int64_t end = Seek(0, TSeekOrigin::soEnd);
  Seek(pos, TSeekOrigin::soBeginning);
  return end;
}

}  // namespace win
