#include "brantle/keys.h"

#include "brantle/config.h"
#include "win/ini.h"

namespace brantle {

std::string GetKeySetting(std::string_view name, std::string_view defaultValue) {
  std::string value = win::GetPrivateProfileString(kKeysSection, name, "", ZevoStaticFile());
  if (value.empty()) return std::string(defaultValue);
  return value;
}

std::string PluginParamKey() { return GetKeySetting("PluginParamKey", "pLm3vRtqb58nwxy*"); }

std::string ConfigFileKey() { return GetKeySetting("ConfigFileKey", "BrimQT73WXKRNP"); }

// The default of the file cipher's key was chosen once for this system; an installation
// sets its own under [Keys] "FileCipherKey".
std::string FileCipherKey() { return GetKeySetting("FileCipherKey", "Wv6Nq2Hc8Tj4Lp0R"); }

std::string TokenKey() { return GetKeySetting("TokenKey", "wq47hj2!"); }

std::string EtaxPasswordKey() { return GetKeySetting("EtaxPasswordKey", "pLm3vRtqb58nwxy*"); }

// The short-text cipher's default key was chosen once for this system: "Hx7#qT2vLm9!pZ4w".
std::string ShortTextKey() { return GetKeySetting("ShortTextKey", "Hx7#qT2vLm9!pZ4w"); }

}  // namespace brantle
