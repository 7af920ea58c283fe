// Parameter texts, the module's sub-application code and main connection name, INI helpers.
#include "baseservice/commonutils.h"

#include "baseservice/runtime.h"
#include "veyra/veyra.h"
#include "win/ini.h"
#include "win/paths.h"
#include "win/text.h"

namespace baseservice {

// ---- Parameter texts ----
std::string ReplaceText(std::string_view text, std::string_view find, std::string_view replacement,
                        bool caseSensitive) {
  // An empty search text would match at the same position for ever, because the loop below
  // advances by the needle's length.
  if (find.empty()) return std::string(text);
  // Folded copies serve only to find positions. The kept pieces are cut from the original text at
  // the same offsets, so folding must not change the length.
  const std::string haystack = caseSensitive ? std::string(text) : win::AsciiUpper(text);
  const std::string needle = caseSensitive ? std::string(find) : win::AsciiUpper(find);
  std::string result;
  result.reserve(text.size());
  size_t from = 0;
  for (size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, from)) {
    result.append(text.substr(from, at - from));
    result.append(replacement);
    from = at + needle.size();
  }
  result.append(text.substr(from));
  return result;
}

std::string EscapeParamValue(std::string_view text) {
  // Neither replacement contains the other's separator, so the second pass leaves the first one's
  // output alone: "a=1;b" becomes "a&eq%1&lim%b".
  return ReplaceText(ReplaceText(text, "=", "&eq%", true), ";", "&lim%", true);
}

void SplitParamText(std::string_view text, win::TStringList& list, char separator) {
  size_t from = 0;
  // At the last piece, from becomes size + 1, which ends the loop. Empty pieces are dropped:
  // "a;;b;" yields "a" and "b".
  while (from <= text.size()) {
    size_t at = text.find(separator, from);
    if (at == std::string_view::npos) at = text.size();
    if (at > from) list.Add(std::string(text.substr(from, at - from)));
    from = at + 1;
  }
}

std::string SetParamValue(std::string_view text, std::string_view name, std::string_view value) {
  const std::string escaped = EscapeParamValue(value);
  const std::string item = std::string(name) + "=" + escaped;
  if (text.empty()) return item;

  win::TStringList items;
  SplitParamText(text, items, ';');
  for (int i = 0; i < items.Count(); ++i) {
    const std::string& current = items[i];
    const size_t eq = current.find('=');
    // Names match without regard to ASCII case; items that have no "=" are passed over but kept in
    // the rebuilt text.
    if (eq == std::string::npos || !win::SameTextAscii(std::string_view(current).substr(0, eq), name)) continue;
    // The first match keeps its own spelling and place. With "A=1;B=2", setting b to 3 returns
    // "A=1;B=3;" with a closing separator, while setting C to 3 returns "A=1;B=2;C=3" without one.
    items.Put(i, current.substr(0, eq + 1) + escaped);
    std::string rebuilt;
    for (int j = 0; j < items.Count(); ++j) rebuilt += items[j] + ";";
    return rebuilt;
  }
  std::string result(text);
  if (result.back() != ';') result += ';';
  return result + item;
}

// ---- Module identity ----
std::string GetModuleFileNameText() { return GetModulePathName(); }

std::string GetModuleSubAppCode() {
  // The module's own file does not move while it is loaded: its native form is worked out
  // once (every data-access statement asks for the connection name through here).
  static const std::string native = win::NativePath(GetModuleFileNameText());
  // A record registered for this module's file wins over the current sub-application code.
  if (auto record = veyra::GetSubAppMoudleByNativePath(native)) return record->code;
  return veyra::GetCurSubAppCode();
}

std::string GetMainConnectionName() {
  return GetModuleSubAppCode() == "M7" ? DunlinMainConnectionName : CalderMainConnectionName;
}

// ---- INI helpers ----
void ReadIniString(std::string_view file, std::string_view section, std::string_view key,
                   std::string_view defaultValue, std::string& value) {
  // On this early return value keeps what the caller put there; defaultValue is not assigned.
  if (section.empty() || key.empty() || !win::FileExists(file)) return;
  value = win::GetPrivateProfileString(section, key, defaultValue, file);
}

void WriteIniString(std::string_view file, std::string_view section, std::string_view key,
                    std::string_view value) noexcept {
  // The method is noexcept, so an exception that got past this handler would end the process.
  // Failures are therefore silent to the caller.
  try {
    const std::string native = win::NativePath(file);
    const size_t slash = native.rfind('/');
    // A slash at position 0 means the file lies in the root folder, which needs no creating.
    if (slash != std::string::npos && slash > 0) {
      const std::string folder = native.substr(0, slash);
      if (!win::DirectoryExists(folder)) win::ForceDirectories(folder);
    }
    if (section.empty() || key.empty()) return;
    win::WritePrivateProfileString(section, key, value, native);
  } catch (...) {
  }
}

}  // namespace baseservice
