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

}  // namespace brantle
