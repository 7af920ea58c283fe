/*
 * Locates the configuration files and reads single values from them, with the caller's default
 * passed along to the INI reader. The per-user file depends on the current frame code, which is
 * checked before it becomes part of a file name. An empty path is the sign that no such file may
 * be used.
 */
#include "brantle/config.h"

#include "brantle/frame.h"
#include "win/ini.h"
#include "win/paths.h"

namespace brantle {

std::string ZevoStaticFile() { return win::NativePath("AppComs\\Main\\ZevoStatic.cfg"); }

std::string ZevoParamsGet(std::string_view, std::string_view, std::string_view defaultValue, std::string_view) {
  return std::string(defaultValue);
}

std::string GetZevoStaticParam(std::string_view key, std::string_view defaultValue) {
  return win::GetPrivateProfileString("StaticInfo", key, defaultValue, ZevoStaticFile());
}

std::string SysConfigFile() { return win::NativePath("SysConfig.ini"); }

std::string GetSysConfigParam(std::string_view section, std::string_view key,
                              std::string_view defaultValue) {
  return win::GetPrivateProfileString(section, key, defaultValue, SysConfigFile());
}

namespace {

// The frame code comes from the command line; it names a file, so only letters, digits,
// "_" and "-" are taken (no folder separators, no "..").
bool IsPlainCode(std::string_view code) {
  // An empty code passes, since the loop finds nothing to refuse; the file is then
  // "UserConfig_.ini".
  for (char c : code) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

std::string UserConfigFile() {
  std::string code = GetRealFrameCode();
  // A code like "a/b" gives an empty path, which GetUserConfigParam answers with the default
  // value.
  if (!IsPlainCode(code)) return {};
  return win::NativePath("AppComs\\Main\\UserConfig_" + code + ".ini");
}

std::string GetUserConfigParam(std::string_view section, std::string_view key,
                               std::string_view defaultValue) {
  std::string file = UserConfigFile();
  if (file.empty()) return std::string(defaultValue);
  return win::GetPrivateProfileString(section, key, defaultValue, file);
}

bool WriteIniValueString(std::string_view file, std::string_view section, std::string_view key,
                         std::string_view value) {
  // An empty path is refused before NativePath sees it, so the result of UserConfigFile can be
  // passed on directly.
  if (file.empty()) return false;
  return win::WritePrivateProfileString(section, key, value, win::NativePath(file));
}

}  // namespace brantle
