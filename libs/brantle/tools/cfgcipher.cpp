// cfgcipher: enciphers or deciphers one file in the format of the configuration cipher.
//
//   cfgcipher encrypt|decrypt <key setting> <input> <output> [<installation folder>]
//
// The key setting is "ConfigFileKey" or "FileCipherKey"; its value is read from [Keys] of
// "AppComs\Main\ZevoStatic.cfg" in the installation folder (the default value when the
// folder is not given or does not set it). Exit code 0 on success, 1 on a failure (with a
// message on standard error), 2 on a wrong command line.
#include <cstdio>
#include <string>

#include "brantle/cfgcipher.h"
#include "brantle/keys.h"
#include "win/files.h"
#include "win/paths.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: cfgcipher encrypt|decrypt <ConfigFileKey|FileCipherKey> <input> <output> "
               "[<installation folder>]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5 && argc != 6) return Usage();
  const std::string mode = argv[1], keyName = argv[2], input = argv[3], output = argv[4];
  if (mode != "encrypt" && mode != "decrypt") return Usage();
  // Without a folder no installation's settings apply: point at an empty place.
  win::SetInstallDir(argc == 6 ? argv[5] : "/nonexistent-installation/");
  std::string key;
  if (keyName == "ConfigFileKey") key = brantle::ConfigFileKey();
  else if (keyName == "FileCipherKey") key = brantle::FileCipherKey();
  else return Usage();

  const auto in = win::ReadFileBytes(input);
  if (!in) {
    std::fprintf(stderr, "cfgcipher: cannot read %s\n", input.c_str());
    return 1;
  }
  std::string out;
  if (mode == "encrypt") {
    try {
      out = brantle::GetEncryptCfgMemToMem(*in, key);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "cfgcipher: %s\n", e.what());
      return 1;
    }
  } else {
    const int code = brantle::GetDecryptCfgMemToMem(*in, key, out);
    if (code != brantle::kCfgDecryptOk) {
      std::fprintf(stderr, "cfgcipher: %s: %s (%d)\n", input.c_str(), brantle::GetEncryptDecryptRetMsg(code).c_str(),
                   code);
      return 1;
    }
  }
  if (!win::WriteFileAtomic(output, out)) {
    std::fprintf(stderr, "cfgcipher: cannot write %s\n", output.c_str());
    return 1;
  }
  return 0;
}
