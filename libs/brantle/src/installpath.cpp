// The install-path file and the PATH folders.
#include "brantle/installpath.h"

#include <filesystem>
#include <system_error>

#include "win/ini.h"
#include "win/paths.h"

namespace brantle {

std::string GetInstallPathFile() { return win::CommonRoot() + "Tavrin/Common/installpath.ini"; }

bool WriteProductFilename(std::string_view productCode, std::string_view file, std::string_view version) {
  if (productCode.empty()) return false;
  const std::string path = GetInstallPathFile();
  std::error_code ec;
  // A failure here is not reported on its own; the writes below decide the result.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  // Version is written only after FileName succeeded, so a false result can still leave a new
  // FileName beside the old Version.
  return win::WritePrivateProfileString(productCode, "FileName", file, path) &&
         win::WritePrivateProfileString(productCode, "Version", version, path);
}

std::string GetPathEnvironment() { return {}; }

}  // namespace brantle
