// The installation's enciphered XML files: the deciphering, then the function-configuration
// and menu-configuration readers and the plain XML reader on the deciphered text. The first
// byte chooses whether the rest is the file as stored (bit 0 clear: the decipher sees
// arbitrary bytes) or the plain text (bit 0 set: it is enciphered first, so the readers
// see arbitrary XML); bit 1 feeds the rest to the function cache reader as a cache body.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include <pugixml.hpp>

#include "brantle/cfgcipher.h"
#include "brantle/frame.h"
#include "brantle/keys.h"
#include "brantle/xmldoc.h"
#include "hosting/funcconfig.h"
#include "hosting/subappconfig.h"
#include "installation.h"
#include "split.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  fuzz::Installation();
  const std::uint8_t mode = data[0];
  const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);

  if (mode & 2) {
    corvell::TFuncConfigList list;
    std::string msg;
    (void)corvell::LoadFuncConfigCache("FZ", "FuncConfig.pf", msg, list, "FuncConfig.xml", rest);
    return 0;
  }

  std::string plain;
  std::string stored = rest;
  if (mode & 1) {
    plain = rest;
    stored = brantle::GetEncryptCfgMemToMem(plain, brantle::ConfigFileKey());
  } else {
    const int code = brantle::GetDecryptCfgMemToMem(stored, brantle::ConfigFileKey(), plain);
    FUZZ_CHECK(code == brantle::kCfgDecryptOk || plain.empty());
    if (code != brantle::kCfgDecryptOk) return 0;
  }
  try {
    (void)brantle::LoadXmlDocumentFromXML(plain);
  } catch (const std::exception&) {
  }
  const std::string funcFile = fuzz::WriteInstallationFile("AppComs/Main/FuncConfig.xml", stored);
  corvell::TFuncConfigList funcs;
  std::string msg;
  (void)corvell::ParseFuncConfigFile("FZ", funcFile, "FP", "20260101000000", "FuncConfig.xml", msg, funcs, "Fuzz");
  const std::string menuFile = fuzz::WriteInstallationFile("AppComs/Main/MenuConfig.xml", stored);
  corvell::TMenuPosConfigList menus;
  (void)corvell::LoadMenuPosConfig(menuFile, "MenuConfig.xml", msg, menus, "Fuzz");
  brantle::FrameTables().gsAppFuncHash.Clear();  // the function table would grow from run to run
  return 0;
}
