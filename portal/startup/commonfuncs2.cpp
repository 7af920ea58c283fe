/*
 * Gathers helpers for encrypted configuration, function visibility, title and company lookups,
 * file search and deletion, PATH editing, text conversion and ini writing. They keep no changing
 * state of their own and are largely independent; what they alter is the process environment, the
 * file system, ini files and the log. Several catch their exceptions and answer with an empty,
 * false or unchanged result, so a caller often learns that something failed but not why. The
 * anonymous namespace holds the shared parts: mask matching, PATH splitting and joining, and the
 * recursive emptying of a folder.
 */
#include "startup/commonfuncs2.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "brantle/absmutex.h"
#include "brantle/cfgcipher.h"
#include "brantle/config.h"
#include "brantle/frame.h"
#include "brantle/keys.h"
#include "brantle/log.h"
#include "brantle/params.h"
#include "brantle/records.h"
#include "win/files.h"
#include "win/paths.h"
#include "win/text.h"
#include "win/window.h"

namespace corvell {
namespace fs = std::filesystem;

namespace {

constexpr const char* kFileMissing = "该文件不存在！";

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

std::string WithSlash(std::string path) {
  if (!path.empty() && path.back() != '/') path += '/';
  return path;
}

// Pieces are trimmed and empty ones dropped, so "A01, ,B02," yields A01 and B02, and a list of
// commas alone counts as empty for the visibility checks.
std::vector<std::string> SplitCodes(std::string_view list) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= list.size()) {
    std::size_t comma = list.find(',', start);
    if (comma == std::string_view::npos) comma = list.size();
    std::string code = win::Trim(list.substr(start, comma - start));
    if (!code.empty()) out.push_back(code);
    start = comma + 1;
  }
  return out;
}

// Matches a character set at mask[i] ("[...]"); i moves past it. False for a malformed set.
bool MatchSet(std::string_view mask, std::size_t& i, char c, bool& ok) {
  std::size_t j = i + 1;
  bool negate = false;
  if (j < mask.size() && (mask[j] == '!' || mask[j] == '^')) {
    negate = true;
    ++j;
  }
  bool found = false;
  bool first = true;
  // The first flag lets a "]" directly after the opening stand as a member: "[]a]" matches "]" or
  // "a".
  for (; j < mask.size() && (mask[j] != ']' || first); ++j) {
    first = false;
    char lo = LowerAscii(mask[j]);
    char hi = lo;
    // A "-" forms a range only with a character other than "]" after it, so "[a-]" matches "a" or
    // "-".
    if (j + 2 < mask.size() && mask[j + 1] == '-' && mask[j + 2] != ']') {
      hi = LowerAscii(mask[j + 2]);
      j += 2;
    }
    const char lc = LowerAscii(c);
    if (lc >= lo && lc <= hi) found = true;
  }
  if (j >= mask.size()) return false;  // no closing "]"
  i = j + 1;
  // For "[!0-9]" and the character x, found stays false and negate is true, so the set matches.
  ok = found != negate;
  return true;
}

// Compares from position n of the name and m of the mask, and recurses only at a "*", where it
// tries each later start in the name. For "a*c" and "abcc" the first c leaves a character over,
// and the second completes the match. Comparison is by byte and ignores case for ASCII letters
// only, so a character of several UTF-8 bytes needs as many "?".
bool MatchFrom(std::string_view name, std::size_t n, std::string_view mask, std::size_t m) {
  while (m < mask.size()) {
    const char mc = mask[m];
    if (mc == '*') {
      while (m < mask.size() && mask[m] == '*') ++m;
      if (m == mask.size()) return true;
      for (std::size_t k = n; k <= name.size(); ++k)
        if (MatchFrom(name, k, mask, m)) return true;
      return false;
    }
    if (n >= name.size()) return false;
    if (mc == '?') {
      ++n;
      ++m;
      continue;
    }
    if (mc == '[') {
      std::size_t mm = m;
      bool ok = false;
      if (MatchSet(mask, mm, name[n], ok)) {
        if (!ok) return false;
        ++n;
        m = mm;
        continue;
      }
      // A "[" without its "]" is an ordinary character.
    }
    if (LowerAscii(mc) != LowerAscii(name[n])) return false;
    ++n;
    ++m;
  }
  return n == name.size();
}

std::string Extension(std::string_view name) {
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return {};
  return std::string(name.substr(dot));
}

