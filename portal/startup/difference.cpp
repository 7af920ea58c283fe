/*
 * Adapts a sub-application to its area, frame, office type, product set and edition by applying
 * difference folders found below its difference root. ApplyForApp is the entry: NeedsApply
 * compares the present settings with those in the state file, ApplyAllDifferences picks the
 * folders from general to specific, and ApplyDiffDir reads their documents, sets parameters and
 * hands files to CopyDiffFile. Later folders overwrite what earlier ones set, so the order of
 * application decides the result. The area code, the list of codes that do not inherit and the
 * custom frame folders are kept in the object and steer the folder search. The state file is
 * rewritten after a successful run.
 */
#include "startup/difference.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <system_error>

#include "brantle/frame.h"
#include "brantle/log.h"
#include "brantle/params.h"
#include "brantle/records.h"
#include "startup/difffile.h"
#include "startup/fileutil.h"
#include "startup/initactions.h"
#include "startup/pathutil.h"
#include "win/ini.h"
#include "win/paths.h"
#include "win/text.h"
#include "win/values.h"

namespace corvell {
namespace fs = std::filesystem;

namespace {

// A folder reached at this depth is still applied itself, but nothing below it is searched.
constexpr int kMaxTreeDepth = 16;

// Both %s and %d take the next argument as ready text, so numbers must be converted first. A
// placeholder without an argument vanishes, and percent signs inside arguments are not expanded.
std::string Fmt(std::string_view pattern, std::initializer_list<std::string_view> args) {
  std::string out;
  auto it = args.begin();
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '%' && i + 1 < pattern.size() && (pattern[i + 1] == 's' || pattern[i + 1] == 'd')) {
      if (it != args.end()) out += *it++;
      ++i;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

void Log(const std::string& text) { brantle::WriteDebugLog(text); }

// Empty pieces are kept: "a||b" gives a, an empty string and b, and an empty text gives one empty
// string. Callers that want names filter these out.
std::vector<std::string> Split(std::string_view text, char sep) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(sep, start);
    if (end == std::string_view::npos) end = text.size();
    out.push_back(win::Trim(text.substr(start, end - start)));
    start = end + 1;
  }
  return out;
}

bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// An empty path stays empty; a slash added to it would name the root of the file system.
std::string Folder(std::string path) {
  if (!path.empty() && path.back() != '/') path += '/';
  return path;
}

// A sub-folder of a native folder, found without regard to case.
std::string Sub(const std::string& folder, std::string_view name) {
  return Folder(win::NativePath(name, folder));
}

bool DirExists(const std::string& path) {
  std::error_code ec;
  // The error_code overload turns a missing or unreadable path into false instead of an exception.
  return !path.empty() && fs::is_directory(path, ec);
}

// The whole trimmed text must be a decimal number, so "12a" fails, and out is left untouched on
// failure.
bool ParseInt(std::string_view text, int64_t& out) {
  const std::string t = win::Trim(text);
  if (t.empty()) return false;
  char* end = nullptr;
  // strtoll reports overflow through errno but does not clear it on success, so an old value would
  // look like a failure.
  errno = 0;
  const long long v = std::strtoll(t.c_str(), &end, 10);
  if (errno != 0 || *end != '\0') return false;
  out = v;
  return true;
}

// Accepts true and false in any case, or an integer where anything but 0 is true. Other text
// returns false and leaves out alone.
bool ParseBool(std::string_view text, bool& out) {
  const std::string t = win::Trim(text);
  if (win::SameTextAscii(t, "true")) return out = true, true;
  if (win::SameTextAscii(t, "false")) return out = false, true;
  int64_t n = 0;
  if (ParseInt(t, n)) return out = n != 0, true;
  return false;
}

// An empty result means that the type has no folder, and the callers then skip that step.
std::string TypeFolder(int type) {
  switch (type) {
    case 1: return "GS_Differ";
    case 2: return "DS_Differ";
    case 3: return "Revenue";
    default: return "";
  }
}

std::string EditionFolder(const std::string& code) {
  if (code == "100") return "Agency";
  if (code == "50") return "Mul";
  if (code == "10") return "Normal";
  return "";
}

bool CopyBytes(const std::string& from, const std::string& to) {
  std::error_code ec;
  return fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec) && !ec;
}

}  // namespace

