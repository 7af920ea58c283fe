/*
 * Emulates the Windows registry on top of one INI file in the user's config folder. A key becomes
 * a section named by its full path and a value becomes a line in that section, so Section() and
 * Key() do the mapping for the read, write and delete functions. Keys have no record of their own:
 * one exists as long as its section or a section below it does.
 */
#include "win/registry.h"

#include "win/ini.h"
#include "win/paths.h"
#include "win/text.h"

namespace win {
namespace {

// shortName is null for roots without a short form, so a lookup must test it before comparing.
struct RootName {
  HKEY root;
  const char* name;
  const char* shortName;
};
constexpr RootName kRoots[] = {
    {HKEY::ClassesRoot, "HKEY_CLASSES_ROOT", "HKCR"},
    {HKEY::CurrentUser, "HKEY_CURRENT_USER", "HKCU"},
    {HKEY::LocalMachine, "HKEY_LOCAL_MACHINE", "HKLM"},
    {HKEY::Users, "HKEY_USERS", "HKU"},
    {HKEY::PerformanceData, "HKEY_PERFORMANCE_DATA", nullptr},
    {HKEY::CurrentConfig, "HKEY_CURRENT_CONFIG", "HKCC"},
    {HKEY::DynData, "HKEY_DYN_DATA", nullptr},
};

// "ROOT\key\path" with the path's extra separators removed; "/" is a name character.
std::string Section(HKEY root, std::string_view keyPath) {
  // CurrentUser with "\Software\\App\" gives "HKEY_CURRENT_USER\Software\App", so differently
  // written paths reach the same section.
  std::string out = RegRootName(root);
  std::string part;
  auto flush = [&] {
    std::string t = Trim(part);
    if (!t.empty()) out += "\\" + t;
    part.clear();
  };
  for (char c : keyPath) {
    if (c == '\\') flush();
    else part += c;
  }
  // The last element has no separator after it and has to be added here.
  flush();
  return out;
}

// The unnamed default value is stored as "@". Names an INI line can't hold give no key: "=" would
// end the name early, ";" or "[" in front would make a comment or section, and outer blanks would
// be lost.
std::optional<std::string> Key(std::string_view valueName) {
  if (valueName.empty()) return std::string("@");
  if (valueName.find_first_of("=\r\n") != std::string_view::npos) return std::nullopt;
  const char first = valueName.front();
  if (first == ';' || first == '[' || Trim(valueName).size() != valueName.size()) return std::nullopt;
  return std::string(valueName);
}

bool IsSameOrSubKey(std::string_view section, std::string_view key) {
  if (section.size() < key.size() || !SameTextAscii(section.substr(0, key.size()), key)) return false;
  // The character after the prefix must be a separator, so "Root\App" covers "Root\App\Sub" but
  // not "Root\Apple".
  return section.size() == key.size() || section[key.size()] == '\\';
}

}  // namespace

std::string RegRootName(HKEY root) {
  for (const auto& r : kRoots)
    if (r.root == root) return r.name;
  return "HKEY_CURRENT_USER";
}

std::optional<HKEY> RegRootFromName(std::string_view name) {
  for (const auto& r : kRoots)
    if (SameTextAscii(name, r.name) || (r.shortName && SameTextAscii(name, r.shortName))) return r.root;
  return std::nullopt;
}

std::string RegistryFileName() { return UserConfigDir() + "registry.ini"; }

std::optional<std::string> RegReadString(HKEY root, std::string_view keyPath, std::string_view valueName) {
  auto key = Key(valueName);
  if (!key) return std::nullopt;
  TIniFile ini(RegistryFileName());
  const std::string section = Section(root, keyPath);
  // Asking first keeps a missing value apart from one stored as an empty string.
  if (!ini.ValueExists(section, *key)) return std::nullopt;
  return ini.ReadString(section, *key, "");
}

bool RegWriteString(HKEY root, std::string_view keyPath, std::string_view valueName, std::string_view value) {
  auto key = Key(valueName);
  // A line break inside the value would spill over into further lines of the file, so it is
  // refused.
  if (!key || value.find_first_of("\r\n") != std::string_view::npos) return false;
  // The quotes are taken off again when the value is read.
  return WritePrivateProfileString(Section(root, keyPath), *key, "\"" + std::string(value) + "\"",
                                   RegistryFileName());
}

bool RegDeleteValue(HKEY root, std::string_view keyPath, std::string_view valueName) {
  auto key = Key(valueName);
  // Such a name can't have been stored, so the wanted state already holds.
  if (!key) return true;
  return WritePrivateProfileString(Section(root, keyPath), *key, std::nullopt, RegistryFileName());
}

bool RegKeyExists(HKEY root, std::string_view keyPath) {
  const std::string file = RegistryFileName();
  const std::string key = Section(root, keyPath);
  for (const auto& section : GetPrivateProfileSectionNames(file))
    if (IsSameOrSubKey(section, key)) return true;
  return false;
}

bool RegDeleteKey(HKEY root, std::string_view keyPath) {
  const std::string file = RegistryFileName();
  const std::string key = Section(root, keyPath);
  if (key == RegRootName(root)) return false;  // never a whole root
  // Each matching section is deleted even after a failure, because the delete call stands before
  // "&& ok"; one failure still makes the result false.
  bool ok = true;
  for (const auto& section : GetPrivateProfileSectionNames(file))
    if (IsSameOrSubKey(section, key)) ok = DeletePrivateProfileSection(section, file) && ok;
  return ok;
}

}  // namespace win