// Looks at the entry itself, not at a link's target. EmptyFolder uses the owner's write bit as a
// read-only mark; the system would not enforce it, because deleting a file depends on the
// permissions of its folder.
bool IsOwnerWritable(const fs::path& p) {
  std::error_code ec;
  const auto st = fs::symlink_status(p, ec);
  if (ec) return false;
  return (st.permissions() & fs::perms::owner_write) != fs::perms::none;
}

void PostEnvironmentChange() {
  // The array is static because the posted message carries only its address and is handled after
  // this function has returned.
  static const char kEnvironment[] = "Environment";
  for (win::HWND h : {brantle::GetMainFrameHandle()}) {
    if (h) win::PostMessage(h, kWmWinIniChange, 0, reinterpret_cast<win::LPARAM>(kEnvironment));
  }
}

std::vector<std::string> PathEntries() {
  std::vector<std::string> out;
  const char* value = std::getenv("PATH");
  std::string_view v = value ? value : "";
  std::size_t start = 0;
  while (start <= v.size()) {
    std::size_t colon = v.find(':', start);
    if (colon == std::string_view::npos) colon = v.size();
    out.emplace_back(v.substr(start, colon - start));
    start = colon + 1;
  }
  // An unset or empty PATH splits into one empty entry. It is dropped so that adding a folder does
  // not give ":/folder", where the empty entry would mean the current directory. Empty entries
  // among others are kept as they are.
  if (out.size() == 1 && out[0].empty()) out.clear();
  return out;
}

void SetPathEntries(const std::vector<std::string>& entries) {
  std::string value;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i) value += ':';
    value += entries[i];
  }
  ::setenv("PATH", value.c_str(), 1);
}

// Removes trailing slashes so that "/opt/x/" and "/opt/x" give the same entry; the length test
// keeps the root "/" intact.
std::string PathFolder(std::string_view folder) {
  std::string f = win::Trim(folder);
  if (f.empty()) return {};
  f = win::NativePath(f);
  while (f.size() > 1 && f.back() == '/') f.pop_back();
  return f;
}

// Empties the folder; true when everything in it is gone.
bool EmptyFolder(const fs::path& dir) {
  bool all = true;
  std::error_code ec;
  std::vector<fs::path> entries;
  // The entries are collected before the first deletion, because changing a folder while iterating
  // over it may or may not show up in the iteration. If listing fails, nothing in this folder is
  // deleted.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(it->path());
  if (ec) return false;
  for (const fs::path& p : entries) {
    std::error_code e;
    const auto st = fs::symlink_status(p, e);
    if (e) {
      all = false;
      continue;
    }
    // A link is deleted as a link and never entered, so the files it points to outside the tree
    // remain.
    if (fs::is_symlink(st)) {
      if (!fs::remove(p, e)) all = false;
    } else if (fs::is_directory(st)) {
      // The order of the tests matters: a read-only folder is not entered at all, and a folder is
      // removed only once its contents are gone. One failure does not stop the loop, so the
      // remaining entries are still deleted.
      if (!IsOwnerWritable(p) || !EmptyFolder(p) || !fs::remove(p, e)) all = false;
    } else {
      if (!IsOwnerWritable(p) || !fs::remove(p, e)) all = false;
    }
  }
  return all;
}

}  // namespace

int LoadEncryptConfig(std::string_view fileArg, std::string& text, std::string& msg, int* readerCode) {
  // The value -1 tells the caller that decryption was not reached: empty name, missing file, or an
  // error before the reader returned its code.
  if (readerCode) *readerCode = -1;
  const std::string file = win::Trim(fileArg);
  if (file.empty()) return 0;
  if (!win::FileExists(file)) {
    msg = kFileMissing;
    return 0;
  }
  int result = 0;
  // The section is left after the handlers, and the last handler takes any exception, so each path
  // gets there. A return placed inside the try block would keep the section entered.
  brantle::AbsMutexEvent::EnterCriticalSectionCode();
  try {
    const auto bytes = win::ReadFileBytes(file);
    if (!bytes) throw std::runtime_error("cannot read " + file);
    const int code = brantle::GetDecryptCfgMemToMem(*bytes, brantle::ConfigFileKey(), text);
    if (readerCode) *readerCode = code;
    if (code == 0) {
      result = 1;
    } else {
      msg = brantle::GetEncryptDecryptRetMsg(code);
      // FormatText accepts only text arguments, so the code is turned into digits first.
      char buf[64];
      std::snprintf(buf, sizeof buf, "%d", code);
      brantle::WriteLog(FormatText("解密文件失败 LoadEncryptConfig RetCode: [%s], file:%s, detail Err Msg:%s ",
                                   {buf, file, msg}));
    }
  } catch (const std::exception& e) {
    msg = e.what();
    brantle::WriteLog(std::string("解密文件失败 LoadEncryptConfig Err: ") + e.what());
  } catch (...) {
    brantle::WriteLog("解密文件失败 LoadEncryptConfig Err: ");
  }
  brantle::AbsMutexEvent::LeaveCriticalSectionCode();
  return result;
}