void SetDiffParameter(brantle::TDataVO& bag, const std::string& name, const std::string& type,
                      const std::string& value) {
  // A value that does not parse is stored as 0 or false and not reported: an integer "12x" becomes
  // 0. An unknown type name falls through to a string, stored untrimmed.
  if (win::SameTextAscii(type, "integer")) {
    int64_t n = 0;
    if (!ParseInt(value, n)) n = 0;
    bag.setIntegerParameter(name, n);
  } else if (win::SameTextAscii(type, "boolean")) {
    bool b = false;
    if (!ParseBool(value, b)) b = false;
    bag.setBooleanParameter(name, b);
  } else if (win::SameTextAscii(type, "float")) {
    double d = 0;
    if (!win::TryStrToFloat(win::Trim(value), d)) d = 0;
    bag.setFloatParameter(name, d);
  } else {
    bag.setStringParameter(name, value);
  }
}

// ---- TZXTLB ----

TZXTLB::TZXTLB(std::string appCode, std::string folder) : appCode_(std::move(appCode)), folder_(std::move(folder)) {
  // An exception ends the scan quietly, and the products gathered up to then stay in the list.
  try {
    const auto& t = brantle::FrameTables();
    for (const auto& rec : t.gsSubAppInfoList) {
      if (!rec) continue;
      const std::string code = rec->SubAppCode.str();
      if (win::SameTextAscii(code, t.Const_BaseAppCode)) continue;
      Product p;
      p.code = rec->ProductCode.str();
      if (p.code.empty()) continue;
      p.rootPath = brantle::GetSubAppPath(code);
      const std::string cpxx =
          win::GetPrivateProfileString("system", "cpxx", "", win::NativePath("zxtlb.ini", p.rootPath));
      for (auto& alt : Split(cpxx, '|'))
        if (!alt.empty()) p.cpxx.push_back(alt);
      products_.push_back(std::move(p));
    }
  } catch (...) {
  }
}

// True when the value mentions each installed product apart from the base application's and the
// portal's. A product counts as mentioned if its code occurs in the upper-cased value or one of
// its cpxx names occurs in the value as written. With no product left to check, any value matches.
bool TZXTLB::Matches(const std::string& value) const {
  const std::string upper = win::AsciiUpper(value);
  const std::string base = brantle::FrameTables().gsBaseAppProductCode;
  const brantle::TSubAppInfo* portal = brantle::GetPortalInfoByRTPosture(1);
  const std::string portalProduct = portal ? portal->ProductCode.str() : std::string();
  for (const Product& p : products_) {
    if (p.code == base || (!portalProduct.empty() && p.code == portalProduct)) continue;
    bool found = upper.find(p.code) != std::string::npos;
    for (const std::string& alt : p.cpxx)
      if (!found && value.find(alt) != std::string::npos) found = true;
    if (!found) return false;
  }
  return true;
}

// Picks the key whose value covers the products with the least text. If A1 and B2 are required,
// "A1" fails, while "A1,B2,C3" and "A1,B2" both match and the second wins with 5 characters
// against 8. On equal length the earlier line stays. FindProductDir uses the key as a folder name.
std::string TZXTLB::BestProductKey() const {
  const std::string file = win::NativePath("zxtcplb.ini", folder_);
  if (!win::FileExists(file)) return "";
  win::TIniFile ini(file);
  std::string best;
  std::size_t bestLen = 0;
  bool have = false;
  for (const std::string& line : ini.ReadSectionValues("system")) {
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    if (!Matches(value)) continue;
    // bestLen starts at 0, so without the have flag no first match could be accepted.
    if (!have || value.size() < bestLen) {
      best = key;
      bestLen = value.size();
      have = true;
    }
  }
  return best;
}

// ---- TDifferenceImpl ----

TDifferenceImpl::TDifferenceImpl(std::string_view areaCode, bool full) {
  const int inner = brantle::FrameTables().gsFrameInnerVer;
  // Any value other than 2 or 3 counts as type 1.
  innerVerType_ = inner == 3 ? 3 : inner == 2 ? 2 : 1;
  std::string list = win::GetPrivateProfileString("SysCofig", "NoInheritAreaCodeList", "4403",
                                                  win::NativePath("Difference.ini"));
  // The default passed above covers a missing key; this covers a key that is present but blank.
  if (win::Trim(list).empty()) list = "4403";
  // An empty entry must not get in: it is a prefix of any code, so ListAreaFolders would stop at
  // it and not try the entries after it.
  for (auto& p : Split(list, '|'))
    if (!p.empty()) noInherit_.push_back(p);
  SetAreaCode(areaCode, full);
}

