/*
 * Finds the edition by asking the static configuration first and the version table only when that
 * gives no answer. The table is a global that every load replaces, and GetVerTypeFromPortalVer
 * loads it before looking up the descriptor of each registered sub-application. Failures lead to a
 * default and not to an exception at the exported function.
 */
#include "startup/version.h"

#include <pugixml.hpp>

#include <charconv>
#include <filesystem>

#include "brantle/records.h"
#include "win/ini.h"
#include "win/paths.h"
#include "win/text.h"

namespace corvell {
namespace {

std::vector<TInfo> gTable;

std::string StaticFile(std::string_view appPath) {
  return win::NativePath("AppComs\\Main\\ZevoStatic.cfg", appPath);
}

int StaticInt(std::string_view appPath, std::string_view key) {
  const std::string v = win::Trim(win::GetPrivateProfileString("StaticInfo", key, "", StaticFile(appPath)));
  int n = 0;
  auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
  // The whole trimmed value must be a number: "2a", "+2" and an empty value all give 0, the same
  // as a missing key.
  if (ec != std::errc() || p != v.data() + v.size()) return 0;
  return n;
}

// A ver that reads as a whole number other than 1 or 2 becomes "1".
std::string NormalizeVer(std::string ver) {
  const std::string t = win::Trim(ver);
  long long n = 0;
  const char* b = t.data();
  const char* e = t.data() + t.size();
  // from_chars accepts a minus sign but no plus sign, so a plus is skipped here and "+2" becomes
  // "2".
  if (b != e && (*b == '+')) ++b;
  auto [p, ec] = std::from_chars(b, e, n);
  // Text that is no number, or a number too large for long long, is returned untrimmed as it came.
  if (t.empty() || ec != std::errc() || p != e) return ver;
  return (n == 1 || n == 2) ? std::to_string(n) : "1";
}

std::string FileNamePart(std::string_view path) {
  const auto pos = path.find_last_of("\\/");
  return std::string(pos == std::string_view::npos ? path : path.substr(pos + 1));
}

}  // namespace

const std::vector<TInfo>& PortalVerTable() { return gTable; }

int GetUserType(std::string_view appPath) { return StaticInt(appPath, "UserType"); }
int GetInnerVerType(std::string_view appPath) { return StaticInt(appPath, "InnerVerType"); }

bool LoadPortalVer(std::string_view fileName) {
  // Clearing first means that each early return below leaves an empty table and not the rows of an
  // earlier load.
  gTable.clear();
  try {
    pugi::xml_document doc;
    const std::string path = win::NativePath(fileName);
    if (path.empty() || !win::FileExists(path)) return false;
    if (!doc.load_file(path.c_str())) return false;
    pugi::xml_node root = doc.document_element();
    if (!root) return false;
    std::vector<TInfo> rows;
    for (pugi::xml_node child = root.first_child(); child; child = child.next_sibling()) {
      // Comments and text between the entries are nodes too and must not become rows.
      if (child.type() != pugi::node_element) continue;
      rows.push_back({child.attribute("name").value(), NormalizeVer(child.attribute("ver").value())});
    }
    gTable = std::move(rows);
    return true;
  } catch (...) {
    gTable.clear();
    return false;
  }
}

void GetPortalVerByName(std::string_view name, std::string& ver) {
  for (const TInfo& row : gTable)
    if (win::SameTextAscii(row.name, name)) {
      ver = row.ver;
      return;
    }
  ver = "unKnow";
}

int GetVerTypeFromPortalVer(std::string_view appPath) {
  if (!LoadPortalVer(win::NativePath("AppComs\\Main\\PortalVer.cfg", appPath))) return 1;
  bool any1 = false, any2 = false;
  for (const std::string& code : brantle::GetALLSubAppCodeList()) {
    const brantle::TSubAppInfo* rec = brantle::GetpSubAppInfo(code);
    if (!rec) continue;
    std::string ver;
    GetPortalVerByName(FileNamePart(rec->DescriptorFile.str()), ver);
    // "unKnow" and other texts set neither flag. With M7 at "2" and A1 at "1" both flags are set
    // and the answer is 1; with no marks at all it is also 1.
    if (ver == "1") any1 = true;
    else if (ver == "2") any2 = true;
  }
  return (any2 && !any1) ? 2 : 1;
}

}  // namespace corvell

extern "C" std::int32_t GetFrameInnerVer(const char* appPathArg) {
  try {
    const std::string appPath = appPathArg ? appPathArg : "";
    // UserType is tested first, so UserType=1 together with InnerVerType=2 gives 3.
    if (corvell::GetUserType(appPath) == 1) return 3;
    const int inner = corvell::GetInnerVerType(appPath);
    if (inner == 1 || inner == 2) return inner;
    return corvell::GetVerTypeFromPortalVer(appPath);
  } catch (...) {
    // A C++ exception must not leave a function with C linkage that outside callers use, so it
    // turns into the default edition.
    return 1;
  }
}
