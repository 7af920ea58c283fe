// The numbered message table reader on arbitrary file contents, then message lookups with
// fields filled in.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "brantle/messages.h"
#include "split.h"

namespace {

const std::string& WorkFile() {
  static const std::string path = [] {
    std::string dir = (std::getenv("TMPDIR") ? std::string(std::getenv("TMPDIR")) : std::string("/tmp")) +
                      "/fuzz-msg-XXXXXX";
    if (!mkdtemp(dir.data())) std::abort();
    static std::string folder = dir;
    std::atexit([] {
      unlink((folder + "/ErrorMsg.erm").c_str());
      rmdir(folder.c_str());
    });
    return dir + "/ErrorMsg.erm";
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& file = WorkFile();
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) std::abort();
  }
  std::string msg;
  const bool loaded = brantle::InitMsgList("FUZZ", file, msg);
  FUZZ_CHECK(loaded || !msg.empty());
  const std::string fields = brantle::JoinMsgFields({"70017001", "%s", "a\\n"});
  for (int number : {0, 1, 101008, 101024, 101040, -1, 2147483647}) (void)brantle::GetMsg(number, fields);
  brantle::FreeMsgList();
  return 0;
}