void TDifferenceImpl::SetAreaCode(std::string_view code, bool full) {
  // Without full the first character is dropped, so "14403" becomes "4403". The empty case is
  // split off because substr(1) on an empty view throws.
  areaCode_ = full ? std::string(code) : (code.empty() ? std::string() : std::string(code.substr(1)));
}

std::string TDifferenceImpl::DiffRoot(const std::string& app) {
  const std::string folder = brantle::GetSubAppPath(app);
  const brantle::TSubAppInfo* rec = brantle::GetpSubAppInfo(app);
  const std::string dir = rec ? rec->DifferDir.str() : std::string();
  return Sub(folder, dir.empty() ? std::string("AppComs\\difference") : dir);
}

std::vector<std::string> TDifferenceImpl::DiffFileNames(const std::string& app) {
  const brantle::TSubAppInfo* rec = brantle::GetpSubAppInfo(app);
  std::string list = rec ? rec->DifferXml.str() : std::string();
  if (list.empty()) list = "SysDifference.xml";
  std::vector<std::string> out;
  for (auto& n : Split(list, ','))
    if (!n.empty()) out.push_back(n);
  return out;
}

std::string TDifferenceImpl::StateFile(const std::string& app) {
  const brantle::TSubAppInfo* rec = brantle::GetpSubAppInfo(app);
  const std::string name = rec ? rec->CookieFile.str() : std::string();
  return win::NativePath(name.empty() ? std::string("cookie.ini") : name, brantle::GetSubAppPath(app));
}

// A folder counts as a difference folder when at least one of the document names configured for
// the sub-application exists in it. The Find methods rely on this and return "" otherwise.
bool TDifferenceImpl::HasDiffFile(const std::string& app, const std::string& folder) {
  if (!DirExists(folder)) return false;
  for (const std::string& n : DiffFileNames(app))
    if (win::FileExists(win::NativePath(n, folder))) return true;
  return false;
}

int TDifferenceImpl::GetTaxOfficeType(const std::string& app, const std::string& params) const {
  int64_t g = 0;
  // A GDSVer of 1 to 3 in the parameters wins over everything below; any other value, such as 4,
  // is ignored.
  if (ParseInt(brantle::GetFuncParamsValue(params, "GDSVer"), g) && g >= 1 && g <= 3) return static_cast<int>(g);
  // For a named sub-application, types 1 and 2 are final. Type 3 goes on to the sub-application's
  // own ZevoStatic.cfg and remains the answer if that file or its key is absent.
  if (!app.empty() && innerVerType_ != 3) return innerVerType_;
  const std::string cfg = win::NativePath("AppComs\\ZevoStatic.cfg", brantle::GetSubAppPath(app));
  if (!win::FileExists(cfg)) return innerVerType_;
  return static_cast<int>(win::TIniFile(cfg).ReadInteger("StaticInfo", "InnerVerType", innerVerType_));
}

std::vector<std::pair<std::string, std::string>> TDifferenceImpl::ListAreaFolders(const std::string& root,
                                                                                  const std::string& code) const {
  // Collects the folders whose area, the name up to the first '-', is a prefix of the code,
  // shortest area first. For code 440605, folders 44 and 4406-x give 44, then 4406. For code
  // 440305 with 4403 in the no-inherit list, folder 44 is left out and 4403 stays.
  std::vector<std::pair<std::string, std::string>> list;
  std::string prefix;
  bool hasPrefix = false;
  for (const std::string& p : noInherit_)
    if (StartsWith(code, p)) {
      prefix = p;
      hasPrefix = true;
      break;
    }
  // A root that cannot be opened sets ec, which ends the loop at once and leaves the list empty.
  std::error_code ec;
  std::vector<std::string> names;
  for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code dec;
    if (!it->is_directory(dec)) continue;
    names.push_back(it->path().filename().string());
  }
  std::sort(names.begin(), names.end());  // the listing's own order is not fixed
  for (const std::string& name : names) {
    if (name == "." || name == ".." || win::SameTextAscii(name, "default")) continue;
    const std::string area = name.substr(0, name.find('-'));
    if (!StartsWith(code, area)) continue;
    if (hasPrefix && !StartsWith(area, prefix)) continue;
    list.emplace_back(area, name);
  }
  // Moves shorter areas to the front, because the caller applies the list in order and the most
  // specific area has to come last to prevail.
  for (std::size_t i = 0; i < list.size(); ++i) {
    std::size_t min = i;
    for (std::size_t j = i + 1; j < list.size(); ++j)
      if (list[j].first.size() < list[min].first.size()) min = j;
    if (min != i) std::swap(list[i], list[min]);
  }
  return list;
}

