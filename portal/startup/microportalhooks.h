#pragma once
// Where start-up reads the micro portal's settings and code. Start-up cannot reach the
// container, so the program installs answers from it; until then every setting reads as its
// default, no key exists and the code is "".
#include <functional>
#include <string>
#include <string_view>

namespace corvell {

struct TMicroPortalHooks {
  std::function<std::string(std::string_view section, std::string_view key, std::string_view defaultValue)>
      sysConfigParam;
  std::function<bool(std::string_view section, std::string_view key)> hasSysConfigKey;
  std::function<std::string()> appCode;
  // The code of the current sub-application ("" before one is current).
  std::function<std::string()> currentSubAppCode;
};

// Installs the answers (empty members keep the defaults).
void SetMicroPortalHooks(TMicroPortalHooks hooks);
// The current sub-application's code through the hooks ("" when unset).
std::string CurrentSubAppCode();

}  // namespace corvell
