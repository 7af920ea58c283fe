#pragma once
// The decisions of the navigation dispatch, free of Qt: item visibility from the rights,
// the skip rules of a bar, the grouping of items that stand in for each other, the banner
// logo's file, the industry list and the learn centre's read mark.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "viewmodel/navmodel.h"

namespace corvell::nav {

// Whether an application still has to be installed (answered by the container).
using TNeedAppInstalled = std::function<bool(std::string_view appCode)>;

// The bar visibility of an action: its own Visible; true when its application still has to
// be installed; kept when AlwaysVisible; otherwise the menu rights run from it.
bool CheckMenuVisible(const IAction& action, const TNeedAppInstalled& needInstall);

// What a bar's filling needs to know about the run.
struct TSkipContext {
  std::string verTypeCode;   // the version type code ("10", "50", "100")
  std::string authMode;      // the user setting [LoginInfo] "AuthMode"
  bool runAtQelvar = false;  // the portal runs from the USB key in both senses
  bool cloudEnabled = false;  // cloud backup can be used
  std::string excludeMenus;  // the custom skin "ExcludeMenus"
};

enum class TSkip : std::uint8_t {
  kAdd,                // add the item
  kAddHideMenuButton,  // add it and hide the banner's main-menu button
  kSkip,               // leave it out
  kSkipHideModel,      // leave it out and make its model invisible
};
TSkip SkipRule(std::string_view id, bool alwaysVisible, const TSkipContext& context);

// One bar item as the grouping sees it.
struct TGroupEntry {
  std::string defCodes;  // the command's "defunccodes"
  std::string refCodes;  // the command's "reffunccodes"
  bool visible = false;  // after binding
  bool appKnown = false;  // the command's AppCode names a known sub-application
};
// Items sharing a "defunccodes" (or "reffunccodes") value form a group: a visible
// "reffunccodes" item joining a group hides the group's earlier items; a "defunccodes"
// group without a visible item shows its first item whose application is known. Answers
// the visibility of every entry.
std::vector<bool> ApplyGrouping(const std::vector<TGroupEntry>& entries);

// What the logo's resolution reads of the run.
struct TLogoContext {
  std::string customLogo;   // the custom skin "TavrinLogo"
  std::string programDir;   // ends in "/"
  std::string productType;  // "" : "default"
  std::string productDir;   // the product type's base folder ("" : the given folder)
  std::string verTypeCode;
};
// The run's values: the custom skin, the micro portal's (or the default micro portal's, or
// the posture-1 portal's) product type and root folder, the version type code.
TLogoContext LogoContextOfRun();
// The banner logo's file: the custom logo, the value in the folder, the product type's
// entry of a parameter-string value, or the edition's name of a comma-separated list.
std::string ResolveLogoPath(const std::string& folder, const std::string& value, const TLogoContext& context);

// One line of the industry list.
struct TIndustry {
  std::string code;
  std::string name;
  bool operator==(const TIndustry&) const = default;
};
// The lines "code|name" of the industry list in file order; lines without "|" or without a
// name are dropped; names are cut to 100 characters.
std::vector<TIndustry> ParseIndustries(std::string_view text);
// The list of "AppComs\Dmzd\hy.txt" in the program folder (none without the file).
std::vector<TIndustry> LoadIndustryFile(const std::string& programDir);

// Today's date as "yyyymmdd" (local time).
std::string TodayYmd();
// The learn centre's tips count as read today.
inline bool TipsReadToday(std::string_view hasRead, std::string_view today) {
  return !hasRead.empty() && hasRead == today;
}

// The file of a picture name: as given (against the current folder) when it exists, else in
// imageDir, else in programDir (skipped when empty); empty when none exists.
std::string ResolveImageFile(std::string_view name, std::string_view imageDir, std::string_view programDir);

// The re-login command's parameters for the current user's account values.
std::string ReLoginParams(std::string_view gdYhm, std::string_view gdYhmXm);

// What the banner's system buttons depend on.
struct TSysButtonContext {
  std::string showSysMenu = "1";      // the micro portal's individuation "showSysMenu"
  std::string showQelvarPanel = "1";  // "ShowQelvarPanel" (micro portal first, then portal)
  bool runAtQelvar = false;           // the portal runs from the USB key in both senses
  std::string frameCode;              // the frame code in force
};
// The run's values.
TSysButtonContext SysButtonContextOfRun();
inline bool HideSysMenuButton(const TSysButtonContext& c) { return c.showSysMenu == "0"; }
inline bool ShowQelvarButton(const TSysButtonContext& c) {
  return c.showQelvarPanel == "1" && c.runAtQelvar && c.frameCode == "A01";
}

// Identifiers compare without regard to ASCII case.
bool SameId(std::string_view a, std::string_view b);

}  // namespace corvell::nav