// The number of leading characters of the code that the existing folders can tell apart: 4 when
// the longest matching area is 4403, and 6 when no folder matches.
int TDifferenceImpl::SignificantAreaLen(const std::string& app, const std::string& code) const {
  const auto list = ListAreaFolders(DiffRoot(app), code);
  std::size_t n = 0;
  for (const auto& e : list) n = std::max(n, e.first.size());
  return list.empty() ? 6 : static_cast<int>(n);
}

// The keys and values read here must stay in step with those ApplyForApp writes; a value built
// differently on one side would report a change on each start.
bool TDifferenceImpl::NeedsApply(const std::string& app, const std::string& params) {
  const win::TIniFile ini(StateFile(app));
  const brantle::TSubAppInfo* rec = brantle::GetpSubAppInfo(app);
  const std::string version = rec ? rec->Version.str() : std::string();
  if (version != ini.ReadString("Difference", "lastVersion", "")) return true;
  if (GetTaxOfficeType(app, params) != ini.ReadInteger("Difference", "lastUserType", 1)) return true;
  if (brantle::GetRealFrameCode() != ini.ReadString("Difference", "lastFrameCode", "")) return true;
  if (brantle::FrameTables().gsAppVerTypeCode != ini.ReadString("Difference", "lastAppVerType", "")) return true;
  const std::string last = ini.ReadString("Difference", "lastRevenueCode", "");
  // A different area code matters only if it can select other folders. With 4403 as the longest
  // match on both sides, going from 440305 to 440306 compares 4403 with 4403 and needs no new run.
  // The larger of the two lengths is used so that a finer folder on either side is noticed.
  if (areaCode_ != last) {
    const std::size_t n =
        static_cast<std::size_t>(std::max(SignificantAreaLen(app, areaCode_), SignificantAreaLen(app, last)));
    if (areaCode_.substr(0, n) != last.substr(0, n)) return true;
  }
  return false;
}

std::string TDifferenceImpl::CustomFrameDir(const std::string& app) const {
  // Entries have the form app=folder, and the first one for the sub-application wins. The list is
  // empty until ApplyForApp has loaded it.
  for (const std::string& e : customDirs_) {
    const std::size_t eq = e.find('=');
    if (eq == std::string::npos) continue;
    if (win::SameTextAscii(win::Trim(e.substr(0, eq)), app)) return win::Trim(e.substr(eq + 1));
  }
  return "";
}

std::string TDifferenceImpl::FramePart(const std::string& app, const std::string& folder) const {
  const std::string real = brantle::GetRealFrameCode();
  const std::string custom = CustomFrameDir(app);
  // A custom folder replaces the real frame code here, so if it is missing the real code's folder
  // is not tried. Frame A03 can still fall back to A02. Existence is enough at this point, whereas
  // FindFrameDir also asks for a difference document.
  std::string part = custom.empty() ? real : custom;
  if (!part.empty() && DirExists(Sub(folder, part))) return part + "/";
  if (real == "A03" && DirExists(Sub(folder, "A02"))) return "A02/";
  return "";
}

std::string TDifferenceImpl::FindFrameDir(const std::string& app, const std::string& folder) {
  const std::string real = brantle::GetRealFrameCode();
  std::string dir = real.empty() ? std::string() : Sub(folder, real);
  if (real == "A03" && !DirExists(dir)) dir = Sub(folder, "A02");
  const std::string custom = CustomFrameDir(app);
  if (!custom.empty()) {
    // The custom folder overrides both the real code and the A02 fallback, even if it does not
    // exist; the result is then "".
    dir = Sub(folder, custom);
    Log("新差异化目录：" + dir + "|" + app);
  }
  return HasDiffFile(app, dir) ? dir : std::string();
}

