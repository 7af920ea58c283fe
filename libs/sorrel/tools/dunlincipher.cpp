// dunlincipher: enciphers or deciphers one file of the declaration client's installation.
//
//   dunlincipher file|checked encrypt|decrypt <key setting> <input> <output> [<installation folder>]
//
// "file" is the common functions' file cipher (mode 0); "checked" the checked container
// (32 upper-case hexadecimal digits of the payload's MD5, then the payload enciphered in
// 8-byte blocks, a final 1 to 7 bytes as they are). The key setting is "DBUpgradeKey" or
// "ConfigFileKey"; its value is read from [Keys] of "AppComs\Main\ZevoStatic.cfg" in the
// installation folder (the default value when the folder is not given or does not set
// it). Exit code 0 on success, 1 on a failure (with a message on standard error), 2 on a
// wrong command line. The key is never printed.
#include <cstdio>
#include <filesystem>
#include <string>

#include "brantle/keys.h"
#include "sorrel/codec.h"
#include "sorrel/desfile.h"
#include "win/files.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: dunlincipher file|checked encrypt|decrypt <DBUpgradeKey|ConfigFileKey> <input> <output> "
               "[<installation folder>]\n");
  return 2;
}

int Fail(const std::string& text) {
  std::fprintf(stderr, "dunlincipher: %s\n", text.c_str());
  return 1;
}

int Checked(bool encrypt, const std::string& key, const std::string& input, const std::string& output) {
  namespace codec = sorrel::codec;
  const auto in = win::ReadFileBytes(input);
  if (!in) return Fail("cannot read " + input);
  std::string key8;
  if (!codec::DesKeyOfText(key, key8)) return Fail("the key is not valid UTF-8");
  std::string out;
  if (encrypt) {
    std::string payload = *in;
    if (!codec::DesEcbTransform(payload, key8, true)) return Fail("no DES cipher");
    codec::MD5HexUpper(payload, out);
    out += payload;
  } else {
    if (in->size() < 32) return Fail(input + ": too short for a checked container");
    std::string payload = in->substr(32), digest;
    codec::MD5HexUpper(payload, digest);
    if (digest != in->substr(0, 32)) return Fail(input + ": digest mismatch");
    if (!codec::DesEcbTransform(payload, key8, false)) return Fail("no DES cipher");
    out = std::move(payload);
  }
  if (!win::WriteFileAtomic(output, out)) return Fail("cannot write " + output);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6 && argc != 7) return Usage();
  namespace fs = std::filesystem;
  const std::string kind = argv[1], mode = argv[2], keyName = argv[3];
  // Names relative to the current folder (the layer would take them below the program's).
  const std::string input = fs::absolute(argv[4]).string(), output = fs::absolute(argv[5]).string();
  if ((kind != "file" && kind != "checked") || (mode != "encrypt" && mode != "decrypt")) return Usage();
  // Without a folder no installation's settings apply: point at an empty place.
  const std::string installDir = argc == 7 ? fs::absolute(argv[6]).string() + "/" : "/nonexistent-installation/";
  std::string key;
  if (keyName == "DBUpgradeKey") key = brantle::DBUpgradeKey(installDir);
  else if (keyName == "ConfigFileKey") key = brantle::ConfigFileKey(installDir);
  else return Usage();

  const bool encrypt = mode == "encrypt";
  if (kind == "checked") return Checked(encrypt, key, input, output);
  if (!sorrel::codec::TransformFile(input, output, key, 0, encrypt)) return Fail("cannot transform " + input);
  return 0;
}