// Answers 1 as soon as one listed code is enabled, 2 when known codes exist but all are disabled,
// and 0 when the list is empty or none is known. The caller's own code is tested first, and only
// under frame codes A02 and A03; if it is disabled, the list is not looked at.
int CheckFuncCodeVisible(std::string_view ownCode, std::string_view codeList, bool checkOwn) {
  if (checkOwn) {
    const std::string frame = brantle::GetFrameAppCode();
    if (frame == "A02" || frame == "A03") {
      const brantle::TFuncNode* own = brantle::GetFuncConfigHash(ownCode);
      if (own && !own->GetENABLE()) return 2;
    }
  }
  const auto codes = SplitCodes(codeList);
  if (codes.empty()) return 0;
  int found = 0;
  for (const std::string& code : codes) {
    const brantle::TFuncNode* node = brantle::GetFuncConfigHash(code);
    if (!node) continue;
    if (node->GetENABLE()) return 1;
    ++found;
  }
  return found > 0 ? 2 : 0;
}

int CheckFuncCodeVisibleEx(std::string_view ownCode, std::string_view codeList, bool checkOwn, bool missingDisabled,
                           bool allEnabled) {
  // Unlike CheckFuncCodeVisible, this test applies under any frame code, and a blank own code
  // skips it.
  if (checkOwn && !win::Trim(ownCode).empty()) {
    const brantle::TFuncNode* own = brantle::GetFuncConfigHash(ownCode);
    if ((own && !own->GetENABLE()) || (!own && missingDisabled)) return 2;
  }
  const auto codes = SplitCodes(codeList);
  if (codes.empty()) return 0;
  int counted = 0, enabled = 0;
  for (const std::string& code : codes) {
    const brantle::TFuncNode* node = brantle::GetFuncConfigHash(code);
    if (!node) {
      // With allEnabled off, a list holding just one unknown code gives 2 if missingDisabled is
      // set, because it is counted here, and 0 otherwise.
      if (missingDisabled) ++counted;
      continue;
    }
    ++counted;
    if (node->GetENABLE()) ++enabled;
  }
  if (!allEnabled) {
    if (enabled > 0) return 1;
    return counted > 0 ? 2 : 0;
  }
  if (enabled > 0 && enabled == counted) return 2;
  return enabled > 0 ? 1 : 0;
}

// The first non-empty source wins: the custom skin, then the micro portal's own setting or,
// without a micro portal, the individuation value, and last the system configuration with its
// built-in default.
void GetAppTitle(std::string& title) {
  title = brantle::GetCustomSkinConfigParam("individuation", "AppTitle", "");
  if (title.empty()) {
    if (const brantle::TSubAppInfo* micro = brantle::GetMicroPortalInfo())
      title = brantle::GetSubAppSysConfigParam(micro->SubAppCode.str(), "individuation", "AppTitle", "");
    else
      title = brantle::GetIndividuationValue("AppTitle", "");
  }
  if (title.empty()) title = brantle::GetSysConfigParam("SysCofig", "FrameDisplay", "澜启门户");
}

void GetAreaCode(std::string& areaCode) {
  try {
    const std::string value = win::Trim(brantle::GetZevoStaticParam("areaCode", ""));
    // An empty parameter or an exception leaves the caller's areaCode as it was, while a value of
    // unexpected length clears it.
    if (value.empty()) return;
    switch (value.size()) {
      case 2: areaCode = value + "00"; break;
      // The first of three characters is dropped: "044" becomes "4400", just as "44" does.
      case 3: areaCode = value.substr(1, 2) + "00"; break;
      case 4: areaCode = value; break;
      default: areaCode.clear(); break;
    }
  } catch (...) {
  }
}

