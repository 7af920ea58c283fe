/*
 * Turns Windows-style paths into native ones and supplies the base folders they are resolved
 * against. NativePath() is the main route: ToNative() swaps the separators, puts the path under a
 * base folder and folds it, then ResolveCaseInsensitive() matches its spelling to what is on disk.
 * The file tests and ForceDirectories() start with that route. The three folder overrides are
 * shared state, read and written under one mutex, and an empty override makes its getter work out
 * a default.
 */
#include "win/paths.h"

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <vector>

#include "win/text.h"

namespace win {
namespace {

std::mutex g_mutex;                 // guards the three overrides below
std::string g_installDir;           // "" = the program's folder
std::string g_commonRoot;           // "" = the default
std::string g_userConfigDir;        // "" = the default

// An empty string becomes "/", so callers pass a folder they have already checked or filled with a
// default.
std::string WithSlash(std::string s) {
  if (s.empty() || s.back() != '/') s += '/';
  return s;
}

std::string Slashes(std::string_view p) {
  std::string s(p);
  for (char& c : s)
    if (c == '\\') c = '/';
  return s;
}

// Makes a folder setting absolute (relative to the current folder) with a trailing "/".
std::string AbsoluteFolder(std::string_view dir) {
  std::string s = Slashes(dir);
  if (!IsNativeAbsolute(s)) {
    char buf[4096];
    // If the current folder can't be read, the setting stays relative; it still gets its trailing
    // slash below.
    if (getcwd(buf, sizeof buf)) s = WithSlash(buf) + s;
  }
  return WithSlash(s);
}

// A relative value counts as unset, so the caller goes on to its own default instead of depending
// on the current folder.
std::string EnvAbsolute(const char* name) {
  const char* v = std::getenv(name);
  if (v && v[0] == '/') return v;
  return {};
}

// Tries HOME, then the user database entry of the real user id, then "/tmp", so the result is
// never empty unless the database entry itself is.
std::string HomeDir() {
  std::string home = EnvAbsolute("HOME");
  if (!home.empty()) return home;
  std::vector<char> buf(16384);
  passwd pw{};
  passwd* res = nullptr;
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &res) == 0 && res && res->pw_dir)
    return res->pw_dir;
  return "/tmp";
}

bool EntryExists(const std::string& p) {
  // lstat() doesn't follow links, so a dangling symbolic link still counts as an entry and keeps
  // its spelling.
  struct stat st;
  return lstat(p.c_str(), &st) == 0;
}

// An entry of `dir` whose name equals `name` ignoring ASCII case (the first in byte order).
std::optional<std::string> FindEntryIgnoringCase(const std::string& dir, const std::string& name) {
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return std::nullopt;
  std::optional<std::string> best;
  while (dirent* e = readdir(d)) {
    std::string_view n = e->d_name;
    if (n == "." || n == "..") continue;
    // readdir() returns entries in no fixed order. Keeping the smallest name makes the choice
    // repeatable: with "DATA" and "Data" both present, "data" finds "DATA".
    if (SameTextAscii(n, name) && (!best || n < *best)) best = std::string(n);
  }
  closedir(d);
  return best;
}

// Folds "." and ".." and repeated separators of a "/"-separated path.
std::string Normalize(const std::string& s) {
  const bool absolute = !s.empty() && s[0] == '/';
  const bool trailing = s.size() > 1 && s.back() == '/';
  std::vector<std::string> parts;
  size_t i = 0;
  while (i <= s.size()) {
    size_t j = s.find('/', i);
    if (j == std::string::npos) j = s.size();
    std::string part = s.substr(i, j - i);
    if (part.empty() || part == ".") {
      // skip
    } else if (part == "..") {
      // A ".." takes back the last real element. "a/../../b" becomes "../b", while "/a/../../b"
      // becomes "/b" because an absolute path can't climb above the root.
      if (!parts.empty() && parts.back() != "..")
        parts.pop_back();
      else if (!absolute)
        parts.push_back(part);  // a relative path may climb above its start
    } else {
      parts.push_back(std::move(part));
    }
    i = j + 1;
  }
  std::string out = absolute ? "/" : "";
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k) out += '/';
    out += parts[k];
  }
  if (trailing && !parts.empty()) out += '/';
  // A relative path that folds to nothing, such as "a/..", means the current folder; an empty
  // string would read as no path.
  if (out.empty()) out = absolute ? "/" : ".";
  return out;
}

