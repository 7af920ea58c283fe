/*
 * Reads and writes single INI values through services fetched anew on each call; the file path is
 * not cached either.
 */
#include "framework/ConfigUtil.h"

#include "baseservice/services.h"

namespace ashlow {

std::string TConfigUtil::ConfigFile() {
  sorrel::Ref<sorrel::IPlatformManager> pm;
  baseservice::GetPlatformManager(pm);
  return pm->GetSubAppUserConfigFile("");
}

void TConfigUtil::Get(std::string_view section, std::string_view key, std::string& value,
                      std::string_view defaultValue) {
  // Both services are fetched before the assignment, so if either lookup throws, value keeps what
  // the caller had in it.
  const std::string file = ConfigFile();
  sorrel::Ref<sorrel::IBaseFuncs> funcs;
  baseservice::GetBaseFuncs(funcs);
  value = funcs->ReadIniValue(file, section, key, defaultValue);
}

bool TConfigUtil::Set(std::string_view section, std::string_view key, std::string_view value) {
  const std::string file = ConfigFile();
  sorrel::Ref<sorrel::IBaseFuncs> funcs;
  baseservice::GetBaseFuncs(funcs);
  return funcs->WriteIniValue(file, section, key, value);
}

}  // namespace ashlow
