#pragma once
// The set-up of the "ie" page control and its installed version, kept in the registry
// stand-in as the program has always kept them: the document mode and the feature switches
// the program writes for itself at start, and the version the sub-application container
// gates "IEVer" functions on. The pages themselves run on the embedded Chromium engine.
#include <optional>
#include <string>
#include <string_view>

namespace corvell {

// HKLM keys and values of the set-up.
inline constexpr std::string_view kHtmlControlKey = "Software\\Microsoft\\Internet Explorer";
inline constexpr std::string_view kBrowserEmulationKey =
    "Software\\Microsoft\\Internet Explorer\\Main\\FeatureControl\\FEATURE_BROWSER_EMULATION";
inline constexpr std::string_view kWow64FeatureControlKey =
    "Software\\Wow6432Node\\Microsoft\\Internet Explorer\\MAIN\\FeatureControl";
inline constexpr std::string_view kZoneElevationKey =
    "Software\\Microsoft\\Internet Explorer\\Main\\FeatureControl\\FEATURE_ZONE_ELEVATION";
inline constexpr std::string_view kNavigationSoundsKey =
    "Software\\Microsoft\\Internet Explorer\\Main\\FeatureControl\\FEATURE_DISABLE_NAVIGATION_SOUNDS";
inline constexpr std::string_view kVersionVectorKey = "\\Software\\Microsoft\\Internet Explorer\\Version Vector";

// The integer of the text before the first "." (blanks around it ignored); nullopt when
// there is no "." or that text is no number.
std::optional<int> MajorVersionOfText(std::string_view version);

// The document mode of an installed "Version" value: 8 -> 8000, 9 -> 9000, 10 -> 10000,
// other numbers below 10 -> 8000, above 10 -> 9000; a missing value or no number -> 8000.
int DocumentModeOfVersion(const std::optional<std::string>& version);

struct THtmlControlSetup {
  int documentMode = 0;
  int valuesWritten = 0;
  // The setting-change broadcast was sent (logged: no window here listens for it).
  bool broadcast = false;
};

// Writes the program's document mode to both browser-emulation keys where it differs, and
// 1 to the zone-elevation and navigation-sound switches where the program has no value; a
// value the stand-in cannot write is passed over. The program's name: the running
// program's file name when empty.
THtmlControlSetup PrepareHtmlControl(const std::string& programName = {});

// The installed major version: the "IE" value of the version vector before its first "."
// (8 when that is no number); 11 when the key is missing, as the "ie" pages run on a
// current engine.
int GetIEMajorVersion();

}  // namespace corvell