std::string TDifferenceImpl::FindTypeDir(const std::string& app, const std::string& folder, bool withFrame,
                                         const std::string& params) {
  // With withFrame the type folder is looked up inside the frame's folder, for example
  // A02/GS_Differ for type 1.
  const std::string base = withFrame ? Sub(folder, FramePart(app, folder)) : folder;
  const std::string type = TypeFolder(GetTaxOfficeType(app, params));
  if (type.empty()) return "";
  const std::string dir = Sub(base, type);
  return HasDiffFile(app, dir) ? dir : std::string();
}

std::string TDifferenceImpl::FindProductDir(const std::string& app, const std::string& folder, bool withFrame) {
  const std::string base = withFrame ? Sub(folder, FramePart(app, folder)) : folder;
  // The key comes from the zxtcplb.ini in the very folder being searched, so different areas or
  // frames can map the same products to different folders.
  const std::string key = TZXTLB(app, base).BestProductKey();
  if (key.empty()) return "";
  const std::string dir = Sub(base, key);
  return HasDiffFile(app, dir) ? dir : std::string();
}

std::string TDifferenceImpl::FindEditionDir(const std::string& app, const std::string& folder, bool withType,
                                            bool withFrame, const std::string& params) {
  const std::string edition = EditionFolder(brantle::FrameTables().gsAppVerTypeCode);
  if (edition.empty()) return "";
  std::string base = withFrame ? Sub(folder, FramePart(app, folder)) : folder;
  if (withType) {
    const std::string type = TypeFolder(GetTaxOfficeType(app, params));
    // The type folder is entered if it exists; otherwise the edition is looked up one level
    // higher. Edition 10 with type 1 gives GS_Differ/Normal, or plain Normal without a GS_Differ
    // folder.
    if (!type.empty() && DirExists(Sub(base, type))) base = Sub(base, type);
  }
  const std::string dir = Sub(base, edition);
  return HasDiffFile(app, dir) ? dir : std::string();
}

bool TDifferenceImpl::ApplyDiffTree(const std::string& app, const std::string& folder, const std::string& zone,
                                    int flags, int folderFlags, const std::string& params, int depth) {
  // The folder itself goes first and its sub-folders after it, so that the deeper, more specific
  // settings overwrite it.
  bool ok = ApplyDiffDir(app, folder, zone, flags);
  if (depth >= kMaxTreeDepth) return ok;  // a folder linked into itself ends here
  auto sub = [&](const std::string& dir) {
    // A failure is remembered but does not keep the remaining branches from being applied.
    if (!dir.empty() && !ApplyDiffTree(app, dir, zone, flags, folderFlags, params, depth + 1)) ok = false;
  };
  // The bits of folderFlags choose which kinds of sub-folder to follow: 4 frame, 8 type, 16
  // edition, 2 product. They are passed on unchanged, so the same kinds are sought at each level.
  if (folderFlags & 4) sub(FindFrameDir(app, folder));
  if (folderFlags & 8) sub(FindTypeDir(app, folder, false, params));
  if (folderFlags & 16) sub(FindEditionDir(app, folder, false, false, params));
  if (folderFlags & 2) sub(FindProductDir(app, folder, false));
  return ok;
}

