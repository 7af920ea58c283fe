#pragma once
// The current sub-application's user configuration (the platform manager's user
// configuration file of the current code), read and written through the base functions'
// INI operations. Free of Qt.
#include <string>
#include <string_view>

namespace ashlow {

class TConfigUtil {
 public:
  // The value of the key, else the default. Throws std::runtime_error when the platform
  // manager or the base functions cannot be had.
  static void Get(std::string_view section, std::string_view key, std::string& value,
                  std::string_view defaultValue = {});
  // Writes the value (the file is replaced whole); false when it could not be written.
  // Throws as Get.
  static bool Set(std::string_view section, std::string_view key, std::string_view value);
  // The file both use.
  static std::string ConfigFile();
};

}  // namespace ashlow
