// The sub-application descriptor (".app") reader on arbitrary plain text (enciphered as the
// installation stores it), and the version comparison on the version it yields.
#include <cstddef>
#include <cstdint>
#include <string>

#include "brantle/cfgcipher.h"
#include "brantle/frame.h"
#include "brantle/keys.h"
#include "brantle/versioncmp.h"
#include "hosting/appcontainer.h"
#include "installation.h"
#include "split.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Installation();
  const std::string plain(reinterpret_cast<const char*>(data), size);
  // The frame code and tables outlive a single call, so they are set again for each input to keep
  // runs independent of each other.
  brantle::SetFrameAppCode("A01");
  auto& tables = brantle::FrameTables();
  tables.Const_BaseAppCode = "01";
  tables.gsMainFrameInfo = nullptr;
  tables.gsAppVerTypeCode = "10";
  corvell::FreeAppContainer();
  corvell::TAppContainer* container = corvell::GetAppContainer();
  const std::string path = fuzz::WriteInstallationFile(
      "AppComs/Main/fuzz.app", brantle::GetEncryptCfgMemToMem(plain, brantle::ConfigFileKey()));
  std::string err, root, code, upgrade;
  (void)container->LoadAppCfgFile(path, err, root, code, upgrade);
  // Freed before and after the load, so no container state reaches the next input; the four result
  // strings are locals and stay valid.
  corvell::FreeAppContainer();

  // The version is what follows the first '=', so "A=1.2" gives "1.2"; without one, up to 64 bytes
  // of the raw input are compared instead.
  const std::size_t eq = upgrade.find('=');
  const std::string version = eq == std::string::npos ? plain.substr(0, 64) : upgrade.substr(eq + 1);
  for (const char* other : {"1.2.102", "V1.2", "", "1.2.102.0", "x"}) {
    const int ab = brantle::CompareVersions(version, other);
    FUZZ_CHECK(ab >= -1 && ab <= 1);
    // Swapping the operands must flip the sign, so 1 one way requires -1 the other, and 0 requires
    // 0.
    FUZZ_CHECK(ab == -brantle::CompareVersions(other, version));
  }
  FUZZ_CHECK(brantle::CompareVersions(version, version) == 0);
  return 0;
}
