/*
 * Finds the folders of the running program and of the user, and cuts, joins and expands paths as
 * plain text. The separator helpers are the base of RemoveLastPathPart, and CombinePath uses that
 * in turn to resolve ".." parts. ExpandPathMacro is the other main path: it asks the environment,
 * then ShellFolder, then RegistryValue, which relies on ParseRegistryRef. Between these helpers an
 * empty string means "no value", so a variable or registry value that is set but empty counts the
 * same as a missing one.
 */
#include "startup/pathutil.h"

#include <dlfcn.h>
#include <link.h>
#include <pwd.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "startup/textutil.h"
#include "win/paths.h"
#include "win/registry.h"
#include "win/text.h"

namespace corvell {
namespace {

bool IsSep(char c) { return c == '\\' || c == '/'; }

// The cut keeps the slash, so "/opt/app/run" gives "/opt/app/" and a file name can be appended
// directly. A name without a slash gives "".
std::string FolderOf(const std::string& file) {
  size_t p = file.find_last_of('/');
  return p == std::string::npos ? std::string() : file.substr(0, p + 1);
}

std::string NameOf(const std::string& file) {
  size_t p = file.find_last_of('/');
  return p == std::string::npos ? file : file.substr(p + 1);
}

// Full path of the object file (program or library) that holds this code.
std::string ThisModulePath() {
  Dl_info info{};
  link_map* map = nullptr;
  // A static object has an address inside the object file this code is linked into, and that
  // address is what dladdr1 looks up.
  static const int anchor = 0;
  if (dladdr1(&anchor, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) != 0 &&
      map != nullptr && map->l_name != nullptr && map->l_name[0] != '\0') {
    std::error_code ec;
    // Resolves links and dots as far as the path exists. Failure is reported through ec, and the
    // link-map name is then returned unchanged.
    std::filesystem::path p = std::filesystem::weakly_canonical(map->l_name, ec);
    return ec ? std::string(map->l_name) : p.string();
  }
  return win::ProgramPath();  // the program itself has an empty link-map name
}

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

std::string HomeDir() {
  std::string home = Env("HOME");
  if (!home.empty()) return home;
  // The passwd record lives in static storage that a later call may overwrite, so the folder is
  // copied into the returned string at once.
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return {};
}

// An XDG base folder: the variable when it holds an absolute path, else ~/<fallback>.
std::string XdgBase(const char* var, const char* fallback) {
  std::string v = Env(var);
  // A relative value is ignored, as the XDG base directory rules demand, and the home folder is
  // used instead.
  if (!v.empty() && v.front() == '/') return v;
  std::string home = HomeDir();
  return home.empty() ? std::string() : home + "/" + fallback;
}

// A user folder such as XDG_DOCUMENTS_DIR: the environment, then the user-dirs.dirs file,
// then ~/<fallback>.
std::string XdgUserDir(const char* var, const char* fallback) {
  std::string v = Env(var);
  if (!v.empty() && v.front() == '/') return v;
  const std::string home = HomeDir();
  // A file that does not open makes the loop below end at once, which leaves the fallback folder.
  std::ifstream in(XdgBase("XDG_CONFIG_HOME", ".config") + "/user-dirs.dirs");
  const std::string prefix = std::string(var) + "=";
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(prefix, 0) != 0) continue;
    std::string value = line.substr(prefix.size());
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    // Five characters are the length of "$HOME": with home "/home/u", "$HOME/Docs" becomes
    // "/home/u/Docs".
    if (value.rfind("$HOME", 0) == 0) value = home + value.substr(5);
    // The first absolute value wins. A matching line with an unusable value does not end the
    // search, so a later line may still answer.
    if (!value.empty() && value.front() == '/') return value;
  }
  return home.empty() ? std::string() : home + "/" + fallback;
}

std::string ShellFolder(const std::string& name) {
  if (win::SameTextAscii(name, "AppData")) return XdgBase("XDG_CONFIG_HOME", ".config");
  if (win::SameTextAscii(name, "Local AppData"))
    return XdgBase("XDG_DATA_HOME", ".local/share");
  if (win::SameTextAscii(name, "Personal") || win::SameTextAscii(name, "My Documents"))
    return XdgUserDir("XDG_DOCUMENTS_DIR", "Documents");
  if (win::SameTextAscii(name, "Desktop")) return XdgUserDir("XDG_DESKTOP_DIR", "Desktop");
  if (win::SameTextAscii(name, "Common AppData")) {
    // Trailing slashes go so that the result looks like the other shell folders, but one character
    // is kept, so a root of "/" survives.
    std::string root = win::CommonRoot();
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    return root;
  }
  // An unknown name gives "", which lets ExpandPathMacro go on to the registry.
  return {};
}

// A text that is not a reference and a value that cannot be read both end as "", so the caller can
// simply try its next name.
std::string RegistryValue(const std::string& name) {
  std::optional<RegistryRef> ref = ParseRegistryRef(name);
  if (!ref) return {};
  std::optional<std::string> v = win::RegReadString(ref->root, ref->keyPath, ref->valueName);
  return v ? *v : std::string();
}

}  // namespace

std::string GetModuleDir() { return FolderOf(ThisModulePath()); }

std::string GetExeDir() { return win::ProgramDir(); }

std::string GetModuleFolder() {
  // The static is set on the first call, and C++ guarantees that this happens once even when
  // several threads arrive together.
  static const std::string folder = FolderOf(win::ProgramPath());
  return folder;
}

std::string GetModuleFileNameOnly() {
  static const std::string name = NameOf(win::ProgramPath());
  return name;
}

