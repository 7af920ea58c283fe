/*
 * Finds the manual upgrade address for a caller in a GBK rule file with one rule per line and
 * fields separated by "|". GetMatchedURL drives the whole path: it locates the file, has a TURLMap
 * load it into TURLRule objects, and takes the first rule that fits the caller's area, GD version,
 * frame code, product versions and date. The matched address is then split into its dx and wt
 * links. Errors while loading are thrown by TURLMap and end in GetMatchedURL as a log line and
 * empty results.
 */
#include "deploy/urlrules.h"

#include <ctime>
#include <stdexcept>

#include "brantle/config.h"
#include "brantle/frame.h"
#include "brantle/records.h"
#include "brantle/versioncmp.h"
#include "startup/basedll.h"
#include "startup/commonfuncs2.h"
#include "win/files.h"
#include "win/paths.h"
#include "win/text.h"

namespace corvell {

namespace {

// Returns views into `text`, which has to outlive them. Empty pieces are kept and there is always
// at least one: "" gives one empty piece and "a||b" gives three.
std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> out;
  for (;;) {
    const std::size_t at = text.find(separator);
    out.push_back(text.substr(0, at));
    if (at == std::string_view::npos) break;
    text.remove_prefix(at + 1);
  }
  return out;
}

// Every occurrence of `from` (ASCII letters in any case) replaced by `to`.
std::string ReplaceAnyCase(std::string_view text, std::string_view from, std::string_view to) {
  // The search runs on upper-case copies while the pieces are cut from the original, which relies
  // on both having the same length. `from` must not be empty, or pos would never advance.
  const std::string upperText = win::AsciiUpper(text);
  const std::string upperFrom = win::AsciiUpper(from);
  std::string out;
  std::size_t pos = 0;
  for (;;) {
    const std::size_t at = upperText.find(upperFrom, pos);
    if (at == std::string::npos) break;
    out.append(text.substr(pos, at - pos));
    out.append(to);
    pos = at + from.size();
  }
  out.append(text.substr(pos));
  return out;
}

// Lets a check be skipped when either side is empty, which is how empty fields act as wildcards
// and open limits.
bool BothSet(std::string_view a, std::string_view b) { return !a.empty() && !b.empty(); }

}  // namespace

int CompareProductVersions(std::string_view a, std::string_view b) {
  const std::string na = NormalizeVersion(a);
  const std::string nb = NormalizeVersion(b);
  if (na.empty() || nb.empty()) return na.empty() == nb.empty() ? 0 : (na.empty() ? -1 : 1);
  return brantle::CompareVersions(na, nb);
}

// ---------------------------------------------------------------- TProductVer

TProductVer::TProductVer(std::string_view item) {
  const std::size_t eq = item.find('=');
  // Leaves Code empty, and such an item is skipped in rules and cannot be found in a caller's
  // list.
  if (eq == std::string_view::npos) return;
  Code = item.substr(0, eq);
  std::string_view rest = item.substr(eq + 1);
  const std::size_t under = rest.find('_');
  // Without "_" the whole rest is the minimum and Max stays empty, so "M7=1.0.0" means 1.0.0 or
  // higher.
  Min = rest.substr(0, under);
  if (under != std::string_view::npos && under + 1 < rest.size()) Max = rest.substr(under + 1);
}

// The caller may give a range too. Its lower end must not lie below this minimum and its upper end
// not above this maximum, so for 1.0.0_2.0.0 the range 1.2.0_1.8.0 fits and 1.2.0_2.5.0 does not.
bool TProductVer::Fits(const TProductVer& c) const {
  if (BothSet(c.Min, Min) && CompareProductVersions(c.Min, Min) < 0) return false;
  if (BothSet(c.Max, Max) && CompareProductVersions(c.Max, Max) > 0) return false;
  // Needed for a caller with a single version, whose Max is empty: 2.0.1 against 1.0.0_2.0.0
  // passes the two checks above and is refused here.
  if (BothSet(Max, c.Min) && CompareProductVersions(c.Min, Max) > 0) return false;
  // The mirror case, a caller with only an upper end: "_0.9.0" does not fit a minimum of 1.0.0.
  if (BothSet(Min, c.Max) && CompareProductVersions(Min, c.Max) > 0) return false;
  return true;
}