void GetCompanyQyid(std::string_view nsrsbh, bool secondType, std::string& qyid) {
  qyid.clear();
  try {
    std::string params = brantle::SetFuncParamsValue("", "qyType", secondType ? "20" : "10");
    params = brantle::SetFuncParamsValue(params, "nsrsbh", nsrsbh);
    brantle::IZevoAccount* account = brantle::GetZevoAccountImp();
    if (!account) return;
    std::string result;
    if (account->QueryCompanies(params, result) != 0) return;
    // With exceptions switched off, malformed text yields a discarded value, which is not an array
    // and so ends in the empty result below.
    const auto json = nlohmann::json::parse(result, nullptr, false);
    if (!json.is_array() || json.empty()) return;
    const auto& first = json.front();
    if (first.is_object() && first.contains("qyid") && first["qyid"].is_string())
      qyid = first["qyid"].get<std::string>();
  } catch (...) {
    qyid.clear();
  }
}

bool MatchesMask(std::string_view name, std::string_view mask) { return MatchFrom(name, 0, mask, 0); }

void FindFilesByMask(std::string_view folderArg, std::string_view maskArg, std::vector<std::string>& list,
                     bool clear) {
  const std::string mask = maskArg.empty() ? std::string("*.*") : std::string(maskArg);
  // Clearing comes before the folder check, so a missing folder also leaves an empty list.
  if (clear) list.clear();
  const std::string folder = WithSlash(win::NativePath(folderArg));
  if (folder.empty() || !win::DirectoryExists(folder)) return;
  const std::string ext = Extension(mask);
  const bool fixedExt = !ext.empty() && ext != ".*" && ext.find('*') == std::string::npos;
  // "*.*" takes every name, also names without a dot, as the original search did.
  const bool all = mask == "*.*" || mask == "*";
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code e;
    // This test follows links, so a link to a folder is skipped like a folder.
    if (it->is_directory(e)) continue;
    const std::string name = it->path().filename().string();
    if (!all && !MatchesMask(name, mask)) continue;
    if (fixedExt && !win::SameTextAscii(Extension(name), ext)) continue;
    names.push_back(name);
  }
  // Directory order is unspecified, so the new names are sorted; entries already in the list keep
  // their places ahead of them.
  std::sort(names.begin(), names.end());
  for (const std::string& n : names) list.push_back(folder + n);
}

void FindFilesRecursive(std::string_view folderArg, std::vector<std::string>& list, std::string_view mask, int depth,
                        bool withPath, bool deepestOnly) {
  // Depth counts down by one per level: 1 searches just this folder, 2 its subfolders too. A
  // negative depth never reaches 0 and so sets no limit. With deepestOnly, entries are listed only
  // where depth is 1.
  if (folderArg.empty() || depth == 0) return;
  const std::string folder = WithSlash(win::NativePath(folderArg));
  if (!win::DirectoryExists(folder)) return;
  std::vector<std::pair<std::string, bool>> entries;  // name, a folder to enter
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code e;
    // Links to folders can be listed but are not entered, which keeps a link to a parent folder
    // from causing endless recursion.
    const bool dir = it->is_directory(e) && !it->is_symlink(e);
    entries.emplace_back(it->path().filename().string(), dir);
  }
  std::sort(entries.begin(), entries.end());
  for (const auto& [name, dir] : entries) {
    if (MatchesMask(name, mask) && (!deepestOnly || depth == 1)) list.push_back(withPath ? folder + name : name);
  }
  for (const auto& [name, dir] : entries)
    if (dir) FindFilesRecursive(folder + name, list, mask, depth - 1, withPath, deepestOnly);
}

void AddToPathEnv(std::string_view folderArg) {
  const std::string folder = PathFolder(folderArg);
  if (folder.empty()) return;
  auto entries = PathEntries();
  // A folder already present causes neither a rewrite of PATH nor a change message.
  if (std::find(entries.begin(), entries.end(), folder) != entries.end()) return;
  entries.push_back(folder);
  SetPathEntries(entries);
  PostEnvironmentChange();
}

void RemoveFromPathEnv(std::string_view folderArg) {
  const std::string folder = PathFolder(folderArg);
  if (folder.empty()) return;
  auto entries = PathEntries();
  // Removes each entry equal to the folder, including duplicates.
  const auto end = std::remove(entries.begin(), entries.end(), folder);
  if (end == entries.end()) return;
  entries.erase(end, entries.end());
  SetPathEntries(entries);
  PostEnvironmentChange();
}