bool TDifferenceImpl::ApplyDiffDir(const std::string& app, const std::string& folder, const std::string& zone,
                                   int flags) {
  // An unreadable document or a wrong zone returns at once and leaves the remaining documents of
  // the folder unread. A single bad parameter or failed file is logged, makes the result false and
  // lets the rest go on.
  bool ok = true;
  brantle::TSubAppInfo* rec = brantle::GetpSubAppInfo(app);
  for (const std::string& name : DiffFileNames(app)) {
    const std::string file = win::NativePath(name, folder);
    if (!win::FileExists(file)) continue;
    try {
      TDiffDocument doc;
      try {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        doc = ParseDifferenceXml(text.str());
      } catch (const std::exception& e) {
        Log(Fmt("差异化配置文件[%s]有错误[err:%s]！", {file, e.what()}));
        return false;
      }
      // The document must name the area of the folder it lies in, which catches a folder copied
      // under another area's name. The default entry has an empty zone and skips the test.
      if (!zone.empty() && !win::SameTextAscii(doc.zcode, zone)) {
        Log(Fmt("差异化配置文件[%s]配置有误：目标位置[%s]！", {file, "ZCODE"}));
        return false;
      }
      if ((flags & kDiffSetParameters) && rec) {
        for (const TDiffParameter& p : doc.parameters) {
          try {
            SetDiffParameter(rec->ParamVO, p.name, p.type, p.value);
          } catch (...) {
            Log(Fmt("差异化配置文件[%s]配置有误：目标位置[%s]！", {file, "DIFF-PARAMETER"}));
            ok = false;
          }
        }
      }
      if (flags & kDiffCopyFiles) {
        for (const TDiffFile& f : doc.files) {
          try {
            if (!CopyDiffFile(app, folder, f.name, f.type, f.targetDir)) {
              Log(Fmt("处理差异化配置文件[%s]发生错误：拷贝文件失败！", {file}));
              ok = false;
            }
          } catch (...) {
            Log(Fmt("差异化配置文件[%s]配置有误：目标位置[%s]！", {file, "DIFF-FILE"}));
            ok = false;
          }
        }
      }
    } catch (...) {
      Log(Fmt("解析差异化配置文件[%s]发生未知错误！", {file}));
      return false;
    }
  }
  return ok;
}

bool TDifferenceImpl::CopyDiffFile(const std::string& app, const std::string& sourceFolder, const std::string& name,
                                   const std::string& type, const std::string& targetDir) {
  const std::string appFolder = brantle::GetSubAppPath(app);
  std::string target;
  // An empty target means the sub-application's folder, a relative one lies below it and an
  // absolute one is taken as it stands.
  if (targetDir.empty()) target = appFolder;
  else if (IsAbsolutePath(targetDir)) target = Folder(win::NativePath(targetDir));
  else target = Folder(win::NativePath(targetDir, appFolder));
  const std::string source = win::NativePath(name, sourceFolder);
  const std::string dest = win::NativePath(name, target);

  // Any type but "0" names a folder. CopyFolder gets target, not dest, so name is not appended to
  // the destination.
  if (type != "0") {
    if (!CopyFolder(source, target, false)) {
      Log(Fmt("拷贝差异化目录%s失败", {source}));
      return false;
    }
    return true;
  }
  if (!win::FileExists(source)) {
    Log(Fmt("找不到差异化文件%s", {source}));
    return false;
  }
  std::error_code ec;
  // A failure here is not checked, because the copy below then fails and reports it.
  fs::create_directories(fs::path(dest).parent_path(), ec);
  struct stat st {};
  // Gives the owner write permission on a read-only destination, which the direct overwrite
  // further down depends on.
  if (::stat(dest.c_str(), &st) == 0 && !(st.st_mode & S_IWUSR)) ::chmod(dest.c_str(), st.st_mode | S_IWUSR);
  bool done = false;
  // The new content is first written in full beside the destination, so the old file is not
  // touched until the copy has succeeded, and the final rename stays within one folder.
  const std::string tmp = dest + ".~tmp";
  fs::remove(tmp, ec);
  if (CopyBytes(source, tmp)) {
    bool cleared = !fs::exists(dest, ec) || fs::remove(dest, ec);
    if (!cleared) {
      static std::mt19937 rng{std::random_device{}()};
      // A destination that cannot be deleted is renamed out of the way with a random number from 0
      // to 64998 appended, as in a.dll to a.dll1234.
      const std::string aside = dest + std::to_string(std::uniform_int_distribution<int>(0, 64998)(rng));
      cleared = std::rename(dest.c_str(), aside.c_str()) == 0;
    }
    done = cleared && std::rename(tmp.c_str(), dest.c_str()) == 0;
  }
  // If any step of the exchange failed, the last resort is to overwrite the destination directly.
  if (!done) {
    fs::remove(tmp, ec);
    done = CopyBytes(source, dest);
  }
  if (done) {
    Log(Fmt("CopyFile: AreaCode:%s, subApp:%s,diffDir:%s, [src:%s] [dest:%s]",
            {areaCode_, app, sourceFolder, source, dest}));
  } else {
    Log(Fmt("拷贝差异化文件%s失败,LastErr:%d", {dest, std::to_string(errno)}));
  }
  return done;
}