// ---------------------------------------------------------------- TProductVerLst

TProductVerLst::TProductVerLst(std::string_view text) {
  for (std::string_view item : Split(text, ';'))
    if (!item.empty()) items_.emplace_back(item);
}

const TProductVer* TProductVerLst::Find(std::string_view code) const {
  // Items without "=" have an empty code, so an empty search text would otherwise find one of
  // them.
  if (code.empty()) return nullptr;
  for (const TProductVer& item : items_)
    if (win::SameTextAscii(item.Code, code)) return &item;
  return nullptr;
}

// ---------------------------------------------------------------- TURLRule

TURLRule::TURLRule(std::string_view line) : Line(win::Trim(line)) {
  const std::vector<std::string_view> f = Split(Line, '|');
  const std::size_t n = f.size();
  FieldCount = static_cast<int>(n);
  // The thresholds keep the last field for the address: a field is read only if another one
  // follows it. A line with four fields therefore has no version list and cannot match.
  if (n >= 2) AreaCode = f[0];
  if (n >= 3) GDVer = f[1];
  if (n >= 4) FrameCode = f[2];
  if (n >= 5) ProductVers.emplace(f[3]);
  if (n >= 6) {
    DateWindow = f[4];
    const std::size_t under = DateWindow.find('_');
    DateFrom = DateWindow.substr(0, under);
    // A window without "_" sets only the first day and leaves the end open.
    if (under != std::string::npos) DateTo = DateWindow.substr(under + 1);
  }
  // Split returns at least one piece, so this exists even for a blank line.
  Address = f[n - 1];
}

bool TURLRule::Matches(const TURLCaller& c) const {
  // A caller without product versions matches nothing, even a rule whose own version list is
  // empty.
  if (!c.ProductVers) return false;
  // The area has no wildcard: an empty rule area fits only an empty caller area. The GD version
  // and frame code below are compared only when both sides have one.
  if (!win::SameTextAscii(AreaCode, c.AreaCode)) return false;
  if (BothSet(GDVer, c.GDVer) && !win::SameTextAscii(GDVer, c.GDVer)) return false;
  if (BothSet(FrameCode, c.FrameCode) && !win::SameTextAscii(FrameCode, c.FrameCode)) return false;
  if (!ProductVers) return false;
  // The caller needs a fitting entry for every code the rule names; codes that only the caller has
  // are not looked at.
  for (const TProductVer& item : ProductVers->Items()) {
    if (item.Code.empty()) continue;
    const TProductVer* mine = c.ProductVers->Find(item.Code);
    if (!mine || !item.Fits(*mine)) return false;
  }
  if (!DateWindow.empty()) {
    // Dates are compared as text, which gives calendar order because YYYYMMDD has a fixed width.
    // Both end days are included.
    if (!DateFrom.empty() && c.Today < DateFrom) return false;
    if (!DateTo.empty() && c.Today > DateTo) return false;
  }
  return true;
}

// ---------------------------------------------------------------- address texts

std::string UnescapeRuleValue(std::string_view value) {
  return ReplaceAnyCase(ReplaceAnyCase(value, "&eq%", "="), "&lim%", ";");
}

void SplitAddressLinks(std::string_view address, std::string& dx, std::string& wt) {
  dx.clear();
  wt.clear();
  bool haveDx = false;
  bool haveWt = false;
  // The split comes before unescaping, so a "&lim%" inside a link turns into ";" without ending
  // the link.
  for (std::string_view item : Split(address, ';')) {
    const std::size_t eq = item.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view name = item.substr(0, eq);
    // The flag, not the text, marks a link as found, so an empty first "dx=" still blocks a later
    // one.
    if (name == "dx" && !haveDx) {
      dx = UnescapeRuleValue(item.substr(eq + 1));
      haveDx = true;
    } else if (name == "wt" && !haveWt) {
      wt = UnescapeRuleValue(item.substr(eq + 1));
      haveWt = true;
    }
  }
}

std::string LocalDateText() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y%m%d", &local);
  return buf;
}

// ---------------------------------------------------------------- TURLMap