bool IsAbsolutePath(std::string_view path) {
  if (!path.empty() && path.front() == '/') return true;
  // Also guards the reads of index 0 and 1 below. "C:" is therefore not absolute, while "C:\" is.
  if (path.size() <= 2) return false;
  return path[1] == ':' || (path[0] == '\\' && path[1] == '\\');
}

bool IsDirectory(std::string_view path) { return !path.empty() && win::DirectoryExists(path); }

std::string NormalizeFolderPath(std::string_view path) {
  std::string p = win::Trim(path);
  if (p.empty() || IsSep(p.back())) return p;
  // "C:\data" gets a "\", while "data" and the mixed "a\b/c" get a "/".
  bool backslashOnly = p.find('\\') != std::string::npos && p.find('/') == std::string::npos;
  p += backslashOnly ? '\\' : '/';
  return p;
}

std::string StripLeadingSeparators(std::string_view path) {
  size_t i = 0;
  while (i < path.size() && IsSep(path[i])) ++i;
  return std::string(path.substr(i));
}

std::string StripTrailingSeparators(std::string_view path) {
  size_t n = path.size();
  while (n > 0 && IsSep(path[n - 1])) --n;
  return std::string(path.substr(0, n));
}

int FirstSeparatorPos(std::string_view path) {
  size_t p = path.find_first_of("\\/");
  return p == std::string_view::npos ? -1 : static_cast<int>(p);
}

int LastSeparatorPos(std::string_view path) {
  size_t p = path.find_last_of("\\/");
  return p == std::string_view::npos ? -1 : static_cast<int>(p);
}

// For "a/b//" the first strip gives "a/b", the cut at index 1 gives "a", and the last strip would
// remove separators doubled before the cut part. "/usr" becomes "".
std::string RemoveLastPathPart(std::string_view path) {
  std::string p = StripTrailingSeparators(path);
  int last = LastSeparatorPos(p);
  if (last < 0) return p;
  p.resize(static_cast<size_t>(last));
  return StripTrailingSeparators(p);
}

// Example: base "C:\app\bin\" and relative "..\lib\x.dll" give the separator "\", the base
// "C:\app\bin" and one ".." to resolve. That shortens the base to "C:\app", and the result is
// "C:\app\lib\x.dll".
std::string CombinePath(std::string_view base, std::string_view relative) {
  if (TrimControlChars(base).empty() || TrimControlChars(relative).empty()) return {};
  // An absolute "relative" part already names the place; joining it to the base could only
  // produce a wrong path.
  if (IsAbsolutePath(relative)) return std::string(relative);

  const int firstSep = FirstSeparatorPos(base);
  const std::string sep = firstSep < 0 ? std::string() : std::string(1, base[firstSep]);
  std::string b = StripTrailingSeparators(base);
  // A single leading backslash does not count as absolute, so "\lib" arrives here and is joined as
  // "lib".
  std::string r = StripLeadingSeparators(relative);
  while (true) {
    int s = FirstSeparatorPos(r);
    std::string first = s < 0 ? r : r.substr(0, static_cast<size_t>(s));
    // The whole part is compared, so a folder named "..a" ends the loop. An empty rest ends it
    // too.
    if (first != "..") break;
    r = s < 0 ? std::string() : StripLeadingSeparators(r.substr(static_cast<size_t>(s) + 1));
    // Once the base has no separator left, RemoveLastPathPart returns it unchanged, and further
    // ".." parts are used up without effect.
    b = RemoveLastPathPart(b);
  }
  return b + sep + r;
}

bool ExpandPathMacro(std::string& path) {
  if (path.empty() || path.front() != '%') return false;
  size_t close = path.find('%', 1);
  if (close == std::string::npos) return false;
  // Example: "%APPDIR|AppData%/cfg" splits into the names "APPDIR" and "AppData" and the rest
  // "/cfg". With neither variable set, AppData resolves to the user's configuration folder, for
  // instance "/home/u/.config", and the path becomes "/home/u/.config/cfg".
  const std::vector<std::string> names = SplitByCharSet(path.substr(1, close - 1), "|");
  const std::string rest = path.substr(close + 1);
  for (const std::string& name : names) {
    std::string value = Env(name.c_str());
    if (value.empty()) value = ShellFolder(name);
    if (value.empty()) value = RegistryValue(name);
    if (!value.empty()) {
      // Value and rest are joined as they are, so a separator between them has to come from one of
      // the two. The caller's path is changed nowhere else.
      path = value + rest;
      return true;
    }
  }
  return false;
}

// "HKEY_CURRENT_USER\Software\App@Dir" splits at the "@" into head and value name "Dir", then at
// the first backslash into the root and the key path "Software\App".
std::optional<RegistryRef> ParseRegistryRef(std::string_view text) {
  static constexpr std::array<std::string_view, 7> kRoots = {
      "HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER",   "HKEY_LOCAL_MACHINE", "HKEY_USERS",
      "HKEY_PERFORMANCE_DATA", "HKEY_CURRENT_CONFIG", "HKEY_DYN_DATA"};
  size_t at = text.find('@');
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view head = text.substr(0, at);
  size_t slash = head.find('\\');
  // Without a backslash slash is npos and the whole head is the root, so "HKEY_USERS@x" is
  // accepted with an empty key path.
  std::string_view root = head.substr(0, slash);
  for (std::string_view known : kRoots) {
    if (!win::SameTextAscii(root, known)) continue;
    RegistryRef ref;
    // The result is dereferenced without a test, so a name added to kRoots must also be known to
    // RegRootFromName.
    ref.root = *win::RegRootFromName(known);
    if (slash != std::string_view::npos) ref.keyPath = std::string(head.substr(slash + 1));
    ref.valueName = std::string(text.substr(at + 1));
    return ref;
  }
  return std::nullopt;
}

}  // namespace corvell
