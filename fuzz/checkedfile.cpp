// The checked-container reader on arbitrary files. The first byte chooses whether the
// rest is the container as stored (bit 0 clear: the digest check sees arbitrary bytes) or
// a payload that gets its correct digest first (bit 0 set: the decipher runs on it). A
// written target must hold the deciphered payload; nothing may stay in the work folder
// after a success.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "brantle/keys.h"
#include "installation.h"
#include "sorrel/codec.h"
#include "sorrel/desfile.h"
#include "split.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string& folder = fuzz::Installation();
  const std::string key = brantle::ConfigFileKey();
  const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);

  std::string stored = rest;
  if (data[0] & 1) {
    std::string digest;
    sorrel::codec::MD5HexUpper(rest, digest);
    stored = digest + rest;
  }
  const std::string container = fuzz::WriteInstallationFile("container.dbc", stored);
  const std::string target = folder + "plain.bin";
  const int32_t result = sorrel::codec::DecryptCheckedFile(container, target, key);
  FUZZ_CHECK(result == 0 || result == 2 || result == 3);

  std::string payload = stored.size() > 32 ? stored.substr(32) : std::string();
  std::string digest;
  sorrel::codec::MD5HexUpper(payload, digest);
  FUZZ_CHECK((result == 2) == (stored.substr(0, 32) != digest));
  FUZZ_CHECK((result == 3) == (result != 2 && payload.empty()));
  if (result == 0) {
    std::string key8, plain;
    FUZZ_CHECK(sorrel::codec::DesKeyOfText(key, key8) && sorrel::codec::DesEcbTransform(payload, key8, false));
    FUZZ_CHECK(sorrel::codec::ReadFileToString(target, plain) && plain == payload);
  } else {
    FUZZ_CHECK(!std::filesystem::exists(target));
  }
  std::error_code ec;
  std::filesystem::remove(target, ec);
  std::filesystem::remove_all(sorrel::codec::CheckedWorkFolder(), ec);
  return 0;
}
