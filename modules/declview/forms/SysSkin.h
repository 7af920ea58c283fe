#pragma once
// The skin file of the older borderless forms: "SysSkin.ini" in the folder of this
// module's own file, section "SysSkin". Every read opens the file anew; a missing file,
// section or key gives the default. Colours are $00BBGGRR, written decimal or as "$"
// hexadecimal; any other text reads as 0. No Qt here.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace dunmere {

inline constexpr const char* kSysSkinFile = "SysSkin.ini";
inline constexpr const char* kSysSkinSection = "SysSkin";

// Where the skin comes from: the platform manager's run-environment code and the file
// system. Tests put their own in place with SetSkinSource.
class TSkinSource {
 public:
  virtual ~TSkinSource() = default;
  // The platform manager's run-environment code ("" when it cannot be had).
  virtual std::string RunEnvCode();
  virtual bool FileExists(const std::string& path);
  virtual std::string ReadString(std::string_view section, std::string_view key, std::string_view defaultValue,
                                 const std::string& file);
};

// The source in use (the built-in one unless a test set another).
TSkinSource& SkinSource();
// Puts a source in place (nullptr: the built-in one again); the caller keeps it alive.
void SetSkinSource(TSkinSource* source);

// The full name of "SysSkin.ini" beside this module's own file.
std::string SysSkinFileName();
// A colour key of the skin file; 0 for a missing file or key or a text that is no colour.
int32_t ReadSkinColor(std::string_view key);
// A file key of the skin file ("" when missing).
std::string ReadSkinFile(std::string_view key);

// The run environments in which the base forms take the skin file's colours.
bool IsSkinnedRunEnv(std::string_view code);

// One second of the count-down prompt: the text to show with the number's place, or done.
struct TCountDownStep {
  bool done = false;
  std::string text;     // UTF-8
  int selStart = 0;     // in characters (UTF-16 units) of the text
  int selLength = 0;    // 0: nothing to colour
};

// The position of the first "%d" in the format in UTF-16 units, -1 when it has none.
int CountDownNumberPos(std::string_view format);
// remaining 0 (or less): done. Otherwise the format with the number in place of its first
// "%d" (a plain replacement), the number's place and length; without "%d" the format as
// it stands and nothing selected. numberPos as CountDownNumberPos answers.
TCountDownStep CountDownTick(int remaining, std::string_view format, int numberPos);

}  // namespace dunmere