bool TDifferenceImpl::ApplyAllDifferences(const std::string& app, std::string& zone, const std::string& params,
                                          int flags) {
  const std::string root = DiffRoot(app);
  // Without a usable default folder the difference root itself serves as the general entry.
  const std::string def = HasDiffFile(app, Sub(root, "default")) ? Sub(root, "default") : root;
  std::vector<std::pair<std::string, std::string>> entries;  // area, folder
  entries.emplace_back("", def);
  if (!areaCode_.empty())
    for (auto& [area, name] : ListAreaFolders(root, areaCode_)) entries.emplace_back(area, Sub(root, name));

  bool ok = true;
  // First pass: the general folder, then the areas from short to long, each followed by its frame
  // folder. Only after all of them does the second pass apply the narrower folders, so a type
  // folder of the general entry still overrides a plain area folder.
  for (const auto& [area, folder] : entries) {
    zone = area;
    if (!ApplyDiffDir(app, folder, zone, flags)) ok = false;
    const std::string frame = FindFrameDir(app, folder);
    if (!frame.empty() && !ApplyDiffDir(app, frame, zone, flags)) ok = false;
  }
  for (const auto& [area, folder] : entries) {
    zone = area;
    const std::string typeDir = FindTypeDir(app, folder, true, params);
    const std::string productDir = FindProductDir(app, folder, true);
    // One branch per entry: a type folder wins over a product folder, and an edition folder is
    // tried when neither exists.
    if (!typeDir.empty()) {
      // Bit 4 is absent because the search for typeDir already started inside the frame's folder.
      if (!ApplyDiffTree(app, typeDir, zone, flags, 2 | 8 | 16, params)) ok = false;
    } else if (!productDir.empty()) {
      if (!ApplyDiffTree(app, productDir, zone, flags, 2 | 8 | 16, params)) ok = false;
    } else {
      const std::string edition = FindEditionDir(app, folder, true, true, params);
      if (!edition.empty() && !ApplyDiffDir(app, edition, zone, flags)) ok = false;
    }
  }
  // Hands back the most specific area applied, or "" when only the general entry existed;
  // ApplyForApp records it.
  zone = entries.back().first;
  return ok;
}

bool TDifferenceImpl::ApplyForApp(const std::string& app, bool force, const std::string& params, int flags,
                                  bool& applied) {
  applied = false;
  const bool changed = NeedsApply(app, params);
  // With nothing changed and no force, files are not copied again, but parameters are still set if
  // the caller's flags ask for it.
  if (!force && !changed) flags &= ~kDiffCopyFiles;
  const auto& t = brantle::FrameTables();
  // Must come before ApplyAllDifferences, whose frame lookups read customDirs_. The base
  // application and the micro portal do not trigger the load, so customLoaded_ stays false until
  // another sub-application comes along.
  if (!customLoaded_ && !win::SameTextAscii(app, t.Const_BaseAppCode) && !win::SameTextAscii(app, MicroPortalAppCode())) {
    for (auto& e : Split(MicroPortalSysConfigParam("Diff", "CustomFrameDir", ""), '|'))
      if (!e.empty()) customDirs_.push_back(e);
    customLoaded_ = true;
  }
  std::string zone;
  const bool ok = ApplyAllDifferences(app, zone, params, flags);
  // The state is saved only after full success. A failed run after a change keeps the old values,
  // so the next NeedsApply reports the change again and the copying is retried. applied tells the
  // caller that the state was written, not merely that nothing failed.
  if ((force || changed) && ok) {
    win::TIniFile ini(StateFile(app));
    const brantle::TSubAppInfo* rec = brantle::GetpSubAppInfo(app);
    ini.WriteString("Difference", "lastVersion", rec ? rec->Version.str() : std::string());
    ini.WriteString("Difference", "lastRevenueCode", areaCode_);
    ini.WriteString("Difference", "lastFrameCode", brantle::GetRealFrameCode());
    ini.WriteString("Difference", "lastDirZonecode", zone);
    ini.WriteInteger("Difference", "lastUserType", GetTaxOfficeType(app, params));
    ini.WriteString("Difference", "lastAppVerType", t.gsAppVerTypeCode);
    applied = true;
  }
  return ok;
}

}  // namespace corvell
