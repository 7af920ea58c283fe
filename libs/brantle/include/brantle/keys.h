#pragma once
// The keys the system's ciphers use are settings, read here and nowhere else: section
// [Keys] of "AppComs\Main\ZevoStatic.cfg" in the installation folder. Each key has the
// value of the delivered configuration as its default.
#include <string>
#include <string_view>

namespace brantle {

// The section the keys are read from.
inline constexpr std::string_view kKeysSection = "Keys";

// The value of [Keys] name, or the default when the file, the section or the key is
// missing or the value is empty.
std::string GetKeySetting(std::string_view name, std::string_view defaultValue);

// Key of the parameter text handed to the portal in plug-in mode ("data=").
std::string PluginParamKey();

// Key of the installation's enciphered configuration files ("ConfigFileKey").
std::string ConfigFileKey();
// Key of FileEncrypt/FileDecrypt ("FileCipherKey").
std::string FileCipherKey();
// Key of the login token another program hands the portal ("TokenKey", 8 characters).
std::string TokenKey();
// Key of the e-tax password of the command line ("EtaxPasswordKey", 16 characters).
std::string EtaxPasswordKey();
// Key of the short-text cipher EncryptStr/DecryptStr ("ShortTextKey", 16 characters).
std::string ShortTextKey();

}  // namespace brantle
