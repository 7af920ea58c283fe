#pragma once
// A stand-in for the registry: string values kept in the INI file "registry.ini" of
// UserConfigDir(). Section = the root's name + "\" + the key path
// ("HKEY_CURRENT_USER\Software\Tavrin"), key = the value name ("@" for the default value,
// the empty name). Key paths and value names match without regard to ASCII case; leading,
// trailing and repeated "\" of a key path are ignored. Values are stored between double
// quotes, so blanks and quotes at their ends survive.
#include <optional>
#include <string>
#include <string_view>

namespace win {

enum class HKEY { ClassesRoot, CurrentUser, LocalMachine, Users, PerformanceData, CurrentConfig, DynData };
inline constexpr HKEY HKEY_CLASSES_ROOT = HKEY::ClassesRoot;
inline constexpr HKEY HKEY_CURRENT_USER = HKEY::CurrentUser;
inline constexpr HKEY HKEY_LOCAL_MACHINE = HKEY::LocalMachine;
inline constexpr HKEY HKEY_USERS = HKEY::Users;
inline constexpr HKEY HKEY_PERFORMANCE_DATA = HKEY::PerformanceData;
inline constexpr HKEY HKEY_CURRENT_CONFIG = HKEY::CurrentConfig;
inline constexpr HKEY HKEY_DYN_DATA = HKEY::DynData;

// "HKEY_CURRENT_USER" and so on (canonical upper case).
std::string RegRootName(HKEY root);
// The root named in any case ("hkey_local_machine"); also "HKCR", "HKCU", "HKLM", "HKU",
// "HKCC". nullopt for other names.
std::optional<HKEY> RegRootFromName(std::string_view name);

// The file that holds the values: UserConfigDir() + "registry.ini".
std::string RegistryFileName();

std::optional<std::string> RegReadString(HKEY root, std::string_view keyPath, std::string_view valueName);
// Creates the key as needed. False when the file cannot be written, or the value or name
// holds a line break, or the name holds "=" or begins with ";" or "[" or a blank.
bool RegWriteString(HKEY root, std::string_view keyPath, std::string_view valueName, std::string_view value);
// True when the value is gone afterwards (also when it was not there).
bool RegDeleteValue(HKEY root, std::string_view keyPath, std::string_view valueName);
// True once a value was written to the key or a sub-key of it (deleting the values leaves
// the key, as on Windows) until RegDeleteKey.
bool RegKeyExists(HKEY root, std::string_view keyPath);
// Deletes the key with its values and sub-keys.
bool RegDeleteKey(HKEY root, std::string_view keyPath);

}  // namespace win
