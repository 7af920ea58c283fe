/*
 * Turns plain values about the run into the navigation's decisions: which bar items appear, which
 * logo or picture file is used and what the system buttons depend on. LogoContextOfRun and
 * SysButtonContextOfRun read the frame tables and configuration into small structs; the deciding
 * functions work from such structs or from their arguments. SkipRule and CheckMenuVisible judge
 * one item at a time, while ApplyGrouping needs the bound visibility of all entries together.
 * ResolveLogoPath and ResolveImageFile try their candidates in a fixed order, so moving a step
 * changes which file wins.
 */
#include "navigation/navrules.h"

#include <ctime>
#include <filesystem>
#include <map>
#include <set>

#include "brantle/config.h"
#include "brantle/frame.h"
#include "brantle/params.h"
#include "brantle/records.h"
#include "menu/menumodel.h"
#include "win/paths.h"
#include "win/stringlist.h"
#include "win/text.h"

namespace corvell::nav {

namespace {

std::string Lower(std::string text) {
  // The inner cast matters: tolower is undefined for negative values, which bytes above 0x7F are
  // where char is signed.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// At most `count` UTF-8 characters of the text.
std::string CutChars(std::string_view text, std::size_t count) {
  std::size_t at = 0, chars = 0;
  while (at < text.size() && chars < count) {
    const auto lead = static_cast<unsigned char>(text[at]);
    // The lead byte gives the sequence length; a stray continuation or invalid byte counts as one
    // character, so the loop always advances.
    std::size_t len = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 1;
    // A sequence cut off at the end of the text would step past it; the clamp keeps the substr
    // within bounds.
    at = std::min(text.size(), at + len);
    ++chars;
  }
  return std::string(text.substr(0, at));
}

std::string InFolder(const std::string& folder, const std::string& name) {
  if (name.empty()) return {};
  return win::NativePath(name, folder);
}

}  // namespace

bool SameId(std::string_view a, std::string_view b) { return win::SameTextAscii(a, b); }

bool CheckMenuVisible(const IAction& action, const TNeedAppInstalled& needInstall) {
  bool r = action.GetVisible();
  const IExecPropModel* exec = action.GetExecProp();
  const std::string appCode = exec ? win::Trim(exec->GetAppCode()) : std::string();
  // An application still to be installed wins over everything below, even over an action whose own
  // Visible is false. needInstall is tested first because calling an empty std::function throws.
  if (!appCode.empty() && needInstall && needInstall(appCode)) return true;
  if (action.GetAlwaysVisible() || !exec) return r;
  return CheckMenuRightsFrom(*exec, r);
}

// The first matching rule wins, so the order counts: a main menu listed in excludeMenus is left
// out before its own rule could hide the banner button.
TSkip SkipRule(std::string_view id, bool alwaysVisible, const TSkipContext& context) {
  if (SameId(id, "ZEVO-CHANGECOMPANY") && (context.verTypeCode == "10" || context.authMode == "DWYH"))
    return TSkip::kSkip;
  if (SameId(id, "ZEVO-TAVRINQELVAR") && !context.runAtQelvar) return TSkip::kSkip;
  if (SameId(id, "EVRNS-CLOUDBACKUP") && !alwaysVisible && !context.cloudEnabled) return TSkip::kSkipHideModel;
  // Wrapping both sides in commas matches whole entries only: "a,,zevo-home," becomes
  // ",a,,zevo-home,,", which contains ",zevo-home," but not ",home,". Spaces inside the list are
  // not trimmed. An empty id would become ",,", which an empty list also yields, so without this
  // test every item lacking an id would be left out.
  if (!id.empty()) {
    const std::string wrapped = "," + Lower(std::string(id)) + ",";
    if (("," + Lower(context.excludeMenus) + ",").find(wrapped) != std::string::npos) return TSkip::kSkipHideModel;
  }
  if (SameId(id, "ZEVO-MAINMENU")) return TSkip::kAddHideMenuButton;
  return TSkip::kAdd;
}

// Works in two passes over a copy of the visibilities. The first builds the groups in entry order
// and hides earlier members; the second looks at what is left and reveals a substitute where
// needed. The key is the whole trimmed string, so "Q1,Q2" is one key and not two.
std::vector<bool> ApplyGrouping(const std::vector<TGroupEntry>& entries) {
  std::vector<bool> visible;
  visible.reserve(entries.size());
  for (const TGroupEntry& e : entries) visible.push_back(e.visible);
  std::map<std::string, std::vector<std::size_t>> groups;
  std::vector<std::string> order;
  std::set<std::string> defKeys;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    std::string key = win::Trim(entries[i].defCodes);
    // "reffunccodes" counts only when "defunccodes" is blank; an entry with neither stays out of
    // the grouping and keeps its visibility.
    const bool fromRef = key.empty();
    if (fromRef) key = win::Trim(entries[i].refCodes);
    if (key.empty()) continue;
    if (!fromRef) defKeys.insert(key);
    auto [it, fresh] = groups.try_emplace(key);
    if (fresh) {
      order.push_back(key);
    } else if (fromRef && visible[i]) {
      // With three visible "reffunccodes" entries of one key, the second hides the first and the
      // third hides both, so the last one remains.
      for (std::size_t earlier : it->second) visible[earlier] = false;
    }
    it->second.push_back(i);
  }
  for (const std::string& key : order) {
    // Groups made of "reffunccodes" entries alone get no substitute and may end up entirely
    // hidden.
    if (!defKeys.count(key)) continue;
    const std::vector<std::size_t>& members = groups[key];
    bool any = false;
    for (std::size_t m : members) any = any || visible[m];
    if (any) continue;
    for (std::size_t m : members) {
      if (entries[m].appKnown) {
        visible[m] = true;
        break;
      }
    }
  }
  return visible;
}

TLogoContext LogoContextOfRun() {
  TLogoContext c;
  c.customLogo = brantle::GetCustomSkinConfigParam("individuation", "TavrinLogo", "");
  c.programDir = win::ProgramDir();
  c.verTypeCode = brantle::FrameTables().gsAppVerTypeCode;
  const auto from = [&](const brantle::TSubAppInfo* rec) {
    // The first record with a product type settles it, so the order of the three calls below is
    // their precedence. A missing record is passed over. programDir has to be filled before, as
    // the product folder is resolved against it.
    if (!rec || !c.productType.empty()) return;
    c.productType = rec->ParamVO.getStringParameter("ProductType");
    if (!c.productType.empty()) c.productDir = win::NativePath(rec->RootPath.str(), c.programDir);
  };
  from(brantle::FrameTables().gsMicroPortalInfo);
  from(brantle::FrameTables().gsDefaultMicroPortalInfo);
  from(brantle::GetPortalInfoByRTPosture(1));
  return c;
}

std::string ResolveLogoPath(const std::string& folder, const std::string& value, const TLogoContext& context) {
  // A custom logo is looked for in the given folder, then in the program folder; if neither has
  // it, the ordinary value is used as though none were set.
  if (!context.customLogo.empty()) {
    std::string path = InFolder(folder, context.customLogo);
    if (!win::FileExists(path)) path = InFolder(context.programDir, context.customLogo);
    if (win::FileExists(path)) return path;
  }
  const std::string direct = InFolder(folder, value);
  if (!direct.empty() && win::FileExists(direct)) return direct;
  const std::string productType = context.productType.empty() ? std::string("default") : context.productType;
  // The product folder is used only when the product type is known too. It then also serves the
  // "default" entry that stands in for a missing entry of the type.
  const std::string base = context.productType.empty() || context.productDir.empty() ? folder : context.productDir;
  std::string entry = brantle::GetFuncParamsValue(value, productType);
  if (entry.empty()) entry = brantle::GetFuncParamsValue(value, "default");
  if (!entry.empty()) {
    const std::string path = InFolder(base, entry);
    if (win::FileExists(path)) return path;
  }
  if (value.find(',') != std::string::npos) {
    std::vector<std::string> names;
    std::size_t at = 0;
    for (;;) {
      const std::size_t comma = value.find(',', at);
      names.push_back(value.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
      if (comma == std::string::npos) break;
      at = comma + 1;
    }
    // "a.png,b.png,c.png" gives c.png for "100", b.png for "50" and a.png otherwise; a list too
    // short for its edition falls back to the first name. The path is returned without checking
    // that the file exists.
    std::string name = names[0];
    if (context.verTypeCode == "50" && names.size() > 1) name = names[1];
    if (context.verTypeCode == "100" && names.size() > 2) name = names[2];
    return InFolder(folder, win::Trim(name));
  }
  return direct;
}

std::vector<TIndustry> ParseIndustries(std::string_view text) {
  std::vector<TIndustry> out;
  std::size_t at = 0;
  // The "<=" lets the last line through without a closing newline; at then becomes size + 1, which
  // ends the loop.
  while (at <= text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    const std::string line = win::Trim(text.substr(at, end - at));
    at = end + 1;
    const std::size_t bar = line.find('|');
    if (bar == std::string::npos) continue;
    // Only the first "|" separates, so later ones belong to the name. An empty code is kept,
    // unlike an empty name.
    TIndustry entry{line.substr(0, bar), CutChars(std::string_view(line).substr(bar + 1), 100)};
    if (entry.name.empty()) continue;
    out.push_back(std::move(entry));
  }
  return out;
}

std::vector<TIndustry> LoadIndustryFile(const std::string& programDir) {
  const std::string path = win::NativePath("AppComs\\Dmzd\\hy.txt", programDir);
  if (!win::FileExists(path)) return {};
  win::TStringList lines;
  // A file that fails to load gives the same empty list as a missing one.
  if (!lines.LoadFromFile(path)) return {};
  return ParseIndustries(lines.Text());
}

std::string TodayYmd() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[16];
  std::strftime(text, sizeof text, "%Y%m%d", &local);
  return text;
}

std::string ResolveImageFile(std::string_view name, std::string_view imageDir, std::string_view programDir) {
  const std::string trimmed = win::Trim(name);
  if (trimmed.empty()) return {};
  std::error_code ec;
  // The error_code overload does not throw when the current folder cannot be read, for instance
  // because it was removed; the name is then resolved without a base.
  const std::string cwd = std::filesystem::current_path(ec).string();
  std::string path = win::NativePath(trimmed, ec ? std::string_view() : std::string_view(cwd));
  if (win::FileExists(path)) return path;
  if (!imageDir.empty()) {
    path = win::NativePath(trimmed, imageDir);
    if (win::FileExists(path)) return path;
  }
  if (!programDir.empty()) {
    path = win::NativePath(trimmed, programDir);
    if (win::FileExists(path)) return path;
  }
  return {};
}

std::string ReLoginParams(std::string_view gdYhm, std::string_view gdYhmXm) {
  std::string params = brantle::SetFuncParamsValue("", "CZY_DM", gdYhm);
  return brantle::SetFuncParamsValue(params, "CZY_MC", gdYhmXm);
}

TSysButtonContext SysButtonContextOfRun() {
  TSysButtonContext c;
  const brantle::TSubAppInfo* micro = brantle::FrameTables().gsMicroPortalInfo;
  const std::string code = micro ? micro->SubAppCode.str() : std::string();
  if (micro) c.showSysMenu = brantle::GetSubAppIndividuationParam(code, "showSysMenu", "1");
  // A value of the micro portal's [SysConfig] wins over the portal's [SysCofig].
  static constexpr const char* kAbsent = "\x01" "absent";
  // kAbsent tells a missing setting from one set to an empty string: an empty micro portal value
  // is kept and does not fall through to the portal's. Its literal is in two pieces because
  // "\x01absent" would read "ab" as further hex digits.
  std::string show = micro ? brantle::GetSubAppSysConfigParam(code, "SysConfig", "ShowQelvarPanel", kAbsent) : kAbsent;
  if (show == kAbsent) show = brantle::GetSysConfigParam("SysCofig", "ShowQelvarPanel", "1");
  c.showQelvarPanel = show;
  c.runAtQelvar = brantle::ISRunAtQelvar() && brantle::ISRunAtQelvar5();
  c.frameCode = brantle::GetRealFrameCode();
  return c;
}

}  // namespace corvell::nav
