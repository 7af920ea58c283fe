#pragma once
// The portal's skin: the system skin file "AppComs\Skins\SysSkin.ini" under the base
// application's folder, and the skin values the windows take their fonts and colours from.
// Colours are 32-bit values $00BBGGRR.
#include <cstdint>
#include <string>
#include <string_view>

namespace brantle {

using TSkinColor = std::uint32_t;

// The skin file: "AppComs\Skins\SysSkin.ini" under GetSubAppPath(<base application>), or
// under the installation folder while the base application has no record.
std::string SysSkinFile();
// A value of the skin file; the default for a missing file, section or key.
std::string GetSysSkinConfigParam(std::string_view section, std::string_view key,
                                  std::string_view defaultValue = {});
// Whether the skin file has the key at all (an empty value counts).
bool HasSysSkinConfigParam(std::string_view section, std::string_view key);

// A colour written as "$00BBGGRR" / "$BBGGRR" (hexadecimal after "$", "0x" or "#") or as a
// decimal number; the default for an empty or malformed text or a value above $FFFFFFFF.
TSkinColor ColorFromText(std::string_view text, TSkinColor defaultValue);

// The skin values of the process (main thread), read from the skin file on first use.
struct TSysSkinValues {
  int giSysFontCharSet = 134;  // GB2312
  int giSysFontSize = 9;
  TSkinColor gclSysFontColor = 0x00000000;
  std::string gsSysFont = "宋体";
  std::string gsSysSkinScheme = "Default";
  TSkinColor gclFrameBackColor = 0x00F0F0F0;
  TSkinColor gclFrameMenuBarColor = 0x00F0F0F0;
  TSkinColor gclFrameMenuFontColor = 0x00000000;
  TSkinColor gclFrameBarColor = 0x00F0F0F0;
  TSkinColor gcFrameBoderColor = 0x00CACACA;
  TSkinColor gclModuleBackColor = 0x00FFFFFF;
  TSkinColor gclModuleToolBarColor = 0x00F0F0F0;
  TSkinColor gclPCBorderColor = 0x008E8E8E;  // page controls' borders
};
TSysSkinValues& SysSkinValues();
// Reads the values from section [SysSkin] of the skin file: "SysFontCharSet",
// "SysFontSize", "SysFontColor", "SysFont", "SkinScheme", "FrameBackColor",
// "FrameMenuBarColor", "FrameMenuFontColor", "FrameBarColor", "FrameBoderColor",
// "ModuleBackColor", "ModuleToolBarColor", "PCBorderColor"; a missing or malformed value gives the default.
// Reads the file again on each call (a skin refresh).
void LoadSysSkinValues();
// Forgets the values: the next SysSkinValues() reads the skin file again.
void ResetSysSkinValues();

}  // namespace brantle