bool IsDrivePath(const std::string& s) {
  return s.size() >= 2 && s[1] == ':' &&
         ((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z'));
}

// The Windows-style path as a native path, without case resolution.
std::string ToNative(std::string_view path, std::string_view base) {
  std::string s = Slashes(path);
  if (s.empty()) return {};
  std::string full;
  // The drive letter is dropped, so every drive maps to the common root: "C:\Data\x.ini" and
  // "D:Data\x.ini" both become "Data/x.ini" below it. This test comes before the base is
  // considered, so a drive path ignores the base.
  if (IsDrivePath(s)) {
    std::string rest = s.substr(2);
    size_t k = rest.find_first_not_of('/');
    full = CommonRoot() + (k == std::string::npos ? std::string() : rest.substr(k));
  } else if (IsNativeAbsolute(s)) {
    full = s;
  } else {
    // A relative base is itself placed under the install folder. The recursion goes one level
    // deep, because the inner call has an empty base.
    std::string b = base.empty() ? InstallDir() : ToNative(base, {});
    full = WithSlash(b) + s;
  }
  return Normalize(full);
}

}  // namespace

std::string ProgramPath() {
  // The link is read once, on the first call, and the result is kept for the life of the process;
  // a failed read is kept too, as an empty string.
  static const std::string path = [] {
    std::vector<char> buf(4096);
    for (;;) {
      ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
      if (n < 0) return std::string();
      // readlink() cuts a long target silently and adds no zero byte. A result that fills the
      // buffer may be cut, so the buffer is doubled and the link read again.
      if (static_cast<size_t>(n) < buf.size()) return std::string(buf.data(), n);
      buf.resize(buf.size() * 2);
    }
  }();
  return path;
}

std::string ProgramDir() {
  std::string p = ProgramPath();
  size_t k = p.rfind('/');
  return k == std::string::npos ? std::string("./") : p.substr(0, k + 1);
}

std::string InstallDir() {
  {
    // The lock covers just the override and is released before the default is worked out.
    std::lock_guard lock(g_mutex);
    if (!g_installDir.empty()) return g_installDir;
  }
  return ProgramDir();
}

void SetInstallDir(std::string_view dir) {
  // An empty argument clears the override. The folder is made absolute now, so a later change of
  // the current folder doesn't move it.
  std::string v = dir.empty() ? std::string() : AbsoluteFolder(dir);
  std::lock_guard lock(g_mutex);
  g_installDir = std::move(v);
}

std::string CommonRoot() {
  {
    std::lock_guard lock(g_mutex);
    if (!g_commonRoot.empty()) return g_commonRoot;
  }
  // A relative value is accepted here and made absolute, unlike the XDG variable below, which is
  // ignored unless it starts with "/".
  if (const char* v = std::getenv("CORVELL_COMMON_ROOT"); v && *v) return AbsoluteFolder(v);
  std::string data = EnvAbsolute("XDG_DATA_HOME");
  if (data.empty()) data = WithSlash(HomeDir()) + ".local/share";
  return WithSlash(data) + "corvell/common/";
}

void SetCommonRoot(std::string_view dir) {
  std::string v = dir.empty() ? std::string() : AbsoluteFolder(dir);
  std::lock_guard lock(g_mutex);
  g_commonRoot = std::move(v);
}

std::string UserConfigDir() {
  {
    std::lock_guard lock(g_mutex);
    if (!g_userConfigDir.empty()) return g_userConfigDir;
  }
  std::string cfg = EnvAbsolute("XDG_CONFIG_HOME");
  if (cfg.empty()) cfg = WithSlash(HomeDir()) + ".config";
  return WithSlash(cfg) + "corvell/";
}

void SetUserConfigDir(std::string_view dir) {
  std::string v = dir.empty() ? std::string() : AbsoluteFolder(dir);
  std::lock_guard lock(g_mutex);
  g_userConfigDir = std::move(v);
}

bool IsNativeAbsolute(std::string_view path) { return !path.empty() && path[0] == '/'; }

std::string NativePath(std::string_view path, std::string_view base) {
  std::string native = ToNative(path, base);
  return native.empty() ? native : ResolveCaseInsensitive(native);
}

// Walks the path from the left, adding one element at a time to the spelling already found, so
// each lookup happens in the real parent folder. Elements that don't exist keep the caller's
// spelling, which lets the result name a file yet to be created.
std::string ResolveCaseInsensitive(std::string_view nativePath) {
  const std::string s(nativePath);
  const bool absolute = IsNativeAbsolute(s);
  const bool trailing = s.size() > 1 && s.back() == '/';
  std::string out = absolute ? "/" : "";
  bool parentExists = true;  // once an element is missing, nothing below it can exist
  bool first = true;
  size_t i = 0;
  while (i < s.size()) {
    size_t j = s.find('/', i);
    if (j == std::string::npos) j = s.size();
    std::string part = s.substr(i, j - i);
    i = j + 1;
    if (part.empty()) continue;
    std::string dir = out;
    if (!first) dir.pop_back();  // drop the "/" just added
    if (parentExists && part != "." && part != "..") {
      // An exact match wins and saves reading the folder; the search ignoring case runs just when
      // there is none.
      if (!EntryExists(out + part)) {
        if (auto found = FindEntryIgnoringCase(dir.empty() ? "." : dir, part))
          part = *found;
        else
          parentExists = false;
      }
    }
    out += part;
    out += '/';
    first = false;
  }
  // The loop ends each element with "/", so the last one goes unless the input had it. For "/" no
  // element was added and the root slash stays.
  if (!first && !trailing) out.pop_back();
  return out;
}

bool FileExists(std::string_view path) {
  std::string p = NativePath(path);
  // stat() follows links, so a link to a file counts as a file and a dangling link doesn't exist.
  // Whatever is not a folder passes, devices and sockets included.
  struct stat st;
  return !p.empty() && stat(p.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(std::string_view path) {
  std::string p = NativePath(path);
  struct stat st;
  return !p.empty() && stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ForceDirectories(std::string_view path) {
  std::string p = NativePath(path);
  if (p.empty()) return false;
  // Create each missing level; NativePath() already chose the existing spellings.
  for (size_t k = 1; k <= p.size(); ++k) {
    if (k == p.size() || p[k] == '/') {
      std::string level = p.substr(0, k);
      // EEXIST is accepted, so existing levels and ones another process creates meanwhile do no
      // harm. It is also returned for a plain file, hence the folder check at the end.
      if (mkdir(level.c_str(), 0777) != 0 && errno != EEXIST) return false;
    }
  }
  struct stat st;
  return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace win
