// The numbered message table reader on arbitrary file contents, then message lookups with
// fields filled in.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "brantle/messages.h"
#include "split.h"
#include "tempfile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string file = fuzz::WriteTempFile("ErrorMsg.erm", data, size);
  std::string msg;
  const bool loaded = brantle::InitMsgList("FUZZ", file, msg);
  FUZZ_CHECK(loaded || !msg.empty());
  const std::string fields = brantle::JoinMsgFields({"70017001", "%s", "a\\n"});
  for (int number : {0, 1, 101008, 101024, 101040, -1, 2147483647}) (void)brantle::GetMsg(number, fields);
  brantle::FreeMsgList();
  return 0;
}
