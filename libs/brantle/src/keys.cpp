#include "brantle/keys.h"

#include "brantle/config.h"
#include "win/ini.h"
#include "win/paths.h"

namespace brantle {

std::string GetKeySetting(std::string_view name, std::string_view defaultValue, std::string_view installDir) {
  const std::string file =
      installDir.empty() ? ZevoStaticFile() : win::NativePath("AppComs\\Main\\ZevoStatic.cfg", installDir);
  std::string value = win::GetPrivateProfileString(kKeysSection, name, "", file);
  if (value.empty()) return std::string(defaultValue);
  return value;
}

std::string PluginParamKey() { return GetKeySetting("PluginParamKey", "pLm3vRtqb58nwxy*"); }

std::string ConfigFileKey(std::string_view installDir) {
  return GetKeySetting("ConfigFileKey", "BrimQT73WXKRNP", installDir);
}

// The default of the file cipher's key was chosen once for this system; an installation
// sets its own under [Keys] "FileCipherKey".
std::string FileCipherKey() { return GetKeySetting("FileCipherKey", "Wv6Nq2Hc8Tj4Lp0R"); }

std::string TokenKey() { return GetKeySetting("TokenKey", "wq47hj2!"); }

std::string EtaxPasswordKey() { return GetKeySetting("EtaxPasswordKey", "pLm3vRtqb58nwxy*"); }

std::string ProxyPasswordKey() { return GetKeySetting("ProxyPasswordKey", "~k%5m2x8!qz=[+}r"); }

// The short-text cipher's default key was chosen once for this system: "Hx7#qT2vLm9!pZ4w".
std::string ShortTextKey() { return GetKeySetting("ShortTextKey", "Hx7#qT2vLm9!pZ4w"); }

// The pack cipher's default key was chosen once for this system.
std::string PackCipherKey() { return GetKeySetting("PackCipherKey", "CorvellPackKey017"); }

}  // namespace brantle

namespace brantle {

// The default is a demonstration value; an installation sets its own under [Keys].
std::string DatabaseKey(std::string_view installDir) { return GetKeySetting("DatabaseKey", "DunlinDb", installDir); }

// The default is a demonstration value; an installation sets its own under [Keys].
std::string DBUpgradeKey(std::string_view installDir) {
  return GetKeySetting("DBUpgradeKey", "DunlinUp", installDir);
}

// The cloud keys' defaults were chosen once for this system; an installation sets its own.
std::string CloudSignText(std::string_view installDir) {
  return GetKeySetting("CloudSignText", "CorvellCloudCaller", installDir);
}

std::string CloudSignKey(std::string_view installDir) {
  return GetKeySetting("CloudSignKey", "Qm8#zT4vKp1!wR6y", installDir);
}

std::string CloudStorageKeyKey(std::string_view installDir) {
  return GetKeySetting("CloudStorageKeyKey", "Ns3$hV9cXe2@Lb7u", installDir);
}

// The default is a demonstration value; an installation sets its own under [Keys].
std::string WebCSProductKey(std::string_view installDir) {
  return GetKeySetting("WebCSProductKey", std::string(48, '0'), installDir);
}

std::string MerKeyPassPhrase(std::string_view installDir) {
  return GetKeySetting("MerKeyPassPhrase", "DunlinMk", installDir);
}

// The defaults of the cloud workflow's password keys are those of the delivered configuration.
std::string CloudRegisterKey(std::string_view installDir) {
  return GetKeySetting("CloudRegisterKey", "CloudRegKey014", installDir);
}

std::string CloudRememberKey(std::string_view installDir) {
  return GetKeySetting("CloudRememberKey", "CloudRemKey13", installDir);
}

std::string DatabaseFileOf(std::string_view name, std::string_view sorrelIni, std::string_view installDir) {
  if (name.empty()) return {};
  const std::string base = installDir.empty() ? win::InstallDir() : std::string(installDir);
  const std::string ini =
      sorrelIni.empty() ? win::NativePath("AppModules/DUNLIN/Common/Sorrel.ini", base) : std::string(sorrelIni);
  const std::string configured =
      win::GetPrivateProfileString("Config", "DBFile_" + std::string(name), "", ini);
  if (!configured.empty()) return win::NativePath(configured, base);
  if (name == kMainConnectionName) return win::NativePath("AppModules/DUNLIN/Data/data.db", base);
  return {};
}

}  // namespace brantle
