#pragma once
// Settings readers of the core library. Every reader takes a default that it answers for
// a missing file, section or key. File names are relative to the installation folder
// (GetAppPath()) and follow the platform's path rules (win::NativePath).
#include <string>
#include <string_view>

namespace brantle {

// "AppComs\Main\ZevoStatic.cfg", section "StaticInfo".
std::string ZevoStaticFile();
std::string GetZevoStaticParam(std::string_view key, std::string_view defaultValue = {});

// A value of the keyed parameter database (table, section, key, kind). There is no store
// yet: the default is answered.
std::string ZevoParamsGet(std::string_view table, std::string_view key, std::string_view defaultValue,
                          std::string_view kind);

// "SysConfig.ini" in the installation folder.
std::string SysConfigFile();
std::string GetSysConfigParam(std::string_view section, std::string_view key,
                              std::string_view defaultValue = {});

// "AppComs\Main\UserConfig_<frame code>.ini", the frame code from GetRealFrameCode().
// A frame code with other characters than letters, digits, "_" and "-" names no file
// (UserConfigFile() is "", GetUserConfigParam answers the default).
std::string UserConfigFile();
std::string GetUserConfigParam(std::string_view section, std::string_view key,
                               std::string_view defaultValue = {});

// Writes one value into an INI file (a relative name is taken below the installation
// folder). False when the file cannot be written; the folder must exist.
bool WriteIniValueString(std::string_view file, std::string_view section, std::string_view key,
                         std::string_view value);

}  // namespace brantle