bool RemoveDirTree(std::string_view folderArg) {
  try {
    const std::string native = win::NativePath(folderArg);
    if (native.empty()) return false;
    // A trailing slash makes the last path component empty, and the status query would then follow
    // a link instead of seeing it. The loop turns "/data/old/" into "/data/old" but stops at the
    // root.
    fs::path dir(native);
    while (dir.has_filename() == false && dir.has_parent_path() && dir != dir.root_path()) dir = dir.parent_path();
    std::error_code ec;
    const auto st = fs::symlink_status(dir, ec);
    // A folder that is not there counts as removed.
    if (ec || !fs::exists(st)) return !fs::exists(st);
    if (fs::is_symlink(st)) return fs::remove(dir, ec);
    if (!fs::is_directory(st)) return false;
    // The result can be ignored: fs::remove deletes a folder only when it is empty, and the final
    // existence check decides the answer.
    EmptyFolder(dir);
    fs::remove(dir, ec);
    return !fs::exists(fs::symlink_status(dir, ec));
  } catch (...) {
    return false;
  }
}

// Answers true even if deleting or creating failed, so the result does not prove that the folder
// exists or is empty; read-only entries, for example, survive RemoveDirTree.
bool RecreateDirectory(std::string_view folder) {
  try {
    RemoveDirTree(folder);
    win::ForceDirectories(folder);
  } catch (...) {
  }
  return true;
}

std::string IncludeTrailingBackslash(std::string_view text) {
  if (text.empty()) return "\\";
  if (text.back() == '\\' || text.back() == '/') return std::string(text);
  // A forward slash is added only if the text has slashes and no backslash: "a/b" gives "a/b/",
  // while "abc" gives "abc\".
  const bool slashOnly = text.find('/') != std::string_view::npos && text.find('\\') == std::string_view::npos;
  return std::string(text) + (slashOnly ? "/" : "\\");
}

void WriteDebugText(std::string_view text) { brantle::WriteDebugLog(text); }

void WriteLogText(int, std::string_view text) { WriteDebugText(text); }

// Both %s and %d take the next text argument. A placeholder without an argument vanishes, surplus
// arguments are ignored, and any other "%" is copied: "%s of %d" with only "3" gives "3 of ".
std::string FormatText(std::string_view format, std::initializer_list<std::string_view> args) {
  std::string out;
  auto arg = args.begin();
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size() && (format[i + 1] == 's' || format[i + 1] == 'd')) {
      if (arg != args.end()) out += *arg++;
      ++i;
    } else {
      out += format[i];
    }
  }
  return out;
}

void WriteLogFmt(std::string_view format, std::initializer_list<std::string_view> args) {
  WriteLogText(0, FormatText(format, args));
}

std::string StrToHexText(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 2);
  // The unsigned type keeps bytes from 128 up from becoming negative indexes; byte 230 gives "E6".
  for (unsigned char c : text) {
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

// An empty result stands for an empty file as well as for one that could not be read.
std::string LoadFileText(std::string_view file) {
  try {
    auto bytes = win::ReadFileBytes(file);
    return bytes ? *bytes : std::string();
  } catch (...) {
    return {};
  }
}

// Appends to the list without clearing it. Only the whole text is trimmed, and empty pieces are
// kept, unlike in SplitCodes: "a,,b" adds "a", "" and "b".
void SplitToList(std::string_view textArg, std::string_view separator, std::vector<std::string>& list) {
  try {
    const std::string text = win::Trim(textArg);
    if (text.empty()) return;
    if (separator.empty()) {
      list.push_back(text);
      return;
    }
    std::size_t start = 0;
    while (true) {
      const std::size_t pos = text.find(separator, start);
      if (pos == std::string::npos) {
        list.push_back(text.substr(start));
        return;
      }
      list.push_back(text.substr(start, pos - start));
      start = pos + separator.size();
    }
  } catch (...) {
  }
}

std::string GetTempFolder() {
  const std::string app = brantle::GetAppPath();
  const std::string temp = app + "LQMHTemp/";
  if (win::ForceDirectories(temp)) return win::NativePath(temp);
  // The fallback is only named here, not created.
  return app + "Temp/";
}

std::string GetTvCommonIniPath() { return win::CommonRoot() + "Tavrin/Common/TvCommon.ini"; }

bool WriteTvCommonIni(std::string_view section, std::string_view key, std::string_view value) {
  const std::string path = GetTvCommonIniPath();
  // The parent folder is made first so that the file can be created on a machine that does not
  // have the folder yet.
  win::ForceDirectories(fs::path(path).parent_path().string());
  return brantle::WriteIniValueString(path, section, key, value);
}

bool WriteCookieIni(std::string_view section, std::string_view key, std::string_view value) {
  return brantle::WriteIniValueString(brantle::GetAppPath() + "cookie.ini", section, key, value);
}

}  // namespace corvell