TURLMap::TURLMap(std::string_view areaCode, std::string_view frameCode, std::string_view gdVer,
                 std::string_view productVers)
    : areaCode_(areaCode), frameCode_(frameCode), gdVer_(gdVer), productVersText_(productVers) {
  // An empty text leaves the list unset, which Match passes on as a null pointer.
  if (!productVersText_.empty()) productVers_.emplace(productVersText_);
}

void TURLMap::SetRuleFile(std::string_view path) {
  // The same path is not read again, so changes to the file go unnoticed until another path has
  // been set in between.
  if (loaded_ && path == ruleFile_) return;
  ruleFile_ = path;
  // Set before reading, so after an exception the same path returns early with no rules.
  loaded_ = true;
  rules_.clear();
  // matched_ points into rules_, so it has to be reset whenever the rules are cleared.
  matched_ = nullptr;
  dx_.clear();
  wt_.clear();
  if (ruleFile_.empty() || !win::FileExists(ruleFile_)) return;
  const std::optional<std::string> bytes = win::ReadFileBytes(ruleFile_);
  if (!bytes) throw std::runtime_error("the rule file " + ruleFile_ + " cannot be read");
  win::ConvError error;
  // The whole text is converted before any splitting, because the second byte of a GBK character
  // can be 0x7C, the "|" separator.
  const std::optional<std::string> text = win::GbkToUtf8(*bytes, &error);
  if (!text)
    throw std::runtime_error("the rule file " + ruleFile_ + " is not GBK text at byte " +
                             std::to_string(error.offset));
  std::string_view rest = *text;
  while (!rest.empty()) {
    const std::size_t end = rest.find_first_of("\r\n");
    rules_.emplace_back(rest.substr(0, end));
    // Leaves before the compare below, which would throw for a position beyond the end.
    if (end == std::string_view::npos) break;
    // Takes CRLF as one line ending, so it does not produce an extra blank rule between two lines.
    const std::size_t skip = rest.compare(end, 2, "\r\n") == 0 ? 2 : 1;
    rest.remove_prefix(end + skip);
  }
}

std::string TURLMap::Match() {
  matched_ = nullptr;
  dx_.clear();
  wt_.clear();
  // Without SetToday the local date is fetched anew for each call.
  TURLCaller caller{areaCode_, frameCode_, gdVer_, productVers_ ? &*productVers_ : nullptr,
                    today_.empty() ? LocalDateText() : today_};
  for (const TURLRule& rule : rules_) {
    if (!rule.Matches(caller)) continue;
    matched_ = &rule;
    SplitAddressLinks(rule.Address, dx_, wt_);
    // Returns the address as written, with its escapes; only dx_ and wt_ hold unescaped text.
    return rule.Address;
  }
  return {};
}

// ---------------------------------------------------------------- entry

std::string LocateUpdateUrlRuleFile() {
  const std::string codes = brantle::GetSysConfigParam("SysCofig", "PriorityRuleRulSubApp", "");
  for (std::string_view code : Split(codes, '|')) {
    if (code.empty()) continue;
    const std::string folder = brantle::GetSubAppPath(code);
    if (folder.empty()) continue;
    const std::string path = win::NativePath(kUpdateUrlRuleFile, folder);
    // A listed sub-application without a rule file is passed over, so the first one that has the
    // file wins.
    if (!path.empty() && win::FileExists(path)) return path;
  }
  // Returned without checking that the file exists; SetRuleFile treats a missing file as having no
  // rules.
  return win::NativePath(kUpdateUrlRuleFile, brantle::GetAppPath());
}

std::string GetMatchedURL(std::string_view areaCode, std::string_view frameCode, std::string_view gdVer,
                          std::string_view productVers, std::string& dx, std::string& wt) {
  dx.clear();
  wt.clear();
  try {
    TURLMap map(areaCode, frameCode, gdVer, productVers);
    map.SetRuleFile(LocateUpdateUrlRuleFile());
    std::string address = map.Match();
    // Read after Match, which is what fills the links.
    dx = map.Dx();
    wt = map.Wt();
    return address;
  } catch (const std::exception& e) {
    dx.clear();
    wt.clear();
    WriteDebugText(FormatText("GetMatchedURL Err AreaCode:%s,Framecode:%s,GDVer:%s,ProductVers:%s,err:%s :",
                                {areaCode, frameCode, gdVer, productVers, e.what()}));
  }
  return {};
}

}  // namespace corvell
