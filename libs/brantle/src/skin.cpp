/*
 * Reads the system skin from its ini file and caches the parsed values for the process.
 * SysSkinValues loads them on first use, LoadSysSkinValues reads the file again, and
 * ResetSysSkinValues drops them so that the next access reloads. Missing or malformed entries keep
 * the defaults that a fresh TSysSkinValues starts with.
 */
#include "brantle/skin.h"

#include <charconv>

#include "brantle/frame.h"
#include "brantle/records.h"
#include "win/ini.h"
#include "win/paths.h"
#include "win/text.h"

namespace brantle {
namespace {

// A value no skin file holds: tells a missing key from an empty one.
constexpr std::string_view kMissing = "\x01\x02<missing>\x02\x01";

struct TSkinState {
  TSysSkinValues values;
  bool loaded = false;
};

TSkinState& State() {
  static TSkinState state;
  return state;
}

// Parses into a local first and assigns only when the whole text is a number. Text such as "12px"
// therefore leaves target at its default instead of setting it to 12.
void ReadInt(std::string_view key, int& target) {
  const std::string text = win::Trim(GetSysSkinConfigParam("SysSkin", key));
  int v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (!text.empty() && ec == std::errc() && end == text.data() + text.size()) target = v;
}

void ReadColor(std::string_view key, TSkinColor& target) {
  // The current value doubles as the default, so bad text changes nothing.
  target = ColorFromText(GetSysSkinConfigParam("SysSkin", key), target);
}

void ReadText(std::string_view key, std::string& target) {
  std::string text = win::Trim(GetSysSkinConfigParam("SysSkin", key));
  if (!text.empty()) target = std::move(text);
}

}  // namespace

// The skin belongs to the base application's folder; the program folder serves while that
// application has no record in the tables.
std::string SysSkinFile() {
  std::string base = GetSubAppPath(FrameTables().Const_BaseAppCode);
  if (base.empty()) base = GetAppPath();
  return win::NativePath("AppComs\\Skins\\SysSkin.ini", base);
}

std::string GetSysSkinConfigParam(std::string_view section, std::string_view key,
                                  std::string_view defaultValue) {
  return win::GetPrivateProfileString(section, key, defaultValue, SysSkinFile());
}

bool HasSysSkinConfigParam(std::string_view section, std::string_view key) {
  return GetSysSkinConfigParam(section, key, kMissing) != kMissing;
}

// Accepts hexadecimal after "$", "#" or "0x" and decimal otherwise: "$10" gives 16 and "10" gives
// 10. Anything else, including a bare "FF", a negative number or a value above 32 bits, gives
// defaultValue.
TSkinColor ColorFromText(std::string_view text, TSkinColor defaultValue) {
  const std::string t = win::Trim(text);
  std::string_view digits = t;
  int base = 10;
  if (!digits.empty() && (digits.front() == '$' || digits.front() == '#')) {
    digits.remove_prefix(1);
    base = 16;
  } else if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    digits.remove_prefix(2);
    base = 16;
  }
  if (digits.empty()) return defaultValue;
  unsigned long long v = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v, base);
  if (ec != std::errc() || end != digits.data() + digits.size() || v > 0xFFFFFFFFull) return defaultValue;
  return static_cast<TSkinColor>(v);
}

TSysSkinValues& SysSkinValues() {
  if (!State().loaded) LoadSysSkinValues();
  return State().values;
}

void LoadSysSkinValues() {
  // Starts from the defaults and replaces the cache only at the end, so a key removed from the
  // file returns to its default on a reload.
  TSysSkinValues v;
  ReadInt("SysFontCharSet", v.giSysFontCharSet);
  ReadInt("SysFontSize", v.giSysFontSize);
  ReadColor("SysFontColor", v.gclSysFontColor);
  ReadText("SysFont", v.gsSysFont);
  ReadText("SkinScheme", v.gsSysSkinScheme);
  ReadColor("FrameBackColor", v.gclFrameBackColor);
  ReadColor("FrameMenuBarColor", v.gclFrameMenuBarColor);
  ReadColor("FrameMenuFontColor", v.gclFrameMenuFontColor);
  ReadColor("FrameBarColor", v.gclFrameBarColor);
  ReadColor("FrameBoderColor", v.gcFrameBoderColor);
  ReadColor("ModuleBackColor", v.gclModuleBackColor);
  ReadColor("ModuleToolBarColor", v.gclModuleToolBarColor);
  ReadColor("PCBorderColor", v.gclPCBorderColor);
  State().values = std::move(v);
  State().loaded = true;
}

// Clears the values in place. References from SysSkinValues stay valid but show the defaults until
// the next load.
void ResetSysSkinValues() { State() = TSkinState{}; }

}  // namespace brantle
